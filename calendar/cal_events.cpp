// The calendar model (see cal_events.h). All state below belongs to the planner window's thread; the window
// empties it with CAL_InitStore each time it is created and the store loader replaces it.
#include "calendar/cal_events.h"

#include <windows.h>

#include <array>

#include "calendar/cal_dates.h"
#include "config/config_file.h"
#include "json/text.h"

namespace {

// Keeps the planner's events in a fixed table whose live slots run without gaps from 1 to the
// event count, along with the view state and selection. The selection is stored as an id and a
// slot number; the id wins, because swaps and deletions change slot numbers. The visible list
// holds the slot numbers that fit one level and is a snapshot: adding, duplicating or deleting an
// event does not refresh it, so CAL_BuildVisibleList must run before positions are used again.
// Moving an event swaps slots and then rebuilds the list.
std::array<CalendarEvent, CAL_MaxEvents + 1> g_events;  // slot n lives in g_events[n]; [0] is never used
int32_t g_eventCount = 0;
CalendarViewState g_view;
std::array<int32_t, CAL_MaxEvents + 1> g_visible{};  // 1-based positions, like the slots
int32_t g_visibleCount = 0;
// Raised before use, so the first id after a reset ends in 000001.
int32_t g_idCounter = 0;
int32_t g_schemaVersion = 1;

// True for live slots only; CAL_EventAt and CAL_ClearSlot accept any slot of the table.
bool INT_IsEvent(int32_t n) {
    return n >= 1 && n <= g_eventCount;
}

bool INT_IdInUse(const std::string& id) {
    return CAL_FindEventById(id) != 0;
}

}  // namespace

void CAL_SetField(std::string& field, const std::string& text, size_t width) {
    // The width counts bytes, and anything beyond it is cut off without notice.
    field = text.size() > width ? text.substr(0, width) : text;
}

int32_t CAL_LevelFromText(const std::string& text) {
    const std::string t = CAL_Lower(CAL_Trim(text));
    if (t == "yearly") {
        return 1;
    }
    if (t == "daily") {
        return 3;
    }
    if (t == "hourly") {
        return 4;
    }
    // Monthly is both a level of its own and the answer for unknown or empty text.
    return 2;
}

int32_t CAL_ClampLevel(int32_t level) {
    return level >= 1 && level <= 4 ? level : 2;
}

std::string CAL_LevelName(int32_t level) {
    static const char* const kNames[4] = {"yearly", "monthly", "daily", "hourly"};
    return kNames[CAL_ClampLevel(level) - 1];
}

std::string CAL_NormalizeLevel(const std::string& text) {
    // The round trip through the number leaves only the four known names: " Daily " gives "daily"
    // and "weekly" gives "monthly".
    return CAL_LevelName(CAL_LevelFromText(text));
}

std::string CAL_NormalizeRuleKind(const std::string& text) {
    const std::string t = CAL_Lower(CAL_Trim(text));
    if (t == "once" || t == "hourly" || t == "daily" || t == "monthly" || t == "yearly") {
        return t;
    }
    return "once";
}

void CAL_ResetEvent(CalendarEvent& event) {
    // Read once, so that anchor_date and run_at name the same day.
    const std::string today = CAL_TodayText();
    // Replaces the whole event, so nothing of the slot's former content survives; the lines below
    // set just the fields that need a starting value.
    event = CalendarEvent{};
    event.level_hint = "monthly";
    event.rule_kind = "once";
    event.anchor_date = today;
    event.start_time = "09:00";
    event.end_time = "10:00";
    event.run_at = today + " 09:00";
    event.daily_time = "09:00";
    event.hour_start = "09";
    event.hour_end = "17";
    event.enabled = 1;
    event.interval = 1;
}

void CAL_ClearSlot(int32_t n) {
    if (n < 1 || n > CAL_MaxEvents) {
        return;
    }
    CAL_ResetEvent(g_events[n]);
    // CAL_ResetEvent switches the event on, so an emptied slot has to be switched off afterwards.
    g_events[n].enabled = 0;
}

