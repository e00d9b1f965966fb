/*
 * Runs the iterate tool from handler to stored result against the fake LM Studio server, then
 * checks the result JSON and the chat requests that were sent. The fixture's thread starter runs
 * the task inside the handler call, so a task has ended by the time Launch returns and its result
 * can be read without waiting. Replies queued before Launch are consumed in call order: the first
 * answer, then a refinement and a rating for each later round. With nothing queued the fake echoes
 * the user message, which makes each expected prompt computable from the one before it. The score
 * parser is tested apart, without the fixture.
 */
#include <string>
#include <vector>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_iterate.h"

using iqfix::JsonAt;

namespace {

// The task's query carries a delimited block, so the fake's echoes are delimited answers and the completion step
// needs no re-prompt.
constexpr char kQuery[] = "[BEG] Write two lines about rain [END]";

// Calls the tool's own handler directly instead of going through the dispatcher; the server, model
// and thread hooks all come from the base class.
class IterateTest : public iqstrat::StrategyTest {
  protected:
    static std::string Launch(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_Iterate, "IQTools::Iterate", args, taskId);
    }
    // The extra members are spliced in right after the query value, so a non-empty text must begin
    // with a comma.
    static std::string Args(const std::string& more) { return "{\"query\":" + IQ_JsonQuote(kQuery) + more + "}"; }
};

}  // namespace

