// The planner window driven by messages from the test's own thread: opening and raising, the default event,
// commands and their status line, the editor's apply rules, the rule rows, hotkeys and their filter, the
// advanced rules dialog, moves, the date navigator, the layout and one screenshot of the whole window.
#include "calendar/planner_window.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cal_fixture.h"
#include "calendar/cal_store.h"
#include "calendar/planner_internal.h"

namespace {

// Runs the real planner window on the test's own thread, sends messages to it and its controls,
// and then checks the control texts, the event table and the store file. Questions and error boxes
// go to FakeConfirm, which records them and answers at once. The advanced rules dialog is modal,
// so a timer fills it in and closes it while the call that opened it is still running. The
// PlannerWindow fixture adds an owner window to the calendar set-up, and its helpers work on
// planner_, so a test calls Open before using them.
struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type;
};
std::vector<Box> g_boxes;  // every box shown, in order
// Given for every box, error boxes included, until a test changes it; SetUp puts it back to Yes.
int g_confirmAnswer = IDYES;
int g_confirmCalls = 0;
// Stands in for the message box, which would otherwise wait for a person. The box is recorded
// before the answer is returned, so a test can check both the wording and the number of boxes.
int FakeConfirm(HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
    ++g_confirmCalls;
    g_boxes.push_back({text, caption, type});
    return g_confirmAnswer;
}

// Keeps handling messages for the whole time instead of stopping at the first empty queue, because
// activation, key presses and painting reach the thread with a delay.
void PumpFor(DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    while (GetTickCount64() < until) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Gives up the processor between rounds so that waiting does not keep it busy.
        Sleep(10);
    }
}

// What the timer does to the advanced rules dialog once it is up: field texts to type, then the button to press.
struct RulesScript {
    // An empty text leaves the dialog's field as it was, so a script cannot use it to clear one.
    std::wstring weekdays;
    std::wstring exceptions;
    int button = IDOK;
    // Set by the timer; it proves that the dialog really came up, which a return value of 0 alone
    // would not.
    bool seen = false;
    std::wstring monthsShown;
};
// Global because a timer callback receives no pointer of the caller's.
RulesScript g_rules;

// Called from the dialog's own message loop. Until the dialog exists each tick just returns, and
// the timer tries again at the next one.
void CALLBACK DriveRulesDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    // #32770 is the system's window class for dialog boxes. The caption must match the dialog's
    // exactly, or the script never runs and the modal call does not end.
    HWND dialog = FindWindowW(L"#32770", L"CalendarTools - Advanced Rules");
    if (dialog == nullptr) {
        return;
    }
    // Stopped before the button is pressed, so the script runs once. The timer was made without a
    // window, so it is stopped without one too.
    KillTimer(nullptr, timer);
    g_rules.seen = true;
    wchar_t months[128] = {};
    // Control 7100 shows the months, 7102 the weekdays and 7103 the exceptions; the numbers must
    // agree with the dialog's.
    GetDlgItemTextW(dialog, 7100, months, 128);
    g_rules.monthsShown = months;
    if (!g_rules.weekdays.empty()) {
        SetDlgItemTextW(dialog, 7102, g_rules.weekdays.c_str());
    }
    if (!g_rules.exceptions.empty()) {
        SetDlgItemTextW(dialog, 7103, g_rules.exceptions.c_str());
    }
    // Sent to the dialog as a button click would arrive; its handler has run by the time this
    // returns.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_rules.button, BN_CLICKED), 0);
}

