// The editor's main dialog on the screen, driven by messages from the test's own thread: its window and controls,
// the layout at several client sizes, the status line and caption, the busy guard, closing, and a screenshot in
// each theme checked by sampled colours.
#include "editor/editor_dialog.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/theme.h"
#include "support/window_shot.h"

namespace {

class EditorDialog : public testing::Test {
  protected:
    void SetUp() override {
        UI_SetCurrentConfigPath(L"");
        dialog_ = UI_CreateMainDialog(GetModuleHandleW(nullptr));
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        UI_SetReloadRunning(false);
        UI_SetSaveRunning(false);
        if (IsWindow(dialog_)) {
            DestroyWindow(dialog_);
        }
        INT_ApplyThemeFromText(L"");
    }

    std::wstring Text(HWND window) {
        wchar_t text[1024] = {};
        GetWindowTextW(window, text, 1024);
        return text;
    }
    std::wstring Text(int32_t id) { return Text(GetDlgItem(dialog_, id)); }
    void Click(int32_t id) {
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    }
    void SetClientSize(int width, int height) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, GetWindowLongW(dialog_, GWL_STYLE), FALSE, GetWindowLongW(dialog_, GWL_EXSTYLE));
        SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT Place(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog_, id), &r);
        MapWindowPoints(HWND_DESKTOP, dialog_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(EditorDialog, WindowIsAFixedSizeUnicodeDialogCentredOnTheScreen) {
    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_TRUE(IsWindowUnicode(dialog_));
    EXPECT_EQ(GetParent(dialog_), nullptr);
    const LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    EXPECT_EQ(style & 0x00CA0000, 0x00CA0000);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    RECT outer{};
    GetWindowRect(dialog_, &outer);
    EXPECT_EQ(outer.right - outer.left, 900);
    EXPECT_EQ(outer.bottom - outer.top, 760);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 900) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 760) / 2);
    EXPECT_EQ(Text(dialog_), L"Cindrel v1.1.36 - mcp_config.json");
}

TEST_F(EditorDialog, EveryControlWithItsClassTextAndState) {
    struct Case {
        int32_t id;
        const wchar_t* cls;
        const wchar_t* text;
        bool enabled;  // commands whose work is not part of this build stay disabled
    };
    const Case cases[] = {
        {kEdLogLevel, L"ComboBox", L"", true},
        {kEdPort, L"Edit", L"", true},
        {kEdSession, L"Edit", L"", true},
        {kEdIqTimeout, L"Edit", L"", true},
        {kEdIqMax, L"Edit", L"", true},
        {kEdRegMode, L"ComboBox", L"", true},
        {kEdLocalOnly, L"Button", L"Local only", true},
        {kEdCategories, L"Edit", L"", true},
        {kEdProfileLabel, L"Static", L"Profil:", true},
        {kEdProfile, L"ComboBox", L"", true},
        {kEdProfileSave, L"Button", L"Profil speichern...", true},
        {kEdCloudApis, L"Button", L"Cloud APIs...", true},
        {kEdSftpProfiles, L"Button", L"SFTP Profiles...", true},
        {kEdToolList, L"SysListView32", L"", true},
        {kEdToggle, L"Button", L"Toggle", true},
        {kEdToggleEssential, L"Button", L"Toggle Ess", true},
        {kEdAll0, L"Button", L"All 0", true},
        {kEdAll1, L"Button", L"All 1", true},
        {kEdAll2, L"Button", L"All 2", true},
        {kEdOpen, L"Button", L"Open...", true},
        {kEdSaveAs, L"Button", L"Save As...", true},
        {kEdReverse, L"Button", L"Reverse", true},
        {kEdPattern, L"Button", L"Pattern...", true},
        {kEdRemember, L"Button", L"Remember", true},
        {kEdRestore, L"Button", L"Restore", true},
        {kEdAdd, L"Button", L"Add", true},
        {kEdReset, L"Button", L"Reset", true},
        {kEdReload, L"Button", L"Reload", true},
        {kEdSave, L"Button", L"SAVE", true},
        {kEdClose, L"Button", L"Close", true},
        {kEdStatus, L"Static", L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        HWND control = GetDlgItem(dialog_, c.id);
        ASSERT_NE(control, nullptr);
        wchar_t cls[64] = {};
        GetClassNameW(control, cls, 64);
        EXPECT_EQ(_wcsicmp(cls, c.cls), 0) << cls;
        EXPECT_EQ(Text(control), c.text);
        EXPECT_EQ(IsWindowEnabled(control) != 0, c.enabled);
        EXPECT_TRUE(IsWindowUnicode(control));
    }
    const LONG comboStyle = GetWindowLongW(GetDlgItem(dialog_, kEdLogLevel), GWL_STYLE);
    EXPECT_EQ(comboStyle & 3, CBS_DROPDOWNLIST);
    const LONG listStyle = GetWindowLongW(GetDlgItem(dialog_, kEdToolList), GWL_STYLE);
    EXPECT_EQ(listStyle & (LVS_TYPEMASK | LVS_SHOWSELALWAYS), LVS_REPORT | LVS_SHOWSELALWAYS);
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog_, kEdToolList), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog_, kEdLocalOnly), GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);

    // Text typed in other scripts survives in the fields.
    const std::wstring typed = L"FileTools=2, \u00e4\u00f6\u00fc, \u0416\u0443\u043a, \u6f22\u5b57";
    SetDlgItemTextW(dialog_, kEdCategories, typed.c_str());
    EXPECT_EQ(Text(kEdCategories), typed);
}

