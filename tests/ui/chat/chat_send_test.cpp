// A chat message sent from the window end to end: typed into the input box, sent with the Send button, answered by
// the fake LM Studio server (an OpenAI-compatible chat endpoint) through the real execution and worker, shown in a
// card, and saved in the conversation file as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "chat_core_fixture.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_worker.h"
#include "ui/chat/chat_conversation.h"

namespace {

// Drives one chat turn through the real window. The fixture hooks in the worker and points the
// chat at a fake server; the test then types characters into the input box, presses the action
// button and pumps messages until the job ends. After that it compares the stored node, the
// emptied box, the texts of the cards and the autosaved file. The hooks and the server address
// have to be in place before the message is sent, and the window has to be destroyed before the
// file is read.
std::vector<std::string> ChildTexts(HWND parent) {
    std::vector<std::string> texts;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM out) {
            // The lambda captures nothing, so it can serve as a Windows callback; the vector
            // travels in the LPARAM. The enumeration finishes before the call returns, so the
            // local vector outlives it.
            reinterpret_cast<std::vector<std::string>*>(out)->push_back(LMChat_WindowText(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

class ChatSend : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Starts from the hooks already installed, so filling in the worker's part does not drop
        // the others.
        LMChat_PartHooks hooks = LMChat_Hooks();
        LMChat_FillWorkerHooks(hooks);
        LMChat_SetPartHooks(hooks);
        testenv::InitJson();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start()) << "fake LM Studio did not start";
        lmsfix::FakeLmStudio::Get().Setup(lmsfix::kOneModel);
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
        chatcore::g_src.localCount = 1;
        chatcore::g_src.local1 = "qwen";
    }
    void TearDown() override {
        INT_HTP_SetCacheClock(nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(ChatSend, TypedMessageIsAnsweredShownInACardAndSavedAsUtf8) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    LMChat_Slots().primaryProvider = "LM-Studio";
    LMChat_Slots().primaryModel = "qwen";
    const HWND input = GetDlgItem(window, kLMChatInput);
    const std::wstring typed = L"Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d\u6587";
    SetFocus(input);
    // One WM_CHAR carries one UTF-16 unit; none of these characters needs a surrogate pair.
    for (wchar_t c : typed)
        SendMessageW(input, WM_CHAR, c, 0);
    const std::string utf8 = plain::Utf8(typed);
    ASSERT_EQ(LMChat_GetCtlText(window, kLMChatInput), utf8);

    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kLMChatAction, BN_CLICKED), 0);
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps.
    while (LMChat_JobActive() && GetTickCount() - start < 20000)
        testenv::PumpMessagesFor(20);
    ASSERT_FALSE(LMChat_JobActive());

    ASSERT_EQ(LMChat_ConversationState().count, 1);
    const LMChat_MessageNode* node = LMChat_Node(LMChat_ConversationState().lastId);
    EXPECT_EQ(node->userText, utf8);
    EXPECT_EQ(node->answer, "Echo: " + utf8);
    EXPECT_NE(node->thinking.find("Model A: local:qwen"), std::string::npos) << node->thinking;
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "");
    bool shown = false;
    // EnumChildWindows also visits nested children, so text inside a card is found.
    for (const std::string& text : ChildTexts(GetDlgItem(window, kLMChatMessageList)))
        shown = shown || text.find("Echo: " + utf8) != std::string::npos;
    EXPECT_TRUE(shown) << "no card shows the answer";

    DestroyWindow(window);  // closing saves the conversation
    std::string saved;
    ASSERT_TRUE(LMChat_ReadTextFile(TempFile(L"LMChat_Autosave_Conversation.txt"), saved));
    EXPECT_NE(saved.find(utf8), std::string::npos) << saved;
    EXPECT_NE(saved.find("Echo: " + utf8), std::string::npos) << saved;
}

}  // namespace
