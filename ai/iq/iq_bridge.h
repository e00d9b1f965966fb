// The in-process IQ bridge for the console modes, timer executors, the trading hub and the windows: run an IQ tool
// from a JSON text of arguments through DispatchToolsCall on the caller's thread (with the tool-state, eligibility
// and confirmation checks of an MCP tools/call), optionally wait for its task while pumping the caller's window
// messages, read replies, and stop all IQ work. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

std::string MCP_IQ_InvokeToolJson(const std::string& tool, const std::string& argumentsJson);
// Polls IQTools::GetResult every 2 s until the task is final; maxWaitSec <= 0 polls without a limit, otherwise
// at most maxWaitSec / 2 polls (at least one). The last reply, "" for a blank id.
std::string MCP_IQ_WaitForTaskResult(const std::string& taskId, int32_t maxWaitSec);
int32_t MCP_IQ_ParseTaskReply(const std::string& reply, std::string& taskId, std::string& status);
std::string MCP_IQ_ResultStatus(const std::string& reply);
std::string MCP_IQ_ResultMessage(const std::string& reply);
std::string MCP_IQ_StopAllOperations(int32_t pauseAiTimers);
void MCP_PumpMessagesFor(int32_t ms);
void MCP_PumpPendingMessages();
std::string INT_EscapeControlChars(const std::string& text);
std::string MCP_IQ_RunExecRequest(const std::string& argumentsJson);

// --- per-tool wrappers: MCP_IQ_InvokeToolJson with the tool word
std::string MCP_IQ_ChainOfThought(const std::string& args);
std::string MCP_IQ_SelfCritique(const std::string& args);
std::string MCP_IQ_MultiVote(const std::string& args);
std::string MCP_IQ_Validate(const std::string& args);
std::string MCP_IQ_CrossResolve(const std::string& args);
std::string MCP_IQ_BetterPrompt(const std::string& args);
std::string MCP_IQ_Ensemble(const std::string& args);
std::string MCP_IQ_Debate(const std::string& args);
std::string MCP_IQ_Iterate(const std::string& args);
std::string MCP_IQ_TreeOfThought(const std::string& args);
std::string MCP_IQ_ExpertPanel(const std::string& args);
std::string MCP_IQ_RedTeam(const std::string& args);
std::string MCP_IQ_MetaReason(const std::string& args);
std::string MCP_IQ_Socratic(const std::string& args);
std::string MCP_IQ_Hybrid(const std::string& args);
std::string MCP_IQ_GetResult(const std::string& args);
std::string MCP_IQ_CancelTask(const std::string& args);
std::string MCP_IQ_GetModel(const std::string& args);
std::string MCP_IQ_SelectModel(const std::string& args);

// --- links to subsystems built beside this one
// The IQ execution facade behind the EXECUTE / RUNCONFIG / RUNPROMPT tool words: (caller tag, arguments, default
// tool chain, default use_direct_lm, default use_tools, default wait_sync, out result, out second text, out error)
// -> return code. Without one, those words fail with "Execution failed.".
using IQExecFacadeFn = int32_t (*)(const std::string& tag,
                                   const std::string& arguments,
                                   const std::string& defaultChain,
                                   int32_t useDirectLm,
                                   int32_t useTools,
                                   int32_t waitSync,
                                   std::string& result,
                                   std::string& second,
                                   std::string& error);
IQExecFacadeFn MCP_IQ_SetExecFacade(IQExecFacadeFn fn);  // returns the previous one
// Pauses every stored timer that runs AI work, for a global stop; returns how many it paused. Without one, a stop
// pauses no timer.
using IQTimerPauseFn = int32_t (*)();
IQTimerPauseFn MCP_IQ_SetTimerPause(IQTimerPauseFn fn);  // returns the previous one
// The pause between two polls of a wait (default MCP_PumpMessagesFor); nullptr restores it.
using IQPumpFn = void (*)(int32_t ms);
void MCP_IQ_SetWaitPump(IQPumpFn fn);
