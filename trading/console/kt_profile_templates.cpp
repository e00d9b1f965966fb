// Built-in trading profiles, the console's pair choice and the venue's system prompt. The seams (price source and
// log line) are set by tests before any console work and are read without a lock.
#include "trading/console/kt_profile_templates.h"

#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "trading/console/kt_profile.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Level and category are separate arguments of the pair log. This value is the one ProgramLog
// tells apart: it becomes a program-log warning, and any other level is logged as info.
constexpr int32_t kTradeLogWarn = 2;
constexpr int32_t kTradeLogInfo = 3;
// Passed in the category position, not as a level. A log function set through INT_KT_SetPairLog
// receives it, while ProgramLog ignores it.
constexpr int32_t kTradeLogSystem = 6;

// Reads the current venue on each call, so a change of venue affects the next score without
// anything being reset here.
double LivePrice(const std::string& pair) {
    return KT_LiveReferencePrice(INT_KT_CurrentVenue(), pair);
}

// The fixed "INT_KT_CurrentPair: " prefix holds because that function is the one place in this
// file that logs through g_log. A second caller would appear under the wrong name.
void ProgramLog(int32_t level, int32_t /*category*/, const std::string& text) {
    plain::Log(level == kTradeLogWarn ? kLogWarn : kLogInfo, "INT_KT_CurrentPair: " + text);
}

// Neither pointer is ever null: both start at the defaults and the setters turn null back into
// them. Callers therefore invoke them without a check.
KT_PairPriceFn g_price = &LivePrice;
KT_PairLogFn g_log = &ProgramLog;

// Compares the whole string, so the caller must pass lower case, and blanks around the slash make
// a pair miss its entry. "btc/usd" gives 85, while "btc / usd" falls through to 50.
int32_t BaseScore(const std::string& lowerPair) {
    if (lowerPair == "btc/usd" || lowerPair == "btc/usdt") {
        return 85;
    }
    if (lowerPair == "eth/usd" || lowerPair == "eth/usdt") {
        return 80;
    }
    if (lowerPair == "sol/usd" || lowerPair == "sol/usdt") {
        return 75;
    }
    return lowerPair == "aapl/usd" ? 70 : 50;
}

// Looks only at the text after the first slash, trimmed and upper-cased, so here case and blanks
// do not matter. A pair without a slash has an empty quote and adds 0.
int32_t QuoteScore(const std::string& pair) {
    const size_t slash = pair.find('/');
    const std::string quote = slash == std::string::npos ? "" : plain::Upper(plain::Trim(pair.substr(slash + 1)));
    if (quote == "USD" || quote == "USDT") {
        return 8;
    }
    return quote == "EUR" || quote == "USDC" ? 4 : 0;
}

// Writes the document as the named profile's file unless that file exists: a user's file of the same name, even
// one that can no longer be read, is never replaced.
int32_t WriteTemplateOnce(const std::string& name, int32_t doc) {
    const std::string path = INT_KT_ProfilePath(name);
    if (UTL_FileExistsW(plain::Wide(path))) {
        // An existing file gives 0; otherwise the caller gets the result of the write. Changing a
        // template in this file therefore reaches only users who do not have that profile yet, and
        // a built-in that was deleted is written again on the next pass.
        return 0;
    }
    return INT_KT_ProfileWriteFile(path, doc, 0);
}

// The key is a bare pointer and must outlive the call, which string literals do. The value is an
// owned string, so computed text such as a timestamp can stand beside literals in one list.
struct Entry {
    const char* key;
    std::string value;
};

// Joins prefix and key as they are, so a section prefix must bring its own trailing dot:
// "profile.execution.iq." plus "use_tools" gives "profile.execution.iq.use_tools". An empty prefix
// writes top-level keys. Numbers and flags are stored as strings too.
void SetAll(int32_t doc, const std::string& prefix, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        TIQ_SetStr(doc, prefix + e.key, e.value);
    }
}

// Order matters here: when all five pairs have a price, each scores 50 + 8 + 7 = 65, and
// INT_KT_AiSelectPair keeps the first of equals, ada/usd. The list is written to two places in the
// micro profile, which this constant keeps the same.
constexpr char kMicroWhitelist[] = "ada/usd,xrp/usd,doge/usd,xlm/usd,trx/usd";

