// Decision generation with repair and fallbacks. Blocks the calling thread for up to five model calls (three
// decisions, two repairs) and one indicator snapshot; model calls are serialised process-wide by the chat router.
#include "trading/intelligence/tiq_decision.h"

#include "ai/local/lms_chat.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_contract.h"

namespace {

// Each extra pass costs up to two model calls, since every failed reply but the last is followed
// by a repair request. The loop end and the attempt count reported after a fallback both derive
// from this value.
constexpr int32_t kDecisionCalls = 3;
constexpr int32_t kDecisionTokens = 320;
// A repair answer has to hold a whole rewritten prompt, so it gets more room than a decision.
constexpr int32_t kRepairTokens = 700;
constexpr size_t kLogHead = 220;
constexpr size_t kBadOutputChars = 2000;
// Both limits are inclusive: for a given prompt of 4000 characters, a repaired one passes with 120
// to 6500 characters after trimming.
constexpr size_t kMinRepairedChars = 120;
constexpr size_t kMaxRepairGrowth = 2500;
constexpr char kReason[] = "invalid_json_or_schema";
constexpr char kCrLf[] = "\r\n";
constexpr char kRepairSystem[] = "You repair prompts for strict JSON compliance. Return only the repaired prompt text.";
constexpr char kLogTag[] = "TIQC_GenerateDecisionWithRepair: ";

// The object shape's keys: a text placeholder is written quoted with a trailing comma, a value placeholder as it
// stands (it carries its own ": " and comma).
struct ShapeKey {
    const char* key;
    // Each row sets exactly one of text and value. The prompt builder tests text first and builds
    // a std::string from value otherwise, so a row with both null would be undefined behaviour.
    const char* text;   // text placeholder, or nullptr
    const char* value;  // value placeholder suffix, or nullptr
};

constexpr char kNum[] = ": number,";
// Row order is the key order in both prompts. The last row must stay a value row without a comma,
// because it closes the JSON object and a text row always gets a trailing comma; add new keys
// above it.
const ShapeKey kShape[] = {
    {"consensus_summary", "brief summary", nullptr},
    {"recommendation", "BUY|SELL|HOLD|WAIT", nullptr},
    {"confidence", nullptr, ": 0-100,"},
    {"selected_pair", "BASE/QUOTE", nullptr},
    {"entry_price", nullptr, ": number or null,"},
    {"stop_loss", nullptr, ": number or null,"},
    {"take_profit", nullptr, ": number or null,"},
    {"expected_edge_bps", nullptr, kNum},
    {"edge_after_cost_bps", nullptr, kNum},
    {"expected_hold_hours", nullptr, kNum},
    {"fee_budget_usd", nullptr, kNum},
    {"regime", "bull|neutral|bear", nullptr},
    {"setup_type", "pullback_continuation|hold|other", nullptr},
    {"why_no_trade", "reason or empty", nullptr},
    {"candidate_score", nullptr, kNum},
    {"crowd_regime", "crowd_short_trap_long_ok|crowd_long_trap_block|crowd_neutral_no_trade", nullptr},
    {"trap_long_score", nullptr, kNum},
    {"trap_block_score", nullptr, kNum},
    {"global_long_short_ratio", nullptr, kNum},
    {"top_trader_long_short_ratio", nullptr, kNum},
    {"open_interest_delta_pct", nullptr, kNum},
    {"taker_buy_sell_ratio", nullptr, kNum},
    {"funding_rate", nullptr, kNum},
    {"fear_greed_value", nullptr, kNum},
    {"entry_regime_gate", "bull_primary|neutral_override|blocked_bear", nullptr},
    {"crowd_role", "block|support|neutral", nullptr},
    {"neutral_override_used", nullptr, ": 0|1,"},
    {"mm_preset", "Soft Martingale|Fixed Notional|Fixed Risk %|Reduced Neutral Override|Volatility Scaled", nullptr},
    {"mm_progression_multiple", nullptr, kNum},
    {"mm_loss_streak", nullptr, kNum},
    {"desired_notional_usd", nullptr, kNum},
    {"applied_notional_usd", nullptr, kNum},
    {"sizing_cap_reason", "none|cash_limit|min_notional_floor|risk_budget_limit|neutral_override_reduction", nullptr},
    {"neutral_override_size_factor", nullptr, kNum},
    {"candidate_priority_class", "bull_primary|neutral_override|blocked_bear", nullptr},
    {"signal_age_bars", nullptr, kNum},
    {"candidate_pool_size", nullptr, kNum},
    {"pool_rank_at_entry", nullptr, kNum},
    {"pool_top_score_gap", nullptr, kNum},
    {"pool_top_edge_gap", nullptr, kNum},
    {"breakeven_armed", nullptr, kNum},
    {"scanner_top_pair", "BASE/QUOTE or empty", nullptr},
    {"scanner_top_signal_type", "scanner top signal or empty", nullptr},
    {"scanner_top_trend", "up|down|sideways or empty", nullptr},
    {"scanner_top_rank", nullptr, kNum},
    {"scanner_top_score", nullptr, kNum},
    {"scanner_selected_rank", nullptr, kNum},
    {"scanner_selected_score", nullptr, kNum},
    {"scanner_score_gap_from_top", nullptr, ": number"},
};

// Puts a line break between items but none after the last, so callers add their own ending. An
// empty item yields a blank line, which the repair request uses to separate its sections.
std::string INT_Join(std::initializer_list<std::string> lines) {
    std::string out;
    bool first = true;
    for (const std::string& l : lines) {
        out += (first ? "" : kCrLf) + l;
        first = false;
    }
    return out;
}

// Leaves rawReply, attemptsUsed, repairStatus and errorText alone, so a fallback result still
// shows the last model reply that was turned down.
void INT_Clear(TiqDecisionOut& out) {
    out.decisionJson.clear();
    out.recommendation.clear();
    out.consensusSummary.clear();
    out.entryPrice = out.stopLoss = out.takeProfit = out.confidence = 0;
}

// The short decision object of the fallbacks: prices only when above 0.
int32_t INT_WriteShortDecision(TiqDecisionOut& out, bool withPrices) {
    // On failure decisionJson stays as INT_Clear left it, empty, and the 0 travels up through the
    // fallback that called.
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return 0;
    }
    TIQ_SetStr(doc.get(), "recommendation", out.recommendation);
    TIQ_SetStr(doc.get(), "consensus_summary", out.consensusSummary);
    TIQ_SetNum(doc.get(), "confidence", out.confidence);
    if (withPrices) {
        const std::pair<const char*, double> prices[] = {
            {"entry_price", out.entryPrice}, {"stop_loss", out.stopLoss}, {"take_profit", out.takeProfit}};
        for (const auto& [key, value] : prices) {
            // A price of 0 means not set, so its key is left out instead of written as 0. A
            // heuristic HOLD therefore has no price keys at all.
            if (value > 0) {
                TIQ_SetNum(doc.get(), key, value);
            }
        }
    }
    out.decisionJson = TIQ_DocText(doc.get());
    return 1;
}

}  // namespace

