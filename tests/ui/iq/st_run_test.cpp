// The page's model run: the TestPrompt arguments read from the form, the single run slot and its messages, the
// worker's round trip to the page window, and follow-up questions with and without a resume token. The TimerTools
// bridge is replaced by a recorder (a real TestPrompt would call a model).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "st_form_fixture.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_run.h"

namespace {

std::string g_sentRequest;
int g_bridgeCalls = 0;

std::string RecordingBridge(const std::string& argumentsJson) {
    g_sentRequest = argumentsJson;
    ++g_bridgeCalls;
    return R"({"status":"completed","result":"forty-two"})";
}

class StRun : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        g_sentRequest.clear();
        g_bridgeCalls = 0;
        INT_ST_SetTestPromptBridge(&RecordingBridge);
        INT_ST_ClearFollowContext();
    }
    void TearDown() override {
        if (INT_ST_BusyModelRun != 0) {
            WaitDone();
            INT_ST_TakeFinishedRun();
        }
        INT_ST_SetTestPromptBridge(nullptr);
        INT_ST_ClearFollowContext();
        FormTest::TearDown();
    }
    // Waits for the worker's message on the form, as the page's handler would.
    bool WaitDone() {
        for (int i = 0; i < 500; ++i) {
            MSG msg{};
            if (PeekMessageW(&msg, form_, WM_ST_RUN_DONE, WM_ST_RUN_DONE, PM_REMOVE)) {
                return true;
            }
            Sleep(10);
        }
        return false;
    }
    // Runs Test Now to its end and gives the request the worker sent.
    stfix::Doc* RunAndRead() {
        EXPECT_EQ(INT_ST_TestPromptNow(form_), 1) << LastBox();
        EXPECT_TRUE(WaitDone());
        finished_ = INT_ST_TakeFinishedRun();
        request_.reset(new stfix::Doc(g_sentRequest));
        return request_.get();
    }
    ST_FinishedRun finished_;
    std::unique_ptr<stfix::Doc> request_;
};

TEST_F(StRun, TestNowSendsThePageOptionsAndComesBack) {
    Set(IDC_ST_PROMPT, "  What is six times seven?  ");
    Select(IDC_ST_VISION_MODEL, "gpt-4o");
    Select(IDC_ST_VISION_PROVIDER, "OpenRouter");
    Select(2163, "Vote");
    stfix::Doc& r = *RunAndRead();
    EXPECT_EQ(r.Str("prompt"), "What is six times seven?");
    EXPECT_EQ(r.Str("query"), "What is six times seven?");
    EXPECT_EQ(r.Str("model_provider"), "local");
    EXPECT_EQ(r.Num("use_direct_lm"), "1");
    EXPECT_EQ(r.Num("wait_sync"), "1");
    EXPECT_EQ(r.Num("wait_timeout_seconds"), "90");
    EXPECT_EQ(r.Str("mv_mode"), "vote");
    EXPECT_EQ(r.Str("iq_guard_profile").empty(), false);
    // no override: the page's provider decides, while the memory keys keep the combo's provider
    EXPECT_EQ(r.Str("vision_provider"), "lmstudio");
    EXPECT_EQ(r.Num("vision_use_openai"), "0");
    EXPECT_EQ(r.Str("vision_model"), "gpt-4o");
    EXPECT_EQ(INT_ST_RecallUtf8("CU_Vision_Provider"), "openrouter");
    EXPECT_EQ(INT_ST_RecallUtf8("CU_Vision_OpenAI"), "0");
    EXPECT_EQ(INT_ST_RecallUtf8("CU_Vision_Model"), "gpt-4o");

    EXPECT_EQ(finished_.resultJson, R"({"status":"completed","result":"forty-two"})");
    EXPECT_EQ(finished_.runLabel, "Immediate test");
    EXPECT_EQ(finished_.chainDepth, 0);
    EXPECT_EQ(INT_ST_BusyModelRun, 0);
    EXPECT_EQ(INT_ST_BusyRunWorker, 0);
    EXPECT_EQ(INT_ST_RunSlotRequest(), "");
}

