// The IQ task life cycle. No state and no lock of its own: every step goes through the locked operations of the
// task table, so a cancellation racing a worker's ending is decided by whichever ending the table accepts first.
// Launchers run on the tool call's thread, workers on their own, cancellations on connection or window threads.
#include "ai/iq/iq_task_life.h"

#include "ai/iq/iq_answer.h"
#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"

namespace {

// A JSON reply whose own "status" is "failed" (any case).
bool ReportsFailure(const std::string& reply) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(reply));
    // A reply that does not parse as JSON gives false here, so plain text goes on to the
    // completion path in IQAsync_FinishTask instead of being taken as a failure.
    if (!doc) {
        return false;
    }
    // The type check comes first, so a "status" of another JSON type is never read as text.
    // Trimming and lower-casing make " Failed " count as well as "failed".
    const bool failed = W_JSON_GetTypeByPathUtf8(doc.get(), "status") == 3 &&
                        plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "status"))) == "failed";
    return failed;
}

// The fields every ending leaves besides the result.
void WriteDoneFields(const std::string& taskId, int32_t persistent) {
    IQAsync_SetTaskField(taskId, "done_tick_ms", std::to_string(IQ_MsOfDayNow()), persistent);
    IQAsync_SetTaskField(taskId, "ttl_sec", "900", persistent);
}

// The result goes to two places: the global "IQ_Result" cell, which the next task to begin or end
// overwrites, and the task's own field, which stays tied to its id. Callers write only after the
// table has accepted their ending, so a losing thread cannot replace the winner's result.
void WriteResult(const std::string& taskId, const std::string& result, int32_t persistent) {
    IQAsync_StoreCell("IQ_Result", result, persistent);
    IQAsync_SetTaskField(taskId, "result", result, persistent);
}

// The preview text of a completed result: its final answer without the delimiters, else the result itself.
std::string CompletedPreview(const std::string& result) {
    std::string answer;
    const JsonDoc doc(W_JSON_ParseStringUtf8(result));
    if (doc) {
        answer = IQ_ExtractFinalAnswer(doc.get());
    }
    // The answer stays empty when the result is not JSON, and the last line then falls back to the
    // whole result. The same fallback applies when cleaning leaves only blanks.
    if (IQ_HasDelimitedAnswer(answer) != 0) {
        answer = IQ_CleanFinalAnswer(answer);
    }
    return plain::Trim(answer).empty() ? result : answer;
}

}  // namespace

// Claims a slot through IQAsync_CreateTask, then writes the memory-store copies under the new id.
// On 0 the slot output is also 0 and no status or field has been written, so the launcher has
// nothing to undo in the store.
int32_t IQAsync_BeginTask(const std::string& tool,
                          const std::string& payload,
                          std::string& taskId,
                          int32_t& slot,
                          int32_t persistent) {
    IQAsync_EnsureTable();
    slot = 0;
    taskId = IQAsync_CreateTask(plain::Upper(tool), payload);
    if (taskId.empty()) {
        return 0;
    }
    // The table lock is released between creating and finding, so the slot is looked up again by
    // the full id and may be gone by now.
    slot = IQAsync_FindSlot(taskId);
    if (slot == 0) {
        return 0;
    }
    IQAsync_UpdateStatus(tool, taskId, "processing", "Task started", persistent);
    // Emptying the global cell and the task's field keeps a reader from taking an earlier task's
    // result for this one's while it is still processing.
    IQAsync_StoreCell("IQ_Result", "", persistent);
    IQAsync_SetTaskField(taskId, "result", "", persistent);
    // IQAsync_GetPayload falls back to this copy when the slot's own payload is blank.
    IQAsync_SetTaskField(taskId, "payload", payload, persistent);
    IQAsync_SetTaskField(taskId, "stop_generation", std::to_string(IQAsync_GetStopGeneration()), persistent);
    MCP_Log(kLogDebug, "IQAsync_BeginTask[" + taskId + "]: tool=" + tool + ", slot=" + std::to_string(slot) +
                           ", payload_len=" + std::to_string(payload.size()));
    return 1;
}

