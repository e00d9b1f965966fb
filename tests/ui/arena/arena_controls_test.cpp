// Control services of the arena on a small real window under Xvfb: Unicode texts through the controls, combo
// selection, DPI scaling and fonts, hiding, tooltips, owner drawing and its painted colours, the Talk indicators
// (also set from a worker thread while the window's thread is busy), focus per tab and the small text helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>

#include "tests/ui/arena/arena_form_fixture.h"
#include "ui/arena/arena_controls.h"

namespace {

TEST(ArenaControls, TextsSurviveTheControlsAsUtf8) {
    ArenaForm form;
    form.Edit(2105);
    // Covers Latin, Cyrillic and Chinese letters and an emoji that takes two UTF-16 units. The
    // empty string comes last, so it has to overwrite a text that is there.
    const char* texts[] = {"Topic \xC3\xA4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                           "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        DialogForm_SetCtlText(form.hwnd(), 2105, text);
        EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2105), text);
    }
    // A missing control and a missing window both read as an empty string, so a caller cannot tell
    // them from an empty field.
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 9999), "");
    EXPECT_EQ(DialogForm_GetCtlText(nullptr, 2105), "");
    DialogForm_SetCtlText(form.hwnd(), 9999, "nowhere");  // nothing to write into, nothing breaks
}

TEST(ArenaControls, ComboReadsItsSelectionElseItsEditText) {
    ArenaForm form;
    // CBS_DROPDOWN gives the combo an edit field, which can hold a text that is not in the list.
    const HWND combo = form.Combo(2112, {L"Default", L"Socratic"}, CBS_DROPDOWN);
    SetWindowTextW(combo, L"typed \x00E9");
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2112), "typed \xC3\xA9");
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    // With an item selected, the item's text is what is read.
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2112), "Socratic");
}

TEST(ArenaControls, SelectComboTextIgnoresCaseAndBlanksAndKeepsSelectionOnNoMatch) {
    ArenaForm form;
    const HWND combo = form.Combo(2112, {L"Default", L"  Strict debate ", L"\x00C4pfel"});
    struct Case {
        const char* text;
        LRESULT selected;
    };
    // The cases run in order on one combo and build on each other: the third selects item 2, so
    // the last two prove that it stays. Item 1 carries blanks of its own, so blanks are ignored on
    // both sides of the comparison.
    const Case cases[] = {
        {" STRICT DEBATE", 1},
        {"default", 0},
        {"\xC3\xA4PFEL", 2},  // case folding beyond ASCII
        {"Fact-check", 2},    // no item: the selection stays
        {"   ", 2},           // empty: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogForm_SelectComboText(form.hwnd(), 2112, c.text);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.selected);
    }
    form.Edit(2033);
    DialogForm_SelectComboText(form.hwnd(), 2033, "C:\\Users\\x\\Desktop\\a.txt");  // not a combo: its text is set
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2033), "C:\\Users\\x\\Desktop\\a.txt");

    // A blank text is not added, so three items and two calls make four items.
    DialogForm_AddComboItem(form.hwnd(), 2112, "   ");
    DialogForm_AddComboItem(form.hwnd(), 2112, " Custom ");
    // Asserted because the next call reads item 3 into the buffer.
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    wchar_t last[32] = {};
    SendMessageW(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(last));
    EXPECT_STREQ(last, L" Custom ");  // added untrimmed
}

