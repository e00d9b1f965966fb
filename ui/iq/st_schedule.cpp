// Date rules, next runs, form access, summary and validation of the timer form's schedule. The arithmetic is the
// timer store's; this module adds the form's own rules on top (no "T" in the validity test, zeroed outputs of a
// failed parse, the form's defaults and messages).
#include "ui/iq/st_schedule.h"

#include "core/plain_text.h"
#include "timers/timer_schedule.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"

namespace {

constexpr int32_t kScheduleCombo = IDC_ST_SCHEDULE;
constexpr int32_t kDefaultRunAtMinutes = 15;
constexpr int32_t kMinutesPerHour = 60;

const char* const kTypes[] = {"once", "interval", "daily", "weekly", "hourly_window"};
const char* const kDayTokens[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

std::string INT_Field(HWND window, int32_t id) {
    return plain::Trim(INT_ST_GetCtlText(window, id));
}

int32_t INT_DigitsOrZero(HWND window, int32_t id) {
    const std::string text = INT_Field(window, id);
    return INT_ST_IsDigits(text) ? static_cast<int32_t>(plain::LeadingInt(text)) : 0;
}

int32_t INT_TypeIndex(const std::string& type) {
    const std::string t = plain::Lower(plain::Trim(type));
    for (int32_t i = 1; i < 5; ++i) {
        if (t == kTypes[i]) {
            return i;
        }
    }
    return 0;
}

std::string INT_Description(HWND window, const std::string& type) {
    const std::string every = INT_Field(window, IDC_ST_EVERY_MINUTES);
    const std::string daily = INT_Field(window, IDC_ST_DAILY_TIME);
    if (type == "interval") {
        return "every " + every + " minute(s)";
    }
    if (type == "daily") {
        return "daily at " + daily;
    }
    if (type == "weekly") {
        const std::string days = INT_ST_GetWeekdays(window);
        return (days.empty() ? "<no days>" : days) + " at " + daily;
    }
    if (type == "hourly_window") {
        return "every " + every + " minute(s), between " + INT_Field(window, IDC_ST_HOUR_START) + ":00 and " +
               INT_Field(window, IDC_ST_HOUR_END) + ":59";
    }
    return "once at " + INT_Field(window, IDC_ST_RUN_AT);
}

bool INT_CheckOnce(HWND window, std::string& message) {
    const std::string runAt = INT_ST_NormalizeDateTime(INT_ST_GetCtlText(window, IDC_ST_RUN_AT));
    if (runAt.empty()) {
        message = "Run At must be in format YYYY-MM-DD HH:MM.";
        return false;
    }
    INT_ST_SetCtlText(window, IDC_ST_RUN_AT, runAt);
    if (INT_ST_CompareDateTime(runAt, INT_ST_NowText()) != 1) {
        message = "Run At must be in the future.";
        return false;
    }
    return true;
}

bool INT_CheckDailyTime(HWND window, std::string& message) {
    if (!INT_ST_IsValidTime(INT_ST_GetCtlText(window, IDC_ST_DAILY_TIME))) {
        message = "Daily Time must be HH:MM (24h).";
        return false;
    }
    return true;
}

bool INT_CheckHourWindow(HWND window, std::string& message) {
    int32_t every = 0, start = 0, end = 0;
    if (!INT_ST_ValidateIntField(window, IDC_ST_EVERY_MINUTES, 60, 1, 720, every, message, "Every Minutes") ||
        !INT_ST_ValidateIntField(window, IDC_ST_HOUR_START, 8, 0, 23, start, message, "Hour Window start") ||
        !INT_ST_ValidateIntField(window, IDC_ST_HOUR_END, 16, 0, 23, end, message, "Hour Window end")) {
        return false;
    }
    if (end < start) {
        message = "Hour Window start must be <= end.";
        return false;
    }
    if ((end - start + 1) * kMinutesPerHour < every) {
        message = "Every Minutes must not exceed the selected hour-window span.";
        return false;
    }
    return true;
}

bool INT_CheckByType(HWND window, const std::string& type, std::string& message) {
    int32_t value = 0;
    if (type == "interval") {
        return INT_ST_ValidateIntField(window, IDC_ST_EVERY_MINUTES, 60, 1, 1440, value, message, "Every Minutes");
    }
    if (type == "daily") {
        return INT_CheckDailyTime(window, message);
    }
    if (type == "weekly") {
        if (!INT_CheckDailyTime(window, message)) {
            return false;
        }
        if (INT_ST_GetWeekdays(window).empty()) {
            message = "Select at least one weekday.";
            return false;
        }
        return true;
    }
    if (type == "hourly_window") {
        return INT_CheckHourWindow(window, message);
    }
    return INT_CheckOnce(window, message);
}

}  // namespace

bool INT_ST_IsValidTime(const std::string& text) {
    int32_t hour = 0, minute = 0;
    return INT_ST_ParseTime(text, hour, minute);
}

bool INT_ST_IsLeapYear(int32_t year) {
    return TT_IsLeapYear(year) != 0;
}

int32_t INT_ST_DaysInMonth(int32_t year, int32_t month) {
    return month < 1 || month > 12 ? 0 : TT_DaysInMonth(year, month);
}

bool INT_ST_IsValidDateTime(const std::string& text) {
    const std::string t = plain::Trim(text);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    return t.size() >= 16 && t.substr(0, 16).find('T') == std::string::npos &&
           TT_ParseDateTime(t.substr(0, 16), y, mo, d, h, mi) != 0 && y <= 9999;
}

void INT_ST_GetLocalParts(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
    day = now.wDay;
    hour = now.wHour;
    minute = now.wMinute;
}

std::string INT_ST_FormatDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    return TT_FormatDateTime(year, month, day, hour, minute);
}

