// The daily guardrails: limits on today's realised loss, trade count and losing streak, and a pause after each
// losing trade. Today's statistics live in KT_Guard() (memory only; a restart starts a new day). They govern every
// executed trade, paper and live alike. Window thread only, like the record they keep.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

std::string INT_KT_TodayKey();                                // yyyymmdd of the local date
std::string INT_KT_DateKeyFromText(const std::string& text);  // yyyy-mm-dd or mm-dd-yyyy ("/" too); "" if invalid
int32_t INT_KT_MinuteOfDay(const std::string& text);          // "hh:mm" or "hh:mm:ss"; 0 when not that form
void INT_KT_AppendReason(std::string& list, const std::string& text);  // " | " between trimmed items

// The console window or nullptr; it decides where the day's start equity comes from.
void INT_KT_ResetTodayStats(HWND window);
void INT_KT_RollTodayStats(HWND window);
void INT_KT_GuardRecordTrade(HWND window, bool executed, double result);
double INT_KT_TodayLossUsd();
double INT_KT_TodayLossPct();
int32_t INT_KT_GlobalCooldownLeft();
void INT_KT_StartGlobalCooldown(int32_t minutes);

// True when trading may go on; the hard reasons and the soft warnings come back as " | " lists.
bool INT_KT_GuardCheck(HWND window, std::string& blocking, std::string& warnings);
std::string INT_KT_GuardSummary();
