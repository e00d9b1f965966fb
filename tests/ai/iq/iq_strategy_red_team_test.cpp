/*
 * Drives the red-team strategy from its request handler to the stored task result against a fake
 * chat endpoint, checking both the outcome and the prompts sent. Replies are queued in the order
 * the strategy asks for them: the initial answer, then an attack and a defence per round, then a
 * formatter call if the answer lacks its delimiters. Most tests start through the handler; one
 * calls the thread function directly on a prepared slot. Chats() hands over the requests logged
 * since it was last called, so each run's requests must be read before the next run starts.
 */
#include <string>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_red_team.h"
#include "ai/iq/iq_strategy_staged.h"

using iqfix::JsonAt;
using iqstrat::Answer;

namespace {

class RedTeamTest : public iqstrat::StrategyTest {
  protected:
    // Returns the handler's immediate reply, while the task's own outcome has to be looked up
    // through id. Tests that keep the fixture's thread starter read the final status straight
    // after this call, without waiting.
    static std::string Launch(const std::string& args, std::string& id) {
        return CallHandler(&FM_IQ_RedTeam, "IQTools::RedTeam", args, id);
    }
};

// Takes the place of an empty attack reply, both in the stored result and in the defence prompt.
constexpr char kNoFindings[] = "No concrete weaknesses returned in this round.";

}  // namespace

