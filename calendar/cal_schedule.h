// Words for the calendar's events: the recurrence rule described in English, the state, and the one-line forms
// used by the event list, the inspector and the preview. Every function takes an event number; a number outside
// the table gives "" unless said otherwise. These texts are the only reading of the recurrence fields: nothing
// computes occurrences.
#pragma once

#include <cstdint>
#include <string>

std::string CAL_StatusText(int32_t n);
std::string CAL_HourlyIntervalText(int32_t interval);
std::string CAL_TimeRangeText(int32_t n);
std::string CAL_HourWindowText(int32_t n);
std::string CAL_ScheduleText(int32_t n);
std::string CAL_EventLine(int32_t n);
std::string CAL_NumberedEventLine(int32_t n);
std::string CAL_EventDetailLine(int32_t n);
// "No event selected" outside the table.
std::string CAL_EventSummary(int32_t n);
std::string CAL_PreviewLine(int32_t n);
// The trimmed title, or "Untitled Event" when it is empty.
std::string CAL_DisplayTitle(int32_t n);
