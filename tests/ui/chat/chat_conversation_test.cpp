// The conversation table without a window: adding and linking, the id budget, cutting, the card commands that
// change the list's shape (with their questions), editing, and the busy check that keeps a running task's nodes.
#include "ui/chat/chat_conversation.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace {

using chatfix::g_rec;
using chatfix::Order;
using Ids = std::vector<int32_t>;

class Conversation : public chatfix::ChatTest {
  protected:
    // Appends n turns "u1".."un".
    void AddTurns(int n) {
        // The texts start again at "u1" with each call, while the ids go on from the last one
        // given. ASSERT_NE leaves only this helper when it fails, and it needs a function that
        // returns void.
        for (int i = 1; i <= n; ++i) {
            ASSERT_NE(LMChat_AddMessage("u" + std::to_string(i), "a" + std::to_string(i), "", 0, "", 1), 0);
        }
    }
};

TEST_F(Conversation, AddLinksInListOrderNotIdOrder) {
    // The first add ignores its insert-after id: there is nothing to insert after.
    EXPECT_EQ(LMChat_AddMessage("first", "", "", 7, "", 0), 1);
    EXPECT_EQ(Order(), Ids({1}));
    AddTurns(2);  // ids 2, 3
    // The new node takes the next id, 4, but stands between 2 and 3. Code that walks the list must
    // follow the links, since ids say nothing about the order. The blanks around the response id
    // are trimmed.
    const int32_t inserted = LMChat_AddMessage("between", "", "", 2, " resp-1 ", 3);
    EXPECT_EQ(inserted, 4);
    EXPECT_EQ(Order(), Ids({1, 2, 4, 3}));
    EXPECT_EQ(LMChat_Node(4)->prevId, 2);
    EXPECT_EQ(LMChat_Node(4)->nextId, 3);
    EXPECT_EQ(LMChat_Node(4)->insertedAfter, 2);
    EXPECT_EQ(LMChat_Node(4)->responseId, "resp-1");
    // Positions count from 1 along the links, so node 4 is third and node 3 is fourth.
    EXPECT_EQ(LMChat_NodePosition(4), 3);
    EXPECT_EQ(LMChat_NodePosition(3), 4);
    // Inserting after the last node makes the new node the last.
    EXPECT_EQ(LMChat_AddMessage("tail", "", "", 3, "", 0), 5);
    EXPECT_EQ(LMChat_ConversationState().lastId, 5);
    EXPECT_EQ(LMChat_ConversationState().count, 5);
    // The node takes the window's models and the current IQ settings.
    EXPECT_EQ(LMChat_Node(5)->providerB, "openai");
    EXPECT_EQ(LMChat_Node(5)->modelA, "qwen-7b");
}

TEST_F(Conversation, InsertAfterAFreedNodeAppendsInsteadOfLinkingToIt) {
    AddTurns(3);
    // With the setting at 0 the delete goes ahead without a question.
    LMChat_Settings().ConfirmDestructive = 0;
    LMChat_DeleteMessage(nullptr, 2);
    // Node 2 is gone and its id is not given out again, so the add gets 4. Linking to the freed
    // node would lose the new turn from the list, so it goes behind the last node, 3.
    const int32_t id = LMChat_AddMessage("late", "", "", 2, "", 0);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(Order(), Ids({1, 3, 4}));
    EXPECT_EQ(LMChat_Node(4)->prevId, 3);
    EXPECT_EQ(LMChat_Node(3)->nextId, 4);
}

// The limit counts the ids given out and not the turns present. Cutting from 500 leaves 499 turns,
// yet the next add still returns 0, its sign of failure. Only a reset starts again at 1.
TEST_F(Conversation, IdsAreSpentUntilTheConversationIsCleared) {
    AddTurns(kLMChatMaxNodes);
    EXPECT_EQ(LMChat_AddMessage("one more", "", "", 0, "", 0), 0);
    LMChat_Settings().ConfirmDestructive = 0;
    LMChat_DeleteFromHere(nullptr, 500);
    EXPECT_EQ(LMChat_ConversationState().count, 499);
    EXPECT_EQ(LMChat_AddMessage("still none", "", "", 0, "", 0), 0);
    LMChat_ResetConversation();
    EXPECT_EQ(LMChat_AddMessage("fresh", "", "", 0, "", 0), 1);
}

TEST_F(Conversation, TextsAreCutAtCharacterBoundaries) {
    // 8191 ASCII bytes and a two-byte "ä": the character would straddle the 8192-byte limit.
    const std::string user = std::string(8191, 'x') + "\xC3\xA4" + "tail";
    const std::string answer = std::string(kLMChatAnswerBytes + 10, 'y');
    const int32_t id = LMChat_AddMessage(user, answer, "", 0, "", 1);
    EXPECT_EQ(LMChat_Node(id)->userText, std::string(8191, 'x'));
    // The answer is plain ASCII, so it is cut exactly at its limit. This has to be checked before
    // the edit below, which clears the answer.
    EXPECT_EQ(LMChat_Node(id)->answer.size(), kLMChatAnswerBytes);
    const std::string cjk = "\xE4\xB8\xAD\xE6\x96\x87";  // two CJK characters survive whole
    ASSERT_TRUE(LMChat_EditMessage(id, cjk));
    EXPECT_EQ(LMChat_Node(id)->userText, cjk);
}

