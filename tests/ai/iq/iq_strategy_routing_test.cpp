/*
 * Checks how loosely typed request arguments become numbers, flags and model names, and which
 * model a task ends up using. The parsing tests are plain calls, while the routing tests work on
 * process-wide model settings and put back what they change. A model set while a run scope is
 * active belongs to that run and to the threads it starts; set elsewhere, it becomes the process
 * default. The final test sends two tasks to a fake endpoint at once to show that their models do
 * not mix.
 */
#include <string>

#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_strategy_socratic.h"
#include "ai/local/lms_fixture.h"
#include "net/loopback.h"

using iqfix::IqTest;

namespace {
using RoutingModelTest = iqstrat::StrategyTest;

// Two loaded models, each with a single instance whose id equals its key, so a request can name
// either one directly.
constexpr char kAlphaBeta[] = R"({"models":[{"key":"alpha","type":"llm","instances":[{"id":"alpha"}]},)"
                              R"({"key":"beta","type":"llm","instances":[{"id":"beta"}]}]})";

// What a thread started inside a run saw of the model layer.
struct SeenByThread {
    std::string model;
    int32_t tokens = 0;
    HANDLE done = nullptr;
};
// Global because the thread function receives only an integer and has no other way to hand back
// what it saw.
SeenByThread g_seen;

int32_t RecordRunSettings(int32_t) {
    g_seen.model = IQAPI_GetModel();
    g_seen.tokens = IQAPI_EffectiveMaxTokens(0);
    // Signalled last, so that the waiting test finds both fields filled in.
    SetEvent(g_seen.done);
    return 1;
}

}  // namespace

