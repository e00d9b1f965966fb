#include <algorithm>
#include <string>
#include <vector>

#include "ai/iq/iq_ensemble.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_routing.h"

using iqfix::JsonAt;
using iqstrat::StrategyTest;

namespace {

constexpr char kTwoLoaded[] = R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},)"
                              R"({"key":"llama","type":"llm","instances":[{"id":"llama"}]}]})";
constexpr char kNoneLoaded[] = R"({"models":[{"key":"qwen","type":"llm"}]})";

// The model of each chat request, with the user prompt it carried.
struct Call {
    std::string model;
    std::string system;
    std::string user;
    std::string temperature;
    std::string maxTokens;
};

class EnsembleTest : public StrategyTest {
  protected:
    void TearDown() override {
        IQ_SetArenaSlotBProbe(nullptr);
        StrategyTest::TearDown();
    }
    std::vector<Call> Calls() {
        std::vector<Call> out;
        for (const lmsfix::Request& r : fake().Take("POST", "/v1/chat/completions")) {
            out.push_back({lmsfix::JsonAt(r.body, "model"), lmsfix::JsonAt(r.body, "messages[0].content"),
                           lmsfix::JsonAt(r.body, "messages[1].content"), lmsfix::JsonAt(r.body, "temperature"),
                           lmsfix::JsonAt(r.body, "max_tokens")});
        }
        return out;
    }
    static std::string Run(const std::string& args, std::string& id) {
        return RunToResult(&FM_IQ_Ensemble, "IQTools::Ensemble", args, id);
    }
    static std::string Reply(const std::string& args) {
        std::string id;
        return CallHandler(&FM_IQ_Ensemble, "IQTools::Ensemble", args, id);
    }
};

// The query carries a delimited answer, so the echoed merge reply holds one and needs no formatting retry.
constexpr char kQuery[] = "Solar? [BEG]Solar power is cheap and clean today[END]";

}  // namespace

