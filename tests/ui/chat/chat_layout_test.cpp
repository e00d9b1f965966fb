// Placement rules of the chat window checked as plans (no window): the top bar's shrinking and sharing, the IQ
// row's status line, the composer's columns and bottom row, the bands in edit mode, and the font sizes.
#include "ui/chat/chat_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<int32_t, LMChat_Place> ById(const LMChat_Plan& plan) {
    std::map<int32_t, LMChat_Place> byId;
    for (const LMChat_Place& p : plan) {
        byId[p.id] = p;
    }
    return byId;
}

const int32_t kTopBar[] = {kLMChatPrimaryModel, kLMChatSecondaryModel, kLMChatSettings, kLMChatImport,
                           kLMChatExport,       kLMChatClear,          kLMChatClose};

TEST(ChatLayout, TopBarShrinksOnePixelAtATimeInOrder) {
    // 874 available: 1018 needed, 144 pixels to take. The four 68s reach their limit after 18 passes and Settings
    // after 20; the last 12 pixels come from the two model buttons alone.
    auto p = ById(LMChat_PlanTopBar(894));
    int32_t total = 6 * 8;
    for (int32_t id : kTopBar) {
        total += p[id].w;
    }
    EXPECT_EQ(total, 874);
    EXPECT_EQ(p[kLMChatImport].w, 50);
    EXPECT_EQ(p[kLMChatClose].w, 50);
    EXPECT_EQ(p[kLMChatSettings].w, 58);
    EXPECT_EQ(p[kLMChatPrimaryModel].w, 360 - 26);
    EXPECT_EQ(p[kLMChatSecondaryModel].w, 260 - 26);
    EXPECT_EQ(p[kLMChatClose].x, 894 - 10 - 50);
    EXPECT_EQ(p[kLMChatPrimaryModel].x, 10);  // the row fills the bar exactly
    for (int32_t id : kTopBar) {
        EXPECT_EQ(p[id].y, 10);
        EXPECT_EQ(p[id].h, 26);
    }
}

TEST(ChatLayout, TopBarGivesSpareWidthToTheModelButtons) {
    auto p = ById(LMChat_PlanTopBar(1041));  // 1021 available, 3 spare
    EXPECT_EQ(p[kLMChatPrimaryModel].w, 361);
    EXPECT_EQ(p[kLMChatSecondaryModel].w, 262);
    EXPECT_EQ(p[kLMChatPrimaryModel].x, 10);
}

TEST(ChatLayout, NarrowTopBarKeepsLimitsAndPlacesFromTheRight) {
    auto p = ById(LMChat_PlanTopBar(400));
    EXPECT_EQ(p[kLMChatClose].x, 400 - 10 - 50);
    EXPECT_EQ(p[kLMChatClear].x, 400 - 10 - 50 - 8 - 50);
    EXPECT_EQ(p[kLMChatSettings].w, 58);
    // x after the five: 390 - (4 * 50 + 58) - 5 * 8 = 92; the secondary gets the room left of it.
    EXPECT_EQ(p[kLMChatSecondaryModel].w, 82);
    EXPECT_EQ(p[kLMChatSecondaryModel].x, 10);
    EXPECT_EQ(p[kLMChatPrimaryModel].w, 1);  // no room left, but at least one pixel
    auto tiny = ById(LMChat_PlanTopBar(200));
    EXPECT_LT(tiny[kLMChatSettings].x, 0);  // the leftmost may start outside the client area
    EXPECT_EQ(tiny[kLMChatSecondaryModel].w, 1);
}

TEST(ChatLayout, StatusLineHidesBelow120Pixels) {
    struct Case {
        int32_t W;
        bool shown;
        int32_t width;
    } cases[] = {{900, true, 900 - (76 + 176 + 8) - 10}, {250, false, 80}, {318, true, 120}, {317, false, 119}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        auto p = ById(LMChat_PlanIQRow(c.W));
        EXPECT_EQ(p[kLMChatStatusLine].visible, c.shown);
        EXPECT_EQ(p[kLMChatStatusLine].w, c.width);
    }
}