TEST(ArenaControls, DpiScalingAndFontHeightsFollowTheCachedDpi) {
    ArenaForm form;
    // Attaching makes this form the arena window; the DPI reported to it from here on is the one
    // the scaling uses.
    DialogForm_AttachWindow(form.hwnd());
    // The argument is packed as in WM_DPICHANGED, with the horizontal and vertical DPI in the two
    // halves. At 144 the factor is 144 / 96, so 10 becomes 15.
    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(144, 144));
    EXPECT_EQ(DialogForm_GetDpi(form.hwnd()), 144);
    EXPECT_EQ(DialogForm_ScaleDpi(form.hwnd(), 10), 15);
    EXPECT_EQ(DialogForm_ScaleDpi(form.hwnd(), 0), 0);

    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(50, 50));  // below 72: taken as 96
    EXPECT_EQ(DialogForm_GetDpi(form.hwnd()), 96);
    // At 96 DPI scaling must return its input unchanged, odd and large values included.
    for (int32_t value : {1, 7, 333}) {
        EXPECT_EQ(DialogForm_ScaleDpi(form.hwnd(), value), value) << value;
    }

    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(120, 120));
    const HFONT ten = CreateUIFontPt(form.hwnd(), 10, 0);
    const HFONT zero = CreateUIFontPt(form.hwnd(), 0, 1);
    LOGFONTW tenInfo{};
    LOGFONTW zeroInfo{};
    GetObjectW(ten, sizeof(tenInfo), &tenInfo);
    GetObjectW(zero, sizeof(zeroInfo), &zeroInfo);
    // 10 points at 120 DPI are 10 * 120 / 72 = 16.67, and the fraction is dropped rather than
    // rounded up. The negative sign asks Windows for a character height instead of a cell height.
    EXPECT_EQ(tenInfo.lfHeight, -16);
    EXPECT_EQ(zeroInfo.lfHeight, -16);  // 0 points are 10 points
    // The last argument of CreateUIFontPt selects bold.
    EXPECT_EQ(zeroInfo.lfWeight, FW_BOLD);
    EXPECT_STREQ(tenInfo.lfFaceName, L"Segoe UI");
    DeleteObject(ten);
    DeleteObject(zero);

    // Detaching forgets both the window and the 120 DPI set above.
    DialogForm_DetachWindow(form.hwnd());
    EXPECT_EQ(DialogForm_ArenaWindow(), nullptr);
    EXPECT_EQ(DialogForm_GetDpi(form.hwnd()), 96);  // the screen's own DPI under Xvfb
}

TEST(ArenaControls, ButtonFontFollowsDpiChangesAndReachesTheListedButtons) {
    ArenaForm form;
    const HWND start = form.Button(2027, L"Start Debate");
    // A button whose id the arena does not know, to show that the font is sent to chosen buttons
    // and not to all children.
    const HWND other = form.Button(4000, L"not listed");
    DialogForm_AttachWindow(form.hwnd());
    ASSERT_NE(DialogForm_EnsureGuiFont(form.hwnd()), nullptr);  // no main window here: the arena's own
    EXPECT_EQ(DialogForm_EnsureGuiFont(nullptr), DialogForm_EnsureGuiFont(form.hwnd()));
    // A stock font belongs to Windows, so the test has nothing to delete afterwards.
    DialogForm_SetGuiFontSource([] { return static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)); });
    EXPECT_EQ(DialogForm_EnsureGuiFont(form.hwnd()), GetStockObject(ANSI_VAR_FONT));  // the program's, once it has one
    // Takes the source away again, since it is kept outside the form and would reach the tests
    // that follow.
    DialogForm_SetGuiFontSource(nullptr);

    // The change makes the button font for the new DPI and sends it to the listed buttons, which
    // is why it can be read back from the button.
    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(144, 144));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(start, WM_GETFONT, 0, 0));
    // Asserted before the font is examined, so the height below is that of the arena's button font
    // and not of some default.
    ASSERT_EQ(font, DialogForm_ButtonFont());
    LOGFONTW info{};
    GetObjectW(font, sizeof(info), &info);
    EXPECT_EQ(info.lfHeight, -20);  // 10 points at 144 DPI
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(other, WM_GETFONT, 0, 0)), font);
}

