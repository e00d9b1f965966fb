// The Settings Hub's Scheduler page.
//
// The staged definition lives in the hub's staged record (hub_signatures.h), beside the IQTools and Provider +
// Model values it shares; the automatic timer name is this module's own. The IQ and timer dialog code works on the
// hub window through the same control ids as on its own dialog, so before each of its commands the staged values
// are mirrored into the hub's hidden timer controls, and after a stored timer is loaded they are read back. A
// commit checks everything before it writes the first value; the IQ part goes through the IQTools page's commit.
//
// State: g_page (automatic name, user-name mark) and g_hooks, on the hub's window thread; the hooks are installed
// at start-up before any hub opens.
#include "trading/hub/settings/settings_hub_scheduler_page.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_provider_page.h"
#include "trading/hub/settings/settings_hub_window.h"

namespace {

// Sub-page numbers that INT_ShowActive tests; a sub-page with no constant here reaches its default
// case and gets no text line refreshed.
constexpr int32_t kSubSchedule = 1;
constexpr int32_t kSubExecution = 2;
constexpr int32_t kSubModels = 3;
constexpr int32_t kSubTradingAutomation = 6;

constexpr int32_t kName = 2101;
constexpr int32_t kPrompt = 2102;
constexpr int32_t kScheduleType = 2103;
constexpr int32_t kScheduleFieldFirst = 2104;  // run-at, interval, time of day, weekday list: 2104 to 2107
constexpr int32_t kHourStart = 2108;
constexpr int32_t kHourEnd = 2109;
// Check boxes on the page, staged as words: "true" or "false" for 7652, "permanent" or "session"
// for 7653. The timer code keeps the same two values as text, in 2113 and 2114.
constexpr int32_t kEnabledBox = 7652;
constexpr int32_t kPersistentBox = 7653;
// This id and the two below serve both the page and the timer code, so the page's own controls are
// also the mirrored ones.
constexpr int32_t kExecMode = 2172;
constexpr int32_t kDirect = 2130;
constexpr int32_t kUseTools = 2178;
constexpr int32_t kExecutionLine = 2115;
constexpr int32_t kPreviewLine = 7722;
constexpr int32_t kResultConsole = 2173;

// Hidden timer controls of the hub (the timer dialog's own ids).
constexpr int32_t kWeekdayFirst = 2120;  // Monday to Sunday: 2120 to 2126
constexpr int32_t kTimerProvider = 2188;
constexpr int32_t kTimerPrimary = 2110;
constexpr int32_t kTimerSecondary = 2185;
constexpr int32_t kTimerVisionProvider = 2208;
constexpr int32_t kTimerVisionModel = 2196;
constexpr int32_t kTimerSpeechModel = 2198;
constexpr int32_t kTimerEnabled = 2113;
constexpr int32_t kTimerPersistence = 2114;
constexpr int32_t kTimerDelay = 2199;
constexpr int32_t kTimerChain = 2330;
constexpr int32_t kTimerGuard = 2328;
constexpr int32_t kTimerSoftTimeout = 2179;
constexpr int32_t kTimerUseSecond = 2331;

// The position gives the box: entry i belongs to control kWeekdayFirst + i, so "wed", at index 2,
// is box 2122. Order and ids must stay in step.
constexpr const char* kWeekdays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// The stage boxes of the timer dialog and the stage each stands for.
struct StageBox {
    int32_t id;
    const char* stage;
};
// The table order is also the stage order of a chain built from the boxes: with 2134 and 2131
// checked the result is "chainofthought,validate", whichever was clicked first.
constexpr StageBox kStageBoxes[] = {
    {2131, "chainofthought"}, {2132, "selfcritique"}, {2133, "multivote"}, {2134, "validate"},
    {2135, "crossresolve"},   {2136, "ensemble"},     {2137, "debate"},    {2206, "betterprompt"},
};

using IQ = SettingsHub_StagedIQTools;
using Scheduler = SettingsHub_StagedScheduler;

// The IQ values the timer code keeps in fields of its own ids (the IQTools page's share the ids 2163 to 2171).
struct IqMirror {
    int32_t id;
    std::string IQ::*value;
    bool combo;
};
// The combo flag matters only on the way out, where a list entry is selected by its text instead
// of being written; reading back takes the control's text for both kinds.
constexpr IqMirror kIqMirrors[] = {
    {2160, &IQ::cotSteps, false},
    {2161, &IQ::critiqueIterations, false},
    {2162, &IQ::multiVoteCount, false},
    {2164, &IQ::validationAttempts, false},
    {2168, &IQ::selfQuality, false},
    {2165, &IQ::crossResolveRounds, false},
    {2166, &IQ::ensembleAspects, false},
    {2167, &IQ::debateRounds, false},
    {kTimerSoftTimeout, &IQ::softTimeoutSec, false},
    {kTimerGuard, &IQ::guardProfile, true},
    {2163, &IQ::multiVoteMode, true},
    {2169, &IQ::validationType, true},
    {2170, &IQ::ensembleMerge, true},
    {2171, &IQ::debateConclusion, true},
};

// The IQTools values shown on the Execution sub-page and staged with it.
struct IqField {
    int32_t id;
    std::string IQ::*value;
};
// Several of these values have a second control in kIqMirrors: cotSteps is edited in 5424 here and
// mirrored to 2160 for the timer code. INT_Stage reads the ones in this table.
constexpr IqField kExecutionFields[] = {
    {5421, &IQ::pipeline},       {5424, &IQ::cotSteps},           {5425, &IQ::critiqueIterations},
    {5427, &IQ::multiVoteCount}, {5428, &IQ::validationAttempts}, {5459, &IQ::guardProfile},
    {5465, &IQ::softTimeoutSec},
};

// What a scheduler-timer target receives of the IQ values, as texts and as list selections.
constexpr IqField kTimerTargetTexts[] = {{2168, &IQ::selfQuality},
                                         {2165, &IQ::crossResolveRounds},
                                         {2166, &IQ::ensembleAspects},
                                         {2167, &IQ::debateRounds}};
// Kept apart from the texts because these are chosen with SettingsHub_ComboSelectText, which
// selects a list entry, and not written with SettingsHub_SetText.
constexpr IqField kTimerTargetChoices[] = {{2163, &IQ::multiVoteMode},
                                           {2169, &IQ::validationType},
                                           {2170, &IQ::ensembleMerge},
                                           {2171, &IQ::debateConclusion}};

struct PageState {
    // The last name made from the prompt. INT_OnNameOrPrompt compares the name field with it to
    // tell the page's own name from a typed one.
    std::string autoName;
    // While true, edits to the prompt leave the name alone.
    bool nameSetByUser = false;
};

PageState g_page;
SettingsHub_SchedulerHooks g_hooks;

// Returns the live record, not a copy: a reference taken before a mirror or a load shows the
// values written by it.
Scheduler& INT_Staged() {
    return SettingsHub_Staged().scheduler;
}

IQ& INT_StagedIq() {
    return SettingsHub_Staged().iq;
}

// For comparisons only: " Weekly " becomes "weekly". The staged text itself keeps its spelling.
std::string INT_Folded(const std::string& text) {
    return plain::Lower(plain::Trim(text));
}

// Returns false in every case, so a check can set the message and refuse in a single return
// statement.
bool INT_Fail(const std::string& message) {
    SettingsHub_ValidationMessage = message;
    return false;
}

// The answer to a command whose hook was not installed: the same sentence goes to the log and to
// the hub's validation message.
void INT_Unavailable(const char* command) {
    MCP_Log(kLogWarn, std::string("SettingsHub_TimerCommand: ") + command + " is not available in this build");
    SettingsHub_ValidationMessage = std::string(command) + " is not available in this build.";
}

// --- the timer controls (the same ids on a timer dialog and on the hub)
std::string INT_ScheduleTypeOf(HWND window) {
    // A missing combo box and one without a selection both give CB_ERR, which is negative; both
    // fall back to index 0, the first schedule type.
    const HWND combo = GetDlgItem(window, kScheduleType);
    const LRESULT index = combo != nullptr ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    return INT_KT_ScheduleTypeName(index >= 0 ? static_cast<int32_t>(index) : 0);
}

void INT_SelectScheduleType(HWND window, const std::string& type) {
    const HWND combo = GetDlgItem(window, kScheduleType);
    if (combo != nullptr) {
        // The guard must be a named object: it then lives to the end of the block and covers the
        // message below, where an unnamed temporary would be gone before it.
        const KT_ProgrammaticWrites own;
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(INT_KT_ScheduleTypeIndex(type)), 0);
    }
}

