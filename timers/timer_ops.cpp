// Timer store operations over the memory store: index, load with repairs, store, save, validate, delete, pause
// and status marks. The store lock (timers/timer_store.h) is the outer lock; the memory store locks inside it.
#include "timers/timer_ops.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_record.h"
#include "timers/timer_recovery.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

const char kIndexKey[] = "Timer::Index";

// The normalised record's compact text (the given record's when normalisation fails).
std::string SerialiseNormalised(int32_t record) {
    const JsonDoc normalised(TT_NormalizeTimerRecord(record));
    return INT_Timer_DocText(normalised ? normalised.get() : record);
}

int32_t StoreText(const std::string& timerId, const std::string& text, int32_t persistent) {
    return MCP_MemoryStore(TT_JobKey(timerId), HTP_Utf8ToWide(text), persistent != 0 ? 1 : 0, 0, 0);
}

// After a repair: re-bucket, store with the loaded flag (a failed store is ignored; the document keeps the
// repaired values) and hand back the record's new text.
void StoreRepaired(const std::string& id, int32_t record, int32_t persistent, std::string& recordText) {
    TT_RebucketTimer(id, record);
    TT_StoreTimerRecord(id, record, persistent);
    recordText = INT_Timer_DocText(record);
}

}  // namespace

TimerStoreLockScope::TimerStoreLockScope() {
    TT_StoreLock();
}

TimerStoreLockScope::~TimerStoreLockScope() {
    TT_StoreUnlock();
}

// --- index

int32_t TT_LoadTimerIndex(TimerIdList& list) {
    return TT_LoadIdList(kIndexKey, list);
}

int32_t TT_SaveTimerIndex(const TimerIdList& list) {
    return TT_SaveIdList(kIndexKey, list);
}

int32_t TT_AddToIndex(const std::string& timerId) {
    const std::string id = Trim(timerId);
    return id.empty() ? 0 : INT_Timer_ChangeIdList(kIndexKey, id, true);
}

int32_t TT_RemoveFromIndex(const std::string& timerId) {
    const std::string id = Trim(timerId);
    return id.empty() ? 0 : INT_Timer_ChangeIdList(kIndexKey, id, false);
}

// --- records

// 1 with a document the caller frees. A missing or empty job entry means the timer does not exist and its id
// leaves the index on the spot; an entry that is not JSON gives 0 and is left alone. The first load or save of the
// process runs the start-up recovery; while it runs, a record that the program was executing when it stopped is
// reset and an orphaned armed front-door timer is paused. Front-door defaults are repaired on every load.
int32_t TT_LoadTimer(const std::string& timerId, int32_t& record, int32_t& persistent, std::string& recordText) {
    record = 0;
    persistent = 1;
    recordText.clear();
    const std::string id = Trim(timerId);
    if (id.empty())
        return 0;
    TT_EnsureStartupRecovery();
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string kind;
    recordText = MCP_MemoryRecallEx(TT_JobKey(id), found, isTemp, kind);
    if (found == 0 || Trim(recordText).empty()) {
        TT_RemoveFromIndex(id);
        return 0;
    }
    persistent = Upper(kind) == "TEMPORARY" ? 0 : 1;
    const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(recordText));
    if (doc <= 0)
        return 0;
    std::string now;
    if (TT_RecoveryRepairsApply() != 0) {
        if (TT_IsArmedFrontDoorTimer(doc) != 0 && TT_TimerHasRunnerSlot(id) == 0) {
            now = TT_NowText();
            TT_PauseRecoveredFrontDoorTimer(id, doc, now);
            StoreRepaired(id, doc, persistent, recordText);
        }
        if (TT_IsActiveStatus(INT_Timer_TextAt(doc, "status")) != 0 && TT_TimerHasRunnerSlot(id) == 0) {
            if (now.empty())
                now = TT_NowText();
            TT_NormalizeRecoveredTimerState(id, doc, now);
            StoreRepaired(id, doc, persistent, recordText);
        }
    }
    if (now.empty())
        now = TT_NowText();
    if (TT_RepairFrontDoorDefaults(doc, now) != 0)
        StoreRepaired(id, doc, persistent, recordText);
    record = doc;
    return 1;
}

// Stores the normalised record under its job key only; the index and the buckets are not touched.
int32_t TT_StoreTimerRecord(const std::string& timerId, int32_t record, int32_t persistent) {
    TimerStoreLockScope lock;
    const std::string text = SerialiseNormalised(record);
    if (Trim(text).empty())
        return 0;
    return StoreText(timerId, text, persistent);
}

int32_t TT_SaveTimer(const std::string& timerId, int32_t record, int32_t persistent, std::string& errorText) {
    errorText.clear();
    const std::string id = Trim(timerId);
    if (id.empty() || record <= 0) {
        errorText = "Timer persistence failed.";
        return 0;
    }
    TimerStoreLockScope lock;
    TT_EnsureStartupRecovery();
    TT_RebucketTimer(id, record);
    const std::string text = SerialiseNormalised(record);
    if (Trim(text).empty()) {
        errorText = "Failed to serialize timer.";
        return 0;
    }
    if (StoreText(id, text, persistent) == 0) {
        errorText = "Failed to store timer.";
        return 0;
    }
    if (TT_AddToIndex(id) == 0) {
        errorText = "Failed to update timer index.";  // the job entry stays stored
        return 0;
    }
    TT_SetBucketsCurrent(0);
    return 1;
}

