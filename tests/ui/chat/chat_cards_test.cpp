// The message list: card geometry and plans without a window, then the cards on the screen (Xvfb) in both themes,
// their Unicode texts, the buttons of wholly visible cards, scrolling and the composer's edit and insert modes.
#include "ui/chat/chat_cards.h"

#include <gtest/gtest.h>

#include "chat_core_fixture.h"
#include "core/plain_text.h"
#include "ui/chat/chat_commands.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatfix::g_rec;

// The expected numbers tie the four functions together: a card is its pitch less 14, a text is
// half of the card less 76, rounded down, and a page is the list height less 40 but at least 80.
// For a height of 400 that gives pitch 187, card 173, text 48 and page 360. A height of 100 shows
// both lower bounds, with pitch 180 and page 80, while a height of 0 gets a pitch of 234 and not
// the minimum.
TEST(ChatCardGeometry, PitchCardAndTextHeightsFollowTheListHeight) {
    struct Case {
        int32_t H, pitch, card, text, page;
    } cases[] = {
        {300, 180, 166, 45, 260}, {1000, 360, 346, 135, 960}, {0, 234, 220, 72, 80},
        {400, 187, 173, 48, 360}, {100, 180, 166, 45, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.H);
        const int32_t pitch = LMChat_PitchForHeight(c.H);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(LMChat_CardHeightForPitch(pitch), c.card);
        EXPECT_EQ(LMChat_TextHeightForCard(c.card), c.text);
        EXPECT_EQ(LMChat_PageForHeight(c.H), c.page);
    }
    // Half of 100 less 76 would be 12, so the lower bound decides here.
    EXPECT_EQ(LMChat_TextHeightForCard(100), 44);  // never below 44
    EXPECT_EQ(LMChat_ListPageSize(nullptr), 120);  // no list
}

