// The committed form state of the trade console and the effective form state built from it. The committed copy,
// its authority and stage words and the settings it is handed to all live in KT_Settings, owned by the console
// window's thread; nothing here is locked, and nothing here touches a window except through the form reader.
#include "trading/console/kt_authority.h"

#include <string>
#include <utility>

#include "ai/local/provider_names.h"
#include "core/plain_text.h"
#include "core/log.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

struct SourceWords {
    std::string authority;
    std::string stage;
};

SourceWords WordsOfSource(const std::string& sourceTag) {
    const std::string tag = plain::Lower(plain::Trim(sourceTag));
    if (tag == "cmdline" || tag == "cmdline-trigger") {
        return {"cmdline", "cmdline_loaded"};
    }
    if (tag == "init") {
        return {"default", "defaulted"};
    }
    if (tag == "quickstart" || plain::StartsWith(tag, "ui:")) {
        return {"user", "user_modified"};
    }
    if (plain::StartsWith(tag, "profile:")) {
        return {"profile", "profile_loaded"};
    }
    // An unknown tag is its own authority; only the two plain words name a stage.
    if (tag == "profile") {
        return {tag, "profile_loaded"};
    }
    return {tag, tag == "user" ? "user_modified" : "defaulted"};
}

bool Blank(const std::string& text) {
    return plain::Trim(text).empty();
}

// Settings texts are taken over trimmed; a set field (after trimming) is never replaced.
template <size_t N>
void FillIfBlank(KT_Text<N>& field, const std::string& value) {
    if (Blank(field)) {
        field = plain::Trim(value);
    }
}

void SetIfGiven(std::string& setting, const std::string& value) {
    if (!Blank(value)) {
        setting = plain::Trim(value);
    }
}

std::string EffectiveStrategyKey(const KT_FormState& f) {
    std::string key = KT_MicroNormalizeStrategyKey(f.strategy_key);
    if (Blank(key)) {
        key = KT_MicroNormalizeStrategyKey(f.strategy_preset);
    }
    return Blank(key) ? KT_MicroStrategyKey() : key;
}

// Venue, provider and the contract identity: what the record names wins, the settings fill gaps, then defaults.
void CompleteIdentity(KT_FormState& f, const KT_ConsoleSettings& s) {
    FillIfBlank(f.venue_key, INT_KT_CurrentVenue());
    FillIfBlank(f.venue_display, INT_KT_VenueDisplayName());
    const std::string provider = LMChat_NormalizeProvider(f.provider_key);
    f.provider_key =
        provider.empty() || plain::Lower(plain::Trim(provider)) == "local" ? std::string("lm-studio") : provider;
    f.contract_version = KT_MicroContractVersion();
    FillIfBlank(f.profile_version, KT_MicroNormalizeProfileVersion(s.profile_version));
    if (Blank(f.strategy_key)) {
        f.strategy_key = KT_MicroNormalizeStrategyKey(f.strategy_preset);
        FillIfBlank(f.strategy_key, KT_MicroStrategyKey());
    }
    FillIfBlank(f.promotion_state, KT_MicroNormalizePromotionState(s.promotion_state));
}

void CompleteSchedule(KT_FormState& f, const KT_ConsoleSettings& s) {
    FillIfBlank(f.schedule_mode, s.schedule_mode);
    FillIfBlank(f.schedule_mode, "interval");
    if (f.interval_minutes <= 0) {
        f.interval_minutes = INT_KT_RoundToInt(TIQ_LeadingNumber(s.interval_text));
        if (f.interval_minutes <= 0 && plain::Lower(plain::Trim(f.schedule_mode)) == "interval") {
            f.interval_minutes = 15;
        }
    }
    FillIfBlank(f.run_at, s.run_at);
    FillIfBlank(f.daily_time, s.daily_time);
    FillIfBlank(f.weekdays, s.weekdays);
    FillIfBlank(f.hour_start, s.hour_start);
    FillIfBlank(f.hour_end, s.hour_end);
}

