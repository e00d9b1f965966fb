// GetResult and CancelTask. Stateless; every slot access goes through the task table's locked operations, so a
// task may end between two of them (CancelTask reports that as CANCEL_RACE).
#include "ai/iq/iq_result_tools.h"

#include <string>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"

namespace {

constexpr char kGetResult[] = "IQTools::GetResult";
constexpr char kCancelTask[] = "IQTools::CancelTask";
constexpr char kMissingId[] = "Required parameter 'task_id' not found.";
constexpr char kStillRunning[] = "Task is still processing. Please poll again.";
constexpr char kFinalizing[] = "Task is finalizing. Please poll again.";

int32_t Completed(const std::string& json) {
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(json));
}

std::string Head(const std::string& status, const std::string& taskId) {
    return "{\"status\":\"" + status + "\",\"task_id\":" + IQ_JsonQuote(taskId);
}

// The answer about a task that failed, or that neither a slot nor the memory store knows: an MCP client must see
// it as an error, so it carries "isError": true. Its "status" stays "COMPLETED" and its text stays the task record,
// which the bridge, the waiting routines and the worker's callers read.
int32_t ErrorAnswer(const std::string& json) {
    const int32_t doc = Completed(json);
    if (doc > 0) {
        W_JSON_SetBooleanByPath(doc, L"isError", 1);
    }
    return doc;
}

// A stored result goes into the answer as it stands when it is JSON; any other text (a worker's plain reply kept
// by a failed ending) is written as a JSON string so that the answer stays valid JSON.
std::string AsJsonValue(const std::string& text) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return IQ_JsonQuote(text);
    }
    return text;
}

// `tail` closes the record (with the members that say where it came from).
int32_t FailedAnswer(const std::string& taskId, const std::string& result, const std::string& tail) {
    const std::string stored = plain::Trim(result).empty() ? std::string("{}") : AsJsonValue(result);
    return ErrorAnswer(Head("failed", taskId) + ",\"result\":" + stored + tail);
}

std::string NotFoundJson(const std::string& taskId, const std::string& message) {
    return "{\"status\":\"not_found\",\"task_id\":" + IQ_JsonQuote(taskId) + ",\"message\":\"" + message + "\"}";
}

bool IsBusyWord(const std::string& word) {
    return word == "processing" || word == "pending" || word == "running";
}

std::string FinalizingJson(const std::string& taskId, const std::string& stage, bool fromMemory) {
    return "{\"status\":\"running\",\"message\":\"" + std::string(kFinalizing) +
           "\",\"task_id\":" + IQ_JsonQuote(taskId) +
           ",\"stage\":" + IQ_JsonQuote(stage.empty() ? "task_finalize_begin" : stage) +
           (fromMemory ? ",\"source\":\"memory_task_keys\"" : "") + "}";
}

// The answer when no slot holds the task: the copies every task leaves in the memory store.
int32_t FromMemory(const std::string& taskId, bool contentOnly, bool finalizing, const std::string& stage) {
    const std::string status = plain::Lower(plain::Trim(IQAsync_GetTaskField(taskId, "status")));
    std::string result = IQAsync_GetTaskField(taskId, "result");
    const bool blank = plain::Trim(result).empty();
    const std::string source = ",\"source\":\"memory_task_keys\"}";
    if (finalizing && (status == "failed" || status == "completed" || status == "cancelled")) {
        return Completed(FinalizingJson(taskId, stage, true));
    }
    if (status == "completed") {
        if (blank) {
            result = "{}";
        }
        if (contentOnly) {
            const int32_t text = IQ_BuildTextResultResponse(taskId, result);
            if (text > 0) {
                return text;
            }
        }
        return Completed(Head("completed", taskId) + ",\"result\":" + result + source);
    }
    if (status == "failed") {
        return FailedAnswer(taskId, result, source);
    }
    if (status == "cancelled") {
        if (blank) {
            result = "{\"status\":\"cancelled\",\"message\":\"Cancelled by user.\"}";
        }
        return Completed(Head("cancelled", taskId) + ",\"result\":" + result + source);
    }
    if (IsBusyWord(status)) {
        return Completed("{\"status\":\"running\",\"message\":\"" + std::string(kStillRunning) +
                         "\",\"task_id\":" + IQ_JsonQuote(taskId) + source);
    }
    return ErrorAnswer(NotFoundJson(taskId, "Task not found or expired."));
}

}  // namespace

