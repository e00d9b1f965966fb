// The calendar planner's model: the event record, the table of up to 256 events, the planner's view state, which
// events each level shows, and the table operations the planner window uses. One instance per process, used only
// on the planner window's thread; nothing here locks.
#pragma once

#include <cstdint>
#include <string>

// Byte widths of the event's text fields; a longer value is cut to the width when stored.
constexpr size_t kCalIdWidth = 48;
constexpr size_t kCalTitleWidth = 96;
constexpr size_t kCalShortWidth = 16;  // level_hint, rule_kind, dates, times, hours
constexpr size_t kCalRunAtWidth = 24;
constexpr size_t kCalListWidth = 64;       // months, month_days, weekdays, dependency
constexpr size_t kCalRuleTextWidth = 256;  // exceptions, blackouts
constexpr size_t kCalTagsWidth = 128;
constexpr size_t kCalNotesWidth = 512;
constexpr size_t kCalStorePathWidth = 260;

constexpr int32_t CAL_MaxEvents = 256;

struct CalendarEvent {
    std::string id;
    std::string title;
    std::string level_hint;
    std::string rule_kind;
    std::string anchor_date;
    std::string start_time;
    std::string end_time;
    std::string run_at;
    std::string daily_time;
    std::string hour_start;
    std::string hour_end;
    std::string months;
    std::string month_days;
    std::string weekdays;
    std::string exceptions;
    std::string blackouts;
    std::string dependency;
    std::string tags;
    std::string notes;
    int32_t enabled = 0;
    int32_t interval = 0;
    int32_t count_limit = 0;
    int32_t priority = 0;
};

struct CalendarViewState {
    std::string current_level;
    std::string selected_event_id;
    std::string selected_date;
    std::string store_path;
    int32_t selected_index = 0;
    int32_t dirty = 0;
};

// Stores `text` into a fixed-width field, cut to `width` bytes.
void CAL_SetField(std::string& field, const std::string& text, size_t width);

// --- levels and words (levels: 1 yearly, 2 monthly, 3 daily, 4 hourly)

int32_t CAL_LevelFromText(const std::string& text);
int32_t CAL_ClampLevel(int32_t level);
std::string CAL_LevelName(int32_t level);
std::string CAL_NormalizeLevel(const std::string& text);
std::string CAL_NormalizeRuleKind(const std::string& text);

// --- records

void CAL_ResetEvent(CalendarEvent& event);
void CAL_ClearSlot(int32_t n);
void CAL_InitEvent(CalendarEvent& event, const std::string& level);
void CAL_NormalizeEvent(CalendarEvent& event);
std::string CAL_NewEventId();

// --- table and view state

// Slot n (1..256), nullptr outside; slots above the count hold cleared records.
CalendarEvent* CAL_EventAt(int32_t n);
int32_t CAL_EventCount();
// Sets the count directly (0..256); the loader uses it after filling slots.
void CAL_SetEventCount(int32_t count);
CalendarViewState& CAL_View();
int32_t CAL_IdCounter();
void CAL_SetIdCounter(int32_t value);
int32_t CAL_SchemaVersion();
void CAL_SetSchemaVersion(int32_t version);

void CAL_InitStore();
std::string CAL_DefaultStorePath();
void CAL_SyncViewState();

// --- table operations (1-based numbers; 0 means nothing was done)

int32_t CAL_AddEvent(const std::string& level);
int32_t CAL_DuplicateEvent(int32_t n);
int32_t CAL_DeleteEvent(int32_t n);
void CAL_SwapEvents(int32_t a, int32_t b);
int32_t CAL_SwapAndSelect(int32_t a, int32_t b);
int32_t CAL_MoveVisible(int32_t position, int32_t direction);
int32_t CAL_MoveSelectedToEnd(int32_t position, int32_t mode);

// --- selection and visibility

void CAL_SelectEvent(int32_t n);
int32_t CAL_SelectedIndex();
int32_t CAL_FindEventById(const std::string& id);
bool CAL_IsVisibleInView(int32_t n, const std::string& level);
void CAL_BuildVisibleList(const std::string& level);
int32_t CAL_VisibleCount();
// Event number at visible position p (1-based), 0 outside the list.
int32_t CAL_VisibleAt(int32_t position);
int32_t CAL_VisiblePos(int32_t n);
int32_t CAL_SelectedVisiblePos();
int32_t CAL_CountVisibleEnabled(const std::string& level);
int32_t CAL_CountVisibleDisabled(const std::string& level);

// --- selected date

int32_t CAL_SelectedYear();
int32_t CAL_SelectedMonth();
int32_t CAL_SelectedDay();
void CAL_SetSelectedDate(const std::string& date);
