// Registration mode (SHORT / FULL tools/list) and the registration categories with their levels.
//
// The registration-state lock guards the SHORT flag, the cached tools/list text with its dirty flag and mode,
// the payload statistics, and the writes of the tool-state setters to tools' enabled flags. It exists for the
// whole process (no create/delete step). The category table is read and written without a lock: it changes only
// at start-up and from the Registration Filters dialog.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

constexpr int32_t kRegCategoryCount = 24;

// Re-entrant, like the other server locks.
std::recursive_mutex& MCP_RegistrationStateLock();

// 1 when the SHORT flag is set, else 0 (read under the registration-state lock).
int32_t MCP_IsShortRegistrationMode();
// mode 1 or 2 = SHORT, anything else FULL; marks the cached tools/list dirty; with persist != 0 writes
// "tool_registration_mode" into the loaded configuration and saves it.
void MCP_SetRegistrationMode(int32_t mode, int32_t persist);
// Sets the SHORT flag only (1 when value != 0): no cache mark, no log, no save. For the configuration loader and
// the core-resource initialisation.
void INT_SetShortRegistrationFlag(int32_t value);

// --- category table (names in a fixed order 1..24, levels 0 off, 1 essential only, 2 all)
void INT_InitRegCategoryTable();
std::string INT_RegCategoryNameByNumber(int32_t number);          // empty outside 1..24
int32_t INT_IsBuildUnavailableCategory(const std::string& name);  // 1 for TaskTools / UserTools
int32_t INT_IsCategoryUnavailable(const std::string& name);
int32_t INT_DefaultCategoryLevel(const std::string& name);
int32_t INT_FindRegCategory(const std::string& name);  // 1-based number, 0 when not in the table
int32_t MCP_RegCategory_Count();                       // 24 once the table exists, else 0
std::string MCP_RegCategory_NameAt(int32_t number);
int32_t MCP_RegCategory_GetLevel(const std::string& name);  // 2 for a name outside the table
int32_t INT_IsCategoryAvailable(const std::string& name);
void MCP_RegCategory_SetLevel(const std::string& name, int32_t level, int32_t persist);
void MCP_RegCategory_SetAllLevels(int32_t level, int32_t persist);
void MCP_RegCategory_LoadFromConfig(int32_t doc);
void MCP_RegCategory_SaveToConfig();
