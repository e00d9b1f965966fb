// The Settings Hub window.
//
// Every edit is staged: the pages' controls are copied into the staged values (hub_signatures.h) when the user
// switches pages, applies or closes, and the one refresh routine redraws every control from the staged values. A
// page is marked modified while the signature of its controls differs from the baseline taken at load or at its
// last commit. Apply and OK commit only the active page, through the routine that page supplies; page navigation,
// presets and model refreshes never start a task, a timer or a trade.
//
// State: g_hub (the one hub), the page routines and the hooks, all on the thread that opened the hub. Worker
// threads of other modules only post the completion messages handled below; the hub holds no lock. The
// refreshing flag guards against the notifications the hub's own control writes cause; it is not a lock.
#include "trading/hub/settings/settings_hub_window.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_controls.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/settings_hub_layout.h"

namespace {

constexpr wchar_t kClassName[] = L"Halvermoor_SettingsHub";
constexpr wchar_t kTitle[] = L"MCP Server Settings";
constexpr char kQuestionCaption[] = "Settings Hub";
constexpr char kPendingChanges[] = "Unsaved changes (*). Apply commits only the active page.";

constexpr int32_t kMinTrackWidth = 760;
constexpr int32_t kMinTrackHeight = 520;
constexpr int32_t kWindowWidth = 960;
constexpr int32_t kWindowHeight = 680;
// Page Up and Page Down move by this much; the scroll bar and the wheel use the line step.
constexpr int32_t kPageStep = 160;
constexpr int32_t kLineStep = 40;

// Outlives the window, so page, target and class registration survive a close. A null window means
// that no hub is open, and staging, marking and refreshing then return at once.
struct HubState {
    HWND window = nullptr;
    HWND target = nullptr;
    int32_t page = kHubPageIQTools;
    int32_t subPage = 0;
    int32_t scrollOffset = 0;
    // Returned by the last layout and the upper limit for scrollOffset; it changes with page,
    // sub-page and window size.
    int32_t maxScroll = 0;
    // One mark for each page; anyModified is their cached OR and has to be recomputed after a
    // change to one of them.
    bool modified[kHubPageCount] = {};
    bool anyModified = false;
    // True only inside SettingsHub_ShowPage. While it is set, change notifications are not taken
    // as edits and the controls are not staged.
    bool refreshing = false;
    bool classRegistered = false;
    int32_t minTrackWidth = kMinTrackWidth;
    int32_t minTrackHeight = kMinTrackHeight;
};

HubState g_hub;

// An opening asked for on another thread than the hub's: the hub's own thread carries it out, because the hub and
// its state belong to that thread. g_openLock guards g_openRequest, written by any thread and taken by the hub's.
constexpr UINT kOpenRequestMessage = WM_APP + 318;
// A single slot, not a queue: a second request made before the first is taken replaces it.
struct OpenRequest {
    HWND owner = nullptr;
    int32_t page = 0;
    int32_t subPage = 0;
    HWND target = nullptr;
    bool pending = false;
};
std::mutex g_openLock;
OpenRequest g_openRequest;
// Static storage starts with null pointers, so a page that was never installed is recognised by
// testing each routine before the call.
std::array<SettingsHub_PageRoutines, kHubPageCount> g_pages;
SettingsHub_TimerDialogHooks g_timerDialog;
// While null, questions go to a message box.
SettingsHub_AskFn g_ask = nullptr;

// Check boxes whose click only updates the modified mark.
constexpr int32_t kMarkOnClick[] = {5422, 5466, 5706, 7648, 7649, 7650, 7651};

void INT_Skipped(const char* function, const std::string& step) {
    MCP_Log(kLogDebug, std::string(function) + ": " + step + " skipped (not installed)");
}

// The index is limited by kHubPageCount, not by the length of the array, so a new page needs a
// name here as well.
const char* INT_PageName(int32_t page) {
    static const char* const kNames[] = {"IQTools", "Provider + Model", "Scheduler", "Trading"};
    return kNames[std::clamp(page, 0, kHubPageCount - 1)];
}

void INT_RecomputeAny() {
    g_hub.anyModified = std::any_of(std::begin(g_hub.modified), std::end(g_hub.modified), [](bool m) { return m; });
}

// Leaves the button captions alone; a refresh or the end of the window follows in the callers.
void INT_ClearModified() {
    std::fill(std::begin(g_hub.modified), std::end(g_hub.modified), false);
    g_hub.anyModified = false;
}

// The caption is built anew each time, so the star disappears as soon as the mark is cleared.
void INT_CaptionPageButtons() {
    for (int32_t i = 0; i < kHubPageCount; ++i) {
        SettingsHub_SetText(g_hub.window, kHubPageButtonFirst + i,
                            SettingsHub_PageCaption(i) + (g_hub.modified[i] ? " *" : ""));
    }
}

// Callers without a WM_SIZE at hand pass 0, 0. Scrolling and paging also come through here, since
// the positions depend on page, sub-page and offset.
void INT_Layout(int32_t w, int32_t h) {
    if (g_hub.window != nullptr) {
        g_hub.maxScroll = SettingsHub_Layout(g_hub.window, w, h, g_hub.page, g_hub.subPage, g_hub.scrollOffset);
    }
}

// A validation or command message takes precedence over the general note about unsaved changes.
std::string INT_StatusText() {
    if (!SettingsHub_ValidationMessage.empty()) {
        return SettingsHub_ValidationMessage;
    }
    return g_hub.anyModified ? kPendingChanges : "";
}

bool INT_Agreed(int answer) {
    return answer == IDYES;
}

// --- opening
bool INT_RegisterClass() {
    if (g_hub.classRegistered) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &SettingsHub_WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The theme brush may still be null; the stock brush then stands in and needs no deletion.
    wc.hbrBackground =
        KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) {
        const DWORD err = GetLastError();
        // A class that already exists can be used by name just as well, so this code counts as
        // success.
        if (err != ERROR_CLASS_ALREADY_EXISTS) {
            MCP_Log(kLogError, "SettingsHub_Open: RegisterClassExW failed, code " + std::to_string(err));
            return false;
        }
    }
    g_hub.classRegistered = true;
    return true;
}

