// Job registry internals shared inside the script runner (and its tests).
#pragma once

#include <cstdint>

// Sets the JobID counter (the next registration takes `next`, wrapped as usual). Used to resume numbering.
void INT_JobCounter_Set(int32_t next);
// Watchdog threads started through MCP_StartWatchdogThread that are still running.
int32_t INT_LiveWatchdogCount();
