/*
 * Drives the metacognitive tool through its initial reasoning call and its levels, each of which
 * audits the current reasoning and then rewrites it from the issues found. Replies are queued in
 * that call order before the handler runs, since the fixture runs the task thread inside the
 * handler call. The tests follow how the text moves from one prompt to the next, and what stands
 * in when an audit or a rewrite comes back empty. The last test holds tasks in the queue to read
 * the stored payload, then calls the thread function by hand to check its own bounds.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_meta_reason.h"

using iqfix::JsonAt;
using iqstrat::Answer;

namespace {

class MetaReasonTest : public iqstrat::StrategyTest {
  protected:
    static std::string Launch(const std::string& args, std::string& id) {
        return CallHandler(&FM_IQ_MetaReason, "IQTools::MetaReason", args, id);
    }
};

// Expected in the result when the request names no focus areas. The payload stores an empty text
// in that case, so the list is filled in after the handler has finished.
constexpr char kDefaultFocus[] = "confirmation,anchoring,availability,framing,overconfidence,missing perspectives";

}  // namespace

// Two levels run by default. The first rewrites R0 into R1, and the second must work on R1
// although its audit answers nothing.
TEST_F(MetaReasonTest, LevelsAuditAndCorrectTheCurrentReasoning) {
    QueueReply("R0: initial reasoning");
    QueueReply("I1: anchoring on the first number");
    QueueReply("R1: corrected reasoning");
    QueueEmpty();  // level 2 audit
    // Served after the four blank replies of the level 2 audit, so it reaches the second rewrite.
    // It is already delimited, and no formatter call follows.
    QueueReply("[BEG]\r\nR2: the final answer, corrected twice\r\n[END]");
    std::string id;
    const std::string reply = Launch(R"({"question":"Is 0.999... equal to 1?"})", id);
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "1-4 minutes");
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::MetaReason");
    EXPECT_EQ(JsonAt(result, "meta_depth"), "2");
    EXPECT_EQ(JsonAt(result, "focus_areas"), kDefaultFocus);
    EXPECT_EQ(JsonAt(result, "initial_reasoning"), "R0: initial reasoning");
    // An empty audit does not end its level; a fixed sentence takes the place of the issue list.
    EXPECT_EQ(JsonAt(result, "meta_analysis"),
              "Meta level 1:\r\nI1: anchoring on the first number\r\n\r\nMeta level 2:\r\nNo concrete issues reported "
              "at this level.");
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "R2: the final answer, corrected twice");

    const std::vector<iqstrat::Chat> chats = Chats();
    // Initial call, audit, rewrite, four attempts at the empty audit and the last rewrite: 8
    // requests.
    ASSERT_EQ(chats.size(), 4u + kEmptyRequests);
    EXPECT_EQ(chats[0].system, "You are a careful reasoner.");
    EXPECT_EQ(chats[0].user,
              "Answer the query with explicit reasoning steps and assumptions.\r\nQuery: Is 0.999... equal to 1?");
    EXPECT_EQ(chats[0].temperature, "0.6");
    EXPECT_EQ(chats[0].maxTokens, "2200");
    EXPECT_EQ(chats[1].system, "You audit reasoning for bias and blind spots.");
    EXPECT_EQ(chats[1].user, std::string("Analyze this reasoning for issues in: ") + kDefaultFocus +
                                 ".\r\nQuery: Is 0.999... equal to 1?\r\nReasoning:\r\nR0: initial reasoning\r\n"
                                 "Return issue list with severity and corrections.");
    EXPECT_EQ(chats[1].temperature, "0.3");
    EXPECT_EQ(chats[1].maxTokens, "1800");
    EXPECT_EQ(chats[2].system, "You improve reasoning with explicit bias mitigation.");
    EXPECT_EQ(
        chats[2].user,
        "Original query: Is 0.999... equal to 1?\r\n\r\nCurrent reasoning:\r\nR0: initial reasoning\r\n\r\n"
        "Issues identified:\r\nI1: anchoring on the first number\r\n\r\nRewrite the reasoning and final answer to "
        "address the issues.");
    EXPECT_EQ(chats[2].maxTokens, "2400");
    // Index 3 is the first attempt of the level 2 audit, and it must carry the rewritten
    // reasoning, not R0.
    EXPECT_NE(chats[3].user.find("Reasoning:\r\nR1: corrected reasoning\r\n"), std::string::npos);
    EXPECT_NE(chats.back().user.find("Issues identified:\r\nNo concrete issues reported at this level.\r\n"),
              std::string::npos);
}

// When the rewrite answers nothing, the reasoning before it stays current and becomes the final
// answer.
TEST_F(MetaReasonTest, EmptyCorrectionsKeepTheInitialReasoning) {
    // Delimited from the start, so the kept reasoning can serve as the answer without one more
    // call to format it.
    QueueReply("[BEG]\r\nThe initial reasoning and its answer\r\n[END]");
    QueueReply("I1");
    QueueEmpty();
    std::string id;
    Launch(R"({"query":"q","meta_depth":0,"focus_areas":" anchoring, framing "})", id);  // 0 runs one level
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "meta_depth"), "1");
    // The blanks around the list are trimmed, while the one after the comma stays.
    EXPECT_EQ(JsonAt(result, "focus_areas"), "anchoring, framing");
    EXPECT_EQ(JsonAt(result, "meta_analysis"), "Meta level 1:\r\nI1");
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "The initial reasoning and its answer");
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u + kEmptyRequests);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(chats[1].user.rfind("Analyze this reasoning for issues in: anchoring, framing.\r\n", 0), 0u);
}

TEST_F(MetaReasonTest, HandlerAndThreadBounds) {
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });  // leaves the task queued
    struct Case {
        const char* args;
        const char* payload;
    };
    // The handler holds the depth to 1 through 3: 7 becomes 3, "0" becomes 1, and a missing depth
    // becomes 2. It stores the depth as text, and passes the model on when the request names one.
    const Case cases[] = {
        {R"({"query":"t","meta_depth":7,"model":"m"})",
         R"({"query":"t","meta_depth":"3","focus_areas":"","model":"m"})"},
        {R"({"query":"t","meta_depth":"0"})", R"({"query":"t","meta_depth":"1","focus_areas":""})"},
        {R"({"query":"t","focus_areas":"framing"})", R"({"query":"t","meta_depth":"2","focus_areas":"framing"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        Launch(c.args, id);
        EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(IQAsync_FindSlot(id))), lmsfix::Canon(c.payload));
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting metacognitive analysis...");
    }
    // Frees the slots of the tasks left queued above; otherwise the check of slot 1 below could
    // not show that the refused call took none.
    IQAsync_ReleaseAll();
    std::string none;
    EXPECT_NE(Launch(R"({"meta_depth":2})", none).find("(Code: MISSING_PARAM)"), std::string::npos);
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);

    // The thread bounds the payload again: below 1 runs two levels (echoed replies: the formatter cannot rescue
    // the answer, so the task fails after the four calls and the formatter call).
    const std::string id = Begin("MetaReason", R"({"query":"Why?","meta_depth":"0"})");
    // The exit code is 1 although the task ends as failed, so the status has to be checked
    // separately.
    EXPECT_EQ(IQ_Thread_MetaReason(IQAsync_GetSlotToken(slot_)), 1);
    // The initial call, an audit and a rewrite for each of two levels, and the formatter call: 6
    // requests.
    EXPECT_EQ(Chats().size(), 1u + 2 * 2 + 1);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);

    const std::string empty = Begin("MetaReason", R"({"query":"Why?"})");
    // Begin only creates the task, so replies queued here still arrive before the thread's first
    // call.
    QueueEmpty();
    // With no initial reasoning there is nothing to audit: the thread returns 0 and leaves its
    // reason in the task result.
    EXPECT_EQ(IQ_Thread_MetaReason(IQAsync_GetSlotToken(slot_)), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(empty), "error"), "Initial reasoning call returned empty result.");
}
