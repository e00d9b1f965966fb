// The prompt executors: one prompt run as a direct model call, a chain of IQ tools (pipeline or fan-out, in this
// process through the tool-call checks or in the IQ worker process) and a fallback model call, collected in one
// execution result document. Runs on the caller's thread and blocks it for the whole run. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_exec.h"

// The executors behind the IQ execution facade (linked at start-up with IQExec_SetExecutors).
// 1 when a stage answered or the run stopped to ask the user a question; 0 for a refusal, a busy executor, a
// cancellation or a run in which every stage failed (the error text then says why). `result` is the execution result
// document (IQExecResult) as JSON text, or a direct reply as it came when the run was that reply alone.
int32_t TT_RunPromptExecutors(const PromptExecArgs& args,
                              std::string& result,
                              std::string& modelUsed,
                              std::string& error);