std::string INT_ST_NowText() {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    INT_ST_GetLocalParts(y, mo, d, h, mi);
    return INT_ST_FormatDateTime(y, mo, d, h, mi);
}

bool INT_ST_ParseDateTime(const std::string& text,
                          int32_t& year,
                          int32_t& month,
                          int32_t& day,
                          int32_t& hour,
                          int32_t& minute) {
    year = month = day = hour = minute = 0;
    std::string t = plain::Trim(text);
    for (char& c : t) {
        if (c == 'T') {
            c = ' ';
        }
    }
    if (!INT_ST_IsValidDateTime(t)) {
        return false;
    }
    return TT_ParseDateTime(t.substr(0, 16), year, month, day, hour, minute) != 0;
}

std::string INT_ST_NormalizeDateTime(const std::string& text) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
    return INT_ST_ParseDateTime(text, y, mo, d, h, mi) ? INT_ST_FormatDateTime(y, mo, d, h, mi) : std::string();
}

bool INT_ST_ParseTime(const std::string& text, int32_t& hour, int32_t& minute) {
    hour = minute = 0;
    return TT_ParseTimeOfDay(text, hour, minute) != 0;
}

void INT_ST_AddDays(int32_t& year, int32_t& month, int32_t& day, int32_t count) {
    TT_AddDays(year, month, day, count);
}

std::string INT_ST_AddMinutes(const std::string& text, int32_t minutes) {
    const std::string normal = INT_ST_NormalizeDateTime(text);
    return normal.empty() ? std::string() : TT_AddMinutes(normal, minutes);
}

std::string INT_ST_DefaultRunAt() {
    const std::string now = INT_ST_NowText();
    const std::string later = INT_ST_AddMinutes(now, kDefaultRunAtMinutes);
    return later.empty() ? now : later;
}

bool INT_ST_DateTimeKey(const std::string& text, int64_t& key) {
    key = 0;
    const std::string normal = INT_ST_NormalizeDateTime(text);
    return !normal.empty() && TT_DateTimeNumber(normal, key) != 0;
}

