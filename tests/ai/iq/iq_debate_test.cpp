#include <string>
#include <vector>

#include "ai/iq/iq_debate.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/local/lms_models.h"

using iqfix::JsonAt;
using iqstrat::StrategyTest;

namespace {

constexpr char kTwoLoaded[] = R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},)"
                              R"({"key":"llama","type":"llm","instances":[{"id":"llama"}]}]})";

class DebateTest : public StrategyTest {
  protected:
    void TearDown() override {
        IQ_SetArenaSlotBProbe(nullptr);
        StrategyTest::TearDown();
    }
    static std::string Reply(const std::string& args) {
        std::string id;
        return CallHandler(&FM_IQ_Debate, "IQTools::Debate", args, id);
    }
    static std::string Run(const std::string& args, std::string& id) {
        return RunToResult(&FM_IQ_Debate, "IQTools::Debate", args, id);
    }
    std::vector<std::string> Models() {
        std::vector<std::string> out;
        for (const lmsfix::Request& r : fake().Take("POST", "/v1/chat/completions")) {
            out.push_back(lmsfix::JsonAt(r.body, "model"));
        }
        return out;
    }
};

}  // namespace

TEST(IqDebate, RoundsWinnerAndStances) {
    const std::pair<const char*, int32_t> rounds[] = {{"", 3},     {" ", 3}, {"0", 1},   {"-2", 1},
                                                      {"word", 1}, {"9", 5}, {"2.6", 3}, {"1", 1}};
    for (const auto& [text, n] : rounds) {
        EXPECT_EQ(DEB_RoundCount(text), n) << "'" << text << "'";
    }
    EXPECT_EQ(DEB_Winner("After review, the WINNER IS B."), "B");
    EXPECT_EQ(DEB_Winner("Winner: A, although winner: b came close"), "A");
    EXPECT_EQ(DEB_Winner("winner: b; winner is a"), "A");
    EXPECT_EQ(DEB_Winner("Both argued well."), "tie");

    std::string a;
    std::string b;
    DEB_ParseStances("Intro\r\nPosition A: Taxes\r\nhelp \nPosition B:  Taxes hurt\r\n", a, b);
    EXPECT_EQ(a, "Taxes help  ");  // line breaks inside and at the end become blanks
    EXPECT_EQ(b, "Taxes hurt ");
    for (const char* reply : {"Position B: x Position A: y", "Position A: only one", "position a: x position b: y"}) {
        DEB_ParseStances(reply, a, b);
        EXPECT_EQ(a, "Pro (in favor)") << reply;
        EXPECT_EQ(b, "Con (against)") << reply;
    }
}