// Starts from the common defaults and then sets the rule fields that the level needs, with the
// month or day taken from the current date.
void CAL_InitEvent(CalendarEvent& event, const std::string& level) {
    CAL_ResetEvent(event);
    const std::string l = CAL_NormalizeLevel(level);
    CAL_SetField(event.id, CAL_NewEventId(), kCalIdWidth);
    event.level_hint = l;
    // The level name is lower case at this point, so its first letter is raised by hand: "hourly"
    // gives "Hourly Event".
    event.title = static_cast<char>(l[0] - 'a' + 'A') + l.substr(1) + " Event";
    event.interval = l == "hourly" ? 60 : 1;
    const SYSTEMTIME now = CAL_Now();
    if (l == "yearly") {
        event.rule_kind = "yearly";
        event.months = CAL_Pad2(now.wMonth);
        event.month_days = CAL_Pad2(now.wDay);
    } else if (l == "monthly") {
        event.rule_kind = "monthly";
        event.month_days = CAL_Pad2(now.wDay);
    } else if (l == "daily") {
        event.rule_kind = "daily";
        event.weekdays = "mon,tue,wed,thu,fri";
    } else {
        event.rule_kind = "hourly";
        event.weekdays = "mon,tue,wed,thu,fri";
        // Follows the event's own times: "09:00" and "10:00" give hours "09" and "10", replacing
        // the "17" set by the reset.
        event.hour_start = event.start_time.substr(0, 2);
        event.hour_end = event.end_time.substr(0, 2);
    }
}

// Fills gaps and repairs out-of-range numbers, leaving other values alone. Dates and times that
// are present are not checked for validity.
void CAL_NormalizeEvent(CalendarEvent& event) {
    // Comes first because the default interval below depends on a known rule kind.
    event.rule_kind = CAL_NormalizeRuleKind(event.rule_kind);
    event.level_hint = CAL_NormalizeLevel(event.level_hint);
    if (CAL_Trim(event.anchor_date).empty()) {
        event.anchor_date = CAL_TodayText();
    }
    if (CAL_Trim(event.start_time).empty()) {
        event.start_time = "09:00";
    }
    if (CAL_Trim(event.end_time).empty()) {
        event.end_time = "10:00";
    }
    // daily_time and run_at are derived from the start time and date, so those must have been
    // filled by now. With "2026-03-05" and "09:30", an empty run_at becomes "2026-03-05 09:30".
    if (CAL_Trim(event.daily_time).empty()) {
        CAL_SetField(event.daily_time, CAL_Trim(event.start_time), kCalShortWidth);
    }
    if (CAL_Trim(event.run_at).empty()) {
        CAL_SetField(event.run_at, CAL_Trim(event.anchor_date) + " " + CAL_Trim(event.start_time), kCalRunAtWidth);
    }
    if (event.interval <= 0) {
        event.interval = event.rule_kind == "hourly" ? 60 : 1;
    }
    if (event.count_limit < 0) {
        event.count_limit = 0;
    }
    // Only the lower end is limited here.
    if (event.priority < -100) {
        event.priority = -100;
    }
}

// Builds ids such as CAL_20260305_093000_000001 from date, time and a running counter, and tries
// further counters until no live event has the id.
std::string CAL_NewEventId() {
    std::string date;
    for (char c : CAL_TodayText()) {
        if (c != '-') {
            date += c;
        }
    }
    const SYSTEMTIME now = CAL_Now();
    const std::string clock = CAL_Pad2(now.wHour) + CAL_Pad2(now.wMinute) + CAL_Pad2(now.wSecond);
    for (;;) {
        ++g_idCounter;
        // Keeps the counter within six digits, and also brings back a value outside that range
        // left by CAL_SetIdCounter.
        if (g_idCounter < 1 || g_idCounter > 999999) {
            g_idCounter = 1;
        }
        const std::string counter = "000000" + std::to_string(g_idCounter);
        const std::string candidate = "CAL_" + date + "_" + clock + "_" + counter.substr(counter.size() - 6);
        if (!INT_IdInUse(candidate)) {
            return candidate;
        }
    }
}

CalendarEvent* CAL_EventAt(int32_t n) {
    // Slots beyond the event count are reachable too, so an event can be filled in before
    // CAL_SetEventCount includes it. The pointer names a slot, not an event: a swap or deletion
    // puts another event behind it.
    return n >= 1 && n <= CAL_MaxEvents ? &g_events[n] : nullptr;
}