std::string MicroCustomRules() {
    return std::string("Kraken micro-account mode. Trade only spot longs on cheap liquid coins from the whitelist.") +
           " Default to hold." + " Prefer one position at a time, low turnover," +
           " and setups that can clear fees plus slippage on a small account.";
}

// The caller passes in the timestamp so that run_at equals the created_at and updated_at values it
// writes itself.
void SetMicroMarketAndSchedule(int32_t doc, const std::string& now) {
    SetAll(doc, "profile.models.", {{"provider", "LM-Studio"}, {"primary", ""}, {"secondary", ""}});
    SetAll(doc, "profile.market_universe.", {{"primary_pair", "ADA/USD"}, {"primary_timeframe", "4h"}});
    SetAll(doc, "profile.schedule.",
           {{"mode", "interval"},
            {"run_at", now},
            {"interval_minutes", "60"},
            {"every_minutes", "60"},
            {"daily_time", "09:00"},
            {"weekdays_csv", "mon,tue,wed,thu,fri,sat,sun"},
            {"hour_start", "0"},
            {"hour_end", "23"},
            {"run_now_after_save", "0"},
            {"allow_model_reschedule", "1"}});
    SetAll(doc, "profile.strategy_risk.",
           {{"strategy_preset", "Pullback Continuation"},
            {"strategy_key", KT_MicroStrategyKey()},
            {"mm_preset", "Soft Martingale"},
            {"risk_pct", "0.4"},
            {"max_dd_pct", "2.0"},
            {"leverage_cap", "1"},
            {"custom_rules", MicroCustomRules()},
            {"auto_state", "{}"}});
    SetAll(doc, "profile.strategy_risk.micro_contract.",
           {{"micro_edge_buffer_bps", "35"},
            {"min_expected_hold_hours", "12"},
            {"pair_cooldown_hours", "24"},
            {"candidate_score_min", "54"}});
}

// Sets the paper state in two separate entries, mode and promotion.state, and leaves the live
// warning state empty. The winner title is looked up from the key, so a new key must be changed in
// both entries.
void SetMicroExecution(int32_t doc) {
    SetAll(doc, "profile.execution.",
           {{"mode", "paper"},
            {"promotion.state", "paper_only"},
            {"flags.use_tools_quick", "1"},
            {"flags.use_betterprompt_quick", "1"},
            {"flags.use_multivote_quick", "1"},
            {"live_warning_state", ""},
            {"pair_selection.mode", "ai"},
            {"pair_selection.override_pair", ""},
            {"pair_selection.whitelist_csv", kMicroWhitelist},
            {"winner.profile_key", "reasoned"},
            {"winner.profile_name", KT_DecisionPresetTitle("reasoned")},
            {"winner.scorecard_json", ""},
            {"paper.funding_source", "manual"},
            {"paper.funding_snapshot", ""}});
    SetAll(doc, "profile.execution.iq.",
           {{"exec_mode", "auto"},
            {"chain_csv", "scanner,betterprompt,chainofthought,tradingmultivote,crossresolve,validate"},
            {"use_direct_lm", "1"},
            {"use_tools", "1"},
            {"guard_profile", "legacy_inproc"},
            {"soft_timeout_seconds", "0"},
            {"delay_until_free", "0"}});
    // Values are given even for steps that chain_csv above does not list, such as ensemble and
    // debate, so adding a step to the chain brings these numbers into play.
    SetAll(doc, "profile.execution.iq.params.",
           {{"cot_steps", "8"},
            {"self_iters", "2"},
            {"self_quality", "78"},
            {"multivote_count", "3"},
            {"multivote_mode", "synthesize"},
            {"validate_attempts", "2"},
            {"validate_type", "all"},
            {"cross_rounds", "2"},
            {"ensemble_aspects", "3"},
            {"ensemble_merge", "sequential"},
            {"debate_rounds", "0"},
            {"debate_conclusion", "both"}});
}

