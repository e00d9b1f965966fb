// The IQ async task table: 20 slots of asynchronous IQ tasks.
//
// State: the slot records, the initialised flag, the global stop generation and the task counter, all in the
// unnamed namespace below and guarded by g_tableLock. The lock is re-entrant because a timeout, found inside a
// status query or a claim, writes the memory-store copies, and those writers consult the table again; it is only
// ever taken before the memory store's own lock, never after it. Callers: launching tools (connection threads),
// task threads, the monitors' timers and the bridge.
//
// Slots are numbered 1..20; element 0 of the slot array is never used.
#include "ai/iq/iq_tasks.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_task_fields.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/system/memory_store.h"

namespace {

// Limits the counter so that the token computed in IQAsync_CreateTask fits in an int32_t:
// 100000000 * 20 is 2000000000, below the limit of 2147483647.
constexpr int32_t kCounterWrap = 100000000;
constexpr size_t kShortTextBytes = 300;
constexpr size_t kPreviewBytes = 600;

// One task's record. A slot moves from free to queued, then running, then to one ending, and keeps
// its result until it expires or is released. The fields have meaning only while inUse is true,
// apart from the token.
struct Slot {
    std::string taskId;
    std::string tool;
    std::string payload;
    std::string result;
    std::string progress;
    std::string preview;
    int32_t status = 0;
    bool inUse = false;
    // Both stamps are milliseconds of the local day, so they must be compared through
    // IQ_MsOfDayElapsed, which handles midnight. A done of 0 means the task has not ended.
    int32_t start = 0;
    int32_t done = 0;
    // The global generation at creation; a later difference means a stop was requested after this
    // task began.
    int32_t stopGeneration = 0;
    // A number that identifies both the slot and this particular use of it, handed to the worker
    // so that it can attach.
    int32_t token = 0;
};

std::recursive_mutex g_tableLock;
std::array<Slot, kIQTaskSlots + 1> g_slots;  // guarded by g_tableLock
bool g_initialised = false;                  // guarded by g_tableLock
int32_t g_stopGeneration = 0;                // guarded by g_tableLock
int32_t g_counter = 0;                       // guarded by g_tableLock
IQClockFn g_clock = nullptr;                 // set by tests before any task exists

using Hold = std::lock_guard<std::recursive_mutex>;

bool ValidSlot(int32_t slot) {
    return slot >= 1 && slot <= kIQTaskSlots;
}

// Functions ending in "Locked" expect the caller to hold g_tableLock. This one does its work once
// and is cheap to repeat; it leaves g_counter alone.
void EnsureLocked() {
    if (g_initialised) {
        return;
    }
    for (Slot& s : g_slots) {
        s = Slot{};
    }
    g_stopGeneration = 0;
    g_initialised = true;
}

// Frees the slot; the token stays so that a later claim can be told apart from this task.
void ReleaseLocked(int32_t slot) {
    if (!ValidSlot(slot)) {
        return;
    }
    const int32_t token = g_slots[slot].token;
    g_slots[slot] = Slot{};
    // A kept token cannot revive the old task, because IQAsync_AttachWorker and
    // IQAsync_GetSlotToken both test inUse first.
    g_slots[slot].token = token;
}

// Only an active task can time out or be given an ending; an inactive one in use can only expire.
bool Active(const Slot& s) {
    return s.status == kIQQueued || s.status == kIQRunning;
}

bool TimedOutLocked(int32_t slot) {
    const Slot& s = g_slots[slot];
    return s.inUse && Active(s) && s.start > 0 &&
           static_cast<int64_t>(IQ_MsOfDayElapsed(s.start)) >= static_cast<int64_t>(IQAsync_MaxRuntimeSec()) * 1000;
}

// The retention period runs from the end of the task, not its start, so a long run does not
// shorten the time its result can be read.
bool ExpiredLocked(int32_t slot) {
    const Slot& s = g_slots[slot];
    return s.inUse && !Active(s) && s.done > 0 && IQ_MsOfDayElapsed(s.done) >= kIQResultKeepMs;
}

// Frees the slot of a task whose result has expired, and the task fields with it: nothing of the task outlives it.
void DropExpiredLocked(int32_t slot) {
    // The id is copied out first because releasing the slot clears it, and the field deletion
    // still needs it.
    const std::string taskId = g_slots[slot].taskId;
    ReleaseLocked(slot);
    if (!plain::Trim(taskId).empty()) {
        IQAsync_DeleteTaskFields(taskId);
    }
}

// Applies a due timeout, then frees the slot when its result has expired. True when the slot was freed.
bool SweepLocked(int32_t slot) {
    if (!g_slots[slot].inUse) {
        return false;
    }
    // The timeout comes before the expiry test, but a task timed out here gets a fresh done stamp,
    // so it stays readable as failed for the full retention period instead of vanishing at once.
    if (TimedOutLocked(slot)) {
        IQAsync_TimeOutSlot(slot);
    }
    if (ExpiredLocked(slot)) {
        DropExpiredLocked(slot);
        return true;
    }
    return false;
}

// Takes the lowest free slot, sweeping each one on the way so that expired results make room.
// Returns 0 when all slots hold active tasks or results still being kept. The claimed slot has no
// id yet, so the caller must fill it before letting go of the lock.
int32_t ClaimLocked() {
    for (int32_t slot = 1; slot <= kIQTaskSlots; ++slot) {
        SweepLocked(slot);
        if (!g_slots[slot].inUse) {
            ReleaseLocked(slot);
            g_slots[slot].inUse = true;
            g_slots[slot].stopGeneration = g_stopGeneration;
            return slot;
        }
    }
    return 0;
}

// The two digits after "IQ" give the slot directly, without a search: "IQ07_..." leads to slot 7.
// Malformed ids, and numbers such as 00 or 21, give 0.
int32_t FindLocked(const std::string& taskId) {
    if (taskId.size() < 4 || taskId.compare(0, 2, "IQ") != 0) {
        return 0;
    }
    const char a = taskId[2];
    const char b = taskId[3];
    if (a < '0' || a > '9' || b < '0' || b > '9') {
        return 0;
    }
    const int32_t slot = (a - '0') * 10 + (b - '0');
    // Comparing the whole id matters because slots are reused: an old id still names slot 7, but
    // no longer matches the task now held there.
    if (!ValidSlot(slot) || g_slots[slot].taskId != taskId) {
        return 0;
    }
    return slot;
}

// Pads with zeros and never cuts: 7 at width 6 gives "000007", while 1234567 stays seven digits
// long, so ids remain distinct when the counter outgrows its width.
std::string Pad(int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// The ending checks shared by completed, failed and cancelled.
bool MayEndLocked(int32_t slot, const std::string& taskId) {
    // Requiring an active status makes the first ending final, and matching the id stops a late
    // worker from ending a task that has since taken over its slot.
    return ValidSlot(slot) && g_slots[slot].inUse && !plain::Trim(taskId).empty() && g_slots[slot].taskId == taskId &&
           Active(g_slots[slot]);
}

}  // namespace

// --- text helpers

std::string IQ_Utf8Prefix(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t cut = maxBytes;
    // Step back over continuation bytes so that the cut falls before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

// --- time

int32_t IQ_MsOfDayNow() {
    if (g_clock != nullptr) {
        return g_clock();
    }
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // For example, 09:30:15.250 gives 34215250.
    return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

// A negative difference means midnight has passed since the stamp. With a stamp of 86390000 and a
// current value of 5000, the difference of -86385000 plus one day gives 15000, or 15 seconds.
// Spans of a day or more cannot be told from shorter ones.
int32_t IQ_MsOfDayElapsed(int32_t stamp) {
    int32_t diff = IQ_MsOfDayNow() - stamp;
    if (diff < 0) {
        diff += kIQMsPerDay;
    }
    return diff;
}

// Handles one wrap of a 32-bit tick counter: from 4294967290 to 10 is 10 + 6 = 16 ticks.
int64_t IQ_TickDiff(uint32_t startTick, uint32_t endTick) {
    if (startTick <= endTick) {
        return static_cast<int64_t>(endTick) - startTick;
    }
    return static_cast<int64_t>(endTick) + (4294967296LL - startTick);
}

// The configured value is read on each call and held between one minute and one day, so a change
// applies to tasks already running. A setting of 30 acts as 60.
int32_t IQAsync_MaxRuntimeSec() {
    const int32_t configured = MCP_Config_GetIQAsyncMaxRuntimeSec();
    if (configured < 60) {
        return 60;
    }
    return configured > 86400 ? 86400 : configured;
}

void IQAsync_SetClock(IQClockFn fn) {
    // Passing null returns to the system's local time.
    g_clock = fn;
}

// --- table

void IQAsync_EnsureTable() {
    Hold hold(g_tableLock);
    EnsureLocked();
}

// Clearing the flag makes EnsureLocked wipe the slots and the stop generation again. The counter
// has to be reset here because EnsureLocked does not touch it, and a test clock stays in place.
void INT_IQAsync_ResetForTests() {
    Hold hold(g_tableLock);
    g_initialised = false;
    g_counter = 0;
    EnsureLocked();
}

void INT_IQAsync_SetCounterForTests(int32_t counter) {
    Hold hold(g_tableLock);
    // The next task adds one before using the counter, so setting 100000000 makes that task wrap
    // to 1.
    g_counter = counter;
}

// Claims and fills a slot under a single hold of the lock, so no other thread sees it half built.
// Returns the new id, or an empty string when no slot is free; the counter moves only on success.
std::string IQAsync_CreateTask(const std::string& tool, const std::string& payload) {
    Hold hold(g_tableLock);
    EnsureLocked();
    const int32_t slot = ClaimLocked();
    if (slot == 0) {
        return std::string();
    }
    ++g_counter;
    if (g_counter > kCounterWrap) {
        g_counter = 1;
    }
    Slot& s = g_slots[slot];
    s.start = IQ_MsOfDayNow();
    // Slot 3, started at 09:30:00.000 with counter 7, gives "IQ03_34200000_000007". The slot
    // number lets FindLocked go straight to the record, and the start and counter tell successive
    // tasks in that slot apart.
    s.taskId = "IQ" + Pad(slot, 2) + "_" + Pad(s.start, 8) + "_" + Pad(g_counter, 6);
    s.tool = tool;
    s.payload = payload;
    s.status = kIQQueued;
    s.result.clear();
    s.progress = "Task queued";
    s.preview.clear();
    s.done = 0;
    s.stopGeneration = g_stopGeneration;
    // Packs counter and slot into one positive number. Counter 2 and slot 3 give 2 * 20 + 3 - 20 =
    // 23, and 23 % 20 yields slot 3 again.
    s.token = g_counter * kIQTaskSlots + slot - kIQTaskSlots;
    return s.taskId;
}

int32_t IQAsync_GetSlotToken(int32_t slot) {
    Hold hold(g_tableLock);
    if (!ValidSlot(slot) || !g_slots[slot].inUse) {
        return 0;
    }
    return g_slots[slot].token;
}

// Turns the token given to a worker back into its slot and id, and marks the task running. On 0
// both outputs are empty, and the worker has no task to run: it was cancelled, timed out, or its
// slot was freed or reused.
int32_t IQAsync_AttachWorker(int32_t token, int32_t& slot, std::string& taskId) {
    Hold hold(g_tableLock);
    slot = 0;
    taskId.clear();
    if (token <= 0) {
        return 0;
    }
    int32_t candidate = token % kIQTaskSlots;
    // A multiple of 20 stands for slot 20, since the remainder is 0 and slot 0 is unused.
    if (candidate == 0) {
        candidate = kIQTaskSlots;
    }
    Slot& s = g_slots[candidate];
    // The remainder only finds the slot; comparing the full token proves that it still holds the
    // same task.
    if (!s.inUse || s.token != token || !Active(s)) {
        return 0;
    }
    slot = candidate;
    taskId = s.taskId;
    s.status = kIQRunning;
    // "Task queued" from creation, or a text set since, is kept; the default appears only when the
    // text is blank.
    if (plain::Trim(s.progress).empty()) {
        s.progress = "Running...";
    }
    return 1;
}

int32_t IQAsync_FindSlot(const std::string& taskId) {
    Hold hold(g_tableLock);
    return FindLocked(taskId);
}

int32_t IQAsync_IsSlotInUse(int32_t slot) {
    Hold hold(g_tableLock);
    return ValidSlot(slot) && g_slots[slot].inUse ? 1 : 0;
}

int32_t IQAsync_GetSlotStatus(int32_t slot) {
    Hold hold(g_tableLock);
    if (!ValidSlot(slot) || !g_slots[slot].inUse) {
        // -1 marks a free or invalid slot, so callers testing for queued or running pass over it.
        return -1;
    }
    return g_slots[slot].status;
}

std::string IQAsync_GetSlotTaskId(int32_t slot) {
    Hold hold(g_tableLock);
    // The id is returned as a copy, so it stays usable after the lock is released, though the slot
    // may change hands right away.
    return ValidSlot(slot) && g_slots[slot].inUse ? g_slots[slot].taskId : std::string();
}

std::string IQAsync_GetSlotTool(int32_t slot) {
    Hold hold(g_tableLock);
    return ValidSlot(slot) && g_slots[slot].inUse ? g_slots[slot].tool : std::string();
}

int32_t IQAsync_IsSlotCancelled(int32_t slot) {
    Hold hold(g_tableLock);
    return ValidSlot(slot) && g_slots[slot].inUse && g_slots[slot].status == kIQCancelled ? 1 : 0;
}

// True for a cancelled task or one created before the latest global stop. A free slot gives 0,
// which is why IQAsync_CheckStopOrTimeout compares the task id before relying on this.
int32_t IQAsync_SlotMustStop(int32_t slot) {
    Hold hold(g_tableLock);
    if (!ValidSlot(slot) || !g_slots[slot].inUse) {
        return 0;
    }
    const Slot& s = g_slots[slot];
    return s.status == kIQCancelled || s.stopGeneration != g_stopGeneration ? 1 : 0;
}

// --- stop generation

int32_t IQAsync_GetStopGeneration() {
    Hold hold(g_tableLock);
    EnsureLocked();
    return g_stopGeneration;
}

int32_t IQAsync_StopRequestedSince(int32_t generation) {
    Hold hold(g_tableLock);
    EnsureLocked();
    // Tests for a difference, not for a larger number, so it still works after the generation
    // wraps.
    return g_stopGeneration != generation ? 1 : 0;
}

int32_t IQAsync_IsStopRequestedSince(int32_t generation) {
    return IQAsync_StopRequestedSince(generation);
}

void IQAsync_RaiseStopGeneration(int32_t& newGeneration) {
    Hold hold(g_tableLock);
    EnsureLocked();
    // Wraps to 1 rather than overflowing, so a raised generation is never 0, the value a fresh
    // table starts with.
    g_stopGeneration = g_stopGeneration == INT32_MAX ? 1 : g_stopGeneration + 1;
    newGeneration = g_stopGeneration;
}

// --- endings

int32_t IQAsync_SetCompleted(int32_t slot, const std::string& taskId, const std::string& result) {
    Hold hold(g_tableLock);
    // The test and the change happen under one hold of the lock, which is what lets callers treat
    // a return of 1 as the right to write the store copies.
    if (!MayEndLocked(slot, taskId)) {
        return 0;
    }
    Slot& s = g_slots[slot];
    s.result = result;
    s.progress = "Completed";
    s.preview = IQ_Utf8Prefix(plain::Trim(result), kShortTextBytes);
    s.status = kIQCompleted;
    s.done = IQ_MsOfDayNow();
    return 1;
}

int32_t IQAsync_SetFailed(int32_t slot, const std::string& taskId, const std::string& error) {
    Hold hold(g_tableLock);
    if (!MayEndLocked(slot, taskId)) {
        return 0;
    }
    Slot& s = g_slots[slot];
    // The slot keeps the error as a JSON object, so a result query returns the same form whether
    // the task failed, timed out or was cancelled.
    s.result = "{\"status\":\"failed\",\"error\":" + IQ_JsonQuote(error) + "}";
    s.progress = "Failed";
    s.preview = IQ_Utf8Prefix(plain::Trim(error), kShortTextBytes);
    s.status = kIQFailed;
    s.done = IQ_MsOfDayNow();
    return 1;
}

// Gives the trimmed reason under both "error" and "message", so a reader looking at either key
// finds it. A blank reason becomes the default text.
std::string IQAsync_CancelledJson(const std::string& reason) {
    std::string r = plain::Trim(reason);
    if (r.empty()) {
        r = "Cancelled by user.";
    }
    const std::string quoted = IQ_JsonQuote(r);
    return "{\"status\":\"cancelled\",\"error\":" + quoted + ",\"message\":" + quoted + "}";
}

int32_t IQAsync_CancelSlot(int32_t slot, const std::string& taskId, const std::string& reason) {
    Hold hold(g_tableLock);
    // Refuses a task that has already ended, including one cancelled before, so the first reason
    // stays.
    if (!MayEndLocked(slot, taskId)) {
        return 0;
    }
    Slot& s = g_slots[slot];
    s.result = IQAsync_CancelledJson(reason);
    s.progress = "Cancelled";
    s.preview = IQ_Utf8Prefix(plain::Trim(reason), kShortTextBytes);
    s.status = kIQCancelled;
    s.done = IQ_MsOfDayNow();
    return 1;
}

// --- monitor texts

void IQAsync_SetProgressText(const std::string& taskId, const std::string& text) {
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    // Only cancellation freezes this text. A completed or failed task still accepts a new one for
    // as long as its slot holds it.
    if (slot == 0 || g_slots[slot].status == kIQCancelled) {
        return;
    }
    g_slots[slot].progress = IQ_Utf8Prefix(plain::Trim(text), kShortTextBytes);
}

// The endings call this after the table has accepted them, so it must work on ended tasks. It
// allows 600 bytes against the 300 that the endings themselves store.
void IQAsync_SetPreview(const std::string& taskId, const std::string& text) {
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    if (slot == 0 || g_slots[slot].status == kIQCancelled) {
        return;
    }
    g_slots[slot].preview = IQ_Utf8Prefix(plain::Trim(text), kPreviewBytes);
}

// --- queries

std::string IQAsync_GetPayload(int32_t slot) {
    Hold hold(g_tableLock);
    if (!ValidSlot(slot)) {
        return std::string();
    }
    Slot& s = g_slots[slot];
    std::string payload = plain::Trim(s.payload);
    // When the slot's payload is blank, the copy written by IQAsync_BeginTask is recalled and kept
    // in the slot, so later calls need not go to the store. A released slot has no id and simply
    // gives an empty string.
    if (payload.empty() && !plain::Trim(s.taskId).empty()) {
        payload = plain::Trim(HTP_WideToUtf8(MCP_MemoryRecall(IQTaskMemoryKeys(s.taskId, "payload"))));
        if (!payload.empty()) {
            s.payload = payload;
        }
    }
    return payload;
}

int32_t IQAsync_GetTaskStatus(const std::string& taskId) {
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    if (slot == 0) {
        return -1;
    }
    // Expiry is tested first and frees the slot, so the id is unknown from then on. A task that
    // times out in this call is still reported, as failed.
    if (ExpiredLocked(slot)) {
        DropExpiredLocked(slot);
        return -1;
    }
    if (TimedOutLocked(slot)) {
        IQAsync_TimeOutSlot(slot);
    }
    return g_slots[slot].status;
}

std::string IQAsync_GetTaskResult(const std::string& taskId) {
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    if (slot == 0) {
        return "{\"error\":\"Task not found\"}";
    }
    if (ExpiredLocked(slot)) {
        DropExpiredLocked(slot);
        // Only the query that finds the expiry gets this answer; the slot is freed with it, so the
        // next query for the same id gets "Task not found".
        return "{\"error\":\"Task expired\"}";
    }
    if (TimedOutLocked(slot)) {
        IQAsync_TimeOutSlot(slot);
    }
    const std::string result = plain::Trim(g_slots[slot].result);
    // An active task has an empty result, and that is what "processing" is derived from.
    return result.empty() ? std::string("{\"status\":\"processing\"}") : result;
}

int32_t IQAsync_IsTimedOut(int32_t slot) {
    Hold hold(g_tableLock);
    return ValidSlot(slot) && TimedOutLocked(slot) ? 1 : 0;
}

int32_t IQAsync_IsExpired(int32_t slot) {
    Hold hold(g_tableLock);
    return ValidSlot(slot) && ExpiredLocked(slot) ? 1 : 0;
}

// Gives the lifetime for a task field written now. For an active task it is the remaining runtime
// plus the retention period: with a 600 second limit and 100 seconds used, 500 seconds plus the
// period. After the end it is what is left of the period, at least 1.
int32_t IQAsync_TaskRetentionSec(const std::string& taskId) {
    constexpr int32_t keepSec = kIQResultKeepMs / 1000;
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    if (slot == 0) {
        return keepSec;
    }
    const Slot& s = g_slots[slot];
    if (Active(s)) {
        return std::max(IQAsync_MaxRuntimeSec() - IQ_MsOfDayElapsed(s.start) / 1000, 0) + keepSec;
    }
    return std::max(keepSec - IQ_MsOfDayElapsed(s.done) / 1000, 1);
}

// Ends an overdue task as failed. It does not test the time itself, so callers check first; a task
// that has already ended is left as it is.
void IQAsync_TimeOutSlot(int32_t slot) {
    Hold hold(g_tableLock);
    if (!ValidSlot(slot) || !g_slots[slot].inUse || !Active(g_slots[slot])) {
        return;
    }
    Slot& s = g_slots[slot];
    const std::string message = "Task exceeded max runtime (" + std::to_string(IQAsync_MaxRuntimeSec()) + " seconds).";
    // The message needs no JSON quoting because it consists of fixed text and a number.
    s.result = "{\"status\":\"failed\",\"error\":\"" + message + "\"}";
    s.progress = "Timed out";
    s.preview = IQ_Utf8Prefix(message, kShortTextBytes);
    s.status = kIQFailed;
    // The slot is in its final state before the store is written, because the field writer asks
    // the table for the remaining lifetime and must get that of an ended task.
    s.done = IQ_MsOfDayNow();
    if (plain::Trim(s.taskId).empty()) {
        return;
    }
    const std::string taskId = s.taskId;
    const std::string result = s.result;
    const std::string done = std::to_string(s.done);
    // These writers enter the table again on this thread while the lock is held, which works only
    // because the mutex is recursive.
    IQAsync_UpdateStatus(s.tool, taskId, "failed", message, 0);
    IQAsync_StoreCell("IQ_Result", result, 0);
    IQAsync_SetTaskField(taskId, "result", result, 0);
    IQAsync_SetTaskField(taskId, "done_tick_ms", done, 0);
    IQAsync_SetTaskField(taskId, "ttl_sec", "900", 0);
}

// --- release

void IQAsync_ReleaseSlot(int32_t slot) {
    Hold hold(g_tableLock);
    // Frees the slot whatever its status and leaves the task's memory-store fields in place,
    // unlike DropExpiredLocked. A worker still running finds the id gone at its next stop check.
    ReleaseLocked(slot);
}

void IQAsync_ReleaseTaskById(const std::string& taskId) {
    Hold hold(g_tableLock);
    const int32_t slot = FindLocked(taskId);
    if (slot != 0) {
        ReleaseLocked(slot);
    }
}

// Empties the slots but keeps the counter and the stop generation, so new ids and tokens continue
// from where they were.
void IQAsync_ReleaseAll() {
    Hold hold(g_tableLock);
    EnsureLocked();
    for (int32_t slot = 1; slot <= kIQTaskSlots; ++slot) {
        ReleaseLocked(slot);
    }
}

void IQAsync_Snapshot(std::vector<std::string>& taskIds,
                      std::vector<std::string>& tools,
                      std::vector<int32_t>& statuses,
                      std::vector<int32_t>& elapsedMs,
                      std::vector<std::string>& progressTexts,
                      std::vector<std::string>& previews,
                      int32_t& count) {
    // The whole copy is made under one hold of the lock, so the arrays agree with each other. Rows
    // are packed from index 1, with element 0 unused: if only slots 2 and 5 are in use, they
    // become rows 1 and 2 and count is 2. A row number is therefore not a slot number.
    Hold hold(g_tableLock);
    EnsureLocked();
    taskIds.assign(kIQTaskSlots + 1, std::string());
    tools.assign(kIQTaskSlots + 1, std::string());
    statuses.assign(kIQTaskSlots + 1, 0);
    elapsedMs.assign(kIQTaskSlots + 1, 0);
    progressTexts.assign(kIQTaskSlots + 1, std::string());
    previews.assign(kIQTaskSlots + 1, std::string());
    count = 0;
    const int32_t now = IQ_MsOfDayNow();
    for (int32_t slot = 1; slot <= kIQTaskSlots; ++slot) {
        // Sweeping first means that overdue tasks appear as failed and expired ones not at all.
        if (SweepLocked(slot) || !g_slots[slot].inUse) {
            continue;
        }
        const Slot& s = g_slots[slot];
        int32_t elapsed = 0;
        if (s.start >= 1) {
            // An ended task shows its final running time, which no longer grows, while an active
            // one is measured up to now. A negative value means the span crossed midnight.
            elapsed = (s.done > 0 ? s.done : now) - s.start;
            if (elapsed < 0) {
                elapsed += kIQMsPerDay;
            }
        }
        ++count;
        taskIds[count] = s.taskId;
        tools[count] = s.tool;
        statuses[count] = s.status;
        elapsedMs[count] = elapsed;
        progressTexts[count] = s.progress;
        previews[count] = s.preview;
    }
}