int32_t CAL_EventCount() {
    return g_eventCount;
}

void CAL_SetEventCount(int32_t count) {
    // Changes the count alone; the slots that enter or leave the live range keep their content.
    g_eventCount = count < 0 ? 0 : (count > CAL_MaxEvents ? CAL_MaxEvents : count);
}

CalendarViewState& CAL_View() {
    // Hands out the state itself, so callers write straight into it. CAL_SyncViewState brings a
    // changed level back to a known name.
    return g_view;
}

int32_t CAL_IdCounter() {
    return g_idCounter;
}

void CAL_SetIdCounter(int32_t value) {
    g_idCounter = value;
}

int32_t CAL_SchemaVersion() {
    return g_schemaVersion;
}

void CAL_SetSchemaVersion(int32_t version) {
    g_schemaVersion = version < 1 ? 1 : version;
}

void CAL_InitStore() {
    for (int32_t n = 1; n <= CAL_MaxEvents; ++n) {
        CAL_ClearSlot(n);
    }
    g_eventCount = 0;
    g_idCounter = 0;
    g_schemaVersion = 1;
    g_visibleCount = 0;
    // Starts a fresh view, which drops the old selection along with everything else.
    g_view = CalendarViewState{};
    g_view.current_level = "monthly";
    g_view.selected_date = CAL_TodayText();
    CAL_SetField(g_view.store_path, CAL_DefaultStorePath(), kCalStorePathWidth);
    CAL_SyncViewState();
}

std::string CAL_DefaultStorePath() {
    std::string folder = W_JSON_WStringToAcp(UTL_GetProgramFolder());
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    // With an empty folder the result is the bare file name.
    return folder + "CalendarTools.store.json";
}

void CAL_SyncViewState() {
    g_view.current_level = CAL_NormalizeLevel(g_view.current_level);
}

int32_t CAL_AddEvent(const std::string& level) {
    if (g_eventCount >= CAL_MaxEvents) {
        return 0;
    }
    ++g_eventCount;
    CAL_InitEvent(g_events[g_eventCount], level);
    // The view switches to the new event's level, so the event belongs to the view shown next.
    g_view.current_level = CAL_NormalizeLevel(level);
    g_view.dirty = 1;
    CAL_SelectEvent(g_eventCount);
    CAL_SyncViewState();
    return g_eventCount;
}

int32_t CAL_DuplicateEvent(int32_t n) {
    if (!INT_IsEvent(n) || g_eventCount >= CAL_MaxEvents) {
        return 0;
    }
    ++g_eventCount;
    CalendarEvent& copy = g_events[g_eventCount];
    copy = g_events[n];
    // The copied id must be replaced, or CAL_FindEventById would keep finding the source event.
    CAL_SetField(copy.id, CAL_NewEventId(), kCalIdWidth);
    // A title close to the width limit loses part or all of " Copy", because the cut falls at the
    // end.
    CAL_SetField(copy.title, CAL_Trim(g_events[n].title) + " Copy", kCalTitleWidth);
    g_view.dirty = 1;
    CAL_SelectEvent(g_eventCount);
    CAL_SyncViewState();
    return g_eventCount;
}

int32_t CAL_DeleteEvent(int32_t n) {
    if (!INT_IsEvent(n)) {
        return 0;
    }
    // Closes the gap: deleting 2 of 4 moves slot 3 to 2 and slot 4 to 3, which keeps the order of
    // the rest.
    for (int32_t i = n; i < g_eventCount; ++i) {
        g_events[i] = g_events[i + 1];
    }
    // After the shift the last slot still holds a duplicate, so it is cleared while the old count
    // still points at it.
    CAL_ClearSlot(g_eventCount);
    g_eventCount = g_eventCount > 0 ? g_eventCount - 1 : 0;
    g_view.dirty = 1;
    // The selection goes to the event that moved into the freed slot, or to the new last one when
    // the end was deleted.
    if (n <= g_eventCount) {
        CAL_SelectEvent(n);
    } else {
        CAL_SelectEvent(g_eventCount);  // 0 when no event is left clears the selection
    }
    CAL_SyncViewState();
    return 1;
}

