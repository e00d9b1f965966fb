// The trade console's explanations of itself: the one-line schedule text, the three stage lines of the summary box
// and the status report. Texts for people; nothing parses them. Window thread only (they read the console settings
// and the console's controls).
#pragma once

#include <windows.h>

#include <string>

std::string INT_KT_OnOff(int32_t flag);
std::string INT_KT_ScheduleSummary();  // at most 180 characters
// All three empty for a null window or a form state that cannot be read.
void INT_KT_StageSummaryLines(HWND console, std::string& stage3, std::string& stage2, std::string& stage4);
void INT_KT_ShowStageSummary(HWND console);
std::string INT_KT_BuildStatusReport(HWND console);