TEST(IqStaged, RoundPercentAndBounds) {
    // The expected values fit 15 + 65 * round / total with the fraction dropped: round 1 of 2
    // gives 15 + 32 = 47 and round 2 of 5 gives 15 + 26 = 41. The last round lands on 80 whatever
    // the total.
    const std::pair<int32_t, int32_t> percents[] = {{47, 80}, {28, 41}};
    EXPECT_EQ(IQ_StagedRoundPercent(1, 2), percents[0].first);
    EXPECT_EQ(IQ_StagedRoundPercent(2, 2), percents[0].second);
    EXPECT_EQ(IQ_StagedRoundPercent(1, 5), percents[1].first);
    EXPECT_EQ(IQ_StagedRoundPercent(2, 5), percents[1].second);
    EXPECT_EQ(IQ_StagedRoundPercent(3, 3), 80);

    struct Case {
        const char* text;
        int32_t handler;  // empty gives the default, else clamped to 1..5
        int32_t thread;   // below 1 gives the default, above 5 gives 5
    };
    // Halves go to the even neighbour, so 3.5 gives 4 but 2.5 gives 2. Text without a number
    // behaves like 0, which the handler lifts to 1 while the thread falls back to 2. A number too
    // large for 32 bits still ends at 5 instead of wrapping.
    const Case cases[] = {{"", 2, 2},    {"0", 1, 2},   {"abc", 1, 2}, {"-3", 1, 2},
                          {"3.5", 4, 4}, {"2.5", 2, 2}, {" 5 ", 5, 5}, {"99999999999", 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The last three arguments are the default, the lowest and the highest value.
        EXPECT_EQ(IQ_StagedBoundedArg(c.text, 2, 1, 5), c.handler);
        EXPECT_EQ(IQ_StagedRebound(c.text, 2, 1, 5), c.thread);
    }
}

TEST_F(RedTeamTest, RoundsAttackAndDefendTheCurrentAnswer) {
    QueueReply("Initial answer about locks");
    QueueReply("F1: critical weakness");
    QueueReply("Answer v2 with fixes");
    QueueReply("F2: minor weakness");
    // This second defence reply already carries the delimiters, so no formatter call follows and
    // the run stays at five requests.
    QueueReply("[BEG]\r\nFinal hardened answer text\r\n[END]");
    std::string id;
    const std::string reply =
        Launch(R"({"query":"How to secure a door?","red_team_focus":" SECURITY ","max_attack_rounds":"2"})", id);
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "2 attack rounds");
    EXPECT_EQ(JsonAt(reply, "message"), "RedTeam is running in background.");
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::RedTeam");
    EXPECT_EQ(JsonAt(result, "task_id"), id);
    // The padded, upper-case focus from the request is stored trimmed and in lower case, and the
    // same form goes into the attack prompt below.
    EXPECT_EQ(JsonAt(result, "red_team_focus"), "security");
    // The request names no defence mode, so this is the default.
    EXPECT_EQ(JsonAt(result, "defense_mode"), "fix");
    EXPECT_EQ(JsonAt(result, "rounds_performed"), "2");
    EXPECT_EQ(JsonAt(result, "initial_answer"), "Initial answer about locks");
    EXPECT_EQ(JsonAt(result, "attack_findings"), "F2: minor weakness");
    EXPECT_EQ(result.find("F1: critical"), std::string::npos) << "earlier findings are not kept";
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "Final hardened answer text");

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 5u);
    EXPECT_EQ(chats[0].system, "You are a helpful assistant.");
    EXPECT_EQ(chats[0].user, "How to secure a door?");
    EXPECT_EQ(chats[0].temperature, "0.7");
    EXPECT_EQ(chats[0].maxTokens, "1800");
    EXPECT_EQ(chats[1].system, "You are a red-team analyst.");
    // The whole prompt is compared, so a change in wording or in the CRLF layout fails here even
    // if the strategy still works.
    EXPECT_EQ(
        chats[1].user,
        "Act as an adversarial reviewer. Focus area: security.\r\nOriginal query:\r\nHow to secure a door?\r\n\r\n"
        "Target answer:\r\nInitial answer about locks\r\n\r\nList weaknesses with severity "
        "(critical/major/minor), evidence, and impact.");
    EXPECT_EQ(chats[1].temperature, "0.4");
    EXPECT_EQ(chats[2].system, "You are a careful defender and editor.");
    EXPECT_EQ(chats[2].user,
              "Rewrite and improve the answer by fixing all valid red-team findings.\r\nOriginal query:\r\nHow to "
              "secure a door?\r\n\r\nCurrent answer:\r\nInitial answer about locks\r\n\r\nFindings:\r\nF1: critical "
              "weakness\r\n\r\nReturn only the improved answer.");
    EXPECT_EQ(chats[2].temperature, "0.5");
    EXPECT_EQ(chats[2].maxTokens, "2200");
    // The second attack must target the rewritten answer. If the defence reply were not carried
    // forward, this prompt would still hold the initial answer.
    EXPECT_NE(chats[3].user.find("Target answer:\r\nAnswer v2 with fixes\r\n"), std::string::npos);
}

TEST_F(RedTeamTest, DefenceModesAndTheDelimiterContract) {
    // The fake echoes every prompt, so no answer carries the delimiters and the one formatter call cannot add them.
    struct Case {
        const char* mode;
        const char* stored;
        const char* defenceStart;
        const char* findingsLabel;
    };
    // Explain and acknowledge each have a prompt of their own and label the attack reply as
    // criticisms. Counter is stored under its own name but uses the rewriting prompt that the
    // default mode sends.
    const Case cases[] = {
        {"EXPLAIN", "explain",
         "Respond to each criticism. Defend where criticism is invalid and acknowledge where valid.\r\nAnswer:\r\n",
         "Criticisms:"},
        {" Acknowledge ", "acknowledge",
         "Acknowledge valid issues and summarize corrective actions, but do not fully rewrite the answer.\r\n"
         "Answer:\r\n",
         "Criticisms:"},
        {"Counter", "counter",
         "Rewrite and improve the answer by fixing all valid red-team findings.\r\nOriginal query:\r\n", "Findings:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string id;
        Launch(std::string(R"({"query":"Is water wet?","max_attack_rounds":1,"defense_mode":")") + c.mode + "\"}", id);
        // The payload stays readable through the slot after the task has failed, which is how the
        // normalised mode can be checked here.
        EXPECT_EQ(JsonAt(IQAsync_GetPayload(IQAsync_FindSlot(id)), "defense_mode"), c.stored);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
        EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"),
                  "IQTools final answer did not include required [BEG]...[END] delimiters after retry.");
        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_EQ(chats.size(), 4u) << "initial, attack, defence, formatter";
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(chats[2].user.rfind(c.defenceStart, 0), 0u) << chats[2].user;
        // The attack reply is the echo of the attack prompt, so finding that echo right after the
        // label shows the findings were placed in the defence prompt.
        EXPECT_NE(chats[2].user.find(std::string("\r\n\r\n") + c.findingsLabel + "\r\nEcho: Act as an adversarial"),
                  std::string::npos);
        // In every mode the defence reply becomes the answer handed to the completion.
        EXPECT_EQ(chats[3].system,
                  "You return only the final user-facing answer in the exact required delimiter format.");
        // The draft should be the echo of the defence prompt, and its first 20 characters are
        // enough to tell it from the initial answer or the attack reply.
        EXPECT_NE(chats[3].user.find("Current draft answer:\r\nEcho: " + std::string(c.defenceStart, 20)),
                  std::string::npos);
    }
}

