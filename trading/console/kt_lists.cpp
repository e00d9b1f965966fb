// Comma lists, pairs, weekdays, IQ option words, venue capabilities and the console settings' defaults.
#include "trading/console/kt_lists.h"

#include <algorithm>
#include <cstdio>

#include "core/plain_text.h"
#include "ui/iq/st_combos.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// Turns loosely typed settings and dialog contents into the fixed words that the trading windows
// compare against, and fills gaps in the console settings. List checks go through one normal form,
// trimmed lower-case items joined by commas, so a match always covers a whole item. The weekday
// and model functions read or write dialog controls, while the venue checks name the exchanges
// live trading may use. The defaults pass changes the shared settings and guard state in place,
// and its steps depend on their order.
constexpr int32_t kProviderBox = 5202;
constexpr int32_t kFirstWeekdayBox = 5405;  // Monday; Sunday is 5411
// The index of a word is also its offset from kFirstWeekdayBox, so "wed" at index 2 belongs to box
// 5407. Reordering either side would tick the wrong days.
const char* const kWeekdays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Trimming serves only the test: a field with content keeps its own spaces.
void DefaultIfBlank(std::string& field, const char* value) {
    if (plain::Trim(field).empty()) {
        field = value;
    }
}

void DefaultIfBelowOne(int32_t& value, int32_t fallback) {
    if (value < 1) {
        value = fallback;
    }
}

// A limit of 0 counts as unset only on the first run; later it stands as a chosen value. With
// max_trades_per_day at 0 the first run sets 30, and a later call leaves 0.
void EnsureGuardDefaults(bool firstRun) {
    KT_GuardState& g = KT_Guard();
    if (firstRun && g.max_daily_loss_pct <= 0) {
        g.max_daily_loss_pct = 5;
    }
    if (g.max_daily_loss_amount < 0) {
        g.max_daily_loss_amount = 0;
    }
    if (firstRun) {
        DefaultIfBelowOne(g.max_consecutive_losses, 4);
        DefaultIfBelowOne(g.max_trades_per_day, 30);
        DefaultIfBelowOne(g.cooldown_minutes_after_loss, 20);
        if (g.hard_stop == 0) {
            g.hard_stop = 1;
        }
    }
    // Outside the first run, negative limits end at 0 instead of the defaults: -3 trades per day
    // becomes 0, not 30.
    g.cooldown_minutes_after_loss = std::max(g.cooldown_minutes_after_loss, 0);
    g.max_consecutive_losses = std::max(g.max_consecutive_losses, 0);
    g.max_trades_per_day = std::max(g.max_trades_per_day, 0);
}

}  // namespace

std::string INT_KT_NormalizeCsvList(const std::string& list) {
    std::string text = plain::Lower(plain::Trim(list));
    // Repeated because one replacement pass can leave a new pair behind: ",,," first becomes ",,".
    while (text.find(",,") != std::string::npos) {
        text = plain::ReplaceAll(text, ",,", ",");
    }
    std::string out;
    size_t start = 0;
    // The bound includes text.size() so that the last item, which has no comma after it, is still
    // cut out. " BTC/USD, ,eth/usd," yields "btc/usd,eth/usd"; duplicates stay.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = plain::Trim(text.substr(start, end - start));
        if (!item.empty()) {
            out += (out.empty() ? "" : ",") + item;
        }
        start = end + 1;
    }
    return out;
}

// The commas around both texts force a whole-item match: "eth" is not found in "beth,eth2".
bool INT_KT_CsvListHas(const std::string& list, const std::string& item) {
    const std::string wrapped = "," + INT_KT_NormalizeCsvList(list) + ",";
    return wrapped.find("," + plain::Lower(plain::Trim(item)) + ",") != std::string::npos;
}

bool INT_KT_PairInList(const std::string& pair, const std::string& list) {
    const std::string wanted = plain::Lower(plain::Trim(INT_KT_NormalizePairText(pair)));
    if (wanted.empty()) {
        return false;
    }
    const std::string allowed = INT_KT_NormalizeCsvList(list);
    // A list of nothing but blanks and commas normalises to empty and therefore allows every pair
    // too. List entries need the "/" form, because only the pair has its separators converted.
    return allowed.empty() || INT_KT_CsvListHas(allowed, wanted);
}

