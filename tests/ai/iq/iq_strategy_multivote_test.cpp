/*
 * Exercises the voting tool, which sends one question several times, drops replies that read as
 * review text, and then merges the rest or lets a judge pick one. Most tests run both the task and
 * its votes on the test's own thread, so queued replies meet the votes in vote order, followed by
 * the synthesis or judge replies. The tests read the result JSON and then take the logged
 * requests, and taking them empties the log for the next step. The final test uses real vote
 * threads and cancels a task while its votes are still waiting for the server. Hooks replaced here
 * are process-wide and are put back in TearDown.
 */
#include <string>
#include <vector>

#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_multivote.h"
#include "ai/iq/iq_strategy_routing.h"

using iqfix::JsonAt;
using iqstrat::Has;

namespace {

// Closes every vote prompt and the synthesis prompt. Its words "thinking process" matter to the
// tests: a vote that merely echoes the prompt is classed as analysis and dropped.
constexpr char kInstruction[] =
    "Return ONLY the final user-facing answer inside exactly one [BEG]...[END] block. Do not include thinking "
    "process, analysis, critique, XML, or commentary outside that block.";
// Both models have a loaded instance, so either one can answer a vote.
constexpr char kTwoModels[] = R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},)"
                              R"({"key":"llama","type":"llm","instances":[{"id":"llama"}]}]})";

// One logged chat request. Unlike the fixture's Chat it keeps the model, which the two-model test
// needs to see who answered which vote.
struct Sent {
    std::string model;
    std::string system;
    std::string user;
    std::string temperature;
    std::string maxTokens;
};

// Votes run one after another on the task thread unless a test asks for real vote threads, so that queued
// replies reach the votes in vote order.
class MultiVoteTest : public iqstrat::StrategyTest {
  protected:
    // The base SetUp comes first because it starts the fake and installs the task starter; this
    // adds the inline starter for the votes.
    void SetUp() override {
        StrategyTest::SetUp();
        INT_MV_SetVoteStarterForTests([](IQTaskThreadFn thread, int32_t token) {
            thread(token);
            return true;
        });
    }
    // The vote starter and the slot probe live outside the test object, so a value left here would
    // carry over into later tests.
    void TearDown() override {
        INT_MV_SetVoteStarterForTests(nullptr);
        IQ_SetArenaSlotBProbe(nullptr);
        StrategyTest::TearDown();
    }
    // Takes the requests out of the fake's log, so a second call returns just those that arrived
    // since the first.
    std::vector<Sent> Sends() {
        std::vector<Sent> out;
        for (const lmsfix::Request& r : fake().Take("POST", "/v1/chat/completions")) {
            // A call without a system text sends the user message alone.
            const bool system = lmsfix::JsonAt(r.body, "messages[0].role") == "system";
            out.push_back(Sent{lmsfix::JsonAt(r.body, "model"),
                               system ? lmsfix::JsonAt(r.body, "messages[0].content") : std::string(),
                               lmsfix::JsonAt(r.body, system ? "messages[1].content" : "messages[0].content"),
                               lmsfix::JsonAt(r.body, "temperature"), lmsfix::JsonAt(r.body, "max_tokens")});
        }
        return out;
    }
    static std::string Launch(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_MultiVote, "IQTools::MultiVote", args, taskId);
    }
    // The order of the list matters: votes first, then whatever the selection step will ask for.
    void QueueAll(const std::vector<std::string>& replies) {
        for (const std::string& r : replies) {
            QueueReply(r);
        }
    }
};

// Five votes of which the second and fourth are review text rather than answers.
const std::vector<std::string> kFiveVotes = {"Vote one says the sky is blue", "VALID: YES, looks fine",
                                             "Vote three says blue from scattering",
                                             "Strengths: short. Weaknesses: vague.", "Vote five says blue by day"};

}  // namespace