class PlannerWindow : public calfix::CalendarTest {
  protected:
    // The calendar set-up comes first, because the planner reads the scratch store path and the
    // fixed clock when it opens.
    void SetUp() override {
        CalendarTest::SetUp();
        CAL_SetConfirmSource(&FakeConfirm);
        // The recorded boxes and answers are globals that outlive a test, so they start afresh
        // here.
        g_confirmAnswer = IDYES;
        g_confirmCalls = 0;
        g_boxes.clear();
        // Created without WS_VISIBLE, so it never covers the planner. It also serves as a place
        // for the keyboard focus outside the planner.
        owner_ = CreateWindowExW(0, L"STATIC", L"planner owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    // The planner may still be open, after a failed check too. DestroyWindow does not send
    // WM_CLOSE, so the question about unsaved changes asked there does not come up. The scratch
    // folder is removed last, once the window is gone.
    void TearDown() override {
        if (IsWindow(CAL_PlannerWindow())) {
            DestroyWindow(CAL_PlannerWindow());
        }
        DestroyWindow(owner_);
        CAL_SetConfirmSource(nullptr);
        CalendarTest::TearDown();
    }

    // Opens the planner, or raises the one already open, and keeps its handle for the helpers.
    // After the planner has closed that handle is dead, so a test must call this again.
    HWND Open() {
        CalendarTools_ShowStandalone(owner_);
        planner_ = CAL_PlannerWindow();
        return planner_;
    }
    // Imitates a control's notification: id in the low word, code in the high word, and the
    // control's handle. SendMessageW returns after the handler is done, so results can be checked
    // on the next line.
    void Command(int32_t id, int32_t code = BN_CLICKED) {
        SendMessageW(planner_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(planner_, id)));
    }
    // Returns at most 8191 characters; a longer text is cut, so tests of long fields compare their
    // beginning.
    std::string Text(int32_t id) {
        wchar_t text[8192] = {};
        GetDlgItemTextW(planner_, id, text, 8192);
        return W_JSON_WStringToAcp(text);
    }
    // Changes the control only. The event keeps its old value until a command applies the editor's
    // contents.
    void SetText(int32_t id, const std::string& text) {
        SetDlgItemTextW(planner_, id, W_JSON_AcpToWString(text).c_str());
    }
    // Selecting by message does not make a combo box send CBN_SELCHANGE, so the notification is
    // sent by hand; without it the rule rows and defaults would stay as they were. The search
    // starts at the first entry, and a kind that is not in the list clears the choice.
    void ChooseRule(const char* kind) {
        HWND combo = GetDlgItem(planner_, kCalRule);
        const std::wstring wide = W_JSON_AcpToWString(kind);
        SendMessageW(
            combo, CB_SETCURSEL,
            SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str())),
            0);
        Command(kCalRule, CBN_SELCHANGE);
    }
    // IsWindowVisible also looks at the parents, so this is true only while the planner itself is
    // shown.
    bool Visible(int32_t id) { return IsWindowVisible(GetDlgItem(planner_, id)) != 0; }
    // Window rectangles come in screen coordinates; mapping the two corners makes them relative to
    // the planner's client area, so results do not depend on where the window stands.
    RECT ClientRectOf(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(planner_, id), &r);
        MapWindowPoints(HWND_DESKTOP, planner_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    bool EndsWith(const std::string& text, const std::string& tail) {
        // The length is compared first, because the unsigned subtraction would wrap round for a
        // text shorter than the tail.
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    HWND owner_ = nullptr;
    HWND planner_ = nullptr;
};

}  // namespace

TEST_F(PlannerWindow, OpensWithTheDefaultEventAndRaisesTheOpenWindow) {
    // The scratch folder holds no store file yet, so the planner begins with one monthly event of
    // its own.
    ASSERT_NE(Open(), nullptr);
    wchar_t cls[64] = {};
    GetClassNameW(planner_, cls, 64);
    EXPECT_STREQ(cls, L"CalendarToolsStandaloneWnd");
    wchar_t title[64] = {};
    GetWindowTextW(planner_, title, 64);
    EXPECT_STREQ(title, L"CalendarTools - Standalone Planner");
    ASSERT_EQ(CAL_EventCount(), 1);
    EXPECT_EQ(Text(kCalTitle), "Monthly Event");
    EXPECT_EQ(Text(kCalListHeading), "Monthly Events");
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalEventList, LB_GETCOUNT, 0, 0), 1);
    // List rows count from 0 and table positions from 1, so the first event is row 0 here and
    // "Row: 1/1" in the status line.
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalEventList, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalViewMonthly, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The default event exists only in memory, so the status already ends in "modified".
    EXPECT_EQ(Text(kCalStatus), "Store: " + calfix::ScratchPath("CalendarTools.store.json") +
                                    " | Events: 1 | Ready | Row: 1/1 | modified");
    EXPECT_EQ(Text(kCalSummary), "Monthly Event | Every month on day 5 at 09:00-10:00 | enabled");
    EXPECT_EQ(Text(kCalPreview).rfind("Monthly Event | monthly | 09:00 | enabled\r\n\r\n{\"schema\":", 0), 0u);
    EXPECT_EQ(Text(kCalOverviewHeading), "Monthly Planner");
    EXPECT_EQ(Text(kCalOverview).rfind("Monthly Planner\r\nSelected date: 2026-03-05", 0), 0u);
    EXPECT_EQ(Text(kCalNavMonth), "03 - March");
    EXPECT_EQ(Text(kCalNavYear), "2026");

    // A second event, selected, would be lost if showing the planner again reloaded the store or
    // started a new table.
    Command(kCalNew);
    EXPECT_EQ(CAL_EventCount(), 2);
    CalendarTools_ShowStandalone(owner_);  // raises: model and selection untouched
    EXPECT_EQ(CAL_PlannerWindow(), planner_);
    EXPECT_EQ(CAL_EventCount(), 2);
    EXPECT_EQ(CAL_SelectedIndex(), 2);

    MINMAXINFO info{};
    SendMessageW(planner_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1024);
    EXPECT_EQ(info.ptMinTrackSize.y, 700);

    // The table is modified, so closing asks first; the answer is still Yes, so the changes are
    // saved and the window goes.
    Command(kCalClose);
    EXPECT_FALSE(IsWindow(planner_));
    EXPECT_EQ(CAL_PlannerWindow(), nullptr);
}

