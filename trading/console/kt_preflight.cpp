// The readiness check and what shows it. The check works on the effective form state of a run (the one source of
// "live" for it), refreshes five console settings from it and keeps its outcome in the ready flag; the line and
// badges are redrawn from the check, the busy operation and the guardrails whenever the console asks.
#include "trading/console/kt_preflight.h"

#include <vector>

#include "core/log.h"
#include "core/plain_text.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_status.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/exch_common.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_execution.h"

namespace {

// Ids of the console's controls, except the schedule type combo, which is read from the Schedule +
// IQ dialog.
enum ConsoleControl : int32_t {
    kUseToolsBox = 5214,
    kBetterPromptBox = 5215,
    kMultiVoteBox = 5216,
    kLiveBox = 5217,
    kReadinessLine = 5234,
    kModeChip = 5244,
    kGuardChip = 5245,
    kNextChip = 5246,
    kAskAiWakeBox = 5247,
    kAiPairBox = 5248,
    kPairOverrideEdit = 5249,
    kPairWhitelistEdit = 5250,
    kScheduleTypeCombo = 5401,
};

// Shared by the interval and hourly window modes. Their error texts spell out the 5, so they have
// to change with it.
constexpr int32_t kMinIntervalMinutes = 5;
// These caps shorten only the one-line readiness text; KT_Preflight writes the full lists to the
// log and the result console.
constexpr size_t kWarningsShown = 140;
constexpr size_t kErrorsShown = 180;
constexpr int32_t kNextChipChars = 64;

// Each hook may be null, before installation or by choice, and is tested before its call. No busy
// hook means no operation is running; no dialog hook means the dialog is not serving the console.
KT_ReadinessHooks g_hooks;  // window thread
// The outcome of the latest readiness check, 0 before the first. A guardrail block does not clear
// it, since the guard check is separate.
int32_t g_ready = 0;        // window thread

std::string T(const std::string& text) {
    return plain::Trim(text);
}

std::string Mask2(double value) {
    return INT_EXCH_FormatMask(value, 2);
}

// Copies the run's effective values into the console settings. It has to run before CheckIq, which
// reads the IQ tools switch from the settings and not from the form.
void RefreshSettingsFrom(const KT_FormState& f) {
    KT_ConsoleSettings& s = KT_Settings();
    s.use_iqtools = f.use_iqtools;
    s.pair_mode = T(f.pair_mode);
    s.pair_override = T(f.pair_override);
    s.pair_whitelist = T(f.pair_whitelist);
    // An interval of 0 or less leaves the stored text alone, so a form without a usable interval
    // does not wipe the earlier one.
    if (f.interval_minutes > 0) {
        s.interval_text = std::to_string(f.interval_minutes);
    }
}

// Takes the form by non-const reference because it fills in a blank timer name. The form is local
// to INT_KT_CheckReadiness, so the default name does not reach the saved settings.
void CheckIdentity(KT_FormState& f, std::string& errors) {
    if (T(f.timer_name).empty()) {
        f.timer_name = INT_KT_VenueToolPrefix();  // in the effective state only
    }
    // Tested again because the venue's prefix can itself be blank; only then is the name an error.
    if (T(f.timer_name).empty()) {
        INT_KT_AppendIssue(errors, "timer name is empty");
    }
    const std::string pair = T(f.pair);
    const size_t slash = pair.find('/');
    // At least one character must stand before the slash: "BTCUSD" and "/USD" are both refused.
    if (pair.empty() || slash == std::string::npos || slash == 0) {
        INT_KT_AppendIssue(errors, "trading pair must be like BASE/QUOTE (e.g. BTC/USD)");
    }
    const std::string provider = T(f.provider_key);
    // The comparison is exact after trimming, so "OpenAI" with capitals is refused.
    if (provider != "lm-studio" && provider != "openai" && provider != "openrouter" && provider != "coingecko") {
        INT_KT_AppendIssue(errors, "provider is invalid");
    }
    if (INT_KT_IsPlaceholder(f.model_a) != 0) {
        INT_KT_AppendIssue(errors, "model A is missing");
    }
}

// Each value gives at most one entry, an error or a warning, and the upper limits themselves pass.
// A risk of 0 blocks, 10 passes silently and 10.5 only warns; leverage of 20 passes and 21 warns.
void CheckRisk(const KT_FormState& f, std::string& errors, std::string& warnings) {
    if (f.risk_pct <= 0) {
        INT_KT_AppendIssue(errors, "risk% must be > 0");
    } else if (f.risk_pct > 10) {
        INT_KT_AppendIssue(warnings, "risk% is high (" + Mask2(f.risk_pct) + ")");
    }
    if (f.max_drawdown_pct <= 0) {
        INT_KT_AppendIssue(errors, "max DD% must be > 0");
    } else if (f.max_drawdown_pct > 30) {
        INT_KT_AppendIssue(warnings, "max DD% is high (" + Mask2(f.max_drawdown_pct) + ")");
    }
    if (f.leverage < 1) {
        INT_KT_AppendIssue(errors, "leverage must be >= 1");
    } else if (f.leverage > 20) {
        INT_KT_AppendIssue(warnings, "leverage > 20 increases liquidation risk");
    }
}

// "YYYY-MM-DD HH:MM" exactly: no seconds, no "T".
bool ValidDateTime(const std::string& text) {
    const std::string t = T(text);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    // The length is tested first, so t[10] is read only when it exists, and the parser sees only
    // texts of the exact shape.
    return t.size() == 16 && t[10] == ' ' && TT_ParseDateTime(t, y, mo, d, h, mi) != 0;
}

bool ValidTime(const std::string& text) {
    int32_t h = 0, mi = 0;
    return TT_ParseTimeOfDay(text, h, mi) != 0;
}

// At most one of the hour window's errors: the first that applies.
std::string HourWindowError(const KT_FormState& f) {
    // Digits are checked before the conversion, so the range test below does not have to deal with
    // text that is no number.
    if (TT_IsDigits(f.hour_start) == 0 || TT_IsDigits(f.hour_end) == 0) {
        return "hour window must be numeric";
    }
    const int64_t start = plain::LeadingInt(T(f.hour_start));
    const int64_t end = plain::LeadingInt(T(f.hour_end));
    if (start < 0 || start > 23 || end < 0 || end > 23) {
        return "hour window must be in 0..23";
    }
    // An empty result means the window is valid. The window cannot wrap past midnight or be empty:
    // 9 to 17 passes, while 22 to 6 and 9 to 9 are refused.
    return start < end ? "" : "hour start must be < hour end";
}

// Looks only at the fields the selected mode uses, so a stale daily time does not block an
// interval run. An unknown mode is an error here, whereas INT_KT_ScheduleTypeIndex maps it to
// "once".
void CheckSchedule(const KT_FormState& f, std::string& errors) {
    const std::string mode = plain::Lower(T(f.schedule_mode));
    if (mode == "once") {
        if (!ValidDateTime(f.run_at)) {
            INT_KT_AppendIssue(errors, "run_at must be YYYY-MM-DD HH:MM");
        }
    } else if (mode == "interval") {
        if (f.interval_minutes < kMinIntervalMinutes) {
            INT_KT_AppendIssue(errors, "interval minutes must be >= 5 (AI analysis needs time)");
        }
    } else if (mode == "daily") {
        if (!ValidTime(f.daily_time)) {
            INT_KT_AppendIssue(errors, "daily time must be HH:MM");
        }
    } else if (mode == "weekly") {
        // Weekly runs share the daily time field. The time and the weekdays are tested separately,
        // so both problems can be listed at once.
        if (!ValidTime(f.daily_time)) {
            INT_KT_AppendIssue(errors, "weekly daily time must be HH:MM");
        }
        if (T(f.weekdays).empty()) {
            INT_KT_AppendIssue(errors, "weekly mode needs weekdays");
        }
    } else if (mode == "hourly_window") {
        if (f.interval_minutes < kMinIntervalMinutes) {
            INT_KT_AppendIssue(errors, "hourly window interval must be >= 5 (AI analysis needs time)");
        }
        // A valid window passes an empty text here. INT_KT_AppendReason has to leave the list
        // alone for it, because any content in errors makes the run not ready.
        INT_KT_AppendIssue(errors, HourWindowError(f));
    } else {
        INT_KT_AppendIssue(errors, "schedule mode is invalid");
    }
}

void CheckIq(HWND console, const KT_FormState& f, std::string& errors, std::string& warnings) {
    const KT_ConsoleSettings& s = KT_Settings();
    // The IQ switch was just refreshed from the form, while the direct switch comes from the
    // settings alone. With both off there is no way left to get an analysis, so this blocks; an
    // empty chain only warns.
    if (s.use_direct == 0 && s.use_iqtools == 0) {
        INT_KT_AppendIssue(errors, "both direct LM and IQ tools are disabled");
    }
    if (f.use_iqtools != 0 && INT_KT_EffectiveIqChain(console).empty()) {
        INT_KT_AppendIssue(warnings, "IQ tools enabled but chain is empty");
    }
}

// The tests are independent and none returns early, so the user sees every obstacle in one pass.
// Four conditions must hold together: live orders on the venue, the venue test, the open promotion
// gate and the acknowledged warning. A missing live balance only warns.
void CheckLive(const KT_FormState& f, std::string& errors, std::string& warnings) {
    const std::string venue = T(f.venue_display);
    if (f.live_orders == 0) {
        INT_KT_AppendIssue(errors, "live order execution is not supported for " + venue);
    }
    if (f.live_balance == 0) {
        INT_KT_AppendIssue(warnings, "live balance is unavailable for " + venue);
    }
    if (TIQC_IsKrakenVenue(f.venue_key) == 0) {
        INT_KT_AppendIssue(errors, "live execution is not certified for " + venue);
    }
    if (TIQC_IsLiveEnabled() == 0) {
        INT_KT_AppendIssue(errors, "live promotion gate is closed");
        // A closed gate adds a second entry with the readiness state, so the message also shows
        // how far the promotion has come.
        INT_KT_AppendIssue(errors, "promotion readiness=" + KT_PromotionReadiness());
    }
    // Only this exact word counts, so an empty or unknown state blocks.
    if (T(KT_Settings().live_warning_state) != "acknowledged") {
        INT_KT_AppendIssue(errors, "live warning has not been acknowledged for this session");
    }
}

// Reads the console settings and not the run's form. Zero fees and slippage are allowed, a zero
// start balance is not, and a minimum notional of 0 or less only warns.
void CheckPaper(std::string& errors, std::string& warnings) {
    const KT_ConsoleSettings& s = KT_Settings();
    if (s.paper_start_balance <= 0) {
        INT_KT_AppendIssue(errors, "paper start balance must be > 0");
    }
    if (s.paper_fee_bps < 0) {
        INT_KT_AppendIssue(errors, "paper fee bps must be >= 0");
    }
    if (s.paper_slippage_bps < 0) {
        INT_KT_AppendIssue(errors, "paper slippage bps must be >= 0");
    }
    if (s.paper_min_notional <= 0) {
        INT_KT_AppendIssue(warnings, "paper min notional <= 0");
    }
}

// Checks that the limits are well formed, not whether they are reached; that is the job of
// INT_KT_GuardCheck. Negative values block. Zero is legal, but for the loss streak and the trades
// per day it switches the limit off, so those two warn.
void CheckGuardLimits(std::string& errors, std::string& warnings) {
    const KT_GuardState& g = KT_Guard();
    if (g.max_daily_loss_pct < 0) {
        INT_KT_AppendIssue(errors, "guardrail max daily loss% must be >= 0");
    } else if (g.max_daily_loss_pct > 60) {
        INT_KT_AppendIssue(warnings, "guardrail max daily loss% very high (" + Mask2(g.max_daily_loss_pct) + ")");
    }
    if (g.max_daily_loss_amount < 0) {
        INT_KT_AppendIssue(errors, "guardrail max daily loss $ must be >= 0");
    }
    if (g.max_consecutive_losses < 0) {
        INT_KT_AppendIssue(errors, "guardrail max consecutive losses must be >= 0");
    }
    if (g.max_trades_per_day < 0) {
        INT_KT_AppendIssue(errors, "guardrail max trades/day must be >= 0");
    }
    if (g.cooldown_minutes_after_loss < 0) {
        INT_KT_AppendIssue(errors, "guardrail cooldown minutes must be >= 0");
    }
    if (g.max_consecutive_losses == 0) {
        INT_KT_AppendIssue(warnings, "guardrail loss streak limit disabled");
    }
    if (g.max_trades_per_day == 0) {
        INT_KT_AppendIssue(warnings, "guardrail trades/day limit disabled");
    }
}

// Every return of INT_KT_CheckReadiness goes through here, so the flag cannot keep the outcome of
// an earlier check.
int32_t Finish(bool ready) {
    g_ready = ready ? 1 : 0;
    return g_ready;
}

// The BUSY text of the operation in progress, "" when none.
std::string BusyLine(const std::string& mode) {
    const KT_BusyOperation busy = g_hooks.busyOperation != nullptr ? g_hooks.busyOperation() : KT_BusyOperation::kNone;
    switch (busy) {
        case KT_BusyOperation::kRunOnce:
            return "BUSY: Run once in progress (" + mode + ")";
        case KT_BusyOperation::kStartAuto:
            return "BUSY: Background timer setup in progress (" + mode + ")";
        case KT_BusyOperation::kModels:
            return "BUSY: Refreshing provider model catalog";
        case KT_BusyOperation::kBalance:
            return "BUSY: Fetching live account balance (" + mode + ")";
        case KT_BusyOperation::kLivePositions:
            return "BUSY: Syncing live positions (" + mode + ")";
        case KT_BusyOperation::kNone:
            break;
    }
    return "";
}

// A running operation hides the check's outcome, and an error hides the warnings. The caller has
// already run the check, so the ready flag is current even while BUSY is shown.
std::string ReadinessLine(bool ready, const std::string& errors, const std::string& warnings, const std::string& mode) {
    const std::string busy = BusyLine(mode);
    if (!busy.empty()) {
        return busy;
    }
    if (!ready) {
        return "NOT READY: " + TIQ_Head(errors, kErrorsShown);
    }
    const std::string line = "READY (" + mode + ")";
    return warnings.empty() ? line : line + " | Warnings: " + TIQ_Head(warnings, kWarningsShown);
}

// Runs the guard check by itself, so the line can say READY while this chip says GUARD BLOCKED.
// KT_Preflight needs both to pass.
std::string GuardChip(HWND console) {
    std::string blocking, warnings;
    INT_KT_GuardCheck(console, blocking, warnings);
    if (!blocking.empty()) {
        return "[GUARD BLOCKED]";
    }
    return warnings.empty() ? "[GUARD OK]" : "[GUARD WARN]";
}

}  // namespace

