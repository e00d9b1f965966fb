// Settings Hub controls on a small real page under Xvfb: which buttons the hub draws itself, check states kept by
// the subclass, focus, Tab and scrolling keys handed to the page, the tooltips, and the painted colours of the
// owner-drawn buttons in both themes.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_controls.h"

namespace {

// A page of the hub as far as its controls need it: it takes the hub's share of their messages and records what
// the controls hand it.
class Page {
  public:
    Page() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SettingsControlsTestPage";
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        RegisterClassW(&wc);  // fails harmlessly once the class exists
        window_ = CreateWindowExW(0, wc.lpszClassName, L"page", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 480,
                                  300, nullptr, nullptr, wc.hInstance, nullptr);
        focusIds_.clear();
        forwarded_.clear();
        clicks_ = 0;
    }
    ~Page() {
        if (IsWindow(window_)) {
            DestroyWindow(window_);
        }
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    HWND hwnd() const { return window_; }
    HWND Add(const char* cls,
             int32_t id,
             DWORD style,
             const char* caption = "",
             int32_t x = 10,
             int32_t y = 10,
             int32_t w = 120,
             int32_t h = 26) const {
        SettingsHub_CreateControl(window_, cls, caption, WS_CHILD | WS_VISIBLE | style, x, y, w, h, id);
        return GetDlgItem(window_, id);
    }
    void Destroy() { DestroyWindow(window_); }

    static inline std::vector<WPARAM> focusIds_;
    static inline std::vector<UINT> forwarded_;  // WM_KEYDOWN keys, or WM_MOUSEWHEEL itself
    static inline int clicks_ = 0;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
            ++clicks_;
        }
        LRESULT result = 0;
        if (SettingsHub_HostControlMessage(msg, wp, lp, result)) {
            return result;
        }
        switch (msg) {
            case kSettingsHubFocusMessage:
                focusIds_.push_back(wp);
                return 0;
            case WM_KEYDOWN:
                forwarded_.push_back(static_cast<UINT>(wp));
                return 0;
            case WM_MOUSEWHEEL:
                forwarded_.push_back(WM_MOUSEWHEEL);
                return 0;
            case WM_ERASEBKGND: {
                RECT r{};
                GetClientRect(hwnd, &r);
                const HBRUSH brush = CreateSolidBrush(INT_Theme_WindowBackColor());
                FillRect(reinterpret_cast<HDC>(wp), &r, brush);
                DeleteObject(brush);
                return 1;
            }
            default:
                return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }
    HWND window_ = nullptr;
};

LONG_PTR ProcOf(HWND control) {
    return GetWindowLongPtrW(control, GWLP_WNDPROC);
}

class SettingsControls : public testing::Test {
  protected:
    void SetUp() override { KT_Settings() = KT_ConsoleSettings(); }
    void TearDown() override { INT_ApplyThemeFromText(L""); }
    Page page_;
};

}  // namespace

// Push buttons and automatic check boxes become owner-drawn; every other button kind keeps the system's drawing.
TEST_F(SettingsControls, OwnerDrawnKindsAndSubclassing) {
    struct Case {
        DWORD kind;
        DWORD drawnKind;
        bool hubCheckbox;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, BS_OWNERDRAW, false},    {BS_DEFPUSHBUTTON, BS_OWNERDRAW, false},
        {BS_AUTOCHECKBOX, BS_OWNERDRAW, true},   {BS_CHECKBOX, BS_CHECKBOX, false},
        {BS_RADIOBUTTON, BS_RADIOBUTTON, false}, {BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON, false},
        {BS_AUTO3STATE, BS_AUTO3STATE, false},
    };
    int32_t id = 7100;
    for (const Case& c : cases) {
        const HWND button = page_.Add("button", ++id, c.kind | WS_TABSTOP);  // the class name in any case
        ASSERT_NE(button, nullptr) << c.kind;
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(button, GWL_STYLE)) & 0xF, c.drawnKind) << c.kind;
        EXPECT_NE(GetWindowLongW(button, GWL_STYLE) & WS_TABSTOP, 0) << c.kind;  // the rest of the style stays
        EXPECT_EQ(SettingsHub_IsHubCheckbox(button), c.hubCheckbox) << c.kind;
        EXPECT_EQ(ProcOf(button), reinterpret_cast<LONG_PTR>(&SettingsHub_ControlProc)) << c.kind;
    }

    // A drop-down combo's own edit field is subclassed too; subclassing twice keeps the first previous procedure.
    const HWND combo = page_.Add("ComboBox", 7200, CBS_DROPDOWN, "", 10, 40, 160, 120);
    const HWND field = GetWindow(combo, GW_CHILD);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ProcOf(field), reinterpret_cast<LONG_PTR>(&SettingsHub_ControlProc));
    const HANDLE previous = GetPropW(combo, L"SettingsHubOldProc");
    ASSERT_NE(previous, nullptr);
    SettingsHub_SubclassControl(combo);
    EXPECT_EQ(GetPropW(combo, L"SettingsHubOldProc"), previous);
    SettingsHub_SubclassControl(nullptr);

    // Captions keep every script.
    const HWND label = page_.Add("STATIC", 7201, 0,
                                 "Pr\xC3\xBC"
                                 "fung \xE6\x97\xA5\xE6\x9C\xAC \xD0\x94",
                                 10, 80);
    wchar_t caption[64] = {};
    GetWindowTextW(label, caption, 64);
    EXPECT_STREQ(caption, L"Pr\u00fcfung \u65e5\u672c \u0414");

    // A class that does not exist creates nothing and leaves no trace.
    page_.Add("NoSuchClassHere", 7202, 0);
    EXPECT_EQ(GetDlgItem(page_.hwnd(), 7202), nullptr);
}

