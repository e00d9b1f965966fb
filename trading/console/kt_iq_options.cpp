// Shared schedule and IQ options and the settings targets that edit them.
//
// State: g_hooks (the other windows' routines, set by the start-up wiring) and g_slotOptionCtlId (the dialog
// slot's option control, 0 while unset). Both are read and written on the window thread only, like the console's
// settings they fill.
#include "trading/console/kt_iq_options.h"

#include <initializer_list>

#include "ai/iq/iq_exec_guard.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Every use in this file tests the member for null first, so a window whose module has not
// installed its routine loses that one step while the rest of the copy goes on.
KT_SharedIqHooks g_hooks;
// The 0 lasts until the first read, when INT_KT_DialogSlotOptionCtlId stores the default in its
// place.
int32_t g_slotOptionCtlId = 0;

// Bounds INT_WalkUpTo, so that a parent chain that loops through several windows still ends.
constexpr int32_t kMaxWindowsTested = 12;  // the window and 11 ancestors

// Signature controls of each kind of target.
constexpr int32_t kTimerScheduleCombo = 2103;
constexpr int32_t kConsoleTimerName = 5201;
// A window matches when it has every id of the list as a direct child. The strict list adds 2001
// to these four, so a window that passes the strict test passes this one too, but not the reverse.
const std::initializer_list<int32_t> kDialogSlotSignature = {2003, 2023, 2074, 2228};
const std::initializer_list<int32_t> kStrictDialogSlotSignature = {2001, 2003, 2023, 2074, 2228};
const std::initializer_list<int32_t> kChatSignature = {7017, 7018, 7019};

// Timer dialog controls that carry shared settings.
using Settings = KT_ConsoleSettings;
// One row drives both directions: the capture reads the control into the field and the push writes
// the field back. A control added to kTimerTexts is therefore copied both ways with no further
// code.
struct TextControl {
    int32_t id;
    std::string Settings::*field;
};
const TextControl kTimerTexts[] = {{2104, &Settings::run_at},
                                   {2105, &Settings::interval_text},
                                   {2106, &Settings::daily_time},
                                   {2108, &Settings::hour_start},
                                   {2109, &Settings::hour_end}};

// The normalize routine runs on capture only. The push shows the stored word as it stands, and a
// word the combo lacks is added to its list.
struct WordCombo {
    int32_t id;
    std::string Settings::*field;
    std::string (*normalize)(const std::string&);
};
const WordCombo kTimerWordCombos[] = {{2172, &Settings::iq_exec_mode, &INT_KT_NormalizeIqExecMode},
                                      {2328, &Settings::iq_guard_profile, &IQGuard_NormalizeProfile},
                                      {2163, &Settings::mv_mode, &INT_KT_NormalizeMultivoteMode},
                                      {2169, &Settings::val_validation_type, &INT_KT_NormalizeValidateType},
                                      {2170, &Settings::ens_merge_strategy, &INT_KT_NormalizeEnsembleMerge},
                                      {2171, &Settings::deb_conclusion_type, &INT_KT_NormalizeDebateConclusion}};

// The same row type serves check boxes and number fields; the table a row stands in decides
// whether its control is read as a tick (1 or 0) or as a number typed as text.
struct IntControl {
    int32_t id;
    int32_t Settings::*field;
};
const IntControl kTimerChecks[] = {{2130, &Settings::use_direct},
                                   {2178, &Settings::use_iqtools},
                                   {2199, &Settings::delay_until_free}};
// Whole numbers: the eight IQ counts and the soft time-out.
const IntControl kTimerNumbers[] = {
    {2160, &Settings::cot_max_steps},    {2161, &Settings::self_iterations},  {2168, &Settings::self_quality_threshold},
    {2162, &Settings::mv_vote_count},    {2164, &Settings::val_max_attempts}, {2165, &Settings::cross_max_rounds},
    {2166, &Settings::ens_aspect_count}, {2167, &Settings::deb_rounds},       {2179, &Settings::soft_timeout_seconds}};

