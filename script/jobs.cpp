// Script job registry and watchdog. See jobs.h for the lock rules.
#include "script/jobs.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "config/string_table.h"
#include "core/base_files.h"
#include "script/command_queue.h"
#include "script/jobs_internal.h"
#include "server/lifecycle.h"
#include "core/log.h"

namespace {

// Guarded by the job lock (MCP_SharedLock).
std::vector<ScriptJob> g_ScriptJobs;  // positions 1..n live in elements 0..n-1, registration order
UTL_StringTable g_JobResultTexts;     // append-only; ids stay valid for the life of the process
int32_t g_NextJobId = 1;

double INT_MonotonicSeconds() {
    return static_cast<double>(GetTickCount64()) / 1000.0;
}

std::atomic<JobClockFn> g_JobClock{&INT_MonotonicSeconds};

constexpr DWORD kRegistrationPollMs = 50;
constexpr DWORD kMonitorPollMs = 100;
constexpr DWORD kGracePollMs = 50;
constexpr int32_t kGraceSteps = 10;

// Default number form of the messages: a leading blank for numbers that are not negative.
std::string INT_Num(int64_t value) {
    return (value >= 0 ? " " : "") + std::to_string(value);
}

// Caller holds the job lock. Index into g_ScriptJobs, -1 when none.
int32_t INT_IndexOfJob(int32_t jobId) {
    for (size_t i = 0; i < g_ScriptJobs.size(); ++i) {
        if (g_ScriptJobs[i].jobId == jobId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t INT_IndexOfPid(int32_t pid) {
    for (size_t i = 0; i < g_ScriptJobs.size(); ++i) {
        if (g_ScriptJobs[i].pid == pid) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool INT_IsFinalState(int32_t state) {
    return state == kJobStateCompleted || state == kJobStateFailed || state == kJobStateTimedOut;
}

// Caller holds the job lock. 0 when the text could not be stored.
int32_t INT_StoreResultText(const std::string& text) {
    return UTL_AddStringToGlobalTable(g_JobResultTexts, text);
}

// State of the job under the lock; a missing record reads as -2 (never COMPLETED).
int32_t INT_ReadJobState(int32_t jobId) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    return i < 0 ? -2 : g_ScriptJobs[static_cast<size_t>(i)].state;
}

bool INT_StopRequested() {
    return MCP_ServerStopFlag.load() != 0;
}

// Watchdog threads started by MCP_StartWatchdogThread that have not ended yet.
std::atomic<int32_t> g_LiveWatchdogs{0};

// The job's own result text under the lock; "" when the record is gone.
std::string INT_OwnResultText(int32_t jobId) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    return i < 0 ? std::string() : INT_JobResultText(g_ScriptJobs[static_cast<size_t>(i)].resultTextId);
}

// The child may report its result just after it ends: waits up to the grace period for the job to be COMPLETED.
bool INT_CompletedWithinGrace(int32_t jobId) {
    for (int32_t step = 0; step < kGraceSteps; ++step) {
        if (INT_ReadJobState(jobId) == kJobStateCompleted) {
            return true;
        }
        Sleep(kGracePollMs);
    }
    return INT_ReadJobState(jobId) == kJobStateCompleted;
}

// The final state of a child that is no longer running (or could not be opened: child is nullptr).
int32_t INT_EndedChildOutcome(int32_t jobId, int32_t pid, HANDLE child, DWORD openError, std::string& outcomeText) {
    if (INT_CompletedWithinGrace(jobId)) {
        outcomeText = INT_OwnResultText(jobId);
        return kJobStateCompleted;
    }
    // Without its exit code nobody saw how the child ended, and such a job has not completed.
    if (child == nullptr) {
        outcomeText = "Error: Monitored process PID=" + INT_Num(pid) + " could not be opened (code" +
                      INT_Num(openError) + "); how it ended is unknown.";
        return kJobStateFailed;
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child, &exitCode)) {
        const DWORD err = GetLastError();
        outcomeText = "Error: The exit code of monitored process PID=" + INT_Num(pid) + " could not be read (code" +
                      INT_Num(err) + ").";
        return kJobStateFailed;
    }
    if (exitCode == 0) {
        outcomeText.clear();
        return kJobStateCompleted;
    }
    outcomeText = "Error: Monitored process PID=" + INT_Num(pid) + " terminated unexpectedly with exit code " +
                  INT_Num(exitCode) + ".";
    return kJobStateFailed;
}

// Phase 2 of the watchdog: watches the registered child until the job completes, the child ends or the time limit
// passes. The child is followed through one handle opened here: while it is open the process keeps its PID, so
// neither the exit code nor the time-limit close can reach another process that got the number later. False when
// the job was completed by its result (nothing to finalise); otherwise the outcome state and text.
bool INT_WatchRegisteredChild(int32_t jobId,
                              int32_t pid,
                              int32_t timeLimitMs,
                              int32_t& outcome,
                              std::string& outcomeText) {
    HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                               static_cast<DWORD>(pid));
    const DWORD openError = child == nullptr ? GetLastError() : 0;
    const uint32_t monitorStart = static_cast<uint32_t>(GetTickCount());
    bool finalise = true;
    for (;;) {
        if (INT_StopRequested()) {
            outcome = kJobStateFailed;
            outcomeText = "Shutdown while monitoring job.";
            break;
        }
        if (INT_ReadJobState(jobId) == kJobStateCompleted) {
            finalise = false;
            break;
        }
        if (child == nullptr || WaitForSingleObject(child, 0) != WAIT_TIMEOUT) {
            outcome = INT_EndedChildOutcome(jobId, pid, child, openError, outcomeText);
            break;
        }
        if (timeLimitMs > 0 && INT_ElapsedMs(monitorStart) >= static_cast<uint32_t>(timeLimitMs)) {
            BAS_CloseProcessHandle(child, static_cast<uint32_t>(pid), 0);
            outcome = kJobStateTimedOut;
            outcomeText = "Error: Process PID=" + INT_Num(pid) + " timed out after " + INT_Num(timeLimitMs) +
                          "ms and was terminated.";
            break;
        }
        Sleep(kMonitorPollMs);
    }
    if (child != nullptr) {
        CloseHandle(child);
    }
    return finalise;
}

DWORD WINAPI INT_WatchdogThreadProc(LPVOID param) {
    const int32_t jobId = static_cast<int32_t>(reinterpret_cast<intptr_t>(param));
    const DWORD outcome = static_cast<DWORD>(WatchdogThread(jobId));
    --g_LiveWatchdogs;
    return outcome;
}

}  // namespace

void MCP_ResetScriptJobs() {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    g_ScriptJobs.clear();
    g_ScriptJobs.shrink_to_fit();
    g_JobResultTexts.clear();
    g_NextJobId = 1;
}

JobClockFn MCP_SetJobClock(JobClockFn fn) {
    return g_JobClock.exchange(fn ? fn : &INT_MonotonicSeconds);
}

double INT_JobClockNow() {
    return g_JobClock.load()();
}

void INT_JobTable_Lock() {
    MCP_SharedLock().lock();
}

void INT_JobTable_Unlock() {
    MCP_SharedLock().unlock();
}

int32_t MCP_RegisterJob(int32_t timeLimitMs) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    if (g_NextJobId >= kJobIdWrapAt || g_NextJobId < 1) {
        g_NextJobId = 1;
    }
    const int32_t jobId = g_NextJobId++;
    if (g_ScriptJobs.size() >= static_cast<size_t>(kMaxScriptJobs)) {
        MCP_Log(kLogError, "MCP_RegisterJob: job table is full (" + std::to_string(kMaxScriptJobs) + " jobs).");
        return 0;
    }
    ScriptJob job;
    job.jobId = jobId;
    job.state = kJobStatePending;
    job.creationTime = INT_JobClockNow();
    job.timeLimitMs = timeLimitMs;
    try {
        g_ScriptJobs.push_back(job);  // grows geometrically: growing by a fixed step would copy the table each time
    } catch (...) {
        MCP_Log(kLogError, "MCP_RegisterJob: could not store the job record.");
        return 0;
    }
    return jobId;
}

