// The scheduler pass over the due buckets and the runner thread that executes one due timer.
//
// The main window's maintenance tick calls TT_SchedulerTick once a second; it returns at once and starts nothing,
// so stored timers never fire by their schedule in this program. The pass and the runner remain complete operations
// of the store (TT_RunSchedulerPassNow runs one pass synchronously).
#pragma once

#include <cstdint>
#include <string>

int32_t TT_SchedulerTick();
// Thread procedures (CreateThread): the start-up rebuild and one scheduler pass.
unsigned long __stdcall TT_RebuildThreadProc(void* param);
unsigned long __stdcall TT_SchedulerPassThreadProc(void* param);
int32_t TT_RunSchedulerPassNow();
// One pass over the buckets due up to the current minute; returns the number of runner threads started.
int32_t TT_SchedulerPass();
// Runner thread procedure; the parameter is the runner slot (1..12) that holds the timer id.
unsigned long __stdcall TT_RunTimer(void* slotParam);
// Runs a structured trading timer through the trading cycle; 1 on success.
int32_t TT_RunStructuredTradingTimer(int32_t record, std::string& result, std::string& modelUsed, std::string& error);
