// Calendar dates, times and list texts (see cal_dates.h). No state but the clock seam, which tests set before
// they use the planner; the planner runs on one thread.
#include "calendar/cal_dates.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/plain_text.h"

namespace {

// Turns short date, time and list texts into numbers and back, and lists into display text.
// Parsing is lenient and reports no errors: a part that is missing or has no leading digits reads
// as 0, and the builders then clamp or fall back to a default. Fields are taken from fixed
// character positions, so callers must keep the zero-padded forms. The list functions fetch items
// by position, map each one and join the results.
CalClockFn g_clockSource = nullptr;  // nullptr: the local system clock

const char* const kMonthAbbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Walks items 1..64 of a comma list, stops at the first empty result, joins the mapped items with ", ".
template <typename MapFn>
std::string INT_JoinMappedItems(const std::string& list, MapFn map) {
    std::string out;
    for (int32_t i = 1; i <= 64; ++i) {
        // An empty item looks the same as the end of the list, so "1,,3" gives just "1".
        const std::string item = map(CAL_ListItem(list, i));
        if (item.empty()) {
            break;
        }
        if (!out.empty()) {
            out += ", ";
        }
        out += item;
    }
    return out;
}

}  // namespace

std::string CAL_Trim(const std::string& text) {
    // The length of 1 is needed: built from the bare literal, the view would end at the NUL and be
    // empty. NULs go first, so that spaces hidden behind them are trimmed too.
    return plain::Trim(plain::ReplaceAll(text, std::string_view("\0", 1), ""));
}

// Reads as far as the text makes sense and ignores the rest: " -12.5abc" gives -12.5. There are no
// exponents or digit separators, and the decimal sign is a point whatever the locale.
double CAL_TextNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    double sign = 1.0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        sign = text[i] == '-' ? -1.0 : 1.0;
        ++i;
    }
    double value = 0.0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10.0 + (text[i] - '0');
        any = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Each further digit weighs a tenth of the one before. Digits are optional on either side
        // of the point, so ".5" gives 0.5 and "5." gives 5.
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i] - '0') * scale;
            scale /= 10.0;
            any = true;
            ++i;
        }
    }
    // Without a single digit the sign is dropped as well, so "-" gives plain 0.
    return any ? sign * value : 0.0;
}

