// Start-up recovery: the full due-bucket rebuild, the repairs of stale and orphaned records, and the front-door
// trading timers of the trade console (recognised by job type, arming within a console session, their name or their
// prompt marker).
#include "timers/timer_recovery.h"

#include <atomic>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

constexpr int32_t kFrontDoorWaitSeconds = 180;

// Start-up recovery runs once per process: pending until the first store operation, running while the first
// rebuild repairs the records, then done for good. Changed only under the store lock.
enum RecoveryState : int32_t { kRecoveryPending = 0, kRecoveryRunning = 1, kRecoveryDone = 2 };
std::atomic<int32_t> g_recovery{kRecoveryPending};
constexpr int32_t kFrontDoorFirstRunMinutes = 15;

std::string LowerAt(int32_t record, const char* path) {
    return Lower(Trim(INT_Timer_TextAt(record, path)));
}

bool Enabled(int32_t record) {
    return INT_IO_ReadJsonBoolByPath(record, "enabled", 1) != 0;
}

// One index entry of the rebuild: disarm auto-trading timers, reset stale states, fill a missing next run and
// re-bucket. Records that do not load lose their index entry; records that do not validate are deleted.
void RebuildOne(const std::string& id, const std::string& now, bool startup) {
    int32_t record = 0;
    int32_t persistent = 1;
    std::string text;
    if (TT_TimerExists(id) == 0 || TT_LoadTimer(id, record, persistent, text) == 0) {
        TT_RemoveFromIndex(id);
        return;
    }
    const JsonDoc owned(record);
    if (TT_ValidateTimerRecord(id, record) == 0) {
        TT_DeleteTimer(id);
        return;
    }
    if (startup && Enabled(record) && LowerAt(record, "startup_mode") == "arm_auto") {
        MCP_Log(kLogInfo,
                "TT_RebuildDueBuckets: disabling auto-resume for recovered timer " + id + " (startup_mode=arm_auto)");
        INT_Timer_SetNumber(record, "enabled", 0);
        INT_Timer_SetText(record, "next_run", "");
        INT_Timer_SetText(record, "due_bucket", "");
        TT_SetStatus(record, "disabled", now);
    }
    if (startup && TT_TimerHasRunnerSlot(id) == 0)  // a timer being executed right now is not stale
        TT_NormalizeRecoveredTimerState(id, record, now);
    if (Enabled(record)) {
        if (Trim(INT_Timer_TextAt(record, "next_run")).empty())
            INT_Timer_SetText(record, "next_run",
                              TT_ComputeRecordNextRun(record, now, INT_Timer_TextAt(record, "last_run")));
    } else {
        INT_Timer_SetText(record, "next_run", "");
    }
    TT_RebucketTimer(id, record);
    TT_StoreTimerRecord(id, record, persistent);
}

}  // namespace

std::string TT_ComputeRecordNextRun(int32_t record, const std::string& now, const std::string& lastRun) {
    return TT_ComputeNextRun(LowerAt(record, "schedule_type"), INT_Timer_TextAt(record, "run_at"),
                             static_cast<int32_t>(INT_Timer_NumberAt(record, "every_minutes")),
                             INT_Timer_TextAt(record, "daily_time"), INT_Timer_TextAt(record, "weekdays"),
                             static_cast<int32_t>(INT_Timer_NumberAt(record, "hour_start")),
                             static_cast<int32_t>(INT_Timer_NumberAt(record, "hour_end")), now, lastRun);
}

// Always 1. Afterwards every enabled timer with a valid next run sits in exactly one bucket, the due index lists
// exactly the buckets that exist, no record is left active and no auto-trading timer is armed.
int32_t TT_RebuildDueBuckets() {
    TimerStoreLockScope lock;
    const bool startup = g_recovery.load() != kRecoveryDone;
    if (startup)
        g_recovery = kRecoveryRunning;
    TimerIdList buckets;
    TT_LoadDueIndex(buckets);
    for (const std::string& bucket : buckets) {
        if (!Trim(bucket).empty())
            MCP_MemoryDeletePattern(TT_DueBucketKey(bucket));
    }
    TT_SaveDueIndex(TimerIdList{});
    const std::string now = TT_NowText();
    TimerIdList ids;
    TT_LoadTimerIndex(ids);
    for (const std::string& id : ids)
        RebuildOne(id, now, startup);
    if (startup)
        g_recovery = kRecoveryDone;
    return 1;
}

void TT_EnsureStartupRecovery() {
    if (g_recovery.load() != kRecoveryPending)
        return;
    TimerStoreLockScope lock;
    if (g_recovery.load() == kRecoveryPending)
        TT_RebuildDueBuckets();
}

int32_t TT_RecoveryRepairsApply() {
    return g_recovery.load() != kRecoveryDone ? 1 : 0;
}

void INT_TT_SetStartupRecoveryDoneForTests(int32_t done) {
    TimerStoreLockScope lock;
    g_recovery = done != 0 ? kRecoveryDone : kRecoveryPending;
}

