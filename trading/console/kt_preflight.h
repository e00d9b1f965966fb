// The trade console's readiness: the check of the effective settings with its error and warning lists, the
// readiness line with its three badges, the preflight gate a run passes first, and the IQ option and schedule
// controls of the console's dialogs. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The console's long operations, for the BUSY texts of the readiness line.
enum class KT_BusyOperation { kNone, kRunOnce, kStartAuto, kModels, kBalance, kLivePositions };

// What readiness reads from the parts of the console that own it. Each left null takes the default: nothing is
// in progress, and the Schedule + IQ dialog was not opened for the trade console.
struct KT_ReadinessHooks {
    KT_BusyOperation (*busyOperation)() = nullptr;
    bool (*scheduleDialogForTrading)(HWND dialog) = nullptr;
};
void INT_KT_SetReadinessHooks(const KT_ReadinessHooks& hooks);

std::string INT_KT_ScheduleTypeName(int32_t index);  // 1 interval, 2 daily, 3 weekly, 4 hourly_window, else once
int32_t INT_KT_ScheduleTypeIndex(const std::string& word);
void INT_KT_AppendIssue(std::string& list, const std::string& text);  // " | " between trimmed items
int32_t INT_KT_IsPlaceholder(const std::string& text);
int32_t INT_KT_QualityThreshold10();  // 1..10

void INT_KT_ShowIqOptions(HWND console);
// 1 when the effective settings allow a run; the issues come back as " | " lists.
int32_t INT_KT_CheckReadiness(HWND console, std::string& errors, std::string& warnings);
int32_t INT_KT_ReadyFlag();  // the outcome of the last check
void INT_KT_UpdateReadiness(HWND console);
int32_t KT_Preflight(HWND console, const std::string& context);

void INT_KT_ShowControl(HWND dialog, int32_t id, bool show);
void INT_KT_UpdateScheduleControls(HWND dialog);
