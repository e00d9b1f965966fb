// Scheduler pass and runner threads of the timer store.
//
// The main window's maintenance tick calls TT_SchedulerTick once a second: the first tick starts the start-up
// rebuild of the due buckets on a thread of its own, and every later tick starts one scheduler pass thread unless a
// pass is still running. A pass holds the store lock for each bucket it works on and starts a runner thread (at
// most one per runner slot, each on its own timer) for every due timer; runners store through the locked
// operations of timers/timer_ops.h. Each scheduler and runner thread initialises COM for itself.
//
// A run goes through the IQ execution facade (MCP_IQExec_RunConfig) or, for a structured trading timer, through
// the trading cycle (timers/timer_trading.h). Its result is stored under "Timer::Result::<id>::<stamp>"; only the
// newest kTimerResultsKept results of a timer stay, so a timer that runs every minute does not fill the memory
// store. A timer starts at most once in a minute, and a timer paused or deleted while it runs stays so.
#include "timers/timer_runner.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_exec_chain.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "timers/timer_exec_records.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_recovery.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_trading.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr SIZE_T kRunnerStackBytes = 1024 * 1024;

const char kRunnerSource[] = "timer_schedule";
const char kRunnerSystemPrompt[] = "You are executing a scheduled timer prompt. Return only the useful answer.";
constexpr int32_t kResponseChars = 4000;

