// The IQ execution request and facade, and the prompt executors behind it, run against the fake LM Studio (one
// loaded model "qwen", which answers "Echo: " + the prompt unless a reply is queued) with the IQ tools registered,
// so every chain tool meets the checks of an MCP tools/call.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "timers/timer_executors.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_states.h"

using iqfix::JsonAt;

namespace {

// A delimited answer longer than an execution element keeps of a tool's reply.
std::string LongAnswer() {
    std::string answer;
    for (int32_t i = 0; i < 300; ++i)
        answer += "Forty two. ";
    return "[BEG]\r\n" + answer + "\r\n[END]";
}

// Every model call of the strategies answers the long delimited answer (the fake's set-up clears the queue).
void QueueLongAnswers() {
    iqstrat::StrategyTest::fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer(LongAnswer()), 60);
}

const char kPrompt[] = "Give the answer.";

uint32_t g_waitTick = 0;
uint32_t WaitTick() {
    return g_waitTick;
}
void WaitPause(int32_t ms) {
    g_waitTick += static_cast<uint32_t>(ms);
}

class IqExec : public iqstrat::StrategyTest {
  protected:
    void SetUp() override {
        StrategyTest::SetUp();
        registry_.Install();
        IQExec_SetExecutors(&TT_RunPromptExecutors);  // as start-up links them
        IQ_SetWaitClock(&WaitTick, &WaitPause);
    }
    void TearDown() override {
        IQ_SetWaitClock(nullptr, nullptr);
        TT_SetExclusiveExecutor(0);
        IQExec_SetExecutors(nullptr);
        registry_.Restore();
        StrategyTest::TearDown();
    }
    struct Run {
        int32_t rc = 0;
        std::string result, model, error;
    };
    // Runs the records through the facade.
    static Run Exec(const IQExecPrompt& p, const IQExecRequest& r) {
        Run run;
        run.rc = MCP_IQExec_RunConfig(p, r, run.result, run.model, run.error);
        return run;
    }
    // Records for a prompt on model "qwen": direct only unless a chain is given, waiting for tasks.
    static void Records(IQExecPrompt& p,
                        IQExecRequest& r,
                        const std::string& prompt,
                        const std::string& chain = "",
                        const std::string& mode = "auto") {
        IQExec_ClearPrompt(p);
        IQExec_DefaultRequest(r);
        IQExec_Store(p.source, "timer_test");
        IQExec_Store(p.prompt, prompt);
        IQExec_Store(p.model, "qwen");
        p.wait_sync = 1;
        p.wait_timeout_seconds = 120;  // a task's reply asks for its first poll after 40 s (on the test's clock)
        IQExec_Store(r.iq_chain, chain);
        IQExec_Store(r.iq_exec_mode, mode);
        r.use_tools = chain.empty() ? 0 : 1;
        r.use_direct_lm = chain.empty() ? 1 : 0;
    }
    iqfix::IqRegistry registry_;
};

TEST(IqExecText, RoutesAndWords) {
    struct Route {
        const char* provider;
        const char* model;
        const char* route;
    };
    const Route routes[] = {
        {"", "openai/gpt-4o", "openai:gpt-4o"},  // the slash form with a known provider
        {"lm studio", "qwen", "local:qwen"},
        {"unknown", "qwen", "qwen"},
        {"", "lms:phi", "local:phi"},
        {"", "xai:grok-2", "grok:grok-2"},
        {"", "aio:m", "openrouter:m"},
        {"", "anthropic:claude", "anthropic:claude"},  // not an alias of the selector and no "/": as it is
        {"openai", "  ", ""},
    };
    for (const Route& c : routes) {
        SCOPED_TRACE(std::string(c.provider) + " / " + c.model);
        EXPECT_EQ(IQExec_BuildModelRoute(c.provider, c.model), c.route);
    }
    EXPECT_EQ(IQExec_ParseBoolWord(" enabled ", 0), 1);
    EXPECT_EQ(IQExec_ParseBoolWord("off", 1), 0);
    EXPECT_EQ(IQExec_ParseBoolWord("maybe", 1), 1);
    EXPECT_EQ(IQExec_DefaultSystemPrompt(" TIMER_TEST "),
              "You are executing an immediate timer prompt test. Return only the useful answer.");

    // A field cuts a text to its width without splitting a UTF-8 character, and pads with blanks.
    char field[8];
    IQExec_Store(field, "abcdefg\xC3\xA9");  // "é" would straddle the 8th byte
    EXPECT_EQ(IQExec_FieldText(field, 8), "abcdefg ");
    EXPECT_EQ(IQExec_Text(field), "abcdefg");
    EXPECT_EQ(IQExec_CleanText(std::string("  a\0b  ", 7)), "  ab");
}

