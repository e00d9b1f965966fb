// Feature flags: per-tool states ("featureFlags.<tool>") applied to the registered-tool table at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kFeatureFlagNameChars = 128;  // longer names are cut
constexpr int32_t kFeatureFlagListStep = 256;   // the flag list grows by this many entries

struct FeatureFlagEntry {
    std::wstring name;  // canonical tool name, or "Run::" + name
    int32_t state = 0;  // normalised: bits 0-1 state (0 off, 1 on, 2 ask), bit value 4 essential mark
};

int32_t INT_Config_NormalizeFlagState(int32_t value);
int32_t INT_Config_ParseFlagState(const std::wstring& value);
// Fills list with every flag of the document: entry k (1-based) is list[k - 1]; the vector's size grows in
// steps of kFeatureFlagListStep and holds one empty entry when no flag is found. Returns the count.
int32_t MCP_Config_ReadFeatureFlagList(int32_t doc, std::vector<FeatureFlagEntry>& list);
// Maps a legacy tool name onto its current canonical name; other names come back trimmed, "Run::" entries with
// their prefix in that case.
std::string MCP_Config_ResolveLegacyToolAlias(const std::string& name);