// An empty list checks Monday to Friday, as the timer dialog does.
void INT_SetWeekdayBoxes(HWND window, const std::string& list) {
    // Both lists end up in one form for the lookup below. All seven boxes are then written, so
    // "mon,fri" checks 2120 and 2124 and clears the other five.
    const std::string days = plain::Trim(list).empty() ? "mon,tue,wed,thu,fri" : INT_KT_NormalizeCsvList(list);
    const KT_ProgrammaticWrites own;
    for (int32_t i = 0; i < 7; ++i) {
        KT_SetCheck(window, kWeekdayFirst + i, INT_KT_CsvListHas(days, kWeekdays[i]) ? 1 : 0);
    }
}

// The reverse of INT_SetWeekdayBoxes: the checked days from Monday on, separated by commas, or ""
// when no box is checked.
std::string INT_WeekdayBoxes(HWND window) {
    std::string list;
    for (int32_t i = 0; i < 7; ++i) {
        if (KT_GetCheck(window, kWeekdayFirst + i)) {
            // The std::string on the right makes this a concatenation; two plain character
            // pointers could not be added. The comma is left out before the first day only.
            list += (list.empty() ? "" : ",") + std::string(kWeekdays[i]);
        }
    }
    return list;
}

// Used when a loaded timer has no chain text: the checked stages in table order, "" when none is
// checked.
std::string INT_ChainFromStageBoxes(HWND window) {
    std::string chain;
    for (const StageBox& box : kStageBoxes) {
        if (KT_GetCheck(window, box.id)) {
            chain += (chain.empty() ? "" : ",") + std::string(box.stage);
        }
    }
    return chain;
}

void INT_SetFlag(HWND window, int32_t id, int32_t flag) {
    const KT_ProgrammaticWrites own;
    KT_SetCheck(window, id, flag);
}

