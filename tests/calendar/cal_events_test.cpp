// The event table: new events, ids, the full table, deletion, duplication, visibility per level and moves.
#include "calendar/cal_events.h"

#include <gtest/gtest.h>

#include "cal_fixture.h"

using calfix::CalendarTest;

// Drives the event table through its public calls on a freshly initialised store, with the clock
// fixed so that generated ids and default dates can be compared as literal text. Events are
// addressed by positions from 1, and CAL_EventAt gives a pointer through which the tests edit
// fields directly. Adding, deleting, duplicating and moving also touch the shared view state
// (selection, current level, dirty flag), so a test clears dirty just before the call whose effect
// on it matters. Tests that use visible positions build the visible list for a level first.
TEST_F(CalendarTest, NewEventsPerLevel) {
    EXPECT_EQ(CAL_AddEvent("Yearly"), 1);
    const CalendarEvent& yearly = *CAL_EventAt(1);
    EXPECT_EQ(yearly.title, "Yearly Event");
    EXPECT_EQ(yearly.rule_kind, "yearly");
    EXPECT_EQ(yearly.months, "03");
    EXPECT_EQ(yearly.month_days, "05");
    EXPECT_EQ(yearly.id, "CAL_20260305_093015_000001");
    EXPECT_EQ(CAL_View().current_level, "yearly");
    EXPECT_EQ(CAL_View().dirty, 1);

    EXPECT_EQ(CAL_AddEvent("hourly"), 2);
    const CalendarEvent& hourly = *CAL_EventAt(2);
    EXPECT_EQ(hourly.interval, 60);
    EXPECT_EQ(hourly.weekdays, "mon,tue,wed,thu,fri");
    EXPECT_EQ(hourly.hour_start, "09");
    EXPECT_EQ(hourly.hour_end, "10");
    EXPECT_EQ(hourly.id, "CAL_20260305_093015_000002");

    EXPECT_EQ(CAL_AddEvent("weekly"), 3);  // unknown level reads as monthly
    EXPECT_EQ(CAL_EventAt(3)->title, "Monthly Event");
    EXPECT_EQ(CAL_EventAt(3)->month_days, "05");
    EXPECT_EQ(CAL_EventAt(3)->run_at, "2026-03-05 09:00");
    EXPECT_EQ(CAL_SelectedIndex(), 3);
}

TEST_F(CalendarTest, IdCounterWrapsAndSkipsIdsInUse) {
    CAL_AddEvent("monthly");  // holds ..._000001
    // After 999999 the number restarts at 000001. The fixed clock gives the same time part as the
    // first event's id, so that number collides and the next one is taken.
    CAL_SetIdCounter(999999);
    EXPECT_EQ(CAL_NewEventId(), "CAL_20260305_093015_000002");  // 000001 wrapped to and skipped
}

TEST_F(CalendarTest, FullTableRefusesAddAndDuplicate) {
    for (int i = 0; i < CAL_MaxEvents; ++i) {
        ASSERT_EQ(CAL_AddEvent("monthly"), i + 1);
    }
    // The last add left position 256 selected and dirty at 1. Position 7 and a cleared flag make
    // it show if a refused call still touches the view.
    CAL_SelectEvent(7);
    CAL_View().dirty = 0;
    // A level other than the current one, so a refusal that switched the view would fail the last
    // check.
    EXPECT_EQ(CAL_AddEvent("daily"), 0);
    EXPECT_EQ(CAL_DuplicateEvent(3), 0);
    EXPECT_EQ(CAL_EventCount(), 256);
    EXPECT_EQ(CAL_SelectedIndex(), 7);
    EXPECT_EQ(CAL_View().dirty, 0);
    EXPECT_EQ(CAL_View().current_level, "monthly");
}