// The first number runs from 1 to 20 and the second from 1 to 8, giving cells 1 to 160 as (first -
// 1) * 8 + second: (2, 1) is 9 and (20, 8) is 160. A number outside its range gives 0. The
// temperature text keeps at least one decimal and rounds to four at most, so 1.23456 becomes
// "1.2346".
TEST(IqMultiVote, CellIndexAndTemperatureText) {
    const int32_t cells[][3] = {{1, 1, 1}, {1, 8, 8},  {2, 1, 9}, {20, 8, 160},
                                {0, 1, 0}, {21, 1, 0}, {3, 0, 0}, {3, 9, 0}};
    for (const auto& c : cells) {
        EXPECT_EQ(MV_CellIndex(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    }
    const std::pair<float, const char*> temperatures[] = {{0.7f, "0.7"},   {2.0f, "2.0"},        {0.0f, "0.0"},
                                                          {0.25f, "0.25"}, {1.23456f, "1.2346"}, {1.5f, "1.5"}};
    for (const auto& [value, text] : temperatures) {
        EXPECT_EQ(MV_FormatTemperature(value), text) << value;
    }
}

TEST_F(MultiVoteTest, HandlerCountsPayloadAndRefusals) {
    // A starter that leaves the task queued, so that what the handler stored can be read.
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    struct Case {
        const char* args;
        // The number of votes that will run, as opposed to the number recorded as asked for.
        const char* effective;
        const char* requested;
        const char* temperature;
        const char* multi;
    };
    // The count is held to 3 through 8: 12 runs 8 votes but is still recorded as 12, and 1 runs 3
    // and is recorded as 1. Zero or a negative count is recorded as 3 too. The temperature is held
    // to 0.0 through 2.0. For the switch, an unreadable "maybe" gives way to the second key, while
    // a readable false wins over it. The text "4.0" passes as a whole number.
    const Case cases[] = {
        {R"({"query":"q"})", "5", "5", "0.7", "0"},
        {R"({"query":"q","vote_count":12,"temperature":3})", "8", "12", "2.0", "0"},
        {R"({"query":"q","votes":"1","temperature":-1})", "3", "1", "0.0", "0"},
        {R"({"query":"q","voteCount":0,"use_multiple_models":"yes"})", "3", "3", "0.7", "1"},
        {R"({"query":"q","mv_vote_count":-4,"temperature":"0.25","use_multiple_models":"maybe","use_multi_model":"on"})",
         "3", "3", "0.25", "1"},
        {R"({"query":"q","vote_count":"4.0","use_multiple_models":false,"use_multi_model":"1"})", "4", "4", "0.7", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        const std::string reply = Launch(c.args, id);
        EXPECT_EQ(JsonAt(reply, "message"), "MultiVote is running in background.");
        const std::string payload = IQAsync_GetPayload(IQAsync_FindSlot(id));
        // Both spellings of the count, like both spellings of the switch below, must hold the same
        // value.
        EXPECT_EQ(JsonAt(payload, "vote_count"), c.effective);
        EXPECT_EQ(JsonAt(payload, "mv_vote_count"), c.effective);
        EXPECT_EQ(JsonAt(payload, "vote_count_requested"), c.requested);
        EXPECT_EQ(JsonAt(payload, "temperature"), c.temperature);
        EXPECT_EQ(JsonAt(payload, "use_multi_model"), c.multi);
        EXPECT_EQ(JsonAt(payload, "use_multiple_models"), c.multi);
        EXPECT_EQ(IQAsync_GetTaskField(id, "vote_count_requested"), c.requested);
        // Frees the slot before the next case, so the cases do not pile up queued tasks.
        IQAsync_ReleaseAll();
    }

    // The payload carries the resolved model and the secondary one, but none of the other routing keys.
    std::string id;
    // The alias names are stored under one spelling: candidate_answer becomes existing_answer and
    // model2 becomes model_secondary. The key model_a is absent from the expected payload.
    Launch(R"({"query":"q","origin_query":"o","candidate_answer":"c","mode":"VOTE","model":"qwen","model2":"llama",)"
           R"("model_a":"other"})",
           id);
    EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(IQAsync_FindSlot(id))),
              lmsfix::Canon(R"({"query":"q","origin_query":"o","existing_answer":"c","mode":"VOTE","vote_count":"5",)"
                            R"("mv_vote_count":"5","vote_count_requested":"5","temperature":"0.7",)"
                            R"("use_multi_model":"0","use_multiple_models":"0","model":"qwen",)"
                            R"("model_secondary":"llama"})"));
    EXPECT_EQ(IQAsync_GetTaskField(id, "origin_query"), "o");
    EXPECT_EQ(IQAsync_GetTaskField(id, "mode"), "VOTE");
    EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting MultiVote...");
    IQAsync_ReleaseAll();

    // The count is checked before the temperature, so a request with both wrong reports the count,
    // and under the name vote_count even when it came in as votes.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"query":"  "})", "(Code: MISSING_PARAM): Required parameter 'query' is missing or empty."},
        {R"({"query":"q","vote_count":4.5})", "(Code: INVALID_PARAM): Parameter 'vote_count' must be a whole number."},
        {R"({"query":"q","votes":"five","temperature":"warm"})",
         "(Code: INVALID_PARAM): Parameter 'vote_count' must be a whole number."},
        {R"({"query":"q","temperature":"warm"})", "(Code: INVALID_PARAM): Parameter 'temperature' must be a number."},
    };
    for (const auto& [args, error] : refusals) {
        std::string none;
        EXPECT_EQ(Launch(args, none), std::string("Error executing tool 'IQTools::MultiVote' ") + error);
        // A refusal must come before a slot is taken; the ReleaseAll above is what makes slot 1 a
        // valid witness.
        EXPECT_EQ(IQAsync_IsSlotInUse(1), 0) << args;
    }

    // No model named and none loaded: nothing to resolve.
    fake().Setup(R"({"models":[]})");
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    // The fixture had selected "qwen", so the selection has to be cleared along with the server's
    // model list, or there would still be a name to use.
    INT_IQ_ResetSelectedModel();
    IQAPI_SetModel("");
    std::string none;
    EXPECT_EQ(Launch(R"({"query":"q"})", none),
              "Error executing tool 'IQTools::MultiVote' (Code: INIT_FAILED): Failed to resolve a model. Ensure the "
              "requested provider is available.");
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

// Votes two and four are review text, so three of five replies go into the merge. The requested
// temperature of 1.5 applies to the votes, while the synthesis call uses 0.5.
TEST_F(MultiVoteTest, SynthesisSkipsAnalysisVotes) {
    QueueAll(kFiveVotes);
    // The sixth reply answers the synthesis call, after the five votes have used theirs.
    QueueReply("The sky is blue because air scatters blue light most.");
    std::string id;
    Launch(R"({"query":"Why is the sky blue?","temperature":1.5})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_result")), "The sky is blue because air scatters blue light most.");
    EXPECT_EQ(JsonAt(result, "mode_used"), "synthesize");
    EXPECT_EQ(JsonAt(result, "effective_vote_count"), "5");
    // Dropped votes still count as sent; just the three usable ones count as successful.
    EXPECT_EQ(JsonAt(result, "queries_sent"), "5");
    EXPECT_EQ(JsonAt(result, "successful_responses"), "3");
    EXPECT_EQ(JsonAt(result, "judge_comparisons"), "0");
    EXPECT_EQ(JsonAt(result, "selection_method"), "Synthesized from 3 responses");
    EXPECT_EQ(JsonAt(result, "task_id"), id);
    EXPECT_EQ(JsonAt(result, "model_primary_used"), "qwen");
    EXPECT_EQ(JsonAt(result, "multi_model_mode"), "disabled");
    // The names of a first and second model are left empty in a single-model run;
    // model_primary_used holds the model instead.
    EXPECT_EQ(JsonAt(result, "model_1_used"), "");

    const std::vector<Sent> sent = Sends();
    ASSERT_EQ(sent.size(), 6u);
    for (size_t v = 0; v < 5; ++v) {
        EXPECT_EQ(sent[v].user, std::string("Why is the sky blue?\r\n\r\n") + kInstruction);
        EXPECT_EQ(sent[v].system,
                  "You return only the final user-facing answer. Follow the requested output format exactly.");
        EXPECT_EQ(sent[v].temperature, "1.5");
        EXPECT_EQ(sent[v].maxTokens, "1200");
    }
    const Sent& synthesis = sent[5];
    EXPECT_EQ(synthesis.system, "You are an expert editor who returns only the final user-facing answer.");
    EXPECT_EQ(synthesis.temperature, "0.5");
    EXPECT_EQ(synthesis.maxTokens, "1500");
    // The responses keep their vote numbers 1, 3 and 5 and are not renumbered after the filtering,
    // so a number still points to its vote.
    EXPECT_EQ(synthesis.user,
              std::string("I asked multiple AI instances the same question. Here are their responses:\r\n\r\n"
                          "--- Response 1 ---\r\nVote one says the sky is blue\r\n\r\n"
                          "--- Response 3 ---\r\nVote three says blue from scattering\r\n\r\n"
                          "--- Response 5 ---\r\nVote five says blue by day\r\n\r\n"
                          "Original question: Why is the sky blue?\r\n\r\n"
                          "Synthesize the strongest points into one clean final user-facing answer. Do not mention "
                          "voting, synthesis, or analysis.\r\n\r\n") +
                  kInstruction);
}