// --- page routines
void INT_Load(HWND target) {
    // Takes name, prompt, enabled state, persistence and hour window from the target when it is a
    // scheduler timer. A trading console supplies only its name, from 5201, and the rest comes
    // from defaults and the console settings.
    Scheduler& d = INT_Staged();
    const KT_ConsoleSettings& s = KT_Settings();
    const bool timer = INT_KT_IsSchedulerTimerWindow(target);
    d.timerName = timer ? SettingsHub_GetText(target, kName)
                        : (INT_KT_IsTradingConsoleWindow(target) ? SettingsHub_GetText(target, 5201) : "");
    // A name that comes with a timer counts as the user's, so editing the prompt does not replace
    // it. A trading console's name does not count and gives way to the automatic one.
    g_page.nameSetByUser = timer && !d.timerName.empty();
    g_page.autoName.clear();
    d.prompt = timer ? SettingsHub_GetText(target, kPrompt) : "";
    d.enabled = timer ? SettingsHub_GetText(target, kTimerEnabled) : "true";
    d.persistence = timer ? SettingsHub_GetText(target, kTimerPersistence) : "permanent";
    // The schedule type and its four fields come from the console settings for every kind of
    // target, a timer included.
    d.scheduleType = s.schedule_mode;
    // The order is fixed: run-at, interval, time of day, weekdays. Index i is control 2104 + i,
    // and the summary, the checks and the commit use the same indexes.
    d.scheduleFields = {s.run_at, s.interval_text, s.daily_time, s.weekdays};
    d.hourStart = timer ? SettingsHub_GetText(target, kHourStart) : s.hour_start;
    d.hourEnd = timer ? SettingsHub_GetText(target, kHourEnd) : s.hour_end;
    d.iqMode = s.iq_exec_mode;
    // Reduced to 0 or 1, the same form in which INT_Stage stores a check box.
    d.direct = s.use_direct != 0 ? 1 : 0;
    d.useTools = s.use_iqtools != 0 ? 1 : 0;
}

// The reverse of INT_Fill for the definition, and wider: it also stages the Execution sub-page's
// IQ values and the provider controls, which live in records shared with other pages.
void INT_Stage(HWND hub) {
    Scheduler& d = INT_Staged();
    d.timerName = SettingsHub_GetText(hub, kName);
    d.prompt = SettingsHub_GetText(hub, kPrompt);
    // Other spellings do not survive staging: a persistence of "true" is shown as checked by
    // INT_Fill and comes back from here as "permanent".
    d.enabled = KT_GetCheck(hub, kEnabledBox) ? "true" : "false";
    d.persistence = KT_GetCheck(hub, kPersistentBox) ? "permanent" : "session";
    d.scheduleType = INT_ScheduleTypeOf(hub);
    for (size_t i = 0; i < d.scheduleFields.size(); ++i) {
        // At index 3 this reads the weekday list as text from 2107. The seven day boxes are not
        // consulted here; they follow the list when the record is mirrored.
        d.scheduleFields[i] = SettingsHub_GetText(hub, kScheduleFieldFirst + static_cast<int32_t>(i));
    }
    d.hourStart = SettingsHub_GetText(hub, kHourStart);
    d.hourEnd = SettingsHub_GetText(hub, kHourEnd);
    d.iqMode = SettingsHub_GetText(hub, kExecMode);
    d.direct = KT_GetCheck(hub, kDirect) ? 1 : 0;
    d.useTools = KT_GetCheck(hub, kUseTools) ? 1 : 0;
    IQ& iq = INT_StagedIq();
    for (const IqField& f : kExecutionFields) {
        // The member pointer in the table row picks the field: the expression reads as
        // iq.*(f.value), so a new row is all that another text field needs.
        iq.*f.value = SettingsHub_GetText(hub, f.id);
    }
    iq.delayUntilFree = KT_GetCheck(hub, 5466) ? 1 : 0;
    SettingsHub_StageProviderControls(hub);
}

void INT_Fill(HWND hub) {
    const Scheduler& d = INT_Staged();
    SettingsHub_SetTextIfChanged(hub, kName, d.timerName);
    SettingsHub_SetTextIfChanged(hub, kPrompt, d.prompt);
    // Only "false" clears the box, whatever its case or surrounding blanks; an empty or unknown
    // text shows the timer as enabled.
    INT_SetFlag(hub, kEnabledBox, INT_Folded(d.enabled) != "false" ? 1 : 0);
    const std::string persistence = INT_Folded(d.persistence);
    // Here the default is the other way round: only "permanent" or "true" checks the box, so
    // "session", an empty text and anything else leave it clear.
    INT_SetFlag(hub, kPersistentBox, persistence == "permanent" || persistence == "true" ? 1 : 0);
    INT_SelectScheduleType(hub, d.scheduleType);
    for (size_t i = 0; i < d.scheduleFields.size(); ++i) {
        SettingsHub_SetTextIfChanged(hub, kScheduleFieldFirst + static_cast<int32_t>(i), d.scheduleFields[i]);
    }
    SettingsHub_SetTextIfChanged(hub, kHourStart, d.hourStart);
    SettingsHub_SetTextIfChanged(hub, kHourEnd, d.hourEnd);
    SettingsHub_ComboSelectText(hub, kExecMode, d.iqMode);
    INT_SetFlag(hub, kDirect, d.direct);
    INT_SetFlag(hub, kUseTools, d.useTools);
}

