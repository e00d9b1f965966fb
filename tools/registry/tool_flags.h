// Per-tool feature flags of the configuration ("featureFlags.<canonical name>"): value & 3 is the state
// (0 disabled, 1 enabled, 2 needs confirmation; 3 reads as 2), value & 4 the essential mark.
//
// No lock is taken: the configuration documents belong to config/, and the built-in default document kept here
// is created once (under a once-flag) and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/feature_flags.h"

constexpr int32_t kFlagEssentialBit = 4;

// "TRUE" 1, "FALSE" 0, else the leading number rounded; limited to 0..6.
int32_t INT_ParseFeatureFlagValue(const std::wstring& text);
// State 0, 1 or 2 of the tool in the built-in default configuration; 1 when it has no flag there.
int32_t INT_GetDefaultToolFeatureState(const std::string& name);
// The state in the loaded configuration when it holds a flag for the tool, else the default state.
int32_t MCP_GetToolFeatureState(const std::string& name);
// Sets (on != 0) or clears the +4 mark of "featureFlags.<name>"; the state bits are kept, and a missing flag
// starts from the tool's default state, so marking never switches a tool off.
void INT_SetFeatureFlagEssentialBit(int32_t doc, const std::string& name, int32_t on);
// Marks the 27 built-in essential tools.
void INT_MarkEssentialTools(int32_t doc);
bool INT_ConfigHasEssentialMarks(int32_t doc);
// Fills the list with every flag of the document (config's reader); result the number of entries filled.
int32_t MCP_Config_ApplyUserToolFlags(int32_t doc, std::vector<FeatureFlagEntry>& list);
// 1-based position of the first of `count` entries whose name equals `name` (trimmed, any case); 0 when none.
int32_t INT_Config_FindNameInList(const std::vector<FeatureFlagEntry>& list, int32_t count, const std::wstring& name);

// Applies the loaded configuration's flags to the registered tools (states and essential marks, under the
// registration-state lock) and rebuilds the three pattern lists. Start-up, before any connection thread exists.
void MCP_Config_ApplyFeatureFlags();
// 1 when "*" + name + "*" is in the enabled pattern list (exact, case-sensitive).
int32_t MCP_Config_IsToolInEnabledList(const std::wstring& name);
