// "IQTools::RedTeam": a first answer, then rounds in which a red-team call lists the answer's weaknesses and a
// defence call fixes, explains or acknowledges them, run as an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_RedTeam(int32_t requestDoc);
int32_t IQ_Thread_RedTeam(int32_t slotToken);
