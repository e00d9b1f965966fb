// File, directory, wildcard-pattern and process utilities. Paths are ANSI byte strings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Reads the whole file into content (binary); 1 on success, else 0 with an empty content.
int32_t F_EE(const std::string& path, std::string& content);
// Makes the file hold exactly content (read-only/hidden/system cleared first, no folder created); 1 or 0.
int32_t F_BJ(const std::string& path, const std::string& content);
void BAS_ClearFileAttributes(const std::string& path);
int32_t BAS_PathExists(const std::string& path);
int32_t BAS_FileState(const std::string& path);        // 0 missing or not openable, 1 a file, 2 a directory
void BAS_MakeDirTree(const std::string& path);         // drive or UNC paths only
void BAS_MakeDirTreeW(const std::wstring& path);       // the same, for any Unicode path
int32_t BAS_IsPathBelowRoot(const std::string& path);  // -1 below a drive or share root, else 0
int32_t BAS_IsDirectory(const std::string& path);
// Deletes a folder and all it holds (links are removed, never followed); 0, or -100 on any failure or refusal.
int32_t BAS_DeleteDirTree(const std::string& path, int32_t clearReadOnly);
int64_t BAS_GetFileSize64(const std::string& path);
// Case-insensitive wildcard match: "*" any run, "?" one character, "#" one digit.
int32_t ISLIKE(std::string text, std::string pattern);
int32_t BAS_InstrNoCase(const std::string& text, const std::string& find, int32_t start);  // 1-based or 0
int32_t BAS_ReplaceNoCase(std::string& text, const std::string& find, const std::string& replacement);
std::string X_AC(int32_t csidl);  // special folder path with one trailing backslash
HWND BAS_FindProcessWindow(uint32_t processId);
// Asks the process's window to close, waits up to timeoutMs (0 = 10000), then terminates it; 1 when the process has
// ended by the time the call returns, else 0.
int32_t BAS_CloseProcess(uint32_t processId, int32_t timeoutMs);
// The same for a process the caller holds open (needs SYNCHRONIZE and PROCESS_TERMINATE). While the handle is open
// the process keeps its id, so the window looked up by `processId` is this process's own.
int32_t BAS_CloseProcessHandle(HANDLE process, uint32_t processId, int32_t timeoutMs);
int32_t BAS_ProcessExists(uint32_t processId);
