#include "shell/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockCalendar, IsoWeeks) {
    struct Case {
        int32_t year, month, day;
        int32_t dayOfWeek;
        int32_t isoWeek;
    };
    const Case cases[] = {
        {2021, 1, 1, 5, 53},   // a Friday in the last week of 2020
        {2024, 12, 31, 2, 1},  // a Tuesday in the first week of 2025
        {2025, 1, 13, 1, 3},  {2020, 12, 31, 4, 53},
        {2000, 2, 29, 2, 9},  {2023, 1, 1, 0, 52},  // a Sunday still in the last week of 2022
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(INT_DayOfWeek(c.year, c.month, c.day), c.dayOfWeek);
        EXPECT_EQ(INT_IsoWeekNumber(c.year, c.month, c.day), c.isoWeek);
    }
    EXPECT_EQ(INT_IsoWeeksInYear(2020), 53);
    EXPECT_EQ(INT_IsoWeeksInYear(2021), 52);
    EXPECT_EQ(INT_IsoWeeksInYear(2015), 53);
    EXPECT_EQ(INT_DaysInMonth(1900, 2), 28);
    EXPECT_EQ(INT_DaysInMonth(2000, 2), 29);
    EXPECT_EQ(INT_DaysInMonth(2024, 13), 30);
    EXPECT_EQ(INT_DayOfYear(2024, 12, 31), 366);
}

TEST(ClockCalendar, OrdinalsAndNames) {
    struct Case {
        int32_t n;
        const char* suffix;
    };
    const Case cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"},  {12, "th"},
                          {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {111, "th"}, {-21, "st"}};
    for (const Case& c : cases) {
        EXPECT_EQ(INT_OrdinalSuffix(c.n), c.suffix) << c.n;
    }
    EXPECT_EQ(INT_WeekdayName(0), "Sunday");
    EXPECT_EQ(INT_WeekdayName(6), "Saturday");
    EXPECT_EQ(INT_WeekdayName(7), "Unknown");
}

TEST(ClockFormat, TwelveAndTwentyFourHours) {
    EXPECT_EQ(INT_FormatClockTime(0, 30, 0, 0, 0), "12:30 AM");
    EXPECT_EQ(INT_FormatClockTime(12, 0, 0, 0, 0), "12:00 PM");
    EXPECT_EQ(INT_FormatClockTime(19, 7, 5, 0, 0), "07:07 PM");
    EXPECT_EQ(INT_FormatClockTime(19, 7, 5, 0, 1), "07:07:05 PM");
    EXPECT_EQ(INT_FormatClockTime(9, 5, 3, 1, 1), "09:05:03");
    EXPECT_EQ(INT_FormatClockTime(9, 5, 3, 1, 0), "09:05");
}

TEST(ClockFormat, ClockLine) {
    const ClockTime local{2025, 1, 13, 14, 5, 9};
    const ClockTime utc{2025, 1, 13, 13, 5, 9};
    std::string timeText;
    EXPECT_EQ(INT_BuildClockLine(local, utc, ClockSettings{}, timeText),
              "[Monday, 3rd week of 52 weeks] 13-01-2025   |   Time: 14:05:09");
    EXPECT_EQ(timeText, "Time: 14:05:09");
    EXPECT_EQ(INT_BuildClockLine(local, utc, ClockSettings{1, 0, 1}, timeText),
              "[Monday, 3rd week of 52 weeks] 13-01-2025   |   Local: 14:05  |  UTC: 13:05");
}

}  // namespace
