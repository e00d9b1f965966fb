// The IQTools page's result console: every reply the page shows is published here once (canonical record,
// console block, result history with its forward envelope and memory keys, trace data, and optionally the
// follow-up context), and the latest timer result that the timer runner left in the memory store is picked up and
// routed. Texts are UTF-8. Window thread of the page (the Settings Hub's thread) only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A timed result whose route failed or was busy is routed again on later refreshes, this many times at most.
constexpr int32_t kStTimedDispatchTries = 5;

// Publishes one reply to the console of `page` (control 2173). `carriedDepth` is the chain depth the run that
// produced it carries (-1: fixed from the parent). A reply that cannot be made a record leaves everything as it
// was, with INT_ST_LastResultId and INT_ST_LastEnvelope empty.
void INT_ST_PublishResult(HWND page,
                          const std::string& source,
                          const std::string& reply,
                          int32_t follow,
                          const std::string& parentId,
                          int32_t carriedDepth = -1);
// 1 when a timed result was published, else 0. `force` publishes the latest one again.
int32_t INT_ST_RefreshTimedResult(HWND page, int32_t force);
std::string INT_ST_ConsoleBlock(int32_t record);  // the console text of one canonical record
