// One market scan. A run keeps its working state on its own stack and runs on the thread of a synchronous tool call
// or of a background scan job; several runs may be active at once and share only the scanner cache, the pool
// tables and the one-at-a-time worker fetch. The Kraken budget has a lock of its own, so pool workers never wait
// for the server's request lock that a synchronous scan holds while it waits for them.
#include "trading/intelligence/scanner_run.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/iq/iq_task_fields.h"
#include "ai/providers/ai_frame.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "trading/intelligence/scanner_market.h"
#include "trading/intelligence/scanner_pool.h"
#include "trading/intelligence/scanner_result.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/ti_text.h"

namespace {

// The working state of one run.
struct ScanRun {
    int32_t requestId = 0;
    int32_t slot = 0;
    // Empty for a synchronous scan, which turns Heartbeat, Status and Field into no-ops.
    std::string taskId;
    DEVU_ScanParams params{};
    std::vector<std::string> pairs;  // Kraken codes, at most kScannerMaxPairs
    // In order of arrival, which on the pool path depends on which worker ends first, until
    // DEVU_RankResults sorts it.
    std::vector<DEVU_PairMetrics> passing;
    // Pairs whose metrics were fetched, whether or not they passed the screen; successful + failed
    // is the number processed.
    int32_t successful = 0;
    int32_t failed = 0;
    // Filled by DEVU_CountRejection; the index order is that of kNames in INT_DEVU_Summary.
    int32_t rejected[6] = {};
    // Becomes "direct" when the whitelist itself supplies the pairs and "filtered" when it only
    // narrows the discovered ones.
    std::string whitelistMode = "market_universe";
    // Stays -1 when no whitelist was given; 0 means that a whitelist was given and matched
    // nothing.
    int32_t allowed = -1;

    int32_t PairCount() const { return static_cast<int32_t>(pairs.size()); }
    int32_t Passing() const { return static_cast<int32_t>(passing.size()); }
    void Heartbeat(const std::string& stage) const {
        if (!taskId.empty()) {
            DEVU_Heartbeat(taskId, requestId, stage);
        }
    }
    // Needs a background slot as well as a task id, unlike Heartbeat, which needs the task id
    // alone.
    void Status(const std::string& text) const {
        if (slot > 0 && !taskId.empty()) {
            IQAsync_UpdateStatus(kScannerToolName, taskId, "running", text, 0);
        }
    }
    void Field(const std::string& name, int32_t value) const {
        if (!taskId.empty()) {
            IQAsync_SetTaskField(taskId, name, std::to_string(value));
        }
    }
    // On true, reason holds the text that the caller passes on as the message of the cancelled
    // outcome.
    bool Cancelled(const std::string& stage, std::string& reason) const {
        return DEVU_CheckCancel(requestId, slot, taskId, stage, reason) != 0;
    }
    // A record dropped at the cap has still been counted as successful by the caller.
    void AddPassing(const DEVU_PairMetrics& record) {
        if (Passing() >= kScannerMaxPairs) {
            DEVU_Log(4,
                     "filteredResults buffer full at " + std::to_string(Passing()) + "; skipping additional matches");
            return;
        }
        passing.push_back(record);
    }
    // For a fetch that returned -2: the code carries no text, so the reason is read again from the
    // request, with a fixed sentence when none is recorded.
    std::string CancelReason() const {
        const std::string reason = DEVU_RequestCancelValue(requestId);
        return reason.empty() ? "Cancelled by user." : reason;
    }
};

// Writes the stage document and hands the code back, so that a caller can end the run in one
// return statement. The code is 1 for a cancelled run and -1 for a failed one.
int32_t INT_DEVU_Outcome(std::string& text,
                         int32_t code,
                         const std::string& status,
                         const std::string& message,
                         const std::string& stage,
                         int32_t pairs,
                         int32_t found) {
    text = DEVU_BuildStageJson(status, message, stage, pairs, found);
    return code;
}

std::string INT_DEVU_Member(int32_t doc, const wchar_t* name) {
    return HTP_WideToUtf8(W_JSON_GetValueAsString(doc, name));
}

// Nearest integer, halves to even (the default rounding mode), held inside the 32-bit range.
int32_t INT_DEVU_RoundEven(double v) {
    const double r = std::nearbyint(v);
    // The range is tested before the cast because casting a double that does not fit is undefined.
    // 2.5 gives 2, 3.5 gives 4 and 3e9 gives 2147483647.
    return r > 2147483647.0 ? 2147483647 : (r < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r));
}

