// Calendar arithmetic and the text of the clock line. Pure functions; any thread.
#include "shell/clock.h"

#include <cstdlib>
#include <string>

namespace {
std::string INT_TwoDigits(int32_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string INT_Digits(int32_t value, size_t width) {
    std::string text = std::to_string(value);
    while (text.size() < width) {
        text.insert(text.begin(), '0');
    }
    return text;
}
}  // namespace

int32_t INT_IsLeapYear(int32_t year) {
    return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

int32_t INT_DaysInMonth(int32_t year, int32_t month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return INT_IsLeapYear(year) != 0 ? 29 : 28;
        default:
            return 30;
    }
}

int32_t INT_DayOfYear(int32_t year, int32_t month, int32_t day) {
    int32_t total = day;
    for (int32_t m = 1; m < month; ++m) {
        total += INT_DaysInMonth(year, m);
    }
    return total;
}

int32_t INT_DayOfWeek(int32_t year, int32_t month, int32_t day) {
    static const int32_t kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int32_t offset = month >= 1 && month <= 12 ? kOffsets[month - 1] : 0;
    const int32_t y = month < 3 ? year - 1 : year;
    return (y + y / 4 - y / 100 + y / 400 + offset + day) % 7;
}

int32_t INT_IsoWeekday(int32_t year, int32_t month, int32_t day) {
    return (INT_DayOfWeek(year, month, day) + 6) % 7 + 1;
}

int32_t INT_IsoWeeksInYear(int32_t year) {
    const int32_t jan1 = INT_DayOfWeek(year, 1, 1);
    return (jan1 == 4 || (jan1 == 3 && INT_IsLeapYear(year) != 0)) ? 53 : 52;
}

int32_t INT_IsoWeekNumber(int32_t year, int32_t month, int32_t day) {
    const int32_t week = (INT_DayOfYear(year, month, day) - INT_IsoWeekday(year, month, day) + 10) / 7;
    if (week < 1) {
        return INT_IsoWeeksInYear(year - 1);
    }
    if (week > INT_IsoWeeksInYear(year)) {
        return 1;
    }
    return week;
}

std::string INT_OrdinalSuffix(int32_t n) {
    const int32_t value = std::abs(n);
    if (value % 100 >= 11 && value % 100 <= 13) {
        return "th";
    }
    switch (value % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

std::string INT_WeekdayName(int32_t n) {
    static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return n >= 0 && n <= 6 ? kNames[n] : "Unknown";
}

std::string INT_FormatClockTime(int32_t hour, int32_t minute, int32_t second, int32_t clock24, int32_t withSeconds) {
    std::string suffix;
    if (clock24 == 0) {
        suffix = hour >= 12 ? " PM" : " AM";
        hour %= 12;
        hour = hour == 0 ? 12 : hour;
    }
    std::string text = INT_TwoDigits(hour) + ":" + INT_TwoDigits(minute);
    if (withSeconds != 0) {
        text += ":" + INT_TwoDigits(second);
    }
    return text + suffix;
}

std::string INT_BuildClockLine(const ClockTime& local,
                               const ClockTime& utc,
                               const ClockSettings& settings,
                               std::string& timeText) {
    const std::string localTime =
        INT_FormatClockTime(local.hour, local.minute, local.second, settings.clock24, settings.withSeconds);
    if (settings.showUtc != 0) {
        timeText = "Local: " + localTime + "  |  UTC: " +
                   INT_FormatClockTime(utc.hour, utc.minute, utc.second, settings.clock24, settings.withSeconds);
    } else {
        timeText = "Time: " + localTime;
    }
    const int32_t week = INT_IsoWeekNumber(local.year, local.month, local.day);
    const std::string date = "[" + INT_WeekdayName(INT_DayOfWeek(local.year, local.month, local.day)) + ", " +
                             std::to_string(week) + INT_OrdinalSuffix(week) + " week of " +
                             std::to_string(INT_IsoWeeksInYear(local.year)) + " weeks] " + INT_TwoDigits(local.day) +
                             "-" + INT_TwoDigits(local.month) + "-" + INT_Digits(local.year, 4);
    return date + "   |   " + timeText;
}