// The work area of the monitor nearest the owner; the system work area when the monitor cannot be asked.
RECT INT_WorkArea(HWND owner) {
    MONITORINFO info{};
    // GetMonitorInfoW requires the structure size to be set before the call.
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        return info.rcWork;
    }
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void INT_CreateWindow(HWND owner) {
    if (!INT_RegisterClass()) {
        return;
    }
    const SettingsHub_Geometry g = SettingsHub_ComputeGeometry(INT_WorkArea(owner));
    // Stored before the window is created, because WM_GETMINMAXINFO already arrives during
    // creation and reads them.
    g_hub.minTrackWidth = g.minWidth;
    g_hub.minTrackHeight = g.minHeight;
    // The hub is an unowned top-level window with its own taskbar button; the owner only decides
    // the monitor. g_hub.window is set while WM_CREATE is handled, not from this return value.
    const HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, kClassName, kTitle,
                        WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL, g.x, g.y,
                        g.width, g.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        MCP_Log(kLogError, "SettingsHub_Open: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        return;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

// Another target with unapplied edits is taken only after the user agreed to discard them.
void INT_Retarget(HWND target, int32_t page, int32_t subPage) {
    // A refusal leaves target, page and edits as they are. With the same target no question is
    // needed, since the edits stay.
    if (target != g_hub.target && g_hub.anyModified &&
        !INT_Agreed(
            SettingsHub_Ask(g_hub.window, "Discard unapplied settings before switching target?", kQuestionCaption))) {
        return;
    }
    if (target != g_hub.target) {
        SettingsHub_LoadTarget(target);
    } else if (!g_hub.refreshing) {
        // Has to run before the page number changes: StagePage reads the controls of the page that
        // g_hub.page names.
        SettingsHub_StagePage();
    }
    g_hub.page = std::clamp(page, 0, kHubPageCount - 1);
    g_hub.subPage = SettingsHub_ClampSubPage(g_hub.page, subPage);
    ShowWindow(g_hub.window, SW_SHOWNORMAL);
    SetForegroundWindow(g_hub.window);
    SettingsHub_ShowPage();
}

// --- window messages
void INT_OnCreate(HWND hub) {
    // Must come first: CreateWindowExW has not returned yet, and the layout and refresh called
    // from here do nothing while this handle is null.
    g_hub.window = hub;
    KT_EnsureThemeBrushes();
    SettingsHub_CreateBadgeBrushes();
    SettingsHub_CreateControls(hub);
    if (g_timerDialog.initTimerListView != nullptr) {
        g_timerDialog.initTimerListView(hub);
    } else {
        INT_Skipped("SettingsHub_WndProc", "INT_ST_InitTimerListView");
    }
    // Its ticks go to the timer dialog code, with the hub's staging and redraw after each one.
    SetTimer(hub, kSettingsHubTimerId, kSettingsHubTimerMs, nullptr);
    SettingsHub_InitTooltips(hub);
    // Runs after the controls exist, since it works on the children present at that moment.
    KT_SetChildFonts(hub, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // The staged values were loaded before the window was created, so this first refresh can fill
    // every page.
    SettingsHub_ShowPage();
}

void INT_OnDestroy(HWND hub) {
    KillTimer(hub, kSettingsHubTimerId);
    // Only this hub's own registration is withdrawn; another window registered there in the
    // meantime keeps its place.
    if (g_timerDialog.fallbackWindow != nullptr && g_timerDialog.fallbackWindow() == hub &&
        g_timerDialog.setFallbackWindow != nullptr) {
        g_timerDialog.setFallbackWindow(nullptr);
    }
    // Makes later refreshes and commands harmless and lets the next opening create a new window.
    if (g_hub.window == hub) {
        g_hub.window = nullptr;
    }
    INT_ClearModified();
    SettingsHub_DeleteBadgeBrushes();
}

// The timer dialog code refreshes its result and trace controls on the hub; the staged edits are taken first so
// that the refresh that follows keeps them.
LRESULT INT_ForwardToTimerDialog(HWND hub, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stays 0 when no timer dialog procedure is installed; staging and redraw happen either way.
    LRESULT result = 0;
    if (g_timerDialog.wndProc != nullptr) {
        result = g_timerDialog.wndProc(hub, message, wParam, lParam);
    }
    SettingsHub_StagePage();
    SettingsHub_ShowPage();
    return result;
}

void INT_OnKey(WPARAM key) {
    switch (key) {
        case VK_PRIOR:
            // The sum may leave the range, because ScrollTo limits it: from offset 100, Page Up
            // asks for -60 and ends at 0.
            SettingsHub_ScrollTo(g_hub.scrollOffset - kPageStep);
            break;
        case VK_NEXT:
            SettingsHub_ScrollTo(g_hub.scrollOffset + kPageStep);
            break;
        case VK_HOME:
            SettingsHub_ScrollTo(0);
            break;
        case VK_END:
            SettingsHub_ScrollTo(g_hub.maxScroll);
            break;
        default:
            break;
    }
}

// Thumb dragging is not followed; the other parts of the bar step by one line.
void INT_OnVScroll(WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
        case SB_PAGEUP:
            SettingsHub_ScrollTo(g_hub.scrollOffset - kLineStep);
            break;
        case SB_LINEDOWN:
        case SB_PAGEDOWN:
            SettingsHub_ScrollTo(g_hub.scrollOffset + kLineStep);
            break;
        case SB_TOP:
            SettingsHub_ScrollTo(0);
            break;
        case SB_BOTTOM:
            SettingsHub_ScrollTo(g_hub.maxScroll);
            break;
        default:
            break;
    }
}

// Only a positive delta scrolls up; one step per message whatever the delta's size.
void INT_OnWheel(WPARAM wParam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // From offset 100 a delta of 120 goes to 60, and so does a delta of 240.
    SettingsHub_ScrollTo(g_hub.scrollOffset + (delta > 0 ? -kLineStep : kLineStep));
}

void INT_OnDpiChanged(HWND hub, LPARAM lParam) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    if (suggested != nullptr) {
        // The suggested rectangle is in screen coordinates. If the size changes, WM_SIZE brings a
        // layout of its own; the call below also covers a change of DPI without one.
        SetWindowPos(hub, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    INT_Layout(0, 0);
}

// --- commands
bool INT_FrameCommand(HWND hub, int32_t id, int32_t code) {
    if (code != BN_CLICKED) {
        return false;
    }
    // The ids are consecutive in page order, so the distance from the first one is the page
    // number. Tabs below work the same way for sub-pages.
    if (id >= kHubPageButtonFirst && id < kHubPageButtonFirst + kHubPageCount) {
        SettingsHub_SwitchPage(id - kHubPageButtonFirst, 0);
        return true;
    }
    if (id >= kHubTabFirst && id < kHubTabFirst + kHubTabCount) {
        SettingsHub_SwitchPage(g_hub.page, id - kHubTabFirst);
        return true;
    }
    switch (id) {
        case kHubApply:
            // A successful commit has already redrawn the page; only a refusal still needs the
            // refresh that shows its message.
            if (!SettingsHub_ApplyActivePage()) {
                SettingsHub_ShowPage();
            }
            return true;
        case kHubOk:
            // With false no discard question is asked, so only the timer dialog code can object. A
            // refused commit keeps the hub open with the reason on the status line.
            if (SettingsHub_ConfirmClose(false)) {
                if (SettingsHub_ApplyActivePage()) {
                    DestroyWindow(hub);
                } else {
                    SettingsHub_ShowPage();
                }
            }
            return true;
        case kHubCancel:
            if (SettingsHub_ConfirmClose(true)) {
                DestroyWindow(hub);
            }
            return true;
        case 7634:
            SettingsHub_SwitchPage(kHubPageProvider, 0);
            return true;
        case 7657:
        case 7658:
        case 7659:
            // 7657 gives sub-page 1 (strategy), 7658 gives 2 (guardrails) and 7659 gives 3
            // (paper).
            SettingsHub_SwitchPage(kHubPageTrading, id - 7656);
            return true;
        case 7654:
            SettingsHub_SwitchPage(kHubPageIQTools, 0);
            return true;
        default:
            return false;
    }
}

// Every page is asked, not only the active one, and the first that returns true ends the search.
// Page routines therefore have to test the control id and must not claim ids of another page.
bool INT_PageCommand(HWND hub, int32_t id, int32_t code) {
    for (const SettingsHub_PageRoutines& page : g_pages) {
        if (page.command != nullptr && page.command(hub, id, code)) {
            return true;
        }
    }
    return false;
}

void INT_DefaultCommand(int32_t id, int32_t code) {
    const bool markClick =
        code == BN_CLICKED && std::find(std::begin(kMarkOnClick), std::end(kMarkOnClick), id) != std::end(kMarkOnClick);
    const bool change = code == EN_CHANGE || code == CBN_SELCHANGE;  // LBN_SELCHANGE is the same code
    // While the hub itself writes, a change falls through to the focus test, which does not match
    // it, and so has no effect.
    if ((markClick || change) && !g_hub.refreshing) {
        SettingsHub_UpdateModified();
        return;
    }
    // Moving the focus with the keyboard can reach a control that is scrolled out of view.
    if (code == EN_SETFOCUS || code == CBN_SETFOCUS) {
        SettingsHub_EnsureVisible(id);
    }
}

void INT_OnCommand(HWND hub, WPARAM wParam, LPARAM lParam) {
    const int32_t id = LOWORD(wParam);
    const int32_t code = HIWORD(wParam);
    LRESULT ignored = 0;
    // Comes first so that the handlers below, and the signature behind the modified mark, see the
    // new state of the box.
    SettingsHub_HostControlMessage(WM_COMMAND, wParam, lParam, ignored);  // toggles a hub check box on its click
    // The frame's own buttons are tried before the pages, and the default handling runs only when
    // neither took the command.
    if (INT_FrameCommand(hub, id, code) || INT_PageCommand(hub, id, code)) {
        return;
    }
    INT_DefaultCommand(id, code);
}

void INT_OnEraseBackground(HWND hub, HDC dc) {
    RECT client{};
    GetClientRect(hub, &client);
    FillRect(dc, &client,
             KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
}

}  // namespace

void SettingsHub_SetPageRoutines(int32_t page, const SettingsHub_PageRoutines& routines) {
    // A page number out of range is ignored rather than written past the array.
    if (page >= 0 && page < kHubPageCount) {
        g_pages[static_cast<size_t>(page)] = routines;
    }
}

void SettingsHub_SetTimerDialogHooks(const SettingsHub_TimerDialogHooks& hooks) {
    g_timerDialog = hooks;
}

const SettingsHub_TimerDialogHooks& SettingsHub_TimerDialog() {
    return g_timerDialog;
}

void SettingsHub_SetAskHook(SettingsHub_AskFn ask) {
    g_ask = ask;
}

int SettingsHub_Ask(HWND owner, const std::string& text, const std::string& caption) {
    const std::wstring wideText = plain::WideReplacing(text);
    const std::wstring wideCaption = plain::WideReplacing(caption);
    const UINT type = MB_YESNO | MB_ICONQUESTION;
    // The hook receives the same wide texts and flags as the message box and must return its kind
    // of answer, since callers compare it with IDYES.
    return g_ask != nullptr ? g_ask(owner, wideText, wideCaption, type)
                            : MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

// Work areas smaller than the minimum track size lower it (never below 320 x 240 where the area allows that);
// the window is 960 x 680, less where the area minus a 20-pixel margin is smaller, never below the minimum.
SettingsHub_Geometry SettingsHub_ComputeGeometry(const RECT& workArea) {
    // Two cases traced. An area of 1920 x 1040 gives 960 x 680, placed 480 from the left and 180
    // from the top. An area of 800 x 500 gives a minimum of 760 x 500; the width becomes 780, the
    // height first 480 and then 500 through the minimum, placed 10 from the left and 0 from the
    // top.
    const int32_t W = workArea.right - workArea.left;
    const int32_t H = workArea.bottom - workArea.top;
    SettingsHub_Geometry g;
    g.minWidth = W > 0 && W < kMinTrackWidth ? W : kMinTrackWidth;
    g.minHeight = H > 0 && H < kMinTrackHeight ? H : kMinTrackHeight;
    if (g.minWidth < 320 && W >= 320) {
        g.minWidth = 320;
    }
    if (g.minHeight < 240 && H >= 240) {
        g.minHeight = 240;
    }
    g.width = W > 20 && W - 20 < kWindowWidth ? W - 20 : kWindowWidth;
    g.height = H > 20 && H - 20 < kWindowHeight ? H - 20 : kWindowHeight;
    g.width = std::max(g.width, g.minWidth);
    g.height = std::max(g.height, g.minHeight);
    // An empty work area offers nothing to centre in, so a fixed position is used.
    g.x = W <= 0 ? 100 : workArea.left + (W - g.width) / 2;
    g.y = H <= 0 ? 80 : workArea.top + (H - g.height) / 2;
    return g;
}

namespace {

// True when the open hub belongs to another thread, which is then asked to open it there.
bool INT_HandedToHubThread(HWND owner, int32_t page, int32_t subPage, HWND target) {
    const HWND open = g_hub.window;
    // Without a live window, or when called on its own thread, the caller goes on and opens the
    // hub itself.
    if (open == nullptr || !IsWindow(open) || GetWindowThreadProcessId(open, nullptr) == GetCurrentThreadId()) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(g_openLock);
        g_openRequest = {owner, page, subPage, target, true};
    }
    // Posted, not sent, so the asking thread does not wait for the hub, which may be showing a
    // question.
    if (!PostMessageW(open, kOpenRequestMessage, 0, 0)) {
        MCP_Log(kLogWarn,
                "SettingsHub_Open: the hub's thread could not be asked, code " + std::to_string(GetLastError()));
    }
    // True even when posting failed: the caller must not go on to touch the hub's state from the
    // wrong thread.
    return true;
}

void INT_OnOpenRequest() {
    OpenRequest request;
    {
        const std::lock_guard<std::mutex> lock(g_openLock);
        // Copied out so that the lock is free again before the opening, which can wait on a
        // question. When two requests were posted but only the later one is left in the slot, the
        // second message finds pending false and does nothing.
        request = g_openRequest;
        g_openRequest.pending = false;
    }
    if (request.pending) {
        SettingsHub_Open(request.owner, request.page, request.subPage, request.target);
    }
}

}  // namespace

void SettingsHub_Open(HWND owner, int32_t page, int32_t subPage, HWND target) {
    // Comes before any use of the hub's state, which belongs to the hub's thread.
    if (INT_HandedToHubThread(owner, page, subPage, target)) {
        return;
    }
    if (target == nullptr) {
        target = INT_KT_FindDialogSlot(owner);
    }
    // The window class picks up the background brush when it is registered, so the brushes are
    // made ready before that.
    KT_EnsureThemeBrushes();
    if (target == nullptr) {
        target = INT_KT_FindSettingsTarget(owner);  // the owner itself when it is no settings target
    }
    if (g_hub.window != nullptr && IsWindow(g_hub.window)) {
        INT_Retarget(target, page, subPage);
        return;
    }
    // Drops a handle whose window no longer exists.
    g_hub.window = nullptr;
    g_hub.page = std::clamp(page, 0, kHubPageCount - 1);
    g_hub.subPage = SettingsHub_ClampSubPage(g_hub.page, subPage);
    // Loading precedes creation because WM_CREATE ends with a refresh from the staged values.
    SettingsHub_LoadTarget(target);
    INT_CreateWindow(owner);
}

HWND SettingsHub_Window() {
    return g_hub.window;
}

LRESULT CALLBACK SettingsHub_WndProc(HWND hub, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        case WM_CREATE:
            INT_OnCreate(hub);
            return 0;
        case WM_SIZE:
            INT_Layout(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_DISPLAYCHANGE:
            INT_Layout(0, 0);
            return 0;
        case WM_DPICHANGED:
            INT_OnDpiChanged(hub, lParam);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {g_hub.minTrackWidth, g_hub.minTrackHeight};
            return 0;
        }
        case WM_ERASEBKGND:
            INT_OnEraseBackground(hub, reinterpret_cast<HDC>(wParam));
            // Tells Windows that the background is painted, so the default erase is not done.
            return 1;
        case WM_DRAWITEM:
            // An item the hub's controls do not claim goes on to the default procedure.
            if (SettingsHub_HostControlMessage(message, wParam, lParam, result)) {
                return result;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            if (SettingsHub_ControlColours(message, wParam, lParam, result)) {
                return result;
            }
            break;
        case WM_COMMAND:
            INT_OnCommand(hub, wParam, lParam);
            return 0;
        case WM_KEYDOWN:
            INT_OnKey(wParam);
            return 0;
        case WM_MOUSEWHEEL:
            INT_OnWheel(wParam);
            return 0;
        case WM_VSCROLL:
            INT_OnVScroll(wParam);
            return 0;
        case WM_TIMER:
            // Other timer ids are left to the default procedure.
            if (wParam == kSettingsHubTimerId) {
                return INT_ForwardToTimerDialog(hub, message, wParam, lParam);
            }
            break;
        case WM_ST_TRANSCRIBE_DONE:
        case WM_ST_RUN_DONE:
        case WM_ST_DELETE_DONE:
            return INT_ForwardToTimerDialog(hub, message, wParam, lParam);
        case kKtAsyncDoneMessage:
            // Goes to the Provider page whichever page is shown, because the user may have moved
            // on while the job ran.
            if (g_pages[kHubPageProvider].asyncDone != nullptr) {
                g_pages[kHubPageProvider].asyncDone(hub, static_cast<int32_t>(wParam));
            } else {
                INT_Skipped("SettingsHub_WndProc", "the model list completion");
            }
            return 0;
        case kOpenRequestMessage:
            INT_OnOpenRequest();
            return 0;
        case kSettingsHubFocusMessage:
            SettingsHub_EnsureVisible(static_cast<int32_t>(wParam));
            return 0;
        case WM_CLOSE:
            // WM_CLOSE never reaches the default procedure, which would destroy the window; after
            // a refusal the hub simply stays.
            if (SettingsHub_ConfirmClose(true)) {
                DestroyWindow(hub);
            }
            return 0;
        case WM_DESTROY:
            SettingsHub_HostControlMessage(message, wParam, lParam, result);  // ends the tooltip window
            // No quit message is posted, so closing the hub does not end the message loop of its
            // thread.
            INT_OnDestroy(hub);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hub, message, wParam, lParam);
}

int32_t SettingsHub_ActivePage() {
    return g_hub.page;
}

int32_t SettingsHub_ActiveSubPage() {
    return g_hub.subPage;
}

bool SettingsHub_Refreshing() {
    return g_hub.refreshing;
}

bool SettingsHub_PageModified(int32_t page) {
    // The range is tested before the index is used; an invalid page counts as not modified.
    return page >= 0 && page < kHubPageCount && g_hub.modified[page];
}

bool SettingsHub_AnyModified() {
    return g_hub.anyModified;
}

int32_t SettingsHub_ScrollOffset() {
    return g_hub.scrollOffset;
}

int32_t SettingsHub_MaxScroll() {
    return g_hub.maxScroll;
}

// The shared IQ and schedule settings are read from a real target first, so that the pages load what it holds.
void SettingsHub_LoadTarget(HWND target) {
    g_hub.target = target;
    SettingsHub_RecordTarget(target);
    INT_KT_EnsureStateDefaults();
    if (target != nullptr) {
        INT_KT_CaptureSharedIqFromTarget(target);
    }
    for (int32_t page = 0; page < kHubPageCount; ++page) {
        if (g_pages[static_cast<size_t>(page)].load != nullptr) {
            g_pages[static_cast<size_t>(page)].load(target);
        } else {
            INT_Skipped("SettingsHub_LoadTarget", std::string("loading the ") + INT_PageName(page) + " page");
        }
    }
    // A second pass, so that the baselines are taken only after every page has loaded the new
    // target.
    for (int32_t page = 0; page < kHubPageCount; ++page) {
        SettingsHub_StoreBaseline(page);
    }
    INT_ClearModified();
    g_hub.scrollOffset = 0;
}

void SettingsHub_SwitchPage(int32_t page, int32_t subPage) {
    // Must precede the change of page for the same reason as in INT_Retarget. During a refresh the
    // controls may be half written and are not read.
    if (!g_hub.refreshing) {
        SettingsHub_StagePage();
    }
    const int32_t newPage = std::clamp(page, 0, kHubPageCount - 1);
    const int32_t newSub = SettingsHub_ClampSubPage(newPage, subPage);
    // Choosing the page already shown keeps the scroll position.
    if (newPage != g_hub.page || newSub != g_hub.subPage) {
        g_hub.scrollOffset = 0;
    }
    g_hub.page = newPage;
    g_hub.subPage = newSub;
    // A message about the page being left would otherwise show on the status line of the new one.
    SettingsHub_ValidationMessage.clear();
    SettingsHub_ShowPage();
}

// Copies the active page's controls only; the staged values of the other pages stand as they were
// when those pages were left.
void SettingsHub_StagePage() {
    if (g_hub.window == nullptr) {
        return;
    }
    const SettingsHub_PageRoutines& routines = g_pages[static_cast<size_t>(g_hub.page)];
    if (routines.stage != nullptr) {
        routines.stage(g_hub.window);
    }
}

void SettingsHub_UpdateModified() {
    if (g_hub.window == nullptr) {
        return;
    }
    const int32_t page = g_hub.page;
    // A comparison, not a latch: changing leverage from 1 to 2 sets the star and typing 1 again
    // removes it.
    g_hub.modified[page] = SettingsHub_PageSignature(g_hub.window, page) != SettingsHub_Baseline(page);
    INT_RecomputeAny();
    INT_CaptionPageButtons();
}

void SettingsHub_ShowPage() {
    const HWND hub = g_hub.window;
    if (hub == nullptr) {
        return;
    }
    // The writes below send change notifications back into the window procedure before they
    // return. Nothing between here and the reset may leave the function, or the hub would ignore
    // edits from then on.
    g_hub.refreshing = true;
    SettingsHub_ShowSubPage(hub, g_hub.page, g_hub.subPage, g_hub.modified);
    const SettingsHub_PageRoutines& active = g_pages[static_cast<size_t>(g_hub.page)];
    if (active.showActive != nullptr) {
        active.showActive(hub, SettingsHub_ClampSubPage(g_hub.page, g_hub.subPage));
    }
    SettingsHub_SetText(hub, kHubStatus, INT_StatusText());
    // Filling covers all pages, while showActive above concerns only the visible one.
    for (const SettingsHub_PageRoutines& page : g_pages) {
        if (page.fill != nullptr) {
            page.fill(hub);
        }
    }
    INT_Layout(0, 0);
    g_hub.refreshing = false;
    InvalidateRect(hub, nullptr, TRUE);
}

void SettingsHub_ShowMessage(const std::string& text) {
    // Stored as well as shown, because the next ShowPage rewrites the status line from this
    // variable.
    SettingsHub_ValidationMessage = text;
    SettingsHub_SetText(g_hub.window, kHubStatus, text);
}

bool SettingsHub_ConfirmClose(bool askToDiscard) {
    if (!g_hub.refreshing) {
        // Brings the marks up to date with the controls, so that the last edit counts in the
        // question below.
        SettingsHub_StagePage();
        SettingsHub_UpdateModified();
    }
    // The timer dialog code is asked first; when it objects, the user sees no discard question.
    if (g_timerDialog.canClose != nullptr && !g_timerDialog.canClose(g_hub.window)) {
        return false;
    }
    if (!askToDiscard || !g_hub.anyModified) {
        return true;
    }
    return INT_Agreed(SettingsHub_Ask(g_hub.window, "Discard unapplied settings?", kQuestionCaption));
}

bool SettingsHub_ApplyActivePage() {
    // A message from an earlier attempt must not be taken for the outcome of this one.
    SettingsHub_ValidationMessage.clear();
    SettingsHub_StagePage();
    const int32_t page = g_hub.page;
    const SettingsHub_PageRoutines& routines = g_pages[static_cast<size_t>(page)];
    if (routines.commit == nullptr) {
        MCP_Log(kLogWarn, std::string("SettingsHub_ApplyActivePage: no commit for the ") + INT_PageName(page) +
                              " page; nothing applied");
        SettingsHub_ValidationMessage = std::string(INT_PageName(page)) + " settings cannot be applied here.";
        return false;
    }
    // Staged values, baseline and marks stay as they are, so the user can correct the value and
    // apply again. The caller redraws to show the message.
    if (!routines.commit(g_hub.window)) {
        return false;
    }
    if (page == kHubPageScheduler) {  // its commit also commits the IQ and model values
        SettingsHub_MarkPageCommitted(kHubPageIQTools);
        SettingsHub_MarkPageCommitted(kHubPageProvider);
    }
    SettingsHub_MarkPageCommitted(page);
    // With the message empty, the status line falls back to the note about unsaved changes if
    // another page is still marked.
    SettingsHub_ValidationMessage.clear();
    SettingsHub_ShowPage();
    return true;
}

void SettingsHub_MarkPageCommitted(int32_t page) {
    if (page < 0 || page >= kHubPageCount) {
        return;
    }
    // The present values become the new reference, so later edits are compared with what was
    // committed. The star leaves the caption at the next refresh.
    SettingsHub_StoreBaseline(page);
    g_hub.modified[page] = false;
    INT_RecomputeAny();
}

void SettingsHub_ScrollTo(int32_t offset) {
    // Limited by the maximum of the last layout; the layout below applies the offset and computes
    // that maximum anew.
    g_hub.scrollOffset = std::clamp(offset, 0, g_hub.maxScroll);
    INT_Layout(0, 0);
}

// Positions are read before anything moves: a control above the viewport scrolls up to its top, then one whose
// bottom is below the viewport scrolls down to it.
void SettingsHub_EnsureVisible(int32_t controlId) {
    const HWND hub = g_hub.window;
    const HWND control = hub != nullptr ? GetDlgItem(hub, controlId) : nullptr;
    // A control on a page or sub-page not shown must not move the view.
    if (control == nullptr || !IsWindowVisible(control)) {
        return;
    }
    RECT r{};
    GetWindowRect(control, &r);
    // Turns the screen rectangle into client coordinates; a RECT counts as two points.
    MapWindowPoints(nullptr, hub, reinterpret_cast<POINT*>(&r), 2);
    RECT client{};
    GetClientRect(hub, &client);
    int32_t offset = g_hub.scrollOffset;
    // A control starting 30 pixels above the viewport takes 30 off the offset, which moves the
    // content down.
    if (r.top < kHubViewportTop) {
        offset -= kHubViewportTop - r.top;
    }
    // The footer covers the lower edge of the client area, so the viewport ends above it. A
    // control reaching 25 pixels past that edge adds 25 to the offset.
    const int32_t bottom = client.bottom - kHubFooterHeight;
    if (r.bottom > bottom) {
        offset += r.bottom - bottom;
    }
    SettingsHub_ScrollTo(offset);
}
