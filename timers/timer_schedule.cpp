// Date-time texts and next-run computation of the timer store. No shared state; "now" comes from the store's clock.
#include "timers/timer_schedule.h"

#include <cstdio>

#include "core/plain_text.h"
#include "timers/timer_internal.h"
#include "timers/timer_store.h"

using plain::Lower;
using plain::Trim;

namespace {

std::string Pad(int32_t value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%0*d", width, value);
    return buf;
}

// A field of a date-time text: digits only (a stricter reading than a leading number, so "1a" is refused).
bool Field(const std::string& text, size_t pos, size_t len, int32_t& out) {
    int32_t v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    out = v;
    return true;
}

std::string At(int32_t y, int32_t m, int32_t d, int32_t hour, int32_t minute) {
    return TT_FormatDateTime(y, m, d, hour, minute);
}

std::string NextDaily(const std::string& dailyTime, const std::string& now) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, th = 0, tm = 0;
    if (TT_ParseDateTime(now, y, mo, d, h, mi) == 0 || TT_ParseTimeOfDay(dailyTime, th, tm) == 0)
        return std::string();
    std::string candidate = At(y, mo, d, th, tm);
    if (TT_CompareDateTime(candidate, now) <= 0) {
        TT_AddDays(y, mo, d, 1);
        candidate = At(y, mo, d, th, tm);
    }
    return candidate;
}

std::string NextWeekly(const std::string& dailyTime, const std::string& weekdays, const std::string& now) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, th = 0, tm = 0;
    if (TT_ParseDateTime(now, y, mo, d, h, mi) == 0 || TT_ParseTimeOfDay(dailyTime, th, tm) == 0)
        return std::string();
    for (int32_t i = 0; i <= 14; ++i) {
        int32_t cy = y, cm = mo, cd = d;
        TT_AddDays(cy, cm, cd, i);
        if (TT_WeekdayListHas(weekdays, TT_DayOfWeek(cy, cm, cd)) == 0)
            continue;
        const std::string candidate = At(cy, cm, cd, th, tm);
        if (TT_CompareDateTime(candidate, now) == 1)
            return candidate;
    }
    return std::string();
}

// The window includes hour_end:00 itself and nothing after it; a candidate that lies before now (after a long
// pause) becomes now plus one period without another window check.
std::string NextHourlyWindow(int32_t everyMinutes,
                             int32_t hourStart,
                             int32_t hourEnd,
                             const std::string& now,
                             const std::string& lastRun) {
    if (everyMinutes < 1)
        everyMinutes = 60;
    if (hourStart < 0 || hourStart > 23)
        hourStart = 8;
    if (hourEnd < 0 || hourEnd > 23)
        hourEnd = 16;
    if (hourEnd < hourStart)
        hourEnd = hourStart;
    const std::string base = Trim(lastRun).empty() ? now : lastRun;
    const std::string candidateText = TT_AddMinutes(base, everyMinutes);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (TT_ParseDateTime(candidateText, y, mo, d, h, mi) == 0)
        return std::string();
    if (h < hourStart) {
        h = hourStart;
        mi = 0;
    }
    if (h > hourEnd || (h == hourEnd && mi > 0)) {
        TT_AddDays(y, mo, d, 1);
        h = hourStart;
        mi = 0;
    }
    const std::string candidate = At(y, mo, d, h, mi);
    if (TT_CompareDateTime(candidate, now) == -1)
        return TT_AddMinutes(now, everyMinutes);
    return candidate;
}

}  // namespace

void TT_LocalNowParts(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute) {
    TimerLocalTime now;
    TT_LocalNow(now);
    year = now.year;
    month = now.month;
    day = now.day;
    hour = now.hour;
    minute = now.minute;
}

std::string TT_FormatDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    return Pad(year, 4) + "-" + Pad(month, 2) + "-" + Pad(day, 2) + " " + Pad(hour, 2) + ":" + Pad(minute, 2);
}

std::string TT_NowText() {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    TT_LocalNowParts(y, mo, d, h, mi);
    return TT_FormatDateTime(y, mo, d, h, mi);
}

std::string TT_NowStamp() {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    TT_LocalNowParts(y, mo, d, h, mi);
    return Pad(y, 4) + Pad(mo, 2) + Pad(d, 2) + Pad(h, 2) + Pad(mi, 2);
}

// "T" may stand for the blank and anything after the sixteenth character (seconds) is dropped.
int32_t TT_ParseDateTime(const std::string& text,
                         int32_t& year,
                         int32_t& month,
                         int32_t& day,
                         int32_t& hour,
                         int32_t& minute) {
    std::string t = Trim(text);
    for (char& c : t) {
        if (c == 'T')
            c = ' ';
    }
    if (t.size() < 16 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':')
        return 0;
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (!Field(t, 0, 4, y) || !Field(t, 5, 2, mo) || !Field(t, 8, 2, d) || !Field(t, 11, 2, h) || !Field(t, 14, 2, mi))
        return 0;
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
        return 0;
    if (d > TT_DaysInMonth(y, mo))
        return 0;
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    return 1;
}

