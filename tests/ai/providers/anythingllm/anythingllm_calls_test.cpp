// The AnythingLLM request layer and its OpenAI-compatible operations against the fake server.
#include <functional>

#include "ai/providers/anythingllm_client.h"
#include "ai/providers/anythingllm_internal.h"
#include "anythingllm_fixture.h"

namespace {

constexpr char kKey[] = "ak-5e1d";
constexpr char kChatPath[] = "/api/v1/chat/completions";

fakepeer::Fake& TheFake() {
    static fakepeer::Fake fake("fake_anythingllm.py");
    return fake;
}

class AinCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        fakepeer::InitJson();
        ASSERT_TRUE(TheFake().Start()) << "fake AnythingLLM server did not start";
        TheFake().Setup(kKey);
        AIN_Initialize();
        AIN_SetAPI_Key(kKey);
        AIN_SetBaseURL(TheFake().Url("/api"));
    }
    fakepeer::Fake& fake() { return TheFake(); }
    fakepeer::Request OnlyRequest() {
        std::vector<fakepeer::Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? fakepeer::Request() : log[0];
    }
    static std::string ChatBody(const std::string& extra, const std::string& model = "default") {
        return "{\"model\":\"" + model + "\",\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}],\"stream\":false" +
               extra + "}";
    }
};

TEST_F(AinCalls, CallApiSendsTheMethodHeadersAndBodyItWasGiven) {
    const std::string body = ChatBody("");
    EXPECT_EQ(AIN_CallAPI(" post ", fake().Url(kChatPath), body, ""), 0);
    fakepeer::Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, kChatPath);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastResponse(), L"Echo: hi"));
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastResponseUtf8(), "\"content\": \"Echo: hi\""));

    // The key argument replaces the module key for this request only.
    EXPECT_EQ(AIN_CallAPI("POST", fake().Url(kChatPath), body, "other"), 908);
    EXPECT_EQ(OnlyRequest().authorization, "Bearer other");
}

TEST_F(AinCalls, CallApiRefusesBadArgumentsBeforeSending) {
    struct Case {
        const char* method;
        std::string url;
        const char* moduleKey;
        int32_t code;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"PATCH", fake().Url(kChatPath), kKey, 900, L"Invalid HTTP Method: PATCH"},
        {"POST", "   ", kKey, 902, L"API Endpoint URL cannot be empty."},
        {"POST", fake().Url(kChatPath), "", 901, L"API key not set or provided."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        AIN_SetAPI_Key(c.moduleKey);
        EXPECT_EQ(AIN_CallAPI(c.method, c.url, "{}", ""), c.code);
        EXPECT_EQ(AIN_GetLastErrorCode(), c.code);
        EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), std::wstring(L"[AIN:AIN_CallAPI] Error (") +
                                                               std::to_wstring(c.code) + L"): " + c.message));
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AinCalls, CallApiClassifiesAnswers) {
    // GET carries no body even when one is given; the fake's 404 body becomes the last response.
    EXPECT_EQ(AIN_CallAPI("get", fake().Url("/api/v1/nothing"), "{\"a\":1}", ""), 908);
    fakepeer::Request r = OnlyRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.body, "");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Error (908): HTTP Status 404. Response: {"));
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastResponse(), L"Cannot GET /api/v1/nothing"));

    // A refused key: the decoded error body is kept.
    EXPECT_EQ(AIN_CallAPI("POST", fake().Url(kChatPath), ChatBody(""), "wrong"), 908);
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastResponse(), L"Invalid API Key"));
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"): HTTP Status 403. Response: "));

    // A 2xx answer without a body is a success with an empty last response.
    fake().Queue(kChatPath, 204, "");
    EXPECT_EQ(AIN_CallAPI("POST", fake().Url(kChatPath), ChatBody(""), ""), 0);
    EXPECT_EQ(AIN_GetLastResponse(), L"");
    fake().TakeLog();

    // Nobody listening: a transport failure, its code written with a blank in front.
    const std::string dead = "http://127.0.0.1:" + std::to_string(fakepeer::ClosedPort()) + "/v1/chat/completions";
    EXPECT_EQ(AIN_CallAPI("POST", dead, ChatBody(""), ""), 904);
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Error (904): HTTP Request Failed. HTP Code:  "));
}

