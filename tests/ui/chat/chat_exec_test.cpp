// The chat execution: route resolution (no provider the user did not choose, the same model dropped as secondary,
// an empty primary served by the secondary), the refusals that send nothing, and the roads against the fake LM
// Studio server (plain chat with the conversation, model checks and the model wait, the IQ chain through the
// shared executor with its fallbacks) and the unsupported vision route.
#include "ui/chat/chat_exec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/iq/iq_exec.h"
#include "ai/local/lms_fixture.h"

namespace {

using lmsfix::FakeLmStudio;

constexpr char kCrLf[] = "\r\n";

// Leaves the B side empty unless given, which stands for no secondary model. The stop flag,
// history and attachment keep their defaults, so a test that needs one sets it on the returned
// copy.
LMChat_ExecInputs Inputs(const std::string& providerA,
                         const std::string& modelA,
                         const std::string& providerB = "",
                         const std::string& modelB = "") {
    LMChat_ExecInputs in;
    in.providerA = providerA;
    in.modelA = modelA;
    in.providerB = providerB;
    in.modelB = modelB;
    in.maxTokens = 1000;
    return in;
}

TEST(ChatExecRoute, SelectorsStayWithTheChosenProvider) {
    struct Case {
        LMChat_ExecInputs in;
        std::string primary, secondary;
        bool primaryLocal, secondaryLocal, anthropic;
    };
    // GPT-4o differs from gpt-4o only in case and still counts as the same model, so that row has
    // no secondary. In the next row the selector carries its own openrouter: prefix, which wins
    // although providerB is empty. The last row shows that primaryLocal alone does not prove a
    // local model: Anthropic yields a bare model name with both primaryLocal and anthropic true.
    const Case cases[] = {
        {Inputs("OpenRouter", "openai/gpt-4o"), "openrouter:openai/gpt-4o", "", false, false, false},
        {Inputs("LM-Studio", "qwen2.5-7b"), "local:qwen2.5-7b", "", true, false, false},
        {Inputs("OpenAI", "gpt-4o", "OpenAI", "GPT-4o"), "openai:gpt-4o", "", false, false, false},
        {Inputs("OpenAI", "", "", "openrouter:meta-llama/llama-3-8b"), "openrouter:meta-llama/llama-3-8b", "", false,
         false, false},
        {Inputs("OpenAI", "gpt-4o", "LM-Studio", "qwen"), "openai:gpt-4o", "local:qwen", false, true, false},
        {Inputs("Anthropic", "claude-3-opus"), "claude-3-opus", "", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.providerA + " " + c.in.modelA);
        const LMChat_ExecRoute r = LMChat_ResolveRoute(c.in);
        EXPECT_EQ(r.primary, c.primary);
        EXPECT_EQ(r.secondary, c.secondary);
        EXPECT_EQ(r.primaryLocal, c.primaryLocal);
        EXPECT_EQ(r.secondaryLocal, c.secondaryLocal);
        EXPECT_EQ(r.anthropic, c.anthropic);
    }
}

TEST(ChatExecRoute, MessagesAppendTheNewTurnToTheCapturedHistory) {
    const std::string history = R"([{"role":"system","content":"S"},{"role":"user","content":"hi"}])";
    EXPECT_EQ(LMChat_MessagesWithTurn(history, " more \xC3\xA4 "),
              R"([{"role":"system","content":"S"},{"role":"user","content":"hi"},)"
              R"({"role":"user","content":"more \u00E4"}])");
    // A turn of blanks only adds no empty user message; the history comes back unchanged.
    EXPECT_EQ(LMChat_MessagesWithTurn(history, "  "), history);
}

TEST(ChatExecRefusals, NothingIsSentForAnthropicStopOrNoDirectPath) {
    LMChat_IQSettings blank;
    // Both strings start non-empty so the checks below prove that a refusal overwrites them
    // instead of leaving the caller's old text.
    std::string answer = "x", trace = "y";
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, Inputs("Anthropic", "claude"), answer, trace));
    EXPECT_EQ(trace,
              "Provider 'Anthropic' is currently not wired in Chat-Window. Use OpenRouter/OpenAI/DeepSeek/Grok "
              "or LM Studio local.");
    EXPECT_EQ(answer, "");
    // Even a refused call changes the caller's settings record, so the second call below already
    // starts with 120.
    EXPECT_EQ(blank.softTimeoutSec, 120);  // raised in place

    // A zero behind the running pointer means stop. This refusal gives no reason: the trace still
    // held the Anthropic text and must come back empty.
    const LONG stopped = 0;
    LMChat_ExecInputs in = Inputs("OpenAI", "gpt-4o");
    in.running = &stopped;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, in, answer, trace));
    EXPECT_EQ(trace, "");

    LMChat_IQSettings toolsOnly;
    // One set flag makes the record non-blank, and then useDirect at 0 really means off; a blank
    // record counts as direct. With no chain either, nothing is left that could produce an answer.
    toolsOnly.useTools = 1;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", toolsOnly, Inputs("OpenAI", "gpt-4o"), answer, trace));
    // The std::string wrapper is needed because two string literals cannot be joined with a plus
    // sign.
    EXPECT_EQ(trace, std::string("Direct LM: OFF\r\nIQ pipeline: ON\r\nLM tools: OFF\r\nModel A: openai:gpt-4o\r\n") +
                         "Direct LM is disabled and no IQ pipeline result is available.\r\n");
}

