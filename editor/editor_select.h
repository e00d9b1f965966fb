// Selection commands of the tool list: invert, select or deselect by wildcard pattern, remember the selected
// tools and select them again. They change only which rows are selected, never a tool's state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

void UI_ToolView_SetSelected(HWND list, int32_t row, bool selected);
void UI_ToolView_InvertSelection(HWND hDlg);
void UI_ToolView_SelectByPattern(HWND hDlg);  // runs the pattern box, then applies its choice
// action 1 selects, 2 deselects the rows whose tool name matches the trimmed pattern; anything else does nothing.
void UI_ToolView_ApplyPattern(HWND hDlg, int32_t action, const std::wstring& pattern);
void UI_ToolView_RememberSelection(HWND hDlg);
bool UI_IsRememberedTool(const std::string& name);  // exact, letter case counts
void UI_ToolView_RestoreSelection(HWND hDlg, int32_t add);
std::string UI_RememberedSelection();  // the names, each followed by CR LF
