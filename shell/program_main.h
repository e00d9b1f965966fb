// Varnholt's program main (the road from the command line to the stopped server) and the start-up choice of the
// tool registration mode. wWinMain (shell/winmain.cpp) only hands over to INT_ProgramMain.
#pragma once

#include <windows.h>

#include <cstdint>

// Runs the whole program on the main thread; the result is the process exit code.
int32_t INT_ProgramMain(HINSTANCE instance, int32_t showCommand);

// Applies the command line's registration-mode override (for this run only) and logs the mode in force.
void INT_ChooseStartupRegistrationMode();
// Registered tools from record 2 on that may be listed now; 0 without a tool table.
int32_t INT_CountListEligibleTools();

// The main message loop's pause between rounds.
constexpr int32_t kMainLoopSleepMs = 20;
// Pause between the server start and the windows opened from the command line.
constexpr int32_t kStartupSettleMs = 500;
// Exit code of the server road when the listener could not start (port taken, non-local configuration, a chat API
// listener that cannot open); the usual end of the server road is 0.
constexpr int32_t kExitListenerFailed = 4;
