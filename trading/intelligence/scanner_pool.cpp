// Market scanner worker pool. The tables are allocated on first use and live for the process; g_PoolLock guards
// both and is held for the length of one table operation only (never across a fetch). A worker slot is written by
// the dispatcher while it is free or done and by its worker while it is running; the ticket of each assignment
// keeps a late worker of a released job out of the slot's next assignment.
#include "trading/intelligence/scanner_pool.h"

#include <objbase.h>

#include <array>
#include <mutex>

#include "core/plain_text.h"
#include "trading/intelligence/scanner_runtime.h"

namespace {

// One worker slot and its life: free, then running (assigned = 1, running = 1), then done
// (assigned = 1, running = 0, done = 1), and free again once the dispatcher has collected it.
// DEVU_PoolAssignPair, DEVU_PoolStoreResult and DEVU_PoolCollectResult make these three moves,
// each inside one hold of g_PoolLock.
struct PoolWorker {
    int32_t assigned = 0;
    int32_t running = 0;
    int32_t done = 0;
    int32_t status = 0;  // 0 passed and scored, 1 screened out, -1 fetch failed, -2 cancelled
    // Rejection code from DEVU_PassesScreen; it counts only with status 1 and is 0 with any other
    // status.
    int32_t code = 0;
    int32_t pairNumber = 0;
    char pair[32] = {};
    DEVU_PairMetrics result{};
    // 0 until the first assignment. Clearing the slot keeps the last value.
    uint32_t ticket = 0;
};

std::mutex g_PoolLock;  // guards g_Jobs, g_Workers, g_NextTicket
// Jobs are numbered from 1, so entry 0 of both tables stays unused: 21 job entries, and 20 x 4 + 1
// = 81 worker entries.
std::array<DEVU_PoolJob, kScannerPoolJobs + 1> g_Jobs{};
std::array<PoolWorker, kScannerPoolJobs * kScannerPoolWorkersPerJob + 1> g_Workers{};
// Last ticket handed out. One counter serves all jobs, so a ticket comes back only after the
// 32-bit range has wrapped.
uint32_t g_NextTicket = 0;

// Checks the number only, not whether the job is claimed; callers that need a claimed job test
// in_use as well.
bool INT_DEVU_ValidJob(int32_t job) {
    return job >= 1 && job <= kScannerPoolJobs;
}

// Caller holds g_PoolLock. Null outside the table.
PoolWorker* INT_DEVU_WorkerAt(int32_t job, int32_t worker) {
    // The worker number has to be checked before the index is computed: worker 5 of job 1 would
    // give index 5, which is the slot of worker 1 of job 2.
    if (!INT_DEVU_ValidJob(job) || worker < 1 || worker > kScannerPoolWorkersPerJob) {
        return nullptr;
    }
    return &g_Workers[DEVU_WorkerIndex(job, worker)];
}

// Caller holds g_PoolLock; the ticket survives so that an old assignment never matches a new one.
void INT_DEVU_ClearWorkers(int32_t job) {
    for (int32_t w = 1; w <= kScannerPoolWorkersPerJob; ++w) {
        PoolWorker& slot = g_Workers[DEVU_WorkerIndex(job, w)];
        const uint32_t ticket = slot.ticket;
        slot = PoolWorker{};
        slot.ticket = ticket;
    }
}

// Turns the outcome of a fetch into a slot status. The screen runs only on a complete record, and
// score is written only when 0 is returned, so the caller must not use it otherwise.
int32_t INT_DEVU_StatusOf(int32_t rc,
                          const DEVU_PairMetrics& record,
                          const DEVU_ScanParams& params,
                          int32_t& code,
                          double& score) {
    code = 0;
    // Cancellation is kept apart from other failures because the dispatcher ends the whole scan on
    // -2, while -1 costs it just one pair.
    if (rc == -2) {
        return -2;
    }
    if (rc != 0) {
        return -1;
    }
    if (DEVU_PassesScreen(record, params, code) == 0) {
        return 1;
    }
    score = DEVU_ScorePair(record, params);
    return 0;
}

// A thread procedure receives a single pointer, which already carries the job number, so the
// worker number is built in as a template argument.
template <int32_t Worker>
DWORD WINAPI INT_DEVU_WorkerProc(LPVOID arg) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DEVU_WorkerRun(static_cast<int32_t>(reinterpret_cast<INT_PTR>(arg)), Worker);
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize on the same
    // thread; a failed one must have none.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

}  // namespace