TEST(IqExecText, NormalizeRequestAndWaitLimit) {
    IQExecPrompt p;
    IQExecRequest r;
    IQExec_ClearPrompt(p);
    IQExec_ClearRequest(r);
    IQExec_Store(r.iq_chain, " BetterPrompt; ChainOfThought | Validate");
    IQExec_Store(r.iq_exec_mode, "FANOUT");
    IQExec_Store(r.mv_mode, "serial");
    p.soft_timeout_seconds = 30;
    IQExec_NormalizeRequest(p, r);
    EXPECT_EQ(IQExec_Text(r.iq_chain), "betterprompt,chainofthought,validate");
    EXPECT_EQ(r.use_tools, 1);
    EXPECT_EQ(r.use_direct_lm, 0);
    EXPECT_EQ(IQExec_Text(r.iq_exec_mode), "fanout");
    EXPECT_EQ(IQExec_Text(r.mv_mode), "synthesize");
    EXPECT_EQ(IQExec_Text(r.iq_guard_profile), "legacy_inproc");
    EXPECT_EQ(p.wait_timeout_seconds, 30);  // only the soft limit given: both 30
    EXPECT_EQ(IQExec_Text(p.system_prompt), "You are a helpful assistant.");

    IQExec_ClearPrompt(p);
    IQExec_ClearRequest(r);
    IQExec_NormalizeRequest(p, r);
    EXPECT_EQ(r.use_direct_lm, 1) << "neither executor chosen: the direct call";
    EXPECT_EQ(p.wait_timeout_seconds, 90);
    EXPECT_EQ(p.soft_timeout_seconds, 90);

    struct Wait {
        int32_t sync, hard, soft, limit;
    };
    for (const Wait& w : {Wait{1, 0, 0, 90}, Wait{0, 0, 0, 0}, Wait{1, 0, 25, 25}, Wait{1, 40, 25, 40}}) {
        IQExec_ClearPrompt(p);
        p.wait_sync = w.sync;
        p.wait_timeout_seconds = w.hard;
        p.soft_timeout_seconds = w.soft;
        EXPECT_EQ(IQExec_EffectiveWaitSeconds(p), w.limit) << w.sync << " " << w.hard << " " << w.soft;
    }
}

TEST_F(IqExec, DirectRunAnswersWithTheReply) {
    IQExecPrompt p;
    IQExecRequest r;
    Records(p, r, "hello");
    const Run run = Exec(p, r);
    EXPECT_EQ(run.rc, 1) << run.error;
    EXPECT_EQ(run.result, "Echo: hello");  // a direct-only reply without reasoning comes back as it came
    EXPECT_EQ(run.model, "qwen");
    EXPECT_EQ(run.error, "");
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].system, "You are executing an immediate timer prompt test. Return only the useful answer.");
    EXPECT_EQ(chats[0].maxTokens, "4096");
}

