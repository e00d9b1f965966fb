// The Trading Hub: a small window that lists the twelve trading venues as buttons with status lights, tests every
// venue's credentials in the background one venue at a time, and hands the chosen venue on to its trading window.
//
// The window, its flags and the venue statuses belong to the thread that opened the hub. The verifier thread only
// runs the test, files its result record and posts; it never touches a control.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Private messages of the hub (wParam: generation of the auto-test run; lParam of a result: venue id).
constexpr UINT WM_HUB_AUTOTEST_START = WM_APP + 110;
constexpr UINT WM_HUB_AUTOTEST_NEXT = WM_APP + 111;
constexpr UINT WM_HUB_AUTOTEST_RESULT = WM_APP + 112;

// Control ids.
constexpr int32_t kHubTitle = 6701;
constexpr int32_t kHubHint = 6702;
constexpr int32_t kHubFirstVenueButton = 6703;  // + venue id - 1
constexpr int32_t kHubClose = 6730;             // "&Close", "Sto&p" while an auto-test runs
constexpr int32_t kHubStatus = 6731;
constexpr int32_t kHubRetest = 6732;
constexpr int32_t kHubLegend = 6733;
constexpr int32_t kHubFirstLight = 6750;  // + venue id - 1

// The result of one venue test, filed by the verifier thread under its run's generation.
struct TradingHub_VerifierResult {
    int32_t generation = 0;
    int32_t id = 0;
    int32_t status = 0;
    std::string message;
};

// Opens the hub owned by owner (may be nullptr), or brings the open one to the front.
void TradingHub_Open(HWND owner);
HWND TradingHub_Window();
LRESULT CALLBACK TradingHub_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void TradingHub_StartAutoTest(HWND hub);
void TradingHub_RequestStop(HWND hub);
void TradingHub_FinishAutoTest(HWND hub);
// First venue id from `first` on whose status is "testing", else 0.
int32_t TradingHub_NextQueuedVenue(int32_t first);
std::string TradingHub_Summary();
void TradingHub_SetStatusText(HWND hub, const std::string& text);
void TradingHub_RefreshLeds(HWND hub);
void TradingHub_RefreshButtons(HWND hub);
HBRUSH TradingHub_StatusBrush(int32_t status);
// Thread procedure; the parameter packs venue id + generation x 100.
DWORD WINAPI TradingHub_VerifierThread(LPVOID parameter);
// True while an auto-test run is on.
bool TradingHub_AutoTestRunning();

// --- hooks and seams
// Opens the trading window of a chosen venue (lower-case key) owned by owner; placement is the hub's window
// rectangle, nullptr when it could not be read. Left null, a venue click is logged and the hub stays open.
using TradingHub_VenueOpenerFn = void (*)(HWND owner, const std::string& venueKey, const RECT* placement);
void TradingHub_SetVenueOpener(TradingHub_VenueOpenerFn fn);
// Colours of the window's background and texts; the program's theme supplies them. Left null, the hub paints its
// own dark palette (background 10, 22, 50). The status lights keep their colours in every palette.
struct TradingHub_Palette {
    COLORREF back;
    COLORREF staticText;
    COLORREF buttonText;
};
using TradingHub_PaletteFn = TradingHub_Palette (*)();
void TradingHub_SetPaletteSource(TradingHub_PaletteFn fn);
// The test of one venue on the verifier thread; nullptr restores TradingHub_TestVenue.
using TradingHub_VenueTestFn = int32_t (*)(int32_t id, int32_t& status, std::string& message);
void TradingHub_SetVenueTester(TradingHub_VenueTestFn fn);
// Starts a verifier thread (1 MB stack); nullptr restores CreateThread. Answers the thread handle or nullptr.
using TradingHub_ThreadStartFn = HANDLE (*)(LPTHREAD_START_ROUTINE proc, LPVOID parameter);
void TradingHub_SetThreadStarter(TradingHub_ThreadStartFn fn);
