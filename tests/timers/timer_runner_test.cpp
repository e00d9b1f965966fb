// The scheduler pass over the due buckets and the runner threads it starts. No IQ executor or trading cycle is part
// of this build, so every started run ends on the failure schedule.
#include <windows.h>

#include <algorithm>

#include "timer_fixture.h"
#include "timers/timer_runner.h"

using namespace timerfix;

namespace {

class TimerRunner : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
            TT_ReleaseRunnerSlot(i);
        TT_SetBucketsCurrent(1);
        INT_TT_SetStartupRecoveryDoneForTests(1);  // loads apply no recovery repairs
    }
    void TearDown() override {
        for (int32_t i = 1; i <= kTimerRunnerSlots; ++i)
            TT_ReleaseRunnerSlot(i);
        TimerTest::TearDown();
    }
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
    // Waits until no runner slot is busy (the runners release their slot last).
    static bool RunnersDone() {
        const DWORD deadline = GetTickCount() + 5000;
        while (GetTickCount() < deadline) {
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

TEST_F(TimerRunner, TickNeverStartsAnything) {
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    EXPECT_EQ(0, TT_SchedulerTick());
    EXPECT_EQ("", Field("T1", "status"));
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401010900"));
}

TEST_F(TimerRunner, DueTimersRunAndTakeTheFailureSchedule) {
    Save("REC", R"({"prompt":"p","schedule_type":"interval","every_minutes":15,"next_run":"2024-01-01 09:00",)"
                R"("run_count":3})");
    Save("ONCE", R"({"prompt":"p","schedule_type":"once","run_at":"2024-01-01 09:30","next_run":"2024-01-01 09:30"})");
    Save("LATER", R"({"prompt":"p","schedule_type":"once","run_at":"2024-01-01 11:00","next_run":"2024-01-01 11:00"})");
    Save("NOW", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 10:00"})");
    ASSERT_EQ(3, TT_SchedulerPass());
    ASSERT_TRUE(RunnersDone());
    EXPECT_EQ("failed", Field("REC", "status"));
    EXPECT_EQ("2024-01-01 10:01", Field("REC", "next_run"));
    // The prompt really runs; with no reachable model every stage fails and the run says why.
    EXPECT_EQ("No model available for fallback execution.", Field("REC", "last_error"));
    Doc rec(Stored("REC"));
    EXPECT_EQ("3", rec.Num("run_count"));
    Doc once(Stored("ONCE"));
    EXPECT_EQ("0", once.Num("enabled"));
    EXPECT_EQ("", Field("ONCE", "next_run"));
    EXPECT_EQ("", Field("LATER", "status"));  // not due: untouched
    EXPECT_EQ(TimerIdList{"LATER"}, List("Timer::Due::202401011100"));
    EXPECT_EQ((TimerIdList{"202401011100", "202401011001"}), List("Timer::Due::Index"));
    TimerIdList retried = List("Timer::Due::202401011001");  // the runners finish in either order
    std::sort(retried.begin(), retried.end());
    EXPECT_EQ((TimerIdList{"NOW", "REC"}), retried);
    EXPECT_NE(LogText().find("TT_SchedulerPass: queueing timer=REC, slot="), std::string::npos);
}

TEST_F(TimerRunner, ATimerHoldingASlotIsNotStartedTwice) {
    Save("T1", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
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
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401010900"));
    EXPECT_EQ("202401010900", Field("T1", "due_bucket"));
}

TEST_F(TimerRunner, DisabledOrVanishedTimersLeaveTheBuckets) {
    Save("OFF", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"next_run":"2024-01-01 09:00"})");
    Put(TT_JobKey("OFF"), R"({"prompt":"p","schedule_type":"interval","enabled":0,"due_bucket":"202401010900"})");
    TT_AddToDueBucket("202401010900", "GONE");
    TT_AddToIndex("GONE");
    EXPECT_EQ(0, TT_SchedulerPass());
    EXPECT_EQ("", Field("OFF", "due_bucket"));
    EXPECT_EQ("", Recall("Timer::Due::202401010900"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
    EXPECT_EQ(TimerIdList{"OFF"}, List("Timer::Index"));
}

TEST_F(TimerRunner, StructuredTradingTimerChecksItsQuestion) {
    Doc advisor(Doc::Parse(R"({"job_type":"trading_cycle","query":"","prompt":"Buy?","decision_mode":" Advisor "})"));
    std::string result, model, error;
    EXPECT_EQ(0, TT_RunStructuredTradingTimer(advisor.get(), result, model, error));
    EXPECT_EQ("Structured trading cycle failed.", error);
    EXPECT_NE(LogText().find("decision_mode='advisor', execute=0"), std::string::npos);
    Doc empty(Doc::Parse(R"({"job_type":"trading_cycle"})"));
    EXPECT_EQ(0, TT_RunStructuredTradingTimer(empty.get(), result, model, error));
    EXPECT_EQ("Structured trading timer requires query or prompt.", error);
}

}  // namespace
