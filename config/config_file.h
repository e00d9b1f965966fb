// The configuration file "mcp_config.json": where it lies, how it is read and written, and the one loaded
// document that the whole server shares.
#pragma once

#include <cstdint>
#include <string>

// --- shared state (written on the main thread during start-up, read afterwards from any thread)

// Handle of the loaded configuration document; 0 while none is loaded. Set by MCP_Config_LoadOrCreate.
extern int32_t MCP_ConfigDoc;
// The path handed to MCP_Config_LoadOrCreate; the target of every later save of MCP_ConfigDoc.
extern std::wstring MCP_ConfigFilePath;

constexpr int64_t kConfigMaxFileBytes = 5242880;  // larger (or empty) files are not read

// --- file operations

// Absolute path of the configuration file (relative paths hang below the program folder).
std::wstring MCP_ConfigIO_ResolvePath(const std::wstring& path, const std::wstring& defaultName);
// New document from the file (UTF-16LE/BE with BOM, UTF-8 with or without signature); 0 when the file is
// missing, empty, larger than kConfigMaxFileBytes or not JSON. The caller frees the document.
int32_t MCP_ConfigIO_LoadFromFile(const std::wstring& path, const std::wstring& defaultName);
// Writes the document as UTF-16LE with BOM, replacing the file atomically; with makeBackup the previous content is
// kept in "<path>.bak" first. 0 on success, -1 for an empty resolved path, otherwise a non-zero error code (the
// JSON library's, or kConfigSaveIoError).
int32_t MCP_ConfigIO_SaveToFile(int32_t doc,
                                const std::wstring& path,
                                const std::wstring& defaultName,
                                int32_t pretty = 1,
                                int32_t indent = 2,
                                int32_t makeBackup = 0);

constexpr int32_t kConfigSaveIoError = 7;     // the file could not be written (same code as the JSON library's)
constexpr int32_t kConfigBackupSlots = 1000;  // ".bak", ".bak.1" ... ".bak.999": the names a kept copy may take

// --- program folder (with trailing "\"); a seam lets tests pretend the program lives elsewhere

using ProgramFolderFn = std::wstring (*)();
std::wstring UTL_GetProgramFolder();
// nullptr restores the real lookup (the folder of the running executable).
void UTL_SetProgramFolderSource(ProgramFolderFn fn);
