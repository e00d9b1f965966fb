// SystemTools read-only tools about the server's surroundings: the base folder, environment variables and the
// install path of an application as the registry records it. No state; each call opens and closes what it reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr uint32_t kEnvValueChars = 32767;       // a value is returned only when shorter than this
constexpr uint32_t kRegStringBufferBytes = 260;  // longest registry string read by the install-path search

// Non-zero with the REG_SZ / REG_EXPAND_SZ value (UTF-8, trimmed, not expanded) when it fits the buffer.
int32_t INT_RegReadStringValue(HKEY root, const std::string& subkey, const std::string& valueName, std::string& text);
// Non-zero when one of the five known locations holds a non-blank value; path and source (UTF-8) then set.
int32_t INT_FindInstallPath(const std::string& appName, std::string& installPath, std::string& source);

int32_t FM_System_GetBaseDir(int32_t doc);
int32_t FM_System_GetEnvironmentVariable(int32_t doc);
int32_t FM_System_GetInstallPath(int32_t doc);