TEST(ArenaControls, HiddenControlsMoveOffTheWindowAndAreNotUsable) {
    ArenaForm form;
    const HWND button = form.Button(2055, L"Stop");
    EXPECT_TRUE(DialogForm_IsCtlUsable(form.hwnd(), 2055));
    // Hiding moves the control far outside the window, so a layout that reads positions must
    // expect -32000 for it.
    DialogForm_ShowCtl(form.hwnd(), 2055, 0);
    RECT rect{};
    GetWindowRect(button, &rect);
    // GetWindowRect answers in screen coordinates. Both corners are converted to the form's own,
    // in which the hiding position is given.
    MapWindowPoints(nullptr, form.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, -32000);
    EXPECT_EQ(rect.top, -32000);
    EXPECT_FALSE(DialogForm_IsCtlUsable(form.hwnd(), 2055));
    DialogForm_ShowCtl(form.hwnd(), 2055, 1);
    EXPECT_TRUE(DialogForm_IsCtlUsable(form.hwnd(), 2055));
    // Usable means that the control exists, is shown and is enabled; this and the next lines take
    // away one condition at a time.
    DialogForm_EnableCtl(form.hwnd(), 2055, 0);
    EXPECT_FALSE(DialogForm_IsCtlUsable(form.hwnd(), 2055));
    EXPECT_FALSE(DialogForm_IsCtlUsable(form.hwnd(), 9999));
}

TEST(ArenaControls, TooltipsAreMadeOnceForTheNineLogBoxes) {
    ArenaForm form;
    for (int32_t id = 2046; id <= 2054; ++id) {
        form.Check(id);
    }
    DialogForm_AttachWindow(form.hwnd());
    // Set before the tooltips are made, so their first width is already scaled: 360 * 144 / 96 =
    // 540.
    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(144, 144));
    DialogForm_CreateTooltips(form.hwnd());
    const HWND tooltip = DialogForm_TooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 9);
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 540);

    // Receives the tooltip's text, which TTM_GETTEXT writes through lpszText; the 256 passed with
    // the message is its size in characters.
    wchar_t text[256] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = form.hwnd();
    // The tools are registered under the handle of their check box, so a lookup needs the form and
    // that handle rather than the control id.
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(form.hwnd(), 2053));
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, L"Receive: allow this participant to receive the other's text/context.");

    // The tooltip window that already exists must follow the change as well, here back to 360.
    DialogForm_OnDpiChanged(form.hwnd(), MAKEWPARAM(96, 96));
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 360);
    // Detaching also destroys the tooltip window, so a handle obtained earlier is no longer valid.
    DialogForm_DetachWindow(form.hwnd());
    EXPECT_FALSE(IsWindow(tooltip));
}

TEST(ArenaControls, OnlyPlainPushButtonsBecomeOwnerDrawn) {
    ArenaForm form;
    struct Case {
        int32_t id;
        DWORD style;
        DWORD typeAfter;
    };
    // Owner drawing replaces the whole button type. A check box or group box would lose its
    // behaviour and a default button its role, so those three keep their type.
    const Case cases[] = {
        {2027, BS_PUSHBUTTON, BS_OWNERDRAW},
        {2001, BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON},
        {2020, BS_AUTOCHECKBOX, BS_AUTOCHECKBOX},
        {2034, BS_GROUPBOX, BS_GROUPBOX},
    };
    for (const Case& c : cases) {
        form.Add(L"BUTTON", c.id, c.style, L"x");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DialogForm_MakeOwnerDraw(form.hwnd(), c.id);
        // The type is a number in the low bits of the style, not a set of flags, so it is masked
        // out and compared as a whole.
        const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(form.hwnd(), c.id), GWL_STYLE);
        EXPECT_EQ(static_cast<DWORD>(style & BS_TYPEMASK), c.typeAfter);
    }
}

// Paints one button into a bitmap and reads back the fill, the outer frame and the inner frame.
struct Painted {
    COLORREF centre, outer, inner;
};
// Draws into memory, so the result depends neither on a visible window nor on what covers it.
Painted PaintButton(HWND button, UINT state, COLORREF fill, COLORREF text) {
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // one made from it would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 30);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button;
    item.hDC = dc;
    item.itemState = state;
    item.rcItem = RECT{0, 0, 80, 30};
    DialogForm_DrawButton(&item, fill, text);
    // The first point lies in the middle near the top edge, away from both frames; (0, 0) is on
    // the outer frame and (1, 1) on the inner one.
    const Painted painted{GetPixel(dc, 40, 4), GetPixel(dc, 0, 0), GetPixel(dc, 1, 1)};
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return painted;
}

