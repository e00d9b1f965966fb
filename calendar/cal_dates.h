// Calendar dates, times and recurrence lists as the planner keeps them: short byte texts such as "2026-03-05",
// "09:30", "mon,wed" or "1,15". Pure functions of their arguments, except the two clock readers, which ask the
// local clock (or the clock seam that tests install).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- text basics

// Without NUL characters anywhere and without leading and trailing spaces (character 32 only; tabs stay).
std::string CAL_Trim(const std::string& text);
// The number spelled by the text's leading characters (spaces skipped, optional sign, digits, optional fraction);
// 0 when it starts with anything else.
double CAL_TextNumber(const std::string& text);
// The same, rounded to the nearest integer (a half to the even neighbour) and held to the 32-bit range.
int32_t CAL_TextInt(const std::string& text);
std::string CAL_Lower(std::string text);

// --- clock

// Local date and time; tests replace the source (nullptr restores GetLocalTime).
using CalClockFn = SYSTEMTIME (*)();
void CAL_SetClockSource(CalClockFn fn);
SYSTEMTIME CAL_Now();
std::string CAL_TodayText();

// --- dates

int32_t CAL_DateYear(const std::string& date);
int32_t CAL_DateMonth(const std::string& date);
int32_t CAL_DateDay(const std::string& date);
int32_t CAL_ClampMonth(int32_t month);
bool CAL_IsLeapYear(int32_t year);
int32_t CAL_DaysInMonth(int32_t year, int32_t month);
int32_t CAL_ClampDay(int32_t year, int32_t month, int32_t day);
std::string CAL_MakeDate(int32_t year, int32_t month, int32_t day);
int32_t CAL_Weekday(int32_t year, int32_t month, int32_t day);  // 1 Monday .. 7 Sunday

// --- times

int32_t CAL_TimeToMinutes(const std::string& time);
std::string CAL_MinutesToTime(int32_t minutes);
std::string CAL_Pad2(int32_t value);
std::string CAL_HourText(const std::string& hour, int32_t defaultHour);

// --- names and lists

std::string CAL_MonthAbbrev(int32_t month);
std::string CAL_MonthName(int32_t month);
std::string CAL_ListItem(const std::string& list, int32_t position);
std::string CAL_WeekdayAbbrev(const std::string& token);
std::string CAL_WeekdaySetText(const std::string& list);
std::string CAL_MonthListText(const std::string& list);
std::string CAL_DayListText(const std::string& list);