// Bookkeeping of the scheduler tick's threads; the tick runs on the main window's thread, the flags are read and
// written by the tick and the two thread procedures.
std::atomic<int32_t> g_rebuildStarted{0};
std::atomic<int32_t> g_rebuildDone{0};
std::atomic<int32_t> g_rebuildResult{0};
std::atomic<int32_t> g_passRunning{0};
std::atomic<int32_t> g_passResult{0};
std::atomic<double> g_lastPassTime{0};  // seconds since local midnight at the start of the last tick-driven pass
std::atomic<TimerRunConfigFn> g_runConfig{nullptr};  // the runner's executor seam; nullptr means the facade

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
    if (Trim(INT_Timer_TextAt(item.record, "last_started")) == item.now) {
        // Started in this minute already (a next run edited back, a second pass of the minute): next minute.
        next = TT_AddMinutes(item.now, 1);
        INT_Timer_SetText(item.record, "next_run", next);
        INT_Timer_SetText(item.record, "updated_at", item.now);
        item.changed = true;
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

// What one run reads from its timer record before it executes.
struct TimerRun {
    std::string id;
    int32_t slot = 0;
    int32_t record = 0;
    int32_t persistent = 1;
    std::string now;  // the run's start, "yyyy-mm-dd hh:mm"
    std::string type;
    bool frontDoor = false;
    bool trading = false;
    bool allowReschedule = false;
    std::string decisionMode;
    std::string executionMode;
    IQExecPrompt prompt;
    IQExecRequest request;
};

// What one run produced.
struct TimerOutcome {
    std::string result, modelUsed, error;
    bool tradeHandled = false;    // the structured trading cycle succeeded
    std::string adaptiveNextRun;  // a next run the answer asked for, and where the answer said it
    std::string adaptiveSource;
};

int32_t INT_RunConfig(const IQExecPrompt& prompt,
                      const IQExecRequest& request,
                      std::string& result,
                      std::string& modelUsed,
                      std::string& error) {
    const TimerRunConfigFn fn = g_runConfig.load();
    return (fn != nullptr ? fn : &MCP_IQExec_RunConfig)(prompt, request, result, modelUsed, error);
}

std::string INT_Word(int32_t record, const char* name) {
    return Lower(Trim(INT_Timer_TextAt(record, name)));
}

void INT_ReadRun(TimerRun& run) {
    TT_ReadTimerPrompt(run.record, kRunnerSource, kRunnerSystemPrompt, run.prompt);
    TT_ReadTimerIQRequest(run.record, run.request);
    run.allowReschedule = INT_IO_ReadJsonBoolByPath(run.record, "allow_model_reschedule", 0) != 0;
    run.type = INT_Word(run.record, "schedule_type");
    run.frontDoor = TT_IsFrontDoorTimer(run.record) != 0;
    run.trading = TT_IsStructuredTradingTimer(run.record) != 0;
    run.decisionMode = INT_Word(run.record, "decision_mode");
    if (run.decisionMode.empty())
        run.decisionMode = "auto";
    run.executionMode = INT_Word(run.record, "execution_mode");
    if (run.executionMode.empty())
        run.executionMode = INT_IO_ReadJsonBoolByPath(run.record, "execution_live", 0) != 0 ? "live" : "paper";
}

void INT_Execute(const TimerRun& run, TimerOutcome& out) {
    if (run.trading) {
        out.tradeHandled = TT_RunStructuredTradingTimer(run.record, out.result, out.modelUsed, out.error) != 0;
        if (!out.tradeHandled && Trim(out.error).empty())
            out.error = "Prompt execution failed.";
    } else if (INT_RunConfig(run.prompt, run.request, out.result, out.modelUsed, out.error) == 0 &&
               Trim(out.error).empty()) {
        out.error = "Prompt execution failed.";
    }
}

// Failure schedule: a front-door "once" timer re-arms 15 minutes on, a "once" timer is disabled, any other timer
// retries one minute after the run's start; the run count stays.
void INT_FailureSchedule(const TimerRun& run, const std::string& error) {
    const int32_t record = run.record;
    INT_Timer_SetText(record, "last_error", error);
    TT_MarkFailed(record, run.now);
    TradeState(record, run.trading, "failed", run.now);
    if (run.frontDoor && run.type == "once") {
        INT_Timer_SetNumber(record, "enabled", 1);
        INT_Timer_SetText(record, "next_run", TT_FrontDoorFirstRun(run.now));
        INT_Timer_SetText(record, "adaptive_schedule_source", "frontdoor_failure_fallback_15m");
        TradeState(record, run.trading, "scheduled", run.now);
    } else if (run.type == "once") {
        INT_Timer_SetNumber(record, "enabled", 0);
        INT_Timer_SetText(record, "next_run", "");
    } else {
        INT_Timer_SetText(record, "next_run", TT_AddMinutes(run.now, 1));
        TradeState(record, run.trading, "scheduled", run.now);
    }
}

// Success schedule: an answer's next run, the front-door re-arm, the end of a "once" timer, or the schedule's own
// next run.
void INT_SuccessSchedule(const TimerRun& run, const TimerOutcome& out, const std::string& resultKey) {
    const int32_t record = run.record;
    INT_Timer_SetNumber(record, "run_count", INT_Timer_NumberAt(record, "run_count") + 1);
    INT_Timer_SetText(record, "last_run", run.now);
    INT_Timer_SetText(record, "last_result_key", resultKey);
    INT_Timer_SetText(record, "last_error", "");
    TT_MarkCompleted(record, run.now);
    INT_Timer_SetText(record, "adaptive_schedule_source", "");
    if (!out.adaptiveNextRun.empty()) {
        INT_Timer_SetText(record, "next_run", out.adaptiveNextRun);
        INT_Timer_SetText(record, "adaptive_schedule_source", out.adaptiveSource);
        TradeState(record, run.trading, "scheduled", run.now);
    } else if (run.frontDoor && run.type == "once") {
        INT_Timer_SetNumber(record, "enabled", 1);
        INT_Timer_SetText(record, "next_run", TT_FrontDoorFirstRun(run.now));
        INT_Timer_SetText(record, "adaptive_schedule_source", "frontdoor_fallback_15m");
        TradeState(record, run.trading, "scheduled", run.now);
    } else if (run.type == "once") {
        INT_Timer_SetNumber(record, "enabled", 0);
        INT_Timer_SetText(record, "next_run", "");
        TradeState(record, run.trading, "stopped", run.now);
    } else {
        INT_Timer_SetText(record, "next_run", TT_ComputeRecordNextRun(record, run.now, run.now));
        TradeState(record, run.trading, "scheduled", run.now);
    }
}

// The result record up to "paper_trade_auto_applied"; see the runner's result keys.
void INT_ResultHead(int32_t doc, const TimerRun& run, const TimerOutcome& out, const std::string& answer) {
    auto text = [doc](const char* path, const std::string& value) { INT_Timer_SetText(doc, path, value); };
    auto num = [doc](const char* path, double value) { INT_Timer_SetNumber(doc, path, value); };
    const std::string sanitized = IQResult_SanitizeText(out.result);
    text("timer_id", run.id);
    text("active_timer_id", run.id);
    for (const char* name : {"session_id", "request_id", "task_id"})
        text(name, Trim(INT_Timer_TextAt(run.record, name)));
    text("executed_at", run.now);
    text("source", kRunnerSource);
    text("model", out.modelUsed);
    text("model_secondary", IQExec_Text(run.prompt.model_secondary));
    text("prompt", IQExec_Text(run.prompt.prompt));
    text("response", IQResult_TruncateForTransport(sanitized, kResponseChars));
    text("response_text", answer);
    text("response_status", IQResult_NormalizeStatus(out.result));
    text("iq_guard_profile", IQExec_Text(run.request.iq_guard_profile));
    num("allow_model_reschedule", run.allowReschedule ? 1 : 0);
    num("wait_sync_applied", run.prompt.wait_sync);
    num("wait_timeout_applied", IQExec_EffectiveWaitSeconds(run.prompt));
    num("result_ready", 1);
    text("status", "completed");
    num("paper_trade_auto_applied", 0);
}

// The answer text of a result: its extracted text, else the raw text, else its status word.
std::string INT_AnswerText(const std::string& result) {
    std::string answer = IQResult_SanitizeText(IQResult_ExtractText(result));
    if (Trim(answer).empty())
        answer = IQResult_TruncateForTransport(IQResult_SanitizeText(result), kResponseChars);
    if (Trim(answer).empty())
        answer = IQResult_NormalizeStatus(result);
    return answer;
}

// A trade decision in a prompt timer's answer is carried out only when the record asks for execution explicitly
// and is not an advisor; the trading cycle's routing and the live-order gate then decide what may be sent.
void INT_HandleTrade(int32_t doc, const TimerRun& run, const TimerOutcome& out, const std::string& answer) {
    if (out.tradeHandled) {
        TT_MergeTradeContractFields(doc, answer);
        return;
    }
    std::string tradeResult = TT_ExtractTradeResult(answer);
    if (tradeResult.empty())
        tradeResult = TT_ExtractTradeResult(out.result);
    if (tradeResult.empty())
        return;
    const std::string contractMode = INT_IO_ReadJsonBoolByPath(run.record, "execution_live", 0) != 0 ? "live" : "paper";
    const bool executes = INT_IO_ReadJsonBoolByPath(run.record, "execute", 0) != 0;
    if (run.decisionMode == "advisor" || !executes) {
        INT_Timer_SetText(doc, "mode_requested", contractMode);
        INT_Timer_SetText(doc, "mode_applied", "advisor");
        INT_Timer_SetText(doc, "execution_status", "skipped_advisor");
        return;
    }
    TradeState(run.record, true, run.executionMode == "live" ? "applying_live" : "applying_paper", run.now);
    MCP_Log(kLogInfo, "TT_RunTimer: applying shared execution contract for timer " + run.id + ", mode=" + contractMode);
    std::string expectedId = Trim(INT_Timer_TextAt(run.record, "request_id"));
    if (expectedId.empty())
        expectedId = Trim(INT_Timer_TextAt(run.record, "session_id"));
    std::string executed;
    if (TT_ExecuteTradeResult("timer_prompt_trade_result", tradeResult, contractMode, "Kraken", answer, expectedId,
                              executed) != 0)
        TT_MergeTradeContractFields(doc, executed);
}

// The trade-result ids a result record is missing, from the timer record.
void INT_FillTradeIds(int32_t doc, const TimerRun& run) {
    for (const char* name : {"session_id", "request_id", "task_id", "active_timer_id"}) {
        const std::string path = std::string("trade_result.") + name;
        if (!Trim(INT_Timer_TextAt(doc, path)).empty())
            continue;
        const std::string own = std::string(name) == "active_timer_id" ? run.id : INT_Timer_TextAt(run.record, name);
        INT_Timer_SetText(doc, path, Trim(own));
    }
}

// Keeps the newest kTimerResultsKept result entries of the timer; the stamps sort by time.
void INT_PruneResults(const std::string& id) {
    const std::string listed = MCP_MemoryListKeys(2, "Timer::Result::" + id + "::*");
    std::vector<std::string> keys;
    for (size_t start = 0; start < listed.size();) {
        size_t end = listed.find("\r\n", start);
        if (end == std::string::npos)
            end = listed.size();
        if (end > start)
            keys.push_back(listed.substr(start, end - start));
        start = end + 2;
    }
    for (size_t i = 0; i + kTimerResultsKept < keys.size(); ++i)
        MCP_MemoryDeletePattern(keys[i]);
}

// Builds and stores the result record with its companion keys; the result key, or "" when nothing was stored.
std::string INT_StoreResult(const TimerRun& run, TimerOutcome& out) {
    const std::string answer = INT_AnswerText(out.result);
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc)
        return std::string();
    INT_ResultHead(doc.get(), run, out, answer);
    if (run.allowReschedule &&
        IQResult_ExtractNextRunHint(out.result, run.now, out.adaptiveNextRun, out.adaptiveSource)) {
        INT_Timer_SetText(doc.get(), "adaptive_next_run", out.adaptiveNextRun);
        INT_Timer_SetText(doc.get(), "adaptive_schedule_source", out.adaptiveSource);
    }
    INT_HandleTrade(doc.get(), run, out, answer);
    const std::string status = Lower(Trim(INT_Timer_TextAt(doc.get(), "execution_status")));
    if (Lower(Trim(INT_Timer_TextAt(doc.get(), "mode_applied"))) == "paper" && status == "executed")
        INT_Timer_SetNumber(doc.get(), "paper_trade_auto_applied", 1);
    INT_FillTradeIds(doc.get(), run);
    const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
    const std::string key = "Timer::Result::" + run.id + "::" + TT_NowStamp();
    if (Trim(HTP_WideToUtf8(text)).empty() || MCP_MemoryStore(key, text, run.persistent, 0, 0) == 0)
        return std::string();
    MCP_MemoryStore("Timer::LastResultKey", HTP_Utf8ToWide(key), 1, 0, 0);
    MCP_MemoryStore("Timer::LastResult", text, 1, 0, 0);
    MCP_MemoryStore("Timer::LastResult::" + run.id, text, 1, 0, 0);
    INT_PruneResults(run.id);
    return key;
}

