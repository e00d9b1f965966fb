// The trade console window: one top-level window for one venue at a time, its controls (ids shared with the engine
// and the other trading windows), their arrangement and colours, and the routing of the engine's notifications.
// Everything runs on the thread that opened the window; workers report only by posted messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr UINT WM_KT_QUICK_ACTION = WM_APP + 240;    // 33008, wParam 1 one decision, 2 paper, 3 live automation
constexpr UINT WM_KT_STARTAUTO_DONE = WM_APP + 241;  // 33009, wParam: the start-auto job id
constexpr UINT WM_KT_ASYNC_DONE = WM_APP + 242;      // 33010, wParam: the background job id
constexpr UINT_PTR kKtConsoleTimerId = 5901;         // 1 s tick of the open console
constexpr int32_t kKtConsoleWidth = 920;
constexpr int32_t kKtConsoleHeight = 1060;

// Routines of the console that live in parts not connected yet. A null member skips its step with a log line:
// the console is then placed at (120, 90), the next-run label keeps its text, no timer is polled, a start-auto
// answer is left to expire and no pending start is cancelled.
struct KT_ConsoleWindowHooks {
    void (*centerOverOwner)(HWND owner,
                            int32_t w,
                            int32_t h,
                            int32_t defLeft,
                            int32_t defTop,
                            int32_t& left,
                            int32_t& top) = nullptr;
    void (*showNextRunStatus)(HWND console) = nullptr;
    void (*pollActiveTimer)(HWND console) = nullptr;
    void (*handleStartAutoDone)(HWND console, int32_t jobId) = nullptr;
    // Sets the start-auto cancel flag and forgets the requesting window, when `console` requested a pending start.
    void (*cancelPendingStart)(HWND console) = nullptr;
};
void KT_SetConsoleWindowHooks(const KT_ConsoleWindowHooks& hooks);

// Opens the console for the venue ("kraken", "Binance", ...), or brings the open one to the front; a console of
// another venue is replaced. Nothing is reported when the window cannot be made: the next request tries again.
void KT_OpenTradeConsole(HWND owner, const std::string& venue);
HWND KT_TradeConsoleWindow();  // null when no console is open
// The window the next opening centres over (the trading hub and the quick start set it just before they open it).
void KT_SetConsolePlacementHint(const RECT& rect);
// The hint when one is set, for a window that opens in the console's place (the quick start); clears it.
bool KT_TakeConsolePlacementHint(RECT& rect);
LRESULT CALLBACK KT_UI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void INT_KT_LayoutConsole(HWND console, int32_t clientWidth, int32_t clientHeight);
// Where a console of kKtConsoleWidth x kKtConsoleHeight goes when centred over `hint`, kept inside `workArea`.
POINT INT_KT_ConsolePositionOverHint(const RECT& hint, const RECT& workArea);
