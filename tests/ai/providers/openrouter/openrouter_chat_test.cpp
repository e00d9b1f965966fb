// Chat completions of the OpenRouter module against the fake service: request bodies and headers, the retry loop,
// the answer reader, and the diagnostics file.
#include <gtest/gtest.h>

#include <string>

#include "ai/providers/openrouter_client.h"
#include "net/clipboard.h"
#include "tests/ai/providers/openrouter/openrouter_fixture.h"

namespace {

using aiofix::Canon;
using aiofix::Contains;
using aiofix::Request;

constexpr char kChatPath[] = "/api/v1/chat/completions";

class AioChat : public aiofix::FakeServiceTest {
  protected:
    std::string DiagText() { return testenv::ReadBytes(scratch_ + L"\\TestLogs\\OpenRouter_Response_Diag.txt"); }
    void MakeDiagFolder() { CreateDirectoryW((scratch_ + L"\\TestLogs").c_str(), nullptr); }
};

TEST_F(AioChat, DefaultsSendOnlyModelAndTheUserMessage) {
    EXPECT_EQ(AIO_ChatCompletion(L"hello there"), L"Echo: hello there");
    EXPECT_EQ(AIO_GetLastErrorCode(), 0) << plain::Utf8(AIO_GetLastError());
    const Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, kChatPath);
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiofix::kKey);
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.Header("http-referer"), "");
    EXPECT_EQ(r.Header("x-title"), "");
    EXPECT_EQ(Canon(r.body),
              Canon(R"({"model":"openai/gpt-4o","messages":[{"role":"user","content":"hello there"}]})"));

    EXPECT_EQ(AIO_GetLastFinishReason(), L"stop");
    EXPECT_EQ(AIO_GetLastPromptTokens(), 7);
    EXPECT_EQ(AIO_GetLastCompletionTokens(), 3);
    EXPECT_EQ(AIO_GetLastTotalTokens(), 10);
    EXPECT_EQ(AIO_GetLastWordCount(), 3);
    EXPECT_EQ(AIO_GetLastHasToolCalls(), 0);
    EXPECT_EQ(AIO_GetLastResultText(), L"Echo: hello there");
    EXPECT_EQ(AIO_GetLastResultTextUtf8(), "Echo: hello there");
    EXPECT_EQ(AIO_GetLastResponseJSON().substr(0, 1), L"{");
    EXPECT_TRUE(Contains(AIO_GetLastRawResponse(), "\"chat.completion\""));
}

TEST_F(AioChat, EveryOptionReachesTheServiceInItsJsonType) {
    AIO_SetHttpReferer("https://varnholt.test");
    AIO_SetXTitle("Varnholt");
    AIO_SetMaxTokens(4095);
    AIO_SetTemperature("0.7");
    AIO_SetTopP("0.9");
    AIO_SetTopK(40);
    AIO_SetMinP("0.05");
    AIO_SetTopA("0.2");
    AIO_SetPresencePenalty("-1");
    AIO_SetFrequencyPenalty("1.5");
    AIO_SetLogitBias(R"({"50256":-100})");
    AIO_SetSeed("42");
    AIO_SetTopLogprobs(3);
    AIO_SetStop("END, STOP");
    AIO_SetTools(R"([{"type":"function","function":{"name":"get_weather"}}])");
    AIO_SetToolChoice("AUTO");
    AIO_SetResponseFormat(R"({"type":"json_object"})");
    AIO_SetUser("user-7");
    AIO_SetRepetitionPenalty("1.1");
    AIO_SetStructuredOutputs(1);
    AIO_SetParallelToolCalls(0);
    AIO_SetVerbosity("low");
    AIO_SetMaxCompletionTokens(300);
    AIO_SetProvider(R"({"order":["openai"]})");
    AIO_SetPlugins(R"([{"id":"web"}])");
    AIO_SetRoute("fallback");
    AIO_SetSessionId("session-1");
    AIO_SetTrace(R"({"trace_id":"t1"})");
    AIO_SetModelsArray(R"(["openai/gpt-4o","meta/llama"])");
    AIO_SetMetadata(R"({"k":"v"})");
    AIO_SetImageConfig(R"({"aspect_ratio":"16:9"})");
    AIO_SetModalities(R"(["text"])");
    ASSERT_EQ(AIO_GetLastErrorCode(), 0) << plain::Utf8(AIO_GetLastError());

    EXPECT_EQ(AIO_ChatCompletion(L"hi"), L"Echo: hi") << plain::Utf8(AIO_GetLastError());
    const Request r = OnlyRequest();
    EXPECT_EQ(r.Header("http-referer"), "https://varnholt.test");
    EXPECT_EQ(r.Header("x-title"), "Varnholt");
    EXPECT_EQ(Canon(r.body), Canon(R"({"model":"openai/gpt-4o","messages":[{"role":"user","content":"hi"}],
        "max_tokens":4095,"temperature":0.7,"top_p":0.9,"top_k":40,"min_p":0.05,"top_a":0.2,
        "presence_penalty":-1,"frequency_penalty":1.5,"logit_bias":{"50256":-100},"seed":42,"logprobs":true,
        "top_logprobs":3,"stop":["END","STOP"],"tools":[{"type":"function","function":{"name":"get_weather"}}],
        "tool_choice":"auto","response_format":{"type":"json_object"},"user":"user-7","repetition_penalty":1.1,
        "structured_outputs":true,"parallel_tool_calls":false,"verbosity":"low","max_completion_tokens":300,
        "provider":{"order":["openai"]},"plugins":[{"id":"web"}],"route":"fallback","session_id":"session-1",
        "trace":{"trace_id":"t1"},"models":["openai/gpt-4o","meta/llama"],"metadata":{"k":"v"},
        "image_config":{"aspect_ratio":"16:9"},"modalities":["text"]})"));
}

