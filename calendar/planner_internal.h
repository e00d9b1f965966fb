// Folder-internal interface of the calendar planner window: control ids, the shared window state and the
// functions its files call of each other. Everything here runs on the thread that opened the planner.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Control ids of the planner window (each command id is the id of the control that stands for it).
enum CalPlannerControl : int32_t {
    kCalTitleLabel = 7001,
    kCalViewYearly = 7002,
    kCalViewMonthly = 7003,
    kCalViewDaily = 7004,
    kCalViewHourly = 7005,
    kCalNew = 7010,
    kCalDuplicate = 7011,
    kCalDelete = 7012,
    kCalRules = 7014,
    kCalSave = 7015,
    kCalLoad = 7016,
    kCalClose = 7017,
    kCalListHeading = 7020,
    kCalEventList = 7021,
    kCalHelpLine = 7022,
    kCalOverviewHeading = 7023,
    kCalOverview = 7024,
    kCalTitleText = 7030,
    kCalTitle = 7031,
    kCalEnabled = 7032,
    kCalRuleText = 7033,
    kCalRule = 7034,
    kCalDateText = 7035,
    kCalDate = 7036,
    kCalStartText = 7037,
    kCalStart = 7038,
    kCalEndText = 7039,
    kCalEnd = 7040,
    kCalIntervalText = 7041,
    kCalInterval = 7042,
    kCalCountText = 7043,
    kCalCount = 7044,
    kCalTagsText = 7045,
    kCalTags = 7046,
    kCalPriorityText = 7047,
    kCalPriority = 7048,
    kCalNotesText = 7049,
    kCalNotes = 7050,
    kCalApply = 7051,
    kCalReset = 7052,
    kCalUp = 7053,
    kCalDown = 7054,
    kCalTop = 7055,
    kCalBottom = 7056,
    kCalSummaryHeading = 7057,
    kCalSummary = 7058,
    kCalPreviewHeading = 7060,
    kCalPreview = 7061,
    kCalStatus = 7062,
    kCalMonthsText = 7063,
    kCalMonths = 7064,
    kCalMonthDaysText = 7065,
    kCalMonthDays = 7066,
    kCalWeekdaysText = 7067,
    kCalWeekdays = 7068,
    kCalWindowText = 7069,
    kCalHourStart = 7070,
    kCalWindowEndText = 7071,
    kCalHourEnd = 7072,
    kCalPresetsText = 7073,
    kCalDayMon = 7074,  // 7074..7080: Mon..Sun
    kCalDaySun = 7080,
    kCalPresetWorkdays = 7081,
    kCalPresetWeekend = 7082,
    kCalPresetAll = 7083,
    kCalPresetClear = 7084,
    kCalNavLabel = 7085,
    kCalNavYear = 7086,
    kCalNavMonth = 7087,
    kCalNavToday = 7088,
    kCalNavCalendar = 7089,
};

// --- window state (planner_window.cpp)
extern HWND g_CAL_PlannerWnd;
extern int32_t g_CAL_ClassRegistered;
extern int32_t g_CAL_OwnMessageLoop;
extern int32_t g_CAL_Closing;
extern int32_t g_CAL_HotkeysRegistered;

// --- layout state (planner_layout.cpp)
extern int32_t g_CAL_LayoutPass;
extern int32_t g_CAL_NavigatorSyncing;

// The generic names of the planner's window code live in their own namespace, so they cannot meet another
// window's functions of the same name in the one product library.
namespace calplanner {
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CreateControls(HWND window);
HWND CreateChildCtl(HWND window, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int32_t id);
int32_t ActivateCommand(HWND window, int32_t command);
}  // namespace calplanner

// --- hotkeys (planner_window.cpp)
void CAL_RegisterHotkeys(HWND window);
void CAL_UnregisterHotkeys(HWND window);
int32_t CAL_HotkeyAllowed(HWND window, int32_t hotkeyId);

// --- fonts, layout and control helpers (planner_layout.cpp)
void CAL_CreateFonts();
void CAL_ApplyFonts(HWND window);
void CAL_DeleteFonts();
void CAL_Relayout(HWND window);
void CAL_LayoutControls(HWND window, int32_t width, int32_t height);
void CAL_PlaceControl(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
void CAL_CheckLayout(HWND window, int32_t width, int32_t height, int32_t pass);
void CAL_CheckControlRect(HWND window,
                          int32_t id,
                          const std::string& name,
                          int32_t width,
                          int32_t height,
                          int32_t& issues);
void CAL_SyncNavigator(HWND window);
void CAL_ShowRuleControls(HWND window, const std::string& ruleKind);
std::string CAL_GetCtlText(HWND window, int32_t id);
void CAL_SetCtlText(HWND window, int32_t id, const std::string& text);
int32_t CAL_IsChecked(HWND window, int32_t id);
void CAL_SetChecked(HWND window, int32_t id, int32_t flag);
void CAL_ShowCtl(HWND window, int32_t id, int32_t flag);
void CAL_ComboAdd(HWND window, int32_t id, const std::string& text);
std::string CAL_ComboText(HWND window, int32_t id);
void CAL_ComboSelect(HWND window, int32_t id, const std::string& text);

// --- commands, refresh and navigation (planner_commands.cpp)
void CAL_RefreshAll(HWND window);
void CAL_RefreshEventList(HWND window);
void CAL_RefreshLevelHeader(HWND window);
void CAL_RefreshOverview(HWND window);
void CAL_RefreshPreview(HWND window);
void CAL_UpdateMoveButtons(HWND window);
std::string CAL_ListTitle(const std::string& level);
void CAL_SetStatus(HWND window, const std::string& message);
int32_t CAL_SettleUnsavedChanges(HWND window, const std::wstring& before);
std::string CAL_NavigatorDate(HWND window);
void CAL_OnNavigatorChange(HWND window);
void CAL_SetFocusDate(HWND window, const std::string& date);
int32_t CAL_CanMove(int32_t direction);
void CAL_MoveCommand(HWND window, int32_t direction, const std::string& success, const std::string& failure);
void CAL_MoveSelection(HWND window,
                       int32_t position,
                       int32_t direction,
                       const std::string& success,
                       const std::string& failure);

// --- advanced rules dialog (planner_rules_dialog.cpp)
int32_t CAL_ShowAdvancedRules(HWND planner);
INT_PTR CALLBACK CAL_RulesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
std::string CAL_RulesGetText(HWND dialog, int32_t id);
void CAL_RulesSetText(HWND dialog, int32_t id, const std::string& text);

// --- event editor (planner_editor.cpp)
void CAL_LoadEditor(HWND window);
int32_t CAL_ApplyEditor(HWND window);
void CAL_ApplyRuleDefaults(HWND window, const std::string& ruleKind);
void CAL_RefreshSummary(HWND window);
std::string CAL_NormalizeWeekdayList(const std::string& text);
void CAL_SyncWeekdayChecks(HWND window);
void CAL_WeekdayChecksToText(HWND window);
void CAL_ApplyWeekdayPreset(HWND window, int32_t commandId);
std::string CAL_SnapTime(const std::string& time, int32_t slotMinutes, const std::string& defaultText);
std::string CAL_HourSlotText(const std::string& hour, const std::string& defaultText);
std::string CAL_HourDigits(const std::string& hour, const std::string& defaultText);