// The current winner meets the next usable vote, so three usable votes need two comparisons.
// Nothing is merged afterwards: the winning text itself is the result.
TEST_F(MultiVoteTest, TournamentKeepsWinnerOnTies) {
    QueueAll(kFiveVotes);
    QueueReply("B");      // 1 against 3: 3 wins
    QueueReply("EQUAL");  // 3 against 5: a tie keeps 3
    std::string id;
    Launch(R"({"query":"Why is the sky blue?","mode":" Vote "})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_result")), "Vote three says blue from scattering");
    EXPECT_EQ(JsonAt(result, "mode_used"), "Vote");  // trimmed, letter case kept
    EXPECT_EQ(JsonAt(result, "judge_comparisons"), "2");
    EXPECT_EQ(JsonAt(result, "selection_method"), "Tournament judge selected response #3 after 2 comparisons");

    const std::vector<Sent> sent = Sends();
    // Five votes and two judge calls, with no synthesis call.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_TRUE(Has(sent[5].user, "RESPONSE A:\r\nVote one says the sky is blue\r\n\r\nRESPONSE B:\r\nVote three"));
    // Vote three won the first comparison and moves to place A for the second, so "EQUAL" leaves
    // the holder of that place in front.
    EXPECT_TRUE(Has(sent[6].user,
                    "RESPONSE A:\r\nVote three says blue from scattering\r\n\r\nRESPONSE B:\r\nVote "
                    "five says blue by day"));
    EXPECT_TRUE(Has(sent[6].user, "Original Query: Why is the sky blue?"));
}