// Used by the push only. The capture takes the chain from the getIqToolChain hook, so the words
// here must be the ones that remain in iq_chain after that hook's text has been normalized.
struct ChainBox {
    int32_t id;
    const char* word;
};
const ChainBox kTimerChainBoxes[] = {{2131, "chainofthought"}, {2132, "selfcritique"}, {2133, "multivote"},
                                     {2134, "validate"},       {2135, "crossresolve"}, {2136, "ensemble"},
                                     {2137, "debate"},         {2206, "betterprompt"}};
constexpr int32_t kTimerStatusText = 2115;

// Trade console controls that carry shared settings.
constexpr int32_t kConsoleInterval = 5207;
constexpr int32_t kConsoleUseTools = 5214;
constexpr int32_t kConsoleBetterPrompt = 5215;
constexpr int32_t kConsoleMultiVote = 5216;
constexpr int32_t kConsoleAskAiWake = 5247;
constexpr int32_t kConsoleAiPair = 5248;
constexpr int32_t kConsolePairOverride = 5249;
constexpr int32_t kConsolePairWhitelist = 5250;

enum class TargetKind { kTimerDialog, kTradeConsole, kDialogSlot, kChatWindow, kNone };

// GetDlgItem finds direct children only, so a parent that merely contains a matching window
// further down does not match. One missing id is enough to fail; a null window fails before any
// lookup.
bool INT_HasChildren(HWND window, std::initializer_list<int32_t> ids) {
    if (window == nullptr) {
        return false;
    }
    for (int32_t id : ids) {
        if (GetDlgItem(window, id) == nullptr) {
            return false;
        }
    }
    return true;
}

// The kinds in the order every classifying routine tests them.
TargetKind INT_KindOf(HWND window) {
    // The first match wins: a window that has both control 2103 and control 5201 counts as the
    // timer dialog. Changing the order changes which copy routine such a window gets.
    if (INT_KT_IsSchedulerTimerWindow(window)) {
        return TargetKind::kTimerDialog;
    }
    if (INT_KT_IsTradingConsoleWindow(window)) {
        return TargetKind::kTradeConsole;
    }
    if (INT_KT_IsDialogSlotWindow(window)) {
        return TargetKind::kDialogSlot;
    }
    return INT_KT_IsChatWindow(window) ? TargetKind::kChatWindow : TargetKind::kNone;
}

// The first of the window and its ancestors (kMaxWindowsTested in all) that passes the test; null when none does.
HWND INT_WalkUpTo(HWND window, bool (*test)(HWND)) {
    // The window itself is tested first, then its ancestors, so the nearest match is returned. For
    // an owned top-level window GetParent gives the owner, so the walk can pass from a popup
    // dialog to the window that opened it.
    HWND current = window;
    for (int32_t tested = 0; current != nullptr && tested < kMaxWindowsTested; ++tested) {
        if (test(current)) {
            return current;
        }
        const HWND parent = GetParent(current);
        // A window reported as its own parent would be tested again with the same result until the
        // count ran out.
        if (parent == current) {
            break;
        }
        current = parent;
    }
    return nullptr;
}

// Gives INT_KindOf the plain bool form that INT_WalkUpTo takes as its test.
bool INT_IsAnyTarget(HWND window) {
    return INT_KindOf(window) != TargetKind::kNone;
}

bool INT_IsStrictDialogSlot(HWND window) {
    return INT_HasChildren(window, kStrictDialogSlotSignature);
}

void INT_Skipped(const char* function, const char* routine) {
    MCP_Log(kLogDebug, std::string(function) + ": " + routine + " skipped (not installed)");
}

int32_t INT_WholeNumber(HWND window, int32_t id) {
    return INT_KT_RoundToInt(TIQ_LeadingNumber(KT_GetCtlText(window, id)));
}

