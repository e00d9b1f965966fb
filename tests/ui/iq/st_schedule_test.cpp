// The timer form's schedule: date-time rules, next runs of the five types, the form's reading and writing of the
// schedule, the summary, the save validation with its messages, and the status refresh.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "st_form_fixture.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"

namespace {

TEST(StDateRules, ValidityOfDateTimes) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"2026-02-29 10:00", false},    {"2028-02-29 10:00", true},  {"1899-12-31 23:59", false},
                 {"2026-13-01 00:00", false},    {"2026-04-31 08:00", false}, {"2026-03-01T08:30", false},
                 {" 2026-03-01 08:30:59", true}, {"2026-3-01 08:30", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ST_IsValidDateTime(c.text), c.valid) << c.text;
    }
}

TEST(StDateRules, ParsingAndNormalising) {
    EXPECT_EQ(INT_ST_NormalizeDateTime("2026-03-01T08:30"), "2026-03-01 08:30");
    EXPECT_EQ(INT_ST_NormalizeDateTime("2026-03-01 08:30:59"), "2026-03-01 08:30");
    EXPECT_EQ(INT_ST_NormalizeDateTime("2026-03-01t08:30"), "");
    int y = 1, mo = 1, d = 1, h = 1, mi = 1;
    EXPECT_FALSE(INT_ST_ParseDateTime("nonsense", y, mo, d, h, mi));
    EXPECT_EQ(y + mo + d + h + mi, 0);
    EXPECT_TRUE(INT_ST_ParseDateTime("2026-12-14T10:05", y, mo, d, h, mi));
    EXPECT_EQ(y * 100000000LL + mo * 1000000 + d * 10000 + h * 100 + mi, 202612141005LL);
}

TEST(StDateRules, TimesOfDay) {
    EXPECT_FALSE(INT_ST_IsValidTime("9:00"));
    EXPECT_TRUE(INT_ST_IsValidTime(" 09:00 "));
    EXPECT_FALSE(INT_ST_IsValidTime("24:00"));
    EXPECT_FALSE(INT_ST_IsValidTime("12:60"));
}

TEST(StDateRules, ArithmeticAndComparison) {
    EXPECT_EQ(INT_ST_AddMinutes("2026-12-31 23:50", 15), "2027-01-01 00:05");
    EXPECT_EQ(INT_ST_AddMinutes("2026-03-01 00:10", -20), "2026-02-28 23:50");
    EXPECT_EQ(INT_ST_AddMinutes("bad", 5), "");
    EXPECT_EQ(INT_ST_CompareDateTime("2026-01-01 10:00", "bad"), -2);
    EXPECT_EQ(INT_ST_CompareDateTime("2026-01-01 10:00", "2026-01-01T10:00"), 0);
    EXPECT_EQ(INT_ST_CompareDateTime("2026-01-01 09:59", "2026-01-01 10:00"), -1);
    EXPECT_EQ(INT_ST_DaysInMonth(2024, 2), 29);
    EXPECT_EQ(INT_ST_DaysInMonth(2024, 13), 0);
    EXPECT_EQ(INT_ST_IsoWeekday(2026, 12, 18), 5);  // a Friday
    EXPECT_EQ(INT_ST_IsoWeekday(2026, 12, 20), 7);
}

TEST(StNextRun, EachScheduleType) {
    const struct {
        const char* type;
        const char* runAt;
        int every;
        const char* daily;
        const char* days;
        int start, end;
        const char* now;
        const char* expected;
    } cases[] = {
        {"daily", "", 0, "09:00", "", 0, 0, "2026-12-14 09:00", "2026-12-15 09:00"},
        {"daily", "", 0, "09:00", "", 0, 0, "2026-12-14 08:59", "2026-12-14 09:00"},
        {"weekly", "", 0, "09:00", "sat,sun", 0, 0, "2026-12-18 10:00", "2026-12-19 09:00"},
        {"weekly", "", 0, "09:00", "", 0, 0, "2026-12-18 10:00", ""},
        {"hourly_window", "", 30, "", "", 8, 16, "2026-12-14 15:40", "2026-12-15 08:00"},
        {"hourly_window", "", 20, "", "", 8, 16, "2026-12-14 15:40", "2026-12-14 16:00"},
        {"hourly_window", "", 30, "", "", 8, 16, "2026-12-14 06:10", "2026-12-14 08:00"},
        {"hourly_window", "", 60, "", "", 18, 9, "2026-12-14 10:00", "2026-12-14 18:00"},
        {" Interval ", "", 0, "", "", 0, 0, "2026-12-14 10:00", "2026-12-14 10:01"},
        {"once", "2026-12-01T07:00", 0, "", "", 0, 0, "2026-12-14 10:00", "2026-12-01 07:00"},
        {"monthly", "", 0, "", "", 0, 0, "2026-12-14 10:00", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ST_ComputeNextRun(c.type, c.runAt, c.every, c.daily, c.days, c.start, c.end, c.now, ""),
                  c.expected)
            << c.type << " " << c.now;
    }
}

