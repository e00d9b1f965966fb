// "IQTools::SetTimer": validates a schedule and stores a scheduled IQ prompt as a job record under
// "Alert::Job::<id>" in the memory store. Synchronous: no task, no thread, no model call. The jobs are apart from
// the timer store and its runner; nothing in this program reads them back.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_SetTimer(int32_t requestDoc);

// "1"/"true"/"yes"/"on"/"enabled" true, "0"/"false"/"no"/"off"/"disabled" false, anything else the default.
bool IQ_BoolWord(const std::string& text, bool defaultValue);
// "IQT_" + system tick count in upper-case hex + "_" + milliseconds since local midnight (at least 6 digits).
std::string IQ_NewIQTimerId();
// The readable form of a schedule ("every 15 minute(s)", "weekly [mon,fri] at 07:30", ...).
std::string IQ_DescribeIQSchedule(const std::string& scheduleType,
                                  const std::string& runAt,
                                  int32_t everyMinutes,
                                  const std::string& dailyTime,
                                  const std::string& weekdays,
                                  int32_t hourStart,
                                  int32_t hourEnd);

// --- seams for tests
// The system tick count the ids are made from; nullptr restores GetTickCount.
using IQTimerTickFn = uint32_t (*)();
void INT_IQ_SetTimerTickForTests(IQTimerTickFn fn);