// Executor stand-in for the chain road: echoes the prompt, returns a fixed text, or fails.
std::string g_chainReply;
int32_t g_chainOk = 1;
int32_t ChainExecutors(const PromptExecArgs& args, std::string& result, std::string& modelUsed, std::string& error) {
    // Echoing the prompt is how a test produces the unchanged-prompt case. An empty g_chainReply
    // selects the echo, so it cannot be used to return an empty successful result.
    result = g_chainReply.empty() ? args.prompt : g_chainReply;
    modelUsed = args.model;
    if (g_chainOk == 0) {
        result.clear();
        error = "chain broke";
    }
    return g_chainOk;
}

std::vector<int32_t> g_sleeps;
// Only tested for null: a non-null value makes RecordSleep clear g_running itself, and nothing is
// written through this pointer.
const LONG* g_stopAfterSleep = nullptr;
LONG g_running = 1;
// Returns at once, so the model wait costs no real time and its length is read from the number of
// entries. Clearing g_running in here imitates a user who presses stop in the middle of a wait.
void RecordSleep(int32_t ms) {
    g_sleeps.push_back(ms);
    if (g_stopAfterSleep != nullptr)
        g_running = 0;
}

class ChatExecLocal : public lmsfix::LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        g_sleeps.clear();
        g_running = 1;
        g_stopAfterSleep = nullptr;
        LMChat_SetExecSleep(&RecordSleep);
        // The previous executors are kept and put back in TearDown, since the setting outlives
        // this fixture and would otherwise reach later tests.
        saved_ = IQExec_SetExecutors(&ChainExecutors);
        g_chainReply.clear();
        g_chainOk = 1;
    }
    void TearDown() override {
        LMChat_SetExecSleep(nullptr);
        IQExec_SetExecutors(saved_);
        LmsTest::TearDown();
    }
    // Points the stop flag at g_running so that RecordSleep can end the call under test. The
    // history closes with an assistant turn, so the prompt follows as the next user turn.
    LMChat_ExecInputs Local(const std::string& model) {
        LMChat_ExecInputs in = Inputs("LM-Studio", model);
        in.running = &g_running;
        in.historyJson = R"([{"role":"system","content":"You are a helpful assistant."},)"
                         R"({"role":"user","content":"Wie geht's?"},{"role":"assistant","content":"Gut, danke."}])";
        return in;
    }
    // Gives an empty string when no chat was sent, so the searches in the body fail as normal
    // expectations instead of calling back() on an empty vector.
    std::string LastChatBody() {
        const std::vector<lmsfix::Request> chats = fake().Take("POST", "/v1/chat/completions");
        return chats.empty() ? std::string() : chats.back().body;
    }
    IQExecutorsFn saved_ = nullptr;
};

TEST_F(ChatExecLocal, PlainChatSendsTheConversationAndTracesTheRoute) {
    LMChat_IQSettings blank;
    std::string answer, trace;
    // The prompt mixes two-byte and three-byte UTF-8 sequences, so the echo shows that text
    // outside Latin-1 survives the way to the server and back.
    ASSERT_TRUE(LMChat_ExecuteWithIQTools("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\xBC\xA2", blank,
                                          Local("qwen"), answer, trace))
        << trace;
    EXPECT_EQ(answer, "Echo: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\xBC\xA2");
    EXPECT_EQ(trace, "Direct LM: ON\r\nIQ pipeline: OFF\r\nLM tools: OFF\r\nModel A: local:qwen\r\n");
    const std::string body = LastChatBody();
    // The echoed answer holds only the new prompt, so the earlier turns have to be looked up in
    // the request body.
    EXPECT_NE(body.find("Gut, danke."), std::string::npos) << body;
    EXPECT_NE(body.find("You are a helpful assistant."), std::string::npos) << body;
}

TEST_F(ChatExecLocal, ModelChecksRefuseBeforeAnyChat) {
    LMChat_IQSettings blank;
    std::string answer, trace;
    // The refusal names the model in lower case although the caller wrote Llama.
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, Local("Llama"), answer, trace));
    EXPECT_EQ(trace,
              "Model [llama] is not loaded in LM Studio. Loaded models: qwen. Please load the model or select a "
              "different one.");
    EXPECT_TRUE(fake().Take("POST", "/v1/chat/completions").empty());

    // An instance request of a loaded model passes the check.
    EXPECT_EQ(LMChat_ExecuteWithIQTools("Q", blank, Local("qwen:2"), answer, trace), true) << trace;
    EXPECT_EQ(trace.find("is not loaded"), std::string::npos) << trace;
}

