// The timer tools' answers read back, the console's timers found and removed in the running timer store, the
// next-run label, and timer results applied to the paper wallet: each new result once, never an older one or
// another timer's, and the timer-driven cycle from a stored timer's run to the wallet.
#include <gtest/gtest.h>

#include <string>

#include "json/text.h"
#include "timers/timer_runner.h"
#include "timers/timer_store.h"
#include "trading/console/kt_cycle_fixture.h"
#include "trading/console/kt_timer_request.h"

namespace {

using timerfix::Doc;

// Checks how the console reads timer answers and what it does with the results they name. The
// first tests feed literal JSON to the readers and the status summary, then the store lookups work
// on timers made through the timer tool. For results, the path is: a timer detail names a result
// key, the value stored under that key carries the decision, and INT_KT_ApplyTimerResult takes it
// to the paper wallet. KT_AutoRunState().last_applied_result_key is the shared mark that decides
// whether a result is new. The final test walks that path with a real scheduler pass, so the fake
// cycle's globals must be set before the pass and read after the run has ended.
SYSTEMTIME g_localNow{};
void FakeLocalTime(SYSTEMTIME& now) {
    now = g_localNow;
}

// The structured trading cycle of a timer run answers with one decision; counts its calls and keeps whether it
// was asked to execute the decision itself.
int32_t g_cycleCalls = 0;
// Starts at -1, which is neither yes nor no, so an expected 0 also proves that the cycle was
// called.
int32_t g_cycleExecute = -1;
std::string g_cycleJson;
int32_t FakeCycle(const std::string&,
                  const std::string&,
                  const std::string&,
                  const std::string&,
                  const std::string&,
                  int32_t execute,
                  int32_t,
                  const std::string&,
                  std::string& resultJson,
                  std::string& errorText) {
    ++g_cycleCalls;
    g_cycleExecute = execute;
    // Read at the time of the call, so a test has to fill g_cycleJson before the scheduler can
    // start a run.
    resultJson = g_cycleJson;
    errorText.clear();
    return 1;
}

// Creates a five-minute interval timer through the tool and returns the id read from its answer.
// The name is escaped because one caller passes a tab, which may not stand raw in a JSON string;
// the session goes in as it is and must need no escaping. EXPECT is used because gtest's ASSERT
// macros cannot leave a function that returns a value.
std::string SetTimer(const std::string& name, const std::string& session) {
    const std::string answer =
        MCP_Timer_SetTimer(R"({"prompt":"p","schedule_type":"interval","every_minutes":5,)"
                           R"("timer_name":")" +
                           W_JSON_EscapeStringUtf8(name) + R"(","session_id":")" + session + "\"}");
    const std::string id = INT_KT_ExtractTimerId(answer);
    EXPECT_FALSE(id.empty()) << answer;
    return id;
}

// Drops the tool's answer, so an update that failed shows only in the caller's next lookup.
void SetEnabled(const std::string& id, bool on) {
    MCP_Timer_UpdateTimer("{\"timer_id\":\"" + id + "\",\"enabled\":" + (on ? "true" : "false") + "}");
}

// A timer detail of the shape GetTimer answers with, naming the timer's last result.
std::string Detail(const std::string& timerId, const std::string& resultKey) {
    // The timer document is JSON inside a JSON string, so a reader has to parse twice: first the
    // answer, then the "text" member. Both arguments are pasted in unescaped and must hold no
    // quotes or backslashes. The next run is fixed at 2024-01-01 10:05, which the countdown tests
    // rely on.
    return R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"status\":\"ok\",\"timer_id\":\")" + timerId +
           R"(\",\"timer\":{\"next_run\":\"2024-01-01 10:05\",\"last_result_key\":\")" + resultKey + R"(\"}}"}]})";
}

// Adds to the cycle fixture a writer for stored timer results and the removal of the fake clock.
// The wallet counts, the form commit and the raw Put come from the base.
class KtTimerResults : public cyclefix::CycleTest {
  protected:
    void TearDown() override {
        // The time source is set without any window or object, so it outlasts the test; left in
        // place, it would give later tests the frozen time.
        INT_KT_SetLocalTimeSource(nullptr);
        CycleTest::TearDown();
    }
    // The stored value of a timer run whose answer carries a decision.
    void PutResult(const std::string& key, const std::string& decision) {
        // Splices the decision into the run's answer: substr(1) drops its opening brace, so
        // {"a":1} continues the outer object as "a":1} and its closing brace ends the whole. The
        // decision must therefore begin with the brace itself; an empty string would make substr
        // throw.
        Put(key, R"({"status":"completed","response_text":"Decision follows.",)" + decision.substr(1), 0);
    }
};

