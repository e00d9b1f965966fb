// Micro-swing contract state: one record of settings and the console's session texts, guarded by g_lock. Readers
// take copies; nothing here blocks on anything but that lock.
#include "trading/intelligence/tiq_micro.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "config/file_utils.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "trading/intelligence/tiq_common.h"

namespace {

std::mutex g_lock;
KT_MicroContractSettingsRec g_settings;
std::string g_whitelist;
std::string g_sessionId;
std::string g_timerId;
std::string g_liveWarning;
std::string g_readiness;
std::atomic<uint32_t> g_artifactCounter{0};

const char* const kStages[] = {"paper_only", "paper_candidate", "shadow_live_candidate", "live_review_required",
                               "live_enabled"};

}  // namespace

KT_MicroContractSettingsRec KT_MicroContractSettings() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_settings;
}

void KT_SetMicroContractSettings(const KT_MicroContractSettingsRec& settings) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_settings = settings;
}

void KT_SetPromotionState(const std::string& state) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_settings.promotionState = state;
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
    std::lock_guard<std::mutex> hold(g_lock);
    g_readiness = word;
}

std::string INT_KT_NormalizePairText(const std::string& text) {
    std::string out;
    for (char c : plain::Upper(plain::Trim(text))) {
        if (c != ' ') {
            out.push_back(c == '-' || c == '_' ? '/' : c);
        }
    }
    return out;
}

int32_t KT_MicroContractVersion() {
    return 2;
}

std::string KT_MicroNormalizeProfileVersion(const std::string& text) {
    const std::string t = plain::Trim(text);
    return t.empty() ? "3" : t;
}

std::string KT_MicroNormalizeStrategyKey(const std::string& text) {
    std::string t = plain::Lower(plain::Trim(text));
    if (t.empty() || t == "pullback continuation") {
        return "kraken_micro_swing_v1";
    }
    std::replace(t.begin(), t.end(), ' ', '_');
    std::replace(t.begin(), t.end(), '-', '_');
    return t;
}

std::string KT_MicroNormalizePromotionState(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    for (const char* stage : kStages) {
        if (t == stage) {
            return t;
        }
    }
    return "paper_only";
}

void KT_MicroNormalizeGlobals() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_settings.profileVersion = KT_MicroNormalizeProfileVersion(g_settings.profileVersion);
    if (plain::Trim(g_settings.strategyKey).empty()) {
        g_settings.strategyKey = "kraken_micro_swing_v1";
    }
    g_settings.promotionState = KT_MicroNormalizePromotionState(g_settings.promotionState);
}

int32_t KT_MicroIsLiveEnabled(const std::string& text) {
    return KT_MicroNormalizePromotionState(text) == "live_enabled" ? 1 : 0;
}

std::string KT_PromotionReadiness() {
    std::lock_guard<std::mutex> hold(g_lock);
    const std::string word = plain::Trim(g_readiness);
    return word.empty() ? "<unavailable>" : word;
}

// A baseline report whose readiness word names the live stage raises the stage to "live_enabled".
std::string KT_MicroEffectivePromotionState() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::string state = KT_MicroNormalizePromotionState(g_settings.promotionState);
    if (state != "live_enabled" && KT_MicroIsLiveEnabled(g_readiness) == 1) {
        state = "live_enabled";
        g_settings.promotionState = state;
    }
    return state;
}

void KT_MicroEnsureContractDefaults() {
    std::lock_guard<std::mutex> hold(g_lock);
    KT_MicroContractSettingsRec& s = g_settings;
    s.edgeBufferBps = s.edgeBufferBps > 0 ? s.edgeBufferBps : 35;
    s.minHoldHours = s.minHoldHours > 0 ? s.minHoldHours : 12;
    s.pairCooldownHours = s.pairCooldownHours > 0 ? s.pairCooldownHours : 24;
    s.minCandidateScore = s.minCandidateScore > 0 ? s.minCandidateScore : 54;
}

