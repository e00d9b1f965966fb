// The IQ self-tests of the command line: IQAsyncDiag calls one IQ tool directly, without and with a synchronous
// wait, and polls its task; IQFullDiag runs every IQ strategy once as a timer test prompt, then a combination of
// three strategies in pipeline and fan-out mode on a worker thread while it watches the IQ task table. Both run on
// the main thread after the server's initialisation, log what they find and return 1 (pass) or 0 (fail).
#pragma once

#include <cstdint>
#include <string>

int32_t IQAsyncDiag();
int32_t IQFullDiag();

// 1 for a status word that fails a case (the empty one included), else 0.
int32_t INT_IqDiag_IsFailedStatus(const std::string& status);
// The test request as compact JSON text: the prompt, the strategy list and exec mode, a synchronous wait of
// `waitSeconds`, and fixed small settings for every strategy; "{}" when no document exists.
std::string INT_IqDiag_BuildRequest(const std::string& prompt,
                                    const std::string& iqTools,
                                    const std::string& execMode,
                                    int32_t waitSeconds);
// Watches the IQ task table while the current threaded case's worker runs: 1 when `expectedPeak` tasks were
// queued or running at once within `limitMs`; `tools` collects the tools seen, `peak` the highest count.
int32_t IQFullDiagProgress(int32_t expectedPeak, int32_t limitMs, std::string& tools, int32_t& peak);

// The IQ calls the self-tests make (JSON texts in and out).
using IqDiagCallFn = std::string (*)(const std::string& argumentsJson);
struct IqDiagCalls {
    IqDiagCallFn betterPrompt = nullptr;  // the directly called IQ tool
    IqDiagCallFn getResult = nullptr;     // the poll of its task
    IqDiagCallFn testPrompt = nullptr;    // a timer test prompt
};
// Seam: a null member uses the real bridge (MCP_IQ_BetterPrompt, MCP_IQ_GetResult, MCP_Timer_TestPrompt).
void INT_IqDiag_SetCalls(const IqDiagCalls& calls);

// The longest first call IQAsyncDiag accepts.
constexpr int32_t kIqDiagMaxFirstCallMs = 8000;
// Pause before IQAsyncDiag polls the task it started.
constexpr int32_t kIqDiagPollDelayMs = 1500;
// How long a threaded case waits for its peak of running tasks.
constexpr int32_t kIqDiagPeakLimitMs = 30000;
// How long the watch goes on after the worker has ended.
constexpr int32_t kIqDiagGraceMs = 1500;
// The join deadline's margin over the case's wait.
constexpr int32_t kIqDiagJoinMarginSec = 20;
// Stack of a threaded case's worker.
constexpr uint32_t kIqDiagWorkerStack = 1024 * 1024;
