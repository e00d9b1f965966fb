// Micro-swing contract state: one record of settings and the console's session texts, guarded by g_lock. Readers
// take copies; nothing here blocks on anything but that lock.
#include "trading/intelligence/tiq_micro.h"

#include <mutex>

#include "core/plain_text.h"

namespace {

// Guards the six variables below. It is not recursive, and the strategy code can call
// INT_StoredReadiness back, so the functions here release it before they call a KT_Micro function.
std::mutex g_lock;
KT_MicroContractSettingsRec g_settings;
std::string g_whitelist;
std::string g_sessionId;
std::string g_timerId;
std::string g_liveWarning;
std::string g_readiness;

// The stored readiness word stands in for the baseline report reader until the console engine reads the reports.
bool INT_StoredReadiness(std::string& status) {
    // A blank word makes the reader report nothing, though status still receives the stored text
    // untrimmed.
    std::lock_guard<std::mutex> hold(g_lock);
    status = g_readiness;
    return !plain::Trim(status).empty();
}

}  // namespace

KT_MicroContractSettingsRec KT_MicroContractSettings() {
    KT_MicroContractSettingsRec rec;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        rec = g_settings;
    }
    // From here the strategy's own values replace seven members of the copy; only slippage, fee
    // and default notional come from the stored record.
    rec.profileVersion = KT_MicroCurrentProfileVersion();
    rec.strategyKey = KT_MicroCurrentStrategyKey();
    rec.promotionState = KT_MicroCurrentPromotionState();
    const KT_MicroContractValues contract = KT_MicroGetContractSettings();
    rec.edgeBufferBps = contract.edgeBufferBps;
    rec.minHoldHours = contract.minExpectedHoldHours;
    rec.pairCooldownHours = contract.pairCooldownHours;
    rec.minCandidateScore = contract.candidateScoreMin;
    return rec;
}

void KT_SetMicroContractSettings(const KT_MicroContractSettingsRec& settings) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_settings = settings;
    }
    KT_MicroSetCurrentProfileVersion(settings.profileVersion);
    KT_MicroSetCurrentStrategyKey(settings.strategyKey);
    KT_MicroSetCurrentPromotionState(settings.promotionState);
    KT_MicroContractValues contract;
    contract.edgeBufferBps = settings.edgeBufferBps;
    contract.minExpectedHoldHours = settings.minHoldHours;
    // The contract takes the cooldown in whole hours, so the fraction is dropped: 2.75 is passed
    // on as 2, and KT_MicroContractSettings reports the contract's value, not the 2.75 kept in
    // g_settings.
    contract.pairCooldownHours = static_cast<int32_t>(settings.pairCooldownHours);
    contract.candidateScoreMin = settings.minCandidateScore;
    KT_MicroSetContractSettings(contract);
}

// g_settings keeps its older promotion state, which does not show because KT_MicroContractSettings
// overwrites that member from the strategy.
void KT_SetPromotionState(const std::string& state) {
    KT_MicroSetCurrentPromotionState(state);
}

std::string KT_PairWhitelist() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_whitelist;
}

void KT_SetPairWhitelist(const std::string& pairs) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_whitelist = pairs;
}

std::string KT_SessionId() {
    std::lock_guard<std::mutex> hold(g_lock);
    return plain::Trim(g_sessionId);
}

std::string KT_ActiveTimerId() {
    std::lock_guard<std::mutex> hold(g_lock);
    return plain::Trim(g_timerId);
}

std::string KT_LiveWarningState() {
    std::lock_guard<std::mutex> hold(g_lock);
    return plain::Trim(g_liveWarning);
}

void KT_SetConsoleState(const std::string& sessionId, const std::string& timerId, const std::string& warning) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_sessionId = sessionId;
    g_timerId = timerId;
    g_liveWarning = warning;
}

void KT_SetBaselineReadiness(const std::string& word) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_readiness = word;
    }
    // Registered after the word is stored, so the first call of the reader already finds it.
    KT_MicroSetBaselineReader(INT_StoredReadiness);
}

// Brings pair spellings to one form: " btc-usd " and "BTC_USD" both become "BTC/USD". Inner spaces
// vanish without leaving a separator, so "btc usd" becomes "BTCUSD".
std::string INT_KT_NormalizePairText(const std::string& text) {
    std::string out;
    for (char c : plain::Upper(plain::Trim(text))) {
        if (c != ' ') {
            out.push_back(c == '-' || c == '_' ? '/' : c);
        }
    }
    return out;
}