double KT_MicroRoundTripCostBps() {
    const KT_MicroContractSettingsRec s = KT_MicroContractSettings();
    return 2 * s.slippageBps + 2 * s.feeBps;
}

double KT_MicroEdgeAfterCost(double expectedEdgeBps, double entry, double target) {
    double edge = expectedEdgeBps;
    if (edge <= 0 && entry > 0 && entry < target) {
        edge = 10000 * (target - entry) / entry;
    }
    return edge - KT_MicroRoundTripCostBps();
}

double KT_MicroFeeBudget(double notional) {
    KT_MicroEnsureContractDefaults();
    if (notional <= 0) {
        notional = KT_MicroContractSettings().defaultNotional;
    }
    if (notional <= 0) {
        notional = 5.0;
    }
    return KT_MicroRoundTripCostBps() / 10000 * notional;
}

double KT_MicroCandidateScore(double edgeAfterCostBps,
                              double holdHours,
                              double confidence,
                              const std::string& regime,
                              const std::string& setupType) {
    double score = edgeAfterCostBps + 0.2 * confidence;
    const std::string r = plain::Lower(plain::Trim(regime));
    if (r == "bull") {
        score += 18;
    } else if (r == "bear") {
        score -= 80;
    }
    if (TIQ_Contains(setupType, "pullback")) {
        score += 10;
    } else if (TIQ_Contains(setupType, "continuation")) {
        score += 6;
    }
    if (holdHours > 0) {
        const double minHold = KT_MicroContractSettings().minHoldHours;
        if (holdHours < minHold) {
            score -= 4 * (minHold - holdHours);
        } else if (holdHours > 32) {
            score -= 0.8 * (holdHours - 32);
        }
    }
    return score;
}

std::string KT_MicroRunArtifactPath(const std::string& mode) {
    const std::string folder = TIQ_ProgramFolder() + "PaperTrading\\Kraken\\Artifacts\\";
    UTL_MakeAllDirs(folder);
    std::string date = TIQ_LocalDate();
    std::string time = TIQ_LocalTime();
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    // The six digits keep two artifacts of the same second apart.
    const uint32_t n = (static_cast<uint32_t>(TIQ_LocalMsOfDay()) + g_artifactCounter.fetch_add(1) * 7919u) % 1000000u;
    std::string digits = std::to_string(n);
    digits.insert(0, 6 - digits.size(), '0');
    return folder + (plain::Trim(mode).empty() ? "paper" : plain::Trim(mode)) + "_" + date + "_" + time + "_run_" +
           digits + ".json";
}

void KT_MicroWriteRunArtifact(const std::string& path, const std::string& contractJson, const std::string& resultJson) {
    TiqDoc doc = TiqDoc::NewObject();
    if (!doc.ok() || path.empty()) {
        return;
    }
    TIQ_SetRaw(doc.get(), "contract", contractJson.empty() ? "{}" : contractJson);
    TIQ_SetRaw(doc.get(), "result", resultJson.empty() ? "{}" : resultJson);
    TiqDoc result = TiqDoc::Parse(resultJson);
    for (const char* key : {"request_id", "task_id", "scanner_top_pair", "scanner_top_rank", "scanner_top_score",
                            "scanner_selected_rank", "scanner_selected_score"}) {
        bool found = false;
        const std::string v = TIQ_NumText(result.get(), key, found);
        if (found && !v.empty()) {
            TIQ_SetStr(doc.get(), key, v);
        }
    }
    const int32_t nodeType = TIQ_Type(result.get(), "near_miss_candidates");
    if (nodeType == 2) {
        TIQ_SetRaw(doc.get(), "near_miss_candidates",
                   plain::Utf8(W_JSON_GetObjectAsString(result.get(), L"near_miss_candidates")));
    }
    UTL_WriteFileBytes(path, TIQ_DocText(doc.get()) + "\r\n");
}
