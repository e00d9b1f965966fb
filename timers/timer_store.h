// Timer store core: the process-wide state every timer operation shares.
//
// Twelve runner slots (which timer each runner thread executes), the executor flag and exclusive-executor mode that
// can make prompt executions run one at a time, the scheduler tick's bookkeeping, the IQ worker state, and the
// re-entrant store lock that serialises every change to the stored timer data. Nothing here is persisted.
//
// Locks: the store lock is the outermost lock of the timer store (the memory store's lock is taken inside it, never
// the other way round); the runner-slot table has a lock of its own that is never held while the store lock is
// requested. Any thread may call in.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kTimerRunnerSlots = 12;
constexpr int32_t kTimerDefaultWorkerPort = 5565;

// --- initialisation and executor flag
void TT_EnsureInit();
int32_t TT_GetExclusiveExecutor();
void TT_SetExclusiveExecutor(int32_t mode);  // any non-zero mode gives 1
int32_t TT_TryTakeExecutor();                // 1 when this call changed the flag from 0 to 1
void TT_ReleaseExecutor();

// --- runner slots (numbered 1..12)
int32_t TT_AcquireRunnerSlot(const std::string& timerId);  // slot number, or 0 (already running / all busy)
void TT_ReleaseRunnerSlot(int32_t slot);
std::string TT_RunnerSlotTimer(int32_t slot);
int32_t TT_TimerHasRunnerSlot(const std::string& timerId);

// --- store lock (re-entrant for its owner thread)
void TT_StoreLock();
void TT_StoreUnlock();

// --- millisecond ticks; differences are signed 32-bit so the wrap of the counter does not matter
uint32_t TT_TickNow();
int32_t TT_TickElapsed(uint32_t startTick);
int32_t TT_TickReached(uint32_t a, uint32_t b);
int32_t TT_TickRemaining(uint32_t a, uint32_t b);

// --- argument helpers of the timer tools
int32_t TT_IsDigits(const std::string& text);
int32_t TT_ListContains(const std::string& item, const std::string& list);
int32_t TT_ReadBoundedInt(int32_t doc,
                          const std::string& path,
                          int32_t defaultValue,
                          int32_t minimum,
                          int32_t maximum,
                          int32_t& value,
                          std::string& errorText,
                          const std::string& label);

// --- scheduler bookkeeping shared with the runner and the store operations
int32_t TT_BucketsCurrent();
void TT_SetBucketsCurrent(int32_t value);
// The IQ worker's port as stored (5565 until the worker module changes it).
int32_t TT_WorkerPort();

// --- clock seam: local wall-clock time. Schedules are computed in local wall-clock minutes, so a test that sets
// a fixed instant fixes every "now" the store reads (ids, stamps, next runs).
struct TimerLocalTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};
using TimerClockFn = void (*)(TimerLocalTime& now);
void TT_SetClock(TimerClockFn fn);  // nullptr restores GetLocalTime
void TT_LocalNow(TimerLocalTime& now);
