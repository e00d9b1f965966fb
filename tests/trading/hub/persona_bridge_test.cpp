// Multi-persona analysis through the real tool bridge: the registry of the IQ families, "TradingIQ::MultiVote" as
// an asynchronous task, the fake LM Studio (tests/ai/local/peers) answering the experts and the fake exchanges
// answering the market context. Shows that the vote is found in the answer the bridge really gives, and that a
// panel still running when the bridge stops waiting gives no verdict instead of a wait without end.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_fixture.h"
#include "tools/registry/tool_confirm.h"
#include "trading/hub/persona/multi_persona.h"
#include "trading/intelligence/intel_fixture.h"
#include "trading/intelligence/tiq_bridge.h"

namespace {

constexpr char kChatPath[] = "/v1/chat/completions";

int32_t g_confirmations = 0;
int32_t RefuseBox(const std::string&, const std::string&, int32_t) {
    ++g_confirmations;
    return kToolConfirmNo;
}

HANDLE g_release = nullptr;  // the snapshot source waits on it: a panel that has not finished
int32_t HeldSnapshot(const std::string&, const std::string&, IndicatorSnapshot& snap) {
    WaitForSingleObject(g_release, 30000);
    snap = IndicatorSnapshot{};
    return 0;
}
int32_t ReadySnapshot(const std::string&, const std::string&, IndicatorSnapshot& snap) {
    snap = IndicatorSnapshot{};
    snap.price = 100;
    return 1;
}

int32_t g_polls = 0;
void QuickPump(int32_t) {
    ++g_polls;
    Sleep(20);
}

bool TaskStillRunning() {
    for (int32_t slot = 1; slot <= 20; ++slot) {
        const int32_t status = IQAsync_GetSlotStatus(slot);
        if (status == kIQQueued || status == kIQRunning) {
            return true;
        }
    }
    return false;
}

class PersonaBridgeTest : public intelfix::KrakenTest {
  protected:
    void SetUp() override {
        intelfix::KrakenTest::SetUp();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start()) << "fake LM Studio did not start";
        lms().Setup(lmsfix::kOneModel);
        lmsfix::SetToken("");
        LMS_Init("http://127.0.0.1:9/unused");  // a different base clears the client's slots and error
        LMS_Init(lms().ApiBase());
        LMS_SetRetryPolicy(1, 1, 50);
        INT_LMS_SetSleep(&lmsfix::RecordSleep);
        memory_ = testenv::MakeScratchDir(L"persona-bridge");
        MCP_MemorySetFolder(memory_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        INT_IQAsync_ResetForTests();
        registry_.Install();
        savedBox_ = MCP_SetToolConfirmationHandler(&RefuseBox);
        g_confirmations = 0;
        g_polls = 0;
        MCP_IQ_SetWaitPump(&QuickPump);
        IQ_MP_SetToolInvoker(nullptr);  // the real bridge
        INT_IQ_MP_ResetForTests();
        IQ_MP_Settings s;
        s.enabled = 1;
        s.mode = kIqmpModeDemocracy;
        s.personaCount = 5;
        IQ_MP_SetSettings(s);
    }
    void TearDown() override {
        IQ_MP_SetSettings(IQ_MP_Settings{});
        INT_IQ_MP_ResetForTests();
        MCP_IQ_SetWaitPump(nullptr);
        MCP_SetToolConfirmationHandler(savedBox_);
        TIQIB_SetSnapshotSource(nullptr);
        registry_.Restore();
        INT_IQAsync_ResetForTests();
        INT_LMS_SetSleep(nullptr);
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(memory_);
        intelfix::KrakenTest::TearDown();
    }
    lmsfix::FakeLmStudio& lms() { return lmsfix::FakeLmStudio::Get(); }

    iqfix::IqRegistry registry_;
    ToolConfirmationFn savedBox_ = nullptr;
    std::wstring memory_;
};

}  // namespace

TEST_F(PersonaBridgeTest, DemocracyVerdictFromFiveExperts) {
    TIQIB_SetSnapshotSource(&ReadySnapshot);
    for (int i = 0; i < 5; ++i) {
        lms().Queue(kChatPath, 200,
                    lmsfix::ChatAnswer(i < 3 ? "RECOMMENDATION: BUY | CONFIDENCE: 80 | REASONING: \u00e9lan haussier"
                                             : "RECOMMENDATION: SELL | CONFIDENCE: 60 | REASONING: resistance"));
    }
    IQ_MP_Result r;
    ASSERT_EQ(IQ_MP_RunAnalysis("XXBTZUSD", "1h", "RSI 41 \u2191", r), 1);
    EXPECT_EQ(g_confirmations, 0);
    EXPECT_EQ(r.decision, "BUY     ");
    EXPECT_EQ(r.confidence, 80);
    EXPECT_EQ(plain::TrimRight(r.reason), "Democracy Mode:  3 of  5 experts voted BUY");
    EXPECT_EQ(IQ_MP_LastSummary(), "BUY @  80% (Democracy:  60%)");
    const std::vector<lmsfix::Request> calls = lms().Take("POST", kChatPath);
    ASSERT_EQ(calls.size(), 5u);
    const std::string user = lmsfix::JsonAt(calls[0].body, "messages[1].content");
    EXPECT_NE(user.find("Market context:\r\nRSI 41 \u2191\r\nConsensus mode: democracy."), std::string::npos) << user;
}

// The bridge gives up after its polls; the analysis answers 0 at once and keeps the caller's record.
TEST_F(PersonaBridgeTest, PanelStillRunningWhenTheWaitEndsGivesNoVerdict) {
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TIQIB_SetSnapshotSource(&HeldSnapshot);
    IQ_MP_Result r;
    r.decision = "untouched";
    const DWORD start = GetTickCount();
    EXPECT_EQ(IQ_MP_RunAnalysis("XXBTZUSD", "1h", "", r), 0);
    const DWORD took = GetTickCount() - start;
    SetEvent(g_release);
    EXPECT_EQ(g_polls, 119) << "240 s of waiting are 120 polls two seconds apart";
    EXPECT_LT(took, 20000u);
    EXPECT_EQ(r.decision, "untouched");
    EXPECT_EQ(IQ_MP_LastResult().valid, 0);
    // Let the released task end before the task table is reset.
    const DWORD deadline = GetTickCount() + 10000;
    while (TaskStillRunning() && GetTickCount() < deadline) {
        Sleep(20);
    }
    EXPECT_FALSE(TaskStillRunning());
    CloseHandle(g_release);
}