TEST_F(Conversation, EditClearsTheAnswerAndKeepsTheModelsOfTheAdd) {
    const int32_t id = LMChat_AddMessage("q", "answer", "trace", 0, "resp", 2);
    // The setting changes between the add and the edit, which shows that an edit takes the current
    // IQ settings while the models stay as they were.
    LMChat_CurrentIQ().chainCsv = "validate";
    ASSERT_TRUE(LMChat_EditMessage(id, "q2"));
    const LMChat_MessageNode* n = LMChat_Node(id);
    EXPECT_EQ(n->userText, "q2");
    EXPECT_EQ(n->answer, "");
    EXPECT_EQ(n->thinking, "");
    // The old response belongs to the old question, so its id and kind go together with the
    // answer.
    EXPECT_EQ(n->responseId, "");
    EXPECT_EQ(n->responseKind, 0);
    EXPECT_EQ(n->edited, 1);
    EXPECT_EQ(n->editCount, 1);
    EXPECT_EQ(n->modelA, "qwen-7b");
    EXPECT_EQ(n->iqSettings.chainCsv, "validate");
    EXPECT_FALSE(LMChat_EditMessage(99, "x"));
}

TEST_F(Conversation, DeleteUnlinksAndCancelsAnEditOfThatNode) {
    AddTurns(1);
    LMChat_Edit().mode = kLMChatComposeEdit;
    // The edit state is set by hand to point at the node about to be deleted. Left in place, it
    // would name a node that no longer exists.
    LMChat_Edit().targetId = 1;
    LMChat_DeleteMessage(nullptr, 1);
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Delete Message"}));
    // An id of 0 stands for "no node", so an empty list has 0 at both ends.
    EXPECT_EQ(LMChat_ConversationState().firstId, 0);
    EXPECT_EQ(LMChat_ConversationState().lastId, 0);
    EXPECT_EQ(LMChat_ConversationState().count, 0);
    EXPECT_FALSE(LMChat_NodeExists(1));
    EXPECT_TRUE(g_rec.Called("cancelEdit"));
    EXPECT_TRUE(g_rec.Called("markChanged"));
}

TEST_F(Conversation, DeleteFromHereOnFirstAndMiddleNodes) {
    AddTurns(4);
    g_rec.boxAnswer = IDNO;
    LMChat_DeleteFromHere(nullptr, 2);
    EXPECT_EQ(Order(), Ids({1, 2, 3, 4}));  // No keeps everything
    g_rec.boxAnswer = IDYES;
    // The cut includes the named node: 3 and 4 go, and 2 becomes the last.
    LMChat_DeleteFromHere(nullptr, 3);
    EXPECT_EQ(Order(), Ids({1, 2}));
    EXPECT_EQ(LMChat_ConversationState().lastId, 2);
    EXPECT_EQ(LMChat_ConversationState().count, 2);
    // Cutting at the first node has no predecessor to become the last, so both the end and the
    // count must return to 0.
    LMChat_DeleteFromHere(nullptr, 1);
    EXPECT_EQ(Order(), Ids({}));
    EXPECT_EQ(LMChat_ConversationState().count, 0);
    EXPECT_EQ(LMChat_ConversationState().lastId, 0);
}

TEST_F(Conversation, ContinueFromHereAsksOnlyWhenTurnsFollow) {
    AddTurns(3);
    // Nothing is removed here, so the conversation is not marked as changed either.
    LMChat_ContinueFromHere(nullptr, 3);  // the last node: nothing to remove, no question
    EXPECT_TRUE(g_rec.boxCaptions.empty());
    EXPECT_TRUE(g_rec.Called("insertMode:3"));
    EXPECT_FALSE(g_rec.Called("markChanged"));

    g_rec.boxAnswer = IDNO;
    // A No also keeps the composer out of insert mode, because turns would still follow the chosen
    // one.
    LMChat_ContinueFromHere(nullptr, 1);
    EXPECT_EQ(Order(), Ids({1, 2, 3}));
    EXPECT_FALSE(g_rec.Called("insertMode:1"));

    g_rec.boxAnswer = IDYES;
    LMChat_ContinueFromHere(nullptr, 1);
    EXPECT_EQ(Order(), Ids({1}));
    // The count includes the node itself, so 1 means that nothing follows.
    EXPECT_EQ(LMChat_CountFromHere(1), 1);
    EXPECT_TRUE(g_rec.Called("insertMode:1"));
    EXPECT_TRUE(g_rec.Called("markChanged"));
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Continue From Here", L"Continue From Here"}));
}

TEST_F(Conversation, ShapeChangesWaitWhileATaskRuns) {
    AddTurns(3);
    g_rec.jobActive = true;  // a worker reads these nodes
    LMChat_DeleteMessage(nullptr, 2);
    LMChat_DeleteFromHere(nullptr, 1);
    LMChat_ContinueFromHere(nullptr, 1);
    EXPECT_EQ(Order(), Ids({1, 2, 3}));
    // The busy check comes before the question, so the user is not asked about something that will
    // not happen.
    EXPECT_TRUE(g_rec.boxCaptions.empty());
}

TEST_F(Conversation, BeginEditLoadsTheNodesSettingsAndResearchMark) {
    LMChat_CurrentIQ().chainCsv = "validate";
    const int32_t id = LMChat_AddMessage("q", "a", "x One-Shot Research via WebTools::Research y", 0, "", 1);
    // Clearing the current settings proves that the later value comes from the node, which stored
    // it at the add.
    LMChat_CurrentIQ() = LMChat_IQSettings{};
    // The mark is found inside a longer thinking text and with capitals in "One-Shot Research".
    EXPECT_TRUE(LMChat_IsResearchNode(id));
    LMChat_BeginEditMessage(nullptr, id);
    EXPECT_EQ(LMChat_CurrentIQ().chainCsv, "validate");
    EXPECT_TRUE(g_rec.Called("editMode:1"));
    LMChat_BeginEditMessage(nullptr, 42);  // gone: nothing happens
    EXPECT_FALSE(g_rec.Called("editMode:42"));
}

}  // namespace
