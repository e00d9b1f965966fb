// The IQTools page's message handler and the opening of the page in the Settings Hub. Each completion handler
// takes its worker's result out of the worker's record (which leaves the record idle) before anything is shown,
// so a job of the same kind started while a message box is open keeps its own state.
//
// State: none of its own; the workers' records belong to their modules, the page state to the page. Everything
// runs on the hub's window thread.
#include "ui/iq/st_wndproc.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_scheduler_page.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/iq/st_console.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_run.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_commands.h"
#include "ui/iq/st_timer_list.h"
#include "ui/iq/st_trace.h"
#include "ui/iq/st_voice.h"

namespace {

constexpr char kImmediateRun[] = "Immediate run";

void INT_OnTick(HWND hwnd) {
    INT_ST_RefreshTimedResult(hwnd, 0);
    INT_ST_RefreshTimedTrace();
    INT_ST_RefreshTraceView();
}

// The transcript goes below what the prompt box holds; an error is shown instead and leaves the box as it is.
void INT_OnTranscribeDone(HWND hwnd) {
    STTranscription done;
    if (!INT_ST_TakeTranscription(hwnd, done)) {
        return;  // the job belongs to another window, which takes it itself
    }
    if (!plain::Trim(done.error).empty()) {
        INT_ST_MessageBox(nullptr, done.error, "Transcribe", MB_OK | MB_ICONWARNING);
        return;
    }
    const std::string transcript = plain::Trim(done.transcript);
    if (!transcript.empty()) {
        std::string prompt = plain::Trim(INT_ST_GetCtlText(hwnd, IDC_ST_PROMPT));
        if (!prompt.empty()) {
            prompt += "\r\n";
        }
        INT_ST_SetCtlText(hwnd, IDC_ST_PROMPT, prompt + transcript);
    }
    INT_ST_UpdateStatus(hwnd);
}

void INT_OnRunDone(HWND hwnd) {
    const ST_FinishedRun run = INT_ST_TakeFinishedRun();  // the slot, its flags and the run parent are idle now
    std::string label = plain::Trim(run.runLabel);
    if (label.empty()) {
        label = kImmediateRun;
    }
    const bool hasReply = !plain::Trim(run.resultJson).empty();
    if (hasReply) {
        INT_ST_SetTraceData(label, run.resultJson);
    }
    const bool failed = INT_ST_ResultIsFailure(label, run.resultJson);
    if (failed) {
        MCP_Log(kLogError, "[SetTimer GUI] Prompt execution failed (" + label + ").");
    }
    if (hasReply) {
        INT_ST_PublishResult(hwnd, label, run.resultJson, 1, run.parentResultId, run.chainDepth);
    }
    if (hasReply) {
        INT_ST_RouteResult(hwnd, INT_ST_LastResultId);  // a failed route is tried again on the next ticks
    }
    INT_ST_UpdateStatus(hwnd);
    if (failed) {
        INT_ST_MessageBox(nullptr, "Execution failed. Details are shown in the Result Console.", "IQTools",
                          MB_OK | MB_ICONERROR);
    }
}

void INT_OnDeleteDone(HWND hwnd) {
    const ST_FinishedDelete done = INT_ST_TakeFinishedDelete();
    if (!INT_ST_ResultIsFailure("delete", done.resultJson)) {
        INT_ST_CurrentTimerId.clear();
        TimerListRefresh(hwnd);
        INT_ST_UpdateStatus(hwnd);
        return;
    }
    MCP_Log(kLogError, "[SetTimer GUI] TimerTools::ClearTimer failed for " + done.timerId + ".");
    INT_ST_UpdateStatus(hwnd);
    INT_ST_MessageBox(nullptr, "Delete failed. Check the log for details.", "IQTools - Delete", MB_OK | MB_ICONERROR);
}

}  // namespace

LRESULT INT_ST_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_TIMER:
            if (wp != kSettingsHubTimerId) {
                break;
            }
            INT_OnTick(hwnd);
            return 0;
        case WM_ST_TRANSCRIBE_DONE:
            INT_OnTranscribeDone(hwnd);
            return 0;
        case WM_ST_RUN_DONE:
            INT_OnRunDone(hwnd);
            return 0;
        case WM_ST_DELETE_DONE:
            INT_OnDeleteDone(hwnd);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Adds to what is installed already: the page's other hooks come from their own modules.
void INT_ST_InstallHubHooks() {
    SettingsHub_TimerDialogHooks hooks = SettingsHub_TimerDialog();
    hooks.wndProc = &INT_ST_WndProc;
    hooks.fallbackWindow = [] { return INT_ST_HostWindow; };
    hooks.setFallbackWindow = [](HWND window) { INT_ST_HostWindow = window; };
    SettingsHub_SetTimerDialogHooks(hooks);
    SettingsHub_SchedulerHooks page = SettingsHub_GetSchedulerHooks();
    page.refreshTimedResult = [](HWND window, bool force) { INT_ST_RefreshTimedResult(window, force ? 1 : 0); };
    page.refreshTimedTrace = [](HWND) { INT_ST_RefreshTimedTrace(); };
    page.showTraceDialog = &INT_ST_ShowTraceDialog;
    SettingsHub_SetSchedulerHooks(page);
}

void INT_ST_OpenIQToolsPage(HWND owner) {
    SettingsHub_Open(owner, kHubPageScheduler, 0, nullptr);
}
