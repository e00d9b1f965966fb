/*
 * Takes a learning run through claim, worker, stop, end, roll-back and automatic start with a
 * scripted cycle in place of the real one. The fixture installs RunFakeCycle and CountThreadStart
 * as seams. The worker, on its own thread or on the test's, then reaches the fixture's FakeCycle
 * through g_fake. Tests compare three outputs: the run state, the messages posted to the console
 * and lab windows, and the log text in console control 5224. Seams must be in place before a run
 * begins, and a run still active is ended before they are taken out.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/learning_cycle_fixture.h"
#include "trading/hub/learning_run_support.h"

namespace {

using runfix::Drain;
using runfix::MessageWindow;
using runfix::Posted;

// The cycle the worker runs: records its arguments, checks that the learning lock is free while it works, waits to
// be released when asked to, and ends with the given result, or with an exception.
struct FakeCycle {
    // Manual-reset and initially clear: set by the first call and not cleared again, so it marks
    // only that the cycle was entered at least once.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Manual-reset and initially set, so the cycle passes straight through. A test that wants to
    // hold the worker inside the cycle must reset it before the worker starts.
    HANDLE release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The two atomics aside, the fields are plain. Tests set the outcome before the worker starts
    // and read the arguments after the done message, or run the worker on their own thread.
    std::atomic<int> calls{0};
    std::atomic<bool> lockFree{true};
    int32_t result = 1;
    std::string message = "[Learning] done";
    std::string appendix = "Open new trades only when confidence >= 70.";
    // Makes the cycle throw before it writes its outputs, so neither `message` nor `appendix`
    // reaches the run.
    bool fail = false;
    // the arguments of the last call
    int32_t runId = 0;
    HWND owner = nullptr, notify = nullptr;
    std::string strategy, chain;
    int32_t lookback = 0, rounds = 0, useIq = 0;

    ~FakeCycle() {
        CloseHandle(entered);
        CloseHandle(release);
    }
};

// RunFakeCycle has no context parameter, so it finds the current test's fake here. Valid from
// SetUp to TearDown, and a cycle must not start outside that span.
FakeCycle* g_fake = nullptr;
std::atomic<int> g_threadStarts{0};
// False simulates a thread that cannot be created: the attempt is counted but no worker is
// started.
bool g_threadStartWorks = true;

int32_t RunFakeCycle(int32_t runId,
                     HWND owner,
                     std::string& appendix,
                     std::string& message,
                     HWND notify,
                     const std::string& strategy,
                     int32_t lookback,
                     int32_t rounds,
                     int32_t useIq,
                     const std::string& iqChain) {
    FakeCycle& f = *g_fake;
    ++f.calls;
    f.runId = runId;
    f.owner = owner;
    f.notify = notify;
    f.strategy = strategy;
    f.lookback = lookback;
    f.rounds = rounds;
    f.useIq = useIq;
    f.chain = iqChain;
    // Sticky: once a call finds the lock held, the flag stays false for the rest of the test,
    // whatever later calls find.
    f.lockFree = f.lockFree && runfix::LockIsFree();
    // Signalled before the wait, so a test that sees `entered` knows the worker is past its start
    // check and inside the cycle.
    SetEvent(f.entered);
    // The bound keeps a worker from hanging forever if a test ends early; after a timeout the
    // cycle simply goes on to its result.
    WaitForSingleObject(f.release, 10000);
    if (f.fail) {
        throw std::runtime_error("boom");
    }
    appendix = f.appendix;
    message = f.message;
    return f.result;
}

bool CountThreadStart(int32_t runId) {
    // Counted before the outcome is known, so the counter means attempts, not running workers.
    ++g_threadStarts;
    return g_threadStartWorks && KT_Learning_StartWorker(runId);
}

// The window the lab hook reports; null stands for no open Learning Lab.
HWND g_lab = nullptr;
int g_refreshes = 0;
HWND LabWindow() {
    return g_lab;
}
void RefreshLab(HWND lab) {
    // A refresh aimed at a window other than the current lab is not counted.
    g_refreshes += lab == g_lab ? 1 : 0;
}

// Gives each test an idle run, known settings and two real windows. The windows are members
// created on the test thread, which matters because only the creating thread can retrieve their
// messages.
class LearningRun : public cyclefix::CycleTest {
  protected:
    void SetUp() override {
        CycleTest::SetUp();
        g_fake = &fake_;
        g_threadStarts = 0;
        g_threadStartWorks = true;
        g_lab = nullptr;
        g_refreshes = 0;
        // Only two seams are replaced; the others keep the defaults of the struct.
        KT_LearningRunSeams seams;
        seams.runCycle = &RunFakeCycle;
        seams.startThread = &CountThreadStart;
        KT_Learning_SetRunSeams(seams);
        KT_Learning_SetLabHooks({&LabWindow, &RefreshLab});
        KT_LearningSettings s;
        s.enabled = 1;
        // Both switches start on, so KT_Learning_StartAuto starts a run unless a test turns one
        // off or marks execution as live.
        s.auto_after_run_once = 1;
        s.strategy = "walk_forward";
        s.lookback_trades = 120;
        s.rounds = 3;
        s.use_iq = 1;
        s.iq_chain = "cot,multivote";
        KT_Learning_SetSettings(s);
    }
    void TearDown() override {
        // Comes first so that a worker still waiting inside the fake can leave it.
        SetEvent(fake_.release);
        // A run a test left active is ended so that the next test can start one.
        const KT_LearningRunState state = KT_Learning_GetRunState();
        if (state.running != 0) {
            KT_Learning_RollBackRun(state.run_id, "");
        }
        KT_Learning_SetRunSeams({});
        KT_Learning_SetLabHooks({});
        g_fake = nullptr;
        CycleTest::TearDown();
    }
    // Runs the claimed run's worker on this thread, as its thread would.
    static unsigned RunWorkerHere(int32_t runId) {
        // The id travels inside the thread parameter, widened through intptr_t to pointer size.
        // The tests expect 1 when the cycle was run, even if it failed or its result was dropped,
        // and 0 when the id was refused.
        return KT_Learning_WorkerThread(reinterpret_cast<void*>(static_cast<intptr_t>(runId)));
    }
    FakeCycle fake_;
    ktfix::ConsoleWindow console_;
    MessageWindow lab_;
};

// Follows one run from claim to done message, with rival starts and a settings change in between
// that must not affect it.
TEST_F(LearningRun, OneRunAtATimeOnItsWorkerWithTheSettingsOfItsStart) {
    int32_t id = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), lab_.hwnd(), id));
    EXPECT_EQ(id, KT_Learning_CurrentRunId());
    KT_LearningRunState state = KT_Learning_GetRunState();
    EXPECT_EQ(1, state.running);
    EXPECT_EQ("Learning cycle started...", state.status);

    // Settings changed after the start do not reach the run.
    KT_LearningSettings later = KT_Learning_GetSettings();
    // The run was claimed with 120, so the fake must still receive 120 and not 40; this proves the
    // settings are copied at the claim, not read by the worker.
    later.lookback_trades = 40;
    KT_Learning_SetSettings(later);
    int32_t second = 0;
    EXPECT_FALSE(KT_Learning_BeginRun(console_.hwnd(), nullptr, second));
    KT_Learning_StartAuto(console_.hwnd());
    EXPECT_EQ("[Learning] Skipped auto-learning because another learning run is already active.", console_.Text(5224));
    EXPECT_EQ(id, KT_Learning_CurrentRunId());

    // Must precede the worker's start. Otherwise the cycle could finish before the check that the
    // run is still marked as running.
    ResetEvent(fake_.release);
    ASSERT_TRUE(KT_Learning_StartWorker(id));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fake_.entered, 10000));
    EXPECT_EQ(1, KT_Learning_GetRunState().running) << "running until the worker ends";
    SetEvent(fake_.release);
    Posted seen;
    ASSERT_TRUE(runfix::WaitForDone(lab_.hwnd(), id, seen));

    EXPECT_EQ(1, fake_.calls.load());
    EXPECT_EQ(id, fake_.runId);
    EXPECT_EQ(console_.hwnd(), fake_.owner);
    EXPECT_EQ(lab_.hwnd(), fake_.notify);
    EXPECT_EQ("walk_forward 120 3 1 cot,multivote", fake_.strategy + " " + std::to_string(fake_.lookback) + " " +
                                                        std::to_string(fake_.rounds) + " " +
                                                        std::to_string(fake_.useIq) + " " + fake_.chain);
    EXPECT_TRUE(fake_.lockFree) << "the cycle ran while the learning lock was held";
    state = KT_Learning_GetRunState();
    EXPECT_EQ(0, state.running);
    EXPECT_EQ(1, state.result);
    EXPECT_EQ("[Learning] done", state.message);
    EXPECT_EQ(fake_.appendix, state.appendix);
    EXPECT_TRUE(Drain(console_.hwnd()).empty()) << "the done message goes to the notify window only";

    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), nullptr, second));
    // The refused claim and the skipped automatic start used up no id: if the first run had id 5,
    // this one gets 6.
    EXPECT_EQ(id + 1, second);
}

// A stop request is tied to one run id, and takes effect when the cycle next asks through
// KT_Learning_CheckCancel.
TEST_F(LearningRun, StopIsHonouredAtTheNextCancellationPointOfThatRunOnly) {
    // Idle: the window is told with id 0 and nothing else changes.
    const std::string statusBefore = KT_Learning_GetRunState().status;
    KT_Learning_RequestStop(lab_.hwnd());
    EXPECT_EQ((Posted{{WM_KT_LEARNING_PROGRESS, 0}}), Drain(lab_.hwnd()));
    EXPECT_EQ(0, KT_Learning_GetRunState().stop_requested);
    EXPECT_EQ(statusBefore, KT_Learning_GetRunState().status);

    int32_t id = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), lab_.hwnd(), id));
    std::string message = "untouched";
    // Without a stop request the check returns false and must leave the caller's message alone.
    EXPECT_FALSE(KT_Learning_CheckCancel(id, nullptr, message));
    EXPECT_EQ("untouched", message);

    g_lab = lab_.hwnd();
    KT_Learning_RequestStop(nullptr);  // the Learning Lab's stop button: the lab is told
    EXPECT_EQ((Posted{{WM_KT_LEARNING_PROGRESS, static_cast<WPARAM>(id)}}), Drain(lab_.hwnd()));
    EXPECT_EQ("Stopping after current learning step...", KT_Learning_GetRunState().status);
    EXPECT_TRUE(KT_Learning_IsStopRequested(id));
    // Both neighbours are tested, so the match has to be exact rather than "this run or older".
    EXPECT_FALSE(KT_Learning_IsStopRequested(id - 1));
    EXPECT_FALSE(KT_Learning_IsStopRequested(id + 1));

    EXPECT_TRUE(KT_Learning_CheckCancel(id, nullptr, message));
    EXPECT_EQ("[Learning] Cancelled by user; previous policy kept.", message);
    EXPECT_EQ("Cancelled by user.", KT_Learning_GetRunState().status);
    EXPECT_EQ((Posted{{WM_KT_LEARNING_PROGRESS, static_cast<WPARAM>(id)}}), Drain(lab_.hwnd()));

    // The next run starts without the old stop request.
    fake_.result = 0;
    // The fake never asks about cancellation, so it runs to its end with result 0. That ends the
    // run, which the next claim depends on.
    EXPECT_EQ(1u, RunWorkerHere(id));
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), nullptr, id));
    EXPECT_FALSE(KT_Learning_IsStopRequested(id));
}

TEST_F(LearningRun, ReportsOfAnotherRunAndAFailedCycleNeverLeaveTheRunBehind) {
    int32_t id = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), lab_.hwnd(), id));
    KT_Learning_SetProgress(id - 1, nullptr, "stale");
    EXPECT_EQ("Learning cycle started...", KT_Learning_GetRunState().status);
    KT_Learning_SetProgress(id, nullptr, "Sample ready (20%)");
    KT_Learning_SetProgress(id, nullptr, "Sample ready (20%)");  // unchanged: not posted again
    // Three reports leave a single message: the stale one is dropped and the repeated text is not
    // posted again.
    EXPECT_EQ((Posted{{WM_KT_LEARNING_PROGRESS, static_cast<WPARAM>(id)}}), Drain(lab_.hwnd()));

    // A worker for an id that is no longer current runs nothing and changes nothing.
    EXPECT_EQ(0u, RunWorkerHere(id - 1));
    EXPECT_EQ(0, fake_.calls.load());
    EXPECT_EQ(1, KT_Learning_GetRunState().running);

    // A cycle that fails ends the run like any other end; the Learning Lab is gone, so the owner is told.
    fake_.fail = true;
    // The run still holds this window's handle as its notify target, so the worker has to notice
    // at the end that the window no longer exists.
    lab_.Destroy();
    EXPECT_EQ(1u, RunWorkerHere(id));
    const KT_LearningRunState state = KT_Learning_GetRunState();
    EXPECT_EQ(0, state.running);
    EXPECT_EQ(0, state.result);
    EXPECT_EQ("[Learning] Learning cycle failed: boom", state.message);
    EXPECT_EQ("", state.appendix);
    EXPECT_EQ((Posted{{WM_KT_LEARNING_DONE, static_cast<WPARAM>(id)}}), Drain(console_.hwnd()));

    // After its end the run's reports are dropped, and a worker started late runs nothing.
    KT_Learning_SetProgress(id, console_.hwnd(), "late");
    EXPECT_EQ(state.status, KT_Learning_GetRunState().status);
    EXPECT_TRUE(Drain(console_.hwnd()).empty());
    EXPECT_EQ(0u, RunWorkerHere(id));
}

// A worker still busy when its run was given up (here: rolled back and replaced by a newer run) finishes late:
// its result must not land in the newer run nor end it.
TEST_F(LearningRun, ALateResultOfARunThatWasGivenUpIsDropped) {
    int32_t first = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), lab_.hwnd(), first));
    ResetEvent(fake_.release);
    fake_.message = "[Learning] late";
    unsigned ran = 0;
    std::thread worker([&ran, first] { ran = RunWorkerHere(first); });
    // Rolling back before this point could make the worker refuse the id at its start; the test
    // would then never produce a late result.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fake_.entered, 10000));
    ASSERT_TRUE(KT_Learning_RollBackRun(first, "given up"));
    int32_t second = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), nullptr, second));
    SetEvent(fake_.release);
    worker.join();

    // The worker did run the cycle; only the delivery of its result was refused.
    EXPECT_EQ(1u, ran);
    const KT_LearningRunState state = KT_Learning_GetRunState();
    EXPECT_EQ(second, state.run_id);
    EXPECT_EQ(1, state.running);
    EXPECT_EQ("", state.message);
    EXPECT_EQ(0, state.result);
    // No done message either: a window told of the old run's end could take it for the end of the
    // newer one.
    EXPECT_TRUE(Drain(lab_.hwnd()).empty());
    EXPECT_TRUE(Drain(console_.hwnd()).empty());
}

TEST_F(LearningRun, AutomaticStartFollowsPaperRunsWhenSwitchedOn) {
    struct Case {
        const char* name;
        int32_t enabled, automatic;
        bool live;
        bool starts;
    };
    // Each of the first three rows breaks one condition, so a start there points at the check that
    // was missed; the last row meets all of them.
    const Case cases[] = {
        {"learning off", 0, 1, false, false},
        {"automatic start off", 1, 0, false, false},
        {"live execution", 1, 1, true, false},
        {"paper execution", 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_LearningSettings s = KT_Learning_GetSettings();
        s.enabled = c.enabled;
        s.auto_after_run_once = c.automatic;
        KT_Learning_SetSettings(s);
        console_.Check(5217, c.live);
        console_.SetText(5224, "");
        g_threadStarts = 0;
        // KT_Learning_StartAuto hands back no id, so the test derives it: unchanged means nothing
        // was claimed, and `before + 1` is the run that was started.
        const int32_t before = KT_Learning_CurrentRunId();
        KT_Learning_StartAuto(console_.hwnd());
        if (!c.starts) {
            EXPECT_EQ(before, KT_Learning_CurrentRunId());
            EXPECT_EQ(0, g_threadStarts.load());
            EXPECT_EQ("", console_.Text(5224));
            continue;
        }
        EXPECT_EQ("[Learning] Auto-learning cycle started...", console_.Text(5224));
        EXPECT_EQ(1, g_threadStarts.load());
        Posted seen;
        ASSERT_TRUE(runfix::WaitForDone(console_.hwnd(), before + 1, seen)) << "the console is the owner";
        EXPECT_EQ(console_.hwnd(), fake_.owner);
        // An automatic run has no notify window, which is why its done message arrives at the
        // owner.
        EXPECT_EQ(nullptr, fake_.notify);
    }
}

TEST_F(LearningRun, AWorkerThatCannotStartPutsTheRunBackToIdle) {
    g_threadStartWorks = false;
    KT_Learning_StartAuto(console_.hwnd());
    // Both lines remain because the start is logged before the thread is attempted, and the
    // failure is appended after it.
    EXPECT_EQ("[Learning] Auto-learning cycle started...\r\n[Learning] Could not start auto-learning worker thread.",
              console_.Text(5224));
    const KT_LearningRunState state = KT_Learning_GetRunState();
    EXPECT_EQ(0, state.running);
    EXPECT_EQ(nullptr, state.owner);
    EXPECT_EQ("Auto-learning worker could not be started.", state.status);
    int32_t id = 0;
    // A new claim succeeds only if the failed start really released the run.
    EXPECT_TRUE(KT_Learning_BeginRun(console_.hwnd(), nullptr, id));
    EXPECT_FALSE(KT_Learning_RollBackRun(id - 1, "stale")) << "a roll-back of an older run changes nothing";
    EXPECT_EQ(1, KT_Learning_GetRunState().running);
}

TEST_F(LearningRun, TheConsoleLogsTheFinishedRunAndItsPolicy) {
    struct Case {
        const char* name;
        int32_t result;
        const char* message;
        const char* appendix;
        const char* logged;
    };
    // The policy line needs a successful result and a non-blank appendix. The cancelled row has an
    // appendix but result 0, so it is not logged; the last row shows blank text treated as absent,
    // with a fallback for the message.
    const Case cases[] = {
        {"completed", 1, "[Learning] AAR-PDCA Reflective Journal complete.", "Size new entries at 0.70x.",
         "[Learning] AAR-PDCA Reflective Journal complete.\r\n[Learning Policy] Size new entries at 0.70x."},
        {"cancelled", 0, "[Learning] Cancelled by user; previous policy kept.", "kept from before",
         "[Learning] Cancelled by user; previous policy kept."},
        {"no message", 1, "  ", " ", "[Learning] Background learning run finished without log output."},
    };
    g_lab = lab_.hwnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.result = c.result;
        fake_.message = c.message;
        fake_.appendix = c.appendix;
        int32_t id = 0;
        ASSERT_TRUE(KT_Learning_BeginRun(console_.hwnd(), nullptr, id));
        RunWorkerHere(id);
        // Clears what earlier steps logged, so the comparison covers only what
        // KT_Learning_HandleWorkerDone writes.
        console_.SetText(5224, "");
        // The counter runs on across the cases, so each one checks for exactly one more refresh.
        const int refreshes = g_refreshes;
        KT_Learning_HandleWorkerDone(console_.hwnd());
        EXPECT_EQ(c.logged, console_.Text(5224));
        EXPECT_EQ(nullptr, KT_Learning_GetRunState().owner);
        EXPECT_EQ(refreshes + 1, g_refreshes) << "the open Learning Lab is refreshed";
    }
}

}  // namespace
