/*
 * Checks the tree-of-thought tool, which writes several branches, has each non-empty one scored by
 * its own call, and then asks for a synthesis based on the best branch. The handler and the thread
 * each bound the arguments, and they treat low values differently, so both entries are tested.
 * Queued replies must alternate branch and score and end with the synthesis, because the positions
 * in the request log follow that order. Further tests cover score parsing, failures at each stage
 * and a stop raised during a call.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_tree_of_thought.h"

using iqfix::JsonAt;

namespace {

class TotTest : public iqstrat::StrategyTest {
  protected:
    static std::string Run(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_TreeOfThought, "IQTools::TreeOfThought", args, taskId);
    }
    // Hands a raw payload to the thread function, so the handler's trimming and bounds do not
    // apply. The returned number is the thread's own result, which is separate from the task
    // status.
    static int32_t RunPayload(const std::string& payload, std::string& taskId) {
        return StrategyTest::RunPayload(&IQ_Thread_TreeOfThought, "TreeOfThought", payload, taskId);
    }
};

}  // namespace

// The first number in the reply is used, a leading minus is ignored, and the value is rounded with
// ties going to the even number: 8.5 gives 8 and 9.5 gives 10. The range check comes after
// rounding, so 10.49 is accepted as 10, while 0.5 becomes 0 and yields the fallback of 6. Both "e"
// and "d" start an exponent ("0.7d1" is 7), a bare "7e" is still 7, and the overflowing "1e400"
// yields the fallback.
TEST(IqTot, BranchScoreParsing) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Score: 8/10", 8}, {"8.5", 8},    {"9.5", 10},  {"0", 6},         {"11", 6},    {"no digits", 6},
        {"-3", 3},          {"10E-1", 1},  {"0.7d1", 7}, {"7e", 7},        {"1e400", 6}, {"", 6},
        {"score 4.", 4},    {"10.49", 10}, {"0.5", 6},   {"1.5 of 10", 2},
    };
    for (const auto& [reply, score] : cases) {
        EXPECT_EQ(IQ_ParseBranchScore(reply, 6), score) << reply;
    }
}

// Two branches cost five requests: branch and score at 0 and 1, branch and score at 2 and 3, and
// the synthesis at 4. A tie at 7 must select branch 1, so a later branch has to score strictly
// higher to win.
TEST_F(TotTest, BranchesScoredAndSynthesized) {
    QueueReply("Path one: walk");
    QueueReply("7");
    QueueReply("Path two: ride");
    QueueReply("Score: 7/10");  // a tie keeps the earlier branch
    QueueReply("[BEG]\r\nTake the train through the valley\r\n[END]");
    std::string id;
    const std::string reply =
        Run(R"({"query":"Plan a trip","max_branches":2,"max_depth":"3","beam_width":3,"model_a":"qwen"})", id);
    // The reply still says processing although the task has ended by the time the status is read
    // below, because the handler's text does not depend on how the task is run.
    EXPECT_EQ(JsonAt(reply, "status"), "processing");
    EXPECT_EQ(JsonAt(reply, "message"), "TreeOfThought is running in background.");
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "2-6 minutes");
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::TreeOfThought");
    EXPECT_EQ(JsonAt(result, "task_id"), id);
    EXPECT_EQ(JsonAt(result, "query"), "Plan a trip");
    EXPECT_EQ(JsonAt(result, "max_branches"), "2");
    EXPECT_EQ(JsonAt(result, "max_depth"), "3");
    EXPECT_EQ(JsonAt(result, "beam_width"), "3");
    EXPECT_EQ(JsonAt(result, "selected_branch"), "1");
    EXPECT_EQ(JsonAt(result, "selected_branch_score"), "7");
    // Used twice: the result must report this text, and the synthesis prompt must quote the same
    // text.
    const std::string summary =
        "Branch 1 (score 7/10):\r\nPath one: walk\r\n\r\nBranch 2 (score 7/10):\r\nPath two: ride";
    EXPECT_EQ(JsonAt(result, "branch_summary"), summary);
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "Take the train through the valley");
    EXPECT_EQ(JsonAt(result, "delimiter_required"), "1");

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 5u);
    EXPECT_EQ(chats[2].system, "You are a strategic planner.");
    EXPECT_EQ(chats[2].user,
              "Problem: Plan a trip\r\n\r\nDevelop branch 2 of 2 as a 3-step reasoning path. Keep steps concrete.");
    EXPECT_EQ(chats[2].temperature, "0.7");
    EXPECT_EQ(chats[2].maxTokens, "1800");
    EXPECT_EQ(chats[1].system, "Return only one integer score from 1 to 10.");
    EXPECT_EQ(
        chats[1].user,
        "Rate this branch for viability and quality (1-10).\r\nProblem: Plan a trip\r\nBranch:\r\nPath one: walk");
    EXPECT_EQ(chats[1].temperature, "0.1");
    EXPECT_EQ(chats[1].maxTokens, "256");
    EXPECT_EQ(chats[4].system, "You are an expert reasoner.");
    EXPECT_EQ(chats[4].user,
              "Solve this problem using the strongest branch from the explored tree.\r\n"
              "Problem: Plan a trip\r\n\r\nExplored branches:\r\n" +
                  summary + "\r\n\r\nUse a beam-width mindset of 3 and deliver the best final solution.");
    EXPECT_EQ(chats[4].temperature, "0.6");
    EXPECT_EQ(chats[4].maxTokens, "2500");
}

// The surviving branch keeps its original number 2 instead of being renumbered.
TEST_F(TotTest, EmptyBranchIsNeitherScoredNorListed) {
    QueueEmpty();
    QueueReply("Second path");
    QueueReply("5");
    QueueReply("[BEG]\r\nThe second path is the way\r\n[END]");
    std::string id;
    Run(R"({"query":"q","max_branches":2})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "selected_branch"), "2");
    EXPECT_EQ(JsonAt(result, "selected_branch_score"), "5");
    EXPECT_EQ(JsonAt(result, "branch_summary"), "Branch 2 (score 5/10):\r\nSecond path");
    // The empty branch takes four requests with the client's retries; the second branch, its score
    // and the synthesis add three.
    EXPECT_EQ(Chats().size(), 7u);
}

TEST_F(TotTest, HandlerBoundsArguments) {
    // Without a running thread the stored payload and the first progress text stay as the handler
    // left them.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });  // leaves the task queued
    struct Case {
        const char* args;
        const char* payload;
    };
    // A missing, empty or null value takes the default of 3 branches, depth 4 and beam width 2.
    // Other values are held to the bounds instead: 9 branches become 5, "1" becomes 2, and the
    // unreadable depth "many" ends at the minimum of 2, just like 0. Beam width stops at 3, so
    // both 1000000000 and "3.5" give 3, while "2.5" gives 2. The secondary model is stored under
    // two keys.
    const Case cases[] = {
        {R"({"query":"q"})", R"({"query":"q","max_branches":"3","max_depth":"4","beam_width":"2"})"},
        {R"({"topic":" q ","max_branches":9,"max_depth":0,"beam_width":"2.5"})",
         R"({"query":"q","max_branches":"5","max_depth":"2","beam_width":"2"})"},
        {R"({"query":"q","max_branches":"1","max_depth":"many","beam_width":1000000000,"model2":"b"})",
         R"({"query":"q","max_branches":"2","max_depth":"2","beam_width":"3","model_secondary":"b","model2":"b"})"},
        {R"({"query":"q","max_branches":"","max_depth":null,"beam_width":"3.5"})",
         R"({"query":"q","max_branches":"3","max_depth":"4","beam_width":"3"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        Run(c.args, id);
        const int32_t slot = IQAsync_FindSlot(id);
        // Slot numbers in use are positive, so this catches a task that was not found before its
        // payload is read.
        ASSERT_GT(slot, 0);
        EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(slot)), lmsfix::Canon(c.payload));
        EXPECT_EQ(IQAsync_GetTaskField(id, "query"), "q");
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting tree exploration...");
    }

    // The queued tasks never ran and still hold their slots. They must go before the slot 1 check
    // can show that a refused call takes none.
    IQAsync_ReleaseAll();
    std::string none;
    // The query is trimmed before the test for emptiness, so spaces count as missing.
    EXPECT_EQ(Run(R"({"query":"   ","max_branches":3})", none),
              "Error executing tool 'IQTools::TreeOfThought' (Code: MISSING_PARAM): Required parameter 'query' is "
              "missing or empty.");
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(TotTest, ThreadReboundsPayloadAndNeedsDelimitedAnswer) {
    // Out-of-range payload values fall back to the defaults (below) or the upper bound (above). The fake echoes
    // every prompt, so no reply holds a delimited answer and the completion's one formatter call fails the task.
    std::string id;
    // The thread returns 1 here although the task ends as failed, so a caller must look at the
    // status and not at this value. Branches "1" and beam width "0" take the defaults of 3 and 2,
    // whereas the handler would raise "1" to 2; depth "9" is cut to 8.
    EXPECT_EQ(RunPayload(R"({"query":"Why?","max_branches":"1","max_depth":"9","beam_width":"0"})", id), 1);
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 8u);  // three branches, three scores, the synthesis and the formatter call
    EXPECT_NE(chats[0].user.find("Develop branch 1 of 3 as a 8-step reasoning path."), std::string::npos);
    EXPECT_NE(chats[6].user.find("Use a beam-width mindset of 2 "), std::string::npos);
    // The echoed rating starts with the "1" of "(1-10)".
    EXPECT_NE(chats[6].user.find("Branch 3 (score 1/10):"), std::string::npos);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"),
              "IQTools final answer did not include required [BEG]...[END] delimiters after retry.");
}

TEST_F(TotTest, ThreadFailures) {
    struct Case {
        const char* payload;
        int emptyReplies;
        size_t calls;
        const char* error;
    };
    // An empty payload is a parse error here; this thread does not rebuild its arguments from task
    // fields. In the last case both branches come back empty, at four requests each, which gives
    // the 8 calls.
    const Case cases[] = {
        {"", 0, 0, "Failed to parse task parameters."},
        {"not json", 0, 0, "Failed to parse task parameters."},
        {R"({"query":"   ","max_branches":"2"})", 0, 0, "Query is empty."},
        {R"({"query":"q","max_branches":"2"})", 2, 8, "No valid branches generated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        for (int i = 0; i < c.emptyReplies; ++i) {
            QueueEmpty();
        }
        std::string id;
        EXPECT_EQ(RunPayload(c.payload, id), 0);
        EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), c.error);
        const std::vector<iqstrat::Chat> chats = Chats();
        EXPECT_EQ(chats.size(), c.calls);
        for (const iqstrat::Chat& chat : chats) {
            // This system prompt belongs to the synthesis, so its absence shows that the run
            // stopped before that step.
            EXPECT_NE(chat.system, "You are an expert reasoner.");
        }
        IQAsync_ReleaseAll();
    }

    // Both branches and scores succeed, so the one remaining way to fail is the empty synthesis.
    QueueReply("b1");
    QueueReply("9");
    QueueReply("b2");
    QueueReply("2");
    QueueEmpty();
    std::string id;
    EXPECT_EQ(RunPayload(R"({"query":"q","max_branches":"2"})", id), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Final synthesis returned empty result.");
}

TEST_F(TotTest, GlobalStopDuringBranchCallCancelsAfterIt) {
    // Without the inline starter the handler returns while the task is still running, which lets
    // the test watch the progress and raise a stop during the call.
    INT_IQ_SetThreadStarterForTests(nullptr);
    // The delay keeps the first branch call open. After the 300 ms wait below, roughly 1200 ms of
    // it remain for raising the stop.
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("slow branch"), "\"delay_ms\":1500");
    std::string id;
    Run(R"({"query":"q","max_branches":2})", id);
    const DWORD start = GetTickCount();
    // Waits for the progress text set ahead of the first branch call, for at most 10 seconds.
    // Running out of time does not fail here; the checks below would then show it.
    while (iqfix::Memory("IQ_Progress") != "Exploring branch 1 of 2 (45%)" && GetTickCount() - start < 10000) {
        Sleep(10);
    }
    Sleep(300);  // past the check before the call, well inside the delayed reply
    int32_t generation = 0;
    IQAsync_RaiseStopGeneration(generation);
    ASSERT_EQ(WaitEnded(id), kIQCancelled) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Cancelled after branch exploration.");
    // The call under way is allowed to finish, but its reply is not sent for scoring, so the log
    // holds one request.
    EXPECT_EQ(Chats().size(), 1u);
}