void TT_PauseRecoveredFrontDoorTimer(const std::string& timerId, int32_t record, const std::string& now) {
    if (record <= 0 || TT_IsArmedFrontDoorTimer(record) == 0)
        return;
    INT_Timer_SetNumber(record, "enabled", 0);
    INT_Timer_SetText(record, "next_run", "");
    INT_Timer_SetText(record, "due_bucket", "");
    INT_Timer_SetText(record, "active_timer_id", "");
    TT_SetStatus(record, "disabled", now);
    TT_SetTradeState(record, "stopped", now);
    INT_Timer_SetText(record, "recovery_action", "paused_orphaned_frontdoor");
    MCP_Log(kLogWarn, "TT_PauseRecoveredFrontDoorTimer: paused recovered front-door timer " + timerId);
}

void TT_NormalizeRecoveredTimerState(const std::string& timerId, int32_t record, const std::string& now) {
    if (record <= 0 || TT_IsActiveStatus(INT_Timer_TextAt(record, "status")) == 0)
        return;
    if (Enabled(record))
        TT_MarkScheduled(record, now);
    else
        TT_SetStatus(record, "disabled", now);
    MCP_Log(kLogInfo, "TT_NormalizeRecoveredTimerState: reset stale status for " + timerId + " -> " +
                          INT_Timer_TextAt(record, "status"));
}

int32_t TT_IsFrontDoorTimer(int32_t record) {
    if (record <= 0)
        return 0;
    if (LowerAt(record, "job_type") == "frontdoor_cycle")
        return 1;
    if (LowerAt(record, "startup_mode") == "arm_auto" && !Trim(INT_Timer_TextAt(record, "session_id")).empty())
        return 1;
    if (Upper(Trim(INT_Timer_TextAt(record, "timer_name"))) == "KRAKEN_AI_FRONTDOOR")
        return 1;
    return Upper(INT_Timer_TextAt(record, "prompt")).find("[BEGINNER FRONT DOOR]") != std::string::npos ? 1 : 0;
}

int32_t TT_IsArmedFrontDoorTimer(int32_t record) {
    if (TT_IsFrontDoorTimer(record) == 0 || !Enabled(record))
        return 0;
    return (LowerAt(record, "startup_mode") == "arm_auto" || LowerAt(record, "job_type") == "frontdoor_cycle") ? 1 : 0;
}

int32_t TT_IsStructuredTradingTimer(int32_t record) {
    if (record <= 0)
        return 0;
    const std::string jobType = LowerAt(record, "job_type");
    if (jobType == "trading_cycle" || jobType == "position_check" || jobType == "frontdoor_cycle")
        return 1;
    return (TT_IsFrontDoorTimer(record) != 0 && LowerAt(record, "frontdoor_ingress") == "structured") ? 1 : 0;
}

std::string TT_NormalizeTradeState(const std::string& state) {
    static const char* const kWords[] = {"idle",           "arming",        "scheduled", "queued",  "running_decision",
                                         "applying_paper", "applying_live", "stopping",  "stopped", "failed"};
    const std::string s = Lower(Trim(state));
    for (const char* word : kWords) {
        if (s == word)
            return s;
    }
    return "idle";
}

void TT_SetTradeState(int32_t record, const std::string& state, const std::string& time) {
    if (record <= 0)
        return;
    INT_Timer_SetText(record, "trade_state", TT_NormalizeTradeState(state));
    if (!Trim(time).empty())
        INT_Timer_SetText(record, "updated_at", time);
}

// Front-door timers always wait synchronously (180 s unless they carry a positive time-out), may be rescheduled by
// the model's answer and never stay enabled without a next run. 1 when the record changed.
int32_t TT_RepairFrontDoorDefaults(int32_t record, const std::string& now) {
    if (TT_IsFrontDoorTimer(record) == 0)
        return 0;
    bool changed = false;
    if (INT_IO_ReadJsonBoolByPath(record, "allow_model_reschedule", 0) == 0) {
        INT_Timer_SetNumber(record, "allow_model_reschedule", 1);
        changed = true;
    }
    if (INT_IO_ReadJsonBoolByPath(record, "wait_sync", 0) == 0) {
        INT_Timer_SetNumber(record, "wait_sync", 1);
        changed = true;
    }
    if (INT_Timer_NumberAt(record, "wait_timeout_seconds") <= 0) {
        INT_Timer_SetNumber(record, "wait_timeout_seconds", kFrontDoorWaitSeconds);
        changed = true;
    }
    const bool enabled = Enabled(record);
    if (enabled && Trim(INT_Timer_TextAt(record, "next_run")).empty()) {
        INT_Timer_SetText(record, "next_run", TT_FrontDoorFirstRun(now));
        changed = true;
    }
    if (Trim(INT_Timer_TextAt(record, "trade_state")).empty()) {
        TT_SetTradeState(record, enabled ? "scheduled" : "stopped", now);
        changed = true;
    }
    if (changed && !Trim(now).empty())
        INT_Timer_SetText(record, "updated_at", now);
    return changed ? 1 : 0;
}

int32_t TT_FrontDoorWaitSeconds() {
    return kFrontDoorWaitSeconds;
}

std::string TT_FrontDoorFirstRun(const std::string& now) {
    return TT_AddMinutes(now, kFrontDoorFirstRunMinutes);
}