TEST_F(IqExec, ParsedRequestRunsWithItsAliases) {
    std::string result, model, error;
    // An unknown chain word keeps the document as the result, so the parsed options can be read back.
    const int32_t rc = IQExec_ParseRequestJson(
        "sll",
        R"({"params":{"arguments":{"model":"qwen"}},"prompt":"hi","votes":"7","wait_sync":"true",)"
        R"("chain":"nosuchtool","direct":"yes","mode":"PIPELINE","max_tokens":"700"})",
        "", 0, 0, 0, result, model, error);
    EXPECT_EQ(rc, 1) << error;
    EXPECT_EQ(JsonAt(result, "iq_params.mv_vote_count"), "7");
    EXPECT_EQ(JsonAt(result, "wait_sync"), "1");
    EXPECT_EQ(JsonAt(result, "wait_timeout_seconds"), "90");
    EXPECT_EQ(JsonAt(result, "iq_exec_mode_requested"), "pipeline");
    EXPECT_EQ(JsonAt(result, "iq_tools"), "nosuchtool");
    EXPECT_EQ(JsonAt(result, "executions[0].response"), "Echo: hi");
    EXPECT_EQ(JsonAt(result, "status"), "completed");
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].maxTokens, "700");

    EXPECT_EQ(IQExec_ParseRequestJson("sll", "{oops", "", 1, 0, 0, result, model, error), 0);
    EXPECT_EQ(error, "Failed to parse execution arguments JSON.");
    EXPECT_EQ(IQExec_ParseRequestJson("sll", R"({"prompt":"   ","model":"qwen"})", "", 1, 0, 0, result, model, error),
              0);
    EXPECT_EQ(error, "Prompt is empty.");
    EXPECT_EQ(result, "");
    EXPECT_TRUE(Chats().empty()) << "a refused run calls no model";
}

TEST_F(IqExec, ChainFanoutRunsTheToolAndBoundsItsReply) {
    IQExecPrompt p;
    IQExecRequest r;
    QueueLongAnswers();
    Records(p, r, kPrompt, "chainofthought");
    const Run run = Exec(p, r);
    ASSERT_EQ(run.rc, 1) << run.error << run.result;
    EXPECT_EQ(JsonAt(run.result, "status"), "completed");
    EXPECT_EQ(JsonAt(run.result, "iq_exec_mode_applied"), "fanout");
    EXPECT_EQ(JsonAt(run.result, "execution_count"), "1");
    EXPECT_EQ(JsonAt(run.result, "executions[0].executor"), "IQTools::ChainOfThought");
    EXPECT_EQ(JsonAt(run.result, "executions[0].flow_mode"), "fanout");
    EXPECT_EQ(JsonAt(run.result, "executions[0].transport"), "inproc");
    EXPECT_EQ(JsonAt(run.result, "executions[0].status"), "completed");
    EXPECT_NE(JsonAt(run.result, "final_text").find("Forty two"), std::string::npos);
    const std::string raw = JsonAt(run.result, "executions[0].response_raw");
    EXPECT_NE(raw.find("[...truncated "), std::string::npos);
    EXPECT_LE(raw.size(), 2400u + 60u);
}

TEST_F(IqExec, PipelineCarriesEachAnswerToTheNextTool) {
    IQExecPrompt p;
    IQExecRequest r;
    // "cot" and "chainofthought" are different words, so both steps run.
    QueueLongAnswers();
    Records(p, r, kPrompt, "cot,chainofthought", "pipeline");
    const Run run = Exec(p, r);
    ASSERT_EQ(run.rc, 1) << run.error << run.result;
    EXPECT_EQ(JsonAt(run.result, "iq_exec_mode_applied"), "pipeline");
    EXPECT_EQ(JsonAt(run.result, "iq_flow_note"), "Multiple IQ tools selected: pipeline forced by requested mode.");
    EXPECT_EQ(JsonAt(run.result, "execution_order"), "cot,chainofthought");
    EXPECT_EQ(JsonAt(run.result, "execution_count"), "2");
    EXPECT_EQ(JsonAt(run.result, "executions[0].input_prompt"), kPrompt);
    const std::string carried = JsonAt(run.result, "executions[1].input_prompt");
    EXPECT_NE(carried, kPrompt) << "the second step takes the first step's answer";
    EXPECT_NE(carried.find("Forty two"), std::string::npos);
    EXPECT_EQ(JsonAt(run.result, "pipeline_final_text"), JsonAt(run.result, "final_text"));
    EXPECT_EQ(JsonAt(run.result, "status"), "completed");
}

