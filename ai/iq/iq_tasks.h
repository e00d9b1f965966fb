// The IQ async task table (prefix IQAsync_): 20 slots in process memory, one per asynchronous IQ task, with its
// id, tool, payload, result, progress line, preview, status and worker token; timeouts, expiry sweeps and the
// snapshot the monitors read.
//
// Texts are UTF-8. Every operation that touches slot state takes the table's one lock; none of them fails loudly:
// a slot, token or id that no longer names the task gives the neutral value (0, -1, "" or no change).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kIQTaskSlots = 20;
constexpr int32_t kIQResultKeepMs = 900000;  // a finished task's result stays this long
constexpr int32_t kIQMsPerDay = 86400000;

// Slot status codes.
constexpr int32_t kIQQueued = 0;
constexpr int32_t kIQRunning = 1;
constexpr int32_t kIQCompleted = 2;
constexpr int32_t kIQFailed = 3;
constexpr int32_t kIQCancelled = 4;

// --- table
void IQAsync_EnsureTable();
// Claims a slot (sweeping timed-out and expired slots on the way) and fills it; "" when all 20 are in use.
std::string IQAsync_CreateTask(const std::string& tool, const std::string& payload);
int32_t IQAsync_GetSlotToken(int32_t slot);  // 0 outside 1..20 or for a free slot
// Queued or running task of the token's slot, holding this very token: marks it running. 1 or 0.
int32_t IQAsync_AttachWorker(int32_t token, int32_t& slot, std::string& taskId);
int32_t IQAsync_FindSlot(const std::string& taskId);  // 0 when no slot holds the id
int32_t IQAsync_IsSlotInUse(int32_t slot);
int32_t IQAsync_GetSlotStatus(int32_t slot);  // -1 outside 1..20 or free
std::string IQAsync_GetSlotTaskId(int32_t slot);
std::string IQAsync_GetSlotTool(int32_t slot);
int32_t IQAsync_IsSlotCancelled(int32_t slot);
int32_t IQAsync_SlotMustStop(int32_t slot);  // cancelled, or a global stop came after the slot was claimed

// --- global stop generation
int32_t IQAsync_GetStopGeneration();
int32_t IQAsync_StopRequestedSince(int32_t generation);
int32_t IQAsync_IsStopRequestedSince(int32_t generation);  // the same test, under the strategies' name
void IQAsync_RaiseStopGeneration(int32_t& newGeneration);

// --- endings: 1 when the slot held this queued or running task and now holds its final state, else 0
int32_t IQAsync_SetCompleted(int32_t slot, const std::string& taskId, const std::string& result);
int32_t IQAsync_SetFailed(int32_t slot, const std::string& taskId, const std::string& error);
int32_t IQAsync_CancelSlot(int32_t slot, const std::string& taskId, const std::string& reason);
// {"status":"cancelled","error":R,"message":R}, R the trimmed reason or "Cancelled by user.".
std::string IQAsync_CancelledJson(const std::string& reason);

// --- monitor texts (skipped for unknown or cancelled tasks)
void IQAsync_SetProgressText(const std::string& taskId, const std::string& text);
void IQAsync_SetPreview(const std::string& taskId, const std::string& text);

// --- queries
std::string IQAsync_GetPayload(int32_t slot);  // reloaded from the task's memory field when the slot lost it
int32_t IQAsync_GetTaskStatus(const std::string& taskId);  // -1 when unknown or just expired
std::string IQAsync_GetTaskResult(const std::string& taskId);
int32_t IQAsync_IsTimedOut(int32_t slot);
void IQAsync_TimeOutSlot(int32_t slot);
int32_t IQAsync_IsExpired(int32_t slot);
// Seconds the task's record may still live: a queued or running task the rest of its maximum run time plus the
// result's keep time, an ended one the rest of its keep time; a task no slot holds, one keep time.
int32_t IQAsync_TaskRetentionSec(const std::string& taskId);

// --- release (the worker of a released task ends at its next stop check). A record dropped because its result
// expired takes its task fields with it; a record released on request leaves them to their own time to live.
void IQAsync_ReleaseSlot(int32_t slot);
void IQAsync_ReleaseTaskById(const std::string& taskId);
void IQAsync_ReleaseAll();

// Live tasks in slot order. Each vector is re-created with elements 0..20; entries 1..count are filled.
void IQAsync_Snapshot(std::vector<std::string>& taskIds,
                      std::vector<std::string>& tools,
                      std::vector<int32_t>& statuses,
                      std::vector<int32_t>& elapsedMs,
                      std::vector<std::string>& progressTexts,
                      std::vector<std::string>& previews,
                      int32_t& count);

// --- time
int32_t IQAsync_MaxRuntimeSec();  // the configured maximum, within 60..86400
int32_t IQ_MsOfDayNow();          // milliseconds since local midnight, 0..86399999
int32_t IQ_MsOfDayElapsed(int32_t stamp);
int64_t IQ_TickDiff(uint32_t startTick, uint32_t endTick);

// --- text helpers of the runtime
// The first `maxBytes` bytes of the text, shortened so that no UTF-8 sequence is cut in two.
std::string IQ_Utf8Prefix(const std::string& text, size_t maxBytes);

// --- seams for tests
// The local clock as milliseconds since midnight; nullptr restores the real clock.
using IQClockFn = int32_t (*)();
void IQAsync_SetClock(IQClockFn fn);
// Resets the table to its never-initialised state and the task counter to 0.
void INT_IQAsync_ResetForTests();
// Sets the task counter (the next task takes counter + 1, with the wrap above 100000000).
void INT_IQAsync_SetCounterForTests(int32_t counter);
