// The timer form (the Settings Hub's IQTools page) opened from the command line, filled from its options, and its
// save and immediate test triggered from it. The form's model list (control 2110) fills after the hub opens, so the
// triggers wait for it while dispatching the thread's messages; a WM_QUIT met in that wait ends it and stays queued
// for the main loop.
#include "shell/cmdline_settimer.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "shell/ready_wait.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_wndproc.h"

namespace {

constexpr int32_t kIdPromptBox = 2102;

// Each open overwrites it, with null when the form did not appear, so a handle from an earlier
// open is not kept.
HWND g_timerForm = nullptr;  // the form the command line opened; main thread only

// Blank text counts as not given, so an option of spaces only leaves its control untouched.
bool INT_Given(const std::string& text) {
    return !plain::Trim(text).empty();
}

// A negative value stands for an option that was not given; 0 is a real value and is written, so
// an hour of 0 reaches the form as "0".
void INT_SetNumber(HWND page, int32_t id, int32_t value) {
    if (value >= 0)
        INT_ST_SetCtlText(page, id, std::to_string(value));
}

// The provider box's entry for a provider word.
const char* INT_ProviderEntry(const std::string& provider) {
    if (provider == "openai")
        return "OpenAI";
    if (provider == "openrouter")
        return "OpenRouter";
    if (provider == "agnes")
        return "Agnes-AI";
    // The word "local" ends here, as does any word not matched above; callers pass lower case,
    // since the comparison is exact.
    return "LM-Studio";
}

// The model part of a selector, or the whole text when it has none.
std::string INT_ModelOf(const std::string& selector, std::string& provider) {
    std::string model;
    INT_ST_SplitProviderModel(selector, provider, model);
    // A selector whose model part is blank is returned whole; provider still receives whatever the
    // split put there.
    return plain::Trim(model).empty() ? selector : model;
}

// Works in a fixed order: provider, refill of the model list, then the models, so that a model is
// looked up after the list has been filled for the chosen provider.
void INT_ApplyProviderAndModels(HWND page, const CmdLineOptions& o) {
    std::string provider = plain::Lower(plain::Trim(o.TimerProvider));
    if (provider == "lm-studio" || provider == "lmstudio")
        provider = "local";
    std::string model;
    if (INT_Given(o.TimerModel)) {
        std::string split;
        model = INT_ModelOf(o.TimerModel, split);
        // An explicit provider option wins; the one split off the model selector only fills the
        // gap.
        if (provider.empty())
            provider = plain::Lower(split);
    }
    if (!provider.empty()) {
        INT_ST_SelectComboText(page, IDC_ST_PROVIDER, INT_ProviderEntry(provider));
        PopulateModelCombo(page);
    }
    if (!model.empty())
        INT_ST_SelectComboText(page, IDC_ST_MODEL, model);
    if (INT_Given(o.TimerModel2)) {
        // The provider split off the second model is dropped, as the form is given one provider
        // for both.
        std::string ignored;
        INT_ST_SelectComboText(page, IDC_ST_MODEL2, INT_ModelOf(o.TimerModel2, ignored));
    }
}

void INT_ApplySchedule(HWND page, const CmdLineOptions& o) {
    if (INT_Given(o.TimerSchedule))
        INT_ST_SetScheduleType(page, o.TimerSchedule);
    if (INT_Given(o.TimerRunAt))
        INT_ST_SetCtlText(page, 2104, o.TimerRunAt);
    if (INT_Given(o.TimerDailyTime))
        INT_ST_SetCtlText(page, 2106, o.TimerDailyTime);
    if (INT_Given(o.TimerWeekdays))
        INT_ST_SetWeekdayChecks(page, o.TimerWeekdays);
    INT_SetNumber(page, 2108, o.TimerHourStart);
    INT_SetNumber(page, 2109, o.TimerHourEnd);
    // An interval without a schedule implies the interval type. With a schedule of "daily" and 30
    // minutes, the type stays "daily" and only box 2105 gets "30".
    if (o.TimerIntervalMinutes > 0) {
        if (!INT_Given(o.TimerSchedule))
            INT_ST_SetScheduleType(page, "interval");
        INT_ST_SetCtlText(page, 2105, std::to_string(o.TimerIntervalMinutes));
    }
    if (o.TimerEnabled >= 0)
        INT_ST_SelectComboText(page, 2113, o.TimerEnabled != 0 ? "true" : "false");
    if (INT_Given(o.TimerPersistence))
        INT_ST_SelectComboText(page, 2114, plain::Lower(plain::Trim(o.TimerPersistence)));
}

void INT_ApplyIqOptions(HWND page, const CmdLineOptions& o) {
    if (o.TimerUseDirectLM >= 0)
        INT_ST_SetCheck(page, 2130, o.TimerUseDirectLM);
    // The timer's own tools option wins, and its 0 clears the box. The general UseTools option is
    // consulted only without it and can only tick the box.
    if (o.TimerUseTools >= 0)
        INT_ST_SetCheck(page, 2178, o.TimerUseTools);
    else if (o.UseTools != 0)
        INT_ST_SetCheck(page, 2178, 1);
    if (o.TimerDelayUntilFree >= 0)
        INT_ST_SetCheck(page, 2199, o.TimerDelayUntilFree);
    if (INT_Given(o.TimerIQTools)) {
        INT_CmdLine_SetTimerIQChecks(page, o.TimerIQTools);
        // Naming IQ tools ticks the tools box too, unless the timer's tools option has already
        // decided it, even with 0.
        if (o.TimerUseTools < 0)
            INT_ST_SetCheck(page, 2178, 1);
    }
    const std::pair<const std::string*, int32_t> selections[] = {
        {&o.TimerIQFlow, 2172},       {&o.MvMode, 2163},      {&o.ValValidationType, 2169}, {&o.EnsMergeStrategy, 2170},
        {&o.DebConclusionType, 2171}, {&o.VisionModel, 2196}, {&o.SttModel, 2198}};
    for (const auto& [text, id] : selections) {
        if (INT_Given(*text))
            INT_ST_SelectComboText(page, id, *text);
    }
    const std::pair<int32_t, int32_t> numbers[] = {
        {o.TimerSoftTimeoutSeconds, 2179}, {o.CotMaxSteps, 2160},    {o.SelfIterations, 2161},
        {o.SelfQualityThreshold, 2168},    {o.MvVoteCount, 2162},    {o.ValMaxAttempts, 2164},
        {o.CrossMaxRounds, 2165},          {o.EnsAspectCount, 2166}, {o.DebRounds, 2167}};
    for (const auto& [value, id] : numbers)
        INT_SetNumber(page, id, value);
    if (o.VisionUseOpenAI >= 0) {
        INT_ST_SetCheck(page, 2194, o.VisionUseOpenAI);
        // Only a 1 picks the "OpenAI" entry; a 0 unticks the box and leaves the selection in 2208
        // alone.
        if (o.VisionUseOpenAI == 1)
            INT_ST_SelectComboText(page, 2208, "OpenAI");
    }
}

bool INT_ModelListReady(HWND page) {
    const HWND combo = GetDlgItem(page, IDC_ST_MODEL);
    return combo != nullptr && SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0;
}

// Posts the form's command when it has a prompt and a model list; else says why not.
void INT_Trigger(HWND page, int32_t command, const char* what, const char* done) {
    // Reads the box and not the options, so a prompt the form already held is enough.
    if (plain::Trim(INT_ST_GetCtlText(page, kIdPromptBox)).empty()) {
        MCP_Log(kLogWarn, std::string("Cannot auto-trigger SetTimer") + what + ": prompt is empty");
        return;
    }
    if (!INT_ModelListReady(page)) {
        MCP_Log(kLogWarn, std::string("Cannot auto-trigger SetTimer") + what + ": model list not ready");
        return;
    }
    MCP_Log(kLogInfo, done);
    // Posted, so this returns before the form handles the command; the word pair looks like a
    // button click on that id.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

}  // namespace

// Replaces the state of all eight boxes. "Debate, MultiVote" becomes ",debate,multivote,", which
// ticks 2137 and 2133 and clears the other six; blank text becomes ",," and clears all.
void INT_CmdLine_SetTimerIQChecks(HWND page, const std::string& text) {
    std::string list;
    for (char c : plain::Lower(plain::Trim(text))) {
        if (c != ' ')
            list += c;
    }
    // The outer commas give the first and last word the same borders as the rest, so a search
    // matches whole words only.
    list = "," + list + ",";
    const std::pair<const char*, int32_t> boxes[] = {
        {",chainofthought,", 2131}, {",selfcritique,", 2132}, {",multivote,", 2133}, {",validate,", 2134},
        {",crossresolve,", 2135},   {",ensemble,", 2136},     {",debate,", 2137},    {",betterprompt,", 2206}};
    for (const auto& [word, id] : boxes)
        INT_ST_SetCheck(page, id, list.find(word) != std::string::npos ? 1 : 0);
}

void INT_CmdLine_ApplySetTimer(HWND page, const CmdLineOptions& o) {
    if (page == nullptr)
        return;
    if (INT_Given(o.TimerName))
        INT_ST_SetCtlText(page, 2101, o.TimerName);
    if (INT_Given(o.TimerPrompt))
        INT_ST_SetCtlText(page, kIdPromptBox, o.TimerPrompt);
    else if (INT_Given(o.Prompt))
        INT_ST_SetCtlText(page, kIdPromptBox, o.Prompt);
    INT_ApplyProviderAndModels(page, o);
    INT_ApplySchedule(page, o);
    INT_ApplyIqOptions(page, o);
    PopulateVisionModelCombo(page);
    if (o.TimerCount > 1) {
        MCP_Log(kLogWarn,
                "SetTimer /COUNT is parsed, but TimerTools currently has no repeat-count field; using schedule-only "
                "settings.");
    }
    INT_ST_UpdateStatus(page);
    MCP_Log(kLogInfo, "SetTimer form populated from command-line parameters");
}

void INT_CmdLine_TriggerSetTimerSave(HWND page) {
    INT_Trigger(page, IDC_ST_SAVE, "", "Auto-triggering SetTimer save from command-line...");
}

void INT_CmdLine_TriggerSetTimerTest(HWND page) {
    INT_Trigger(page, IDC_ST_TESTNOW, " test", "Auto-triggering SetTimer Immediate Test Prompt from command-line...");
}

HWND INT_CmdLine_SetTimerForm() {
    return g_timerForm;
}

void INT_CmdLine_OpenSetTimer(const CmdLineOptions& o, HWND owner) {
    MCP_Log(kLogInfo, "Auto-opening SetTimer form...");
    INT_ST_OpenIQToolsPage(owner);
    const HWND page = SettingsHub_Window();
    g_timerForm = page;
    if (page == nullptr) {
        MCP_Log(kLogWarn, "SetTimer form did not open (window handle is zero).");
        return;
    }
    const bool ready = INT_WaitUntilReady(kSetTimerReadyWaitMs, [page] { return INT_ModelListReady(page); });
    // The form is filled even when the wait ran out; only the triggers below depend on the list.
    INT_CmdLine_ApplySetTimer(page, o);
    if (o.TestNow != 0 || o.AutoStart != 0) {
        if (!ready) {
            MCP_Log(kLogWarn, o.TestNow != 0 ? "SetTimer /TESTNOW skipped: model list not ready yet."
                                             : "SetTimer auto-trigger skipped: model list not ready yet.");
            return;
        }
        // Lets messages caused by the filling run before the trigger. INT_Trigger then checks the
        // list again, because filling in a provider refills it after the first check.
        INT_PumpFor(kSetTimerTriggerDelayMs);
        // A test request goes before AutoStart, so with both set no save is triggered from here.
        o.TestNow != 0 ? INT_CmdLine_TriggerSetTimerTest(page) : INT_CmdLine_TriggerSetTimerSave(page);
    }
}
