// A stored timer turned into the two execution records of the IQ execution facade (ai/iq/iq_exec.h), as the runner
// hands them over. Reads only the record; no state, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_exec.h"

// The chain, the IQ tool options (bounded, unknown words replaced) and the guard profile of a timer record.
void TT_ReadTimerIQRequest(int32_t record, IQExecRequest& request);
// The prompt, models, system prompt (the default when the record has none) and wait settings of a timer record.
void TT_ReadTimerPrompt(int32_t record,
                        const std::string& sourceTag,
                        const std::string& defaultSystemPrompt,
                        IQExecPrompt& prompt);
