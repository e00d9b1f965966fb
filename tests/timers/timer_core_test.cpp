// The timer store core: the re-entrant store lock, runner slots, executor flag, tick arithmetic and the argument
// helpers; and the calendar arithmetic and next-run computation of the schedules.
#include <windows.h>

#include <atomic>
#include <thread>

#include "timer_fixture.h"

using namespace timerfix;

namespace {

class TimerCore : public TimerTest {};

TEST_F(TimerCore, StoreLockIsReentrantAndRefusesForeignOrExtraUnlocks) {
    // Three locks by one thread need three unlocks. The foreign unlock below must not lower the
    // count, or the owner's own three would be one too many.
    TT_StoreLock();
    TT_StoreLock();
    TT_StoreLock();
    std::thread([] { TT_StoreUnlock(); }).join();  // not the owner: ignored
    EXPECT_NE(LogText().find("TT_StoreUnlock owner mismatch; ignoring unlock attempt."), std::string::npos);
    TT_StoreUnlock();
    TT_StoreUnlock();
    TT_StoreUnlock();
    // Free again: another thread gets it at once.
    std::atomic<bool> got{false};
    // This has to be another thread, since the test's own thread could re-enter even if one level
    // were still held.
    std::thread([&] {
        TT_StoreLock();
        got = true;
        TT_StoreUnlock();
    }).join();
    EXPECT_TRUE(got);
    // Nobody holds the lock now, so this reports a missing lock and not the owner mismatch logged
    // for the foreign thread.
    TT_StoreUnlock();
    EXPECT_NE(LogText().find("TT_StoreUnlock called without a matching lock."), std::string::npos);
    EXPECT_EQ(LogText().find("waited"), std::string::npos);  // re-entry never logs a wait
}

TEST_F(TimerCore, LongWaitForTheStoreLockIsLogged) {
    // The lock is taken before the waiter starts, so the waiter has to wait for most of the 350 ms
    // sleep.
    TT_StoreLock();
    std::thread waiter([] {
        TT_StoreLock();
        TT_StoreUnlock();
    });
    Sleep(350);
    TT_StoreUnlock();
    // Joining first makes sure the waiter has been through the lock before the log is read. The
    // number of milliseconds is not checked, as it depends on scheduling.
    waiter.join();
    const std::string log = LogText();
    EXPECT_NE(log.find("TT_StoreLock: waited "), std::string::npos) << log;
    EXPECT_NE(log.find(" ms for TimerTools store lock."), std::string::npos);
}

TEST_F(TimerCore, RunnerSlotsRefuseDuplicatesAndFillUpToTwelve) {
    // The fixture does not reset the slots, so they are emptied here to make the numbering start
    // at 1, and again at the end for the tests that follow.
    for (int32_t i = 1; i <= 12; ++i)
        TT_ReleaseRunnerSlot(i);
    // The answer is the number of the slot taken, or 0 when refused. Names are compared without
    // regard to letter case, and the lookup also ignores blanks around them.
    EXPECT_EQ(1, TT_AcquireRunnerSlot("TMR_a"));
    EXPECT_EQ(0, TT_AcquireRunnerSlot("tmr_A"));  // same timer in other letter case
    EXPECT_EQ(1, TT_TimerHasRunnerSlot("  tmr_a "));
    EXPECT_EQ(2, TT_AcquireRunnerSlot("TMR_b"));
    EXPECT_EQ(3, TT_AcquireRunnerSlot("TMR_c"));
    for (int32_t i = 4; i <= 12; ++i)
        EXPECT_EQ(i, TT_AcquireRunnerSlot("TMR_" + std::to_string(i)));
    // With slots 1 to 12 taken there is no room for another timer. Once slot 5 is released, the
    // same request gets 5, so a gap is filled again.
    EXPECT_EQ(0, TT_AcquireRunnerSlot("TMR_13"));
    TT_ReleaseRunnerSlot(5);
    EXPECT_EQ("", TT_RunnerSlotTimer(5));
    EXPECT_EQ(5, TT_AcquireRunnerSlot("TMR_13"));
    EXPECT_EQ("TMR_13", TT_RunnerSlotTimer(5));
    // A slot number past the last one reads as an empty slot.
    EXPECT_EQ("", TT_RunnerSlotTimer(13));
    EXPECT_EQ(0, TT_TimerHasRunnerSlot(""));
    for (int32_t i = 1; i <= 12; ++i)
        TT_ReleaseRunnerSlot(i);
}

TEST_F(TimerCore, ExecutorFlagIsTakenOnce) {
    // The flag is not reset by the fixture either, so it is released first to make the first take
    // succeed whatever ran before.
    TT_ReleaseExecutor();
    EXPECT_EQ(1, TT_TryTakeExecutor());
    EXPECT_EQ(0, TT_TryTakeExecutor());
    TT_ReleaseExecutor();
    EXPECT_EQ(1, TT_TryTakeExecutor());
    TT_ReleaseExecutor();
    // The exclusive setting is a flag: the 7 put in reads back as 1. It is set to 0 again so that
    // it does not reach later tests.
    TT_SetExclusiveExecutor(7);
    EXPECT_EQ(1, TT_GetExclusiveExecutor());
    TT_SetExclusiveExecutor(0);
}

TEST_F(TimerCore, TickArithmeticSurvivesTheWrap) {
    // The first argument is the current tick and the second the target. 0xFFFFFFFA lies 6 ticks
    // before the wrap, so tick 10 is 16 ticks later and has reached it, although it is the smaller
    // number.
    EXPECT_EQ(1, TT_TickReached(10u, 0xFFFFFFFAu));
    EXPECT_EQ(0, TT_TickReached(0xFFFFFFFAu, 10u));
    EXPECT_EQ(16, TT_TickRemaining(0xFFFFFFFAu, 10u));
    // A target already passed leaves 0 and not a negative or huge remainder.
    EXPECT_EQ(0, TT_TickRemaining(200u, 100u));
    const uint32_t past = TT_TickNow() - 50;
    // The clock may move on between the two reads, so 50 is a lower bound.
    EXPECT_GE(TT_TickElapsed(past), 50);
}

TEST_F(TimerCore, ListContainsMatchesWholeItems) {
    struct Case {
        const char* item;
        const char* list;
        int32_t expected;
    };
    // Blanks around the item are dropped and letter case is ignored, but the list's own items are
    // not trimmed: "fanout" does not match " fanout". A part of an item does not match either, and
    // an empty item matches nothing.
    const Case cases[] = {
        {"FANOUT", "auto,fanout,pipeline", 1},
        {" pipeline ", "Auto,Fanout,Pipeline", 1},
        {"fan", "auto,fanout,pipeline", 0},
        {"fanout", "auto, fanout,pipeline", 0},  // blank after the comma
        {"", "auto,fanout", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " in " + c.list);
        EXPECT_EQ(c.expected, TT_ListContains(c.item, c.list));
    }
}

TEST_F(TimerCore, ReadBoundedIntChecksDigitsAndRange) {
    struct Case {
        const char* args;
        int32_t ok;
        int32_t value;
        const char* error;
    };
    // The reader is called with default 8 and range 3..12. A missing, blank or null value succeeds
    // with 8. Digits are checked before the range, so -1 is reported as no integer, while
    // 99999999999, too large for 32 bits, is reported as out of range.
    const Case cases[] = {
        {R"({"n":"5"})", 1, 5, ""},
        {R"({"n":12})", 1, 12, ""},
        {R"({})", 1, 8, ""},
        {R"({"n":"  "})", 1, 8, ""},
        {R"({"n":null})", 1, 8, ""},
        {R"({"n":-1})", 0, 77, "cot_max_steps must be an integer."},
        {R"({"n":"2.5"})", 0, 77, "cot_max_steps must be an integer."},
        {R"({"n":13})", 0, 77, "cot_max_steps must be in range 3..12."},
        {R"({"n":"99999999999"})", 0, 77, "cot_max_steps must be in range 3..12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each arguments object is wrapped to sit at params.arguments, where the path passed below
        // looks for it.
        Doc doc(Doc::Parse(std::string(R"({"params":{"arguments":)") + c.args + "}}"));
        // 77 is neither the default nor in range, so finding it afterwards proves that a failed
        // read left the variable alone.
        int32_t value = 77;
        std::string error;
        EXPECT_EQ(c.ok, TT_ReadBoundedInt(doc.get(), "params.arguments.n", 8, 3, 12, value, error, "cot_max_steps"));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ(1, TT_IsDigits(" 042 "));
    EXPECT_EQ(0, TT_IsDigits("+4"));
}

TEST_F(TimerCore, DateTimeTextsParseOnlyRealMinutes) {
    struct Case {
        const char* text;
        const char* normalised;
    };
    // Both a blank and a T may separate date and time, and seconds are cut off, not rounded:
    // 07:09:30 becomes 07:09. Impossible dates and one-digit months give an empty text. 2000 is a
    // leap year because 400 divides it, but 1900 is not.
    const Case cases[] = {
        {"2024-02-29 10:00", "2024-02-29 10:00"},
        {"2023-02-29 10:00", ""},
        {"2024-04-31 10:00", ""},
        {"2024-03-05T07:09", "2024-03-05 07:09"},
        {"2024-03-05 07:09:30", "2024-03-05 07:09"},
        {"1899-12-31 23:59", ""},
        {"2000-02-29 00:00", "2000-02-29 00:00"},
        {"1900-02-29 00:00", ""},
        {"2024-01-01 24:00", ""},
        {"2024-1-01 10:00", ""},
        {"tomorrow", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.normalised, TT_NormalizeDateTime(c.text));
    }
    int32_t h = 0, m = 0;
    EXPECT_EQ(1, TT_ParseTimeOfDay(" 09:05 ", h, m));
    EXPECT_EQ(9, h);
    // Blanks around the time are accepted, but the hour needs two digits and 24:00 is not a time
    // of day.
    EXPECT_EQ(0, TT_ParseTimeOfDay("9:05", h, m));
    EXPECT_EQ(0, TT_ParseTimeOfDay("24:00", h, m));
}

TEST_F(TimerCore, CalendarArithmeticCrossesMonthsYearsAndLeapDays) {
    // 23:30 plus 45 minutes is 00:15 on the next day, which here is also the next year. Going back
    // 20 minutes from 00:10 on 1 March lands on 29 February in 2024, because that is a leap year.
    EXPECT_EQ("2025-01-01 00:15", TT_AddMinutes("2024-12-31 23:30", 45));
    EXPECT_EQ("2024-02-29 23:50", TT_AddMinutes("2024-03-01 00:10", -20));
    EXPECT_EQ("2023-03-01 00:00", TT_AddMinutes("2023-02-28 23:00", 60));
    EXPECT_EQ("2023-12-31 23:59", TT_AddMinutes("2024-01-01 00:00", -1));
    EXPECT_EQ("", TT_AddMinutes("junk", 5));
    EXPECT_EQ(1, TT_CompareDateTime("2024-01-01 10:00", "2024-01-01 09:59"));
    EXPECT_EQ(0, TT_CompareDateTime("2024-01-01T10:00", "2024-01-01 10:00"));
    // An unreadable date gives -2, so callers can tell it from the results for later and equal.
    EXPECT_EQ(-2, TT_CompareDateTime("2024-01-01 10:00", "x"));
    // Days are numbered from Monday as 1 to Sunday as 7, and the weekday list uses the same
    // numbers, so Wed matches 3 and 8 matches nothing.
    EXPECT_EQ(1, TT_DayOfWeek(2024, 1, 1));
    EXPECT_EQ(7, TT_DayOfWeek(2024, 1, 7));
    EXPECT_EQ(4, TT_DayOfWeek(2024, 2, 29));
    EXPECT_EQ(1, TT_WeekdayListHas(" Mon, Wed ", 3));
    EXPECT_EQ(0, TT_WeekdayListHas("mon", 8));
}

TEST_F(TimerCore, NextRunOfEveryScheduleType) {
    struct Case {
        const char* type;
        const char* runAt;
        int32_t every;
        const char* daily;
        const char* weekdays;
        int32_t hourStart;
        int32_t hourEnd;
        const char* now;
        const char* lastRun;
        const char* expected;
    };
    // An interval counts from the last run, so 08:00 plus 15 gives 08:15 even when that is past,
    // and a cadence of 0 counts as one minute. Daily and weekly times must lie after now: at 10:00
    // sharp a 10:00 timer moves to the next day. In the hourly window 8 to 16, 15:00 plus 60 gives
    // 16:00, still allowed, while 16:00 plus 60 falls outside and moves to 08:00 the next day.
    const Case cases[] = {
        {"once", "2024-01-01 09:00", 0, "", "", 0, 0, "2024-01-01 10:00", "", "2024-01-01 09:00"},  // past stays
        {"once", "bad", 0, "", "", 0, 0, "2024-01-01 10:00", "", ""},
        {" Interval ", "", 0, "", "", 0, 0, "2024-01-01 10:00", "", "2024-01-01 10:01"},
        {"interval", "", 15, "", "", 0, 0, "2024-01-01 10:00", "2024-01-01 08:00", "2024-01-01 08:15"},
        {"interval", "", 15, "", "", 0, 0, "2024-01-01 10:00", "garbage", ""},
        {"daily", "", 0, "10:00", "", 0, 0, "2024-01-01 10:00", "", "2024-01-02 10:00"},
        {"daily", "", 0, "10:00", "", 0, 0, "2024-01-01 09:59", "", "2024-01-01 10:00"},
        {"daily", "", 0, "00:30", "", 0, 0, "2024-02-28 23:00", "", "2024-02-29 00:30"},
        {"weekly", "", 0, "09:00", "mon", 0, 0, "2024-01-01 12:00", "", "2024-01-08 09:00"},
        {"weekly", "", 0, "09:00", "Mon, Wed", 0, 0, "2024-01-01 12:00", "", "2024-01-03 09:00"},
        {"weekly", "", 0, "09:00", "", 0, 0, "2024-01-01 12:00", "", ""},
        {"hourly_window", "", 60, "", "", 8, 16, "2024-01-01 16:05", "2024-01-01 16:00", "2024-01-02 08:00"},
        {"hourly_window", "", 60, "", "", 8, 16, "2024-01-01 15:30", "2024-01-01 15:00", "2024-01-01 16:00"},
        {"hourly_window", "", 60, "", "", 8, 16, "2024-01-01 20:00", "2024-01-01 09:00", "2024-01-01 21:00"},
        {"hourly_window", "", 0, "", "", 9, 5, "2024-01-01 06:00", "", "2024-01-01 09:00"},
        {"hourly_window", "", 30, "", "", 9, 5, "2024-01-01 09:00", "", "2024-01-02 09:00"},  // window 9:00-9:00
        {"monthly", "", 0, "", "", 0, 0, "2024-01-01 10:00", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " now=" + c.now);
        EXPECT_EQ(c.expected, TT_ComputeNextRun(c.type, c.runAt, c.every, c.daily, c.weekdays, c.hourStart, c.hourEnd,
                                                c.now, c.lastRun));
    }
}

TEST_F(TimerCore, NowTextsAndIdsComeFromTheClock) {
    SetNow(2024, 1, 15, 10, 30, 0, 123);
    EXPECT_EQ("2024-01-15 10:30", TT_NowText());
    EXPECT_EQ("202401151030", TT_NowStamp());
    // The last part is the milliseconds since midnight: 10:30 is 37800 seconds, which gives
    // 37800000, and the 123 ms of the fixed clock are added.
    EXPECT_EQ("TMR_202401151030_37800123", TT_NewTimerId());
    EXPECT_EQ("RSM_202401151030_37800123", TT_NewResumeToken());
    EXPECT_EQ("Timer::Job::TMR_1", TT_JobKey("  TMR_1 "));
}

}  // namespace