void MCP_FinalizeJob(int32_t jobId, int32_t state, const std::string& resultText) {
    MCP_Log(kLogDebug, "MCP_FinalizeJob: Entered. Attempting to finalize JobID=" + INT_Num(jobId) +
                           " with Status=" + INT_Num(state) + ". Result snippet: '" + resultText.substr(0, 100) + "'");
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        const int32_t i = INT_IndexOfJob(jobId);
        if (i >= 0) {
            found = true;
            ScriptJob& job = g_ScriptJobs[static_cast<size_t>(i)];
            if (INT_IsFinalState(job.state)) {
                MCP_Log(kLogDebug, "MCP_FinalizeJob: JobID=" + INT_Num(jobId) + " is already in a final state (" +
                                       INT_Num(job.state) + "). Finalization with status " + INT_Num(state) +
                                       " ignored.");
            } else {
                job.resultTextId = resultText.empty() ? 0 : INT_StoreResultText(resultText);
                job.state = state;
                MCP_Log(kLogDebug, "MCP_FinalizeJob: JobID " + INT_Num(jobId) + " finalized successfully with status " +
                                       INT_Num(state));
            }
        }
    }
    if (!found) {
        MCP_Log(kLogError, "MCP_FinalizeJob: Could not find JobID " + INT_Num(jobId) + " to finalize.");
    }
}