TEST_F(StRun, SoftTimeoutForTheRun) {
    const struct {
        const char* text;
        const char* soft;
        const char* wait;
    } cases[] = {{"0", "0", "90"}, {"", "0", "90"}, {"-5", "0", "90"}, {"120", "120", "120"}, {"2.5", "2", "2"}};
    for (const auto& c : cases) {
        Set(IDC_ST_SOFT_TIMEOUT, c.text);
        stfix::Doc& r = *RunAndRead();
        EXPECT_EQ(r.Num("soft_timeout_seconds"), c.soft) << c.text;
        EXPECT_EQ(r.Num("wait_timeout_seconds"), c.wait) << c.text;
    }
}

TEST_F(StRun, DirectLmIsSetWhenNothingElseCanRun) {
    INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 0);
    stfix::Doc& r = *RunAndRead();
    EXPECT_EQ(r.Num("use_direct_lm"), "1");
    EXPECT_EQ(INT_ST_GetCheck(form_, IDC_ST_DIRECT_LM), 1);
}

TEST_F(StRun, ToolsOnlyWithALocalProviderAndAChain) {
    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    EXPECT_EQ(RunAndRead()->Num("use_tools"), "0");  // local, but no tool chosen
    INT_ST_SetCheck(form_, 2131, 1);
    stfix::Doc& local = *RunAndRead();
    EXPECT_EQ(local.Num("use_tools"), "1");
    EXPECT_EQ(local.Str("iq_tools"), "chainofthought");
    Select(IDC_ST_PROVIDER, "OpenAI");
    stfix::Doc& cloud = *RunAndRead();
    EXPECT_EQ(cloud.Num("use_tools"), "0");
    EXPECT_EQ(cloud.Str("iq_tools"), "");
}

TEST_F(StRun, RefusalsInTheirOrder) {
    Set(IDC_ST_PROMPT, "   ");
    INT_ST_BusyModelRun = 1;
    EXPECT_EQ(INT_ST_TestPromptNow(form_), 0);
    EXPECT_EQ(LastBox(), "Prompt is required.");  // the prompt is checked before the busy flag
    Set(IDC_ST_PROMPT, "\r\n");
    EXPECT_EQ(INT_ST_TestPromptNow(form_), 0);
    EXPECT_EQ(LastBox(), "A model run is already in progress. Please wait until it completes.");
    INT_ST_BusyModelRun = 0;
    EXPECT_EQ(g_bridgeCalls, 0);
    stfix::Doc& r = *RunAndRead();  // line breaks only are a prompt
    EXPECT_EQ(r.Str("prompt"), "\r\n");
}

TEST_F(StRun, RouteRunCarriesItsParentAndDepth) {
    const std::string parent =
        INT_ST_RememberResult(R"({"result_id":"run-parent-1","status":"completed","display_text":"x"})", 2);
    ASSERT_EQ(parent, "run-parent-1");
    EXPECT_EQ(INT_ST_StartModelRun(form_, "  keep {{as}} is ", "Auto dispatch", " run-parent-1 "), 1);
    EXPECT_EQ(INT_ST_RunParentId(), "run-parent-1");
    ASSERT_TRUE(WaitDone());
    const ST_FinishedRun run = INT_ST_TakeFinishedRun();
    EXPECT_EQ(run.parentResultId, "run-parent-1");
    EXPECT_EQ(run.chainDepth, 3);
    EXPECT_EQ(run.runLabel, "Auto dispatch");
    EXPECT_EQ(stfix::Doc(g_sentRequest).Str("prompt"), "  keep {{as}} is ");
    EXPECT_EQ(INT_ST_RunParentId(), "");
}

