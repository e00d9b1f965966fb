// Memory-store copies of IQ tasks: per-task fields and the global status cells. No state of its own; the memory
// store guards itself, and the status guard reads the task table through its locked operations.
#include "ai/iq/iq_task_fields.h"

#include <windows.h>

#include <cstdio>

#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/system/memory_store.h"

namespace {

// A cancelled task's cells and fields may only be rewritten with "cancelled"; updates for tasks that no longer
// own a slot are dropped. Global updates (blank task id) always pass.
bool MayWriteStatus(const std::string& taskId, const std::string& status) {
    if (plain::Trim(taskId).empty()) {
        return true;
    }
    // Tested before the slot lookup, so a cancellation is still recorded after the task has lost
    // its slot.
    if (plain::Lower(plain::Trim(status)) == "cancelled") {
        return true;
    }
    const int32_t slot = IQAsync_FindSlot(taskId);
    if (slot == 0) {
        return false;
    }
    return IQAsync_IsSlotCancelled(slot) == 0;
}

}  // namespace

// Task "42" and field "status" give "IQ_Task_42_status". Storing, recalling and deleting all build
// their keys here, so the format can change in one place.
std::string IQTaskMemoryKeys(const std::string& taskId, const std::string& field) {
    return "IQ_Task_" + taskId + "_" + field;
}

// Passes 0 where the per-task fields pass a retention time, and makes no cancellation check of its
// own.
void IQAsync_StoreCell(const std::string& key, const std::string& value, int32_t persistent) {
    MCP_MemoryStore(key, HTP_Utf8ToWide(value), persistent, 0, 0);
}

void IQ_StoreMemoryValue(const std::string& key, const std::string& value, int32_t persistent) {
    IQAsync_StoreCell(key, value, persistent);
}

void IQ_StoreMemoryUtf8(const std::string& key, const std::string& value, int32_t persistent) {
    IQAsync_StoreCell(key, value, persistent);
}

// Writes without asking MayWriteStatus; only IQAsync_UpdateStatus applies that guard, so a direct
// caller can still change a cancelled task's fields.
void IQAsync_SetTaskField(const std::string& taskId,
                          const std::string& field,
                          const std::string& value,
                          int32_t persistent) {
    MCP_MemoryStore(IQTaskMemoryKeys(taskId, field), HTP_Utf8ToWide(value), persistent,
                    IQAsync_TaskRetentionSec(taskId), 0);
}

void IQAsync_DeleteTaskFields(const std::string& taskId) {
    // The underscore before the "*" keeps similar ids apart: the pattern for task "7" does not
    // cover the keys of task "71".
    MCP_MemoryDeletePattern(IQTaskMemoryKeys(taskId, "*"));
}

std::string IQAsync_GetTaskField(const std::string& taskId, const std::string& field) {
    return HTP_WideToUtf8(MCP_MemoryRecall(IQTaskMemoryKeys(taskId, field)));
}

int32_t IQAsync_IsCancelled(const std::string& taskId) {
    if (plain::Trim(taskId).empty()) {
        return 0;
    }
    return IQAsync_IsSlotCancelled(IQAsync_FindSlot(taskId));
}

// Local time as month-day-year, for example "03-09-2025 07:05:00". The text does not sort by date
// across years.
std::string IQ_TimestampNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof(text), "%02u-%02u-%04u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

void IQAsync_UpdateStatus(const std::string& tool,
                          const std::string& taskId,
                          const std::string& status,
                          const std::string& progress,
                          int32_t persistent) {
    if (!MayWriteStatus(taskId, status)) {
        return;
    }
    // Taken once, so the global cell and the task's own field carry the same time.
    const std::string stamp = IQ_TimestampNow();
    IQAsync_StoreCell("IQ_Status", status, persistent);
    IQAsync_StoreCell("IQ_Tool", tool, persistent);
    IQAsync_StoreCell("IQ_TaskID", taskId, persistent);
    IQAsync_StoreCell("IQ_Timestamp", stamp, persistent);
    // An empty progress means no news: the earlier progress text stays in place, both here and in
    // the task's field below.
    if (!progress.empty()) {
        IQAsync_StoreCell("IQ_Progress", progress, persistent);
        // The task table gets a prefix limited to 300, while the memory store keeps the full text.
        IQAsync_SetProgressText(taskId, IQ_Utf8Prefix(progress, 300));
    }
    // A global update ends here, as there is no id to build task keys from.
    if (plain::Trim(taskId).empty()) {
        return;
    }
    IQAsync_SetTaskField(taskId, "status", status, persistent);
    IQAsync_SetTaskField(taskId, "tool", tool, persistent);
    IQAsync_SetTaskField(taskId, "timestamp", stamp, persistent);
    if (!progress.empty()) {
        IQAsync_SetTaskField(taskId, "progress", progress, persistent);
    }
}
