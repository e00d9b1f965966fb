// The Trading Hub window and its credential auto-test.
//
// Threading: the hub window's thread owns the window, every flag below and the venue statuses. The verifier
// thread files its result under (generation, venue id) in g_results (guarded by g_resultLock) and posts
// WM_HUB_AUTOTEST_RESULT; the window takes exactly the record its message names, so a late result of an earlier
// run can neither replace nor be read as the result of a newer one.
#include "trading/hub/venues/hub_window.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "core/plain_text.h"
#include "server/lifecycle.h"
#include "trading/hub/venues/hub_verifiers.h"

namespace {

// Shows a light and a button for each venue and tests their credentials one after another, driven
// by window messages. A start message marks the venues that have credentials as testing, and those
// marks are the queue. Each next message picks one marked venue and starts a verifier thread; its
// result message updates the light and posts the next one, until no mark is left or a stop was
// asked for. A generation number ties messages and results to their run. While a run is active,
// closing the window only requests a stop.
constexpr wchar_t kClassName[] = L"Kestrane_TradingHub_Dlg";
constexpr int kWindowWidth = 620;
constexpr int kRowPitch = 46;
constexpr int kFirstRowTop = 84;
// Upper end of the control ids that INT_OnCtlColorStatic paints as lights.
constexpr int kLastLightId = 6769;
constexpr DWORD kVerifierStackBytes = 1048576;
constexpr size_t kStatusMessageChars = 220;
// TradingHub_Summary starts with this text and TradingHub_FinishAutoTest cuts it off by its
// length, so both must use the same constant.
constexpr char kCompleteHead[] = "Auto-test complete.";

const COLORREF kDarkBack = RGB(10, 22, 50);
const COLORREF kDarkStaticText = RGB(210, 245, 255);
const COLORREF kDarkButtonText = RGB(235, 250, 255);
// Indexed by venue status 0 to 3: missing, accepted, invalid, testing. Other values use
// kGreyLight.
const COLORREF kStatusColours[] = {RGB(196, 56, 56), RGB(35, 178, 76), RGB(230, 140, 35), RGB(220, 190, 32)};
const COLORREF kGreyLight = RGB(112, 126, 140);

struct Brushes {
    HBRUSH darkBack = nullptr;
    HBRUSH themeBack = nullptr;  // the background of a palette other than the dark one
    COLORREF themeBackColour = 0;
    HBRUSH status[4] = {};
    HBRUSH grey = nullptr;
};
Brushes g_brushes;  // created once, kept for the run
HFONT g_boldFont = nullptr;
HFONT g_normalFont = nullptr;
bool g_classRegistered = false;

std::atomic<HWND> g_hub{nullptr};  // read by the verifier thread to decide whether to post
bool g_running = false;
bool g_stopRequested = false;
bool g_inFlight = false;  // a verifier of the current run has been started and its result not yet taken
// Raised by each TradingHub_StartAutoTest and carried by the next and result messages, so those of
// an older run can be told apart.
int32_t g_generation = 0;
// The id from which the search for the next queued venue starts; 0 when no run is active.
int32_t g_nextVenue = 0;

std::mutex g_resultLock;  // guards g_results
// The generation comes first in the key, so records sort by run. INT_TakeResult relies on that
// order to erase old runs as one range.
std::map<std::pair<int32_t, int32_t>, TradingHub_VerifierResult> g_results;

TradingHub_Palette INT_DarkPalette() {
    return {kDarkBack, kDarkStaticText, kDarkButtonText};
}

TradingHub_VenueOpenerFn g_opener = nullptr;
// The setters replace a null function with the default, so the palette, tester and thread starter
// can be called without a check. g_opener has no default and is checked before use.
TradingHub_PaletteFn g_palette = &INT_DarkPalette;
TradingHub_VenueTestFn g_tester = &TradingHub_TestVenue;

HANDLE INT_CreateVerifierThread(LPTHREAD_START_ROUTINE proc, LPVOID parameter) {
    return CreateThread(nullptr, kVerifierStackBytes, proc, parameter, 0, nullptr);
}
TradingHub_ThreadStartFn g_threadStarter = &INT_CreateVerifierThread;

// Creates only what is still absent, so it can run at each opening, and a brush that failed to be
// created gets another try.
void TradingHub_EnsureBrushes() {
    if (!g_brushes.darkBack) {
        g_brushes.darkBack = CreateSolidBrush(kDarkBack);
    }
    for (int i = 0; i < 4; ++i) {
        if (!g_brushes.status[i]) {
            g_brushes.status[i] = CreateSolidBrush(kStatusColours[i]);
        }
    }
    if (!g_brushes.grey) {
        g_brushes.grey = CreateSolidBrush(kGreyLight);
    }
}

// The dark background has its own lasting brush. For another palette one brush is cached and
// replaced only when the colour changes; the old one is deleted first, so repeated paints do not
// pile up GDI objects.
HBRUSH INT_BackBrush() {
    const COLORREF back = g_palette().back;
    if (back == kDarkBack) {
        return g_brushes.darkBack ? g_brushes.darkBack : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    }
    if (!g_brushes.themeBack || g_brushes.themeBackColour != back) {
        if (g_brushes.themeBack) {
            DeleteObject(g_brushes.themeBack);
        }
        g_brushes.themeBack = CreateSolidBrush(back);
        g_brushes.themeBackColour = back;
    }
    return g_brushes.themeBack;
}

COLORREF INT_StatusColour(int32_t status) {
    return (status >= 0 && status <= 3) ? kStatusColours[status] : kGreyLight;
}

// The fonts are created on first use and shared by every later hub window, so closing a window
// must not delete them.
void INT_EnsureFonts() {
    if (!g_boldFont) {
        g_boldFont = CreateFontW(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Segoe UI");
    }
    if (!g_normalFont) {
        g_normalFont = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Segoe UI");
    }
}

void INT_SetControlText(HWND hub, int32_t id, const std::string& text) {
    SetWindowTextW(GetDlgItem(hub, id), plain::Wide(text).c_str());
}

HWND INT_AddControl(HWND hub, const wchar_t* cls, const std::string& caption, DWORD style, int32_t id, HFONT font) {
    // Position and size are placeholders, since INT_Layout places the controls on WM_SIZE. For a
    // child window the menu parameter carries the control id.
    HWND ctl = CreateWindowExW(0, cls, plain::Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hub,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return ctl;
}

void INT_CreateControls(HWND hub) {
    INT_EnsureFonts();
    INT_AddControl(hub, L"STATIC", "Select Trading Venue", 0, kHubTitle, g_boldFont);
    INT_AddControl(hub, L"STATIC", "Auto-test runs on open. LEDs show API status per venue.", 0, kHubHint,
                   g_normalFont);
    INT_AddControl(hub, L"STATIC", "Legend: Green=OK, Red=Missing, Orange=Invalid, Yellow=Testing, Gray=Unknown", 0,
                   kHubLegend, g_normalFont);
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        // A light is a static control without text; its colour comes from the WM_CTLCOLORSTATIC
        // answer.
        INT_AddControl(hub, L"STATIC", "", SS_NOTIFY, kHubFirstLight + id - 1, g_normalFont);
        INT_AddControl(hub, L"BUTTON", TradingHub_VenueDisplayName(id), WS_TABSTOP | BS_PUSHBUTTON,
                       kHubFirstVenueButton + id - 1, g_boldFont);
    }
    INT_AddControl(hub, L"STATIC", "Auto-test pending...", 0, kHubStatus, g_normalFont);
    INT_AddControl(hub, L"BUTTON", "&Retest APIs", WS_TABSTOP | BS_PUSHBUTTON, kHubRetest, g_normalFont);
    INT_AddControl(hub, L"BUTTON", "&Close", WS_TABSTOP | BS_PUSHBUTTON, kHubClose, g_normalFont);
}

void INT_Place(HWND hub, int32_t id, int x, int y, int w, int h) {
    MoveWindow(GetDlgItem(hub, id), x, y, w, h, TRUE);
}

// Two columns, odd ids on the left and even ids on the right. With a client width of 604, w is 576
// and c is 281, so venue 4 starts at left 309 and top 130. Its light sits at top 142, centred on
// the 38-high button, which starts at 329 and is 261 wide.
void INT_Layout(HWND hub, int width, int height) {
    // Below these minimums the controls keep their size and run past the window edge instead of
    // shrinking.
    const int w = std::max(width - 28, 420);
    const int c = std::max((w - 14) / 2, 180);
    INT_Place(hub, kHubTitle, 14, 10, w, 24);
    INT_Place(hub, kHubHint, 14, 38, w, 20);
    INT_Place(hub, kHubLegend, 14, 58, w, 18);
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        const int left = 14 + ((id - 1) % 2) * (14 + c);
        const int top = kFirstRowTop + ((id - 1) / 2) * kRowPitch;
        INT_Place(hub, kHubFirstLight + id - 1, left, top + (38 - 14) / 2, 14, 14);
        INT_Place(hub, kHubFirstVenueButton + id - 1, left + 20, top, c - 20, 38);
    }
    // The 6 is the number of rows that twelve venues fill, which puts the status line at 364. A
    // seventh row would start at 360 and cover it, so this must change if the venue table grows.
    INT_Place(hub, kHubStatus, 14, kFirstRowTop + 6 * kRowPitch + 4, w, 20);
    INT_Place(hub, kHubRetest, 14, height - 40, 110, 28);
    INT_Place(hub, kHubClose, width - 108, height - 40, 94, 28);
}

bool INT_ShuttingDown() {
    return MCP_ShutdownRequestFlag.load() != 0;
}

// The argument is the status for venues that have credentials: unknown when the window opens,
// testing when a run starts. The others become missing, which also keeps them out of the queue.
void INT_SetStatusesFromCredentials(int32_t present) {
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        TradingHub_SetVenueStatus(id, TradingHub_HasCredentials(id) ? present : kVenueMissing);
    }
}

