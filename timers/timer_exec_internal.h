// The working state of one prompt run, shared by the executors' stages; not for other folders.
#pragma once

#include <cstdint>
#include <string>

#include "timers/timer_executors.h"

// Created on entry to TT_RunPromptExecutors and dropped on return; only the calling thread touches it.
struct PromptExecState {
    PromptExecArgs args;  // bounded and normalised
    int32_t doc = 0;      // the IQExecResult document, owned by TT_RunPromptExecutors
    std::string execution_id;
    std::string phase;
    std::string chain;
    int32_t recognised_count = 0;
    int32_t betterprompt_handover = 0;
    int32_t fanout_eligible = 0;
    std::string applied_mode = "fanout";
    int32_t sequential_dispatch = 0;
    int32_t worker_switch = 0;
    int32_t worker_selected = 0;
    std::string worker_disabled_reason;
    int32_t breaker_open = 0;
    int32_t worker_calls = 0;
    int32_t worker_failures = 0;
    std::string worker_last_error;
    int32_t execution_index = 0;
    int32_t success_count = 0;
    int32_t direct_only = 0;
    std::string direct_reply, direct_reasoning, direct_error;
    int32_t ask_pending = 0;
    std::string ask_question, ask_executor, ask_input_prompt;
    int32_t ask_index = -1;
    int32_t stop_generation = 0;
    std::string stop_reason;
    bool cancelled = false;  // a stop check or a cancelled task ended the run
    std::string error;       // the run's error text
};

// --- model stages; each returns false when the run was cancelled. `modelUsed` is the route in use, filled from
// LM Studio's loaded models when empty.
bool TT_RunDirectModel(PromptExecState& st, std::string& modelUsed);
bool TT_RunFallbackModel(PromptExecState& st, std::string& modelUsed);

// --- chain stage; each returns false when the run was cancelled (stop_reason set)
bool TT_RunChainPipeline(PromptExecState& st);
bool TT_RunChainFanout(PromptExecState& st);
void TT_InvokeChainTool(const std::string& name,
                        const std::string& argumentsJson,
                        PromptExecState& st,
                        std::string& reply,
                        std::string& transport,
                        std::string& workerError);

// --- shared by the stages
bool INT_TT_StopCheck(PromptExecState& st);                             // true when a global stop cancels the run
std::string INT_TT_ElementPath(int32_t index, const std::string& key);  // "executions[3].status"
void INT_TT_SetText(PromptExecState& st, const std::string& path, const std::string& value);
void INT_TT_SetNumber(PromptExecState& st, const std::string& path, int32_t value);
// Records a stage's question as the run's ask-back when none is recorded yet.
void INT_TT_RecordAsk(PromptExecState& st,
                      const std::string& question,
                      const std::string& executor,
                      const std::string& input,
                      int32_t index);
// Longest response_raw an execution element keeps, in characters.
constexpr int32_t kTTElementReplyChars = 2400;