void SetMicroMoneyAndLearning(int32_t doc) {
    TIQ_SetStr(doc, "profile.operator.stage_state_json", "");
    // The amounts fit a very small account: 40 bps of the 46.00 start balance is about 0.18, and
    // the 5.00 minimum order is roughly a ninth of it.
    SetAll(doc, "profile.portfolio_mm.paper.",
           {{"start_balance", "46.00"}, {"fee_bps", "40.00"}, {"slippage_bps", "10.00"}, {"min_notional", "5.00"}});
    // The daily loss limit is given both as a percentage and as an amount. At the 46.00 start
    // balance 3.00 percent is 1.38, below the 2.00 limit; the two meet at a balance of about
    // 66.67, above which the fixed amount is the smaller.
    SetAll(doc, "profile.portfolio_mm.guardrails.",
           {{"max_daily_loss_pct", "3.00"},
            {"max_daily_loss_usd", "2.00"},
            {"max_consecutive_losses", "2"},
            {"max_trades_per_day", "3"},
            {"cooldown_minutes_after_loss", "240"},
            {"hard_stop_after_limit", "1"}});
    SetAll(doc, "profile.learning.",
           {{"enabled", "0"},
            {"strategy", "aar_pdca"},
            {"lookback_trades", "80"},
            {"rounds", "2"},
            {"use_iq", "0"},
            {"iq_chain_csv", "betterprompt,multivote"},
            {"apply_to_prompt", "0"},
            {"auto_after_manual_paper_run", "0"}});
    // The template was made for the Kraken micro account; it names that venue in whichever folder it lies.
    TIQ_SetStr(doc, "profile.venue.kraken.enabled", "1");
}

}  // namespace

// Null restores the live price source, which is how a test puts the default back. The header
// comment's rule applies: set it before console work starts, since readers take no lock.
void INT_KT_SetPairPriceSource(KT_PairPriceFn fn) {
    g_price = fn != nullptr ? fn : &LivePrice;
}

void INT_KT_SetPairLog(KT_PairLogFn fn) {
    g_log = fn != nullptr ? fn : &ProgramLog;
}

// Matches the venue name exactly, including case, and any name outside both lists gets BTC/USD.
// The result is never empty, which lets INT_KT_CurrentPair use it as its last resort.
std::string INT_KT_VenueDefaultPair() {
    const std::string venue = INT_KT_CurrentVenue();
    for (const char* usdt : {"binance", "okx", "kucoin", "bitget", "bybit"}) {
        if (venue == usdt) {
            return "BTC/USDT";
        }
    }
    for (const char* stocks : {"alpaca", "ib", "polygon"}) {
        if (venue == stocks) {
            return "AAPL/USD";
        }
    }
    return "BTC/USD";
}

// Adds base, quote and price parts. A priced BTC/USD gives 85 + 8 + 7 = 100, and without a price
// 85 + 8 - 10 = 83. An empty pair gives 0, the value that can never win in INT_KT_AiSelectPair.
int32_t INT_KT_PairScore(const std::string& pair) {
    if (pair.empty()) {
        return 0;
    }
    // Any result that is not above zero counts as no price. That costs 17 points against a priced
    // pair, enough to put an unpriced ETH/USD at 78 behind a priced SOL/USD at 90.
    const int32_t price = g_price(plain::Upper(pair)) > 0 ? 7 : -10;
    const int32_t score = BaseScore(plain::Lower(pair)) + QuoteScore(pair) + price;
    // With the present tables the sum stays between 40 (50 + 0 - 10) and 100, so the clamp takes
    // effect only if the weights are changed.
    return score < 0 ? 0 : (score > 100 ? 100 : score);
}

// Picks the highest-scoring whitelist entry, or the venue default when the whitelist is blank. The
// result keeps the whitelist's own spelling, trimmed but not upper-cased. It is empty only when
// the whitelist holds nothing but commas and blanks and no override is set.
std::string INT_KT_AiSelectPair() {
    const KT_ConsoleSettings& s = KT_Settings();
    const std::string whitelist = plain::Trim(s.pair_whitelist);
    std::string candidate;
    if (whitelist.empty()) {
        candidate = INT_KT_VenueDefaultPair();
    } else {
        int32_t best = 0;
        size_t start = 0;
        // The bound includes the size so that the text after the last comma is still visited. For
        // the final item end equals the size, start becomes size + 1 and the loop ends.
        while (start <= whitelist.size()) {
            const size_t comma = whitelist.find(',', start);
            const size_t end = comma == std::string::npos ? whitelist.size() : comma;
            const std::string item = plain::Trim(whitelist.substr(start, end - start));
            const int32_t score = item.empty() ? 0 : INT_KT_PairScore(item);
            // Strictly greater keeps the earlier entry on a tie, so whitelist order is the
            // preference order. Blank items score 0 and cannot replace the starting best of 0.
            if (score > best) {
                best = score;
                candidate = item;
            }
            start = end + 1;
        }
    }
    const std::string override = plain::Trim(s.pair_override);
    // The override wins over any score and is returned without being scored or checked against the
    // whitelist.
    return override.empty() ? candidate : override;
}