// With a candidate answer the votes are asked to improve it, and origin_query, not query, is the
// question put to the model.
TEST_F(MultiVoteTest, ExistingAnswerAndSynthesisFallback) {
    QueueAll({"Improved one: water boils at 100 C", "Improved two: water boils at 100 C at sea level",
              "Improved three: boils at 100 C"});
    // The synthesis gives nothing (after the client's own retries): the first usable response is the answer.
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("   "), 10);
    std::string id;
    Launch(R"({"query":"internal","origin_query":"When does water boil?","existing_answer":"At 90 C","votes":3})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(iqstrat::Answer(JsonAt(IQAsync_GetTaskResult(id), "final_result")), "Improved one: water boils at 100 C");

    const std::vector<Sent> sent = Sends();
    // A lower bound, because the retries of the empty synthesis are logged after the three votes.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].user, std::string("Original user request:\r\nWhen does water boil?\r\n\r\nCandidate answer to "
                                        "improve:\r\nAt 90 C\r\n\r\nProduce a corrected, improved final answer for "
                                        "the original user request.\r\n\r\n") +
                                kInstruction);
    EXPECT_TRUE(Has(sent[3].user,
                    "Original question: When does water boil?\r\n\r\nOriginal candidate answer:\r\n"
                    "At 90 C\r\n\r\nSynthesize"));
    // The text of query must not leak into the synthesis when an original request is given.
    EXPECT_FALSE(Has(sent[3].user, "internal"));
}