TEST_F(CalendarTest, DeleteSelectsTheNeighbour) {
    for (int i = 0; i < 5; ++i) {
        CAL_AddEvent("monthly");
    }
    // Later events move down one slot on a delete, so the test follows the event by its id, not by
    // its position.
    const std::string third = CAL_EventAt(3)->id;
    EXPECT_EQ(CAL_DeleteEvent(2), 1);
    EXPECT_EQ(CAL_SelectedIndex(), 2);
    EXPECT_EQ(CAL_EventAt(2)->id, third);
    // No event follows the last one, so the selection falls back to the one before it, position 3.
    EXPECT_EQ(CAL_DeleteEvent(4), 1);  // the last of four
    EXPECT_EQ(CAL_SelectedIndex(), 3);
    EXPECT_EQ(CAL_EventAt(4)->id, "");  // cleared slot
    EXPECT_EQ(CAL_EventAt(4)->enabled, 0);
    EXPECT_EQ(CAL_DeleteEvent(9), 0);
    // The rest shift down each time, so deleting position 1 three times empties the table.
    CAL_DeleteEvent(1);
    CAL_DeleteEvent(1);
    CAL_DeleteEvent(1);
    EXPECT_EQ(CAL_EventCount(), 0);
    EXPECT_EQ(CAL_SelectedIndex(), 0);
    EXPECT_EQ(CAL_View().selected_event_id, "");
}

TEST_F(CalendarTest, DuplicateCutsTheTitleAndDrawsANewId) {
    CAL_AddEvent("daily");
    // 94 bytes leave room for two more under the limit, so only the space and the "C" of the
    // suffix survive.
    CAL_EventAt(1)->title = std::string(94, 't');
    EXPECT_EQ(CAL_DuplicateEvent(1), 2);
    EXPECT_EQ(CAL_EventAt(2)->title, std::string(94, 't') + " C");  // " Copy" cut at 96 bytes
    EXPECT_NE(CAL_EventAt(2)->id, CAL_EventAt(1)->id);
    EXPECT_EQ(CAL_EventAt(2)->weekdays, "mon,tue,wed,thu,fri");
    EXPECT_EQ(CAL_SelectedIndex(), 2);
}

