// TimerTools::TestPrompt and SetTimer's execute_now running prompts through the IQ execution facade against the fake
// LM Studio (one loaded model "qwen" answering "Echo: " + the prompt unless a reply is queued), with the IQ tools
// registered so chain tools meet the checks of an MCP tools/call.
#include <string>

#include "ai/iq/iq_exec_wait.h"
#include "timers/timer_schedule.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "timer_fixture.h"
#include "timers/timer_executors.h"

using timerfix::Doc;

namespace {

uint32_t g_waitTick = 0;
uint32_t WaitTick() {
    return g_waitTick;
}
void WaitPause(int32_t ms) {
    g_waitTick += static_cast<uint32_t>(ms);
}

std::string Recall(const std::string& key) {
    return HTP_WideToUtf8(MCP_MemoryRecall(key));
}

// 1 permanent, 0 temporary, -1 missing.
int32_t Permanence(const std::string& key) {
    int32_t permanent = 0;
    int32_t exists = 0;
    MCP_MemoryKeyStatus(key, permanent, exists);
    return exists == 0 ? -1 : permanent;
}

class TimerPromptRun : public iqstrat::StrategyTest {
  protected:
    void SetUp() override {
        StrategyTest::SetUp();
        registry_.Install();
        timerfix::SetNow(2024, 1, 1, 10, 0);
        TT_SetClock(&timerfix::FakeClock);
        IQExec_SetExecutors(&TT_RunPromptExecutors);  // as start-up links them
        IQ_SetWaitClock(&WaitTick, &WaitPause);
    }
    void TearDown() override {
        IQ_SetWaitClock(nullptr, nullptr);
        IQExec_SetExecutors(nullptr);
        TT_SetClock(nullptr);
        registry_.Restore();
        LMS_Init("http://127.0.0.1:9/unused");  // the other timer tests run without a reachable model
        StrategyTest::TearDown();
    }
    // The answer of a TimerTools handler called through the bridge, parsed.
    static int32_t Answer(const std::string& tool, const std::string& args) {
        Doc response(Doc::Parse(MCP_Timer_InvokeToolJson(tool, args)));
        EXPECT_EQ("COMPLETED", response.Str("status")) << response.Text();
        return Doc::Parse(response.Str("content[0].text"));
    }
    // Every model call of the strategies answers one delimited answer (the fake's set-up clears the queue).
    static void QueueDelimitedAnswers() {
        fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("[BEG]\r\nForty two apples.\r\n[END]"), 60);
    }
    iqfix::IqRegistry registry_;
};

TEST_F(TimerPromptRun, EachExecutorKindRunsAndIsRecorded) {
    struct Case {
        const char* kind;
        const char* args;
        const char* inResult;       // part of the answer's result
        const char* firstExecutor;  // executor of the first execution element, "" for a bare reply
    };
    const char* const chain = R"(,"use_direct_lm":false,"wait_sync":true,"wait_timeout_seconds":120)";
    const Case cases[] = {
        {"direct", R"({"prompt":"hello","model":"qwen","use_tools":false})", "Echo: hello", ""},
        // The direct call fails through all of its model client's tries (four requests); the fallback answers. A chain
        // word that names no tool keeps the result document (a rescued direct-only run answers with the bare reply).
        {"fallback", R"({"prompt":"hello","model":"qwen","iq_tools":"nosuchtool"})", "Echo: hello",
         "LMStudio::SimpleChat"},
        {"fan-out", R"({"prompt":"How many apples?","model":"qwen","iq_tools":"chainofthought")", "Forty two apples",
         "IQTools::ChainOfThought"},
        {"pipeline",
         R"({"prompt":"How many apples?","model":"qwen","iq_tools":"cot, ChainOfThought",)"
         R"("iq_exec_mode":"pipeline")",
         "Forty two apples", "IQTools::ChainOfThought"},
    };
    int32_t minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fake().Setup(lmsfix::kOneModel);
        std::string args = c.args;
        if (std::string(c.kind) == "fallback")
            fake().Queue("/v1/chat/completions", 500, R"({"error":{"message":"model crashed"}})", 4);
        if (args.back() != '}') {
            QueueDelimitedAnswers();
            args += std::string(chain) + "}";
        }
        timerfix::SetNow(2024, 1, 1, 10, minute++);
        Doc answer(Answer("TestPrompt", args));
        EXPECT_EQ("ok", answer.Str("status")) << answer.Text();
        EXPECT_EQ("", answer.Str("error"));
        EXPECT_NE(answer.Str("result").find(c.inResult), std::string::npos) << answer.Str("result");
        EXPECT_EQ("qwen", answer.Str("model_used"));
        Doc raw(Doc::Parse(answer.Str("result_raw")));
        EXPECT_EQ(c.firstExecutor, raw.Str("executions[0].executor"));
        if (std::string(c.kind) == "fallback") {
            EXPECT_EQ("failed", raw.Str("executions[0].status"));
            EXPECT_EQ("LMStudio::Fallback", raw.Str("executions[1].executor"));
        }
        if (std::string(c.kind) == "pipeline") {
            EXPECT_EQ("pipeline", raw.Str("executions[1].flow_mode"));
        }

        const std::string key = answer.Str("result_key");
        EXPECT_EQ("Timer::Result::Manual::" + TT_NowStamp(), key);
        EXPECT_EQ(key, Recall("Timer::LastResultKey"));
        Doc record(Doc::Parse(Recall(key)));
        EXPECT_EQ("manual_test", record.Str("source"));
        EXPECT_EQ("completed", record.Str("status"));
        EXPECT_EQ(answer.Str("result"), record.Str("response_text"));
        EXPECT_EQ(Recall(key), Recall("Timer::LastResult"));
        // Retention: a run's record expires; only the latest-result pair is kept for good.
        EXPECT_EQ(0, Permanence(key));
        EXPECT_EQ(1, Permanence("Timer::LastResult"));
    }
}