// Workers call this between steps, and 1 means stop without writing an ending of their own. The
// checks run in a fixed order: does the slot still belong to this task, has it run too long, has
// it already ended, and last, was it cancelled or stopped globally. A blank task id skips the
// ownership and already-ended checks.
int32_t IQAsync_CheckStopOrTimeout(int32_t slot,
                                   const std::string& tool,
                                   const std::string& taskId,
                                   int32_t persistent,
                                   const std::string& cancelReason) {
    // A freed slot reports an empty id and a reused one reports another task's id. Both differ
    // from this id, and returning here keeps the worker from timing out or cancelling a stranger's
    // task.
    if (!plain::Trim(taskId).empty() && IQAsync_GetSlotTaskId(slot) != taskId) {
        return 1;
    }
    if (IQAsync_IsTimedOut(slot) != 0) {
        // This writes the failed status and the timeout message itself, with persistent 0 rather
        // than the caller's value.
        IQAsync_TimeOutSlot(slot);
        return 1;
    }
    // A task that already ended (for instance timed out by a status query's sweep) has nothing left to do.
    const int32_t status = IQAsync_GetSlotStatus(slot);
    if (!plain::Trim(taskId).empty() && status != kIQQueued && status != kIQRunning) {
        return 1;
    }
    if (IQAsync_SlotMustStop(slot) == 0) {
        return 0;
    }
    const std::string reason =
        plain::Trim(cancelReason).empty() ? std::string("Cancelled by global IQ stop request.") : cancelReason;
    // After a global stop the slot may still be active because only the generation has changed.
    // Cancelling here ends it; if another thread was quicker, the call does nothing.
    IQAsync_CancelTask(slot, tool, taskId, reason, persistent);
    return 1;
}

// Blank arguments are filled in from the slot or with a default reason. The slot is then ended in
// the table, and the store is written only if that succeeded, so a task that has already completed
// or failed keeps its result.
void IQAsync_CancelTask(int32_t slot,
                        const std::string& tool,
                        const std::string& taskId,
                        const std::string& reason,
                        int32_t persistent) {
    if (slot < 1 || slot > kIQTaskSlots) {
        return;
    }
    const std::string id = plain::Trim(taskId).empty() ? IQAsync_GetSlotTaskId(slot) : taskId;
    const std::string name = plain::Trim(tool).empty() ? IQAsync_GetSlotTool(slot) : tool;
    const std::string why = plain::Trim(reason).empty() ? std::string("Cancelled by user.") : reason;
    if (IQAsync_IsSlotCancelled(slot) != 0) {
        return;
    }
    const std::string json = IQAsync_CancelledJson(why);
    if (IQAsync_CancelSlot(slot, id, why) == 0) {
        return;
    }
    // The slot must already hold the cancelled status at this point: for a cancelled task the
    // status writer accepts only the word "cancelled", which then shuts out late "completed" or
    // "failed" writes.
    IQAsync_UpdateStatus(name, id, "cancelled", why, persistent);
    WriteResult(id, json, persistent);
    IQAsync_SetTaskField(id, "cancel_reason", why, persistent);
    WriteDoneFields(id, persistent);
}

// Decides between three endings for a worker's reply: a reply that reports failure and one that
// IQAsync_CompleteTask rejects both go to IQAsync_FinishFromReply, and the rest are recorded as
// completed. A cancelled task is left untouched.
void IQAsync_FinishTask(int32_t slot,
                        const std::string& tool,
                        const std::string& taskId,
                        const std::string& reply,
                        int32_t persistent) {
    if (IQAsync_IsCancelled(taskId) != 0) {
        return;
    }
    std::string result = IQ_NormalizeCompletedReply(reply);
    std::string error;
    if (ReportsFailure(result)) {
        // The worker's reply says the run failed: it holds no answer to check, and must not read as completed.
        IQAsync_FinishFromReply(slot, tool, taskId, result, std::string(), persistent);
        return;
    }
    if (IQAsync_CompleteTask(slot, tool, taskId, result, error) == 0) {
        IQAsync_FinishFromReply(slot, tool, taskId, result, error, persistent);
        return;
    }
    // The check at the top is not enough, since a cancellation or timeout can arrive while the
    // reply is processed. The table decides under its lock, and a refusal here leaves the store as
    // the winner wrote it.
    if (IQAsync_SetCompleted(slot, taskId, result) == 0) {
        return;
    }
    IQAsync_UpdateStatus(tool, taskId, "completed", "Complete", persistent);
    WriteResult(taskId, result, persistent);
    // IQAsync_SetCompleted has just put a short prefix of the raw result in the preview; this
    // replaces it with the readable answer.
    IQAsync_SetPreview(taskId, CompletedPreview(result));
    WriteDoneFields(taskId, persistent);
}