TEST(IqEnsemble, BoolWordsAspectNamesAndRecordIndex) {
    const std::pair<const char*, int32_t> words[] = {{"yes", 1},    {" ON ", 1}, {"t", 1},  {"2", 1}, {"5x", 1},
                                                     {"0", 0},      {"Off", 0},  {"n", 0},  {"", -1}, {" ", -1},
                                                     {"maybe", -1}, {"0x", -1},  {"-0", -1}};
    for (const auto& [text, value] : words) {
        EXPECT_EQ(ENS_ParseBoolWord(text, -1), value) << "'" << text << "'";
    }

    using Names = std::vector<std::string>;
    EXPECT_EQ(ENS_ParseAspectNames(R"(["cost", "safety", "speed", "more"])", 3), (Names{"cost", "safety", "speed"}));
    // An apostrophe anywhere makes it the quote character.
    EXPECT_EQ(ENS_ParseAspectNames(R"(It's ["cost", "safety"] isn't)", 3), (Names{"s [\"cost\", \"safety\"] isn"}));
    EXPECT_EQ(ENS_ParseAspectNames("cost, safety, speed", 3), Names{});
    EXPECT_EQ(ENS_ParseAspectNames(R"("" "b" "c)", 3), (Names{"", "b"}));
    EXPECT_EQ(ENS_ParseAspectNames("   ", 3), Names{});

    EXPECT_EQ(ENS_SlotIndex(1, 1), 1);
    EXPECT_EQ(ENS_SlotIndex(20, 6), 120);
    EXPECT_EQ(ENS_SlotIndex(3, 2), 14);
    for (const auto& [slot, aspect] : {std::pair{0, 1}, {21, 1}, {1, 0}, {1, 7}}) {
        EXPECT_EQ(ENS_SlotIndex(slot, aspect), 0);
    }
}

TEST_F(EnsembleTest, HandlerPayloadAndRefusals) {
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    struct Case {
        const char* args;
        const char* count;
        const char* merge;
        const char* temperature;
        const char* multi;
    };
    const Case cases[] = {
        {R"({"prompt":"q"})", "3", "sequential", "0.7", "0"},
        {R"({"query":"q","aspect_count":7,"merge_strategy":" PARALLEL ","temperature":3})", "6", " PARALLEL ", "2.0",
         "0"},
        {R"({"query":"q","aspect_count":"1","merge_strategy":"fast","temperature":-1,"use_multiple_models":"yes"})",
         "2", "sequential", "0.0", "1"},
        {R"({"question":"q","aspect_count":"5","temperature":"1","use_multiple_models":2})", "5", "sequential", "1.0",
         "1"},
        {R"({"query":"q","aspect_count":4.0,"use_multiple_models":"perhaps","use_multi_model":"on"})", "4",
         "sequential", "0.7", "1"},
        {R"({"query":"q","aspect_count":"","use_multiple_models":"perhaps"})", "3", "sequential", "0.7", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        IQAsync_ReleaseAll();
        const std::string reply = Reply(c.args);
        const std::string id = JsonAt(reply, "task_id");
        EXPECT_EQ(JsonAt(reply, "status"), "processing");
        EXPECT_EQ(JsonAt(reply, "estimated_time"), "2-4 minutes");
        const std::string payload = IQAsync_GetPayload(IQAsync_FindSlot(id));
        EXPECT_EQ(JsonAt(payload, "query"), "q");
        EXPECT_EQ(JsonAt(payload, "aspect_count"), c.count);
        EXPECT_EQ(JsonAt(payload, "merge_strategy"), c.merge);
        EXPECT_EQ(JsonAt(payload, "temperature"), c.temperature);
        EXPECT_EQ(JsonAt(payload, "use_multi_model"), c.multi);
        EXPECT_EQ(JsonAt(payload, "use_multiple_models"), c.multi);
        EXPECT_EQ(JsonAt(payload, "model"), "qwen");
        EXPECT_EQ(IQAsync_GetTaskField(id, "aspect_count"), c.count);
        EXPECT_EQ(IQAsync_GetTaskField(id, "merge_strategy"), c.merge);
    }

    IQAsync_ReleaseAll();
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"query":"   "})", "MISSING_PARAM): Required parameter 'query' is missing or empty."},
        {R"({"query":"q","aspect_count":2.5})", "INVALID_PARAM): Parameter 'aspect_count' must be a whole number."},
        {R"({"query":"q","aspect_count":"04"})", "INVALID_PARAM): Parameter 'aspect_count' must be a whole number."},
        {R"({"query":"q","aspect_count":"three"})", "INVALID_PARAM): Parameter 'aspect_count' must be a whole number."},
        {R"({"query":"q","temperature":"warm"})", "INVALID_PARAM): Parameter 'temperature' must be a number."},
    };
    for (const auto& [args, tail] : refusals) {
        SCOPED_TRACE(args);
        const std::string text = Reply(args);
        EXPECT_EQ(text.rfind("Error executing tool 'IQTools::Ensemble' (Code: ", 0), 0u) << text;
        EXPECT_NE(text.find(tail), std::string::npos) << text;
    }
    // Without a model argument and with nothing loaded there is no model to run: no task either.
    fake().Setup(kNoneLoaded);
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    EXPECT_NE(Reply(R"({"query":"q"})").find("(Code: INIT_FAILED): Failed to resolve a model."), std::string::npos);
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(EnsembleTest, SequentialRunAnswersEachAspectAndMerges) {
    QueueReply(R"(Aspects: ["cost", "grid", "storage", "policy"])");
    std::string id;
    const std::string query = std::string(kQuery) + " \"quoted\"\r\nnext\\line";
    const std::string result = Run(R"({"query":)" + IQ_JsonQuote(query) + R"(,"aspect_count":3})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << result;

    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 6u);  // decomposition, three aspects, two integrations
    EXPECT_EQ(calls[0].system, "You are a query analysis expert.");
    EXPECT_EQ(calls[0].user,
              "Analyze this query and identify 3 key aspects or sub-questions needed for a complete "
              "answer.\r\n\r\nQuery: " +
                  query + "\r\n\r\nRespond with a JSON-like list of short aspect names.");
    EXPECT_EQ(calls[0].temperature, "0.3");
    EXPECT_EQ(calls[0].maxTokens, "1024");
    std::vector<std::string> systems;
    for (size_t i = 1; i <= 3; ++i) {
        systems.push_back(calls[i].system);
        EXPECT_EQ(calls[i].maxTokens, "1500");
        EXPECT_EQ(calls[i].temperature, "0.7");
    }
    std::sort(systems.begin(), systems.end());
    EXPECT_EQ(systems, (std::vector<std::string>{"You are an expert specializing in cost.",
                                                 "You are an expert specializing in grid.",
                                                 "You are an expert specializing in storage."}));
    const std::string costAnswer =
        "Echo: You are an expert on cost. Answer focusing ONLY on the cost aspect of this "
        "query: " +
        query + ". Be thorough and provide specific details and examples.";
    EXPECT_EQ(calls[4].system, "You are an expert editor.");
    EXPECT_EQ(calls[4].maxTokens, "2000");
    EXPECT_EQ(calls[4].user.rfind("Integrate this new content into the existing answer.\r\n\r\nEXISTING BASE:\r\n" +
                                      costAnswer + "\r\n\r\nNEW CONTENT (grid):\r\nEcho: You are an expert on grid.",
                                  0),
              0u)
        << calls[4].user;
    // The second integration builds on the reply to the first.
    EXPECT_NE(calls[5].user.find("EXISTING BASE:\r\nEcho: Integrate this new content"), std::string::npos);
    EXPECT_NE(calls[5].user.find("NEW CONTENT (storage):\r\n"), std::string::npos);

    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "Solar power is cheap and clean today");
    EXPECT_EQ(JsonAt(result, "aspects_count"), "3");
    EXPECT_EQ(JsonAt(result, "merge_strategy"), "sequential");
    EXPECT_EQ(JsonAt(result, "multi_model_mode"), "disabled");
    EXPECT_EQ(JsonAt(result, "model_1_used"), "");
    EXPECT_EQ(lmsfix::JsonAt(result, "aspects_covered"), R"(["cost","grid","storage"])");
    // Double quotes become apostrophes and line breaks spaces; the backslash survives as JSON requires.
    const std::string flat = JsonAt(result, "partial_answers.cost");
    EXPECT_NE(flat.find(" 'quoted' next\\line."), std::string::npos) << flat;
    EXPECT_EQ(flat.find('\n'), std::string::npos);
}