void INT_SetJobStatusAndResult(int32_t jobId, int32_t state, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    if (i >= 0) {
        INT_JobTable_SetStateAndResult(i + 1, state, text);
    }
}

void INT_JobTable_SetStateAndResult(int32_t position, int32_t state, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    if (position < 1 || position > static_cast<int32_t>(g_ScriptJobs.size())) {
        return;
    }
    ScriptJob& job = g_ScriptJobs[static_cast<size_t>(position - 1)];
    job.resultTextId = INT_StoreResultText(text);
    job.state = state;
}

std::string INT_JobStateName(int32_t state) {
    switch (state) {
        case kJobStatePending:
            return "PENDING";
        case kJobStateRunning:
            return "RUNNING";
        case kJobStateCompleted:
            return "COMPLETED";
        case kJobStateFailed:
            return "FAILED";
        case kJobStateTimedOut:
            return "TIMED_OUT";
        default:
            return "";
    }
}

std::string INT_JobResultText(int32_t resultTextId) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    if (resultTextId < 1 || resultTextId > static_cast<int32_t>(g_JobResultTexts.size())) {
        return "";
    }
    return g_JobResultTexts[static_cast<size_t>(resultTextId - 1)];
}

void INT_TakeJobFinalState(int32_t position, std::string& stateText, std::string& resultText) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());  // re-entrant: the caller already holds it
    if (position < 1 || position > static_cast<int32_t>(g_ScriptJobs.size())) {
        return;
    }
    const ScriptJob job = g_ScriptJobs[static_cast<size_t>(position - 1)];
    if (INT_IsFinalState(job.state)) {
        stateText = INT_JobStateName(job.state);
    }
    resultText = job.resultTextId < 1 ? std::string() : INT_JobResultText(job.resultTextId);
    g_ScriptJobs.erase(g_ScriptJobs.begin() + (position - 1));
}

int32_t INT_JobTable_Count() {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    return static_cast<int32_t>(g_ScriptJobs.size());
}

int32_t INT_JobTable_FindByJobId(int32_t jobId) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    return INT_IndexOfJob(jobId) + 1;
}

bool INT_JobTable_Get(int32_t position, ScriptJob& job) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    if (position < 1 || position > static_cast<int32_t>(g_ScriptJobs.size())) {
        job = ScriptJob{};
        return false;
    }
    job = g_ScriptJobs[static_cast<size_t>(position - 1)];
    return true;
}

