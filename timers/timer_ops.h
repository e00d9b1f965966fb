// Timer store operations: the timer index ("Timer::Index"), loading (with the repairs that keep records consistent
// after a restart), storing, saving, validating and deleting timers, the executor test, the global-stop pause and
// the status marks.
//
// A loaded timer is a JSON document handle that the caller frees with W_JSON_FreeHandle. The persistence flag is 1
// for a permanent job entry and 0 for a temporary one; callers pass back the flag a load reported, so a timer keeps
// its kind of entry across updates. Saves and deletes hold the store lock for their whole run; loads read without it.
#pragma once

#include <cstdint>
#include <string>

#include "timers/timer_buckets.h"

// --- index
int32_t TT_LoadTimerIndex(TimerIdList& list);
int32_t TT_SaveTimerIndex(const TimerIdList& list);
int32_t TT_AddToIndex(const std::string& timerId);
int32_t TT_RemoveFromIndex(const std::string& timerId);

// --- records
int32_t TT_LoadTimer(const std::string& timerId, int32_t& record, int32_t& persistent, std::string& recordText);
int32_t TT_StoreTimerRecord(const std::string& timerId, int32_t record, int32_t persistent);
int32_t TT_SaveTimer(const std::string& timerId, int32_t record, int32_t persistent, std::string& errorText);
int32_t TT_IsKnownScheduleType(const std::string& type);
int32_t TT_ValidateTimerRecord(const std::string& timerId, int32_t record);
int32_t TT_DeleteTimer(const std::string& timerId);  // number of memory entries deleted
int32_t TT_TimerNeedsExecutor(int32_t record);
int32_t TT_PauseTimerForGlobalStop(const std::string& timerId,
                                   int32_t record,
                                   int32_t persistent,
                                   const std::string& status,
                                   const std::string& reason);
// Pauses every indexed timer that needs a prompt executor (enabled or not) with the default status and reason;
// returns how many pauses were stored. The IQ runtime's global stop calls it (MCP_IQ_SetTimerPause).
int32_t TT_PauseAllTimersForGlobalStop();

// --- status
void TT_SetStatus(int32_t record, const std::string& status, const std::string& time);
void TT_MarkScheduled(int32_t record, const std::string& time);
void TT_MarkQueued(int32_t record, const std::string& time);
void TT_MarkRunning(int32_t record, const std::string& time);  // also "last_started"
void TT_MarkCompleted(int32_t record, const std::string& time);
void TT_MarkFailed(int32_t record, const std::string& time);
void TT_MarkDelayedBusy(int32_t record, const std::string& time);
int32_t TT_IsActiveStatus(const std::string& status);

// Holds the store lock for one scope (re-entrant, like the lock itself).
class TimerStoreLockScope {
  public:
    TimerStoreLockScope();
    ~TimerStoreLockScope();
    TimerStoreLockScope(const TimerStoreLockScope&) = delete;
    TimerStoreLockScope& operator=(const TimerStoreLockScope&) = delete;
};
