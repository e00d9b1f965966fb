// Trading cycle and its result forms. Everything a cycle builds is in locals; the only shared state is the atomic
// counter behind the cycle tokens.
#include "trading/intelligence/tiq_cycle.h"

#include <algorithm>
#include <atomic>

#include "ai/iq/iq_task_fields.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_contract.h"
#include "trading/intelligence/tiq_decision.h"
#include "trading/intelligence/tiq_micro.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_tools.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Carries one trading decision from question to result JSON, either by having the model generate
// it or by taking a finished trade result text. Both ways fill a TiqRouteIn, pass it once to
// TIQC_RouteExecution, and turn that input and the TiqRouteOut into a flat result with a nested
// trade_result copy. The flat part is written first, because the nested part reads some of its
// values back from the same document. When the full form serializes blank, the same routed values
// go into a simplified form without a second routing. Failure results are built on their own and
// route nothing.
constexpr size_t kAnalysisChars = 1000;
constexpr size_t kAdapterChars = 1200;
constexpr size_t kPatternsMaxBytes = 100000;
// Compared with a strict "greater than" on the trimmed text: 10 characters still count as no
// patterns, 11 are enough. A file holding just "{}" or "[]" therefore falls through to the paper
// trading note.
constexpr size_t kPatternsMinChars = 10;
constexpr char kCrLf[] = "\r\n";
// Both scanner lists name top-level members of the result. INT_NestedBlock reads each one there
// and writes it under trade_result with the same name, so an entry added here needs a top-level
// value to copy.
const char* const kScannerTexts[] = {"scanner_top_pair", "scanner_top_signal_type", "scanner_top_trend"};
const char* const kScannerNumbers[] = {"scanner_top_rank", "scanner_top_score", "scanner_selected_rank",
                                       "scanner_selected_score", "scanner_score_gap_from_top"};

// A token of one trading cycle, told apart from every other cycle of the run.
std::string INT_NewCycleId() {
    // The increment is atomic and comes before the read, so the first token is "cycle-1" and two
    // cycles running at once on different threads get different numbers. The counter lives in
    // memory only and starts again with the process, so a token means nothing across runs.
    static std::atomic<uint64_t> next{0};
    return "cycle-" + std::to_string(++next);
}

// The trade result's request id when it is the one expected, else its session id (when that is), else the request
// id: the live-order gate then compares it with the expected id.
std::string INT_MatchingDecisionId(int32_t given, const std::string& expectedId) {
    // Both sides are trimmed before the comparison, so padding around an id does not make it
    // differ. An empty expected id matches nothing in the loop and leads straight to the request
    // id fallback.
    const std::string expected = plain::Trim(expectedId);
    // The nested member is tried before the flat one, and request ids before session ids. With
    // expected "A", a request_id of "B" and a session_id of "A", the first two keys fail and the
    // session id "A" is returned.
    for (const char* key : {"trade_result.request_id", "request_id", "trade_result.session_id", "session_id"}) {
        const std::string id = plain::Trim(TIQ_Str(given, key));
        if (!expected.empty() && id == expected) {
            return id;
        }
    }
    // Reached only when no id matched. The request id handed back then differs from a non-empty
    // expected id, which lets the later comparison see the mismatch; it is empty when the trade
    // result carries no request id at all.
    const std::string nested = plain::Trim(TIQ_Str(given, "trade_result.request_id"));
    return nested.empty() ? plain::Trim(TIQ_Str(given, "request_id")) : nested;
}

// The user's minimum confidence for trades (0..100), 70 when the setting is missing or not a number.
int32_t INT_SettingsMinConfidence() {
    const std::string text = TradingSettings_GetText("live.min_confidence", "70");
    // Only the first character is tested, so a sign or a leading space also gives 70: "-5" becomes
    // 70, not 0. A text of "0" passes and really means a minimum of zero.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return 70;
    }
    // Clamping happens on the floating value before the cast, which keeps the conversion to
    // int32_t in range for a very large setting: "250" gives 100. The cast drops a fraction rather
    // than rounding it.
    return static_cast<int32_t>(std::clamp(TIQ_LeadingNumber(text), 0.0, 100.0));
}

