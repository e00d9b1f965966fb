// The prompt helper against the fake LM Studio server (tests/ai/local/peers/fake_lmstudio.py, which echoes the
// last message): Improve Prompt with Undo, Suggest Next from the conversation, the refusals and the failure texts.
#include "ui/chat/chat_prompt_helper.h"

#include <gtest/gtest.h>

#include "ai/local/lms_fixture.h"
#include "chat_core_fixture.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatfix::g_rec;

// Every test here starts with the fake server running, the chat window open and slot 1 set to the
// model "qwen". When an ASSERT in SetUp fails, the test body is skipped but TearDown still runs,
// so TearDown must cope with a null window_; WaitIdle does, as it never touches the window.
class ChatPromptHelper : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_TRUE(fake().Start()) << "fake LM Studio did not start";
        fake().Setup(lmsfix::kOneModel);
        LMS_Init("http://127.0.0.1:9/unused");
        // The fake must be started first, since its address is asked for here. This second
        // LMS_Init is the one whose server the tests talk to.
        LMS_Init(fake().ApiBase());
        LMS_SetRetryPolicy(1, 1, 50);
        // The hook outlives the fixture object unless it is taken out, so TearDown sets it back to
        // nullptr.
        INT_LMS_SetSleep(&lmsfix::RecordSleep);
        window_ = Open();
        ASSERT_NE(window_, nullptr);
        LMChat_SetSlot(1, "LM-Studio", "qwen");
    }
    void TearDown() override {
        // Waits first, so that an answer still on its way is handled before the sleep hook and the
        // base fixture's set-up go away.
        WaitIdle();
        INT_LMS_SetSleep(nullptr);
        CoreTest::TearDown();
    }
    static lmsfix::FakeLmStudio& fake() { return lmsfix::FakeLmStudio::Get(); }
    // Pumps until the helper's answer has been handled (at most ten seconds).
    void WaitIdle() {
        // Both conditions are needed: the loop goes on while either the helper is busy or the
        // generation status is not idle. 500 rounds of 20 ms make the ten seconds. Running out of
        // time is not reported here; the expectations after the call then fail.
        for (int i = 0; i < 500 && (LMChat_PromptHelperBusy() || LMChat_GetGenerationStatus() != kLMChatIdle); ++i) {
            testenv::PumpMessagesFor(20);
        }
        // One more round after the idle state is seen, for messages that are still in the queue at
        // that moment.
        testenv::PumpMessagesFor(20);
    }
    std::string Input() const { return LMChat_GetCtlText(window_, kLMChatInput); }
    std::string Status() const { return LMChat_GetCtlText(window_, kLMChatStatusLine); }
    HWND window_ = nullptr;
};

// The fake echoes the last message, so the improved text is known in advance: "Echo: " followed by
// the request built from the trimmed draft. Undo therefore brings back the draft without its outer
// spaces. The two-byte letter in the middle shows that UTF-8 text survives both ways.
TEST_F(ChatPromptHelper, ImproveReplacesTheDraftAndUndoRestoresIt) {
    LMChat_SetCtlText(window_, kLMChatInput, "  make it \xC3\xA4 better  ");
    Click(window_, kLMChatImprove);
    // If neither held here, WaitIdle would return almost at once and the checks below would look
    // at an unfinished request.
    EXPECT_TRUE(LMChat_PromptHelperBusy() || LMChat_GetGenerationStatus() == kLMChatBusy);
    WaitIdle();
    EXPECT_EQ(Input(), "Echo: " + LMChat_ImproveRequest("make it \xC3\xA4 better"));
    EXPECT_EQ(Status(), "Prompt improved. Click Undo to restore the original.");
    EXPECT_TRUE(LMChat_UndoAvailable());
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window_, kLMChatUndo)));
    Click(window_, kLMChatUndo);
    EXPECT_EQ(Input(), "make it \xC3\xA4 better");
    EXPECT_EQ(Status(), "Original prompt restored.");
    EXPECT_FALSE(LMChat_UndoAvailable());
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window_, kLMChatUndo)));
    Click(window_, kLMChatUndo);  // nothing left: a beep only
    EXPECT_EQ(Input(), "make it \xC3\xA4 better");
    // The request went to the primary model with the conversation-free simple chat.
    const std::vector<testenv::FakeRequest> sent = fake().Take("POST", "/v1/chat/completions");
    // Fatal on purpose, because sent[0] is read next. Exactly one request also shows that Undo,
    // clicked twice, sends nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(lmsfix::JsonAt(sent[0].body, "model"), "qwen");
    EXPECT_EQ(lmsfix::JsonAt(sent[0].body, "messages[0].role"), "system");
}