// Selects the item equal to the text (ignoring case); a text the list lacks is added and selected.
void INT_SelectOrAddComboText(HWND window, int32_t id, const std::string& text) {
    const HWND combo = GetDlgItem(window, id);
    if (combo == nullptr) {
        return;
    }
    // The buffer must outlive the messages below, which carry a bare pointer into it. SendMessageW
    // returns only after the combo has handled the text, so a local string is enough.
    const std::wstring wide = plain::WideReplacing(text);
    const LPARAM wanted = reinterpret_cast<LPARAM>(wide.c_str());
    // Starting after item -1 searches the list from its top. The exact search is needed because
    // CB_FINDSTRING would accept a longer item that merely begins with the text. No match gives
    // CB_ERR, which is -1.
    LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), wanted);
    if (index < 0) {
        // The returned index is where the item landed, which in a sorted combo need not be the
        // end. A failed add gives a negative value, and the present selection then stays.
        index = SendMessageW(combo, CB_ADDSTRING, 0, wanted);
    }
    if (index >= 0) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// Writes straight into the console's live settings, field by field. The caller,
// INT_KT_CaptureSharedIqFromTarget, fills the defaults afterwards.
void INT_CaptureFromTimerDialog(HWND dialog) {
    Settings& s = KT_Settings();
    // With no item selected the result is CB_ERR (-1), which is handed on to
    // INT_KT_ScheduleTypeName like any other index.
    const LRESULT schedule = SendDlgItemMessageW(dialog, kTimerScheduleCombo, CB_GETCURSEL, 0, 0);
    s.schedule_mode = INT_KT_ScheduleTypeName(static_cast<int32_t>(schedule));
    for (const TextControl& c : kTimerTexts) {
        s.*c.field = KT_GetCtlText(dialog, c.id);
    }
    // Without the hook, weekdays keeps the value it had before the capture; the same holds for
    // iq_chain below.
    if (g_hooks.getWeekdays != nullptr) {
        s.weekdays = g_hooks.getWeekdays(dialog);
    } else {
        INT_Skipped("INT_KT_CaptureSharedIqFromTarget", "INT_ST_GetWeekdays");
    }
    // Not read from a control: a capture from the timer dialog clears the flag whatever it held
    // before.
    s.run_now_after_save = 0;
    if (g_hooks.getIqToolChain != nullptr) {
        s.iq_chain = INT_KT_NormalizeCsvList(g_hooks.getIqToolChain(dialog));
    } else {
        INT_Skipped("INT_KT_CaptureSharedIqFromTarget", "INT_ST_GetIQToolChain");
    }
    // Free text can stand in these combos, since the push adds unknown words to them, so each is
    // normalized before it is stored.
    for (const WordCombo& c : kTimerWordCombos) {
        s.*c.field = c.normalize(KT_GetCtlText(dialog, c.id));
    }
    for (const IntControl& c : kTimerChecks) {
        s.*c.field = KT_GetCheck(dialog, c.id) ? 1 : 0;
    }
    for (const IntControl& c : kTimerNumbers) {
        s.*c.field = INT_WholeNumber(dialog, c.id);
    }
}

// Only the BetterPrompt and MultiVote steps show on the console; with neither ticked the chain stays as it was.
void INT_CaptureFromConsole(HWND console) {
    Settings& s = KT_Settings();
    const std::string interval = KT_GetCtlText(console, kConsoleInterval);
    // An interval whose leading number is not above zero, such as "0", leaves the earlier interval
    // in place. An accepted one is stored as the whole text, not as the number alone.
    if (TIQ_LeadingNumber(interval) > 0) {
        s.interval_text = interval;
    }
    s.use_iqtools = KT_GetCheck(console, kConsoleUseTools) ? 1 : 0;
    s.allow_model_reschedule = KT_GetCheck(console, kConsoleAskAiWake) ? 1 : 0;
    s.pair_mode = KT_GetCheck(console, kConsoleAiPair) ? "ai" : "manual";
    s.pair_override = INT_KT_NormalizePairText(KT_GetCtlText(console, kConsolePairOverride));
    s.pair_whitelist = INT_KT_NormalizeCsvList(KT_GetCtlText(console, kConsolePairWhitelist));
    const bool betterPrompt = KT_GetCheck(console, kConsoleBetterPrompt);
    const bool multiVote = KT_GetCheck(console, kConsoleMultiVote);
    if (betterPrompt || multiVote) {
        // The new value replaces the whole chain. With only BetterPrompt ticked,
        // "validate,multivote" becomes "betterprompt", as the console has no box here that stands
        // for validate.
        s.iq_chain = betterPrompt && multiVote ? "betterprompt,multivote" : betterPrompt ? "betterprompt" : "multivote";
    }
}