TEST_F(KtTimerResults, ReadersTakeTheFirstPathThatHoldsAText) {
    using Reader = std::string (*)(const std::string&);
    // The readers share one signature, so a function pointer in each row lets a single loop cover
    // them all.
    struct Case {
        const char* name;
        Reader reader;
        std::string answer, expected;
    };
    // The rows also fix where blanks are cut: the response text "  B " comes back untouched, while
    // the timer id " T9 ", the error "  timed out \r\n" and the immediate text " go " come back
    // trimmed. Text that is not JSON gives an empty response but is itself the error message.
    const Case cases[] = {
        {"final text before response", &INT_KT_ExtractResponseText, R"({"result":{"final_text":"A"},"response":"B"})",
         "A"},
        {"a number does not count", &INT_KT_ExtractResponseText, R"({"response_text":7,"response":"B"})", "B"},
        {"content text only", &INT_KT_ExtractResponseText, R"({"content":[{"text":"C"}]})", "C"},
        {"untrimmed", &INT_KT_ExtractResponseText, R"({"response":"  B "})", "  B "},
        {"not JSON", &INT_KT_ExtractResponseText, "plain words", ""},
        {"id inside the content document", &INT_KT_ExtractTimerId,
         R"({"content":[{"text":"{\"timer_id\":\"TMR_1\"}"}]})", "TMR_1"},
        {"id after Timer:", &INT_KT_ExtractTimerId, R"({"content":[{"text":"Timer: TMR_2 | status=ok"}]})", "TMR_2"},
        {"prose without a marker", &INT_KT_ExtractTimerId, R"({"content":[{"text":"  nothing here  "}]})",
         "nothing here"},
        {"result.timer_id first", &INT_KT_ExtractTimerId, R"({"result":{"timer_id":" T9 "},"timer_id":"T8"})", "T9"},
        {"error of unparsable text", &INT_KT_ExtractImmediateError, "  timed out \r\n", "timed out"},
        {"inner immediate error", &INT_KT_ExtractImmediateError,
         R"({"content":[{"text":"{\"immediate_error\":\"no model\"}"}]})", "no model"},
        {"next run of the inner timer", &INT_KT_ExtractNextRun, Detail("T1", "K"), "2024-01-01 10:05"},
        {"next run of a list", &INT_KT_ExtractNextRun, R"({"timers":[{"next_run":"2024-01-02 08:00"}]})",
         "2024-01-02 08:00"},
        {"result key of the inner timer", &INT_KT_ExtractLastResultKey, Detail("T1", "Timer::Result::T1::1"),
         "Timer::Result::T1::1"},
        {"immediate text in the carrier", &INT_KT_ExtractImmediateResultText,
         R"({"content":[{"text":"{\"immediate_result\":{\"result_text\":\" go \"}}"}]})", "go"},
        {"immediate text at the top", &INT_KT_ExtractImmediateResultText,
         R"({"immediate_result":{"result":{"final_text":"fin"}}})", "fin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.reader(c.answer));
    }
}

TEST_F(KtTimerResults, StatusSummaryJoinsThePartsPresent) {
    // The status is taken from the outer answer, the id, next run and schedule from the document
    // inside the content text. Only parts that are there get a separator.
    EXPECT_EQ("Timer: TMR_A_1 | status=ok | next=2026-12-14 10:00 | schedule=interval",
              INT_KT_TimerStatusSummary(
                  R"({"status":"ok","content":[{"text":"{\"timer_id\":\"TMR_A_1\",\"next_run\":\"2026-12-14 10:00\",)"
                  R"(\"schedule_type\":\"interval\"}"}]})"));
    // Without a timer id the line starts at the status, which is then written with a capital:
    // "Status=FAILED" instead of "status=ok".
    EXPECT_EQ("Status=FAILED | error=no slot", INT_KT_TimerStatusSummary(R"({"status":"FAILED","error":"no slot"})"));
    EXPECT_EQ("just words", INT_KT_TimerStatusSummary(R"({"message":"just words"})"));
    // Unlike the immediate-error reader, the summary does not hand unparsable text back.
    EXPECT_EQ("", INT_KT_TimerStatusSummary("not json"));
}