TEST_F(ChatExecLocal, WaitsForAModelAndStopsOnRequest) {
    // The server knows the model but lists no loaded instance of it, which is what starts the
    // wait.
    fake().Setup(R"({"models":[{"key":"qwen","type":"llm"}]})");
    LMChat_IQSettings blank;
    std::string answer, trace;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, Local("qwen"), answer, trace));
    EXPECT_EQ(trace, "No models loaded in LM Studio. Please load a model first.");
    // The wait is bounded: after 30 sleeps without a loaded model the call gives up with its own
    // message.
    EXPECT_EQ(g_sleeps.size(), 30u);

    g_sleeps.clear();
    // The first sleep clears g_running and the call must notice it before sleeping again, hence
    // one recorded entry instead of 30 and a different message.
    g_stopAfterSleep = &g_running;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, Local("qwen"), answer, trace));
    EXPECT_EQ(trace, "Cancelled while waiting for models to load.");
    EXPECT_EQ(g_sleeps.size(), 1u);
}

TEST_F(ChatExecLocal, ServerDownIsReportedWithoutWaiting) {
    // Nothing answers at this address, so the call must end at once; the wait is meant for a
    // reachable server that has no model loaded.
    LMS_Init("http://127.0.0.1:" + std::to_string(testenv::ClosedPort()) + "/v1");
    LMChat_IQSettings blank;
    std::string answer, trace;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", blank, Local("qwen"), answer, trace));
    EXPECT_EQ(trace, "LM Studio server is not running on localhost:1234.");
    EXPECT_TRUE(g_sleeps.empty());
}

// The steps share one settings record and build on each other: useDirect stays 1 from the second
// step on, and g_chainReply from the third, so their order matters.
TEST_F(ChatExecLocal, ChainRoadAndItsFallbacks) {
    LMChat_IQSettings s;
    s.chainCsv = "validate";
    s.useTools = 1;
    std::string answer, trace;

    // Unchanged prompt with direct LM off: the pipeline output itself is the answer.
    ASSERT_TRUE(LMChat_ExecuteWithIQTools("Same text", s, Local("qwen"), answer, trace)) << trace;
    EXPECT_EQ(answer, "Same text");
    EXPECT_NE(trace.find("IQ chain result matches the original prompt; returning pipeline output because direct LM is "
                         "OFF.\r\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Shared IQ executor: ON\r\n"), std::string::npos) << trace;
    // With no chat request made, the answer can only have come from ChainExecutors.
    EXPECT_TRUE(fake().Take("POST", "/v1/chat/completions").empty());

    // Unchanged prompt with direct LM on: plain chat instead.
    s.useDirect = 1;
    ASSERT_TRUE(LMChat_ExecuteWithIQTools("Same text", s, Local("qwen"), answer, trace)) << trace;
    EXPECT_EQ(answer, "Echo: Same text");
    EXPECT_NE(trace.find("IQ chain returned unchanged prompt; using standard chat fallback.\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" - falling back to standard chat\r\n"), std::string::npos) << trace;

    // A chain output goes to the model as the new user turn.
    g_chainReply = "Better question";
    ASSERT_TRUE(LMChat_ExecuteWithIQTools("Q", s, Local("qwen"), answer, trace)) << trace;
    // The chain received Q and returned another text, so that text replaces the prompt in the chat
    // request.
    EXPECT_EQ(answer, "Echo: Better question");

    // A failed chain with fail-fast set ends the call.
    g_chainOk = 0;
    // Direct LM is still on from the second step, yet the call returns false: fail-fast takes
    // precedence over the plain chat fallback.
    s.failFastFallback = 1;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("Q", s, Local("qwen"), answer, trace));
    EXPECT_NE(trace.find("Shared IQ error: chain broke\r\n - fail-fast research fallback active\r\n"),
              std::string::npos)
        << trace;
}

TEST_F(ChatExecLocal, ImageWithDeepSeekPrimaryNamesTheUnsupportedRoute) {
    LMChat_ExecInputs in = Inputs("DeepSeek", "deepseek-chat");
    in.attachment = {true, true, "C:\\pic.png", "", "pic.png"};
    LMChat_IQSettings blank;
    std::string answer, trace;
    EXPECT_FALSE(LMChat_ExecuteWithIQTools("What is this?", blank, in, answer, trace));
    // The image line is written before the route is rejected, so the trace shows both, in that
    // order.
    EXPECT_NE(trace.find("Vision: Analyzing image pic.png\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Vision error: Vision route is not supported for provider 'deepseek'.\r\n"), std::string::npos)
        << trace;
}

}  // namespace
