// Starting and stopping automated trading against the running timer store: the background start with its worker
// and completion, older timers of the same name removed, the stored timer checked against the form it was built
// from, stop auto during a pending start, stale and orphaned completions, and live starts that the user's arming
// of this process must stand behind.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "timers/timer_store.h"
#include "trading/console/kt_cycle_fixture.h"
#include "trading/console/kt_vocab.h"

namespace {

using timerfix::Doc;

// Creates a five-minute interval timer straight in the store, past the console's own start. The
// name is pasted into the JSON text as it stands, so callers must pass one without quotes or
// backslashes.
std::string SetNamedTimer(const std::string& name) {
    const std::string answer = MCP_Timer_SetTimer(
        R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"timer_name":")" + name + "\"}");
    const std::string id = INT_KT_ExtractTimerId(answer);
    EXPECT_FALSE(id.empty()) << answer;
    return id;
}

class KtAuto : public cyclefix::CycleTest {
  protected:
    // The timer name is left blank so that a start has to supply the venue's default. The session
    // id is put into both the form and the settings, so a timer made from the form belongs to the
    // session the console is in.
    void SetUp() override {
        CycleTest::SetUp();
        form_ = cyclefix::AutoForm();
        form_.timer_name = "";
        form_.session_id = "S-1";
        KT_Settings().session_id = "S-1";
    }
    void TearDown() override {
        const DWORD deadline = GetTickCount() + 5000;  // no worker may outlive the test's memory store
        // WaitForDone both waits and hands over the completion, and it is the completion that
        // clears busy. The deadline keeps a stuck worker from hanging the run, and the base class
        // tears down after the loop.
        while (KT_StartAutoPending().busy != 0 && GetTickCount() < deadline) {
            WaitForDone(200);
        }
        CycleTest::TearDown();
    }
    // Waits for the worker's completion message to `window` and hands it to the completion; its request id, or 0.
    int32_t WaitForDone(DWORD ms, HWND window = nullptr) {
        window = window != nullptr ? window : hwnd();
        const DWORD deadline = GetTickCount() + ms;
        MSG msg;
        while (GetTickCount() < deadline) {
            // The same message number is given as lower and upper bound, so other messages stay in
            // the queue. PM_REMOVE takes the completion out, so it is handled a single time.
            if (PeekMessageW(&msg, window, kKtStartAutoDoneMessage, kKtStartAutoDoneMessage, PM_REMOVE)) {
                INT_KT_HandleStartAutoDone(window, static_cast<int32_t>(msg.wParam));
                return static_cast<int32_t>(msg.wParam);
            }
            Sleep(10);
        }
        return 0;
    }
    // Disabled timers are included, and names are compared by their key instead of their spelling,
    // so an older timer written with other case or blanks is still counted.
    int32_t TimersNamed(const std::string& name) {
        Doc list(Doc::Parse(INT_KT_UnwrapTimerAnswer(MCP_Timer_ListTimers("{\"include_disabled\":1}"))));
        int32_t n = 0;
        const int32_t count = W_JSON_ArrayGetLength(list.get(), L"timers");
        for (int32_t i = 0; i < count; ++i) {
            n += INT_KT_TimerNameKey(list.Str("timers[" + std::to_string(i) + "].timer_name")) ==
                 INT_KT_TimerNameKey(name);
        }
        return n;
    }
    std::string Label() const { return console_.Text(kKtAutoStatusLabelId); }

