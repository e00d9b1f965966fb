// TimerTools: the tool family through which clients create, read, change, delete, list, find and test timers, and
// the in-process bridges through which the program's own windows, console modes and self-tests call the same
// handlers.
//
// Handlers take the "tools/call" request document and return a new result document the caller frees: a
// ClientResponse "COMPLETED" whose text is the answer's JSON, or a FAILED payload. They keep no state and run on the
// caller's thread (a connection thread under the request lock, or a bridge caller without it); the timer store
// protects itself with its re-entrant lock.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// --- registration
void INT_RegisterTools_Timer(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_TimerToolTable();  // one row per tool in registration order

// --- dispatcher and handlers
int32_t FM_Timer_Dispatcher(int32_t doc);
int32_t FM_Timer_SetTimer(int32_t doc);
int32_t FM_Timer_GetTimer(int32_t doc);
int32_t FM_Timer_ClearTimer(int32_t doc);
int32_t FM_Timer_UpdateTimer(int32_t doc);
int32_t FM_Timer_ListTimers(int32_t doc);
int32_t FM_Timer_FindTimer(int32_t doc);
int32_t FM_Timer_TestPrompt(int32_t doc);
// A list item of ListTimers and FindTimer; 0 when the document cannot be created. The caller frees it.
int32_t TT_BuildTimerSummary(int32_t record);

// --- bridges (arguments and results are JSON texts)
std::string MCP_Timer_InvokeToolJson(const std::string& method, const std::string& argumentsJson);
std::string MCP_Timer_SetTimer(const std::string& argumentsJson);
std::string MCP_Timer_GetTimer(const std::string& argumentsJson);
std::string MCP_Timer_ClearTimer(const std::string& argumentsJson);
std::string MCP_Timer_UpdateTimer(const std::string& argumentsJson);
std::string MCP_Timer_ListTimers(const std::string& argumentsJson);
std::string MCP_Timer_FindTimer(const std::string& argumentsJson);
std::string MCP_Timer_TestPrompt(const std::string& argumentsJson);
