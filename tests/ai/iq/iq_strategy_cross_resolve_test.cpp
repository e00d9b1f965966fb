/*
 * Checks the tool that lets two models draft an answer, merges the drafts, and then refines the
 * merged text over one to three rounds. Each full round makes four calls: a pair of drafts, a
 * merge, and a judge that compares the new merge with the best so far. The tests enter at three
 * depths: through the handler, through the body that the task thread runs, and through the pair
 * runner and the small parsing helpers. Replies are queued in call order, and since the two calls
 * of a pair may arrive in either order, expectations must not depend on which came first.
 */
#include <string>
#include <vector>

#include "ai/iq/iq_strategy_cross_resolve.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/local/lms_models.h"
#include "net/loopback.h"
#include "tools/registry/outcome.h"

using iqfix::JsonAt;

namespace {

// Adds three ways in to the shared fixture: Launch goes through the handler and its task, Body
// calls the work directly so that status and error code can be seen, and Prompts reads back what
// the models were asked.
class CrossResolveTest : public iqstrat::StrategyTest {
  protected:
    // The three hooks are set through free functions and would outlast the test object, so they
    // are put back before the base fixture is torn down. Without this, a test that ends early on
    // an ASSERT would leave its starter, wait limit or probe to the next one.
    void TearDown() override {
        INT_IQ_CR_SetCallThreadStarterForTests(nullptr);
        INT_IQ_CR_SetPairWaitLimitForTests(0);
        IQ_SetArenaSlotBProbe(nullptr);
        StrategyTest::TearDown();
    }
    static std::string Launch(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_CrossResolve, "IQTools::CrossResolve", args, taskId);
    }
    // Runs the body as the task thread does, on token 1; the response's status and text.
    std::string Body(const std::string& args, std::string& status) {
        const int32_t req = Request("IQTools::CrossResolve", args);
        // The response is a handle too. Its status is read before TakeText, the last use of the
        // handle here, so keep that order.
        const int32_t response = IQ_CrossResolve(req, 1);
        W_JSON_FreeHandle(req);
        status = W_JSON_GetStringByPathUtf8(response, "status");
        return iqfix::TakeText(response);
    }
    // The user text of every chat the fake received (the calls send no system text).
    std::vector<std::string> Prompts() {
        std::vector<std::string> out;
        for (const lmsfix::Request& r : fake().Take("POST", "/v1/chat/completions")) {
            // When a system message comes first, the user text is at index 1. With a single
            // message that lookup comes back empty, and index 0 holds the user text.
            const std::string n = lmsfix::JsonAt(r.body, "messages[1].content");
            out.push_back(n.empty() ? lmsfix::JsonAt(r.body, "messages[0].content") : n);
        }
        return out;
    }
};

}  // namespace

