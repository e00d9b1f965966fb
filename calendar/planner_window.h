// The calendar planner window: one top-level window per process in which the user keeps the calendar's events.
// It runs on the thread that opens it; with no parent the call runs the window's own message loop and returns
// when the window closes, with a parent it returns once the window is shown.
#pragma once

#include <windows.h>

#include <cstdint>

// Opens the planner (emptying the model and loading the store beside the program) or raises the open one.
void CalendarTools_ShowStandalone(HWND parent);
// The open planner window, nullptr when none.
HWND CAL_PlannerWindow();

// Seam for the planner's message boxes (the delete confirmation, the unsaved-changes question and its failed
// save); nullptr restores MessageBoxW. Returns the button pressed (IDYES, IDNO, IDCANCEL or IDOK).
using CalConfirmFn = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
void CAL_SetConfirmSource(CalConfirmFn fn);