TEST(ArenaControls, DrawnButtonsUseTheGivenColoursOrTheDisabledOnes) {
    ArenaForm form;
    // The empty caption keeps letters out of the pixels that are read.
    const HWND button = form.Button(2027, L"");
    const COLORREF fill = RGB(30, 90, 160);
    const COLORREF text = RGB(200, 220, 240);
    const Painted normal = PaintButton(button, 0, fill, text);
    EXPECT_EQ(normal.centre, fill);
    EXPECT_EQ(normal.outer, RGB(60, 70, 90));
    // Each channel is 35 percent of the text colour: 200, 220 and 240 give 70, 77 and 84.
    EXPECT_EQ(normal.inner, RGB(70, 77, 84));  // the shadow: a darker shade of the text colour

    const Painted pressed = PaintButton(button, ODS_SELECTED, fill, text);
    // While pressed, the outer frame takes the text colour instead of its fixed one.
    EXPECT_EQ(pressed.outer, text);

    const Painted disabled = PaintButton(button, ODS_DISABLED, fill, text);
    // A disabled button ignores both colours passed in.
    EXPECT_EQ(disabled.centre, RGB(40, 44, 52));
    EXPECT_EQ(disabled.outer, RGB(60, 66, 76));
    EXPECT_EQ(disabled.inner, RGB(40, 44, 52));  // no inner frame
}

// Counts the paints of the Talk buttons.
std::atomic<int> g_paints{0};
// The procedure that SetUp replaced. One variable serves all three buttons because they are of the
// same window class.
WNDPROC g_buttonProc = nullptr;
// Counts and then passes the message on. Without the original procedure the button would never be
// painted and Windows would keep sending WM_PAINT.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        ++g_paints;
    }
    return CallWindowProcW(g_buttonProc, hwnd, msg, wp, lp);
}

// Three Talk buttons with counted paints. A new fixture object is built for each test, so the
// window is new each time, while the talk states and the counter are not and have to be reset.
class TalkButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int32_t slot = 1; slot <= 3; ++slot) {
            const HWND button = form_.Button(DialogForm_TalkButtonId(slot), L"A");
            g_buttonProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
        }
        DialogForm_AttachWindow(form_.hwnd());
        DialogForm_ResetTalkStates(form_.hwnd());
        // Gets the first paints of the new window over with before the counter is set to 0, so the
        // tests count only paints they cause themselves.
        UpdateWindow(form_.hwnd());
        DialogForm_PumpMessages();
        g_paints = 0;
    }
    ArenaForm form_;
};

TEST_F(TalkButtons, StatesAreClampedAndRepaintOnlyOnChange) {
    // Slots run from 1 to 3; a number outside that range has no button and gives 0.
    EXPECT_EQ(DialogForm_TalkButtonId(0), 0);
    EXPECT_EQ(DialogForm_TalkButtonId(4), 0);
    // States run from 0 to 2, so 5 is stored as 2 and, further down, -3 as 0.
    DialogForm_SetTalkState(form_.hwnd(), 2, 5);
    EXPECT_EQ(DialogForm_TalkState(2), 2);
    EXPECT_EQ(g_paints, 1);  // painted before the call returned
    // The same state again must not cause another paint.
    DialogForm_SetTalkState(form_.hwnd(), 2, 2);
    EXPECT_EQ(g_paints, 1);
    DialogForm_SetTalkState(form_.hwnd(), 1, -3);
    EXPECT_EQ(DialogForm_TalkState(1), 0);
    // Slot 1 was already at 0 after the reset in SetUp, so the clamped value is no change and the
    // count stays at 1.
    EXPECT_EQ(g_paints, 1);
    DialogForm_SetTalkState(nullptr, 4, 1);  // no such slot
    EXPECT_EQ(DialogForm_TalkState(4), 0);
}