TEST_F(AinCalls, ChatSendsOnlyTheOptionsThatDifferFromTheDefaults) {
    struct Case {
        uint32_t maxTokens;
        const char* temperature;
        std::string extra;
    };
    const Case cases[] = {
        {4096, "", ""},
        {0, "", ""},
        {1000, "0,3", ",\"max_tokens\":1000,\"temperature\":0.30000001"},
        {0, "0.7", ",\"temperature\":0.69999999"},  // the formatted single-precision value, not "0.7"
        {0, " 1.5abc", ",\"temperature\":1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxTokens) + " / " + c.temperature);
        EXPECT_EQ(AIN_Chat(L"hi", "", "", c.maxTokens, c.temperature, ""), 0);
        EXPECT_EQ(fakepeer::Canon(OnlyRequest().body), fakepeer::Canon(ChatBody(c.extra)));
        EXPECT_EQ(AIN_GetContent(), L"Echo: hi");
    }
}

TEST_F(AinCalls, ChatWithAnUnusableTemperatureGoesOnWithTheModuleOne) {
    AIN_SetTemperature("1.25");
    EXPECT_EQ(AIN_Chat(L"hi", "", " m2 ", 0, "5", "ws-1"), 0);
    EXPECT_EQ(fakepeer::Canon(OnlyRequest().body),
              fakepeer::Canon(ChatBody(",\"temperature\":1.25,\"workspace_slug\":\"ws-1\"", "m2")));
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLog(),
                                   "[AIN:AIN_Chat] Error (900): Invalid optional temperature string "
                                   "passed. Using default/global."));
    EXPECT_EQ(AIN_GetLastErrorCode(), 0);
    EXPECT_EQ(AIN_GetFinishReason(), "stop");
    EXPECT_EQ(AIN_GetTotalTokens(), 5);  // 3 prompt + "Echo: hi"
    EXPECT_EQ(AIN_GetWordCount(), 2);

    AIN_SetModel("module-model");
    EXPECT_EQ(AIN_Chat(L"hi", "", "", 0, "", ""), 0);
    EXPECT_TRUE(fakepeer::Contains(OnlyRequest().body, "\"model\":\"module-model\""));
}

