// The editor's main dialog. One instance per run, owned by the main thread: its module state (tooltip window, icon,
// background brush, busy flags) lives from UI_CreateMainDialog until WM_DESTROY. The window is a custom dialog
// class run by DefDlgProcW with UI_Command as its dialog procedure, so that IsDialogMessage gives the usual tab and
// focus handling; controls are created from one table in their fixed order and at their creation geometry.
//
// Theme: the standard theme paints the system button-face colour; the dark theme (the program-wide flag of
// shell/theme) paints the window black and colours labels, edits and the tool list from the shared palette.
#include "editor/editor_dialog.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>

#include "config/config_file.h"
#include "editor/editor_cloud_creds.h"
#include "editor/editor_config.h"
#include "editor/editor_prompts.h"
#include "editor/editor_roles.h"
#include "editor/editor_select.h"
#include "editor/editor_sftp.h"
#include "editor/editor_tools.h"
#include "shell/theme.h"

const wchar_t* const kEditorCaption = L"Cindrel v1.1.36";

namespace {

constexpr wchar_t kDialogClass[] = L"CindrelMainDialog";
constexpr wchar_t kDefaultConfigName[] = L"mcp_config.json";
constexpr int32_t kNoId = 0;
constexpr int32_t kOuterWidth = 900;
constexpr int32_t kOuterHeight = 760;
constexpr DWORD kDialogStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000: fixed size, no maximise box
constexpr DWORD kDropList = WS_TABSTOP | CBS_DROPDOWNLIST;

struct ControlDef {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* text;
    int x, y, w, h;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    DWORD exStyle;
};

// Every control in creation order, at its creation geometry.
constexpr ControlDef kControls[] = {
    {kNoId, L"STATIC", L"Log-Level:", 10, 28, 60, 14, 0, 0},
    {kEdLogLevel, L"COMBOBOX", L"", 70, 26, 95, 120, kDropList | WS_VSCROLL, 0},
    {kNoId, L"STATIC", L"Port:", 175, 28, 30, 14, 0, 0},
    {kEdPort, L"EDIT", L"", 205, 26, 50, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kNoId, L"STATIC", L"Session:", 265, 28, 50, 14, 0, 0},
    {kEdSession, L"EDIT", L"", 315, 26, 50, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kNoId, L"STATIC", L"IQ:", 375, 28, 20, 14, 0, 0},
    {kEdIqTimeout, L"EDIT", L"", 395, 26, 45, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kNoId, L"STATIC", L"IQ Max:", 445, 28, 40, 14, 0, 0},
    {kEdIqMax, L"EDIT", L"", 485, 26, 50, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kNoId, L"STATIC", L"Mode:", 545, 28, 35, 14, 0, 0},
    {kEdRegMode, L"COMBOBOX", L"", 580, 26, 95, 220, kDropList | WS_VSCROLL, 0},
    {kEdLocalOnly, L"BUTTON", L"Local only", 680, 28, 90, 18, WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kNoId, L"STATIC", L"tool_registration_categories (CSV: Category=0/1/2, ...)", 10, 58, 420, 14, 0, 0},
    {kEdCategories, L"EDIT", L"", 10, 74, 630, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kEdProfileLabel, L"STATIC", L"Profil:", 10, 98, 50, 14, 0, 0},
    {kEdProfile, L"COMBOBOX", L"", 70, 96, 150, 600, kDropList | CBS_AUTOHSCROLL | WS_VSCROLL, 0},
    {kEdProfileSave, L"BUTTON", L"Profil speichern...", 330, 96, 110, 24, WS_TABSTOP, 0},
    {kEdCloudApis, L"BUTTON", L"Cloud APIs...", 450, 96, 110, 24, WS_TABSTOP, 0},
    {kEdSftpProfiles, L"BUTTON", L"SFTP Profiles...", 570, 96, 120, 24, WS_TABSTOP, 0},
    {kNoId, L"STATIC", L"featureFlags (+4 = essential). DoubleClick/Space toggles 0/1/2; use Toggle Essential for +4.",
     10, 126, 720, 14, 0, 0},
    {kEdToolList, WC_LISTVIEWW, L"", 10, 142, 720, 280,
     WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE},
    {kEdToggle, L"BUTTON", L"Toggle", 740, 142, 100, 24, WS_TABSTOP, 0},
    {kEdToggleEssential, L"BUTTON", L"Toggle Ess", 740, 172, 100, 24, WS_TABSTOP, 0},
    {kEdAll0, L"BUTTON", L"All 0", 740, 202, 100, 24, WS_TABSTOP, 0},
    {kEdAll1, L"BUTTON", L"All 1", 740, 232, 100, 24, WS_TABSTOP, 0},
    {kEdAll2, L"BUTTON", L"All 2", 740, 262, 100, 24, WS_TABSTOP, 0},
    {kEdOpen, L"BUTTON", L"Open...", 740, 292, 100, 24, WS_TABSTOP, 0},
    {kEdSaveAs, L"BUTTON", L"Save As...", 740, 322, 100, 24, WS_TABSTOP, 0},
    {kEdReverse, L"BUTTON", L"Reverse", 740, 352, 100, 24, WS_TABSTOP, 0},
    {kEdPattern, L"BUTTON", L"Pattern...", 740, 382, 100, 24, WS_TABSTOP, 0},
    {kEdRemember, L"BUTTON", L"Remember", 740, 412, 100, 24, WS_TABSTOP, 0},
    {kEdRestore, L"BUTTON", L"Restore", 740, 442, 100, 24, WS_TABSTOP, 0},
    {kEdAdd, L"BUTTON", L"Add", 740, 472, 100, 24, WS_TABSTOP, 0},
    {kEdReset, L"BUTTON", L"Reset", 740, 530, 100, 26, WS_TABSTOP, 0},
    {kEdReload, L"BUTTON", L"Reload", 740, 560, 100, 26, WS_TABSTOP, 0},
    {kEdSave, L"BUTTON", L"SAVE", 740, 592, 100, 30, WS_TABSTOP, 0},
    {kEdClose, L"BUTTON", L"Close", 740, 626, 100, 26, WS_TABSTOP, 0},
    {kEdStatus, L"STATIC", L"", 10, 598, 830, 54, 0, 0},
};

struct TooltipDef {
    int32_t id;
    const wchar_t* text;
};

constexpr TooltipDef kTooltips[] = {
    {kEdLogLevel, L"Logging verbosity: 0=Errors only, 1=Warnings, 2=Info, 3=Debug (dropdown only)"},
    {kEdPort, L"TCP port for MCP server (default: 5555)"},
    {kEdSession, L"Session inactivity timeout in seconds"},
    {kEdIqTimeout, L"IQ timeout in seconds for intelligence/background operations"},
    {kEdIqMax, L"Maximum IQ async runtime in seconds before timeout (default: 900)"},
    {kEdRegMode, L"Tool registration behavior: 0=Dynamic, 1=Static, 2=Strict (dropdown only)"},
    {kEdLocalOnly, L"Restrict server to localhost connections only (security)"},
    {kEdCategories, L"Comma-separated tool category visibility filter (Category=0/1/2)"},
    {kEdProfile, L"Select saved configuration profile"},
    {kEdProfileSave, L"Save current settings as a named profile"},
    {kEdCloudApis, L"Configure OpenAI, Kraken and other cloud service credentials"},
    {kEdSftpProfiles, L"Configure five named SFTP server profiles and test them"},
    {kEdToolList, L"Double-click row to toggle state. Space toggles 0/1/2."},
    {kEdToggle, L"Toggle selected tool between Enabled/Disabled/AskUser"},
    {kEdToggleEssential, L"Toggle essential flag (+4) for selected tool"},
    {kEdAll0, L"Disable all non-essential tools (set to 0)"},
    {kEdAll1, L"Enable all tools (set to 1)"},
    {kEdAll2, L"Set all tools to AskUser mode (2)"},
    {kEdOpen, L"Load configuration from a different JSON file"},
    {kEdSaveAs, L"Export current configuration to a new file"},
    {kEdReverse, L"Invert all tool states (Enabled becomes Disabled and vice versa)"},
    {kEdPattern, L"Select/Deselect tools based on wildcard pattern matching"},
    {kEdRemember, L"Save current tool selection as restore point"},
    {kEdRestore, L"Restore previously saved tool selection"},
    {kEdAdd, L"Add a custom tool entry"},
    {kEdReset, L"Reset all settings to factory defaults"},
    {kEdReload, L"Reload configuration from disk (discard unsaved changes)"},
    {kEdSave, L"Save changes to current configuration file"},
    {kEdClose, L"Close editor (prompts to save if unsaved)"},
};

// The controls that a running reload or save disables, in the order they are switched.
constexpr int32_t kBusyControls[] = {
    kEdToolList,  kEdToggle,  kEdToggleEssential, kEdAll0,        kEdAll1,      kEdAll2,     kEdOpen,  kEdSaveAs,
    kEdCloudApis, kEdReverse, kEdPattern,         kEdRemember,    kEdRestore,   kEdAdd,      kEdReset, kEdReload,
    kEdSave,      kEdClose,   kEdProfile,         kEdProfileSave, kEdLocalOnly, kEdLogLevel, kEdPort,  kEdSession,
    kEdIqTimeout, kEdIqMax,   kEdCategories};

using CommandFn = void (*)(HWND hDlg);

void INT_CloseDialog(HWND hDlg) {
    DestroyWindow(hDlg);  // nothing is saved and nothing is asked
}

void INT_OpenCloudCredentials(HWND hDlg) {
    UI_ShowCloudCredentials(hDlg);
}

void INT_OpenSftpProfiles(HWND hDlg) {
    UI_SFTP_ShowProfilesDialog(hDlg);
}

template <int32_t State>
void INT_SetAll(HWND hDlg) {
    Tool_SetAllStates(State);
    UI_FillToolList(hDlg);
}

void INT_OpenConfig(HWND hDlg) {
    const std::wstring path = UI_AskOpenJsonFile(hDlg);
    if (!path.empty()) {
        UI_SetCurrentConfigPath(path);
        UI_UpdateCaption(hDlg);
        UI_ReloadAll(hDlg);
    }
}

void INT_SaveConfigAs(HWND hDlg) {
    const std::wstring path = UI_AskSaveJsonFile(hDlg, UI_FileNameOfPath(CFG_ConfigPath()));
    if (!path.empty()) {
        UI_SaveAs(hDlg, path);
    }
}

void INT_Remember(HWND hDlg) {
    UI_ToolView_RememberSelection(hDlg);
    UI_SetStatus(hDlg, L"Selection remembered.");
}

void INT_Restore(HWND hDlg) {
    UI_ToolView_RestoreSelection(hDlg, 0);
    UI_SetStatus(hDlg, L"Selection restored.");
}

void INT_Add(HWND hDlg) {
    UI_ToolView_RestoreSelection(hDlg, 1);
    UI_SetStatus(hDlg, L"Remembered selection added.");
}

struct CommandDef {
    int32_t id;
    CommandFn run;  // nullptr: the command's work is not part of this build; its button stays disabled
};

// The buttons and what each runs.
constexpr CommandDef kCommands[] = {
    {kEdToggle, &UI_ToggleSelectedState},
    {kEdToggleEssential, &UI_ToggleSelectedEssential},
    {kEdAll0, &INT_SetAll<0>},
    {kEdAll1, &INT_SetAll<1>},
    {kEdAll2, &INT_SetAll<2>},
    {kEdSave, &UI_Save},
    {kEdReload, &UI_ReloadAll},
    {kEdClose, &INT_CloseDialog},
    {kEdOpen, &INT_OpenConfig},
    {kEdSaveAs, &INT_SaveConfigAs},
    {kEdReset, &UI_LoadDefaults},
    {kEdReverse, &UI_ToolView_InvertSelection},
    {kEdPattern, &UI_ToolView_SelectByPattern},
    {kEdRemember, &INT_Remember},
    {kEdRestore, &INT_Restore},
    {kEdAdd, &INT_Add},
    {kEdProfileSave, &UI_Profiles_OnSave},
    {kEdCloudApis, &INT_OpenCloudCredentials},
    {kEdSftpProfiles, &INT_OpenSftpProfiles},
};

// Module state of the one dialog (main thread only).
struct DialogState {
    HWND tooltip = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    bool ownsBackground = false;  // the dark theme's brush is ours; the system brush is never deleted
    HBRUSH editBrush = nullptr;   // the dark theme's edit and list background
    bool reloadRunning = false;
    bool saveRunning = false;
};
DialogState g_dialog;
std::wstring g_currentConfigPath;

const CommandDef* INT_FindCommand(int32_t id) {
    for (const CommandDef& c : kCommands) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

HWND INT_CreateControl(HWND hDlg, const ControlDef& def, HFONT font) {
    HWND control = CreateWindowExW(def.exStyle, def.cls, def.text, WS_CHILD | WS_VISIBLE | def.style, def.x, def.y,
                                   def.w, def.h, hDlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const CommandDef* command = INT_FindCommand(def.id);
    if (command != nullptr && command->run == nullptr) {
        EnableWindow(control, FALSE);
    }
    return control;
}

void INT_CreateControls(HWND hDlg) {
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlDef& def : kControls) {
        INT_CreateControl(hDlg, def, font);
    }
}

void INT_SetIcon(HWND hDlg, HINSTANCE instance) {
    g_dialog.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (g_dialog.icon != nullptr) {
        SendMessageW(hDlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_dialog.icon));
        SendMessageW(hDlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_dialog.icon));
    }
}