// 1 when the stored record says the timer was paused while this run executed.
bool INT_PausedMeanwhile(const std::string& id) {
    int32_t stored = 0, persistent = 1;
    std::string text;
    if (TT_LoadTimer(id, stored, persistent, text) == 0)
        return false;
    const JsonDoc owner(stored);
    return INT_IO_ReadJsonBoolByPath(stored, "enabled", 1) == 0;
}

// Stores the run's outcome; holds the store lock so that a pause or a delete cannot slip in between.
void INT_Finish(const TimerRun& run, TimerOutcome& out) {
    TimerStoreLockScope lock;
    if (TT_TimerExists(run.id) == 0) {
        MCP_Log(kLogInfo, "TT_RunTimer: timer " + run.id + " was deleted during its run; nothing stored");
        return;
    }
    if (out.error.empty()) {
        const std::string key = INT_StoreResult(run, out);
        if (key.empty())
            out.error = "Failed to store the timer result.";
        else
            INT_SuccessSchedule(run, out, key);
    }
    if (!out.error.empty())
        INT_FailureSchedule(run, out.error);
    if (INT_PausedMeanwhile(run.id)) {
        INT_Timer_SetNumber(run.record, "enabled", 0);
        INT_Timer_SetText(run.record, "next_run", "");
    }
    TT_RebucketTimer(run.id, run.record);
    if (TT_StoreTimerRecord(run.id, run.record, run.persistent) == 0)
        MCP_Log(kLogWarn, "TT_RunTimer: failed to persist timer state for " + run.id);
    MCP_Log(kLogInfo, "TT_RunTimer: finish timer=" + run.id + ", status='" + INT_Timer_TextAt(run.record, "status") +
                          "', next_run='" + INT_Timer_TextAt(run.record, "next_run") + "'");
}

