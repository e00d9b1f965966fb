// The timer form (the Settings Hub's IQTools page) opened from the command line, and its save and immediate test
// triggered from it. Program main's thread only.
#pragma once

#include <windows.h>

#include "shell/cmdline.h"

constexpr int32_t kSetTimerReadyWaitMs = 1800;  // how long the form's model list may take to fill
constexpr int32_t kSetTimerTriggerDelayMs = 150;

// Opens the form, waits for its model list, reports what the record asks to fill, and triggers a test or save.
void INT_CmdLine_OpenSetTimer(const CmdLineOptions& o, HWND owner);
void INT_CmdLine_TriggerSetTimerSave(HWND page);
void INT_CmdLine_TriggerSetTimerTest(HWND page);