// Job 1 has indexes 1..4, job 2 has 5..8 and job 20 has 77..80. The 4 is written out, so a change
// of kScannerPoolWorkersPerJob must change this formula too.
int32_t DEVU_WorkerIndex(int32_t job, int32_t worker) {
    return 4 * job + worker - 4;
}

// The tables are static storage; initialisation only clears the worker slots. Kept for the pool's protocol.
void DEVU_PoolInit() {
    // DEVU_PoolClaimJob comes through here on every claim; without the once flag a second scan
    // would wipe the slots of a running one.
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard<std::mutex> hold(g_PoolLock);
        for (int32_t job = 1; job <= kScannerPoolJobs; ++job) {
            INT_DEVU_ClearWorkers(job);
        }
    });
}

// Takes the lowest free job number. Whoever gets a number above 0 must hand it back with
// DEVU_PoolReleaseJob, or that slot stays taken for the life of the process.
int32_t DEVU_PoolClaimJob() {
    DEVU_PoolInit();
    std::lock_guard<std::mutex> hold(g_PoolLock);
    for (int32_t job = 1; job <= kScannerPoolJobs; ++job) {
        if (g_Jobs[job].in_use == 0) {
            g_Jobs[job] = DEVU_PoolJob{};
            g_Jobs[job].in_use = 1;
            INT_DEVU_ClearWorkers(job);
            return job;
        }
    }
    return 0;
}

// Must run between the claim and the first assignment, because a worker copies the job data when
// it starts. A job that is not claimed is left alone.
void DEVU_PoolSetJob(int32_t job,
                     const DEVU_ScanParams& params,
                     const std::string& timeframe,
                     int32_t requestId,
                     int32_t asyncSlot,
                     const std::string& taskId) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    if (!INT_DEVU_ValidJob(job) || g_Jobs[job].in_use == 0) {
        return;
    }
    DEVU_PoolJob& j = g_Jobs[job];
    j.params = params;
    DEVU_CopyText(j.timeframe, sizeof(j.timeframe), timeframe);
    j.request_id = requestId;
    j.async_slot = asyncSlot;
    DEVU_CopyText(j.task_id, sizeof(j.task_id), taskId);
}

// Also withdraws the assignments. Threads still fetching are not stopped; they find assigned = 0
// when they report, and their result is dropped.
void DEVU_PoolReleaseJob(int32_t job) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    if (!INT_DEVU_ValidJob(job)) {
        return;
    }
    g_Jobs[job] = DEVU_PoolJob{};
    INT_DEVU_ClearWorkers(job);
}

// Overwrites the slot whatever its state, so the dispatcher may call it only for a worker whose
// last result it has collected. It has to come before the thread starts.
void DEVU_PoolAssignPair(int32_t job, int32_t worker, int32_t pairNumber, const std::string& pair) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    PoolWorker* w = INT_DEVU_WorkerAt(job, worker);
    if (w == nullptr) {
        return;
    }
    // Ticket 0 is skipped: after 4294967295 the first increment gives 0 and the second gives 1.
    const uint32_t ticket = ++g_NextTicket == 0 ? ++g_NextTicket : g_NextTicket;
    *w = PoolWorker{};
    w->assigned = 1;
    w->running = 1;
    w->pairNumber = pairNumber;
    DEVU_CopyText(w->pair, sizeof(w->pair), pair);
    w->ticket = ticket;
}

int32_t DEVU_PoolTakeAssignment(int32_t job,
                                int32_t worker,
                                DEVU_PoolJob& jobCopy,
                                std::string& pair,
                                int32_t& pairNumber,
                                uint32_t& ticket) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    const PoolWorker* w = INT_DEVU_WorkerAt(job, worker);
    // The null test comes first because it also proves that job is a valid index for g_Jobs.
    if (w == nullptr || g_Jobs[job].in_use == 0 || w->assigned == 0 || plain::Trim(w->pair).empty()) {
        return 0;
    }
    // The worker keeps its own copy, so a release or a new claim of the job during the fetch
    // cannot change its parameters.
    jobCopy = g_Jobs[job];
    pair = plain::Trim(w->pair);
    pairNumber = w->pairNumber;
    ticket = w->ticket;
    return 1;
}

