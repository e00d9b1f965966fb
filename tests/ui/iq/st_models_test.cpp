// Provider keys and model lists of the IQTools page: the id helpers, the orderings and filters, and the cloud
// model-list fetch against the OpenAI and OpenRouter fakes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/local/lms_routing.h"
#include "ai/providers/openai_fixture.h"
#include "ai/providers/openrouter/openrouter_fixture.h"
#include "core/log.h"
#include "ui/iq/st_models.h"

namespace {

using List = std::vector<std::string>;

// Passes the ids in order through INT_ST_AddUniqueModel into one list, so a later id meets those
// kept before it. The result therefore shows both the cleaning of a text and the refusal of
// duplicates.
List Added(std::initializer_list<const char*> ids) {
    List list;
    for (const char* id : ids) {
        INT_ST_AddUniqueModel(list, id);
    }
    return list;
}

TEST(StModelList, AddKeepsOneCleanIdAndSkipsPlaceholders) {
    // The second id differs in letter case and a trailing blank, which still makes it a duplicate.
    // The spelling that came first stays.
    EXPECT_EQ(Added({"\"gpt-4o\"", "GPT-4O "}), List{"gpt-4o"});
    EXPECT_EQ(Added({"meta-llama\\/llama-3", "a\\u002Fb"}), (List{"meta-llama/llama-3", "a/b"}));
    // A lone quote mark survives as an id, while the pair around gpt-4o in the first check is
    // taken off.
    EXPECT_EQ(Added({"<auto>", "N/A", "null", "  ", "<no models>", "\""}), List{"\""});
    EXPECT_EQ(Added({"modèle-日本", "MODÈLE-日本"}), List{"modèle-日本"});  // case folds beyond ASCII
}

TEST(StModelList, CollectScansIdTexts) {
    struct Case {
        const char* json;
        List expected;
    };
    const Case cases[] = {
        {R"({"data":[{"id":1},{"id": 2}]})", {}},
        {R"({"data":[{"id":"a\"b"},{"id" :	"c"}]})", {"a", "c"}},  // cut at the escaped quote
        {R"([{"object":"model","id":""},{"id":"x","owned_by":"y"}])", {"x"}},
        {R"({"id":"unterminated)", {}},
        {R"({"id":"mod\u00e8le-\u65e5"})", {"modèle-日"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        List list;
        INT_ST_CollectModelIds(list, c.json);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(StModelList, CollectStopsAfter256Values) {
    std::string json = "{\"data\":[";
    // The 300 ids m0 to m299 are distinct, so dropping duplicates cannot shorten the list and a
    // size of 256 can come only from the cap. Counting from m0, the 256th value is m255.
    for (int i = 0; i < 300; ++i) {
        json += (i ? "," : "") + std::string("{\"id\":\"m") + std::to_string(i) + "\"}";
    }
    List list;
    INT_ST_CollectModelIds(list, json + "]}");
    // An assertion that ends the test, because back() on an empty list is undefined.
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list.back(), "m255");
}

TEST(StModelList, SortOrders) {
    // Ids ending in :free form the first group. Within both groups letter case is ignored, so A
    // comes before b.
    List plain{"b", "a:free", "A", "c:free"};
    INT_ST_SortModelList(plain);
    EXPECT_EQ(plain, (List{"a:free", "c:free", "A", "b"}));

    List openai{"gpt-4o", "gpt-4o-mini-2024-07-18", "babbage-002"};
    // The provider name is matched without its blanks and letter case. The dated gpt-4o-mini moves
    // to the front as a favoured model, and the other two follow alphabetically, plain gpt-4o
    // getting no preference.
    INT_ST_SortModelsForProvider(openai, " OpenAI ");
    EXPECT_EQ(openai, (List{"gpt-4o-mini-2024-07-18", "babbage-002", "gpt-4o"}));

    // For the local provider the :free ending earns no place at the front, so z:free sorts under
    // z.
    List local{"z:free", "b", "a"};
    INT_ST_SortModelsForProvider(local, "local");
    EXPECT_EQ(local, (List{"a", "b", "z:free"}));

    List cut{"a", "b", "c"};
    // A limit of 0 means no limit and must not empty the list.
    INT_ST_TruncateModelList(cut, 0);
    EXPECT_EQ(cut.size(), 3u);
    INT_ST_TruncateModelList(cut, 2);
    EXPECT_EQ(cut, (List{"a", "b"}));
}

TEST(StModelList, IdTests) {
    struct Case {
        const char* id;
        bool chat;
        bool vision;
        bool stt;
        bool favoured;
    };
    // The four answers are independent of one another. gpt-4o-mini-transcribe is favoured and a
    // speech model but no chat model, and codex-mini-latest chats without vision. gpt-4o-miniature
    // is not favoured although it begins with gpt-4o-mini, so a bare prefix comparison would give
    // the wrong answer.
    const Case cases[] = {
        {"gpt-image-1", false, false, false, false},
        {"gpt-4o-audio-preview", false, false, false, false},
        {"o3-mini", true, true, false, false},
        {"codex-mini-latest", true, false, false, true},
        {" GPT-4o-Mini ", true, true, false, true},
        {"gpt-4o-mini-transcribe", false, false, true, true},
        {"whisper-1", false, false, true, false},
        {"gpt-4o-miniature", true, true, false, false},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(INT_ST_IsOpenAIChatModel(c.id), c.chat);
        EXPECT_EQ(INT_ST_IsOpenAIVisionModel(c.id), c.vision);
        EXPECT_EQ(INT_ST_IsSTTModel(c.id), c.stt);
        EXPECT_EQ(INT_ST_IsFavouredOpenAIModel(c.id), c.favoured);
    }
    // The ending is compared without letter case and trailing blanks, and the colon belongs to it:
    // the bare word free does not count.
    EXPECT_TRUE(INT_ST_IsFreeModel("X:FREE "));
    EXPECT_FALSE(INT_ST_IsFreeModel("free"));
}

TEST(StModelList, ShortTimeoutsAreRestored) {
    // Both values differ from the short ones, 350 and 500, so the later checks can tell a restored
    // timeout from one that stayed short.
    HTP_SetResolveTimeout(4000);
    HTP_SetConnectTimeout(5000);
    int32_t r = 0, c = 0, s = 0, v = 0;
    // The call hands the previous timeouts back through its four arguments before putting the
    // short ones in place. The caller has to keep them for INT_ST_RestoreTimeouts.
    INT_ST_UseShortTimeouts(r, c, s, v);
    EXPECT_EQ(HTP_GetResolveTimeout(), 350);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 1200);
    INT_ST_RestoreTimeouts(r, 0, s, v);
    EXPECT_EQ(HTP_GetResolveTimeout(), 4000);
    EXPECT_EQ(HTP_GetConnectTimeout(), 500);  // 0: the short value stays
    for (void (*set)(int32_t) :
         {&HTP_SetResolveTimeout, &HTP_SetConnectTimeout, &HTP_SetSendTimeout, &HTP_SetReceiveTimeout}) {
        set(0);  // the thread's defaults again for the tests that follow
    }
}

