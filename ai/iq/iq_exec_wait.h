// Waiting for an asynchronous IQ task while the calling thread keeps dispatching its window messages, the check
// against the global IQ stop, and the prompt that continues a run after the user answered a clarification question.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// --- global stop; a negative snapshot never reports a stop
bool IQ_CheckGlobalStop(int32_t stopSnapshot, std::string& reason);

// --- message pumping on the calling thread
void IQ_PumpMessages();
void IQ_WaitPumping(int32_t ms);  // slices of at most 25 ms, messages dispatched before each

// --- polling
// transport "worker_http" polls through the IQ worker; any other word polls in this process.
bool IQ_CallGetResult(const std::string& pollRequest,
                      const std::string& transport,
                      std::string& reply,
                      std::string& error);
std::string IQResult_BuildCancelledRecord(const std::string& taskId, const std::string& reason);
// The final reply, or a cancelled / timeout record; "" for a blank task id. waitLimitSec 0 waits without limit.
// `error` receives the first poll error seen.
std::string IQ_WaitForTaskResult(const std::string& taskId,
                                 int32_t waitLimitSec,
                                 const std::string& transport,
                                 int32_t firstPollSec,
                                 int32_t intervalSec,
                                 std::string& error,
                                 int32_t stopSnapshot);

// --- clarification follow-up
std::string IQResult_BuildContinuationPrompt(const std::string& originalPrompt,
                                             const std::string& question,
                                             const std::string& clarification);

// Seam for the clock and the pause of IQ_WaitForTaskResult (defaults: GetTickCount and IQ_WaitPumping); nullptr
// restores the default.
using IQWaitTickFn = uint32_t (*)();
using IQWaitPauseFn = void (*)(int32_t ms);
void IQ_SetWaitClock(IQWaitTickFn tick, IQWaitPauseFn pause);
