// The trade console's form state: read from the controls and KT_Settings, shown back into them. While a record
// is shown, the settings' capture-suppressed flag tells the window's change notifications not to record the
// writes as user edits.
#include "trading/console/kt_form_state.h"

#include <cmath>

#include "ai/local/provider_names.h"
#include "core/plain_text.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_baseline.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// Moves the trade console's state between three places: the window's controls, the shared console
// settings and a form state record. Reading takes the controls first and the settings second,
// because the execution mode and the session id depend on values already in the record. It also
// writes back to the settings, namely a new session id and the winner profile. Showing goes the
// other way, controls first, then settings, then the IQ options display. Hooks stand in for
// routines of other parts of the console and are tested for null before each call.
enum ConsoleControl : int32_t {
    kTimerName = 5201,
    kProvider = 5202,
    kModelA = 5203,
    kModelB = 5204,
    kPair = kKtPairBoxId,
    kTimeframe = 5206,
    kInterval = 5207,
    kStrategyPreset = 5208,
    kMoneyPreset = 5209,
    kRisk = 5210,
    kDrawdown = 5211,
    kLeverage = 5212,
    kCustomPrompt = 5213,
    kUseTools = 5214,
    kBetterPrompt = 5215,
    kMultiVote = 5216,
    kLive = 5217,
    kAskAiWake = 5247,
    kAiPair = 5248,
    kPairOverride = 5249,
    kPairWhitelist = 5250,
};

KT_FormStateHooks g_hooks;  // window thread

// Whole minutes: the number at the start of the text, halves to the even neighbour.
int32_t WholeMinutes(const std::string& text) {
    // An interval text of "2.5" gives 2 and "3.5" gives 4.
    return INT_KT_RoundToInt(TIQ_LeadingNumber(text));
}

// "0.##": up to two decimals, the point always written (2 shows as "2.").

std::string ProviderKey(const std::string& shown) {
    // Three steps down: the normalized name, then the shown text in lower case for a provider the
    // normalizer gives nothing for, then "lm-studio" for a blank box. The key is therefore never
    // empty.
    std::string key = LMChat_NormalizeProvider(shown);
    if (key.empty()) {
        key = plain::Lower(plain::Trim(shown));
    }
    return key.empty() ? "lm-studio" : key;
}

// Fills only what the child controls show. The live flag set here is needed by the settings step,
// so this must run first.
void ReadControls(HWND console, KT_FormState& f) {
    f.provider_display = KT_GetCtlText(console, kProvider);
    f.provider_key = ProviderKey(f.provider_display);
    f.model_a = KT_GetCtlText(console, kModelA);
    f.model_b = KT_GetCtlText(console, kModelB);
    f.model_primary = INT_KT_ModelWithProviderPrefix(console, kModelA);
    f.model_secondary = INT_KT_ModelWithProviderPrefix(console, kModelB);
    f.pair = KT_GetCtlText(console, kPair);
    f.timeframe = KT_GetCtlText(console, kTimeframe);
    f.strategy_preset = KT_GetCtlText(console, kStrategyPreset);
    f.mm_preset = KT_GetCtlText(console, kMoneyPreset);
    f.custom_prompt = KT_GetCtlText(console, kCustomPrompt);
    f.live = KT_GetCheck(console, kLive);
    f.use_iqtools = KT_GetCheck(console, kUseTools);
    f.step_betterprompt = KT_GetCheck(console, kBetterPrompt);
    f.step_multivote = KT_GetCheck(console, kMultiVote);
    f.allow_model_reschedule = KT_GetCheck(console, kAskAiWake);
    // The tick box becomes a word here, and showing the form turns exactly "ai" back into a tick.
    f.pair_mode = KT_GetCheck(console, kAiPair) != 0 ? "ai" : "manual";
    f.pair_override = INT_KT_NormalizePairText(KT_GetCtlText(console, kPairOverride));
    f.pair_whitelist = INT_KT_NormalizeCsvList(KT_GetCtlText(console, kPairWhitelist));
    f.risk_pct = TIQ_LeadingNumber(KT_GetCtlText(console, kRisk));
    f.max_drawdown_pct = TIQ_LeadingNumber(KT_GetCtlText(console, kDrawdown));
    f.leverage = TIQ_LeadingNumber(KT_GetCtlText(console, kLeverage));
}

