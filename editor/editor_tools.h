// The tool list of the main dialog (control 101): one row per tool of the tool table with its state, name,
// group, essential mark, known flag and description, coloured by state, and the toggling commands.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>

constexpr int32_t kToolCellMaxChars = 511;  // longer cell texts are cut

std::string Tool_GroupOfName(const std::string& name);  // the text before the first "::", else "CoreTools"
int32_t ToolState_ImageIndex(int32_t code);             // 1 error (Disabled), 2 information, 3 warning (AskUser)

void UI_EnsureToolsListView(HWND hDlg);
void UI_ToolView_Init(HWND hDlg);  // columns, extended styles and state images, once per dialog
void UI_ToolView_Destroy();        // at WM_DESTROY: the image list goes, the next dialog sets up anew
HIMAGELIST UI_CreateStateImageList(int32_t cx, int32_t cy);
void UI_ToolView_AddColumn(HWND list, int32_t index, const wchar_t* text, int32_t width);
void UI_FillToolList(HWND hDlg);
void UI_ToolView_SetCellText(HWND list, int32_t row, int32_t column, const std::wstring& text);
void UI_ToolView_SetStateImage(HWND list, int32_t row, int32_t image);
int32_t UI_ToolView_ItemToolIndex(HWND list, int32_t row);  // the row's table index; 0 when it cannot be read
void UI_ToolView_RefreshRow(HWND list, int32_t row, int32_t toolIndex);
void UI_ToolView_SelectFirst(HWND list);
void UI_ToolView_FitColumns(HWND hDlg);
LRESULT UI_ToolView_CustomDraw(NMLVCUSTOMDRAW* draw);
void UI_ToggleSelectedState(HWND hDlg);
void UI_ToggleSelectedEssential(HWND hDlg);
