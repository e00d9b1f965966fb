// The main window: creation, its procedure, the commands, the shutdown path, the 250 ms maintenance tick and the
// log pane.
//
// One main window per process. The listener thread creates it and dispatches its messages, so all of this runs on
// that thread; other threads only post messages to it. The state (INT_MainWindowState) is touched on that thread
// only; g_boxFn, the modal-box seam, is set by tests before any window exists.
#include "shell/main_window.h"

#include <windows.h>

#include <commctrl.h>
#include <winsock2.h>

#include <atomic>
#include <string>
#include <vector>

#include "ai/local/lms_registration.h"
#include "calendar/planner_window.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "script/jobs.h"
#include "server/activity.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"
#include "server/sessions.h"
#include "shell/client_workers.h"
#include "shell/main_window_internal.h"
#include "shell/reg_filters.h"
#include "shell/theme.h"
#include "timers/timer_runner.h"
#include "tools/system/memory_store.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/venues/hub_window.h"
#include "ui/arena/arena_window.h"
#include "ui/chat/chat_window.h"
#include "ui/cloud/cloud_settings.h"
#include "ui/iq/iq_progress.h"
#include "ui/iq/st_wndproc.h"

namespace {

MainWindowState g_state;
std::atomic<ShellMessageBoxFn> g_boxFn{nullptr};

constexpr int kMainWidth = 980;
constexpr int kMainHeight = 780;
constexpr int kMascotBitmapId = 5002;
constexpr int kIconId = 5001;
constexpr int kLogPaneId = 0;

// A button of the main window: its control id and caption.
struct ButtonDef {
    int32_t id;
    const wchar_t* text;
};

static_assert(kIdInstallLmStudio == kLMStudioButtonId, "the LM Studio registration finds its button by this id");
static_assert(kMsgLearningDone == WM_KT_LEARNING_DONE, "the learning worker posts its done message by this number");

const ButtonDef kButtonsBeforeCombo[] = {
    {kIdMinimize, L"&Minimize"},
};

const ButtonDef kButtonsAfterCombo[] = {
    {kIdInstallLmStudio, L"Install to &LM Studio"},
    {kIdThemeToggle, nullptr},  // caption names the other theme
    {kIdScheduler, L"&Scheduler"},
    {kIdToolAccess, L"Tool &Access"},
    {kIdDialogArena, L"Dialog Arena"},
    {kIdSettings, L"&Settings"},
    {kIdTaskMonitor, L"Task &Monitor"},
    {kIdTradingHub, L"&Trading Hub"},
    {kIdProviderModel, L"&Provider + Model"},
    {kIdCalendar, L"&Calendar"},
    {kIdChat, L"C&hat"},
    {kIdMascot, L""},
    {kIdShutdown, L"&Shutdown"},
};

std::wstring INT_ClassName() {
    // Upper-case hexadecimal without leading zeros.
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    DWORD id = GetCurrentThreadId();
    std::wstring hex;
    do {
        hex.insert(hex.begin(), kDigits[id & 0xF]);
        id >>= 4;
    } while (id != 0);
    return L"Kestrane_LogWindow_" + hex;
}

// Heights are cell heights (positive). The "Segoe UI" fonts are swiss and variable-pitch, the others leave pitch
// and family to the face.
HFONT INT_MakeFont(int height, int weight, const wchar_t* face, DWORD pitchAndFamily) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily, face);
}

// The first of the faces that can be created, else `fallback`.
HFONT INT_MakeFixedFont(std::initializer_list<const wchar_t*> faces, HFONT fallback) {
    for (const wchar_t* face : faces) {
        if (HFONT font = INT_MakeFont(22, FW_BOLD, face, 0)) {
            return font;
        }
    }
    return fallback;
}

HWND INT_AddControl(HWND parent,
                    const wchar_t* cls,
                    const wchar_t* text,
                    DWORD style,
                    DWORD exStyle,
                    int32_t id,
                    HFONT font) {
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr && font != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
}

