// The micro-swing entry rule: round-trip cost, fee budget, edge after cost, candidate score, the per-pair cooldown
// kept in the memory store, and the entry gate that answers whether a buy may go ahead and, if not, why.
// Any thread; the contract settings are process-wide values guarded by this module's lock.
#pragma once

#include <cstdint>
#include <string>

// The four contract values a trading profile sets; a value not above 0 means "use the default".
struct KT_MicroContractValues {
    double edgeBufferBps = 0;
    double minExpectedHoldHours = 0;
    int32_t pairCooldownHours = 0;
    double candidateScoreMin = 0;
};

// --- contract settings
KT_MicroContractValues KT_MicroGetContractSettings();
void KT_MicroSetContractSettings(const KT_MicroContractValues& values);
void KT_MicroEnsureContractDefaults();

// --- costs and score
double KT_MicroRoundTripCostBps();
double KT_MicroFeeBudget(double notional);
double KT_MicroEdgeAfterCost(double expectedEdgeBps, double entry, double target);
double KT_MicroCandidateScore(double edgeAfterCostBps,
                              double holdHours,
                              double confidence,
                              const std::string& regime,
                              const std::string& setup);

// --- pair cooldowns
std::string KT_MicroCooldownKey(const std::string& pair);
int32_t KT_MicroPairCooldownLeft(const std::string& pair);
void KT_MicroSetPairCooldown(const std::string& pair, int32_t minutes);

// --- the gate: 1 when entry is allowed (reason ""), else 0 with one reason word
int32_t KT_MicroEntryGate(const std::string& pair,
                          double edgeAfterCostBps,
                          double holdHours,
                          double candidateScore,
                          const std::string& regime,
                          const std::string& whitelist,
                          int32_t positionOpen,
                          std::string& reason);

// --- seams
// Local date as eight digits year, month, day and the minute of that day (0..1439). nullptr restores the real clock.
struct KT_MicroLocalNow {
    std::string dateKey;
    int32_t minuteOfDay = 0;
};
using KT_MicroClockFn = KT_MicroLocalNow (*)();
void KT_MicroSetClock(KT_MicroClockFn fn);
KT_MicroLocalNow KT_MicroNow();  // the clock every trading cooldown reads, the console's daily guardrails too
// Minutes left in the engine's global after-loss cooldown; nullptr (the start state) means the engine has installed
// no source, and the global cooldown never blocks.
using KT_MicroGlobalCooldownFn = int32_t (*)();
void KT_MicroSetGlobalCooldownSource(KT_MicroGlobalCooldownFn fn);