// Writes the flat sizing members from one TradeSizing. The flag adds the two extra members carried
// by the generated-decision result and the simplified result; the full result for a given decision
// goes without them.
void INT_SizingBlock(int32_t d, const TradeSizing& s, const std::string& quote, bool withUsdExtras) {
    TIQ_SetNum(d, "price_used", s.price);
    TIQ_SetNum(d, "qty", s.qty);
    TIQ_SetStr(d, "quote_currency", quote);
    TIQ_SetNum(d, "notional_quote", s.notional);
    TIQ_SetNum(d, "free_cash_quote", s.freeCash);
    TIQ_SetNum(d, "risk_budget_quote", s.riskBudget);
    TIQ_SetNum(d, "notional_usd", s.notional);
    if (withUsdExtras) {
        TIQ_SetNum(d, "free_cash_usd", s.freeCash);
        TIQ_SetNum(d, "risk_budget_usd", s.riskBudget);
    }
    TIQ_SetNum(d, "eligible_live_pair", s.eligible);
    TIQ_SetStr(d, "sizing_status", s.status);
    TIQ_SetStr(d, "sizing_reason", s.reason);
}

// The head both routed results share: decision values, modes, the router's outcome, the contract, then the merge
// of the contract and the decision and the sizing block. `decision` adds the generator's four members (full form).
void INT_ResultHead(int32_t d,
                    const TiqRouteIn& in,
                    const TiqRouteOut& out,
                    const std::string& quote,
                    const TiqDecisionOut* decision) {
    // Plain values go in first and the two merges follow. INT_NestedBlock relies on this having
    // run, since request_id, task_id, the scanner members and the near-miss candidates are not set
    // directly here and can only reach the document through the merges.
    TIQ_SetStr(d, "source", in.source);
    TIQ_SetStr(d, "recommendation", in.action);
    TIQ_SetNum(d, "confidence", in.confidence);
    TIQ_SetStr(d, "pair", in.pair);
    TIQ_SetNum(d, "entry_price", in.entryPrice);
    TIQ_SetNum(d, "stop_loss", in.stopLoss);
    TIQ_SetNum(d, "take_profit", in.takeProfit);
    TIQ_SetStr(d, "mode", out.mode);
    TIQ_SetStr(d, "mode_requested", out.mode);
    TIQ_SetStr(d, "mode_applied", out.appliedMode);
    // A null decision means the caller brought a finished decision and the generator did not run,
    // so there is no repair count or repair status to report and these members are left out.
    if (decision != nullptr) {
        TIQ_SetStr(d, "consensus_summary", decision->consensusSummary);
        TIQ_SetNum(d, "decision_valid", 1);
        TIQ_SetNum(d, "repair_attempts_used", decision->attemptsUsed);
        TIQ_SetStr(d, "repair_status", decision->repairStatus);
    }
    TIQ_SetStr(d, "execution_source", in.source);
    TIQ_SetStr(d, "execution_status", out.status);
    TIQ_SetStr(d, "execution_note", out.note);
    TIQ_SetStr(d, "position_id", out.positionId);
    TIQ_SetNum(d, "live_gate_open", out.liveGateOpen);
    TIQ_SetStr(d, "execution_contract_json", out.contractJson);
    // The contract is merged before the decision, the same order as in TIQC_BuildTradeResult. Keep
    // the two alike, so that a field present in both texts is treated the same in the full and the
    // simplified result.
    TIQC_MergeTradeContractFields(d, out.contractJson);
    TIQC_MergeTradeContractFields(d, in.decisionJson);
    // Sizing is written after both merges, so the values the router worked with are the last ones
    // set for these members.
    INT_SizingBlock(d, out.sizing, quote, decision != nullptr);
}

