// Planner texts (see cal_texts.h). Reads the model and the schedule texts; keeps no state of its own.
#include "calendar/cal_texts.h"

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/cal_schedule.h"

namespace {

// Builds the planner's display strings from the event table and the view state and returns them by
// value. CAL_SummaryText sits at the top: it normalizes the level, then joins the other builders'
// output into one page, with a month distribution for yearly and a slot guide and timeline for
// hourly. The overview and agenda builders go through the shared visible list, so calling either
// changes what CAL_VisibleCount and CAL_VisibleAt answer afterwards. Event numbers and list
// positions both count from 1, and a selected index of 0 means no selection.
constexpr const char* kCrLf = "\r\n";

// Prefixes three zeros and keeps the last three characters, so 7 becomes "0007" and then "007",
// and 42 becomes "00042" and then "042".
std::string INT_Pad3(int32_t n) {
    const std::string digits = "000" + std::to_string(n);
    return digits.substr(digits.size() - 3);
}

std::string INT_NoSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

// Events visible in the yearly view that fall in month m: an empty months list counts in every month.
int32_t INT_MonthDistribution(int32_t month) {
    // The commas on both sides make the search match whole entries. For month 1 the patterns are
    // ",01," and ",1,", so a list of "11,12" is not taken for January, while "1" and "01" both
    // are.
    const std::string padded = "," + CAL_Pad2(month) + ",";
    const std::string plain = "," + std::to_string(month) + ",";
    int32_t count = 0;
    for (int32_t n = 1; n <= CAL_EventCount(); ++n) {
        if (!CAL_IsVisibleInView(n, "yearly")) {
            continue;
        }
        // Inner spaces have to go as well as outer ones, or "1, 2" would be framed as ",1, 2," and
        // month 2 would not be found.
        const std::string list = INT_NoSpaces(CAL_Trim(CAL_EventAt(n)->months));
        const std::string framed = "," + list + ",";
        if (list.empty() || framed.find(padded) != std::string::npos || framed.find(plain) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

}  // namespace

// Raises the first letter by ASCII arithmetic, which holds because a normalized level is a
// non-empty lower-case word: "daily" gives "Daily Planner". The cast keeps the sum a character,
// since an int cannot be joined to a string.
std::string CAL_PlannerTitle(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    return static_cast<char>(l[0] - 'a' + 'A') + l.substr(1) + " Planner";
}

// Covers two years either side, with the given one in brackets: 2024 gives "2022 | 2023 | [2024] |
// 2025 | 2026".
std::string CAL_YearStripText(int32_t year) {
    std::string text;
    for (int32_t y = year - 2; y <= year + 2; ++y) {
        if (!text.empty()) {
            text += " | ";
        }
        text += y == year ? "[" + std::to_string(y) + "]" : std::to_string(y);
    }
    return text;
}

std::string CAL_MonthStripText(int32_t month) {
    const int32_t m = CAL_ClampMonth(month);
    std::string text;
    for (int32_t i = 1; i <= 12; ++i) {
        if (!text.empty()) {
            text += " | ";
        }
        text += i == m ? "[" + CAL_MonthAbbrev(i) + "]" : CAL_MonthAbbrev(i);
    }
    return text;
}

// Walks up to 42 cells, six weeks of seven, with j counting cells and k counting days. Month and
// day are clamped first, so exactly one day of the month gets the brackets. Each cell is four
// characters wide to stay under the Monday-first heading.
std::string CAL_MonthGridText(int32_t year, int32_t month, int32_t day) {
    const int32_t m = CAL_ClampMonth(month);
    const int32_t d = CAL_ClampDay(year, m, day);
    const int32_t first = CAL_Weekday(year, m, 1);
    const int32_t days = CAL_DaysInMonth(year, m);
    std::string text = std::string("Mo  Tu  We  Th  Fr  Sa  Su") + kCrLf;
    int32_t k = 1;
    for (int32_t j = 1; j <= 42; ++j) {
        // Cells before the first weekday are fillers. If the month starts on a Wednesday, first is
        // 3, cells 1 and 2 print "..", and day 1 lands in cell 3. The day counter advances only
        // when a day is printed.
        if (j < first || k > days) {
            text += " .. ";
        } else {
            text += k == d ? "[" + CAL_Pad2(k) + "]" : " " + CAL_Pad2(k) + " ";
            ++k;
        }
        if (j % 7 == 0 && k <= days) {
            text += kCrLf;
        }
    }
    return text;
}

int32_t CAL_SlotStepMinutes(const std::string& level) {
    return CAL_NormalizeLevel(level) == "hourly" ? 30 : 60;
}

// Puts six times on a line. A 60-minute step gives 24 times on 4 lines, a 30-minute step 48 times
// on 8 lines. The last slot starts one step before midnight, 23:30 for half hours, and no line
// break follows it.
std::string CAL_SlotGuideText(const std::string& level) {
    const int32_t step = CAL_SlotStepMinutes(level);
    std::string text;
    int32_t onLine = 0;
    for (int32_t t = 0; t <= 1440 - step; t += step) {
        if (onLine == 6) {
            text += kCrLf;
            onLine = 0;
        } else if (onLine > 0) {
            text += " | ";
        }
        text += CAL_MinutesToTime(t);
        ++onLine;
    }
    return text;
}

// Writes one line per slot with the titles of the events that cover it. Visibility is asked per
// event rather than through the shared visible list, so this builder leaves that list as it was. A
// step of zero or less becomes 30.
std::string CAL_TimelineText(int32_t stepMinutes) {
    const int32_t step = stepMinutes <= 0 ? 30 : stepMinutes;
    std::string text;
    for (int32_t t = 0; t <= 1440 - step; t += step) {
        std::string line = CAL_MinutesToTime(t);
        bool any = false;
        for (int32_t n = 1; n <= CAL_EventCount(); ++n) {
            if (!CAL_IsVisibleInView(n, "hourly")) {
                continue;
            }
            const CalendarEvent& e = *CAL_EventAt(n);
            int32_t start = CAL_TimeToMinutes(e.start_time);
            int32_t end = CAL_TimeToMinutes(e.end_time);
            if (start <= 0) {
                start = 60 * CAL_TextInt(CAL_HourText(e.hour_start, 9));  // 00:00 counts as unset
            }
            // The end time follows the same rule as the start: zero or less falls back to the
            // event's hour field, with 17 as the default passed along. An hour of 17 becomes 1020
            // minutes.
            if (end <= 0) {
                end = 60 * CAL_TextInt(CAL_HourText(e.hour_end, 17));
            }
            // An end before the start shrinks to the start, so the test below can match no slot
            // other than one at the start itself.
            if (end < start) {
                end = start;
            }
            // Both ends are inclusive. An event from 09:00 to 10:00 appears on the 09:00, 09:30
            // and 10:00 lines when the step is 30.
            if (start <= t && t <= end) {
                line += " | " + CAL_DisplayTitle(n);
                any = true;
            }
        }
        text += line + (any ? "" : " |") + kCrLf;
    }
    return text;
}

std::string CAL_FocusText(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    const std::string date = CAL_Trim(CAL_View().selected_date);
    if (l == "yearly") {
        return "- Year focus: " + std::to_string(CAL_SelectedYear());
    }
    if (l == "monthly") {
        return "- Month focus: " + CAL_MonthName(CAL_SelectedMonth()) + " " + std::to_string(CAL_SelectedYear());
    }
    if (l == "daily") {
        return "- Agenda for " + date;
    }
    // Reached for hourly, the one level left once the three tests above have failed.
    return "- Timeline for " + date + " (30-minute slots)";
}

std::string CAL_NavigatorText(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    std::string hint = "- Click a day, then choose 30-minute time slots";
    if (l == "yearly") {
        hint = "- Click a month or day to move the yearly focus";
    } else if (l == "monthly") {
        hint = "- Click a month or a day to change the planner focus";
    } else if (l == "daily") {
        hint = "- Click a day to open that agenda";
    }
    return "- Selected date: " + CAL_Trim(CAL_View().selected_date) + kCrLf +
           "- Year strip: " + CAL_YearStripText(CAL_SelectedYear()) + kCrLf +
           "- Month strip: " + CAL_MonthStripText(CAL_SelectedMonth()) + kCrLf + hint + kCrLf + "- Calendar" + kCrLf +
           CAL_MonthGridText(CAL_SelectedYear(), CAL_SelectedMonth(), CAL_SelectedDay());
}

std::string CAL_OverviewText(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    // The visible list must be rebuilt for this level before the position and count are read, or
    // they would describe the level that was built last.
    CAL_BuildVisibleList(l);
    const int32_t selected = CAL_SelectedIndex();
    const int32_t pos = CAL_VisiblePos(selected);
    std::string text = "- Total events: " + std::to_string(CAL_EventCount()) + kCrLf;
    text += "- Visible in this view: " + std::to_string(CAL_VisibleCount()) + kCrLf;
    text += "- Enabled / disabled: " + std::to_string(CAL_CountVisibleEnabled(l)) + " / " +
            std::to_string(CAL_CountVisibleDisabled(l)) + kCrLf;
    if (selected == 0) {
        text += "- Selected item: none";
    } else {
        text += "- Selected item: #" + INT_Pad3(selected);
        // A selected event that the current level hides has no position, so only its table number
        // is printed. Number and position can differ: event 12 may read "#012 (visible 03)".
        if (pos > 0) {
            text += " (visible " + CAL_Pad2(pos) + ")";
        }
    }
    text += kCrLf;
    text += std::string("- Save state: ") + (CAL_View().dirty != 0 ? "unsaved changes" : "saved");
    return text;
}

// A number below 1 means the selected event. The range check covers both that fallback and an
// explicit number, and must stay ahead of the dereference of CAL_EventAt.
std::string CAL_InspectorText(int32_t n) {
    const int32_t number = n < 1 ? CAL_SelectedIndex() : n;
    if (number < 1 || number > CAL_EventCount()) {
        return "- No event selected";
    }
    const CalendarEvent& e = *CAL_EventAt(number);
    std::string text = "- Title: " + CAL_DisplayTitle(number);
    text += std::string(kCrLf) + "- Schedule: " + CAL_ScheduleText(number);
    text += std::string(kCrLf) + "- Status: " + CAL_StatusText(number);
    text += std::string(kCrLf) + "- Rule / level: " + CAL_Trim(e.rule_kind) + " / " + CAL_Trim(e.level_hint);
    text += std::string(kCrLf) + "- Priority / interval / count limit: " + std::to_string(e.priority) + " / " +
            std::to_string(e.interval) + " / " + std::to_string(e.count_limit);
    // The table holds pointers into the event instead of copies of its texts. A field that is
    // blank after trimming gets no line at all, unlike the fixed lines above.
    const std::pair<const char*, const std::string*> extras[] = {
        {"- Tags: ", &e.tags},           {"- Dependency: ", &e.dependency}, {"- Exceptions: ", &e.exceptions},
        {"- Blackouts: ", &e.blackouts}, {"- Notes: ", &e.notes},
    };
    for (const auto& [label, value] : extras) {
        const std::string v = CAL_Trim(*value);
        if (!v.empty()) {
            text += kCrLf + std::string(label) + v;
        }
    }
    return text;
}

// Lists events in visible-list order, numbered by position, and marks the selected one with ">".
// The other rows get two spaces in its place so the numbers line up.
std::string CAL_AgendaText(const std::string& level) {
    CAL_BuildVisibleList(CAL_NormalizeLevel(level));
    if (CAL_VisibleCount() == 0) {
        return "- No events in this view";
    }
    const int32_t selected = CAL_SelectedIndex();
    std::string text;
    for (int32_t p = 1; p <= CAL_VisibleCount(); ++p) {
        const int32_t e = CAL_VisibleAt(p);
        if (p > 1) {
            text += kCrLf;
        }
        text += (e == selected ? "> " : "  ") + CAL_Pad2(p) + ". " + CAL_EventDetailLine(e);
    }
    return text;
}

std::string CAL_ActionsHelpText() {
    return std::string("- Create | Duplicate | Delete") + kCrLf + "- Move up / down / top / bottom" + kCrLf +
           "- Use the left navigator: year | month | day" + kCrLf +
           "- Save store | Load store | Preview docked at bottom" + kCrLf +
           "- Hourly editor uses 30-minute slot guidance" + kCrLf +
           "- Switch planner: yearly | monthly | daily | hourly";
}

std::string CAL_PreviewPanelText(int32_t n) {
    const int32_t number = n <= 0 ? CAL_SelectedIndex() : n;
    return std::string("- Dock: bottom | sticky | full width") + kCrLf + "- Height: 8 rows" + kCrLf +
           "- Summary: " + (number <= 0 ? std::string("No event selected") : CAL_EventSummary(number));
}

std::string CAL_SummaryText(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    const std::string nl = kCrLf;
    std::string text = CAL_PlannerTitle(l) + nl + "Selected date: " + CAL_Trim(CAL_View().selected_date) + nl + nl;
    text += "Overview" + nl + CAL_OverviewText(l) + nl + nl;
    text += "Focus" + nl + CAL_FocusText(l) + nl + nl;
    text += "Date navigator" + nl + CAL_NavigatorText(l) + nl + nl;
    text += "Selected event" + nl + CAL_InspectorText(CAL_SelectedIndex()) + nl + nl;
    // Ends with one line break where the sections above end with two. Each section that may follow
    // opens with its own break, so one blank line separates them whichever level is shown.
    text += "Visible events" + nl + CAL_AgendaText(l) + nl;
    if (l == "yearly") {
        text += nl + "Month distribution" + nl;
        for (int32_t m = 1; m <= 12; ++m) {
            text += "- " + CAL_MonthName(m) + ": " + std::to_string(INT_MonthDistribution(m)) + nl;
        }
    }
    if (l == "hourly") {
        // The timeline already ends its last line with a break, so none is added here. The step
        // for this level is 30 minutes, the same as the slot guide's.
        text += nl + "30-minute slot guide" + nl + CAL_SlotGuideText(l) + nl + nl + "Timeline" + nl +
                CAL_TimelineText(CAL_SlotStepMinutes(l));
    }
    text += nl + "Actions" + nl + CAL_ActionsHelpText() + nl + nl;
    text += "Bottom preview" + nl + CAL_PreviewPanelText(CAL_SelectedIndex());
    return text;
}
