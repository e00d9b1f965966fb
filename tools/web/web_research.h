// Multi-iteration web research: search, read the top pages, search again with what was found, and compile the
// findings with their sources, within a time budget. Synchronous on the calling thread.
#pragma once

#include <cstdint>
#include <string>

// The research document for a "tools/call" request (arguments under "params.arguments."), or an error document
// {"error_code", "error_message"}. The caller frees it; the request stays unchanged.
int32_t FM_Web_Research(int32_t doc);

// Seconds of a time budget text ("120", "90s", "5m", "1h"); false for anything else or zero.
bool WEB_ParseTimeBudget(const std::string& text, int64_t& seconds);

// --- seam: the millisecond clock of the budget; nullptr restores GetTickCount64
using WebClockFn = uint64_t (*)();
void INT_WEB_SetResearchClock(WebClockFn fn);