// trade_result.* copies shared by the full result and the given-decision result.
void INT_NestedBlock(int32_t d,
                     const std::string& recommendation,
                     bool withDecisionWord,
                     const std::string& pair,
                     const TiqRouteIn& in,
                     const TiqRouteOut& out,
                     const std::string& quote,
                     bool withOrderType) {
    // The settings are read once and the record is used for all three normalized members, so
    // profile, strategy and promotion state in one result come from the same reading.
    const KT_MicroContractSettingsRec s = KT_MicroContractSettings();
    // The nested action is in lower case while the flat recommendation keeps the case it came in:
    // "BUY" at the top becomes "buy" under trade_result.
    const std::string lower = plain::Lower(recommendation);
    if (withDecisionWord) {
        TIQ_SetStr(d, "trade_result.decision", lower);
    }
    TIQ_SetStr(d, "trade_result.action", lower);
    TIQ_SetStr(d, "trade_result.selected_pair", pair);
    TIQ_SetStr(d, "trade_result.pair", pair);
    TIQ_SetNum(d, "trade_result.contract_version", KT_MicroContractVersion());
    TIQ_SetStr(d, "trade_result.profile_version", KT_MicroNormalizeProfileVersion(s.profileVersion));
    TIQ_SetStr(d, "trade_result.strategy_key", KT_MicroNormalizeStrategyKey(s.strategyKey));
    TIQ_SetStr(d, "trade_result.promotion_state", KT_MicroNormalizePromotionState(s.promotionState));
    TIQ_SetStr(d, "trade_result.session_id", KT_SessionId());
    TIQ_SetStr(d, "trade_result.active_timer_id", KT_ActiveTimerId());
    // Read back from the document being built, not from the route input. The id is the one the
    // merges brought in; the cycle token in TiqRouteIn is not written into the result.
    TIQ_SetStr(d, "trade_result.request_id", plain::Trim(TIQ_Str(d, "request_id")));
    TIQ_SetStr(d, "trade_result.task_id", plain::Trim(TIQ_Str(d, "task_id")));
    TIQ_SetNum(d, "trade_result.entry_price", in.entryPrice);
    TIQ_SetNum(d, "trade_result.stop_loss", in.stopLoss);
    TIQ_SetNum(d, "trade_result.take_profit", in.takeProfit);
    TIQ_SetNum(d, "trade_result.confidence", in.confidence);
    TIQ_SetStr(d, "trade_result.quote_currency", quote);
    TIQ_SetNum(d, "trade_result.qty", out.sizing.qty);
    TIQ_SetNum(d, "trade_result.notional_quote", out.sizing.notional);
    TIQ_SetNum(d, "trade_result.notional_usd", out.sizing.notional);
    TIQ_SetStr(d, "trade_result.execution_status", out.status);
    TIQ_SetStr(d, "trade_result.execution_note", out.note);
    TIQ_SetStr(d, "trade_result.position_id", out.positionId);
    if (withOrderType) {
        TIQ_SetStr(d, "trade_result.order_type", "market");
    }
    // These copies are made for every name in the lists, whether or not the flat member has a
    // value, unlike the optional copies in TIQC_BuildTradeResult, which skip blank texts.
    for (const char* k : kScannerTexts) {
        TIQ_SetStr(d, std::string("trade_result.") + k, plain::Trim(TIQ_Str(d, k)));
    }
    for (const char* k : kScannerNumbers) {
        TIQ_SetNum(d, std::string("trade_result.") + k, TIQ_Num(d, k));
    }
    // Source and destination are the same document, so the candidates stay at the top level and
    // are repeated under trade_result. The raw copy is used because this member is neither handled
    // as a plain text nor as a number.
    TIQC_CopyRawField(d, d, "near_miss_candidates", "trade_result.near_miss_candidates");
}