// The hook is given nothing but the window and so depends on what the controls hold; the fallback
// works from the staged record.
std::string INT_Summary(HWND hub) {
    return g_hooks.scheduleSummary != nullptr ? g_hooks.scheduleSummary(hub)
                                              : SettingsHub_ScheduleSummary(INT_Staged());
}

void INT_ShowActive(HWND hub, int32_t subPage) {
    const Scheduler& d = INT_Staged();
    switch (subPage) {
        case kSubSchedule:
            // The mirror has to come before INT_Summary, whose hook receives only the hub window;
            // otherwise the preview could describe the previous schedule.
            SettingsHub_MirrorToTimerControls(hub);
            SettingsHub_SetText(hub, kPreviewLine,
                                "Local time (UTC is shown by the timer when enabled) | " + INT_Summary(hub));
            break;
        case kSubExecution:
            // The pipeline is the staged one, while the timeout is read from the console settings,
            // so a staged timeout appears in this line only once the settings hold it.
            SettingsHub_SetText(hub, kExecutionLine,
                                "Pipeline: " + INT_StagedIq().pipeline +
                                    " | timeout=" + std::to_string(KT_Settings().soft_timeout_seconds) + " sec");
            break;
        case kSubModels:
            SettingsHub_ShowProviderLine(hub);
            break;
        case kSubTradingAutomation:
            SettingsHub_SetText(hub, 7700, "Mode: " + d.scheduleType + " | run-now is not armed by this page.");
            // Uses the record directly and not the hook, so this sub-page needs no mirroring
            // first.
            SettingsHub_SetText(hub, 7701, "Schedule: " + SettingsHub_ScheduleSummary(d));
            SettingsHub_SetText(hub, 7702, "Trading IQ pipeline: " + INT_StagedIq().pipeline);
            break;
        default:
            break;
    }
}

// The definition's own fields of a scheduler-timer target, as the timer dialog keeps them.
void INT_WriteTimerTarget(HWND target) {
    const Scheduler& d = INT_Staged();
    const IQ& iq = INT_StagedIq();
    SettingsHub_SetText(target, kName, d.timerName);
    SettingsHub_SetText(target, kPrompt, d.prompt);
    // Only the first three fields go out as text. The fourth, the weekday list, is turned into the
    // seven boxes below: "mon,wed" checks 2120 and 2122.
    for (size_t i = 0; i < 3; ++i) {
        SettingsHub_SetText(target, kScheduleFieldFirst + static_cast<int32_t>(i), d.scheduleFields[i]);
    }
    INT_SetWeekdayBoxes(target, d.scheduleFields[3]);
    SettingsHub_SetText(target, kHourStart, d.hourStart);
    SettingsHub_SetText(target, kHourEnd, d.hourEnd);
    SettingsHub_SetText(target, kTimerEnabled, d.enabled);
    SettingsHub_SetText(target, kTimerPersistence, d.persistence);
    for (const IqField& f : kTimerTargetTexts) {
        SettingsHub_SetText(target, f.id, iq.*f.value);
    }
    for (const IqField& f : kTimerTargetChoices) {
        SettingsHub_ComboSelectText(target, f.id, iq.*f.value);
    }
    // Vision and speech values belong to the provider record, so that page's routine writes them.
    SettingsHub_WriteTimerVisionFields(target);
}

bool INT_Commit(HWND hub) {
    const Scheduler& d = INT_Staged();
    // The schedule hook below is handed the window and not the record, so the controls must carry
    // the staged values before it runs.
    SettingsHub_MirrorToTimerControls(hub);
    if (!SettingsHub_CheckModelsInCatalogue(
            "The scheduled primary model is not in the latest provider catalog. Refresh or choose another model.",
            "The scheduled secondary model is not in the latest provider catalog. Refresh or choose another "
            "model.")) {
        return false;
    }
    std::string problem;
    // Without a hook this step is skipped and the name and field checks below still apply. The
    // hook supplies its own message through problem.
    if (g_hooks.validateSchedule != nullptr && !g_hooks.validateSchedule(hub, problem)) {
        return INT_Fail(problem);
    }
    if (plain::Trim(d.timerName).empty()) {
        return INT_Fail("Timer name is required.");
    }
    // The order within this condition matters: SettingsHub_CommitIq writes values, and the short
    // circuit keeps it from running until the schedule fields have passed. Any new check belongs
    // above it, or a refused commit would leave the IQ part already changed.
    if (!SettingsHub_CheckScheduleFields(d) || !SettingsHub_CommitIq(d.direct, d.useTools)) {
        return false;
    }
    KT_ConsoleSettings& s = KT_Settings();
    // Trimmed but not lowered; the summary and the field checks fold the case themselves when they
    // compare the type.
    s.schedule_mode = plain::Trim(d.scheduleType);
    s.run_at = d.scheduleFields[0];
    s.interval_text = d.scheduleFields[1];
    s.daily_time = d.scheduleFields[2];
    s.weekdays = d.scheduleFields[3];
    s.iq_exec_mode = INT_KT_NormalizeIqExecMode(d.iqMode);
    s.use_direct = d.direct;
    s.use_iqtools = d.useTools;
    s.hour_start = d.hourStart;
    s.hour_end = d.hourEnd;
    const SettingsHub_StagedProvider& p = SettingsHub_Staged().provider;
    // Filled by position in the order of the struct's declaration: provider, primary, secondary,
    // switch. A field added between the three strings would shift the values without a compile
    // error if it is a string too.
    SettingsHub_ProviderSelectionRecord() = {p.provider, p.primaryModel, p.secondaryModel, p.useSecond};
    const HWND target = SettingsHub_CurrentTarget();
    // With no target the commit still succeeds: the settings and the provider record have been
    // written, and only the push to a window is left out.
    if (target != nullptr) {
        INT_KT_PushSharedIqToTarget(target);
        // Every target gets the shared IQ values; name, prompt, schedule and vision fields go to a
        // scheduler timer only.
        if (INT_KT_IsSchedulerTimerWindow(target)) {
            INT_WriteTimerTarget(target);
        }
    }
    MCP_Log(kLogInfo, plain::WideReplacing("SettingsHub: schedule committed: type=" + s.schedule_mode +
                                           ", timer=" + d.timerName));
    return true;
}