void INT_AddButton(HWND hwnd, const ButtonDef& def) {
    const wchar_t* text = def.text;
    if (def.id == kIdThemeToggle) {
        text = INT_Theme_IsLcars() != 0 ? L"Switch to Standard" : L"Switch to LCARS";
    }
    HFONT font = def.id == kIdThemeToggle ? g_state.normalFont : g_state.boldFont;
    HWND button = INT_AddControl(hwnd, L"BUTTON", text, WS_TABSTOP | BS_OWNERDRAW, 0, def.id, font);
    if (button != nullptr && def.id == kIdMascot) {
        INT_LoadMascotBitmap(hwnd, button);
    }
}

// Creates every control in its fixed order. False when a required control is missing.
bool INT_CreateControls(HWND hwnd) {
    for (const ButtonDef& def : kButtonsBeforeCombo) {
        INT_AddButton(hwnd, def);
    }
    INT_AddControl(hwnd, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, kIdLogLevel,
                   g_state.normalFont);
    for (const ButtonDef& def : kButtonsAfterCombo) {
        INT_AddButton(hwnd, def);
    }
    INT_FillLogLevelCombo(hwnd);
    g_state.logPane = INT_AddControl(hwnd, L"EDIT", L"", WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                                     WS_EX_CLIENTEDGE, kLogPaneId, g_state.normalFont);
    if (g_state.logPane != nullptr) {
        SendMessageW(g_state.logPane, EM_SETLIMITTEXT, kLogPaneTextLimit, 0);
    }
    HWND panel = INT_AddControl(hwnd, L"EDIT", L"No tool running",
                                WS_VSCROLL | ES_CENTER | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, WS_EX_CLIENTEDGE,
                                kIdRunningPanel, nullptr);
    if (panel != nullptr) {
        SendMessageW(panel, EM_SETLIMITTEXT, kRunningPanelTextLimit, 0);
    }
    g_state.panelFont = INT_MakeFixedFont({L"Consolas", L"Courier New"}, g_state.normalFont);
    if (panel != nullptr) {
        SendMessageW(panel, WM_SETFONT, reinterpret_cast<WPARAM>(g_state.panelFont), FALSE);
    }
    const std::string status = "Listening on Port  " + std::to_string(MCP_ServerPort.load());
    HWND statusBar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, status.c_str(), hwnd, kIdStatusBar);
    if (statusBar != nullptr) {
        SendMessageW(statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(g_state.normalFont), FALSE);
    }
    g_state.clockFont = INT_MakeFixedFont({L"Consolas"}, g_state.normalFont);
    HWND clock = INT_AddControl(hwnd, L"STATIC", L"Initializing date/time...", SS_CENTER | SS_CENTERIMAGE, 0,
                                kIdClockLine, g_state.clockFont);
    HWND time = INT_AddControl(hwnd, L"STATIC", L"Time:--:--:--", SS_CENTER | SS_CENTERIMAGE, 0, kIdTimeLabel,
                               g_state.clockFont);
    HWND payload = INT_AddControl(hwnd, L"STATIC", L"Reg payload: -", SS_RIGHT, 0, kIdPayloadLabel, g_state.normalFont);
    HWND nextAlert = INT_AddControl(hwnd, L"STATIC", L"Next alert: -", 0, 0, kIdNextAlert, g_state.normalFont);
    HWND aiRoute =
        INT_AddControl(hwnd, L"STATIC", L"AI route: choose provider + model", 0, 0, kIdAiRoute, g_state.normalFont);
    if (g_state.clockEnabled == 0) {
        ShowWindow(clock, SW_HIDE);
        ShowWindow(time, SW_HIDE);
    }
    INT_LMStudio_InitButtonState(hwnd);
    return g_state.logPane != nullptr && statusBar != nullptr && panel != nullptr && clock != nullptr &&
           time != nullptr && payload != nullptr && nextAlert != nullptr && aiRoute != nullptr;
}