TEST_F(RedTeamTest, EmptyFindingsAndDefenceKeepTheAnswer) {
    // The delimiters are already in place here, so the kept answer can complete without a
    // formatter call.
    QueueReply("[BEG]\r\nThe initial answer stands firm\r\n[END]");
    QueueEmpty();  // attack
    QueueEmpty();  // defence
    std::string id;
    Launch(R"({"query":"q","max_attack_rounds":0})", id);  // 0 runs one round
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "rounds_performed"), "1");
    EXPECT_EQ(JsonAt(result, "attack_findings"), kNoFindings);
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), "The initial answer stands firm");
    const std::vector<iqstrat::Chat> chats = Chats();
    // Each empty reply accounts for kEmptyRequests requests, once for the attack and once for the
    // defence; the initial answer needs just one.
    ASSERT_EQ(chats.size(), 1u + 2 * kEmptyRequests);
    // The defence is still asked for when the attack found nothing, with the fixed sentence as its
    // findings.
    EXPECT_NE(chats.back().user.find(std::string("Findings:\r\n") + kNoFindings), std::string::npos);
}

TEST_F(RedTeamTest, HandlerPayloadAndRefusals) {
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });  // leaves the task queued
    struct Case {
        const char* args;
        const char* payload;
        const char* estimated;
    };
    // The cases cover topic standing in for query, model_a also filling model, an empty mode
    // becoming fix, and the round count being stored as text whatever type it arrived in. 9 is cut
    // to 5, and a word gives 1, not the default 2 that a missing count gets.
    const Case cases[] = {
        {R"({"topic":"t","model_a":"m"})",
         R"({"query":"t","red_team_focus":"all","defense_mode":"fix","max_attack_rounds":"2","model":"m","model_a":"m"})",
         "2 attack rounds"},
        {R"({"query":"t","red_team_focus":"Bias","defense_mode":"","max_attack_rounds":9})",
         R"({"query":"t","red_team_focus":"bias","defense_mode":"fix","max_attack_rounds":"5"})", "5 attack rounds"},
        {R"({"query":"t","max_attack_rounds":"many"})",
         R"({"query":"t","red_team_focus":"all","defense_mode":"fix","max_attack_rounds":"1"})", "1 attack rounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        EXPECT_EQ(JsonAt(Launch(c.args, id), "estimated_time"), c.estimated);
        EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(IQAsync_FindSlot(id))), lmsfix::Canon(c.payload));
        EXPECT_EQ(IQAsync_GetTaskField(id, "query"), "t");
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting red-team analysis...");
    }
    // The queued tasks still hold their slots. Freeing them first lets the last check show that
    // the refused request took no slot.
    IQAsync_ReleaseAll();
    std::string none;
    EXPECT_EQ(Launch(R"({"query":"   ","max_attack_rounds":3})", none),
              "Error executing tool 'IQTools::RedTeam' (Code: MISSING_PARAM): Required parameter 'query' is missing "
              "or empty.");
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(RedTeamTest, ThreadReadsItsPayloadAgain) {
    struct Case {
        const char* payload;
        const char* error;  // "" when the task runs
    };
    const Case cases[] = {
        {"", "Failed to parse task parameters."},
        {"not json", "Failed to parse task parameters."},
        {R"({"query":"   "})", "Query is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Begin puts the payload in place without the handler, so text that the handler would
        // refuse or normalise reaches the thread as it is.
        const std::string id = Begin("RedTeam", c.payload);
        EXPECT_EQ(IQ_Thread_RedTeam(IQAsync_GetSlotToken(slot_)), 0);
        EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), c.error);
    }
    EXPECT_TRUE(Chats().empty());

    // Without max_attack_rounds the thread runs its default of two rounds; the mode is lower-cased again.
    std::string id = Begin("RedTeam", R"({"query":"Why?","defense_mode":"EXPLAIN"})");
    // Nothing is queued, so the replies are echoes without delimiters. The mode test sees a task
    // end as failed on such replies, so 1 here should not be read as proof that the task
    // succeeded.
    EXPECT_EQ(IQ_Thread_RedTeam(IQAsync_GetSlotToken(slot_)), 1);
    const std::vector<iqstrat::Chat> chats = Chats();
    // One initial call, two attack and defence pairs and one formatter call make six, which puts
    // the defence prompts at positions 2 and 4.
    ASSERT_EQ(chats.size(), 6u) << "initial, two rounds, formatter";
    EXPECT_EQ(chats[2].user.rfind("Respond to each criticism.", 0), 0u);
    EXPECT_EQ(chats[4].user.rfind("Respond to each criticism.", 0), 0u);

    // An empty first answer ends the task.

    QueueEmpty();
    // An empty reply is fatal only at this step: there is no earlier answer to keep, unlike in the
    // attack and defence calls.
    id = Begin("RedTeam", R"({"query":"Why?"})");
    EXPECT_EQ(IQ_Thread_RedTeam(IQAsync_GetSlotToken(slot_)), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Initial model call returned empty result.");
}