void INT_PushToTimerDialog(HWND dialog) {
    const Settings& s = KT_Settings();
    SendDlgItemMessageW(dialog, kTimerScheduleCombo, CB_SETCURSEL,
                        static_cast<WPARAM>(INT_KT_ScheduleTypeIndex(s.schedule_mode)), 0);
    for (const TextControl& c : kTimerTexts) {
        KT_SetCtlText(dialog, c.id, s.*c.field);
    }
    if (g_hooks.setWeekdayChecks != nullptr) {
        g_hooks.setWeekdayChecks(dialog, s.weekdays);
    } else {
        INT_Skipped("INT_KT_PushSharedIqToTarget", "INT_ST_SetWeekdayChecks");
    }
    for (const IntControl& c : kTimerChecks) {
        KT_SetCheck(dialog, c.id, s.*c.field);
    }
    // Every box is written, not just those of the chain's steps, so a tick left from an earlier
    // chain is cleared.
    for (const ChainBox& box : kTimerChainBoxes) {
        KT_SetCheck(dialog, box.id, INT_KT_CsvListHas(s.iq_chain, box.word) ? 1 : 0);
    }
    for (const WordCombo& c : kTimerWordCombos) {
        INT_SelectOrAddComboText(dialog, c.id, s.*c.field);
    }
    for (const IntControl& c : kTimerNumbers) {
        KT_SetCtlText(dialog, c.id, std::to_string(s.*c.field));
    }
    // Written after the shared fields, and before the hook, which gets the dialog with its new
    // values in place and has the last word on what it shows.
    KT_SetCtlText(dialog, kTimerStatusText, "Shared schedule/IQ options updated.");
    if (g_hooks.updateStatus != nullptr) {
        g_hooks.updateStatus(dialog);
    } else {
        INT_Skipped("INT_KT_PushSharedIqToTarget", "INT_ST_UpdateStatus");
    }
}

// The writes are the program's own, so they must not count as the user's edits nor start a form capture.
void INT_PushToConsole(HWND console) {
    Settings& s = KT_Settings();
    // The earlier value is put back rather than 0, so a caller that had already suppressed
    // captures is still suppressed on return: 1 before, 1 during, 1 after.
    const int32_t suppressed = s.capture_suppressed;
    s.capture_suppressed = 1;
    KT_SetCtlText(console, kConsoleInterval, s.interval_text);
    INT_KT_ShowIqOptions(console);
    s.capture_suppressed = suppressed;
    INT_KT_AppendResult(console, "[Schedule/IQ] Updated (" + s.schedule_mode + ")");
    INT_KT_UpdateReadiness(console);
}

}  // namespace

// Replaces the whole set, so a member left null in the argument uninstalls that routine. To change
// one entry, start from the copy that INT_KT_GetSharedIqHooks returns.
void INT_KT_SetSharedIqHooks(const KT_SharedIqHooks& hooks) {
    g_hooks = hooks;
}

KT_SharedIqHooks INT_KT_GetSharedIqHooks() {
    return g_hooks;
}

bool INT_KT_IsSchedulerTimerWindow(HWND window) {
    return INT_HasChildren(window, {kTimerScheduleCombo});
}

bool INT_KT_IsTradingConsoleWindow(HWND window) {
    return INT_HasChildren(window, {kConsoleTimerName});
}

