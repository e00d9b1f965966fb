// Registration of this server in LM Studio's "mcp.json" (the ".lmstudio" folder of the user's home folder): the
// path and reading routines that the LM Studio MCP chats share, and the main window's Install/Uninstall button
// (control 1007). The file is edited as text so that everything else in it keeps its bytes; a time-stamped copy
// is made before every change. Paths are UTF-16, file contents bytes.
#pragma once

#include <windows.h>

#include <string>

constexpr int kLMStudioButtonId = 1007;
constexpr char kLMStudioEntryName[] = "kestrane-mcp";

// How the file was stored, so that a rewrite keeps it: bytes as they are, UTF-16LE, UTF-16LE with its mark.
enum class LMStudioEncoding { kBytes, kUtf16, kUtf16Marked };

// --- paths and reading
std::wstring INT_LMStudio_UserHome();    // USERPROFILE, else HOMEDRIVE + HOMEPATH; no final backslash
std::wstring INT_LMStudio_ConfigPath();  // home + "\.lmstudio\mcp.json"; empty without a home folder
std::string INT_LMStudio_ServerUrl();    // our endpoint on the configured port
// The file's bytes as UTF-8 text; `encoding` (may be nullptr) receives how they were stored.
std::string INT_LMStudio_DecodeConfigText(const std::string& bytes, LMStudioEncoding* encoding);
std::string INT_LMStudio_EncodeConfigText(const std::string& text, LMStudioEncoding encoding);
std::string INT_LMStudio_ReadConfigText(const std::wstring& path);  // UTF-8; empty when missing or unreadable
bool INT_LMStudio_IsInstalled();                                    // home + "\.lmstudio" is a folder
bool INT_LMStudio_IsRegistered(const std::wstring& path);           // the file has a member of the entry's name

// --- editing
bool INT_LMStudio_BackupConfig(const std::wstring& path);  // false only for an empty path
// The text without any member of that name; removed is set when one went.
std::string INT_LMStudio_RemoveEntry(std::string text, const std::string& name, bool& removed);
// Adds our entry or brings it up to date; false when the file could not be read (it is then left alone) or written.
bool INT_LMStudio_InstallServer(const std::wstring& path);
// False when the file could not be read or the changed text not written; true when nothing was there to remove.
bool INT_LMStudio_UninstallServer(const std::wstring& path);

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