TEST_F(AioChat, MessagesSettingReplacesThePrompt) {
    AIO_SetMessages(R"([{"role":"system","content":"be brief"},{"role":"user","content":"from history"}])");
    EXPECT_EQ(AIO_ChatCompletion(L"ignored prompt"), L"Echo: from history");
    EXPECT_FALSE(Contains(OnlyRequest().body, "ignored prompt"));
}

TEST_F(AioChat, SeedThatIsNoNumberStopsTheRequest) {
    AIO_SetSeed("12a");
    EXPECT_EQ(AIO_ChatCompletion(L"hi"), L"");
    EXPECT_EQ(AIO_GetLastErrorCode(), 700);
    EXPECT_TRUE(Contains(AIO_GetLastError(),
                         L"[AIO:AIO_CreateJSONPayload] Error (700): Seed value is not numeric. "
                         L"Ignoring."));
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AioChat, RetriesFollowTheStatusOfEachAnswer) {
    struct Case {
        const char* name;
        int32_t status;  // 0: no server at the address
        int32_t times;
        int32_t retries;
        size_t requests;
        std::vector<uint32_t> waits;
        int32_t code;
        const wchar_t* message;
    };
    const std::string body = R"({"error":{"message":"bad things","code":400}})";
    const Case cases[] = {
        {"400 is final", 400, 1, 3, 1, {}, 708, L"Error (708): HTTP Status  400. Response: {\"error\""},
        {"503 twice with one retry", 503, 2, 1, 2, {500}, 708, L"Error (708): HTTP Status  503. Response: "},
        {"429 then success", 429, 1, 1, 2, {500}, 0, nullptr},
        {"500 three times", 500, 3, 2, 3, {500, 1000}, 708, L"HTTP Status  500."},
        {"no retries", 503, 1, 0, 1, {}, 708, L"HTTP Status  503."},
        {"connection refused",
         0,
         0,
         1,
         0,
         {500},
         704,
         L"Error (704): HTTP Request Failed after  2 attempts. HTP Code:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup();
        aiofix::Waits().clear();
        AIO_SetRetries(c.retries);
        if (c.status == 0) {
            AIO_SetChatEndpoint("http://127.0.0.1:1/api/v1/chat/completions");
        } else {
            AIO_SetChatEndpoint(fake().Url(kChatPath));
            fake().Queue(kChatPath, c.status, body, c.times);
        }
        const std::wstring answer = AIO_ChatCompletion(L"retry me");
        EXPECT_EQ(fake().TakeLog().size(), c.requests);
        EXPECT_EQ(aiofix::Waits(), c.waits);
        EXPECT_EQ(AIO_GetLastErrorCode(), c.code) << plain::Utf8(AIO_GetLastError());
        if (c.message != nullptr) {
            EXPECT_EQ(answer, L"");
            EXPECT_TRUE(Contains(AIO_GetLastError(), c.message)) << plain::Utf8(AIO_GetLastError());
        } else {
            EXPECT_EQ(answer, L"Echo: retry me");
        }
    }
}

TEST_F(AioChat, CallApiChecksItsArgumentsAndTakesAGivenKey) {
    std::string response = "stale";
    AIO_CallAPI("{}", fake().Url(kChatPath), "", 0, 0, response);
    EXPECT_EQ(AIO_GetLastErrorCode(), 708) << "an empty body is the service's to refuse";
    EXPECT_EQ(OnlyRequest().authorization, std::string("Bearer ") + aiofix::kKey);

    AIO_CallAPI("{}", fake().Url(kChatPath), " other-key ", 0, 0, response);
    EXPECT_EQ(OnlyRequest().authorization, "Bearer other-key");
    EXPECT_EQ(AIO_GetLastErrorCode(), 708);
    EXPECT_TRUE(Contains(AIO_GetLastResponseJSON(), L"No auth credentials found"));
    EXPECT_TRUE(Contains(response, "No auth credentials found")) << "the raw error body stays in the response";

    const struct {
        const char* key;
        const char* endpoint;
        const char* payload;
        const wchar_t* line;
    } refusals[] = {{"", "x", "{}", L"] Error (701): API key not set."},
                    {"k", "  ", "{}", L"] Error (702): API Endpoint is empty."},
                    {"k", "x", "   ", L"] Error (700): Payload is empty."}};
    AIO_SetAPI_Key("");
    for (const auto& c : refusals) {
        AIO_CallAPI(c.payload, c.endpoint, c.key, 0, 0, response);
        EXPECT_TRUE(Contains(AIO_GetLastError(), std::wstring(L"[AIO:AIO_CallAPI") + c.line))
            << plain::Utf8(AIO_GetLastError());
        EXPECT_EQ(response, "");
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AioChat, AnswersAreReadFromTheirFirstBrace) {
    fake().Queue(
        kChatPath, 200,
        "\xEF\xBB\xBF data: {\"choices\":[{\"message\":{\"content\":\"streamed\"},\"finish_reason\":\"stop\"}]}");
    EXPECT_EQ(AIO_ChatCompletion(L"x"), L"streamed");
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);
    EXPECT_EQ(AIO_GetLastTotalTokens(), -1) << "no usage: unknown";

    fake().Queue(kChatPath, 200, R"({"choices":[{"message":{"content":null},"finish_reason":"length"}]})");
    EXPECT_EQ(AIO_ChatCompletion(L"x"), L"");
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);
    EXPECT_EQ(AIO_GetLastFinishReason(), L"length");

    AIO_SetTools(R"([{"type":"function","function":{"name":"get_weather"}}])");
    EXPECT_EQ(AIO_ChatCompletion(L"weather in Oslo?"), L"[Tool Call Requested]");
    EXPECT_EQ(AIO_GetLastHasToolCalls(), 1);
    EXPECT_EQ(AIO_GetLastWordCount(), 0);
    EXPECT_TRUE(Contains(AIO_GetLastToolCalls(), L"\"get_weather\""));
    EXPECT_EQ(AIO_GetLastFinishReason(), L"tool_calls");
}