void INT_Move(HWND hDlg, int32_t id, int x, int y, int w = -1, int h = -1) {
    HWND control = GetDlgItem(hDlg, id);
    if (control == nullptr) {
        return;
    }
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (w < 0 || h < 0) {
        flags |= SWP_NOSIZE;
    }
    SetWindowPos(control, nullptr, x, y, std::max(w, 0), std::max(h, 0), flags);
}

void INT_LayoutTopBand(HWND hDlg, int c) {
    INT_Move(hDlg, kEdLogLevel, 70, 26, 95, 120);
    INT_Move(hDlg, kEdPort, 205, 26, 50, 22);
    INT_Move(hDlg, kEdSession, 315, 26, 50, 22);
    INT_Move(hDlg, kEdIqTimeout, 395, 26, 45, 22);
    INT_Move(hDlg, kEdIqMax, 485, 26, 50, 22);
    INT_Move(hDlg, kEdRegMode, 580, 26, std::max(c - 680, 95), 120);
    INT_Move(hDlg, kEdLocalOnly, c - 80, 28);
    INT_Move(hDlg, kEdCategories, 10, 74, c, 22);
    INT_Move(hDlg, kEdProfileLabel, 10, 98);
    INT_Move(hDlg, kEdProfile, 70, 96, std::max((c - 340) / 2, 150), 220);
    INT_Move(hDlg, kEdProfileSave, c - 380, 96);
    INT_Move(hDlg, kEdCloudApis, c - 260, 96);
    INT_Move(hDlg, kEdSftpProfiles, c - 130, 96);
}

