// The decision prompt of a trading cycle, the IQ chain the cycle runs, and the multi-persona pre-check that asks
// several AI personas for a consensus before run once sends its prompt. Prompt and chain read the console settings
// and run on the console's window thread; the pre-check's analysis runs on a worker thread of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"
#include "trading/hub/persona/multi_persona.h"

// The trading hub's multi-persona analysis that the pre-check runs. Left null, there is no analysis and the
// pre-check fails (a debug log line).
struct KT_PromptHooks {
    // Non-zero when an analysis was obtained. Runs on the pre-check's worker thread.
    int32_t (*multiPersonaAnalysis)(const std::string& pair,
                                    const std::string& timeframe,
                                    const std::string& prompt,
                                    IQ_MP_Result& result) = nullptr;
};
void INT_KT_SetPromptHooks(const KT_PromptHooks& hooks);
// The millisecond clock the pre-check's wait reads; nullptr restores GetTickCount.
void INT_KT_SetIqmpClock(DWORD (*clock)());

std::string INT_KT_BuildDecisionPrompt(const KT_FormState& form);
std::string INT_KT_EffectiveIqChain(HWND console);

int32_t INT_KT_NextIqmpSeq();
std::string INT_KT_IqmpKey(int32_t number);
void INT_KT_IqmpDelete(int32_t number);
int32_t INT_KT_IqmpWorker(int32_t number);
int32_t INT_KT_RunMultiPersonaCheck(HWND console,
                                    const std::string& pair,
                                    const std::string& timeframe,
                                    const std::string& prompt,
                                    IQ_MP_Result& result,
                                    int32_t limitSeconds);
