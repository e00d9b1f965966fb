// Start-up recovery of the timer store and the tests and defaults of trading timers.
//
// The repair routines change a record in memory only and take no lock; their callers store the record. The full
// rebuild holds the store lock for its whole run.
#pragma once

#include <cstdint>
#include <string>

// The first rebuild of the process is the start-up recovery (it disarms auto-trading timers and resets stale
// states); later rebuilds only re-bucket.
int32_t TT_RebuildDueBuckets();
// Runs the start-up recovery unless it has run; every load and save calls it first, so a record that this process
// stored or armed is never taken for a leftover of the previous run.
void TT_EnsureStartupRecovery();
int32_t TT_RecoveryRepairsApply();  // 1 until the start-up recovery has finished
// Marks the start-up recovery as done (1) or as still to come (0).
void INT_TT_SetStartupRecoveryDoneForTests(int32_t done);
void TT_PauseRecoveredFrontDoorTimer(const std::string& timerId, int32_t record, const std::string& now);
void TT_NormalizeRecoveredTimerState(const std::string& timerId, int32_t record, const std::string& now);
int32_t TT_IsFrontDoorTimer(int32_t record);
int32_t TT_IsArmedFrontDoorTimer(int32_t record);
int32_t TT_IsStructuredTradingTimer(int32_t record);
std::string TT_NormalizeTradeState(const std::string& state);
void TT_SetTradeState(int32_t record, const std::string& state, const std::string& time);
int32_t TT_RepairFrontDoorDefaults(int32_t record, const std::string& now);
int32_t TT_FrontDoorWaitSeconds();
std::string TT_FrontDoorFirstRun(const std::string& now);
// The next run of a record's own schedule (its three cadence numbers read as numbers) at `now`.
std::string TT_ComputeRecordNextRun(int32_t record, const std::string& now, const std::string& lastRun);
