// The planner's event editor: filling the right-hand column from the selected event, writing it back, the rule
// kind's defaults, the weekday boxes and the time rounding rules. The editor's controls are the only copy of
// edits not yet applied; nothing reaches the event before CAL_ApplyEditor.
#include <windows.h>

#include <cmath>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/cal_schedule.h"
#include "calendar/planner_internal.h"

namespace {

// Carries one event between the model and the editor's controls. CAL_LoadEditor fills the
// controls, then CAL_ApplyRuleDefaults blanks or completes those that depend on the rule kind.
// CAL_ApplyEditor goes the other way: it reads and corrects the controls, lets INT_ApplyRuleKind
// settle the kind's fields in the event, normalizes it and marks the table modified. Times pass
// through the snapping helpers in both directions. The weekday text and the seven day boxes are
// kept in step by converting one into the other, always Monday first.
const char* const kDays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Marks the days a weekday token names; unknown tokens mark nothing.
void INT_MarkToken(const std::string& token, bool marks[7]) {
    // Tokens must arrive in lower case, as CAL_NormalizeWeekdayList supplies them. Numbers run
    // from 1 for Monday to 7 for Sunday. The single letters "t" and "s" could each mean two days
    // and have no entry, so they mark nothing.
    static const std::pair<const char*, int> kSingle[] = {
        {"mon", 0},     {"monday", 0}, {"m", 0},   {"mo", 0},       {"1", 0},         {"tue", 1}, {"tues", 1},
        {"tuesday", 1}, {"tu", 1},     {"2", 1},   {"wed", 2},      {"wednesday", 2}, {"we", 2},  {"3", 2},
        {"thu", 3},     {"thur", 3},   {"th", 3},  {"thursday", 3}, {"4", 3},         {"fri", 4}, {"friday", 4},
        {"fr", 4},      {"5", 4},      {"sat", 5}, {"saturday", 5}, {"sa", 5},        {"6", 5},   {"sun", 6},
        {"sunday", 6},  {"su", 6},     {"7", 6},
    };
    for (const auto& [name, day] : kSingle) {
        if (token == name) {
            marks[day] = true;
            return;
        }
    }
    // Group words add to the marks already set, so "weekend,tue" marks Tuesday, Saturday and
    // Sunday.
    if (token == "workday" || token == "workdays" || token == "weekday" || token == "weekdays") {
        for (int i = 0; i < 5; ++i) {
            marks[i] = true;
        }
    } else if (token == "weekend") {
        marks[5] = marks[6] = true;
    } else if (token == "all" || token == "every" || token == "everyday" || token == "daily" || token == "allweek") {
        for (int i = 0; i < 7; ++i) {
            marks[i] = true;
        }
    }
}

// Gives an empty string when the date is too short, where a bare substr could throw. From
// "2025-03-17", start 5 and length 2 give "03"; from "2025" they give nothing.
std::string INT_Part(const std::string& date, size_t start, size_t length) {
    return date.size() >= start + length ? date.substr(start, length) : std::string();
}

// The numeric value of a field, rounded half to even (so "2.5" gives 2 and "3.5" gives 4).
int32_t INT_FieldInt(HWND window, int32_t id) {
    return CAL_TextInt(CAL_GetCtlText(window, id));
}

void INT_SetTimeCombo(HWND window, int32_t id, const std::string& text) {
    CAL_ComboSelect(window, id, text);
}

// Writes only to controls that hold text, so blank ones are not set again.
void INT_ClearIfSet(HWND window, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
        if (!CAL_GetCtlText(window, id).empty()) {
            CAL_SetCtlText(window, id, "");
        }
    }
}

// Supplies a default without replacing what the user or the event already put there.
void INT_FillIfEmpty(HWND window, int32_t id, const std::string& text) {
    if (CAL_GetCtlText(window, id).empty()) {
        CAL_SetCtlText(window, id, text);
    }
}

void INT_FillComboIfEmpty(HWND window, int32_t id, const std::string& text) {
    if (CAL_GetCtlText(window, id).empty()) {
        INT_SetTimeCombo(window, id, text);
    }
}