// Step 6: the pairs to analyse. 0, or -1 when the universe could not be loaded.
int32_t INT_DEVU_PairUniverse(ScanRun& run, const std::string& whitelist) {
    const std::string list = plain::Trim(whitelist);
    if (!list.empty()) {
        for (const std::string& item : aitext::Split(list, ',')) {
            const std::string code = DEVU_DisplayToKrakenPair(plain::Trim(item));
            // One malformed item is skipped without giving up the rest of the list. Repeated items
            // are not merged, so a pair named twice is analysed twice.
            if (code.empty()) {
                continue;
            }
            if (run.PairCount() >= kScannerMaxPairs) {
                DEVU_Log(4, "Whitelist exceeds max pair capacity (" + std::to_string(kScannerMaxPairs) +
                                "); extra pairs ignored");
                break;
            }
            run.pairs.push_back(code);
        }
        // One usable item is enough to scan exactly the listed pairs, without asking Kraken for
        // its pair list. With none, control falls through to the discovered universe.
        if (!run.pairs.empty()) {
            run.whitelistMode = "direct";
            run.allowed = run.PairCount();
            DEVU_Log(2, "Using direct whitelist pair list with " + std::to_string(run.PairCount()) + " pair(s)");
            return 0;
        }
    }
    int32_t count = 0;
    // The different failure codes are merged into one, and the caller reports them all under the
    // stage fetch_pairs.
    if (DEVU_LoadKrakenUsdPairs(run.pairs, count, run.params.timeframe) != 0) {
        return -1;
    }
    if (list.empty()) {
        return 0;
    }
    // Every whitelist item was malformed: keep the discovered pairs whose display form the text still names.
    const std::string wanted = "," + plain::Upper(list) + ",";
    std::vector<std::string> kept;
    for (const std::string& code : run.pairs) {
        // The commas on both sides force a match of a whole item: ",ETH/USD," is not found in
        // ",WETH/USD,", although the bare pair text would be.
        if (wanted.find("," + plain::Upper(DEVU_KrakenToDisplayPair(code)) + ",") == std::string::npos) {
            continue;
        }
        if (static_cast<int32_t>(kept.size()) >= kScannerMaxPairs) {
            DEVU_Log(4, "allowedPairs buffer reached capacity; truncating whitelist-filtered set");
            break;
        }
        kept.push_back(code);
    }
    // May be empty. The run then analyses nothing and ends with the no-results document, not with
    // an error.
    run.pairs = kept;
    run.allowed = run.PairCount();
    run.whitelistMode = "filtered";
    DEVU_Log(2, "Whitelist filtered to " + std::to_string(run.PairCount()) + " pairs");
    return 0;
}

// A record the sequential path fetched: counted, screened, scored and kept when it passes.
void INT_DEVU_TakeRecord(ScanRun& run, DEVU_PairMetrics& record) {
    int32_t code = 0;
    // Counted before the screen, because a pair that is screened out was still fetched
    // successfully; only fetch errors belong in failed.
    ++run.successful;
    // Screens and scores on this thread; on the pool path the worker has already done both before
    // its record is collected.
    if (DEVU_PassesScreen(record, run.params, code) != 0) {
        record.score = DEVU_ScorePair(record, run.params);
        run.AddPassing(record);
    } else {
        DEVU_CountRejection(code, run.rejected);
    }
}

// Starts the worker's thread, or runs it here when no thread can be started.
void INT_DEVU_LaunchWorker(int32_t job, int32_t worker) {
    // The job number travels inside the pointer value, so no memory has to outlive this call. The
    // flag makes kScannerThreadStack the reserved stack size; without it the value would be the
    // initially committed size.
    const HANDLE thread =
        CreateThread(nullptr, kScannerThreadStack, DEVU_WorkerThread(worker),
                     reinterpret_cast<LPVOID>(static_cast<INT_PTR>(job)), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        DEVU_Log(4, "Worker thread launch failed for slot " + std::to_string(worker) + "; running inline");
        // The pair is already assigned, so the inline run stores its result in the same slot and
        // the collecting loop sees no difference. Dispatching stands still until this fetch
        // returns.
        DEVU_WorkerRun(job, worker);
        return;
    }
    // Closing the handle does not stop the thread. Its end is learned from the done flag of the
    // slot, not by waiting on the thread.
    CloseHandle(thread);
}