// The prompt names an unnamed definition; a name the user typed stops that until it is cleared again.
bool INT_OnNameOrPrompt(HWND hub, int32_t id) {
    if (KT_Settings().capture_suppressed != 0) {
        return true;  // the hub's own write (the automatic name among them)
    }
    // The page test keeps a change of the prompt control from renaming the timer while another hub
    // page is showing.
    if (id == kPrompt && SettingsHub_ActivePage() == kHubPageScheduler && !g_page.nameSetByUser) {
        // Stored before it is written to the control, so a change notice caused by that write
        // finds the name equal to autoName and does not take it for typing.
        g_page.autoName = SettingsHub_TimerNameFromPrompt(SettingsHub_GetText(hub, kPrompt));
        SettingsHub_SetText(hub, kName, g_page.autoName);
    } else if (id == kName) {
        // Three outcomes: empty clears the mark, a text other than autoName sets it, and one equal
        // to autoName leaves it as it was. With "Gold" as the automatic name, typing "Gold 2" sets
        // the mark, and going back to "Gold" keeps it set.
        const std::string name = SettingsHub_GetText(hub, kName);
        if (name.empty()) {
            g_page.nameSetByUser = false;
        } else if (name != g_page.autoName) {
            g_page.nameSetByUser = true;
        }
    }
    SettingsHub_UpdateModified();
    return true;
}

// These ids must match the cases of INT_RunCommand. One missing here is not taken by INT_Command;
// one missing there would be staged and mirrored and then do nothing.
bool INT_IsTimerCommand(int32_t id) {
    static constexpr int32_t kIds[] = {2111, 2116, 2190, 2175, 2176, 2215, 2177, 2205,
                                       2329, 2181, 2182, 2183, 2184, 2204, 7639};
    for (const int32_t known : kIds) {
        if (known == id) {
            return true;
        }
    }
    return false;
}

// Returns true for a notice it has dealt with and false for one it leaves alone, including
// everything that arrives during a refresh.
bool INT_Command(HWND hub, int32_t id, int32_t code) {
    if (SettingsHub_Refreshing()) {  // the hub's own writes
        return false;
    }
    if (code == EN_CHANGE && (id == kName || id == kPrompt)) {
        return INT_OnNameOrPrompt(hub, id);
    }
    if (code == BN_CLICKED && INT_IsTimerCommand(id)) {
        SettingsHub_TimerCommand(hub, id);
        return true;
    }
    if (code == BN_CLICKED && (id == kUseTools || id == kDirect)) {  // the parameters follow "Use tools"
        // Staged before the page is shown again: INT_Fill sets both boxes from the record, so a
        // redraw from the old record would undo the click.
        SettingsHub_StagePage();
        SettingsHub_UpdateModified();
        SettingsHub_ShowPage();
        return true;
    }
    return false;
}

// --- commands
bool INT_CommitIqForRun() {
    // Saving and testing commit only the IQ part, with the staged direct and tool flags. The
    // schedule settings and the provider record are written by INT_Commit alone in this module.
    const Scheduler& d = INT_Staged();
    return SettingsHub_CommitIq(d.direct, d.useTools);
}

void INT_SaveTimer(HWND hub) {
    // A refused IQ commit ends the save before the dialog code is called.
    if (!INT_CommitIqForRun()) {
        return;
    }
    if (g_hooks.saveDialog == nullptr) {
        INT_Unavailable("Save Timer");
        return;
    }
    const bool saved = g_hooks.saveDialog(hub);
    // Only the Scheduler page loses its modified state, and only after a successful save; a failed
    // one leaves the edits marked.
    if (saved) {
        SettingsHub_MarkPageCommitted(kHubPageScheduler);
    }
    SettingsHub_ValidationMessage =
        saved ? "Timer saved through TimerTools." : "Timer save failed; see the validation message or log.";
}

void INT_TestNow(HWND hub) {
    if (!INT_CommitIqForRun()) {
        return;
    }
    if (g_hooks.testPromptNow == nullptr) {
        INT_Unavailable("Test Now");
        return;
    }
    // The hook's answer says whether the test was started, not how it ended.
    SettingsHub_ValidationMessage =
        g_hooks.testPromptNow(hub) ? "Test started explicitly." : "Test could not be started.";
}