// The rule kind's own fields after an apply (the editor's values are already in the event).
void INT_ApplyRuleKind(CalendarEvent& e, const std::string& kind, const std::string& date, const std::string& start) {
    const std::string runAt = date + " " + start;
    if (kind == "hourly") {
        // The default interval depends on the kind: 60 for hourly, 1 for the others. Zero and
        // negative entries both count as not given.
        if (e.interval <= 0) {
            e.interval = 60;
        }
        int32_t a = CAL_TextInt(e.hour_start);
        int32_t b = CAL_TextInt(e.hour_end);
        // Hours entered the wrong way round are swapped, so "17" and "09" are stored as "09" and
        // "17". The comparison is on numbers, not on text.
        if (b < a) {
            std::swap(a, b);
        }
        e.hour_start = CAL_Pad2(a);
        e.hour_end = CAL_Pad2(b);
        e.months.clear();
        e.month_days.clear();
        e.weekdays.clear();
    } else {
        if (e.interval <= 0) {
            e.interval = 1;
        }
        if (kind == "once") {
            e.months.clear();
            e.month_days.clear();
            e.weekdays.clear();
        } else if (kind == "daily") {
            // A daily rule with no days would have nothing to run on, so the working week is
            // filled in.
            if (CAL_Trim(e.weekdays).empty()) {
                e.weekdays = "mon,tue,wed,thu,fri";
            }
            e.months.clear();
            e.month_days.clear();
        } else {
            // Yearly and monthly share this branch; yearly also needs a month. Blank lists take
            // their value from the anchor date, so "2025-03-17" gives month "03" and day "17".
            if (kind == "yearly" && CAL_Trim(e.months).empty()) {
                e.months = INT_Part(date, 5, 2);
            }
            if (CAL_Trim(e.month_days).empty()) {
                e.month_days = INT_Part(date, 8, 2);
            }
            e.weekdays.clear();
        }
        // CAL_ApplyEditor fills both hours for every kind, with defaults if the boxes are blank,
        // so they have to be cleared again here for kinds that do not use them.
        e.hour_start.clear();
        e.hour_end.clear();
    }
    CAL_SetField(e.daily_time, start, kCalShortWidth);
    CAL_SetField(e.run_at, runAt, kCalRunAtWidth);
}

}  // namespace

// Rounds a time to the nearest slot, halves upward. A blank time takes the default text, a blank
// default takes "00:00", and a slot below 1 becomes 30.
std::string CAL_SnapTime(const std::string& time, int32_t slotMinutes, const std::string& defaultText) {
    std::string t = CAL_Trim(time);
    if (t.empty()) {
        t = CAL_Trim(defaultText);
    }
    if (t.empty()) {
        t = "00:00";
    }
    const int32_t slot = slotMinutes < 1 ? 30 : slotMinutes;
    const int32_t minutes = CAL_TimeToMinutes(t);
    // Adding half a slot before the integer division does the rounding. With 30-minute slots 09:14
    // is 554, and 569 / 30 is 18, giving 09:00; 09:15 is 555, and 570 / 30 is 19, giving 09:30.
    int32_t rounded = slot * ((minutes + slot / 2) / slot);
    const int32_t last = 1440 - slot < 1439 ? 1440 - slot : 1439;
    // Keeps late times within the day: 23:50 rounds to 1440, which is midnight of the next day,
    // and is pulled back to 1410, or 23:30.
    rounded = rounded < 0 ? 0 : (rounded > last ? last : rounded);
    return CAL_MinutesToTime(rounded);
}

// Reduces an hour text to two digits, so "9" gives "09" and "14:30" gives "14". The minutes are
// cut off, not rounded.
std::string CAL_HourDigits(const std::string& hour, const std::string& defaultText) {
    std::string t = CAL_Trim(hour);
    if (t.empty()) {
        t = defaultText;
    }
    if (t.size() > 2) {
        t = t.substr(0, 2);
    }
    int32_t h = CAL_TextInt(t);
    // Hours outside 0 to 23 take the default, so "24" with a default of "17" gives "17".
    if (h < 0 || h > 23) {
        h = CAL_TextInt(defaultText);
    }
    return CAL_Pad2(h);
}

std::string CAL_HourSlotText(const std::string& hour, const std::string& defaultText) {
    std::string t = CAL_Trim(hour);
    if (t.empty()) {
        t = CAL_Trim(defaultText);
    }
    // A bare hour such as "09" becomes "09:00". A full time goes on to hour rounding instead, so
    // "09:29" gives "09:00" but "09:30" gives "10:00".
    if (t.size() < 5 || t.find(':') == std::string::npos) {
        return CAL_HourDigits(t, defaultText) + ":00";
    }
    return CAL_SnapTime(t, 60, "09:00");
}

