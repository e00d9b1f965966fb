// The start and stop of automated trading: the console's timer is armed in the background (the window thread
// prepares the timer request, a worker thread removes older timers of the same name and creates the new one, and the
// completion comes back as message 0x80F1), stopped, quick-started and quick-stopped, and its status shown.
// Window thread, except INT_KT_StartAutoWorker, which runs on its own thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"

constexpr UINT kKtStartAutoDoneMessage = WM_APP + 241;  // wParam: the start-auto request id

void KT_StartAuto(HWND window, int32_t unused, int32_t skipImmediateRun);
bool INT_KT_StartAuto(HWND window,
                      int32_t unused,
                      int32_t skipImmediateRun,
                      std::string& request,
                      std::string& timerName,
                      int32_t& live);
int32_t INT_KT_StartAutoWorker(int32_t requestId);  // 1
void INT_KT_HandleStartAutoDone(HWND window, int32_t requestId);
void INT_KT_StopAuto(HWND window);
void INT_KT_QuickStart(HWND window, int32_t live);
void INT_KT_QuickStop(HWND window, int32_t live);
void INT_KT_RefreshTimerList(HWND window);
// The console window is closing: a pending start is cancelled and its worker cleans up after itself.
void INT_KT_StartAutoWindowClosing(HWND window);
// Releases a pending start that no window will complete any more (its window closed after the worker had posted).
void INT_KT_ReleaseOrphanedStart();

// The hand-over record of one start, temporary memory entries "KT_STARTAUTO_" + 10-digit id + field (300 s).
int32_t INT_KT_NextStartAutoId();  // 1, 2, ...; after 2147483647 comes 1 again
std::string INT_KT_StartAutoKey(int32_t id);
void INT_KT_StartAutoPut(int32_t id, const std::string& field, const std::string& value);
std::string INT_KT_StartAutoGet(int32_t id, const std::string& field);  // trimmed; "" when missing
void INT_KT_StartAutoDrop(int32_t id);
void INT_KT_ResetStartAutoPending();
