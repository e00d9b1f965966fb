// The Registration Filters dialog: one ON/OFF row per tool category for the "tools/list" answer, role presets, a
// name filter, All ON / All OFF, Apply and Cancel. Apply stores the levels in the registry's category table, saves
// them to the configuration, rebuilds the cached tools/list payload and refreshes the main window.
//
// At most one dialog exists. It belongs to the thread that opened it (the main window's thread from the Tool
// Access button, the main thread at start-up) and has no modal loop of its own; the main window is reached only by
// posted messages when it lives on another thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Control ids of the dialog.
enum RegFiltersControl : int32_t {
    kIdRfAllOn = 2301,
    kIdRfAllOff = 2303,
    kIdRfApply = 2304,
    kIdRfCancel = 2305,
    kIdRfPresetList = 2306,
    kIdRfUsePreset = 2307,
    kIdRfFilter = 2308,
    kIdRfStatus = 2309,
    kIdRfFirstRow = 2351,  // row n's selector has id 2350 + n
};

constexpr int32_t kRegFiltersPresetCount = 30;
constexpr int32_t kRegFiltersFilterChars = 256;

// Shows the dialog owned by `owner` (may be nullptr), or brings the open one to the front. Result: the dialog,
// nullptr when it could not be created (the user is told in a message box).
HWND INT_ShowRegFiltersDialog(HWND owner);
// The open dialog, nullptr when none.
HWND INT_GetRegFiltersDialog();
LRESULT CALLBACK INT_RegFiltersDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Writes every row's level into the category table, saves the levels, rebuilds the payload, refreshes the main
// window and notes it in the log pane.
void INT_RegFiltersApply(HWND dialog);
// Sets the row selectors as the preset (0-based index into the preset list) says.
void INT_RegFiltersApplyPreset(HWND dialog, int32_t presetIndex);
// Places the rows that match the filter and the buttons below them; updates the scroll range and the status line.
void INT_RegFiltersLayout(HWND dialog);
// "Visible: n   ON: n   OFF: n" over the rows that match the filter.
void INT_RegFiltersUpdateStatus(HWND dialog);
// Gives control 1015 of `window` (nullptr: the main window) the caption "Tool &Access" and asks the main window
// to repaint it.
void INT_UpdateRegFiltersButton(HWND window);

// The preset list's texts, 0-based; empty outside the list.
std::wstring INT_RegFiltersPresetName(int32_t index);
// A level's selector index (0 "ON", 1 "OFF") and a selection's level (OFF 0, anything else 2).
int32_t INT_RegFiltersLevelToIndex(int32_t level);
int32_t INT_RegFiltersIndexToLevel(int32_t index);
// The level a row is saved with: the level it was opened with while its selector still shows that level, so a
// category kept at level 1 (essential tools only) stays at 1; otherwise the selection's level.
int32_t INT_RegFiltersSavedLevel(int32_t loadedLevel, int32_t index);