// Turns free text into a sorted list without duplicates by collecting marks per day and then
// writing them out in week order. "Fri; mon|MON" becomes "mon,fri". Words that name no day are
// dropped, and text with no day at all gives an empty string.
std::string CAL_NormalizeWeekdayList(const std::string& text) {
    std::string t = CAL_Lower(CAL_Trim(text));
    for (char& c : t) {
        if (c == ';' || c == '|' || c == '\t' || c == '\r' || c == '\n') {
            c = c == ';' || c == '|' ? ',' : ' ';
        }
    }
    bool marks[7] = {};
    std::string token;
    // Runs one step past the end and treats that step as a comma, so the last token is handled
    // without a copy of the code after the loop.
    for (size_t i = 0; i <= t.size(); ++i) {
        const char c = i < t.size() ? t[i] : ',';
        if (c == ',' || c == ' ') {
            if (!token.empty()) {
                INT_MarkToken(token, marks);
            }
            token.clear();
        } else {
            token += c;
        }
    }
    std::string out;
    for (int i = 0; i < 7; ++i) {
        if (marks[i]) {
            out += (out.empty() ? "" : ",") + std::string(kDays[i]);
        }
    }
    return out;
}

// Text to boxes: the field is rewritten in normalized form first, so what is shown and what is
// ticked agree. The boxes' ids must be consecutive from kCalDayMon, in the order of kDays.
void CAL_SyncWeekdayChecks(HWND window) {
    const std::string list = CAL_NormalizeWeekdayList(CAL_GetCtlText(window, kCalWeekdays));
    CAL_SetCtlText(window, kCalWeekdays, list);
    const std::string framed = "," + list + ",";
    for (int i = 0; i < 7; ++i) {
        // The commas around each name make the search match whole entries in the list.
        CAL_SetChecked(window, kCalDayMon + i, framed.find("," + std::string(kDays[i]) + ",") != std::string::npos);
    }
}

// Boxes to text, the opposite of CAL_SyncWeekdayChecks. With no box ticked the field ends up
// empty.
void CAL_WeekdayChecksToText(HWND window) {
    std::string list;
    for (int i = 0; i < 7; ++i) {
        if (CAL_IsChecked(window, kCalDayMon + i) != 0) {
            list += std::string(kDays[i]) + ",";
        }
    }
    if (!list.empty()) {
        list.pop_back();
    }
    CAL_SetCtlText(window, kCalWeekdays, CAL_NormalizeWeekdayList(list));
}

// An id other than the three tested leaves the list empty, which is how the clear preset works.
// Syncing afterwards makes the boxes follow the text.
void CAL_ApplyWeekdayPreset(HWND window, int32_t commandId) {
    std::string list;
    if (commandId == kCalPresetWorkdays) {
        list = "mon,tue,wed,thu,fri";
    } else if (commandId == kCalPresetWeekend) {
        list = "sat,sun";
    } else if (commandId == kCalPresetAll) {
        list = "mon,tue,wed,thu,fri,sat,sun";
    }
    CAL_SetCtlText(window, kCalWeekdays, list);
    CAL_SyncWeekdayChecks(window);
}

void CAL_RefreshSummary(HWND window) {
    CAL_SetCtlText(window, kCalSummary, CAL_EventSummary(CAL_SelectedIndex()));
}