// Needs the live flag and the venue key already in the record: the first limits the execution
// mode, the second goes into a new session id.
void ReadSettings(HWND console, KT_FormState& f) {
    KT_ConsoleSettings& s = KT_Settings();
    f.schedule_mode = s.schedule_mode;
    f.run_at = s.run_at;
    f.daily_time = s.daily_time;
    f.weekdays = s.weekdays;
    f.hour_start = s.hour_start;
    f.hour_end = s.hour_end;
    f.use_direct = s.use_direct;
    f.decision_mode = INT_KT_NormalizeDecisionMode(s.decision_mode);
    // The live box can only take the settings' mode back to paper: unticked is paper whatever the settings say,
    // ticked is live only when the settings say live too.
    f.execution_mode = f.live != 0 ? INT_KT_NormalizeExecutionMode(s.execution_mode) : std::string("paper");
    f.startup_mode = INT_KT_NormalizeStartupMode(s.startup_mode);
    if (plain::Trim(s.session_id).empty()) {
        s.session_id = INT_KT_MakeSessionId(f.venue_key);  // kept, so later reads give the same session
    }
    f.session_id = s.session_id;
    f.trade_state = INT_KT_NormalizeSessionState(s.trade_state);
    // Without an explicitly active timer the current timer's id is used, so the field is blank
    // only when the fallback is blank too.
    f.active_timer_id = plain::Trim(s.active_timer_id).empty() ? s.current_timer_id : s.active_timer_id;
    f.request_id = s.request_id;
    f.task_id = s.task_id;
    f.stage_state_json = g_hooks.readinessJson != nullptr ? g_hooks.readinessJson(console) : std::string();
    f.paper_funding_source = plain::Trim(s.paper_funding_source).empty() ? "manual" : s.paper_funding_source;
    f.paper_funding_snapshot = s.paper_funding_snapshot;
    f.live_warning_state = s.live_warning_state;
}

}  // namespace

// Not-a-number is caught first because every comparison with it is false, and it would otherwise
// reach the cast, whose result is then undefined. Both limits are tested on the double, before the
// cast, for the same reason: 3000000000 gives 2147483647. The lower end is -2147483647, one above
// the smallest 32-bit value.
int32_t INT_KT_RoundToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double whole = std::nearbyint(value);
    if (whole >= 2147483647.0) {
        return 2147483647;
    }
    return whole <= -2147483647.0 ? -2147483647 : static_cast<int32_t>(whole);
}

void INT_KT_SetFormStateHooks(const KT_FormStateHooks& hooks) {
    g_hooks = hooks;
}

bool INT_KT_ReadFormState(HWND console, KT_FormState& form) {
    if (console == nullptr) {
        return false;
    }
    // Collected in a fresh record and assigned as a whole at the end. Fields that nothing here
    // fills, such as the contract and profile versions, therefore get the record's defaults and
    // not the caller's earlier values.
    KT_FormState f;
    KT_ConsoleSettings& s = KT_Settings();
    // 1.-3.
    INT_KT_EnsureStateDefaults();
    f.timer_name = KT_GetCtlText(console, kTimerName);
    // Set before the settings are read, since a missing session id is made from this key.
    f.venue_key = INT_KT_CurrentVenue();
    f.venue_display = INT_KT_VenueDisplayName();
    KT_CurrentDecisionPresetKey();
    // 4.-8. controls, then the settings
    ReadControls(console, f);
    ReadSettings(console, f);
    // 10.-11. an Interval box without a positive number falls back to the settings' interval
    f.interval_minutes = WholeMinutes(KT_GetCtlText(console, kInterval));
    // Covers an empty box, plain words, 0 and negative numbers. The settings' text is not checked
    // again, so the result can still be 0 or less and users of the field have to allow for that.
    if (f.interval_minutes <= 0) {
        f.interval_minutes = WholeMinutes(s.interval_text);
    }
    // 12.-13. IQ options and the preset the chain amounts to
    f.iq_exec_mode = s.iq_exec_mode;
    f.iq_chain = INT_KT_EffectiveIqChain(console);
    f.iq_guard_profile = s.iq_guard_profile;
    f.betterprompt_preset_key = s.betterprompt_preset_key;
    f.betterprompt_manual_template = s.betterprompt_manual_template;
    // The profile is derived anew from the effective chain on each read and stored in the settings
    // before it is copied to the record. A key set in the settings by other means lasts only until
    // the next read.
    s.winner_profile_key = KT_DecisionPresetChain(f.iq_chain, s.deb_conclusion_type);
    s.winner_profile_name = KT_DecisionPresetTitle(s.winner_profile_key);
    f.winner_profile_key = s.winner_profile_key;
    f.winner_profile_name = s.winner_profile_name;
    // 14.
    f.multi_persona_enabled = s.mp_enabled;
    f.multi_persona_mode = s.mp_mode;
    f.multi_persona_count = s.mp_count;
    f.multi_persona_min_agreement = s.mp_min_agreement;
    // The capability flags are worked out from the venue at each read, so they follow a change of
    // venue and are not user choices.
    f.live_orders = INT_KT_VenueSupportsLive(f.venue_key) ? 1 : 0;
    f.live_balance = INT_KT_VenueSupportsLiveBalance(f.venue_key) ? 1 : 0;
    f.strategy_preset_touched = s.strategy_preset_touched;
    f.mm_preset_touched = s.mm_preset_touched;
    f.risk_touched = s.risk_touched;
    f.max_drawdown_touched = s.max_drawdown_touched;
    f.leverage_touched = s.leverage_touched;
    f.custom_prompt_touched = s.custom_prompt_touched;
    // 15.
    KT_MicroBaseline baseline;
    // This goes to the disk on each read of the form. Without a usable report the readiness keeps
    // the record's default.
    if (INT_KT_ReadMicroBaseline(baseline)) {
        f.promotion_readiness = baseline.status;
    }
    form = f;
    return true;
}