// Step 9. 0 all pairs done, 1 cancelled (text set).
int32_t INT_DEVU_PoolPass(ScanRun& run, int32_t job, std::string& text) {
    const int32_t pairCount = run.PairCount();
    // Never more workers than pairs: 3 pairs use at most 3. The result must also stay within
    // kScannerPoolWorkersPerJob, which sizes busy and the slots of a job.
    const int32_t workers = std::min(pairCount, std::min(kScannerWorkerHint, kScannerRuntimeCap));
    // Has to precede the first dispatch, since a worker copies these values when it takes its
    // pair.
    DEVU_PoolSetJob(job, run.params, run.params.timeframe, run.requestId, run.slot, run.taskId);
    DEVU_Log(2, "worker_pool_enabled task_id=" + run.taskId + ", job_slot=" + std::to_string(job) +
                    ", workers=" + std::to_string(workers) + ", pairs=" + std::to_string(pairCount) +
                    ", runtime_cap=" + std::to_string(kScannerRuntimeCap));
    if (!run.taskId.empty()) {
        IQAsync_SetTaskField(run.taskId, "worker_pool_enabled", "1");
        run.Heartbeat("worker_pool_enabled");
    }
    // The dispatcher's own record of slots in use, indexed from 1. It is set on dispatch and
    // cleared on collection, so a slot whose result is still waiting is not assigned again.
    bool busy[kScannerPoolWorkersPerJob + 1] = {};
    // Number of the next pair to hand out, counted from 1; pairCount + 1 means that all have been
    // dispatched.
    int32_t next = 1;
    int32_t active = 0;
    for (;;) {
        std::string reason;
        // Checked on every round, so a cancel is noticed while fetches are still running.
        // Releasing the job makes their late results void, and the run need not wait for them.
        if (run.Cancelled("worker_pool_tick", reason)) {
            DEVU_PoolReleaseJob(job);
            return INT_DEVU_Outcome(text, 1, "cancelled", reason, "worker_pool_tick", pairCount, run.Passing());
        }
        // Fills every free slot in each round instead of working in batches. With 4 workers, pairs
        // 1 to 4 start first, and if worker 2 ends first it gets pair 5 while the others go on.
        for (int32_t w = 1; w <= workers && next <= pairCount; ++w) {
            if (busy[w]) {
                continue;
            }
            const std::string& pair = run.pairs[next - 1];
            // The assignment must be in place before the launch. A thread that found none would
            // return without storing anything, and this loop would wait for it without end.
            DEVU_PoolAssignPair(job, w, next, pair);
            run.Heartbeat("dispatch_pair_" + std::to_string(next));
            DEVU_Log(2, "Dispatch worker[" + std::to_string(w) + "] pair#" + std::to_string(next) + "=" + pair);
            run.Status("Dispatching " + pair + " (" + std::to_string(next) + "/" + std::to_string(pairCount) + ")");
            busy[w] = true;
            ++active;
            ++next;
            INT_DEVU_LaunchWorker(job, w);
        }
        bool collected = false;
        for (int32_t w = 1; w <= workers; ++w) {
            int32_t status = 0;
            int32_t code = 0;
            int32_t number = 0;
            std::string pair;
            DEVU_PairMetrics record{};
            // A result of 0 from the collection means that the worker is still fetching; it is
            // asked again in the next round.
            if (!busy[w] || DEVU_PoolCollectResult(job, w, status, code, number, pair, record) == 0) {
                continue;
            }
            collected = true;
            busy[w] = false;
            active = std::max(0, active - 1);
            if (status == 0) {
                ++run.successful;
                run.AddPassing(record);
            } else if (status == 1) {
                ++run.successful;
                DEVU_CountRejection(code, run.rejected);
            } else if (status == -2) {
                // A cancelled fetch ends the whole scan, not just this pair. Results still waiting
                // in other slots are discarded with the release.
                const std::string why = run.CancelReason();
                DEVU_PoolReleaseJob(job);
                return INT_DEVU_Outcome(text, 1, "cancelled", why, "pair_metrics_" + pair, pairCount, run.Passing());
            } else {
                // A failed pair is only counted; the scan goes on with the others.
                ++run.failed;
                DEVU_Log(4, "Worker metric fetch failed for " + pair + " (pair#" + std::to_string(number) +
                                ", rc=" + std::to_string(status) + ")");
            }
            const int32_t processed = run.successful + run.failed;
            // Pairs not yet dispatched: of 20 pairs with 6 processed and 4 active, 10 are waiting.
            // Used for the log only.
            const int32_t queue = std::max(0, pairCount - processed - active);
            DEVU_Log(2, "Worker completion pair=" + pair + ", status=" + std::to_string(status) +
                            ", success=" + std::to_string(run.successful) + ", failed=" + std::to_string(run.failed) +
                            ", filtered=" + std::to_string(run.Passing()) + ", active=" + std::to_string(active) +
                            ", queue_depth=" + std::to_string(queue));
            run.Heartbeat("worker_complete_" + std::to_string(processed));
            run.Status("Scanned " + std::to_string(processed) + "/" + std::to_string(pairCount) + " pairs");
        }
        // Both conditions are needed: active is also 0 when the last busy workers were collected
        // while pairs remain, and next passes pairCount while the last fetches are still running.
        if (active == 0 && next > pairCount) {
            DEVU_PoolReleaseJob(job);
            return 0;
        }
        // Sleeps only after a round without results, so that a freed worker gets its next pair at
        // once; the 10 ms keep the polling from using a full core.
        if (!collected) {
            Sleep(10);
        }
    }
}

