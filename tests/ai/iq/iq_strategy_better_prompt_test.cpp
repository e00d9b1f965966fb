/*
 * Runs the BetterPrompt handler against a fake model server and checks the requests it received,
 * the stored task fields and the final result. In default mode a task makes one call to enhance
 * the query and one to execute the enhanced text, with a single retry if the answer looks like a
 * prompt; a manual template replaces the first call. Replies are handed out in the order they were
 * queued, so each test queues them before Run. The fixture runs the task on the calling thread, so
 * the task has normally ended when Run returns.
 */
#include <string>

#include "ai/iq/iq_betterprompt.h"
#include "ai/iq/iq_strategy_better_prompt.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/local/lms_state.h"

using iqfix::JsonAt;
using iqstrat::Answer;

namespace {

// The system message expected with the execution call; the enhancement call uses a different one.
constexpr char kExecSystem[] = "You are an assistant that executes requests and returns only final user-facing output.";

// 130 characters: long enough not to be taken for a rewritten prompt.
const std::string kLongAnswer =
    "[BEG]\r\nCream butter and sugar, fold in flour, cocoa and a pinch of salt, add the chocolate chips and bake "
    "at 180 C for 11 minutes.\r\n[END]";

class BetterPromptTest : public iqstrat::StrategyTest {
  protected:
    void SetUp() override {
        StrategyTest::SetUp();
        // Runs the task body inside the handler call and then reports a successful start. This
        // lets the tests read results straight after Run without waiting.
        INT_IQ_BP_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
            thread(token);
            return true;
        });
    }
    void TearDown() override {
        // A null starter brings back the real thread, which RealThreadCompletes relies on too.
        INT_IQ_BP_SetThreadStarterForTests(nullptr);
        StrategyTest::TearDown();
    }
    static std::string Run(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_BetterPrompt, "IQTools::BetterPrompt", args, taskId);
    }
    // The expected user message of an execution call, compared character for character, including
    // the CRLF line ends. The text to execute comes last, after REQUEST:, so any change to the
    // wording in the strategy has to be repeated here.
    static std::string Execution(const std::string& enhanced) {
        return "Execute the following user request and return only the final result content.\r\n"
               "Do NOT return rewritten prompts, prompt improvements, titles, or analysis.\r\n"
               "Do NOT prefix with labels like 'Improved Prompt'.\r\n"
               "Return ONLY the final user-facing answer inside exactly one [BEG]...[END] block. Do not include "
               "thinking process, analysis, critique, XML, or commentary outside that block.\r\n\r\nREQUEST:\r\n" +
               enhanced;
    }
};

}  // namespace

TEST(IqBetterPrompt, WrapperAndPromptLikeReplies) {
    // The phrases are found anywhere in the text and in any letter case. A fragment is not enough:
    // "the following user request" needs its instruction around it, and "return only the final
    // result content" does not count when it stands alone.
    const std::pair<const char*, bool> wrappers[] = {
        {"", false},
        {"Cookie recipe", false},
        {"Please IMPROVE THE FOLLOWING PROMPT: cookies", true},
        {"refine the following prompt x", true},
        {"Rewrite the following user request now", true},
        {"Turn the following user request into a better prompt", true},
        {"the following user request is fine", false},
        {"Execute ... return only the final result content.\r\nREQUEST:\r\nx", true},
        {"return only the final result content", false},
    };
    for (const auto& [text, wrapper] : wrappers) {
        EXPECT_EQ(IQ_BP_IsWrapperText(text), wrapper) << text;
    }
    // The two lengths sit on either side of the limit: a reply of 119 characters is taken for a
    // prompt, one of 120 is not.
    const std::string long119(119, 'a');
    const std::string long120(120, 'a');
    // From "Prompt: " onwards the replies are all longer than 120 characters, so only their
    // wording can mark them as prompts. "Here?s" covers an apostrophe that was turned into a
    // question mark.
    const std::pair<std::string, bool> replies[] = {
        {"   ", true},
        {long119, true},
        {long120, false},
        {"  " + long120 + "  ", false},
        {"Prompt: " + long120, true},
        {"Here is the IMPROVED PROMPT you asked for. " + long120, true},
        {"here's a refined version " + long120, true},
        {"Here?s a refined version " + long120, true},
        {"Here is a refined prompt " + long120, true},
    };
    for (const auto& [reply, looks] : replies) {
        EXPECT_EQ(IQ_BP_LooksLikePrompt(reply), looks) << reply.substr(0, 40);
    }
}