TEST_F(MultiVoteTest, AnalysisOnlyFailsAndLongPromptsAreCut) {
    // The fake echoes each prompt; an echo of the delimiter instruction mentions a thinking process, so every vote
    // is analysis text.
    std::string id;
    Launch(R"({"query":"Name a colour","vote_count":3})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Insufficient successful responses (0)");
    // With no usable vote the task fails right after the votes, and no selection call is made.
    EXPECT_EQ(Sends().size(), 3u);

    // A prompt over 4095 bytes reaches each vote within 4095 bytes: the request gives way, cut between two
    // characters, and the instruction stays whole.
    const std::string tail = std::string("\r\n\r\n") + kInstruction;
    std::string query;
    for (int i = 0; i < 2500; ++i) {
        query += "\xC3\xA9";  // two bytes each, so a cut by bytes alone could split one
    }
    std::string cut;
    Launch(R"({"query":")" + query + R"(","vote_count":3})", cut);
    // What the request may use once the instruction and the blank line before it are set aside.
    // The tail is 176 bytes, which leaves 3919; rounding down to whole two-byte characters gives
    // 3918, or 1959 characters.
    size_t room = 4095 - tail.size();
    room -= room % 2;
    const std::vector<Sent> sent = Sends();
    ASSERT_GE(sent.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(sent[v].user, query.substr(0, room) + tail);
    }

    // A long request with a long candidate answer: each keeps half of the room, and the wording around them and
    // the instruction stay whole.
    std::string both;
    // Each text alone would fit, but 3000 + 3000 bytes exceed the limit, so both have to be
    // shortened.
    Launch(R"({"query":"q","origin_query":")" + std::string(3000, 'o') + R"(","existing_answer":")" +
               std::string(3000, 'e') + R"(","vote_count":3})",
           both);
    const std::vector<Sent> halves = Sends();
    ASSERT_GE(halves.size(), 1u);
    const std::string& user = halves[0].user;
    // One-byte characters allow the limit to be met exactly, unlike the two-byte query above.
    EXPECT_EQ(user.size(), 4095u);
    EXPECT_EQ(user.rfind("Original user request:\r\nooo", 0), 0u);
    const std::string end = "\r\n\r\nProduce a corrected, improved final answer for the original user request." + tail;
    ASSERT_GE(user.size(), end.size());
    EXPECT_EQ(user.substr(user.size() - end.size()), end);
    const std::string head = "Original user request:\r\n";
    // Measures the run of 'o' that survived after the heading; the run of 'e' is measured the same
    // way below.
    const size_t origins = user.find_first_not_of('o', head.size()) - head.size();
    // The 10 steps over "improve:" and its line break to the first byte of the candidate answer.
    const size_t answerAt = user.find("improve:\r\n") + 10;
    const size_t answers = user.find_first_not_of('e', answerAt) - answerAt;
    // Headings, closing wording and instruction take 311 bytes, so 3784 are left, about 1892 for
    // each text. One byte of difference is allowed for a room that does not divide evenly.
    EXPECT_LE(origins > answers ? origins - answers : answers - origins, 1u);
}