TEST(ChatLayout, ComposerColumnsAndBottomRow) {
    auto p = ById(LMChat_PlanComposer(884, 500, false));
    // tools 110 -> 112, stop 63, send 73
    EXPECT_EQ(p[kLMChatAction].x, 884 - 10 - 73 - 3);
    EXPECT_EQ(p[kLMChatAction].w, 73);
    EXPECT_EQ(p[kLMChatStop].x, p[kLMChatAction].x - 8 - 63);
    EXPECT_EQ(p[kLMChatUseTools].x, p[kLMChatStop].x - 8 - 112 - 182);
    EXPECT_EQ(p[kLMChatInput].w, p[kLMChatUseTools].x - 8 - 20);
    EXPECT_EQ(p[kLMChatInput].y, 532);
    EXPECT_EQ(p[kLMChatDepthBox].x, p[kLMChatUseTools].x + 112 + 8 + 136);
    EXPECT_FALSE(p[kLMChatMessageLabel].visible);
    for (int32_t id : {kLMChatCopy, kLMChatPaste, kLMChatUndo, kLMChatDictate, kLMChatAttach, kLMChatSuggest}) {
        EXPECT_TRUE(p[id].visible) << id;
    }
    EXPECT_FALSE(p[kLMChatAttachLabel].visible);  // no attachment
    EXPECT_TRUE(ById(LMChat_PlanComposer(884, 500, true))[kLMChatAttachLabel].visible);
}

TEST(ChatLayout, NarrowComposerDropsFromTheRightAndSqueezesItsColumns) {
    // Right limit 422: Dictate (86) does not fit at 340, the narrower Attach (80) does.
    auto p = ById(LMChat_PlanComposer(432, 0, true));
    EXPECT_TRUE(p[kLMChatUndo].visible);
    EXPECT_FALSE(p[kLMChatDictate].visible);
    EXPECT_TRUE(p[kLMChatAttach].visible);
    EXPECT_EQ(p[kLMChatAttach].x, 340);
    EXPECT_FALSE(p[kLMChatSuggest].visible);
    EXPECT_FALSE(p[kLMChatAttachLabel].visible);  // no room left of the right limit
    EXPECT_EQ(p[kLMChatInput].w, 120);            // never narrower than 120
    EXPECT_EQ(p[kLMChatAction].w, 58);
    EXPECT_EQ(p[kLMChatStop].w, 44);
    EXPECT_EQ(p[kLMChatUseTools].w, 112);
    auto wider = ById(LMChat_PlanComposer(500, 0, false));
    EXPECT_TRUE(wider[kLMChatDictate].visible);
    EXPECT_FALSE(wider[kLMChatSuggest].visible);  // Suggest Next goes first
}

TEST(ChatLayout, EditBarTakesFortyPixelsAboveTheComposer) {
    const LMChat_Bands plain = LMChat_PlanBands(884, 660, false);
    EXPECT_EQ(plain.composerTop, 504);
    EXPECT_EQ(plain.messageArea.bottom, 504);
    const LMChat_Bands editing = LMChat_PlanBands(884, 660, true);
    EXPECT_EQ(editing.composerTop, 504);
    EXPECT_EQ(editing.editBarTop, 464);
    EXPECT_EQ(editing.messageArea.top, 86);
    EXPECT_EQ(editing.messageArea.bottom, 464);
    EXPECT_EQ(LMChat_PlanBands(884, 200, true).messageArea.bottom, 166);  // at least 80 pixels of list
    auto bar = ById(LMChat_PlanEditBar(884, 464, true));
    EXPECT_EQ(bar[kLMChatEditCancel].x, 884 - 94);
    EXPECT_LE(bar[kLMChatPositionFrame].y + bar[kLMChatPositionFrame].h, 504);
    auto list = ById(LMChat_PlanMessageArea(editing.messageArea));
    EXPECT_EQ(list[kLMChatMessageList].y + list[kLMChatMessageList].h, 454);
    EXPECT_EQ(list[kLMChatScrollDown].y, 454 - 23);
}

TEST(ChatLayout, FontSizes) {
    struct Case {
        int32_t points;
        int32_t height;
    } cases[] = {{10, -13}, {8, -11}, {16, -21}, {20, -21}, {0, -13}, {7, -13}, {12, -16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(LMChat_FontHeightFromPoints(c.points), c.height);
    }
}

}  // namespace