TEST_F(SettingsControls, CheckboxStateIsTheHubsOwn) {
    const HWND box = page_.Add("BUTTON", 5507, BS_AUTOCHECKBOX, "Use second model");
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    SendMessageW(box, BM_CLICK, 0, 0);  // the user's click reaches the page, which toggles the box
    EXPECT_EQ(Page::clicks_, 1);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(KT_GetCheck(page_.hwnd(), 5507));
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // The program's own write sets the state without a click, so nothing takes it for the user's edit.
    KT_SetCheck(page_.hwnd(), 5507, 1);
    EXPECT_EQ(Page::clicks_, 2);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);

    // A radio button keeps the system's check state and is not toggled by the page.
    const HWND radio = page_.Add("BUTTON", 7300, BS_RADIOBUTTON, "Radio", 10, 60);
    SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(GetPropW(radio, L"SettingsHubCheckState"), nullptr);
    EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(page_.hwnd(), WM_COMMAND, MAKEWPARAM(7300, BN_CLICKED), reinterpret_cast<LPARAM>(radio));
    EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Page::clicks_, 3);
}

namespace {

// A procedure set over the hub's subclass that looks at the properties once the hub's procedure has seen the
// control's last message.
int g_propsLeft = -1;
LRESULT CALLBACK SpyAfterHub(HWND control, UINT msg, WPARAM wp, LPARAM lp) {
    const LRESULT result = CallWindowProcW(&SettingsHub_ControlProc, control, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        g_propsLeft = 0;
        for (const wchar_t* name : {L"SettingsHubOldProc", L"SettingsHubCheckbox", L"SettingsHubCheckState"}) {
            g_propsLeft += GetPropW(control, name) != nullptr ? 1 : 0;
        }
    }
    return result;
}

}  // namespace

TEST_F(SettingsControls, PropertiesEndWithTheControl) {
    const HWND box = page_.Add("BUTTON", 7650, BS_AUTOCHECKBOX, "Liquidity limits");
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);  // a state to remove too
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyAfterHub));
    DestroyWindow(box);
    EXPECT_EQ(g_propsLeft, 0);
}

TEST_F(SettingsControls, FocusNamesTheControlOrItsCombo) {
    const HWND edit = page_.Add("EDIT", 5903, WS_TABSTOP);
    const HWND combo = page_.Add("COMBOBOX", 5901, CBS_DROPDOWN | WS_TABSTOP, "", 10, 50, 160, 120);
    SetForegroundWindow(page_.hwnd());
    SetFocus(edit);
    SetFocus(GetWindow(combo, GW_CHILD));
    testenv::PumpMessagesFor(100);
    EXPECT_EQ(Page::focusIds_, (std::vector<WPARAM>{5903, 5901}));
}

TEST_F(SettingsControls, TabSkipsHiddenAndDisabledStopsAndWraps) {
    const HWND first = page_.Add("EDIT", 1, WS_TABSTOP);
    const HWND hidden = page_.Add("EDIT", 2, WS_TABSTOP);
    ShowWindow(hidden, SW_HIDE);
    page_.Add("STATIC", 3, 0, "no tab stop");
    page_.Add("EDIT", 4, WS_TABSTOP | WS_DISABLED);
    const HWND last = page_.Add("EDIT", 5, WS_TABSTOP);

    struct Case {
        HWND from;
        bool backwards;
        HWND to;
    };
    const Case cases[] = {{first, false, last}, {last, false, first}, {first, true, last}, {last, true, first}};
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsHub_NextTabStop(page_.hwnd(), c.from, c.backwards), c.to) << c.backwards;
    }

    // Through the keys themselves: Tab forwards, Shift+Tab backwards, the page never sees the Tab.
    SetForegroundWindow(page_.hwnd());
    SetFocus(last);
    SendMessageW(last, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), first);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(first, WM_KEYDOWN, VK_TAB, 0);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), last);
    EXPECT_TRUE(Page::forwarded_.empty());

    // With every other stop hidden or disabled the focus stays where it is.
    EnableWindow(first, FALSE);
    EXPECT_EQ(SettingsHub_NextTabStop(page_.hwnd(), last, false), nullptr);
    SendMessageW(last, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), last);
}