// The routed values as the simplified result takes them.
TiqResultParts INT_Parts(const TiqRouteIn& in,
                         const TiqRouteOut& out,
                         const std::string& summary,
                         int32_t attempts,
                         const std::string& repairStatus,
                         const std::string& quote) {
    // Used only by the two fallbacks, after routing. The summary, attempts and repair status come
    // as arguments because TiqRouteIn and TiqRouteOut do not hold them; a given decision passes 0
    // attempts and "not_needed".
    TiqResultParts p;
    p.source = in.source;
    p.pair = in.pair;
    p.mode = out.mode;
    p.appliedMode = out.appliedMode;
    p.summary = summary;
    p.recommendation = in.action;
    p.confidence = in.confidence;
    p.entry = in.entryPrice;
    p.stop = in.stopLoss;
    p.target = in.takeProfit;
    p.analysis = in.analysis;
    p.decisionJson = in.decisionJson;
    p.contractJson = out.contractJson;
    p.status = out.status;
    p.note = out.note;
    p.positionId = out.positionId;
    p.adapterText = out.adapterText;
    p.repairAttempts = attempts;
    p.repairStatus = repairStatus;
    p.liveGateOpen = out.liveGateOpen;
    p.sizing = out.sizing;
    p.quoteCurrency = quote;
    return p;
}

// Writes a price only when it is above zero. For zero, a negative value or NaN the comparison is
// false and the path is left as it was, so the member stays absent or keeps what an earlier merge
// put there.
void INT_SetPositive(int32_t d, const std::string& path, double value) {
    if (value > 0) {
        TIQ_SetNum(d, path, value);
    }
}

}  // namespace

// Returns the prompt section on past experience with the pair, and that section is not empty in
// either case: the file's content between markers, or a note that none exists yet. Both forms end
// with a blank line, which separates them from the prompt text that follows.
std::string TIQC_LoadLearnedPatterns(const std::string& pair) {
    std::string content;
    // The pair is used as given: a "/" in it names a sub-folder, where no patterns file is found. A text that is no
    // pair ("..\", ":") is never made into a path, so a client's pair cannot bring another file into the prompt.
    if (TIQ_IsPairText(pair) &&
        TIQ_ReadSmallFile(TIQ_LearningFolder() + pair + "_patterns.json", kPatternsMaxBytes, content) &&
        plain::Trim(content).size() > kPatternsMinChars) {
        // The trim serves only the length test; the content goes into the prompt as it was read,
        // with its own spacing and line ends.
        return std::string("[LEARNED PATTERNS]") + kCrLf + content + kCrLf + "[END LEARNED]" + kCrLf + kCrLf;
    }
    return std::string("[PAPER TRADING NOTE]") + kCrLf + "No learned patterns yet for " + pair + ". " +
           "Recommend starting with paper trades to build learning dataset." + kCrLf + "[END NOTE]" + kCrLf + kCrLf;
}

// Builds the result for a cycle that broke down before a usable outcome, and also stores the
// effective promotion state through KT_SetPromotionState. That store happens before the document
// is created, so it takes effect even when the function then returns an empty string.
std::string TIQC_BuildFailureResult(const std::string& source,
                                    const std::string& pair,
                                    const std::string& mode,
                                    const std::string& exchange,
                                    const std::string& errorCode,
                                    const std::string& errorMessage) {
    const std::string stage = KT_MicroEffectivePromotionState();
    KT_SetPromotionState(stage);
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return std::string();
    }
    const int32_t d = doc.get();
    const std::string m = TIQC_NormalizeMode(mode);
    // Blankness is judged on the trimmed text, but a non-blank code is kept as given, spaces
    // included. The same code then serves as error_code, execution_note and sizing_reason, so the
    // three agree within one result.
    const std::string code = plain::Trim(errorCode).empty() ? "EXECUTION_FAILED" : errorCode;
    TIQ_SetStr(d, "source", source);
    TIQ_SetStr(d, "pair", pair);
    TIQ_SetStr(d, "mode", m);
    TIQ_SetStr(d, "mode_requested", m);
    TIQ_SetStr(d, "mode_applied", m);
    TIQ_SetStr(d, "exchange", exchange);
    TIQ_SetNum(d, "decision_valid", 0);
    TIQ_SetNum(d, "repair_attempts_used", 0);
    TIQ_SetStr(d, "repair_status", "runtime_failed");
    TIQ_SetStr(d, "error_code", code);
    TIQ_SetStr(d, "error_message", plain::Trim(errorMessage).empty() ? "Trading cycle failed." : errorMessage);
    TIQ_SetStr(d, "execution_source", source);
    TIQ_SetStr(d, "execution_status", "failed");
    TIQ_SetStr(d, "execution_note", code);
    TIQ_SetStr(d, "promotion_state", stage);
    TIQ_SetStr(d, "promotion_readiness", KT_PromotionReadiness());
    // The gate is derived from the same stage value that was stored and reported above, so the
    // promotion state and the gate in one result match.
    TIQ_SetNum(d, "live_gate_open", KT_MicroIsLiveEnabled(stage));
    TIQ_SetNum(d, "eligible_live_pair", 0);
    TIQ_SetStr(d, "sizing_status", "unavailable");
    TIQ_SetStr(d, "sizing_reason", code);
    return TIQ_DocText(d);
}

