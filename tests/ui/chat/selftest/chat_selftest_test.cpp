// The chat's research self-test on the real chat window, with the fake search service and the fake LM Studio
// server: it seeds two turns, researches the prompt, adds the research turn, writes its report and passes; and the
// report's lines for a failed run.
#include "ui/chat/chat_selftest.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/local/lms_fixture.h"
#include "ui/chat/chat_core_fixture.h"
#include "tools/web/web_fixture.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_worker.h"

namespace {

class ChatSelfTest : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        LMChat_PartHooks hooks = LMChat_Hooks();
        LMChat_FillWorkerHooks(hooks);
        LMChat_SetPartHooks(hooks);
        testenv::InitJson();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start()) << "fake LM Studio did not start";
        lmsfix::FakeLmStudio::Get().Setup(lmsfix::kOneModel);
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
        ASSERT_TRUE(webfix::UseFake()) << "fake search service did not start";
        chatcore::g_src.localCount = 1;
        chatcore::g_src.local1 = "qwen";
        LMChat_Settings().ResearchMaxDepth = 1;
    }
    void TearDown() override {
        webfix::LeaveFake();
        INT_HTP_SetCacheClock(nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(ChatSelfTest, ResearchDiagnosticAddsTheResearchTurnAndWritesItsReport) {
    const std::string base = webfix::FakeSearch::Get().BaseUrl();
    webfix::FakeSearch::Get().Configure(
        webfix::Results({{"MCP transport", {{"Transports", base + "/page/t", "stdio and HTTP"}}}}) + "," +
        webfix::Pages({{"/page/t", 200, "<html><body><p>MCP speaks over stdio or HTTP.</p></body></html>"}}));
    LMChat_DiagOptions options;
    options.prompt = "  MCP transport  ";
    options.outputFile = TempFile(L"research_diag.txt");
    ASSERT_TRUE(LMChatResearchDiag(nullptr, options));
    EXPECT_EQ(LMChat_GetWindow(), nullptr);  // the test opened the window and closed it again
    ASSERT_EQ(LMChat_ConversationState().count, 3);
    const LMChat_MessageNode* last = LMChat_Node(LMChat_ConversationState().lastId);
    EXPECT_EQ(last->userText, "MCP transport");
    EXPECT_TRUE(LMChat_IsResearchNode(last->id));
    EXPECT_NE(last->answer.find("MCP speaks over stdio or HTTP."), std::string::npos) << last->answer;
    std::string report;
    ASSERT_TRUE(LMChat_ReadTextFile(options.outputFile, report));
    EXPECT_EQ(report.rfind("LMChat Research Diagnostic\r\nRunRC: 1\r\nBeforeCount: 2\r\nAfterCount: 3\r\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("\r\nPrompt:\r\nMCP transport\r\n\r\nResponse:\r\nEcho: "), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nThinking:\r\nOne-shot research via WebTools::Research"), std::string::npos);
}

TEST_F(ChatSelfTest, ReportTextListsTheRun) {
    LMChat_ResearchDiagReport r;
    r.rc = false;
    r.beforeCount = 2;
    r.afterCount = 2;
    r.provider = "LM-Studio";
    r.model = "qwen";
    r.prompt = "p";
    r.thinking = "IQ post-processing: ON";
    EXPECT_EQ(LMChatResearchDiag_ReportText(r),
              "LMChat Research Diagnostic\r\nRunRC: 0\r\nBeforeCount: 2\r\nAfterCount: 2\r\nLastMsgID: 0\r\n"
              "Provider: LM-Studio\r\nModel: qwen\r\nIQChain: \r\nIQExec: \r\nIQPostProcessing: 1\r\nPrompt:\r\np\r\n"
              "\r\nResponse:\r\n\r\n\r\nThinking:\r\nIQ post-processing: ON\r\n");
}

int g_appMessages = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP)
        ++g_appMessages;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The self-tests wait through this pump; a quit request must neither be lost nor cut their waits short.
TEST(ChatDiagPump, KeepsItsTimeAndLeavesAQuitForTheProgramsLoop) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ChatDiagPumpTest";
    RegisterClassW(&wc);
    const HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    g_appMessages = 0;
    PostQuitMessage(7);
    PostMessageW(window, WM_APP, 0, 0);
    const DWORD start = GetTickCount();
    LMChatDiag_PumpFor(150);
    EXPECT_GE(GetTickCount() - start, 140u);
    EXPECT_EQ(g_appMessages, 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    DestroyWindow(window);
}

}  // namespace
