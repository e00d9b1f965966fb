// Micro-swing contract state: one record of settings and the console's session texts, guarded by g_lock. Readers
// take copies; nothing here blocks on anything but that lock.
#include "trading/intelligence/tiq_micro.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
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

// The stored readiness word stands in for the baseline report reader until the console engine reads the reports.
bool INT_StoredReadiness(std::string& status) {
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
    contract.pairCooldownHours = static_cast<int32_t>(settings.pairCooldownHours);
    contract.candidateScoreMin = settings.minCandidateScore;
    KT_MicroSetContractSettings(contract);
}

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
    KT_MicroSetBaselineReader(INT_StoredReadiness);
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

// 1 when the artifact now holds the document; 0, with a log line, when the path is blank, the document cannot be
// made or the file cannot be written. The file is swapped in whole, so a failed or interrupted write leaves any
// earlier artifact of that name as it was and never a part of the new one.
int32_t KT_MicroWriteRunArtifact(const std::string& path,
                                 const std::string& contractJson,
                                 const std::string& resultJson) {
    if (plain::Trim(path).empty()) {
        MCP_Log(kLogError, "KT_MicroWriteRunArtifact: no artifact path");
        return 0;
    }
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        MCP_Log(kLogError, "KT_MicroWriteRunArtifact: cannot create the artifact document for " + path);
        return 0;
    }
    TIQ_SetRaw(doc.get(), "contract", contractJson.empty() ? "{}" : contractJson);
    TIQ_SetRaw(doc.get(), "result", resultJson.empty() ? "{}" : resultJson);
    JsonDoc result = TIQ_ParseDoc(resultJson);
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
    if (UTL_AtomicWriteFileW(plain::Wide(path), TIQ_DocText(doc.get()) + "\r\n") != 1) {
        MCP_Log(kLogError, "KT_MicroWriteRunArtifact: cannot write " + path);
        return 0;
    }
    return 1;
}
