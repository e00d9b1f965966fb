// "Save Timer" on the IQTools page: the form validated, turned into the arguments of TimerTools::SetTimer (a new
// timer) or TimerTools::UpdateTimer (the timer selected in the stored-timer list), stored, and the outcome shown.
// Window thread of the page; the TimerTools handler runs inside the call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// 1 when the timer was stored, else 0 (after telling the user why).
int32_t INT_ST_SaveDialog(HWND page);
// The arguments the save sends for the form as it stands (after the validation has written its defaults back).
std::string INT_ST_BuildTimerSaveRequest(HWND page, const std::string& timerId);