// The key list is built from kShape, the same table the user prompt prints, so the two prompts
// cannot name different keys.
std::string TIQC_DecisionSystemPrompt() {
    std::string keys;
    for (const ShapeKey& k : kShape) {
        keys += (keys.empty() ? "\"" : ", \"") + std::string(k.key) + "\"";
    }
    return std::string("You are a Trading Consensus Engine.") + kCrLf +
           "Return exactly one JSON object and nothing else." + kCrLf +
           "Never describe the instructions, schema, or your own compliance." + kCrLf +
           "Never use markdown, bullet points, code fences, or commentary." + kCrLf +
           "If you are uncertain, return recommendation HOLD with null price fields." + kCrLf +
           "Required keys: " + keys + ".";
}

// Sections run from mode through market context and learned patterns to the question and the
// response format. The titles of the last two are also the markers TIQC_AcceptRepairedPrompt looks
// for, so renaming one here without changing it there would make faithful repairs fail.
std::string TIQC_BuildDecisionPrompt(const std::string& question,
                                     const std::string& marketContext,
                                     const std::string& learnedPatterns,
                                     int32_t isPaper) {
    std::string out =
        std::string(isPaper != 0 ? "[MODE: PAPER TRADING - Practice Mode]" : "[MODE: LIVE TRADING - Real Money]") +
        kCrLf;
    // An empty context or pattern block is skipped together with its line break, so no stray blank
    // line appears.
    if (!marketContext.empty()) {
        out += marketContext + kCrLf;
    }
    if (!learnedPatterns.empty()) {
        out += learnedPatterns + kCrLf;
    }
    out += std::string("[TRADING QUESTION]") + kCrLf + question + kCrLf + kCrLf;
    for (const char* line :
         {"[REQUIRED RESPONSE FORMAT]", "Return strict JSON only. No markdown, no code fences, no extra text.",
          "Do not mention the instructions. Do not explain your reasoning process.",
          "If there is no clear trade, use HOLD and null price fields.", "Use this object shape exactly:", "{"}) {
        out += std::string(line) + kCrLf;
    }
    for (const ShapeKey& k : kShape) {
        // A text row becomes "regime": "bull|neutral|bear", with quotes and comma added here; a
        // value row such as confidence becomes "confidence": 0-100, with its suffix copied
        // unchanged.
        out += "  \"" + std::string(k.key) + "\"" +
               (k.text != nullptr ? ": \"" + std::string(k.text) + "\"," : std::string(k.value)) + kCrLf;
    }
    return out + "}" + kCrLf;
}

