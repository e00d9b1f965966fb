// Registration of this server in LM Studio's "mcp.json" (the ".lmstudio" folder of the user's home folder): the
// path and reading routines that the LM Studio MCP chats share, and the main window's Install/Uninstall button
// (control 1007). The file is edited as text so that everything else in it keeps its bytes; a time-stamped copy
// is made before every change. Paths are UTF-16, file contents bytes.
#pragma once

#include <windows.h>

#include <string>

constexpr int kLMStudioButtonId = 1007;
constexpr char kLMStudioEntryName[] = "kestrane-mcp";
constexpr char kLMStudioServerUrl[] = "http://127.0.0.1:5555/mcp";

// --- paths and reading
std::wstring INT_LMStudio_UserHome();    // USERPROFILE, else HOMEDRIVE + HOMEPATH; no final backslash
std::wstring INT_LMStudio_ConfigPath();  // home + "\.lmstudio\mcp.json"; empty without a home folder
std::string INT_LMStudio_NarrowUtf16Text(const std::string& bytes);  // UTF-16LE ASCII text to one byte a character
std::string INT_LMStudio_ReadConfigText(const std::wstring& path);   // empty when the file does not exist
bool INT_LMStudio_IsInstalled();                                     // home + "\.lmstudio" is a folder
bool INT_LMStudio_IsRegistered(const std::wstring& path);            // the file names the entry or an older name

// --- editing
bool INT_LMStudio_BackupConfig(const std::wstring& path);  // false only for an empty path
// The text without any member of that name; removed is set when one went.
std::string INT_LMStudio_RemoveEntry(std::string text, const std::string& name, bool& removed);
bool INT_LMStudio_InstallServer(const std::wstring& path);
bool INT_LMStudio_UninstallServer(const std::wstring& path);  // true in every case

// --- the main window's button (main window's thread)
void INT_LMStudio_UpdateButtonText(HWND window);
void INT_LMStudio_InitButtonState(HWND window);
void INT_LMStudio_ToggleRegistration(HWND window);

// --- seams
// A home folder used instead of the user's own (tests point it at a scratch folder); empty restores the real one.
void INT_LMStudio_SetHomeOverride(const std::wstring& home);
// The local time that names backups; nullptr restores GetLocalTime.
using LMStudioClockFn = SYSTEMTIME (*)();
void INT_LMStudio_SetClock(LMStudioClockFn fn);