void INT_KT_SetReadinessHooks(const KT_ReadinessHooks& hooks) {
    g_hooks = hooks;
}

std::string INT_KT_ScheduleTypeName(int32_t index) {
    switch (index) {
        case 1:
            return "interval";
        case 2:
            return "daily";
        case 3:
            return "weekly";
        case 4:
            return "hourly_window";
        // Takes row 0 and every index outside 1 to 4, including the -1 a combo box returns when
        // nothing is selected.
        default:
            return "once";
    }
}

int32_t INT_KT_ScheduleTypeIndex(const std::string& word) {
    const std::string w = plain::Lower(T(word));
    // Row 0 is left out of the search because it is also the fallback: "once" and an unknown word
    // both give 0. Going through INT_KT_ScheduleTypeName keeps the words and their order in one
    // place.
    for (int32_t index = 1; index <= 4; ++index) {
        if (w == INT_KT_ScheduleTypeName(index)) {
            return index;
        }
    }
    return 0;
}

void INT_KT_AppendIssue(std::string& list, const std::string& text) {
    INT_KT_AppendReason(list, text);
}

// 1 for a model text that names no model: empty, "<...>" or a "<no ...>" notice anywhere in it.
int32_t INT_KT_IsPlaceholder(const std::string& text) {
    // The empty test comes first so that t[0] is read only from a text that has characters. The
    // lower-casing lets "<No ..." match as well.
    const std::string t = plain::Lower(T(text));
    return t.empty() || t[0] == '<' || t.find("<no ") != std::string::npos ? 1 : 0;
}