TEST_F(CrossResolveTest, HandlerRefusesBadArguments) {
    struct Case {
        const char* args;
        const char* error;
    };
    // Values of the wrong kind are refused, not adjusted: 2.5 rounds is an error, while a whole
    // number out of range is brought into range, as the next test shows.
    const Case cases[] = {
        {R"({"query":"   "})", "(Code: MISSING_PARAM): Required parameter 'query' is missing or empty."},
        {R"({"query":"q","max_rounds":2.5})", "(Code: INVALID_PARAM): Parameter 'max_rounds' must be a whole number."},
        {R"({"query":"q","max_rounds":"two"})",
         "(Code: INVALID_PARAM): Parameter 'max_rounds' must be a whole number."},
        {R"({"query":"q","temperature":"hot"})", "(Code: INVALID_PARAM): Parameter 'temperature' must be a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        const std::string text = Launch(c.args, id);
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_TRUE(id.empty());
    }
    // No model loaded anywhere: the handler cannot resolve one.
    fake().Setup(R"({"models":[{"key":"qwen","type":"llm"}]})");
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    std::string id;
    const std::string text = Launch(R"({"query":"q"})", id);
    EXPECT_NE(text.find("(Code: INIT_FAILED): Failed to resolve a model. Ensure the requested provider is available."),
              std::string::npos)
        << text;
    // The refusal comes before a task is made, so the first slot is still free.
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(CrossResolveTest, RoundsTemperatureAndResult) {
    struct Case {
        const char* args;
        int rounds;
        const char* temperature;
    };
    // Rounds are held between 1 and 3, so 0 runs one and 9 runs three. Temperature is capped at
    // 2.0, so 3 goes out as 2.0. A count given as text works like a number.
    const Case cases[] = {
        {R"({"query":"Name a prime number","max_rounds":2})", 2, "0.7"},
        {R"({"query":"Name a prime number","max_rounds":"2","temperature":3})", 2, "2.0"},
        {R"({"query":"Name a prime number","max_rounds":0,"temperature":-1})", 1,
         nullptr},  // 0 goes out as the client's default
        {R"({"query":"Name a prime number","max_rounds":9,"model":"qwen"})", 3, "0.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        const std::string reply = Launch(c.args, id);
        EXPECT_EQ(JsonAt(reply, "message"), "CrossResolve is running in background.");
        EXPECT_EQ(JsonAt(reply, "estimated_time"), "2-5 minutes");
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = IQAsync_GetTaskResult(id);
        // The fake echoes; the judge's echo is no verdict, so every round runs and replaces the synthesis.
        EXPECT_EQ(JsonAt(result, "iterations"), std::to_string(c.rounds));
        EXPECT_EQ(JsonAt(result, "model1"), "qwen");
        EXPECT_EQ(JsonAt(result, "model2"), "qwen");
        EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")).rfind("Echo: You are an expert editor", 0), 0u)
            << result;

        const std::vector<lmsfix::Request> chats = fake().Take("POST", "/v1/chat/completions");
        // Round zero makes three calls, two drafts and a merge, and each later round makes four.
        // Two rounds give 4 * 2 + 3 = 11 calls. The exact count also relies on Take having emptied
        // the log in the case before.
        ASSERT_EQ(chats.size(), static_cast<size_t>(4 * c.rounds + 3));
        if (c.temperature != nullptr) {
            // Index 0 is whichever draft call arrived first, so the check needs both drafts to
            // carry the same temperature.
            EXPECT_EQ(lmsfix::JsonAt(chats[0].body, "temperature"), c.temperature);
        }
        EXPECT_EQ(lmsfix::JsonAt(chats[0].body, "max_tokens"), "4096");
        // The merge keeps its own temperature whatever the caller asked for; the case with 3 still
        // merges at 0.7.
        EXPECT_EQ(lmsfix::JsonAt(chats[2].body, "temperature"), "0.7");  // the merge
        EXPECT_EQ(lmsfix::JsonAt(chats[6].body, "max_tokens"), "256");   // the judge's 50 tokens, raised
    }
}

TEST_F(CrossResolveTest, DegradationKeepsTheEarlierSynthesis) {
    // Pair replies are queued twice alike, as the two calls of a pair may reach the fake in either order.
    for (const char* reply : {"Seven is prime", "Seven is prime", "Synthesis of round zero text",
                              "Seven is prime, as is 11", "Seven is prime, as is 11", "Synthesis of round one text",
                              "a", "Eleven too", "Eleven too", "Synthesis of round two text", "B"}) {
        QueueReply(reply);
    }
    nettest::LogCapture log;
    std::string status;
    const std::string text = Body(R"({"query":"Name a prime number","max_rounds":3})", status);
    ASSERT_EQ(status, "COMPLETED") << text;
    EXPECT_EQ(iqstrat::Answer(JsonAt(text, "final_answer")), "Synthesis of round one text");
    EXPECT_EQ(JsonAt(text, "iterations"), "2");
    EXPECT_TRUE(log.Has("CrossResolve: Using Model1=qwen, Model2=qwen, Total LLM calls: 14"));
    EXPECT_TRUE(log.Has("CrossResolve: Round 1 - Improvement detected"));
    EXPECT_TRUE(log.Has("CrossResolve: Round 2 - Quality degradation detected, stopping"));

    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 11u);
    // Each model sees its own draft and then the other's. Both drafts are alike here, so the
    // expected text is the same whichever of the two calls is logged at index 3.
    EXPECT_EQ(prompts[3],
              "You previously gave this response:\r\nSeven is prime\r\n\r\nAnother AI gave this response to the same "
              "query:\r\nSeven is prime\r\n\r\nReview both responses. Create an improved version that incorporates "
              "the best ideas from both. Query: Name a prime number");
    // The judge sees the new synthesis as A and the best so far as B.
    const size_t newer = prompts[6].find("RESPONSE A:\r\n\r\nSynthesis of round one text");
    EXPECT_NE(newer, std::string::npos) << prompts[6];
    EXPECT_GT(prompts[6].find("RESPONSE B:\r\n\r\nSynthesis of round zero text"), newer) << prompts[6];
    // Index 5 is the merge of round 1, which must work from the improved drafts and not from those
    // of round zero.
    EXPECT_NE(prompts[5].find("Response A:\r\nSeven is prime, as is 11\r\n"), std::string::npos);
}

TEST_F(CrossResolveTest, EmptySynthesisKeepsTheBestAnswer) {
    for (const char* reply :
         {"Seven is prime", "Seven is prime", "Synthesis of round zero text", "Eleven too", "Eleven too"}) {
        QueueReply(reply);
    }
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("  "), 40);  // the round-1 merge answers nothing
    nettest::LogCapture log;
    std::string status;
    const std::string text = Body(R"({"query":"Name a prime number","max_rounds":3})", status);
    ASSERT_EQ(status, "COMPLETED") << text;
    EXPECT_EQ(iqstrat::Answer(JsonAt(text, "final_answer")), "Synthesis of round zero text");
    // The failed round is counted, and it ends the loop: rounds 2 and 3 do not run although three
    // were allowed.
    EXPECT_EQ(JsonAt(text, "iterations"), "1");
    EXPECT_TRUE(log.Has("CrossResolve: Round 1 - Synthesis failed, keeping the best answer"));
}

TEST_F(CrossResolveTest, FailedPairRuns) {
    // Round 1's pair comes back empty: the round-0 synthesis stands, with one iteration. It holds every character
    // that needs escaping, and the result must still be JSON that carries it intact.
    const std::string tricky = "Say \"hi\" \\ then\ttab\r\nnext line";
    for (const std::string& reply : {std::string("Draft one"), std::string("Draft one"), tricky}) {
        QueueReply(reply);
    }
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("  "), 40);
    std::string status;
    const std::string text = Body(R"({"query":"Greet","max_rounds":2})", status);
    ASSERT_EQ(status, "COMPLETED") << text;
    EXPECT_EQ(JsonAt(text, "iterations"), "1");
    EXPECT_EQ(JsonAt(text, "success"), "true");
    EXPECT_EQ(iqstrat::Answer(JsonAt(text, "result")), tricky) << text;

    // Round 0's pair fails: the body fails, and through the task so does the task.
    fake().Setup(lmsfix::kOneModel);
    LMS_Init("http://127.0.0.1:9/v1");
    // The server cannot be reached but model1 is named, and the error expected is the failed call,
    // not the INIT_FAILED that the handler gives when it cannot resolve a model.
    const std::string failed = Body(R"({"query":"Greet","model1":"qwen"})", status);
    EXPECT_EQ(status, "FAILED");
    EXPECT_NE(failed.find("(Code: LM_CALL_FAILED): Failed to get initial responses from selected model pair."),
              std::string::npos)
        << failed;
    std::string id;
    Launch(R"({"query":"Greet","model1":"qwen"})", id);
    // The task's error carries just the status of the body; the error code and its message appear
    // in the direct response above.
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "CrossResolve failed with status: FAILED");
}

