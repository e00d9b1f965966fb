// The life of an asynchronous IQ task: begin (launcher), stop checks, finish and fail (worker), cancellation by
// user, client notification or global stop. Each step changes the task's slot and writes its memory-store copies;
// the first ending the table accepts wins. Texts are UTF-8; `persistent` is passed to every memory-store write.
#pragma once

#include <cstdint>
#include <string>

// Creates the task (tool name upper-cased in the slot); 1 created, 0 when no slot is free.
int32_t IQAsync_BeginTask(const std::string& tool,
                          const std::string& payload,
                          std::string& taskId,
                          int32_t& slot,
                          int32_t persistent);
// 1 when the worker must end now (slot reused, timed out, cancelled or globally stopped), else 0.
int32_t IQAsync_CheckStopOrTimeout(int32_t slot,
                                   const std::string& tool,
                                   const std::string& taskId,
                                   int32_t persistent,
                                   const std::string& cancelReason);
void IQAsync_FinishTask(int32_t slot,
                        const std::string& tool,
                        const std::string& taskId,
                        const std::string& reply,
                        int32_t persistent);
void IQAsync_FailTask(int32_t slot,
                      const std::string& tool,
                      const std::string& taskId,
                      const std::string& error,
                      int32_t persistent);
void IQAsync_FinishFromReply(int32_t slot,
                             const std::string& tool,
                             const std::string& taskId,
                             const std::string& reply,
                             const std::string& error,
                             int32_t persistent);
void IQAsync_CancelTask(int32_t slot,
                        const std::string& tool,
                        const std::string& taskId,
                        const std::string& reason,
                        int32_t persistent);
void IQAsync_CancelOnNotification(const std::string& taskId, const std::string& reason, int32_t persistent);
// Cancels every queued or running task; the number cancelled.
int32_t IQAsync_StopAll(const std::string& reason, int32_t persistent, int32_t& stopGeneration);