void INT_LayoutRightColumn(HWND hDlg, int r) {
    constexpr int32_t kGroups[3][5] = {{kEdToggle, kEdToggleEssential, kEdAll0, kEdAll1, kEdAll2},
                                       {kEdOpen, kEdSaveAs, 0, 0, 0},
                                       {kEdReverse, kEdPattern, kEdRemember, kEdRestore, kEdAdd}};
    int y = 142;
    int lastY = y;
    for (const auto& group : kGroups) {
        for (int32_t id : group) {
            if (id != 0) {
                INT_Move(hDlg, id, r, y, 112, 24);
                lastY = y;
                y += 30;
            }
        }
        y += 12;
    }
    const int bottom = lastY + 30 + 8 + 12;
    INT_Move(hDlg, kEdReset, r, bottom, 112, 24);
    INT_Move(hDlg, kEdReload, r, bottom + 30, 112, 24);
    INT_Move(hDlg, kEdSave, r, bottom + 60, 112, 28);
    INT_Move(hDlg, kEdClose, r, bottom + 90, 112, 24);
}

void INT_CreateBrushes() {
    if (g_dialog.background != nullptr) {
        return;
    }
    if (INT_Theme_IsLcars() != 0) {
        g_dialog.background = CreateSolidBrush(INT_Theme_WindowBackColor());
        g_dialog.ownsBackground = true;
        g_dialog.editBrush = CreateSolidBrush(INT_Theme_EditBackColor());
    } else {
        g_dialog.background = GetSysColorBrush(COLOR_BTNFACE);
        g_dialog.ownsBackground = false;
    }
}