TEST_F(EnsembleTest, ParallelMergeAndTheSecondModel) {
    fake().Setup(kTwoLoaded);
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    IQ_SetArenaSlotBProbe([] { return true; });
    fake().TakeLog();
    QueueReply("no quotes here at all");  // default aspects
    std::string id;
    const std::string result = Run(R"({"query":")" + std::string(kQuery) +
                                       R"(","aspect_count":4,"merge_strategy":"PARALLEL","use_multiple_models":"on",)"
                                       R"("temperature":"0.4"})",
                                   id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << result;
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 6u);  // decomposition, four aspects, one synthesis
    for (size_t i = 1; i <= 4; ++i) {
        const bool even = calls[i].system.find("details") != std::string::npos ||
                          calls[i].system.find("examples") != std::string::npos;
        EXPECT_EQ(calls[i].model, even ? "llama" : "qwen") << calls[i].system;
        EXPECT_EQ(calls[i].temperature, "0.4");
    }
    EXPECT_EQ(calls[5].model, "qwen");
    EXPECT_EQ(calls[5].system, "You are an expert synthesis writer.");
    EXPECT_EQ(calls[5].user.rfind("Synthesize these expert perspectives into one comprehensive answer:\r\n\r\nQuery: " +
                                      std::string(kQuery) + "\r\n\r\nPERSPECTIVE 1 (overview):\r\nEcho: ",
                                  0),
              0u);
    EXPECT_NE(calls[5].user.find("\r\n\r\nPERSPECTIVE 4 (examples):\r\nEcho: "), std::string::npos);
    EXPECT_NE(calls[5].user.find("\r\n\r\nCreate a unified response integrating all perspectives."), std::string::npos);
    EXPECT_EQ(JsonAt(result, "merge_strategy"), "PARALLEL");
    EXPECT_EQ(lmsfix::JsonAt(result, "aspects_covered"), R"(["overview","details","implications","examples"])");
    EXPECT_EQ(JsonAt(result, "multi_model_mode"), "enabled");
    EXPECT_EQ(JsonAt(result, "model_1_used"), "qwen");
    EXPECT_EQ(JsonAt(result, "model_2_used"), "llama");

    // A secondary that is the primary in other letters, or a local one without the arena's slot B: one model.
    const char* const args[] = {R"(,"use_multi_model":"1","model_secondary":"QWEN"})", R"(,"model2":"llama"})"};
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(args[round]);
        if (round == 1) {
            IQ_SetArenaSlotBProbe(nullptr);
        }
        QueueReply("'a' 'b'");
        const std::string one = Run(
            R"({"query":")" + std::string(kQuery) + R"(","aspect_count":2,"use_multiple_models":"true")" + args[round],
            id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << one;
        EXPECT_EQ(JsonAt(one, "multi_model_mode"), "disabled");
        for (const Call& c : Calls()) {
            EXPECT_EQ(c.model, "qwen");
        }
    }
}

TEST_F(EnsembleTest, FailsWhenFewerThanTwoAspectsAnswer) {
    // The second model names the endpoint profile, which this test never configures: its calls all fail.
    QueueReply(R"("one" "two")");
    std::string id;
    const std::string result =
        Run(R"({"query":"q","aspect_count":2,"use_multiple_models":true,"model_secondary":"endpoint:none"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(result, "error"), "Insufficient successful responses (1)");
    for (const Call& c : Calls()) {
        EXPECT_EQ(c.model, "qwen");
    }
}

TEST_F(EnsembleTest, AspectThatHangsCountsAsFailedAtTheTimeLimit) {
    INT_ENS_SetAspectWaitLimitForTests(800);
    QueueReply(R"("one" "two")");
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("far too late"), "\"delay_ms\":3000");
    const DWORD start = GetTickCount();
    std::string id;
    const std::string result = Run(R"({"query":"q","aspect_count":2})", id);
    const DWORD took = GetTickCount() - start;
    INT_ENS_SetAspectWaitLimitForTests(0);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(result, "error").rfind("Insufficient successful responses (", 0), 0u) << result;
    EXPECT_LT(took, 2500u) << "the task thread did not wait for the hanging worker";
    // The stragglers answer later into records that are no longer theirs: the ended task stays as it was.
    Sleep(3500);
    EXPECT_EQ(IQAsync_GetTaskResult(id), result);
    fake().TakeLog();
}
