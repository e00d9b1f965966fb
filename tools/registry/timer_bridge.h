// The plain entry point into the timer tools for code that wants them without building an MCP request: a TimerTools
// tool run through the family's dispatcher, as the router runs it. The server, the windows and the tools reach the
// timer store directly; this entry holds no state and runs on the caller's thread under the timer store's lock.
// JSON texts are UTF-8.
#pragma once

#include <string>

// Runs the TimerTools tool `toolName` ("SetTimer", "ListTimers", ...) with the JSON arguments (not JSON or empty:
// {}); the result document as compact JSON, or a fixed FAILED text.
std::string MCP_Timer_DispatchToolJson(const std::string& toolName, const std::string& argumentsJson);
