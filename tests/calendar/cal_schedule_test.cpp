// Schedule words of events of each rule kind, the hourly interval words and the one-line forms.
#include "calendar/cal_schedule.h"

#include <gtest/gtest.h>

#include <functional>

#include "cal_fixture.h"

using calfix::CalendarTest;

namespace {

// Checks the words an event's rule turns into. Each row of the main table creates an event at a
// level, edits it through a small lambda and compares the whole text, so the rows also record
// which field stands in when another is empty. The interval words need no event and are tested
// without the fixture. The one-line forms put the schedule or the start time beside title, status
// and priority.
struct ScheduleCase {
    const char* name;
    const char* level;
    std::function<void(CalendarEvent&)> edit;
    const char* expected;
};

}  // namespace

TEST_F(CalendarTest, ScheduleTextPerRuleKind) {
    const ScheduleCase cases[] = {
        {"new monthly", "monthly", [](CalendarEvent&) {}, "Every month on day 5 at 09:00-10:00"},
        {"monthly every 3", "monthly",
         [](CalendarEvent& e) {
             // An interval above 1 changes the opening words, and the day list is spread out with
             // a blank after each comma.
             e.interval = 3;
             e.month_days = "1,15";
         },
         "Every 3 months on days 1, 15 at 09:00-10:00"},
        {"new yearly", "yearly", [](CalendarEvent&) {}, "Every year in Mar on day 5 at 09:00-10:00"},
        {"yearly from anchor", "yearly",
         [](CalendarEvent& e) {
             // With months and days empty, both come from the anchor date: month 07 gives Jul and
             // day 20 stays.
             e.months.clear();
             e.month_days.clear();
             e.anchor_date = "2026-07-20";
         },
         "Every year in Jul on day 20 at 09:00-10:00"},
        {"new daily", "daily", [](CalendarEvent&) {}, "Weekdays at 09:00"},
        {"weekends", "daily", [](CalendarEvent& e) { e.weekdays = "sat,sun"; }, "Weekends at 09:00"},
        {"two days", "daily", [](CalendarEvent& e) { e.weekdays = "mon,wed"; }, "On Mon, Wed at 09:00"},
        {"all days", "daily", [](CalendarEvent& e) { e.weekdays = "mon,tue,wed,thu,fri,sat,sun"; },
         "Every day at 09:00"},
        {"no days, every 2", "daily",
         [](CalendarEvent& e) {
             // No weekdays reads as every day; an interval above 1 is added at the end for daily
             // events.
             e.weekdays.clear();
             e.interval = 2;
         },
         "Every day at 09:00 | every 2 day(s)"},
        {"new hourly", "hourly", [](CalendarEvent&) {}, "Every hour on Weekdays between 09:00-10:00"},
        {"hourly from window", "hourly",
         [](CalendarEvent& e) {
             // With the clock times empty, the hour window 09 to 10 supplies 09:00-10:00.
             e.start_time.clear();
             e.end_time.clear();
             e.daily_time.clear();
             e.run_at.clear();
         },
         "Every hour on Weekdays between 09:00-10:00"},
        {"hourly single hour", "hourly",
         [](CalendarEvent& e) {
             e.start_time.clear();
             e.end_time.clear();
             e.daily_time.clear();
             e.run_at.clear();
             // Both ends of the window are now hour 09, so one time is shown instead of a range.
             e.hour_end = "09";
         },
         "Every hour on Weekdays at 09:00"},
        {"once with run_at", "monthly",
         [](CalendarEvent& e) {
             e.rule_kind = "once";
             // A filled run_at is used whole, so the end time of 10:00 does not appear.
             e.run_at = "2026-03-05 09:00";
         },
         "Once on 2026-03-05 09:00"},
        {"once without run_at", "monthly",
         [](CalendarEvent& e) {
             e.rule_kind = "once";
             // Without run_at the text is put together from the anchor date and the start and end
             // times.
             e.run_at.clear();
         },
         "Once on 2026-03-05 at 09:00-10:00"},
        {"bare once", "monthly",
         [](CalendarEvent& e) {
             e.rule_kind = "weekly";  // unknown kinds take the one-off form
             e.run_at.clear();
             e.anchor_date.clear();
             e.start_time.clear();
             e.daily_time.clear();
             e.end_time.clear();
         },
         "Once"},
        {"equal start and end", "monthly", [](CalendarEvent& e) { e.end_time = "09:00"; },
         "Every month on day 5 at 09:00"},
        {"end time alone", "monthly",
         [](CalendarEvent& e) {
             // With no start to show, the end time stands by itself, without a dash.
             e.start_time.clear();
             e.daily_time.clear();
             e.run_at.clear();
         },
         "Every month on day 5 at 10:00"},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty store puts each new event at position 1 and keeps one row's edits
        // out of the next.
        CAL_InitStore();
        CAL_AddEvent(c.level);
        c.edit(*CAL_EventAt(1));
        EXPECT_EQ(CAL_ScheduleText(1), c.expected);
    }
}

TEST(CalSchedule, HourlyIntervalWords) {
    // Values from 1 to 24 are hours and larger ones minutes, so 24 gives hours but 25 gives
    // minutes. Minutes that divide by 60 are turned back into hours: 120 gives 2, while 90 stays.
    // Zero and below read as every hour.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Every hour"},        {60, "Every hour"},   {2, "Every 2 hour(s)"},
        {24, "Every 24 hour(s)"}, {25, "Every 25 min"}, {90, "Every 90 min"},
        {120, "Every 2 hour(s)"}, {0, "Every hour"},    {-4, "Every hour"},
    };
    for (const auto& [interval, expected] : cases) {
        SCOPED_TRACE(interval);
        EXPECT_EQ(CAL_HourlyIntervalText(interval), expected);
    }
}

TEST_F(CalendarTest, EventLines) {
    CAL_AddEvent("monthly");
    EXPECT_EQ(CAL_EventLine(1), "Monthly Event | monthly | 09:00 | enabled");
    EXPECT_EQ(CAL_NumberedEventLine(1), "001 | Monthly Event | monthly | 09:00 | enabled");
    // The detail line leaves out a priority of 0, while the preview line prints it.
    EXPECT_EQ(CAL_EventDetailLine(1), "Monthly Event | Every month on day 5 at 09:00-10:00 | enabled");
    EXPECT_EQ(CAL_PreviewLine(1), "Monthly Event | Every month on day 5 at 09:00-10:00 | status=enabled | priority=0");
    CAL_EventAt(1)->priority = -4;
    CAL_EventAt(1)->enabled = 0;
    CAL_EventAt(1)->title = "  ";
    EXPECT_EQ(CAL_EventDetailLine(1), "Untitled Event | Every month on day 5 at 09:00-10:00 | disabled | priority=-4");
    // Position 0 and position 2, past the only event, are both accepted: two calls answer with
    // empty text and two with a notice.
    EXPECT_EQ(CAL_EventDetailLine(0), "");
    EXPECT_EQ(CAL_PreviewLine(0), "No event selected");
    EXPECT_EQ(CAL_EventSummary(2), "No event selected");
    EXPECT_EQ(CAL_ScheduleText(2), "");
}