TEST_F(KtTimerResults, TimersAreFoundAndRemovedByNameAndSession) {
    const std::string a = SetTimer("KT Auto", "S-1");
    const std::string b = SetTimer("  kt\tAUTO ", "s-1");  // the same name: case, blanks and tabs ignored
    const std::string other = SetTimer("Other", "S-2");
    // The store hands out the ids, so the test works out which one is greater. It compares them in
    // upper case, the order the lookup is expected to follow.
    const std::string greater = plain::Upper(a) > plain::Upper(b) ? a : b;
    const std::string lesser = greater == a ? b : a;

    EXPECT_EQ(greater, INT_KT_FindTimerByName("ktauto"));  // two enabled: the greatest id
    SetEnabled(greater, false);
    EXPECT_EQ(lesser, INT_KT_FindTimerByName("KT AUTO"));  // an enabled one over a disabled greater one
    // An empty name places no condition on the name. Both timers of session S-1 qualify, and the
    // enabled one wins again.
    EXPECT_EQ(lesser, INT_KT_FindTimerBySession("S-1", ""));
    EXPECT_EQ(other, INT_KT_FindTimerBySession("s-2", "other"));
    // Session and name must both match: S-2 exists and so does a "KT Auto", but not on the same
    // timer.
    EXPECT_EQ("", INT_KT_FindTimerBySession("S-2", "KT Auto"));
    // A name of blanks and tabs has nothing left once these are ignored, and nothing is found
    // instead of any timer.
    EXPECT_EQ("", INT_KT_FindTimerByName(" \t "));

    // The count of 2 includes the timer disabled above: clearing does not look at the enabled
    // state.
    EXPECT_EQ(2, INT_KT_ClearTimersByName("kt auto"));
    EXPECT_EQ("", INT_KT_FindTimerByName("KT Auto"));
    // Both timers of this session already went with the clearing by name, so none are left to
    // count.
    EXPECT_EQ(0, INT_KT_ClearTimersBySession("S-1"));
    EXPECT_EQ(1, INT_KT_ClearTimersBySession("S-2"));
    // An empty session removes nothing; it does not stand for all sessions.
    EXPECT_EQ(0, INT_KT_ClearTimersBySession(""));
}

TEST_F(KtTimerResults, NextRunLabelCountsDownInLocalTime) {
    struct Case {
        int32_t seconds;
        const char* label;
    };
    // Minutes are not carried into hours: 3725 seconds are 62 * 60 + 5, shown as 62:05. Zero still
    // counts as a countdown, and only a negative value turns into "due now".
    for (const Case& c : {Case{59, "Next KI in 0:59"}, Case{0, "Next KI in 0:00"}, Case{-1, "Next KI: due now"},
                          Case{3725, "Next KI in 62:05"}, Case{754, "Next KI in 12:34"}}) {
        EXPECT_EQ(c.label, INT_KT_NextRunLabel(c.seconds)) << c.seconds;
    }
    // Clears the fields not set below, such as the milliseconds, so the fake clock stands at
    // exactly 23:59:30.
    g_localNow = SYSTEMTIME{};
    g_localNow.wYear = 2026;
    g_localNow.wMonth = 12;
    g_localNow.wDay = 31;
    g_localNow.wHour = 23;
    g_localNow.wMinute = 59;
    g_localNow.wSecond = 30;
    INT_KT_SetLocalTimeSource(&FakeLocalTime);
    EXPECT_EQ(30, INT_KT_SecondsUntil("2027-01-01 00:00"));  // across midnight and the year
    // A next run has no seconds, so 23:59 means 23:59:00, which is 30 seconds before the fake
    // clock: past times come out negative.
    EXPECT_EQ(-30, INT_KT_SecondsUntil("2026-12-31 23:59"));
    // Unreadable text gives -1, the same as a time one second past, so the label would read "due
    // now".
    EXPECT_EQ(-1, INT_KT_SecondsUntil("soon"));
    // 2024 is a leap year, so 29 February is the day right before 1 March.
    EXPECT_EQ(INT_KT_DayNumber(2024, 3, 1) - 1, INT_KT_DayNumber(2024, 2, 29));
    // The day number is the Julian day number, which is 2451545 for 1 January 2000.
    EXPECT_EQ(2451545, INT_KT_DayNumber(2000, 1, 1));

    KT_AutoRunState().cached_timer_detail = Detail("T1", "");
    KT_StartAutoPending().busy = 1;  // a pending start reads only the cached detail
    INT_KT_ShowNextRunStatus(hwnd());
    EXPECT_EQ("Next KI: due now", console_.Text(kKtNextRunLabelId));  // 2024 is long past
    // With no detail to read, the label depends on the pending start alone: "arming..." while it
    // is busy and "idle" once it has been reset.
    KT_AutoRunState().cached_timer_detail.clear();
    INT_KT_ShowNextRunStatus(hwnd());
    EXPECT_EQ("Next KI: arming...", console_.Text(kKtNextRunLabelId));
    INT_KT_ResetStartAutoPending();
    INT_KT_ShowNextRunStatus(hwnd());
    EXPECT_EQ("Next KI: idle", console_.Text(kKtNextRunLabelId));
}