TEST_F(CrossResolveTest, SecondModel) {
    fake().Setup(R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},)"
                 R"({"key":"llama","type":"llm","instances":[{"id":"llama"}]}]})");
    LMS_DetectModels();
    ASSERT_EQ(LMS_GetLoadedModelCount(), 2);
    struct Case {
        const char* args;
        bool slotB;
        const char* model2;
        bool warned;
    };
    // With slot B enabled, an unnamed second model becomes the other loaded one. Without it the
    // first model plays both parts and a warning is logged, even if model2 was named, as in the
    // last case; the run still completes. The third case names the pair through the aliases model
    // and model_secondary.
    const Case cases[] = {
        {R"({"query":"Name a colour","model1":"qwen"})", true, "llama", false},
        {R"({"query":"Name a colour","model1":"qwen"})", false, "qwen", true},
        {R"({"query":"Name a colour","model":"llama","model_secondary":"qwen"})", true, "qwen", false},
        {R"({"query":"Name a colour","model1":"qwen","model2":"llama"})", false, "qwen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        if (c.slotB) {
            IQ_SetArenaSlotBProbe([] { return true; });
        } else {
            // A null probe counts as slot B not being enabled.
            IQ_SetArenaSlotBProbe(nullptr);
        }
        nettest::LogCapture log;
        std::string status;
        const std::string text = Body(c.args, status);
        ASSERT_EQ(status, "COMPLETED") << text;
        EXPECT_EQ(JsonAt(text, "model2"), c.model2);
        EXPECT_EQ(log.Has("CrossResolve: blocked local secondary model because slot B is not explicitly enabled."),
                  c.warned);
        fake().TakeLog();
    }
}