// False when the user declined to lose unapplied edits; nothing is refreshed then.
bool INT_LoadTimer(HWND hub) {
    // The question is asked only if one of the three pages has unapplied edits.
    // SettingsHub_TimerCommand has already staged the active page by now, so text typed just
    // before the click is in the record.
    if ((SettingsHub_PageModified(kHubPageIQTools) || SettingsHub_PageModified(kHubPageProvider) ||
         SettingsHub_PageModified(kHubPageScheduler)) &&
        SettingsHub_Ask(hub,
                        "Loading another timer will discard unapplied Scheduler, IQTools, and Provider edits. "
                        "Continue?",
                        "Saved Timers") != IDYES) {
        return false;
    }
    if (g_hooks.selectedTimerId == nullptr || g_hooks.timerLoadSelected == nullptr) {
        INT_Unavailable("Load");
        return true;
    }
    const std::string id = g_hooks.selectedTimerId(hub);
    // Done before the load and for an empty id too, so with nothing selected the current timer id
    // is set to "".
    if (g_hooks.setCurrentTimerId != nullptr) {
        g_hooks.setCurrentTimerId(id);
    }
    // The load puts the timer into the hub's controls, and the read-back takes it from there into
    // the record. If nothing is selected or the load fails, the staged values and the modified
    // marks stay as they were.
    if (!id.empty() && g_hooks.timerLoadSelected(hub, id)) {
        SettingsHub_MirrorFromTimerControls(hub);
        // All three pages are marked because the read-back replaces the values of all three
        // records.
        for (const int32_t page : {kHubPageIQTools, kHubPageProvider, kHubPageScheduler}) {
            SettingsHub_MarkPageCommitted(page);
        }
    }
    return true;
}

void INT_ClearResult(HWND hub) {
    SettingsHub_SetText(hub, kResultConsole, "");
    // Optional: without the hook the console text has still been cleared, so no message is given.
    if (g_hooks.clearResult != nullptr) {
        g_hooks.clearResult(hub);
    }
}

void INT_RefreshResults(HWND hub) {
    if (g_hooks.refreshTimedResult == nullptr) {
        INT_Unavailable("Refresh Results");
        return;
    }
    g_hooks.refreshTimedResult(hub, true);
    // The trace is an extra: a missing hook here is passed over silently, while a missing result
    // hook ends the command with a message.
    if (g_hooks.refreshTimedTrace != nullptr) {
        g_hooks.refreshTimedTrace(hub);
    }
}

// On the IQTools page the trace is the timer target's own.
void INT_TraceView(HWND hub) {
    const HWND target = SettingsHub_CurrentTarget();
    const bool ofTarget = SettingsHub_ActivePage() == kHubPageIQTools && INT_KT_IsSchedulerTimerWindow(target);
    if (g_hooks.showTraceDialog == nullptr) {
        INT_Unavailable("Trace View");
        return;
    }
    // The timer's window is used only when both conditions hold; from any other page, or with
    // another kind of target, the trace dialog gets the hub.
    g_hooks.showTraceDialog(ofTarget ? target : hub);
}

// A command that only hands the hub window to the timer code.
void INT_Hand(HWND hub, void (*routine)(HWND), const char* command) {
    // The command text serves only the message: "Toggle" without a routine gives "Toggle is not
    // available in this build."
    if (routine == nullptr) {
        INT_Unavailable(command);
        return;
    }
    routine(hub);
}

// False when the command ends without the closing refresh.
bool INT_RunCommand(HWND hub, int32_t id) {
    // The result asks for the closing refresh and does not report success: a failed save or a
    // missing hook also returns true. Only INT_LoadTimer decides for itself, and an unknown id
    // gives false.
    switch (id) {
        case 2111:
            INT_SaveTimer(hub);
            return true;
        case 2116:
        case 7639:
            INT_TestNow(hub);
            return true;
        case 2190:
            INT_Hand(hub, g_hooks.transcribePrompt, "Transcribe");
            return true;
        case 2175:
            INT_Hand(hub, g_hooks.sendFollowUp, "Send Follow-up");
            return true;
        case 2176:
            INT_ClearResult(hub);
            return true;
        case 2215:
            INT_Hand(hub, g_hooks.stopAllIq, "Stop All IQ");
            return true;
        case 2177:
            INT_RefreshResults(hub);
            return true;
        case 2205:
            INT_Hand(hub, g_hooks.copyResultToClipboard, "Copy Result");
            return true;
        case 2329:
            INT_TraceView(hub);
            return true;
        case 2181:
            INT_Hand(hub, g_hooks.timerListRefresh, "Refresh");
            return true;
        case 2182:
            return INT_LoadTimer(hub);
        case 2183:
            INT_Hand(hub, g_hooks.timerToggleSelected, "Toggle");
            return true;
        case 2184:
            INT_Hand(hub, g_hooks.timerDeleteSelected, "Delete");
            return true;
        case 2204:
            INT_Hand(hub, g_hooks.timerDeleteAll, "Delete All");
            return true;
        default:
            return false;
    }
}

}  // namespace

void SettingsHub_SetSchedulerHooks(const SettingsHub_SchedulerHooks& hooks) {
    // Replaces the whole set, so a hook left null in the new record is gone even if it was
    // installed before.
    g_hooks = hooks;
}

SettingsHub_SchedulerHooks SettingsHub_GetSchedulerHooks() {
    // A copy: changing it has no effect until it is handed back to SettingsHub_SetSchedulerHooks.
    return g_hooks;
}

