/*
 * Checks the validation tool, which writes a first answer if none is given, has it reviewed, and
 * alternates corrections and reviews until one passes or the attempts run out. The helpers that
 * count attempts, extract issues and build prompts are tested directly. The other tests go through
 * the handler and compare the stored task, the result and the logged requests. Replies must be
 * queued in call order, since the fake server hands them out without knowing which step is asking.
 * The last test swaps the thread starter and has to put an inline one back before it launches
 * tasks that should finish.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_validate.h"

using iqfix::JsonAt;
using iqstrat::Body;
using iqstrat::Has;

namespace {

using ValidateTest = iqstrat::StrategyTest;

// Shared by the first-answer prompt and the cleanup prompt, which are both compared in full.
constexpr char kInstruction[] =
    "Return ONLY the final user-facing answer inside exactly one [BEG]...[END] block. Do not include thinking "
    "process, analysis, critique, XML, or commentary outside that block.";
// Ends the review prompt when delimiters are to be preserved. It also sets the VALID and ISSUES
// labels that the tool later looks for in the reply.
constexpr char kReviewTail[] =
    "\r\n\r\nRespond exactly:\r\nVALID: [YES or NO]\r\nISSUES: [List issues or 'None']\r\n\r\nImportant: Preserve "
    "exactly one [BEG]...[END] block in any corrected output. Do not output thinking process, analysis, or "
    "commentary outside that block.";

std::string Launch(const std::string& args, std::string& taskId) {
    return ValidateTest::CallHandler(&FM_IQ_Validate, "IQTools::Validate", args, taskId);
}

}  // namespace

TEST(IqValidate, AttemptCountsIssuesAndReviewPrompts) {
    // Empty text gives the default of 3, while text that is not a number counts as too low and
    // gives 1. Results are held to 1..5, and ties round to the even number: "2.5" gives 2 and
    // "3.5" gives 4.
    const std::pair<const char*, int32_t> counts[] = {{"", 3},    {"0", 1},   {"word", 1}, {"9", 5},
                                                      {"2.5", 2}, {"3.5", 4}, {"-2", 1},   {" 1 ", 1}};
    for (const auto& [text, n] : counts) {
        EXPECT_EQ(IQ_VAL_AttemptCount(text), n) << text;
    }

    // The label is found in either case, and the issues run over line breaks up to the first blank
    // line, so "Other notes" is left out. A review without the label yields empty text, which the
    // correction prompt handles by quoting the whole review.
    const std::pair<const char*, const char*> issues[] = {
        {"VALID: NO\r\nISSUES: wrong year\r\nmissing unit\r\n\r\nOther notes", "wrong year\r\nmissing unit"},
        {"valid: no\r\nissues: only lower case", "only lower case"},
        {"VALID: NO, the answer is off", ""},
    };
    for (const auto& [review, expected] : issues) {
        EXPECT_EQ(IQ_VAL_ExtractIssues(review), expected) << review;
    }

    EXPECT_EQ(IQ_VAL_BuildReviewPrompt("code", "int f();", "Write f", true),
              std::string("Review this code for correctness:\r\n```\r\nint f();\r\n```\r\n\r\nRequirements: Write "
                          "f\r\n\r\nCheck for: 1) Syntax errors, 2) Logic bugs, 3) Edge cases, 4) Performance issues") +
                  kReviewTail);
    // The type is compared exactly: "Code" gets the comprehensive review; "logic" does not quote the question.
    const std::pair<const char*, const char*> openings[] = {
        {"Code", "Review this answer comprehensively:"},
        {"complete", "Review this answer comprehensively:"},
        {"factual", "Review this answer for factual accuracy:"},
        {"logic", "Analyze this reasoning for logical consistency:"},
    };
    for (const auto& [type, opening] : openings) {
        const std::string prompt = IQ_VAL_BuildReviewPrompt(type, "ans", "the question", true);
        EXPECT_EQ(prompt.rfind(opening, 0), 0u) << type;
        // The two sides are compared as booleans: the question must be present for the other types
        // and absent for "logic".
        EXPECT_EQ(Has(prompt, "the question"), std::string(type) != "logic") << type;
    }
    // The third argument, the issues, is empty here, so the fourth, the full review, takes its
    // place under "Issues to fix".
    EXPECT_EQ(IQ_VAL_BuildFixPrompt("req", "old", "", "VALID: NO", true),
              "Original user request:\r\nreq\r\n\r\nCurrent answer that needs correction:\r\nold\r\n\r\nIssues to "
              "fix:\r\nVALID: NO\r\n\r\nReturn only the corrected final answer for the original user request.\r\nKeep "
              "exactly one [BEG]...[END] block and place only the final user-facing answer inside it. Do not include "
              "thinking process, analysis, or critique outside the delimiter block.");
}

// Covers one full loop: first answer, failed review, correction, passed review. Attempts count
// reviews, so these four calls report 2 attempts.
TEST_F(ValidateTest, GeneratesReviewsFixesAndPasses) {
    QueueReply("Paris is the capital of Germany.");
    QueueReply("VALID: NO\r\nISSUES: Paris is in France\r\n\r\nSummary: wrong country");
    QueueReply("Paris is the capital of France.");
    // The verdict stands in the middle of the text and in lower case, and it must still count as a
    // pass.
    QueueReply("Looks right. valid: yes\r\nISSUES: none");
    std::string id;
    const std::string reply = Launch(R"({"query":"Capital of France?","validation_type":"factual"})", id);
    EXPECT_EQ(JsonAt(reply, "status"), "processing");
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "1-3 minutes");
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = Body(id);
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "Paris is the capital of France.");
    EXPECT_EQ(JsonAt(result, "validation_passed"), "1");
    EXPECT_EQ(JsonAt(result, "attempts_required"), "2");
    EXPECT_EQ(JsonAt(result, "validation_type"), "factual");
    // The issues from the first review are not carried over once a later review passes.
    EXPECT_EQ(JsonAt(result, "issues_found"), "[]");
    EXPECT_EQ(JsonAt(result, "all_versions"), "[]");

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 4u);
    EXPECT_EQ(chats[0].system, "You write only the final user-facing answer.");
    EXPECT_EQ(chats[0].user, std::string("Original user request:\r\nCapital of France?\r\n\r\nWrite the final "
                                         "user-facing answer only.\r\n\r\n") +
                                 kInstruction +
                                 "\r\n\r\nDo not output validation labels, critique, XML, or thinking process.");
    EXPECT_EQ(chats[0].maxTokens, "1000");
    EXPECT_EQ(chats[1].system, "You are a critical validator.");
    // The expected text comes from the same builder the tool uses, so this checks the arguments
    // passed to it; the wording itself is pinned in the helper test.
    EXPECT_EQ(chats[1].user,
              IQ_VAL_BuildReviewPrompt("factual", "Paris is the capital of Germany.", "Capital of France?", true));
    EXPECT_EQ(chats[1].temperature, "0.3");
    EXPECT_EQ(chats[1].maxTokens, "800");
    EXPECT_EQ(chats[2].system, "You are an expert editor who returns only the final corrected answer.");
    // The "Summary" paragraph of the review must not get into the correction prompt, because
    // extraction ends at the blank line.
    EXPECT_TRUE(Has(chats[2].user, "Issues to fix:\r\nParis is in France\r\n\r\nReturn only")) << chats[2].user;
    EXPECT_TRUE(Has(chats[3].user, "Paris is the capital of France."));
}

// Each case supplies an answer under one of three accepted keys, so the first request is already a
// review. With n failing attempts there are n reviews and n - 1 corrections: 1 gives 1 call and 3
// gives 5. No correction follows the last review, since nothing would check it.
TEST_F(ValidateTest, AttemptLimitsExistingAnswersAndCleanup) {
    struct Case {
        const char* args;
        // Holds exactly as many replies as the case has calls. A surplus one would stay queued and
        // be served to the next case.
        std::vector<const char*> replies;
        size_t calls;
        const char* passed;
        const char* attempts;
        const char* answer;
    };
    const Case cases[] = {
        // One attempt: one review, no correction.
        {R"({"query":"q1","existing_answer":"A draft answer text","max_attempts":1})",
         {"VALID: NO\r\nISSUES: vague"},
         1,
         "0",
         "1",
         "A draft answer text"},
        // Three attempts that never pass: three reviews and two corrections; the last correction stays.
        {R"({"query":"q2","candidate_answer":"First draft of it"})",
         {"VALID: NO", "Second draft of it", "VALID: NO", "Third draft of it", "VALID: NO"},
         5,
         "0",
         "3",
         "Third draft of it"},
        // An answer that is already right passes on the first review; "preserve_delimiters" false changes nothing.
        {R"({"query":"q3","answer":"Water boils at 100 C at sea level","preserve_delimiters":false})",
         {"VALID: YES\r\nISSUES: None"},
         1,
         "1",
         "1",
         "Water boils at 100 C at sea level"},
        // A final candidate that is review text is rewritten once before it is wrapped.
        {R"({"query":"q4","existing_answer":"VALID: yes, the sky is blue","max_attempts":1})",
         {"VALID: NO\r\nISSUES: it is a label", "The sky is blue on a clear day."},
         2,
         "0",
         "1",
         "The sky is blue on a clear day."},
    };
    // The result reports the type as "all" because no case names one, and that type uses the
    // comprehensive review prompt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        for (const char* r : c.replies) {
            QueueReply(r);
        }
        std::string id;
        Launch(c.args, id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = Body(id);
        // In the last case the cleanup does not change the verdict: its rewritten answer is not
        // reviewed again, so the result stays at not passed after 1 attempt.
        EXPECT_EQ(JsonAt(result, "validation_passed"), c.passed);
        EXPECT_EQ(JsonAt(result, "attempts_required"), c.attempts);
        EXPECT_EQ(JsonAt(result, "validation_type"), "all");
        EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), c.answer);
        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_EQ(chats.size(), c.calls);
        // Without an origin query the prompts quote the query as the request; the delimiter note is always there.
        EXPECT_EQ(chats[0].user.rfind("Review this answer comprehensively:", 0), 0u);
        EXPECT_TRUE(Has(chats[0].user, "Original question: " + JsonAt(c.args, "query") + "\r\n"));
        EXPECT_TRUE(Has(chats[0].user, "Preserve exactly one [BEG]...[END] block"));
        // Five calls identify the three-attempt case, whose reviews carry no ISSUES label. Another
        // case with five calls would run into this check as well.
        if (c.calls == 5) {
            EXPECT_TRUE(Has(chats[1].user, "Issues to fix:\r\nVALID: NO\r\n")) << "no issues: the whole review";
        }
    }
}

// The draft opens with "Issues:", so it looks like review text and gets the cleanup call after its
// single failed review. Both prompts must quote the origin query as the user's request.
TEST_F(ValidateTest, OriginQueryAndCleanupPrompt) {
    QueueReply("VALID: NO\r\nISSUES: too short");
    QueueReply("Final: Rome was founded in 753 BC.");
    std::string id;
    Launch(
        R"({"query":"internal","origin_query":"When was Rome founded?","existing_answer":"Issues: none, Rome 753 BC",)"
        R"("max_attempts":"1"})",
        id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_TRUE(Has(chats[0].user, "Original question: When was Rome founded?"));
    EXPECT_FALSE(Has(chats[0].user, "internal"));
    EXPECT_EQ(chats[1].system, "You rewrite drafts into the final user-facing answer only.");
    // The draft is quoted unchanged, label included; removing the label is left to the model.
    EXPECT_EQ(chats[1].user, std::string("Original user request:\r\nWhen was Rome founded?\r\n\r\nConvert the "
                                         "following draft into the final user-facing answer only:\r\nIssues: none, "
                                         "Rome 753 BC\r\n\r\nDo not output validation labels, critique, or thinking "
                                         "process.\r\n\r\n") +
                                 kInstruction);
    EXPECT_EQ(chats[1].maxTokens, "900");
}

TEST_F(ValidateTest, HandlerPayloadAndFailures) {
    // A starter that leaves the task queued, so that what the handler stored can be read.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    std::string id;
    Launch(R"({"topic":"t","candidate_answer":"c","validation_type":" code ","max_attempts":7,)"
           R"("preserve_delimiters":true,"model_a":"qwen"})",
           id);
    // The topic becomes the query, the type is trimmed, and the flag is stored as "1". The
    // candidate answer and the model are each stored under two keys. The attempt count of 7 is
    // stored as given, because the handler does not apply the limit of 5 that the counting helper
    // enforces.
    EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(IQAsync_FindSlot(id))),
              lmsfix::Canon(R"({"query":"t","existing_answer":"c","candidate_answer":"c","validation_type":"code",)"
                            R"("max_attempts":"7","preserve_delimiters":"1","model":"qwen","model_a":"qwen"})"));
    // The same values are also kept as task fields, which the thread falls back on when its
    // payload is empty.
    EXPECT_EQ(IQAsync_GetTaskField(id, "existing_answer"), "c");
    EXPECT_EQ(IQAsync_GetTaskField(id, "preserve_delimiters"), "1");
    EXPECT_EQ(IQAsync_GetTaskField(id, "model"), "qwen");
    EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting Validate...");

    // Calls the handler without Launch to read its plain error text. The request handle still
    // belongs to the test afterwards and is freed below.
    const int32_t blank = Request("IQTools::Validate", R"({"query":"  ","answer":"x"})");
    EXPECT_EQ(iqfix::TakeText(FM_IQ_Validate(blank)),
              "Error executing tool 'IQTools::Validate' (Code: MISSING_PARAM): Required parameter 'query' is missing "
              "or empty.");
    W_JSON_FreeHandle(blank);
    // Drops the task that was queued but never run.
    IQAsync_ReleaseAll();
    // From here on the thread function runs inside the launch call, so the task has ended when
    // Launch returns and its result can be read without waiting.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
        thread(token);
        return true;
    });

    // No first answer can be made: the body's GENERATION_FAILED fails the task.
    LMS_Init("http://127.0.0.1:9/v1");
    std::string failed;
    Launch(R"({"query":"q"})", failed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(failed), "error"), "Validate failed with status: FAILED");
    // Points the client back at the fake server and clears its log, so that the final count covers
    // the rebuilt run alone.
    LMS_Init(fake().ApiBase());
    fake().TakeLog();

    // An empty payload: the thread rebuilds its arguments from the task fields and runs.
    std::string rebuilt;
    int32_t slot = 0;
    ASSERT_EQ(IQAsync_BeginTask("Validate", "", rebuilt, slot, 0), 1);
    // The stored answer makes a first-answer call unnecessary and the limit of one attempt rules
    // out a correction, so a single review reply is enough.
    IQAsync_SetTaskField(rebuilt, "query", "Name a colour");
    IQAsync_SetTaskField(rebuilt, "existing_answer", "Blue is a colour of the sky");
    IQAsync_SetTaskField(rebuilt, "max_attempts", "1");
    // Has to be queued before the thread function is called, because that call makes its request
    // and finishes before returning.
    QueueReply("VALID: YES");
    EXPECT_EQ(IQ_Thread_Validate(IQAsync_GetSlotToken(slot)), 1);
    ASSERT_EQ(IQAsync_GetTaskStatus(rebuilt), kIQCompleted) << IQAsync_GetTaskResult(rebuilt);
    EXPECT_EQ(iqstrat::Answer(JsonAt(Body(rebuilt), "final_answer")), "Blue is a colour of the sky");
    EXPECT_EQ(Chats().size(), 1u);
}
