// "IQTools::Socratic": one call writes Socratic material (a learner's questioning guide, a self-dialogue or a
// teacher-student dialogue) and a second summarises what it teaches, run as an asynchronous IQ task.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"

void INT_ToolDef_IQ_Socratic(ToolFullDefArray& tools, int32_t& count);
int32_t FM_IQ_Socratic(int32_t requestDoc);
int32_t IQ_Thread_Socratic(int32_t slotToken);