// Takes the record a result message names, dropping every record of that run or an earlier one (results whose
// message was lost with a closed hub).
bool INT_TakeResult(int32_t generation, int32_t id, TradingHub_VerifierResult& out) {
    std::lock_guard<std::mutex> hold(g_resultLock);
    const auto it = g_results.find({generation, id});
    const bool found = it != g_results.end();
    if (found) {
        out = it->second;
    }
    // The upper bound is the first record of a later run: taking a result of run 3 erases runs 1
    // to 3 and leaves run 4. This happens even when the wanted record was not found.
    g_results.erase(g_results.begin(), g_results.upper_bound({generation, INT32_MAX}));
    return found;
}

void INT_FileResult(const TradingHub_VerifierResult& result) {
    std::lock_guard<std::mutex> hold(g_resultLock);
    g_results[{result.generation, result.id}] = result;
}

// For a result whose message could not be posted, as no handler would come to collect it.
void INT_DropResult(int32_t generation, int32_t id) {
    std::lock_guard<std::mutex> hold(g_resultLock);
    g_results.erase({generation, id});
}

// The first kStatusMessageChars characters of a UTF-8 text (a character never split).
std::string INT_Cut(const std::string& text) {
    const std::wstring wide = plain::Wide(text);
    size_t units = 0;
    for (size_t chars = 0; units < wide.size() && chars < kStatusMessageChars; ++chars) {
        // A surrogate pair counts as one character but takes two units, so both halves stay
        // together. A high surrogate at the very end has no partner and counts as one unit.
        units += (IS_HIGH_SURROGATE(wide[units]) && units + 1 < wide.size()) ? 2 : 1;
    }
    return plain::Utf8(wide.substr(0, units));
}