void SettingsHub_InstallSchedulerPage() {
    // The routines are passed by position: load, stage, fill, show, commit, command.
    SettingsHub_SetPageRoutines(kHubPageScheduler,
                                {&INT_Load, &INT_Stage, &INT_Fill, &INT_ShowActive, &INT_Commit, &INT_Command});
}

void SettingsHub_MirrorToTimerControls(HWND hub) {
    // Writes the three staged records over the controls, so anything typed since the last staging
    // is lost; a caller that wants it must stage first.
    const Scheduler& d = INT_Staged();
    const IQ& iq = INT_StagedIq();
    const SettingsHub_StagedProvider& p = SettingsHub_Staged().provider;
    SettingsHub_SetTextIfChanged(hub, kName, d.timerName);
    SettingsHub_SetTextIfChanged(hub, kPrompt, d.prompt);
    // The timer code's own routine is preferred for setting the type; the fallback only moves the
    // combo box selection.
    if (g_hooks.setScheduleType != nullptr) {
        g_hooks.setScheduleType(hub, d.scheduleType);
    } else {
        INT_SelectScheduleType(hub, d.scheduleType);
    }
    for (size_t i = 0; i < d.scheduleFields.size(); ++i) {
        SettingsHub_SetTextIfChanged(hub, kScheduleFieldFirst + static_cast<int32_t>(i), d.scheduleFields[i]);
    }
    // The weekdays go out twice: as text into 2107 in the loop above, and here as boxes, the form
    // INT_WeekdayBoxes reads back.
    INT_SetWeekdayBoxes(hub, d.scheduleFields[3]);
    SettingsHub_SetTextIfChanged(hub, kHourStart, d.hourStart);
    SettingsHub_SetTextIfChanged(hub, kHourEnd, d.hourEnd);
    // The list holds display names; SettingsHub_MirrorFromTimerControls turns the text back with
    // LMChat_NormalizeProvider.
    SettingsHub_ComboSelectText(hub, kTimerProvider, LMChat_ProviderDisplayName(p.provider));
    // The first pair is spelled out so that the compiler can deduce the element type; the second
    // then converts to it. A blank model is skipped, which leaves that combo box on its earlier
    // selection.
    for (const auto& [id, model] : {std::pair{kTimerPrimary, p.primaryModel}, {kTimerSecondary, p.secondaryModel}}) {
        if (!plain::Trim(model).empty()) {
            SettingsHub_ComboSelectText(hub, id, model);
        }
    }
    SettingsHub_ComboSelectText(hub, kTimerVisionProvider, p.visionProvider);
    SettingsHub_ComboSelectText(hub, kTimerVisionModel, p.visionModel);
    SettingsHub_ComboSelectText(hub, kTimerSpeechModel, p.speechModel);
    SettingsHub_SetText(hub, kTimerEnabled, d.enabled);
    SettingsHub_SetText(hub, kTimerPersistence, d.persistence);
    INT_SetFlag(hub, kDirect, d.direct);
    INT_SetFlag(hub, kUseTools, d.useTools);
    INT_SetFlag(hub, kTimerDelay, iq.delayUntilFree);
    // Normalised once and used for both the chain text and the boxes, so the two describe the same
    // stages.
    const std::string chain = INT_KT_NormalizeCsvList(iq.pipeline);
    SettingsHub_SetText(hub, kTimerChain, chain);
    for (const StageBox& box : kStageBoxes) {
        INT_SetFlag(hub, box.id, INT_KT_CsvListHas(chain, box.stage) ? 1 : 0);
    }
    for (const IqMirror& m : kIqMirrors) {
        if (m.combo) {
            SettingsHub_ComboSelectText(hub, m.id, iq.*m.value);
        } else {
            SettingsHub_SetTextIfChanged(hub, m.id, iq.*m.value);
        }
    }
    SettingsHub_ComboSelectText(hub, kExecMode, d.iqMode);
    SettingsHub_SetText(hub, kTimerUseSecond, p.useSecond != 0 ? "1" : "0");
}

