// Copies that IQ tasks leave in the memory store: per-task fields under "IQ_Task_<id>_<field>" and the global
// status cells ("IQ_Status", "IQ_Tool", "IQ_TaskID", "IQ_Timestamp", "IQ_Progress", "IQ_Result", ...), with the rule
// that keeps a cancelled task's status from being overwritten.
//
// Values are UTF-8; the memory store (its own lock) keeps them as UTF-16. Write results are not examined.
#pragma once

#include <cstdint>
#include <string>

std::string IQTaskMemoryKeys(const std::string& taskId, const std::string& field);
// Stores with no time to live and no owner process; persistent 1 makes a permanent entry.
void IQAsync_StoreCell(const std::string& key, const std::string& value, int32_t persistent);
// A task field lives as long as the task's record may (IQAsync_TaskRetentionSec, counted from this write).
void IQAsync_SetTaskField(const std::string& taskId,
                          const std::string& field,
                          const std::string& value,
                          int32_t persistent = 0);
std::string IQAsync_GetTaskField(const std::string& taskId, const std::string& field);  // "" when missing
void IQAsync_DeleteTaskFields(const std::string& taskId);                               // every field of the task
int32_t IQAsync_IsCancelled(const std::string& taskId);  // 1 when the task's slot holds status 4
// Writes the status cells and, for a task id, its status fields; refused (nothing written) for a task without a
// slot, and for a cancelled task unless the status word is "cancelled".
void IQAsync_UpdateStatus(const std::string& tool,
                          const std::string& taskId,
                          const std::string& status,
                          const std::string& progress,
                          int32_t persistent);

// The same store call under the names the strategies and tools use.
void IQ_StoreMemoryValue(const std::string& key, const std::string& value, int32_t persistent);
void IQ_StoreMemoryUtf8(const std::string& key, const std::string& value, int32_t persistent);

// Local date and time as "MM-DD-YYYY hh:mm:ss".
std::string IQ_TimestampNow();
