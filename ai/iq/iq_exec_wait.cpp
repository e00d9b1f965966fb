// Waiting for IQ tasks. No state besides the clock seam: the wait runs on the caller's thread (a timer runner, a
// dialog's thread, a connection thread of the test tool), never blocks longer than one 25 ms slice and dispatches
// that thread's window messages in between. The global stop is read from the task runtime and the memory store
// without a lock.
#include "ai/iq/iq_exec_wait.h"

#include <windows.h>

#include <atomic>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec_worker.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr int32_t kMaxFirstPollSec = 300;
constexpr int32_t kDefaultIntervalSec = 2;
constexpr int32_t kMaxIntervalSec = 30;
constexpr int32_t kStopCheckMs = 25;

std::atomic<IQWaitTickFn> g_tick{nullptr};
std::atomic<IQWaitPauseFn> g_pause{nullptr};

uint32_t INT_Now() {
    const IQWaitTickFn fn = g_tick.load();
    return fn != nullptr ? fn() : GetTickCount();
}

// Waits the time, pumping, but a global stop raised since the snapshot ends the wait at the next 25 ms slice: a
// first-poll delay can be minutes long, and a stopped run must not sit it out. The pause seam gets the whole wait in
// one call.
void INT_Pause(int32_t ms, int32_t stopSnapshot) {
    const IQWaitPauseFn fn = g_pause.load();
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    const DWORD start = GetTickCount();  // the real pause runs on the real clock, whatever the clock seam says
    std::string reason;
    for (;;) {
        const int32_t left = ms - static_cast<int32_t>(GetTickCount() - start);
        if (left <= 0 || IQ_CheckGlobalStop(stopSnapshot, reason)) {
            return;
        }
        IQ_WaitPumping(left < kStopCheckMs ? left : kStopCheckMs);
    }
}

// Milliseconds until the deadline; 0 or less when it has passed (signed 32-bit difference: wrap-safe).
int32_t INT_Left(uint32_t deadline) {
    return static_cast<int32_t>(deadline - INT_Now());
}

std::string INT_Record(const std::string& status,
                       const std::string& taskId,
                       const std::string& error,
                       const std::string* message) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        std::string text = "{\"status\":\"" + status + "\",\"task_id\":\"" + taskId + "\",\"error\":\"" + error + "\"";
        if (message != nullptr) {
            text += ",\"message\":\"" + *message + "\"";
        }
        return text + "}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", status);
    W_JSON_SetStringByPathUtf8(doc.get(), "task_id", taskId);
    W_JSON_SetStringByPathUtf8(doc.get(), "error", error);
    if (message != nullptr) {
        W_JSON_SetStringByPathUtf8(doc.get(), "message", *message);
    }
    const std::string text = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return text;
}

std::string INT_TimeoutRecord(const std::string& taskId) {
    return INT_Record("timeout", taskId, "IQ wait timeout reached before completion.", nullptr);
}

// True when the reply ends the wait: plain text, a task reply that is completed, failed or cancelled, or (without
// task fields) a failure status, "not_found" included. A cancelled or unknown task never changes again, so polling
// it once more only delays the caller until the limit (or forever without one).
bool INT_IsFinal(const std::string& reply) {
    if (!Trim(reply).empty() && !IQResult_LooksLikeJson(reply)) {
        return true;
    }
    std::string taskId;
    std::string status;
    const std::string normalised = IQResult_NormalizeStatus(reply);
    if (normalised == "not_found") {
        return true;
    }
    if (IQResult_ExtractTaskStatus(reply, taskId, status)) {
        return status == "completed" || status == "failed" || status == "cancelled";
    }
    return IQResult_IsFailureStatus(normalised);
}

}  // namespace

bool IQ_CheckGlobalStop(int32_t stopSnapshot, std::string& reason) {
    reason.clear();
    if (stopSnapshot < 0 || IQAsync_IsStopRequestedSince(stopSnapshot) == 0) {
        return false;
    }
    reason = Trim(HTP_WideToUtf8(MCP_MemoryRecall("IQ_StopReason")));
    if (reason.empty()) {
        reason = "Cancelled by global IQ stop request.";
    }
    return true;
}

void IQ_PumpMessages() {
    MCP_PumpPendingMessages();
}

void IQ_WaitPumping(int32_t ms) {
    MCP_PumpMessagesFor(ms);
}