TEST_F(CalendarTest, VisibilityPerLevel) {
    CAL_AddEvent("monthly");  // 1: hint monthly, kind monthly
    CAL_AddEvent("monthly");  // 2: becomes kind once
    CAL_EventAt(2)->rule_kind = "once";
    CAL_AddEvent("yearly");                // 3
    CAL_AddEvent("hourly");                // 4
    CAL_EventAt(4)->level_hint = "daily";  // hint daily, kind hourly
    struct Case {
        const char* level;
        std::vector<int32_t> visible;
    };
    // The monthly view and an unknown level list all four. The daily view takes event 2 for its
    // kind "once" and event 4 for its hint; the hourly view takes event 4 for its kind. One-off
    // events stay out of the yearly and hourly views.
    const Case cases[] = {
        {"monthly", {1, 2, 3, 4}}, {"daily", {2, 4}}, {"yearly", {3}}, {"hourly", {4}}, {"bogus", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CAL_BuildVisibleList(c.level);
        std::vector<int32_t> got;
        for (int32_t p = 1; p <= CAL_VisibleCount(); ++p) {
            got.push_back(CAL_VisibleAt(p));
        }
        EXPECT_EQ(got, c.visible);
    }
    EXPECT_EQ(CAL_LevelFromText("  Hourly "), 4);
    EXPECT_EQ(CAL_NormalizeRuleKind("Weekly"), "once");
    // Event 3 is the yearly one: the monthly view keeps 4 - 1 = 3 enabled events, and the yearly
    // view has its single event disabled.
    CAL_EventAt(3)->enabled = 0;
    EXPECT_EQ(CAL_CountVisibleEnabled("monthly"), 3);
    EXPECT_EQ(CAL_CountVisibleDisabled("yearly"), 1);
}

TEST_F(CalendarTest, MovesPassOverHiddenEvents) {
    CAL_AddEvent("yearly");   // 1
    CAL_AddEvent("monthly");  // 2 (hidden in the yearly view)
    CAL_AddEvent("yearly");   // 3
    const std::string first = CAL_EventAt(1)->id;
    CAL_View().current_level = "yearly";
    CAL_BuildVisibleList("yearly");
    ASSERT_EQ(CAL_VisibleCount(), 2);
    // Nothing visible lies above the first row or below the second, and a step of 0 is no move;
    // such refusals return 0.
    EXPECT_EQ(CAL_MoveVisible(1, -1), 0);
    EXPECT_EQ(CAL_MoveVisible(2, 1), 0);
    EXPECT_EQ(CAL_MoveVisible(1, 0), 0);
    CAL_View().dirty = 0;
    // Visible rows 1 and 2 are slots 1 and 3, so the result is the new slot, 3, not the new
    // visible row, 2.
    EXPECT_EQ(CAL_MoveVisible(1, 1), 3);
    EXPECT_EQ(CAL_EventAt(3)->id, first);
    EXPECT_EQ(CAL_SelectedIndex(), 3);
    EXPECT_EQ(CAL_View().dirty, 1);
    EXPECT_EQ(CAL_EventAt(2)->rule_kind, "monthly");  // the hidden event stayed in its slot

    // -2 asks for the top and 2 for the bottom; other values, such as 7 below, are refused.
    EXPECT_EQ(CAL_MoveSelectedToEnd(2, -2), 1);
    EXPECT_EQ(CAL_EventAt(1)->id, first);
    EXPECT_EQ(CAL_MoveSelectedToEnd(1, -2), 0);  // already at the top
    EXPECT_EQ(CAL_MoveSelectedToEnd(1, 7), 0);
}

TEST_F(CalendarTest, MoveToBottomAcrossTheMonthlyView) {
    for (int i = 0; i < 4; ++i) {
        CAL_AddEvent("monthly");
    }
    const std::string first = CAL_EventAt(1)->id;
    CAL_BuildVisibleList("monthly");
    CAL_SelectEvent(1);
    EXPECT_EQ(CAL_MoveSelectedToEnd(1, 2), 4);
    EXPECT_EQ(CAL_EventAt(4)->id, first);
}

TEST_F(CalendarTest, NormalizeRepairsEditedEvents) {
    CalendarEvent e;
    CAL_ResetEvent(e);
    e.rule_kind = "Hourly";
    e.interval = 0;
    e.priority = -500;
    e.count_limit = -3;
    // Blanks count as empty, so the start time falls back to 09:00 as a cleared daily time does.
    e.start_time = "  ";
    e.daily_time.clear();
    e.run_at.clear();
    // The empty run_at is rebuilt from this date and the repaired start time.
    e.anchor_date = "2026-04-01";
    CAL_NormalizeEvent(e);
    EXPECT_EQ(e.rule_kind, "hourly");
    EXPECT_EQ(e.interval, 60);
    EXPECT_EQ(e.priority, -100);
    EXPECT_EQ(e.count_limit, 0);
    EXPECT_EQ(e.start_time, "09:00");
    EXPECT_EQ(e.daily_time, "09:00");
    EXPECT_EQ(e.run_at, "2026-04-01 09:00");
    e.rule_kind = "monthly";
    // The fallback interval depends on the kind: 60 for hourly, 1 for monthly. A priority of 500
    // passes unchanged, while -500 was raised to -100.
    e.interval = -1;
    e.priority = 500;
    CAL_NormalizeEvent(e);
    EXPECT_EQ(e.interval, 1);
    EXPECT_EQ(e.priority, 500);
}

TEST_F(CalendarTest, SelectionFallbacksAndDateFocus) {
    EXPECT_EQ(CAL_SelectedIndex(), 0);
    CAL_AddEvent("monthly");
    CAL_AddEvent("monthly");
    // With events in the table, selecting 0 still reads back as position 1; an empty table reads
    // as 0.
    CAL_SelectEvent(0);
    EXPECT_EQ(CAL_SelectedIndex(), 1);
    // The selected id is matched without regard to case or surrounding blanks.
    CAL_View().selected_event_id = " " + CAL_Lower(CAL_EventAt(2)->id) + " ";
    EXPECT_EQ(CAL_SelectedIndex(), 2);

    CAL_View().selected_date = "2024-02-29";
    CAL_SetSelectedDate("2025");  // only the year is readable: month and day from the focus, day clamped
    EXPECT_EQ(CAL_View().selected_date, "2025-02-28");
    CAL_SetSelectedDate("garbage");
    EXPECT_EQ(CAL_View().selected_date, "2025-02-28");
    EXPECT_EQ(CAL_DefaultStorePath(), calfix::ScratchPath("CalendarTools.store.json"));
}