// The self-critique quality threshold on the 1..10 scale of the timer request; above 10 it is a percentage.
int32_t INT_KT_QualityThreshold10() {
    int32_t value = KT_Settings().self_quality_threshold;
    if (value > 10) {
        // Adding 5 rounds to the nearest step: 74 gives 7 and 75 gives 8. The sum is taken in 64
        // bits so that a value near the int32 limit does not overflow.
        value = static_cast<int32_t>((static_cast<int64_t>(value) + 5) / 10);
    }
    // Bounds both scales: 0 or a negative value becomes 1, and a percentage such as 250, which
    // gives 25 above, becomes 10.
    return value < 1 ? 1 : (value > 10 ? 10 : value);
}

void INT_KT_ShowIqOptions(HWND console) {
    if (console == nullptr) {
        return;
    }
    // Goes from settings to controls only. Two of the boxes have no setting of their own: their
    // ticks are derived from the names in the IQ chain, as the AI pair box is from the pair mode
    // word.
    const KT_ConsoleSettings& s = KT_Settings();
    KT_SetCheck(console, kUseToolsBox, s.use_iqtools);
    KT_SetCheck(console, kBetterPromptBox, INT_KT_CsvListHas(s.iq_chain, "betterprompt") ? 1 : 0);
    KT_SetCheck(console, kMultiVoteBox, INT_KT_CsvListHas(s.iq_chain, "multivote") ? 1 : 0);
    KT_SetCheck(console, kAskAiWakeBox, s.allow_model_reschedule);
    KT_SetCheck(console, kAiPairBox, plain::Lower(T(s.pair_mode)) == "ai" ? 1 : 0);
    KT_SetCtlText(console, kPairOverrideEdit, s.pair_override);
    KT_SetCtlText(console, kPairWhitelistEdit, s.pair_whitelist);
}