TEST_F(StRun, FollowUpWithAResumeTokenSendsOnlyTokenAndQuestion) {
    INT_ST_RememberResult(
        R"({"result_id":"run-resume-1","status":"needs_input","question":"Which city?","resume_token":"tok-9"})");
    INT_ST_SetFollowContext("run-resume-1");
    Set(IDC_ST_FOLLOWEDIT, " Paris ");
    ASSERT_EQ(INT_ST_SendFollowUp(form_), 1) << LastBox();
    EXPECT_EQ(Text(IDC_ST_FOLLOWEDIT), "");
    ASSERT_TRUE(WaitDone());
    const ST_FinishedRun run = INT_ST_TakeFinishedRun();
    EXPECT_EQ(run.runLabel, "Manual follow-up (resume)");
    EXPECT_EQ(run.parentResultId, "run-resume-1");
    const stfix::Doc sent(g_sentRequest);
    EXPECT_EQ(sent.Str("resume_token"), "tok-9");
    EXPECT_EQ(sent.Str("follow_up"), "Paris");
    EXPECT_EQ(g_sentRequest.size(), std::string(R"({"resume_token":"tok-9","follow_up":"Paris"})").size());
}

TEST_F(StRun, FollowUpWithoutTokenQuotesTheLastAnswerTail) {
    const std::string answer = "A" + std::string(4000, 'b');
    INT_ST_RememberResult(R"({"result_id":"run-answer-1","status":"completed","display_text":")" + answer + "\"}");
    INT_ST_SetFollowContext("run-answer-1");
    Set(IDC_ST_FOLLOWEDIT, "Shorter?");
    INT_ST_BusyModelRun = 1;
    EXPECT_EQ(INT_ST_SendFollowUp(form_), 0);
    INT_ST_BusyModelRun = 0;
    EXPECT_EQ(Text(IDC_ST_FOLLOWEDIT), "Shorter?");  // kept after the busy refusal
    ASSERT_EQ(INT_ST_SendFollowUp(form_), 1) << LastBox();
    ASSERT_TRUE(WaitDone());
    const ST_FinishedRun run = INT_ST_TakeFinishedRun();
    EXPECT_EQ(run.runLabel, "Manual follow-up");
    EXPECT_EQ(stfix::Doc(g_sentRequest).Str("prompt"),
              "Context (previous answer):\r\n" + std::string(4000, 'b') +
                  "\r\n\r\nFollow-up request:\r\nShorter?\r\n\r\nReturn only the new final answer.");
}

TEST_F(StRun, FollowUpRefusals) {
    EXPECT_EQ(INT_ST_SendFollowUp(form_), 0);
    EXPECT_EQ(LastBox(), "Enter a follow-up question first.");
    Set(IDC_ST_FOLLOWEDIT, "why?");
    EXPECT_EQ(INT_ST_SendFollowUp(form_), 0);
    EXPECT_EQ(LastBox(), "No previous reply available. Run Test Now first.");
    EXPECT_EQ(stfix::ShownBoxes().back().caption, "IQTools - Follow-up");
    EXPECT_EQ(g_bridgeCalls, 0);
}

}  // namespace

namespace {

// The timer store records a test run with "status" "completed" and the run's own outcome beside it.
TEST_F(StRun, FailedTestRunsCountAsFailed) {
    const struct {
        const char* reply;
        bool failed;
    } cases[] = {
        {R"({"status":"completed","response_status":"failed","response":"","source":"manual_test"})", true},
        {R"({"status":"completed","response_status":"completed","response_text":"42"})", false},
        {R"({"status":"failed","error":"Timer testprompt returned empty payload"})", true},
        {R"({"status":"ok","result":"42","result_status":"completed"})", false},
        {R"({"status":"ok","result":"","result_status":"timeout","error":"slow"})", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ST_ResultIsFailure("timer", c.reply), c.failed) << c.reply;
    }
}

}  // namespace