// Runs on the window's thread and starts at most one verifier. The next venue is dispatched only
// after this one's result has been handled, so tests do not overlap within a run.
void INT_DispatchNext(HWND hub) {
    const int32_t id = TradingHub_NextQueuedVenue(g_nextVenue);
    if (id == 0) {
        TradingHub_FinishAutoTest(hub);
        return;
    }
    g_nextVenue = id + 1;
    TradingHub_SetStatusText(hub, "Testing " + TradingHub_VenueDisplayName(id) + "...");
    // Stays set even if the thread cannot be started, because the failure result posted below
    // clears it in INT_OnResult.
    g_inFlight = true;
    // Both numbers travel in the one thread parameter: run 3 with venue 7 becomes 307, which the
    // thread splits again by 100. Venue ids must therefore stay below 100.
    const intptr_t packed = static_cast<intptr_t>(id) + static_cast<intptr_t>(g_generation) * 100;
    const HANDLE thread = g_threadStarter(&TradingHub_VerifierThread, reinterpret_cast<LPVOID>(packed));
    if (thread) {
        // Closing the handle does not end the thread. Nobody waits on it; completion is reported
        // through the result message.
        CloseHandle(thread);
        return;
    }
    TradingHub_SetVenueStatus(id, kVenueUnknown);
    // A failed start takes the same path as a finished test, so the run shows the message and goes
    // on to the next venue instead of stalling.
    INT_FileResult({g_generation, id, kVenueUnknown, "Could not start verifier thread."});
    PostMessageW(hub, WM_HUB_AUTOTEST_RESULT, static_cast<WPARAM>(g_generation), id);
}

