// Scheduler pass and runner threads of the timer store.
//
// A pass holds the store lock for each bucket it works on; runner threads (at most one per runner slot, each on its
// own timer) store through the locked operations of timers/timer_ops.h. Each scheduler and runner thread
// initialises COM for itself.
//
// Executions go through the IQ execution facade and the trading cycle of the trading intelligence. Neither is part
// of this build yet: INT_Timer_RunPrompt and the trading cycle answer as unavailable, so every run takes the
// failure schedule (a recurring timer retries one minute later, a "once" timer is disabled).
#include "timers/timer_runner.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/text_encoding.h"
#include "server/log.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_recovery.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr SIZE_T kRunnerStackBytes = 1024 * 1024;

// Bookkeeping of the scheduler tick's threads (the tick itself starts none).
std::atomic<int32_t> g_rebuildDone{0};
std::atomic<int32_t> g_rebuildResult{0};
std::atomic<int32_t> g_passRunning{0};
std::atomic<int32_t> g_passResult{0};
std::atomic<double> g_lastPassTime{0};  // seconds since local midnight at the start of the last tick-driven pass

// Initialises COM for the calling thread for one scope.
class ComScope {
  public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (ok_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    bool ok_;
};

void TradeState(int32_t record, bool trading, const char* state, const std::string& now) {
    if (trading)
        TT_SetTradeState(record, state, now);
}

// What one id of a ready bucket needs; the outcome decides whether it stays in the bucket.
struct PassItem {
    std::string id;
    std::string readyBucket;
    std::string now;
    int32_t record = 0;
    int32_t persistent = 1;
    bool changed = false;
};

void Store(const PassItem& item) {
    TT_StoreTimerRecord(item.id, item.record, item.persistent);
}

// Keep step: the timer stays in the ready bucket, moves to the bucket of its next run, or leaves the buckets.
void Keep(PassItem& item, const std::string& next, TimerIdList& keep) {
    const std::string target = TT_DueBucketOf(next);
    if (target.empty()) {
        INT_Timer_SetText(item.record, "due_bucket", "");
        Store(item);
    } else if (target != item.readyBucket) {
        INT_Timer_SetText(item.record, "due_bucket", target);
        Store(item);
        TT_AddToDueBucket(target, item.id);
    } else {
        TT_IdListAdd(keep, item.id);
        INT_Timer_SetText(item.record, "due_bucket", item.readyBucket);
        if (item.changed)
            Store(item);
    }
}

// A due timer: refuse a second run of a timer that holds a slot, wait for a free slot, or start a runner.
int32_t StartDue(PassItem& item, const std::string& next, TimerIdList& keep) {
    const bool trading = TT_IsStructuredTradingTimer(item.record) != 0;
    if (TT_TimerHasRunnerSlot(item.id) != 0) {
        MCP_Log(kLogInfo, "TT_SchedulerPass: timer already running, clearing stale due_bucket for " + item.id);
        TT_MarkRunning(item.record, item.now);
        TradeState(item.record, trading, "running_decision", item.now);
        INT_Timer_SetText(item.record, "due_bucket", "");
        Store(item);
        return 0;
    }
    const int32_t slot = TT_AcquireRunnerSlot(item.id);
    if (slot == 0) {
        Keep(item, next, keep);
        return 0;
    }
    MCP_Log(kLogInfo, "TT_SchedulerPass: queueing timer=" + item.id + ", slot=" + std::to_string(slot) +
                          ", next_run='" + next + "'");
    TT_MarkQueued(item.record, item.now);
    TradeState(item.record, trading, "queued", item.now);
    INT_Timer_SetText(item.record, "due_bucket", "");
    Store(item);
    HANDLE thread = CreateThread(nullptr, kRunnerStackBytes, &TT_RunTimer,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(slot)), 0, nullptr);
    if (thread != nullptr) {
        MCP_Log(kLogInfo, "TT_SchedulerPass: worker started timer=" + item.id + ", slot=" + std::to_string(slot) +
                              ", thread=" + std::to_string(reinterpret_cast<uintptr_t>(thread)));
        CloseHandle(thread);
        return 1;
    }
    MCP_Log(kLogWarn, "TT_SchedulerPass: worker start failed timer=" + item.id + ", slot=" + std::to_string(slot));
    TT_ReleaseRunnerSlot(slot);
    TT_MarkScheduled(item.record, item.now);
    TradeState(item.record, trading, "scheduled", item.now);
    INT_Timer_SetText(item.record, "due_bucket", item.readyBucket);
    Store(item);
    TT_IdListAdd(keep, item.id);
    return 0;
}