bool IQ_CallGetResult(const std::string& pollRequest,
                      const std::string& transport,
                      std::string& reply,
                      std::string& error) {
    reply.clear();
    error.clear();
    if (Lower(Trim(transport)) == "worker_http") {
        return IQWorker_InvokeTool("GetResult", pollRequest, reply, error) == 1;
    }
    reply = MCP_IQ_GetResult(pollRequest);
    if (Trim(reply).empty()) {
        reply.clear();
        error = "IQ GetResult returned empty payload.";
        return false;
    }
    return true;
}

std::string IQResult_BuildCancelledRecord(const std::string& taskId, const std::string& reason) {
    return INT_Record("cancelled", taskId, reason, &reason);
}

std::string IQ_WaitForTaskResult(const std::string& taskId,
                                 int32_t waitLimitSec,
                                 const std::string& transport,
                                 int32_t firstPollSec,
                                 int32_t intervalSec,
                                 std::string& error,
                                 int32_t stopSnapshot) {
    const std::string id = Trim(taskId);
    if (id.empty()) {
        return std::string();
    }
    const int32_t limitSec = waitLimitSec < 0 ? 0 : waitLimitSec;
    int32_t firstSec = firstPollSec < 0 ? 0 : (firstPollSec > kMaxFirstPollSec ? kMaxFirstPollSec : firstPollSec);
    const int32_t everySec = intervalSec < 1 || intervalSec > kMaxIntervalSec ? kDefaultIntervalSec : intervalSec;
    const bool hasDeadline = limitSec > 0;
    const uint32_t deadline = INT_Now() + static_cast<uint32_t>(limitSec) * 1000u;

    const JsonDoc requestDoc(W_JSON_ParseStringUtf8("{}"));
    if (!requestDoc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(requestDoc.get(), "task_id", id);
    const std::string request = HTP_WideToUtf8(W_JSON_ToString(requestDoc.get(), 0, 0));
    error.clear();

    std::string reason;
    if (IQ_CheckGlobalStop(stopSnapshot, reason)) {
        return IQResult_BuildCancelledRecord(id, reason);
    }
    if (firstSec > 0) {
        const int32_t delayMs = firstSec * 1000;
        if (hasDeadline && INT_Left(deadline) < delayMs) {
            const int32_t left = INT_Left(deadline);
            if (left > 0) {
                INT_Pause(left, stopSnapshot);
            }
            return IQ_CheckGlobalStop(stopSnapshot, reason) ? IQResult_BuildCancelledRecord(id, reason)
                                                            : INT_TimeoutRecord(id);
        }
        INT_Pause(delayMs, stopSnapshot);
    }

    std::string last;
    for (;;) {
        if (IQ_CheckGlobalStop(stopSnapshot, reason)) {
            break;
        }
        std::string pollError;
        if (!IQ_CallGetResult(request, transport, last, pollError)) {
            if (error.empty()) {
                error = pollError;
            }
            if (Trim(last).empty()) {
                last = IQResult_WrapError(pollError);
            }
        }
        if (INT_IsFinal(last)) {
            break;
        }
        if (!hasDeadline) {
            INT_Pause(everySec * 1000, stopSnapshot);
            continue;
        }
        const int32_t left = INT_Left(deadline);
        if (left <= 0) {
            break;
        }
        INT_Pause(left < everySec * 1000 ? left : everySec * 1000, stopSnapshot);
    }
    if (IQ_CheckGlobalStop(stopSnapshot, reason)) {
        return IQResult_BuildCancelledRecord(id, reason);
    }
    if (hasDeadline && IQResult_NormalizeStatus(last) == "processing") {
        return INT_TimeoutRecord(id);
    }
    return last;
}

std::string IQResult_BuildContinuationPrompt(const std::string& originalPrompt,
                                             const std::string& question,
                                             const std::string& clarification) {
    std::string prompt = Trim(originalPrompt);
    if (!prompt.empty()) {
        prompt += "\r\n\r\n";
    }
    const std::string q = Trim(question);
    if (!q.empty()) {
        prompt += "Clarification requested:\r\n" + q + "\r\n\r\n";
    }
    return prompt + "User clarification:\r\n" + Trim(clarification) + "\r\n\r\nContinue now and return only the " +
           "final answer.";
}

void IQ_SetWaitClock(IQWaitTickFn tick, IQWaitPauseFn pause) {
    g_tick.store(tick);
    g_pause.store(pause);
}
