// Commands of the calendar planner (buttons, list selection, hotkeys), date navigation, moves and the refresh
// routines that bring every control up to date after a change. Runs on the planner's thread.
#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/cal_schedule.h"
#include "calendar/cal_store.h"
#include "calendar/cal_texts.h"
#include "calendar/planner_internal.h"
#include "calendar/planner_window.h"
#include "json/text.h"
#include "core/log.h"

namespace {

// Runs the planner's commands and redraws the window from the model. A command enters through
// calplanner::ActivateCommand, usually writes the editor back to the event, changes the table or
// view, and finishes with CAL_RefreshAll or a smaller refresh. CAL_RefreshAll starts with the
// event list because rebuilding it settles which event is selected, and the editor, overview,
// preview and move buttons read that selection. Date changes go from CAL_OnNavigatorChange through
// CAL_SetFocusDate. Message boxes pass through INT_Confirm, where g_confirm can take the place of
// the system box.
CalConfirmFn g_confirm = nullptr;  // nullptr: MessageBoxW

constexpr const wchar_t* kBoxCaption = L"CalendarTools";

int INT_Confirm(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    return g_confirm != nullptr ? g_confirm(owner, text, caption, type) : MessageBoxW(owner, text, caption, type);
}

// Applies the editor to the selected event, when there is one, and writes the whole table (an empty one too) to
// the store path. True when the file was written; on a failed write nothing is shown and the table stays
// modified.
bool INT_SaveTable(HWND window) {
    CAL_ApplyEditor(window);
    // Only a result of exactly 1 counts as written; the caller decides how to report anything
    // else.
    if (CAL_SaveStore(CAL_Trim(CAL_View().store_path)) != 1) {
        return false;
    }
    CAL_RefreshAll(window);
    // Has to follow the refresh, which ends by setting the status to "Ready" and would overwrite
    // this message.
    CAL_SetStatus(window, "Store saved");
    return true;
}

std::string INT_Level() {
    return CAL_NormalizeLevel(CAL_Trim(CAL_View().current_level));
}

// The steps a list selection and Reset share after the model's selection is settled.
void INT_RefreshSelection(HWND window, const std::string& status) {
    CAL_LoadEditor(window);
    CAL_SyncNavigator(window);
    CAL_RefreshOverview(window);
    CAL_RefreshPreview(window);
    CAL_UpdateMoveButtons(window);
    CAL_SetStatus(window, status);
}

// The editor is applied before the level changes because CAL_ApplyEditor stores the current level
// in the event's level_hint. In the other order the event would be stamped with the view being
// opened instead of the one it was edited in.
void INT_SetView(HWND window, const char* level) {
    CAL_ApplyEditor(window);
    CAL_View().current_level = level;
    CAL_RefreshAll(window);
}

void INT_OnListSelection(HWND window) {
    const LRESULT row = SendDlgItemMessageW(window, kCalEventList, LB_GETCURSEL, 0, 0);
    // List rows count from 0 and visible positions from 1, so row 0 becomes position 1. LB_ERR, no
    // row chosen, becomes 0, which fails the range test and leaves the selection unchanged.
    const int32_t p = row == LB_ERR ? 0 : static_cast<int32_t>(row) + 1;
    if (p >= 1 && p <= CAL_VisibleCount()) {
        CAL_SelectEvent(CAL_VisibleAt(p));
        const CalendarEvent* e = CAL_EventAt(CAL_SelectedIndex());
        // The focus date follows the chosen event; an event without an anchor date leaves the
        // focus where it was.
        if (e != nullptr && !CAL_Trim(e->anchor_date).empty()) {
            CAL_SetSelectedDate(e->anchor_date);
        }
    }
    INT_RefreshSelection(window, "Selection updated");
}

// Returns 1 only when a close command really destroyed the window, which tells the caller not to
// use the handle again. Every other command returns 0, including ids that match nothing.
int32_t INT_RunCommand(HWND window, int32_t command) {
    switch (command) {
        case kCalViewYearly:
            INT_SetView(window, "yearly");
            break;
        case kCalViewMonthly:
            INT_SetView(window, "monthly");
            break;
        case kCalViewDaily:
            INT_SetView(window, "daily");
            break;
        case kCalViewHourly:
            INT_SetView(window, "hourly");
            break;
        case kCalNew:
            // Pending edits are written to the current event first, since the refresh after a
            // successful add reloads the editor and would lose them. Duplicate applies first too,
            // which also puts the edits in the event before it is copied.
            CAL_ApplyEditor(window);
            if (CAL_AddEvent(CAL_Trim(CAL_View().current_level)) > 0) {
                CAL_RefreshAll(window);
            }
            break;
        case kCalDuplicate:
            CAL_ApplyEditor(window);
            if (CAL_DuplicateEvent(CAL_SelectedIndex()) > 0) {
                CAL_RefreshAll(window);
            }
            break;
        case kCalDelete: {
            const int32_t n = CAL_SelectedIndex();
            // The index is tested first, so no question appears without a selection. The editor is
            // not applied, as its contents belong to the event being removed.
            if (n >= 1 &&
                INT_Confirm(window, L"Delete selected event?", kBoxCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                CAL_DeleteEvent(n);
                CAL_RefreshAll(window);
            }
            break;
        }
        case kCalRules:
            // Applying returns 0 when nothing is selected, so the rules dialog opens only for an
            // event that already holds the editor's values. The window is refreshed only if the
            // dialog returns nonzero.
            if (CAL_ApplyEditor(window) == 1 && CAL_ShowAdvancedRules(window) != 0) {
                CAL_RefreshAll(window);
            }
            break;
        case kCalSave:
            INT_SaveTable(window);
            break;
        case kCalLoad:
            // The question comes before the load because loading replaces the table. A result of 0
            // means the user stays with the present table.
            if (CAL_SettleUnsavedChanges(window, L"loading the store") == 0) {
                break;
            }
            if (CAL_LoadStore(CAL_Trim(CAL_View().store_path)) == 0) {
                CAL_SetStatus(window, "No store file found");
            } else {
                CAL_RefreshAll(window);
            }
            break;
        case kCalClose:  // the close box's way, so the unsaved-changes question has one home
            SendMessageW(window, WM_CLOSE, 0, 0);
            // SendMessageW returns after WM_CLOSE has been handled, so the handle shows at once
            // whether the window went away or the user chose to stay.
            return IsWindow(window) ? 0 : 1;
        case kCalEventList:
            INT_OnListSelection(window);
            break;
        case kCalApply:
            if (CAL_ApplyEditor(window) == 1) {
                CAL_RefreshAll(window);
            }
            break;
        case kCalReset:
            INT_RefreshSelection(window, "Selection reset");
            break;
        case kCalUp:
            // Directions are -1 and 1 for one step up or down, -2 and 2 for the top or bottom.
            // CAL_UpdateMoveButtons, CAL_CanMove and CAL_MoveSelection use the same values.
            CAL_MoveCommand(window, -1, "Moved event up", "Cannot move event up");
            break;
        case kCalDown:
            CAL_MoveCommand(window, 1, "Moved event down", "Cannot move event down");
            break;
        case kCalTop:
            CAL_MoveCommand(window, -2, "Moved event to top", "Cannot move event to top");
            break;
        case kCalBottom:
            CAL_MoveCommand(window, 2, "Moved event to bottom", "Cannot move event to bottom");
            break;
        case kCalNavToday:
            CAL_SetFocusDate(window, CAL_TodayText());
            break;
        default:
            // Both tests rely on the seven day ids and the preset ids being consecutive. These
            // commands change the editor's weekday controls only; the event gets the new days at
            // the next apply.
            if (command >= kCalDayMon && command <= kCalDaySun) {
                CAL_WeekdayChecksToText(window);
                CAL_RefreshPreview(window);
            } else if (command >= kCalPresetWorkdays && command <= kCalPresetClear) {
                CAL_ApplyWeekdayPreset(window, command);
                CAL_RefreshPreview(window);
            }
            break;
    }
    return 0;
}

}  // namespace

// Replaces the message box for every question and error in this group of commands. Passing nullptr
// brings MessageBoxW back. The function must return the same button codes, such as IDYES and IDNO,
// because the callers compare against them.
void CAL_SetConfirmSource(CalConfirmFn fn) {
    g_confirm = fn;
}

// Asks whether the table's unsaved changes go to the store before `before` ("closing", "loading the store")
// drops them. 1: go on (nothing modified, saved, or the user chose to discard); 0: stay, because the user
// cancelled or the save failed, which is reported and keeps the changes.
int32_t CAL_SettleUnsavedChanges(HWND window, const std::wstring& before) {
    if (CAL_View().dirty == 0) {
        return 1;
    }
    const std::wstring question = L"Save changes to the calendar before " + before + L"?";
    const int answer = INT_Confirm(window, question.c_str(), kBoxCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) {
        return 1;
    }
    // Anything but Yes or No keeps the user here. That covers Cancel, closing the box with Esc,
    // and the 0 that MessageBoxW returns when it cannot show the box.
    if (answer != IDYES) {
        return 0;
    }
    if (INT_SaveTable(window)) {
        return 1;
    }
    const std::wstring failure = L"The calendar could not be saved to " +
                                 W_JSON_AcpToWString(CAL_Trim(CAL_View().store_path)) + L". Your changes are kept.";
    INT_Confirm(window, failure.c_str(), kBoxCaption, MB_OK | MB_ICONERROR);
    return 0;
}

namespace calplanner {

// Turns a standard exception from a command into a log entry and a 0, the same result as an
// ordinary command. Steps completed before the exception stay in effect; nothing is rolled back.
int32_t ActivateCommand(HWND window, int32_t command) {
    try {
        return INT_RunCommand(window, command);
    } catch (const std::exception&) {
        MCP_Log(kLogError, "[CalendarTools] ActivateCommand failure cmd=" + std::to_string(command) +
                               " err=" + std::to_string(GetLastError()) + " line=" + std::to_string(__LINE__));
    }
    return 0;
}

}  // namespace calplanner

std::string CAL_ListTitle(const std::string& level) {
    const std::string l = CAL_NormalizeLevel(level);
    if (l == "yearly") {
        return "Yearly Markers";
    }
    if (l == "monthly") {
        return "Monthly Events";
    }
    if (l == "daily") {
        return "Daily Agenda";
    }
    return "Hourly Events";
}

// Builds the line from the model at the time of the call, for example "Store: plan.dat | Events:
// 12 | Ready | Row: 3/8 | modified". Call it after the change it reports, or the count, row and
// modified mark will be stale. The row part is left out when the selection is not visible.
void CAL_SetStatus(HWND window, const std::string& message) {
    std::string status = "Store: " + CAL_Trim(CAL_View().store_path) +
                         " | Events: " + std::to_string(CAL_EventCount()) + " | " + message;
    const int32_t pos = CAL_SelectedVisiblePos();
    if (pos > 0) {
        status += " | Row: " + std::to_string(pos) + "/" + std::to_string(CAL_VisibleCount());
    }
    if (CAL_View().dirty != 0) {
        status += " | modified";
    }
    CAL_SetCtlText(window, kCalStatus, status);
}

// Does not read the editor: CAL_LoadEditor overwrites the controls from the event, so edits worth
// keeping must be applied before this call. Callers with a message of their own set it afterwards.
void CAL_RefreshAll(HWND window) {
    CAL_RefreshEventList(window);
    CAL_LoadEditor(window);
    CAL_SyncNavigator(window);
    CAL_RefreshOverview(window);
    CAL_RefreshPreview(window);
    CAL_UpdateMoveButtons(window);
    CAL_SetStatus(window, "Ready");
}

// Fills the list box and the model's visible list together, then makes sure a visible event is
// selected. The model part runs even when the list control does not exist.
void CAL_RefreshEventList(HWND window) {
    HWND list = GetDlgItem(window, kCalEventList);
    if (list != nullptr) {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
    }
    const std::string level = INT_Level();
    CAL_BuildVisibleList(level);
    // The selection is remembered by event id, not by index, because a move, delete or load may
    // have put another event at the old index.
    const std::string selectedId = CAL_Trim(CAL_View().selected_event_id);
    int32_t remembered = 0;
    for (int32_t p = 1; p <= CAL_VisibleCount(); ++p) {
        const int32_t n = CAL_VisibleAt(p);
        const std::string line = CAL_NumberedEventLine(n);
        if (!line.empty() && list != nullptr) {
            const std::wstring wide = W_JSON_AcpToWString(line);
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        if (CAL_Trim(CAL_EventAt(n)->id) == selectedId) {
            remembered = p;
        }
    }
    CAL_SetCtlText(window, kCalListHeading, CAL_ListTitle(level));
    CAL_RefreshLevelHeader(window);
    if (CAL_VisibleCount() == 0) {
        // With no visible rows the selection is cleared, so the editor and preview do not go on
        // showing an event the view hides.
        CAL_SelectEvent(0);
        return;
    }
    // If the remembered event is gone or hidden, the first row takes over. Setting the row with
    // LB_SETCURSEL raises no selection notification, so this does not come back through
    // INT_OnListSelection.
    const int32_t p = remembered > 0 ? remembered : 1;
    if (list != nullptr) {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(p - 1), 0);
    }
    CAL_SelectEvent(CAL_VisibleAt(p));
}

void CAL_RefreshLevelHeader(HWND window) {
    const std::string level = INT_Level();
    const char* const names[4] = {"Yearly", "Monthly", "Daily", "Hourly"};
    // The four view buttons need consecutive ids starting at kCalViewYearly, in the order of the
    // names array. CAL_LevelFromText counts levels from 1, hence i + 1.
    for (int32_t i = 0; i < 4; ++i) {
        CAL_SetCtlText(window, kCalViewYearly + i, names[i]);
        CAL_SetChecked(window, kCalViewYearly + i, CAL_LevelFromText(level) == i + 1);
    }
    std::string help = "Click a day on the left, then choose 30-minute start / end times";
    if (level == "yearly") {
        help = "Click year / month / day on the left to place the yearly focus";
    } else if (level == "monthly") {
        help = "Click year / month / day on the left to choose the month and anchor day";
    } else if (level == "daily") {
        help = "Click a day on the left, then use weekday presets for faster entry";
    }
    CAL_SetCtlText(window, kCalHelpLine,
                   help + " | Focus: " + CAL_Trim(CAL_View().selected_date) +
                       " | Alt+1..4 views | Ins new | Ctrl+D duplicate | Ctrl+S save");
}

void CAL_RefreshOverview(HWND window) {
    const std::string level = INT_Level();
    CAL_SetCtlText(window, kCalOverviewHeading, CAL_PlannerTitle(level));
    // Besides giving the text, CAL_SummaryText rebuilds the visible list for this level, so later
    // reads of positions and counts see that list.
    CAL_SetCtlText(window, kCalOverview, CAL_SummaryText(level));
}

// Shows the event as stored, not the editor's pending edits, as one line, a blank line and then
// its JSON.
void CAL_RefreshPreview(HWND window) {
    const int32_t n = CAL_SelectedIndex();
    CAL_SetCtlText(window, kCalPreview,
                   n == 0 ? std::string("No event selected.") : CAL_EventLine(n) + "\r\n\r\n" + CAL_PreviewJson(n));
}

// Reads the selection and the visible list, so it belongs after both are settled. A button that
// does not exist is passed over.
void CAL_UpdateMoveButtons(HWND window) {
    const std::pair<int32_t, int32_t> buttons[] = {{kCalUp, -1}, {kCalDown, 1}, {kCalTop, -2}, {kCalBottom, 2}};
    for (const auto& [id, direction] : buttons) {
        HWND button = GetDlgItem(window, id);
        if (button != nullptr) {
            EnableWindow(button, CAL_CanMove(direction) != 0);
        }
    }
}

// Works on positions in the visible list, not in the whole table. With five visible events,
// position 1 can only go down, position 5 only up, and position 0, no visible selection, nowhere.
// A direction outside the four known values gives 0.
int32_t CAL_CanMove(int32_t direction) {
    const int32_t p = CAL_SelectedVisiblePos();
    if (direction == -1 || direction == -2) {
        return p > 1 ? 1 : 0;
    }
    if (direction == 1 || direction == 2) {
        return p > 0 && p < CAL_VisibleCount() ? 1 : 0;
    }
    return 0;
}

void CAL_MoveCommand(HWND window, int32_t direction, const std::string& success, const std::string& failure) {
    const int32_t p = CAL_SelectedVisiblePos();
    if (p > 0 && CAL_CanMove(direction) != 0) {
        CAL_MoveSelection(window, p, direction, success, failure);
        return;
    }
    MessageBeep(MB_OK);
    // Two cases end here: no visible selection, which has its own text, and a selection already at
    // the edge, which uses the caller's failure text.
    CAL_SetStatus(window, p == 0 ? "No event selected" : failure);
}

void CAL_MoveSelection(HWND window,
                       int32_t position,
                       int32_t direction,
                       const std::string& success,
                       const std::string& failure) {
    int32_t result = 0;
    if (direction == -1 || direction == 1) {
        result = CAL_MoveVisible(position, direction);
    } else if (direction == -2 || direction == 2) {
        result = CAL_MoveSelectedToEnd(position, direction);
    }
    // The model can still refuse a move that the position test allowed, and an unknown direction
    // leaves result at 0. Both leave the display as it was, apart from the status.
    if (result <= 0) {
        MessageBeep(MB_OK);
        CAL_SetStatus(window, failure);
        return;
    }
    CAL_RefreshAll(window);
    CAL_SetStatus(window, success);
}

// Prefers the calendar control's own selection. If the control is absent, the query fails or a
// date part is zero, the date comes from the year and month boxes with the day the model has
// selected.
std::string CAL_NavigatorDate(HWND window) {
    HWND calendar = GetDlgItem(window, kCalNavCalendar);
    SYSTEMTIME selection{};
    if (calendar != nullptr && SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&selection)) != 0 &&
        selection.wYear != 0 && selection.wMonth != 0 && selection.wDay != 0) {
        return CAL_MakeDate(selection.wYear, selection.wMonth, selection.wDay);
    }
    const LRESULT month = SendDlgItemMessageW(window, kCalNavMonth, CB_GETCURSEL, 0, 0);
    return CAL_MakeDate(CAL_TextInt(CAL_ComboText(window, kCalNavYear)), static_cast<int32_t>(month) + 1,
                        CAL_SelectedDay());
}