void SettingsHub_MirrorFromTimerControls(HWND hub) {
    Scheduler& d = INT_Staged();
    IQ& iq = INT_StagedIq();
    SettingsHub_StagedProvider& p = SettingsHub_Staged().provider;
    d.timerName = SettingsHub_GetText(hub, kName);
    d.prompt = SettingsHub_GetText(hub, kPrompt);
    d.scheduleType = INT_ScheduleTypeOf(hub);
    for (size_t i = 0; i < 3; ++i) {
        d.scheduleFields[i] = SettingsHub_GetText(hub, kScheduleFieldFirst + static_cast<int32_t>(i));
    }
    // Read from the boxes and not from 2107, unlike INT_Stage: the timer code keeps the days in
    // the boxes.
    d.scheduleFields[3] = INT_WeekdayBoxes(hub);
    d.hourStart = SettingsHub_GetText(hub, kHourStart);
    d.hourEnd = SettingsHub_GetText(hub, kHourEnd);
    p.provider = LMChat_NormalizeProvider(SettingsHub_GetText(hub, kTimerProvider));
    p.primaryModel = SettingsHub_GetText(hub, kTimerPrimary);
    p.secondaryModel = SettingsHub_GetText(hub, kTimerSecondary);
    p.visionProvider = SettingsHub_GetText(hub, kTimerVisionProvider);
    p.visionModel = SettingsHub_GetText(hub, kTimerVisionModel);
    p.speechModel = SettingsHub_GetText(hub, kTimerSpeechModel);
    // strtol gives 0 for an empty or non-numeric text, so a timer without this value has the
    // second model off.
    p.useSecond = std::strtol(SettingsHub_GetText(hub, kTimerUseSecond).c_str(), nullptr, 10) != 0 ? 1 : 0;
    d.enabled = SettingsHub_GetText(hub, kTimerEnabled);
    d.persistence = SettingsHub_GetText(hub, kTimerPersistence);
    d.direct = KT_GetCheck(hub, kDirect) ? 1 : 0;
    d.useTools = KT_GetCheck(hub, kUseTools) ? 1 : 0;
    iq.delayUntilFree = KT_GetCheck(hub, kTimerDelay) ? 1 : 0;
    const std::string chain = plain::Lower(SettingsHub_GetText(hub, kTimerChain));
    // The chain text wins over the boxes. If it is empty, checked boxes 2131 and 2137 give
    // "chainofthought,debate".
    iq.pipeline = chain.empty() ? INT_ChainFromStageBoxes(hub) : chain;
    for (const IqMirror& m : kIqMirrors) {
        iq.*m.value = SettingsHub_GetText(hub, m.id);
    }
    d.iqMode = SettingsHub_GetText(hub, kExecMode);
    const KT_ConsoleSettings& s = KT_Settings();
    // The preset has no control among the mirrored ones, so its key and text are taken from the
    // console settings.
    iq.presetKey = IQBP_ResolveSelection(s.betterprompt_preset_key);
    iq.presetText = s.betterprompt_manual_template;
    g_page.autoName.clear();
    // The loaded name is treated as the user's, so a later prompt edit keeps it; a timer loaded
    // without a name is open to automatic naming again.
    g_page.nameSetByUser = !d.timerName.empty();
}

void SettingsHub_TimerCommand(HWND hub, int32_t controlId) {
    if (SettingsHub_Refreshing()) {
        return;
    }
    const SettingsHub_TimerDialogHooks& timer = SettingsHub_TimerDialog();
    if (timer.setFallbackWindow != nullptr) {
        timer.setFallbackWindow(hub);  // completions of the code's workers come here when their window is gone
    }
    // Staging must come before mirroring: the mirror writes the record over the controls, and
    // without this step it would replace fresh edits with older values.
    SettingsHub_StagePage();
    SettingsHub_MirrorToTimerControls(hub);
    if (INT_RunCommand(hub, controlId)) {
        SettingsHub_ShowPage();
    }
}

std::string SettingsHub_ScheduleSummary(const SettingsHub_StagedScheduler& d) {
    // The texts are inserted as they stand, without checks, so a half-typed value shows in the
    // preview. With type "hourly_window", interval 15 and hours 9 and 17 the result is "Every 15
    // minutes, window 9-17".
    const std::string type = INT_Folded(d.scheduleType);
    const std::string& runAt = d.scheduleFields[0];
    const std::string& interval = d.scheduleFields[1];
    const std::string& time = d.scheduleFields[2];
    if (type == "once") {
        return "Once at " + runAt;
    }
    if (type == "interval") {
        return "Every " + interval + " minutes";
    }
    if (type == "daily") {
        return "Daily at " + time;
    }
    if (type == "weekly") {
        return "Weekly on " + d.scheduleFields[3] + " at " + time;
    }
    if (type == "hourly_window") {
        return "Every " + interval + " minutes, window " + d.hourStart + "-" + d.hourEnd;
    }
    return "Schedule type is not selected";
}

bool SettingsHub_CheckScheduleFields(const SettingsHub_StagedScheduler& d) {
    const std::string type = INT_Folded(d.scheduleType);
    // Required by SettingsHub_ValidateNumber as its output; only the pass or fail result is used.
    double value = 0;
    if (type == "interval") {
        return SettingsHub_ValidateNumber(d.scheduleFields[1], "Interval", 1, 100000, value);
    }
    if (type == "daily" || type == "weekly") {
        // A length test, not a parse: "9:30" has four characters and passes, "930" is refused.
        if (plain::Trim(d.scheduleFields[2]).size() < 4) {
            return INT_Fail("Daily time is incomplete.");
        }
        if (type == "weekly" && plain::Trim(d.scheduleFields[3]).empty()) {
            return INT_Fail("Select at least one weekday.");
        }
        return true;
    }
    if (type == "hourly_window") {
        double start = 0;
        double end = 0;
        if (!SettingsHub_ValidateNumber(d.hourStart, "Hour-window start", 0, 23, start) ||
            !SettingsHub_ValidateNumber(d.hourEnd, "Hour-window end", 0, 23, end)) {
            return false;
        }
        // Equal hours are accepted: 9 to 9 passes, while 17 to 9 is refused, so a window cannot
        // run past midnight.
        return end < start ? INT_Fail("Hour-window start must not be after its end.") : true;
    }
    // Again only the trimmed length counts: fewer than eight characters cannot pass as a date and
    // time.
    if (type == "once" && plain::Trim(d.scheduleFields[0]).size() < 8) {
        return INT_Fail("Run-at date/time is incomplete.");
    }
    return true;
}

bool SettingsHub_TimerNameSetByUser() {
    return g_page.nameSetByUser;
}