TEST_F(CrossResolveTest, PairRunWithoutThreadsAndAfterTimeout) {
    // No thread can be made: both calls run one after the other on the caller's thread, each with its own prompt.
    INT_IQ_CR_SetCallThreadStarterForTests([](IQTaskThreadFn, int32_t) { return false; });
    std::string r1;
    std::string r2;
    // Token 21 shares the call entries of token 1, because PairIndex wraps tokens after 20.
    EXPECT_TRUE(
        IQ_CR_RunPairParallel(21, "first prompt", "qwen", 0.5f, 4096, "second prompt", "qwen", 0.5f, 4096, r1, r2));
    EXPECT_EQ(r1, "Echo: first prompt");
    EXPECT_EQ(r2, "Echo: second prompt");
    INT_IQ_CR_SetCallThreadStarterForTests(nullptr);

    // A call still running when the wait ends fails the run, and its late reply lands nowhere.
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("slow"), "\"delay_ms\":1500");
    INT_IQ_CR_SetPairWaitLimitForTests(200);
    EXPECT_FALSE(IQ_CR_RunPairParallel(21, "p1", "qwen", 0.5f, 4096, "p2", "qwen", 0.5f, 4096, r1, r2));
    // The delayed reply goes to one of the two calls, and the other may well have answered in
    // time. A failed run still hands out neither, and it clears the texts left from the run
    // before.
    EXPECT_EQ(r1 + r2, "");
    // The delay of 1500 ms must be over before the entries of token 21 are looked at and used
    // again.
    Sleep(2500);  // both call threads have ended by now
    // Both calls are finished, so the entry holds no work and running it again is refused.
    EXPECT_FALSE(IQ_CR_Thread_Call(21, 1));
    INT_IQ_CR_SetPairWaitLimitForTests(0);
    EXPECT_TRUE(IQ_CR_RunPairParallel(21, "p3", "qwen", 0.5f, 4096, "p4", "qwen", 0.5f, 4096, r1, r2));
    EXPECT_EQ(r1, "Echo: p3");
    EXPECT_EQ(r2, "Echo: p4");
}

TEST(CrossResolveParts, VerdictsIndexesAndFinishText) {
    // This test has no fixture, so it must set up the JSON handles itself.
    W_JSON_Init();
    // 1 stands for A, 2 for B and 0 for no verdict. Blanks around the letter are dropped, but
    // nothing else may stand beside it, so "A." and "Response A" do not count.
    const std::pair<const char*, int32_t> verdicts[] = {{"A", 1},          {" a ", 1},   {"B", 2}, {"A.", 0},
                                                        {"Response A", 0}, {"EQUAL", 0}, {"", 0}};
    for (const auto& [reply, verdict] : verdicts) {
        EXPECT_EQ(IQ_CR_ParseVerdict(reply), verdict) << reply;
    }
    // Each of 20 slots owns two neighbouring entries, (slot - 1) * 2 + member. Slot 20 with member
    // 2 gives 38 + 2 = 40. Token 40 wraps to slot 20, so member 1 gives 39. Token 0 or a member
    // other than 1 and 2 gives 0, which is no entry.
    EXPECT_EQ(IQ_CR_PairIndex(1, 1), 1);
    EXPECT_EQ(IQ_CR_PairIndex(20, 2), 40);
    EXPECT_EQ(IQ_CR_PairIndex(40, 1), 39);
    EXPECT_EQ(IQ_CR_PairIndex(0, 1), 0);
    EXPECT_EQ(IQ_CR_PairIndex(5, 3), 0);

    // A blank final_answer is filled from result; text that is not JSON comes back unchanged.
    EXPECT_EQ(IQ_CR_EnsureFinalAnswer(R"({"final_answer":" ","result":"R"})"), R"({"final_answer":"R","result":"R"})");
    EXPECT_EQ(IQ_CR_EnsureFinalAnswer("{not json"), "{not json");
    std::string out;
    // A completed response with plain text is wrapped into a JSON object, so its quotes must come
    // out escaped. A failed response yields no answer.
    const int32_t plain = MCP_IO_CompletedResponse("just \"text\"");
    EXPECT_TRUE(IQ_CR_ExtractAnswerJson(plain, out));
    EXPECT_EQ(out, R"({"final_answer":"just \"text\"","status":"completed"})");
    W_JSON_FreeHandle(plain);
    const int32_t failed = MCP_IO_FailedResponse("IQTools::CrossResolve", "X", "y");
    EXPECT_FALSE(IQ_CR_ExtractAnswerJson(failed, out));
    W_JSON_FreeHandle(failed);
}