// A button id is its command's base plus the card's number, and a base covers the numbers 1 to
// 1000. The base itself and base plus 1001 belong to no card, so a bare base is never taken for a
// click on a card.
TEST(ChatCardGeometry, CardButtonIdsOwnBasePlusOneToBasePlusThousand) {
    struct Case {
        int32_t id;
        bool card;
    } cases[] = {{kLMChatCardBack, false},
                 {kLMChatCardBack + 1, true},
                 {kLMChatCardBack + 1000, true},
                 {kLMChatCardBack + 1001, false},
                 {kLMChatCardDeleteFromHere + 1000, true},
                 {kLMChatCardDeleteFromHere + 1001, false},
                 {7042, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(LMChat_IsCardButtonId(c.id), c.card) << c.id;
    }
    // An index of 0 means "no card". It comes back for the bare base, for a number above 1000 and
    // for an id that lies in another command's range, so a caller can try one base after the
    // other.
    EXPECT_EQ(LMChat_CardIndexFromId(kLMChatCardEdit, kLMChatCardEdit + 7), 7);
    EXPECT_EQ(LMChat_CardIndexFromId(kLMChatCardEdit, kLMChatCardEdit), 0);
    EXPECT_EQ(LMChat_CardIndexFromId(kLMChatCardEdit, kLMChatCardEdit + 1001), 0);
    EXPECT_EQ(LMChat_CardIndexFromId(kLMChatCardEdit, kLMChatCardBack + 5), 0);
}

class ChatCards : public chatcore::CoreTest {};

std::vector<std::string> Captions(const LMChat_CardPlan& plan) {
    std::vector<std::string> out;
    for (const LMChat_CardButton& b : plan.buttons) {
        out.push_back(b.caption);
    }
    return out;
}

// A plan is computed from the list rectangle, the scroll position, the node id and the position in
// the list, so no window is needed. Ids equal positions here because nothing is inserted or
// deleted.
TEST_F(ChatCards, HeaderAndButtonsFollowTheTurn) {
    // The slots are set before the messages are added because a node takes its models at the add,
    // and the header is later built from them. Both models differ only in case, which makes the
    // answered header name just one.
    LMChat_Slots() = LMChat_ModelSlots{"LM-Studio", "LM-Studio", "Qwen-7B", "qwen-7b", 1};
    LMChat_AddMessage("q1", "", "", 0, "", 0);
    LMChat_AddMessage("q2", "", "", 0, "", 0);
    const int32_t third = LMChat_AddMessage("q3", "", "", 0, "", 0);
    const RECT list{10, 100, 810, 1100};  // 1000 high: pitch 360
    // Scrolled so that the card at the position stands at the top, wholly visible.
    const auto planAt = [&list](int32_t id, int32_t position) {
        return LMChat_PlanCard(list, 360 * (position - 1), id, position);
    };
    LMChat_CardPlan plan = planAt(third, 3);
    EXPECT_EQ(plan.header, "You (#3)");
    EXPECT_EQ(Captions(plan), std::vector<std::string>({"Edit", "Back", "Copy Prompt", "Delete", "Delete from here"}));
    LMChat_EditMessage(third, "q3 again");
    EXPECT_EQ(planAt(third, 3).header, "You (#3) [edited]");

    // Answered: both models unless B repeats A apart from case; Regen and Copy Answer; Think with a thinking text.
    LMChat_SetNodeResult(third, "a3", "", "", 1);
    plan = planAt(third, 3);
    EXPECT_EQ(plan.header, "Assistant (Qwen-7B)");
    // Seven are the five of an unanswered turn plus Regen and Copy Answer. Think is absent because
    // the result was stored with an empty thinking text.
    EXPECT_EQ(plan.buttons.size(), 7u);
    // Only the turn added after this line gets the new pair of models.
    LMChat_Slots() = LMChat_ModelSlots{"LM-Studio", "OpenAI", "qwen-7b", "gpt-4o", 1};
    const int32_t fourth = LMChat_AddMessage("q4", "a4", "why", 0, "", 1);
    plan = planAt(fourth, 4);
    EXPECT_EQ(plan.header, "Assistant (qwen-7b + gpt-4o)");
    EXPECT_EQ(Captions(plan), std::vector<std::string>({"Edit", "Back", "Copy Prompt", "Regen", "Copy Answer", "Think",
                                                        "Delete", "Delete from here"}));
    // The row ends 46 pixels inside the list's right edge, buttons 4 apart, the header shortened by the row.
    const int32_t row = 68 * 5 + 85 * 2 + 108 + 4 * 7;
    EXPECT_EQ(plan.buttons.front().x, 10 + 800 - 46 - row);
    EXPECT_EQ(plan.buttons[1].x, plan.buttons[0].x + 68 + 4);
    // The button's top includes the list's own top, 100, because card buttons are children of the
    // chat window and not of the list. The card's top counts from the list's edge.
    EXPECT_EQ(plan.buttonTop, 100 + plan.top + 8);
    // 760 - 646 - 10 leaves 104, and the header keeps a minimum of 140 instead.
    EXPECT_EQ(plan.headerWidth, 140);  // 760 - row - 10 is less
    EXPECT_EQ(plan.buttons.back().id, kLMChatCardDeleteFromHere + fourth);
}

// Buttons lie in the chat window, outside the list that clips the cards, so a partly visible card
// must not get a row that would stick out over its neighbours.
TEST_F(ChatCards, OnlyWhollyVisibleCardsGetButtons) {
    for (int i = 0; i < 4; ++i) {
        LMChat_AddMessage("q", "a", "", 0, "", 1);
    }
    // At scroll 0 the first card spans 10 to 176 and fits into 300. The second spans 190 to 356
    // and is cut, and the third starts at 370. Scrolling by one pitch moves the second card to 10,
    // where it fits.
    const RECT list{0, 0, 600, 300};  // pitch 180, cards 166 high
    struct Case {
        int32_t scroll, position;
        bool visible, full;
    } cases[] = {
        {0, 1, true, true},     {0, 2, true, false},    // top 190: its bottom is below the list
        {0, 3, false, false},                           // top 370: out of sight
        {180, 2, true, true},   {180, 1, true, false},  // top 10 - 180: partly above
        {360, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scroll) + "/" + std::to_string(c.position));
        const LMChat_CardPlan plan = LMChat_PlanCard(list, c.scroll, c.position, c.position);
        EXPECT_EQ(plan.visible, c.visible);
        EXPECT_EQ(plan.fullyVisible, c.full);
        EXPECT_EQ(plan.buttons.empty(), !c.full);
    }
    LMChat_DeleteFromHere(nullptr, 4);
    EXPECT_FALSE(LMChat_PlanCard(list, 0, 4, 4).visible);  // a freed slot has no card
}