// Centred in the work area (the screen when the work area has no width or height).
void INT_CentredPosition(int& left, int& top) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    left = workWidth > 0 ? work.left + (workWidth - kMainWidth) / 2 : (GetSystemMetrics(SM_CXSCREEN) - kMainWidth) / 2;
    top =
        workHeight > 0 ? work.top + (workHeight - kMainHeight) / 2 : (GetSystemMetrics(SM_CYSCREEN) - kMainHeight) / 2;
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
}

void INT_ResetState() {
    g_state.closing = 0;
    g_state.tick = 0;
    for (std::atomic<int32_t>& flag : g_state.refresh) {
        flag = 1;
    }
    g_state.lastKey.clear();
    g_state.lastLength = 0;
    g_state.cachedPayload.clear();
    g_state.cachedNextAlert.clear();
    g_state.cachedClock.clear();
    g_state.cachedAiRoute.clear();
    g_state.cachedPanel.clear();
    g_state.runningPanel = nullptr;
    g_state.aiRoute = AiRouteRecord{};
}

void INT_DeleteFonts() {
    HFONT normal = g_state.normalFont;
    for (HFONT* font : {&g_state.boldFont, &g_state.panelFont, &g_state.clockFont}) {
        if (*font != nullptr && *font != normal) {
            DeleteObject(*font);
        }
        *font = nullptr;
    }
    if (normal != nullptr) {
        DeleteObject(normal);
    }
    g_state.normalFont = nullptr;
}

// --- shutdown path

void INT_ShowAboutBox() {
    INT_ShellMessageBox(nullptr, INT_BuildAboutText(INT_RegistrationModeText()), L"About Kestrane",
                        MB_OK | MB_ICONINFORMATION);
}

int32_t INT_LogWindowOnClose() {
    const int answer = INT_ShellMessageBox(nullptr, L"Do you really want to shut down the MCP Server and the Robot?",
                                           L"Confirm Shutdown", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
        // The listener thread answers with WM_USER + 101, which runs AppCleanup.
        MCP_PostSignal("FORCE_END", std::string(), nullptr);
    }
    return 1;
}

int32_t INT_LogWindowOnDestroy(HWND hwnd) {
    g_state.closing = 1;
    KillTimer(hwnd, kMainTickTimerId);
    if (g_state.clockEnabled != 0) {
        KillTimer(hwnd, kClockTimerId);
    }
    MCP_Log_SetWindowSink(nullptr);
    LMChat_Cleanup();  // the chat window is owned by this one and goes first
    IQProgress_Cleanup();
    INT_DeleteFonts();
    if (g_state.mascot != nullptr) {
        DeleteObject(g_state.mascot);
        g_state.mascot = nullptr;
    }
    INT_Theme_DeleteBrushes();
    PostQuitMessage(0);
    return 1;
}

// The 250 ms maintenance tick.
void INT_MainTick(HWND hwnd) {
    ++g_state.tick;
    INT_ReapClientWorkers(0);
    INT_AcceptMissedConnections();
    HWND owner = MCP_GetOwnerWindowHandle();
    if (MCP_GetForceEnd() != 0 && owner != nullptr && !IsWindow(owner)) {
        MCP_SignalEnd();
        return;
    }
    MCP_Log_FlushToWindow();
    if (g_state.refresh[0] != 0) {
        INT_RefreshRunningPanel();
    }
    if (g_state.refresh[1] != 0) {
        INT_UpdateRegPayloadLabel();
    }
    if (g_state.refresh[2] != 0) {
        INT_UpdateNextAlertLabel();
    }
    if (g_state.refresh[3] != 0) {
        INT_InvalidateLogWindow(hwnd);
        g_state.refresh[3] = 0;
    }
    if (g_state.tick % 20 == 0) {
        Halvermoor_CleanupCompleted();
        MCP_Session_PruneExpired();
        MCP_CleanupExpiredJobs();  // every 5 seconds: finished script jobs past their retention
    }
    if (g_state.tick % 40 == 0) {
        MemoryMaintenance();  // every 10 seconds: entries whose owner ended or whose time ran out
    }
    IQProgress_AutoOpen(hwnd);  // the monitor comes back within a tick while an IQ task is active
    if (g_state.tick % 4 == 0) {
        TT_SchedulerTick();  // once a second: due timers fire on threads of their own
    }
}