std::string TT_NormalizeDateTime(const std::string& text) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (TT_ParseDateTime(text, y, mo, d, h, mi) == 0)
        return std::string();
    return TT_FormatDateTime(y, mo, d, h, mi);
}

int32_t TT_ParseTimeOfDay(const std::string& text, int32_t& hour, int32_t& minute) {
    const std::string t = Trim(text);
    int32_t h = 0, mi = 0;
    if (t.size() != 5 || t[2] != ':' || !Field(t, 0, 2, h) || !Field(t, 3, 2, mi))
        return 0;
    if (h > 23 || mi > 59)
        return 0;
    hour = h;
    minute = mi;
    return 1;
}

int32_t TT_IsLeapYear(int32_t year) {
    return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

int32_t TT_DaysInMonth(int32_t year, int32_t month) {
    switch (month) {
        case 2:
            return TT_IsLeapYear(year) != 0 ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        default:
            return 30;
    }
}

void TT_AddDays(int32_t& year, int32_t& month, int32_t& day, int32_t n) {
    for (; n > 0; --n) {
        if (++day > TT_DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    for (; n < 0; ++n) {
        if (--day < 1) {
            if (--month < 1) {
                month = 12;
                --year;
            }
            day = TT_DaysInMonth(year, month);
        }
    }
}

std::string TT_AddMinutes(const std::string& dateTime, int32_t minutes) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (TT_ParseDateTime(dateTime, y, mo, d, h, mi) == 0)
        return std::string();
    const int64_t total = static_cast<int64_t>(h) * 60 + mi + minutes;
    int64_t days = total / 1440;
    if (total % 1440 < 0)
        --days;  // floor for negative totals
    const int64_t r = total - days * 1440;
    TT_AddDays(y, mo, d, static_cast<int32_t>(days));
    return TT_FormatDateTime(y, mo, d, static_cast<int32_t>(r / 60), static_cast<int32_t>(r % 60));
}

int32_t TT_DateTimeNumber(const std::string& dateTime, int64_t& number) {
    number = 0;
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (TT_ParseDateTime(dateTime, y, mo, d, h, mi) == 0)
        return 0;
    number = static_cast<int64_t>(y) * 100000000 + mo * 1000000LL + d * 10000LL + h * 100LL + mi;
    return 1;
}

int32_t TT_CompareDateTime(const std::string& a, const std::string& b) {
    int64_t na = 0, nb = 0;
    if (TT_DateTimeNumber(a, na) == 0 || TT_DateTimeNumber(b, nb) == 0)
        return -2;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

int32_t TT_DayOfWeek(int32_t year, int32_t month, int32_t day) {
    static const int32_t kTable[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return 0;
    const int32_t y = month < 3 ? year - 1 : year;
    const int32_t w = (y + y / 4 - y / 100 + y / 400 + kTable[month - 1] + day) % 7;
    return w == 0 ? 7 : w;
}

int32_t TT_WeekdayListHas(const std::string& weekdays, int32_t dayNumber) {
    static const char* const kWords[8] = {"", ",mon,", ",tue,", ",wed,", ",thu,", ",fri,", ",sat,", ",sun,"};
    if (dayNumber < 1 || dayNumber > 7)
        return 0;
    const std::string list = "," + INT_Timer_NoSpaces(Lower(Trim(weekdays))) + ",";
    return list.find(kWords[dayNumber]) != std::string::npos ? 1 : 0;
}

std::string TT_ComputeNextRun(const std::string& scheduleType,
                              const std::string& runAt,
                              int32_t everyMinutes,
                              const std::string& dailyTime,
                              const std::string& weekdays,
                              int32_t hourStart,
                              int32_t hourEnd,
                              const std::string& now,
                              const std::string& lastRun) {
    const std::string type = Lower(Trim(scheduleType));
    if (type == "once")
        return TT_NormalizeDateTime(runAt);  // a past run_at makes the timer due at once
    if (type == "interval") {
        const std::string base = Trim(lastRun).empty() ? now : lastRun;
        return TT_AddMinutes(base, everyMinutes < 1 ? 1 : everyMinutes);  // no catching up of missed periods
    }
    if (type == "daily")
        return NextDaily(dailyTime, now);
    if (type == "weekly")
        return NextWeekly(dailyTime, weekdays, now);
    if (type == "hourly_window")
        return NextHourlyWindow(everyMinutes, hourStart, hourEnd, now, lastRun);
    return std::string();
}