TEST_F(DebateTest, HandlerPayloadEstimateAndRefusals) {
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    const std::string estimates[] = {"5 minutes", "7 minutes", "9 minutes", "11 minutes", "13 minutes"};
    for (int32_t r = 1; r <= 5; ++r) {
        IQAsync_ReleaseAll();
        const std::string reply = Reply(R"({"topic":"t","rounds":)" + std::to_string(r) + "}");
        EXPECT_EQ(JsonAt(reply, "estimated_time"), estimates[r - 1]);
    }

    IQAsync_ReleaseAll();
    std::string id = JsonAt(
        Reply(
            R"({"question":" Cats? ","rounds":"2.6","stance_a":" for ","model":"m1","model2":"m2","use_multi_model":"no"})"),
        "task_id");
    std::string payload = IQAsync_GetPayload(IQAsync_FindSlot(id));
    EXPECT_EQ(JsonAt(payload, "topic"), "Cats?");
    EXPECT_EQ(JsonAt(payload, "rounds"), "3");
    EXPECT_EQ(JsonAt(payload, "stance_a"), " for ");
    EXPECT_EQ(JsonAt(payload, "model"), "m1");
    EXPECT_EQ(JsonAt(payload, "model_a"), "m1");
    EXPECT_EQ(JsonAt(payload, "model_b"), "m2");
    EXPECT_EQ(JsonAt(payload, "use_multiple_models"), "no");
    EXPECT_EQ(JsonAt(payload, "use_multi_model"), "no");
    EXPECT_EQ(IQAsync_GetTaskField(id, "topic"), "Cats?");
    EXPECT_EQ(IQAsync_GetTaskField(id, "rounds"), "3");
    EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting debate...");

    id = JsonAt(Reply(R"({"topic":"t","rounds":"many"})"), "task_id");
    payload = IQAsync_GetPayload(IQAsync_FindSlot(id));
    EXPECT_EQ(JsonAt(payload, "rounds"), "1");
    EXPECT_EQ(lmsfix::JsonAt(payload, "model_a"), "");

    IQAsync_ReleaseAll();
    EXPECT_EQ(Reply(R"({"topic":"   ","query":""})"),
              "Error executing tool 'IQTools::Debate' (Code: MISSING_PARAM): Required parameter 'topic' is missing or "
              "empty. Aliases: query/prompt/text/message/input/question.");
    // No IQ model and nothing loaded: no task.
    IQAPI_SetModel("");
    fake().Setup(R"({"models":[{"key":"qwen","type":"llm"}]})");
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    EXPECT_NE(Reply(R"({"topic":"t"})").find("(Code: INIT_FAILED): Failed to initialize IQAPI."), std::string::npos);
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(DebateTest, ModeratorOpeningsRoundJudgeAndSynthesis) {
    QueueReply("Sure.\r\nPosition A: Sun is\r\ngood\r\nPosition B: Sun is bad");
    for (const char* text : {"open A", "open B", "rebut A1", "rebut B1"}) {
        QueueReply(text);
    }
    QueueReply("Scores... The WINNER IS B.");
    QueueReply("[BEG]A balanced view of the sun debate[END]");
    std::string id;
    const std::string result = Run(R"({"topic":"The sun","stance_a":"only A","rounds":1,"persona_b":"poet"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << result;

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 7u);
    EXPECT_EQ(chats[0].system, "You are a debate moderator.");
    EXPECT_EQ(
        chats[0].user,
        "For the topic: The sun, what are the two main opposing viewpoints?\r\nRespond with exactly two positions "
        "labeled 'Position A:' and 'Position B:'.");
    EXPECT_EQ(chats[0].maxTokens, "1024");
    EXPECT_EQ(chats[1].system, "You are a expert debater.");
    EXPECT_EQ(chats[1].user,
              "You are a expert debater. Debate topic: The sun. Your position: Sun is good .\r\n\r\nProvide a "
              "compelling opening statement (2-3 paragraphs) arguing FOR your position.Include your main thesis, 2-3 "
              "key supporting arguments, and address potential counter-arguments.");
    EXPECT_EQ(chats[2].system, "You are a poet.");
    EXPECT_EQ(chats[3].user,
              "You are expert debater arguing Sun is good  on: The sun\r\n\r\nYOUR OPPONENT JUST SAID: open B\r\n\r\n"
              "Your task: 1) Identify weaknesses in opponent's argument, 2) Defend your position, 3) Strengthen your "
              "case. Respond in 2 paragraphs.");
    EXPECT_EQ(chats[3].temperature, "0.8");
    EXPECT_NE(chats[4].user.find("YOUR OPPONENT JUST SAID: rebut A1\r\n"), std::string::npos);
    const std::string transcript =
        "OPENING - expert debater (Sun is good ): open A\r\n\r\nOPENING - poet (Sun is bad): open B\r\n\r\n"
        "ROUND 1 - expert debater: rebut A1\r\n\r\nROUND 1 - poet: rebut B1\r\n\r\n";
    EXPECT_EQ(chats[5].system, "You are an impartial debate judge.");
    EXPECT_EQ(chats[5].maxTokens, "3072");
    EXPECT_NE(chats[5].user.find("FULL DEBATE TRANSCRIPT:\r\n" + transcript + "\r\n\r\nEvaluate based on:"),
              std::string::npos);
    EXPECT_EQ(chats[6].user,
              "Based on the debate about The sun, create a balanced synthesis.\r\n\r\nJUDGMENT: Scores... The WINNER "
              "IS B.\r\n\r\nCreate a conclusion that acknowledges valid points from both sides, identifies areas of "
              "agreement, and provides a nuanced perspective.");

    EXPECT_EQ(JsonAt(result, "position_a"), "Sun is good ");
    EXPECT_EQ(JsonAt(result, "position_b"), "Sun is bad");
    EXPECT_EQ(JsonAt(result, "winner"), "B");
    EXPECT_EQ(JsonAt(result, "debate_transcript"), transcript);
    EXPECT_EQ(JsonAt(result, "multi_model_mode"), "disabled");
    EXPECT_EQ(JsonAt(result, "model_used"), "qwen");
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "A balanced view of the sun debate");
    EXPECT_EQ(IQAsync_GetTaskField(id, "topic"), "The sun");
}

TEST_F(DebateTest, WinnerOnlyAndTheSecondDebater) {
    fake().Setup(kTwoLoaded);
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    ASSERT_EQ(LMS_DetectModels(), 2);
    IQ_SetArenaSlotBProbe([] { return true; });
    fake().TakeLog();
    // Both stances given and only a winner asked for: no moderator and no synthesis, the judgment is the answer.
    const std::string args =
        R"({"topic":"Tea","stance_a":"hot","stance_b":"iced","rounds":1,"conclusion_type":"winner")";
    for (int32_t i = 0; i < 4; ++i) {
        QueueReply("statement " + std::to_string(i));
    }
    QueueReply("[BEG]Neither side clearly prevailed here[END]");
    std::string id;
    std::string result = Run(args + "}", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << result;
    EXPECT_EQ(Models(), (std::vector<std::string>{"qwen", "llama", "qwen", "llama", "qwen"}));
    EXPECT_EQ(JsonAt(result, "winner"), "tie");
    EXPECT_EQ(lmsfix::JsonAt(result, "synthesis"), "");
    EXPECT_EQ(JsonAt(result, "multi_model_mode"), "enabled");
    EXPECT_EQ(JsonAt(result, "model_a"), "qwen");
    EXPECT_EQ(JsonAt(result, "model_b"), "llama");
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "Neither side clearly prevailed here");

    // Two models but multi-model mode refused, or the arena's slot B not enabled: debater B speaks with model A.
    for (const char* extra : {R"(,"use_multiple_models":"false"})", "}"}) {
        SCOPED_TRACE(extra);
        IQ_SetArenaSlotBProbe(std::string(extra) == "}" ? nullptr : +[] { return true; });
        for (int32_t i = 0; i < 4; ++i) {
            QueueReply("statement " + std::to_string(i));
        }
        QueueReply("[BEG]Neither side clearly prevailed here[END]");
        result = Run(args + extra, id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << result;
        EXPECT_EQ(Models(), std::vector<std::string>(5, "qwen"));
        EXPECT_EQ(JsonAt(result, "multi_model_mode"), "disabled");
        EXPECT_EQ(JsonAt(result, "model_used"), "qwen");
    }
}
