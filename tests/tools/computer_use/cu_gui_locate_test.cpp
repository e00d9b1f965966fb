// Reading a vision model's short answers and the rectangle cuts of the GUI-element locator.
#include <gtest/gtest.h>

#include <climits>

#include "tools/computer_use/cu_gui_locate.h"

TEST(CuGuiLocate, ParseTwoIntsReadsTheFirstTwoIntegers) {
    struct Case {
        const char* text;
        int32_t result;
        int32_t first;
        int32_t second;
    };
    const Case cases[] = {
        {"3, 2", 1, 3, 2},
        {"col 3 row 2", 1, 3, 2},
        {"2.5", 1, 2, 5},  // no decimal point: two integers
        {"-1,4", 1, -1, 4},
        {"x-3y4", 1, -3, 4},
        {"5", 0, 5, 0},  // one integer: reported in first, result 0
        {"-", 0, 0, 0},
        {"a-b", 0, 0, 0},
        {"", 0, 0, 0},
        {"1 2 3", 1, 1, 2},
        {"+7,8", 1, 7, 8},                  // "+" is skipped, not part of the number
        {"99999999999, 1", 1, INT_MAX, 1},  // a run too long for 32 bits saturates
        {"-99999999999 -2", 1, INT_MIN, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t first = 77;
        int32_t second = 77;
        EXPECT_EQ(CU_ParseTwoInts(c.text, first, second), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(CuGuiLocate, ParseVerifyAnswerReadsPresenceAndQuadrant) {
    struct Case {
        const char* answer;
        int32_t result;
        int32_t presence;
        const char* quadrant;
    };
    const Case cases[] = {
        {"1,center", 1, 1, "center"},
        {"0,top_left", 1, 0, "top_left"},
        {"yes", 1, 1, "unknown"},
        {"No.", 1, 0, "unknown"},
        {"TRUE", 1, 1, "top_right"},  // "TR" inside "TRUE"
        {"1,left", 1, 1, "unknown"},  // a side word needs a space before it
        {"1, left", 1, 1, "left"},
        {"2, bottom", 1, 0, "bottom"},  // 2 is no presence number; no keyword: absent
        {"2,bottom", 1, 0, "unknown"},
        {"   ", 0, -1, "unknown"},
        {"", 0, -1, "unknown"},
        {"present=1 lower_right", 1, 1, "bottom_right"},
        {"false, middle", 1, 0, "center"},
        {"left side", 1, 0, "left"},                    // beginning "LEFT "
        {"1 bottom_left then center", 1, 1, "center"},  // a later quadrant test overrides an earlier one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int32_t presence = 99;
        std::string quadrant = "x";
        EXPECT_EQ(CU_ParseVerifyAnswer(c.answer, presence, quadrant), c.result);
        EXPECT_EQ(presence, c.presence);
        EXPECT_EQ(quadrant, c.quadrant);
    }
}

TEST(CuGuiLocate, QuadrantDirectionAndNumber) {
    struct Dir {
        const char* word;
        int32_t result;
        int32_t dx;
        int32_t dy;
    };
    const Dir dirs[] = {
        {" Top_Left ", 1, -1, -1}, {"bottom_right", 1, 1, 1}, {"center", 1, 0, 0}, {"top", 1, 0, -1},
        {"left", 1, -1, 0},        {"unknown", 0, 0, 0},      {"", 0, 0, 0},
    };
    for (const Dir& d : dirs) {
        SCOPED_TRACE(d.word);
        int32_t dx = 5;
        int32_t dy = 5;
        EXPECT_EQ(CU_QuadrantDirection(d.word, dx, dy), d.result);
        EXPECT_EQ(dx, d.dx);
        EXPECT_EQ(dy, d.dy);
    }

    struct Num {
        const char* answer;
        int32_t number;
    };
    const Num nums[] = {
        {"3", 3},           {"Quadrant 2 (top-right)", 2},
        {"bottom_left", 3}, {"5", 0},
        {"0", 0},           {"upper_right", 2},
        {"  ", 0},          {"lower_right", 4},
        {"97", 0},
    };
    for (const Num& n : nums) {
        SCOPED_TRACE(n.answer);
        EXPECT_EQ(CU_ParseQuadrantNumber(n.answer), n.number);
    }
}

TEST(CuGuiLocate, QuadrantRectSplitsWithTheLargerHalvesRightAndBelow) {
    struct Case {
        int32_t l, t, w, h, q;
        int32_t result;
        int32_t ol, ot, ow, oh;
    };
    const Case cases[] = {
        {0, 0, 5, 3, 4, 1, 2, 1, 3, 2},     {0, 0, 5, 3, 1, 1, 0, 0, 2, 1},     {10, 20, 5, 3, 2, 1, 12, 20, 3, 1},
        {10, 20, 5, 3, 3, 1, 10, 21, 2, 2}, {0, 0, 1, 10, 1, 0, 0, 0, 1, 10},  // 1 pixel wide: unchanged
        {0, 0, 10, 10, 5, 0, 0, 0, 10, 10}, {0, 0, 10, 10, 0, 0, 0, 0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.w << "," << c.h << " q" << c.q);
        int32_t ol = 0, ot = 0, ow = 0, oh = 0;
        EXPECT_EQ(CU_QuadrantRect(c.l, c.t, c.w, c.h, c.q, ol, ot, ow, oh), c.result);
        EXPECT_EQ(ol, c.ol);
        EXPECT_EQ(ot, c.ot);
        EXPECT_EQ(ow, c.ow);
        EXPECT_EQ(oh, c.oh);
    }
}

TEST(CuGuiLocate, ApplyAspectRatioTrimsAroundTheAnchor) {
    struct Case {
        int32_t l, t, w, h;
        float ratio;
        const char* anchor;
        int32_t result;
        int32_t ol, ot, ow, oh;
    };
    const Case cases[] = {
        {0, 0, 1920, 1080, 1.0f, "right", 1, 840, 0, 1080, 1080},
        {0, 0, 1920, 1080, 1.0f, "top", 1, 420, 0, 1080, 1080},  // "top" does not apply to a width cut
        {0, 0, 1920, 1080, 1.0f, "", 1, 420, 0, 1080, 1080},
        {0, 0, 1920, 1080, 1.0f, "Top_Left", 1, 0, 0, 1080, 1080},
        {0, 0, 1920, 1080, 16.0f / 9.0f, "center", 1, 0, 0, 1920, 1080},
        {5, 5, 100, 300, 1.0f, "bottom", 1, 5, 205, 100, 100},
        {5, 5, 100, 300, 1.0f, "left", 1, 5, 105, 100, 100},  // "left" does not apply to a height cut
        {0, 0, 100, 300, 1.0f, "top_right", 1, 0, 0, 100, 100},
        {0, 0, 5, 2, 1.25f, "", 1, 1, 0, 2, 2},      // 1.25 x 2 = 2.5 rounds to the even 2
        {0, 0, 7, 2, 1.75f, "left", 1, 0, 0, 4, 2},  // 3.5 rounds to 4
        {0, 0, 100, 100, 0.0f, "", 0, 0, 0, 100, 100},
        {0, 0, 100, 100, -2.0f, "", 0, 0, 0, 100, 100},
        {0, 0, 0, 100, 1.0f, "", 0, 0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ratio " << c.ratio << " anchor " << c.anchor);
        int32_t ol = -1, ot = -1, ow = -1, oh = -1;
        EXPECT_EQ(CU_ApplyAspectRatio(c.l, c.t, c.w, c.h, c.ratio, c.anchor, ol, ot, ow, oh), c.result);
        EXPECT_EQ(ol, c.ol);
        EXPECT_EQ(ot, c.ot);
        EXPECT_EQ(ow, c.ow);
        EXPECT_EQ(oh, c.oh);
    }
}
