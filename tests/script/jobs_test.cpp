#include "script/jobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "script/jobs_internal.h"
#include "script_test_support.h"
#include "server/lifecycle.h"

namespace {

double g_FakeNow = 1000.0;
double FakeClock() {
    return g_FakeNow;
}

ScriptJob JobById(int32_t jobId) {
    ScriptJob job;
    INT_JobTable_Get(INT_JobTable_FindByJobId(jobId), job);
    return job;
}

std::string ResultOf(int32_t jobId) {
    return INT_JobResultText(JobById(jobId).resultTextId);
}

class ScriptJobsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MCP_InitCoreResources(); }
    void SetUp() override {
        MCP_ResetScriptJobs();
        MCP_ServerStopFlag.store(0);
        MCP_SetJobRetentionSeconds(300);
    }
    void TearDown() override {
        MCP_SetJobClock(nullptr);
        MCP_ServerStopFlag.store(0);
    }
};

TEST_F(ScriptJobsTest, JobIdsStartAtOneAndWrapBeforeTheLimit) {
    EXPECT_EQ(MCP_RegisterJob(1000), 1);
    EXPECT_EQ(MCP_RegisterJob(1000), 2);
    INT_JobCounter_Set(2147483639);
    EXPECT_EQ(MCP_RegisterJob(0), 2147483639);
    EXPECT_EQ(MCP_RegisterJob(0), 1);  // the counter reached 2147483640 and starts again
    EXPECT_EQ(MCP_GetJobIDList(), " 1, 2, 2147483639, 1");
    const ScriptJob job = JobById(2);
    EXPECT_EQ(job.state, kJobStatePending);
    EXPECT_EQ(job.timeLimitMs, 1000);
    EXPECT_EQ(job.pid, 0);
    EXPECT_EQ(job.cun, 0);
}

TEST_F(ScriptJobsTest, AFullTableRefusesRegistrationButTheCounterAdvances) {
    for (int32_t i = 1; i <= kMaxScriptJobs; ++i) {
        ASSERT_EQ(MCP_RegisterJob(0), i);
    }
    EXPECT_EQ(MCP_RegisterJob(0), 0);
    std::string state, result;
    INT_TakeJobFinalState(1, state, result);  // removing one record makes room again
    EXPECT_EQ(MCP_RegisterJob(0), kMaxScriptJobs + 2);
    EXPECT_EQ(INT_JobTable_Count(), kMaxScriptJobs);
}