// The card controls of the list, in creation order.
std::vector<HWND> ListChildren(HWND window) {
    std::vector<HWND> out;
    const HWND list = GetDlgItem(window, kLMChatMessageList);
    for (HWND c = GetWindow(list, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(c) != kLMChatEmptyLabel) {
            out.push_back(c);
        }
    }
    return out;
}

// This walks the chat window's direct children, where the card buttons live, and recognises them
// by id. The controls inside the list are not reached.
int CardButtons(HWND window) {
    int n = 0;
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        n += LMChat_IsCardButtonId(GetDlgCtrlID(c)) ? 1 : 0;
    }
    return n;
}

TEST_F(ChatCards, CardsShowUnicodeTextsInBothThemes) {
    struct Theme {
        const wchar_t* commandLine;
        const wchar_t* file;
    };
    LMChat_Slots() = LMChat_ModelSlots{"LM-Studio", "", "qwen", "", 1};
    // The text is split after the \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    LMChat_AddMessage(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "line one\nline two", "", 0, "", 1);
    for (const Theme& theme : {Theme{L"", L"chat_cards_standard.bmp"}, Theme{L"--lcars", L"chat_cards_lcars.bmp"}}) {
        SCOPED_TRACE(plain::Utf8(theme.file));
        // The theme has to be applied before the window opens. The message stays in the
        // conversation table, so both windows show the same card.
        INT_ApplyThemeFromText(theme.commandLine);
        const HWND window = Open();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(GetDlgItem(window, kLMChatMessageList), kLMChatEmptyLabel)));
        const std::vector<HWND> card = ListChildren(window);
        ASSERT_EQ(card.size(), 6u);  // frame, header, two labels, two texts
        EXPECT_EQ(LMChat_WindowText(card[1]), "Assistant (qwen)");
        EXPECT_EQ(LMChat_WindowText(card[3]),
                  "Gr\xC3\xBC\xC3\x9F"
                  "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
        // A multi-line edit control breaks lines only at CR LF, so the stored single LF has to
        // arrive here as a pair.
        EXPECT_EQ(LMChat_WindowText(card[5]), "line one\r\nline two");
        // An answered turn without a thinking text has seven buttons, and the card is wholly
        // visible.
        EXPECT_EQ(CardButtons(window), 7);
        EXPECT_NE(GetDlgItem(window, kLMChatCardCopyAnswer + 1), nullptr);

        const testenv::ClientShot shot = testenv::CaptureClient(window);
        ASSERT_GT(shot.width, 0);
        RECT header{};
        GetWindowRect(card[1], &header);
        // GetWindowRect gives screen coordinates, but the shot covers the client area. A null
        // source window means the screen, and the count of 2 converts both corners of the
        // rectangle.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&header), 2);
        RECT edit{};
        GetWindowRect(GetDlgItem(window, kLMChatCardEdit + 1), &edit);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&edit), 2);
        // The header label paints the theme's background behind its text, up to the button row that covers its end.
        const int32_t headerEnd = std::min(header.right, edit.left);
        EXPECT_TRUE(shot.Near(headerEnd - 3, header.top + 2, INT_Theme_WindowBackColor()));
        // The button face is the system colour under both themes, unlike the background around it.
        EXPECT_TRUE(shot.Near(edit.left + 3, edit.top + 3, GetSysColor(COLOR_BTNFACE), 24));
        RECT frame{};
        GetWindowRect(card[0], &frame);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&frame), 2);
        EXPECT_TRUE(shot.Near(frame.left + 4, frame.bottom - 4, INT_Theme_WindowBackColor()));
        EXPECT_TRUE(shot.Save(theme.file));
        // The window goes before the next round applies another theme and opens its own.
        DestroyWindow(window);
    }
}

