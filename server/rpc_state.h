// Folder-internal: state shared by the JSON-RPC processing and the method handlers. Written and read under
// MCP_RequestLock only.
#pragma once

#include <cstdint>
#include <string>

// Protocol version negotiated by the last initialize / initialized notification; empty when none.
void INT_SetNegotiatedProtocolVersion(const std::string& version);
// Kinds of a JSON value by its first character: 1 number, 2 string, 3 null, 0 anything else.
int32_t INT_RawIdKind(const std::string& rawId);
