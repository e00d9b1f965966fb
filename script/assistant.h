// The assistant tool "zol_server_assistant": its tools/list entry and its call entry.
#pragma once

#include <cstdint>
#include <string>

// A new document holding the assistant's tools/list entry (caller frees it), 0 on failure.
int32_t INT_BuildAssistantToolSchema();
// The assistant's result document for a tools/call request (caller frees it).
int32_t INT_HandleAssistantCall(int32_t doc, const std::string& toolName);