TEST_F(EditorDialog, TooltipsForEveryWorkingControl) {
    HWND tips = UI_TooltipWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 29);
    wchar_t text[256] = {};
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = dialog_;
    info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog_, kEdPort));
    info.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, L"TCP port for MCP server (default: 5555)");
}

TEST_F(EditorDialog, LayoutFollowsTheClientSize) {
    struct Expect {
        int32_t id;
        int x, y, w, h;  // -1: not checked
    };
    struct Case {
        int width, height;
        std::vector<Expect> places;
    };
    const Case cases[] = {
        {1000,
         700,
         {{kEdRegMode, 580, 26, 180, -1},
          {kEdLocalOnly, 780, 28, 90, 18},
          {kEdCategories, 10, 74, 860, 22},
          {kEdProfile, 70, 96, 260, -1},
          {kEdProfileSave, 480, 96, 110, 24},
          {kEdCloudApis, 600, 96, -1, -1},
          {kEdSftpProfiles, 730, 96, 120, 24},
          {kEdToolList, 10, 142, 860, 484},
          {kEdToggle, 878, 142, 112, 24},
          {kEdAll2, 878, 262, 112, 24},
          {kEdOpen, 878, 304, 112, 24},
          {kEdSaveAs, 878, 334, 112, 24},
          {kEdReverse, 878, 376, 112, 24},
          {kEdAdd, 878, 496, 112, 24},
          {kEdReset, 878, 546, 112, 24},
          {kEdReload, 878, 576, 112, 24},
          {kEdSave, 878, 606, 112, 28},
          {kEdClose, 878, 636, 112, 24},
          {kEdStatus, 10, 636, 980, 54}}},
        // A narrow window: the minimum column and list sizes hold.
        {400,
         300,
         {{kEdRegMode, 580, 26, 95, -1},
          {kEdProfile, 70, 96, 150, -1},
          {kEdToolList, 10, 142, 260, 120},
          {kEdToggle, 278, 142, 112, 24},
          {kEdStatus, 10, 236, 380, 54}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SetClientSize(c.width, c.height);
        RECT client{};
        GetClientRect(dialog_, &client);
        ASSERT_EQ(client.right, c.width);
        ASSERT_EQ(client.bottom, c.height);
        for (const Expect& e : c.places) {
            SCOPED_TRACE(testing::Message() << "control " << e.id);
            const RECT r = Place(e.id);
            EXPECT_EQ(r.left, e.x);
            EXPECT_EQ(r.top, e.y);
            if (e.w >= 0) {
                EXPECT_EQ(r.right - r.left, e.w);
            }
            if (e.h >= 0) {
                EXPECT_EQ(r.bottom - r.top, e.h);
            }
        }
    }
    // Below 300 x 200 (a minimised window) the previous layout stays; restoring lays out again.
    const RECT before = Place(kEdStatus);
    SetClientSize(250, 150);
    const RECT kept = Place(kEdStatus);
    EXPECT_EQ(kept.top, before.top);
    EXPECT_EQ(kept.right, before.right);
    SetClientSize(1000, 700);
    EXPECT_EQ(Place(kEdStatus).top, 636);
}

TEST_F(EditorDialog, StatusLineAndCaption) {
    UI_SetStatus(dialog_, L"Geladen: \u00fcber \u0416 \u6f22\r\nsecond line");
    EXPECT_EQ(Text(kEdStatus), L"Geladen: \u00fcber \u0416 \u6f22\r\nsecond line");
    // Without a dialog every operation does nothing.
    UI_SetStatus(nullptr, L"ignored");
    UI_SetBusy(nullptr, true);
    UI_LayoutControls(nullptr);
    UI_UpdateCaption(nullptr);
    UI_AddTooltip(nullptr, kEdPort, L"ignored");
    UI_AddTooltip(dialog_, 0, L"ignored");
    EXPECT_EQ(SendMessageW(UI_TooltipWindow(), TTM_GETTOOLCOUNT, 0, 0), 29);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, kEdClose)));
    EXPECT_EQ(Text(kEdStatus), L"Geladen: \u00fcber \u0416 \u6f22\r\nsecond line");

    UI_SetCurrentConfigPath(L"C:\\Work\\Other Folder\\mine.json");
    UI_UpdateCaption(dialog_);
    EXPECT_EQ(Text(dialog_), L"Cindrel v1.1.36 - mine.json");
    EXPECT_EQ(CFG_ConfigPath(), L"C:\\Work\\Other Folder\\mine.json");

    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    const Case cases[] = {{L"C:\\a\\b.json", L"b.json"}, {L"b.json", L"b.json"}, {L"C:\\a\\", L""}, {L"", L""}};
    for (const Case& c : cases) {
        EXPECT_EQ(UI_FileNameOfPath(c.path), c.name) << c.path;
    }
}

