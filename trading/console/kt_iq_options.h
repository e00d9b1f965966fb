// The schedule and IQ options that the trade console shares with the timer dialog, the dialog arena's slots and the
// chat window: which of these windows a settings edit is for (told apart by signature controls), and copying the
// options between such a window and the console's settings. Window thread only; the settings are not locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtDialogSlotOptionDefaultId = 2024;  // the slot's IQ option string, unless set otherwise

// Routines of the windows that own the other copies of these options. Each left null: that step is skipped and
// logged.
struct KT_SharedIqHooks {
    // timer dialog
    std::string (*getWeekdays)(HWND dialog) = nullptr;                             // INT_ST_GetWeekdays
    void (*setWeekdayChecks)(HWND dialog, const std::string& weekdays) = nullptr;  // INT_ST_SetWeekdayChecks
    std::string (*getIqToolChain)(HWND dialog) = nullptr;                          // INT_ST_GetIQToolChain
    void (*updateStatus)(HWND dialog) = nullptr;                                   // INT_ST_UpdateStatus
    // dialog arena slot: its IQ option string in the given control
    void (*parseToShared)(HWND slot, int32_t controlId) = nullptr;        // IQCFG_ParseToShared
    void (*applySharedIqConfig)(HWND slot, int32_t controlId) = nullptr;  // DialogForm_ApplySharedIQConfig
    // chat window
    void (*loadShared)() = nullptr;            // LoadShared
    void (*applyShared)(HWND chat) = nullptr;  // ApplyShared
};
void INT_KT_SetSharedIqHooks(const KT_SharedIqHooks& hooks);
// The hooks as installed, so that each window's module can set its own entries and keep the others'.
KT_SharedIqHooks INT_KT_GetSharedIqHooks();

// --- window kinds (false for a null window)
bool INT_KT_IsSchedulerTimerWindow(HWND window);
bool INT_KT_IsTradingConsoleWindow(HWND window);
bool INT_KT_IsDialogSlotWindow(HWND window);
bool INT_KT_IsChatWindow(HWND window);

// --- targets
HWND INT_KT_FindSettingsTarget(HWND window);       // the window itself when no target is found
HWND INT_KT_FindDialogSlot(HWND window);           // null when none is found
void INT_KT_SetDialogSlotOptionCtlId(int32_t id);  // 0 or less: back to the default
int32_t INT_KT_DialogSlotOptionCtlId();

// --- copying between a target window and the console's settings
void INT_KT_CaptureSharedIqFromTarget(HWND window);
void INT_KT_PushSharedIqToTarget(HWND window);