// Simplified result, used when the full one came out blank. It needs only the values in
// TiqResultParts plus the current settings and session, does no routing, and returns an empty
// string when no document can be made.
std::string TIQC_BuildTradeResult(const TiqResultParts& p) {
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return std::string();
    }
    const int32_t d = doc.get();
    // Here the merges come before the direct values, unlike in INT_ResultHead. The values from the
    // parts are therefore set last, and the merged texts mainly add members that are not written
    // below, such as the request and task ids.
    TIQC_MergeTradeContractFields(d, p.contractJson);
    TIQC_MergeTradeContractFields(d, p.decisionJson);
    const KT_MicroContractSettingsRec s = KT_MicroContractSettings();
    TIQ_SetStr(d, "source", p.source);
    TIQ_SetStr(d, "recommendation", p.recommendation);
    TIQ_SetNum(d, "confidence", p.confidence);
    TIQ_SetStr(d, "pair", p.pair);
    TIQ_SetStr(d, "mode", p.mode);
    TIQ_SetStr(d, "mode_requested", p.mode);
    TIQ_SetStr(d, "mode_applied", p.appliedMode);
    TIQ_SetStr(d, "consensus_summary", p.summary);
    TIQ_SetNum(d, "decision_valid", 1);
    TIQ_SetNum(d, "repair_attempts_used", p.repairAttempts);
    TIQ_SetStr(d, "repair_status", p.repairStatus);
    TIQ_SetStr(d, "execution_source", p.source);
    TIQ_SetStr(d, "execution_status", p.status);
    TIQ_SetStr(d, "execution_note", p.note);
    TIQ_SetStr(d, "position_id", p.positionId);
    TIQ_SetNum(d, "live_gate_open", p.liveGateOpen);
    TIQ_SetStr(d, "execution_contract_json", p.contractJson);
    INT_SizingBlock(d, p.sizing, p.quoteCurrency, true);
    TIQ_SetNum(d, "contract_version", KT_MicroContractVersion());
    TIQ_SetStr(d, "profile_version", KT_MicroNormalizeProfileVersion(s.profileVersion));
    TIQ_SetStr(d, "strategy_key", KT_MicroNormalizeStrategyKey(s.strategyKey));
    TIQ_SetStr(d, "promotion_state", KT_MicroNormalizePromotionState(s.promotionState));
    TIQ_SetStr(d, "promotion_readiness", KT_PromotionReadiness());
    TIQ_SetStr(d, "session_id", KT_SessionId());
    TIQ_SetStr(d, "active_timer_id", KT_ActiveTimerId());
    // A price that is not positive is skipped here, while INT_ResultHead writes it regardless. A
    // reader of the result must therefore be ready for a missing entry, stop or target.
    INT_SetPositive(d, "entry_price", p.entry);
    INT_SetPositive(d, "stop_loss", p.stop);
    INT_SetPositive(d, "take_profit", p.target);
    if (!plain::Trim(p.analysis).empty()) {
        TIQ_SetStr(d, "full_analysis", TIQ_Head(p.analysis, kAnalysisChars));
    }
    if (!plain::Trim(p.adapterText).empty()) {
        TIQ_SetStr(d, "execution_adapter_raw", TIQ_Head(p.adapterText, kAdapterChars));
    }
    const std::string lower = plain::Lower(p.recommendation);
    TIQ_SetStr(d, "trade_result.action", lower);
    TIQ_SetStr(d, "trade_result.decision", lower);
    TIQ_SetStr(d, "trade_result.selected_pair", p.pair);
    TIQ_SetStr(d, "trade_result.pair", p.pair);
    TIQ_SetNum(d, "trade_result.contract_version", KT_MicroContractVersion());
    TIQ_SetStr(d, "trade_result.profile_version", KT_MicroNormalizeProfileVersion(s.profileVersion));
    TIQ_SetStr(d, "trade_result.strategy_key", KT_MicroNormalizeStrategyKey(s.strategyKey));
    TIQ_SetStr(d, "trade_result.promotion_state", KT_MicroNormalizePromotionState(s.promotionState));
    TIQ_SetStr(d, "trade_result.promotion_readiness", KT_PromotionReadiness());
    TIQ_SetStr(d, "trade_result.session_id", KT_SessionId());
    TIQ_SetStr(d, "trade_result.active_timer_id", KT_ActiveTimerId());
    // Depends on the merges at the top of this function: nothing between them and this line sets
    // request_id or task_id.
    TIQ_SetStr(d, "trade_result.request_id", plain::Trim(TIQ_Str(d, "request_id")));
    TIQ_SetStr(d, "trade_result.task_id", plain::Trim(TIQ_Str(d, "task_id")));
    TIQ_SetStr(d, "trade_result.execution_status", p.status);
    TIQ_SetStr(d, "trade_result.execution_note", p.note);
    TIQ_SetStr(d, "trade_result.position_id", p.positionId);
    TIQ_SetStr(d, "trade_result.order_type", "market");
    TIQ_SetStr(d, "trade_result.quote_currency", p.quoteCurrency);
    // Optional members that only the merges can have brought in. A blank one is not copied, so
    // trade_result has no empty entry for it.
    for (const char* k : {"run_artifact_path", "live_warning_state"}) {
        const std::string v = TIQ_Str(d, k);
        if (!plain::Trim(v).empty()) {
            TIQ_SetStr(d, std::string("trade_result.") + k, v);
        }
    }
    TIQ_SetNum(d, "trade_result.confidence", p.confidence);
    TIQ_SetNum(d, "trade_result.qty", p.sizing.qty);
    TIQ_SetNum(d, "trade_result.notional_quote", p.sizing.notional);
    TIQ_SetNum(d, "trade_result.notional_usd", p.sizing.notional);
    INT_SetPositive(d, "trade_result.entry_price", p.entry);
    INT_SetPositive(d, "trade_result.stop_loss", p.stop);
    INT_SetPositive(d, "trade_result.take_profit", p.target);
    return TIQ_DocText(d);
}