void INT_OnResult(HWND hub, WPARAM wParam, LPARAM lParam) {
    const int32_t generation = static_cast<int32_t>(wParam);
    const int32_t id = static_cast<int32_t>(lParam);
    TradingHub_VerifierResult result;
    // The record is taken before the checks below, so a stale message still clears its record from
    // the map.
    const bool found = INT_TakeResult(generation, id, result);
    // A result counts only for the run now active. One from an earlier generation, or one that
    // arrives after the run has ended, changes neither the lights nor g_inFlight.
    if (INT_ShuttingDown() || !g_running || !found || generation != g_generation) {
        return;
    }
    g_inFlight = false;
    if (TradingHub_IsValidVenue(id)) {
        TradingHub_SetVenueStatus(id, result.status);
        TradingHub_RefreshLeds(hub);
        TradingHub_RefreshButtons(hub);
        TradingHub_SetStatusText(hub, TradingHub_VenueDisplayName(id) + ": " + INT_Cut(result.message));
    }
    if (g_stopRequested) {
        TradingHub_FinishAutoTest(hub);
    } else {
        // Posting instead of calling goes back to the message loop between venues. g_inFlight is
        // false in that gap, the case in which TradingHub_RequestStop ends the run at once.
        PostMessageW(hub, WM_HUB_AUTOTEST_NEXT, static_cast<WPARAM>(g_generation), 0);
    }
}

void INT_OnNext(HWND hub, WPARAM wParam) {
    // A next message may still be queued after its run was stopped or replaced; without this check
    // it would start a test for the wrong run.
    if (INT_ShuttingDown() || static_cast<int32_t>(wParam) != g_generation || !g_running) {
        return;
    }
    if (g_stopRequested) {
        TradingHub_FinishAutoTest(hub);
    } else {
        INT_DispatchNext(hub);
    }
}

// The position and owner are read while the hub still exists. The trading window gets the hub's
// owner and not the hub itself, which is destroyed right afterwards.
void INT_OpenVenue(HWND hub, int32_t id) {
    RECT rect{};
    const bool haveRect = GetWindowRect(hub, &rect) != 0;
    const HWND owner = GetWindow(hub, GW_OWNER);
    const std::string key = TradingHub_VenueKey(id);
    // Without an opener the hub stays open, so the user can read the explanation in its status
    // line.
    if (!g_opener) {
        MCP_Log(kLogWarn, "TradingHub: no trading window can be opened for venue '" + key + "' in this build.");
        TradingHub_SetStatusText(hub, "No trading window is available for " + TradingHub_VenueDisplayName(id) + ".");
        return;
    }
    // The rectangle is a local variable, so the opener may use the pointer only during this call.
    g_opener(owner, key, haveRect ? &rect : nullptr);
    DestroyWindow(hub);
}

// Shared by the Close button and the title bar. During a run the first use only requests a stop;
// the window goes away with another use after the run has ended.
void INT_CloseOrStop(HWND hub) {
    if (g_running) {
        TradingHub_RequestStop(hub);
    } else {
        DestroyWindow(hub);
    }
}

void INT_OnCommand(HWND hub, int32_t id) {
    // Button ids run in step with venue ids, so the first venue button gives 1. The value means
    // something only inside the range tested next.
    const int32_t venue = id - (kHubFirstVenueButton - 1);
    if (id >= kHubFirstVenueButton && id <= 6722) {
        if (TradingHub_IsValidVenue(venue)) {
            INT_OpenVenue(hub, venue);
        }
    } else if (id == kHubRetest) {
        if (!g_running) {
            TradingHub_StartAutoTest(hub);
        }
    } else if (id == kHubClose) {
        INT_CloseOrStop(hub);
    }
}