void CAL_LoadEditor(HWND window) {
    const int32_t n = CAL_SelectedIndex();
    const CalendarViewState& view = CAL_View();
    std::string kind = "once";
    if (n > 0) {
        const CalendarEvent& e = *CAL_EventAt(n);
        std::string date = CAL_Trim(e.anchor_date);
        // The fallback to the focus date, then to today, affects only what is shown; the event
        // keeps its blank date until the editor is applied.
        if (date.empty()) {
            date = CAL_Trim(view.selected_date);
        }
        if (date.empty()) {
            date = CAL_TodayText();
        }
        CAL_SetCtlText(window, kCalTitle, CAL_Trim(e.title));
        CAL_SetChecked(window, kCalEnabled, e.enabled);
        CAL_ComboSelect(window, kCalRule, CAL_Trim(e.rule_kind));
        CAL_SetCtlText(window, kCalDate, date);
        // Times are shown rounded to half hours while the event keeps its own. The next apply
        // stores the rounded ones.
        INT_SetTimeCombo(window, kCalStart, CAL_SnapTime(e.start_time, 30, "09:00"));
        INT_SetTimeCombo(window, kCalEnd, CAL_SnapTime(e.end_time, 30, "10:00"));
        CAL_SetCtlText(window, kCalInterval, std::to_string(e.interval));
        CAL_SetCtlText(window, kCalCount, std::to_string(e.count_limit));
        CAL_SetCtlText(window, kCalPriority, std::to_string(e.priority));
        CAL_SetCtlText(window, kCalTags, CAL_Trim(e.tags));
        CAL_SetCtlText(window, kCalNotes, CAL_Trim(e.notes));
        CAL_SetCtlText(window, kCalMonths, CAL_Trim(e.months));
        CAL_SetCtlText(window, kCalMonthDays, CAL_Trim(e.month_days));
        CAL_SetCtlText(window, kCalWeekdays, CAL_Trim(e.weekdays));
        // Filled for every kind at first; CAL_ApplyRuleDefaults below empties both boxes again for
        // daily, monthly and yearly.
        INT_SetTimeCombo(window, kCalHourStart, CAL_HourSlotText(e.hour_start, "09"));
        INT_SetTimeCombo(window, kCalHourEnd, CAL_HourSlotText(e.hour_end, "17"));
        kind = CAL_Trim(e.rule_kind);
    } else {
        std::string date = CAL_Trim(view.selected_date);
        CAL_SetCtlText(window, kCalTitle, "");
        CAL_SetChecked(window, kCalEnabled, 0);
        CAL_ComboSelect(window, kCalRule, "once");
        CAL_SetCtlText(window, kCalDate, date.empty() ? CAL_TodayText() : date);
        INT_SetTimeCombo(window, kCalStart, "09:00");
        INT_SetTimeCombo(window, kCalEnd, "10:00");
        CAL_SetCtlText(window, kCalInterval, "1");
        CAL_SetCtlText(window, kCalCount, "0");
        CAL_SetCtlText(window, kCalTags, "");
        CAL_SetCtlText(window, kCalPriority, "0");
        CAL_SetCtlText(window, kCalNotes, "");
        CAL_SetCtlText(window, kCalMonths, "");
        CAL_SetCtlText(window, kCalMonthDays, "");
        CAL_SetCtlText(window, kCalWeekdays, "");
        INT_SetTimeCombo(window, kCalHourStart, "09:00");
        INT_SetTimeCombo(window, kCalHourEnd, "17:00");
    }
    // Runs after the controls are filled, because the defaults are derived from the date, start
    // and end boxes and are placed only in fields that are still blank.
    CAL_ApplyRuleDefaults(window, kind);
    CAL_RefreshSummary(window);
}

// Works on the controls alone and never on the event. Fields the kind uses are completed if blank,
// fields it does not use are cleared, and then the day boxes and the set of controls on show are
// brought into line.
void CAL_ApplyRuleDefaults(HWND window, const std::string& ruleKind) {
    const std::string kind = CAL_NormalizeRuleKind(ruleKind);
    std::string date = CAL_GetCtlText(window, kCalDate);
    if (date.empty()) {
        date = CAL_TodayText();
    }
    if (kind == "yearly") {
        INT_FillIfEmpty(window, kCalMonths, INT_Part(date, 5, 2));
        INT_FillIfEmpty(window, kCalMonthDays, INT_Part(date, 8, 2));
        INT_ClearIfSet(window, {kCalWeekdays, kCalHourStart, kCalHourEnd});
    } else if (kind == "monthly") {
        INT_FillIfEmpty(window, kCalMonthDays, INT_Part(date, 8, 2));
        INT_ClearIfSet(window, {kCalMonths, kCalWeekdays, kCalHourStart, kCalHourEnd});
        if (INT_FieldInt(window, kCalInterval) < 1) {
            CAL_SetCtlText(window, kCalInterval, "1");
        }
    } else if (kind == "daily") {
        INT_FillIfEmpty(window, kCalWeekdays, "mon,tue,wed,thu,fri");
        INT_ClearIfSet(window, {kCalMonths, kCalMonthDays, kCalHourStart, kCalHourEnd});
        if (CAL_GetCtlText(window, kCalInterval).empty()) {
            CAL_SetCtlText(window, kCalInterval, "1");
        }
    } else {
        // The branch for kinds other than yearly, monthly and daily. Blank hour boxes are derived
        // from the event times rounded to the hour, so a start of "08:30" gives "09:00".
        INT_FillComboIfEmpty(window, kCalHourStart, CAL_HourSlotText(CAL_GetCtlText(window, kCalStart), "09"));
        INT_FillComboIfEmpty(window, kCalHourEnd, CAL_HourSlotText(CAL_GetCtlText(window, kCalEnd), "17"));
        INT_ClearIfSet(window, {kCalMonths, kCalMonthDays, kCalWeekdays});
    }
    CAL_SyncWeekdayChecks(window);
    CAL_ShowRuleControls(window, kind);
}