void CompletePairAndModes(KT_FormState& f, const KT_ConsoleSettings& s) {
    FillIfBlank(f.pair_mode, s.pair_mode);
    f.pair_mode = plain::Lower(plain::Trim(f.pair_mode)) == "manual" ? "manual" : "ai";
    FillIfBlank(f.pair_override, s.pair_override);
    FillIfBlank(f.pair_whitelist, s.pair_whitelist);
    FillIfBlank(f.decision_mode, INT_KT_NormalizeDecisionMode(s.decision_mode));
    if (Blank(f.execution_mode)) {
        f.execution_mode = INT_KT_NormalizeExecutionMode(s.execution_mode);
        FillIfBlank(f.execution_mode, f.live != 0 ? "live" : "paper");
    }
    FillIfBlank(f.startup_mode, INT_KT_NormalizeStartupMode(s.startup_mode));
}

// Every word ends in its vocabulary, and `live` follows the execution mode, whatever the base held.
void NormaliseWords(KT_FormState& f) {
    f.decision_mode = INT_KT_NormalizeDecisionMode(f.decision_mode);
    f.execution_mode = INT_KT_NormalizeExecutionMode(f.execution_mode);
    f.startup_mode = INT_KT_NormalizeStartupMode(f.startup_mode);
    f.trade_state = INT_KT_NormalizeSessionState(f.trade_state);
    f.profile_version = KT_MicroNormalizeProfileVersion(f.profile_version);
    f.strategy_key = EffectiveStrategyKey(f);
    f.promotion_state = KT_MicroNormalizePromotionState(f.promotion_state);
    f.live = f.execution_mode.str() == "live" ? 1 : 0;
}

// A committed record may say live while the window's live box has since been unticked without a capture: the
// box the user sees wins, and an unticked one means paper. A ticked box never turns a paper record live.
void HonourUntickedLiveBox(KT_FormState& f, const KT_FormState& window) {
    if (window.live == 0) {
        f.execution_mode = "paper";
        f.live = 0;
    }
}

}  // namespace

std::string INT_KT_SettingsAuthority(const std::string& sourceTag) {
    return WordsOfSource(sourceTag).authority;
}

std::string INT_KT_SettingsStage(const std::string& sourceTag) {
    return WordsOfSource(sourceTag).stage;
}

// The record becomes the authoritative state for every later run, whatever it holds: completeness is checked only
// when an effective state is built from it.
void INT_KT_CommitFormState(const KT_FormState& form, const std::string& sourceTag) {
    const KT_FormState copy = form;  // the caller may pass the committed record itself
    INT_KT_ApplyFormStateToSettings(copy);
    KT_ConsoleSettings& s = KT_Settings();
    s.committed = copy;
    s.has_committed = 1;
    const SourceWords words = WordsOfSource(sourceTag);
    s.authority = words.authority;
    s.stage = words.stage;
}

// Does nothing while a record is being shown, so that the controls' change notifications are not taken for edits.
void INT_KT_CaptureFormState(HWND console, const std::string& sourceTag) {
    if (console == nullptr || KT_Settings().capture_suppressed != 0) {
        return;
    }
    KT_FormState form;
    if (INT_KT_ReadFormState(console, form)) {
        INT_KT_CommitFormState(form, sourceTag);
    }
}