TEST(IqRouting, TypedArguments) {
    // This test has no fixture, so it sets up the JSON library itself.
    W_JSON_Init();
    struct Whole {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The accepted texts follow JSON number syntax, which rules out a leading plus or zero but
    // allows 5.0 and 1e3 because their values are whole. The range is symmetric: -2147483648 is
    // refused although it fits in 32 bits.
    const Whole wholes[] = {
        {"5", true, 5},
        {" 5.0 ", true, 5},
        {"1e3", true, 1000},
        {"2147483647", true, 2147483647},
        {"-2147483647", true, -2147483647},
        {"2147483648", false, 0},
        {"-2147483648", false, 0},
        {"5.5", false, 0},
        {"+5", false, 0},
        {"05", false, 0},
        {"five", false, 0},
        {"", false, 0},
    };
    for (const Whole& c : wholes) {
        SCOPED_TRACE(c.text);
        // Starts at a value no case expects, which proves that a refused text sets the result to 0
        // instead of leaving it alone.
        int32_t value = 77;
        EXPECT_EQ(IQ_TryParseWholeNumber(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    float f = 1.0f;
    EXPECT_TRUE(IQ_TryParseNumber("0.25", f));
    EXPECT_FLOAT_EQ(f, 0.25f);
    // 1e39 is a valid number but lies beyond the largest float, about 3.4e38. The next text fails
    // on syntax, having no digit before the point.
    EXPECT_FALSE(IQ_TryParseNumber("1e39", f));
    EXPECT_FALSE(IQ_TryParseNumber(".5", f));

    struct Flag {
        const char* text;
        bool defaultValue;
        bool expected;
    };
    // Words are matched without regard to case or padding. An unknown word such as maybe is tried
    // with both defaults to show that the default decides.
    const Flag flags[] = {
        {"2", false, true},   {"0.0", true, true},    {"maybe", true, true}, {"maybe", false, false},
        {"", true, true},     {" OFF ", true, false}, {"Y", false, true},    {"enabled", false, false},
        {"0x1", false, false}};  // hex is no number here, so the default holds
    for (const Flag& c : flags) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IQ_ParseBoolArg(c.text, c.defaultValue), c.expected);
    }

    // Numeric arguments: the leading decimal number, halves to the even neighbour.
    const std::pair<const char*, int32_t> numbers[] = {{"7.6", 8},     {"4.4", 4},    {"2.5", 2}, {"3.5", 4},
                                                       {" -1.5x", -2}, {"12abc", 12}, {"abc", 0}, {"", 0},
                                                       {"1e3", 1},     {".5", 0}};
    // This reader is looser than the whole-number parser above and ignores exponents: 1e3 gives 1
    // here but 1000 there. Text that does not begin with a digit or sign gives 0.
    for (const auto& [text, expected] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IQ_NumericArg(text), expected);
    }
}

TEST(IqRouting, MetaAnswers) {
    // Opens with the same word as the short case but runs to 528 characters, so a long answer is
    // not taken for mere commentary because of its first word.
    const std::string longIssues = "issues: " + std::string(520, 'x');
    const std::pair<std::string, bool> cases[] = {
        {"VALID: yes, the answer holds", true},
        {"Issues: the second step is wrong", true},
        {longIssues, false},
        {"Strengths: clear. Weaknesses: short.", true},
        {"[BEG]\r\nParis is the capital of France.\r\n[END]", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(IQ_IsMetaAnswer(text), expected);
    }
}

TEST_F(IqTest, ModelArgumentsAndPayloadCopy) {
    // Blank and empty names are skipped, so the search goes on to model_a.
    const int32_t a = Request("IQTools::X", R"({"model_a":"alpha","model1":" ","model_primary":""})");
    EXPECT_EQ(IQ_GetPrimaryModelArg(a), "alpha");
    W_JSON_FreeHandle(a);
    // With several names filled in, model wins over model_primary and model2 wins over model_b.
    const int32_t both = Request("IQTools::X", R"({"model_primary":"p","model":"m","model_b":"b","model2":"two"})");
    EXPECT_EQ(IQ_GetPrimaryModelArg(both), "m");
    EXPECT_EQ(IQ_GetSecondaryModelArg(both), "two");
    W_JSON_FreeHandle(both);

    // The primary model is stored as model, and the secondary as both model_secondary and model2.
    // Other names given in the request are kept beside them, except model_primary: p, a and b come
    // out as model p, model_a a, and b under three names.
    const std::pair<const char*, const char*> copies[] = {
        {R"({"model2":"openai:gpt"})", R"({"model_secondary":"openai:gpt","model2":"openai:gpt"})"},
        {R"({"model_primary":"p","model_a":"a","model_b":"b"})",
         R"({"model":"p","model_a":"a","model_secondary":"b","model2":"b","model_b":"b"})"},
        {R"({"model1":"one"})", R"({"model":"one","model1":"one"})"},
    };
    for (const auto& [args, expected] : copies) {
        SCOPED_TRACE(args);
        const int32_t req = Request("IQTools::X", args);
        const int32_t payload = W_JSON_ParseStringUtf8("{}");
        IQ_CopyModelArgsToPayload(req, payload);
        EXPECT_EQ(IQ_JsonDocText(payload), lmsfix::Canon(expected));
        W_JSON_FreeHandle(payload);
        W_JSON_FreeHandle(req);
    }

    // Outside a task's run the routed model becomes the process default; no model argument leaves it alone.
    IQAPI_SetModel("before");
    const int32_t routed = Request("IQTools::X", R"({"model":"openai:gpt-4o"})");
    IQ_ApplyRoutedModel(routed);
    EXPECT_EQ(IQAPI_GetModel(), "openai:gpt-4o");
    W_JSON_FreeHandle(routed);
    const int32_t none = Request("IQTools::X", "{}");
    IQ_ApplyRoutedModel(none);
    EXPECT_EQ(IQAPI_GetModel(), "openai:gpt-4o");
    W_JSON_FreeHandle(none);
    // Clears the process default so that later tests do not inherit this model.
    IQAPI_SetModel("");
}

TEST(IqRouting, LocalSecondaryModelNeedsArenaSlotB) {
    struct Case {
        const char* model;
        bool kept;
    };
    // A name without a provider prefix counts as local, just like the two local prefixes. An empty
    // name is blocked as well, so multi-model mode cannot go on without a second model.
    const Case cases[] = {
        {"lmstudio:qwen", false}, {"local:qwen", false}, {"qwen", false}, {"", false}, {"openai:gpt-4o", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // A new capture for each case keeps an earlier message from satisfying a later check.
        nettest::LogCapture log;
        std::string model = c.model;
        bool multi = true;
        // Both arguments are changed in place: blocking empties the name and turns the flag off
        // together.
        IQ_BlockLocalSecondaryModel(model, multi, "MultiVote");
        EXPECT_EQ(multi, c.kept);
        EXPECT_EQ(model, c.kept ? std::string(c.model) : std::string());
        EXPECT_EQ(log.Has("MultiVote: blocked local secondary model because slot B is not explicitly enabled."),
                  !c.kept);
    }
    // With slot B enabled on a local provider, a local secondary model stays; a run without multi-model is left alone.
    IQ_SetArenaSlotBProbe([] { return true; });
    std::string model = "local:qwen";
    bool multi = true;
    IQ_BlockLocalSecondaryModel(model, multi, "CrossResolve");
    EXPECT_TRUE(multi);
    EXPECT_EQ(model, "local:qwen");
    // Must come before the last check. With the probe still answering true, the local model would
    // stay anyway and the cleared flag would prove nothing.
    IQ_SetArenaSlotBProbe(nullptr);
    multi = false;
    IQ_BlockLocalSecondaryModel(model, multi, "CrossResolve");
    EXPECT_EQ(model, "local:qwen");
}

TEST_F(RoutingModelTest, StrategyModelFallsBackToLoadedModels) {
    lmsfix::FakeLmStudio::Get().Setup(R"({"models":[{"key":"alpha","type":"llm","instances":[{"id":"alpha"}]},)"
                                      R"({"key":"beta","type":"llm","instances":[{"id":"beta"}]}]})");
    // Going through another address first makes the next call a real change of address, even if an
    // earlier test used the same fake server.
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
    // A selection left by another test would win over the loaded model expected below.
    INT_IQ_ResetSelectedModel();
    EXPECT_EQ(IQ_ResolveStrategyModel(" openai:gpt "), "openai:gpt");
    EXPECT_EQ(IQ_ResolveStrategyModel(""), "alpha");  // nothing selected: loaded slot 1
    const int32_t select = Request("IQTools::SelectModel", R"({"model":"beta"})");
    // The handler returns a response handle of its own, which has to be freed besides the request.
    W_JSON_FreeHandle(FM_IQ_SelectModel(select));
    W_JSON_FreeHandle(select);
    EXPECT_EQ(IQ_ResolveStrategyModel(""), "beta");
    INT_IQ_ResetSelectedModel();
}

// A run has its own model and token limit, which the threads it starts share; outside it, and in a run that sets
// none, the process defaults apply and stay as they were.
TEST_F(IqTest, RunSettingsStayWithTheirRun) {
    IQAPI_SetModel("default-model");
    IQAPI_SetMaxTokens(1000);
    {
        // The new run has no settings yet, so the first two checks see the process defaults.
        // Leaving the block ends the scope, and the same calls then read the defaults again.
        const IQRunScope run(IQAPI_CurrentRun());
        EXPECT_EQ(IQAPI_GetModel(), "default-model");
        EXPECT_EQ(IQAPI_EffectiveMaxTokens(0), 1000);
        IQAPI_SetModel(" run-model ");
        IQAPI_SetMaxTokens(5000);
        EXPECT_EQ(IQAPI_GetModel(), "run-model");
        EXPECT_EQ(IQAPI_EffectiveMaxTokens(0), 5000);
        // A manual-reset event that starts unsignalled, so the signal is not lost if the thread
        // finishes before the wait begins.
        g_seen.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(IQ_StartDetachedThread(&RecordRunSettings, 0, false));
        ASSERT_EQ(WaitForSingleObject(g_seen.done, 10000), WAIT_OBJECT_0);
        CloseHandle(g_seen.done);
        EXPECT_EQ(g_seen.model, "run-model");
        EXPECT_EQ(g_seen.tokens, 5000);
    }
    EXPECT_EQ(IQAPI_GetModel(), "default-model");
    EXPECT_EQ(IQAPI_EffectiveMaxTokens(0), 1000);
    IQAPI_SetMaxTokens(kIQDefaultTokens);
    IQAPI_SetModel("");
}

// Two tasks routed to different models run at the same time on their own threads. Every reply is held back, so
// both tasks have routed before either sends its second request: each request still names its own task's model,
// and the process default is untouched.
TEST_F(RoutingModelTest, ConcurrentTasksEachReachTheEndpointWithTheirOwnModel) {
    fake().Setup(kAlphaBeta);
    LMS_Init("http://127.0.0.1:9/unused");
    LMS_Init(fake().ApiBase());
    INT_IQ_SetThreadStarterForTests(nullptr);
    const std::string reply = lmsfix::ChatAnswer("[BEG]\r\nQuestions and an answer about the topic\r\n[END]");
    // Two requests for each of the two tasks. All replies are alike, so it does not matter which
    // task receives which.
    for (int i = 0; i < 4; ++i) {
        fake().QueueWith("/v1/chat/completions", 200, reply, "\"delay_ms\":400");
    }
    // Drops the requests logged during setup.
    fake().TakeLog();
    std::string alpha;
    std::string beta;
    CallHandler(&FM_IQ_Socratic, "IQTools::Socratic", R"({"query":"Topic alpha","model":"alpha"})", alpha);
    CallHandler(&FM_IQ_Socratic, "IQTools::Socratic", R"({"query":"Topic beta","model":"beta"})", beta);
    for (const std::string& id : {alpha, beta}) {
        EXPECT_EQ(WaitEnded(id), kIQCompleted) << IQAsync_GetTaskResult(id);
        // The ending's last field: the task thread has no more memory-store writes to make.
        const DWORD start = GetTickCount();
        while (IQAsync_GetTaskField(id, "ttl_sec").empty() && GetTickCount() - start < 10000) {
            Sleep(20);
        }
    }
    const std::vector<lmsfix::Request> sent = fake().Take("POST", "/v1/chat/completions");
    EXPECT_EQ(sent.size(), 4u);
    for (const lmsfix::Request& r : sent) {
        // The topic in the user message is the only sign of which task sent a request, so it
        // decides the model to expect.
        const std::string user = lmsfix::JsonAt(r.body, "messages[1].content");
        SCOPED_TRACE(user.substr(0, 80));
        const bool forAlpha = iqstrat::Has(user, "Topic: Topic alpha");
        // Exactly one topic must be present. Finding both or neither would make the choice of
        // model below meaningless.
        ASSERT_NE(forAlpha, iqstrat::Has(user, "Topic: Topic beta"));
        EXPECT_EQ(lmsfix::JsonAt(r.body, "model"), forAlpha ? "alpha" : "beta");
    }
    // Neither task asked for this model, so it must be the default from before they ran.
    EXPECT_EQ(IQAPI_GetModel(), "qwen");
}