void INT_KT_ShowFormState(HWND console, const KT_FormState& form) {
    if (console == nullptr) {
        return;
    }
    KT_ConsoleSettings& s = KT_Settings();
    // Lives until the function returns, so control writes made by the hooks further down count as
    // programmatic too.
    const KT_ProgrammaticWrites own;
    // For the fields tested with this, blank means "not given" and the control keeps what it
    // shows.
    const auto nonEmpty = [](const std::string& text) { return !plain::Trim(text).empty(); };
    // 1.-3.
    if (nonEmpty(form.timer_name)) {
        KT_SetCtlText(console, kTimerName, form.timer_name);
    }
    // The display name has priority, and the key is tried only when the name is blank.
    if (nonEmpty(form.provider_display)) {
        KT_SelectComboText(console, kProvider, form.provider_display);
    } else if (nonEmpty(form.provider_key)) {
        KT_SelectComboText(console, kProvider, form.provider_key);
    }
    if (nonEmpty(form.model_a)) {
        KT_SelectComboText(console, kModelA, form.model_a);
    }
    if (nonEmpty(form.model_b)) {
        KT_SelectComboText(console, kModelB, form.model_b);
    }
    // Started after the provider and both models are selected, so the refresh finds the new
    // selection in the boxes.
    if (g_hooks.startModelsRefresh != nullptr) {
        g_hooks.startModelsRefresh(console);
    }
    // 4.-6.
    if (nonEmpty(form.pair)) {
        KT_SetCtlText(console, kPair, form.pair);
    }
    if (nonEmpty(form.timeframe)) {
        KT_SelectComboText(console, kTimeframe, form.timeframe);
    }
    if (nonEmpty(form.strategy_preset)) {
        KT_SelectComboText(console, kStrategyPreset, form.strategy_preset);
    }
    if (nonEmpty(form.mm_preset)) {
        KT_SelectComboText(console, kMoneyPreset, form.mm_preset);
    }
    // Written even when blank, unlike the texts above, so that an old prompt does not survive
    // under a form that has none. The pair override and whitelist below are treated the same way.
    KT_SetCtlText(console, kCustomPrompt, form.custom_prompt);
    if (form.interval_minutes > 0) {
        KT_SetCtlText(console, kInterval, std::to_string(form.interval_minutes));
    }
    const std::pair<int32_t, double> amounts[] = {
        {kRisk, form.risk_pct}, {kDrawdown, form.max_drawdown_pct}, {kLeverage, form.leverage}};
    for (const auto& [id, value] : amounts) {
        // 0 stands for "not given" and leaves the box alone, so showing a form cannot set one of
        // these three boxes to 0.
        if (value > 0) {
            KT_SetCtlText(console, id, TIQ_Mask(value, 2));  // "10", "1.25": no bare trailing point
        }
    }
    // 7.
    KT_SetCheck(console, kUseTools, form.use_iqtools);
    // These two boxes follow the chain and not the record's own step flags. A chain of
    // "betterprompt,multivote" ticks both, and an empty chain clears both whatever the flags say.
    KT_SetCheck(console, kBetterPrompt, INT_KT_CsvListHas(form.iq_chain, "betterprompt") ? 1 : 0);
    KT_SetCheck(console, kMultiVote, INT_KT_CsvListHas(form.iq_chain, "multivote") ? 1 : 0);
    KT_SetCheck(console, kAskAiWake, form.allow_model_reschedule);
    KT_SetCheck(console, kAiPair, plain::Lower(plain::Trim(form.pair_mode)) == "ai" ? 1 : 0);
    KT_SetCtlText(console, kPairOverride, form.pair_override);
    KT_SetCtlText(console, kPairWhitelist, form.pair_whitelist);
    KT_SetCheck(console, kLive, form.live);
    // 8.-9.
    const std::string funding = plain::Lower(plain::Trim(form.paper_funding_source));
    // Stored in lower case, with the same "manual" default that reading applies.
    s.paper_funding_source = funding.empty() ? "manual" : funding;
    s.paper_funding_snapshot = form.paper_funding_snapshot;
    s.live_warning_state = form.live_warning_state;
    // The hook replaces the default routine and does not run in addition to it, so a hook has to
    // store everything the default would.
    if (g_hooks.applyFormStateToSettings != nullptr) {
        g_hooks.applyFormStateToSettings(form);
    } else {
        INT_KT_ApplyFormStateToSettings(form);
    }
    // Runs last because it is handed only the window and no form, so the settings have to hold the
    // new values by then.
    if (g_hooks.showIqOptions != nullptr) {
        g_hooks.showIqOptions(console);
    }
}

void INT_KT_ShowCommittedFormState(HWND console) {
    const KT_ConsoleSettings& s = KT_Settings();
    if (console == nullptr || s.has_committed == 0) {
        return;
    }
    const KT_FormState copy = s.committed;  // showing may replace the committed state through the settings
    INT_KT_ShowFormState(console, copy);
}
