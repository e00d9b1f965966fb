// Confirmation of "ask" tools (state 2: the tool's name is on the confirm list). Every path that runs a tool
// asks after the tool was found eligible and before it runs: tools/call, DispatchToolsCall (and with it the
// ToolCatalog.CallTool bridge, the console tool-call mode and in-process callers) and MCP_Fm_Execute.
//
// The question is put to the user in the "MCP Security Confirmation" box: by the listener thread through its
// signal queue when the listener's window exists (a question that comes while the listener starts waits for its
// window), otherwise (console mode) on the calling thread. The caller must hold no lock of the registry or the
// pattern lists while asking. No, Cancel, a time-out or a box that cannot be shown refuse the call; the tool then
// does not run.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kToolConfirmTimeoutMs = 30000;  // time the user has to answer
constexpr size_t kToolConfirmArgsChars = 600;     // arguments shown in the question beyond this are cut

// Answers of a confirmation handler.
constexpr int32_t kToolConfirmYes = 1;
constexpr int32_t kToolConfirmNo = 0;            // No or Cancel
constexpr int32_t kToolConfirmTimedOut = -1;     // no answer within the time limit
constexpr int32_t kToolConfirmUnavailable = -2;  // the question could not be asked

// Asks the user about running `toolName` with `question` as the box text within timeoutMs.
using ToolConfirmationFn = int32_t (*)(const std::string& toolName, const std::string& question, int32_t timeoutMs);
// Seam: tests answer the box through it. nullptr restores the default (INT_AskToolConfirmationDefault).
// Returns the previous handler.
ToolConfirmationFn MCP_SetToolConfirmationHandler(ToolConfirmationFn fn);
// The real box: posted to the listener thread when its window exists, else shown on the calling thread with the
// time limit enforced by a timer that closes the box.
int32_t INT_AskToolConfirmationDefault(const std::string& toolName, const std::string& question, int32_t timeoutMs);

// True when the canonical tool name is on the confirm list (compared without regard to case).
bool INT_ToolNeedsConfirmation(const std::string& canonical);
// 1 when the tool may run (no confirmation needed, or the user said Yes); 0 with `code` and `message` set:
// "CONFIRMATION_DENIED", "CONFIRMATION_TIMEOUT" or "CONFIRMATION_UNAVAILABLE". `argsJson` (compact JSON of
// the tool's arguments, may be empty) is shown in the question.
int32_t INT_ConfirmToolCall(const std::string& canonical,
                            const std::string& argsJson,
                            std::string& code,
                            std::string& message);
// For dispatchers: 1 when the tool may run; 0 when it must not, with `refusal` set to a new FAILED
// ClientResponse (error payload text, "isError") for the caller to return (0 only when not even that could be
// built; the tool must not run either way). The arguments are read from "params.arguments" of the request.
int32_t MCP_ConfirmToolCallOrRefuse(const std::string& canonical, int32_t requestDoc, int32_t& refusal);
