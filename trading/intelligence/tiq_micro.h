// The micro-swing contract state and rules that the trade console and the trading hub share with the consensus
// trading code: settings, word normalisers, cost, score and entry rules and the console's session texts.
// Process-wide state guarded by one lock of this file; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "trading/hub/strategy/swing_gate.h"
#include "trading/hub/strategy/swing_identity.h"

struct KT_MicroContractSettingsRec {
    std::string profileVersion;
    std::string strategyKey;
    std::string promotionState;
    double edgeBufferBps = 0;
    double minHoldHours = 0;
    double pairCooldownHours = 0;
    double minCandidateScore = 0;
    double slippageBps = 0;
    double feeBps = 0;
    double defaultNotional = 0;
};

// --- state (copies in and out under the lock). The identity and contract members are a view of the strategy's own
// settings (trading/hub/strategy): reading fills them from there, writing passes them on.
KT_MicroContractSettingsRec KT_MicroContractSettings();
void KT_SetMicroContractSettings(const KT_MicroContractSettingsRec& settings);
void KT_SetPromotionState(const std::string& state);
std::string KT_PairWhitelist();
void KT_SetPairWhitelist(const std::string& pairs);
// The trade console's session id, active timer id and live warning state, trimmed ("" when unset).
std::string KT_SessionId();
std::string KT_ActiveTimerId();
std::string KT_LiveWarningState();
void KT_SetConsoleState(const std::string& sessionId, const std::string& timerId, const std::string& warning);
// The readiness word of the latest micro baseline report ("" for none); set by whoever writes the report.
void KT_SetBaselineReadiness(const std::string& word);

// --- words
std::string INT_KT_NormalizePairText(const std::string& text);