void MCP_CleanupExpiredJobs() {
    const int32_t retention = MCP_GetJobRetentionSeconds();
    if (retention <= 0) {
        return;
    }
    const double now = INT_JobClockNow();
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    for (size_t i = g_ScriptJobs.size(); i-- > 0;) {
        const ScriptJob& job = g_ScriptJobs[i];
        if (INT_IsFinalState(job.state) && now - job.creationTime > static_cast<double>(retention)) {
            MCP_Log(kLogDebug, "Auto-Cleaning expired JobID: " + INT_Num(job.jobId));
            g_ScriptJobs.erase(g_ScriptJobs.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

bool INT_GetJobProcessInfo(int32_t jobId, int32_t& pid, int32_t& cun, int32_t& timeLimitMs) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    if (i < 0) {
        pid = cun = timeLimitMs = 0;
        return false;
    }
    const ScriptJob& job = g_ScriptJobs[static_cast<size_t>(i)];
    pid = job.pid;
    cun = job.cun;
    timeLimitMs = job.timeLimitMs;
    return true;
}

bool INT_IsProcessStillActive(int32_t pid, uint32_t& exitCode) {
    exitCode = 0;
    if (pid <= 0) {
        return false;
    }
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) {
        return false;
    }
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(h, &code);
    CloseHandle(h);
    if (!ok) {
        return false;
    }
    exitCode = code;
    return code == STILL_ACTIVE;
}

uint32_t INT_ElapsedMs(uint32_t startTick) {
    return static_cast<uint32_t>(GetTickCount()) - startTick;
}

int32_t WatchdogThread(int32_t jobId) {
    if (jobId == 0) {
        return kJobStateFailed;
    }
    MCP_Log(kLogDebug, "WatchdogThread: START for JobID=" + INT_Num(jobId));
    const uint32_t threadStart = static_cast<uint32_t>(GetTickCount());
    int32_t outcome = kJobStateFailed;
    std::string outcomeText;
    int32_t pid = 0;
    int32_t cun = 0;
    int32_t timeLimitMs = 0;

    // Phase 1: wait for the child to register with a positive PID and CUN.
    bool registered = false;
    for (;;) {
        if (INT_StopRequested()) {
            outcomeText = "Shutdown during job registration.";
            break;
        }
        if (INT_GetJobProcessInfo(jobId, pid, cun, timeLimitMs) && pid > 0 && cun > 0) {
            MCP_Log(kLogDebug, "WatchdogThread: JobID=" + INT_Num(jobId) + " registered. PID=" + INT_Num(pid) +
                                   ", CUN=" + INT_Num(cun) + ".");
            registered = true;
            break;
        }
        if (INT_ElapsedMs(threadStart) >= kWatchdogRegistrationMs) {
            outcomeText = "Error: Could not find child's communication channel (registration timeout).";
            break;
        }
        Sleep(kRegistrationPollMs);
    }

    // Phase 2: watch the child until the job completes, the process ends or the time limit passes.
    if (registered && !INT_WatchRegisteredChild(jobId, pid, timeLimitMs, outcome, outcomeText)) {
        MCP_Log(kLogDebug, "WatchdogThread: END JobID=" + INT_Num(jobId) + " detected COMPLETED status.");
        return kJobStateCompleted;
    }

    MCP_FinalizeJob(jobId, outcome, outcomeText);
    MCP_Log(kLogDebug,
            "WatchdogThread: END JobID=" + INT_Num(jobId) + " status=" + INT_Num(outcome) + " (via Finalize block)");
    return outcome;
}

HANDLE MCP_StartWatchdogThread(int32_t jobId) {
    ++g_LiveWatchdogs;
    HANDLE thread = CreateThread(nullptr, kWatchdogStackBytes, &INT_WatchdogThreadProc,
                                 reinterpret_cast<LPVOID>(static_cast<intptr_t>(jobId)),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        --g_LiveWatchdogs;
    }
    return thread;
}

// --- host entries

int32_t MCP_RegisterJobPID(int32_t jobId, int32_t pid) {
    if (jobId <= 0 || pid <= 0) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    if (i < 0) {
        return 0;
    }
    ScriptJob& job = g_ScriptJobs[static_cast<size_t>(i)];
    job.pid = pid;
    job.state = kJobStateRunning;
    return 1;
}

int32_t MCP_RegisterJobPIDAndCUN(int32_t jobId, int32_t pid, int32_t cun) {
    if (jobId <= 0 || pid <= 0 || cun <= 0) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    const int32_t i = INT_IndexOfJob(jobId);
    if (i < 0) {
        return 0;
    }
    ScriptJob& job = g_ScriptJobs[static_cast<size_t>(i)];
    job.pid = pid;
    job.cun = cun;
    job.state = kJobStateRunning;
    return 1;
}

int32_t MCP_CompleteJobByPID(int32_t pid, const std::string& resultText) {
    if (pid == 0) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    for (ScriptJob& job : g_ScriptJobs) {
        if (job.pid == pid && job.state == kJobStateRunning) {
            job.resultTextId = INT_StoreResultText(resultText);
            job.state = kJobStateCompleted;
            return 1;
        }
    }
    return 0;
}

int32_t MCP_GetPIDForJob(int32_t jobId) {
    MCP_Log(kLogError, "MCP_GetPIDForJob: ENTER");
    int32_t pid = 0;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        MCP_Log(kLogError, "MCP_GetPIDForJob: P1");
        for (const ScriptJob& job : g_ScriptJobs) {
            MCP_Log(kLogError, "MCP_GetPIDForJob: P2");
            if (job.jobId == jobId) {
                MCP_Log(kLogError, "MCP_GetPIDForJob: P3");
                pid = job.pid;
                found = true;
                break;
            }
        }
        MCP_Log(kLogError, "MCP_GetPIDForJob: P4");
    }
    if (!found) {
        MCP_Log(kLogError, "MCP_GetPIDForJob: Could not find JobID " + INT_Num(jobId) + " to retrieve PID.");
    }
    MCP_Log(kLogError, "MCP_GetPIDForJob: EXIT");
    return pid;
}

int32_t MCP_GetTimeoutForJob(int32_t jobId) {
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        const int32_t i = INT_IndexOfJob(jobId);
        if (i >= 0) {
            return g_ScriptJobs[static_cast<size_t>(i)].timeLimitMs;
        }
    }
    MCP_Log(kLogError, "MCP_GetTimeoutForJob: Could not find JobID " + INT_Num(jobId) + " to retrieve timeout.");
    return 0;
}

