/*
 * Checks the Socratic tool, which makes one call for the questioning content and a second one that
 * summarizes it into the final answer. Most expectations go through the handler, which cleans up
 * the arguments and starts the task; the payload checks call the thread function directly to see
 * its own defaults. Replies are queued in the order the calls are made, so a change in that order
 * would hand a reply to the wrong step. The request log is then compared with the exact prompts.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_socratic.h"

using iqfix::JsonAt;
using iqstrat::Answer;

namespace {

class SocraticTest : public iqstrat::StrategyTest {
  protected:
    static std::string Launch(const std::string& args, std::string& id) {
        return CallHandler(&FM_IQ_Socratic, "IQTools::Socratic", args, id);
    }
};

// Already delimited, so the tool can use it as the final answer without a formatter call; that is
// why the mode cases expect exactly two requests.
constexpr char kSummary[] = "[BEG]\r\nKey insight: light is both wave and particle\r\n[END]";

}  // namespace

TEST_F(SocraticTest, ModesPickTheirPromptAndTheSummaryIsTheAnswer) {
    struct Case {
        const char* args;
        const char* mode;
        const char* depth;
        const char* questions;
        const char* prompt;
    };
    // The mode is trimmed and lower-cased, and the depth is lower-cased. An unknown mode such as
    // "Quiz" is kept as "quiz" in the result but gets the guide prompt, and an unknown depth
    // passes through to the prompt. The question count defaults to 7 and is held to 3..15: 20
    // becomes 15 and "1" becomes 3. The 4.5 case ends as 4, which alone does not tell rounding a
    // tie to even from cutting off the fraction.
    const Case cases[] = {
        {R"({"query":"What is light?"})", "guide_user", "medium", "7",
         "Generate a Socratic questioning guide for a learner.\r\nTopic: What is light?\r\nDepth: medium\r\nCreate 7 "
         "strategic questions.\r\nFor each question, include why it matters."},
        {R"({"query":"What is light?","socratic_mode":" DIALOGUE ","exploration_depth":"Deep","max_questions":20})",
         "dialogue", "deep", "15",
         "Create a Socratic dialogue between Teacher and Student.\r\nTopic: What is light?\r\nDepth: deep\r\nUse about "
         "15 questions.\r\nFormat lines with T: and S:."},
        {R"({"query":"What is light?","socratic_mode":"Self_Explore","exploration_depth":"abyssal","max_questions":"1"})",
         "self_explore", "abyssal", "3",
         "Use Socratic self-dialogue to explore this topic deeply.\r\nTopic: What is light?\r\nDepth: "
         "abyssal\r\nTarget "
         "question count: 3\r\nFormat as: Question -> Reflection -> Revised view."},
        {R"({"query":"What is light?","socratic_mode":"Quiz","max_questions":4.5})", "quiz", "medium", "4",
         "Generate a Socratic questioning guide for a learner.\r\nTopic: What is light?\r\nDepth: medium\r\nCreate 4 "
         "strategic questions.\r\nFor each question, include why it matters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        QueueReply("Q1: What do you see?");
        QueueReply(kSummary);
        std::string id;
        // Launch returns the handler's immediate reply; the finished result is read from the task
        // afterwards.
        EXPECT_EQ(JsonAt(Launch(c.args, id), "estimated_time"), "1-3 minutes");
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = IQAsync_GetTaskResult(id);
        EXPECT_EQ(JsonAt(result, "tool"), "IQTools::Socratic");
        EXPECT_EQ(JsonAt(result, "socratic_mode"), c.mode);
        EXPECT_EQ(JsonAt(result, "exploration_depth"), c.depth);
        EXPECT_EQ(JsonAt(result, "max_questions"), c.questions);
        EXPECT_EQ(JsonAt(result, "socratic_content"), "Q1: What do you see?");
        // The synthesis keeps the summary as it came, delimiters included, while Answer strips
        // them from the final answer.
        EXPECT_EQ(JsonAt(result, "synthesis"), kSummary);
        EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "Key insight: light is both wave and particle");

        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_EQ(chats.size(), 2u);
        EXPECT_EQ(chats[0].system, "You are a Socratic teacher.");
        EXPECT_EQ(chats[0].user, c.prompt);
        EXPECT_EQ(chats[0].temperature, "0.7");
        EXPECT_EQ(chats[0].maxTokens, "2400");
        EXPECT_EQ(chats[1].system, "You summarize learning outcomes.");
        EXPECT_EQ(chats[1].user,
                  "Topic: What is light?\r\nSocratic content:\r\nQ1: What do you see?\r\nProvide: key insight, "
                  "assumptions challenged, and next questions.");
        EXPECT_EQ(chats[1].temperature, "0.4");
        EXPECT_EQ(chats[1].maxTokens, "900");
    }
}

TEST_F(SocraticTest, EmptyRepliesAndPayloads) {
    // An empty summary still completes: the formatter call delimits the placeholder.
    QueueReply("Q1: Why?");
    // Stands for a whole empty call, including the client's repeated requests, so the next queued
    // reply goes to the formatter.
    QueueEmpty();
    QueueReply("[BEG]\r\nNo synthesis generated.\r\n[END]");
    std::string id;
    // The topic key is accepted in place of query.
    Launch(R"({"topic":"Why is the sky blue?"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "synthesis"), "No synthesis generated.");
    EXPECT_EQ(Answer(JsonAt(IQAsync_GetTaskResult(id), "final_answer")), "No synthesis generated.");
    // The last request is the formatter call, which quotes the placeholder as the draft. Reading
    // the log here also matters for the next count, which must not include these requests.
    EXPECT_NE(Chats().back().user.find("Current draft answer:\r\nNo synthesis generated.\r\n"), std::string::npos);

    // An empty content reply fails the task before the summary.
    QueueEmpty();
    Launch(R"({"query":"q"})", id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Socratic generation returned empty result.");
    // The total equals the requests of one empty call, which shows that no summary was asked for.
    EXPECT_EQ(Chats().size(), static_cast<size_t>(kEmptyRequests));

    // A payload below the bound asks for the thread default of 7 questions; a payload without a query fails.
    QueueReply("Q1");
    QueueReply(kSummary);
    // Begin skips the handler, so the thread's own bounds apply. The handler raises a low count to
    // 3, but the thread replaces "2" with the default of 7. It also lower-cases the mode itself.
    std::string low = Begin("Socratic", R"({"query":"Why?","max_questions":"2","socratic_mode":"DIALOGUE"})");
    EXPECT_EQ(IQ_Thread_Socratic(IQAsync_GetSlotToken(slot_)), 1);
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_NE(chats[0].user.find("Use about 7 questions."), std::string::npos);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(low), "socratic_mode"), "dialogue");
    const std::string bare = Begin("Socratic", "{}");
    EXPECT_EQ(IQ_Thread_Socratic(IQAsync_GetSlotToken(slot_)), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(bare), "error"), "Query is empty.");

    // The handler refuses a call without a query.
    IQAsync_ReleaseAll();
    EXPECT_NE(Launch(R"({"socratic_mode":"dialogue"})", id).find("(Code: MISSING_PARAM)"), std::string::npos);
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}