void CAL_SwapEvents(int32_t a, int32_t b) {
    if (!INT_IsEvent(a) || !INT_IsEvent(b) || a == b) {
        return;
    }
    std::swap(g_events[a], g_events[b]);
    g_view.dirty = 1;
    CAL_SyncViewState();
}

int32_t CAL_SwapAndSelect(int32_t a, int32_t b) {
    if (!INT_IsEvent(a) || !INT_IsEvent(b) || a == b) {
        return 0;
    }
    // Read before the swap, since afterwards slot a holds the other event.
    const std::string movedId = CAL_Trim(g_events[a].id);
    CAL_SwapEvents(a, b);
    CAL_SelectEvent(b);
    CAL_SetField(g_view.selected_event_id, movedId, kCalIdWidth);
    CAL_SyncViewState();
    return b;
}

// Trades places with the neighbour in the visible list, which need not be the neighbour in the
// table. With slots 2 and 5 visible, moving position 2 up swaps those two slots and leaves the
// hidden events 3 and 4 where they are. Returns the event's new slot, or 0 if nothing moved.
int32_t CAL_MoveVisible(int32_t position, int32_t direction) {
    if (position < 1 || position > g_visibleCount) {
        return 0;
    }
    int32_t a = 0;
    int32_t b = 0;
    if (direction == -1 && position > 1) {
        a = g_visible[position];
        b = g_visible[position - 1];
    } else if (direction == 1 && position < g_visibleCount) {
        a = g_visible[position];
        b = g_visible[position + 1];
    } else {
        return 0;
    }
    if (a < 1 || b < 1 || CAL_SwapAndSelect(a, b) == 0) {
        return 0;
    }
    CAL_BuildVisibleList(g_view.current_level);
    return b;
}

// Mode -2 moves the event to the top and 2 to the bottom; other modes move nothing. Returns the
// event's slot after the moves, or 0 if it was already there.
int32_t CAL_MoveSelectedToEnd(int32_t position, int32_t mode) {
    if (position < 1 || position > g_visibleCount || CAL_SelectedVisiblePos() <= 0) {
        return 0;
    }
    // The loops below follow the selection, so the event to be moved must be the selected one
    // first.
    if (position != CAL_SelectedVisiblePos()) {
        CAL_SelectEvent(g_visible[position]);
    }
    int32_t moves = 0;
    if (mode == -2) {
        // Single steps keep the order of the others: taking position 4 to the top needs three
        // moves, and the events passed each drop by one. The position is looked up again each time
        // because every move changes it.
        while (CAL_SelectedVisiblePos() > 1 && CAL_MoveVisible(CAL_SelectedVisiblePos(), -1) > 0) {
            ++moves;
        }
    } else if (mode == 2) {
        for (int32_t p = CAL_SelectedVisiblePos(); p > 0 && p < g_visibleCount; p = CAL_SelectedVisiblePos()) {
            if (CAL_MoveVisible(p, 1) <= 0) {
                break;
            }
            ++moves;
        }
    }
    return moves > 0 ? CAL_SelectedIndex() : 0;
}

void CAL_SelectEvent(int32_t n) {
    if (INT_IsEvent(n)) {
        CAL_SetField(g_view.selected_event_id, CAL_Trim(g_events[n].id), kCalIdWidth);
        g_view.selected_index = n;
    } else {
        // Clearing both parts does not leave CAL_SelectedIndex at 0 while events exist, since it
        // then falls back to the first one.
        g_view.selected_event_id.clear();
        g_view.selected_index = 0;
    }
    CAL_SyncViewState();
}

int32_t CAL_SelectedIndex() {
    // The id is tried first because it still finds the event after its slot number has changed.
    const int32_t byId = CAL_FindEventById(g_view.selected_event_id);
    if (byId != 0) {
        return byId;
    }
    // A stored number past the table's end would name a cleared slot, so it counts as no selection.
    if (INT_IsEvent(g_view.selected_index)) {
        return g_view.selected_index;
    }
    return g_eventCount > 0 ? 1 : 0;
}