TEST_F(AinCalls, ChatReaderHandlesTheShapesOfAnAnswer) {
    struct Case {
        const char* what;
        std::string reply;
        int32_t code;
        std::wstring content;
        std::string finish;
        int32_t total;
        int32_t words;
    };
    const Case cases[] = {
        {"no choices", "{\"id\":\"x\"}", 0, L"", "", 0, 0},
        {"null usage and finish",
         "{\"choices\":[{\"message\":{\"content\":\"Hello, world! (again)\"},"
         "\"finish_reason\":null}],\"usage\":{\"total_tokens\":null}}",
         0, L"Hello, world! (again)", "unknown", -1, 3},
        {"rounded tokens", "{\"choices\":[{\"message\":{\"content\":\"a\"}}],\"usage\":{\"total_tokens\":7.6}}", 0,
         L"a", "", 8, 1},
        {"service error", "{\"error\":{\"message\":\"model missing\"}}", 908, L"\"Error: model missing\"", "", -1, 0},
        {"empty choices", "{\"choices\":[]}", 907, L"", "unknown", 0, 0},
        {"not an object", "[1]", 906, L"", "", -1, 0},
        {"broken", "{\"choices\":", 906, L"", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().Queue(kChatPath, 200, c.reply);
        EXPECT_EQ(AIN_Chat(L"hi", "", "", 0, "", ""), c.code);
        EXPECT_EQ(AIN_GetContent(), c.content);
        EXPECT_EQ(AIN_GetFinishReason(), c.finish);
        EXPECT_EQ(AIN_GetTotalTokens(), c.total);
        EXPECT_EQ(AIN_GetWordCount(), c.words);
        fake().TakeLog();
    }
}

TEST_F(AinCalls, ContentTooLargeForTheClipboardIsLoggedButTheChatSucceeds) {
    AIN_SetCopyToClipboard(1);
    const std::string big(600000, 'w');
    fake().Queue(kChatPath, 200, "{\"choices\":[{\"message\":{\"content\":\"" + big + "\"}}]}");
    EXPECT_EQ(AIN_Chat(L"hi", "", "", 0, "", ""), 0);
    EXPECT_EQ(AIN_GetLastErrorCode(), 999);
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Content too large for clipboard."));
    EXPECT_EQ(AIN_GetContent().size(), big.size());
}

TEST_F(AinCalls, EmbeddingsSendEveryInputAndKeepTheFirstVector) {
    EXPECT_EQ(AIN_Embeddings({"abc", "", "de"}, "", ""), 0);
    fakepeer::Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/api/v1/embeddings");
    EXPECT_EQ(fakepeer::Canon(r.body),
              fakepeer::Canon("{\"model\":\"anythingllm-embed-default\",\"input\":[\"abc\",\"\",\"de\"]}"));
    EXPECT_EQ(AIN_GetEmbedding(), L"[3.0,0.5,-1.0]");

    EXPECT_EQ(AIN_Embeddings({}, "", ""), 900);
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Inputs array (U01) cannot be empty."));
    EXPECT_TRUE(fake().TakeLog().empty());

    fake().Queue("/other/v1/embeddings", 200, "{\"data\":[{\"embedding\":\"no\"}]}");
    EXPECT_EQ(AIN_Embeddings({"x"}, "", TheFake().Url("/other")), 907);
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Path 'data[0].embedding' not found or not array."));
    EXPECT_EQ(AIN_GetEmbedding(), L"");
}

TEST_F(AinCalls, ImageGenerationSendsCountAndSizeOnlyAsNeeded) {
    const std::wstring url = AIN_GenerateImage(L" a red fox ", "", "", 1, "");
    EXPECT_EQ(url, L"http://images.local/0.png");
    EXPECT_EQ(fakepeer::Canon(OnlyRequest().body),
              fakepeer::Canon("{\"model\":\"anythingllm-image-default\",\"prompt\":\"a red fox\",\"size\":"
                              "\"1024x1024\",\"response_format\":\"url\"}"));

    AIN_SetImageResponseFormat("b64_json");
    AIN_SetImageSize("512x512");
    EXPECT_EQ(AIN_GenerateImage(L"fox", "", "", 2, ""), L"iVBORw0KGgo0");
    const std::string body = OnlyRequest().body;
    EXPECT_TRUE(fakepeer::Contains(body, "\"n\":2"));
    EXPECT_TRUE(fakepeer::Contains(body, "\"size\":\"512x512\""));

    fake().Queue("/api/v1/images/generations", 200, "{\"data\":[{\"revised_prompt\":\"x\"}]}");
    EXPECT_EQ(AIN_GenerateImage(L"fox", "", "", 1, "256x256"), L"");
    EXPECT_EQ(AIN_GetLastErrorCode(), 907);

    EXPECT_EQ(AIN_GenerateImage(L"  ", "", "", 1, ""), L"");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Error (900): Prompt cannot be empty."));
}

TEST_F(AinCalls, GatedOperationsReportAndSendNothing) {
    struct Case {
        const char* name;
        std::function<bool()> run;  // true when the held-back value came back
    };
    std::vector<std::string> list = {"stale"};
    const Case cases[] = {
        {"AIN_VerifyAuth", [] { return AIN_VerifyAuth("", "") == 912; }},
        {"AIN_GetOpenAIModels", [&] { return AIN_GetOpenAIModels("", "", list) == -1 && list.empty(); }},
        {"AIN_ListWorkspaces",
         [&] {
             list = {"stale"};
             return AIN_ListWorkspaces("", "", list) == -1 && list.empty();
         }},
        {"AIN_GetWorkspaceDetails", [] { return AIN_GetWorkspaceDetails("w", "", "").empty(); }},
        {"AIN_CreateWorkspace", [] { return AIN_CreateWorkspace("n", "", "", "", "", 0, 0.5f).empty(); }},
        {"AIN_DeleteWorkspace", [] { return AIN_DeleteWorkspace("w", "", "") == 912; }},
        {"AIN_CreateThread", [] { return AIN_CreateThread("w", "u", "t", "n", "", "") == 0; }},
        {"AIN_DeleteThread", [] { return AIN_DeleteThread("t", "", "") == 912; }},
        {"AIN_GetThreadChats", [] { return AIN_GetThreadChats("w", "t", "", "").empty(); }},
        {"AIN_ExecuteChat", [] { return AIN_ExecuteChat("w", L"hi", "chat", "", "").empty(); }},
        {"AIN_UploadDocument", [] { return AIN_UploadDocument("C:\\x.txt", "", "") == 912; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(AIN_GetLastErrorCode(), 912);
        EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(),
                                       std::wstring(L"[AIN:") + plain::WideReplacing(c.name) +
                                           L"] Error (912): AnythingLLM native/admin operation is feature-gated "
                                           L"until its JSON contract is verified."));
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

}  // namespace
