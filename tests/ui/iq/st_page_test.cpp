// The IQTools page's control helpers and state on a real (hidden) page of Unicode controls: text in any script
// through UTF-8, combos, drop-down widths, the close check through the message-box seam, the model-loading
// indicator and copying the result.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "net/clipboard.h"
#include "trading/console/kt_settings.h"
#include "ui/iq/st_page.h"

namespace {

constexpr int32_t kEdit = 2101;
constexpr int32_t kListCombo = 2110;  // a drop-down list, as the hub's model combos are
constexpr int32_t kEditCombo = 2185;  // a drop-down with an edit field
// Must equal IDC_ST_VISION_OPENAI. The model-loading test ticks the box through that resource id,
// while the fixture creates it under this name.
constexpr int32_t kCheck = 2194;
// No control is created with this id, so it stands for a missing one in the tests.
constexpr int32_t kMissing = 2999;

// The capture switch as each EN_CHANGE of the page found it.
std::vector<int32_t> g_changeSawSuppressed;

// An edit control notifies its parent while the text is being written, before the write returns.
// Reading the capture switch here therefore shows its value during the write, which a check after
// the call could not see. Other messages get the default handling.
LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
        g_changeSawSuppressed.push_back(KT_Settings().capture_suppressed);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

struct BoxCall {
    std::wstring text, caption;
    UINT style = 0;
};
std::vector<BoxCall> g_boxes;
// Stands in for the real message box, which would wait for a click and block the test run. It
// records the call and answers as if OK had been pressed.
int RecordBox(HWND, const std::wstring& text, const std::wstring& caption, UINT style) {
    g_boxes.push_back({text, caption, style});
    return IDOK;
}

class StPage : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &PageProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"StPageTest";
        // The result is not checked. From the second test on the class already exists and
        // registering it fails, yet CreateWindowExW finds the earlier registration.
        RegisterClassW(&wc);
        page_ = CreateWindowExW(0, L"StPageTest", L"page", WS_OVERLAPPEDWINDOW, 0, 0, 300, 400, nullptr, nullptr,
                                wc.hInstance, nullptr);
        ASSERT_NE(page_, nullptr);
        Child(L"EDIT", ES_AUTOHSCROLL, kEdit, 200);
        // The width of 150 matters: the drop-width test expects it once item texts are no longer
        // measured.
        Child(L"ComboBox", CBS_DROPDOWNLIST, kListCombo, 150);  // the class name in another case on purpose
        Child(L"COMBOBOX", CBS_DROPDOWN, kEditCombo, 150);
        Child(L"BUTTON", BS_AUTO3STATE, kCheck, 100);
        for (int32_t id : {IDC_ST_PROVIDER, IDC_ST_VISION_PROVIDER, IDC_ST_VISION_MODEL, IDC_ST_STT_MODEL})
            Child(L"COMBOBOX", CBS_DROPDOWNLIST, id, 150);
        for (int32_t id : {IDC_ST_SAVE, IDC_ST_TESTNOW, IDC_ST_SENDFOLLOW, IDC_ST_TRANSCRIBE, IDC_ST_STATUS})
            Child(L"BUTTON", BS_PUSHBUTTON, id, 80);
        Child(L"EDIT", ES_MULTILINE, IDC_ST_RESULT, 200);
        // Cleared after the controls exist, so notifications sent while they were created do not
        // count as a test's own writes.
        g_changeSawSuppressed.clear();
        g_boxes.clear();
        INT_ST_SetMessageBox(&RecordBox);
    }
    void TearDown() override {
        INT_ST_SetMessageBox(nullptr);
        // These flags are globals of the page code. One left set by a failed test would make the
        // next close check refuse.
        INT_ST_BusyTranscribe = INT_ST_BusyModelRun = INT_ST_BusyRunWorker = INT_ST_BusyTimerDelete = 0;
        // Closes the loads a test left open until the depth is back at 0. This has to happen
        // before DestroyWindow, because ending a load is given the page.
        while (INT_ST_ModelLoadDepth > 0)
            INT_ST_ModelLoadEnd(page_, "");
        INT_ST_LastResultText.clear();
        DestroyWindow(page_);
    }
    // For a child window the menu argument of CreateWindowExW carries the control id, hence the
    // cast. A failed assertion leaves this helper alone, and SetUp goes on with the next control.
    void Child(const wchar_t* cls, DWORD style, int32_t id, int32_t width) {
        ASSERT_NE(CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, 24, page_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr),
                  nullptr);
    }
    HWND Ctl(int32_t id) const { return GetDlgItem(page_, id); }
    // Reads through the Windows API instead of the page's own getter, so a setter and getter with
    // matching errors cannot hide each other. Texts longer than 255 characters would be cut.
    std::wstring WideText(int32_t id) const {
        wchar_t buffer[256] = {};
        GetWindowTextW(Ctl(id), buffer, 256);
        return buffer;
    }
    LRESULT Selected(int32_t id) const { return SendMessageW(Ctl(id), CB_GETCURSEL, 0, 0); }
    LRESULT Count(int32_t id) const { return SendMessageW(Ctl(id), CB_GETCOUNT, 0, 0); }
    LRESULT DropWidth(int32_t id) const { return SendMessageW(Ctl(id), CB_GETDROPPEDWIDTH, 0, 0); }

    HWND page_ = nullptr;
};