void INT_ApplyListColours(HWND hDlg) {
    HWND list = GetDlgItem(hDlg, kEdToolList);
    if (list == nullptr || INT_Theme_IsLcars() == 0) {
        return;
    }
    ListView_SetBkColor(list, INT_Theme_PanelBackColor());
    ListView_SetTextBkColor(list, INT_Theme_PanelBackColor());
    ListView_SetTextColor(list, INT_Theme_LabelText());
}

// Phase 1: everything that needs no file, before the window is visible; the loading waits for WM_APP_INIT.
INT_PTR INT_OnInitDialog(HWND hDlg) {
    INT_CreateBrushes();
    UI_ToolView_Init(hDlg);
    INT_ApplyListColours(hDlg);
    UI_LayoutControls(hDlg);
    UI_UpdateCaption(hDlg);
    PostMessageW(hDlg, WM_APP_INIT, 0, 0);
    return 0;
}

INT_PTR INT_OnEraseBackground(HWND hDlg, HDC dc) {
    if (g_dialog.background == nullptr) {
        return 0;
    }
    RECT client{};
    GetClientRect(hDlg, &client);
    FillRect(dc, &client, g_dialog.background);
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 1);
    return 1;
}

// Dark theme only: labels and the check box on the window colour, edits and lists on the edit colour. The
// standard theme leaves every control to the system (0).
INT_PTR INT_OnControlColour(UINT message, HDC dc, HWND control) {
    if (INT_Theme_IsLcars() == 0 || g_dialog.background == nullptr) {
        return 0;
    }
    if (message == WM_CTLCOLORSTATIC) {
        const bool status = GetDlgCtrlID(control) == kEdStatus;
        SetTextColor(dc, status ? INT_Theme_StatusText() : INT_Theme_LabelText());
        SetBkColor(dc, INT_Theme_WindowBackColor());
        return reinterpret_cast<INT_PTR>(g_dialog.background);
    }
    SetTextColor(dc, INT_Theme_EditText());
    SetBkColor(dc, INT_Theme_EditBackColor());
    return reinterpret_cast<INT_PTR>(g_dialog.editBrush);
}

