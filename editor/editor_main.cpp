// Program main of Cindrel. Everything runs on the main thread: the mode is chosen once from the command line, then
// either the diagnostics report runs without any window or the main dialog lives until it is closed.
#include "editor/editor_main.h"

#include <windows.h>

#include <commctrl.h>

#include "core/plain_text.h"
#include "editor/editor_cred_wiring.h"
#include "editor/editor_diag.h"
#include "editor/editor_dialog.h"
#include "shell/theme.h"
#include "ui/cloud/cred_registry.h"

namespace {

// The configuration diagnostics report (tests put a counter in its place).
EditorReportFn g_reportRunner = &Diag_RunReportForMain;

}  // namespace

bool CmdLine_HasSwitch(const std::wstring& commandLine, const std::wstring& switchText) {
    const std::wstring line = L" " + plain::UpperUnicode(plain::Trim(commandLine)) + L" ";
    const std::wstring token = L" " + plain::UpperUnicode(plain::Trim(switchText)) + L" ";
    if (token.size() < 3) {
        return false;
    }
    return line.find(token) != std::wstring::npos;
}

bool Editor_IsReportMode(const std::wstring& arguments) {
    const std::wstring upper = plain::UpperUnicode(arguments);
    return CmdLine_HasSwitch(upper, L"/DIAGCFG") || CmdLine_HasSwitch(upper, L"-DIAGCFG");
}

void UI_InitCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&controls);  // without it the list is missing and every list operation does nothing
}

EditorReportFn Editor_SetReportRunner(EditorReportFn fn) {
    const EditorReportFn previous = g_reportRunner;
    g_reportRunner = fn;
    return previous;
}

int32_t Editor_Main(HINSTANCE instance, const std::wstring& arguments) {
    const bool reportMode = Editor_IsReportMode(arguments);
    UI_InitCommonControls();
    MCPV_InstallCredentialTests();  // the live tests of the report, the post-save check and the dialogs
    UI_InstallCredentialParts();    // SFTP profiles and mail bundles in the settings, the mail dialogs' save
    UI_SetCurrentConfigPath(L"");
    if (reportMode) {
        if (g_reportRunner != nullptr) {
            g_reportRunner();  // PASS or FAIL goes to the report's log; the exit code stays 0
        }
        return 0;
    }
    // The same theme words as the server's command line ("--lcars" and its siblings) choose the dark theme.
    INT_ApplyThemeFromText(arguments);
    HWND dialog = UI_CreateMainDialog(instance);
    if (dialog != nullptr) {
        UI_RunModal(dialog);
    }
    return 0;
}