// The speech worker sets the states while the window's thread is busy elsewhere: the call must return without
// waiting for that thread, and the repaint follows when the window's thread pumps again.
TEST_F(TalkButtons, WorkerSetsStateWithoutWaitingForTheWindowThread) {
    struct Job {
        // Static, because CreateThread takes a plain function; the window handle travels as its
        // argument.
        static DWORD WINAPI Run(LPVOID window) {
            DialogForm_SetTalkState(static_cast<HWND>(window), 3, 2);
            return 0;
        }
    };
    const HANDLE worker = CreateThread(nullptr, 0, &Job::Run, form_.hwnd(), 0, nullptr);
    ASSERT_NE(worker, nullptr);
    const DWORD waited = WaitForSingleObject(worker, 3000);  // not pumping meanwhile
    if (waited != WAIT_OBJECT_0) {
        DialogForm_PumpMessages();  // release a worker stuck in a cross-thread paint before failing
        WaitForSingleObject(worker, INFINITE);
    }
    CloseHandle(worker);
    // Checked only after the worker has ended, so a failure here leaves no thread behind that
    // still uses the form.
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(DialogForm_TalkState(3), 2);
    UpdateWindow(GetDlgItem(form_.hwnd(), 2239));
    // At least one rather than exactly one: what matters is that the repaint was left pending for
    // the window's own thread.
    EXPECT_GE(g_paints, 1);
}

TEST_F(TalkButtons, BlinkingRunsWhileASlotWaitsAndSettlesHighlighted) {
    // State 1 is waiting, the state that keeps the blinking going.
    DialogForm_SetTalkState(form_.hwnd(), 1, 1);
    DialogForm_PumpMessages();
    // Drops the paint caused by the state change, so that only those of the tick are counted.
    g_paints = 0;
    const int32_t phase = DialogForm_BlinkPhase();
    EXPECT_EQ(DialogForm_BlinkTick(form_.hwnd()), 1);
    EXPECT_NE(DialogForm_BlinkPhase(), phase);
    DialogForm_PumpMessages();
    // A tick repaints all three buttons although only slot 1 is waiting.
    EXPECT_EQ(g_paints, 3);
    // The phase switches between 0 and 1 and may have started at either, so one more tick brings
    // it to 0 if needed.
    if (DialogForm_BlinkPhase() != 0) {
        DialogForm_BlinkTick(form_.hwnd());
    }
    ASSERT_EQ(DialogForm_BlinkPhase(), 0);  // dimmed, so the end of waiting has to settle it

    DialogForm_SetTalkState(form_.hwnd(), 1, 0);
    DialogForm_PumpMessages();
    g_paints = 0;
    // With no slot waiting, this tick moves the phase from 0 to 1 and repaints the three buttons a
    // last time.
    DialogForm_BlinkTick(form_.hwnd());
    EXPECT_EQ(DialogForm_BlinkPhase(), 1);
    DialogForm_PumpMessages();
    EXPECT_EQ(g_paints, 3);
    DialogForm_BlinkTick(form_.hwnd());
    DialogForm_BlinkTick(form_.hwnd());
    DialogForm_PumpMessages();
    EXPECT_EQ(g_paints, 3);  // resting: no further repaints
}

TEST(ArenaControls, FocusGoesToTheTabsPreferredControlUnlessTheUserIsElsewhere) {
    ArenaForm form;
    form.Check(2002);
    form.MultiEdit(2041);
    form.Edit(2043);
    form.Edit(2105);
    DialogForm_AttachWindow(form.hwnd());
    // On tab 0 the first choice is 2041 and the next is 2043. Both come before 2002, although 2002
    // is usable too.
    DialogForm_SetCurrentTab(0);
    SetForegroundWindow(form.hwnd());

    // Focus on the window itself counts as no control having it, so it may be moved.
    SetFocus(form.hwnd());
    DialogForm_EnsureFocus(form.hwnd());
    EXPECT_EQ(GetFocus(), GetDlgItem(form.hwnd(), 2041));

    DialogForm_EnableCtl(form.hwnd(), 2041, 0);  // the focused child is no longer usable
    DialogForm_EnsureFocus(form.hwnd());
    EXPECT_EQ(GetFocus(), GetDlgItem(form.hwnd(), 2043));

    DialogForm_SetCurrentTab(3);  // neither 2095 nor 2102 exists: the first usable in keyboard order
    SetFocus(form.hwnd());
    DialogForm_EnsureFocus(form.hwnd());
    EXPECT_EQ(GetFocus(), GetDlgItem(form.hwnd(), 2002));

    // A second window with the focus in its field: the arena must not pull the focus away from
    // there.
    ArenaForm other;
    const HWND elsewhere = other.Edit(1);
    SetForegroundWindow(other.hwnd());
    SetFocus(elsewhere);
    DialogForm_EnsureFocus(form.hwnd());
    EXPECT_EQ(GetFocus(), elsewhere);
}