TEST_F(SettingsControls, ScrollKeysReachThePageNotTheCaret) {
    const HWND edit = page_.Add("EDIT", 5906, ES_AUTOHSCROLL | WS_TABSTOP, "some words");
    const HWND combo = page_.Add("COMBOBOX", 5902, CBS_DROPDOWN, "", 10, 50, 160, 120);
    SendMessageW(edit, EM_SETSEL, 3, 3);
    for (const WPARAM key : {VK_HOME, VK_END, VK_PRIOR, VK_NEXT}) {
        SendMessageW(edit, WM_KEYDOWN, key, 0);
    }
    SendMessageW(GetWindow(combo, GW_CHILD), WM_KEYDOWN, VK_END, 0);  // from the combo's edit field too
    SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(Page::forwarded_, (std::vector<UINT>{VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_END, WM_MOUSEWHEEL}));
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);

    SendMessageW(edit, WM_KEYDOWN, VK_RIGHT, 0);  // other keys still work in the field
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 4u);
}

TEST_F(SettingsControls, TooltipsOncePerExistingControlAndGoneWithTheHub) {
    for (const int32_t id : {7601, 7604, 7630, 5440, 5441, 2329}) {  // 5442 and the rest are absent
        page_.Add("BUTTON", id, BS_PUSHBUTTON, "x");
    }
    SettingsHub_AddTooltip(page_.hwnd(), 7630, L"before the window");  // no tooltip window yet: nothing
    ASSERT_EQ(SettingsHub_Tooltip, nullptr);
    SettingsHub_InitTooltips(page_.hwnd());
    const HWND tooltip = SettingsHub_Tooltip;
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(GetWindow(tooltip, GW_OWNER), page_.hwnd());
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 380);

    SettingsHub_InitTooltips(page_.hwnd());
    SettingsHub_AddTooltip(page_.hwnd(), 5442, L"missing control");
    EXPECT_EQ(SettingsHub_Tooltip, tooltip);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 6);

    wchar_t text[256] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = page_.hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(page_.hwnd(), 5441));
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, L"Replace the staged IQ pipeline with this preset. It does not start IQ execution.");

    page_.Destroy();
    EXPECT_EQ(SettingsHub_Tooltip, nullptr);
    EXPECT_FALSE(IsWindow(tooltip));
}

// The hub's buttons look the same whatever the theme paints around them.
TEST_F(SettingsControls, OwnerDrawnColoursInBothThemes) {
    KT_EnsureThemeBrushes();
    page_.Add("BUTTON", 7630, BS_PUSHBUTTON, "Apply", 20, 20, 120, 32);
    page_.Add("BUTTON", 7632, BS_PUSHBUTTON | WS_DISABLED, "Cancel", 160, 20, 120, 32);
    const HWND checked = page_.Add("BUTTON", 7648, BS_AUTOCHECKBOX, "Realistic market", 20, 80, 200, 30);
    page_.Add("BUTTON", 7649, BS_AUTOCHECKBOX, "Bid/ask spread", 20, 120, 200, 30);
    SendMessageW(checked, BM_CLICK, 0, 0);

    struct Theme {
        const wchar_t* commandLine;
        const wchar_t* file;
    };
    for (const Theme& theme :
         {Theme{L"", L"settings_hub_controls_standard.bmp"}, Theme{L"--lcars", L"settings_hub_controls_lcars.bmp"}}) {
        INT_ApplyThemeFromText(theme.commandLine);
        SetForegroundWindow(page_.hwnd());
        SetFocus(nullptr);
        RedrawWindow(page_.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const testenv::ClientShot shot = testenv::CaptureClient(page_.hwnd());
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(shot.Save(theme.file));
        const COLORREF back = INT_Theme_WindowBackColor();
        EXPECT_TRUE(shot.Near(400, 250, back)) << theme.commandLine;  // the page itself follows the theme

        EXPECT_TRUE(shot.Near(25, 24, RGB(58, 66, 76))) << theme.commandLine;   // push: fill
        EXPECT_TRUE(shot.Near(60, 20, RGB(82, 94, 108))) << theme.commandLine;  // push: frame
        EXPECT_TRUE(shot.Near(165, 24, RGB(36, 42, 50))) << theme.commandLine;  // disabled: fill
        EXPECT_TRUE(shot.Near(200, 20, RGB(54, 62, 72))) << theme.commandLine;  // disabled: frame

        // Check box: box 17x17 at (23, 86) in an item at (20, 80) 30 high; the background is the console's.
        EXPECT_TRUE(shot.Near(21, 81, RGB(18, 24, 32))) << theme.commandLine;         // item background
        EXPECT_TRUE(shot.Near(23, 95, RGB(118, 164, 196))) << theme.commandLine;      // box frame
        EXPECT_TRUE(shot.Near(25, 88, RGB(36, 42, 50))) << theme.commandLine;         // box fill
        EXPECT_TRUE(shot.Near(31, 99, RGB(166, 224, 194), 40)) << theme.commandLine;  // on the mark's stroke
        EXPECT_TRUE(shot.Near(31, 139, RGB(36, 42, 50))) << theme.commandLine;        // unchecked: no mark
    }
}
