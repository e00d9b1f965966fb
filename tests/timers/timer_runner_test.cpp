// The scheduler tick and pass over the due buckets and the runner threads they start. The runner's executor is a
// fake (TT_SetRunnerExecutor) that answers as the test says and can pause or delete its timer while it "runs".
#include <windows.h>

#include <algorithm>

#include "ai/iq/iq_tasks.h"
#include "timer_fixture.h"
#include "timers/timer_runner.h"
#include "timers/timer_trading.h"
#include "trading/console/kt_result_console.h"
#include "trading/intelligence/tiq_contract.h"
#include "trading/intelligence/tiq_cycle.h"

using namespace timerfix;

namespace {

// What the fake executor answers and does; set by each test before the runners start.
struct FakeExec {
    // Success takes both rc 1 and an empty error. The failure test returns rc 1 with "Stage
    // refused" and still expects a failed timer.
    int32_t rc = 1;
    std::string result, model, error;
    std::string during;  // "pause" or "delete" timer T1, or "stop" all IQ work, while running
    // Each call overwrites these, so after a pass that starts several timers they hold only the
    // run that came last. Compare only values that are the same for all of them, unless a single
    // timer runs.
    std::string seenPrompt, seenSource, seenSystem, seenGuard;
    int32_t calls = 0;
};
std::mutex g_fakeLock;  // guards g_fake: runners call in on threads of their own
FakeExec g_fake;

// The lock is held for the whole call, so runners that start together go through the fake one at a
// time. The pause, delete or stop happens before the return, so the runner finds its timer already
// changed when it comes to record the outcome.
int32_t FakeRun(const IQExecPrompt& prompt,
                const IQExecRequest& request,
                std::string& result,
                std::string& modelUsed,
                std::string& error) {
    std::lock_guard<std::mutex> lock(g_fakeLock);
    ++g_fake.calls;
    g_fake.seenPrompt = IQExec_Text(prompt.prompt);
    g_fake.seenSource = IQExec_Text(prompt.source);
    g_fake.seenSystem = IQExec_Text(prompt.system_prompt);
    g_fake.seenGuard = IQExec_Text(request.iq_guard_profile);
    // The side effects on a timer name T1 outright, so a test that sets "pause" or "delete" must
    // save its timer under that id.
    if (g_fake.during == "pause") {
        MCP_Timer_UpdateTimer(R"({"timer_id":"T1","enabled":false})");
    } else if (g_fake.during == "delete") {
        TT_DeleteTimer("T1");
    } else if (g_fake.during == "stop") {
        int32_t generation = 0;
        IQAsync_RaiseStopGeneration(generation);
    }
    // The answer is filled in even after a pause, delete or stop. The tests of those cases
    // therefore show that a good answer alone does not make the runner store a result.
    result = g_fake.result;
    modelUsed = g_fake.model;
    error = g_fake.error;
    return g_fake.rc;
}

// Tests save timers, call a pass, then wait for RunnersDone before they read stored fields,
// because the runner threads go on writing after the pass has returned. SetUp leaves all slots
// free and the fake answering with success, so a test sets only what differs.
class TimerRunner : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        // Slots are numbered from 1, and they outlive a single test. One left held would make a
        // later test find its timer running or too few slots free.
        for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
            TT_ReleaseRunnerSlot(i);
        TT_SetBucketsCurrent(1);
        INT_TT_SetStartupRecoveryDoneForTests(1);  // loads apply no recovery repairs
        g_fake = FakeExec();
        g_fake.result = R"({"status":"completed","response":"Sunny, 21 degrees"})";
        g_fake.model = "local:qwen";
        TT_SetRunnerExecutor(&FakeRun);
    }
    void TearDown() override {
        TT_SetRunnerExecutor(nullptr);
        // WithAllSlotsBusyADueTimerWaitsInItsBucket never frees the slots it takes and relies on
        // this loop.
        for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
            TT_ReleaseRunnerSlot(i);
        TimerTest::TearDown();
    }
    // Saving also files the timer under its next_run: "2024-01-01 09:00" goes to bucket
    // 202401010900. A failed ASSERT here leaves only this helper, not the calling test, which then
    // runs on with the timer unsaved.
    void Save(const std::string& id, const std::string& json) {
        Doc rec(Doc::Parse(json));
        std::string error;
        ASSERT_EQ(1, TT_SaveTimer(id, rec.get(), 1, error)) << error;
        TT_SetBucketsCurrent(1);
    }
    std::string Field(const std::string& id, const std::string& path) {
        Doc d(Stored(id));
        return d.Str(path);
    }
    std::string Num(const std::string& id, const std::string& path) {
        Doc d(Stored(id));
        return d.Num(path);
    }
    // The result keys of a timer, oldest first.
    static std::string ResultKeys(const std::string& id) {
        // The "::" before the star keeps ids with a common beginning apart, so asking for T1 does
        // not also list the results of T10.
        return MCP_MemoryListKeys(2, "Timer::Result::" + id + "::*");
    }
    // Waits until no runner slot is busy (the runners release their slot last).
    static bool RunnersDone() {
        const DWORD deadline = GetTickCount() + 5000;
        while (GetTickCount() < deadline) {
            // A slot is busy while it names a timer. With no runner started this reports done at
            // once, so tests first check the count returned by the pass. After five seconds the
            // helper gives up with false instead of hanging the test.
            bool busy = false;
            for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
                busy = busy || !TT_RunnerSlotTimer(i).empty();
            if (!busy)
                return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(TimerRunner, TheTickFiresADueTimerByItself) {
    Save("T1", R"({"prompt":"Weather?","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 10:00"})");
    const DWORD deadline = GetTickCount() + 10000;
    // Rebuild and run both finish after the tick that began them, so the loop keeps ticking. Its
    // limit is in real time, while the timers' own clock stays at 10:00.
    while (Field("T1", "status") != "completed" && GetTickCount() < deadline) {
        TT_SchedulerTick();  // the first tick of the process starts the rebuild, later ones a pass
        Sleep(20);
    }
    ASSERT_EQ("completed", Field("T1", "status"));
    // A completed status does not yet mean that the runner has let go of its slot, so the wait is
    // still needed.
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ("Timer::Result::T1::202401011000", Field("T1", "last_result_key"));
    EXPECT_EQ("2024-01-01 10:05", Field("T1", "next_run"));
    for (int32_t i = 0; i < 5; ++i) {  // later passes of the same minute start nothing
        TT_SchedulerTick();
        Sleep(20);
    }
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ(1, g_fake.calls);
}

TEST_F(TimerRunner, ASuccessfulRunStoresItsResultAndNextRun) {
    Save("REC", R"({"prompt":"Weather?","schedule_type":"interval","every_minutes":15,"next_run":"2024-01-01 09:00",)"
                R"("run_count":3,"session_id":" S7 ","iq_guard_profile":"safe"})");
    Save("ONCE", R"({"prompt":"p","schedule_type":"once","run_at":"2024-01-01 09:30","next_run":"2024-01-01 09:30"})");
    Save("LATER", R"({"prompt":"p","schedule_type":"once","run_at":"2024-01-01 11:00","next_run":"2024-01-01 11:00"})");
    // Overdue timers count as due, not just those of the current minute: at 10:00 the pass starts
    // REC from 09:00 and ONCE from 09:30, and leaves LATER for 11:00.
    ASSERT_EQ(2, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ("completed", Field("REC", "status"));
    EXPECT_EQ("4", Num("REC", "run_count"));
    EXPECT_EQ("2024-01-01 10:00", Field("REC", "last_run"));
    // Missed times are not made up one by one. The run was due at 09:00 and happened at 10:00, so
    // 09:15 to 10:00 are skipped and the next is 10:15.
    EXPECT_EQ("2024-01-01 10:15", Field("REC", "next_run"));
    EXPECT_EQ("", Field("REC", "last_error"));
    EXPECT_EQ("timer_schedule", g_fake.seenSource);
    EXPECT_EQ("You are executing a scheduled timer prompt. Return only the useful answer.", g_fake.seenSystem);
    const std::string key = "Timer::Result::REC::202401011000";
    EXPECT_EQ(key, Field("REC", "last_result_key"));
    Doc result(Doc::Parse(Recall(key)));
    EXPECT_EQ("Sunny, 21 degrees", result.Str("response_text"));
    EXPECT_EQ("completed", result.Str("status"));
    EXPECT_EQ("1", result.Num("result_ready"));
    EXPECT_EQ("local:qwen", result.Str("model"));
    EXPECT_EQ("Weather?", result.Str("prompt"));
    // The stored profile is not the text the timer was saved with: "safe" is recorded as
    // phase1_stability. In the same way the session id " S7 " loses its blanks.
    EXPECT_EQ("phase1_stability", result.Str("iq_guard_profile"));
    EXPECT_EQ("S7", result.Str("session_id"));
    EXPECT_EQ("S7", result.Str("trade_result.session_id"));
    EXPECT_EQ("REC", result.Str("trade_result.active_timer_id"));
    EXPECT_EQ(Recall(key), Recall("Timer::LastResult::REC"));
    const std::string lastKey = Recall("Timer::LastResultKey");  // the two runners finish in either order
    EXPECT_TRUE(lastKey == key || lastKey == "Timer::Result::ONCE::202401011000") << lastKey;
    // Whichever runner wrote last, the key and the document must belong to the same run.
    EXPECT_EQ(Recall(lastKey), Recall("Timer::LastResult"));
    EXPECT_EQ("0", Num("ONCE", "enabled"));  // a "once" timer ends after its run
    EXPECT_EQ("", Field("ONCE", "next_run"));
    EXPECT_EQ("", Field("LATER", "status"));  // not due: untouched
    // The order is that of filing, not of time: LATER's bucket was added by its save, REC's 10:15
    // only after its run. The emptied 09:00 and 09:30 buckets are gone from the index.
    EXPECT_EQ((TimerIdList{"202401011100", "202401011015"}), List("Timer::Due::Index"));
}

TEST_F(TimerRunner, AFailedRunIsRecordedWithItsReason) {
    struct Case {
        int32_t rc;
        const char* error;
        const char* expected;
    };
    // The cases are a failure with its own message, a failure without one, which gets the default
    // text, and an error text that outweighs a return code of 1.
    for (const Case& c : {Case{0, "Model answered 500", "Model answered 500"}, Case{0, "", "Prompt execution failed."},
                          Case{1, "Stage refused", "Stage refused"}}) {
        SCOPED_TRACE(c.expected);
        g_fake.rc = c.rc;
        g_fake.error = c.error;
        Save("REC", R"({"prompt":"p","schedule_type":"interval","every_minutes":15,"next_run":"2024-01-01 09:00",)"
                    R"("run_count":3})");
        Save("ONCE", R"({"prompt":"p","schedule_type":"once","run_at":"2024-01-01 09:30",)"
                     R"("next_run":"2024-01-01 09:30"})");
        ASSERT_EQ(2, TT_SchedulerPass());
        ASSERT_TRUE(RunnersDone());
        EXPECT_EQ("failed", Field("REC", "status"));
        EXPECT_EQ(c.expected, Field("REC", "last_error"));
        EXPECT_EQ("3", Num("REC", "run_count"));
        // The interval of 15 minutes is not used after a failure: 10:00 plus one minute gives
        // 10:01, and run_count stays at 3.
        EXPECT_EQ("2024-01-01 10:01", Field("REC", "next_run"));  // a recurring timer retries a minute later
        EXPECT_EQ(TimerIdList{"REC"}, List("Timer::Due::202401011001"));
        EXPECT_EQ("failed", Field("ONCE", "status"));
        EXPECT_EQ("0", Num("ONCE", "enabled"));
        EXPECT_EQ("", ResultKeys("REC"));
        TT_DeleteTimer("REC");
        TT_DeleteTimer("ONCE");
    }
}

TEST_F(TimerRunner, AGlobalStopDuringARunPausesTheTimerWithoutAResult) {
    g_fake.during = "stop";
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    ASSERT_EQ(1, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ("paused_global_iq_stop", Field("T1", "status"));
    EXPECT_EQ("0", Num("T1", "enabled"));
    EXPECT_EQ("Cancelled by global IQ stop request.", Field("T1", "last_error"));
    EXPECT_EQ("", ResultKeys("T1"));
}

TEST_F(TimerRunner, ATimerPausedOrDeletedDuringItsRunStaysSo) {
    g_fake.during = "pause";
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    ASSERT_EQ(1, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ("0", Num("T1", "enabled"));
    // The runner ends after the pause and must not write back a next run of 10:05, which would put
    // the timer into a bucket again.
    EXPECT_EQ("", Field("T1", "next_run"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
    EXPECT_EQ(0, TT_SchedulerPass());

    g_fake.during = "delete";
    // This replaces the paused record. It has no "enabled" field, and the timer runs, so a missing
    // field counts as enabled.
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    ASSERT_EQ(1, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ(0, TT_TimerExists("T1"));
    EXPECT_EQ("", ResultKeys("T1"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
    // One call for each half of the test; the pass over the paused timer added none.
    EXPECT_EQ(2, g_fake.calls);
}

TEST_F(TimerRunner, ATimerStartedThisMinuteWaitsForTheNext) {
    // last_started equals the current minute, which bars a second start within it. The timer moves
    // on to the 10:01 bucket instead of being dropped, and the emptied 10:00 bucket is removed.
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 10:00",)"
               R"("last_started":"2024-01-01 10:00"})");
    EXPECT_EQ(0, TT_SchedulerPass());
    EXPECT_EQ("2024-01-01 10:01", Field("T1", "next_run"));
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401011001"));
    EXPECT_EQ("", Recall("Timer::Due::202401011000"));
    SetNow(2024, 1, 1, 10, 1);
    EXPECT_EQ(1, TT_SchedulerPass());
}

TEST_F(TimerRunner, OnlyTheNewestResultsOfATimerAreKept) {
    // This fills the history exactly to its limit with stamps from 1 December on, so the run at
    // 10:00 adds one too many and only the result of 1 December has to go.
    for (int32_t day = 1; day <= static_cast<int32_t>(kTimerResultsKept); ++day) {
        char stamp[16];
        snprintf(stamp, sizeof stamp, "202312%02d0900", day);
        Put(std::string("Timer::Result::T1::") + stamp, "{}");
    }
    Put("Timer::Result::T10::202312010900", "{}");  // another timer whose id begins the same
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    ASSERT_EQ(1, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    const std::string keys = ResultKeys("T1");
    // Keys are joined by line breaks with none at the end, so the count is the breaks plus one.
    EXPECT_EQ(kTimerResultsKept, static_cast<size_t>(std::count(keys.begin(), keys.end(), '\n') + 1));
    EXPECT_EQ(std::string::npos, keys.find("Timer::Result::T1::202312010900"));  // the oldest went
    EXPECT_NE(std::string::npos, keys.find("Timer::Result::T1::202312020900"));
    EXPECT_NE(std::string::npos, keys.find("Timer::Result::T1::202401011000"));
    EXPECT_EQ("{}", Recall("Timer::Result::T10::202312010900"));
}

TEST_F(TimerRunner, ATradeInAnAnswerIsOnlyAdviceUnlessTheTimerAsksToExecute) {
    // The real trading functions are linked here, so the decision to skip comes from them and not
    // from a fake.
    TT_SetTradingHooks({&TIQC_RunTradingCycle, &TIQC_ExecuteTradeResultJson, &TIQC_MergeTradeContractFields,
                        &INT_KT_ExtractTradeResult});
    // The response is itself JSON inside a JSON string, hence the escaped quotes. It carries a
    // full BUY with entry, stop and target.
    g_fake.result = R"({"status":"completed","response":"{\"trade_result\":{\"decision\":\"BUY\",\"pair\":\"XBTUSD\",)"
                    R"(\"confidence\":80,\"entry_price\":100,\"stop_loss\":90,\"take_profit\":120}}"})";
    // The first round does not mention execution; the second asks for it but in advisor mode. Both
    // must end as advice. The extra text starts with a comma because it is spliced in before the
    // closing brace.
    for (const char* extra : {"", R"(,"execute":1,"decision_mode":"advisor")"}) {
        SCOPED_TRACE(extra);
        Save("T1", std::string(R"({"prompt":"Trade?","schedule_type":"interval","every_minutes":5,)") +
                       R"("next_run":"2024-01-01 09:00")" + extra + "}");
        ASSERT_EQ(1, TT_SchedulerPass());
        ASSERT_TRUE(RunnersDone());
        Doc result(Doc::Parse(Recall(Field("T1", "last_result_key"))));
        EXPECT_EQ("skipped_advisor", result.Str("execution_status"));
        EXPECT_EQ("advisor", result.Str("mode_applied"));
        EXPECT_EQ("paper", result.Str("mode_requested"));
        EXPECT_EQ("0", result.Num("paper_trade_auto_applied"));
        TT_DeleteTimer("T1");
    }
    TT_SetTradingHooks(TimerTradingHooks());
}

TEST_F(TimerRunner, ATimerHoldingASlotIsNotStartedTwice) {
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    // The test takes the slot itself, which stands in for a runner still at work on T1. The pass
    // must start nothing, mark the timer as running and take it out of its bucket.
    const int32_t slot = TT_AcquireRunnerSlot("T1");
    EXPECT_EQ(0, TT_SchedulerPass());
    EXPECT_EQ("running", Field("T1", "status"));
    EXPECT_EQ("", Field("T1", "due_bucket"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
    TT_ReleaseRunnerSlot(slot);
    EXPECT_NE(LogText().find("TT_SchedulerPass: timer already running, clearing stale due_bucket for T1"),
              std::string::npos);
}

TEST_F(TimerRunner, WithAllSlotsBusyADueTimerWaitsInItsBucket) {
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
        TT_AcquireRunnerSlot("OTHER" + std::to_string(i));
    EXPECT_EQ(0, TT_SchedulerPass());
    EXPECT_EQ("", Field("T1", "status"));  // unchanged
    // The timer keeps its original 09:00 bucket and is not moved to the current minute, so it is
    // still due once a slot is free.
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401010900"));
    EXPECT_EQ("202401010900", Field("T1", "due_bucket"));
}

TEST_F(TimerRunner, DisabledOrVanishedTimersLeaveTheBuckets) {
    Save("OFF", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    // Writing the record directly leaves the bucket entry made by Save in place, so the bucket
    // names a timer that is now disabled. GONE is the other stale case: listed in bucket and
    // index, with no record at all.
    Put(TT_JobKey("OFF"), R"({"prompt":"p","schedule_type":"interval","enabled":0,"due_bucket":"202401010900"})");
    TT_AddToDueBucket("202401010900", "GONE");
    TT_AddToIndex("GONE");
    EXPECT_EQ(0, TT_SchedulerPass());
    EXPECT_EQ("", Field("OFF", "due_bucket"));
    EXPECT_EQ("", Recall("Timer::Due::202401010900"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
    // GONE has left the index of timers as well, while OFF stays because its record still exists.
    EXPECT_EQ(TimerIdList{"OFF"}, List("Timer::Index"));
}

TEST_F(TimerRunner, ARunnerReleasesItsSlotOnEveryPath) {
    struct Case {
        const char* slotOwner;  // "" leaves the slot empty
        const char* logLine;
    };
    for (const Case& c : {Case{"", "TT_RunTimer: empty runner id for slot "},
                          Case{"NOPE", "TT_RunTimer: failed to load timer doc for NOPE"}}) {
        const int32_t slot = *c.slotOwner != '\0' ? TT_AcquireRunnerSlot(c.slotOwner) : 7;
        // The runner's thread routine is called directly on the test's thread, with the slot
        // number packed into its pointer argument, so its effects can be checked as soon as it
        // returns.
        EXPECT_EQ(0u, TT_RunTimer(reinterpret_cast<void*>(static_cast<intptr_t>(slot))));
        EXPECT_EQ("", TT_RunnerSlotTimer(slot));
        EXPECT_NE(LogText().find(c.logLine), std::string::npos) << c.logLine;
    }
    EXPECT_EQ(0, g_fake.calls);
}

}  // namespace