INT_PTR INT_OnCommand(HWND hDlg, WPARAM wParam) {
    if (UI_IsBusy()) {
        return 0;  // a reload or save is pumping messages; nothing may start meanwhile
    }
    const int32_t id = LOWORD(wParam);
    const int32_t code = HIWORD(wParam);
    if (id == kEdProfile) {
        if (code == CBN_SELCHANGE) {
            UI_Profiles_OnSelect(hDlg);
        }
        return 0;
    }
    const CommandDef* command = INT_FindCommand(id);
    if (command == nullptr || command->run == nullptr || code != BN_CLICKED) {
        return 0;
    }
    command->run(hDlg);
    return 0;
}

// Phase 2, once the window is visible.
INT_PTR INT_OnAppInit(HWND hDlg) {
    UI_LoadProfiles(hDlg);
    UI_ReloadAll(hDlg);
    UI_ToolView_FitColumns(hDlg);
    return 0;
}

// Only the tool list's notifications are answered; the custom-draw answer goes out as the message result.
INT_PTR INT_OnNotify(HWND hDlg, const NMHDR* header) {
    if (header == nullptr || header->idFrom != kEdToolList) {
        return 0;
    }
    switch (header->code) {
        case NM_DBLCLK:
        case LVN_ITEMACTIVATE:
            UI_ToggleSelectedState(hDlg);
            return 0;
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_SPACE) {
                UI_ToggleSelectedState(hDlg);
            }
            return 0;
        case NM_CUSTOMDRAW:
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT,
                              UI_ToolView_CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header))));
            return 1;
    }
    return 0;
}

