// The calendar planner's top-level window: opening (or raising) it, its class, its window procedure, its twelve
// hotkeys and its closing. One planner per process, on the thread that opened it; nothing here locks.
// The hotkeys are held only while the planner is the active window: registered system-wide for longer, Insert,
// Delete and Ctrl+S would be taken from every other program for as long as the planner stays open.
#include "calendar/planner_window.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/cal_store.h"
#include "calendar/planner_internal.h"
#include "json/text.h"
#include "core/log.h"

HWND g_CAL_PlannerWnd = nullptr;      // the open planner, nullptr when none
int32_t g_CAL_ClassRegistered = 0;    // 1 once the class exists (for the rest of the process)
int32_t g_CAL_OwnMessageLoop = 0;     // 1 when opened without a parent: the opening call runs the loop
int32_t g_CAL_Closing = 0;            // 1 while WM_CLOSE is being handled
int32_t g_CAL_HotkeysRegistered = 0;  // 1 while the twelve hotkeys are registered

namespace {

constexpr const wchar_t* kClassName = L"CalendarToolsStandaloneWnd";
constexpr const wchar_t* kTitle = L"CalendarTools - Standalone Planner";
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
constexpr int kMinTrackWidth = 1024;
constexpr int kMinTrackHeight = 700;

struct Hotkey {
    int32_t id;
    UINT modifiers;
    UINT key;
    int32_t command;
};

const Hotkey kHotkeys[] = {
    {7201, MOD_ALT, '1', kCalViewYearly},  {7202, MOD_ALT, '2', kCalViewMonthly},
    {7203, MOD_ALT, '3', kCalViewDaily},   {7204, MOD_ALT, '4', kCalViewHourly},
    {7205, 0, VK_INSERT, kCalNew},         {7206, MOD_CONTROL, 'D', kCalDuplicate},
    {7207, 0, VK_DELETE, kCalDelete},      {7208, MOD_CONTROL, 'S', kCalSave},
    {7209, MOD_CONTROL, VK_UP, kCalUp},    {7210, MOD_CONTROL, VK_DOWN, kCalDown},
    {7211, MOD_CONTROL, VK_HOME, kCalTop}, {7212, MOD_CONTROL, VK_END, kCalBottom},
};

const Hotkey* INT_FindHotkey(int32_t id) {
    for (const Hotkey& h : kHotkeys) {
        if (h.id == id) {
            return &h;
        }
    }
    return nullptr;
}

std::string INT_Handle(const void* handle) {
    return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

// Editor fields keep their own keys: a hotkey refused while one of them has the focus is typed into it.
bool INT_IsEditorField(int32_t id) {
    return (id >= kCalTitle && id <= kCalNotes) || id == kCalMonths || id == kCalMonthDays || id == kCalWeekdays ||
           id == kCalHourStart || id == kCalHourEnd || id == kCalNavYear || id == kCalNavMonth || id == kCalNavCalendar;
}

// The planner control that holds the keyboard focus (the combo box for the edit inside it), nullptr for none.
HWND INT_FocusedControl(HWND window) {
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(window, focus)) {
        return nullptr;
    }
    while (GetParent(focus) != window && GetParent(focus) != nullptr) {
        focus = GetParent(focus);
    }
    return focus;
}

// Hands the key of a refused hotkey to the focused field as an ordinary key press.
void INT_ForwardKey(HWND window, const Hotkey& hotkey) {
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(window, focus)) {
        return;
    }
    const UINT scan = MapVirtualKeyW(hotkey.key, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    SendMessageW(focus, WM_KEYDOWN, hotkey.key, down);
    SendMessageW(focus, WM_KEYUP, hotkey.key, down | (static_cast<LPARAM>(3) << 30));
}

void INT_OnCreate(HWND window) {
    calplanner::CreateControls(window);
    CAL_RefreshLevelHeader(window);
    CAL_ApplyRuleDefaults(window, "monthly");
    CAL_RefreshAll(window);
    CAL_Relayout(window);
    SetFocus(GetDlgItem(window, kCalEventList));
}

void INT_OnCommand(HWND window, int32_t id, int32_t code) {
    if (id == kCalEventList) {
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            calplanner::ActivateCommand(window, kCalEventList);
        }
    } else if (id == kCalRule) {
        if (code == CBN_SELCHANGE) {
            CAL_ApplyRuleDefaults(window, CAL_Trim(CAL_ComboText(window, kCalRule)));
            CAL_RefreshPreview(window);
            CAL_Relayout(window);
        }
    } else if (id == kCalNavYear || id == kCalNavMonth) {
        if (code == CBN_SELCHANGE) {
            CAL_OnNavigatorChange(window);
        }
    } else if (code == 0 || code == 5) {  // click, menu or accelerator; double click
        calplanner::ActivateCommand(window, id);
    }
}

void INT_OnHotkey(HWND window, int32_t hotkeyId) {
    const Hotkey* hotkey = INT_FindHotkey(hotkeyId);
    if (hotkey == nullptr) {
        return;
    }
    if (CAL_HotkeyAllowed(window, hotkeyId) == 1) {
        calplanner::ActivateCommand(window, hotkey->command);
    } else {
        INT_ForwardKey(window, *hotkey);
    }
}

