// "IQTools::MetaReason": a first reasoning, then levels in which the model audits the current reasoning for
// biases and blind spots and rewrites it, run as an asynchronous IQ task.
#pragma once

#include <cstdint>

int32_t FM_IQ_MetaReason(int32_t requestDoc);
int32_t IQ_Thread_MetaReason(int32_t slotToken);
