// The tool list and its commands on a real list view: rows from the table, toggling, the essential mark, state
// colours, column widths, the selection commands, and the filled list on the screen in both themes.
#include "editor/editor_tools.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/editor_catalog.h"
#include "editor/editor_select.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "tests/editor/editor_test_util.h"

namespace {

class ToolList : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        EditorFolder::SetUp();
        OpenDialog();  // no file: the catalogue defaults fill the list
    }
    std::wstring Cell(int row, int column) {
        wchar_t text[600] = {};
        ListView_GetItemText(List(), row, column, text, 600);
        return text;
    }
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(List(), row, LVNI_SELECTED)) {
            names.push_back(Tool_Name(UI_ToolView_ItemToolIndex(List(), row)));
        }
        return names;
    }
    void Notify(UINT code, WORD key = 0) {
        NMLVKEYDOWN n{};
        n.hdr.hwndFrom = List();
        n.hdr.idFrom = kEdToolList;
        n.hdr.code = code;
        n.wVKey = key;
        SendMessageW(dialog_, WM_NOTIFY, kEdToolList, reinterpret_cast<LPARAM>(&n));
    }
};

TEST_F(ToolList, RowsFollowTheTableWithEveryColumn) {
    ASSERT_EQ(ListView_GetItemCount(List()), Tool_Count());
    const int row = RowOf("ClipboardTools::Read");
    ASSERT_EQ(row, 0);
    EXPECT_EQ(Cell(row, 0), L"Enabled");
    EXPECT_EQ(Cell(row, 1), L"ClipboardTools::Read");
    EXPECT_EQ(Cell(row, 2), L"ClipboardTools");
    EXPECT_EQ(Cell(row, 3), L"Yes");
    EXPECT_EQ(Cell(row, 4), L"Yes");
    EXPECT_EQ(Cell(row, 5), L"Read text from the Windows clipboard. (ESSENTIAL)");
    EXPECT_EQ(ListView_GetItemState(List(), 0, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(ListView_GetItemState(List(), row, LVIS_STATEIMAGEMASK) >> 12, 2u);
    wchar_t header[32] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = 32;
    ListView_GetColumn(List(), 5, &column);
    EXPECT_STREQ(header, L"Description");
    EXPECT_EQ(Cell(RowOf("apply_diff_edit"), 2), L"CoreTools");
    EXPECT_EQ(Tool_GroupOfName("::Odd"), "CoreTools");
    EXPECT_EQ(Tool_GroupOfName("FileTools::ReadFile"), "FileTools");
}

TEST_F(ToolList, TogglingAdvancesEachSelectedToolFromItsOwnState) {
    Tool_SetState(Tool_FindIndex("FileTools::ReadFile"), 2);
    Tool_SetState(Tool_FindIndex("ClipboardTools::Read"), 5);
    Tool_SetState(Tool_FindIndex("FileTools::WriteFile"), 0);
    SelectOnly({"FileTools::ReadFile", "ClipboardTools::Read", "FileTools::WriteFile"});
    Click(kEdToggle);
    EXPECT_EQ(StateOf("FileTools::ReadFile"), 0);
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 6);
    EXPECT_EQ(StateOf("FileTools::WriteFile"), 1);
    EXPECT_EQ(Cell(RowOf("ClipboardTools::Read"), 0), L"AskUser");
    EXPECT_EQ(Status().rfind(L"Editing: ", 0), 0u);
    Notify(NM_DBLCLK);
    Notify(LVN_ITEMACTIVATE);
    Notify(LVN_KEYDOWN, VK_SPACE);
    Notify(LVN_KEYDOWN, 'A');
    EXPECT_EQ(StateOf("FileTools::WriteFile"), 1) << "three steps from Enabled come round to Enabled";
    Tool_SetState(Tool_FindIndex("ClipboardTools::Read"), 4);
    Tool_SetState(Tool_FindIndex("FileTools::ReadFile"), 2);
    SelectOnly({"ClipboardTools::Read", "FileTools::ReadFile"});
    Click(kEdToggleEssential);
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 0);
    EXPECT_EQ(StateOf("FileTools::ReadFile"), 6);
    EXPECT_EQ(Cell(RowOf("FileTools::ReadFile"), 3), L"Yes");
    EXPECT_EQ(Status().rfind(L"Essential toggled: ", 0), 0u);
    SelectOnly({});
    UI_SetStatus(dialog_, L"kept");
    Click(kEdToggle);
    EXPECT_EQ(Status(), L"kept") << "nothing selected, nothing said";
}

