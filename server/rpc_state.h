// Folder-internal: state shared by the JSON-RPC processing and the method handlers. Written and read under
// MCP_RequestLock only.
#pragma once

#include <cstdint>
#include <string>

// Kinds of a JSON value by its first character: 1 number, 2 string, 3 null, 0 anything else.
int32_t INT_RawIdKind(const std::string& rawId);
