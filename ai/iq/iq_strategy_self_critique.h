// "IQTools::SelfCritique": a first answer (or the caller's), then rounds in which the model critiques its own
// answer and rewrites it, run as an asynchronous IQ task.
#pragma once

#include <cstdint>

int32_t FM_IQ_SelfCritique(int32_t requestDoc);
int32_t IQ_Thread_SelfCritique(int32_t slotToken);
// The body the task thread runs on the rebuilt request document: a COMPLETED response with the result JSON, or
// FAILED with a code and a message. The caller frees the response.
int32_t IQ_SelfCritique(int32_t requestDoc);