// Step 10. 0 all pairs done, 1 cancelled (text set).
int32_t INT_DEVU_SequentialPass(ScanRun& run, std::string& text) {
    const int32_t pairCount = run.PairCount();
    DEVU_Log(2, "Sequential pair analysis path active");
    if (!run.taskId.empty()) {
        IQAsync_SetTaskField(run.taskId, "worker_pool_enabled", "0");
    }
    for (int32_t i = 1; i <= pairCount; ++i) {
        const std::string& pair = run.pairs[i - 1];
        const std::string at = std::to_string(i);
        std::string reason;
        // Between pairs is where this path looks for a cancel itself; during a fetch it relies on
        // the -2 of DEVU_FetchPairMetrics.
        if (run.Cancelled("before_pair_" + at, reason)) {
            return INT_DEVU_Outcome(text, 1, "cancelled", reason, "before_pair_" + at, pairCount, run.Passing());
        }
        run.Heartbeat("fetch_pair_" + at);
        // Progress is posted for the first, the last and every fifth pair: with 12 pairs that is
        // 1, 5, 10 and 12. The heartbeat above goes out for each pair.
        if (i == 1 || i == pairCount || i % 5 == 0) {
            DEVU_Log(2, "Progress " + at + "/" + std::to_string(pairCount) + " pair=" + pair +
                            ", filtered=" + std::to_string(run.Passing()));
            run.Status("Scanning " + pair + " (" + at + "/" + std::to_string(pairCount) + ")");
        }
        DEVU_PairMetrics record{};
        // This variant reads and fills the shared metrics cache, which the fetch used by the pool
        // workers does not.
        const int32_t rc =
            DEVU_FetchPairMetrics(pair, record, run.params.timeframe, run.requestId, run.slot, run.taskId);
        if (rc == 0) {
            INT_DEVU_TakeRecord(run, record);
        } else if (rc == -2) {
            return INT_DEVU_Outcome(text, 1, "cancelled", run.CancelReason(), "pair_metrics_" + pair, pairCount,
                                    run.Passing());
        } else {
            ++run.failed;
            DEVU_Log(4, "Metric fetch failed for " + pair + " (rc=" + std::to_string(rc) + ")");
        }
    }
    return 0;
}

