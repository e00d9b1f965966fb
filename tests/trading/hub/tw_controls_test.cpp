// Control access, stage colours and the quick HTTP time-outs of the trading windows, on real Win32 controls.
#include <gtest/gtest.h>

#include <windows.h>

#include "net/http_request.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

enum : int32_t { kEdit = 101, kCombo = 102, kCheck = 103, kMissing = 999 };

class TwControls : public testing::Test {
  protected:
    void SetUp() override {
        // Wide windows, as the trading windows are: an ANSI window would narrow every text to the code page.
        window_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        Child(L"EDIT", kEdit, WS_CHILD | ES_AUTOHSCROLL, 10);
        Child(L"COMBOBOX", kCombo, WS_CHILD | CBS_DROPDOWNLIST, 40);
        Child(L"BUTTON", kCheck, WS_CHILD | BS_AUTO3STATE, 70);
    }
    void TearDown() override {
        DestroyWindow(window_);
        for (KT_StageBand& band : KT_StageBands) {
            band = KT_StageBand{};
        }
    }
    HWND Child(const wchar_t* cls, int32_t id, DWORD style, int32_t y) {
        HWND h = CreateWindowExW(0, cls, L"", style, 10, y, 150, 24, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    HWND window_ = nullptr;
};

TEST_F(TwControls, MissingControlsReadEmptyAndWritersDoNothing) {
    EXPECT_EQ(KT_GetCtlText(window_, kMissing), "");
    EXPECT_FALSE(KT_GetCheck(window_, kMissing));
    KT_SetCtlText(window_, kMissing, "x");
    KT_SetCheck(window_, kMissing, 1);
    KT_SelectComboText(window_, kMissing, "x");
    KT_ComboAdd(nullptr, "x");
    KT_SetChildFonts(nullptr, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    EXPECT_EQ(KT_GetCtlText(nullptr, kEdit), "");
    EXPECT_FALSE(KT_IsLiveWindow(nullptr));
    EXPECT_TRUE(KT_IsLiveWindow(window_));
}

TEST_F(TwControls, TextIsTrimmedOfBlanksOnly) {
    KT_SetCtlText(window_, kEdit, "  BTC/USD  ");
    EXPECT_EQ(KT_GetCtlText(window_, kEdit), "BTC/USD");
    KT_SetCtlText(window_, kEdit, "    ");
    EXPECT_EQ(KT_GetCtlText(window_, kEdit), "");
    KT_SetCtlText(window_, kEdit, "\tx ");
    EXPECT_EQ(KT_GetCtlText(window_, kEdit), "\tx");
}

// UTF-8 in, UTF-16 at the control, the same UTF-8 out, for texts that no ANSI code page holds.
TEST_F(TwControls, UnicodeTextsRoundTripThroughEditAndCombo) {
    struct Case {
        const char* utf8;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         L"Gr\x00f6\x00df"
         L"e"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", L"\x041f\x0440\x0438\x0432\x0435\x0442"},
        {"\xE6\x95\xB0\xE6\x8D\xAE", L"\x6570\x636e"},
        {"Moon \xF0\x9F\x9A\x80", L"Moon \xd83d\xde80"},  // a surrogate pair
    };
    const HWND edit = GetDlgItem(window_, kEdit);
    const HWND combo = GetDlgItem(window_, kCombo);
    KT_ComboAdd(combo, "plain");
    for (const Case& c : cases) {
        KT_ComboAdd(combo, c.utf8);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        KT_SetCtlText(window_, kEdit, c.utf8);
        wchar_t shown[64] = {};
        GetWindowTextW(edit, shown, 64);
        EXPECT_STREQ(shown, c.shown);
        EXPECT_EQ(KT_GetCtlText(window_, kEdit), c.utf8);

        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        KT_SelectComboText(window_, kCombo, c.utf8);
        EXPECT_EQ(KT_GetCtlText(window_, kCombo), c.utf8);
    }
    // A prefix search on letters outside ASCII (the case folding of those letters is the control's: Wine's list
    // folds ASCII only, so the prefix keeps the item's case).
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    KT_SelectComboText(window_, kCombo, "\xD0\x9F\xD1\x80");
    EXPECT_EQ(KT_GetCtlText(window_, kCombo), cases[1].utf8);
}

// A byte that is not UTF-8 costs one character, not the text.
TEST_F(TwControls, InvalidUtf8BecomesOneReplacementCharacter) {
    KT_SetCtlText(window_, kEdit, "Caf\xE9 au lait");
    EXPECT_EQ(KT_GetCtlText(window_, kEdit), "Caf\xEF\xBF\xBD au lait");
}

TEST_F(TwControls, IndeterminateCheckReadsFalse) {
    KT_SetCheck(window_, kCheck, 7);
    EXPECT_TRUE(KT_GetCheck(window_, kCheck));
    SendMessageA(GetDlgItem(window_, kCheck), BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_FALSE(KT_GetCheck(window_, kCheck));
    KT_SetCheck(window_, kCheck, 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(window_, kCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(TwControls, ComboSelectsExactThenPrefix) {
    const HWND combo = GetDlgItem(window_, kCombo);
    for (const char* item : {"ETH/USD", "BTC/USDT", "BTC/USD"}) {
        KT_ComboAdd(combo, item);
    }
    const auto selected = [&]() { return SendMessageA(combo, CB_GETCURSEL, 0, 0); };
    KT_SelectComboText(window_, kCombo, " btc/usd ");
    EXPECT_EQ(selected(), 2);  // the exact item, although a longer one comes first
    KT_SelectComboText(window_, kCombo, "btc");
    EXPECT_EQ(selected(), 1);  // the first item that begins with the text
    KT_SelectComboText(window_, kCombo, "doge");
    EXPECT_EQ(selected(), 1);
}

TEST_F(TwControls, StageBandsAreHalfOpenAndBandFourAndFiveShareABrush) {
    COLORREF colour = 0;
    KT_BandBrushForY(50, colour);
    EXPECT_EQ(colour, RGB(18, 24, 32));  // no bands laid out yet

    KT_EnsureThemeBrushes();
    const int32_t tops[] = {0, 100, 200, 300, 400};
    for (int32_t i = 0; i < kKtStageBandCount; ++i) {
        KT_StageBands[i] = KT_StageBand{tops[i], 100};
    }
    struct Case {
        int32_t y;
        COLORREF colour;
        HBRUSH brush;
    };
    const Case cases[] = {
        {0, RGB(28, 38, 52), KT_BrushStage1},      {100, RGB(24, 44, 48), KT_BrushStage2},
        {299, RGB(26, 34, 58), KT_BrushStage3},    {350, RGB(28, 44, 40), KT_BrushStage4},
        {450, RGB(28, 44, 40), KT_BrushStage4},    {500, RGB(18, 24, 32), KT_BrushBackground},
        {-1, RGB(18, 24, 32), KT_BrushBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(KT_BandBrushForY(c.y, colour), c.brush);
        EXPECT_EQ(colour, c.colour);
    }
    KT_StageBands[1].height = 0;  // an absent band
    KT_BandBrushForY(150, colour);
    EXPECT_EQ(colour, RGB(18, 24, 32));

    // The edit's centre (y 10 + 12 = 22 in the client area) lies in band 1; with band 1 ending at 22 it is band 2's.
    KT_StageBands[1] = KT_StageBand{22, 100};
    KT_StageBands[0] = KT_StageBand{0, 22};
    EXPECT_EQ(KT_GroupBrushForControl(window_, GetDlgItem(window_, kEdit), colour), KT_BrushStage2);
    EXPECT_EQ(colour, RGB(24, 44, 48));
    EXPECT_EQ(KT_GroupBrushForControl(nullptr, GetDlgItem(window_, kEdit), colour), KT_BrushBackground);
}

TEST(TwHttpTimeouts, QuickValuesThenRestorePutsBackEverySavedValue) {
    HTP_SetResolveTimeout(4000);
    HTP_SetConnectTimeout(8000);
    HTP_SetSendTimeout(12000);
    HTP_SetReceiveTimeout(-1);  // no limit
    int32_t r = 0, c = 0, s = 0, v = 0;
    KT_UseQuickHttpTimeouts(r, c, s, v);
    EXPECT_EQ(r, 4000);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(HTP_GetResolveTimeout(), 200);
    EXPECT_EQ(HTP_GetConnectTimeout(), 350);
    EXPECT_EQ(HTP_GetSendTimeout(), 900);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 900);
    KT_RestoreHttpTimeouts(r, c, s, v);
    EXPECT_EQ(HTP_GetResolveTimeout(), 4000);
    EXPECT_EQ(HTP_GetConnectTimeout(), 8000);
    EXPECT_EQ(HTP_GetSendTimeout(), 12000);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 0);  // no limit again, not the quick 900 ms nor the client's default

    // A value that was never saved (negative) keeps the quick one.
    KT_UseQuickHttpTimeouts(r, c, s, v);
    KT_RestoreHttpTimeouts(-1, c, s, v);
    EXPECT_EQ(HTP_GetResolveTimeout(), 200);
    EXPECT_EQ(HTP_GetConnectTimeout(), 8000);
    HTP_SetAllTimeouts(0);
}

}  // namespace
