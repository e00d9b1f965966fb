// A discussion of the Dialog Arena, from the Start Debate command to its end: the checks and set-up, the loop that
// starts slot workers, collects their replies and keeps the window's thread responsive, the stop conditions (the
// stop request, the turn limit, no work left, three passes without progress, the window's destruction, the
// program's shutdown) and the end steps. The whole run happens inside DialogForm_RunDiscussion on the window's
// thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kDialogMaxTurns = 2000;
constexpr int32_t kDialogIdlePassLimit = 3;
constexpr DWORD kDialogPassSleepMs = 20;

// 1 when a run took place (however it ended), 0 when it was refused before starting.
int32_t DialogForm_RunDiscussion(HWND window);
// The Max turns text as a limit: 1..2000 (no number counts as 0, so 1).
int32_t DialogForm_ParseMaxTurns(const std::string& text);
