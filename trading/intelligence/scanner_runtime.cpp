// Market scanner runtime services. All state lives in the memory store (its own lock; the last writer of a key
// wins) apart from the once-per-process startup flag, which is an atomic. Any thread may call these: the
// connection thread of a synchronous scan, background scan jobs and the pool's worker threads.
#include "trading/intelligence/scanner_runtime.h"

#include <atomic>

#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/system/memory_store.h"

namespace {

// Process-wide, so the startup body runs for one caller only, whichever thread makes the first
// mark or heartbeat.
std::atomic<int32_t> g_StartupDone{0};

// Temporary entry: not persistent, no expiry, no owner process. Write failures change nothing else.
void INT_DEVU_Store(const std::string& key, const std::string& value) {
    // The request key builders return an empty key for an id of 0 or less, so this test turns a
    // store for such a request into a no-op.
    if (!key.empty()) {
        MCP_MemoryStore(key, HTP_Utf8ToWide(value), 0, 0, 0);
    }
}

// Trimming makes a blank entry read as empty and lets callers compare the text exactly, as the
// startup check does with "0".
std::string INT_DEVU_Recall(const std::string& key) {
    return plain::Trim(HTP_WideToUtf8(MCP_MemoryRecall(key)));
}

// Id 42 with suffix "_Cancel" gives "DEVU_Request_42_Cancel"; id 0 or -1 gives an empty string,
// which callers must treat as no key.
std::string INT_DEVU_RequestKey(int32_t requestId, const char* suffix) {
    return requestId > 0 ? "DEVU_Request_" + std::to_string(requestId) + suffix : std::string();
}

// Decides whether a stage document also carries an "error" member. Case and outer blanks don't
// matter: " Failed " counts, "running" does not.
bool INT_DEVU_IsOutcomeStatus(const std::string& status) {
    const std::string s = plain::Lower(plain::Trim(status));
    return s == "failed" || s == "cancelled" || s == "no_results";
}

// Fallback for when no JSON document could be created. It is put together by hand, so both texts
// must be escaped here, and stage and counts are dropped.
std::string INT_DEVU_TwoMemberJson(const std::string& status, const std::string& message) {
    return "{\"status\":\"" + DEVU_JsonEscapeUtf8(status) + "\",\"message\":\"" + DEVU_JsonEscapeUtf8(message) + "\"}";
}

// A negative value means the count is not known and leaves the member out, while 0 is written as a
// real count.
void INT_DEVU_SetCount(int32_t doc, const wchar_t* name, int32_t value) {
    if (value >= 0) {
        W_JSON_ObjectSetNumberByPath(doc, name, value);
    }
}

// The document as compact UTF-8 text.
std::string INT_DEVU_Finish(const JsonDoc& doc) {
    return HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

}  // namespace

std::string DEVU_Stamp() {
    return IQ_TimestampNow();
}

void DEVU_Log(int32_t level, const std::string& text) {
    plain::Log(level, "DEVU: " + text);
}

std::string DEVU_RuntimeKey(const std::string& field) {
    return "DEVU_Runtime_" + plain::Trim(field);
}

// The record lives in temporary entries, so a new process normally finds none; the "ended mid-task" warning then
// only fires for a scan of this process whose job thread died before its final mark.
void DEVU_RuntimeStartup() {
    // exchange sets the flag and returns the old value in one step, so of several threads arriving
    // together just one sees 0 and goes on.
    if (g_StartupDone.exchange(1) != 0) {
        return;
    }
    // The old record must be read before the stores at the end of this function, which overwrite
    // the clean flag, stage and stamp.
    const std::string clean = INT_DEVU_Recall(DEVU_RuntimeKey("CleanShutdown"));
    const std::string task = INT_DEVU_Recall(DEVU_RuntimeKey("LastTaskID"));
    const std::string request = INT_DEVU_Recall(DEVU_RuntimeKey("LastRequestID"));
    const std::string stage = INT_DEVU_Recall(DEVU_RuntimeKey("LastStage"));
    // Only a stored "0" means an unfinished task. A missing entry reads as empty and takes the
    // normal branch, as does "1".
    if (clean == "0") {
        std::string line = "Previous runtime appears to have ended mid-task";
        line += task.empty() ? "" : " task_id=" + task;
        line += request.empty() ? "" : ", requestId=" + request;
        line += stage.empty() ? "" : ", stage=" + stage;
        DEVU_Log(4, line);
    } else {
        DEVU_Log(2, "Lifecycle diagnostics ready.");
    }
    const std::string stamp = DEVU_Stamp();
    INT_DEVU_Store(DEVU_RuntimeKey("StartupStamp"), stamp);
    // From here on the record counts as unfinished until a mark with a nonzero clean value sets it
    // to "1". The last task and request ids are left as they were.
    INT_DEVU_Store(DEVU_RuntimeKey("CleanShutdown"), "0");
    INT_DEVU_Store(DEVU_RuntimeKey("LastStage"), "startup");
    INT_DEVU_Store(DEVU_RuntimeKey("LastStamp"), stamp);
}

void DEVU_RuntimeMark(int32_t clean, const std::string& taskId, int32_t requestId, const std::string& stage) {
    // Startup has to come first: it reads the earlier record, which the stores below would
    // otherwise already have replaced.
    DEVU_RuntimeStartup();
    INT_DEVU_Store(DEVU_RuntimeKey("CleanShutdown"), clean != 0 ? "1" : "0");
    // A blank task id, an id of 0 or less or a blank stage keeps the earlier value, so the record
    // can hold a task id from one mark beside a stage from a later one.
    if (!plain::Trim(taskId).empty()) {
        INT_DEVU_Store(DEVU_RuntimeKey("LastTaskID"), plain::Trim(taskId));
    }
    if (requestId > 0) {
        INT_DEVU_Store(DEVU_RuntimeKey("LastRequestID"), std::to_string(requestId));
    }
    if (!plain::Trim(stage).empty()) {
        INT_DEVU_Store(DEVU_RuntimeKey("LastStage"), plain::Trim(stage));
    }
    INT_DEVU_Store(DEVU_RuntimeKey("LastStamp"), DEVU_Stamp());
}

void DEVU_Heartbeat(const std::string& taskId, int32_t requestId, const std::string& stage) {
    // A heartbeat means work is still going on, hence clean 0. The runtime record is updated for
    // synchronous scans too; the task fields below need a task id.
    DEVU_RuntimeMark(0, taskId, requestId, stage);
    const std::string task = plain::Trim(taskId);
    if (task.empty()) {
        return;
    }
    IQAsync_SetTaskField(task, "last_active", DEVU_Stamp());
    if (!stage.empty()) {
        IQAsync_SetTaskField(task, "heartbeat_stage", stage);
    }
    if (requestId > 0) {
        IQAsync_SetTaskField(task, "request_id", std::to_string(requestId));
    }
}

// Touches the task's own fields only; the runtime record and its clean flag stay as they are, so
// ending a scan cleanly still takes a DEVU_RuntimeMark call.
void DEVU_MarkFinalize(const std::string& taskId, int32_t finalizing, const std::string& stage) {
    if (taskId.empty()) {
        return;
    }
    IQAsync_SetTaskField(taskId, "finalizing", finalizing != 0 ? "1" : "0");
    if (!stage.empty()) {
        IQAsync_SetTaskField(taskId, "finalize_stage", stage);
    }
    IQAsync_SetTaskField(taskId, "last_active", DEVU_Stamp());
}

std::string DEVU_RequestCancelKey(int32_t requestId) {
    return INT_DEVU_RequestKey(requestId, "_Cancel");
}

std::string DEVU_RequestTaskKey(int32_t requestId) {
    return INT_DEVU_RequestKey(requestId, "_TaskID");
}

std::string DEVU_RequestStampKey(int32_t requestId) {
    return INT_DEVU_RequestKey(requestId, "_Stamp");
}

// A value of blanks only counts as absent.
std::string DEVU_RequestCancelValue(int32_t requestId) {
    return requestId > 0 ? INT_DEVU_Recall(DEVU_RequestCancelKey(requestId)) : std::string();
}

// Leaves the cancel entry alone, so a cancel stored before the request is tracked is still found
// at the next checkpoint.
void DEVU_TrackRequest(int32_t requestId, const std::string& taskId) {
    if (requestId <= 0) {
        return;
    }
    INT_DEVU_Store(DEVU_RequestTaskKey(requestId), taskId);
    INT_DEVU_Store(DEVU_RequestStampKey(requestId), DEVU_Stamp());
}

// The keys hold no wildcard, so each pattern deletes exactly its key.
void DEVU_ClearRequestTracking(int32_t requestId) {
    // Without this test the three keys would be empty and would be passed on as delete patterns.
    if (requestId <= 0) {
        return;
    }
    MCP_MemoryDeletePattern(DEVU_RequestCancelKey(requestId));
    MCP_MemoryDeletePattern(DEVU_RequestTaskKey(requestId));
    MCP_MemoryDeletePattern(DEVU_RequestStampKey(requestId));
    DEVU_Log(2, "request_tracking_cleared requestId=" + std::to_string(requestId));
}

// The IQ runtime is asked first, so a global stop or an exceeded run time wins over the request's cancel entry.
// The cancel entry is only read here; DEVU_ClearRequestTracking removes it when the request ends.
int32_t DEVU_CheckCancel(int32_t requestId,
                         int32_t slot,
                         const std::string& taskId,
                         const std::string& stage,
                         std::string& reason) {
    // Cleared first so that a return of 0 goes with an empty reason, whatever the caller passed
    // in.
    reason.clear();
    const std::string fallback = "Cancelled during " + stage + ".";
    // Slot 0 skips the IQ check, so a synchronous scan can be stopped here only through its
    // request's cancel entry. With stage "fetch" the fallback reads "Cancelled during fetch."
    if (slot > 0 && IQAsync_CheckStopOrTimeout(slot, kScannerToolName, taskId, 0, fallback) != 0) {
        reason = plain::Trim(IQAsync_GetTaskField(taskId, "cancel_reason"));
        if (reason.empty()) {
            reason = fallback;
        }
        return 1;
    }
    // The entry's text is itself the reason. An id of 0 or less gives an empty one, so the scan
    // goes on.
    reason = DEVU_RequestCancelValue(requestId);
    if (reason.empty()) {
        return 0;
    }
    DEVU_Log(4, "Cancellation detected at stage=" + stage +
                    (requestId > 0 ? " requestId=" + std::to_string(requestId) : std::string()));
    // The cancel came through the memory store, so it is passed on to the background task with the
    // same reason. The entry stays in place, so later checkpoints report the cancel again until
    // tracking is cleared.
    if (slot > 0) {
        IQAsync_CancelTask(slot, kScannerToolName, taskId, reason, 0);
    }
    return 1;
}

std::string DEVU_BuildStageJson(const std::string& status,
                                const std::string& message,
                                const std::string& stage,
                                int32_t pairsConsidered,
                                int32_t opportunitiesFound) {
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return INT_DEVU_TwoMemberJson(status, message);
    }
    W_JSON_SetStringByPath(doc.get(), L"status", HTP_Utf8ToWide(status));
    W_JSON_SetStringByPath(doc.get(), L"message", HTP_Utf8ToWide(message));
    if (!plain::Trim(stage).empty()) {
        W_JSON_SetStringByPath(doc.get(), L"stage", HTP_Utf8ToWide(stage));
    }
    INT_DEVU_SetCount(doc.get(), L"pairs_considered", pairsConsidered);
    INT_DEVU_SetCount(doc.get(), L"opportunities_found", opportunitiesFound);
    // For outcome statuses the message is repeated under "error", so a reader that looks only at
    // that member still finds the text.
    if (INT_DEVU_IsOutcomeStatus(status)) {
        W_JSON_SetStringByPath(doc.get(), L"error", HTP_Utf8ToWide(message));
    }
    return INT_DEVU_Finish(doc);
}

