// The timer form (the Settings Hub's IQTools page) opened from the command line, and its save and immediate test
// triggered from it. Program main's thread only.
#pragma once

#include <windows.h>

#include <string>

#include "shell/cmdline.h"

constexpr int32_t kSetTimerReadyWaitMs = 1800;  // how long the form's model list may take to fill
constexpr int32_t kSetTimerTriggerDelayMs = 150;

// Opens the form, waits for its model list, reports what the record asks to fill, and triggers a test or save.
void INT_CmdLine_OpenSetTimer(const CmdLineOptions& o, HWND owner);
// The timer form INT_CmdLine_OpenSetTimer opened (null when it did not open); it may have been closed since.
HWND INT_CmdLine_SetTimerForm();
// Copies the timer options of the record into the form's controls (each only when given).
void INT_CmdLine_ApplySetTimer(HWND page, const CmdLineOptions& o);
// Sets the IQ tool check boxes from a comma-separated list of tool words; a word not in it clears its box.
void INT_CmdLine_SetTimerIQChecks(HWND page, const std::string& list);
void INT_CmdLine_TriggerSetTimerSave(HWND page);
void INT_CmdLine_TriggerSetTimerTest(HWND page);