TEST_F(StPage, TextInAnyScriptCrossesAsUtf8) {
    struct Case {
        const char* given;
        const wchar_t* shown;
        const char* readBack;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: without
    // the break, \x9F and the letter e would become one escape. In the repair case the bytes C3 83
    // C2 A4 decode to U+00C3 U+00A4. Taken as single bytes, C3 A4, these are the UTF-8 form of
    // U+00E4.
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\xE5\xA5\xBD",
         L"Gr\u00FC\u00DFe \u041F\u0440\u0438\u0432\u0435\u0442 \u4F60\u597D",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\xE5\xA5\xBD"},
        // UTF-8 once read as Windows-1252 ("Ã¤") is repaired to the letter it was
        {"\xC3\x83\xC2\xA4", L"\u00E4", "\xC3\xA4"},
        // bytes of the ANSI page that are not UTF-8 are read as Windows-1252
        {"K\xE4se", L"K\u00E4se", "K\xC3\xA4se"},
        {"  padded  ", L"  padded  ", "  padded  "},  // the getter does not trim
        {"", L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        INT_ST_SetCtlText(page_, kEdit, c.given);
        EXPECT_EQ(c.shown, WideText(kEdit));
        EXPECT_EQ(c.readBack, INT_ST_GetCtlText(page_, kEdit));
    }
    // a missing control reads as empty and ignores writes, also on a missing window
    INT_ST_SetCtlText(page_, kMissing, "x");
    // Neither call may reach the edit control of the test page or crash on the null window.
    INT_ST_SetCtlText(nullptr, kEdit, "x");
    EXPECT_EQ("", INT_ST_GetCtlText(page_, kMissing));
    EXPECT_EQ("", INT_ST_GetCtlText(nullptr, kEdit));
}

TEST_F(StPage, ProgramWritesAreMarkedAsTheProgramsOwn) {
    // Starts from a known 0, so that the 1 seen during the write and the 0 afterwards both come
    // from INT_ST_SetCtlText.
    KT_Settings().capture_suppressed = 0;
    INT_ST_SetCtlText(page_, kEdit, "written by the program");
    // Without this check the loop would pass on an empty record. The single-line edit is used
    // because a multi-line one sends no EN_CHANGE for a text set through WM_SETTEXT.
    ASSERT_FALSE(g_changeSawSuppressed.empty());
    for (int32_t seen : g_changeSawSuppressed)
        EXPECT_EQ(1, seen);
    EXPECT_EQ(0, KT_Settings().capture_suppressed);  // given back as it was found
}

TEST_F(StPage, ComboTextAndSelection) {
    for (const char* item : {"gpt-4o", "Claude \xC3\xA9t\xC3\xA9", "qwen"})
        INT_ST_AddComboItem(page_, kListCombo, item);
    // items but no selection: the edit field's text, empty for a drop-down list
    EXPECT_EQ("", INT_ST_GetCtlText(page_, kListCombo));
    // On a combo with an edit field this sets the field's text without selecting an item, so the
    // getter has to fall back to the window text.
    SetWindowTextW(Ctl(kEditCombo), L"typed \u00E4");
    EXPECT_EQ("typed \xC3\xA4", INT_ST_GetCtlText(page_, kEditCombo));

    INT_ST_SelectComboText(page_, kListCombo, "  claude \xC3\x89T\xC3\x89 ");  // trimmed, letter case ignored
    EXPECT_EQ("Claude \xC3\xA9t\xC3\xA9", INT_ST_GetCtlText(page_, kListCombo));
    // Still three items: a match selects the existing entry, with its own spelling, and adds
    // nothing.
    EXPECT_EQ(3, Count(kListCombo));

    INT_ST_SelectComboText(page_, kListCombo, "   ");  // blank: nothing changes
    EXPECT_EQ("Claude \xC3\xA9t\xC3\xA9", INT_ST_GetCtlText(page_, kListCombo));
    EXPECT_EQ(3, Count(kListCombo));

    INT_ST_SelectComboText(page_, kListCombo, "mistral-large");  // no match: added and selected
    EXPECT_EQ(4, Count(kListCombo));
    EXPECT_EQ("mistral-large", INT_ST_GetCtlText(page_, kListCombo));

    // An index of -1 clears the selection. With items present, INT_ST_EnsureComboSelection must
    // then choose the first one.
    SendMessageW(Ctl(kListCombo), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    INT_ST_EnsureComboSelection(page_, kListCombo);
    EXPECT_EQ(0, Selected(kListCombo));
    INT_ST_EnsureComboSelection(page_, IDC_ST_PROVIDER);  // empty combo: no selection to make
    EXPECT_EQ(CB_ERR, Selected(IDC_ST_PROVIDER));
}

TEST_F(StPage, ChecksReadOnlyTheCheckedState) {
    INT_ST_SetCheck(page_, kCheck, 1);
    EXPECT_EQ(1, INT_ST_GetCheck(page_, kCheck));
    // BST_INDETERMINATE is 2, so a getter that merely tested for non-zero would report this state
    // as checked.
    SendMessageW(Ctl(kCheck), BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(0, INT_ST_GetCheck(page_, kCheck));
    INT_ST_SetCheck(page_, kCheck, 0);
    EXPECT_EQ(0, INT_ST_GetCheck(page_, kCheck));
    EXPECT_EQ(0, INT_ST_GetCheck(page_, kMissing));
}

TEST_F(StPage, DropWidthFollowsTheLongestItemUpToSixtyItems) {
    const std::string longItem(40, 'm');
    // 59 short items and the long one make exactly 60, the largest count at which the texts are
    // still measured.
    for (int32_t i = 0; i < 59; ++i)
        INT_ST_AddComboItem(page_, kListCombo, "m" + std::to_string(i));
    INT_ST_AddComboItem(page_, kListCombo, longItem);
    INT_ST_FitComboDropWidth(page_, kListCombo, 0, 0);
    // The expected width is 8 pixels for each character of the longest item plus 30: 40 * 8 + 30 =
    // 350. The two zeros passed for minimum and maximum leave the built-in limits in force.
    EXPECT_EQ(40 * 8 + 30, DropWidth(kListCombo));

    // Measured, this text would give 80 * 8 + 30 = 670. A width of 150 afterwards shows that it
    // was skipped.
    INT_ST_AddComboItem(page_, kListCombo, std::string(80, 'w'));  // 61 items: texts no longer measured
    INT_ST_FitComboDropWidth(page_, kListCombo, 0, 0);
    EXPECT_EQ(150, DropWidth(kListCombo));  // the control's own width beats the minimum of 120

    // The minimum of 500 contradicts the maximum of 200 on purpose, to settle which limit is
    // applied last.
    INT_ST_FitComboDropWidth(page_, kListCombo, 500, 200);  // the maximum wins
    EXPECT_EQ(200, DropWidth(kListCombo));

    // the page is 300 pixels wide: the model combos' maximum stays at 360
    INT_ST_AddComboItem(page_, IDC_ST_STT_MODEL, std::string(100, 'x'));
    // The 100 characters ask for 100 * 8 + 30 = 830 pixels, which is more than the page is wide,
    // and are held at 360.
    INT_ST_FitModelComboWidths(page_);
    EXPECT_EQ(360, DropWidth(IDC_ST_STT_MODEL));
}

TEST_F(StPage, CloseIsRefusedWhileAnyBackgroundOperationRuns) {
    // Pointers to the page's own flags let the loop raise one at a time. This shows that each of
    // them refuses the close by itself.
    int32_t* const flags[] = {&INT_ST_BusyTranscribe, &INT_ST_BusyModelRun, &INT_ST_BusyRunWorker,
                              &INT_ST_BusyTimerDelete};
    for (int32_t* flag : flags) {
        g_boxes.clear();
        *flag = 1;
        EXPECT_FALSE(INT_ST_CanClose(page_));
        // Exactly one box per refusal; the assertion also protects the reads of g_boxes[0] that
        // follow.
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(L"IQTools", g_boxes[0].caption);
        EXPECT_EQ(
            L"A background operation is still running.\r\n\r\n"
            L"Please wait until it finishes before closing the dialog.",
            g_boxes[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), g_boxes[0].style);
        *flag = 0;
    }
    g_boxes.clear();
    EXPECT_TRUE(INT_ST_CanClose(page_));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(StPage, ModelLoadingNestsAndKeepsTheControlsDisabledUntilTheLastEnd) {
    const int32_t all[] = {IDC_ST_PROVIDER,  IDC_ST_MODEL, IDC_ST_MODEL2,  IDC_ST_VISION_PROVIDER, IDC_ST_VISION_MODEL,
                           IDC_ST_STT_MODEL, IDC_ST_SAVE,  IDC_ST_TESTNOW, IDC_ST_SENDFOLLOW,      IDC_ST_TRANSCRIBE};
    INT_ST_ModelLoadBegin(page_, "  load timer ");
    // Two begins and one end leave a depth of 1, so the controls must still be disabled. A plain
    // on/off flag would have released them at the first end.
    INT_ST_ModelLoadBegin(page_, "load timer");
    INT_ST_ModelLoadEnd(page_, "load timer");
    INT_ST_ApplyModelLoadState(page_);
    for (int32_t id : all)
        EXPECT_FALSE(IsWindowEnabled(Ctl(id))) << id;
    // The label shows without the blanks it was given in the first begin.
    EXPECT_EQ("Loading models... (load timer)", INT_ST_GetCtlText(page_, IDC_ST_STATUS));

    INT_ST_ModelLoadEnd(page_, "load timer");
    // The depth stops at 0. If it went to -1, the next begin would bring it back to 0 and its load
    // would go unnoticed.
    INT_ST_ModelLoadEnd(page_, "load timer");  // an extra end is harmless
    EXPECT_EQ(0, INT_ST_ModelLoadDepth);
    EXPECT_EQ(0, INT_ST_ModelLoading);
    // The controls are checked after this call, which brings them in line with the current depth.
    INT_ST_ApplyModelLoadState(page_);
    for (int32_t id : {IDC_ST_PROVIDER, IDC_ST_MODEL, IDC_ST_MODEL2, IDC_ST_STT_MODEL})
        EXPECT_TRUE(IsWindowEnabled(Ctl(id))) << id;
    // the vision choices follow their check box; the action buttons wait for the status refresh
    EXPECT_FALSE(IsWindowEnabled(Ctl(IDC_ST_VISION_MODEL)));
    EXPECT_FALSE(IsWindowEnabled(Ctl(IDC_ST_SAVE)));
    INT_ST_SetCheck(page_, IDC_ST_VISION_OPENAI, 1);  // the check box is kCheck's id
    INT_ST_ApplyModelLoadState(page_);
    EXPECT_TRUE(IsWindowEnabled(Ctl(IDC_ST_VISION_PROVIDER)));
    EXPECT_TRUE(IsWindowEnabled(Ctl(IDC_ST_VISION_MODEL)));

    // A blank label leaves out the parentheses. This load stays open on purpose, and the loop in
    // TearDown ends it.
    INT_ST_ModelLoadBegin(page_, " ");
    EXPECT_EQ("Loading models...", INT_ST_GetCtlText(page_, IDC_ST_STATUS));
}

TEST_F(StPage, CopyResultTakesTheLastResultElseTheConsole) {
    // Puts a known text on the clipboard, so that an empty copy which cleared it would be noticed.
    ASSERT_TRUE(HTP_SetClipboard(L"untouched"));
    INT_ST_CopyResultToClipboard(page_);  // nothing to copy: the clipboard keeps its text
    EXPECT_EQ(L"untouched", HTP_GetClipboard());

    INT_ST_SetCtlText(page_, IDC_ST_RESULT, "console \xE4\xBD\xA0");
    INT_ST_CopyResultToClipboard(page_);
    EXPECT_EQ(L"console \u4F60", HTP_GetClipboard());

    // The result box still holds its console text, so this shows that the last result goes first.
    INT_ST_LastResultText = "last \xC3\xA4";
    INT_ST_CopyResultToClipboard(page_);
    EXPECT_EQ(L"last \u00E4", HTP_GetClipboard());
}

TEST(StPageText, TailKeepsWholeCharacters) {
    struct Case {
        const char* text;
        int32_t n;
        const char* tail;
    };
    // The count is in characters, not bytes, and a cut never falls inside a UTF-8 sequence. A
    // count beyond the length gives the whole text, and zero or less gives an empty one.
    const Case cases[] = {
        {"0123456789", 4, "6789"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"abc", -2, ""},
        {"x\xC3\xA4\xE4\xBD\xA0", 2, "\xC3\xA4\xE4\xBD\xA0"},  // two characters, five bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tail, INT_ST_TailText(c.text, c.n));
    }
}

// A stock font belongs to the system and needs no deletion. The test recognises it by its handle.
HFONT SharedFont() {
    return static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}

TEST_F(StPage, CreatedControlsTakeUtf8TextsAndOwnerDrawOnlyPushButtons) {
    INT_ST_SetGuiFontSource(&SharedFont);
    const HWND button =
        INT_ST_CreateControl(0, "BUTTON", "Aufnahme \xC3\xA4", WS_CHILD | BS_PUSHBUTTON, 0, 0, 80, 24, page_, 2401);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(L"Aufnahme \u00E4", WideText(2401));
    EXPECT_EQ(reinterpret_cast<LRESULT>(SharedFont()), SendMessageW(button, WM_GETFONT, 0, 0));
    // The font source outlives the test, so it is taken back as soon as the button has been
    // checked.
    INT_ST_SetGuiFontSource(nullptr);
    EXPECT_EQ(nullptr, INT_ST_CreateControl(0, "NoSuchClass", "", WS_CHILD, 0, 0, 1, 1, page_, 2402));
    INT_ST_MakeOwnerDraw(page_, 2401);
    // The low four bits of a button's style hold its type, and the mask leaves out flags such as
    // WS_CHILD. The type changes from BS_PUSHBUTTON to BS_OWNERDRAW.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrW(button, GWL_STYLE) & 0x0F);
    INT_ST_MakeOwnerDraw(page_, kCheck);  // a check box keeps its type
    EXPECT_EQ(BS_AUTO3STATE, GetWindowLongPtrW(Ctl(kCheck), GWL_STYLE) & 0x0F);

    int32_t x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(1, INT_ST_GetCtlRect(page_, 2401, x, y, w, h));
    EXPECT_EQ(80, w);
    EXPECT_EQ(24, h);
    EXPECT_EQ(0, INT_ST_GetCtlRect(page_, kMissing, x, y, w, h));
    // The outputs still hold the button's 80 and 24 from the call before, so a sum of 0 shows that
    // a missing control clears them.
    EXPECT_EQ(0, x + y + w + h);
}

// Paints the button into a bitmap and gives the colour at a point of its face, clear of the edge and the text.
COLORREF FaceAfterDrawing(HWND button, UINT state, COLORREF face) {
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context starts with a monochrome bitmap
    // and one compatible with it would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 24);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button;
    item.hDC = dc;
    item.rcItem = {0, 0, 80, 24};
    item.itemState = state;
    INT_ST_DrawButton(&item, face, RGB(255, 255, 255));
    const COLORREF sampled = GetPixel(dc, 5, 4);
    // The old bitmap goes back first, since a bitmap must not be deleted while it is selected into
    // a context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return sampled;
}

TEST_F(StPage, OwnerDrawnButtonsPaintTheirFaceAndGreyWhenDisabled) {
    const HWND button = INT_ST_CreateControl(0, "BUTTON", "Stop", WS_CHILD | BS_OWNERDRAW, 0, 0, 80, 24, page_, 2403);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(RGB(136, 26, 26), FaceAfterDrawing(button, 0, RGB(136, 26, 26)));
    // Pressed and focused states may change the edge or the text, but not the face colour at the
    // sampled point.
    EXPECT_EQ(RGB(136, 26, 26), FaceAfterDrawing(button, ODS_SELECTED | ODS_FOCUS, RGB(136, 26, 26)));
    // The red passed in is ignored for a disabled button, which gets a fixed grey.
    EXPECT_EQ(RGB(200, 200, 200), FaceAfterDrawing(button, ODS_DISABLED, RGB(136, 26, 26)));
}

}  // namespace