TEST_F(TimerPromptRun, AFailingModelGivesAFailedRunAndRecordsNothing) {
    fake().Queue("/v1/chat/completions", 500, R"({"error":{"message":"model crashed"}})", 50);
    Doc answer(Answer("TestPrompt", R"({"prompt":"hello","model":"qwen","use_tools":false})"));
    EXPECT_EQ("failed", answer.Str("status"));
    EXPECT_EQ("failed", answer.Str("result_status"));
    EXPECT_FALSE(answer.Str("error").empty());
    EXPECT_EQ("", answer.Str("result_key"));
    EXPECT_EQ(-1, Permanence("Timer::LastResult"));
}

TEST_F(TimerPromptRun, AskBackGivesATokenThatContinuesTheConversation) {
    Doc asked(Answer("TestPrompt", R"({"prompt":"Which city do you mean?","model":"qwen","use_tools":false})"));
    EXPECT_EQ("action_required", asked.Str("status")) << asked.Text();
    EXPECT_EQ("1", asked.Num("requires_input"));
    const std::string token = asked.Str("resume_token");
    EXPECT_EQ(0u, token.rfind("RSM_", 0));
    EXPECT_EQ(token, asked.Str("ask_back.resume_token"));
    EXPECT_EQ("1", asked.Num("ask_back.resume_depth"));
    EXPECT_EQ("0", asked.Num("resume_depth"));
    EXPECT_FALSE(asked.Str("ask_back.question").empty());
    EXPECT_EQ(token, Recall("Timer::LastResumeToken"));
    EXPECT_EQ(0, Permanence(TT_ResumeKey(token)));  // the state expires; it is no permanent key per run
    fake().TakeLog();

    // The resume ignores the request's prompt and model and continues with the stored ones.
    Doc resumed(Answer("TestPrompt",
                       R"({"resume_token":")" + token + R"(","follow_up":"Paris","prompt":"other","model":"nosuch"})"));
    EXPECT_EQ(token, resumed.Str("resumed_from_token"));
    EXPECT_EQ("1", resumed.Num("resume_depth"));
    EXPECT_EQ("Which city do you mean?", resumed.Str("origin_prompt"));
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_FALSE(chats.empty());
    EXPECT_NE(chats[0].user.find("Which city do you mean?"), std::string::npos) << chats[0].user;
    EXPECT_NE(chats[0].user.find("Paris"), std::string::npos);
    EXPECT_EQ("", resumed.Str("error"));
}

TEST_F(TimerPromptRun, ExecuteNowRunsThePromptAndKeepsTheTimer) {
    Doc answer(Answer("SetTimer", R"({"prompt":"hello","model":"qwen","use_tools":false,)"
                                  R"("schedule_type":"interval","every_minutes":5,"execute_now":true})"));
    EXPECT_EQ("scheduled", answer.Str("status"));
    EXPECT_EQ("completed", answer.Str("execute_now_status"));
    Doc test(Doc::Parse(answer.Str("immediate_result_text")));
    EXPECT_EQ("ok", test.Str("status"));
    EXPECT_EQ("Echo: hello", test.Str("result"));
    EXPECT_EQ(test.Str("result_key"), Recall("Timer::LastResultKey"));
    EXPECT_EQ(1, TT_TimerExists(answer.Str("timer_id")));
}

}  // namespace
