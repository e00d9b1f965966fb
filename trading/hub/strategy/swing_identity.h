// Identity of the micro-swing strategy: trade contract version, profile version, strategy key, the five promotion
// stages with their normalisers, the run's current profile identity and the effective promotion stage.
// Process-wide state of three texts; any thread.
#pragma once

#include <cstdint>
#include <string>

// --- fixed identity
int32_t KT_MicroContractVersion();
std::string KT_MicroDefaultProfileVersion();
std::string KT_MicroStrategyKey();

// --- normalisers
std::string KT_MicroNormalizeProfileVersion(const std::string& text);
std::string KT_MicroNormalizeStrategyKey(const std::string& text);
std::string KT_MicroNormalizePromotionState(const std::string& text);

// --- the run's current profile identity (set by the engine when it loads a profile or applies a form state)
std::string KT_MicroCurrentProfileVersion();
std::string KT_MicroCurrentStrategyKey();
std::string KT_MicroCurrentPromotionState();
void KT_MicroSetCurrentProfileVersion(const std::string& text);
void KT_MicroSetCurrentStrategyKey(const std::string& text);
void KT_MicroSetCurrentPromotionState(const std::string& text);
void KT_MicroNormalizeGlobals();

// --- promotion
int32_t KT_MicroIsLiveEnabled(const std::string& stage);
int32_t KT_MicroReadinessAllowsLive(const std::string& word);
std::string KT_MicroEffectivePromotionState();
std::string KT_PromotionReadiness();

// --- seam: the newest micro baseline report's evaluation status. The reader returns true when a report was read;
// nullptr (the start state) means no report reader is installed and the readiness is "<unavailable>".
using KT_MicroBaselineStatusFn = bool (*)(std::string& status);
void KT_MicroSetBaselineReader(KT_MicroBaselineStatusFn fn);