int32_t CAL_TextInt(const std::string& text) {
    // "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(CAL_TextNumber(text));  // default rounding mode: half to even
    // The limits are tested while the value is still a double, because converting an out-of-range
    // double to an integer is undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

std::string CAL_Lower(std::string text) {
    return plain::Lower(std::move(text));
}

void CAL_SetClockSource(CalClockFn fn) {
    g_clockSource = fn;
}

SYSTEMTIME CAL_Now() {
    if (g_clockSource != nullptr) {
        return g_clockSource();
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

std::string CAL_TodayText() {
    // Year, month and day come from one clock reading, so midnight cannot mix two days.
    const SYSTEMTIME now = CAL_Now();
    return CAL_MakeDate(now.wYear, now.wMonth, now.wDay);
}

int32_t CAL_DateYear(const std::string& date) {
    const std::string t = CAL_Trim(date);
    return t.size() >= 4 ? CAL_TextInt(t.substr(0, 4)) : 0;
}

int32_t CAL_DateMonth(const std::string& date) {
    const std::string t = CAL_Trim(date);
    // Characters 6 and 7 of "2026-03" hold the month. A shorter text gives 0, which callers can
    // take as "not given".
    return t.size() >= 7 ? CAL_TextInt(t.substr(5, 2)) : 0;
}

int32_t CAL_DateDay(const std::string& date) {
    const std::string t = CAL_Trim(date);
    // Taken from the end of the text, so the text must stop at the day: a date followed by a time
    // would yield the minutes.
    return t.size() >= 10 ? CAL_TextInt(t.substr(t.size() - 2)) : 0;
}

int32_t CAL_ClampMonth(int32_t month) {
    return month <= 0 ? 1 : (month > 12 ? 12 : month);
}

bool CAL_IsLeapYear(int32_t year) {
    // 2000 and 2024 are leap years, 1900 is not.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int32_t CAL_DaysInMonth(int32_t year, int32_t month) {
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int32_t m = CAL_ClampMonth(month);
    // The month is clamped first, so the table index stays within 0 to 11 for any input.
    return m == 2 && CAL_IsLeapYear(year) ? 29 : kDays[m - 1];
}

int32_t CAL_ClampDay(int32_t year, int32_t month, int32_t day) {
    const int32_t last = CAL_DaysInMonth(year, month);
    return day <= 0 ? 1 : (day > last ? last : day);
}

std::string CAL_MakeDate(int32_t year, int32_t month, int32_t day) {
    const int32_t m = CAL_ClampMonth(month);
    // The day is held to the length of its own month: 2026, 2, 31 gives "2026-02-28".
    const int32_t d = CAL_ClampDay(year, m, day);
    // Keeps the last four characters, so year 26 becomes "0026". The year should lie between 0 and
    // 9999.
    const std::string digits = "0000" + std::to_string(year);
    return digits.substr(digits.size() - 4) + "-" + CAL_Pad2(m) + "-" + CAL_Pad2(d);
}

int32_t CAL_Weekday(int32_t year, int32_t month, int32_t day) {
    static const int32_t kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int32_t m = CAL_ClampMonth(month);
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. Widening to 64 bits comes before the subtraction, so the lowest year cannot
    // overflow.
    const int64_t y = m <= 2 ? static_cast<int64_t>(year) - 1 : year;
    // For 2026-03-05 the sum is 2026 + 506 - 20 + 5 + 2 + 5 = 2524, and 2524 % 7 = 4, a Thursday.
    const int64_t w = (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + day) % 7;
    // A remainder of 0 is Sunday, numbered 7 here. In C++ the remainder of a negative sum is
    // negative, hence the added 7.
    return w == 0 ? 7 : static_cast<int32_t>(w < 0 ? w + 7 : w);
}

int32_t CAL_TimeToMinutes(const std::string& time) {
    const std::string t = CAL_Trim(time);
    int32_t hours = t.size() >= 2 ? CAL_TextInt(t.substr(0, 2)) : 0;
    // Needs the padded form: "09:30" gives 570, but "9:30" has only four characters and loses its
    // minutes, giving 540.
    int32_t minutes = t.size() >= 5 ? CAL_TextInt(t.substr(3, 2)) : 0;
    hours = hours < 0 ? 0 : (hours > 23 ? 23 : hours);
    minutes = minutes < 0 ? 0 : (minutes > 59 ? 59 : minutes);
    return hours * 60 + minutes;
}

std::string CAL_MinutesToTime(int32_t minutes) {
    // 1439 is 23:59, the latest time, so 1440 also becomes "23:59" and never "24:00".
    const int32_t m = minutes < 0 ? 0 : (minutes > 1439 ? 1439 : minutes);
    return CAL_Pad2(m / 60) + ":" + CAL_Pad2(m % 60);
}

std::string CAL_Pad2(int32_t value) {
    // 5 gives "05". Only the last two characters survive, so values should lie between 0 and 99.
    const std::string digits = "00" + std::to_string(value);
    return digits.substr(digits.size() - 2);
}

std::string CAL_HourText(const std::string& hour, int32_t defaultHour) {
    const std::string t = CAL_Trim(hour);
    // Accepts a full time too: "17:30" gives "17". A text without leading digits counts as hour 0,
    // not as missing.
    const int32_t candidate = t.empty() ? defaultHour : CAL_TextInt(t.substr(0, 2));
    // An hour out of range takes the default instead of the nearest limit. The default itself is
    // not checked.
    return CAL_Pad2(candidate >= 0 && candidate <= 23 ? candidate : defaultHour);
}

std::string CAL_MonthAbbrev(int32_t month) {
    // Out of range gives an empty text, while CAL_MonthName clamps, so month 0 is "January" there.
    return month >= 1 && month <= 12 ? kMonthAbbrevs[month - 1] : "";
}

std::string CAL_MonthName(int32_t month) {
    return kMonthNames[CAL_ClampMonth(month) - 1];
}

std::string CAL_ListItem(const std::string& list, int32_t position) {
    if (position < 1) {
        return std::string();
    }
    int32_t index = 1;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // Tested before the check for a missing comma, so the last item is found as well. For
        // "mon,wed" and position 2, the first comma moves the start to 4 and the rest, "wed", is
        // returned.
        if (index == position) {
            return CAL_Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        }
        if (comma == std::string::npos) {
            return std::string();
        }
        start = comma + 1;
        ++index;
    }
}

std::string CAL_WeekdayAbbrev(const std::string& token) {
    struct Name {
        const char* abbrev;
        std::vector<const char*> tokens;
    };
    static const Name kNames[] = {
        {"Mon", {"mon", "monday"}},    {"Tue", {"tue", "tues", "tuesday"}},
        {"Wed", {"wed", "wednesday"}}, {"Thu", {"thu", "thur", "thurs", "thursday"}},
        {"Fri", {"fri", "friday"}},    {"Sat", {"sat", "saturday"}},
        {"Sun", {"sun", "sunday"}},
    };
    std::string t = CAL_Lower(CAL_Trim(token));
    if (t.empty()) {
        return t;
    }
    for (const Name& name : kNames) {
        for (const char* candidate : name.tokens) {
            // Only whole names match: "tues" gives "Tue", while "mond" falls through and comes
            // back as "Mond".
            if (t == candidate) {
                return name.abbrev;
            }
        }
    }
    if (t[0] >= 'a' && t[0] <= 'z') {
        t[0] = static_cast<char>(t[0] - 'a' + 'A');
    }
    return t;
}

std::string CAL_WeekdaySetText(const std::string& list) {
    std::string compact;
    for (char c : CAL_Lower(CAL_Trim(list))) {
        if (c != ' ') {
            compact += c;
        }
    }
    // The sets are compared as text, so order counts: the same five days in another order are
    // listed one by one.
    if (compact == "mon,tue,wed,thu,fri") {
        return "Weekdays";
    }
    if (compact == "sat,sun" || compact == "sun,sat") {
        return "Weekends";
    }
    if (compact == "mon,tue,wed,thu,fri,sat,sun" || compact == "sun,mon,tue,wed,thu,fri,sat") {
        return "Every day";
    }
    return INT_JoinMappedItems(compact, [](const std::string& item) { return CAL_WeekdayAbbrev(item); });
}

std::string CAL_MonthListText(const std::string& list) {
    return INT_JoinMappedItems(list, [](const std::string& item) {
        const int32_t month = CAL_TextInt(item);
        // "3" gives "Mar", and "13" is shown as it stands. An empty item must stay empty, since
        // that is what ends the join.
        return !item.empty() && month >= 1 && month <= 12 ? CAL_MonthAbbrev(month) : item;
    });
}

std::string CAL_DayListText(const std::string& list) {
    return INT_JoinMappedItems(list, [](const std::string& item) {
        const int32_t day = CAL_TextInt(item);
        // Going through the number drops leading zeros, so "01,15" becomes "1, 15".
        return !item.empty() && day > 0 ? std::to_string(day) : item;
    });
}