std::string MCP_GetJobStatusPacked(int32_t id, const std::string& keyKind, int32_t removeIfFinal) {
    std::string stateText = "NOT_FOUND";
    std::string resultText = "Error: Job with specified " + keyKind + " (" + INT_Num(id) + ") not found.";
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        // PID 0 is what every job has before its child registers: it names no job.
        const int32_t i = keyKind == "PID" ? (id > 0 ? INT_IndexOfPid(id) : -1) : INT_IndexOfJob(id);
        if (i >= 0) {
            const ScriptJob& job = g_ScriptJobs[static_cast<size_t>(i)];
            const std::string name = INT_JobStateName(job.state);
            if (!name.empty()) {
                stateText = name;
            }
            if (job.resultTextId >= 1) {
                resultText = INT_JobResultText(job.resultTextId);
            } else if (job.state == kJobStateRunning || job.state == kJobStatePending) {
                resultText = "Job has not yet completed.";
            } else {
                resultText.clear();
            }
            if (removeIfFinal != 0 && INT_IsFinalState(job.state)) {
                g_ScriptJobs.erase(g_ScriptJobs.begin() + i);
            }
        }
    }
    return INT_PackTextList({stateText, resultText});
}

std::string MCP_GetJobIDList() {
    std::string list;
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    for (const ScriptJob& job : g_ScriptJobs) {
        if (!list.empty()) {
            list += ",";
        }
        list += INT_Num(job.jobId);
    }
    return list;
}

void INT_JobCounter_Set(int32_t next) {
    std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
    g_NextJobId = next;
}

int32_t INT_LiveWatchdogCount() {
    return g_LiveWatchdogs.load();
}