// Frames reason, prompt and bad output in begin and end markers so the model can tell the material
// from the instruction. Only the bad output is limited in length; the prompt goes in whole because
// the answer must reproduce its context and schema.
std::string TIQC_BuildRepairRequest(const std::string& prompt,
                                    const std::string& badOutput,
                                    const std::string& reason) {
    return INT_Join({"Rewrite the following trading decision prompt so the next model response is strict JSON only.",
                     "Keep the trading intent, market context, and schema unchanged.",
                     "Return only the repaired prompt text. Do not answer the trading question.", "", "[REASON]",
                     reason, "[END REASON]", "", "[ORIGINAL PROMPT]", prompt, "[END ORIGINAL PROMPT]", "",
                     "[BAD OUTPUT]", TIQ_Head(badOutput, kBadOutputChars), "[END BAD OUTPUT]"});
}

// Guards against a repair model that answers the question, drops the schema or pads the text. The
// caller passes the original prompt as the measure, so the allowed size does not grow from one
// repair to the next.
bool TIQC_AcceptRepairedPrompt(const std::string& repaired, const std::string& givenPrompt) {
    const std::string t = plain::Trim(repaired);
    if (t.size() < kMinRepairedChars || t.size() > givenPrompt.size() + kMaxRepairGrowth) {
        return false;
    }
    // Comparing in upper case lets the lower-case keys of kShape match and forgives changed
    // capitals in the titles. New markers in the list must be written in upper case.
    const std::string upper = plain::Upper(t);
    for (const char* marker :
         {"[TRADING QUESTION]", "[REQUIRED RESPONSE FORMAT]", "CONSENSUS_SUMMARY", "RECOMMENDATION", "CONFIDENCE"}) {
        if (!TIQ_Contains(upper, marker)) {
            return false;
        }
    }
    return true;
}

std::string TIQC_BuildRetryPrompt(const std::string& basePrompt, const std::string& reason) {
    const std::string base = plain::Trim(basePrompt);
    // Without a base prompt the retry lines would stand alone with no question to answer, so the
    // empty text is returned instead.
    if (base.empty()) {
        return base;
    }
    return base + kCrLf + kCrLf +
           INT_Join({"Previous answer failed validation (" + reason + ").", "Return exactly one JSON object now.",
                     "Do not restate the instructions, schema, or previous answer.",
                     "If no trade is justified, use recommendation HOLD and null price fields."});
}