void CAL_OnNavigatorChange(HWND window) {
    // Code that sets the navigator controls raises this flag, so a change made by the program is
    // not handled as one made by the user and does not loop back here.
    if (g_CAL_NavigatorSyncing != 0) {
        return;
    }
    const std::string navigator = CAL_NavigatorDate(window);
    // Year and month come from the boxes and the day from the calendar. With 2025 and March in the
    // boxes and the calendar on 2024-05-17, the result is built from 2025, 3 and 17. An empty box
    // falls back to the calendar's value; CB_ERR is -1, so an unset month becomes 0 and is caught
    // the same way.
    int32_t year = CAL_TextInt(CAL_ComboText(window, kCalNavYear));
    year = year > 0 ? year : CAL_DateYear(navigator);
    const LRESULT monthRow = SendDlgItemMessageW(window, kCalNavMonth, CB_GETCURSEL, 0, 0);
    int32_t month = static_cast<int32_t>(monthRow) + 1;
    month = month > 0 ? month : CAL_DateMonth(navigator);
    int32_t day = CAL_DateDay(navigator);
    day = day > 0 ? day : CAL_SelectedDay();
    const std::string date = CAL_MakeDate(year, month, day);
    HWND calendar = GetDlgItem(window, kCalNavCalendar);
    if (calendar != nullptr) {
        g_CAL_NavigatorSyncing = 1;
        SYSTEMTIME selection{};
        // The parts are read back from the finished date rather than from the variables above, so
        // the calendar shows exactly what CAL_MakeDate returned.
        selection.wYear = static_cast<WORD>(CAL_DateYear(date));
        selection.wMonth = static_cast<WORD>(CAL_DateMonth(date));
        selection.wDay = static_cast<WORD>(CAL_DateDay(date));
        SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&selection));
        g_CAL_NavigatorSyncing = 0;
    }
    CAL_SetFocusDate(window, date);
}

