// One prompt run through the shared IQ executor (MCP_IQExec_RunConfig) read back as a chain output and a short report
// of how the executor ran: requested and applied mode, execution order, counts, flow note, status, model and error.
// Shared by the chat window's IQ turns and the built-in chat API. Texts are UTF-8; no state, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_exec.h"

struct IQExecReport {
    int32_t executorOk = 0;  // the facade's result code was not 0
    std::string output;      // the text the run produced (the error text when nothing else came back)
    std::string requestedMode;
    std::string appliedMode;  // the requested mode when the reply names none
    std::string order;
    std::string flowNote;
    std::string status;
    std::string modelUsed;
    std::string error;
    int32_t executions = 0;
    int32_t successes = 0;
    std::string text;  // the report, lines ending in CR LF
};

// Reads one executor reply. `requestedMode` is the mode the caller asked for ("auto" when blank).
IQExecReport IQExec_ReadReport(int32_t executorOk,
                               const std::string& result,
                               const std::string& modelUsed,
                               const std::string& error,
                               const std::string& requestedMode);
// Runs the records through the facade on the calling thread and reads the reply; the requested mode is the
// request's iq_exec_mode.
IQExecReport IQExec_RunReported(const IQExecPrompt& prompt, const IQExecRequest& request);
// True when the executor succeeded and the output is not blank.
bool IQExec_ReportSucceeded(const IQExecReport& report);
// "req_mode=..., applied_mode=..., order=..., exec_count=N, success=N" for the caller's log line.
std::string IQExec_ReportLogFields(const IQExecReport& report);