// Both cloud clients pointed at their fakes through the route hosts, and no key in the environment.
class StCloudModels : public ::testing::Test {
  protected:
    // The fakes start first, because the later steps ask them for their addresses. If one fails to
    // start, the assertion leaves SetUp before a route host is set.
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(openai().Start());
        ASSERT_TRUE(openrouter().Start());
        openai().Setup();
        openrouter().Setup();
        aiufix::PointAtFake(openai());
        aiofix::PointAtFake(openrouter());
        LMS_SetProviderRouteHost("openai", openai().BaseUrl());
        LMS_SetProviderRouteHost("openrouter", openrouter().BaseUrl());
        // Agnes has no fake of its own. Its route leads to the OpenAI fake, so its requests show
        // up in that fake's log.
        LMS_SetProviderRouteHost("agnes", openai().BaseUrl());
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);  // every fetch reaches the fake
    }
    // Clock, route hosts, environment variable and client keys outlive the fixture object. Each
    // one is taken back here so that it does not reach the next test.
    void TearDown() override {
        INT_HTP_SetCacheClock(nullptr);
        for (const char* provider : {"openai", "openrouter", "agnes"}) {
            LMS_SetProviderRouteHost(provider, "");
        }
        SetEnvironmentVariableW(L"AGNES_API_KEY", nullptr);
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
    }
    static aiufix::FakeOpenAI& openai() { return aiufix::FakeOpenAI::Get(); }
    static aiofix::FakeOpenRouter& openrouter() { return aiofix::FakeOpenRouter::Get(); }
};

