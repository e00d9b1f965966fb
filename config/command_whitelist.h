// The optional whitelist of script commands. Both values are guarded by MCP_CommandWhitelistLock(); readers such
// as the script check take that lock around both reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// "*" alone when empty, else "*MSG.*KEY.*" (upper-cased entries ending in ".", separated by shared "*").
extern std::string MCP_CommandWhitelist;
extern int32_t MCP_CommandWhitelistEnabled;  // 1 while the whitelist is enforced
std::recursive_mutex& MCP_CommandWhitelistLock();

void MCP_SetCommandWhitelist(const std::string& list);  // entries separated by ","
std::string MCP_GetCommandWhitelist();                  // "MSG.,KEY."; empty for the empty list
void MCP_SetCommandWhitelistEnabled(int32_t flag);
