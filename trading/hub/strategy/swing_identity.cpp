// The micro-swing strategy's identity and its paper-first promotion ladder. The current profile identity is three
// texts written by the engine (profile load, form state) and raised by the effective-stage rule; each text is read
// and replaced whole under g_identityLock, never as a group. Nothing here reads or writes files.
#include "trading/hub/strategy/swing_identity.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/plain_text.h"

namespace {

constexpr char kDefaultProfileVersion[] = "3";
constexpr char kDefaultStrategyKey[] = "kraken_micro_swing_v1";
constexpr char kLiveEnabled[] = "live_enabled";
constexpr char kPaperOnly[] = "paper_only";
constexpr char kUnavailable[] = "<unavailable>";

// Ladder order; only the last one permits live execution.
const char* const kStages[] = {"paper_only", "paper_candidate", "shadow_live_candidate", "live_review_required",
                               "live_enabled"};

// The current profile identity; empty until the engine sets it. g_identityLock guards all three.
std::mutex g_identityLock;
std::string g_profileVersion;
std::string g_strategyKey;
std::string g_promotionState;

std::atomic<KT_MicroBaselineStatusFn> g_baselineReader{nullptr};

std::string INT_Read(const std::string& text) {
    std::lock_guard<std::mutex> hold(g_identityLock);
    return text;
}

void INT_Write(std::string& text, const std::string& value) {
    std::lock_guard<std::mutex> hold(g_identityLock);
    text = value;
}

}  // namespace

int32_t KT_MicroContractVersion() {
    return 2;
}

std::string KT_MicroDefaultProfileVersion() {
    return kDefaultProfileVersion;
}

std::string KT_MicroStrategyKey() {
    return kDefaultStrategyKey;
}

std::string KT_MicroNormalizeProfileVersion(const std::string& text) {
    const std::string t = plain::Trim(text);
    return t.empty() ? kDefaultProfileVersion : t;
}

// The legacy preset name "pullback continuation" is the built-in strategy under its old label.
std::string KT_MicroNormalizeStrategyKey(const std::string& text) {
    std::string t = plain::Lower(plain::Trim(text));
    if (t.empty() || t == "pullback continuation") {
        return kDefaultStrategyKey;
    }
    std::replace(t.begin(), t.end(), ' ', '_');
    std::replace(t.begin(), t.end(), '-', '_');
    return t;
}

// Any text that is not one of the five stage words keeps the strategy on paper.
std::string KT_MicroNormalizePromotionState(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    for (const char* stage : kStages) {
        if (t == stage) {
            return t;
        }
    }
    return kPaperOnly;
}

std::string KT_MicroCurrentProfileVersion() {
    return INT_Read(g_profileVersion);
}

std::string KT_MicroCurrentStrategyKey() {
    return INT_Read(g_strategyKey);
}

std::string KT_MicroCurrentPromotionState() {
    return INT_Read(g_promotionState);
}

void KT_MicroSetCurrentProfileVersion(const std::string& text) {
    INT_Write(g_profileVersion, text);
}

void KT_MicroSetCurrentStrategyKey(const std::string& text) {
    INT_Write(g_strategyKey, text);
}

void KT_MicroSetCurrentPromotionState(const std::string& text) {
    INT_Write(g_promotionState, text);
}

// The strategy key is only defaulted: a key the user typed stays as typed until a profile load normalises it.
void KT_MicroNormalizeGlobals() {
    const std::string version = KT_MicroCurrentProfileVersion();
    KT_MicroSetCurrentProfileVersion(KT_MicroNormalizeProfileVersion(version));
    if (plain::Trim(KT_MicroCurrentStrategyKey()).empty()) {
        KT_MicroSetCurrentStrategyKey(kDefaultStrategyKey);
    }
    KT_MicroSetCurrentPromotionState(KT_MicroNormalizePromotionState(KT_MicroCurrentPromotionState()));
}

int32_t KT_MicroIsLiveEnabled(const std::string& stage) {
    return KT_MicroNormalizePromotionState(stage) == kLiveEnabled ? 1 : 0;
}

// Baseline reports are written by an outside evaluation with its own vocabulary. Only the exact words below grant
// live execution: a word that merely contains one of them ("approval pending", "requirements not met", "not
// passed") must never open the gate, so every other word denies.
int32_t KT_MicroReadinessAllowsLive(const std::string& word) {
    const std::string w = plain::Lower(plain::Trim(word));
    static const char* const kGrant[] = {"live_enabled", "ready",    "ready_for_live", "pass",
                                         "passed",       "approved", "graduated",      "graduation_requirements_met"};
    for (const char* grant : kGrant) {
        if (w == grant) {
            return 1;
        }
    }
    return 0;
}

std::string KT_PromotionReadiness() {
    const KT_MicroBaselineStatusFn reader = g_baselineReader.load();
    std::string status;
    if (reader == nullptr || !reader(status)) {
        return kUnavailable;
    }
    status = plain::Trim(status);
    return status.empty() ? kUnavailable : status;
}

// A baseline report that grants live execution raises the current stage for the rest of the run; only a later
// profile or form state from the engine lowers it again.
std::string KT_MicroEffectivePromotionState() {
    const std::string stage = KT_MicroNormalizePromotionState(KT_MicroCurrentPromotionState());
    if (stage == kLiveEnabled) {
        return stage;
    }
    if (KT_MicroReadinessAllowsLive(KT_PromotionReadiness()) == 1) {
        KT_MicroSetCurrentPromotionState(kLiveEnabled);
        return kLiveEnabled;
    }
    return stage;
}

void KT_MicroSetBaselineReader(KT_MicroBaselineStatusFn fn) {
    g_baselineReader.store(fn);
}