TEST_F(BetterPromptTest, HandlerChoosesQueryAndStoresTaskValues) {
    // A starter that leaves the task queued, so that what the handler stored can be read.
    INT_IQ_BP_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });
    struct Case {
        const char* args;
        const char* query;
        const char* preset;
        const char* style;
    };
    // The remaining rows show the clean-up of arguments: quotes around the whole query are
    // removed, tone serves as style, " auto " is stored as AUTO, and a manual template sets the
    // preset to MANUAL without a preset argument. Without tone or style, the style is "detailed".
    const Case cases[] = {
        // The user's own request wins over a wrapper instruction that contains it.
        {R"({"query":"Improve the following prompt: cookies","origin_query":"cookies"})", "cookies", "", "detailed"},
        {R"({"query":"Improve the following prompt: cookies"})", "Improve the following prompt: cookies", "",
         "detailed"},
        {R"({"query":"\"Cookie recipe\"","tone":"concise","preset":" auto "})", "Cookie recipe", "AUTO", "concise"},
        {R"({"instruction":"cake","manual_template":"  T: [Insert your task here]"})", "cake", "MANUAL", "detailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        const std::string reply = Run(c.args, id);
        EXPECT_EQ(JsonAt(reply, "status"), "processing");
        EXPECT_EQ(JsonAt(reply, "message"),
                  "BetterPrompt is running in background. Use IQTools::GetResult with task_id.");
        EXPECT_EQ(JsonAt(reply, "estimated_time"), "30-90 seconds");
        const int32_t slot = IQAsync_FindSlot(id);
        // Slots are numbered from 1, so 0 cannot be a valid slot for the reads below.
        ASSERT_GT(slot, 0);
        EXPECT_EQ(IQAsync_GetPayload(slot), c.query) << "the payload is the query itself";
        EXPECT_EQ(IQAsync_GetTaskField(id, "query"), c.query);
        EXPECT_EQ(IQAsync_GetTaskField(id, "preset_requested"), c.preset);
        EXPECT_EQ(IQAsync_GetTaskField(id, "style"), c.style);
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting prompt enhancement...");
    }

    std::string id;
    Run("{\"query\":\"q\",\"manual_template\":\"" + std::string(5000, 'x') + "\"}", id);
    // A template of 5000 characters is cut to its first 4096 rather than refused.
    EXPECT_EQ(IQAsync_GetTaskField(id, "manual_template"), std::string(4096, 'x'));

    // "topic" is no query key of this tool.
    IQAsync_ReleaseAll();
    EXPECT_EQ(Run(R"({"topic":"cookies"})", id),
              "Error executing tool 'IQTools::BetterPrompt' (Code: MISSING_PARAM): Required prompt text is missing. "
              "Use query/prompt/text/message/input.");
    // All slots were released before this call, so an unused slot 1 shows that the missing query
    // was refused before a task was begun.
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);

    // Here the task already exists when the start fails, so it has to be marked as failed;
    // otherwise slot 1 would look as if it were still waiting for its thread.
    INT_IQ_BP_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return false; });
    EXPECT_NE(Run(R"({"query":"q"})", id).find("(Code: THREAD_ERROR): Failed to start background thread."),
              std::string::npos);
    EXPECT_EQ(IQAsync_GetSlotStatus(1), kIQFailed);
}