int32_t INT_LogWindowOnTimer(HWND hwnd, WPARAM id) {
    if (id == kMainTickTimerId) {
        INT_MainTick(hwnd);
    } else if (id == kClockTimerId && g_state.clockEnabled != 0) {
        INT_UpdateClockLabel();
    }
    return 1;
}

// An open chat window is destroyed at once, without its close request: a running task is not waited for. A chat
// window that the command line opened belongs to the program main's thread, and DestroyWindow refuses a window of
// another thread: that one is asked to close instead.
void INT_ToggleChatWindow(HWND hwnd) {
    const HWND chat = LMChat_GetWindow();
    if (LMChat_IsOpen() != 0 && GetWindowThreadProcessId(chat, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(chat);
    } else if (LMChat_IsOpen() != 0) {
        PostMessageW(chat, WM_CLOSE, 0, 0);
    } else {
        LMChat_OpenWindow(hwnd);
    }
}

int32_t INT_LogWindowOnCommand(HWND hwnd, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case kIdMinimize:
            MCP_PostSignal("HIDE_WINDOW", std::string(), nullptr);
            break;
        case kIdLogLevel:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                MCP_SetLogLevel(INT_LogLevelFromCombo(hwnd));
            }
            break;
        case kIdInstallLmStudio:
            INT_LMStudio_ToggleRegistration(hwnd);
            break;
        case kIdThemeToggle:
            INT_ToggleTheme(hwnd);
            break;
        case kIdToolAccess:
            INT_ShowRegFiltersDialog(hwnd);
            break;
        case kIdSettings:
            MCP_Log(kLogInfo, "Main GUI: opening Cloud/OpenAI settings from main command panel.");
            CSet_ShowCloudSettings(hwnd);
            break;
        case kIdCalendar:
            CalendarTools_ShowStandalone(hwnd);
            break;
        case kIdTradingHub:
            TradingHub_Open(hwnd);
            break;
        case kIdProviderModel:
            MCP_Log(kLogInfo, "Main GUI: opening Provider + Models dialog from main command panel. hwnd=" +
                                  std::to_string(reinterpret_cast<uintptr_t>(hwnd)));
            INT_KT_ShowProviderDialog(hwnd);
            break;
        case kIdChat:
            INT_ToggleChatWindow(hwnd);
            break;
        case kIdTaskMonitor:
            IQProgress_Open(hwnd);
            break;
        case kIdScheduler:
            INT_ST_OpenIQToolsPage(hwnd);
            break;
        case kIdDialogArena:
            ShowDialogForm(hwnd);
            break;
        case kIdMascot:
            INT_ShowAboutBox();
            break;
        case kIdShutdown:
            INT_LogWindowOnClose();
            break;
        default:
            break;
    }
    return 1;
}