int32_t INT_RunLoadedTimer(TimerRun& run) {
    if (INT_IO_ReadJsonBoolByPath(run.record, "enabled", 1) == 0) {
        MCP_Log(kLogInfo, "TT_RunTimer: timer " + run.id + " was paused before its run; not run");
        return 0;
    }
    const int32_t stopGeneration = IQAsync_GetStopGeneration();
    INT_ReadRun(run);
    MCP_Log(kLogInfo, "TT_RunTimer: start timer=" + run.id + ", slot=" + std::to_string(run.slot) + ", iq_tools='" +
                          IQExec_Text(run.request.iq_chain) + "', guard='" + IQExec_Text(run.request.iq_guard_profile) +
                          "'");
    run.now = TT_NowText();
    TradeState(run.record, run.trading, "running_decision", run.now);
    TT_MarkRunning(run.record, run.now);
    TT_StoreTimerRecord(run.id, run.record, run.persistent);
    TimerOutcome out;
    INT_Execute(run, out);
    std::string reason;
    if (IQ_CheckGlobalStop(stopGeneration, reason) ||
        Lower(Trim(IQResult_NormalizeStatus(out.result))) == "cancelled") {
        // A global IQ stop during the run pauses the timer instead of rescheduling it; no result is stored.
        if (Trim(reason).empty())
            reason = "Cancelled by global IQ stop request.";
        INT_Timer_SetText(run.record, "last_error", reason);
        TT_SetTradeState(run.record, "stopped", run.now);
        TT_PauseTimerForGlobalStop(run.id, run.record, run.persistent, "paused_global_iq_stop", "global_iq_stop");
        return 0;
    }
    out.error = Trim(out.error);
    INT_Finish(run, out);
    return 1;
}