TEST_F(KtTimerResults, EachNewResultOfTheConsolesTimerIsAppliedOnce) {
    KT_FormState form = cyclefix::AutoForm();
    form.session_id = "S-1";
    Commit(form);
    KT_Settings().current_timer_id = "T1";
    // The key ends in the run's minute as year, month, day, hour and minute, so 10:05 on 1 January
    // 2024 gives 202401011005. With this fixed width, later runs of one timer have greater keys.
    const std::string k1 = "Timer::Result::T1::202401011005";

    Put("Timer::LastResult", cyclefix::BuyDecision(), 0);  // another run's answer is never a stand-in
    INT_KT_ApplyTimerResult(hwnd(), Detail("T1", k1));     // named but not stored yet: tried again later
    // The mark must stay empty here. Had it moved to k1, the result stored a moment later would
    // count as already applied and its trade would be lost.
    EXPECT_EQ("", KT_AutoRunState().last_applied_result_key);
    EXPECT_EQ(0, PaperTrades());

    PutResult(k1, cyclefix::BuyDecision());
    INT_KT_ApplyTimerResult(hwnd(), Detail("T1", k1));
    EXPECT_EQ(1, PaperTrades()) << ConsoleText();
    EXPECT_GT(PaperQty(), 0);
    EXPECT_EQ(k1, KT_AutoRunState().last_applied_result_key);

    struct Case {
        const char* name;
        std::string key;
    };
    // Each of these is stored with a valid buy, so only its key can keep it from the wallet. The
    // second is stamped 10:00, before the applied 10:05; the third is stamped 10:10 and is newer,
    // but belongs to T0 while the console follows T1.
    const Case passedOver[] = {
        {"the same result again", k1},
        {"an older result of the timer", "Timer::Result::T1::202401011000"},
        {"a result of another timer", "Timer::Result::T0::202401011010"},
    };
    for (const Case& c : passedOver) {
        SCOPED_TRACE(c.name);
        PutResult(c.key, cyclefix::BuyDecision());
        INT_KT_ApplyTimerResult(hwnd(), Detail("T1", c.key));
        EXPECT_EQ(1, PaperTrades());
        // A result passed over must not move the mark either, as the mark is what the next key is
        // measured against.
        EXPECT_EQ(k1, KT_AutoRunState().last_applied_result_key);
    }
    // The results passed over leave no line in the console, so repeated polls do not fill it.
    EXPECT_EQ(1u, Count(ConsoleText(), "[Auto run]"));

    const std::string k2 = "Timer::Result::T1::202401011010";
    // The extra text begins with a comma because it joins members the decision already has.
    PutResult(k2, cyclefix::BuyDecision(R"(,"session_id":"S-OTHER")"));
    INT_KT_ApplyTimerResult(hwnd(), Detail("T1", k2));
    // The mark moves on although the decision was refused, so the next poll does not take up the
    // same result again.
    EXPECT_EQ(k2, KT_AutoRunState().last_applied_result_key);
    EXPECT_EQ(1, PaperTrades());  // a decision with another run's session is refused
    EXPECT_NE(ConsoleText().find("trade_result belongs to another run"), std::string::npos) << ConsoleText();
}