int32_t CAL_FindEventById(const std::string& id) {
    const std::string wanted = CAL_Lower(CAL_Trim(id));
    // A blank id matches nothing, so events without an id are not mistaken for one another.
    if (wanted.empty()) {
        return 0;
    }
    for (int32_t n = 1; n <= g_eventCount; ++n) {
        // Case and outer spaces are ignored; if two events share an id, the lower slot is
        // returned.
        if (CAL_Lower(CAL_Trim(g_events[n].id)) == wanted) {
            return n;
        }
    }
    return 0;
}

bool CAL_IsVisibleInView(int32_t n, const std::string& level) {
    if (!INT_IsEvent(n)) {
        return false;
    }
    const std::string v = CAL_NormalizeLevel(level);
    const std::string h = CAL_Lower(CAL_Trim(g_events[n].level_hint));
    const std::string k = CAL_Lower(CAL_Trim(g_events[n].rule_kind));
    // Monthly shows every event, and daily also takes in the one-time ones. An event with hint
    // "yearly" and rule "once" therefore appears under yearly, monthly and daily, but not under
    // hourly.
    return v == "monthly" || h == v || k == v || (v == "daily" && k == "once");
}

void CAL_BuildVisibleList(const std::string& level) {
    g_visibleCount = 0;
    for (int32_t n = 1; n <= g_eventCount; ++n) {
        if (CAL_IsVisibleInView(n, level)) {
            // The count is raised before storing, which keeps positions starting at 1 and slots in
            // ascending order.
            g_visible[++g_visibleCount] = n;
        }
    }
}

int32_t CAL_VisibleCount() {
    return g_visibleCount;
}

int32_t CAL_VisibleAt(int32_t position) {
    return position >= 1 && position <= g_visibleCount ? g_visible[position] : 0;
}

int32_t CAL_VisiblePos(int32_t n) {
    if (!INT_IsEvent(n)) {
        return 0;
    }
    for (int32_t p = 1; p <= g_visibleCount; ++p) {
        if (g_visible[p] == n) {
            return p;
        }
    }
    return 0;
}

int32_t CAL_SelectedVisiblePos() {
    const int32_t n = CAL_SelectedIndex();
    return n > 0 ? CAL_VisiblePos(n) : 0;
}

int32_t CAL_CountVisibleEnabled(const std::string& level) {
    int32_t count = 0;
    for (int32_t n = 1; n <= g_eventCount; ++n) {
        // Counts from the table and not from the visible list, so the level may differ from the
        // one the list was built for.
        count += CAL_IsVisibleInView(n, level) && g_events[n].enabled != 0 ? 1 : 0;
    }
    return count;
}

int32_t CAL_CountVisibleDisabled(const std::string& level) {
    int32_t count = 0;
    for (int32_t n = 1; n <= g_eventCount; ++n) {
        count += CAL_IsVisibleInView(n, level) && g_events[n].enabled == 0 ? 1 : 0;
    }
    return count;
}

int32_t CAL_SelectedYear() {
    const int32_t year = CAL_DateYear(g_view.selected_date);
    return year > 0 ? year : CAL_Now().wYear;
}

int32_t CAL_SelectedMonth() {
    const int32_t month = CAL_DateMonth(g_view.selected_date);
    return CAL_ClampMonth(month > 0 ? month : CAL_Now().wMonth);
}

int32_t CAL_SelectedDay() {
    const int32_t day = CAL_DateDay(g_view.selected_date);
    // The day is held to the selected month, so day 31 in February 2026 gives 28.
    return CAL_ClampDay(CAL_SelectedYear(), CAL_SelectedMonth(), day > 0 ? day : CAL_Now().wDay);
}

void CAL_SetSelectedDate(const std::string& date) {
    int32_t year = CAL_DateYear(date);
    int32_t month = CAL_DateMonth(date);
    int32_t day = CAL_DateDay(date);
    // Parts missing from the text come from the present selection, so all three must be settled
    // before it is overwritten. With 2026-03-31 selected, "2026-04" keeps day 31, which
    // CAL_MakeDate then limits to give "2026-04-30".
    year = year > 0 ? year : CAL_SelectedYear();
    month = month > 0 ? month : CAL_SelectedMonth();
    day = day > 0 ? day : CAL_SelectedDay();
    g_view.selected_date = CAL_MakeDate(year, month, day);
    CAL_SyncViewState();
}
