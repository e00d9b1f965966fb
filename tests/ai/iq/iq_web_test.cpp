/*
 * Runs the IQ research and hybrid handlers end to end against a fake model and a fake search
 * service, then checks both what they return and what they sent. Each test first loads the search
 * fake with results and the model fake with queued replies, then calls a handler or launches a
 * task, and last reads the task result beside the two request logs. The fakes' state and the
 * loaded search key are shared by the whole program, and reading a log empties it. Replies must
 * therefore be queued before a launch, and logs drained before the next one is judged.
 */
#include <string>
#include <vector>

#include "ai/iq/iq_research.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_hybrid.h"
#include "tools/web/web_fixture.h"
#include "tools/web/web_research.h"

using iqfix::JsonAt;
using iqstrat::Answer;

namespace {

// The IQ strategy fixture with the fake search services beside the fake model: both search endpoints on the fake,
// the search key loaded.
class IqWebTest : public iqstrat::StrategyTest {
  protected:
    // The base fixture comes up first. A fatal failure in SetUp makes GoogleTest skip the test
    // body but still run TearDown, so LeaveFake also runs after a failed start.
    void SetUp() override {
        StrategyTest::SetUp();
        ASSERT_TRUE(webfix::UseFake()) << "fake search service did not start";
    }
    // Undoes SetUp in reverse order: the search endpoints leave the fake before the base fixture
    // is taken down.
    void TearDown() override {
        webfix::LeaveFake();
        StrategyTest::TearDown();
    }
    static webfix::FakeSearch& search() { return webfix::FakeSearch::Get(); }

    // Runs a handler on a request naming `tool`; the answer as JSON text, and the request as it stands afterwards.
    static std::string CallDoc(int32_t (*handler)(int32_t),
                               const std::string& tool,
                               const std::string& args,
                               std::string& requestAfter) {
        // Both handles belong to this helper. The request is turned to text only after the handler
        // has run, so a caller can see whether the handler changed it, and each handle is freed
        // once its text has been taken.
        const int32_t req = Request(tool, args);
        const int32_t doc = handler(req);
        requestAfter = IQ_JsonDocText(req);
        W_JSON_FreeHandle(req);
        const std::string text = IQ_JsonDocText(doc);
        W_JSON_FreeHandle(doc);
        return text;
    }
    // The query of every search the fake received, in order.
    static std::vector<std::string> SearchQueries() {
        std::vector<std::string> queries;
        for (const testenv::FakeRequest& r : search().TakeLog()) {
            // The log also holds page fetches, which research makes; only the search calls count
            // here. An entry joins the query and the requested result count, such as "Q num=3".
            if (r.path == "/search") {
                queries.push_back(r.Member("query") + " num=" + JsonAt(r.body, "num"));
            }
        }
        return queries;
    }
    static std::string Launch(const std::string& args, std::string& id) { return Start("IQTools::Hybrid", args, id); }
};

constexpr char kAnalysis[] = "Initial analysis: check the launch date.";
// The final reply in its marked form. The tests compare it through Answer, which must give the
// bare sentence without the markers and line breaks.
constexpr char kSynthesis[] = "[BEG]\r\nThe probe launched in 2031.\r\n[END]";

}  // namespace