// 1 when a result JSON was produced (a full result, a decision_invalid result, or the simplified one).
int32_t TIQC_RunTradingCycle(const std::string& source,
                             const std::string& query,
                             const std::string& pairText,
                             const std::string& modeText,
                             const std::string& model,
                             int32_t execute,
                             int32_t minConfidence,
                             const std::string& exchangeText,
                             std::string& resultJson,
                             std::string& errorText) {
    // Both outputs are cleared first, so a return of 0 cannot leave the caller with a result or
    // error from an earlier call.
    resultJson.clear();
    errorText.clear();
    const std::string mode = TIQC_NormalizeMode(modeText);
    // The pair is chosen in three steps: the caller's text, else the one detected in the query,
    // else XXBTZUSD. A non-blank caller text is kept untrimmed, and it is this text, not the
    // normalized form, that goes into the context, the patterns lookup and the route.
    std::string pair = plain::Trim(pairText).empty() ? TIQMV_DetectKrakenPair(query) : pairText;
    pair = plain::Trim(pair).empty() ? "XXBTZUSD" : pair;
    const std::string exchange = plain::Trim(exchangeText).empty() ? "Kraken" : exchangeText;
    // Normalizing serves only to find the quote currency; the normalized pair itself is not kept.
    const std::string quote = TIQC_PairQuote(TIQC_NormalizePair(pair));
    const std::string prompt = TIQC_BuildDecisionPrompt(query, TIQMV_BuildMarketContext(pair),
                                                        TIQC_LoadLearnedPatterns(pair), mode == "paper" ? 1 : 0);
    IQAsync_UpdateStatus("TradingIQ_Consensus", "", "running", "Analyzing with expert consensus...", 0);
    TiqDecisionOut decision;
    const int32_t got = TIQC_GenerateDecisionWithRepair(model, pair, prompt, decision);
    // Copied before the outcome is checked, so the caller gets the generator's error text whether
    // or not the cycle goes on.
    errorText = decision.errorText;
    // No valid decision ends the cycle before routing, so nothing is executed. It still returns 1,
    // because a result was produced; callers have to read decision_valid or execution_status to
    // tell this from a routed decision.
    if (got == 0) {
        JsonDoc doc = TIQ_NewObjectDoc();
        if (!doc) {
            return 0;
        }
        const int32_t d = doc.get();
        TIQ_SetStr(d, "source", source);
        TIQ_SetStr(d, "pair", pair);
        TIQ_SetStr(d, "mode", mode);
        TIQ_SetStr(d, "mode_requested", mode);
        TIQ_SetStr(d, "mode_applied", mode);
        TIQ_SetNum(d, "decision_valid", 0);
        TIQ_SetNum(d, "repair_attempts_used", decision.attemptsUsed);
        TIQ_SetStr(d, "repair_status", decision.repairStatus);
        TIQ_SetStr(d, "error_code", decision.errorText);
        TIQ_SetStr(d, "error_message", "Consensus output could not be repaired into valid decision JSON.");
        // The start of the model's last reply is kept, so that someone can see why it did not
        // parse.
        TIQ_SetStr(d, "raw_analysis", TIQ_Head(decision.rawReply, kAnalysisChars));
        TIQ_SetStr(d, "execution_source", source);
        TIQ_SetStr(d, "execution_status", "decision_invalid");
        TIQ_SetStr(d, "execution_note", "decision_invalid");
        resultJson = TIQ_DocText(d);
        return 1;
    }
    TiqRouteIn in;
    in.source = source;
    in.mode = mode;
    in.exchange = exchange;
    // The execute flag and the minimum confidence are the caller's own here.
    // TIQC_ExecuteTradeResultJson instead sets the flag to 1 and takes the minimum from the user's
    // settings.
    in.execute = execute;
    in.minConfidence = minConfidence;
    in.pair = pair;
    in.action = decision.recommendation;
    in.entryPrice = decision.entryPrice;
    in.stopLoss = decision.stopLoss;
    in.takeProfit = decision.takeProfit;
    in.confidence = decision.confidence;
    in.analysis = decision.rawReply;
    in.decisionJson = decision.decisionJson;
    // The decision was generated in this call: it is the answer at hand by construction.
    in.decisionId = INT_NewCycleId();
    in.expectedDecisionId = in.decisionId;
    TiqRouteOut out;
    TIQC_RouteExecution(in, out);
    {
        // The inner scope ends the document's lifetime before the fallback creates another one.
        // Only resultJson leaves the block.
        JsonDoc doc = TIQ_NewObjectDoc();
        if (!doc) {
            return 0;
        }
        const int32_t d = doc.get();
        INT_ResultHead(d, in, out, quote, &decision);
        if (!plain::Trim(out.adapterText).empty()) {
            TIQ_SetStr(d, "execution_adapter_raw", TIQ_Head(out.adapterText, kAdapterChars));
        }
        TIQ_SetStr(d, "full_analysis", TIQ_Head(decision.rawReply, kAnalysisChars));
        // Must follow INT_ResultHead on the same document, which has by now merged the ids and
        // scanner values this call copies.
        INT_NestedBlock(d, decision.recommendation, true, pair, in, out, quote, true);
        resultJson = TIQ_DocText(d);
    }
    // Routing has already happened by this point, so the fallback rebuilds only the text from the
    // stored input and output. Calling the router again here could execute the same decision
    // twice.
    if (plain::Trim(resultJson).empty()) {
        MCP_Log(kLogWarn, "TIQC_RunTradingCycle: rich success payload serialized empty; rebuilding simplified payload");
        resultJson = TIQC_BuildTradeResult(
            INT_Parts(in, out, decision.consensusSummary, decision.attemptsUsed, decision.repairStatus, quote));
    }
    if (plain::Trim(resultJson).empty()) {
        // Replaces whatever the generator left in errorText, so the caller learns that the result
        // text failed and not the decision.
        errorText = "SUCCESS_PAYLOAD_EMPTY";
        return 0;
    }
    return 1;
}