// Reports the final counters, as one log line and, for a background task, also as separate task
// fields. It runs after either pass, but not for a cancelled run.
void INT_DEVU_Summary(const ScanRun& run) {
    // The position of each name must match the index that DEVU_CountRejection uses; reordering one
    // side alone would put counts under the wrong reason.
    static const char* const kNames[6] = {"rejected_volume", "rejected_spread",   "rejected_volatility",
                                          "rejected_rsi",    "rejected_trending", "rejected_stablecoin"};
    std::string line = "screening_summary task_id=" + run.taskId + ", success=" + std::to_string(run.successful) +
                       ", failed=" + std::to_string(run.failed) + ", filtered=" + std::to_string(run.Passing());
    for (int32_t i = 0; i < 6; ++i) {
        line += std::string(", ") + kNames[i] + "=" + std::to_string(run.rejected[i]);
    }
    DEVU_Log(2, line);
    if (run.taskId.empty()) {
        return;
    }
    run.Field("successful_pairs", run.successful);
    run.Field("failed_pairs", run.failed);
    run.Field("filtered_pairs", run.Passing());
    for (int32_t i = 0; i < 6; ++i) {
        run.Field(kNames[i], run.rejected[i]);
    }
    run.Heartbeat("screening_summary");
}

}  // namespace

// Starts from the defaults and overrides them with what the JSON holds. Only text that is not JSON
// gives -1; values out of range are replaced or clamped without an error. On -1 params holds the
// defaults.
int32_t DEVU_ReadScanParams(const std::string& paramsJson, DEVU_ScanParams& params) {
    DEVU_DefaultParams(params);
    // Blank input counts as an empty object, so a call without parameters runs a scan with default
    // settings.
    const std::string text = plain::Trim(paramsJson).empty() ? std::string("{}") : paramsJson;
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(text)));
    if (!doc) {
        return -1;
    }
    auto number = [&doc](const wchar_t* name) { return INT_TI_LeadingNumber(INT_DEVU_Member(doc.get(), name)); };
    const double minVolume = number(L"min_volume_24h");
    // 0 stands for "not given", so a minimum volume of 0 cannot be requested; it becomes 1000000.
    // The spread limit below treats 0 the same way and becomes 0.5.
    params.min_volume_24h = minVolume == 0 ? 1000000 : minVolume;
    const double maxSpread = number(L"max_spread_pct");
    params.max_spread_pct = maxSpread == 0 ? 0.5 : maxSpread;
    const int32_t topN = INT_DEVU_RoundEven(number(L"top_n"));
    // 0 or a negative number gives 10, and 250 is held at 100, the most pairs a run can have.
    params.top_n = topN <= 0 ? 10 : std::min(topN, kScannerMaxPairs);
    // There is no fallback for these two: whatever number is read replaces the value set by
    // DEVU_DefaultParams.
    params.rsi_filter = INT_DEVU_RoundEven(number(L"rsi_filter"));
    params.trending_only = INT_DEVU_RoundEven(number(L"trending_only"));
    const std::string sortBy = INT_DEVU_Member(doc.get(), L"sort_by");
    if (!sortBy.empty()) {
        DEVU_CopyText(params.sort_by, sizeof(params.sort_by), sortBy.substr(0, 15));
    }
    const std::string timeframe = INT_DEVU_Member(doc.get(), L"timeframe").substr(0, 7);
    if (!timeframe.empty()) {
        // A timeframe outside these four, such as "15m", becomes "1d"; an absent one leaves the
        // default in place.
        const bool known = timeframe == "1h" || timeframe == "4h" || timeframe == "1d" || timeframe == "1w";
        DEVU_CopyText(params.timeframe, sizeof(params.timeframe), known ? timeframe : "1d");
    }
    const std::string useCache = plain::Trim(INT_DEVU_Member(doc.get(), L"use_cache"));
    // Tested as text first, so that a missing member keeps the default and is not mistaken for a
    // request to turn the cache off.
    if (!useCache.empty()) {
        params.use_cache = INT_DEVU_RoundEven(INT_TI_LeadingNumber(useCache));
        if (params.use_cache == 0) {
            // Turning the cache off also empties it. The cache belongs to the whole process, so
            // other running scans lose their entries too.
            DEVU_CacheReset();
        }
    }
    return 0;
}