// Checks the effective settings of a run in a fixed order; every problem is an error (blocks) or a warning (is
// only shown). Refreshes five console settings from the effective state and keeps the outcome in the ready flag.
int32_t INT_KT_CheckReadiness(HWND console, std::string& errors, std::string& warnings) {
    // Both lists start empty, so a caller may reuse its strings and old problems do not count.
    errors.clear();
    warnings.clear();
    if (console == nullptr) {
        INT_KT_AppendIssue(errors, "dialog handle missing");
        return Finish(false);
    }
    KT_FormState f;
    if (!INT_KT_BuildEffectiveFormState(console, f)) {
        INT_KT_AppendIssue(errors, "trading form state unavailable");
        return Finish(false);
    }
    RefreshSettingsFrom(f);
    CheckIdentity(f, errors);
    CheckRisk(f, errors, warnings);
    CheckSchedule(f, errors);
    CheckIq(console, f, errors, warnings);
    // The form's live value picks one of the two check sets, so a paper run is not blocked by live
    // conditions, nor a live run by paper settings.
    if (f.live != 0) {
        CheckLive(f, errors, warnings);
    } else {
        CheckPaper(errors, warnings);
    }
    // Only a warning: the run can go on, but with the override's pair and not one the model
    // chooses.
    if (plain::Trim(f.pair_mode) == "ai" && !T(f.pair_override).empty()) {
        INT_KT_AppendIssue(warnings, "pair override is set; AI pair mode will not choose a different pair");
    }
    CheckGuardLimits(errors, warnings);
    // Comes before the callers' own guard checks, which therefore work after the day's statistics
    // were rolled. The two early returns above skip it.
    INT_KT_RollTodayStats(console);
    return Finish(errors.empty());
}