// One id of a ready bucket; returns 1 when a runner thread was started for it.
int32_t PassOne(PassItem& item, TimerIdList& keep) {
    std::string text;
    if (TT_TimerExists(item.id) == 0 || TT_LoadTimer(item.id, item.record, item.persistent, text) == 0) {
        TT_RemoveFromIndex(item.id);
        return 0;
    }
    if (TT_ValidateTimerRecord(item.id, item.record) == 0) {
        TT_DeleteTimer(item.id);
        return 0;
    }
    std::string next = Trim(INT_Timer_TextAt(item.record, "next_run"));
    if (INT_IO_ReadJsonBoolByPath(item.record, "enabled", 1) == 0) {
        INT_Timer_SetText(item.record, "due_bucket", "");
        Store(item);
        return 0;
    }
    if (next.empty()) {
        next = TT_ComputeRecordNextRun(item.record, item.now, INT_Timer_TextAt(item.record, "last_run"));
        INT_Timer_SetText(item.record, "next_run", next);
        INT_Timer_SetText(item.record, "updated_at", item.now);
        item.changed = true;
        if (next.empty()) {
            INT_Timer_SetText(item.record, "due_bucket", "");
            Store(item);
            return 0;
        }
    }
    if (INT_IO_ReadJsonBoolByPath(item.record, "delay_until_free", 0) != 0 && LMS_IsChatInFlight()) {
        next = TT_AddMinutes(item.now, 1);
        INT_Timer_SetText(item.record, "next_run", next);
        TT_MarkDelayedBusy(item.record, item.now);
        TradeState(item.record, TT_IsStructuredTradingTimer(item.record) != 0, "scheduled", item.now);
        const std::string bucket = TT_DueBucketOf(next);
        if (!bucket.empty()) {
            INT_Timer_SetText(item.record, "due_bucket", bucket);
            Store(item);
            TT_AddToDueBucket(bucket, item.id);
        }
        return 0;
    }
    if (TT_CompareDateTime(next, item.now) == 1) {
        Keep(item, next, keep);
        return 0;
    }
    return StartDue(item, next, keep);  // due: earlier, equal, or a next run that cannot be read
}

int32_t PassBucket(const std::string& bucket, const std::string& now) {
    TimerStoreLockScope lock;
    TimerIdList ids;
    TT_LoadDueBucket(bucket, ids);
    if (ids.empty()) {
        MCP_MemoryDeletePattern(TT_DueBucketKey(bucket));
        TT_RemoveFromDueIndex(bucket);
        return 0;
    }
    int32_t started = 0;
    TimerIdList keep;
    for (const std::string& id : ids) {
        PassItem item;
        item.id = id;
        item.readyBucket = bucket;
        item.now = now;
        started += PassOne(item, keep);
        const JsonDoc loaded(item.record);  // the record PassOne loaded, if any
    }
    if (keep.empty()) {
        MCP_MemoryDeletePattern(TT_DueBucketKey(bucket));
        TT_RemoveFromDueIndex(bucket);
    } else {
        TT_SaveDueBucket(bucket, keep);
        TT_AddToDueIndex(bucket);
    }
    return started;
}

// Failure schedule: a front-door "once" timer re-arms 15 minutes on, a "once" timer is disabled, any other timer
// retries one minute after the run's start; the run count stays.
void FailureSchedule(int32_t record,
                     const std::string& type,
                     bool frontDoor,
                     bool trading,
                     const std::string& now,
                     const std::string& error) {
    INT_Timer_SetText(record, "last_error", error);
    TT_MarkFailed(record, now);
    TradeState(record, trading, "failed", now);
    if (frontDoor && type == "once") {
        INT_Timer_SetNumber(record, "enabled", 1);
        INT_Timer_SetText(record, "next_run", TT_FrontDoorFirstRun(now));
        INT_Timer_SetText(record, "adaptive_schedule_source", "frontdoor_failure_fallback_15m");
        TradeState(record, trading, "scheduled", now);
    } else if (type == "once") {
        INT_Timer_SetNumber(record, "enabled", 0);
        INT_Timer_SetText(record, "next_run", "");
        TradeState(record, trading, "failed", now);
    } else {
        INT_Timer_SetText(record, "next_run", TT_AddMinutes(now, 1));
        TradeState(record, trading, "scheduled", now);
    }
}