// Runs a scan from parameters to document: read the parameters, choose the pairs, analyse them in
// the pool or one by one, then rank and build. Returns 0 for a completed scan, even one without
// matches, 1 when cancelled and -1 when failed; resultText is filled in each of these cases.
int32_t DEVU_RunScan(const std::string& whitelist,
                     const std::string& paramsJson,
                     std::string& resultText,
                     int32_t requestId,
                     int32_t asyncSlot,
                     const std::string& taskId) {
    resultText.clear();
    DEVU_RuntimeStartup();
    ScanRun run;
    run.requestId = requestId;
    run.slot = asyncSlot;
    run.taskId = taskId;
    if (DEVU_ReadScanParams(paramsJson, run.params) != 0) {
        return INT_DEVU_Outcome(resultText, -1, "failed", "Scanner parameters are not valid JSON.", "parse_params", -1,
                                -1);
    }
    DEVU_Log(2, "Starting scan - timeframe=" + std::string(run.params.timeframe) +
                    ", top_n=" + std::to_string(run.params.top_n) + ", requestId=" + std::to_string(requestId) +
                    ", asyncSlot=" + std::to_string(asyncSlot));
    if (!taskId.empty()) {
        run.Heartbeat("task_start");
        DEVU_Log(2, "task_start task_id=" + taskId + ", requestId=" + std::to_string(requestId));
    }
    std::string reason;
    // Checked before the pair list is loaded, so that a request already cancelled does not cause
    // that work.
    if (run.Cancelled("scan_start", reason)) {
        return INT_DEVU_Outcome(resultText, 1, "cancelled", reason, "scan_start", 0, 0);
    }
    if (INT_DEVU_PairUniverse(run, whitelist) != 0) {
        return INT_DEVU_Outcome(resultText, -1, "failed", "Failed to fetch asset pairs from Kraken.", "fetch_pairs", 0,
                                0);
    }
    const int32_t pairCount = run.PairCount();
    DEVU_Log(2,
             "pairCount=" + std::to_string(pairCount) + ", parallel_worker_hint=" + std::to_string(kScannerWorkerHint));
    run.Field("planned_pairs", pairCount);
    run.Field("runtime_cap", kScannerRuntimeCap);
    run.Heartbeat("pair_analysis_enter");
    int32_t job = 0;
    // A pool job is claimed only for two or more pairs; a single pair gains nothing from worker
    // threads and leaves the slot to other scans.
    if (pairCount > 1) {
        job = DEVU_PoolClaimJob();
        if (job == 0) {
            DEVU_Log(4, "Worker pool slot unavailable; falling back to sequential scan");
        }
    }
    // INT_DEVU_PoolPass releases the job on each of its return paths, so it must not be released
    // again here: another scan may have claimed the number by then.
    const int32_t rc = job != 0 ? INT_DEVU_PoolPass(run, job, resultText) : INT_DEVU_SequentialPass(run, resultText);
    if (rc != 0) {
        return rc;
    }
    INT_DEVU_Summary(run);
    // Tells a scan in which no fetch worked from one whose pairs were all screened out. A single
    // successful fetch is enough to go on, and the second case ends in the no-results document.
    if (pairCount > 0 && run.successful == 0 && run.failed > 0) {
        return INT_DEVU_Outcome(resultText, -1, "failed",
                                "All pair analyses failed before a valid result could be produced.",
                                "pair_analysis_exhausted", pairCount, 0);
    }
    int32_t count = 0;
    if (run.Passing() > 0) {
        // The whole list is ranked before the cut, otherwise the first arrivals would be kept
        // instead of the best. With 37 passing pairs and top_n 10, count is 10.
        DEVU_RankResults(run.passing.data(), run.Passing());
        count = std::min(run.Passing(), run.params.top_n);
        run.Heartbeat("build_output");
        if (DEVU_BuildScanResultJson(run.passing.data(), count, resultText) != 0) {
            return INT_DEVU_Outcome(resultText, -1, "failed", "Failed to build scanner output payload.", "build_output",
                                    pairCount, count);
        }
    } else {
        // No match is a normal end with return value 0; the rejection counters and the whitelist
        // mode in the document tell the caller why nothing was left.
        resultText = DEVU_BuildNoResultsJson(pairCount, 0, run.successful, run.failed, run.allowed, run.whitelistMode,
                                             run.rejected);
    }
    DEVU_Log(2, "Scan complete, returned " + std::to_string(count) + " opportunities");
    run.Heartbeat("scan_complete");
    return 0;
}
