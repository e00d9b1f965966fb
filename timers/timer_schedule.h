// Timer schedules: the date-time text "yyyy-mm-dd hh:mm" (local wall-clock time), calendar arithmetic on it and the
// next run of each schedule type. Pure functions over texts, except the "now" readers, which read the store's clock
// (TT_SetClock in timers/timer_store.h).
//
// Local time and daylight saving: every time is a wall-clock text and arithmetic is calendar arithmetic on those
// texts, so a daylight-saving change is not a special case. A time skipped by a spring-forward change compares as
// passed once the clock shows the later hour (the run happens at once); an hour repeated in autumn is not run twice
// by daily or weekly schedules, because their next run moves to the next day.
#pragma once

#include <cstdint>
#include <string>

// --- now
void TT_LocalNowParts(int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute);
std::string TT_FormatDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute);
std::string TT_NowText();
std::string TT_NowStamp();  // yyyymmddhhmm

// --- parsing and calendar arithmetic
int32_t TT_ParseDateTime(const std::string& text,
                         int32_t& year,
                         int32_t& month,
                         int32_t& day,
                         int32_t& hour,
                         int32_t& minute);
std::string TT_NormalizeDateTime(const std::string& text);  // "" when invalid
int32_t TT_ParseTimeOfDay(const std::string& text, int32_t& hour, int32_t& minute);
int32_t TT_IsLeapYear(int32_t year);
int32_t TT_DaysInMonth(int32_t year, int32_t month);
void TT_AddDays(int32_t& year, int32_t& month, int32_t& day, int32_t n);
std::string TT_AddMinutes(const std::string& dateTime, int32_t minutes);  // "" when the input is invalid
int32_t TT_DateTimeNumber(const std::string& dateTime, int64_t& number);
int32_t TT_CompareDateTime(const std::string& a, const std::string& b);  // -1, 0, 1; -2 when either is invalid
int32_t TT_DayOfWeek(int32_t year, int32_t month, int32_t day);          // 1 Monday .. 7 Sunday
int32_t TT_WeekdayListHas(const std::string& weekdays, int32_t dayNumber);

// The next run of a schedule as a date-time text; "" when none can be computed.
std::string TT_ComputeNextRun(const std::string& scheduleType,
                              const std::string& runAt,
                              int32_t everyMinutes,
                              const std::string& dailyTime,
                              const std::string& weekdays,
                              int32_t hourStart,
                              int32_t hourEnd,
                              const std::string& now,
                              const std::string& lastRun);