TEST_F(ToolList, AllButtonsKeepEssentialMarksAndTheStatusLine) {
    UI_SetStatus(dialog_, L"kept");
    Click(kEdAll2);
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 6);
    EXPECT_EQ(Cell(RowOf("FileTools::ReadFile"), 0), L"AskUser");
    Click(kEdAll0);
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 4);
    EXPECT_EQ(Status(), L"kept");
}

TEST_F(ToolList, CustomDrawColoursRowsByState) {
    Tool_SetState(1, 0);
    Tool_SetState(2, 2);
    Tool_SetState(3, 1);
    struct Case {
        DWORD_PTR index;
        UINT itemState;
        COLORREF text, back;
    };
    const COLORREF untouched = RGB(1, 2, 3);
    const Case cases[] = {{1, 0, RGB(82, 82, 82), RGB(245, 245, 245)},
                          {2, 0, untouched, RGB(255, 250, 235)},
                          {3, 0, untouched, untouched},
                          {1, CDIS_SELECTED, untouched, untouched},
                          {99999, 0, untouched, untouched}};
    for (const Case& c : cases) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.lItemlParam = static_cast<LPARAM>(c.index);
        draw.nmcd.uItemState = c.itemState;
        draw.clrText = untouched;
        draw.clrTextBk = untouched;
        EXPECT_EQ(UI_ToolView_CustomDraw(&draw), CDRF_DODEFAULT);
        EXPECT_EQ(draw.clrText, c.text) << c.index;
        EXPECT_EQ(draw.clrTextBk, c.back) << c.index;
    }
    NMLVCUSTOMDRAW prepaint{};
    prepaint.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(UI_ToolView_CustomDraw(&prepaint), CDRF_NOTIFYITEMDRAW);
}

TEST_F(ToolList, ColumnsFitTheListButNeverBelow600) {
    SetWindowPos(List(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    UI_ToolView_FitColumns(dialog_);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 0), 60);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 1), 186);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 5), 600 - (96 + 42 + 186 + 120));
}

TEST_F(ToolList, PatternSelectionAndDeselection) {
    struct Case {
        int32_t action;
        const wchar_t* pattern;
        const char* selectedTool;  // selected afterwards
        const char* unselectedTool;
    };
    const Case cases[] = {
        {1, L"filetools::*", "FileTools::WriteFile", "DataTools::GetInfo"},
        {1, L"FileTools::Read*", "FileTools::ReadFile", "FileTools::WriteFile"},
        {1, L"*::Read*", "ClipboardTools::Read", "FileTools::WriteFile"},
        {1, L"  ", nullptr, "FileTools::ReadFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.pattern));
        SelectOnly({});
        UI_ToolView_ApplyPattern(dialog_, c.action, c.pattern);
        const std::vector<std::string> picked = SelectedNames();
        if (c.selectedTool != nullptr) {
            EXPECT_NE(std::find(picked.begin(), picked.end(), c.selectedTool), picked.end());
        } else {
            EXPECT_TRUE(picked.empty());
        }
        EXPECT_EQ(std::find(picked.begin(), picked.end(), c.unselectedTool), picked.end());
    }
    SelectOnly({"FileTools::ReadFile", "DataTools::GetInfo"});
    UI_ToolView_ApplyPattern(dialog_, 2, L"FileTools::*");
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"DataTools::GetInfo"});
    UI_ToolView_ApplyPattern(dialog_, 0, L"*");
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"DataTools::GetInfo"}) << "no action changes nothing";

    // the box starts with "*": SELECT at once selects every row; Cancel changes nothing
    UI_SetPrompts({nullptr, nullptr, [](HWND, std::wstring& pattern) -> int32_t {
                       EXPECT_EQ(pattern, L"*");
                       return 1;
                   }});
    Click(kEdPattern);
    EXPECT_EQ(static_cast<int>(SelectedNames().size()), ListView_GetItemCount(List()));
    UI_SetPrompts({nullptr, nullptr, [](HWND, std::wstring& pattern) -> int32_t {
                       pattern = L"x";
                       return 0;
                   }});
    Click(kEdPattern);
    EXPECT_EQ(static_cast<int>(SelectedNames().size()), ListView_GetItemCount(List()));
}

