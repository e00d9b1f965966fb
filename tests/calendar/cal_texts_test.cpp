// Planner texts: the month grid, slot guide and timeline, overview, inspector, agenda and month distribution.
#include "calendar/cal_texts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cal_fixture.h"
#include "calendar/cal_schedule.h"

using calfix::CalendarTest;

namespace {

// Compares the planner's multi-line texts row by row or by fragments. Lines cuts at CR LF and
// keeps what follows the last break, so a text that ends in a break yields one extra empty line,
// which the row counts allow for. The grid, the strips and the slot guides depend on their
// arguments alone and need no fixture. The other texts read the event table, the selection and the
// view, so each test sets those up before asking for the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 2;
    }
}

std::string Repeat(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += cell;
    }
    return out;
}

}  // namespace

TEST(CalTexts, MonthGrid) {
    const std::vector<std::string> march = Lines(CAL_MonthGridText(2026, 3, 5));
    ASSERT_EQ(march.size(), 7u);
    EXPECT_EQ(march[0], "Mo  Tu  We  Th  Fr  Sa  Su");
    // 1 March 2026 is a Sunday and weeks start on Monday, so six empty cells come first. 6 + 31 =
    // 37 cells need a sixth row, whose last five are empty.
    EXPECT_EQ(march[1], Repeat(" .. ", 6) + " 01 ");
    EXPECT_EQ(march[2], " 02  03  04 [05] 06  07  08 ");
    EXPECT_EQ(march[6], " 30  31 " + Repeat(" .. ", 5));

    const std::vector<std::string> feb = Lines(CAL_MonthGridText(2026, 2, 1));
    ASSERT_EQ(feb.size(), 6u);  // header and five rows: no break after the 35th cell, as no day remains
    // February also starts on a Sunday, so the 28th is cell 34. One empty cell ends the fifth
    // week, and the seven of the sixth follow on the same line, which makes eight.
    EXPECT_EQ(feb[5], " 23  24  25  26  27  28 " + Repeat(" .. ", 8));
    // Day 31 does not exist in February 2026, so the mark goes to the last day.
    EXPECT_NE(CAL_MonthGridText(2026, 2, 31).find("[28]"), std::string::npos);
    EXPECT_EQ(CAL_YearStripText(2026), "2024 | 2025 | [2026] | 2027 | 2028");
    EXPECT_EQ(CAL_MonthStripText(3), "Jan | Feb | [Mar] | Apr | May | Jun | Jul | Aug | Sep | Oct | Nov | Dec");
}

TEST(CalTexts, SlotGuides) {
    const std::vector<std::string> hourly = Lines(CAL_SlotGuideText("hourly"));
    // Six slots to a row: 48 half hours make 8 rows, and the 24 whole hours of the daily guide
    // make 4.
    ASSERT_EQ(hourly.size(), 8u);
    EXPECT_EQ(hourly[0], "00:00 | 00:30 | 01:00 | 01:30 | 02:00 | 02:30");
    EXPECT_EQ(hourly[7], "21:00 | 21:30 | 22:00 | 22:30 | 23:00 | 23:30");
    const std::vector<std::string> daily = Lines(CAL_SlotGuideText("daily"));
    ASSERT_EQ(daily.size(), 4u);
    EXPECT_EQ(daily[3], "18:00 | 19:00 | 20:00 | 21:00 | 22:00 | 23:00");
}

TEST_F(CalendarTest, TimelineWindows) {
    CAL_AddEvent("hourly");  // 09:00-10:00
    CAL_AddEvent("hourly");
    CAL_EventAt(2)->title = "Reversed";
    // The start lies after the end, so the event is listed in its start slot only and not across
    // midnight.
    CAL_EventAt(2)->start_time = "11:00";
    CAL_EventAt(2)->end_time = "10:00";
    CAL_AddEvent("hourly");
    CAL_EventAt(3)->title = "Window";
    CAL_EventAt(3)->start_time = "00:00";  // counts as unset
    CAL_EventAt(3)->end_time = "00:00";
    CAL_EventAt(3)->hour_start = "09";
    CAL_EventAt(3)->hour_end = "17";
    CAL_AddEvent("monthly");  // not in the hourly view
    const std::vector<std::string> lines = Lines(CAL_TimelineText(30));
    ASSERT_EQ(lines.size(), 49u);  // 48 slots, each ending in CR LF
    EXPECT_EQ(lines[48], "");
    EXPECT_EQ(lines[17], "08:30 |");
    EXPECT_EQ(lines[18], "09:00 | Hourly Event | Window");
    // The slot at the end time still belongs to the event, so 10:00 shows it and 10:30 does not.
    EXPECT_EQ(lines[20], "10:00 | Hourly Event | Window");
    EXPECT_EQ(lines[21], "10:30 | Window");
    EXPECT_EQ(lines[22], "11:00 | Reversed | Window");
    EXPECT_EQ(lines[23], "11:30 | Window");
    EXPECT_EQ(lines[34], "17:00 | Window");
    EXPECT_EQ(lines[35], "17:30 |");
}