// Turns one 15-minute indicator snapshot into BUY, SELL or HOLD without a model. Returns 0 when
// there is no snapshot or no usable price, which sends the caller on to the safe hold.
int32_t TIQC_HeuristicDecision(const std::string& pair, TiqDecisionOut& out) {
    INT_Clear(out);
    IndicatorSnapshot s;
    // Written as a negated comparison so that a NaN price is refused as well as zero and negative
    // ones.
    if (TIQIB_GetIndicatorSnapshot(pair, "15m", s) == 0 || !(s.price > 0)) {
        return 0;
    }
    const double entry = s.price;
    // Without an ATR, 1.5 percent of the price stands in: at a price of 200 the distance unit is
    // 3.
    const double atr = s.atr14 > 0 ? s.atr14 : 0.015 * s.price;
    const std::string trend = plain::Upper(plain::Trim(s.trend));
    // All three conditions must agree. An empty trend text blocks neither side, since only the
    // opposing direction is tested.
    if (s.rsi14 <= 38 && s.macd_histogram >= 0 && !TIQ_Contains(trend, "DOWN")) {
        out.recommendation = "BUY";
        out.confidence = 61;
        out.entryPrice = entry;
        // With entry 100 and ATR 2 the defaults are stop 97 and target 104.8, a reward of 1.6
        // times the risk.
        out.stopLoss = entry - 1.5 * atr;
        out.takeProfit = entry + 2.4 * atr;
        // A known support below the entry replaces the default stop, placed a little beneath it:
        // support 98 with ATR 2 gives 97.3.
        if (s.support > 0 && entry > s.support) {
            out.stopLoss = s.support - 0.35 * atr;
        }
        // No separate check for a missing resistance is needed, because 0 can never lie above a
        // positive entry.
        if (entry < s.resistance) {
            out.takeProfit = s.resistance;
        }
        out.consensusSummary =
            "Heuristic fallback buy: RSI oversold-to-neutral with non-negative MACD histogram on live Kraken "
            "indicators.";
    } else if (s.rsi14 >= 62 && s.macd_histogram <= 0 && !TIQ_Contains(trend, "UP")) {
        // Mirror of the buy case: entry 100 and ATR 2 give stop 103 and target 95.2, and a
        // resistance of 101 moves the stop to 101.7.
        out.recommendation = "SELL";
        out.confidence = 61;
        out.entryPrice = entry;
        out.stopLoss = entry + 1.5 * atr;
        out.takeProfit = entry - 2.4 * atr;
        if (entry < s.resistance) {
            out.stopLoss = s.resistance + 0.35 * atr;
        }
        // The test for support above 0 matters here: a missing support of 0 lies below every entry
        // and would otherwise become the target.
        if (s.support > 0 && entry > s.support) {
            out.takeProfit = s.support;
        }
        out.consensusSummary =
            "Heuristic fallback sell: RSI overbought-to-neutral with non-positive MACD histogram on live Kraken "
            "indicators.";
    } else {
        // Also reached when only some signals agree, for example RSI 30 with a negative histogram.
        // Prices keep the 0 set by INT_Clear.
        out.recommendation = "HOLD";
        out.confidence = 55;
        out.consensusSummary =
            "Heuristic fallback hold: live Kraken indicators do not show aligned momentum and mean-reversion "
            "conditions.";
    }
    return INT_WriteShortDecision(out, true);
}

// Uses no market data, so it returns 0 only when the JSON document cannot be created. Its
// confidence of 35 sits below the 55 and 61 of the heuristic.
int32_t TIQC_SafeHoldDecision(const std::string& pair, TiqDecisionOut& out) {
    INT_Clear(out);
    out.recommendation = "HOLD";
    out.consensusSummary =
        "Safe fallback hold: repair attempts did not yield valid JSON and live heuristic signals were unavailable "
        "for " +
        pair + ".";
    out.confidence = 35;
    return INT_WriteShortDecision(out, false);
}