int32_t DEVU_PoolStoreResult(int32_t job,
                             int32_t worker,
                             int32_t status,
                             int32_t code,
                             const DEVU_PairMetrics& record,
                             uint32_t ticket) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    PoolWorker* w = INT_DEVU_WorkerAt(job, worker);
    // assigned is 0 after a release or a collection, running is 0 after an earlier store, and the
    // ticket differs after a new assignment. Each of these means the report is no longer wanted.
    if (w == nullptr || w->assigned == 0 || w->running == 0 || w->ticket != ticket) {
        return 0;
    }
    w->result = record;
    w->status = status;
    w->code = code;
    w->running = 0;
    w->done = 1;
    return 1;
}

int32_t DEVU_PoolCollectResult(int32_t job,
                               int32_t worker,
                               int32_t& status,
                               int32_t& code,
                               int32_t& pairNumber,
                               std::string& pair,
                               DEVU_PairMetrics& record) {
    std::lock_guard<std::mutex> hold(g_PoolLock);
    PoolWorker* w = INT_DEVU_WorkerAt(job, worker);
    if (w == nullptr || w->done == 0) {
        return 0;
    }
    status = w->status;
    code = w->code;
    pairNumber = w->pairNumber;
    pair = plain::Trim(w->pair);
    record = w->result;
    const uint32_t ticket = w->ticket;
    *w = PoolWorker{};
    w->ticket = ticket;
    return 1;
}

// Always leaves the slot done (unless the assignment was withdrawn meanwhile), whatever the fetch does.
int32_t DEVU_WorkerRun(int32_t job, int32_t worker) {
    DEVU_PoolJob copy{};
    std::string pair;
    int32_t number = 0;
    uint32_t ticket = 0;
    // The job may have been released between the launch and this point; then there is nothing to
    // report.
    if (DEVU_PoolTakeAssignment(job, worker, copy, pair, number, ticket) == 0) {
        return 0;
    }
    const std::string tag = "Worker[" + std::to_string(job) + ":" + std::to_string(worker) + "]";
    DEVU_Log(2, tag + " start pair#" + std::to_string(number) + "=" + pair);
    DEVU_PairMetrics record{};
    DEVU_InitPairMetrics(record, pair);
    // An exception leaving a thread procedure would end the process, and a slot that never became
    // done would keep the dispatcher waiting.
    try {
        const int32_t rc =
            DEVU_FetchPairMetricsWorker(pair, record, copy.timeframe, copy.request_id, copy.async_slot, copy.task_id);
        int32_t code = 0;
        double score = 0;
        const int32_t status = INT_DEVU_StatusOf(rc, record, copy.params, code, score);
        if (status == 0) {
            record.score = score;
        }
        DEVU_PoolStoreResult(job, worker, status, status == 1 ? code : 0, record, ticket);
        DEVU_Log(2, tag + " finish status=" + std::to_string(status) + " pair=" + pair);
    } catch (...) {
        // Read first, before the store and the log can change the thread's last error.
        const DWORD err = GetLastError();
        // If the exception came after the result was stored, running is already 0 and this second
        // store is dropped.
        DEVU_PoolStoreResult(job, worker, -1, 0, record, ticket);
        DEVU_Log(4, tag + " exception pair=" + pair + " error=" + std::to_string(err));
    }
    return 0;
}

// The cases must cover 1..kScannerPoolWorkersPerJob, since CreateThread needs a real procedure for
// each worker.
LPTHREAD_START_ROUTINE DEVU_WorkerThread(int32_t worker) {
    switch (worker) {
        case 1:
            return &INT_DEVU_WorkerProc<1>;
        case 2:
            return &INT_DEVU_WorkerProc<2>;
        case 3:
            return &INT_DEVU_WorkerProc<3>;
        case 4:
            return &INT_DEVU_WorkerProc<4>;
        default:
            return nullptr;
    }
}
