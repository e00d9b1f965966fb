/*
 * Checks the step-by-step reasoning tool, from its parsing helpers up to whole task runs against a
 * fake model server. A run asks for a plan, works through the steps with earlier results in the
 * prompt, then asks for a synthesis. The tests queue replies in that order before Start, and
 * afterwards read both the stored task result and the chats the server received. The thread
 * starter hook decides how far a task gets: left queued, refused, cancelled before it runs, or run
 * on a real thread.
 */
#include <string>

#include "ai/iq/iq_strategy_chain_of_thought.h"
#include "ai/iq/iq_strategy_fixture.h"

using iqfix::JsonAt;
using iqstrat::StrategyTest;

namespace {
using CotTest = StrategyTest;
using iqstrat::Answer;
}  // namespace

TEST(IqCot, StepCountAndPlanParsing) {
    // A count under three, or one that is no number, gives the default of 8, so "2" becomes 8 and
    // not 3. Other counts are rounded and capped at 12: "4.4" gives 4, "7.6" gives 8 and "20"
    // gives 12.
    const std::pair<const char*, int32_t> counts[] = {{"", 8},  {"0", 8},   {"1", 8},   {"2", 8},   {"ten", 8},
                                                      {"3", 3}, {"20", 12}, {"7.6", 8}, {"4.4", 4}, {" 12 ", 12}};
    for (const auto& [text, n] : counts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IQ_CotStepCount(text), n);
    }
    // At most n rounds; an empty entry uses up its round; text outside the tags and unclosed tags are ignored.
    EXPECT_EQ(IQ_CotParsePlan("x<step> a </step><step></step><step>b</step><step>c</step>", 3),
              (std::vector<std::string>{"a", "b"}));
    // Tags match in lower case only, so the capital pair is skipped, and the step after it has no
    // closing tag, which leaves an empty plan.
    EXPECT_EQ(IQ_CotParsePlan("<STEP>a</STEP><step>b", 8), std::vector<std::string>{});
    const char* const filled[] = {"Analyze the problem", "Break down key components", "Deep reasoning sub-step 3",
                                  "Deep reasoning sub-step 4", "Synthesize final answer"};
    // The first two positions and the last have fixed texts, and those between carry their own
    // number: position 3 of 5 gives "Deep reasoning sub-step 3".
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(IQ_CotFillerStep(i, 5), filled[i - 1]) << i;
    }
}

TEST_F(CotTest, ChainRunsPlanStepsAndSynthesis) {
    // Three entries come back but the middle one is empty, so the plan holds two steps. The
    // missing third takes the filler text for position 3 of 3, and plan_fallback_used reports it.
    QueueReply("<steps><step>Define terms</step><step></step><step>Count apples</step></steps>");
    QueueReply("<reasoning>r1</reasoning><result>Apples are fruit</result>");
    QueueReply("There are forty two apples in the basket");  // no tags: the whole reply is result and reasoning
    QueueReply("<result>Done</result>");
    QueueReply("<reasoning>sum</reasoning><answer>...</answer>");  // a placeholder: the longest step result wins
    std::string id;
    const std::string reply = Start("IQTools::ChainOfThought", R"({"prompt":"How many apples?","max_steps":3})", id);
    EXPECT_EQ(JsonAt(reply, "status"), "processing");
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "1-4 minutes");
    // Nothing waits here, so the task must have ended before Start returns; the real-thread test
    // needs WaitEnded instead.
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "There are forty two apples in the basket");
    EXPECT_EQ(JsonAt(result, "steps_executed"), "3");
    EXPECT_EQ(JsonAt(result, "requested_max_steps"), "3");
    EXPECT_EQ(JsonAt(result, "plan_fallback_used"), "1");
    EXPECT_EQ(JsonAt(result, "reasoning"), "sum");
    EXPECT_EQ(JsonAt(result, "steps_detail[1].description"), "Count apples");
    EXPECT_EQ(JsonAt(result, "steps_detail[2].description"), "Synthesize final answer");
    EXPECT_EQ(JsonAt(result, "steps_detail[0].reasoning"), "r1");
    EXPECT_EQ(JsonAt(result, "steps_detail[1].reasoning"), "There are forty two apples in the basket");
    EXPECT_EQ(JsonAt(result, "steps_detail[2].step_number"), "3");

    const std::vector<iqstrat::Chat> chats = Chats();
    // One plan call, three step calls and one synthesis call, in that order, which is what the
    // indexes below rely on.
    ASSERT_EQ(chats.size(), 5u);
    EXPECT_EQ(chats[0].user,
              "Analyze this problem and break it into EXACTLY 3 clear steps.\r\nReturn ONLY XML with exactly 3 <step> "
              "entries and no extra text:\r\n<steps>\r\n  <step>Description of step 1</step>\r\n  ...\r\n</steps>\r\n"
              "\r\nProblem: How many apples?");
    EXPECT_EQ(chats[0].system, "You are a step-by-step reasoning assistant.");
    EXPECT_EQ(chats[0].maxTokens, "2000");
    EXPECT_EQ(chats[1].user.find("Previous steps and results:"), std::string::npos);
    EXPECT_EQ(chats[1].user.rfind("Step 1 of 3: Define terms\r\n\r\nProblem: How many apples?\r\n\r\n", 0), 0u);
    EXPECT_EQ(chats[1].maxTokens, "1500");
    EXPECT_EQ(iqstrat::Count(chats[2].user, "Previous steps and results:"), 1u);
    EXPECT_NE(chats[2].user.find("Step 1: Define terms\r\nReasoning: r1\r\nResult: Apples are fruit\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(iqstrat::Count(chats[2].user, "Reasoning: "), 1u) << "the second step sees exactly one step block";
    EXPECT_EQ(chats[4].system, "You are a reasoning synthesizer.");
    EXPECT_NE(chats[4].user.find("inside exactly one [BEG]...[END] block."), std::string::npos);
    EXPECT_EQ(JsonAt(result, "steps_detail[1].prompt"), chats[2].user);
}

TEST_F(CotTest, HandlerPayloadFieldsAndRefusals) {
    // A starter that leaves the task queued, so that what the handler stored can be read.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    struct Case {
        const char* args;
        const char* payload;
    };
    // The query arrives under different names and the count as number or text, but the stored
    // payload has one form, with the count as text. Model aliases fill the common field while the
    // given field stays: model_a fills model, and model2 fills model_secondary.
    const Case cases[] = {
        {R"({"topic":"t","max_steps":5,"model_a":"a"})", R"({"query":"t","max_steps":"5","model":"a","model_a":"a"})"},
        {R"({"userPrompt":"t","max_steps":"5"})", R"({"query":"t","max_steps":"5"})"},
        {R"({"query":"t","cot_max_steps":"5","model2":"b"})",
         R"({"query":"t","max_steps":"5","model_secondary":"b","model2":"b"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        Start("IQTools::ChainOfThought", c.args, id);
        const int32_t slot = IQAsync_FindSlot(id);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(slot)), lmsfix::Canon(c.payload));
        EXPECT_EQ(IQAsync_GetTaskField(id, "max_steps_requested"), "5");
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting multi-step reasoning...");
    }
    // The loop releases nothing, so slot 1 still holds the first case's task, the one given
    // model_a.
    EXPECT_EQ(IQAsync_GetTaskField(IQAsync_GetSlotTaskId(1), "model"), "a");

    // No query: MISSING_PARAM and no task.
    IQAsync_ReleaseAll();
    const int32_t blank = Request("IQTools::ChainOfThought", R"({"query":"   ","max_steps":3})");
    const std::string refused = iqfix::TakeText(FM_IQ_Dispatcher(blank));
    W_JSON_FreeHandle(blank);
    EXPECT_EQ(refused,
              "Error executing tool 'IQTools::ChainOfThought' (Code: MISSING_PARAM): Required parameter 'query' is "
              "missing or empty.");
    // The slots were released just before, so a used slot 1 could only come from the refused
    // request.
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);

    // A thread that cannot start leaves a failed task behind.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return false; });
    std::string none;
    EXPECT_NE(Start("IQTools::ChainOfThought", R"({"query":"q"})", none).find("(Code: THREAD_ERROR)"),
              std::string::npos);
    EXPECT_EQ(IQAsync_GetSlotStatus(1), kIQFailed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(IQAsync_GetSlotTaskId(1)), "error"), "Failed to start background thread.");
}

