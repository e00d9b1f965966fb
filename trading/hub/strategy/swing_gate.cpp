// Costs, score, pair cooldowns and the entry gate of the micro-swing strategy. The four contract values are
// process-wide, written by the engine's profile load and by the defaults rule, and guarded by g_contractLock. The
// paper fee, slippage and minimum notional belong to the paper wallet's settings and are only read here, at call
// time. Pair cooldowns are temporary memory-store entries; the store serialises its own accesses.
#include "trading/hub/strategy/swing_gate.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_lists.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

constexpr char kCooldownPrefix[] = "KT_MicroCooldown_";
constexpr int32_t kLastMinuteOfDay = 1439;
constexpr double kFallbackNotional = 5.0;

std::mutex g_contractLock;
KT_MicroContractValues g_contract;  // guarded by g_contractLock

std::atomic<KT_MicroClockFn> g_clock{nullptr};
std::atomic<KT_MicroGlobalCooldownFn> g_globalCooldown{nullptr};

KT_MicroLocalNow INT_RealNow() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char date[16];
    snprintf(date, sizeof(date), "%04u%02u%02u", st.wYear, st.wMonth, st.wDay);
    return KT_MicroLocalNow{date, st.wHour * 60 + st.wMinute};
}

KT_MicroLocalNow INT_Now() {
    const KT_MicroClockFn fn = g_clock.load();
    return fn != nullptr ? fn() : INT_RealNow();
}

// "BTC/USD", "btc-usd" and "BTC_USD" all give "btc_usd"; "" for a blank pair.
std::string INT_PairToken(const std::string& pair) {
    std::string token = plain::Lower(plain::Trim(INT_KT_NormalizePairText(pair)));
    for (char& c : token) {
        if (c == '/') {
            c = '_';
        }
    }
    return token;
}

// Decimal digits only; any other text reads as 0.
int32_t INT_MinuteNumber(const std::string& text) {
    char* end = nullptr;
    const double v = strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(v));
}

struct PaperCosts {
    double feeBps = 0;
    double slippageBps = 0;
    double minNotional = 0;
};

PaperCosts INT_PaperCosts() {
    const KT_MicroContractSettingsRec rec = KT_MicroContractSettings();
    return PaperCosts{rec.feeBps, rec.slippageBps, rec.defaultNotional};
}

}  // namespace

KT_MicroContractValues KT_MicroGetContractSettings() {
    std::lock_guard<std::mutex> hold(g_contractLock);
    return g_contract;
}

void KT_MicroSetContractSettings(const KT_MicroContractValues& values) {
    std::lock_guard<std::mutex> hold(g_contractLock);
    g_contract = values;
}

void KT_MicroEnsureContractDefaults() {
    std::lock_guard<std::mutex> hold(g_contractLock);
    KT_MicroContractValues& c = g_contract;
    c.edgeBufferBps = c.edgeBufferBps > 0 ? c.edgeBufferBps : 35.0;
    c.minExpectedHoldHours = c.minExpectedHoldHours > 0 ? c.minExpectedHoldHours : 12.0;
    c.pairCooldownHours = c.pairCooldownHours > 0 ? c.pairCooldownHours : 24;
    c.candidateScoreMin = c.candidateScoreMin > 0 ? c.candidateScoreMin : 54.0;
}

// Entry and exit each pay the fee and the slippage once; the paper settings are taken as they are.
double KT_MicroRoundTripCostBps() {
    const PaperCosts costs = INT_PaperCosts();
    return 2 * costs.slippageBps + 2 * costs.feeBps;
}

double KT_MicroFeeBudget(double notional) {
    KT_MicroEnsureContractDefaults();
    if (notional <= 0) {
        notional = INT_PaperCosts().minNotional;
    }
    if (notional <= 0) {
        notional = kFallbackNotional;
    }
    return KT_MicroRoundTripCostBps() / 10000 * notional;
}

// A decision without an edge of its own gets the distance from entry to target, when the target lies above.
double KT_MicroEdgeAfterCost(double expectedEdgeBps, double entry, double target) {
    double edge = expectedEdgeBps;
    if (edge <= 0 && entry > 0 && entry < target) {
        edge = 10000 * (target - entry) / entry;
    }
    return edge - KT_MicroRoundTripCostBps();
}