TEST_F(ScriptJobsTest, HostEntriesCheckTheirArgumentsAndMoveStates) {
    const int32_t a = MCP_RegisterJob(750);
    const int32_t b = MCP_RegisterJob(0);
    struct Case {
        const char* what;
        int32_t result;
        int32_t expected;
    };
    const Case cases[] = {
        {"pid without job id", MCP_RegisterJobPID(0, 55), 0},
        {"job id without pid", MCP_RegisterJobPID(a, 0), 0},
        {"unknown job", MCP_RegisterJobPID(99, 55), 0},
        {"pid only", MCP_RegisterJobPID(a, 55), 1},
        {"cun 0", MCP_RegisterJobPIDAndCUN(b, 66, 0), 0},
        {"pid and cun", MCP_RegisterJobPIDAndCUN(b, 66, 4), 1},
        {"complete pid 0", MCP_CompleteJobByPID(0, "x"), 0},
        {"complete unknown pid", MCP_CompleteJobByPID(77, "x"), 0},
        {"complete b", MCP_CompleteJobByPID(66, "done"), 1},
        {"b no longer running", MCP_CompleteJobByPID(66, "again"), 0},
        {"pid of a", MCP_GetPIDForJob(a), 55},
        {"pid of unknown", MCP_GetPIDForJob(42), 0},
        {"timeout of a", MCP_GetTimeoutForJob(a), 750},
        {"timeout of unknown", MCP_GetTimeoutForJob(42), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    EXPECT_EQ(JobById(a).state, kJobStateRunning);
    EXPECT_EQ(JobById(a).cun, 0);
    EXPECT_EQ(JobById(b).state, kJobStateCompleted);
    EXPECT_EQ(ResultOf(b), "done");
    // Registration does not look at the state: a finished job runs again.
    EXPECT_EQ(MCP_RegisterJobPIDAndCUN(b, 67, 5), 1);
    EXPECT_EQ(JobById(b).state, kJobStateRunning);
}

TEST_F(ScriptJobsTest, FinalizeNeverChangesAFinalState) {
    for (int32_t finalState : {kJobStateCompleted, kJobStateFailed, kJobStateTimedOut}) {
        SCOPED_TRACE(finalState);
        const int32_t id = MCP_RegisterJob(0);
        MCP_FinalizeJob(id, finalState, "first");
        MCP_FinalizeJob(id, finalState == kJobStateFailed ? kJobStateCompleted : kJobStateFailed, "second");
        EXPECT_EQ(JobById(id).state, finalState);
        EXPECT_EQ(ResultOf(id), "first");
    }
    const int32_t pending = MCP_RegisterJob(0);
    MCP_FinalizeJob(pending, kJobStateFailed, "");
    EXPECT_EQ(JobById(pending).state, kJobStateFailed);
    EXPECT_EQ(JobById(pending).resultTextId, 0);
    MCP_FinalizeJob(12345, kJobStateFailed, "nobody");  // unknown: nothing to change, nothing added
    EXPECT_EQ(INT_JobTable_Count(), 4);
}

TEST_F(ScriptJobsTest, StatusPackedReportsAndRemovesOnlyFinalJobs) {
    std::vector<std::string> texts;
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(7, "JobID", 1), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"NOT_FOUND", "Error: Job with specified JobID ( 7) not found."}));

    const int32_t running = MCP_RegisterJob(0);
    // Before its child registers a job has PID 0; asking for PID 0 must not report it.
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(0, "PID", 1), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"NOT_FOUND", "Error: Job with specified PID ( 0) not found."}));
    ASSERT_EQ(MCP_RegisterJobPIDAndCUN(running, 300, 1), 1);
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(300, "PID", 1), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"RUNNING", "Job has not yet completed."}));
    EXPECT_EQ(INT_JobTable_Count(), 1);  // not final: stays despite the remove flag
    // "pid" in lower case is not the PID key kind, so 300 is read as a JobID.
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(300, "pid", 0), texts));
    EXPECT_EQ(texts[0], "NOT_FOUND");

    const int32_t failed = MCP_RegisterJob(0);
    MCP_FinalizeJob(failed, kJobStateFailed, "");  // final without a result text
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(failed, "JobID", 0), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"FAILED", ""}));

    ASSERT_EQ(MCP_CompleteJobByPID(300, "the answer"), 1);
    ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(running, "JobID", 1), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"COMPLETED", "the answer"}));
    EXPECT_EQ(MCP_GetJobIDList(), " 2");
}

TEST_F(ScriptJobsTest, TakeFinalStateRemovesTheRecordAndKeepsOrder) {
    const int32_t a = MCP_RegisterJob(0);
    const int32_t b = MCP_RegisterJob(0);
    const int32_t c = MCP_RegisterJob(0);
    MCP_FinalizeJob(b, kJobStateTimedOut, "late");
    std::string state = "CALLER";
    std::string result = "stale";
    INT_JobTable_Lock();
    INT_TakeJobFinalState(INT_JobTable_FindByJobId(b), state, result);
    INT_JobTable_Unlock();
    EXPECT_EQ(state, "TIMED_OUT");
    EXPECT_EQ(result, "late");
    EXPECT_EQ(MCP_GetJobIDList(), " " + std::to_string(a) + ", " + std::to_string(c));

    state = "CALLER";
    INT_TakeJobFinalState(INT_JobTable_FindByJobId(a), state, result);  // PENDING: the caller's state text stays
    EXPECT_EQ(state, "CALLER");
    EXPECT_EQ(result, "");
    EXPECT_EQ(INT_JobTable_Count(), 1);
}

