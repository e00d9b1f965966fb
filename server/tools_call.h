// tools/call handler, the tool error payload and the text result builders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs one tools/call request. Result: a new document (normally a ClientResponse; failures carry
// "status":"FAILED" and "isError":true), 0 only when not even an error document could be built.
int32_t INT_HandleToolsCall(int32_t doc, int64_t id);

// {"error_code": code, "error_message": message}; 0 when it cannot be created.
int32_t MCP_BuildErrorPayload(const std::string& code, const std::string& message);
// {"content":[{"type":"text","text": text}]}; 0 on failure.
int32_t MCP_BuildTextResult(const std::wstring& text);
int32_t MCP_BuildTextResultUtf8(const std::string& text);
// The single item's text is the JSON array of the given texts ("[]" for none).
int32_t MCP_BuildTextListResult(const std::vector<std::wstring>& texts);
int32_t MCP_BuildTextListResultUtf8(const std::vector<std::string>& texts);

// Sets "isError": true on a result document whose "status" is "FAILED" or "ERROR" (compared without regard
// to case). Result 1 when it was set.
int32_t MCP_MarkErrorResult(int32_t doc);