void CAL_SetFocusDate(HWND window, const std::string& date) {
    std::string t = CAL_Trim(date);
    if (t.empty()) {
        t = CAL_TodayText();
    }
    CAL_SetSelectedDate(t);
    const std::string focused = CAL_View().selected_date;
    // The date box must be filled before CAL_ApplyEditor runs below, because that method takes its
    // date from this box and would otherwise put the old date back. It also means that moving the
    // focus moves the selected event's anchor date.
    CAL_SetCtlText(window, kCalDate, focused);
    // The kind comes from the editor's box, so a rule chosen but not yet applied already counts.
    // For "2025-03-17" the month field gets "03" and the day field "17". The fixed positions rely
    // on the model holding a full year-month-day text.
    const std::string kind = CAL_NormalizeRuleKind(CAL_ComboText(window, kCalRule));
    if (kind == "yearly") {
        CAL_SetCtlText(window, kCalMonths, focused.substr(5, 2));
        CAL_SetCtlText(window, kCalMonthDays, focused.substr(8, 2));
    } else if (kind == "monthly") {
        CAL_SetCtlText(window, kCalMonthDays, focused.substr(8, 2));
    }
    // Without a selected event there is nothing to write, so the editor is reloaded with its blank
    // defaults for the new date. With one, the date is stored in the event and the whole window
    // redrawn, as the change may alter its list line.
    if (CAL_SelectedIndex() == 0) {
        CAL_LoadEditor(window);
        CAL_RefreshOverview(window);
        CAL_RefreshPreview(window);
        CAL_SetStatus(window, "Date focus updated");
    } else {
        CAL_ApplyEditor(window);
        CAL_RefreshAll(window);
    }
    CAL_SyncNavigator(window);
}