// 1 with a decision in `out` (from a model reply or a fallback), 0 with errorText "DECISION_REPAIR_FAILED".
int32_t TIQC_GenerateDecisionWithRepair(const std::string& model,
                                        const std::string& pair,
                                        const std::string& prompt,
                                        TiqDecisionOut& out) {
    out = TiqDecisionOut{};
    out.repairStatus = "not_needed";
    const std::string system = TIQC_DecisionSystemPrompt();
    // Only this copy changes between passes; the prompt parameter stays the original that every
    // repair starts from.
    std::string current = prompt;
    for (int32_t index = 0; index < kDecisionCalls; ++index) {
        MCP_Log(kLogInfo, std::string(kLogTag) + "attempt=" + std::to_string(index + 1) +
                              ", prompt_len=" + std::to_string(current.size()));
        MCP_Log(kLogDebug, std::string(kLogTag) + "prompt_head=" + TIQ_Head(current, kLogHead));
        out.rawReply = plain::Trim(LMS_SimpleChat(model, system, current, 0.0f, kDecisionTokens));
        MCP_Log(kLogInfo, std::string(kLogTag) + "raw_len=" + std::to_string(out.rawReply.size()));
        MCP_Log(kLogDebug, std::string(kLogTag) + "raw_head=" + TIQ_Head(out.rawReply, kLogHead));
        // An empty reply never reaches the parser and counts as a failed attempt like invalid
        // JSON.
        if (!out.rawReply.empty() &&
            TIQC_ParseDecisionReply(out.rawReply, out.decisionJson, out.recommendation, out.consensusSummary,
                                    out.entryPrice, out.stopLoss, out.takeProfit, out.confidence) == 1) {
            // Counts the retries before success, not the calls: 0 for a valid first reply, 2 for a
            // valid third one.
            out.attemptsUsed = index;
            if (index > 0) {
                // Replaces the interim status of the previous pass, whether that pass used the
                // rewritten prompt or the plain retry prompt.
                out.repairStatus = "repaired";
            }
            MCP_Log(kLogInfo, std::string(kLogTag) + "parsed decision action=" + out.recommendation +
                                  ", confidence=" + TIQ_Mask(out.confidence, 2));
            return 1;
        }
        // A repair after the last decision call would cost a model call whose result nobody uses.
        if (index == kDecisionCalls - 1) {
            break;
        }
        // Built from the original prompt and the newest bad reply, so errors of an earlier rewrite
        // are not carried into the next one.
        const std::string request = TIQC_BuildRepairRequest(prompt, out.rawReply, kReason);
        MCP_Log(kLogInfo, std::string(kLogTag) + "requesting prompt repair");
        const std::string repaired = plain::Trim(LMS_SimpleChat(model, kRepairSystem, request, 0.0f, kRepairTokens));
        MCP_Log(kLogDebug, std::string(kLogTag) + "repair_head=" + TIQ_Head(repaired, kLogHead));
        if (TIQC_AcceptRepairedPrompt(repaired, prompt)) {
            out.repairStatus = "prompt_rewritten";
            current = TIQC_BuildRetryPrompt(repaired, kReason);
            MCP_Log(kLogInfo, std::string(kLogTag) + "accepted repaired prompt");
        } else {
            out.repairStatus = "fallback_retry_prompt";
            current = TIQC_BuildRetryPrompt(prompt, kReason);
            MCP_Log(kLogWarn, std::string(kLogTag) + "rejected repaired prompt; using deterministic retry prompt");
        }
    }
    // The same count as a success on the third pass; repairStatus tells the two apart.
    out.attemptsUsed = kDecisionCalls - 1;
    // The heuristic comes first because it can still yield a trade from live indicators, while the
    // safe hold can only wait. Both clear the decision fields before filling them.
    if (TIQC_HeuristicDecision(pair, out) == 1) {
        out.repairStatus = "heuristic_fallback";
        out.errorText.clear();
        MCP_Log(kLogWarn,
                std::string(kLogTag) + "repair failed, using heuristic fallback decision action=" + out.recommendation);
        return 1;
    }
    if (TIQC_SafeHoldDecision(pair, out) == 1) {
        out.repairStatus = "safe_hold_fallback";
        out.errorText.clear();
        MCP_Log(kLogWarn, std::string(kLogTag) + "repair failed, using safe hold fallback");
        return 1;
    }
    // The safe hold has already set HOLD and confidence 35 in out by now, but decisionJson is
    // empty, so callers must go by the return value.
    out.repairStatus = "failed";
    out.errorText = "DECISION_REPAIR_FAILED";
    MCP_Log(kLogError, std::string(kLogTag) + "failed after retries and fallback");
    return 0;
}