TEST_F(BetterPromptTest, DefaultModeEnhancesThenExecutes) {
    const std::string enhanced = "Write a detailed chocolate cookie recipe with quantities, steps and baking times.";
    // The spaces around the reply must be gone from the execution prompt and from every place
    // where the enhanced text is stored.
    QueueReply("  " + enhanced + "  ");
    QueueReply(kLongAnswer);
    std::string id;
    Run(R"({"prompt":"Cookie recipe","style":"technical"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::vector<iqstrat::Chat> chats = Chats();
    // Must be an ASSERT, since both entries are indexed below: 0 is the enhancement, 1 the
    // execution.
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].system, "You are a Prompt Engineering Expert.");
    // The expected text comes from the strategy's own builder, so this checks that query and style
    // reach it, not how the prompt is worded.
    EXPECT_EQ(chats[0].user, IQBP_DefaultEnhancePrompt("Cookie recipe", "technical"));
    EXPECT_EQ(chats[0].temperature, "0.4");
    EXPECT_EQ(chats[0].maxTokens, "2000");
    EXPECT_EQ(chats[1].system, kExecSystem);
    EXPECT_EQ(chats[1].user, Execution(enhanced));
    EXPECT_EQ(chats[1].temperature, "0.7");
    EXPECT_EQ(chats[1].maxTokens, "3000");

    const std::string result = IQAsync_GetTaskResult(id);
    // Both sides pass through Answer, which takes the text out of its [BEG]...[END] block, so the
    // comparison does not depend on the markers.
    EXPECT_EQ(Answer(JsonAt(result, "final_answer")), Answer(kLongAnswer));
    EXPECT_EQ(JsonAt(result, "enhanced_prompt"), enhanced);
    EXPECT_EQ(JsonAt(result, "preset_requested"), "");
    EXPECT_EQ(JsonAt(result, "preset_applied"), "");
    EXPECT_EQ(JsonAt(result, "model_used"), "qwen");
    EXPECT_EQ(JsonAt(result, "status"), "completed");
    // The enhanced prompt is kept in three places that must agree: the result, the memory store
    // and the task field.
    EXPECT_EQ(iqfix::Memory("IQ_Enhanced"), enhanced);
    EXPECT_EQ(IQAsync_GetTaskField(id, "enhanced"), enhanced);
}

