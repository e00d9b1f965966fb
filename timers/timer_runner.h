// The scheduler pass over the due buckets and the runner thread that executes one due timer.
//
// The main window's maintenance tick calls TT_SchedulerTick once a second; it starts the start-up rebuild once and
// then one scheduler pass thread at a time, so stored timers fire by their schedule. TT_RunSchedulerPassNow runs one
// pass synchronously.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_exec.h"

// Result entries ("Timer::Result::<id>::<stamp>") kept per timer; a run that stores a newer one drops the oldest.
constexpr size_t kTimerResultsKept = 20;

// Starts the rebuild or a pass thread as due; the number of pass threads started (0 or 1). Never waits.
int32_t TT_SchedulerTick();
// Thread procedures (CreateThread): the start-up rebuild and one scheduler pass.
unsigned long __stdcall TT_RebuildThreadProc(void* param);
unsigned long __stdcall TT_SchedulerPassThreadProc(void* param);
int32_t TT_RunSchedulerPassNow();
// One pass over the buckets due up to the current minute; returns the number of runner threads started.
int32_t TT_SchedulerPass();
// Runner thread procedure; the parameter is the runner slot (1..12) that holds the timer id.
unsigned long __stdcall TT_RunTimer(void* slotParam);

// Seam: what a runner executes a prompt timer with (MCP_IQExec_RunConfig's arguments). nullptr restores the facade.
using TimerRunConfigFn = int32_t (*)(const IQExecPrompt& prompt,
                                     const IQExecRequest& request,
                                     std::string& result,
                                     std::string& modelUsed,
                                     std::string& error);
void TT_SetRunnerExecutor(TimerRunConfigFn fn);
