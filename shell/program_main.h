// Varnholt's program main (the road from the command line to the stopped server) and the start-up choice of the
// tool registration mode. wWinMain (shell/winmain.cpp) only hands over to INT_ProgramMain.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/cmdline.h"

// Runs the whole program on the main thread; the result is the process exit code.
int32_t INT_ProgramMain(HINSTANCE instance, int32_t showCommand);

// Applies the command line's registration-mode override (for this run only) and logs the mode in force.
void INT_ChooseStartupRegistrationMode();
// Registered tools from record 2 on that may be listed now; 0 without a tool table.
int32_t INT_CountListEligibleTools();

// The command line's overrides that follow the configuration: the API-Provider endpoint switched on or off (an
// enabled endpoint without a provider word gets "endpoint") and the clock's UTC or local display, each for this run
// only and each logged.
void INT_ApplyStartupOverrides(const CmdLineOptions& o);

// The windows the provider dialog may be opened for, as their handles stand now (null: not open). The chat's is
// given only while the chat reports itself open.
struct ProviderDialogCandidates {
    HWND chat = nullptr;
    HWND console = nullptr;    // the Kraken trade console
    HWND timerForm = nullptr;  // the timer form the command line opened
    HWND arena = nullptr;      // the dialog arena
    HWND owner = nullptr;
};
// The first of chat ("lmchat"), trade console ("kraken"), timer form ("settimer") and dialog arena ("dialog") that
// is open (for all but the chat: still a window), else the owner ("dummy"); `name` receives the word.
HWND INT_ChooseProviderDialogTarget(const ProviderDialogCandidates& candidates, std::string& name);

// The main message loop's pause between rounds.
constexpr int32_t kMainLoopSleepMs = 20;
// Pause between the server start and the windows opened from the command line.
constexpr int32_t kStartupSettleMs = 500;
// Exit code of the server road when the listener could not start (port taken, non-local configuration, a chat API
// listener that cannot open); the usual end of the server road is 0.
constexpr int32_t kExitListenerFailed = 4;