TEST_F(ChatCards, ScrollingRebuildsTheVisibleCardsAndBringsTheirButtons) {
    const HWND window = Open();
    for (int i = 0; i < 6; ++i) {
        LMChat_AddMessage("q" + std::to_string(i + 1), "", "", 0, "", 0);
    }
    // Adding a message takes no window, so the list has to be rebuilt before it shows the six
    // turns.
    LMChat_RebuildMessageList(window);
    const int32_t pitch = LMChat_CardPitch(window);
    // The reference reads the live scroll state, so the checks below see each later scroll without
    // fetching it again.
    const LMChat_ListScroll& scroll = LMChat_Scroll();
    EXPECT_EQ(scroll.contentHeight, pitch * 6 + 26);
    EXPECT_GT(scroll.maxScroll, 0);
    EXPECT_EQ(GetDlgItem(window, kLMChatCardEdit + 6), nullptr);  // out of sight
    LMChat_ScrollListToEnd(window);
    EXPECT_EQ(scroll.scrollPos, scroll.maxScroll);
    EXPECT_NE(GetDlgItem(window, kLMChatCardEdit + 6), nullptr);
    EXPECT_EQ(GetDlgItem(window, kLMChatCardEdit + 1), nullptr);
    // The scroll bar of the list has to agree with the stored position.
    EXPECT_EQ(GetScrollPos(GetDlgItem(window, kLMChatMessageList), SB_VERT), scroll.maxScroll);
    LMChat_ScrollListBy(window, -100000);  // clamped
    EXPECT_EQ(scroll.scrollPos, 0);
    EXPECT_NE(GetDlgItem(window, kLMChatCardEdit + 1), nullptr);
    // Emptying the conversation shows the empty-list text and drops the scroll range.
    LMChat_DeleteFromHere(window, 1);
    EXPECT_EQ(scroll.scrollPos, 0);
    EXPECT_EQ(scroll.maxScroll, 0);
    EXPECT_TRUE(ListChildren(window).empty());
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(GetDlgItem(window, kLMChatMessageList), kLMChatEmptyLabel)));
}

// One Edit button serves two commands: it opens edit mode, and while its turn is being edited it
// saves. The test follows one composer through edit, cancel, insert and back to new.
TEST_F(ChatCards, EditAndInsertModesDriveTheComposer) {
    const HWND window = Open();
    LMChat_AddMessage("first", "a1", "", 0, "", 1);
    const int32_t second =
        LMChat_AddMessage(" \xE4\xB8\xAD\xE6\x96\x87 ", "a2", "One-shot research via WebTools::Research", 0, "", 1);
    LMChat_AddMessage("third", "a3", "", 0, "", 1);
    Click(window, kLMChatCardEdit + second);
    const LMChat_EditState& edit = LMChat_Edit();
    EXPECT_EQ(edit.mode, kLMChatComposeEdit);
    EXPECT_EQ(edit.banner, "Editing message #2");
    EXPECT_EQ(edit.hasFollowing, 1);
    // The blanks around the stored text do not reach the input box.
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "\xE4\xB8\xAD\xE6\x96\x87");
    // The mark comes from the turn's thinking text, which names the research run. A set check box
    // reads as -1 and a clear one as 0.
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatResearchOnce), -1);  // a research turn
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatAction), "Update");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatPositionText), "Editing message #2");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, kLMChatEditCancel)));
    EXPECT_EQ(LMChat_WindowText(GetDlgItem(window, kLMChatCardEdit + second)), "Save");
    Click(window, kLMChatCardEdit + second);  // Save: the send action, not edit mode again
    EXPECT_TRUE(g_rec.Called("send"));

    Click(window, kLMChatEditCancel);
    EXPECT_EQ(edit.mode, kLMChatComposeNew);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatAction), "Send");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, kLMChatPositionFrame)));

    // Back on the middle turn asks, cuts the third and inserts after the second.
    Click(window, kLMChatCardBack + second);
    // Exactly one caption shows that editing, saving and cancelling asked nothing before this.
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Continue From Here"}));
    EXPECT_EQ(LMChat_ConversationState().count, 2);
    EXPECT_EQ(edit.mode, kLMChatComposeInsert);
    EXPECT_EQ(edit.banner, "Inserting after message #2 (messages after will be deleted)");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatAction), "Insert");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "");
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatResearchOnce), 0);
    // Deleting the target of the insert leaves the mode.
    Click(window, kLMChatCardDelete + second);
    EXPECT_EQ(edit.mode, kLMChatComposeNew);
}

}  // namespace