class StScheduleForm : public stfix::FormTest {
  protected:
    std::string Problem() {
        std::string message;
        EXPECT_FALSE(INT_ST_ValidateSchedule(form_, message));
        return message;
    }
    void ExpectValid() {
        std::string message;
        EXPECT_TRUE(INT_ST_ValidateSchedule(form_, message)) << message;
    }
};

TEST_F(StScheduleForm, ScheduleTypeAndWeekdays) {
    Schedule("WEEKLY ");
    EXPECT_EQ(INT_ST_GetScheduleType(form_), "weekly");
    Set(IDC_ST_RUN_AT, "2000-01-01 00:00");
    Schedule("fortnightly");  // unknown: once, with a past Run At replaced by now + 15 minutes
    EXPECT_EQ(INT_ST_GetScheduleType(form_), "once");
    EXPECT_EQ(Text(IDC_ST_RUN_AT), INT_ST_DefaultRunAt());
    Set(IDC_ST_RUN_AT, "2099-01-01T10:00");
    Schedule("once");
    EXPECT_EQ(Text(IDC_ST_RUN_AT), "2099-01-01T10:00");  // a future Run At stays as typed

    INT_ST_SetWeekdayChecks(form_, "");
    EXPECT_EQ(INT_ST_GetWeekdays(form_), "mon,tue,wed,thu,fri");
    INT_ST_SetWeekdayChecks(form_, "Sun");
    EXPECT_EQ(INT_ST_GetWeekdays(form_), "sun");
    INT_ST_SetWeekdayChecks(form_, "mon, tue");
    EXPECT_EQ(INT_ST_GetWeekdays(form_), "mon");
}

TEST_F(StScheduleForm, SummaryShowsNextRunOrInvalid) {
    Schedule("weekly");
    Set(IDC_ST_DAILY_TIME, "09:00");
    INT_ST_SetWeekdayChecks(form_, "none");
    EXPECT_EQ(INT_ST_ScheduleSummary(form_), "Next: (invalid schedule) (<no days> at 09:00)");
    Schedule("hourly_window");
    Set(IDC_ST_EVERY_MINUTES, "30");
    Set(IDC_ST_HOUR_START, "8");
    Set(IDC_ST_HOUR_END, "16");
    const std::string line = INT_ST_ScheduleLine(form_);
    EXPECT_EQ(line.rfind("Schedule: Next: ", 0), 0u) << line;
    EXPECT_NE(line.find("(every 30 minute(s), between 8:00 and 16:59)"), std::string::npos) << line;
}

TEST_F(StScheduleForm, ValidationMessagesInOrder) {
    Set(IDC_ST_TIMER_NAME, "  ");
    EXPECT_EQ(Problem(), "Timer Name is required.");
    Set(IDC_ST_TIMER_NAME, "t");
    Set(IDC_ST_PROMPT, " ");
    EXPECT_EQ(Problem(), "Prompt is required.");
    Set(IDC_ST_PROMPT, "p");

    Schedule("once");
    Set(IDC_ST_RUN_AT, "tomorrow");
    EXPECT_EQ(Problem(), "Run At must be in format YYYY-MM-DD HH:MM.");
    Set(IDC_ST_RUN_AT, INT_ST_NowText());
    EXPECT_EQ(Problem(), "Run At must be in the future.");
    Set(IDC_ST_RUN_AT, "2099-05-06T07:08");
    ExpectValid();
    EXPECT_EQ(Text(IDC_ST_RUN_AT), "2099-05-06 07:08");

    Schedule("interval");
    Set(IDC_ST_EVERY_MINUTES, "");
    ExpectValid();
    EXPECT_EQ(Text(IDC_ST_EVERY_MINUTES), "60");
    Set(IDC_ST_EVERY_MINUTES, "-5");
    EXPECT_EQ(Problem(), "Every Minutes must be an integer.");
    Set(IDC_ST_EVERY_MINUTES, "0");
    EXPECT_EQ(Problem(), "Every Minutes must be in range 1..1440.");

    Schedule("weekly");
    Set(IDC_ST_DAILY_TIME, "9:00");
    EXPECT_EQ(Problem(), "Daily Time must be HH:MM (24h).");
    Set(IDC_ST_DAILY_TIME, "09:00");
    INT_ST_SetWeekdayChecks(form_, "none");
    EXPECT_EQ(Problem(), "Select at least one weekday.");
}