bool INT_KT_IsDialogSlotWindow(HWND window) {
    return INT_HasChildren(window, kDialogSlotSignature);
}

bool INT_KT_IsChatWindow(HWND window) {
    return INT_HasChildren(window, kChatSignature);
}

// The result alone does not tell whether a target was found, as the fallback is the window passed
// in. Handing such a window on is harmless: capture then only fills the defaults, and push leaves
// it untouched.
HWND INT_KT_FindSettingsTarget(HWND window) {
    const HWND target = INT_WalkUpTo(window, &INT_IsAnyTarget);
    return target != nullptr ? target : window;
}

// Stricter than INT_KT_IsDialogSlotWindow: the slot's own window also has control 2001.
HWND INT_KT_FindDialogSlot(HWND window) {
    return INT_WalkUpTo(window, &INT_IsStrictDialogSlot);
}

void INT_KT_SetDialogSlotOptionCtlId(int32_t id) {
    g_slotOptionCtlId = id > 0 ? id : 0;
}

// Stores the default on first use, so after a reset with 0 or less the next call returns
// kKtDialogSlotOptionDefaultId, 2024.
int32_t INT_KT_DialogSlotOptionCtlId() {
    if (g_slotOptionCtlId <= 0) {
        g_slotOptionCtlId = kKtDialogSlotOptionDefaultId;
    }
    return g_slotOptionCtlId;
}

// Copies from the first kind the window is (not from its ancestors: callers pass a settings target), then fills
// the defaults, whatever the window was.
void INT_KT_CaptureSharedIqFromTarget(HWND window) {
    switch (INT_KindOf(window)) {
        case TargetKind::kTimerDialog:
            INT_CaptureFromTimerDialog(window);
            break;
        case TargetKind::kTradeConsole:
            INT_CaptureFromConsole(window);
            break;
        case TargetKind::kDialogSlot:
            if (g_hooks.parseToShared != nullptr) {
                g_hooks.parseToShared(window, INT_KT_DialogSlotOptionCtlId());
            } else {
                INT_Skipped("INT_KT_CaptureSharedIqFromTarget", "IQCFG_ParseToShared");
            }
            break;
        case TargetKind::kChatWindow:
            if (g_hooks.loadShared != nullptr) {
                // The hook takes no window, so unlike the other branches this one passes on
                // nothing about which chat window was the target.
                g_hooks.loadShared();
            } else {
                INT_Skipped("INT_KT_CaptureSharedIqFromTarget", "LoadShared");
            }
            break;
        case TargetKind::kNone:
            MCP_Log(kLogDebug, "INT_KT_CaptureSharedIqFromTarget: not a settings target");
            break;
    }
    // Also runs after a skipped hook, when the settings still hold what they had before the call.
    INT_KT_EnsureStateDefaults();
}

// A window of no known kind is left untouched.
void INT_KT_PushSharedIqToTarget(HWND window) {
    switch (INT_KindOf(window)) {
        case TargetKind::kTimerDialog:
            INT_PushToTimerDialog(window);
            break;
        case TargetKind::kTradeConsole:
            INT_PushToConsole(window);
            break;
        case TargetKind::kDialogSlot:
            if (g_hooks.applySharedIqConfig != nullptr) {
                g_hooks.applySharedIqConfig(window, INT_KT_DialogSlotOptionCtlId());
            } else {
                INT_Skipped("INT_KT_PushSharedIqToTarget", "DialogForm_ApplySharedIQConfig");
            }
            break;
        case TargetKind::kChatWindow:
            if (g_hooks.applyShared != nullptr) {
                g_hooks.applyShared(window);
            } else {
                INT_Skipped("INT_KT_PushSharedIqToTarget", "ApplyShared");
            }
            break;
        case TargetKind::kNone:
            MCP_Log(kLogDebug, "INT_KT_PushSharedIqToTarget: not a settings target");
            break;
    }
}
