// The main dialog of the configuration editor: its controls, layout, status line, busy state and commands.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Control ids of the main dialog.
enum EditorControlId : int32_t {
    kEdToolList = 101,
    kEdToggle = 102,
    kEdAll0 = 103,
    kEdAll1 = 104,
    kEdAll2 = 105,
    kEdSave = 106,
    kEdReload = 107,
    kEdClose = 108,
    kEdOpen = 109,
    kEdSaveAs = 110,
    kEdReset = 111,
    kEdReverse = 112,
    kEdPattern = 113,
    kEdRemember = 114,
    kEdRestore = 115,
    kEdAdd = 116,
    kEdToggleEssential = 117,
    kEdLocalOnly = 121,
    kEdLogLevel = 122,
    kEdPort = 123,
    kEdSession = 124,
    kEdIqTimeout = 125,
    kEdRegMode = 126,
    kEdCategories = 127,
    kEdIqMax = 128,
    kEdProfileLabel = 135,
    kEdProfile = 136,
    kEdProfileSave = 137,
    kEdCloudApis = 138,
    kEdSftpProfiles = 139,
    kEdStatus = 199,
};

constexpr UINT WM_APP_INIT = WM_APP + 0x65;  // phase 2 of the initialisation: loading, once the window is visible
extern const wchar_t* const kEditorCaption;  // "Cindrel v1.1.36"

// --- the configuration file the editor works on (empty: the default location)
void UI_SetCurrentConfigPath(const std::wstring& path);
std::wstring UI_CurrentConfigPath();
std::wstring CFG_ConfigPath();  // the resolved path of the file the editor works on

// --- the dialog
// Creates the hidden main dialog, its controls and tooltips, runs phase 1 of its initialisation and shows it;
// nullptr when the window cannot be created.
HWND UI_CreateMainDialog(HINSTANCE instance);
// The modal loop: returns once the dialog window has been destroyed.
void UI_RunModal(HWND dialog);
INT_PTR CALLBACK UI_Command(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

void UI_SetStatus(HWND hDlg, const std::wstring& text);
void UI_SetBusy(HWND hDlg, bool busy);
// The busy flags that a running reload or save holds; every command is ignored while one is set.
void UI_SetReloadRunning(bool running);
void UI_SetSaveRunning(bool running);
bool UI_IsBusy();
bool UI_IsReloadRunning();
bool UI_IsSaveRunning();
void UI_PumpStep(HWND hDlg);
void UI_LayoutControls(HWND hDlg);
void UI_UpdateCaption(HWND hDlg);
std::wstring UI_FileNameOfPath(const std::wstring& path);
void UI_CreateTooltips(HWND hDlg);
void UI_AddTooltip(HWND hDlg, int32_t controlId, const wchar_t* text);
void UI_InitTooltips(HWND hDlg);
HWND UI_TooltipWindow();  // 0 when it could not be created
