// Date, time and list texts of the calendar: clamping, weekdays, positional time reading and list walks.
#include "calendar/cal_dates.h"

#include <gtest/gtest.h>

#include <string>

// Checks the calendar's text helpers on fixed inputs; the tests share no state and can run in any
// order. Most odd input is brought to a usable value instead of being refused: month 13 with day 0
// becomes 1 December, and 30 February becomes the last day of that month. The leap year rule shows
// in 1900, which has no 29 February, and 2000, which has one.
TEST(CalDates, MakeDateClampsMonthAndDay) {
    struct Case {
        int32_t y, m, d;
        const char* expected;
    };
    const Case cases[] = {
        {2024, 2, 30, "2024-02-29"}, {2023, 2, 30, "2023-02-28"}, {1900, 2, 29, "1900-02-28"},
        {2000, 2, 29, "2000-02-29"}, {2026, 13, 0, "2026-12-01"}, {5, 1, 7, "0005-01-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CAL_MakeDate(c.y, c.m, c.d), c.expected);
    }
}

TEST(CalDates, WeekdayAndDateParts) {
    // Weekdays run from 1 for Monday to 7 for Sunday; 1 January 2024 was a Monday.
    EXPECT_EQ(CAL_Weekday(2024, 1, 1), 1);
    EXPECT_EQ(CAL_Weekday(2023, 1, 1), 7);
    EXPECT_EQ(CAL_Weekday(2000, 3, 1), 3);
    EXPECT_EQ(CAL_Weekday(2026, 2, 1), 7);
    EXPECT_EQ(CAL_DateYear(" 2026-03-05 "), 2026);
    EXPECT_EQ(CAL_DateMonth("2026-03-05"), 3);
    EXPECT_EQ(CAL_DateDay("2026-03-05"), 5);
    EXPECT_EQ(CAL_DateDay("2026-03-05 09:00"), 0);  // the last two characters are read as the day
    // Texts too short to hold the part asked for give 0.
    EXPECT_EQ(CAL_DateMonth("2026"), 0);
    EXPECT_EQ(CAL_DateYear("202"), 0);
}

TEST(CalDates, TimesAndHours) {
    EXPECT_EQ(CAL_TimeToMinutes("09:30"), 570);
    // The hour field holds "9:" and gives 9, and the minute field starts at the last 0, so the
    // result is 9 * 60 = 540.
    EXPECT_EQ(CAL_TimeToMinutes("9:30"), 540);  // read by position
    // Hour and minute are limited separately: 23 * 60 + 59 = 1439.
    EXPECT_EQ(CAL_TimeToMinutes("25:75"), 1439);
    EXPECT_EQ(CAL_TimeToMinutes(""), 0);
    EXPECT_EQ(CAL_TimeToMinutes("7"), 0);
    EXPECT_EQ(CAL_MinutesToTime(-5), "00:00");
    EXPECT_EQ(CAL_MinutesToTime(1440), "23:59");
    EXPECT_EQ(CAL_MinutesToTime(570), "09:30");
    EXPECT_EQ(CAL_Pad2(7), "07");
    // Only the last two digits are kept.
    EXPECT_EQ(CAL_Pad2(123), "23");
    EXPECT_EQ(CAL_HourText("", 9), "09");
    EXPECT_EQ(CAL_HourText("24", 9), "09");
    EXPECT_EQ(CAL_HourText("17:30", 9), "17");
    // Letters count as hour 0, which is in range, so the fallback of 9 is not used as it is for
    // empty text or 24.
    EXPECT_EQ(CAL_HourText("ab", 9), "00");
}

TEST(CalDates, TrimAndNumbers) {
    // The lengths are given because the texts contain zero bytes. Those are removed even in the
    // middle, while a tab stays.
    EXPECT_EQ(CAL_Trim(std::string("  \0 \0", 5)), "");
    EXPECT_EQ(CAL_Trim(std::string(" a\0b\t ", 6)), "ab\t");
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(CAL_TextInt("2.5"), 2);
    EXPECT_EQ(CAL_TextInt("3.5"), 4);
    EXPECT_EQ(CAL_TextInt("  -7x"), -7);
    EXPECT_EQ(CAL_TextInt("x7"), 0);
}

TEST(CalDates, ListTexts) {
    struct Case {
        std::string (*fn)(const std::string&);
        const char* input;
        const char* expected;
    };
    // Complete sets get a name whatever their case or blanks; other lists keep their order. An
    // empty item ends the weekday walk, so "tue,,fri" gives only Tue.
    const Case cases[] = {
        {CAL_WeekdaySetText, "Mon, Tue ,wed,THU,fri", "Weekdays"},
        {CAL_WeekdaySetText, "sun,sat", "Weekends"},
        {CAL_WeekdaySetText, "sun,mon,tue,wed,thu,fri,sat", "Every day"},
        {CAL_WeekdaySetText, "fri,mon", "Fri, Mon"},
        {CAL_WeekdaySetText, "tue,,fri", "Tue"},
        {CAL_WeekdaySetText, "xyz,MO", "Xyz, Mo"},
        {CAL_WeekdaySetText, "", ""},
        {CAL_MonthListText, "1,3,12", "Jan, Mar, Dec"},
        {CAL_MonthListText, "03", "Mar"},
        {CAL_MonthListText, "Q1", "Q1"},
        {CAL_MonthListText, "0,13", "0, 13"},
        {CAL_DayListText, "05, 15", "5, 15"},
        {CAL_DayListText, "x,2", "x, 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.fn(c.input), c.expected);
    }
    std::string seventy;
    // All 70 items are valid months, so only the limit of 64 items can shorten the result.
    for (int i = 0; i < 70; ++i) {
        seventy += (i > 0 ? "," : "") + std::to_string(i % 12 + 1);
    }
    const std::string text = CAL_MonthListText(seventy);
    EXPECT_EQ(std::count(text.begin(), text.end(), ',') + 1, 64);
    // Items count from 1, and here an empty item keeps its place instead of ending the list.
    EXPECT_EQ(CAL_ListItem("1,,3", 2), "");
    EXPECT_EQ(CAL_ListItem("1,,3", 3), "3");
    EXPECT_EQ(CAL_ListItem("1,,3", 4), "");
    EXPECT_EQ(CAL_ListItem("1", 0), "");
}