// Each case fixes the round count the handler settles on and the editor instruction chosen for the
// focus.
TEST_F(IterateTest, RoundCountsAndFocus) {
    struct Case {
        const char* more;
        // The count after bounding, not the number in the arguments.
        int requested;
        const char* focus;
        // Null where no refinement prompt is checked, which holds for the cases that run a single
        // round.
        const char* instruction;
    };
    const char* general = "Improve this answer with better clarity, detail, structure, and style.";
    // The count is held to 1 through 10, so 0 becomes 1 and 15 becomes 10. Halves go to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4. A number in quotes is read, unreadable text gives 1,
    // and a missing count gives 3. The focus is trimmed and put in lower case, and an unknown word
    // such as "brevity" is kept as it is.
    const Case cases[] = {
        {"", 3, "all", general},
        {R"(,"max_iterations":1)", 1, "all", nullptr},
        {R"(,"max_iterations":4,"improvement_focus":"CLARITY")", 4, "clarity",
         "Improve clarity without losing information."},
        {R"(,"max_iterations":"4","improvement_focus":" style ")", 4, "style",
         "Improve style and readability while preserving meaning."},
        {R"(,"max_iterations":0,"improvement_focus":"brevity")", 1, "brevity", nullptr},
        {R"(,"max_iterations":"many")", 1, "all", nullptr},
        {R"(,"max_iterations":15)", 10, "all", general},
        {R"(,"max_iterations":2.5,"improvement_focus":"detail")", 2, "detail",
         "Improve depth and detail while staying accurate."},
        {R"(,"max_iterations":3.5,"improvement_focus":"structure")", 4, "structure",
         "Improve structure and organization."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        std::string id;
        const std::string reply = Launch(Args(c.more), id);
        EXPECT_EQ(JsonAt(reply, "estimated_time"), std::to_string(c.requested) + " refinement rounds");
        EXPECT_EQ(JsonAt(reply, "message"), "Iterate is running in background.");
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = IQAsync_GetTaskResult(id);
        EXPECT_EQ(JsonAt(result, "tool"), "IQTools::Iterate");
        EXPECT_EQ(JsonAt(result, "improvement_focus"), c.focus);
        EXPECT_EQ(JsonAt(result, "iterations_requested"), std::to_string(c.requested));
        // Echoes never repeat the answer before them, so every round runs; an unreadable rating counts as 7.
        EXPECT_EQ(JsonAt(result, "iterations_performed"), std::to_string(c.requested));
        EXPECT_EQ(JsonAt(result, "stopping_reason"), "max_reached");
        std::string sevens;
        // Starts at 2 because the first round is the initial answer, which gets no rating: 4
        // rounds give "7,7,7".
        for (int i = 2; i <= c.requested; ++i) {
            sevens += (sevens.empty() ? "7" : ",7");
        }
        EXPECT_EQ(JsonAt(result, "quality_progression"), sevens);
        EXPECT_EQ(JsonAt(result, "initial_answer"), std::string("Echo: ") + kQuery);

        const std::vector<iqstrat::Chat> chats = Chats();
        // One request for the initial answer and two, a refinement and a rating, for each later
        // round: 3 rounds send 5 requests, 1 round sends 1.
        ASSERT_EQ(chats.size(), static_cast<size_t>(2 * c.requested - 1));
        EXPECT_EQ(chats[0].system, "You are a precise writing assistant.");
        EXPECT_EQ(chats[0].user, kQuery);
        EXPECT_EQ(chats[0].maxTokens, "2200");
        // A one-round run has no second request, so going on would read past the end of the list.
        if (c.instruction == nullptr) {
            continue;
        }
        EXPECT_EQ(chats[1].system, "You are a rigorous editor.");
        EXPECT_EQ(chats[1].user, std::string(c.instruction) + "\r\nOriginal task:\r\n" + kQuery +
                                     "\r\n\r\nCurrent answer:\r\nEcho: " + kQuery +
                                     "\r\n\r\nReturn only the improved answer.");
        EXPECT_EQ(chats[1].temperature, "0.6");
        EXPECT_EQ(chats[2].system, "Rate answer quality 1-10. Return one number only.");
        // The rating request carries the refined answer as its whole user message; here that
        // answer is the echo of the refinement prompt.
        EXPECT_EQ(chats[2].user, "Echo: " + chats[1].user);
        EXPECT_EQ(chats[2].maxTokens, "256");
        // The echoed answer begins with "Echo: ", so a block at position 0 shows that the text
        // before the delimiters was dropped.
        EXPECT_EQ(JsonAt(result, "final_answer").find("[BEG]"), 0u);
    }
}

// Five rounds are allowed, but the run stops at the second because its refinement brings nothing
// new.
TEST_F(IterateTest, EarlyEnds) {
    // A refinement equal to the answer but for letter case and blanks converges; its round and rating count.
    QueueReply("[BEG] First draft about the rain [END]");
    QueueReply("  [beg] FIRST draft about the rain [END] ");
    QueueReply("Score: 9");
    std::string id;
    Launch(R"({"query":"Rain","max_iterations":5})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "stopping_reason"), "convergence");
    EXPECT_EQ(JsonAt(result, "iterations_performed"), "2");
    EXPECT_EQ(JsonAt(result, "quality_progression"), "9");
    // The refinement's letter case survives, so the converged text replaces the first answer even
    // though the two compare equal.
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "FIRST draft about the rain");
    // First answer, refinement and rating; a third round would have raised this to five.
    EXPECT_EQ(Chats().size(), 3u);
}

TEST_F(IterateTest, EmptyRefinementAndFailures) {
    QueueReply("[BEG] A first answer about rain [END]");
    // Far more blanks than the four requests one empty call costs, so no retry can fall through to
    // an echo.
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("   "), 40);
    std::string id;
    Launch(R"({"query":"Rain","max_iterations":3})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "stopping_reason"), "empty_iteration_result");
    // The round whose refinement came back empty is not counted, and with no rating made the
    // progression stays empty.
    EXPECT_EQ(JsonAt(result, "iterations_performed"), "1");
    EXPECT_EQ(JsonAt(result, "quality_progression"), "");
    // The one-line block from the model comes back with its delimiters on lines of their own.
    EXPECT_EQ(JsonAt(result, "final_answer"), "[BEG]\r\nA first answer about rain\r\n[END]");

    // Empty first answer, and a missing query.
    fake().Setup(lmsfix::kOneModel);
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer(""), 40);
    Launch(R"({"query":"Rain"})", id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Initial model call returned empty result.");
    // A missing query is refused in the handler's own reply, while an empty first answer shows up
    // later as the task's error.
    const std::string refused = Launch(R"({"max_iterations":3})", id);
    EXPECT_NE(refused.find("(Code: MISSING_PARAM): Required parameter 'query' is missing or empty."),
              std::string::npos);
}

TEST(IterateParts, ParseScore) {
    const std::pair<const char*, int32_t> cases[] = {{"8/10", 8}, {"Score: 9", 9}, {"7.5", 8},        {"6.5", 6},
                                                     {"0", 7},    {"11", 7},       {"none", 7},       {"", 7},
                                                     {"10", 10},  {"rated 1", 1},  {"99999999999", 7}};
    for (const auto& [reply, score] : cases) {
        EXPECT_EQ(IQ_IT_ParseScore(reply, 7), score) << reply;
    }
}