// Gives the stored outcome without a new check, so it can be older than the latest edit in the
// form.
int32_t INT_KT_ReadyFlag() {
    return g_ready;
}

// The readiness line (a BUSY text while a long operation runs), the stage summary and the three badges.
void INT_KT_UpdateReadiness(HWND console) {
    if (console == nullptr) {
        return;
    }
    std::string errors, warnings;
    // A redraw is not passive: this check also writes the five settings and the ready flag.
    const bool ready = INT_KT_CheckReadiness(console, errors, warnings) != 0;
    // The displayed mode comes from the live box itself, while the check above decides by the
    // effective form.
    const std::string mode = KT_GetCheck(console, kLiveBox) ? "LIVE" : "PAPER";
    KT_SetCtlText(console, kReadinessLine, ReadinessLine(ready, errors, warnings, mode));
    INT_KT_ShowStageSummary(console);
    KT_SetCtlText(console, kModeChip, "[" + mode + "]");
    KT_SetCtlText(console, kGuardChip, GuardChip(console));
    KT_SetCtlText(console, kNextChip, "[NEXT] " + INT_KT_Ellipsize(INT_KT_ScheduleSummary(), kNextChipChars));
}

// 1 when a run may go on. A block is reported twice, in the log and in the result console, with the full lists;
// the caller then skips the run without a message of its own.
int32_t KT_Preflight(HWND console, const std::string& context) {
    std::string errors, warnings;
    const bool ready = INT_KT_CheckReadiness(console, errors, warnings) != 0;
    // Redraws the line and chips before any message, so the screen agrees with the block. It runs
    // the check a second time, but the decision below uses the first result.
    INT_KT_UpdateReadiness(console);
    if (!ready) {
        MCP_Log(kLogWarn, "[KT_Preflight] " + context + " blocked: " + errors);
        INT_KT_AppendResult(console, "[Preflight] " + context + " blocked.");
        INT_KT_AppendResult(console, "  Errors: " + errors);
        return 0;
    }
    if (!warnings.empty()) {
        MCP_Log(kLogInfo, "[KT_Preflight] " + context + " warnings: " + warnings);
        INT_KT_AppendResult(console, "[Preflight] Warnings: " + warnings);
    }
    // The guardrails are consulted only once the readiness check has passed. A block here stops
    // the run as well but leaves the ready flag at 1, so callers must use this function's result
    // and not the flag.
    std::string blocking, guardWarnings;
    INT_KT_GuardCheck(console, blocking, guardWarnings);
    if (!blocking.empty()) {
        MCP_Log(kLogWarn, "[KT_Preflight] guardrails blocked " + context + ": " + blocking);
        INT_KT_AppendResult(console, "[Guardrails] " + context + " blocked.");
        INT_KT_AppendResult(console, "  " + blocking);
        return 0;
    }
    if (!guardWarnings.empty()) {
        MCP_Log(kLogInfo, "[KT_Preflight] guardrails warning for " + context + ": " + guardWarnings);
        INT_KT_AppendResult(console, "[Guardrails] " + guardWarnings);
    }
    return 1;
}

