// "IQTools::Socratic": one call writes Socratic material (a learner's questioning guide, a self-dialogue or a
// teacher-student dialogue) and a second summarises what it teaches, run as an asynchronous IQ task.
#pragma once

#include <cstdint>

int32_t FM_IQ_Socratic(int32_t requestDoc);
int32_t IQ_Thread_Socratic(int32_t slotToken);