// Returns 0 with nothing changed when no event is selected, and 1 once the event has been written.
// Callers use that to decide whether to go on, so entries are corrected here rather than refused.
int32_t CAL_ApplyEditor(HWND window) {
    const int32_t n = CAL_SelectedIndex();
    if (n == 0) {
        return 0;
    }
    CalendarViewState& view = CAL_View();
    const std::string kind = CAL_NormalizeRuleKind(CAL_ComboText(window, kCalRule));
    std::string date = CAL_GetCtlText(window, kCalDate);
    if (date.empty()) {
        date = CAL_Trim(view.selected_date);
    }
    if (date.empty()) {
        date = CAL_TodayText();
    }
    CAL_SetSelectedDate(date);
    // Read back after the model has taken the date, so the event and the view hold the same text.
    // The view is a reference, which is why the new value is visible here.
    date = CAL_Trim(view.selected_date);
    std::string start = CAL_SnapTime(CAL_GetCtlText(window, kCalStart), 30, "09:00");
    std::string end = CAL_SnapTime(CAL_GetCtlText(window, kCalEnd), 30, "10:00");
    // A reversed pair is swapped, not rejected: a start of 17:00 with an end of 09:00 is stored as
    // 09:00 to 17:00.
    if (CAL_TimeToMinutes(end) < CAL_TimeToMinutes(start)) {
        std::swap(start, end);
    }
    // For a daily rule the ticked boxes decide, so they are written to the weekday field before
    // that field is read further down.
    if (kind == "daily") {
        CAL_WeekdayChecksToText(window);
    }

    CalendarEvent& e = *CAL_EventAt(n);
    CAL_SetField(e.title, CAL_GetCtlText(window, kCalTitle), kCalTitleWidth);
    if (CAL_Trim(e.title).empty()) {
        e.title = "Untitled Event";
    }
    e.enabled = CAL_IsChecked(window, kCalEnabled);
    e.rule_kind = kind;
    CAL_SetField(e.anchor_date, date, kCalShortWidth);
    e.start_time = start;
    e.end_time = end;
    e.interval = INT_FieldInt(window, kCalInterval);
    e.count_limit = INT_FieldInt(window, kCalCount);
    e.count_limit = e.count_limit < 0 ? 0 : e.count_limit;
    e.priority = INT_FieldInt(window, kCalPriority);
    CAL_SetField(e.tags, CAL_GetCtlText(window, kCalTags), kCalTagsWidth);
    CAL_SetField(e.notes, CAL_GetCtlText(window, kCalNotes), kCalNotesWidth);
    CAL_SetField(e.months, CAL_GetCtlText(window, kCalMonths), kCalListWidth);
    CAL_SetField(e.month_days, CAL_GetCtlText(window, kCalMonthDays), kCalListWidth);
    CAL_SetField(e.weekdays, CAL_GetCtlText(window, kCalWeekdays), kCalListWidth);
    e.hour_start = CAL_HourDigits(CAL_GetCtlText(window, kCalHourStart), "09");
    e.hour_end = CAL_HourDigits(CAL_GetCtlText(window, kCalHourEnd), "17");
    // Takes the view open at this moment, so a caller that switches views must apply the editor
    // before changing the level.
    e.level_hint = CAL_NormalizeLevel(view.current_level);
    view.selected_date = date;
    // Must come after the assignments above, since it fills gaps in those fields and clears the
    // ones the kind does not use. Earlier, its work would be overwritten.
    INT_ApplyRuleKind(e, kind, date, start);

    CAL_NormalizeEvent(e);
    // Set on every successful apply, without comparing old and new values, so applying an
    // untouched editor also marks the table modified.
    view.dirty = 1;
    CAL_RefreshSummary(window);
    CAL_SyncNavigator(window);
    return 1;
}