// Windows fills the control with the returned brush and does not take ownership of it, so it has
// to be a cached or stock brush and not one created for this call.
LRESULT INT_OnCtlColorStatic(HDC dc, HWND control) {
    const int32_t id = GetDlgCtrlID(control);
    if (id >= kHubFirstLight && id <= kLastLightId) {
        const int32_t status = TradingHub_GetVenueStatus(id - kHubFirstLight + 1);
        const COLORREF colour = INT_StatusColour(status);
        SetBkMode(dc, OPAQUE);
        // Text and background get the same colour, so the light appears as a plain block.
        SetBkColor(dc, colour);
        SetTextColor(dc, colour);
        const HBRUSH brush = TradingHub_StatusBrush(status);
        return reinterpret_cast<LRESULT>(brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    const TradingHub_Palette palette = g_palette();
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, palette.back);
    SetTextColor(dc, palette.staticText);
    return reinterpret_cast<LRESULT>(INT_BackBrush());
}

LRESULT INT_OnCtlColorButton(HDC dc) {
    const TradingHub_Palette palette = g_palette();
    SetBkColor(dc, palette.back);
    SetTextColor(dc, palette.buttonText);
    return reinterpret_cast<LRESULT>(INT_BackBrush());
}

// Centred over a live owner, else in the work area (the screen when the work area is empty); then kept inside the
// work area and never at negative coordinates.
POINT INT_Position(HWND owner, int width, int height) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (work.right <= work.left || work.bottom <= work.top) {
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    // Starts as the work area, so a missing or dead owner leaves the window centred there.
    RECT around = work;
    if (owner && IsWindow(owner)) {
        GetWindowRect(owner, &around);
    }
    // In a 1920 by 1040 work area starting at 0,0, a window of 620 by 452 goes to x 650 and y 294.
    LONG x = around.left + ((around.right - around.left) - width) / 2;
    LONG y = around.top + ((around.bottom - around.top) - height) / 2;
    // The left and top limits are applied last, so a window larger than the work area keeps its
    // title bar corner visible and overflows to the right or bottom.
    x = std::max(std::min(x, work.right - width), work.left);
    y = std::max(std::min(y, work.bottom - height), work.top);
    return {std::max<LONG>(x, 0), std::max<LONG>(y, 0)};
}

bool INT_RegisterClass() {
    if (g_classRegistered) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &TradingHub_WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The brush is read once at registration, so TradingHub_EnsureBrushes has to run first, as
    // TradingHub_Open does.
    wc.hbrBackground = g_brushes.darkBack ? g_brushes.darkBack : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    // A class that already exists under this name counts as success, since the window can be
    // created from it.
    g_classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_classRegistered;
}

}  // namespace

HWND TradingHub_Window() {
    return g_hub.load();
}

bool TradingHub_AutoTestRunning() {
    return g_running;
}

// Null is allowed: INT_OpenVenue then logs a warning and leaves the hub open.
void TradingHub_SetVenueOpener(TradingHub_VenueOpenerFn fn) {
    g_opener = fn;
}

void TradingHub_SetPaletteSource(TradingHub_PaletteFn fn) {
    g_palette = fn ? fn : &INT_DarkPalette;
}

// The verifier thread reads this pointer without a lock, so change it only while no test is
// running.
void TradingHub_SetVenueTester(TradingHub_VenueTestFn fn) {
    g_tester = fn ? fn : &TradingHub_TestVenue;
}

void TradingHub_SetThreadStarter(TradingHub_ThreadStartFn fn) {
    g_threadStarter = fn ? fn : &INT_CreateVerifierThread;
}

// At most one hub exists: a second call brings the open one to the front, without starting a new
// test or changing its owner.
void TradingHub_Open(HWND owner) {
    const HWND existing = g_hub.load();
    if (existing && IsWindow(existing)) {
        ShowWindow(existing, SW_SHOWNORMAL);
        SetForegroundWindow(existing);
        return;
    }
    g_hub = nullptr;
    TradingHub_EnsureBrushes();
    const int rows = (TradingHub_VenueCount() + 1) / 2;
    // Six rows give 6 * 46 + 176 = 452, which lies inside the limits of 320 and 760.
    const int height = std::clamp(rows * kRowPitch + 176, 320, 760);
    const POINT at = INT_Position(owner, kWindowWidth, height);
    if (!INT_RegisterClass()) {
        MCP_Log(kLogError, "TradingHub_Open: the window class could not be registered.");
        return;
    }
    // WM_CREATE runs inside this call, so the child controls exist when it returns, while g_hub is
    // not yet set.
    const HWND hub = CreateWindowExW(0, kClassName, L"Trading", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, at.x, at.y,
                                     kWindowWidth, height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hub) {
        return;
    }
    g_hub = hub;
    // Must come before the start message is handled. That message was posted during creation and
    // waits for the message loop, so these unknown marks do not overwrite the testing marks of the
    // run.
    INT_SetStatusesFromCredentials(kVenueUnknown);
    TradingHub_RefreshButtons(hub);
    ShowWindow(hub, SW_SHOWNORMAL);
    UpdateWindow(hub);
    SetForegroundWindow(hub);
}