int32_t TT_IsKnownScheduleType(const std::string& type) {
    const std::string t = Lower(Trim(type));
    return (t == "once" || t == "interval" || t == "daily" || t == "weekly" || t == "hourly_window") ? 1 : 0;
}

// Corrects "id" to the key's id in memory only; 1 when the schedule type is known and a prompt or query exists.
int32_t TT_ValidateTimerRecord(const std::string& timerId, int32_t record) {
    const std::string id = Trim(timerId);
    if (id.empty() || record <= 0)
        return 0;
    const std::string stored = Trim(INT_Timer_TextAt(record, "id"));
    if (stored.empty() || Upper(stored) != Upper(id))
        INT_Timer_SetText(record, "id", id);
    if (TT_IsKnownScheduleType(INT_Timer_TextAt(record, "schedule_type")) == 0)
        return 0;
    return (!Trim(INT_Timer_TextAt(record, "prompt")).empty() || !Trim(INT_Timer_TextAt(record, "query")).empty()) ? 1
                                                                                                                   : 0;
}

// The job entry and every result key of the id ("Timer::Result::<id>::<stamp>"); the id leaves the index and its
// bucket.
int32_t TT_DeleteTimer(const std::string& timerId) {
    const std::string id = Trim(timerId);
    if (id.empty())
        return 0;
    int32_t count = 0;
    {
        TimerStoreLockScope lock;
        std::string bucket;
        int32_t record = 0;
        int32_t persistent = 1;
        std::string text;
        if (TT_LoadTimer(id, record, persistent, text) != 0) {
            const JsonDoc owned(record);
            bucket = Trim(INT_Timer_TextAt(record, "due_bucket"));
        }
        count += MCP_MemoryDeletePattern(TT_JobKey(id));
        // The stamp of a result key is always twelve digits. A "::*" pattern would reach the results of every id
        // that begins with this one, because the colons vanish from the file names of permanent entries.
        count += MCP_MemoryDeletePattern("Timer::Result::" + id + "::????????????");
        TT_RemoveFromIndex(id);
        if (!bucket.empty())
            TT_RemoveFromDueBucket(bucket, id);
    }
    TT_SetBucketsCurrent(0);
    return count;
}

int32_t TT_TimerNeedsExecutor(int32_t record) {
    if (record <= 0)
        return 0;
    if (INT_IO_ReadJsonBoolByPath(record, "use_direct_lm", 0) != 0 || INT_IO_ReadJsonBoolByPath(record, "use_tools", 0))
        return 1;
    return Trim(INT_Timer_TextAt(record, "iq_tools")).empty() ? 0 : 1;
}

int32_t TT_PauseTimerForGlobalStop(const std::string& timerId,
                                   int32_t record,
                                   int32_t persistent,
                                   const std::string& status,
                                   const std::string& reason) {
    if (record <= 0)
        return 0;
    const std::string s = Trim(status).empty() ? "paused_global_iq_stop" : status;
    const std::string r = Trim(reason).empty() ? "global_iq_stop" : reason;
    INT_Timer_SetNumber(record, "enabled", 0);
    INT_Timer_SetText(record, "status", s);
    INT_Timer_SetText(record, "pause_reason", r);
    INT_Timer_SetText(record, "updated_at", TT_NowText());
    TT_RebucketTimer(timerId, record);
    return TT_StoreTimerRecord(timerId, record, persistent);
}

int32_t TT_PauseAllTimersForGlobalStop() {
    TimerIdList ids;
    TT_LoadTimerIndex(ids);
    int32_t paused = 0;
    for (const std::string& id : ids) {
        int32_t record = 0;
        int32_t persistent = 1;
        std::string text;
        if (TT_LoadTimer(id, record, persistent, text) == 0)
            continue;
        const JsonDoc owned(record);
        if (TT_TimerNeedsExecutor(record) != 0)
            paused += TT_PauseTimerForGlobalStop(id, record, persistent, "paused_global_iq_stop", "global_iq_stop");
    }
    return paused;
}

// --- status

void TT_SetStatus(int32_t record, const std::string& status, const std::string& time) {
    if (record <= 0)
        return;
    INT_Timer_SetText(record, "status", status);
    if (!Trim(time).empty())
        INT_Timer_SetText(record, "updated_at", time);
}

void TT_MarkScheduled(int32_t record, const std::string& time) {
    TT_SetStatus(record, "scheduled", time);
}

void TT_MarkQueued(int32_t record, const std::string& time) {
    TT_SetStatus(record, "queued", time);
}

void TT_MarkRunning(int32_t record, const std::string& time) {
    TT_SetStatus(record, "running", time);
    if (record > 0 && !Trim(time).empty())
        INT_Timer_SetText(record, "last_started", time);
}

void TT_MarkCompleted(int32_t record, const std::string& time) {
    TT_SetStatus(record, "completed", time);
}

void TT_MarkFailed(int32_t record, const std::string& time) {
    TT_SetStatus(record, "failed", time);
}

void TT_MarkDelayedBusy(int32_t record, const std::string& time) {
    TT_SetStatus(record, "delayed_busy", time);
}

int32_t TT_IsActiveStatus(const std::string& status) {
    const std::string s = Lower(Trim(status));
    return (s == "queued" || s == "running" || s == "delayed_busy") ? 1 : 0;
}
