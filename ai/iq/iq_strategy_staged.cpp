// The staged task-thread steps. Each call stop-checks where its caller names the reason, so a cancelled or
// globally stopped task ends between two model calls, never in the middle of one.
#include "ai/iq/iq_strategy_staged.h"

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

// Takes a background task from its stored payload to a published result in steps that several
// strategies can share. Opening attaches the worker and fills the task record with the slot and id
// that the later steps need, so it comes first; an empty document from it tells the caller to
// return at once. Preparing the model, making calls and finishing follow, and a false from one of
// them means the task was stopped or failed and must not be finished. The text helpers at the end
// normalise arguments, with one bounding rule for the handler and another for the thread.
JsonDoc IQ_StagedOpen(int32_t slotToken,
                      const std::string& toolWord,
                      const std::string& firstProgress,
                      IQStagedTask& task) {
    task.toolWord = toolWord;
    if (IQAsync_AttachWorker(slotToken, task.slot, task.taskId) == 0) {
        return JsonDoc();
    }
    IQ_StagedProgress(task, firstProgress);
    if (IQ_StagedMustStop(task, "Cancelled while preparing " + toolWord + ".")) {
        return JsonDoc();
    }
    const std::string payload = IQAsync_GetPayload(task.slot);
    JsonDoc doc(plain::Trim(payload).empty() ? 0 : W_JSON_ParseStringUtf8(payload));
    if (!doc) {
        IQ_StagedFail(task, "Failed to parse task parameters.");
        return JsonDoc();
    }
    return doc;
}

// Takes the document by value and so owns it; the caller has to move it in and read everything it
// needs beforehand.
bool IQ_StagedPrepareModel(const IQStagedTask& task, JsonDoc payloadDoc) {
    IQ_ApplyRoutedModel(payloadDoc.get());
    // The payload is needed only for the model names, so it is released before the initialization
    // and the long model calls.
    payloadDoc.reset();
    // Checked before the initialization, so a cancelled task does not start up the model layer for
    // nothing.
    if (IQ_StagedMustStop(task, "Cancelled while initializing " + task.toolWord + ".")) {
        return false;
    }
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        IQ_StagedFail(task, IQAPI_InitFailureText());
        return false;
    }
    return true;
}

void IQ_StagedProgress(const IQStagedTask& task, const std::string& progress) {
    IQAsync_UpdateStatus(task.toolWord, task.taskId, "running", progress, 0);
}

bool IQ_StagedMustStop(const IQStagedTask& task, const std::string& why) {
    return IQ_StrategyMustStop(task.slot, task.toolWord, task.taskId, why);
}

void IQ_StagedFail(const IQStagedTask& task, const std::string& error) {
    IQAsync_FailTask(task.slot, task.toolWord, task.taskId, error, 0);
}

bool IQ_StagedCall(const IQStagedTask& task,
                   const std::string& before,
                   const std::string& after,
                   const std::string& systemText,
                   const std::string& prompt,
                   float temperature,
                   int32_t maxTokens,
                   std::string& reply) {
    // Cleared first, so a stop before the call leaves no text from an earlier step in the caller's
    // variable.
    reply.clear();
    if (IQ_StagedMustStop(task, before)) {
        return false;
    }
    std::string error;
    reply = IQ_StrategyChat(systemText, prompt, temperature, maxTokens, error);
    // A stop that arrived during the call is noticed here. The reply may then be filled although
    // the result is false, and the caller must not use it.
    return !IQ_StagedMustStop(task, after);
}

bool IQ_StagedCallRequired(const IQStagedTask& task,
                           const std::string& before,
                           const std::string& after,
                           const std::string& systemText,
                           const std::string& prompt,
                           float temperature,
                           int32_t maxTokens,
                           const std::string& emptyError,
                           std::string& reply) {
    // The stop test comes first, so a cancelled task with an empty reply ends as cancelled and is
    // not reported as failed.
    if (!IQ_StagedCall(task, before, after, systemText, prompt, temperature, maxTokens, reply)) {
        return false;
    }
    if (plain::Trim(reply).empty()) {
        IQ_StagedFail(task, emptyError);
        return false;
    }
    return true;
}

// Returns 1 once the result has been handed in and 0 when the document could not be created. The
// document belongs to this function, so fill may write to the handle but must not keep it.
int32_t IQ_StagedFinish(const IQStagedTask& task,
                        const std::string& fullName,
                        const std::string& query,
                        const std::function<void(int32_t doc)>& fill) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        IQ_StagedFail(task, "Failed to build result JSON.");
        return 0;
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    W_JSON_SetStringByPathUtf8(doc.get(), "tool", fullName);
    W_JSON_SetStringByPathUtf8(doc.get(), "task_id", task.taskId);
    W_JSON_SetStringByPathUtf8(doc.get(), "query", query);
    // Runs after the common members, so a fill that sets one of those names again would replace
    // its value.
    fill(doc.get());
    const std::string text = IQ_JsonDocText(doc.get());
    IQAsync_FinishTask(task.slot, task.toolWord, task.taskId, text, 0);
    return 1;
}

std::string IQ_StagedWord(const std::string& text, const char* fallback) {
    const std::string word = plain::Lower(plain::Trim(text));
    return word.empty() ? std::string(fallback) : word;
}

// Handler-side rule: blank text gives emptyValue, which is not clamped itself, and every other
// text is forced into the range. With 7, 3 and 15, "2" gives 3.
int32_t IQ_StagedBoundedArg(const std::string& text, int32_t emptyValue, int32_t low, int32_t high) {
    if (plain::Trim(text).empty()) {
        return emptyValue;
    }
    const int32_t n = IQ_NumericArg(text);
    return n < low ? low : (n > high ? high : n);
}

// Thread-side rule: a number below the range gives the fallback and not the lower limit. With 7, 3
// and 15, "2" gives 7 and "40" gives 15. Blank text reads as 0, so it reaches the fallback only
// while low is above 0.
int32_t IQ_StagedRebound(const std::string& text, int32_t fallback, int32_t low, int32_t high) {
    const int32_t n = IQ_NumericArg(text);
    return n < low ? fallback : (n > high ? high : n);
}

// Spreads the steps over 15 to 80 percent, leaving room for the stages after the rounds. Step 1 of
// 3 gives 15 + 65 / 3 = 36 in integer arithmetic, and a step count of 0 is treated as 1 to avoid
// dividing by zero.
int32_t IQ_StagedRoundPercent(int32_t step, int32_t steps) {
    return 15 + (65 * step) / (steps > 0 ? steps : 1);
}
