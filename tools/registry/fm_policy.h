// Function-key policy: in-process calls of one tool named "Category::Function" with a JSON text of parameters,
// under an administrator policy (disabled list, confirmation list with tokens, optional whitelist), and the
// readers of tool results kept in the memory store under "fm::" keys. Answers are compact ClientResponse JSON
// texts whose status is the policy's code word.
//
// The key is resolved to its registered name first; the policy lists are compared with it without regard to
// case; the tool must be eligible and, when it is an "ask" tool, confirmed by the user before it runs.
// The token table is guarded by its own lock; the whitelist switch is atomic. Tools run on the calling thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int64_t kFmTokenLifetimeSec = 60;
constexpr size_t kFmMaxTokens = 1024;  // pending tokens kept; the oldest is dropped beyond this

std::string MCP_Fm_Execute(const std::string& functionKey, const std::string& paramsJson);
std::string MCP_Fm_ConfirmToken(const std::string& token);
// Makes the comma-separated keys the whole confirm list (blanks stay part of the keys).
void MCP_Fm_SetConfirmList(const std::string& commaList);
void MCP_Fm_SetWhitelistEnabled(int32_t on);
// The text stored under "fm::" + key, removed from the store; "" when there is none.
std::string MCP_Fm_TakeResult(const std::string& key);
int32_t MCP_Fm_StoreResultToMemory(const std::string& resultKey, const std::string& memoryKey);
std::string MCP_Fm_GetResultLines(const std::string& resultKey, const std::string& lineNumbersJson);

// Seam for the token clock (seconds; the default is a monotonic clock). nullptr restores it.
using FmClockFn = int64_t (*)();
void MCP_Fm_SetClock(FmClockFn fn);
