// Request-shaping argument readers of the tool I/O layer.
#pragma once

#include <cstdint>
#include <string>

int32_t INT_IO_ArgExists(int32_t doc, const std::string& path);  // 1 when the path resolves to a node
bool INT_IO_NodeExists(int32_t doc, const std::string& path);    // path not empty and resolves
// The members of "params.arguments" other than the catalog bridge keys, as compact UTF-8 JSON text; "" when
// there are none.
std::string MCP_IO_CollectInlineArgs(int32_t doc);