// Whitelist and override count only in "ai" mode; any other mode goes straight to the venue
// default. The result is never empty, and in "ai" mode each call scores the whitelist afresh and
// writes a log line.
std::string INT_KT_CurrentPair() {
    if (plain::Lower(plain::Trim(KT_Settings().pair_mode)) == "ai") {
        const std::string pair = INT_KT_AiSelectPair();
        if (!pair.empty()) {
            g_log(kTradeLogInfo, kTradeLogSystem, "AI selected trading pair: " + pair);
            return pair;
        }
        g_log(kTradeLogWarn, kTradeLogSystem, "AI pair selection returned empty, using venue default");
    }
    return INT_KT_VenueDefaultPair();
}

std::string INT_KT_VenueSystemPrompt() {
    return "You are a disciplined " + INT_KT_VenueDisplayName() +
           " trading assistant. Prefer risk control over trade frequency.";
}

// Builds a profile with top-level keys, unlike the sectioned micro template, and writes it once.
// The interval fills both interval_minutes and every_min. The live argument changes live_exec
// alone. The 0 or write result comes from WriteTemplateOnce.
int32_t INT_KT_WriteFlatProfileTemplate(const std::string& name,
                                        const std::string& pair,
                                        const std::string& timeframe,
                                        const std::string& interval,
                                        const std::string& strategyPreset,
                                        const std::string& mmPreset,
                                        const std::string& riskPct,
                                        const std::string& maxDrawdownPct,
                                        const std::string& leverage,
                                        const std::string& iqChain,
                                        bool live) {
    // Normalised first because the substring tests for the use_ flags below are case-sensitive.
    // "multivote" is also found inside "tradingmultivote", so either step sets use_multivote,
    // while a chain of just "betterprompt" leaves it at 0.
    const std::string chain = plain::Lower(plain::Trim(iqChain));
    // Tied to the profile's name: renaming Winner_Expert_Default in INT_KT_EnsureBuiltInProfiles
    // without changing this text would turn its debate conclusion to "both" and could change the
    // winner key derived from it.
    const std::string conclusion = plain::Lower(plain::Trim(name)) == "winner_expert_default" ? "winner" : "both";
    const std::string winnerKey = KT_DecisionPresetChain(chain, conclusion);
    JsonDoc doc = TIQ_NewObjectDoc();
    SetAll(doc.get(), "",
           {{"timer_name", INT_KT_VenueToolPrefix()},
            {"provider", "LM-Studio"},
            {"model_a", ""},
            {"model_b", ""},
            {"pair", pair},
            {"timeframe", timeframe},
            {"interval_minutes", interval},
            {"strategy_preset", strategyPreset},
            {"mm_preset", mmPreset},
            {"risk_pct", riskPct},
            {"max_dd_pct", maxDrawdownPct},
            {"leverage", leverage},
            {"custom_prompt", ""},
            {"use_tools", "1"},
            {"use_betterprompt", chain.find("betterprompt") != std::string::npos ? "1" : "0"},
            {"use_multivote", chain.find("multivote") != std::string::npos ? "1" : "0"},
            {"live_exec", live ? "1" : "0"},
            {"sched_mode", "interval"},
            {"run_at", INT_KT_ProfileTimeStamp()},
            {"every_min", interval},
            {"daily_time", "09:00"},
            {"weekdays", "mon,tue,wed,thu,fri"},
            {"hour_start", "8"},
            {"hour_end", "22"},
            {"run_now", "0"},
            {"allow_model_reschedule", "1"},
            {"pair_select_mode", "manual"},
            {"pair_override", ""},
            {"pair_whitelist", ""},
            {"iq_exec_mode", "auto"},
            {"iq_chain", chain},
            {"iq_use_direct", "1"},
            {"iq_use_tools", "1"},
            {"iq_cot_steps", "6"},
            {"iq_self_iters", "2"},
            {"iq_self_qual", "75"},
            {"iq_mv_votes", "3"},
            {"iq_guard_profile", "legacy_inproc"},
            {"iq_mv_mode", "synthesize"},
            {"iq_val_max", "2"},
            {"iq_val_type", "all"},
            {"iq_cross_max", "2"},
            {"iq_ens_count", "3"},
            {"iq_ens_merge", "sequential"},
            {"iq_deb_rounds", "2"},
            {"iq_deb_conclusion", conclusion},
            {"iq_soft_timeout", "0"},
            {"iq_delay_until_free", "0"},
            {"winner_profile_key", winnerKey},
            {"winner_profile_name", KT_DecisionPresetTitle(winnerKey)},
            {"paper_start_balance", "10000"},
            {"paper_fee_bps", "10"},
            {"paper_slippage_bps", "5"},
            {"paper_min_notional", "10"}});
    return WriteTemplateOnce(name, doc.get());
}