    KT_FormState form_;
};

TEST_F(KtAuto, StartAutoArmsTheConsolesTimerInTheBackground) {
    // The two names differ in case and white space alone. Both must count as the same name as the
    // console's timer, hence the "Removed 2" below.
    SetNamedTimer("KrakenTrade");
    SetNamedTimer(" kraken\tTRADE ");
    Commit(form_);
    console_.Check(kKtLiveBoxId, true);  // the paper form decides, not the box
    KT_StartAuto(hwnd(), 0, 1);
    // These checks do not race with the worker: its completion is a posted message, and this
    // thread takes it from the queue no earlier than in WaitForDone, so busy is still 1 even if
    // the timer already exists.
    EXPECT_EQ(1, KT_StartAutoPending().busy);
    EXPECT_EQ("Quick: arming-paper", Label());
    EXPECT_EQ("KrakenTrade", console_.Text(kKtTimerNameBoxId));  // the venue's default name, written into the box
    // The id is kept in a local because the completion ends the pending start and removes its
    // record.
    const int32_t id = KT_StartAutoPending().request_id;
    EXPECT_EQ("0", INT_KT_StartAutoGet(id, "_Live"));

    ASSERT_EQ(id, WaitForDone(10000));
    const std::string timer = KT_Settings().current_timer_id;
    ASSERT_FALSE(timer.empty()) << ConsoleText();
    EXPECT_EQ(timer, KT_Settings().active_timer_id);
    EXPECT_NE(ConsoleText().find("[Start auto] Removed 2 older timer(s) with same name."), std::string::npos)
        << ConsoleText();
    EXPECT_NE(ConsoleText().find("Timer created: " + timer), std::string::npos);
    EXPECT_EQ("Quick: scheduled", Label());
    EXPECT_EQ("scheduled", KT_Settings().trade_state);
    EXPECT_EQ(1, TimersNamed("KrakenTrade"));
    EXPECT_EQ(0, KT_StartAutoPending().busy);
    EXPECT_EQ("", INT_KT_StartAutoGet(id, "_Args"));  // the record is gone
    // The timer is read back from the store, not from the form. The request id ties it to the
    // committed record it was built from, and execution_live confirms that the ticked box did not
    // make it live.
    Doc stored(Stored(timer));
    EXPECT_EQ("0", stored.Num("execution_live"));
    EXPECT_EQ(KT_Settings().committed.request_id.str(), stored.Str("request_id"));

    INT_KT_RefreshTimerList(hwnd());
    EXPECT_NE(ConsoleText().find("[Refresh] "), std::string::npos);
    EXPECT_NE(ConsoleText().find("Timer: " + timer + " | status="), std::string::npos) << ConsoleText();

    // Clearing the output makes the next search see the second start's lines alone.
    console_.SetText(5224, "");
    KT_StartAuto(hwnd(), 0, 1);  // a second start replaces the first timer
    ASSERT_NE(0, WaitForDone(10000));
    EXPECT_NE(ConsoleText().find("[Start auto] Removed 1 older timer(s) with same name."), std::string::npos);
    EXPECT_EQ(1, TimersNamed("KrakenTrade"));
}

TEST_F(KtAuto, AStoredTimerThatDiffersFromItsFormBlocksTheStart) {
    Commit(form_);
    KT_StartAuto(hwnd(), 0, 1);
    // The stored timer is changed before the completion reads it back (the worker has finished by then).
    const DWORD deadline = GetTickCount() + 10000;
    // The loop waits for the worker's result and leaves the completion message in the queue. That
    // gap between worker and completion is where the stored timer can be changed.
    while (INT_KT_StartAutoGet(KT_StartAutoPending().request_id, "_Result").empty() && GetTickCount() < deadline) {
        Sleep(10);
    }
    // The settings receive the timer id from the completion, so at this point the worker's result
    // is the place to find it.
    const std::string created = INT_KT_ExtractTimerId(INT_KT_StartAutoGet(KT_StartAutoPending().request_id, "_Result"));
    ASSERT_FALSE(created.empty());
    Doc record(Stored(created));
    W_JSON_SetStringByPath(record.get(), L"pair", L"ETH/USD");
    std::string error;
    // If the altered record were not saved, the start would succeed and the checks below would say
    // nothing, so the test stops here on failure.
    ASSERT_EQ(1, TT_SaveTimer(created, record.get(), 1, error)) << error;

    ASSERT_NE(0, WaitForDone(10000));
    EXPECT_NE(ConsoleText().find("[Start auto] Error: timer doc and UI snapshot do not match. Execution blocked."),
              std::string::npos)
        << ConsoleText();
    EXPECT_EQ("Quick: start failed", Label());
    // Both ids stay empty after a mismatch, so the console does not treat the differing timer as
    // its own.
    EXPECT_EQ("", KT_Settings().current_timer_id);
    EXPECT_EQ("", KT_Settings().active_timer_id);
}

TEST_F(KtAuto, StopAutoCancelsAPendingStartAndRemovesItsTimer) {
    Commit(form_);
    KT_StartAuto(hwnd(), 0, 1);
    // The stop does not wait for the worker. It marks the start as cancelled and shows "stopping";
    // the completion then removes what was created and sets "stopped".
    INT_KT_StopAuto(hwnd());
    EXPECT_NE(ConsoleText().find("[Stop auto] Canceling pending background start..."), std::string::npos);
    EXPECT_EQ("Quick: stopping", Label());
    ASSERT_NE(0, WaitForDone(10000));
    EXPECT_NE(ConsoleText().find("[Start auto] Startup canceled."), std::string::npos) << ConsoleText();
    EXPECT_EQ("Quick: stopped", Label());
    EXPECT_EQ(0, TimersNamed("KrakenTrade"));  // whenever the worker saw the flag, no timer is left
    EXPECT_EQ("", KT_Settings().current_timer_id);

    console_.SetText(5224, "");
    // No timer carries this session id, so the second stop exercises the path with nothing to
    // remove, which still ends in the label "stopped".
    KT_Settings().session_id = "S-NONE";
    INT_KT_StopAuto(hwnd());
    EXPECT_NE(ConsoleText().find("[Stop auto] No timer found."), std::string::npos) << ConsoleText();
    EXPECT_EQ("Quick: stopped", Label());
}

TEST_F(KtAuto, OnlyThePendingStartsCompletionCounts) {
    Commit(form_);
    // A finished record is planted under an id that belongs to no running start, which the
    // assertion below confirms before the stale completion is delivered.
    INT_KT_StartAutoPut(77, "_Result", R"({"status":"FAILED"})");
    KT_StartAuto(hwnd(), 0, 1);
    const int32_t pending = KT_StartAutoPending().request_id;
    ASSERT_NE(77, pending);
    INT_KT_HandleStartAutoDone(hwnd(), 77);  // stale: only its record goes
    EXPECT_EQ("", INT_KT_StartAutoGet(77, "_Result"));
    EXPECT_EQ(1, KT_StartAutoPending().busy);
    EXPECT_EQ(pending, KT_StartAutoPending().request_id);

    console_.SetText(5224, "");
    // A start while another is pending is refused. The output was cleared just before, so the
    // exact comparison shows that the refusal is the one thing written, and the wait below shows
    // that the first request kept its id.
    KT_StartAuto(hwnd(), 0, 1);
    EXPECT_EQ("[Start auto] A timer setup is already running in the background.", ConsoleText());
    ASSERT_EQ(pending, WaitForDone(10000));
    EXPECT_EQ(0, KT_StartAutoPending().busy);
}

TEST_F(KtAuto, AStartWhoseWindowClosedIsReleased) {
    Commit(form_);
    {
        ktfix::ConsoleWindow closing;
        KT_StartAuto(closing.hwnd(), 0, 1);
        MSG msg;
        const DWORD deadline = GetTickCount() + 10000;
        // PM_NOREMOVE looks at the completion without taking it. It has to remain queued so that
        // it disappears with the window, leaving a start whose completion nobody handles.
        while (!PeekMessageW(&msg, closing.hwnd(), kKtStartAutoDoneMessage, kKtStartAutoDoneMessage, PM_NOREMOVE) &&
               GetTickCount() < deadline) {
            Sleep(10);
        }
        INT_KT_StartAutoWindowClosing(closing.hwnd());
    }  // the window goes with its posted completion
    // The closed window alone does not clear busy. The next start may replace this record because
    // its window is gone, whereas a pending start with an open window is refused.
    EXPECT_EQ(1, KT_StartAutoPending().busy);
    KT_StartAuto(hwnd(), 0, 1);  // a new console can start again
    EXPECT_EQ(hwnd(), KT_StartAutoPending().window);
    ASSERT_NE(0, WaitForDone(10000));
    EXPECT_EQ("Quick: scheduled", Label()) << ConsoleText();
}

// The worker runs here on the test's own thread with a record built by hand. Without a window
// there is nobody to post a completion to, so the worker has to free the pending start and delete
// its record itself, cancelled or not.
TEST_F(KtAuto, AWorkerWithoutAWindowEndsItsOwnStart) {
    struct Case {
        const char* name;
        int32_t cancel;
        int32_t timersLeft;
    };
    for (const Case& c : {Case{"completed", 0, 1}, Case{"cancelled before anything", 1, 0}}) {
        SCOPED_TRACE(c.name);
        // The first row leaves its timer in the store; it is removed here so that the cancelled
        // row can expect zero.
        INT_KT_ClearTimersByName("KT Auto");
        KT_StartAutoPendingRec& pending = KT_StartAutoPending();
        pending.busy = 1;
        pending.request_id = 5;
        pending.cancel_requested = c.cancel;
        INT_KT_StartAutoPut(5, "_Args",
                            R"({"prompt":"p","schedule_type":"interval","every_minutes":5,)"
                            R"("timer_name":"KT Auto"})");
        INT_KT_StartAutoPut(5, "_TimerName", "KT Auto");
        INT_KT_StartAutoPut(5, "_Hwnd", "0");  // the console window closed
        EXPECT_EQ(1, INT_KT_StartAutoWorker(5));
        EXPECT_EQ(0, pending.busy);
        EXPECT_EQ(0, pending.request_id);
        EXPECT_EQ("", INT_KT_StartAutoGet(5, "_Args"));
        EXPECT_EQ(c.timersLeft, TimersNamed("KT Auto"));
        INT_KT_ResetStartAutoPending();
    }
}

// The same refusal is checked on two ways in, the quick start and a committed live form. In both,
// nothing may be pending and no timer may exist afterwards; after ArmLive the quick start goes
// through.
TEST_F(KtAuto, LiveStartsNeedTheUsersArmingOfThisProcess) {
    Commit(form_);
    // The mode is remembered so that the refused quick start can be shown to have left the
    // settings, the box and the committed record unchanged.
    const std::string before = KT_Settings().execution_mode;
    INT_KT_QuickStart(hwnd(), 1);  // the console's button or message 0x80F0 with wParam 3
    EXPECT_NE(ConsoleText().find("[Quick] Live trading is not armed for this venue in this session"), std::string::npos)
        << ConsoleText();
    EXPECT_FALSE(console_.Checked(kKtLiveBoxId));
    EXPECT_EQ(before, KT_Settings().execution_mode);
    EXPECT_EQ(0, KT_Settings().committed.live);
    EXPECT_EQ(0, KT_StartAutoPending().busy);
    EXPECT_EQ(0, TimersNamed("KrakenTrade"));

    KT_FormState live = form_;  // a form that says live, with the box ticked, but no arming
    live.execution_mode = "live";
    live.live = 1;
    console_.Check(kKtLiveBoxId, true);
    Commit(live);
    KT_StartAuto(hwnd(), 0, 1);
    EXPECT_NE(ConsoleText().find("[Start auto] Live trading is not armed"), std::string::npos) << ConsoleText();
    EXPECT_EQ(0, KT_StartAutoPending().busy);
    EXPECT_EQ(0, TimersNamed("KrakenTrade"));

    ArmLive();
    // The box is unticked again so that the tick found below must come from the quick start
    // itself.
    console_.Check(kKtLiveBoxId, false);
    INT_KT_QuickStart(hwnd(), 1);
    EXPECT_TRUE(console_.Checked(kKtLiveBoxId));
    EXPECT_EQ("Quick: arming-live", Label());
    EXPECT_EQ("1", INT_KT_StartAutoGet(KT_StartAutoPending().request_id, "_Live"));
    ASSERT_NE(0, WaitForDone(10000));
    Doc stored(Stored(KT_Settings().current_timer_id));
    EXPECT_EQ("1", stored.Num("execution_live")) << ConsoleText();

    // The timer removed here was stored as live, yet the paper stop clears it: stopping does not
    // depend on the mode the timer was started in.
    INT_KT_QuickStop(hwnd(), 0);  // a paper quick stop never needs the arming and removes the timer
    EXPECT_NE(ConsoleText().find("[Quick] Stop PAPER trading."), std::string::npos);
    EXPECT_NE(ConsoleText().find("[Stop auto] Cleared 1 timer(s)."), std::string::npos) << ConsoleText();
    EXPECT_FALSE(console_.Checked(kKtLiveBoxId));
}

}  // namespace