// Result of a handled message, 0 for "not handled" (then DefWindowProc runs).
LRESULT INT_LogWindowOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kMsgAppCleanup:
            return AppCleanup(hwnd);
        case WM_CLOSE:
            return INT_LogWindowOnClose();
        case WM_DESTROY:
            return INT_LogWindowOnDestroy(hwnd);
        case WM_TIMER:
            return INT_LogWindowOnTimer(hwnd, wParam);
        case WM_SIZE:
            return INT_LogWindowLayout(hwnd, lParam);
        case WM_ERASEBKGND:
            return INT_LogWindowEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_DRAWITEM:
            return INT_LogWindowDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            return INT_LogWindowControlColors(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORBTN:
            return INT_LogWindowButtonColors(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case kMsgRefreshRunningPanel:
        case kMsgRefreshPayloadLabel:
        case kMsgRefreshNextAlert:
        case kMsgRepaintHeader:
            if (g_state.closing == 0) {
                g_state.refresh[message - kMsgRefreshRunningPanel] = 1;
            }
            return 1;
        case WM_COMMAND:
            return INT_LogWindowOnCommand(hwnd, wParam);
        case kMsgLearningDone:
            if (g_state.closing == 0) {
                KT_Learning_HandleWorkerDone(hwnd);
            }
            return 1;
        case kMsgMcpListenerEvent:
            return INT_AcceptPendingConnections(MCP_GetMcpListenerHandle(), ListenerKind::Mcp,
                                                WSAGETSELECTEVENT(lParam));
        case kMsgApiListenerEvent:
            return INT_AcceptPendingConnections(MCP_GetApiListenerHandle(), ListenerKind::Api,
                                                WSAGETSELECTEVENT(lParam));
        default:
            return 0;
    }
}

// The thread that starts Wine's desktop; set once by the main thread before other threads run, closed by it at the
// end of the run (INT_EndDesktopStart). Every thread that needs the desktop waits on it.
std::atomic<HANDLE> g_desktopStart{nullptr};

void INT_StartDesktop() {
    GetDesktopWindow();
}
std::atomic<DesktopStartFn> g_desktopStartFn{&INT_StartDesktop};  // seam: what the desktop thread runs

DWORD WINAPI INT_DesktopStartThread(LPVOID) {
    g_desktopStartFn.load()();
    return 0;
}

// How often the open listeners are asked while the desktop starts, in case the platform lost an accept event.
constexpr DWORD kDesktopAcceptPollMs = 50;

// Registers (or, with nullptr, unregisters) both open listeners for accept events on `accepted`.
void INT_SelectAcceptEvents(WSAEVENT accepted) {
    const long events = accepted != nullptr ? FD_ACCEPT : 0;
    for (const HTP_ConnHandle listener : {MCP_GetMcpListenerHandle(), MCP_GetApiListenerHandle()}) {
        if (listener != 0 && listener != static_cast<HTP_ConnHandle>(INVALID_SOCKET)) {
            WSAEventSelect(static_cast<SOCKET>(listener), accepted, events);
        }
    }
}

}  // namespace

void INT_SetDesktopStartFn(DesktopStartFn fn) {
    g_desktopStartFn.store(fn != nullptr ? fn : &INT_StartDesktop);
}

void INT_StartDesktopEarly() {
    if (g_desktopStart.load() == nullptr) {
        g_desktopStart.store(CreateThread(nullptr, 0, &INT_DesktopStartThread, nullptr, 0, nullptr));
    }
}

void INT_AwaitDesktop() {
    const HANDLE thread = g_desktopStart.load();
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
    }
}

void INT_AwaitDesktopServing() {
    const HANDLE thread = g_desktopStart.load();
    if (thread == nullptr) {
        return;
    }
    const WSAEVENT accepted = WSACreateEvent();
    if (accepted == WSA_INVALID_EVENT) {
        WaitForSingleObject(thread, INFINITE);
        return;
    }
    // Event selection also puts the listeners into non-blocking mode, so taking the queue never waits.
    INT_SelectAcceptEvents(accepted);
    const HANDLE waits[2] = {thread, accepted};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kDesktopAcceptPollMs);
        if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_TIMEOUT) {
            break;  // the desktop is up (or the wait failed, and the window will show whether it is)
        }
        WSAResetEvent(accepted);
        INT_AcceptMissedConnections();
    }
    INT_SelectAcceptEvents(nullptr);
    WSACloseEvent(accepted);
}

