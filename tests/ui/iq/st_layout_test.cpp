// The IQTools page layout on a real window: widths follow the client width, the result console takes height
// changes (never below 90) and moves what lies below it, a minimised page changes nothing, and the vision row
// follows the speech-to-text row.
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_layout.h"
#include "ui/iq/st_page.h"

namespace {

struct Box {
    int x, y, w, h;
};

class StLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        INT_ST_LastClientHeight = 0;
        page_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 600, 700, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        Add(2301, {0, 0, 10, 20});
        Add(IDC_ST_PROMPT, {0, 40, 10, 80});
        Add(IDC_ST_RESULT, {0, 200, 10, 150});
        Add(IDC_ST_FOLLOWEDIT, {0, 360, 10, 24});
        Add(IDC_ST_SENDFOLLOW, {0, 360, 90, 24});
        Add(IDC_ST_TIMER_REFRESH, {0, 400, 90, 26});
        Add(IDC_ST_TIMERLIST, {0, 420, 10, 100});
        Add(IDC_ST_TESTNOW, {0, 0, 10, 10});
        Add(2197, {0, 130, 10, 22});                 // speech-to-text label
        Add(IDC_ST_VISION_OPENAI, {0, 90, 10, 22});  // created above it
    }
    void TearDown() override { DestroyWindow(page_); }
    void Add(int id, Box b) {
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, b.x, b.y, b.w, b.h, page_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    Box At(int id) const {
        Box b{};
        EXPECT_EQ(INT_ST_GetCtlRect(page_, id, b.x, b.y, b.w, b.h), 1) << id;
        return b;
    }
    void Resize(int width, int height) {
        SetWindowPos(page_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        INT_ST_LayoutPage(page_);
    }
    HWND page_ = nullptr;
};

TEST_F(StLayout, NarrowPageKeepsTheMinimumFieldColumn) {
    INT_ST_LayoutPage(page_);
    EXPECT_EQ(At(IDC_ST_PROMPT).x, 152);
    EXPECT_EQ(At(IDC_ST_PROMPT).w, 700);  // runs past the right edge of a 600 wide page
    EXPECT_EQ(At(IDC_ST_PROMPT).y, 40);
    EXPECT_EQ(At(2301).w, 572);
    EXPECT_EQ(At(2301).x, 14);
    EXPECT_EQ(At(IDC_ST_TESTNOW).y, 40 + 98);
    EXPECT_EQ(At(IDC_ST_TESTNOW).h, 28);
    EXPECT_EQ(At(IDC_ST_FOLLOWEDIT).w, 540);  // 700 - 160
    EXPECT_EQ(At(IDC_ST_SENDFOLLOW).x, 702);
    // timer list buttons, right edge 852; the list is pushed below the second button row
    EXPECT_EQ(At(IDC_ST_TIMER_REFRESH).x, 852 - 336);
    EXPECT_EQ(At(IDC_ST_TIMERLIST).y, 400 + 26 + 6 + 26 + 8);
}

TEST_F(StLayout, WideningMovesTheRightColumn) {
    Resize(1200, 700);
    EXPECT_EQ(At(IDC_ST_PROMPT).w, 1200 - 166);
    EXPECT_EQ(At(2301).w, 1172);
    EXPECT_EQ(At(IDC_ST_TIMER_REFRESH).x, 1034 + 152 - 336);
}

TEST_F(StLayout, HeightChangesGoToTheConsole) {
    INT_ST_LayoutPage(page_);  // the first layout records the height only
    EXPECT_EQ(At(IDC_ST_RESULT).h, 150);
    RECT client{};
    GetClientRect(page_, &client);
    EXPECT_EQ(INT_ST_LastClientHeight, client.bottom);

    Resize(600, 750);
    EXPECT_EQ(At(IDC_ST_RESULT).h, 200);
    EXPECT_EQ(At(IDC_ST_FOLLOWEDIT).y, 410);
    EXPECT_EQ(At(IDC_ST_TIMERLIST).y, At(IDC_ST_TIMER_REFRESH).y + 26 + 6 + 26 + 8);
    EXPECT_EQ(At(IDC_ST_TIMER_REFRESH).y, 450);
    EXPECT_EQ(At(IDC_ST_PROMPT).y, 40);  // above the console: unmoved

    Resize(600, 500);  // 250 shorter: the console can give up 110 only
    EXPECT_EQ(At(IDC_ST_RESULT).h, 90);
    EXPECT_EQ(At(IDC_ST_FOLLOWEDIT).y, 300);
}

TEST_F(StLayout, ZeroClientAreaChangesNothing) {
    INT_ST_LayoutPage(page_);
    const int remembered = INT_ST_LastClientHeight;
    SetWindowPos(page_, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    INT_ST_LayoutPage(page_);
    EXPECT_EQ(INT_ST_LastClientHeight, remembered);
    EXPECT_EQ(At(IDC_ST_RESULT).h, 150);
    EXPECT_EQ(At(IDC_ST_FOLLOWEDIT).y, 360);
}

TEST_F(StLayout, VisionRowFollowsTheSpeechRow) {
    INT_ST_LayoutPage(page_);
    EXPECT_EQ(At(2197).y, 90);  // the smaller of the two tops
    EXPECT_EQ(At(2197).x, 334);
    EXPECT_EQ(At(IDC_ST_VISION_OPENAI).y, 90 + 32 + 2);
    EXPECT_EQ(At(IDC_ST_VISION_OPENAI).w, 146);
}

TEST_F(StLayout, ShiftMovesOnlyControlsAtOrBelowTheLine) {
    INT_ST_ShiftControlsBelow(page_, 360, -10);
    EXPECT_EQ(At(IDC_ST_FOLLOWEDIT).y, 350);
    EXPECT_EQ(At(IDC_ST_SENDFOLLOW).y, 350);
    EXPECT_EQ(At(IDC_ST_RESULT).y, 200);
}

}  // namespace
