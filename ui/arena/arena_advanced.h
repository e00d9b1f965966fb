// The advanced settings of one arena slot: a small modeless window owned by the arena that shows the slot's Seed,
// Out and In switches (hidden check boxes of the arena) with full captions and writes them back on OK. One dialog
// at a time. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr wchar_t kModelAdvClass[] = L"Halvermoor_ModelAdv_Dlg";
constexpr int32_t kModelAdvSeedBox = 3001, kModelAdvOutBox = 3002, kModelAdvInBox = 3003;
constexpr int32_t kModelAdvOk = 3010, kModelAdvCancel = 3011;

void ModelAdvDlg_Open(HWND arena, int32_t slot);  // slot 1..3; any other does nothing
LRESULT CALLBACK ModelAdvDlg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
HWND ModelAdvDlg_Window();  // the open dialog, null when none
int32_t ModelAdvDlg_Slot();