TEST_F(KtTimerResults, TheFormStateAloneDecidesHowAResultIsApplied) {
    KT_FormState form = cyclefix::AutoForm();
    // In advisor mode the run's text is still shown, but the decision in it must not reach the
    // wallet.
    form.decision_mode = "advisor";
    Commit(form);
    PutResult("Timer::Result::T1::202401011005", cyclefix::BuyDecision());
    INT_KT_ApplyTimerResult(hwnd(), Detail("T1", "Timer::Result::T1::202401011005"));
    EXPECT_NE(ConsoleText().find("[Auto run] "), std::string::npos);
    EXPECT_NE(ConsoleText().find("Decision follows."), std::string::npos);
    EXPECT_NE(ConsoleText().find("[Advisor] Scheduled decision received; execution skipped."), std::string::npos);
    EXPECT_EQ(0, PaperTrades());

    // A ticked live box does not make a paper form live: the result goes to the paper wallet.
    Commit(cyclefix::AutoForm());
    console_.Check(kKtLiveBoxId, true);
    // Stamped five minutes after the advisor's result, so that it counts as new.
    PutResult("Timer::Result::T1::202401011010", cyclefix::BuyDecision());
    INT_KT_ApplyTimerResult(hwnd(), Detail("T1", "Timer::Result::T1::202401011010"));
    EXPECT_EQ(1, PaperTrades()) << ConsoleText();
    EXPECT_EQ(std::string::npos, ConsoleText().find("[Live]"));
}

// The timer-driven cycle: the console's timer stored in the running timer store, run by the scheduler, its result
// found by the console's poll and applied to the paper wallet once.
TEST_F(KtTimerResults, APollAppliesTheStoredTimersRunOnce) {
    // Runner slots are numbered from 1. Freeing them all first keeps a slot still held from an
    // earlier test from counting in this one.
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        TT_ReleaseRunnerSlot(i);
    }
    INT_TT_SetStartupRecoveryDoneForTests(1);
    g_cycleCalls = 0;
    g_cycleJson = cyclefix::BuyDecision();
    TimerTradingHooks hooks;
    hooks.runCycle = &FakeCycle;
    TT_SetTradingHooks(hooks);

    KT_FormState form = cyclefix::AutoForm();
    form.session_id = "S-1";
    Commit(form);
    // The session goes into the settings as well as the form, because the first poll has no timer
    // id yet and looks the timer up by its session.
    KT_Settings().session_id = "S-1";
    console_.SetText(kKtTimerNameBoxId, "KT Auto");
    std::string request;
    ASSERT_TRUE(INT_KT_BuildTimerRequestJson(form, "Decide", 0, true, request));
    const std::string created = MCP_Timer_SetTimer(request);
    const std::string id = INT_KT_ExtractTimerId(created);
    ASSERT_FALSE(id.empty()) << created;

    INT_KT_PollActiveTimer(hwnd());  // finds the timer by session, nothing has run yet
    // The poll takes the found id into both settings, so later polls know whose results to apply.
    EXPECT_EQ(id, KT_Settings().current_timer_id);
    EXPECT_EQ(id, KT_Settings().active_timer_id);
    EXPECT_EQ(0, PaperTrades());

    // Moves the timer clock, not the machine's, to the minute at which the timer is due. The same
    // minute ends the result key expected below.
    timerfix::SetNow(2024, 1, 1, 10, 5);
    TT_SetBucketsCurrent(1);
    ASSERT_EQ(1, TT_SchedulerPass());
    // The run goes on beside this test, so it is awaited by real time. Both waits share this one
    // limit of ten seconds, and a run that never ends fails at the checks instead of hanging.
    const DWORD deadline = GetTickCount() + 10000;
    while (INT_KT_ExtractLastResultKey(MCP_Timer_GetTimer("{\"timer_id\":\"" + id + "\"}")).empty() &&
           GetTickCount() < deadline) {
        Sleep(20);
    }
    // The result key can appear before the runner has let go of its slot. Waiting until no slot
    // names a timer makes sure the run is over before the fake cycle's globals are read.
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        while (!TT_RunnerSlotTimer(i).empty() && GetTickCount() < deadline) {
            Sleep(10);
        }
    }
    ASSERT_EQ(1, g_cycleCalls);
    EXPECT_EQ(0, g_cycleExecute) << "the console applies its timer's decision; the timer run must not trade too";

    INT_KT_PollActiveTimer(hwnd());
    EXPECT_EQ(1, PaperTrades()) << ConsoleText();
    EXPECT_GT(PaperQty(), 0);
    EXPECT_EQ("Timer::Result::" + id + "::202401011005", KT_AutoRunState().last_applied_result_key);
    // Two more polls see the same result key in the timer detail; the mark from the first
    // application must keep both from trading.
    INT_KT_PollActiveTimer(hwnd());
    INT_KT_PollActiveTimer(hwnd());
    EXPECT_EQ(1, PaperTrades());
    EXPECT_EQ(1u, Count(ConsoleText(), "| fill="));
    EXPECT_EQ("Next KI: due now", console_.Text(kKtNextRunLabelId));  // the timer clock stands in 2024
}

}  // namespace