void INT_KT_ApplyFormStateToSettings(const KT_FormState& form) {
    KT_ConsoleSettings& s = KT_Settings();
    SetIfGiven(s.profile_version, form.profile_version);
    SetIfGiven(s.strategy_key, form.strategy_key);
    SetIfGiven(s.promotion_state, form.promotion_state);
    SetIfGiven(s.pair_mode, form.pair_mode);
    s.pair_override = plain::Trim(form.pair_override);
    s.pair_whitelist = plain::Trim(form.pair_whitelist);
    s.use_iqtools = form.use_iqtools;
    s.allow_model_reschedule = form.allow_model_reschedule;
    if (form.interval_minutes > 0) {
        s.interval_text = std::to_string(form.interval_minutes);
    }
    for (auto [setting, value] : {std::pair{&s.schedule_mode, &form.schedule_mode.str()},
                                  {&s.run_at, &form.run_at.str()},
                                  {&s.daily_time, &form.daily_time.str()},
                                  {&s.weekdays, &form.weekdays.str()},
                                  {&s.hour_start, &form.hour_start.str()},
                                  {&s.hour_end, &form.hour_end.str()},
                                  {&s.decision_mode, &form.decision_mode.str()},
                                  {&s.execution_mode, &form.execution_mode.str()},
                                  {&s.startup_mode, &form.startup_mode.str()},
                                  {&s.session_id, &form.session_id.str()},
                                  {&s.trade_state, &form.trade_state.str()}}) {
        SetIfGiven(*setting, *value);
    }
    const std::string funding = plain::Lower(plain::Trim(form.paper_funding_source));
    s.paper_funding_source = funding.empty() ? "manual" : funding;
    s.paper_funding_snapshot = plain::Trim(form.paper_funding_snapshot);
    s.live_warning_state = plain::Trim(form.live_warning_state);
    s.request_id = plain::Trim(form.request_id);
    s.task_id = plain::Trim(form.task_id);
    s.strategy_preset_touched = form.strategy_preset_touched;
    s.mm_preset_touched = form.mm_preset_touched;
    s.risk_touched = form.risk_touched;
    s.max_drawdown_touched = form.max_drawdown_touched;
    s.leverage_touched = form.leverage_touched;
    s.custom_prompt_touched = form.custom_prompt_touched;
}

// True when the record is complete; otherwise false with the first gap named in `message`.
bool INT_KT_ValidateFormState(const KT_FormState& form, std::string& message) {
    message.clear();
    const std::string schedule = plain::Lower(plain::Trim(form.schedule_mode));
    if (schedule.empty()) {
        message = "missing schedule mode";
    } else if (Blank(form.execution_mode)) {
        message = "missing execution mode";
    } else if (Blank(form.decision_mode)) {
        message = "missing decision mode";
    } else if (Blank(form.pair_mode)) {
        message = "missing pair mode";
    } else if (schedule == "interval" && form.interval_minutes < 1) {
        message = "interval schedule requires interval_minutes >= 1";
    }
    return message.empty();
}

void INT_KT_LogFormState(const std::string& prefix, const KT_FormState& form) {
    if (MCP_LogPasses(kLogDebug) == 0) {
        return;
    }
    const KT_ConsoleSettings& s = KT_Settings();
    MCP_Log(kLogDebug, prefix + ": authority=" + plain::Trim(s.authority) + ", stage=" + plain::Trim(s.stage) +
                           ", sched=" + plain::Trim(form.schedule_mode) +
                           ", every=" + std::to_string(form.interval_minutes) + ", pair=" + plain::Trim(form.pair) +
                           ", timeframe=" + plain::Trim(form.timeframe) + ", pair_mode=" + plain::Trim(form.pair_mode) +
                           ", execution=" + plain::Trim(form.execution_mode) +
                           ", startup=" + plain::Trim(form.startup_mode));
}

// The state a run works from: the committed record when there is one (whatever its authority), else the window
// as it reads now; gaps are filled from KT_Settings, then from built-in defaults, and every word is normalised.
// The one exception to the committed record winning is the window's live box: unticked, the run is paper.
// False without a log line when there is neither a window nor a committed record (`out` untouched); false with an
// error line when the merged record is incomplete (`out` holds it, the settings are unchanged). On success the
// settings take the record over.
bool INT_KT_BuildEffectiveFormState(HWND console, KT_FormState& out) {
    const KT_ConsoleSettings& s = KT_Settings();
    KT_FormState fresh;
    const bool read = console != nullptr && INT_KT_ReadFormState(console, fresh);
    if (s.has_committed == 0 && !read) {
        return false;
    }
    KT_FormState f = s.has_committed != 0 ? s.committed : fresh;
    CompleteIdentity(f, s);
    CompleteSchedule(f, s);
    CompletePairAndModes(f, s);
    NormaliseWords(f);
    if (read) {
        HonourUntickedLiveBox(f, fresh);
    }
    out = f;
    std::string message;
    if (!INT_KT_ValidateFormState(out, message)) {
        MCP_Log(kLogError, "INT_KT_BuildEffectiveFormState: invalid session state (" + message + ")");
        return false;
    }
    INT_KT_ApplyFormStateToSettings(out);
    INT_KT_LogFormState("INT_KT_BuildEffectiveFormState", out);
    return true;
}