TEST_F(CalendarTest, OverviewInspectorAndAgenda) {
    EXPECT_EQ(CAL_OverviewText("monthly"),
              "- Total events: 0\r\n- Visible in this view: 0\r\n- Enabled / disabled: 0 / 0\r\n"
              "- Selected item: none\r\n- Save state: saved");
    EXPECT_EQ(CAL_AgendaText("daily"), "- No events in this view");
    EXPECT_EQ(CAL_InspectorText(0), "- No event selected");

    for (int i = 0; i < 7; ++i) {
        CAL_AddEvent(i % 2 == 0 ? "monthly" : "daily");  // daily events are 2, 4, 6
    }
    // The daily view now holds events 2, 4, 6 and 7, which makes event 7 its fourth row.
    CAL_EventAt(7)->rule_kind = "once";  // visible in the daily view too
    CAL_SelectEvent(7);
    EXPECT_NE(CAL_OverviewText("daily").find("- Selected item: #007 (visible 04)\r\n"), std::string::npos);
    // The yearly view does not show the selected event, so the visible position is left out.
    EXPECT_NE(CAL_OverviewText("yearly").find("- Selected item: #007\r\n"), std::string::npos);
    EXPECT_NE(CAL_OverviewText("daily").find("- Save state: unsaved changes"), std::string::npos);

    const std::vector<std::string> agenda = Lines(CAL_AgendaText("daily"));
    ASSERT_EQ(agenda.size(), 4u);
    // Rows that are not selected start with two blanks, as wide as the mark on the selected row.
    EXPECT_EQ(agenda[0], "  01. Daily Event | Weekdays at 09:00 | enabled");
    EXPECT_EQ(agenda[3], "> 04. Monthly Event | Once on 2026-03-05 09:00 | enabled");

    CAL_EventAt(2)->tags = "work";
    CAL_EventAt(2)->notes = "line1\r\nline2";
    CAL_EventAt(2)->priority = 3;
    // The line break in the notes is passed through, so the last item runs over two lines.
    EXPECT_EQ(CAL_InspectorText(2),
              "- Title: Daily Event\r\n- Schedule: Weekdays at 09:00\r\n- Status: enabled\r\n"
              "- Rule / level: daily / daily\r\n- Priority / interval / count limit: 3 / 1 / 0\r\n"
              "- Tags: work\r\n- Notes: line1\r\nline2");
}

TEST_F(CalendarTest, SummarySectionsAndMonthDistribution) {
    CAL_AddEvent("yearly");
    // Blanks and a missing leading zero are accepted, so this counts for March and December.
    CAL_EventAt(1)->months = "3, 12";
    CAL_AddEvent("yearly");
    CAL_EventAt(2)->months = "03";
    CAL_AddEvent("yearly");
    // An empty month list counts in each month checked below: January has only this event,
    // December this and the first, March all three.
    CAL_EventAt(3)->months = "";
    CAL_AddEvent("monthly");  // not in the yearly view
    const std::string yearly = CAL_SummaryText("yearly");
    EXPECT_EQ(yearly.rfind("Yearly Planner\r\nSelected date: 2026-03-05\r\n\r\nOverview\r\n", 0), 0u);
    EXPECT_NE(yearly.find("- January: 1\r\n"), std::string::npos);
    EXPECT_NE(yearly.find("- March: 3\r\n"), std::string::npos);
    EXPECT_NE(yearly.find("- December: 2\r\n"), std::string::npos);
    EXPECT_EQ(yearly.find("Timeline"), std::string::npos);
    EXPECT_EQ(CAL_VisibleCount(), 3);  // the summary leaves the list built for its level
    const std::string hourly = CAL_SummaryText("hourly");
    EXPECT_NE(hourly.find("\r\n30-minute slot guide\r\n00:00 | 00:30"), std::string::npos);
    EXPECT_NE(hourly.find("\r\n\r\nTimeline\r\n00:00 |\r\n"), std::string::npos);
    EXPECT_EQ(hourly.find("Month distribution"), std::string::npos);
    // The monthly event, added last, is still selected, so the closing section describes it
    // although the hourly view does not list it.
    const std::string tail =
        "\r\nBottom preview\r\n- Dock: bottom | sticky | full width\r\n- Height: 8 rows\r\n"
        "- Summary: Monthly Event | Every month on day 5 at 09:00-10:00 | enabled";
    EXPECT_EQ(hourly.substr(hourly.size() - tail.size()), tail);
}