// Taking the timestamp once gives the schedule and both meta dates the same value. Each section
// helper fills its own part of the document, and the file is written only after all of them have
// run.
int32_t INT_KT_WriteMicroSwingTemplate() {
    const std::string now = INT_KT_ProfileTimeStamp();
    JsonDoc doc = TIQ_NewObjectDoc();
    // These four settings are repeated as top-level keys beside their counterparts under
    // profile.schedule and profile.execution.pair_selection. Both sets must be changed together,
    // or the file would contradict itself.
    SetAll(doc.get(), "",
           {{"allow_model_reschedule", "1"},
            {"pair_select_mode", "ai"},
            {"pair_override", ""},
            {"pair_whitelist", kMicroWhitelist}});
    SetAll(doc.get(), "profile.meta.",
           {{"schema_version", "2"},
            {"profile_version", "3"},
            {"platform", INT_KT_CurrentVenue()},
            {"name", "Paper_Micro_Swing"},
            {"timer_name", INT_KT_VenueToolPrefix()},
            {"created_at", now},
            {"updated_at", now}});
    SetMicroMarketAndSchedule(doc.get(), now);
    SetMicroExecution(doc.get());
    SetMicroMoneyAndLearning(doc.get());
    // The name must match the one in profile.meta above, since this one decides the file and that
    // one is stored inside it.
    return WriteTemplateOnce("Paper_Micro_Swing", doc.get());
}

// Can be called repeatedly: existing files are left alone, though each document is still built
// before that check. Results are not examined, so one failed write does not stop the rest.
void INT_KT_EnsureBuiltInProfiles() {
    // Resolved once so that the five profiles using it agree. The pair is fixed in a file when it
    // is first written; a later change of venue or whitelist does not alter it.
    const std::string pair = INT_KT_CurrentPair();
    INT_KT_WriteFlatProfileTemplate("Winner_Beginner_Default", pair, "15m", "15", "Trend Following", "Fixed Risk %",
                                    "0.8", "4.0", "2", "scanner,betterprompt,multivote,validate", false);
    INT_KT_WriteFlatProfileTemplate("Winner_Expert_Default", pair, "15m", "15", "Trend Following", "Volatility Scaled",
                                    "0.8", "4.0", "2",
                                    "scanner,betterprompt,chainofthought,selfcritique,tradingmultivote,crossresolve,"
                                    "ensemble,debate,validate",
                                    false);
    INT_KT_WriteFlatProfileTemplate("Paper_Safe_Balanced", pair, "15m", "15", "Trend Following", "Fixed Risk %", "1.0",
                                    "5.0", "1", "betterprompt,multivote", false);
    INT_KT_WriteFlatProfileTemplate("Paper_Scalp_Quick", pair, "5m", "5", "Mean Reversion", "Fixed Risk %", "0.7",
                                    "3.0", "1", "betterprompt", false);
    // Uses a fixed pair instead of the current one. Timeframe and interval are separate texts that
    // must be kept in step by hand, here "1h" with "60" as elsewhere "15m" with "15".
    INT_KT_WriteFlatProfileTemplate("Paper_Swing_Conservative", "ETH/USD", "1h", "60", "Trend Following",
                                    "Fixed Risk %", "0.8", "4.0", "1", "betterprompt,multivote", false);
    INT_KT_WriteMicroSwingTemplate();
    // The one built-in that passes live as true, and it has the lowest risk and drawdown figures
    // of the flat templates, 0.5 and 2.5.
    INT_KT_WriteFlatProfileTemplate("Live_Conservative", pair, "15m", "15", "Trend Following", "Fixed Risk %", "0.5",
                                    "2.5", "1", "betterprompt,multivote", true);
}