TEST(ArenaControls, NextTabStopWrapsOverUsableControlsOfTheCurrentTab) {
    ArenaForm form;
    form.Check(2002);
    form.Edit(2105);
    form.MultiEdit(2041);
    form.Button(2001, L"Close");
    form.Edit(2108);  // a Logs control: not in the Setup order
    // The stops depend on the current tab. The tab is kept outside the form, so it is set before
    // the first query.
    DialogForm_SetCurrentTab(0);
    SetForegroundWindow(form.hwnd());
    DialogForm_ShowCtl(form.hwnd(), 2105, 0);

    // On this tab 2105 lies between 2002 and 2041 in the order, so hiding it makes the step go
    // straight to 2041.
    SetFocus(GetDlgItem(form.hwnd(), 2002));
    EXPECT_EQ(DialogForm_NextTabStop(form.hwnd()), GetDlgItem(form.hwnd(), 2041));  // 2105 hidden: skipped
    SetFocus(GetDlgItem(form.hwnd(), 2001));
    EXPECT_EQ(DialogForm_NextTabStop(form.hwnd()), GetDlgItem(form.hwnd(), 2002));  // wraps
    SetFocus(GetDlgItem(form.hwnd(), 2108));
    EXPECT_EQ(DialogForm_NextTabStop(form.hwnd()), GetDlgItem(form.hwnd(), 2002));  // not in the list: the first

    DialogForm_SetCurrentTab(2);
    SetFocus(GetDlgItem(form.hwnd(), 2002));
    // On tab 2 the field 2108 is a stop and directly follows 2002 among the controls that exist
    // here.
    EXPECT_EQ(DialogForm_NextTabStop(form.hwnd()), GetDlgItem(form.hwnd(), 2108));
    // Puts the tab back, since its value would outlast this form.
    DialogForm_SetCurrentTab(0);
}

TEST(ArenaControls, ModeAndAdvancedRowCaptions) {
    ArenaForm form;
    form.Button(2096);
    for (int32_t id : {2125, 2126, 2127}) {
        form.Button(id);
    }
    DialogForm_SetViewMode(true);
    // One bit per row: 1 and 4 open two rows and leave the middle one closed, which shows as "-",
    // "+", "-".
    DialogForm_SetAdvancedRows(1 | 4);
    // Setting the mode or the rows does not have to touch the captions; the two update calls write
    // them from the stored values.
    DialogForm_UpdateModeButton(form.hwnd());
    DialogForm_UpdateAdvButtons(form.hwnd());
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2096), "Basic...");
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2125), "-");
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2126), "+");
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2127), "-");
    DialogForm_SetViewMode(false);
    DialogForm_SetAdvancedRows(0);
    DialogForm_UpdateModeButton(form.hwnd());
    EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2096), "Dialog Arena");
}

TEST(ArenaControls, JoinLineAddsTrimmedNonEmptyLines) {
    struct Case {
        const char* text;
        const char* line;
        const char* joined;
    };
    // The line is trimmed before it is added, and CR LF goes in only between two texts: "first"
    // and "second" get one, an empty start gets none. A blank line leaves the text as it was,
    // without a trailing break.
    const Case cases[] = {
        {"", "  word  ", "word"},
        {"first", "second", "first\r\nsecond"},
        {"first", "   ", "first"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh copy for each case, because the line is joined onto the string in place.
        std::string text = c.text;
        DialogForm_JoinLine(text, c.line);
        EXPECT_EQ(text, c.joined);
    }
}

}  // namespace
