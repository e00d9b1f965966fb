// The editor's model of the configuration file: the tool table built from the catalogue and overlaid with the
// stored states, and the document commands reload, reset and save. No document stays open between commands:
// every reload and every save reads the file anew.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- tool state codes: bits 0-1 the base (0 Disabled, 1 Enabled, 2 AskUser; 3 reads as 2), +4 the essential mark
int32_t ToolState_Base(int32_t code);
int32_t ToolState_IsEssential(int32_t code);
int32_t ToolState_Compose(int32_t base, int32_t essential);
int32_t ToolState_Normalize(int32_t code);  // higher bits dropped
std::wstring ToolState_Name(int32_t code);  // "Enabled", "AskUser" or "Disabled"

// --- numbers in texts
// The leading decimal number of the text (blanks skipped, sign and fraction allowed); 0 when there is none.
double UI_NumericValue(const std::wstring& text);
// Nearest integer, halves to the even neighbour, clamped to the 32-bit range.
int32_t UI_RoundHalfEven(double value);

// --- the tool table, indexed from 1 in catalogue order
int32_t Tool_Count();
int32_t Tool_TableUpperBound();                   // equals Tool_Count after every rebuild; 0 when empty
std::string Tool_Name(int32_t index);             // empty outside 1..Count
int32_t Tool_State(int32_t index);                // 0 outside
int32_t Tool_Known(int32_t index);                // 1 for catalogue entries; 0 outside
void Tool_SetState(int32_t index, int32_t code);  // ignored outside
int32_t Tool_FindIndex(const std::string& name);  // trimmed, case-insensitive; 0 when none
void Tool_Append(const std::string& name, int32_t state, int32_t known);
void Tool_ClearTable();
// Names the editor never lists or writes: zol_server_assistant, task_check_result, TaskTools::, UserTools::, Run::.
bool Tool_IsEditorHidden(const std::string& name);
void Tool_ParseDefaults();  // rebuilds the table from the catalogue
// Overlays the states stored in the document; a dialog of 0 shows no progress.
void Tool_LoadStatesFromConfig(HWND hDlg, int32_t doc);
void Tool_SetAllStates(int32_t state);  // base state for every entry, essential marks kept
// label + ": " + path + " | Disabled=n  Enabled=n  AskUser=n  Essential=n"
std::wstring Tool_StateSnapshot(const std::wstring& label);

// --- the document
// A new document from the configuration file (the caller frees it), or 0 with the reason in the JSON library's
// error text.
int32_t CFG_LoadDocAuto();
bool CFG_ResetFeatureFlags(int32_t doc);  // "featureFlags" becomes an empty object
// Empty when the saved file's OpenAI and OpenRouter keys both verify, else what failed.
std::string CFG_PostSaveVerify(const std::wstring& path);

// --- the document commands of the main dialog
void UI_ReloadAll(HWND hDlg);
void UI_LoadDefaults(HWND hDlg);  // the window's defaults; nothing is written
void UI_Save(HWND hDlg);
// The current configuration file becomes `path`, and the save writes the document loaded from the previous one.
void UI_SaveAs(HWND hDlg, const std::wstring& path);