TEST_F(StCloudModels, CacheServesRepeatsUntilForced) {
    // The queued answer serves the first fetch. The later forced fetch gets whatever the fake
    // gives by itself, so that check asks just for a non-empty text.
    openai().Queue("/v1/models", 200, R"({"data":[{"id":"gpt-4o"}]})");
    EXPECT_EQ(CloudModels(" OpenAI", true), R"({"data":[{"id":"gpt-4o"}]})");
    EXPECT_EQ(openai().TakeLog().size(), 1u);
    EXPECT_FALSE(CloudModels("openai", false).empty());
    // TakeLog also empties the log, so an empty one here proves that the unforced call sent
    // nothing. It also shows that " OpenAI" and "openai" share one cache entry.
    EXPECT_TRUE(openai().TakeLog().empty());
    EXPECT_FALSE(CloudModels("openai", true).empty());
    EXPECT_EQ(openai().TakeLog().size(), 1u);

    // Local providers have no cloud list: the answer is empty even when forced, and no request
    // goes to the OpenAI fake.
    EXPECT_EQ(CloudModels("local", true), "");
    EXPECT_EQ(CloudModels("lm-studio", false), "");
    EXPECT_TRUE(openai().TakeLog().empty());
}

TEST_F(StCloudModels, EmptyAnswerIsFetchedAgain) {
    openai().Queue("/v1/models", 500, "{}");
    EXPECT_EQ(CloudModels("openai", true), "");
    // The unforced call must go out again, because the failed fetch left nothing to serve. Had the
    // empty text been cached, the log would hold one request instead of two.
    EXPECT_FALSE(CloudModels("openai", false).empty());
    EXPECT_EQ(openai().TakeLog().size(), 2u);
}

TEST_F(StCloudModels, OpenRouterListComesFromItsModelsPath) {
    const std::string text = CloudModels("openrouter", true);
    ASSERT_FALSE(text.empty());
    List list;
    INT_ST_CollectModelIds(list, text);
    EXPECT_FALSE(list.empty());
    const std::vector<aiufix::Request> log = openrouter().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/api/v1/models");
}

// The Agnes list goes through the OpenAI client with the Agnes key and host; neither may stay in the client's
// shared settings, where the next OpenAI call would send the OpenAI key to Agnes or the Agnes key to OpenAI.
TEST_F(StCloudModels, AgnesFetchLeavesTheSharedOpenAIClientAlone) {
    const std::string sharedKey = "sk-shared-openai";
    AIU_SetAPI_Key(sharedKey);
    AIU_SetChatEndpoint("https://chat.example.invalid/v1/chat/completions");
    AIU_SetModel("gpt-4o");
    SetEnvironmentVariableW(L"AGNES_API_KEY", L"sk-test-4f9c2a");  // the fake's key
    ASSERT_FALSE(CloudModels("agnes", true).empty());
    const std::vector<aiufix::Request> log = openai().TakeLog();
    // Exactly one request is expected, and the assertion also guards the access to log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/v1/models");
    EXPECT_EQ(AIU_GetAPI_Key(), sharedKey);
    EXPECT_EQ(AIU_GetChatEndpoint(), "https://chat.example.invalid/v1/chat/completions");
    EXPECT_EQ(AIU_GetModel(), "gpt-4o");
}