// Releases a runner slot when the runner's scope ends.
class SlotRelease {
  public:
    explicit SlotRelease(int32_t slot) : slot_(slot) {}
    ~SlotRelease() { TT_ReleaseRunnerSlot(slot_); }
    SlotRelease(const SlotRelease&) = delete;
    SlotRelease& operator=(const SlotRelease&) = delete;

  private:
    int32_t slot_;
};

double INT_SecondsSinceMidnight() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

// Starts a thread procedure with no argument and lets it go; false when it could not start.
bool INT_StartDetached(LPTHREAD_START_ROUTINE proc) {
    HANDLE thread = CreateThread(nullptr, kRunnerStackBytes, proc, nullptr, 0, nullptr);
    if (thread == nullptr)
        return false;
    CloseHandle(thread);
    return true;
}

}  // namespace

void TT_SetRunnerExecutor(TimerRunConfigFn fn) {
    g_runConfig = fn;
}

// First call: starts the start-up rebuild. Then once the rebuild is done: starts one pass thread unless a pass is
// still running. Returns the number of pass threads started (0 or 1); never waits.
int32_t TT_SchedulerTick() {
    TT_EnsureInit();
    if (g_rebuildStarted.exchange(1) == 0) {
        if (!INT_StartDetached(&TT_RebuildThreadProc)) {
            MCP_Log(kLogWarn, "TT_SchedulerTick: rebuild thread did not start");
            g_rebuildStarted = 0;  // the next tick tries again
        }
        return 0;
    }
    if (g_rebuildDone.load() == 0 || g_passRunning.exchange(1) != 0)
        return 0;
    g_lastPassTime = INT_SecondsSinceMidnight();
    if (!INT_StartDetached(&TT_SchedulerPassThreadProc)) {
        MCP_Log(kLogWarn, "TT_SchedulerTick: scheduler pass thread did not start");
        g_passRunning = 0;
        return 0;
    }
    return 1;
}

unsigned long __stdcall TT_RebuildThreadProc(void*) {
    ComScope com;
    const int32_t result = TT_RebuildDueBuckets();
    TT_SetBucketsCurrent(1);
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
    const SlotRelease release(slot);
    TimerRun run;
    run.id = TT_RunnerSlotTimer(slot);
    run.slot = slot;
    if (run.id.empty()) {
        MCP_Log(kLogWarn, "TT_RunTimer: empty runner id for slot " + std::to_string(slot));
        return 0;
    }
    std::string text;
    if (TT_LoadTimer(run.id, run.record, run.persistent, text) == 0) {
        MCP_Log(kLogWarn, "TT_RunTimer: failed to load timer doc for " + run.id);
        return 0;
    }
    const JsonDoc owner(run.record);
    return static_cast<unsigned long>(INT_RunLoadedTimer(run));
}
