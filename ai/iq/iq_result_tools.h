// "IQTools::GetResult" (poll a task: the task table first, then the task's memory-store copies) and
// "IQTools::CancelTask". Both return a client response the caller frees.
#pragma once

#include <cstdint>

int32_t FM_IQ_GetResult(int32_t doc);
int32_t FM_IQ_CancelTask(int32_t doc);
