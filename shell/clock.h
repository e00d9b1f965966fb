// Calendar arithmetic and time formatting for the main window's clock line (proleptic Gregorian calendar).
#pragma once

#include <cstdint>
#include <string>

int32_t INT_IsLeapYear(int32_t year);
int32_t INT_DaysInMonth(int32_t year, int32_t month);
int32_t INT_DayOfYear(int32_t year, int32_t month, int32_t day);
int32_t INT_DayOfWeek(int32_t year, int32_t month, int32_t day);   // 0 Sunday .. 6 Saturday
int32_t INT_IsoWeekday(int32_t year, int32_t month, int32_t day);  // 1 Monday .. 7 Sunday
int32_t INT_IsoWeeksInYear(int32_t year);
int32_t INT_IsoWeekNumber(int32_t year, int32_t month, int32_t day);
std::string INT_OrdinalSuffix(int32_t n);
std::string INT_WeekdayName(int32_t n);
std::string INT_FormatClockTime(int32_t hour, int32_t minute, int32_t second, int32_t clock24, int32_t withSeconds);

struct ClockTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

struct ClockSettings {
    int32_t clock24 = 1;
    int32_t withSeconds = 1;
    int32_t showUtc = 0;
};

// The clock line: date text + "   |   " + time text; `timeText` receives the time text alone.
std::string INT_BuildClockLine(const ClockTime& local,
                               const ClockTime& utc,
                               const ClockSettings& settings,
                               std::string& timeText);
