// One learning cycle, the body of the learning worker: paper-trade evidence, an optional model review (a quick
// advisor, or rounds of proposer, critic and judge through IQ tools following the chosen strategy), the
// deterministic policy, and the saved appendix, policy, journal entry and last-cycle KPIs. Runs on the learning
// worker thread; progress and cancellation go through the run control with the run's id.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// 1 when the cycle completed and saved, else 0 (no sample, or cancelled: nothing written).
int32_t KT_Learning_RunCycle(int32_t runId,
                             HWND owner,
                             std::string& appendix,
                             std::string& message,
                             HWND notify,
                             const std::string& strategy,
                             int32_t lookback,
                             int32_t rounds,
                             int32_t useIq,
                             const std::string& iqChain);
// The model's answer text; "" when the request document cannot be built.
std::string KT_Learning_AskModel(const std::string& prompt,
                                 const std::string& systemPrompt,
                                 const std::string& model,
                                 const std::string& secondaryModel,
                                 const std::string& iqChain,
                                 bool useTools);

// --- sections of an answer (markers found without regard to case)
std::string KT_Learning_ExtractSummary(const std::string& answer);
std::string KT_Learning_ExtractAppendix(const std::string& answer);
std::string KT_Learning_ExtractJsonObject(const std::string& answer);

// What the cycle takes from the trade console engine's Parts built elsewhere. A null member skips its step with a
// log line: isPlaceholder (INT_KT_IsPlaceholder) then counts only an empty model selector as missing;
// extractResponseText (INT_KT_ExtractResponseText) then leaves the timer tool's whole result as the answer.
struct KT_LearningCycleHooks {
    int32_t (*isPlaceholder)(const std::string& model) = nullptr;
    std::string (*extractResponseText)(const std::string& result) = nullptr;
};
void KT_Learning_SetCycleHooks(const KT_LearningCycleHooks& hooks);