// With two models in use the odd votes go to the primary and the even ones to the secondary. When
// the secondary is unusable the run goes on with the primary alone instead of failing.
TEST_F(MultiVoteTest, SecondModelAlternatesOrIsDropped) {
    fake().Setup(kTwoModels);
    struct Case {
        const char* args;
        bool arenaSlotB;
        const char* mode;
        // The model expected for each vote, in vote order.
        std::vector<std::string> models;
    };
    const Case cases[] = {
        {R"({"query":"q","model":"qwen","model_secondary":"llama","use_multiple_models":true})",
         true,
         "enabled",
         {"qwen", "llama", "qwen", "llama", "qwen"}},
        // A local secondary model while the arena's slot B is not enabled: blocked.
        {R"({"query":"q","model":"qwen","model2":"llama","use_multiple_models":"true"})",
         false,
         "disabled",
         {"qwen", "qwen", "qwen", "qwen", "qwen"}},
        // The same model in another letter case: a single-model run.
        {R"({"query":"q","model":"qwen","model_secondary":"QWEN","use_multiple_models":1})",
         true,
         "disabled",
         {"qwen", "qwen", "qwen", "qwen", "qwen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The plus sign turns the lambda into a plain function pointer, which the conditional
        // needs to share a type with nullptr. Without a probe slot B counts as not enabled.
        IQ_SetArenaSlotBProbe(c.arenaSlotB ? +[] { return true; } : nullptr);
        // Six replies for five votes and one synthesis, so a case uses up what it queued and
        // leaves nothing for the next.
        QueueAll({"Answer alpha text", "Answer beta text", "Answer gamma text", "Answer delta text",
                  "Answer epsilon text", "Merged answer text"});
        std::string id;
        Launch(c.args, id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        const std::string result = IQAsync_GetTaskResult(id);
        EXPECT_EQ(JsonAt(result, "multi_model_mode"), c.mode);
        // The second model is named only if it took part; a blocked or duplicate one is reported
        // as empty.
        EXPECT_EQ(JsonAt(result, "model_2_used"), std::string(c.arenaSlotB && c.models[1] == "llama" ? "llama" : ""));
        const std::vector<Sent> sent = Sends();
        ASSERT_EQ(sent.size(), 6u);
        for (size_t v = 0; v < 5; ++v) {
            EXPECT_EQ(sent[v].model, c.models[v]) << "vote " << v + 1;
        }
        // The synthesis goes to the primary model even when the votes alternated.
        EXPECT_EQ(sent[5].model, "qwen");
        IQAsync_ReleaseAll();
    }
}

TEST_F(MultiVoteTest, ParallelVotesAndLateVotesDropped) {
    // Removes the inline starter, so the votes run on real threads while the task itself still
    // runs inside Launch.
    INT_MV_SetVoteStarterForTests(nullptr);
    QueueAll({"Parallel answer A", "Parallel answer B", "Parallel answer C", "Merged parallel answer"});
    std::string id;
    Launch(R"({"query":"q","vote_count":3})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "successful_responses"), "3");
    std::vector<Sent> sent = Sends();
    ASSERT_EQ(sent.size(), 4u);
    // Which vote gets which reply depends on thread timing, so the test looks for the three texts
    // in any order. The synthesis is still the last request, because it needs the votes' answers.
    for (const char* answer : {"Parallel answer A", "Parallel answer B", "Parallel answer C"}) {
        EXPECT_TRUE(Has(sent[3].user, answer)) << answer;
    }

    // A task cancelled while its votes run ends at the next poll; the slow votes store nothing and no selection
    // call follows.
    INT_IQ_SetThreadStarterForTests(nullptr);
    fake().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("Slow answer"), "\"times\":3,\"delay_ms\":800");
    std::string slow;
    Launch(R"({"query":"q","vote_count":3})", slow);
    const int32_t slot = IQAsync_FindSlot(slow);
    DWORD start = GetTickCount();
    // Cancelling before this progress text appears could stop the task before it reached its wait
    // for the votes. The deadline keeps a missing text from hanging the test.
    while (iqfix::Memory("IQ_Progress").find("Waiting") == std::string::npos && GetTickCount() - start < 5000) {
        Sleep(10);
    }
    // Restarted so that the time checked below covers the cancellation alone.
    start = GetTickCount();
    IQAsync_CancelTask(slot, "MultiVote", slow, "user said stop", 0);
    EXPECT_EQ(WaitEnded(slow, 2000), kIQCancelled);
    // The bound lies under the 800 ms reply delay, so a thread that waited for even one slow vote
    // would exceed it.
    EXPECT_LT(GetTickCount() - start, 600u) << "the thread waited for the slow votes";
    // The votes already in the model client go on and end (one after another); a vote that had not begun its call
    // when the task was cancelled makes none, and no selection call follows any of them.
    std::vector<Sent> votes;
    // Collects requests until none has arrived for 1500 ms, which is longer than one delayed reply
    // takes. Each arrival restarts the quiet period, and 20 seconds after the cancellation the
    // loop ends in any case.
    for (DWORD quiet = GetTickCount(); GetTickCount() - quiet < 1500 && GetTickCount() - start < 20000;) {
        Sleep(50);
        const std::vector<Sent> more = Sends();
        if (!more.empty()) {
            votes.insert(votes.end(), more.begin(), more.end());
            quiet = GetTickCount();
        }
    }
    // Every call is a vote (the same question); a selection call would carry the answers instead.
    EXPECT_LE(votes.size(), 3u);
    for (const Sent& vote : votes) {
        EXPECT_EQ(vote.user, votes.front().user) << "a selection call followed the votes";
    }
    // Called by hand for vote 1 of the cancelled task: it must return 0 without sending a request,
    // which the empty log on the next line confirms.
    EXPECT_EQ(MV_Thread_Query(IQAsync_GetSlotToken(slot), 1), 0) << "a cleared cell runs no call";
    EXPECT_EQ(Sends().size(), 0u);
    // Read again after the slow votes have ended, to show that a late answer does not change the
    // cancelled status.
    EXPECT_EQ(IQAsync_GetTaskStatus(slow), kIQCancelled);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(slow), "status"), "cancelled");
}