TEST_F(StCloudModels, OpenAIFetchUsesTheSharedKeyWithoutChangingTheSharedClient) {
    // Set to a known value beforehand, so a fetch that writes its own model into the shared client
    // would be noticed.
    AIU_SetModel("gpt-4.1");
    ASSERT_FALSE(CloudModels("openai", true).empty());
    EXPECT_EQ(AIU_GetModel(), "gpt-4.1");
    EXPECT_EQ(AIU_GetChatEndpoint(), openai().Url("/v1/chat/completions"));
}

std::wstring g_logged;  // what the log handed to the window sink; test thread only

// Appends instead of replacing, since the sink may be called several times and the test searches
// the whole text.
void CaptureLog(const std::wstring& text) {
    g_logged += text;
}

TEST_F(StCloudModels, EnsureContextsPointTheSharedClientsAtTheirServices) {
    MCP_Log_Init();
    MCP_Log_SetWindowSink(&CaptureLog);
    g_logged.clear();
    INT_ST_EnsureOpenAIContext();
    EXPECT_EQ(AIU_GetAPI_Key(), aiufix::kKey);  // the key it had is reused when nothing else is configured
    EXPECT_EQ(AIU_GetChatEndpoint(), openai().Url("/v1/chat/completions"));
    EXPECT_EQ(AIU_GetResponsesEndpoint(), openai().Url("/v1/responses"));
    EXPECT_EQ(AIU_GetSTTEndpoint(), openai().Url("/v1/audio/transcriptions"));

    INT_ST_EnsureOpenRouterContext();
    EXPECT_EQ(AIO_GetAPI_Key(), aiofix::kKey);
    EXPECT_EQ(AIO_GetChatEndpoint(), openrouter().Url("/api/v1/chat/completions"));
    EXPECT_EQ(AIO_GetModelsEndpoint(), openrouter().Url("/api/v1/models"));

    // Flushed while the sink is still attached, so the lines logged by the two calls have reached
    // g_logged before it is searched.
    MCP_Log_FlushToWindow();
    MCP_Log_SetWindowSink(nullptr);
    // The OpenAI fake's key has 14 characters. The log may give that length but not the key.
    EXPECT_NE(g_logged.find(L"INT_ST_EnsureOpenAIContext: key len=14"), std::wstring::npos);
    EXPECT_NE(g_logged.find(L"INT_ST_EnsureOpenRouterContext: Reusing pre-init AIO key len="), std::wstring::npos);
    EXPECT_EQ(g_logged.find(L"4f9c2a"), std::wstring::npos);  // no part of the key itself
}

TEST_F(StCloudModels, ProviderKeys) {
    EXPECT_TRUE(INT_ST_ProviderHasKey(" LM-Studio "));
    EXPECT_TRUE(INT_ST_ProviderHasKey("coingecko"));
    EXPECT_TRUE(INT_ST_HasOpenAIKey());
    // SetUp left a key in this client through PointAtFake, so it has to be cleared before the
    // missing-key answer can be seen.
    AIO_SetAPI_Key("");
    EXPECT_FALSE(INT_ST_HasOpenRouterKey());
    EXPECT_FALSE(INT_ST_HasAgnesKey());
    // The environment is read at the time of the question: the same call answered no just before.
    SetEnvironmentVariableW(L"AGNES_API_KEY", L"sk-agnes");
    EXPECT_TRUE(INT_ST_HasAgnesKey());
    EXPECT_FALSE(INT_ST_ProviderHasKey("unknown"));
}

}  // namespace