int32_t RunLoadedTimer(const std::string& id, int32_t slot, int32_t record, int32_t persistent) {
    std::string prompt = INT_Timer_TextAt(record, "prompt");
    if (Trim(prompt).empty())
        prompt = INT_Timer_TextAt(record, "query");
    MCP_Log(kLogInfo, "TT_RunTimer: start timer=" + id + ", slot=" + std::to_string(slot) + ", iq_tools='" +
                          INT_Timer_TextAt(record, "iq_tools") + "', guard='" +
                          IQGuard_NormalizeProfile(INT_Timer_TextAt(record, "iq_guard_profile")) + "'");
    const std::string type = Lower(Trim(INT_Timer_TextAt(record, "schedule_type")));
    const bool frontDoor = TT_IsFrontDoorTimer(record) != 0;
    const bool trading = TT_IsStructuredTradingTimer(record) != 0;
    const std::string now = TT_NowText();
    TradeState(record, trading, "running_decision", now);
    TT_MarkRunning(record, now);
    TT_StoreTimerRecord(id, record, persistent);
    const int32_t stopGeneration = IQAsync_GetStopGeneration();
    std::string result, modelUsed, error;
    const int32_t ok = trading ? TT_RunStructuredTradingTimer(record, result, modelUsed, error)
                               : INT_Timer_RunPrompt(prompt, result, modelUsed, error);
    if (ok == 0 && Trim(error).empty())
        error = "Prompt execution failed.";
    if (IQAsync_IsStopRequestedSince(stopGeneration) != 0 ||
        Lower(Trim(IQResult_NormalizeStatus(result))) == "cancelled") {
        // A global IQ stop during the run pauses the timer instead of rescheduling it.
        INT_Timer_SetText(record, "last_error", "Cancelled by global IQ stop request.");
        TT_SetTradeState(record, "stopped", now);
        TT_PauseTimerForGlobalStop(id, record, persistent, "paused_global_iq_stop", "global_iq_stop");
        return 0;
    }
    // A successful execution needs the IQ reply readers to shape its result record; the executors above cannot
    // succeed in this build, so a run always ends here.
    FailureSchedule(record, type, frontDoor, trading, now, error);
    TT_RebucketTimer(id, record);
    if (TT_StoreTimerRecord(id, record, persistent) == 0)
        MCP_Log(kLogWarn, "TT_RunTimer: failed to persist timer state for " + id);
    MCP_Log(kLogInfo, "TT_RunTimer: finish timer=" + id + ", status='" + INT_Timer_TextAt(record, "status") +
                          "', next_run='" + INT_Timer_TextAt(record, "next_run") + "'");
    return 1;
}

}  // namespace

int32_t TT_SchedulerTick() {
    return 0;  // timers run on demand only; the tick never starts a pass
}

unsigned long __stdcall TT_RebuildThreadProc(void*) {
    ComScope com;
    const int32_t result = TT_RebuildDueBuckets();
    g_rebuildResult = result;
    g_rebuildDone = 1;
    return static_cast<unsigned long>(result);
}

unsigned long __stdcall TT_SchedulerPassThreadProc(void*) {
    ComScope com;
    const int32_t result = TT_SchedulerPass();
    g_passResult = result;
    g_passRunning = 0;
    return static_cast<unsigned long>(result);
}

int32_t TT_RunSchedulerPassNow() {
    TT_EnsureInit();
    if (g_passRunning.load() != 0)
        return 0;
    if (TT_BucketsCurrent() == 0) {
        TT_RebuildDueBuckets();
        TT_SetBucketsCurrent(1);
    }
    g_lastPassTime = 0;
    return TT_SchedulerPass();
}

int32_t TT_SchedulerPass() {
    const std::string now = TT_NowText();
    TimerIdList ready;
    if (TT_DueBucketsUpTo(TT_DueBucketOf(now), ready) == 0)
        return 0;
    int32_t started = 0;
    for (const std::string& bucket : ready) {
        if (!Trim(bucket).empty())
            started += PassBucket(Trim(bucket), now);
    }
    return started;
}

unsigned long __stdcall TT_RunTimer(void* slotParam) {
    ComScope com;
    const int32_t slot = static_cast<int32_t>(reinterpret_cast<intptr_t>(slotParam));
    int32_t result = 0;
    const std::string id = TT_RunnerSlotTimer(slot);
    if (id.empty()) {
        MCP_Log(kLogWarn, "TT_RunTimer: empty runner id for slot " + std::to_string(slot));
    } else {
        int32_t record = 0;
        int32_t persistent = 1;
        std::string text;
        if (TT_LoadTimer(id, record, persistent, text) == 0) {
            MCP_Log(kLogWarn, "TT_RunTimer: failed to load timer doc for " + id);
        } else {
            const JsonDoc owned(record);
            result = RunLoadedTimer(id, slot, record, persistent);
        }
    }
    TT_ReleaseRunnerSlot(slot);
    return static_cast<unsigned long>(result);
}

// The trading cycle of the trading intelligence is not part of this build: after the question check the cycle
// counts as failed without an error text of its own.
int32_t TT_RunStructuredTradingTimer(int32_t record, std::string& result, std::string& modelUsed, std::string& error) {
    result.clear();
    modelUsed.clear();
    error.clear();
    if (record <= 0)
        return 0;
    auto field = [record](const char* name) {
        return Trim(HTP_WideToUtf8(W_JSON_GetStringByPath(record, HTP_Utf8ToWide(name))));
    };
    std::string question = field("query");
    if (question.empty())
        question = field("prompt");
    const std::string decisionMode = Lower(field("decision_mode"));
    int32_t execute = INT_IO_ReadJsonBoolByPath(record, "execute", 1);
    if (decisionMode == "advisor")
        execute = 0;
    if (question.empty()) {
        error = "Structured trading timer requires query or prompt.";
        return 0;
    }
    MCP_Log(kLogInfo, "TT_RunStructuredTradingTimer: begin pair='" + field("pair") + "', mode='" + field("mode") +
                          "', exchange='" + field("exchange") + "', decision_mode='" + decisionMode +
                          "', execute=" + std::to_string(execute));
    error = "Structured trading cycle failed.";
    MCP_Log(kLogWarn, "TT_RunStructuredTradingTimer: TIQC_RunTradingCycle failed. err='" + error + "'");
    return 0;
}