TEST_F(IqWebTest, ResearchThroughTheIqFamily) {
    // The result's URL is built on the fake's own base address, so the page fetch that follows the
    // search also lands on the fake.
    const std::string base = search().BaseUrl();
    search().Configure(webfix::Results({{"comet tails", {{"Comets", base + "/page/c", "Why comets have tails"}}}}) +
                       "," +
                       webfix::Pages({{"/page/c", 200, "<p>Comet tails point away from the sun. Dust trails.</p>"}}));
    const std::string args = R"({"prompt":"comet tails","max_depth":1})";
    std::string requestAfter;
    // Goes through the dispatcher with "prompt" in place of "query", so both the routing by tool
    // name and the alias are covered. The page holds two sentences, and only the one with the
    // query words is expected as the excerpt.
    const std::string doc = CallDoc(&FM_IQ_Dispatcher, "IQTools::Research", args, requestAfter);
    EXPECT_EQ(JsonAt(doc, "result.tool.name"), "IQTools::Research");
    EXPECT_EQ(JsonAt(doc, "result.research.query"), "comet tails") << "the prompt alias gives the query";
    EXPECT_EQ(JsonAt(doc, "result.research.provider"), "ddg");
    EXPECT_EQ(JsonAt(doc, "result.research.findings[0].excerpt"), "Comet tails point away from the sun.");
    // The request must still carry the IQ tool name after the call, even though the work is shared
    // with the web research.
    EXPECT_EQ(JsonAt(requestAfter, "params.name"), "IQTools::Research");

    // The same arguments straight to the web research: the same outcome, without the tool name.
    search().TakeLog();
    const std::string direct =
        CallDoc(&FM_Web_Research, "WebTools::Research", R"({"query":"comet tails","max_depth":1})", requestAfter);
    // An empty text here means the member is absent: only the IQ route adds the tool name to the
    // result.
    EXPECT_EQ(JsonAt(direct, "result.tool.name"), "");
    for (const char* path : {"result.research.status", "result.research.iterations", "result.research.queries[0]",
                             "result.research.sources[0].url", "result.research.sources[0].status",
                             "result.research.findings[0].excerpt"}) {
        EXPECT_EQ(JsonAt(direct, path), JsonAt(doc, path)) << path;
    }

    // Called without the dispatcher, so the handler itself must put the tool name into its error
    // answer.
    const std::string missing = CallDoc(&FM_IQ_Research, "IQTools::Research", "{}", requestAfter);
    EXPECT_EQ(JsonAt(missing, "error_code"), "INVALID_ARGUMENT");
    EXPECT_EQ(JsonAt(missing, "error_message"), "Missing required parameter: query");
    EXPECT_EQ(JsonAt(missing, "result.tool.name"), "IQTools::Research");
}

TEST_F(IqWebTest, HybridSearchesBetweenAnalysisAndSynthesis) {
    search().Configure(webfix::Results(
        {{"When did the probe launch?", {{"Probe mission", "https://space.example/probe", "Launched 2031"}}}}));
    // Replies are used in the order queued: the first answers the analysis, the second the
    // synthesis.
    QueueReply(kAnalysis);
    QueueReply(kSynthesis);
    std::string id;
    const std::string reply = Launch(R"({"query":"When did the probe launch?","max_web_results":25})", id);
    EXPECT_EQ(JsonAt(reply, "message"), "Hybrid is running in background.");
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "1-4 minutes");
    // The status is read without waiting, so the task has to be finished by the time Launch
    // returns. The assertion is fatal because the checks below need a completed result.
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::Hybrid");
    EXPECT_EQ(JsonAt(result, "web_search_enabled"), "1");
    // The 25 asked for is cut to 10, and the search log below must show the same num=10, so the
    // limit applies to the request and not just to the report.
    EXPECT_EQ(JsonAt(result, "max_web_results"), "10");
    EXPECT_EQ(JsonAt(result, "web_search_status"), "ok");
    EXPECT_EQ(JsonAt(result, "local_reasoning"), kAnalysis);
    // The payload is JSON text kept inside a string, and its content[0].text is JSON text again,
    // so each level needs its own JsonAt call.
    const std::string payload = JsonAt(result, "web_payload");
    EXPECT_EQ(JsonAt(payload, "status"), "COMPLETED");
    EXPECT_EQ(JsonAt(JsonAt(payload, "content[0].text"), "results[0].url"), "https://space.example/probe");
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "The probe launched in 2031.");
    EXPECT_EQ(SearchQueries(), (std::vector<std::string>{"When did the probe launch? num=10"}));

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].system, "You are an analyst.");
    EXPECT_EQ(chats[0].user,
              "Provide a structured initial analysis for this query.\r\nHighlight assumptions and what needs "
              "verification.\r\nQuery: When did the probe launch?");
    EXPECT_EQ(chats[0].temperature, "0.6");
    EXPECT_EQ(chats[0].maxTokens, "1800");
    EXPECT_EQ(chats[1].system, "You are a hybrid intelligence synthesizer.");
    // The prompt must hold the analysis, the search status and the payload word for word. The
    // payload comes from the task result, so the stored text and the text sent to the model have
    // to be identical.
    EXPECT_EQ(chats[1].user,
              "Create a final answer by combining local reasoning and external evidence.\r\nQuery: "
              "When did the probe launch?\r\n\r\nLocal reasoning:\r\n" +
                  std::string(kAnalysis) + "\r\n\r\nWeb search status: ok\r\nWeb search payload JSON:\r\n" + payload +
                  "\r\n\r\nInstructions: prioritize verifiable facts, flag uncertainty, and cite source "
                  "hints from web payload if available.");
    EXPECT_EQ(chats[1].temperature, "0.5");
    EXPECT_EQ(chats[1].maxTokens, "2400");
}