TEST_F(IqExec, ChainModeFollowsTheGuardProfileAndTheRequest) {
    // Debate and CrossResolve are outside the canary allow-list: refused there, they call no model.
    struct Case {
        const char* profile;
        const char* chain;
        const char* mode;
        const char* applied;
        const char* note;
    };
    const Case cases[] = {
        {"phase2_canary", "Debate; CrossResolve |", "auto", "fanout", "Fanout eligible tool set accepted."},
        {"phase2_canary", "debate,crossresolve", "PIPELINE", "pipeline",
         "Multiple IQ tools selected: pipeline forced by requested mode."},
        {"phase2_canary", "debate", "pipeline", "pipeline", ""},
        {"phase2_canary", "debate", "serial", "fanout", ""},              // an unknown mode word counts as "auto"
        {"phase2_canary", "debate,,crossresolve", "auto", "fanout", ""},  // the list ends at the empty item
        {"phase2_canary", "debate,nosuchtool", "auto", "fanout", ""},     // an unknown word is no tool
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.chain + " " + c.mode);
        IQExecPrompt p;
        IQExecRequest r;
        Records(p, r, kPrompt, c.chain, c.mode);
        IQExec_Store(r.iq_guard_profile, c.profile);
        r.mv_vote_count = 9;
        r.ens_aspect_count = 1;
        const Run run = Exec(p, r);
        EXPECT_EQ(run.rc, 0);
        EXPECT_EQ(run.error, "All executors failed.");
        EXPECT_EQ(JsonAt(run.result, "iq_exec_mode_applied"), c.applied);
        EXPECT_EQ(JsonAt(run.result, "iq_flow_note"), c.note);
        EXPECT_EQ(JsonAt(run.result, "executions[0].executor"), "IQTools::Debate");
        EXPECT_EQ(JsonAt(run.result, "executions[0].transport"), "guard_block");
        EXPECT_EQ(JsonAt(run.result, "executions[0].status"), "failed");
        EXPECT_EQ(JsonAt(run.result, "executions[0].response_raw"),
                  "Tool not enabled in canary profile (phase2_canary allow-list).");
        EXPECT_EQ(JsonAt(run.result, "iq_params.mv_vote_count"), "5");
        EXPECT_EQ(JsonAt(run.result, "iq_params.ens_aspect_count"), "3");
    }
    EXPECT_TRUE(Chats().empty());

    // Under the stability profile the same two tools are allowed, and never fan out.
    IQExecPrompt p;
    IQExecRequest r;
    Records(p, r, kPrompt, "debate,crossresolve");
    IQExec_Store(r.iq_guard_profile, "phase1_stability");
    const Run run = Exec(p, r);
    EXPECT_EQ(JsonAt(run.result, "iq_exec_mode_applied"), "pipeline");
    EXPECT_EQ(
        JsonAt(run.result, "iq_flow_note"),
        "Multiple IQ tools selected: fanout not eligible under current guard profile; forced sequential pipeline.");
    EXPECT_EQ(JsonAt(run.result, "executions[0].transport"), "inproc");
    EXPECT_EQ(JsonAt(run.result, "scheduler.degraded"), "1");
}