TEST_F(PlannerWindow, StoreThatCannotBeLoadedGivesTheDefaultEventAndStaysUnchanged) {
    const std::wstring store = calfix::ScratchFolder() + L"\\CalendarTools.store.json";
    // Two blanks make a file that exists but is refused by the loader. The default event appears
    // on screen, but opening must not write it over the file.
    ASSERT_TRUE(testenv::WriteBytes(store, "  "));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(CAL_EventCount(), 1);
    EXPECT_EQ(CAL_EventAt(1)->title, "Monthly Event");
    EXPECT_EQ(testenv::ReadBytes(store), "  ");
}

TEST_F(PlannerWindow, CommandsAndTheStatusLine) {
    ASSERT_NE(Open(), nullptr);
    Command(kCalSave);
    // The text now ends after the row: the "modified" mark is gone once the save has succeeded.
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Events: 1 | Store saved | Row: 1/1"));
    const std::wstring store = calfix::ScratchFolder() + L"\\CalendarTools.store.json";
    EXPECT_NE(testenv::ReadBytes(store).find("Monthly Event"), std::string::npos);

    SetText(kCalTitle, "Edited");
    Command(kCalDuplicate);  // applies the edit first
    ASSERT_EQ(CAL_EventCount(), 2);
    EXPECT_EQ(CAL_EventAt(1)->title, "Edited");
    EXPECT_EQ(Text(kCalTitle), "Edited Copy");

    // With No the question is asked but the table must stay as it is.
    g_confirmAnswer = IDNO;
    Command(kCalDelete);
    EXPECT_EQ(g_confirmCalls, 1);
    EXPECT_EQ(CAL_EventCount(), 2);
    g_confirmAnswer = IDYES;
    // Typed while the copy is selected. Deleting drops the edit together with that event, so the
    // title must not reach the one that remains.
    SetText(kCalTitle, "never applied");
    Command(kCalDelete);
    EXPECT_EQ(CAL_EventCount(), 1);
    EXPECT_EQ(CAL_EventAt(1)->title, "Edited");
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Events: 1 | Ready | Row: 1/1 | modified"));

    g_confirmAnswer = IDNO;
    Command(kCalLoad);  // back to the saved table: the changes are discarded
    EXPECT_EQ(CAL_EventAt(1)->title, "Monthly Event");
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Events: 1 | Ready | Row: 1/1"));

    // Nothing is modified after the load above, so this load asks nothing and goes straight to the
    // absent file. The table is kept, as the row count shows.
    CAL_View().store_path = calfix::ScratchPath("gone.json");
    Command(kCalLoad);
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | No store file found | Row: 1/1"));

    g_confirmAnswer = IDYES;
    Command(kCalDelete);  // the last event: the empty table is saved all the same
    EXPECT_EQ(CAL_EventCount(), 0);
    EXPECT_EQ(Text(kCalPreview), "No event selected.");
    Command(kCalSave);
    // With an empty table the status has no row part.
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Events: 0 | Store saved"));
    // The failed load left the store path pointing at this name, so the save created the file.
    const std::string empty = testenv::ReadBytes(calfix::ScratchFolder() + L"\\gone.json");
    EXPECT_NE(empty.find("\"event_count\":0,\"records\":[]}"), std::string::npos) << empty;
    // A stored empty table loads as empty; the default event is not put back.
    Command(kCalLoad);
    EXPECT_EQ(CAL_EventCount(), 0);
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Events: 0 | Ready"));
}

