// Script job registry: one record per run of a script by the robot (a separate program driven by a host that links
// the server code), one watchdog thread per job, and the clean-up of finished jobs.
//
// Lock: every read and change of the job table, the JobID counter and the job result texts happens under the job
// lock, which is the server's shared re-entrant lock (MCP_SharedLock, also taken by the memory store and the
// tools/list rebuild). The job lock and the command-queue lock (script/command_queue.h) are never held together.
#pragma once

#include <winsock2.h>  // before windows.h, as everywhere in the server
#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kJobStatePending = -1;
constexpr int32_t kJobStateRunning = 0;
constexpr int32_t kJobStateCompleted = 1;
constexpr int32_t kJobStateFailed = 2;
constexpr int32_t kJobStateTimedOut = 3;

// When the JobID counter has reached this value it starts again at 1 (JobIDs run 1..2147483639).
constexpr int32_t kJobIdWrapAt = 2147483640;
// Records the table holds at most; a registration beyond it fails (result 0).
constexpr int32_t kMaxScriptJobs = 100000;
// Stack of each watchdog thread.
constexpr SIZE_T kWatchdogStackBytes = 1024 * 1024;
// Phase 1 of the watchdog: time the child has to register with a positive PID and CUN.
constexpr uint32_t kWatchdogRegistrationMs = 5000;

// One job. Positions in the table count from 1, in registration order.
struct ScriptJob {
    int32_t jobId = 0;  // never 0 for a registered job
    int32_t pid = 0;    // robot child process; 0 until it registers
    int32_t state = kJobStatePending;
    int32_t resultTextId = 0;  // 1-based id into the job result texts; 0 = no result
    double creationTime = 0;   // seconds on the job clock (below); only differences are meaningful
    int32_t timeLimitMs = 0;   // <= 0: no limit
    int32_t cun = 0;           // child's channel number; 0 until it registers
};

// --- server operations
// Empties the job table and the result texts and sets the JobID counter to 1 (server initialisation).
void MCP_ResetScriptJobs();
// A new PENDING job; its JobID, or 0 when it could not be stored (the counter advances in either case).
int32_t MCP_RegisterJob(int32_t timeLimitMs);
// Moves a job to `state` with `resultText` unless it is already final (then nothing changes).
void MCP_FinalizeJob(int32_t jobId, int32_t state, const std::string& resultText);
// The watchdog body for one job (runs on the calling thread); returns the final state it saw or wrote, 2 for JobID 0.
int32_t WatchdogThread(int32_t jobId);
// Starts WatchdogThread(jobId) on a new thread with a kWatchdogStackBytes stack. The caller owns the handle (close
// it; nothing needs to wait). nullptr when the thread could not be created.
HANDLE MCP_StartWatchdogThread(int32_t jobId);
// Unchecked: the first record with the JobID gets `text` (stored also when empty) and `state`.
void INT_SetJobStatusAndResult(int32_t jobId, int32_t state, const std::string& text);
// Caller holds the job lock. stateText becomes COMPLETED/FAILED/TIMED_OUT for a final state (else keeps its value),
// resultText the record's result ("" when none); the record at `position` is then removed. A position outside the
// table changes nothing.
void INT_TakeJobFinalState(int32_t position, std::string& stateText, std::string& resultText);
// Removes final jobs older than the job retention (MCP_GetJobRetentionSeconds); retention <= 0 does nothing.
void MCP_CleanupExpiredJobs();
void INT_JobTable_Lock();
void INT_JobTable_Unlock();
// PID, CUN and time limit of the first record with the JobID; false (all 0) when there is none.
bool INT_GetJobProcessInfo(int32_t jobId, int32_t& pid, int32_t& cun, int32_t& timeLimitMs);
// True exactly when the process can be queried and its exit code reads STILL_ACTIVE (259); false with exitCode 0
// when it cannot be opened or read.
bool INT_IsProcessStillActive(int32_t pid, uint32_t& exitCode);
// GetTickCount() - startTick as an unsigned 32-bit difference (right across the counter's wrap).
uint32_t INT_ElapsedMs(uint32_t startTick);

// --- job table access for the server's task handlers (caller holds the job lock)
int32_t INT_JobTable_Count();
int32_t INT_JobTable_FindByJobId(int32_t jobId);  // first position with the JobID, 0 when none
bool INT_JobTable_Get(int32_t position, ScriptJob& job);
// Stores `text` as the result of the record at `position` and sets `state` (no final-state check).
void INT_JobTable_SetStateAndResult(int32_t position, int32_t state, const std::string& text);
std::string INT_JobResultText(int32_t resultTextId);  // "" for an id outside the result texts
std::string INT_JobStateName(int32_t state);          // PENDING..TIMED_OUT; "" for another value
// Seconds on the job clock now (the same clock as ScriptJob::creationTime).
double INT_JobClockNow();

// --- host entries (no caller in the server)
int32_t MCP_RegisterJobPID(int32_t jobId, int32_t pid);
int32_t MCP_RegisterJobPIDAndCUN(int32_t jobId, int32_t pid, int32_t cun);
int32_t MCP_CompleteJobByPID(int32_t pid, const std::string& resultText);
int32_t MCP_GetPIDForJob(int32_t jobId);
int32_t MCP_GetTimeoutForJob(int32_t jobId);
// Packed list (script/command_queue.h) of the state text and the result text. keyKind "PID" searches PIDs, any
// other text JobIDs; removeIfFinal != 0 removes a final record.
std::string MCP_GetJobStatusPacked(int32_t id, const std::string& keyKind, int32_t removeIfFinal);
// " 1, 2, 5" form: every JobID in position order as " n", joined by ","; "" for an empty table.
std::string MCP_GetJobIDList();

// --- seams
// The job clock in seconds (default: a monotonic clock). Returns the previous function.
using JobClockFn = double (*)();
JobClockFn MCP_SetJobClock(JobClockFn fn);