// Sets all seven boxes, so days not in the list are cleared. Only the ends of the text are
// trimmed; the days must follow their commas directly, as INT_KT_GetWeekdayChecks writes them.
void INT_KT_SetWeekdayChecks(HWND window, const std::string& weekdays) {
    std::string wrapped = plain::Lower(plain::Trim(weekdays));
    wrapped = wrapped.empty() ? ",mon,tue,wed,thu,fri," : "," + wrapped + ",";
    for (int32_t day = 0; day < 7; ++day) {
        const bool on = wrapped.find("," + std::string(kWeekdays[day]) + ",") != std::string::npos;
        KT_SetCheck(window, kFirstWeekdayBox + day, on ? 1 : 0);
    }
}

// Lists the days Monday first. With no box checked the result is empty, which
// INT_KT_SetWeekdayChecks shows as Monday to Friday.
std::string INT_KT_GetWeekdayChecks(HWND window) {
    std::string out;
    for (int32_t day = 0; day < 7; ++day) {
        if (KT_GetCheck(window, kFirstWeekdayBox + day) != 0) {
            out += std::string(kWeekdays[day]) + ",";
        }
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

// Three synonyms are translated before the lookup. "parallel" and "sequential" are synonyms here
// but real values in INT_KT_NormalizeEnsembleMerge, so the two functions are not interchangeable.
std::string INT_KT_NormalizeIqExecMode(const std::string& word) {
    const std::string w = plain::Lower(plain::Trim(word));
    if (w == "balanced") {
        return "auto";
    }
    if (w == "parallel") {
        return "fanout";
    }
    if (w == "sequential") {
        return "pipeline";
    }
    return INT_KT_OneOfWords(w, {"auto", "fanout", "pipeline"});
}

std::string INT_KT_NormalizeMultivoteMode(const std::string& word) {
    return INT_KT_OneOfWords(word, {"synthesize", "vote"});
}

std::string INT_KT_NormalizeValidateType(const std::string& word) {
    return INT_KT_OneOfWords(word, {"all", "factual", "logic", "code", "complete"});
}

std::string INT_KT_NormalizeEnsembleMerge(const std::string& word) {
    return INT_KT_OneOfWords(word, {"sequential", "parallel"});
}

std::string INT_KT_NormalizeDebateConclusion(const std::string& word) {
    return INT_KT_OneOfWords(word, {"both", "winner", "synthesis"});
}

std::string INT_KT_ModelWithProviderPrefix(HWND window, int32_t controlId) {
    const std::string model = KT_GetCtlText(window, controlId);
    // A colon anywhere in the text counts as a provider prefix, and such a model is returned
    // unchanged.
    if (model.empty() || model.find(':') != std::string::npos) {
        return model;
    }
    const std::string provider = plain::Lower(KT_GetCtlText(window, kProviderBox));
    // Only these two providers add a prefix: "OpenAI" with model "m1" gives "openai:m1", while
    // under another provider "m1" stays bare.
    if (provider == "openai" || provider == "openrouter") {
        return provider + ":" + model;
    }
    return model;
}

// The live order code treats each venue that passes here and is not Kraken as Binance, for keys
// and for sending. A further venue needs its own branches there first, or its orders would go to
// the Binance client.
bool INT_KT_VenueSupportsLive(const std::string& venue) {
    const std::string key = INT_KT_NormalizeVenue(venue);
    return key == "kraken" || key == "binance";
}

bool INT_KT_VenueSupportsLiveBalance(const std::string& venue) {
    const std::string key = INT_KT_NormalizeVenue(venue);
    return key == "kraken" || key == "binance";
}

// Reports the flags already stored in the form and does not look at the venue again.
std::string INT_KT_VenueCapabilityText(const KT_FormState& form) {
    return std::string("live-orders=") + (form.live_orders != 0 ? "yes" : "no") +
           ", live-balance=" + (form.live_balance != 0 ? "yes" : "no");
}

void INT_KT_EnsureStateDefaults() {
    KT_ConsoleSettings& s = KT_Settings();
    // 1. Before today's guard statistics start, zero guard limits and an off reschedule flag are unset values.
    KT_EnsureWinnerDefaults();
    // Read once, before INT_KT_RollTodayStats at the end, so the reschedule flag and the guard
    // limits are judged by the same answer.
    const bool firstRun = plain::Trim(KT_Guard().day_key).empty();
    KT_MicroNormalizeGlobals();
    // 2. schedule
    DefaultIfBlank(s.schedule_mode, "interval");
    if (plain::Trim(s.run_at).empty()) {
        s.run_at = INT_KT_NowText();
    }
    DefaultIfBlank(s.interval_text, "10");
    DefaultIfBlank(s.daily_time, "09:00");
    DefaultIfBlank(s.weekdays, "mon,tue,wed,thu,fri");
    DefaultIfBlank(s.hour_start, "8");
    DefaultIfBlank(s.hour_end, "22");
    // 3.-4.
    s.iq_exec_mode = INT_KT_NormalizeIqExecMode(s.iq_exec_mode);
    if (firstRun && s.allow_model_reschedule == 0) {
        s.allow_model_reschedule = 1;
    }
    // 5. pair selection
    s.pair_mode = plain::Lower(plain::Trim(s.pair_mode)) == "manual" ? "manual" : "ai";
    s.pair_override = plain::Upper(plain::Trim(s.pair_override));
    // The whitelist becomes lower case while the override is upper case; INT_KT_PairInList lowers
    // the pair before comparing, so they still match.
    s.pair_whitelist = INT_KT_NormalizeCsvList(s.pair_whitelist);
    // 6. modes and session
    DefaultIfBlank(s.auto_status, "stopped");
    s.decision_mode = INT_KT_NormalizeDecisionMode(s.decision_mode);
    s.execution_mode = INT_KT_NormalizeExecutionMode(s.execution_mode);
    s.startup_mode = INT_KT_NormalizeStartupMode(s.startup_mode);
    s.trade_state = INT_KT_NormalizeSessionState(s.trade_state);
    // An existing id is kept, since live decisions are checked against it when the run has no
    // request id.
    if (plain::Trim(s.session_id).empty()) {
        s.session_id = INT_KT_MakeSessionId(INT_KT_CurrentVenue());
    }
    // 7. IQ use; an empty chain with IQ tools on gets the expert preset
    if (s.use_direct == 0 && s.use_iqtools == 0) {
        s.use_direct = 1;
        s.use_iqtools = 1;
    }
    if (s.use_iqtools != 0 && plain::Trim(s.iq_chain).empty()) {
        KT_ApplyDecisionPreset(KT_WinnerKeyForLevel("expert"));
    }
    // 8. IQ counts
    DefaultIfBelowOne(s.cot_max_steps, 6);
    DefaultIfBelowOne(s.self_iterations, 2);
    DefaultIfBelowOne(s.self_quality_threshold, 75);
    DefaultIfBelowOne(s.mv_vote_count, 3);
    DefaultIfBelowOne(s.val_max_attempts, 2);
    DefaultIfBelowOne(s.cross_max_rounds, 2);
    DefaultIfBelowOne(s.ens_aspect_count, 3);
    DefaultIfBelowOne(s.deb_rounds, 2);
    // 9. IQ words
    s.iq_guard_profile = INT_ST_NormalizeGuardProfile(s.iq_guard_profile);
    s.mv_mode = INT_KT_NormalizeMultivoteMode(s.mv_mode);
    s.val_validation_type = INT_KT_NormalizeValidateType(s.val_validation_type);
    s.ens_merge_strategy = INT_KT_NormalizeEnsembleMerge(s.ens_merge_strategy);
    s.deb_conclusion_type = INT_KT_NormalizeDebateConclusion(s.deb_conclusion_type);
    s.soft_timeout_seconds = std::max(s.soft_timeout_seconds, 0);
    s.delay_until_free = s.delay_until_free != 0 ? 1 : 0;
    // 10. paper wallet (a slippage of 0 is a valid choice)
    if (s.paper_start_balance <= 0) {
        s.paper_start_balance = 10000;
    }
    // Live sizing uses this fee as well: 10 basis points are 10 / 10000 = 0.001, so 1001 in cash
    // buys for 1000. A fee of 0 is replaced, unlike a slippage of 0.
    if (s.paper_fee_bps <= 0) {
        s.paper_fee_bps = 10;
    }
    if (s.paper_slippage_bps < 0) {
        s.paper_slippage_bps = 5;
    }
    if (s.paper_min_notional <= 0) {
        s.paper_min_notional = 10;
    }
    DefaultIfBlank(s.paper_funding_source, "manual");
    // 11.-12.
    KT_MicroEnsureContractDefaults();
    EnsureGuardDefaults(firstRun);
    // 13.-14.
    if (plain::Trim(s.winner_profile_key).empty()) {
        KT_CurrentDecisionPresetKey();
    }
    INT_KT_RollTodayStats(nullptr);
}