// Load, the Close button and the close box ask before unsaved changes are dropped: Yes saves first, No discards,
// Cancel stays; a save that fails on Yes is reported and keeps the window open and the changes in memory.
TEST_F(PlannerWindow, UnsavedChangesAreAskedForBeforeLoadOrClose) {
    enum Way { kLoad, kCloseButton, kCloseBox };
    struct Case {
        const char* name;
        Way way;
        int answer;
        bool saveFails;           // the store file is held open without sharing
        bool goesOn;              // loaded, or closed
        const char* storedTitle;  // the event's title in the store file afterwards
    };
    const Case cases[] = {
        {"load, yes", kLoad, IDYES, false, true, "Edited"},
        {"load, no", kLoad, IDNO, false, true, "Monthly Event"},
        {"load, cancel", kLoad, IDCANCEL, false, false, "Monthly Event"},
        {"load, yes, save fails", kLoad, IDYES, true, false, "Monthly Event"},
        {"close button, cancel", kCloseButton, IDCANCEL, false, false, "Monthly Event"},
        {"close button, yes", kCloseButton, IDYES, false, true, "Edited"},
        {"close box, no", kCloseBox, IDNO, false, true, "Monthly Event"},
        {"close box, yes, save fails", kCloseBox, IDYES, true, false, "Monthly Event"},
    };
    const std::wstring store = calfix::ScratchFolder() + L"\\CalendarTools.store.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that end with the window closed leave a dead handle, so the next row opens the
        // planner again; load rows carry on in the same window.
        if (!IsWindow(planner_)) {
            ASSERT_NE(Open(), nullptr);
        }
        // Puts the same starting title in memory and on disk, whatever the row before left behind.
        SetText(kCalTitle, "Monthly Event");
        Command(kCalApply);
        Command(kCalSave);  // the same table in memory and on disk
        g_boxes.clear();
        Command(kCalLoad);
        EXPECT_TRUE(g_boxes.empty());  // nothing modified: nothing to ask
        SetText(kCalTitle, "Edited");
        Command(kCalApply);

        // A share mode of 0 makes other attempts to open the file fail while this handle is open,
        // so the save cannot replace the content.
        HANDLE lock = c.saveFails ? CreateFileW(store.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
        g_confirmAnswer = c.answer;
        if (c.way == kLoad) {
            Command(kCalLoad);
        } else if (c.way == kCloseButton) {
            Command(kCalClose);
        } else {
            SendMessageW(planner_, WM_CLOSE, 0, 0);
        }
        // Released before the file is read back below, since the lock would block reading as well.
        if (lock != INVALID_HANDLE_VALUE) {
            CloseHandle(lock);
        }

        // A save that fails adds the error box after the question.
        ASSERT_EQ(g_boxes.size(), c.saveFails ? 2u : 1u);
        EXPECT_EQ(g_boxes[0].text, c.way == kLoad ? L"Save changes to the calendar before loading the store?"
                                                  : L"Save changes to the calendar before closing?");
        EXPECT_EQ(g_boxes[0].caption, L"CalendarTools");
        EXPECT_EQ(g_boxes[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
        if (c.saveFails) {
            EXPECT_EQ(g_boxes[1].text, L"The calendar could not be saved to " + store + L". Your changes are kept.");
            EXPECT_EQ(g_boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        }
        const std::string stored = testenv::ReadBytes(store);
        // The separators on both sides make this match a whole record field and not part of a
        // longer title.
        EXPECT_NE(stored.find(std::string("|") + c.storedTitle + "|"), std::string::npos) << stored;
        // Loading never closes the planner; the close ways do so only when they go on.
        EXPECT_EQ(IsWindow(planner_) != 0, c.way == kLoad || !c.goesOn);
        if (!c.goesOn) {
            EXPECT_EQ(CAL_View().dirty, 1);
            EXPECT_EQ(CAL_EventAt(1)->title, "Edited");
        } else if (c.way == kLoad) {
            EXPECT_EQ(CAL_View().dirty, 0);
            EXPECT_EQ(Text(kCalTitle), c.storedTitle);
        }

        if (c.way != kLoad && IsWindow(planner_)) {
            // The changes are still unsaved after a refusal, so closing asks again; No drops them
            // and leaves no window for the next row.
            g_confirmAnswer = IDNO;  // a close that was refused does not stand in the way of the next one
            SendMessageW(planner_, WM_CLOSE, 0, 0);
            EXPECT_FALSE(IsWindow(planner_));
        }
    }
}

TEST_F(PlannerWindow, ApplyRepairsTheEditorsValues) {
    ASSERT_NE(Open(), nullptr);
    SetText(kCalTitle, "");
    // The start is later than the end, so applying swaps them: 10:30 and 09:00 become 09:00 and
    // 10:30.
    SetText(kCalStart, "10:30");
    SetText(kCalEnd, "09:00");
    SetText(kCalDate, "2026-03-17");
    // An empty day list takes its day from the date field, here the 17th.
    SetText(kCalMonthDays, "");
    // A half is rounded to the even neighbour: 2.5 gives 2 here, and 3.5 gives 4 further down.
    SetText(kCalInterval, "2.5");
    Command(kCalApply);
    const CalendarEvent& e = *CAL_EventAt(1);
    EXPECT_EQ(e.title, "Untitled Event");
    EXPECT_EQ(e.start_time, "09:00");
    EXPECT_EQ(e.end_time, "10:30");
    EXPECT_EQ(e.month_days, "17");
    EXPECT_EQ(e.interval, 2);
    // Built from the date and the start time after the swap, so the repairs must come before it.
    EXPECT_EQ(e.run_at, "2026-03-17 09:00");
    EXPECT_EQ(CAL_View().selected_date, "2026-03-17");

    ChooseRule("yearly");
    // For a yearly rule the empty month list is filled from the date as well: March gives "03".
    SetText(kCalMonths, "");
    SetText(kCalMonthDays, "");
    SetText(kCalInterval, "3.5");
    Command(kCalApply);
    EXPECT_EQ(CAL_EventAt(1)->months, "03");
    EXPECT_EQ(CAL_EventAt(1)->interval, 4);

    ChooseRule("hourly");
    // The hour fields accept a time and keep its hour; since 17 lies after 09, the two are
    // swapped.
    SetText(kCalHourStart, "17:00");
    SetText(kCalHourEnd, "09:00");
    Command(kCalApply);
    EXPECT_EQ(CAL_EventAt(1)->hour_start, "09");
    EXPECT_EQ(CAL_EventAt(1)->hour_end, "17");
    SetText(kCalHourStart, "25");
    Command(kCalApply);
    EXPECT_EQ(CAL_EventAt(1)->hour_start, "09");  // out of range reads as the default hour

    ChooseRule("daily");
    // The button empties the field, but a daily rule cannot stay without days, so applying puts
    // the weekdays back.
    Command(kCalPresetClear);
    EXPECT_EQ(Text(kCalWeekdays), "");
    Command(kCalApply);
    EXPECT_EQ(CAL_EventAt(1)->weekdays, "mon,tue,wed,thu,fri");
    // The hour window belongs to the hourly kind, and applying a daily rule empties the start hour
    // set above.
    EXPECT_EQ(CAL_EventAt(1)->hour_start, "");
}

TEST_F(PlannerWindow, RuleKindRowsAndDefaults) {
    ASSERT_NE(Open(), nullptr);
    ChooseRule("daily");
    EXPECT_TRUE(Visible(kCalWeekdays));
    EXPECT_TRUE(Visible(kCalDaySun));
    EXPECT_TRUE(Visible(kCalPresetClear));
    EXPECT_FALSE(Visible(kCalMonths));
    EXPECT_FALSE(Visible(kCalHourStart));
    EXPECT_EQ(Text(kCalWeekdays), "mon,tue,wed,thu,fri");
    // The seven day boxes have consecutive ids from Monday, so + 4 is Friday, + 5 Saturday and + 6
    // Sunday.
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalDayMon + 4, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalDayMon + 5, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Measured while the daily rows take up space above the notes, for comparison with a kind that
    // has none.
    const LONG dailyNotes = ClientRectOf(kCalNotes).top;
    // Setting the check mark sends no click, so the command follows by hand to make the planner
    // rebuild the list.
    SendDlgItemMessageW(planner_, kCalDayMon + 6, BM_SETCHECK, BST_CHECKED, 0);
    Command(kCalDayMon + 6);
    EXPECT_EQ(Text(kCalWeekdays), "mon,tue,wed,thu,fri,sun");

    ChooseRule("once");
    // Hiding the daily rows moves the notes up by the height they took, 94 pixels.
    EXPECT_EQ(ClientRectOf(kCalNotes).top, dailyNotes - 94);
    ChooseRule("hourly");
    EXPECT_TRUE(Visible(kCalHourStart));
    EXPECT_FALSE(Visible(kCalWeekdays));
    EXPECT_FALSE(Visible(kCalMonths));

    ChooseRule("daily");
    // The same kind is chosen again to run its defaults over the 0. Once yearly and monthly have
    // been chosen below, the field reads 1.
    SetText(kCalInterval, "0");
    ChooseRule("daily");
    EXPECT_EQ(Text(kCalInterval), "0");  // daily keeps an interval of 0
    ChooseRule("yearly");
    // Changing the kind empties the fields the new one does not use: weekdays under yearly, months
    // under monthly.
    EXPECT_EQ(Text(kCalWeekdays), "");
    EXPECT_EQ(Text(kCalMonths), "03");
    EXPECT_EQ(Text(kCalMonthDays), "05");
    EXPECT_TRUE(Visible(kCalMonthDays));
    ChooseRule("monthly");
    EXPECT_EQ(Text(kCalInterval), "1");
    EXPECT_EQ(Text(kCalMonths), "");
}

TEST_F(PlannerWindow, HotkeysAndTheirFilter) {
    ASSERT_NE(Open(), nullptr);
    HWND title = GetDlgItem(planner_, kCalTitle);
    SetFocus(title);
    // Puts the caret before the first letter, so a Delete passed on to the field removes the "M".
    SendMessageW(title, EM_SETSEL, 0, 0);
    // Sent straight to the planner with the hotkey's id, so this tests the handling without a key
    // press or a registered hotkey.
    SendMessageW(planner_, WM_HOTKEY, 7207, 0);  // Delete in the title field
    EXPECT_EQ(CAL_EventCount(), 1);
    EXPECT_EQ(g_confirmCalls, 0);
    EXPECT_EQ(Text(kCalTitle), "onthly Event");
    SendMessageW(planner_, WM_HOTKEY, 7205, 0);  // Insert is refused there too
    EXPECT_EQ(CAL_EventCount(), 1);

    // The shortened title is applied to the event before the table is written, so the stored table
    // holds what the field shows.
    SendMessageW(planner_, WM_HOTKEY, 7208, 0);  // Ctrl+S saves from any field
    EXPECT_EQ(CAL_EventAt(1)->title, "onthly Event");
    EXPECT_EQ(CAL_View().dirty, 0);

    // The list takes no typed text, so the same key that the title field refused now adds an
    // event.
    SetFocus(GetDlgItem(planner_, kCalEventList));
    SendMessageW(planner_, WM_HOTKEY, 7205, 0);
    EXPECT_EQ(CAL_EventCount(), 2);
    SetFocus(owner_);  // no planner control has the focus
    SendMessageW(planner_, WM_HOTKEY, 7205, 0);
    EXPECT_EQ(CAL_EventCount(), 3);
    SendMessageW(planner_, WM_HOTKEY, 7203, 0);  // Alt+3: daily view
    EXPECT_EQ(CAL_View().current_level, "daily");
    SetFocus(GetDlgItem(planner_, kCalStart));  // the edit inside the start combo
    // The answer depends on the hotkey as well as on the focus: in a text field 7206 is refused
    // and 7201 still passes.
    EXPECT_EQ(CAL_HotkeyAllowed(planner_, 7206), 0);
    EXPECT_EQ(CAL_HotkeyAllowed(planner_, 7201), 1);
}

// The hotkeys belong to the planner only while it is the active window: another program can take the same keys
// while the planner is in the background, and a key pressed while the planner is active still runs its command.
TEST_F(PlannerWindow, HotkeysAreHeldOnlyWhileThePlannerIsActive) {
    ASSERT_NE(Open(), nullptr);
    // Belongs to this thread but stands for a foreign window, since the planner only sees that it
    // is no longer the active one.
    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    // Reports whether the window really came to the front. The checks after it mean nothing
    // otherwise, so callers assert on the result.
    const auto activate = [](HWND window) {
        SetForegroundWindow(window);
        PumpFor(100);
        return GetForegroundWindow() == window;
    };
    const auto insertIsFree = [other] {
        // A key combination can be registered only once in the system, so success shows that the
        // planner does not hold it. It is given back at once, or the planner could not take it
        // again.
        if (!RegisterHotKey(other, 1, 0, VK_INSERT)) {
            return false;
        }
        UnregisterHotKey(other, 1);
        return true;
    };
    // Goes through the system's input, so only a registered hotkey can turn it into a command. The
    // extended flag marks the separate Insert key and not the one on the number pad.
    const auto pressInsert = [] {
        keybd_event(VK_INSERT, 0, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_INSERT, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
        PumpFor(200);
    };

    ASSERT_TRUE(activate(planner_));
    EXPECT_FALSE(insertIsFree());
    // In a text field the filter would refuse Insert, so the focus goes to the list first.
    SetFocus(GetDlgItem(planner_, kCalEventList));
    pressInsert();
    EXPECT_EQ(CAL_EventCount(), 2);

    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(insertIsFree());
    // The press goes to the other window, so the count must stay at 2.
    pressInsert();
    EXPECT_EQ(CAL_EventCount(), 2);

    ASSERT_TRUE(activate(planner_));
    EXPECT_FALSE(insertIsFree());
    // Destroyed while active and still holding the keys, so closing has to release them too.
    DestroyWindow(planner_);
    EXPECT_TRUE(insertIsFree());
    DestroyWindow(other);
}

TEST_F(PlannerWindow, AdvancedRulesDialog) {
    ASSERT_NE(Open(), nullptr);
    ChooseRule("daily");
    Command(kCalApply);
    // Written into the event directly. A daily rule does not show months in the editor, so finding
    // "07" in the dialog proves that it reads the event.
    CAL_EventAt(1)->months = "07";
    CAL_View().dirty = 0;
    // The texts are typed and then cancelled, so they must reach neither the event nor the dirty
    // flag.
    g_rules = RulesScript{L"Mon,Tue", L"x", IDCANCEL, false, L""};
    // Started before the dialog, because the next call returns only after the dialog has closed.
    // The ticks arrive through the dialog's message loop.
    SetTimer(nullptr, 0, 20, &DriveRulesDialog);
    EXPECT_EQ(CAL_ShowAdvancedRules(planner_), 0);
    EXPECT_TRUE(g_rules.seen);
    EXPECT_EQ(g_rules.monthsShown, L"07");
    EXPECT_EQ(CAL_EventAt(1)->weekdays, "mon,tue,wed,thu,fri");
    EXPECT_EQ(CAL_EventAt(1)->exceptions, "");
    EXPECT_EQ(CAL_View().dirty, 0);

    CAL_View().dirty = 0;
    // 300 characters are more than the field keeps; the event must receive the first 256.
    g_rules = RulesScript{L"Mon,Tue", std::wstring(300, L'x'), IDOK, false, L""};
    SetTimer(nullptr, 0, 20, &DriveRulesDialog);
    Command(kCalRules);
    EXPECT_TRUE(g_rules.seen);
    // The event keeps the list as typed, capitals included, while the editor below shows it in
    // lower case.
    EXPECT_EQ(CAL_EventAt(1)->weekdays, "Mon,Tue");
    EXPECT_EQ(CAL_EventAt(1)->exceptions, std::string(256, 'x'));
    EXPECT_EQ(CAL_View().dirty, 1);
    EXPECT_EQ(Text(kCalWeekdays), "mon,tue");  // the editor normalises the typed list
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalDayMon + 1, BM_GETCHECK, 0, 0), BST_CHECKED);

    CAL_SelectEvent(0);
    Command(kCalDelete);
    Command(kCalDelete);
    ASSERT_EQ(CAL_EventCount(), 0);
    EXPECT_EQ(CAL_ShowAdvancedRules(planner_), 0);  // nothing selected: no dialog
}

TEST_F(PlannerWindow, ViewsMovesAndNavigation) {
    ASSERT_NE(Open(), nullptr);
    Command(kCalViewYearly);  // the monthly event is not shown: the selection is cleared
    EXPECT_EQ(SendDlgItemMessageW(planner_, kCalEventList, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(CAL_View().selected_event_id, "");
    EXPECT_EQ(Text(kCalListHeading), "Yearly Markers");
    // Two yearly events join the monthly one, and the monthly view then lists all three, which
    // gives the moves below room.
    Command(kCalNew);
    Command(kCalNew);
    Command(kCalViewMonthly);
    ASSERT_EQ(CAL_EventCount(), 3);
    // Selecting a row by message sends no notification, so LBN_SELCHANGE follows by hand.
    SendDlgItemMessageW(planner_, kCalEventList, LB_SETCURSEL, 0, 0);
    Command(kCalEventList, LBN_SELCHANGE);
    EXPECT_EQ(CAL_SelectedIndex(), 1);
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Selection updated | Row: 1/3 | modified"));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(planner_, kCalUp)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(planner_, kCalTop)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(planner_, kCalBottom)));
    // The button is disabled, but the command is sent to the planner directly, so the handler
    // itself has to refuse the move.
    Command(kCalUp);
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Cannot move event up | Row: 1/3 | modified"));
    const std::string first = CAL_EventAt(1)->id;
    Command(kCalBottom);
    EXPECT_EQ(CAL_EventAt(3)->id, first);
    EXPECT_TRUE(EndsWith(Text(kCalStatus), " | Moved event to bottom | Row: 3/3 | modified"));

    // A day clicked in the month calendar moves the selected event there.
    HWND calendar = GetDlgItem(planner_, kCalNavCalendar);
    SYSTEMTIME day{};
    day.wYear = 2026;
    day.wMonth = 3;
    day.wDay = 20;
    // The calendar is set first and the notification sent afterwards. The dates inside the
    // notification stay zero, so the day that reaches the event is the one shown by the control.
    SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&day));
    NMSELCHANGE change{};
    change.nmhdr.hwndFrom = calendar;
    change.nmhdr.idFrom = kCalNavCalendar;
    change.nmhdr.code = MCN_SELCHANGE;
    CAL_View().dirty = 0;
    SendMessageW(planner_, WM_NOTIFY, kCalNavCalendar, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(CAL_EventAt(3)->anchor_date, "2026-03-20");
    EXPECT_EQ(CAL_EventAt(3)->month_days, "20");
    EXPECT_EQ(CAL_View().dirty, 1);

    // A year chosen in the navigator keeps month and day, clamped.
    CAL_View().selected_date = "2024-02-29";
    // The date was changed behind the window's back, so the navigator must catch up before a year
    // is picked; month and day are taken from the current date.
    CAL_SyncNavigator(planner_);
    HWND year = GetDlgItem(planner_, kCalNavYear);
    SendMessageW(year, CB_SETCURSEL,
                 SendMessageW(year, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"2025")), 0);
    Command(kCalNavYear, CBN_SELCHANGE);
    // 2025 has no 29 February, so the day becomes the 28th.
    EXPECT_EQ(CAL_View().selected_date, "2025-02-28");
    EXPECT_EQ(Text(kCalDate), "2025-02-28");

    // "Today" comes from the fixed clock, not from the computer's.
    Command(kCalNavToday);
    EXPECT_EQ(CAL_View().selected_date, "2026-03-05");
}

TEST_F(PlannerWindow, LayoutAndScreenshot) {
    ASSERT_NE(Open(), nullptr);
    RECT frame{0, 0, 1100, 800};
    // Works out the outer size that gives a client area of 1100 by 800; the border and caption
    // depend on the window's styles.
    AdjustWindowRectEx(&frame, GetWindowLongW(planner_, GWL_STYLE), FALSE, GetWindowLongW(planner_, GWL_EXSTYLE));
    SetWindowPos(planner_, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_SHOWWINDOW);
    RECT client{};
    // The positions and pixels below hold for this client size only, so the test stops if the
    // system gave another.
    GetClientRect(planner_, &client);
    ASSERT_EQ(client.right, 1100);
    ASSERT_EQ(client.bottom, 800);
    const RECT titleRect = ClientRectOf(kCalTitleLabel);
    EXPECT_EQ(titleRect.right - titleRect.left, 604);
    const RECT list = ClientRectOf(kCalEventList);
    EXPECT_EQ(list.bottom - list.top, 184);
    const RECT overview = ClientRectOf(kCalOverview);
    EXPECT_EQ(overview.bottom - overview.top, 460);
    const RECT duplicate = ClientRectOf(kCalDuplicate);
    EXPECT_EQ(duplicate.left, 166);  // b = 146
    const RECT status = ClientRectOf(kCalStatus);
    EXPECT_EQ(status.top, 770);
    // The status line ends 12 pixels short of the client width of 1100.
    EXPECT_EQ(status.right, 1088);

    // One picture of the window as the screen shows it, kept for the eye; checked by colour at known places.
    SetForegroundWindow(planner_);
    RedrawWindow(planner_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The X server shows what was painted only after the thread has pumped its messages for a while.
    PumpFor(700);
    POINT origin{0, 0};
    ClientToScreen(planner_, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 1100;
    // A negative height stores the top row first, so the pixel at x, y is element y * 1100 + x.
    info.bmiHeader.biHeight = -800;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1100, 800, screen, origin.x, origin.y, SRCCOPY);
    // The bitmap is taken out of the memory context here, because a bitmap that is still selected
    // cannot be deleted later.
    SelectObject(memory, old);
    const auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 1100 + x] & 0xFFFFFF; };
    // The pixels hold red in bits 16 to 23, while a COLORREF holds it in the lowest byte, so the
    // colours are compared part by part. Each part may differ by up to 8.
    const auto closeTo = [](uint32_t bgr, COLORREF want) {
        const int r = static_cast<int>((bgr >> 16) & 0xFF) - GetRValue(want);
        const int g = static_cast<int>((bgr >> 8) & 0xFF) - GetGValue(want);
        const int b = static_cast<int>(bgr & 0xFF) - GetBValue(want);
        return std::abs(r) <= 8 && std::abs(g) <= 8 && std::abs(b) <= 8;
    };
    EXPECT_TRUE(closeTo(pixel(296, 300), GetSysColor(COLOR_BTNFACE)));  // gap between navigator and overview
    EXPECT_TRUE(closeTo(pixel(150, 540), GetSysColor(COLOR_WINDOW)));   // empty part of the event list
    EXPECT_TRUE(closeTo(pixel(1000, 371), GetSysColor(COLOR_WINDOW)));  // inside the empty tags field

    const std::wstring folder = testenv::TestBinDir() + L"\\..\\test-results\\screenshots";
    // CreateDirectoryW makes one level at a time, so the parent comes first. A folder that already
    // exists makes the call fail, which does no harm here.
    CreateDirectoryW((testenv::TestBinDir() + L"\\..\\test-results").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < 1100 * 800; ++i) {
        static_cast<uint32_t*>(bits)[i] |= 0xFF000000u;  // opaque, so viewers do not read the spare byte as alpha
    }
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // Pixels of 32 bits need no colour table, so they follow the two headers directly.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + 1100 * 800 * 4;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    // Written with its negative height, so the file keeps the same row order as the memory.
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
    bytes.append(static_cast<const char*>(bits), 1100 * 800 * 4);
    EXPECT_TRUE(testenv::WriteBytes(folder + L"\\calendar_planner.bmp", bytes));
    // Frees the pixel memory as well, so bits must not be used after this.
    DeleteObject(bitmap);
    DeleteDC(memory);
    // A context from GetDC is released, while the one from CreateCompatibleDC is deleted.
    ReleaseDC(nullptr, screen);
}
