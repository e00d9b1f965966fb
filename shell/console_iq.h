// The console IQ mode: the timer and IQ options of the command line become one IQ request, which runs at once as a
// timer test prompt or is stored as a timer; the result is printed, optionally written to a file, and its status
// becomes the process exit code. Main thread only; no listener, no window.
#pragma once

#include <cstdint>
#include <string>

// Runs the request the command-line record describes; the exit code has the tool-call mode's meanings
// (kToolCallOk, kToolCallFailed, kToolCallNeedsInput, kToolCallOutputNotWritten).
int32_t INT_RunConsoleIqRequest();
// The request as compact UTF-8 JSON text; `scheduled` 1 adds the timer members. "{}" when no document exists.
std::string INT_IqCli_BuildRequest(int32_t scheduled);
// The provider word trimmed and lower-cased; the LM Studio spellings give "local" and "xai" gives "grok".
std::string INT_IqCli_NormalizeProvider(const std::string& word);
// "provider:model", or the model alone when no provider applies; empty for an empty model.
std::string INT_IqCli_QualifyModel(const std::string& defaultProvider, const std::string& model);
// The strategy word for an IQ tool word; empty for "direct", "none" and "off"; a list is kept as given.
std::string INT_IqCli_NormalizeIqTool(const std::string& word);
// The schedule kind the timer options describe; empty when they describe none.
std::string INT_IqCli_ScheduleKind();

// The timer bridges the mode hands its request to (JSON texts in and out).
using IqCliTimerCallFn = std::string (*)(const std::string& requestJson);
struct IqCliTimerCalls {
    IqCliTimerCallFn setTimer = nullptr;    // stores a scheduled request
    IqCliTimerCallFn testPrompt = nullptr;  // runs an immediate request
};
// Seam: a null member uses the real bridge (MCP_Timer_SetTimer, MCP_Timer_TestPrompt).
void INT_IqCli_SetTimerCalls(const IqCliTimerCalls& calls);

// The wait of an immediate request when no soft time-out is given.
constexpr int32_t kIqCliDefaultWaitSeconds = 90;
// The interval of an hourly window that names none.
constexpr int32_t kIqCliHourlyMinutes = 60;
