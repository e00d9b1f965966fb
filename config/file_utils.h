// Base folder of the tools and folder-path helpers.
#pragma once

#include <cstdint>
#include <string>

// --- base folder of the tools (always ends in "\"; never empty)
std::wstring UTL_GetBaseDir();
std::string UTL_GetBaseDirClean();  // UTF-8, control characters and blanks trimmed, CR/LF removed
// The base folder to use when the memory store keeps none (blanks trimmed; relative to the program folder).
void MCP_SetDefaultBaseDir(const std::wstring& folder);
std::wstring MCP_GetDefaultBaseDir();
// Where the base folder is kept between runs: the memory store's permanent value "BaseDir". The memory store sets
// it (MCP_MemoryInstallHooks, called by MCP_Init in server/lifecycle.cpp); a program that keeps a base folder
// must install it the same way. Null: nothing is kept, and the base folder is the default setting or the program
// folder. Any thread may read it.
struct BaseDirKeeper {
    std::wstring (*recall)() = nullptr;  // the kept folder, "" when none; makes sure the store's folder exists first
    void (*keep)(const std::wstring& folder) = nullptr;
};
void UTL_SetBaseDirKeeper(const BaseDirKeeper& keeper);

// --- folder paths (UTF-8)
int32_t UTL_IsAbsolutePath(const std::string& path);        // drive-absolute ("X:\") or beginning "\\"
std::string UTL_NormalizeDirPath(const std::string& path);  // trimmed, "/" -> "\", trailing "\"; or empty
int32_t UTL_MakeAllDirs(const std::string& path);           // 1 when the folder exists afterwards

// --- file names and file contents (UTF-8 paths unless marked UTF-16)
std::string UTL_FileNameFromPath(const std::string& path);  // text after the last "\"
// Folder that holds the item named by path (no trailing "\"; a drive keeps "X:\"); empty for a root.
std::wstring UTL_NormalizePathW(const std::wstring& path);
std::string UTL_ReadTextFileNoBom(const std::string& path);  // whole file without a UTF-8 mark; empty on failure
// Line breaks unified to CR LF, written (appended or overwritten) and verified by reading back.
bool UTL_WriteFile_Text(const std::string& path, const std::string& text, bool append);
int32_t UTL_WriteFileBytes(const std::string& path, const std::string& data);  // 1 on success
// encoding: 2 UTF-8 mark, 3 UTF-16LE mark, 4 UTF-16LE without mark, 5 other; lines: the line count.
bool UTL_AnalyzeFile(const std::string& path, int32_t& encoding, int32_t& lines);
constexpr int32_t kLineReadChunkBytes = 8192;