TEST_F(IqWebTest, HybridSwitchesAndSearchOutcomes) {
    struct Case {
        const char* args;
        const char* key;       // the loaded search key
        const char* enabled;   // "web_search_enabled" of the result
        const char* status;    // "web_search_status"
        const char* payload;   // "web_payload"; "*" for the search answer
        const char* searches;  // what the search service was asked
    };
    // Off-words are accepted in any case and with blanks around them, and a numeric 0 works too;
    // an unknown word such as "maybe" leaves the search on. The count is 3 when absent, and 0 is
    // raised to 1.
    const Case cases[] = {
        {R"({"query":"Q","web_search_enabled":"off"})", webfix::kKey, "0", "disabled", "", ""},
        {R"({"query":"Q","web_search_enabled":" Disabled "})", webfix::kKey, "0", "disabled", "", ""},
        {R"({"query":"Q","web_search_enabled":0})", webfix::kKey, "0", "disabled", "", ""},
        {R"({"query":"Q","web_search_enabled":"maybe","max_web_results":0})", webfix::kKey, "1", "ok", "*", "Q num=1"},
        {R"({"query":"Q"})", webfix::kKey, "1", "ok", "*", "Q num=3"},
        // A search that cannot be made is no evidence: the task goes on without it.
        {R"({"query":"Q"})", "", "1", "failed_or_unavailable", "{}", ""},
        {R"({"query":"Q"})", "wrong-key", "1", "failed_or_unavailable", "{}", "Q num=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The key outlives a case, so it is set anew each time and before the launch that uses it.
        MCP_Config_SetWebSearchKey(plain::Wide(c.key));
        // Both replies are needed in every case: neither a disabled nor a failed search stops the
        // synthesis.
        QueueReply(kAnalysis);
        QueueReply(kSynthesis);
        std::string id;
        Launch(c.args, id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = IQAsync_GetTaskResult(id);
        EXPECT_EQ(JsonAt(result, "web_search_enabled"), c.enabled);
        EXPECT_EQ(JsonAt(result, "web_search_status"), c.status);
        const std::string payload = JsonAt(result, "web_payload");
        if (std::string(c.payload) == "*") {
            EXPECT_EQ(JsonAt(payload, "status"), "COMPLETED") << payload;
        } else {
            EXPECT_EQ(payload, c.payload);
        }
        const std::vector<std::string> searches = SearchQueries();
        // Separates two failures with the same status: with an empty key no request leaves, while
        // a wrong key is refused by the service after the request was logged.
        EXPECT_EQ(searches.empty() ? std::string() : searches[0], c.searches);
        // Taking the chats in each round keeps the count at two; left in the log, they would add
        // up over the cases.
        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_EQ(chats.size(), 2u);
        EXPECT_NE(chats[1].user.find("Web search status: " + std::string(c.status) + "\r\n"), std::string::npos);
    }
}

// Covers the three ways a task can fail, in the order of its steps: an empty analysis, an empty
// synthesis and a missing query.
TEST_F(IqWebTest, HybridFailures) {
    QueueEmpty();
    std::string id;
    Launch(R"({"query":"Q"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_NE(IQAsync_GetTaskResult(id).find("Local reasoning returned empty result."), std::string::npos);
    EXPECT_TRUE(SearchQueries().empty()) << "no search after an empty analysis";

    QueueReply(kAnalysis);
    QueueEmpty();
    Launch(R"({"query":"Q"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_NE(IQAsync_GetTaskResult(id).find("Final synthesis returned empty result."), std::string::npos);
    // Discards the chats of the two failed tasks, so the last check of this test sees only what
    // the third launch sent.
    Chats();

    // A missing query is refused in the launch reply itself, before the model is asked anything.
    const std::string missing = Launch(R"({"web_search_enabled":"true"})", id);
    EXPECT_NE(missing.find("MISSING_PARAM"), std::string::npos) << missing;
    EXPECT_TRUE(Chats().empty());
}