// rejected must point to at least six counts in the order of kRejected; the 6 in the parameter is
// not enforced by the language, since an array parameter is a plain pointer.
std::string DEVU_BuildNoResultsJson(int32_t pairsConsidered,
                                    int32_t opportunitiesFound,
                                    int32_t successful,
                                    int32_t failed,
                                    int32_t allowed,
                                    const std::string& whitelistMode,
                                    const int32_t rejected[6]) {
    static const char kMessage[] = "No pairs passed screening. Review whitelist and screening thresholds.";
    static const wchar_t* const kRejected[6] = {L"rejected_volume", L"rejected_spread",   L"rejected_volatility",
                                                L"rejected_rsi",    L"rejected_trending", L"rejected_stablecoin"};
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return INT_DEVU_TwoMemberJson("no_results", kMessage);
    }
    W_JSON_SetStringByPath(doc.get(), L"status", L"no_results");
    W_JSON_SetStringByPath(doc.get(), L"message", HTP_Utf8ToWide(kMessage));
    W_JSON_SetStringByPath(doc.get(), L"stage", L"screen_complete");
    W_JSON_SetStringByPath(doc.get(), L"error", HTP_Utf8ToWide(kMessage));
    INT_DEVU_SetCount(doc.get(), L"pairs_considered", pairsConsidered);
    INT_DEVU_SetCount(doc.get(), L"opportunities_found", opportunitiesFound);
    INT_DEVU_SetCount(doc.get(), L"successful_pairs", successful);
    INT_DEVU_SetCount(doc.get(), L"failed_pairs", failed);
    // The same number as opportunities_found, under a second name.
    INT_DEVU_SetCount(doc.get(), L"filtered_pairs", opportunitiesFound);
    INT_DEVU_SetCount(doc.get(), L"allowed_pairs", allowed);
    if (!whitelistMode.empty()) {
        W_JSON_SetStringByPath(doc.get(), L"whitelist_mode", HTP_Utf8ToWide(whitelistMode));
    }
    // Name and count are matched by index alone, so both orders must change together. A count of
    // -1 omits its member: {5, 0, -1, ...} writes rejected_volume 5 and rejected_spread 0, but no
    // rejected_volatility.
    for (int32_t i = 0; i < 6; ++i) {
        INT_DEVU_SetCount(doc.get(), kRejected[i], rejected[i]);
    }
    return INT_DEVU_Finish(doc);
}

// The escaper works on wide text, hence the conversion both ways. Callers add the surrounding
// quotes themselves, as INT_DEVU_TwoMemberJson does.
std::string DEVU_JsonEscapeUtf8(const std::string& text) {
    return HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text)));
}

void INT_DEVU_ResetRuntimeForTests() {
    // Resets the flag only. Entries in the memory store remain, so the next startup reads whatever
    // clean flag the last mark left.
    g_StartupDone = 0;
}
