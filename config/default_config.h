// The default configuration document: every key of a fresh "mcp_config.json" with its default value.
#pragma once

#include <cstdint>

// Handle of a new document holding the complete default configuration (27 essential tools carry the +4 mark);
// 0 when not even an empty document could be made. The caller frees it with W_JSON_FreeHandle.
int32_t MCP_Config_BuildDefaultDocument();

// The 27 essential tools, in their fixed order.
constexpr int32_t kEssentialToolCount = 27;
extern const wchar_t* const kEssentialTools[kEssentialToolCount];