void INT_OnActivate(HWND window, bool active) {
    if (active) {
        CAL_RegisterHotkeys(window);
    } else {
        CAL_UnregisterHotkeys(window);
    }
}

// Unsaved changes are settled first (saved, discarded or kept with the window open). A close that arrives while
// that question is open is ignored: it must not destroy the window under the question.
void INT_OnClose(HWND window) {
    if (g_CAL_Closing != 0) {
        return;
    }
    g_CAL_Closing = 1;
    if (CAL_SettleUnsavedChanges(window, L"closing") == 0) {
        g_CAL_Closing = 0;
        return;
    }
    CAL_UnregisterHotkeys(window);
    if (IsWindow(window)) {
        DestroyWindow(window);
    }
}

void INT_OnDestroy(HWND window) {
    CAL_UnregisterHotkeys(window);
    CAL_DeleteFonts();
    if (g_CAL_PlannerWnd == window || !IsWindow(g_CAL_PlannerWnd)) {
        g_CAL_PlannerWnd = nullptr;
    }
    g_CAL_Closing = 0;
    if (g_CAL_OwnMessageLoop == 1) {
        g_CAL_OwnMessageLoop = 0;
        PostQuitMessage(0);
    }
}

LRESULT INT_Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            INT_OnCreate(window);
            return 0;
        case WM_SIZE:
            CAL_Relayout(window);
            return 0;
        case WM_GETMINMAXINFO: {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = kMinTrackWidth;
            info->ptMinTrackSize.y = kMinTrackHeight;
            return 0;
        }
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header != nullptr && header->idFrom == kCalNavCalendar && header->code == MCN_SELCHANGE &&
                g_CAL_NavigatorSyncing == 0) {
                CAL_SetFocusDate(window, CAL_NavigatorDate(window));
            }
            return 0;
        }
        case WM_COMMAND:
            INT_OnCommand(window, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_HOTKEY:
            INT_OnHotkey(window, static_cast<int32_t>(wParam));
            return 0;
        case WM_ACTIVATE:
            INT_OnActivate(window, LOWORD(wParam) != WA_INACTIVE);
            return DefWindowProcW(window, message, wParam, lParam);  // it gives the window the keyboard focus
        case WM_CLOSE:
            INT_OnClose(window);
            return 0;
        case WM_DESTROY:
            INT_OnDestroy(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool INT_RegisterClass() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    MCP_Log(kLogDebug, std::wstring(L"[CalendarTools] Registering window class ") + kClassName);
    MCP_Log(kLogDebug, "[CalendarTools] Register class payload hInstance=" + INT_Handle(module) +
                           " proc=" + INT_Handle(reinterpret_cast<const void*>(&calplanner::WndProc)) +
                           " brush=" + std::to_string(COLOR_BTNFACE + 1));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &calplanner::WndProc;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClassName;
    const ATOM atom = RegisterClassExW(&wc);
    const DWORD err = GetLastError();
    MCP_Log(kLogDebug, "[CalendarTools] RegisterClassEx result=" + std::to_string(atom) +
                           " err=" + std::to_string(atom == 0 ? err : 0));
    if (atom == 0 && err != ERROR_CLASS_ALREADY_EXISTS) {
        MCP_Log(kLogError, std::wstring(L"[CalendarTools] RegisterClassEx failed for ") + kClassName + L", err=" +
                               std::to_wstring(err));
        return false;
    }
    g_CAL_ClassRegistered = 1;
    MCP_Log(kLogDebug, "[CalendarTools] Class registered (g_CAL_ClassRegistered=1)");
    return true;
}

void INT_LoadModel() {
    const std::string path = CAL_DefaultStorePath();
    MCP_Log(kLogDebug, "[CalendarTools] Reinitializing in-memory state");
    CAL_InitStore();
    if (GetFileAttributesW(W_JSON_AcpToWString(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        MCP_Log(kLogDebug, "[CalendarTools] Loading store file " + path);
        if (CAL_LoadStore(path) == 0) {
            MCP_Log(kLogWarn, "[CalendarTools] Store load failed or empty; adding default monthly event");
            CAL_AddEvent("monthly");
        }
    } else {
        MCP_Log(kLogDebug, "[CalendarTools] No store file found at " + path + "; adding default monthly event");
        CAL_AddEvent("monthly");
    }
}

// Steps of the opening; `step` tells the failure log where an unexpected failure happened.
void INT_Open(HWND parent, int32_t& step) {
    step = 1;
    g_CAL_Closing = 0;
    g_CAL_HotkeysRegistered = 0;
    g_CAL_OwnMessageLoop = parent == nullptr ? 1 : 0;
    static bool dateClassesReady = false;
    if (!dateClassesReady) {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_DATE_CLASSES};
        InitCommonControlsEx(&icc);
        dateClassesReady = true;
    }
    step = 2;
    MCP_Log(kLogInfo, "[CalendarTools] Opening standalone planner. parent=" + INT_Handle(parent) +
                          " existing=" + INT_Handle(g_CAL_PlannerWnd) + " store=" + CAL_DefaultStorePath());
    step = 3;
    if (g_CAL_PlannerWnd != nullptr) {
        if (IsWindow(g_CAL_PlannerWnd)) {
            MCP_Log(kLogDebug, "[CalendarTools] Existing window found, raising handle=" + INT_Handle(g_CAL_PlannerWnd));
            ShowWindow(g_CAL_PlannerWnd, SW_SHOWNORMAL);
            UpdateWindow(g_CAL_PlannerWnd);
            SetForegroundWindow(g_CAL_PlannerWnd);
            return;
        }
        MCP_Log(kLogWarn, "[CalendarTools] Stored window handle no longer valid. Clearing cached handle " +
                              INT_Handle(g_CAL_PlannerWnd));
        g_CAL_PlannerWnd = nullptr;
    }
    step = 4;
    INT_LoadModel();
    step = 6;
    g_CAL_LayoutPass = 0;
    step = 7;
    if (g_CAL_ClassRegistered == 0 && !INT_RegisterClass()) {
        return;
    }
    step = 8;
    HINSTANCE module = GetModuleHandleW(nullptr);
    MCP_Log(kLogDebug, "[CalendarTools] Creating standalone dialog window");
    HWND window =
        CreateWindowExW(0, kClassName, kTitle, kWindowStyle, 100, 100, 1240, 912, parent, nullptr, module, nullptr);
    const DWORD err = GetLastError();
    MCP_Log(kLogDebug, "[CalendarTools] CreateWindowEx returned handle=" + INT_Handle(window));
    step = 9;
    if (window == nullptr) {
        MCP_Log(kLogError, "[CalendarTools] CreateWindowEx failed err=" + std::to_string(err));
        MCP_Log(kLogError, std::wstring(L"[CalendarTools] CreateWindowEx payload hParent=") +
                               std::to_wstring(reinterpret_cast<uintptr_t>(parent)) + L" hInst=" +
                               std::to_wstring(reinterpret_cast<uintptr_t>(module)) + L" style=" +
                               std::to_wstring(kWindowStyle) + L" class=" + kClassName);
        MCP_Log(kLogError, "[CalendarTools] CreateWindowEx failed -> aborting standalone creation");
        g_CAL_OwnMessageLoop = 0;
        return;
    }
    step = 10;
    g_CAL_PlannerWnd = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MCP_Log(kLogInfo, "[CalendarTools] Window created handle=" + INT_Handle(window));
    MCP_Log(kLogInfo, "[CalendarTools] CalendarTools_ShowStandalone returning");
    step = 11;
    if (g_CAL_OwnMessageLoop == 1) {
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MCP_Log(kLogInfo, "[CalendarTools] Message loop ended");
    }
}

}  // namespace

namespace calplanner {

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return INT_Dispatch(window, message, wParam, lParam);
    } catch (const std::exception&) {
        MCP_Log(kLogError, "[CalendarTools] WndProc error: msg=" + std::to_string(message) +
                               " err=" + std::to_string(GetLastError()) + " line=" + std::to_string(__LINE__));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace calplanner

void CalendarTools_ShowStandalone(HWND parent) {
    int32_t step = 0;
    try {
        INT_Open(parent, step);
    } catch (const std::exception&) {
        MCP_Log(kLogError, "[CalendarTools] ShowStandalone failed err=" + std::to_string(GetLastError()) +
                               " at ERL=" + std::to_string(step));
        MCP_Log(kLogError, "[CalendarTools] ShowStandalone error path end");
    }
}

HWND CAL_PlannerWindow() {
    return g_CAL_PlannerWnd;
}

void CAL_RegisterHotkeys(HWND window) {
    if (g_CAL_HotkeysRegistered != 0) {
        return;
    }
    for (const Hotkey& h : kHotkeys) {
        if (!RegisterHotKey(window, h.id, h.modifiers, h.key)) {
            MCP_Log(kLogWarn, "[CalendarTools] RegisterHotKey failed id=" + std::to_string(h.id) +
                                  " err=" + std::to_string(GetLastError()));
        }
    }
    g_CAL_HotkeysRegistered = 1;
}

void CAL_UnregisterHotkeys(HWND window) {
    if (g_CAL_HotkeysRegistered == 0) {
        return;
    }
    for (const Hotkey& h : kHotkeys) {
        UnregisterHotKey(window, h.id);
    }
    g_CAL_HotkeysRegistered = 0;
}

int32_t CAL_HotkeyAllowed(HWND window, int32_t hotkeyId) {
    if ((hotkeyId >= 7201 && hotkeyId <= 7204) || hotkeyId == 7208) {
        return 1;
    }
    HWND focus = INT_FocusedControl(window);
    if (focus == nullptr) {
        return 1;
    }
    return INT_IsEditorField(GetDlgCtrlID(focus)) ? 0 : 1;
}
