// The schedule side of the timer form: the five schedule types of the schedule combo, the date-time text
// "YYYY-MM-DD HH:MM" (local wall-clock time to the minute) and its arithmetic, the next run of each type, the
// schedule summary, the validation of the whole form before a save, and the page's status line and button states.
// The date rules are the timer store's own (timers/timer_schedule.h), so the form and the store agree on every
// next run. Every form operation takes the window that holds the form's controls; window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t IDC_ST_RUN_AT = 2104;
constexpr int32_t IDC_ST_EVERY_MINUTES = 2105;
constexpr int32_t IDC_ST_DAILY_TIME = 2106;
constexpr int32_t IDC_ST_HOUR_START = 2108;
constexpr int32_t IDC_ST_HOUR_END = 2109;
constexpr int32_t IDC_ST_WEEKDAY_MON = 2120;  // Mon .. Sun are 2120 .. 2126
constexpr int32_t IDC_ST_SUMMARY_SCHEDULE = 2211;
constexpr int32_t IDC_ST_SUMMARY_MODELS = 2212;
constexpr int32_t IDC_ST_SUMMARY_IQ = 2213;

// --- date and time rules (pure; invalid input gives false, zero outputs or an empty text)
bool INT_ST_IsValidTime(const std::string& text);  // "HH:MM", 24-hour, after trimming
bool INT_ST_IsLeapYear(int32_t year);
int32_t INT_ST_DaysInMonth(int32_t year, int32_t month);  // 0 for a month outside 1..12
bool INT_ST_IsValidDateTime(const std::string& text);     // no "T" accepted here
void INT_ST_GetLocalParts(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute);
std::string INT_ST_FormatDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
std::string INT_ST_NowText();
// Accepts a capital "T" for the space and ignores what follows the sixteenth character.
bool INT_ST_ParseDateTime(const std::string& text,
                          int32_t& year,
                          int32_t& month,
                          int32_t& day,
                          int32_t& hour,
                          int32_t& minute);
std::string INT_ST_NormalizeDateTime(const std::string& text);
bool INT_ST_ParseTime(const std::string& text, int32_t& hour, int32_t& minute);
void INT_ST_AddDays(int32_t& year, int32_t& month, int32_t& day, int32_t count);
std::string INT_ST_AddMinutes(const std::string& text, int32_t minutes);
std::string INT_ST_DefaultRunAt();  // now + 15 minutes
bool INT_ST_DateTimeKey(const std::string& text, int64_t& key);
int32_t INT_ST_CompareDateTime(const std::string& a, const std::string& b);  // -1, 0, 1; -2 when either is invalid
int32_t INT_ST_IsoWeekday(int32_t year, int32_t month, int32_t day);         // 1 Monday .. 7 Sunday
bool INT_ST_WeekdayListHas(const std::string& list, int32_t weekday);

// --- next run: a date-time text, "" when none can be computed
std::string INT_ST_ComputeNextRun(const std::string& type,
                                  const std::string& runAt,
                                  int32_t everyMinutes,
                                  const std::string& dailyTime,
                                  const std::string& weekdays,
                                  int32_t hourStart,
                                  int32_t hourEnd,
                                  const std::string& now,
                                  const std::string& lastRun);
std::string INT_ST_FormNextRun(HWND window);

// --- form access
std::string INT_ST_GetScheduleType(HWND window);  // "once" for index 0, no selection or no combo
// Index 0 ("once", also for an unknown type) puts now + 15 minutes into a Run At that is empty or not in the future.
void INT_ST_SetScheduleType(HWND window, const std::string& type);
std::string INT_ST_GetWeekdays(HWND window);                         // "mon,wed" ..., "" when no box is checked
void INT_ST_SetWeekdayChecks(HWND window, const std::string& list);  // an empty list checks Monday to Friday
std::string INT_ST_ScheduleSummary(HWND window);                     // "Next: ... (description)"
std::string INT_ST_ScheduleLine(HWND window);                        // "Schedule: " + summary
// The save check: false with the first problem. Writes a normalised Run At and defaults of empty number fields back.
bool INT_ST_ValidateSchedule(HWND window, std::string& message);

// --- status line and button states
void INT_ST_UpdateStatus(HWND window);
void INT_ST_UpdateRunButtons(HWND window);