// Goes through the two refusals before the success: no conversation yet, then text in the message
// box. Only with a stored turn and an empty box is a request sent. The stored turn must arrive as
// messages[1] (the user's words, Cyrillic in UTF-8) and messages[2] (the answer).
TEST_F(ChatPromptHelper, SuggestNextAsksWithTheWholeConversation) {
    Click(window_, kLMChatSuggest);
    EXPECT_EQ(Status(), "No prior dialog yet. Start with your first message.");
    EXPECT_FALSE(LMChat_PromptHelperBusy());
    LMChat_AddMessage("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "hello", "", 0, "", 1);
    LMChat_SetCtlText(window_, kLMChatInput, "typed");
    LMChat_SuggestNext(window_);
    EXPECT_EQ(Status(), "Suggest Next is only available when the message box is empty.");
    LMChat_SetCtlText(window_, kLMChatInput, "");
    LMChat_SuggestNext(window_);
    WaitIdle();
    EXPECT_EQ(Input(), "Echo: " + LMChat_SuggestRequest());
    EXPECT_EQ(Status(), "Suggested next question inserted.");
    const std::vector<testenv::FakeRequest> sent = fake().Take("POST", "/v1/chat/completions");
    // Only needs one request to be there, as the lines below read the first.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(lmsfix::JsonAt(sent[0].body, "messages[1].content"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(lmsfix::JsonAt(sent[0].body, "messages[2].content"), "hello");
}

TEST_F(ChatPromptHelper, RefusalsAndEmptyAnswers) {
    LMChat_SetCtlText(window_, kLMChatInput, "   ");
    Click(window_, kLMChatImprove);
    // A draft of spaces counts as empty: the helper never becomes busy and the server sees no
    // request.
    EXPECT_FALSE(LMChat_PromptHelperBusy());
    EXPECT_TRUE(fake().Take("POST", "/v1/chat/completions").empty());

    // While a slow answer is on its way a second request is refused.
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("slow"), "\"delay_ms\":600");
    LMChat_SetCtlText(window_, kLMChatInput, "draft");
    Click(window_, kLMChatImprove);
    LMChat_ImprovePrompt(window_);
    // The list must hold exactly one caption: the first click raised no box, the second call did.
    // The first request goes on undisturbed and its answer still lands in the input.
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Prompt Helper"}));
    WaitIdle();
    EXPECT_EQ(Input(), "slow");

    // Empty answers: the simple request is tried once more, then Improve reports the failure in a box.
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer(""), 20);
    LMChat_SetCtlText(window_, kLMChatInput, "draft");
    LMChat_ImprovePrompt(window_);
    WaitIdle();
    EXPECT_EQ(Status(), "Prompt improvement failed.");
    EXPECT_EQ(g_rec.boxCaptions.back(), L"Prompt Helper");
    // A failed improvement must leave the user's draft as it was, and with nothing replaced there
    // is nothing to undo.
    EXPECT_EQ(Input(), "draft");
    EXPECT_FALSE(LMChat_UndoAvailable());
    LMChat_AddMessage("q", "a", "", 0, "", 1);
    LMChat_SetCtlText(window_, kLMChatInput, "");
    LMChat_SuggestNext(window_);
    WaitIdle();
    EXPECT_EQ(Status(), "Could not generate a next-question suggestion.");
    EXPECT_EQ(g_rec.boxCaptions.size(), 2u);  // Suggest Next only beeps
    fake().Setup(lmsfix::kOneModel);

    // A generation in progress refuses both.
    LMChat_SetGenerationStatus(window_, kLMChatGenerating);
    LMChat_SetCtlText(window_, kLMChatInput, "draft");
    LMChat_ImprovePrompt(window_);
    EXPECT_EQ(g_rec.boxCaptions.back(), L"Generation In Progress");
    LMChat_SetGenerationStatus(window_, kLMChatIdle);
    // No model anywhere.
    LMChat_SetSlot(1, "LM-Studio", "");
    LMChat_ImprovePrompt(window_);
    EXPECT_EQ(Status(), "No model available for prompt improvement.");
}

}  // namespace