TEST_F(StScheduleForm, HourWindowSpanAndOrder) {
    Schedule("hourly_window");
    Set(IDC_ST_HOUR_START, "10");
    Set(IDC_ST_HOUR_END, "10");
    Set(IDC_ST_EVERY_MINUTES, "60");
    ExpectValid();
    Set(IDC_ST_EVERY_MINUTES, "61");
    EXPECT_EQ(Problem(), "Every Minutes must not exceed the selected hour-window span.");
    Set(IDC_ST_HOUR_START, "18");
    Set(IDC_ST_HOUR_END, "9");
    EXPECT_EQ(Problem(), "Hour Window start must be <= end.");
}

TEST_F(StScheduleForm, ValidationEndsWithTheIqOptions) {
    Schedule("daily");
    Set(IDC_ST_DAILY_TIME, "09:00");
    INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 0);
    EXPECT_EQ(Problem(), "Select Direct LM or choose at least one IQ tool.");
}

TEST_F(StScheduleForm, StatusLineAndButtons) {
    Schedule("daily");
    Set(IDC_ST_DAILY_TIME, "09:00");
    INT_ST_UpdateStatus(form_);
    EXPECT_EQ(Text(IDC_ST_STATUS).rfind("Ready. Next: ", 0), 0u) << Text(IDC_ST_STATUS);
    EXPECT_TRUE(Enabled(IDC_ST_SAVE));
    EXPECT_TRUE(Enabled(IDC_ST_TESTNOW));
    EXPECT_FALSE(Enabled(IDC_ST_SENDFOLLOW));  // no follow-up context
    EXPECT_FALSE(Enabled(IDC_ST_TIMER_LOAD));  // no timer selected
    EXPECT_TRUE(Enabled(IDC_ST_TIMER_REFRESH));
    EXPECT_FALSE(Visible(IDC_ST_SCHEDULE));  // compact layout
    EXPECT_TRUE(Visible(IDC_ST_SUMMARY_SCHEDULE));
    EXPECT_EQ(Text(IDC_ST_SUMMARY_SCHEDULE).rfind("Schedule: Next: ", 0), 0u);
    EXPECT_TRUE(Visible(IDC_ST_USE_TOOLS));  // LM Studio allows tools

    Set(IDC_ST_DAILY_TIME, "25:00");
    INT_ST_UpdateStatus(form_);
    EXPECT_EQ(Text(IDC_ST_STATUS), "Immediate test ready. Save blocked: Daily Time must be HH:MM (24h).");
    EXPECT_FALSE(Enabled(IDC_ST_SAVE));
    EXPECT_TRUE(Enabled(IDC_ST_TESTNOW));

    INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 0);
    INT_ST_UpdateStatus(form_);
    EXPECT_EQ(Text(IDC_ST_STATUS), "Please fix: Select Direct LM or choose at least one IQ tool.");
    EXPECT_FALSE(Enabled(IDC_ST_TESTNOW));
}

TEST_F(StScheduleForm, BusyFlagsOverrideTheStatusText) {
    INT_ST_BusyTranscribe = 1;
    INT_ST_BusyTimerDelete = 1;
    INT_ST_UpdateStatus(form_);
    INT_ST_BusyTranscribe = 0;
    INT_ST_BusyTimerDelete = 0;
    EXPECT_EQ(Text(IDC_ST_STATUS), "Deleting timer in background...");
    EXPECT_FALSE(Enabled(IDC_ST_TRANSCRIBE));
    EXPECT_FALSE(Enabled(IDC_ST_TIMER_REFRESH));
    EXPECT_FALSE(Enabled(IDC_ST_TIMER_DELETE_ALL));

    INT_ST_BusyModelRun = 1;
    INT_ST_UpdateStatus(form_);
    INT_ST_BusyModelRun = 0;
    EXPECT_EQ(Text(IDC_ST_STATUS), "Running model in background...");
    EXPECT_FALSE(Enabled(IDC_ST_TESTNOW));
    EXPECT_FALSE(Enabled(IDC_ST_SAVE));

    // the model-loading indicator has the last word on the status line and the action buttons
    INT_ST_ModelLoading = 1;
    INT_ST_ModelLoadReason = "refresh";
    INT_ST_UpdateStatus(form_);
    INT_ST_ModelLoading = 0;
    INT_ST_ModelLoadReason.clear();
    EXPECT_EQ(Text(IDC_ST_STATUS), "Loading models... (refresh)");
    EXPECT_FALSE(Enabled(IDC_ST_TESTNOW));
}

TEST_F(StScheduleForm, CloudProviderHidesTheToolBoxes) {
    Select(IDC_ST_PROVIDER, "OpenAI");
    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    INT_ST_SetCheck(form_, 2199, 1);
    INT_ST_UpdateStatus(form_);
    EXPECT_FALSE(Visible(IDC_ST_USE_TOOLS));
    EXPECT_EQ(INT_ST_GetCheck(form_, IDC_ST_USE_TOOLS), 0);
    EXPECT_EQ(INT_ST_GetCheck(form_, 2199), 0);
    EXPECT_FALSE(Enabled(2131));
}

}  // namespace
