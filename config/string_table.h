// String tables (texts kept once, records store a 1-based index) and path joining.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A module's own string table: index i (1-based) lives in element i - 1. Nothing is ever removed.
using UTL_StringTable = std::vector<std::string>;

constexpr size_t kStringTableMaxEntries = 16 * 1024 * 1024;  // appends beyond this fail

// Appends the text; its 1-based index, or 0 on failure.
int32_t UTL_AddStringToGlobalTable(UTL_StringTable& table, const std::string& text);

// The global string table: a WsArr handle created and filled by the tool registry; 0 until it exists.
extern int32_t UTL_GlobalStringTable;
// Entry at a 1-based index; empty when the table does not exist or the index is 0 or less.
std::wstring UTL_GetGlobalTableString(int32_t index);
std::string UTL_GetGlobalTableStringUtf8(int32_t index);

// Joins folder and name with one "\" ("/" becomes "\"; an empty part gives the other).
std::string UTL_JoinPath(const std::string& first, const std::string& second);