// Resets all run state under a new generation. Callers check g_running first, because a second
// start during a run would abandon the verifier in flight.
void TradingHub_StartAutoTest(HWND hub) {
    ++g_generation;
    g_stopRequested = false;
    g_inFlight = false;
    g_nextVenue = 1;
    g_running = true;
    // Marks the queue: TradingHub_NextQueuedVenue finds only venues with this status, so those
    // without credentials are never sent to a thread.
    INT_SetStatusesFromCredentials(kVenueTesting);
    TradingHub_RefreshLeds(hub);
    TradingHub_RefreshButtons(hub);
    TradingHub_SetStatusText(hub, "Auto-testing all trading APIs...");
    // Retest is locked and Close becomes Stop for the length of the run; TradingHub_FinishAutoTest
    // reverses both.
    EnableWindow(GetDlgItem(hub, kHubRetest), FALSE);
    INT_SetControlText(hub, kHubClose, "Sto&p");
    PostMessageW(hub, WM_HUB_AUTOTEST_NEXT, static_cast<WPARAM>(g_generation), 0);
}

// With a verifier in flight the run ends when its result arrives; with none (between two venues) it ends now, so
// a stop never waits for a result that no thread will send.
void TradingHub_RequestStop(HWND hub) {
    if (!g_running) {
        return;
    }
    // Set before the run is finished below, because TradingHub_FinishAutoTest reads it to choose
    // between the stopped and the completed wording.
    g_stopRequested = true;
    TradingHub_SetStatusText(hub, "Stopping after current API test...");
    if (!g_inFlight) {
        TradingHub_FinishAutoTest(hub);
    }
}

// The single end of a run, reached when the queue is empty or a stop takes effect. It leaves
// g_stopRequested as it is, and the next start clears it.
void TradingHub_FinishAutoTest(HWND hub) {
    g_running = false;
    g_inFlight = false;
    g_nextVenue = 0;
    EnableWindow(GetDlgItem(hub, kHubRetest), TRUE);
    INT_SetControlText(hub, kHubClose, "&Close");
    TradingHub_RefreshButtons(hub);
    const std::string summary = TradingHub_Summary();
    // Replaces only the head: "Auto-test complete. OK=3" becomes "Auto-test stopped. OK=3". The
    // minus one leaves out the terminating zero that sizeof counts.
    TradingHub_SetStatusText(
        hub, g_stopRequested ? "Auto-test stopped." + summary.substr(sizeof(kCompleteHead) - 1) : summary);
}

// Returns the first venue at or after the given id that is still marked testing, or 0 when none is
// left. From 5, with venue 5 missing and venue 6 testing, it gives 6. A start below 1 is raised to
// 1.
int32_t TradingHub_NextQueuedVenue(int32_t first) {
    for (int32_t id = std::max(first, 1); id <= TradingHub_VenueCount(); ++id) {
        if (TradingHub_GetVenueStatus(id) == kVenueTesting) {
            return id;
        }
    }
    return 0;
}

// Three accepted, eight missing and one invalid give "OK=3 | Missing=8 | Invalid=1 | Unknown=0"
// after the head. Venues still marked testing when a run is stopped are counted as unknown.
std::string TradingHub_Summary() {
    int32_t counts[3] = {};  // missing, ok, invalid
    int32_t other = 0;
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        const int32_t status = TradingHub_GetVenueStatus(id);
        if (status >= kVenueMissing && status <= kVenueInvalid) {
            ++counts[status];
        } else {
            ++other;
        }
    }
    return std::string(kCompleteHead) + " OK=" + std::to_string(counts[kVenueOk]) +
           " | Missing=" + std::to_string(counts[kVenueMissing]) +
           " | Invalid=" + std::to_string(counts[kVenueInvalid]) + " | Unknown=" + std::to_string(other);
}

