// The chat's run through the shared IQ executor: the request built from a chat IQ settings record (chain from the
// flags, quality scale, requested mode, guard, no direct call) and the chain output and report read back.
#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_exec.h"
#include "support/fake_service.h"
#include "ui/chat/chat_iq_exec.h"

namespace {

// Runs the chat's IQ settings through the shared executor with a fake in place of the model work.
// The fake stores the arguments it receives and hands back a prepared JSON reply, so a test can
// check both directions: settings to arguments, and reply to output and report. The globals are
// reset and the previous executors restored around each test. The last test needs none of this and
// checks the number and mode conversions directly.
PromptExecArgs g_args;
int g_runs = 0;
std::string g_reply;

int32_t FakeExecutors(const PromptExecArgs& args, std::string& result, std::string& modelUsed, std::string&) {
    g_args = args;
    ++g_runs;
    result = g_reply;
    modelUsed = args.model;
    return 1;
}

class ChatIqExec : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testenv::InitJson(); }
    void SetUp() override {
        g_args = PromptExecArgs{};
        g_runs = 0;
        // The default reply names no applied mode or counts; a test that needs them replaces it
        // before the run.
        g_reply = R"({"status":"completed","response_text":"improved prompt"})";
        saved_ = IQExec_SetExecutors(&FakeExecutors);
    }
    void TearDown() override { IQExec_SetExecutors(saved_); }
    IQExecutorsFn saved_ = nullptr;
};

TEST_F(ChatIqExec, ChainFromFlagsRunsWithoutDirectCallAndReportsAutoMode) {
    LMChat_IQSettings s;
    s.useCoT = 1;
    s.useMultiVote = 1;
    // A percentage here, while the executor expects one to ten: 75 arrives below as 8.
    s.selfQuality = 75;
    s.useDirect = 1;  // the chat makes its own model call; the executor never does
    std::string output, report;
    ASSERT_TRUE(
        LMChat_RunSharedIQExecutors("Frage \xC3\xA4", "openrouter:openai/gpt-4o", "local:qwen", s, output, report));
    EXPECT_EQ(output, "improved prompt");
    EXPECT_EQ(g_args.prompt, "Frage \xC3\xA4");
    EXPECT_EQ(g_args.model, "openrouter:openai/gpt-4o");
    EXPECT_EQ(g_args.model_secondary, "local:qwen");
    // Built from the two flags, as chainCsv is empty.
    EXPECT_EQ(g_args.iq_chain, "chainofthought,multivote");
    EXPECT_EQ(g_args.use_direct_lm, 0);
    // useTools was left unset; a chain that results from the flags is enough to turn tools on.
    EXPECT_EQ(g_args.use_tools, 1);
    EXPECT_EQ(g_args.self_quality_threshold, 8);
    EXPECT_EQ(g_args.iq_exec_mode, "auto");
    EXPECT_EQ(g_args.iq_guard_profile, "legacy_inproc");
    EXPECT_EQ(g_args.system_prompt, "You are a helpful assistant.");
    EXPECT_EQ(g_args.wait_sync, 1);
    // The test sets no soft timeout, and the executor is then told to wait 90 seconds; an explicit
    // value such as the 30 further down is passed as it is.
    EXPECT_EQ(g_args.wait_timeout_seconds, 90);
    EXPECT_NE(report.find("Requested IQ mode: auto\r\n"), std::string::npos) << report;
    // The reply does not say which mode was applied, so the report shows the requested one.
    EXPECT_NE(report.find("Applied IQ mode: auto\r\n"), std::string::npos) << report;
}

// Direct and tools flags alone form no chain. The call must then fail before reaching the executor
// and clear both output strings, which is why they start non-empty.
TEST_F(ChatIqExec, NoChainRunsNothing) {
    LMChat_IQSettings s;
    s.useDirect = 1;
    s.useTools = 1;
    std::string output = "x", report = "y";
    EXPECT_FALSE(LMChat_RunSharedIQExecutors("Q", "local:m", "", s, output, report));
    EXPECT_EQ(g_runs, 0);
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(report.empty());
}

TEST_F(ChatIqExec, ExplicitChainModeAndTimeoutTravel) {
    LMChat_IQSettings s;
    // The chain is trimmed and lowercased, but its order is kept: validate stays ahead of
    // betterprompt.
    s.chainCsv = " Validate,BetterPrompt ";
    // The chat's word parallel reaches the executor as fanout.
    s.execMode = "parallel";
    s.softTimeoutSec = 30;
    s.selfQuality = 5;
    s.guardProfile = "phase1_stability";
    std::string output, report;
    g_reply = R"({"status":"completed","response_text":"ok","iq_exec_mode_applied":"fanout","execution_count":2,)"
              R"("success_count":2})";
    ASSERT_TRUE(LMChat_RunSharedIQExecutors("Q", "local:m", "", s, output, report));
    EXPECT_EQ(g_args.iq_chain, "validate,betterprompt");
    EXPECT_EQ(g_args.iq_exec_mode, "fanout");
    EXPECT_EQ(g_args.self_quality_threshold, 5);
    EXPECT_EQ(g_args.wait_timeout_seconds, 30);
    EXPECT_EQ(g_args.iq_guard_profile, "phase1_stability");
    EXPECT_NE(report.find("Executions: 2, Success: 2\r\n"), std::string::npos) << report;
}

TEST(ChatIqExecNumbers, QualityScaleAndSharedModes) {
    // Values from 1 to 10 are taken as already scaled. Larger ones are divided by ten and rounded
    // up, so 11 gives 2 and 75 gives 8, with 10 as the ceiling for 500. Zero and negative values
    // count as not set and give 8.
    const int32_t quality[][2] = {{75, 8}, {0, 8}, {-3, 8}, {5, 5}, {100, 10}, {11, 2}, {1, 1}, {10, 10}, {500, 10}};
    for (const auto& q : quality)
        EXPECT_EQ(LMChat_QualityToScale(q[0]), q[1]) << q[0];
    LMChat_IQSettings s;
    EXPECT_EQ(LMChat_RequestedExecMode(s), "auto");
    s.execMode = "Balanced";
    EXPECT_TRUE(LMChat_IsSharedExecMode(s));
    s.execMode = "sequential";
    // Not a shared mode name itself, yet still translated for the request: sequential becomes
    // pipeline.
    EXPECT_FALSE(LMChat_IsSharedExecMode(s));
    EXPECT_EQ(LMChat_RequestedExecMode(s), "pipeline");
}

}  // namespace
