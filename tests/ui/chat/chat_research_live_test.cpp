// One-shot research runs against the fake search service and the fake LM Studio server: the first message of a
// conversation researched as typed and answered by the direct synthesis with its sources, a derived query that
// found nothing retried with the user's words, and a derived query that drifted away rejected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "tools/web/web_fixture.h"
#include "ui/chat/chat_dossier.h"
#include "ui/chat/chat_research.h"

namespace {

constexpr char kPrompt[] = "solar panels";

// Runs the whole research path in the test's own thread of control, with no window: ctx_ carries
// the model, the history and the conversation, and each test changes only the part it is about.
class ChatResearchLive : public lmsfix::LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        ASSERT_TRUE(webfix::UseFake()) << "fake search service did not start";
        const std::string base = webfix::FakeSearch::Get().BaseUrl();
        // The fake search knows a single query, exactly "solar panels". The retry test depends on
        // this: a longer query that merely contains these words finds nothing. The result's link
        // leads back to the fake service, which also serves the page.
        webfix::FakeSearch::Get().Configure(
            webfix::Results({{kPrompt, {{"Panels A", base + "/page/a", "About solar panels"}}}}) + "," +
            webfix::Pages({{"/page/a", 200, "<html><body><p>Solar panels turn light into power.</p></body></html>"}}));
        ctx_.exec.providerA = "LM-Studio";
        ctx_.exec.modelA = "qwen";
        ctx_.exec.maxTokens = 1024;
        ctx_.exec.historyJson = R"([{"role":"system","content":"You are a helpful assistant."}])";
        // The context keeps only the addresses of these two members, so a test can ask for a stop
        // by changing cancel_ and need not touch ctx_.
        ctx_.exec.running = &running_;
        ctx_.cancel = &cancel_;
    }
    void TearDown() override {
        webfix::LeaveFake();
        LmsTest::TearDown();
    }
    // Page fetches share the log with the searches and are left out by their path. Reading the log
    // also empties it, so each call returns only the queries since the last one.
    std::vector<std::string> SearchQueries() {
        std::vector<std::string> queries;
        for (const testenv::FakeRequest& r : webfix::FakeSearch::Get().TakeLog())
            if (r.path.rfind("/page/", 0) != 0)
                queries.push_back(r.Member("query"));
        return queries;
    }

    LMChat_ResearchContext ctx_;
    LONG running_ = 1;
    LONG cancel_ = 0;
};

TEST_F(ChatResearchLive, FirstMessageIsResearchedAsTypedAndSynthesisedWithSources) {
    std::string answer, thinking;
    // The budget of 30 is below the smallest accepted value, yet the run must still go through.
    ASSERT_TRUE(LMChatResearchExec(nullptr, kPrompt, answer, thinking, 30, 1, 1, LMChat_IQSettings{}, ctx_))
        << thinking;
    EXPECT_EQ(SearchQueries().at(0), kPrompt);
    // The fake model echoes its prompt, so the answer is the synthesis prompt itself. That lets
    // the checks below see what the model was given: the findings, the page's text and its link.
    EXPECT_EQ(answer.rfind("Echo: Use the web research dossier below", 0), 0u) << answer;
    EXPECT_NE(answer.find("Key findings:"), std::string::npos) << answer;  // the echo carries the dossier
    EXPECT_NE(answer.find("Solar panels turn light into power."), std::string::npos) << answer;
    EXPECT_NE(answer.find("/page/a"), std::string::npos) << answer;
    EXPECT_EQ(thinking.rfind(kLMChatResearchMarker, 0), 0u) << thinking;
    EXPECT_NE(thinking.find("No prior conversation. Using current message directly for research."), std::string::npos);
    EXPECT_NE(thinking.find("\r\nResearch synthesis: direct model"), std::string::npos) << thinking;
    EXPECT_EQ(thinking.find("Derived research query: "), std::string::npos);
    const std::vector<lmsfix::Request> chats = fake().Take("POST", "/v1/chat/completions");
    ASSERT_EQ(chats.size(), 1u);  // no derivation call for a first message
}

TEST_F(ChatResearchLive, DerivedQueryWithoutResultsIsRetriedWithThePrompt) {
    // A conversation count above zero makes the run ask the model for a query first, which the
    // first-message test must not do.
    ctx_.conversationCount = 2;
    ctx_.transcript = "User #1:\r\nWe talk about roofs.\r\n";
    // The model's echo of the derivation request keeps the prompt's words, so it is taken as the query.
    std::string answer, thinking;
    ASSERT_TRUE(LMChatResearchExec(nullptr, kPrompt, answer, thinking, 900, 1, 0, LMChat_IQSettings{}, ctx_))
        << thinking;
    const std::vector<std::string> queries = SearchQueries();
    // The order matters: the derived query goes out first and finds nothing, then the user's words
    // are searched. The size is asserted because both entries are read below.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_NE(queries[0], kPrompt);
    EXPECT_EQ(queries[1], kPrompt);
    EXPECT_NE(thinking.find("Research query derived from full conversation context.\r\nDerived query produced no "
                            "results. Retried with the original user prompt."),
              std::string::npos)
        << thinking;
    // The derived query was given up, so the notes must not present it as the one used.
    EXPECT_EQ(thinking.find("Derived research query: "), std::string::npos);
}

TEST_F(ChatResearchLive, DriftedQueryIsRejectedAndStopBeforeTheSearchEndsTheRun) {
    ctx_.conversationCount = 2;
    // After the label and the quotes are taken off, this query shares no word with the prompt,
    // which is what the drift test rejects.
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("Research query: \"unrelated topic entirely\""));
    const std::string prompt = "Compare solar panels efficiency ratings";
    std::string answer, thinking;
    LMChatResearchExec(nullptr, prompt, answer, thinking, 900, 1, 0, LMChat_IQSettings{}, ctx_);
    // One search only, with the prompt itself. It finds nothing either, but as the user's words
    // were already used there is no second try.
    EXPECT_EQ(SearchQueries(), std::vector<std::string>{prompt});
    EXPECT_NE(thinking.find("AI topic extraction drifted away from the latest user message. Using current message "
                            "directly."),
              std::string::npos)
        << thinking;

    // The strings still hold the last run's texts. A cancelled run must empty the answer, replace
    // the notes and send no search; the last check works because SearchQueries() above already
    // emptied the log.
    cancel_ = 1;
    EXPECT_FALSE(LMChatResearchExec(nullptr, kPrompt, answer, thinking, 900, 1, 0, LMChat_IQSettings{}, ctx_));
    EXPECT_EQ(thinking, "Research cancelled.");
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(SearchQueries().empty());
}

}  // namespace
