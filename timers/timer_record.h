// The timer record (77 members in a fixed order) and the memory-store keys and identifiers of the timer store.
//
// Every record that enters the store is rebuilt by TT_NormalizeTimerRecord: texts are JSON strings, numbers JSON
// numbers holding whole numbers, flags the numbers 0 or 1, and no other member survives.
#pragma once

#include <cstdint>
#include <string>

// A new document with the 77 members taken from `source` (defaults where missing); 0 when it cannot be created.
// The caller frees it.
int32_t TT_NormalizeTimerRecord(int32_t source);
std::string TT_JobKey(const std::string& timerId);
std::string TT_ResumeKey(const std::string& token);
std::string TT_NewTimerId();  // "TMR_" + yyyymmddhhmm + "_" + 8-digit milliseconds since local midnight
// TT_NewTimerId's form, moved on to the first millisecond no stored timer holds; hold the store lock (re-entrant)
// from this call until the new timer is saved.
std::string TT_NewFreeTimerId();
std::string TT_NewResumeToken();  // the same form with "RSM_"
std::string TT_JobFilePath(const std::string& timerId);
int32_t TT_TimerExists(const std::string& timerId);