void INT_EndDesktopStart() {
    const HANDLE thread = g_desktopStart.exchange(nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

// The platform can lose an accept notification under load, after which the listener would never be told again;
// connections still waiting are taken on every tick, so a lost notification delays a client by one tick at most.
void INT_AcceptMissedConnections() {
    const HTP_ConnHandle mcp = MCP_GetMcpListenerHandle();
    if (mcp != 0 && mcp != static_cast<HTP_ConnHandle>(INVALID_SOCKET)) {
        INT_AcceptPendingConnections(mcp, ListenerKind::Mcp, FD_ACCEPT);
    }
    const HTP_ConnHandle api = MCP_GetApiListenerHandle();
    if (api != 0 && api != static_cast<HTP_ConnHandle>(INVALID_SOCKET)) {
        INT_AcceptPendingConnections(api, ListenerKind::Api, FD_ACCEPT);
    }
}

MainWindowState& INT_MainWindowState() {
    return g_state;
}

HWND INT_GetMainWindow() {
    return g_state.hwnd;
}

HFONT INT_GetGuiFont() {
    return g_state.normalFont;
}

void INT_SetShellMessageBox(ShellMessageBoxFn fn) {
    g_boxFn.store(fn);
}

int INT_ShellMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    ShellMessageBoxFn fn = g_boxFn.load();
    if (fn != nullptr) {
        return fn(owner, text, caption, style);
    }
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

HWND INT_CreateWindow() {
    static const INITCOMMONCONTROLSEX kCommonControls = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&kCommonControls);
    g_state.normalFont = INT_MakeFont(14, FW_NORMAL, L"Segoe UI", VARIABLE_PITCH | FF_SWISS);
    g_state.boldFont = INT_MakeFont(16, FW_BOLD, L"Segoe UI", VARIABLE_PITCH | FF_SWISS);
    if (g_state.boldFont == nullptr) {
        g_state.boldFont = g_state.normalFont;
    }
    INT_Theme_CreateBrushes();
    g_state.clockEnabled = MCP_GuiShowClock.load() != 0 ? 1 : 0;

    const std::wstring className = INT_ClassName();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = INT_LogWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    HBRUSH windowBrush = INT_Theme_Brush(ThemeBrush::Window);
    wc.hbrBackground = windowBrush != nullptr ? windowBrush : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className.c_str();
    if (RegisterClassExW(&wc) == 0) {
        const DWORD err = GetLastError();
        if (err != ERROR_CLASS_ALREADY_EXISTS) {
            MCP_Log(kLogError, "INT_CreateWindow: FATAL - RegisterClassEx failed:  " + std::to_string(err));
            INT_DeleteFonts();
            return nullptr;
        }
    }
    int left = 0;
    int top = 0;
    INT_CentredPosition(left, top);
    const std::wstring title = plain::AnsiToWide(kMainWindowTitle);
    HWND hwnd = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top,
                                kMainWidth, kMainHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "INT_CreateWindow: FATAL - CreateWindowEx failed:  " + std::to_string(err));
        INT_DeleteFonts();
        return nullptr;
    }
    g_state.hwnd = hwnd;
    HANDLE icon =
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE);
    if (icon != nullptr) {
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    if (!INT_CreateControls(hwnd)) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "INT_CreateWindow: FATAL - Failed to create child controls:  " + std::to_string(err));
        DestroyWindow(hwnd);
        g_state.hwnd = nullptr;
        return nullptr;
    }
    INT_ResetState();
    LMChat_InitModule();
    SetTimer(hwnd, kMainTickTimerId, kMainTickMs, nullptr);
    if (g_state.clockEnabled != 0) {
        SetTimer(hwnd, kClockTimerId, kClockTickMs, nullptr);
        INT_UpdateClockLabel();
    }
    INT_UpdateRegPayloadLabel();
    INT_UpdateNextAlertLabel();
    INT_RequestMascotRepaint(hwnd);
    MCP_Log_SetWindowSink(&INT_LogWindowAppend);
    MCP_SetRunningPanelRefresher(&INT_RequestRunningPanelRefresh);
    g_state.published = hwnd;
    return hwnd;
}

