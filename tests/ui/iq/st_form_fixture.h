// A hidden IQTools page with the controls the timer form, its run and save requests and the stored-timer
// commands read and write, on a fresh memory store (and so a fresh timer store). The form starts valid for a
// run: LM Studio, Direct LM on, IQ Flow "auto", a name and a prompt. Message boxes are recorded, not shown.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "core/plain_text.h"
#include "st_fixture.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"

namespace stfix {

// One message box the page asked for, with both texts turned into UTF-8 so tests can compare them
// with plain literals. RecordBox appends an entry for each call, FormTest::SetUp empties the list,
// and LastBox reads the newest text.
struct ShownBox {
    std::string text, caption;
    UINT style;
};

// A local static in an inline function gives one list for the whole test program, whichever source
// file calls it. It outlives each test, so SetUp has to clear it.
inline std::vector<ShownBox>& ShownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

// The button every recorded box reports as pressed. A test assigns another value through the
// reference to take the other branch of a question, and SetUp puts IDOK back for the next test.
inline int& BoxAnswer() {
    static int answer = IDOK;
    return answer;
}

// Returns at once instead of waiting for a click, so a command that asks the user runs through in
// one call. The owner window is ignored.
inline int RecordBox(HWND, const std::wstring& text, const std::wstring& caption, UINT style) {
    ShownBoxes().push_back({plain::Utf8(text), plain::Utf8(caption), style});
    return BoxAnswer();
}

class FormTest : public MemoryTest {
  protected:
    // The memory store comes first and the field values last, because Select and Set need controls
    // that already exist.
    void SetUp() override {
        MemoryTest::SetUp();
        // The list view class must be registered before list_ is created below, or CreateWindowExW
        // finds no such class and returns null.
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        ShownBoxes().clear();
        BoxAnswer() = IDOK;
        INT_ST_SetMessageBox(&RecordBox);
        // There is no WS_VISIBLE here, so the form stays off the screen, and nothing on it counts
        // as visible to IsWindowVisible.
        form_ = CreateWindowExW(0, L"STATIC", L"form", WS_POPUP, 0, 0, 900, 700, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        for (int id : {IDC_ST_PROVIDER, IDC_ST_MODEL, IDC_ST_MODEL2, IDC_ST_STT_MODEL, IDC_ST_VISION_PROVIDER,
                       IDC_ST_VISION_MODEL, IDC_ST_IQGUARD, IDC_ST_IQFLOW, 2163, 2169, 2170, 2171}) {
            Add(L"COMBOBOX", id, CBS_DROPDOWNLIST);
        }
        // The schedule box alone gets its items here, so that Schedule can pick a type by its
        // text.
        Add(L"COMBOBOX", IDC_ST_SCHEDULE, CBS_DROPDOWNLIST);
        for (const char* type : {"once", "interval", "daily", "weekly", "hourly_window"}) {
            INT_ST_AddComboItem(form_, IDC_ST_SCHEDULE, type);
        }
        for (int id : {IDC_ST_DIRECT_LM, IDC_ST_USE_TOOLS, IDC_ST_VISION_OPENAI, 2206, 2131, 2133, 2132, 2135, 2136,
                       2137, 2134, 2199, 2120, 2121, 2122, 2123, 2124, 2125, 2126}) {
            Add(L"BUTTON", id, BS_AUTOCHECKBOX);
        }
        for (int id : {IDC_ST_TIMER_NAME,
                       IDC_ST_PROMPT,
                       IDC_ST_SOFT_TIMEOUT,
                       2160,
                       2161,
                       2168,
                       2162,
                       2164,
                       2165,
                       2166,
                       2167,
                       IDC_ST_RUN_AT,
                       IDC_ST_EVERY_MINUTES,
                       IDC_ST_DAILY_TIME,
                       IDC_ST_HOUR_START,
                       IDC_ST_HOUR_END,
                       IDC_ST_STATUS,
                       IDC_ST_FOLLOWEDIT,
                       IDC_ST_RESULT,
                       IDC_ST_ENABLED,
                       IDC_ST_PERSIST,
                       2211,
                       2212,
                       2213,
                       2331}) {
            Add(L"EDIT", id, ES_AUTOHSCROLL);
        }
        for (int id : {IDC_ST_SAVE, IDC_ST_TESTNOW, IDC_ST_SENDFOLLOW, IDC_ST_TIMER_REFRESH, IDC_ST_TIMER_LOAD,
                       IDC_ST_TIMER_TOGGLE, IDC_ST_TIMER_DELETE, IDC_ST_TIMER_DELETE_ALL, IDC_ST_TRANSCRIBE}) {
            Add(L"BUTTON", id, BS_PUSHBUTTON);
        }
        // For a child window the menu argument carries the control id, which is what GetDlgItem
        // searches for later.
        list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 880, 300, form_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ST_TIMERLIST)),
                                GetModuleHandleW(nullptr), nullptr);
        Select(IDC_ST_PROVIDER, "LM-Studio");
        Select(IDC_ST_IQFLOW, "auto");
        INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 1);
        // Values that pass the option checks once their tool is ticked: for example 2162 takes 3
        // to 8 and gets 5, and 2166 takes 2 to 6 and gets 3.
        const std::pair<int, const char*> numbers[] = {{2160, "8"}, {2161, "2"}, {2168, "8"}, {2162, "5"},
                                                       {2164, "3"}, {2165, "1"}, {2166, "3"}, {2167, "3"}};
        for (const auto& n : numbers) {
            Set(n.first, n.second);
        }
        Select(2163, "synthesize");
        Select(2169, "all");
        Select(2170, "sequential");
        Select(2171, "both");
        Set(IDC_ST_TIMER_NAME, "morning");
        Set(IDC_ST_PROMPT, "Summarise the news");
    }
    void TearDown() override {
        INT_ST_SetMessageBox(nullptr);
        // Destroying the form destroys its child windows too, so list_ and the controls need no
        // clean-up of their own. The base class goes last because it frees the store and removes
        // the scratch folder.
        DestroyWindow(form_);
        MemoryTest::TearDown();
    }
    // The height of 300 matters for combo boxes, where it includes the drop-down list. The id is
    // widened to pointer size before the cast to a handle.
    void Add(const wchar_t* cls, int id, DWORD style) {
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 200, 300, form_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    void Select(int id, const std::string& text) { INT_ST_SelectComboText(form_, id, text); }
    void Set(int id, const std::string& text) { INT_ST_SetCtlText(form_, id, text); }
    std::string Text(int id) const { return INT_ST_GetCtlText(form_, id); }
    // An id with no control on the form reads as disabled, because GetDlgItem then gives null.
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(form_, id)) != FALSE; }
    // Reads the control's own style bit. IsWindowVisible would also ask the parent, which is
    // hidden, and so would be false for every control.
    bool Visible(int id) const { return (GetWindowLongPtrW(GetDlgItem(form_, id), GWL_STYLE) & WS_VISIBLE) != 0; }
    void Schedule(const std::string& type) { INT_ST_SetScheduleType(form_, type); }
    // Gives an empty string when no box was shown, so a test can compare without checking the list
    // first.
    std::string LastBox() const { return ShownBoxes().empty() ? std::string() : ShownBoxes().back().text; }
    HWND form_ = nullptr;
    HWND list_ = nullptr;
};

}  // namespace stfix