TEST_F(AioChat, ServiceErrorsBecomeTheErrorMarker) {
    MakeDiagFolder();
    struct Case {
        const char* body;
        const wchar_t* marker;
    };
    const Case cases[] = {
        {R"({"error":{"message":"Provider Returned Error","code":429,"metadata":{"raw":"upstream busy"}}})",
         L"\"Error:Provider Returned Error | upstream busy (code 429)\""},
        {R"({"error":{"message":"Rate limit exceeded: free-models-per-day","code":429,"metadata":{"raw":"upstream"}}})",
         L"\"Error:Rate limit exceeded: free-models-per-day (code 429)\""},
        {R"({"error":"plain text error"})", L"\"Error:plain text error\""},
        {R"({"metadata":{"raw":"only a raw detail"}})", L"\"Error:only a raw detail\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fake().Queue(kChatPath, 200, c.body);
        EXPECT_EQ(AIO_ChatCompletion(L"x"), c.marker);
        EXPECT_EQ(AIO_GetLastErrorCode(), 708);
        EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (708): API returned error: "))
            << plain::Utf8(AIO_GetLastError());
    }
    EXPECT_TRUE(Contains(DiagText(), "stage=api-error model=openai/gpt-4o"));
}

TEST_F(AioChat, UnreadableAnswersAreReported) {
    struct Case {
        const wchar_t* text;
        int32_t code;
        const wchar_t* message;
        const wchar_t* content;
    };
    const Case cases[] = {
        {L"  ", 700, L"Input JSON string is empty.", L""},
        {L"Service Unavailable", 706, L"Input does not start with '{'. Preview: Service Unavailable", L""},
        {L"{\"choices\":", 706, L"Failed to parse JSON. ", L""},
        {L"{\"id\":1}", 707, L"No 'choices' array found or empty.", L"\"Error:Analysis failed.\""},
        {L"{\"choices\":[]}", 707, L"No 'choices' array found or empty.", L"\"Error:Analysis failed.\""},
        {L"{\"choices\":[{\"message\":{\"content\":5}}]}", 707, L"Failed extract content. ",
         L"\"Error:Analysis failed.\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.text));
        AIO_ClearCallState(0);
        AIO_AnalyzeResponse(c.text, 0);
        EXPECT_EQ(AIO_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIO_GetLastError(), c.message)) << plain::Utf8(AIO_GetLastError());
        if (c.code == 707) {
            EXPECT_EQ(AIO_GetLastContent(), c.content);
        }
    }
}

TEST_F(AioChat, DiagnosticsFileDescribesAnAnswerThatIsNoJson) {
    INT_AI_SetClockSource([] { return AIClockStamp{2026, 1, 2, 3, 4, 5}; });
    fake().Queue(kChatPath, 200, "Service Unavailable");
    EXPECT_EQ(AIO_ChatCompletion(L"x"), L"") << "no diagnostics folder: nothing is written, nothing fails";
    EXPECT_EQ(AIO_GetLastErrorCode(), 706);
    EXPECT_EQ(DiagText(), "");

    MakeDiagFolder();
    fake().Queue(kChatPath, 200, "Service Unavailable");
    AIO_ChatCompletion(L"x");
    INT_AI_SetClockSource(nullptr);
    EXPECT_EQ(DiagText(), std::string(60, '=') +
                              "\r\n01-02-2026 03:04:05 stage=pre-analyze model=openai/gpt-4o\r\n"
                              "raw-len=19\r\n"
                              "raw-hex=53 65 72 76 69 63 65 20 55 6E 61 76 61 69 6C 61 62 6C 65\r\n"
                              "raw-preview=Service Unavailable\r\n"
                              "decoded-preview=Service Unavailable\r\n");
}

TEST_F(AioChat, ClipboardTakesOnlyContentThatFits) {
    const std::wstring sentinel = L"clipboard sentinel 7f3a";
    HTP_SetClipboard(sentinel);
    const std::wstring big(1000000, L'w');
    AIO_AnalyzeResponse(L"{\"choices\":[{\"message\":{\"content\":\"" + big + L"\"}}]}", 1);
    EXPECT_EQ(AIO_GetLastContent().size(), big.size());
    EXPECT_TRUE(Contains(AIO_GetLog(), "Error (799): Content too large for clipboard."));
    EXPECT_EQ(AIO_GetLastErrorCode(), 0) << "the reading itself succeeded";
    EXPECT_EQ(HTP_GetClipboard(), sentinel);

    AIO_AnalyzeResponse(LR"({"choices":[{"message":{"content":"copied"}}]})", 1);
    EXPECT_EQ(HTP_GetClipboard(), L"copied");
    AIO_AnalyzeResponse(LR"({"choices":[{"message":{"content":"not copied"}}]})", -1);
    EXPECT_EQ(HTP_GetClipboard(), L"copied") << "the setting is off";
}

}  // namespace
