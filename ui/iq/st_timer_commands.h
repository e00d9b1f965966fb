// Commands of the IQTools page's stored-timer list: load a stored timer into the form, switch it on or off,
// delete one on a worker thread or all at once (each only on the user's command), and stop all IQ operations.
// Timers change only through the TimerTools bridges. Window thread of the page, except DeleteWorker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/hub/settings/settings_hub_window.h"  // the completion messages the hub passes on

constexpr int32_t IDC_ST_HAS_SECONDARY = 2331;    // hidden field: "1" when the loaded timer names a second model

int32_t INT_ST_TimerLoadSelected(HWND window, const std::string& timerId);
int32_t INT_ST_TimerToggleSelected(HWND window);
int32_t TimerDeleteSelected(HWND window);  // 1 when the delete worker was started
DWORD WINAPI DeleteWorker(LPVOID parameter);
int32_t INT_ST_TimerDeleteAll(HWND window);
int32_t StopAllIQ(HWND window);

// On WM_ST_DELETE_DONE: the finished delete; the job and its busy flag are idle afterwards.
struct ST_FinishedDelete {
    HWND requestWindow = nullptr;
    std::string timerId, resultJson;
};
ST_FinishedDelete INT_ST_TakeFinishedDelete();