TEST_F(BetterPromptTest, ShortOrPromptLikeExecutionIsRetriedOnce) {
    struct Case {
        const char* enhancement;
        std::string first;
        std::string second;
        const char* executed;  // the REQUEST part of the execution prompt
    };
    // The first reply has 7 characters for "[BEG]" and its line end, 105 letters, and 7 for the
    // line end and "[END]": 119 in all, one short of the limit. In the second row the reply is
    // long enough, and its "Improved Prompt" label alone causes the retry.
    const Case cases[] = {
        // A too-short enhancement executes the query; a 119-character reply costs the one retry, whose reply is
        // the answer even though it is just as short.
        {"Better.", "[BEG]\r\n" + std::string(105, 'a') + "\r\n[END]", "[BEG]\r\nShort but final answer.\r\n[END]",
         "Cookie recipe"},
        {"A much better prompt for cookies", "Improved Prompt: " + kLongAnswer, kLongAnswer,
         "A much better prompt for cookies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executed);
        // Queued in call order: enhancement, first execution, retry.
        QueueReply(c.enhancement);
        QueueReply(c.first);
        QueueReply(c.second);
        std::string id;
        Run(R"({"query":"Cookie recipe"})", id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        EXPECT_EQ(Answer(JsonAt(IQAsync_GetTaskResult(id), "final_answer")), Answer(c.second));
        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_EQ(chats.size(), 3u);
        EXPECT_EQ(chats[1].user, Execution(c.executed));
        // The retry repeats the same request; only the temperature drops, from 0.7 to 0.45.
        EXPECT_EQ(chats[2].user, chats[1].user);
        EXPECT_EQ(chats[2].temperature, "0.45");
        EXPECT_EQ(chats[2].maxTokens, "3000");
    }
}

TEST_F(BetterPromptTest, RetryThatFailsKeepsTheFirstAnswer) {
    // 43 characters with its markers, well under 120, so it sets off the retry that then fails.
    const std::string shortAnswer = "[BEG]\r\nBake at 180 C for 11 minutes.\r\n[END]";
    QueueReply("A much better prompt for cookies");
    QueueReply(shortAnswer);
    fake().Queue("/v1/chat/completions", 500, R"({"error":"model crashed"})", 20);
    std::string id;
    Run(R"({"query":"Cookie recipe"})", id);
    // A failed retry does not fail the task: a short answer is still better than none.
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(Answer(JsonAt(IQAsync_GetTaskResult(id), "final_answer")), "Bake at 180 C for 11 minutes.");
}

TEST_F(BetterPromptTest, PresetModeSkipsTheEnhancementCall) {
    // One reply is enough, because filling in the template takes no model call.
    QueueReply(kLongAnswer);
    std::string id;
    Run(R"({"query":"cookies","manual_template":"You are a baker. [Insert your task here] Be exact."})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 1u);
    const std::string result = IQAsync_GetTaskResult(id);
    // The placeholder is replaced by the query and the text on both sides of it is kept; the
    // result is what gets executed.
    EXPECT_EQ(JsonAt(result, "enhanced_prompt"), "You are a baker. cookies Be exact.");
    EXPECT_EQ(chats[0].user, Execution("You are a baker. cookies Be exact."));
    EXPECT_EQ(JsonAt(result, "preset_requested"), "MANUAL");
    EXPECT_EQ(JsonAt(result, "preset_applied"), "MANUAL");
    EXPECT_EQ(IQAsync_GetTaskField(id, "preset_applied"), "MANUAL");
}

TEST_F(BetterPromptTest, FailuresModelFallbackAndCancellation) {
    // Both execution calls fail: the model client's error text is the task's error; the enhancement that failed
    // before them only made the query the improved prompt.
    LMS_Init("http://127.0.0.1:9/v1");
    std::string id;
    Run(R"({"query":"Cookie recipe"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    const std::string error = JsonAt(IQAsync_GetTaskResult(id), "error");
    EXPECT_FALSE(error.empty());
    // The generic message would hide the cause, so the task has to carry the client's own error
    // text.
    EXPECT_NE(error, "Failed to get response from LLM");
    // With no enhancement to use, the query itself is stored as the enhanced prompt and execution
    // goes on with it.
    EXPECT_EQ(IQAsync_GetTaskField(id, "enhanced"), "Cookie recipe");

    // Blank execution replies fail the task with the model client's reason, not an empty success.
    LMS_Init(fake().ApiBase());
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("   "), 40);
    Run(R"({"query":"Cookie recipe"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Empty assistant content in LM response.");

    // Without a model argument or an IQ model, the model of loaded slot 1 runs every call.
    fake().Setup(lmsfix::kOneModel);
    // Clears the IQ model, so that the choice falls through to the loaded model.
    IQAPI_SetModel("");
    QueueReply("A much better prompt for cookies");
    QueueReply(kLongAnswer);
    Run(R"({"query":"Cookie recipe"})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "model_used"), "qwen");

    // A task cancelled before its thread runs keeps its reason, and no model is called.
    fake().TakeLog();
    INT_IQ_BP_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
        // Turns the token back into a slot number. Slots start at 1, so a remainder of 0 means the
        // last slot: with N slots, token N gives slot N and token N + 1 gives slot 1.
        const int32_t slot = token % kIQTaskSlots == 0 ? kIQTaskSlots : token % kIQTaskSlots;
        // Cancels before the body runs, so the body finds its task already ended and must leave
        // the status and reason alone.
        IQAsync_CancelTask(slot, "BetterPrompt", IQAsync_GetSlotTaskId(slot), "user said stop", 0);
        thread(token);
        return true;
    });
    Run(R"({"query":"Cookie recipe"})", id);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQCancelled);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "user said stop");
    // The server's log was emptied just before this run, so any request found here would come from
    // the cancelled task.
    EXPECT_TRUE(Chats().empty());
}

TEST_F(BetterPromptTest, RealThreadCompletes) {
    INT_IQ_BP_SetThreadStarterForTests(nullptr);
    // Both replies have to be in place before Run, since the real thread may call the model at
    // once.
    QueueReply("A much better prompt for cookies");
    QueueReply(kLongAnswer);
    std::string id;
    Run(R"({"query":"Cookie recipe"})", id);
    // Run can return while the task is still working, so the result may be read only after this
    // wait.
    ASSERT_EQ(WaitEnded(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(Answer(JsonAt(IQAsync_GetTaskResult(id), "final_answer")), Answer(kLongAnswer));
}
