// Window themes: one process-wide flag (STANDARD, a light blue theme, or LCARS, a dark theme with orange, pink and
// pale-blue accents), the palette every drawing routine asks for its colours, and the main window's brush set.
//
// The flag is set from the command line before any window exists and afterwards changed only by the main window's
// theme button; no lock (a stale read only paints one frame in the old colours).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/arena/arena_paint.h"

// --- the flag
void INT_ApplyThemeFromCommandLine();
// The same decision for a given command line (upper-cased substring search for the LCARS words).
void INT_ApplyThemeFromText(const std::wstring& commandLine);
int32_t INT_Theme_IsStandard();
int32_t INT_Theme_IsLcars();
// Flips the theme, replaces the brush set, renames the theme button of `hwnd` (the main window; may be nullptr)
// and repaints it; the old brushes are deleted after the repaint.
void INT_ToggleTheme(HWND hwnd);

// --- palette
COLORREF INT_Theme_WindowBackColor();
COLORREF INT_Theme_PanelBackColor();
COLORREF INT_Theme_EditBackColor();
COLORREF INT_Theme_AccentGreenText();
COLORREF INT_Theme_AccentRedText();
COLORREF INT_Theme_EditText();
COLORREF INT_Theme_LabelAccentText();
COLORREF INT_Theme_LabelText();
COLORREF INT_Theme_AmberLabelText();
COLORREF INT_Theme_StatusText();
COLORREF INT_Theme_MutedText();
COLORREF INT_Theme_LabelGreenText();
COLORREF INT_Theme_BlueButtonFill();
COLORREF INT_Theme_BlueButtonInk();
COLORREF INT_Theme_PurpleButtonFill();
COLORREF INT_Theme_PurpleButtonInk();
COLORREF INT_Theme_RedButtonFill();
COLORREF INT_Theme_RedButtonInk();
COLORREF INT_Theme_AmberButtonFill();
COLORREF INT_Theme_AmberButtonInk();
COLORREF INT_Theme_ActiveTabFill();
COLORREF INT_Theme_ActiveTabInk();
COLORREF INT_Theme_InactiveTabFill();
COLORREF INT_Theme_InactiveTabInk();

// --- the main window's brush set (owned by the main window's thread)
enum class ThemeBrush : int32_t { Window = 0, Navigation, Panel, Band1, Band2, Band3, Band4, Accent, Count };
// The colour of a brush of the set in the current theme.
COLORREF INT_Theme_BrushColor(ThemeBrush which);
// Creates the missing brushes of the current theme (existing ones are kept).
void INT_Theme_CreateBrushes();
// The brush, nullptr when it does not exist.
HBRUSH INT_Theme_Brush(ThemeBrush which);
// Deletes every brush of the set (the main window's destruction).
void INT_Theme_DeleteBrushes();

// The Dialog Arena's colours in the current theme.
DialogForm_Palette INT_Theme_ArenaPalette();
