// The staged form of a strategy's task thread, shared by the strategies that run a fixed series of model calls
// (RedTeam, MetaReason, Socratic, Iterate, TreeOfThought, ExpertPanel): attach, parse the payload, route the model,
// run the stages between stop checks, then build the result and hand it in. All of it runs on the task's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "json/json_doc.h"

struct IQStagedTask {
    int32_t slot = 0;
    std::string taskId;
    std::string toolWord;  // "RedTeam": status cells, stop checks, failure texts
};

// Attaches, reports the first progress, stop-checks and parses the payload. Returns the payload document (the
// caller hands it to IQ_StagedPrepareModel), or an empty owner when the thread must end (the task failed or stopped).
JsonDoc IQ_StagedOpen(int32_t slotToken,
                      const std::string& toolWord,
                      const std::string& firstProgress,
                      IQStagedTask& task);
// Routes the payload's model, frees the payload, stop-checks and readies the model layer. False: the thread ends.
bool IQ_StagedPrepareModel(const IQStagedTask& task, JsonDoc payloadDoc);
void IQ_StagedProgress(const IQStagedTask& task, const std::string& progress);
bool IQ_StagedMustStop(const IQStagedTask& task, const std::string& why);
void IQ_StagedFail(const IQStagedTask& task, const std::string& error);
// One model call between the stop checks `before` and `after`; false when the thread must end.
bool IQ_StagedCall(const IQStagedTask& task,
                   const std::string& before,
                   const std::string& after,
                   const std::string& systemText,
                   const std::string& prompt,
                   float temperature,
                   int32_t maxTokens,
                   std::string& reply);
// As IQ_StagedCall, and a reply that is blank fails the task with `emptyError`; false when the thread ends.
bool IQ_StagedCallRequired(const IQStagedTask& task,
                           const std::string& before,
                           const std::string& after,
                           const std::string& systemText,
                           const std::string& prompt,
                           float temperature,
                           int32_t maxTokens,
                           const std::string& emptyError,
                           std::string& reply);
// Builds the result ("status", "tool", "task_id", "query", then what `fill` sets) and finishes the task. 1 after
// finishing, 0 when the document could not be made (the task then failed).
int32_t IQ_StagedFinish(const IQStagedTask& task,
                        const std::string& fullName,
                        const std::string& query,
                        const std::function<void(int32_t doc)>& fill);
// A numeric argument text: `emptyValue` when blank, else rounded and clamped to low..high.
// A word argument as the handler and the thread both store it: trimmed, lower-cased, `fallback` when empty.
std::string IQ_StagedWord(const std::string& text, const char* fallback);
int32_t IQ_StagedBoundedArg(const std::string& text, int32_t emptyValue, int32_t low, int32_t high);
// The thread's second bound: below low gives `fallback`, above high gives high.
int32_t IQ_StagedRebound(const std::string& text, int32_t fallback, int32_t low, int32_t high);
// 15 + (65 * step) div steps: the progress percentage of a round.
int32_t IQ_StagedRoundPercent(int32_t step, int32_t steps);
