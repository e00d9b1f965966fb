// The IQTools page's result console: every reply the page shows is published here once (canonical record,
// console block, result history with its forward envelope and memory keys, trace data, and optionally the
// follow-up context), the latest timer result that the timer runner left in the memory store is picked up, and
// published results are routed, a failed routing being tried again on the page's tick. Texts are UTF-8. Window
// thread of the page (the Settings Hub's thread) only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A published result whose route failed or was busy is routed again on later refreshes, this many times at most.
constexpr int32_t kStDispatchTries = 5;

// Publishes one reply to the console of `page` (control 2173). `carriedDepth` is the chain depth the run that
// produced it carries (-1: fixed from the parent). A reply that cannot be made a record leaves everything as it
// was, with INT_ST_LastResultId and INT_ST_LastEnvelope empty.
void INT_ST_PublishResult(HWND page,
                          const std::string& source,
                          const std::string& reply,
                          int32_t follow,
                          const std::string& parentId,
                          int32_t carriedDepth = -1);
// 1 when a timed result was published, else 0. `force` publishes the latest one again. Every refresh first tries
// again the routing that INT_ST_RouteResult left open.
int32_t INT_ST_RefreshTimedResult(HWND page, int32_t force);
// Routes a published result (automatic); when its route failed, was busy or had no page window, the result becomes
// the one retried by the next refreshes, up to kStDispatchTries tries in all. An empty id does nothing.
void INT_ST_RouteResult(HWND page, const std::string& resultId);
std::string INT_ST_ConsoleBlock(int32_t record);  // the console text of one canonical record