void IQAsync_FailTask(int32_t slot,
                      const std::string& tool,
                      const std::string& taskId,
                      const std::string& error,
                      int32_t persistent) {
    if (IQAsync_IsCancelled(taskId) != 0) {
        return;
    }
    // Quoting the error keeps the JSON valid when the message holds quotes or line breaks.
    // IQAsync_SetFailed builds the same text for the slot, so table and store agree.
    const std::string json = "{\"status\":\"failed\",\"error\":" + IQ_JsonQuote(error) + "}";
    if (IQAsync_SetFailed(slot, taskId, error) == 0) {
        return;
    }
    IQAsync_UpdateStatus(tool, taskId, "failed", error, persistent);
    WriteResult(taskId, json, persistent);
    IQAsync_SetPreview(taskId, error);
    WriteDoneFields(taskId, persistent);
}

// Picks one message for the failed task: the first non-empty text among the listed keys, else the
// error argument, else a default. With {"error":"","message":"Quota reached"} the blank "error" is
// passed over and "Quota reached" is used, even when an error argument was given.
void IQAsync_FinishFromReply(int32_t slot,
                             const std::string& tool,
                             const std::string& taskId,
                             const std::string& reply,
                             const std::string& error,
                             int32_t persistent) {
    if (IQAsync_IsCancelled(taskId) != 0) {
        return;
    }
    std::string message = plain::Trim(error);
    const JsonDoc doc(W_JSON_ParseStringUtf8(reply));
    if (doc) {
        for (const char* key : {"error", "message", "final_answer", "text"}) {
            if (W_JSON_GetTypeByPathUtf8(doc.get(), key) != 3) {
                continue;
            }
            const std::string value = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), key));
            if (!value.empty()) {
                message = value;
                break;
            }
        }
    }
    if (message.empty()) {
        message = "Task failed.";
    }
    if (IQAsync_SetFailed(slot, taskId, message) == 0) {
        return;
    }
    IQAsync_UpdateStatus(tool, taskId, "failed", message, persistent);
    // The store keeps the full reply, while the slot's result is a small JSON object built from
    // the message alone, so the two texts differ for this ending.
    WriteResult(taskId, reply, persistent);
    IQAsync_SetPreview(taskId, message);
    WriteDoneFields(taskId, persistent);
}

void IQAsync_CancelOnNotification(const std::string& taskId, const std::string& reason, int32_t persistent) {
    const int32_t slot = IQAsync_FindSlot(taskId);
    if (slot != 0) {
        IQAsync_CancelTask(slot, IQAsync_GetSlotTool(slot), taskId, reason, persistent);
    }
}

// The generation is raised before any slot is cancelled, so workers polling
// IQAsync_CheckStopOrTimeout see the stop even before the loop reaches them. A task created
// afterwards takes the new generation and is not stopped by the worker check.
int32_t IQAsync_StopAll(const std::string& reason, int32_t persistent, int32_t& stopGeneration) {
    const std::string why = plain::Trim(reason).empty() ? std::string("Cancelled by user.") : reason;
    IQAsync_RaiseStopGeneration(stopGeneration);
    IQAsync_StoreCell("IQ_StopGeneration", std::to_string(stopGeneration), persistent);
    IQAsync_StoreCell("IQ_StopReason", why, persistent);
    IQAsync_StoreCell("IQ_StopTimestamp", IQ_TimestampNow(), persistent);
    IQAsync_StoreCell("IQ_Result", IQAsync_CancelledJson(why), persistent);
    // With an empty task id only the global cells are written, so the stop shows up even when no
    // task is active.
    IQAsync_UpdateStatus("", "", "cancelled", why, persistent);
    int32_t cancelled = 0;
    for (int32_t slot = 1; slot <= kIQTaskSlots; ++slot) {
        const int32_t status = IQAsync_GetSlotStatus(slot);
        // A free slot reports -1 and is skipped here together with the ended ones.
        if (status != kIQQueued && status != kIQRunning) {
            continue;
        }
        IQAsync_CancelTask(slot, IQAsync_GetSlotTool(slot), IQAsync_GetSlotTaskId(slot), why, persistent);
        ++cancelled;
    }
    return cancelled;
}
