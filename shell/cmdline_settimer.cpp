// The timer form from the command line. The form's model list (control 2110) fills after the hub opens, so the
// triggers wait for it while dispatching the thread's messages; a WM_QUIT met in that wait ends it and stays queued
// for the main loop. Filling the form's fields from the options is not part of this build: a request for it is
// reported, never dropped silently.
#include "shell/cmdline_settimer.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "shell/ready_wait.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_wndproc.h"

namespace {

constexpr int32_t kIdPromptBox = 2102;

bool INT_ModelListReady(HWND page) {
    const HWND combo = GetDlgItem(page, IDC_ST_MODEL);
    return combo != nullptr && SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0;
}

// Posts the form's command when it has a prompt and a model list; else says why not.
void INT_Trigger(HWND page, int32_t command, const char* what, const char* done) {
    if (plain::Trim(INT_ST_GetCtlText(page, kIdPromptBox)).empty()) {
        MCP_Log(kLogWarn, std::string("Cannot auto-trigger SetTimer") + what + ": prompt is empty");
        return;
    }
    if (!INT_ModelListReady(page)) {
        MCP_Log(kLogWarn, std::string("Cannot auto-trigger SetTimer") + what + ": model list not ready");
        return;
    }
    MCP_Log(kLogInfo, done);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

}  // namespace

void INT_CmdLine_TriggerSetTimerSave(HWND page) {
    INT_Trigger(page, IDC_ST_SAVE, "", "Auto-triggering SetTimer save from command-line...");
}

void INT_CmdLine_TriggerSetTimerTest(HWND page) {
    INT_Trigger(page, IDC_ST_TESTNOW, " test", "Auto-triggering SetTimer Immediate Test Prompt from command-line...");
}

void INT_CmdLine_OpenSetTimer(const CmdLineOptions& o, HWND owner) {
    MCP_Log(kLogInfo, "Auto-opening SetTimer form...");
    INT_ST_OpenIQToolsPage(owner);
    const HWND page = SettingsHub_Window();
    if (page == nullptr) {
        MCP_Log(kLogWarn, "SetTimer form did not open (window handle is zero).");
        return;
    }
    const bool ready = INT_WaitUntilReady(kSetTimerReadyWaitMs, [page] { return INT_ModelListReady(page); });
    if (INT_CmdLine_HasSetTimerArgs() != 0 || !plain::Trim(o.Prompt).empty()) {
        MCP_Log(kLogWarn, "SetTimer command-line parameters are not applied in this build; the form opened as it is.");
    }
    if (o.TestNow != 0 || o.AutoStart != 0) {
        if (!ready) {
            MCP_Log(kLogWarn, o.TestNow != 0 ? "SetTimer /TESTNOW skipped: model list not ready yet."
                                             : "SetTimer auto-trigger skipped: model list not ready yet.");
            return;
        }
        INT_PumpFor(kSetTimerTriggerDelayMs);
        o.TestNow != 0 ? INT_CmdLine_TriggerSetTimerTest(page) : INT_CmdLine_TriggerSetTimerSave(page);
    }
}