LRESULT CALLBACK INT_LogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = INT_LogWindowOnMessage(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY && hwnd == g_state.hwnd) {
        g_state.published = nullptr;
        g_state.hwnd = nullptr;
        g_state.logPane = nullptr;
    }
    if (result != 0) {
        return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int32_t AppCleanup(HWND hwnd) {
    g_state.closing = 1;
    if (MCP_GetMcpListenerHandle() != 0) {
        MCP_Log(kLogInfo, "AppCleanup: closing main MCP listener.");
        MCP_CloseMcpListener();
    }
    if (MCP_GetApiListenerHandle() != 0) {
        MCP_Log(kLogInfo, "AppCleanup: closing built-in API listener.");
        MCP_CloseApiListener();
    }
    HWND owner = MCP_GetOwnerWindowHandle();
    if (MCP_GetForceEnd() != 0 && owner != nullptr && IsWindow(owner)) {
        PostMessageW(owner, WM_CLOSE, 0, 0);
    }
    DestroyWindow(hwnd);
    return 1;
}

void INT_LogWindowAppend(const std::wstring& text) {
    HWND pane = g_state.logPane;
    if (pane == nullptr) {
        return;
    }
    const size_t bracket = text.find(L']');
    const std::wstring key = bracket == std::wstring::npos ? text : text.substr(bracket + 1);
    const std::wstring line = text + L"\r\n";
    if (!key.empty() && key == g_state.lastKey) {
        // The same text with a newer time stamp: overwrite the last line instead of growing the pane.
        SendMessageW(pane, WM_SETREDRAW, FALSE, 0);
        const LRESULT length = SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0);
        const LRESULT from = length - g_state.lastLength > 0 ? length - g_state.lastLength : 0;
        SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(from), length);
        SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
        g_state.lastLength = static_cast<int32_t>(line.size());
        SendMessageW(pane, WM_SETREDRAW, TRUE, 0);
    } else {
        LRESULT length = SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0);
        if (length > kLogPaneMaxChars) {
            SendMessageW(pane, WM_SETREDRAW, FALSE, 0);
            SendMessageW(pane, EM_SETSEL, 0, kLogPaneCutChars);
            SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
            SendMessageW(pane, WM_SETREDRAW, TRUE, 0);
            length = SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0);
        }
        SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
        g_state.lastKey = key;
        g_state.lastLength = static_cast<int32_t>(line.size());
    }
    SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}

void INT_FillLogLevelCombo(HWND hwnd) {
    HWND combo = GetDlgItem(hwnd, kIdLogLevel);
    if (combo == nullptr) {
        return;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* name : {L"None", L"Error", L"Info"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    const int32_t level = MCP_GetLogLevel();
    SendMessageW(combo, CB_SETCURSEL, level == 0 ? 0 : (level == 1 ? 1 : 2), 0);
}

int32_t INT_LogLevelFromCombo(HWND hwnd) {
    HWND combo = GetDlgItem(hwnd, kIdLogLevel);
    const LRESULT selection = combo != nullptr ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (selection == 0) {
        return 0;
    }
    return selection == 1 ? 1 : 2;
}

std::wstring INT_BuildAboutText(const std::wstring& modeText) {
    const std::vector<std::wstring> lines = {
        plain::AnsiToWide(kMainWindowTitle),
        L"Local MCP tools, summoned on demand.",
        L"",
        L"Mascot: Kes the kestrel",
        L"Mode: " + modeText,
        L"Endpoint: http://127.0.0.1:" + std::to_wstring(MCP_ServerPort.load()) + L"/mcp",
        L"",
        L"Built by the Kestrane team.",
        L"Questions and reports: see the project's documentation.",
        L"Runs only on this computer's loopback address.",
        L"Close this window to return to the server.",
    };
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size()) {
            text += L"\r\n";
        }
    }
    return text;
}
