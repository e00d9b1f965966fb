// Eligibility (may a registered tool be listed or called now?) and tool-name resolution.
//
// No lock is taken here except inside MCP_IsShortRegistrationMode; the registry and the category table change
// only through their setters.
#pragma once

#include <cstdint>
#include <string>

bool INT_IsToolEligibleByCategory(int32_t index);
bool INT_IsToolListEligible(int32_t index);
// Eligible by category, or (SHORT mode) the SystemTools::GetBaseDir bootstrap.
bool INT_IsToolCallEligible(int32_t index);
// "TOOL_NOT_FOUND", "TOOL_DISABLED", "TOOL_UNAVAILABLE", "BUILD_UNAVAILABLE", "CATEGORY_OFF", "NONESSENTIAL_TOOL".
std::string INT_GetToolIneligibleReason(int32_t index);
int32_t INT_IsBaseDirBootstrapTool(const std::string& name);

// Resolves a requested name by the exact name, then the dot form, then the underscore form (all compared
// upper-cased). Returns the tool index with `canonical` set, or 0 with `code` ("UNKNOWN_TOOL",
// "AMBIGUOUS_ALIAS") and `message` set.
int32_t INT_ResolveToolAlias(const std::string& requested,
                             std::string& canonical,
                             std::string& code,
                             std::string& message);
// "params.name" of a request document, trimmed and lower-cased, as UTF-8 ("" when missing).
std::string INT_GetRequestedToolName(int32_t doc);

// The current name of a tool named by its legacy name (MCP_Config_ResolveLegacyToolAlias).
std::string INT_CanonicalToolName(const std::string& name);