TEST_F(IqExec, FailuresAreNeverReportedAsSuccess) {
    IQExecPrompt p;
    IQExecRequest r;
    Records(p, r, "hello");
    fake().Queue("/v1/chat/completions", 500, R"({"error":{"message":"model crashed"}})", 50);
    const Run failing = Exec(p, r);
    EXPECT_EQ(failing.rc, 0);
    EXPECT_EQ(JsonAt(failing.result, "status"), "failed");
    EXPECT_EQ(JsonAt(failing.result, "executions[0].status"), "failed");
    EXPECT_FALSE(failing.error.empty());
    EXPECT_EQ(JsonAt(failing.result, "final_text"), failing.error);
    fake().Setup(lmsfix::kOneModel);  // the model answers again

    // A tool switched off in the configuration cannot run through a chain.
    fake().TakeLog();
    ASSERT_EQ(MCP_Tool_SetState("IQTools::ChainOfThought", 0), 1);
    Records(p, r, kPrompt, "chainofthought");
    const Run disabled = Exec(p, r);
    EXPECT_EQ(disabled.rc, 0);
    EXPECT_EQ(disabled.error, "All executors failed.");
    EXPECT_NE(JsonAt(disabled.result, "executions[0].response_raw").find("TOOL_DISABLED"), std::string::npos)
        << disabled.result;
    EXPECT_TRUE(Chats().empty()) << "the switched-off tool reached no model";

    // Refusals before anything runs.
    Records(p, r, "hello");
    r.use_direct_lm = 0;
    EXPECT_EQ(Exec(p, r).error, "No executor selected.");
}

TEST_F(IqExec, TokenLimitHoldsForItsOwnRunOnly) {
    IQAPI_SetMaxTokens(2048);
    static std::atomic<int32_t> seen{0};
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
        seen = IQAPI_GetMaxTokens();  // what the task thread inherits from the run that starts it
        thread(token);
        return true;
    });
    IQExecPrompt p;
    IQExecRequest r;
    Records(p, r, kPrompt, "chainofthought");
    p.max_tokens = 700;
    ASSERT_EQ(Exec(p, r).rc, 1);
    EXPECT_EQ(seen.load(), 700);
    EXPECT_EQ(IQAPI_GetMaxTokens(), 2048) << "the run's limit must not outlive it";

    p.max_tokens = 0;  // keeps the runtime's setting: another run must not see the 700 of the first
    ASSERT_EQ(Exec(p, r).rc, 1);
    EXPECT_EQ(seen.load(), 2048);

    // Two runs at once on two threads keep their own limits.
    std::atomic<int32_t> other{0};
    std::thread second([&other] {
        const IQRunScope scope(IQRunSettings{true, "", 3000});
        Sleep(50);
        other = IQAPI_GetMaxTokens();
    });
    p.max_tokens = 900;
    ASSERT_EQ(Exec(p, r).rc, 1);
    second.join();
    EXPECT_EQ(seen.load(), 900);
    EXPECT_EQ(other.load(), 3000);
}

TEST_F(IqExec, GlobalStopWhileWaitingForTheExecutorCancels) {
    TT_SetExclusiveExecutor(1);
    ASSERT_EQ(TT_TryTakeExecutor(), 1);  // another run holds the executor
    std::thread stopper([] {
        Sleep(100);
        MCP_IQ_StopAllOperations(0);
    });
    IQExecPrompt p;
    IQExecRequest r;
    Records(p, r, "hello");
    const Run run = Exec(p, r);
    stopper.join();
    TT_ReleaseExecutor();
    EXPECT_EQ(run.rc, 0);
    EXPECT_FALSE(run.error.empty());
    EXPECT_EQ(JsonAt(run.result, "status"), "cancelled");
    EXPECT_EQ(JsonAt(run.result, "message"), run.error);
    EXPECT_TRUE(Chats().empty());
}

TEST_F(IqExec, BridgeExecutionWordsRunThroughTheFacade) {
    const IQExecFacadeFn before = MCP_IQ_SetExecFacade(&IQExec_ParseRequestJson);
    EXPECT_EQ(MCP_IQ_InvokeToolJson("RunPrompt", R"({"prompt":"hi","model":"qwen"})"), "Echo: hi");
    MCP_IQ_SetExecFacade(before);
}

}  // namespace