// Uses the minimum hold of the moment; callers apply the contract defaults first.
double KT_MicroCandidateScore(double edgeAfterCostBps,
                              double holdHours,
                              double confidence,
                              const std::string& regime,
                              const std::string& setup) {
    double score = edgeAfterCostBps + 0.2 * confidence;
    const std::string r = plain::Lower(plain::Trim(regime));
    if (r == "bull") {
        score += 18;
    } else if (r == "bear") {
        score -= 80;
    }
    const std::string s = plain::Lower(plain::Trim(setup));
    if (s.find("pullback") != std::string::npos) {
        score += 10;
    } else if (s.find("continuation") != std::string::npos) {
        score += 6;
    }
    if (holdHours > 0) {
        const double minHold = KT_MicroGetContractSettings().minExpectedHoldHours;
        if (holdHours < minHold) {
            score -= 4 * (minHold - holdHours);
        } else if (holdHours > 32) {
            score -= 0.8 * (holdHours - 32);
        }
    }
    return score;
}

std::string KT_MicroCooldownKey(const std::string& pair) {
    return kCooldownPrefix + INT_PairToken(pair);
}

// A cooldown stored on another day has lapsed: cooldowns never reach past the end of the day they were set on.
int32_t KT_MicroPairCooldownLeft(const std::string& pair) {
    if (INT_PairToken(pair).empty()) {
        return 0;
    }
    const std::string value = plain::Trim(HTP_WideToUtf8(MCP_MemoryRecall(KT_MicroCooldownKey(pair))));
    const size_t bar = value.find('|');
    if (value.empty() || bar == std::string::npos) {
        return 0;
    }
    const size_t bar2 = value.find('|', bar + 1);
    const std::string date = plain::Trim(value.substr(0, bar));
    const std::string minute =
        plain::Trim(value.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1));
    if (date.empty() || minute.empty()) {
        return 0;
    }
    const KT_MicroLocalNow now = INT_Now();
    if (date != now.dateKey) {
        return 0;
    }
    const int32_t end = INT_MinuteNumber(minute);
    return now.minuteOfDay < end ? end - now.minuteOfDay : 0;
}

// Zero or fewer minutes store an empty value, which clears the cooldown.
void KT_MicroSetPairCooldown(const std::string& pair, int32_t minutes) {
    if (INT_PairToken(pair).empty()) {
        return;
    }
    std::string value;
    if (minutes > 0) {
        const KT_MicroLocalNow now = INT_Now();
        const int64_t end = static_cast<int64_t>(now.minuteOfDay) + minutes;
        value = now.dateKey + "|" + std::to_string(end < 1440 ? end : kLastMinuteOfDay);
    }
    MCP_MemoryStore(KT_MicroCooldownKey(pair), HTP_Utf8ToWide(value), 0, 0, 0);
}

// The rules are checked in a fixed order and the first that fires names the reason, so a caller always sees the
// most basic obstacle (no pair, a pair outside the list) before the market-dependent ones.
int32_t KT_MicroEntryGate(const std::string& pair,
                          double edgeAfterCostBps,
                          double holdHours,
                          double candidateScore,
                          const std::string& regime,
                          const std::string& whitelist,
                          int32_t positionOpen,
                          std::string& reason) {
    KT_MicroEnsureContractDefaults();
    const KT_MicroContractValues c = KT_MicroGetContractSettings();
    reason.clear();
    const std::string r = plain::Lower(plain::Trim(regime));
    const std::string normalizedPair = INT_KT_NormalizePairText(pair);
    const KT_MicroGlobalCooldownFn globalCooldown = g_globalCooldown.load();

    if (normalizedPair.empty()) {
        reason = "missing_pair";
    } else if (!plain::Trim(whitelist).empty() && !INT_KT_PairInList(normalizedPair, whitelist)) {
        reason = "pair_not_whitelisted";
    } else if (positionOpen != 0) {
        reason = "one_position_open";
    } else if (globalCooldown != nullptr && globalCooldown() > 0) {
        reason = "global_cooldown_active";
    } else if (KT_MicroPairCooldownLeft(normalizedPair) > 0) {
        reason = "pair_cooldown_active";
    } else if (r == "bear") {
        reason = "regime_not_bull";
    } else if (holdHours > 0 && holdHours < c.minExpectedHoldHours) {
        reason = "hold_too_short";
    } else if (r == "neutral" &&
               (!(edgeAfterCostBps > 20 + c.edgeBufferBps) || candidateScore < 6 + c.candidateScoreMin)) {
        reason = "neutral_regime_without_trap_support";
    } else if (!(edgeAfterCostBps > c.edgeBufferBps)) {
        reason = "edge_below_fee_buffer";
    } else if (candidateScore < c.candidateScoreMin) {
        reason = "candidate_score_too_low";
    }
    return reason.empty() ? 1 : 0;
}

KT_MicroLocalNow KT_MicroNow() {
    return INT_Now();
}

void KT_MicroSetClock(KT_MicroClockFn fn) {
    g_clock.store(fn);
}

void KT_MicroSetGlobalCooldownSource(KT_MicroGlobalCooldownFn fn) {
    g_globalCooldown.store(fn);
}
