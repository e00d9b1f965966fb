// The prompt executors: one prompt run as a direct model call, a chain of IQ tools (pipeline or fan-out, in this
// process through the tool-call checks or in the IQ worker process) and a fallback model call, collected in one
// execution result document. Runs on the caller's thread and blocks it for the whole run. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// One run's arguments, in the order the facade passes them. Texts are taken as given; the executors bound the
// options and normalise the words themselves.
struct PromptExecArgs {
    std::string prompt;
    std::string model;            // primary route: "provider:model" or a bare model name
    std::string model_secondary;  // secondary route
    std::string system_prompt;    // of the direct and fallback calls
    int32_t use_direct_lm = 0;
    int32_t use_tools = 0;
    std::string iq_chain;  // comma list of IQ tool words
    std::string iq_exec_mode;
    int32_t cot_max_steps = 0;
    int32_t self_iterations = 0;
    int32_t self_quality_threshold = 0;
    int32_t mv_vote_count = 0;
    std::string mv_mode;
    int32_t val_max_attempts = 0;
    std::string val_validation_type;
    int32_t cross_max_rounds = 0;
    int32_t ens_aspect_count = 0;
    std::string ens_merge_strategy;
    int32_t deb_rounds = 0;
    std::string deb_conclusion_type;
    int32_t wait_sync = 0;
    int32_t wait_timeout_seconds = 0;
    std::string iq_guard_profile;
    std::string preset;
    std::string manual_template;
    int32_t max_tokens = 0;  // of the direct and fallback calls; below 1 gives 4096
};

// 1 when a stage answered or the run stopped to ask the user a question; 0 for a refusal, a busy executor, a
// cancellation or a run in which every stage failed (the error text then says why). `result` is the execution result
// document (IQExecResult) as JSON text, or a direct reply as it came when the run was that reply alone.
int32_t TT_RunPromptExecutors(const PromptExecArgs& args,
                              std::string& result,
                              std::string& modelUsed,
                              std::string& error);