TEST_F(CotTest, RealThreadCompletesAndGetResultReadsIt) {
    INT_IQ_SetThreadStarterForTests(nullptr);
    // The fake echoes each prompt: the plan yields one step, the synthesis a 16-character answer, so the longest
    // step result ("Specific outcome of this step", echoed from the format line) becomes the answer.
    std::string id;
    Start("CHAINOFTHOUGHT", R"({"query":"Why?","cot_max_steps":"4"})", id);
    ASSERT_EQ(WaitEnded(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const int32_t req = Request("IQTools::GetResult", "{\"task_id\":\"" + id + "\",\"response_mode\":\"json\"}");
    const std::string got = iqfix::TakeText(FM_IQ_Dispatcher(req));
    W_JSON_FreeHandle(req);
    EXPECT_EQ(JsonAt(got, "status"), "completed");
    EXPECT_EQ(Answer(JsonAt(got, "result.final_answer")), "Specific outcome of this step");
    // The first "<step>" of the echoed plan prompt is the one in its instruction line.
    EXPECT_EQ(JsonAt(got, "result.steps_detail[0].description"),
              "entries and no extra text:\r\n<steps>\r\n  <step>Description of step 1");
    // The echoed plan gives one step of four, so the fillers start at position 2 and the text for
    // position 1 goes unused.
    EXPECT_EQ(JsonAt(got, "result.steps_detail[1].description"), "Break down key components");
    EXPECT_EQ(JsonAt(got, "result.plan_fallback_used"), "1");
    EXPECT_EQ(Chats().size(), 6u);
}

TEST_F(CotTest, FailuresAndCancellation) {
    // The plan call fails when the model server cannot be reached.
    LMS_Init("http://127.0.0.1:9/v1");
    std::string id;
    Start("IQTools::ChainOfThought", R"({"query":"q"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error").rfind("Stage 1 failed: ", 0), 0u) << IQAsync_GetTaskResult(id);

    // A task cancelled before its thread runs stays cancelled with its reason, and no model is called.
    LMS_Init(fake().ApiBase());
    // Drops the requests logged so far, so that the empty check at the end speaks for the
    // cancelled run alone.
    fake().TakeLog();
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
        // Maps the token to a slot from 1 to kIQTaskSlots. A multiple of kIQTaskSlots belongs to
        // the last slot, where the bare remainder would give 0, and the token after it belongs to
        // slot 1 again.
        const int32_t slot = token % kIQTaskSlots == 0 ? kIQTaskSlots : token % kIQTaskSlots;
        IQAsync_CancelTask(slot, "ChainOfThought", IQAsync_GetSlotTaskId(slot), "user said stop", 0);
        thread(token);
        // True reports a started thread; false would take the THREAD_ERROR path.
        return true;
    });
    Start("IQTools::ChainOfThought", R"({"query":"q"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQCancelled);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "user said stop");
    EXPECT_TRUE(Chats().empty());
}