int32_t FM_IQ_GetResult(int32_t doc) {
    IQAsync_EnsureTable();
    const std::string taskId = plain::Trim(IQ_GetTaskIdArg(doc));
    if (taskId.empty()) {
        return MCP_IO_FailedResponse(kGetResult, "MISSING_PARAMETER", kMissingId);
    }
    if (IQ_IsTaskResultExpired(taskId) != 0) {
        return ErrorAnswer(NotFoundJson(taskId, "Task result expired (15 minutes)."));
    }
    const bool contentOnly = IQ_WantsContentOnly(doc) != 0;
    int32_t status = IQAsync_GetTaskStatus(taskId);
    const bool finalizing = IQ_IsTaskFinalizing(taskId) != 0;
    const std::string stage = plain::Trim(IQAsync_GetTaskField(taskId, "finalize_stage"));
    if (finalizing && (status == kIQCompleted || status == kIQFailed || status == kIQCancelled)) {
        status = kIQRunning;
    }
    switch (status) {
        case kIQCompleted: {
            std::string result = IQAsync_GetTaskResult(taskId);
            const std::string word = plain::Lower(plain::Trim(IQResult_NormalizeStatus(result)));
            const std::string field = IQAsync_GetTaskField(taskId, "result");
            if ((plain::Trim(result).empty() || IsBusyWord(word)) && !plain::Trim(field).empty()) {
                result = field;
            }
            if (plain::Trim(result).empty()) {
                result = "{}";
            }
            if (contentOnly) {
                const int32_t text = IQ_BuildTextResultResponse(taskId, result);
                if (text > 0) {
                    return text;
                }
            }
            return Completed(Head("completed", taskId) + ",\"result\":" + AsJsonValue(result) + "}");
        }
        case kIQFailed:
            return FailedAnswer(taskId, IQAsync_GetTaskResult(taskId), "}");
        case kIQCancelled: {
            std::string result = IQAsync_GetTaskResult(taskId);
            if (plain::Trim(result).empty()) {
                result = "{\"status\":\"cancelled\",\"message\":\"Cancelled by user.\"}";
            }
            return Completed(Head("cancelled", taskId) + ",\"result\":" + result + "}");
        }
        case kIQRunning:
            if (finalizing) {
                return Completed(FinalizingJson(taskId, stage, false));
            }
            return Completed("{\"status\":\"running\",\"message\":\"" + std::string(kStillRunning) +
                             "\",\"task_id\":" + IQ_JsonQuote(taskId) + "}");
        case kIQQueued:
            return Completed("{\"status\":\"pending\",\"message\":\"Task is queued. Please poll again.\",\"task_id\":" +
                             IQ_JsonQuote(taskId) + "}");
        default:
            return FromMemory(taskId, contentOnly, finalizing, stage);
    }
}

int32_t FM_IQ_CancelTask(int32_t doc) {
    IQAsync_EnsureTable();
    const std::string taskId = plain::Trim(IQ_GetTaskIdArg(doc));
    if (taskId.empty()) {
        return MCP_IO_FailedResponse(kCancelTask, "MISSING_PARAMETER", kMissingId);
    }
    const char* notFound = "Task ID is unknown, expired, or no longer owns an async slot.";
    const int32_t slot = IQAsync_FindSlot(taskId);
    if (slot == 0) {
        return MCP_IO_FailedResponse(kCancelTask, "TASK_NOT_FOUND", notFound);
    }
    switch (IQAsync_GetTaskStatus(taskId)) {
        case kIQQueued:
        case kIQRunning: {
            std::string reason = plain::Trim(IQ_GetArgText(doc, "reason"));
            if (reason.empty()) {
                reason = "Cancelled by user.";
            }
            IQAsync_CancelTask(slot, IQAsync_GetSlotTool(slot), taskId, reason, 0);
            if (IQAsync_GetTaskStatus(taskId) != kIQCancelled) {
                return MCP_IO_FailedResponse(kCancelTask, "CANCEL_RACE",
                                             "Task changed state before cancellation completed; poll "
                                             "IQTools::GetResult.");
            }
            std::string result = IQAsync_GetTaskResult(taskId);
            if (plain::Trim(result).empty()) {
                result = "{}";
            }
            return Completed(Head("cancelled", taskId) + ",\"result\":" + result + "}");
        }
        case kIQCancelled: {
            std::string result = IQAsync_GetTaskResult(taskId);
            if (plain::Trim(result).empty()) {
                result = IQAsync_CancelledJson("Cancelled by user.");
            }
            return Completed(Head("cancelled", taskId) +
                             ",\"message\":\"Task was already cancelled.\",\"result\":" + result + "}");
        }
        case kIQCompleted:
        case kIQFailed:
            return MCP_IO_FailedResponse(kCancelTask, "ALREADY_TERMINAL",
                                         "Task is already terminal; use IQTools::GetResult to read its result.");
        default:
            return MCP_IO_FailedResponse(kCancelTask, "TASK_NOT_FOUND", notFound);
    }
}
