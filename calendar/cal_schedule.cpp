// Schedule texts of calendar events (see cal_schedule.h). Reads the model; keeps no state.
#include "calendar/cal_schedule.h"

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"

namespace {

const CalendarEvent* INT_Event(int32_t n) {
    return n >= 1 && n <= CAL_EventCount() ? CAL_EventAt(n) : nullptr;
}

std::string INT_TimeSuffix(int32_t n) {
    const std::string range = CAL_TimeRangeText(n);
    return range.empty() ? std::string() : " at " + range;
}

std::string INT_DayPart(const CalendarEvent& e) {
    std::string days = CAL_DayListText(CAL_Trim(e.month_days));
    const std::string anchor = CAL_Trim(e.anchor_date);
    if (days.empty() && anchor.size() >= 10) {
        days = std::to_string(CAL_TextInt(anchor.substr(anchor.size() - 2)));
    }
    if (days.empty()) {
        return std::string();
    }
    return (days.find(',') != std::string::npos ? " on days " : " on day ") + days;
}

std::string INT_Every(int32_t interval, const char* one, const char* unitPlural) {
    return interval < 2 ? std::string(one) : "Every " + std::to_string(interval) + " " + unitPlural;
}

std::string INT_YearlyText(int32_t n, const CalendarEvent& e) {
    std::string text = INT_Every(e.interval, "Every year", "years");
    std::string months = CAL_MonthListText(CAL_Trim(e.months));
    const std::string anchor = CAL_Trim(e.anchor_date);
    if (months.empty() && anchor.size() >= 7) {
        months = CAL_MonthAbbrev(CAL_TextInt(anchor.substr(5, 2)));
    }
    if (!months.empty()) {
        text += " in " + months;
    }
    return text + INT_DayPart(e) + INT_TimeSuffix(n);
}

std::string INT_DailyText(int32_t n, const CalendarEvent& e) {
    const std::string days = CAL_WeekdaySetText(CAL_Trim(e.weekdays));
    std::string text = "Every day";
    if (!days.empty() && days != "Every day") {
        text = days == "Weekdays" || days == "Weekends" ? days : "On " + days;
    }
    std::string at = CAL_Trim(e.daily_time);
    if (at.empty()) {
        at = CAL_TimeRangeText(n);
    }
    if (!at.empty()) {
        text += " at " + at;
    }
    if (e.interval > 1) {
        text += " | every " + std::to_string(e.interval) + " day(s)";
    }
    return text;
}

std::string INT_HourlyText(int32_t n, const CalendarEvent& e) {
    std::string text = CAL_HourlyIntervalText(e.interval < 1 ? 1 : e.interval);
    const std::string days = CAL_WeekdaySetText(CAL_Trim(e.weekdays));
    if (!days.empty() && days != "Every day") {
        text += " on " + days;
    }
    std::string window = CAL_TimeRangeText(n);
    if (window.empty()) {
        window = CAL_HourWindowText(n);
    }
    return text + (window.find('-') != std::string::npos ? " between " : " at ") + window;
}

std::string INT_OnceText(int32_t n, const CalendarEvent& e) {
    const std::string runAt = CAL_Trim(e.run_at);
    if (!runAt.empty()) {
        return "Once on " + runAt;
    }
    std::string text = "Once";
    const std::string anchor = CAL_Trim(e.anchor_date);
    if (!anchor.empty()) {
        text += " on " + anchor;
    }
    return text + INT_TimeSuffix(n);
}

}  // namespace

std::string CAL_DisplayTitle(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    const std::string title = e != nullptr ? CAL_Trim(e->title) : std::string();
    return title.empty() ? "Untitled Event" : title;
}

std::string CAL_StatusText(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    return e->enabled != 0 ? "enabled" : "disabled";
}

std::string CAL_HourlyIntervalText(int32_t interval) {
    const int32_t i = interval <= 0 ? 1 : interval;
    if (i == 1) {
        return "Every hour";
    }
    if (i <= 24) {
        return "Every " + std::to_string(i) + " hour(s)";
    }
    if (i % 60 != 0) {
        return "Every " + std::to_string(i) + " min";
    }
    return i == 60 ? "Every hour" : "Every " + std::to_string(i / 60) + " hour(s)";
}

std::string CAL_TimeRangeText(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    std::string start = CAL_Trim(e->start_time);
    if (start.empty()) {
        start = CAL_Trim(e->daily_time);
    }
    const std::string runAt = CAL_Trim(e->run_at);
    if (start.empty() && runAt.size() > 15) {
        start = runAt.substr(11, 5);
    }
    const std::string end = CAL_Trim(e->end_time);
    if (end.empty() || CAL_Lower(end) == CAL_Lower(start)) {
        return start;
    }
    return start.empty() ? end : start + "-" + end;
}

std::string CAL_HourWindowText(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    const std::string a = CAL_HourText(e->hour_start, 9);
    const std::string b = CAL_HourText(e->hour_end, 17);
    return a + ":00" + (b != a ? "-" + b + ":00" : std::string());
}

std::string CAL_ScheduleText(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    const std::string kind = CAL_Lower(CAL_Trim(e->rule_kind));
    if (kind == "yearly") {
        return INT_YearlyText(n, *e);
    }
    if (kind == "monthly") {
        return INT_Every(e->interval, "Every month", "months") + INT_DayPart(*e) + INT_TimeSuffix(n);
    }
    if (kind == "daily") {
        return INT_DailyText(n, *e);
    }
    if (kind == "hourly") {
        return INT_HourlyText(n, *e);
    }
    return INT_OnceText(n, *e);
}

std::string CAL_EventLine(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    std::string line = CAL_DisplayTitle(n) + " | " + CAL_Trim(e->rule_kind);
    std::string time = CAL_Trim(e->daily_time);
    if (time.empty()) {
        time = CAL_Trim(e->start_time);
    }
    if (!time.empty()) {
        line += " | " + time;
    }
    return line + " | " + CAL_StatusText(n);
}

std::string CAL_NumberedEventLine(int32_t n) {
    if (INT_Event(n) == nullptr) {
        return std::string();
    }
    const std::string digits = "000" + std::to_string(n);
    return digits.substr(digits.size() - 3) + " | " + CAL_EventLine(n);
}

std::string CAL_EventDetailLine(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return std::string();
    }
    std::string line = CAL_DisplayTitle(n) + " | " + CAL_ScheduleText(n) + " | " + CAL_StatusText(n);
    if (e->priority != 0) {
        line += " | priority=" + std::to_string(e->priority);
    }
    return line;
}

std::string CAL_EventSummary(int32_t n) {
    if (INT_Event(n) == nullptr) {
        return "No event selected";
    }
    return CAL_DisplayTitle(n) + " | " + CAL_ScheduleText(n) + " | " + CAL_StatusText(n);
}

std::string CAL_PreviewLine(int32_t n) {
    const CalendarEvent* e = INT_Event(n);
    if (e == nullptr) {
        return "No event selected";
    }
    return CAL_DisplayTitle(n) + " | " + CAL_ScheduleText(n) + " | status=" + CAL_StatusText(n) +
           " | priority=" + std::to_string(e->priority);
}