// Routes a decision that already exists as JSON, without prompt, model call or repair. Returns 0
// with an empty result when the text holds no valid decision, and in that case nothing has been
// routed.
int32_t TIQC_ExecuteTradeResultJson(const std::string& source,
                                    const std::string& tradeResultJson,
                                    const std::string& mode,
                                    const std::string& exchange,
                                    const std::string& analysis,
                                    const std::string& expectedId,
                                    std::string& resultJson) {
    resultJson.clear();
    TiqRouteIn in;
    std::string summary;
    // The parser fills most of the route input directly. The summary has no place there and is
    // used only if the simplified result has to be built.
    if (TIQC_ParseDecisionReply(tradeResultJson, in.decisionJson, in.action, summary, in.entryPrice, in.stopLoss,
                                in.takeProfit, in.confidence) == 0) {
        return 0;
    }
    std::string pair;
    {
        JsonDoc given = TIQ_ParseDoc(tradeResultJson);
        // The pair is looked up at the top level only, with selected_pair ahead of pair. If both
        // are blank, the default is the same as in TIQC_RunTradingCycle.
        pair = plain::Trim(TIQ_Str(given.get(), "selected_pair"));
        if (pair.empty()) {
            pair = plain::Trim(TIQ_Str(given.get(), "pair"));
        }
        in.decisionId = INT_MatchingDecisionId(given.get(), expectedId);
    }
    pair = pair.empty() ? "XXBTZUSD" : pair;
    const std::string quote = TIQC_PairQuote(TIQC_NormalizePair(pair));
    in.source = source;
    // Mode and exchange are passed on as given, with no normalizing or default at this point; the
    // result reports the modes the router hands back.
    in.mode = mode;
    in.exchange = exchange;
    in.execute = 1;
    // A stored decision meets the same bar as a fresh one: the user's minimum confidence for trades.
    in.minConfidence = INT_SettingsMinConfidence();
    // The expected id stays the caller's, while decisionId came from the trade result itself. The
    // two can differ here, unlike in a fresh cycle, where both are the same token.
    in.expectedDecisionId = expectedId;
    in.decisionSource = source;
    in.pair = pair;
    in.analysis = analysis;
    TiqRouteOut out;
    TIQC_RouteExecution(in, out);
    {
        JsonDoc doc = TIQ_NewObjectDoc();
        if (!doc) {
            return 0;
        }
        const int32_t d = doc.get();
        // The null decision selects the shorter form, and the two false flags below leave out
        // trade_result.decision and trade_result.order_type.
        INT_ResultHead(d, in, out, quote, nullptr);
        INT_NestedBlock(d, in.action, false, pair, in, out, quote, false);
        resultJson = TIQ_DocText(d);
    }
    if (plain::Trim(resultJson).empty()) {
        MCP_Log(kLogWarn,
                "TIQC_ExecuteTradeResultJson: rich success payload serialized empty; rebuilding simplified payload");
        resultJson = TIQC_BuildTradeResult(INT_Parts(in, out, summary, 0, "not_needed", quote));
    }
    // The result text alone decides the return value. A 1 says that a result exists, not that an
    // order was placed; that is told by execution_status.
    return plain::Trim(resultJson).empty() ? 0 : 1;
}