TEST_F(EditorDialog, BusyStateDisablesTheWorkingControlsAndIgnoresCommands) {
    testenv::PumpMessagesFor(100);  // the first load, which sets and clears the busy state itself
    UI_SetBusy(dialog_, true);
    for (int32_t id : {kEdToolList, kEdClose, kEdProfile, kEdLocalOnly, kEdLogLevel, kEdPort, kEdCategories}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, id))) << id;
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, kEdRegMode))) << "the mode box is not switched";
    UI_SetBusy(dialog_, false);
    for (int32_t id : {kEdToolList, kEdClose, kEdProfile, kEdPort}) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, id))) << id;
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, kEdCloudApis)));

    for (int running = 0; running < 2; ++running) {
        UI_SetReloadRunning(running == 0);
        UI_SetSaveRunning(running == 1);
        Click(kEdClose);
        EXPECT_TRUE(IsWindow(dialog_)) << "Close is ignored while a reload or save runs";
    }
    UI_SetReloadRunning(false);
    UI_SetSaveRunning(false);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(kEdClose, BN_SETFOCUS), 0);
    EXPECT_TRUE(IsWindow(dialog_)) << "only BN_CLICKED acts";
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(dialog_)) << "Escape does not end the dialog";
    Click(kEdClose);
    EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(EditorDialog, CloseBoxEndsTheModalLoop) {
    PostMessageW(dialog_, WM_CLOSE, 0, 0);
    UI_RunModal(dialog_);  // returns only once the window is gone
    EXPECT_FALSE(IsWindow(dialog_));
}

// The standard theme paints the system button face; the dark theme paints black with dark fields and list.
TEST_F(EditorDialog, ScreenshotsInBothThemes) {
    DestroyWindow(dialog_);
    struct Case {
        const wchar_t* arguments;
        const wchar_t* file;
        COLORREF background, field, list;
    };
    const Case cases[] = {
        {L"", L"editor_main_standard.bmp", GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW),
         GetSysColor(COLOR_WINDOW)},
        {L"--lcars", L"editor_main_lcars.bmp", RGB(0, 0, 0), RGB(24, 24, 24), RGB(16, 16, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        INT_ApplyThemeFromText(c.arguments);
        dialog_ = UI_CreateMainDialog(GetModuleHandleW(nullptr));
        ASSERT_NE(dialog_, nullptr);
        testenv::PumpMessagesFor(200);  // the first load fills the list; the picture wants it empty
        ListView_DeleteAllItems(GetDlgItem(dialog_, kEdToolList));
        UI_SetStatus(dialog_, L"Status: ready");
        SetForegroundWindow(dialog_);
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const testenv::ClientShot shot = testenv::CaptureClient(dialog_);
        ASSERT_GT(shot.width, 800);
        EXPECT_TRUE(shot.Save(c.file));
        const RECT port = Place(kEdPort);
        const RECT list = Place(kEdToolList);
        const RECT save = Place(kEdSave);
        EXPECT_TRUE(shot.Near(4, 4, c.background)) << "window corner";
        EXPECT_TRUE(shot.Near(list.right + 3, list.bottom - 5, c.background)) << "gap beside the list";
        EXPECT_TRUE(shot.Near(port.right - 5, port.bottom - 5, c.field)) << "inside the port field";
        EXPECT_TRUE(shot.Near(list.right - 30, list.bottom - 30, c.list)) << "inside the empty list";
        EXPECT_TRUE(shot.Near(save.left + 4, save.top + 4, GetSysColor(COLOR_BTNFACE), 12)) << "the SAVE button";
        DestroyWindow(dialog_);
    }
}