void INT_OnDestroy() {
    UI_ToolView_Destroy();
    if (g_dialog.icon != nullptr) {
        DestroyIcon(g_dialog.icon);
    }
    if (g_dialog.ownsBackground && g_dialog.background != nullptr) {
        DeleteObject(g_dialog.background);
    }
    if (g_dialog.editBrush != nullptr) {
        DeleteObject(g_dialog.editBrush);
    }
    g_dialog = DialogState{};
}

bool INT_RegisterDialogClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(instance, kDialogClass, &wc)) {
        return true;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;  // DefDlgProcW keeps the dialog procedure and the message result there
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

void UI_SetCurrentConfigPath(const std::wstring& path) {
    g_currentConfigPath = path;
}

std::wstring UI_CurrentConfigPath() {
    return g_currentConfigPath;
}

std::wstring CFG_ConfigPath() {
    return MCP_ConfigIO_ResolvePath(g_currentConfigPath, kDefaultConfigName);
}

std::wstring UI_FileNameOfPath(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

void UI_UpdateCaption(HWND hDlg) {
    if (hDlg == nullptr) {
        return;
    }
    const std::wstring caption = std::wstring(kEditorCaption) + L" - " + UI_FileNameOfPath(CFG_ConfigPath());
    SetWindowTextW(hDlg, caption.c_str());
}

void UI_SetStatus(HWND hDlg, const std::wstring& text) {
    if (hDlg == nullptr) {
        return;
    }
    SetDlgItemTextW(hDlg, kEdStatus, text.c_str());
    HWND status = GetDlgItem(hDlg, kEdStatus);
    if (status != nullptr) {
        InvalidateRect(status, nullptr, TRUE);
        UpdateWindow(status);  // long operations report phases without returning to the loop
    }
}

void UI_SetReloadRunning(bool running) {
    g_dialog.reloadRunning = running;
}

void UI_SetSaveRunning(bool running) {
    g_dialog.saveRunning = running;
}

bool UI_IsReloadRunning() {
    return g_dialog.reloadRunning;
}

bool UI_IsSaveRunning() {
    return g_dialog.saveRunning;
}

bool UI_IsBusy() {
    return g_dialog.reloadRunning || g_dialog.saveRunning;
}

void UI_PumpStep(HWND hDlg) {
    MSG msg{};
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(1);
        return;
    }
    if (hDlg != nullptr && IsDialogMessageW(hDlg, &msg)) {
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void UI_SetBusy(HWND hDlg, bool busy) {
    if (hDlg == nullptr) {
        return;
    }
    for (int32_t id : kBusyControls) {
        HWND control = GetDlgItem(hDlg, id);
        const CommandDef* command = INT_FindCommand(id);
        const bool available = command == nullptr || command->run != nullptr;
        if (control != nullptr && available) {
            EnableWindow(control, busy ? FALSE : TRUE);
        }
    }
    UI_PumpStep(hDlg);
}

void UI_LayoutControls(HWND hDlg) {
    if (hDlg == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(hDlg, &client);
    const int w = client.right;
    const int h = client.bottom;
    if (w < 300 || h < 200) {
        return;  // minimised: the previous layout stays until the window is restored
    }
    const int r = std::max(w - 10 - 112, 210);
    const int c = std::max(r - 8 - 10, 200);
    INT_LayoutTopBand(hDlg, c);
    INT_Move(hDlg, kEdToolList, 10, 142, c, std::max(h - 142 - 10 - 54 - 10, 120));
    INT_LayoutRightColumn(hDlg, r);
    INT_Move(hDlg, kEdStatus, 10, h - 10 - 54, w - 20, 54);
    UI_ToolView_FitColumns(hDlg);
}

void UI_CreateTooltips(HWND hDlg) {
    if (hDlg == nullptr) {
        return;
    }
    g_dialog.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                                       0, 0, 0, hDlg, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (g_dialog.tooltip == nullptr) {
        return;
    }
    SendMessageW(g_dialog.tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
    SendMessageW(g_dialog.tooltip, TTM_SETDELAYTIME, TTDT_RESHOW, 100);
    SendMessageW(g_dialog.tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 5000);
}

void UI_AddTooltip(HWND hDlg, int32_t controlId, const wchar_t* text) {
    HWND control = hDlg != nullptr && controlId != 0 ? GetDlgItem(hDlg, controlId) : nullptr;
    if (g_dialog.tooltip == nullptr || control == nullptr) {
        return;
    }
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hDlg;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(g_dialog.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void UI_InitTooltips(HWND hDlg) {
    for (const TooltipDef& tip : kTooltips) {
        UI_AddTooltip(hDlg, tip.id, tip.text);
    }
}

HWND UI_TooltipWindow() {
    return g_dialog.tooltip;
}

INT_PTR CALLBACK UI_Command(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return INT_OnInitDialog(hDlg);
        case WM_APP_INIT:
            return INT_OnAppInit(hDlg);
        case WM_NOTIFY:
            return INT_OnNotify(hDlg, reinterpret_cast<const NMHDR*>(lParam));
        case WM_SIZE:
            UI_LayoutControls(hDlg);
            return 0;
        case WM_ERASEBKGND:
            return INT_OnEraseBackground(hDlg, reinterpret_cast<HDC>(wParam));
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return INT_OnControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_COMMAND:
            return INT_OnCommand(hDlg, wParam);
        case WM_CLOSE:
            DestroyWindow(hDlg);  // the close box ends the dialog like Close (DefDlgProcW would send IDCANCEL)
            return 1;
        case WM_DESTROY:
            INT_OnDestroy();
            return 0;
    }
    return 0;
}

HWND UI_CreateMainDialog(HINSTANCE instance) {
    if (!INT_RegisterDialogClass(instance)) {
        return nullptr;
    }
    // Integer divisions: on a screen smaller than the window the corner is negative and is left so.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2;
    HWND hDlg = CreateWindowExW(0, kDialogClass, kEditorCaption, kDialogStyle, x, y, kOuterWidth, kOuterHeight, nullptr,
                                nullptr, instance, nullptr);
    if (hDlg == nullptr) {
        return nullptr;
    }
    SetWindowLongPtrW(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&UI_Command));
    INT_SetIcon(hDlg, instance);
    INT_CreateControls(hDlg);
    UI_CreateTooltips(hDlg);
    UI_InitTooltips(hDlg);
    SendMessageW(hDlg, WM_INITDIALOG, 0, 0);
    ShowWindow(hDlg, SW_SHOW);
    UpdateWindow(hDlg);
    return hDlg;
}

void UI_RunModal(HWND dialog) {
    while (IsWindow(dialog)) {
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            break;
        }
        if (IsDialogMessageW(dialog, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
