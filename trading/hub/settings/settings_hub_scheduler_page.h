// The Settings Hub's Scheduler page: one timer definition (name, prompt, schedule, enabled and persistence), its
// execution options and models, staged in the hub and committed into the shared schedule and IQ options and the
// target; and the explicit timer commands, which the IQ and timer dialog code carries out on the hub window. For
// that code the hub keeps hidden mirror controls, filled from the staged values before every command and read back
// after a stored timer was loaded. Window thread of the hub.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/hub/settings/hub_signatures.h"

// What the page uses of the IQ and timer dialog code, which lives above the hub and installs these. Each entry
// left null: that command tells the user it is not available here (and logs it); a null schedule-type setter
// selects the type alone, a null validator or summary leaves the hub's own checks and summary.
struct SettingsHub_SchedulerHooks {
    void (*setScheduleType)(HWND window, const std::string& type) = nullptr;  // INT_ST_SetScheduleType
    bool (*validateSchedule)(HWND window, std::string& problem) = nullptr;    // INT_ST_ValidateSchedule
    std::string (*scheduleSummary)(HWND window) = nullptr;                    // INT_ST_ScheduleSummary
    bool (*saveDialog)(HWND window) = nullptr;                                // INT_ST_SaveDialog
    bool (*testPromptNow)(HWND window) = nullptr;                             // INT_ST_TestPromptNow
    void (*transcribePrompt)(HWND window) = nullptr;                          // TranscribePrompt
    void (*sendFollowUp)(HWND window) = nullptr;                              // INT_ST_SendFollowUp
    void (*clearResult)(HWND window) = nullptr;  // empties the last result text, the follow-up context and the trace
    void (*stopAllIq)(HWND window) = nullptr;    // StopAllIQ
    void (*refreshTimedResult)(HWND window, bool force) = nullptr;            // INT_ST_RefreshTimedResult
    void (*refreshTimedTrace)(HWND window) = nullptr;                         // INT_ST_RefreshTimedTrace
    void (*copyResultToClipboard)(HWND window) = nullptr;                     // INT_ST_CopyResultToClipboard
    void (*showTraceDialog)(HWND window) = nullptr;                           // INT_ST_ShowTraceDialog
    void (*timerListRefresh)(HWND window) = nullptr;                          // TimerListRefresh
    std::string (*selectedTimerId)(HWND window) = nullptr;                    // INT_ST_GetSelectedTimerId
    void (*setCurrentTimerId)(const std::string& id) = nullptr;               // the code's current selection
    bool (*timerLoadSelected)(HWND window, const std::string& id) = nullptr;  // INT_ST_TimerLoadSelected
    void (*timerToggleSelected)(HWND window) = nullptr;                       // INT_ST_TimerToggleSelected
    void (*timerDeleteSelected)(HWND window) = nullptr;                       // TimerDeleteSelected
    void (*timerDeleteAll)(HWND window) = nullptr;                            // INT_ST_TimerDeleteAll
};
void SettingsHub_SetSchedulerHooks(const SettingsHub_SchedulerHooks& hooks);
SettingsHub_SchedulerHooks SettingsHub_GetSchedulerHooks();

// Gives the hub this page's load, staging, refresh, commit and command routines.
void SettingsHub_InstallSchedulerPage();

// The staged values into the hidden timer controls of the hub, and back (after a stored timer was loaded).
void SettingsHub_MirrorToTimerControls(HWND hub);
void SettingsHub_MirrorFromTimerControls(HWND hub);

// The explicit command of a Scheduler button (Save Timer, Test Now, the result and stored-timer commands).
void SettingsHub_TimerCommand(HWND hub, int32_t controlId);

// "Once at ...", "Every 15 minutes", "Daily at 08:30", ... of a staged definition.
std::string SettingsHub_ScheduleSummary(const SettingsHub_StagedScheduler& scheduler);
// The commit's checks of the schedule fields by type; false with the message staged.
bool SettingsHub_CheckScheduleFields(const SettingsHub_StagedScheduler& scheduler);

bool SettingsHub_TimerNameSetByUser();