TEST_F(ScriptJobsTest, CleanupRemovesFinalJobsOnlyAfterTheRetention) {
    g_FakeNow = 1000.0;
    MCP_SetJobClock(&FakeClock);
    const int32_t failed = MCP_RegisterJob(0);
    const int32_t running = MCP_RegisterJob(0);
    const int32_t pending = MCP_RegisterJob(0);
    MCP_FinalizeJob(failed, kJobStateFailed, "x");
    ASSERT_EQ(MCP_RegisterJobPIDAndCUN(running, 9, 9), 1);
    g_FakeNow = 1300.0;  // exactly the retention: not older than it
    MCP_CleanupExpiredJobs();
    EXPECT_EQ(INT_JobTable_Count(), 3);
    g_FakeNow = 1300.5;
    MCP_SetJobRetentionSeconds(0);  // 0 switches the clean-up off
    MCP_CleanupExpiredJobs();
    EXPECT_EQ(INT_JobTable_Count(), 3);
    MCP_SetJobRetentionSeconds(300);
    g_FakeNow = 100000.0;
    MCP_CleanupExpiredJobs();
    EXPECT_EQ(MCP_GetJobIDList(), " " + std::to_string(running) + ", " + std::to_string(pending));
}

TEST_F(ScriptJobsTest, ProcessProbeAndElapsedTime) {
    uint32_t code = 99;
    EXPECT_FALSE(INT_IsProcessStillActive(0, code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(INT_IsProcessStillActive(static_cast<int32_t>(GetCurrentProcessId()), code));
    EXPECT_EQ(code, static_cast<uint32_t>(STILL_ACTIVE));
    // The difference is taken modulo 2^32, so a start just before the counter wrapped still gives a small value.
    const uint32_t now = GetTickCount();
    EXPECT_LT(INT_ElapsedMs(now - 20), 1000u);
    EXPECT_GE(INT_ElapsedMs(now - 20), 20u);
}

struct WatchedJob {
    int32_t jobId = 0;
    PROCESS_INFORMATION child{};
    HANDLE watchdog = nullptr;
};

// Starts the watchdog for a job whose child is already known; the child registers with PID and CUN 1.
WatchedJob WatchChild(int sleepMs, int exitCode, int32_t timeLimitMs) {
    WatchedJob w;
    w.jobId = MCP_RegisterJob(timeLimitMs);
    w.child = scripttest::StartChild(sleepMs, exitCode);
    if (w.child.hProcess) {
        MCP_RegisterJobPIDAndCUN(w.jobId, static_cast<int32_t>(w.child.dwProcessId), 1);
    }
    w.watchdog = MCP_StartWatchdogThread(w.jobId);
    return w;
}

DWORD FinishWatch(WatchedJob& w) {
    DWORD code = 0xFFFF;
    EXPECT_EQ(WaitForSingleObject(w.watchdog, 20000), WAIT_OBJECT_0);
    GetExitCodeThread(w.watchdog, &code);
    CloseHandle(w.watchdog);
    scripttest::CloseChild(w.child);
    return code;
}

TEST_F(ScriptJobsTest, WatchdogFinalisesByHowTheChildEnds) {
    // An earlier job that has left the table must not confuse the watchdogs of later ones.
    const int32_t gone = MCP_RegisterJob(0);
    MCP_FinalizeJob(gone, kJobStateFailed, "");
    std::string s, r;
    INT_TakeJobFinalState(INT_JobTable_FindByJobId(gone), s, r);

    WatchedJob clean = WatchChild(200, 0, 0);
    WatchedJob crash = WatchChild(200, 3, 0);
    WatchedJob slow = WatchChild(30000, 0, 400);
    WatchedJob late = WatchChild(300, 5, 0);
    const int32_t pidOnly = MCP_RegisterJob(0);
    ASSERT_EQ(MCP_RegisterJobPID(pidOnly, static_cast<int32_t>(GetCurrentProcessId())), 1);
    const DWORD pidOnlyStart = GetTickCount();
    HANDLE pidOnlyWatch = MCP_StartWatchdogThread(pidOnly);
    for (WatchedJob* w : {&clean, &crash, &slow, &late}) {
        ASSERT_NE(w->child.hProcess, nullptr);
        ASSERT_NE(w->watchdog, nullptr);
    }
    // The child of `late` reports its result only after it has ended: within the grace period it still counts.
    ASSERT_EQ(WaitForSingleObject(late.child.hProcess, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(MCP_CompleteJobByPID(static_cast<int32_t>(late.child.dwProcessId), "late result"), 1);

    EXPECT_EQ(FinishWatch(clean), static_cast<DWORD>(kJobStateCompleted));
    EXPECT_EQ(JobById(clean.jobId).state, kJobStateCompleted);
    EXPECT_EQ(ResultOf(clean.jobId), "");

    const DWORD crashPid = crash.child.dwProcessId;
    EXPECT_EQ(FinishWatch(crash), static_cast<DWORD>(kJobStateFailed));
    EXPECT_EQ(ResultOf(crash.jobId), "Error: Monitored process PID= " + std::to_string(crashPid) +
                                         " terminated unexpectedly with exit code  3.");

    HANDLE slowProcess = slow.child.hProcess;
    slow.child.hProcess = nullptr;  // kept open to see that the child was ended
    const DWORD slowPid = slow.child.dwProcessId;
    EXPECT_EQ(FinishWatch(slow), static_cast<DWORD>(kJobStateTimedOut));
    EXPECT_EQ(WaitForSingleObject(slowProcess, 5000), WAIT_OBJECT_0);
    CloseHandle(slowProcess);
    EXPECT_EQ(ResultOf(slow.jobId),
              "Error: Process PID= " + std::to_string(slowPid) + " timed out after  400ms and was terminated.");

    EXPECT_EQ(FinishWatch(late), static_cast<DWORD>(kJobStateCompleted));
    EXPECT_EQ(ResultOf(late.jobId), "late result");

    // PID without CUN: the watchdog gives up after its registration time.
    ASSERT_EQ(WaitForSingleObject(pidOnlyWatch, 20000), WAIT_OBJECT_0);
    const DWORD waited = GetTickCount() - pidOnlyStart;
    CloseHandle(pidOnlyWatch);
    EXPECT_GE(waited, 4900u);
    EXPECT_EQ(JobById(pidOnly).state, kJobStateFailed);
    EXPECT_EQ(ResultOf(pidOnly), "Error: Could not find child's communication channel (registration timeout).");
}

TEST_F(ScriptJobsTest, WatchdogFollowsTheChildNotItsNumber) {
    // A child whose process cannot be opened (no process has this number): how it ended is unknown, so its job
    // cannot count as done.
    constexpr int32_t kNoSuchPid = 0x7FFFFFFC;
    ASSERT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, kNoSuchPid), nullptr);
    const int32_t lost = MCP_RegisterJob(0);
    ASSERT_EQ(MCP_RegisterJobPIDAndCUN(lost, kNoSuchPid, 1), 1);

    // A child that only the watchdog holds: it ends with code 3 long after the watchdog took it. (Windows frees an
    // ended process nobody holds, so its number alone would no longer tell its exit code; Wine keeps it a while.)
    WatchedJob alone = WatchChild(1500, 3, 0);
    ASSERT_NE(alone.child.hProcess, nullptr);
    const DWORD alonePid = alone.child.dwProcessId;
    scripttest::CloseChild(alone.child);

    EXPECT_EQ(WatchdogThread(lost), kJobStateFailed);
    EXPECT_EQ(JobById(lost).state, kJobStateFailed);
    EXPECT_EQ(
        ResultOf(lost).rfind("Error: Monitored process PID= " + std::to_string(kNoSuchPid) + " could not be opened", 0),
        0u)
        << ResultOf(lost);

    EXPECT_EQ(FinishWatch(alone), static_cast<DWORD>(kJobStateFailed));
    EXPECT_EQ(ResultOf(alone.jobId), "Error: Monitored process PID= " + std::to_string(alonePid) +
                                         " terminated unexpectedly with exit code  3.");
}

TEST_F(ScriptJobsTest, WatchdogEndsOnTheStopFlag) {
    EXPECT_EQ(WatchdogThread(0), kJobStateFailed);
    WatchedJob busy = WatchChild(30000, 0, 0);
    const int32_t unregistered = MCP_RegisterJob(0);
    HANDLE waiting = MCP_StartWatchdogThread(unregistered);
    Sleep(300);  // let `busy` reach its monitoring phase
    MCP_ServerStopFlag.store(1);
    EXPECT_EQ(WaitForSingleObject(waiting, 2000), WAIT_OBJECT_0);
    CloseHandle(waiting);
    HANDLE child = busy.child.hProcess;
    busy.child.hProcess = nullptr;
    EXPECT_EQ(FinishWatch(busy), static_cast<DWORD>(kJobStateFailed));
    EXPECT_EQ(ResultOf(busy.jobId), "Shutdown while monitoring job.");
    EXPECT_EQ(ResultOf(unregistered), "Shutdown during job registration.");
    TerminateProcess(child, 0);
    CloseHandle(child);
}

}  // namespace
