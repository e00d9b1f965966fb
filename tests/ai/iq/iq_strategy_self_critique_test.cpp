/*
 * Drives the self-critique tool through its handler and its thread function against a fake chat
 * server, then checks the task result and the prompts that were sent. A run makes a first answer
 * unless the caller supplies one, then repeats a pair of calls, a critique followed by an
 * improvement. The tests work out positions in the request log from that order. They read the
 * status straight after Start, so they need the fixture to finish the task before Start returns.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_self_critique.h"

using iqfix::JsonAt;
using iqstrat::Body;

namespace {

using CritiqueTest = iqstrat::StrategyTest;

constexpr char kAllAreas[] = "Focus areas: facts, logic, style, completeness, and overall quality.";
// The match ignores case: "FACTS" selects this line, while the result still echoes the caller's
// spelling. An unknown focus such as "grammar" is echoed too but gets the line above.
constexpr char kFacts[] = "Focus areas: factual accuracy, correctness, verifiable claims.";

}  // namespace

TEST_F(CritiqueTest, RoundsFocusAndBounds) {
    struct Case {
        const char* args;
        size_t calls;
        const char* focusLine;
        const char* focusArea;
        const char* threshold;
    };
    // Two rounds are the default, giving 1 + 2 * 2 = 5 calls. An iterations value of 0 is raised
    // to 1 (3 calls) and "9" is cut to 5 (1 + 5 * 2 = 11 calls). The last case brings its own
    // answer, so its single round costs 2 calls. The threshold defaults to 8, and 15 is cut to 10.
    const Case cases[] = {
        {R"({"query":"Write a haiku"})", 5, kAllAreas, "all", "8"},
        {R"({"query":"Write a haiku","iterations":0,"focus":"FACTS","quality_threshold":15})", 3, kFacts, "FACTS",
         "10"},
        {R"({"query":"Write a haiku","iterations":"9","focus":"grammar","quality_threshold":3})", 11, kAllAreas,
         "grammar", "3"},
        {R"({"query":"Write a haiku","iterations":1,"candidate_answer":"An old silent pond"})", 2, kAllAreas, "all",
         "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        const std::string reply = Start("IQTools::SelfCritique", c.args, id);
        EXPECT_EQ(JsonAt(reply, "message"), "SelfCritique is running in background.");
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = Body(id);
        EXPECT_EQ(JsonAt(result, "focus_area"), c.focusArea);
        EXPECT_EQ(JsonAt(result, "quality_threshold"), c.threshold);
        // Taking off the odd first-answer call leaves two calls per round: 11 gives (11 - 1) / 2 =
        // 5, and 2 gives 1.
        EXPECT_EQ(JsonAt(result, "iterations_performed"), std::to_string((c.calls - (c.calls % 2)) / 2));
        EXPECT_EQ(JsonAt(result, "final_response"), JsonAt(result, "raw_response"));
        EXPECT_NE(iqstrat::Answer(JsonAt(result, "final_response")), "<not delimited>") << result;

        const std::vector<iqstrat::Chat> chats = Chats();
        // Stops the test before the indexes below can run past the end; the smallest case has
        // exactly the two entries they need.
        ASSERT_EQ(chats.size(), c.calls);
        const size_t firstCritique = c.calls % 2;  // an odd count has a first-answer call
        EXPECT_NE(chats[firstCritique].user.find(c.focusLine), std::string::npos);
        EXPECT_EQ(chats[firstCritique].temperature, "0.3");
        EXPECT_EQ(chats[firstCritique + 1].system,
                  "You are an expert editor improving a draft into the final user-facing answer.");
        if (firstCritique == 0) {
            EXPECT_NE(
                chats[0].user.find("=== THE RESPONSE YOU WROTE (that needs critiquing): ===\r\nAn old silent pond"),
                std::string::npos);
        } else {
            EXPECT_EQ(chats[0].user,
                      "Original user request:\r\nWrite a haiku\r\n\r\nReturn only the final user-facing answer.\r\n"
                      "\r\nReturn ONLY the final user-facing answer inside exactly one [BEG]...[END] block. Do not "
                      "include thinking process, analysis, critique, XML, or commentary outside that block.");
            EXPECT_EQ(chats[0].maxTokens, "1500");
        }
    }
}

TEST_F(CritiqueTest, OriginQueryAndKeptAnswer) {
    QueueReply("A first answer of some length");
    QueueReply("1. STRENGTHS: none");
    // An improvement with nothing in it (after the client's own retries) keeps the current answer.
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("   "), 10);
    std::string id;
    Start("IQTools::SelfCritique", R"({"query":"internal q","origin_query":"What is a pond?","iterations":1})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(iqstrat::Answer(JsonAt(Body(id), "final_response")), "A first answer of some length");
    const std::vector<iqstrat::Chat> chats = Chats();
    // The blank improvement is asked for again, so the total is not pinned. Three entries cover
    // the first answer, the critique and one improvement request.
    ASSERT_GE(chats.size(), 3u);
    EXPECT_EQ(chats[0].user.rfind("Original user request:\r\nWhat is a pond?\r\n", 0), 0u);
    EXPECT_NE(chats[1].user.find("=== ORIGINAL USER REQUEST ===\r\nWhat is a pond?\r\n"), std::string::npos);
    // The origin query replaces the query in the prompts, so the internal wording must not reach
    // the critic.
    EXPECT_EQ(chats[1].user.find("internal q"), std::string::npos);
}

TEST_F(CritiqueTest, ThreadFailuresAndRebuiltPayload) {
    // The first answer cannot be made: the body's LM_ERROR ends the task as FAILED.
    LMS_Init("http://127.0.0.1:9/v1");
    std::string id;
    Start("IQTools::SelfCritique", R"({"query":"q"})", id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "SelfCritique failed with status: FAILED");
    LMS_Init(fake().ApiBase());
    fake().TakeLog();

    // An empty payload: the thread rebuilds its arguments from the task fields and runs.
    std::string empty;
    int32_t slot = 0;
    // BeginTask fills in the task id and the slot. Calling the thread function directly then runs
    // it on the test's own thread, and it expects the slot's token, not the slot number.
    ASSERT_EQ(IQAsync_BeginTask("SelfCritique", "", empty, slot, 0), 1);
    IQAsync_SetTaskField(empty, "query", "Name a colour");
    IQAsync_SetTaskField(empty, "existing_answer", "Blue is a colour of the sky");
    IQAsync_SetTaskField(empty, "iterations", "1");
    EXPECT_EQ(IQ_Thread_SelfCritique(IQAsync_GetSlotToken(slot)), 1);
    EXPECT_EQ(IQAsync_GetTaskStatus(empty), kIQCompleted) << IQAsync_GetTaskResult(empty);
    // The stored answer saves the first-answer call, so one round leaves a critique and an
    // improvement.
    EXPECT_EQ(Chats().size(), 2u);

    // A payload without a query and no task fields: nothing to run.
    std::string bare;
    // The slot variable is overwritten here, so the token must be fetched after this call to reach
    // the new task.
    ASSERT_EQ(IQAsync_BeginTask("SelfCritique", "{}", bare, slot, 0), 1);
    EXPECT_EQ(IQ_Thread_SelfCritique(IQAsync_GetSlotToken(slot)), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(bare), "error"), "Missing task parameters.");
}