void TradingHub_SetStatusText(HWND hub, const std::string& text) {
    INT_SetControlText(hub, kHubStatus, text);
}

// Only asks for a repaint; the colour is looked up from the venue status when the control paints,
// so set the status first.
void TradingHub_RefreshLeds(HWND hub) {
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        InvalidateRect(GetDlgItem(hub, kHubFirstLight + id - 1), nullptr, TRUE);
    }
}

// Credentials play no part here: a venue with a red light still has a button that can be pressed.
void TradingHub_RefreshButtons(HWND hub) {
    for (int32_t id = 1; id <= TradingHub_VenueCount(); ++id) {
        EnableWindow(GetDlgItem(hub, kHubFirstVenueButton + id - 1), TradingHub_IsValidVenue(id) ? TRUE : FALSE);
    }
}

// May return null if the brush could not be created; INT_OnCtlColorStatic then falls back to a
// stock white brush.
HBRUSH TradingHub_StatusBrush(int32_t status) {
    return (status >= 0 && status <= 3) ? g_brushes.status[status] : g_brushes.grey;
}

// Works only on its own result and leaves the lights to the window's thread. It unpacks run and
// venue, runs the tester, files the record and then announces it.
DWORD WINAPI TradingHub_VerifierThread(LPVOID parameter) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const intptr_t packed = reinterpret_cast<intptr_t>(parameter);
    TradingHub_VerifierResult result;
    result.generation = static_cast<int32_t>(packed / 100);
    result.id = static_cast<int32_t>(packed % 100);
    result.status = kVenueUnknown;
    result.message = "Not tested.";
    g_tester(result.id, result.status, result.message);
    // Filed before the message is posted, because the window may handle the message at once and
    // must find the record.
    INT_FileResult(result);
    // Read after the test, which may have outlasted the window. If another hub has opened since,
    // the message goes there and its old generation makes INT_OnResult ignore it.
    const HWND hub = g_hub.load();
    const bool posted = hub && IsWindow(hub) &&
                        PostMessageW(hub, WM_HUB_AUTOTEST_RESULT, static_cast<WPARAM>(result.generation), result.id);
    if (!posted) {
        INT_DropResult(result.generation, result.id);
    }
    // Each successful initialisation needs its own matching uninitialise; a failed one must not be
    // balanced.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

LRESULT CALLBACK TradingHub_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            INT_CreateControls(hwnd);
            // Posted so that the test starts only after TradingHub_Open has stored the handle and
            // shown the window.
            PostMessageW(hwnd, WM_HUB_AUTOTEST_START, 0, 0);
            return 0;
        case WM_SIZE:
            INT_Layout(hwnd, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, INT_BackBrush());
            // Tells Windows that the background is done, so the class brush is not painted over
            // the palette's colour.
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            return INT_OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORBTN:
            return INT_OnCtlColorButton(reinterpret_cast<HDC>(wParam));
        case WM_HUB_AUTOTEST_START:
            if (!g_running) {
                TradingHub_StartAutoTest(hwnd);
            }
            return 0;
        case WM_HUB_AUTOTEST_NEXT:
            INT_OnNext(hwnd, wParam);
            return 0;
        case WM_HUB_AUTOTEST_RESULT:
            INT_OnResult(hwnd, wParam, lParam);
            return 0;
        case WM_COMMAND:
            // The low word is the control id; the notification code in the high word is not
            // examined.
            INT_OnCommand(hwnd, LOWORD(wParam));
            return 0;
        case WM_CLOSE:
            // Handled without DefWindowProcW, which would destroy the window even during a run.
            INT_CloseOrStop(hwnd);
            return 0;
        case WM_DESTROY:
            // Clearing the handle makes a verifier that is still running drop its result instead
            // of posting it. The comparison keeps the handle of a different hub intact.
            if (g_hub.load() == hwnd) {
                g_hub = nullptr;
            }
            // With the run marked as ended, a late result that reaches a new window before its own
            // start is ignored.
            g_running = false;
            g_inFlight = false;
            g_nextVenue = 0;
            g_stopRequested = true;
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