TEST_F(ToolList, ReverseRememberRestoreAndAdd) {
    SelectOnly({"FileTools::ReadFile", "DataTools::GetInfo"});
    Click(kEdReverse);
    EXPECT_EQ(static_cast<int>(SelectedNames().size()), ListView_GetItemCount(List()) - 2);
    Click(kEdReverse);
    EXPECT_EQ(SelectedNames().size(), 2u);
    Click(kEdRemember);
    EXPECT_EQ(Status(), L"Selection remembered.");
    EXPECT_TRUE(UI_IsRememberedTool("FileTools::ReadFile"));
    EXPECT_FALSE(UI_IsRememberedTool("filetools::readfile")) << "letter case counts";
    EXPECT_FALSE(UI_IsRememberedTool("FileTools::Read"));
    Click(kEdReload);  // the remembered tools are found again by name
    SelectOnly({"ClipboardTools::Read"});
    Click(kEdAdd);
    EXPECT_EQ(Status(), L"Remembered selection added.");
    EXPECT_EQ(SelectedNames().size(), 3u);
    Click(kEdRestore);
    EXPECT_EQ(Status(), L"Selection restored.");
    EXPECT_EQ(SelectedNames().size(), 2u);
    SelectOnly({});
    Click(kEdRemember);
    EXPECT_EQ(UI_RememberedSelection(), "");
    SelectOnly({"ClipboardTools::Read"});
    Click(kEdRestore);
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"ClipboardTools::Read"}) << "nothing remembered: kept";
    EXPECT_EQ(Status(), L"Selection restored.");
}

TEST_F(ToolList, PatternBoxButtons) {
    struct Case {
        int32_t button;
        int32_t action;
        const wchar_t* pattern;
    };
    for (const Case& c : {Case{6002, 1, L"Typed*"}, Case{6003, 2, L"Typed*"}, Case{6004, 0, L"*"}}) {
        UI_SetPrompts({});
        std::wstring pattern = L"*";
        PostMessageW(nullptr, WM_NULL, 0, 0);
        // the box is real: its buttons are pressed from a timer once it is up
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            HWND box = FindWindowW(L"CindrelPromptBox", L"Select by Pattern");
            SetDlgItemTextW(box, 6001, L"Typed*");
        });
        static int32_t s_button = 0;
        s_button = c.button;
        SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            HWND box = FindWindowW(L"CindrelPromptBox", L"Select by Pattern");
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(s_button, BN_CLICKED), 0);
        });
        EXPECT_EQ(UI_PatternBox(dialog_, pattern), c.action);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_TRUE(IsWindowEnabled(dialog_));
    }
}

// The list on the screen: Disabled rows grey, AskUser rows cream (standard theme) after a reload from a file.
TEST_F(ToolList, FilledListInBothThemes) {
    DestroyWindow(dialog_);
    WriteConfig(R"({"featureFlags":{"ClipboardTools::Read":"0","ClipboardTools::Write":"2"}})");
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        SCOPED_TRACE(HTP_WideToUtf8(theme));
        INT_ApplyThemeFromText(theme);
        OpenDialog();
        SetForegroundWindow(dialog_);
        const testenv::ClientShot shot = testenv::CaptureClient(dialog_);
        ASSERT_GT(shot.width, 800);
        EXPECT_TRUE(shot.Save(*theme ? L"editor_tools_lcars.bmp" : L"editor_tools_standard.bmp"));
        // a Disabled row of the catalogue and the stored AskUser row, both away from the selected first row
        const struct {
            const char* tool;
            COLORREF standard, dark;
        } rows[] = {{"CloudTools::GenerateImage", RGB(245, 245, 245), RGB(16, 16, 16)},
                    {"ClipboardTools::Write", RGB(255, 250, 235), RGB(48, 40, 16)}};
        for (const auto& r : rows) {
            RECT cell{};
            ListView_GetItemRect(List(), RowOf(r.tool), &cell, LVIR_BOUNDS);
            POINT at{cell.right - 20, (cell.top + cell.bottom) / 2};
            MapWindowPoints(List(), dialog_, &at, 1);
            EXPECT_TRUE(shot.Near(at.x, at.y, *theme ? r.dark : r.standard)) << r.tool;
        }
        DestroyWindow(dialog_);
    }
    INT_ApplyThemeFromText(L"");
}

}  // namespace