int32_t INT_ST_CompareDateTime(const std::string& a, const std::string& b) {
    int64_t ka = 0, kb = 0;
    if (!INT_ST_DateTimeKey(a, ka) || !INT_ST_DateTimeKey(b, kb)) {
        return -2;
    }
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int32_t INT_ST_IsoWeekday(int32_t year, int32_t month, int32_t day) {
    return TT_DayOfWeek(year, month, day);
}

bool INT_ST_WeekdayListHas(const std::string& list, int32_t weekday) {
    return TT_WeekdayListHas(list, weekday) != 0;
}

std::string INT_ST_ComputeNextRun(const std::string& type,
                                  const std::string& runAt,
                                  int32_t everyMinutes,
                                  const std::string& dailyTime,
                                  const std::string& weekdays,
                                  int32_t hourStart,
                                  int32_t hourEnd,
                                  const std::string& now,
                                  const std::string& lastRun) {
    const std::string base = INT_ST_NormalizeDateTime(now);
    const std::string last = plain::Trim(lastRun).empty() ? std::string() : INT_ST_NormalizeDateTime(lastRun);
    if (!plain::Trim(lastRun).empty() && last.empty()) {
        return "";  // a last run that is no date-time gives no base
    }
    return TT_ComputeNextRun(type, runAt, everyMinutes, dailyTime, weekdays, hourStart, hourEnd, base, last);
}

std::string INT_ST_FormNextRun(HWND window) {
    return INT_ST_ComputeNextRun(INT_ST_GetScheduleType(window), INT_Field(window, IDC_ST_RUN_AT),
                                 INT_DigitsOrZero(window, IDC_ST_EVERY_MINUTES), INT_Field(window, IDC_ST_DAILY_TIME),
                                 INT_ST_GetWeekdays(window), INT_DigitsOrZero(window, IDC_ST_HOUR_START),
                                 INT_DigitsOrZero(window, IDC_ST_HOUR_END), INT_ST_NowText(), "");
}

std::string INT_ST_GetScheduleType(HWND window) {
    const HWND combo = window == nullptr ? nullptr : GetDlgItem(window, kScheduleCombo);
    const LRESULT index = combo == nullptr ? CB_ERR : SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return index >= 1 && index <= 4 ? kTypes[index] : kTypes[0];
}

void INT_ST_SetScheduleType(HWND window, const std::string& type) {
    const int32_t index = INT_TypeIndex(type);
    const HWND combo = window == nullptr ? nullptr : GetDlgItem(window, kScheduleCombo);
    if (combo != nullptr) {
        SendMessageW(combo, CB_SETCURSEL, index, 0);
    }
    if (index != 0) {
        return;
    }
    const std::string runAt = INT_ST_NormalizeDateTime(INT_ST_GetCtlText(window, IDC_ST_RUN_AT));
    if (runAt.empty() || INT_ST_CompareDateTime(runAt, INT_ST_NowText()) != 1) {
        INT_ST_SetCtlText(window, IDC_ST_RUN_AT, INT_ST_DefaultRunAt());
    }
}

std::string INT_ST_GetWeekdays(HWND window) {
    std::string list;
    for (int32_t i = 0; i < 7; ++i) {
        if (INT_ST_GetCheck(window, IDC_ST_WEEKDAY_MON + i) != 0) {
            list += (list.empty() ? "" : ",") + std::string(kDayTokens[i]);
        }
    }
    return list;
}

void INT_ST_SetWeekdayChecks(HWND window, const std::string& list) {
    std::string wrapped = "," + plain::Lower(plain::Trim(list)) + ",";
    if (wrapped == ",,") {
        wrapped = ",mon,tue,wed,thu,fri,";
    }
    for (int32_t i = 0; i < 7; ++i) {
        const bool on = wrapped.find("," + std::string(kDayTokens[i]) + ",") != std::string::npos;
        INT_ST_SetCheck(window, IDC_ST_WEEKDAY_MON + i, on ? 1 : 0);
    }
}

std::string INT_ST_ScheduleSummary(HWND window) {
    const std::string description = INT_Description(window, INT_ST_GetScheduleType(window));
    const std::string next = plain::Trim(INT_ST_FormNextRun(window));
    return "Next: " + (next.empty() ? std::string("(invalid schedule)") : next) + " (" + description + ")";
}

std::string INT_ST_ScheduleLine(HWND window) {
    return "Schedule: " + INT_ST_ScheduleSummary(window);
}

bool INT_ST_ValidateSchedule(HWND window, std::string& message) {
    message.clear();
    if (INT_Field(window, IDC_ST_TIMER_NAME).empty()) {
        message = "Timer Name is required.";
        return false;
    }
    if (INT_Field(window, IDC_ST_PROMPT).empty()) {
        message = "Prompt is required.";
        return false;
    }
    if (!INT_CheckByType(window, INT_ST_GetScheduleType(window), message)) {
        return false;
    }
    if (plain::Trim(INT_ST_FormNextRun(window)).empty()) {
        message = "Could not compute next run from current schedule settings.";
        return false;
    }
    return INT_ST_ValidateIQOptions(window, message);
}
