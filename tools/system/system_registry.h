// SystemTools registry tools: list subkeys and values, create and delete keys, delete and write values.
// No state; every key handle a call opens is closed before it returns. Whether a changing tool may run is decided
// by the tool registry before the dispatcher is reached.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tools/system/system_dispatch.h"

constexpr DWORD kRegNameChars = 259;  // name buffer of the enumeration: names of up to 258 characters

std::string INT_RegistryTypeName(uint32_t type);
// Empties `list` and fills it with the matching subkey names or value lines (1-based, ANSI); 0 both when nothing
// matched and when the key could not be opened (the list is then untouched).
int32_t INT_Make_Registry_List(SysItemList& list,
                               HKEY root,
                               const std::string& subkeyPath,
                               const std::string& filter,
                               int32_t listSubkeys,
                               REGSAM viewFlags);

int32_t FM_System_ListRegistryKeys(int32_t doc);
int32_t FM_System_ListRegistryValues(int32_t doc);
int32_t FM_System_CreateRegistryKey(int32_t doc);
int32_t FM_System_DeleteRegistryKey(int32_t doc);
int32_t FM_System_DeleteRegistryValue(int32_t doc);
int32_t FM_System_WriteRegistryValue(int32_t doc);