TEST_F(RedTeamTest, StopChecksCancelWithTheirReason) {
    // A global stop raised before the thread runs: the first stop check cancels with its own reason.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
        int32_t generation = 0;
        IQAsync_RaiseStopGeneration(generation);
        thread(token);
        return true;
    });
    std::string id;
    Launch(R"({"query":"q"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQCancelled);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Cancelled while preparing RedTeam.");
    EXPECT_TRUE(Chats().empty());

    // A stop raised while the first model call is waiting: the check after it cancels, and no call follows.
    INT_IQ_SetThreadStarterForTests(nullptr);
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("slow answer"), "\"delay_ms\":1500");
    Launch(R"({"query":"q","max_attack_rounds":1})", id);
    const DWORD start = GetTickCount();
    std::vector<iqstrat::Chat> seen;
    // Waits until the endpoint has logged the request, so the stop cannot come too early and
    // trigger the first check instead. The unsigned difference stays right when the tick count
    // wraps.
    while (seen.empty() && GetTickCount() - start < 10000) {
        Sleep(20);
        seen = Chats();
    }
    ASSERT_EQ(seen.size(), 1u);
    int32_t generation = 0;
    IQAsync_RaiseStopGeneration(generation);
    ASSERT_EQ(WaitEnded(id), kIQCancelled);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Cancelled after initial answer.");
    // Gives a wrongly sent follow-up request time to arrive before the log is checked.
    Sleep(100);
    EXPECT_TRUE(Chats().empty());
}