void INT_KT_ShowControl(HWND dialog, int32_t id, bool show) {
    const HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    // An id without a control is skipped, so the table below works for a dialog that lacks some of
    // them.
    if (control != nullptr) {
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    }
}

// Shows the Schedule + IQ dialog's schedule controls that fit the selected type, and only while the dialog serves
// the trade console.
void INT_KT_UpdateScheduleControls(HWND dialog) {
    if (dialog == nullptr) {
        return;
    }
    // With no hook installed, or when the dialog serves something else, this is false and every
    // listed control gets hidden, even the group marked as visible.
    const bool trading = g_hooks.scheduleDialogForTrading != nullptr && g_hooks.scheduleDialogForTrading(dialog);
    const LRESULT selected = SendDlgItemMessageW(dialog, kScheduleTypeCombo, CB_GETCURSEL, 0, 0);
    const std::string type = INT_KT_ScheduleTypeName(static_cast<int32_t>(selected));
    struct Group {
        std::vector<int32_t> ids;
        bool visible;
    };
    // One group may serve several types: interval and hourly_window share the interval controls,
    // and weekly shows the daily time next to its own weekday group. A new schedule type needs its
    // word in these conditions.
    const Group groups[] = {
        {{5600, 5401, 5414}, true},
        {{5601, 5402}, type == "once"},
        {{5602, 5403}, type == "interval" || type == "hourly_window"},
        {{5603, 5404}, type == "daily" || type == "weekly"},
        {{5604, 5405, 5406, 5407, 5408, 5409, 5410, 5411}, type == "weekly"},
        {{5605, 5412, 5413}, type == "hourly_window"},
    };
    for (const Group& group : groups) {
        for (const int32_t id : group.ids) {
            // Every id is set on each call, shown or hidden, so the controls of the previously
            // selected type disappear.
            INT_KT_ShowControl(dialog, id, trading && group.visible);
        }
    }
}
