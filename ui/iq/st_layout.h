// The IQTools page layout: x positions and widths of the page's controls follow the client width of the window
// that holds them, and the result console takes up changes of its height (the controls below it move with it).
// Window thread of the page only.
#pragma once

#include <windows.h>

#include <cstdint>

// The client height at the last layout; 0 before the first one. Kept for the whole process.
extern int32_t INT_ST_LastClientHeight;

// Does nothing for a client area of zero width or height; ends by invalidating the window without erasing.
void INT_ST_LayoutPage(HWND page);
// Moves a control to x with the given width, keeping its top and height; nothing when the control is missing.
void INT_ST_SetCtlHorz(HWND window, int32_t id, int32_t x, int32_t width);
// Moves every direct child whose top is y0 or lower by dy (nothing when dy is 0).
void INT_ST_ShiftControlsBelow(HWND window, int32_t y0, int32_t dy);
