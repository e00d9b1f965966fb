// Chat completions of the OpenAI-compatible chat client: request bodies, answer reading, and the exchange with the
// fake service (retries, error texts).
#include "groq_fixture.h"
#include "net/clipboard.h"

namespace {

using aixfix::Canon;
using aixfix::Contains;

const std::string kDefaultTail = R"("model":"llama3-8b-8192","max_tokens":4096)";

class AixChatBody : public ::testing::Test {
  protected:
    void SetUp() override {
        aixfix::InitJson();
        AIX_Initialize();
    }
};

TEST_F(AixChatBody, DefaultAndFullBodies) {
    EXPECT_EQ(Canon(AIX_CreateGrokJSONPayload(L"Hi")),
              Canon(R"({"model":"llama3-8b-8192","messages":[{"role":"user","content":"Hi"}],"max_tokens":4096})"))
        << "no stream, seed or format members";
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);

    AIX_SetSystemPrompt("Be brief.");
    AIX_SetModel("grok-4");
    AIX_SetMaxTokens(100);
    AIX_SetTemperature("0.7");
    AIX_SetTopP("0.9");
    AIX_SetStream(1);
    AIX_SetStop("END, ,STOP,x,y");
    AIX_SetResponseFormat("JSON_OBJECT");
    AIX_SetSeed(42);
    AIX_SetUser("u1");
    AIX_SetPresencePenalty("1");  // never part of the chat body
    AIX_SetFrequencyPenalty("1");
    const std::string body = AIX_CreateGrokJSONPayload(L"Gr\u00fc\u00dfe \"x\"");
    EXPECT_TRUE(Contains(body, R"("content":"Gr\u00FC\u00DFe \"x\"")")) << "plain ASCII on the wire: " << body;
    EXPECT_EQ(
        Canon(body),
        Canon(R"({"model":"grok-4","messages":[{"role":"system","content":"Be brief."},)"
              R"({"role":"user","content":"Gr\u00FC\u00DFe \"x\""}],"max_tokens":100,"temperature":0.7,"top_p":0.9,)"
              R"("stream":true,"stop":["END","STOP","x"],"response_format":{"type":"json_object"},"seed":42,)"
              R"("user":"u1"})"));
}

// The reader on answers that need no service.
TEST_F(AixChatBody, ReaderOutcomes) {
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring inError;
        std::wstring content;
        std::wstring finish;
        int32_t total, words;
    };
    const Case cases[] = {
        {"empty", L"  ", 400, L"Error (400): Input JSON string for analysis is empty.", L"", L"", 0, 0},
        {"not an object", L" [1]", 406, L"Input does not appear to be JSON object.", L"", L"", 0, 0},
        {"broken", L"{\"choices\":", 406, L"Error (406): JSON Parse fail. ", L"", L"", 0, 0},
        {"no choices", L"{\"choices\":[]}", 407, L"No 'choices' array found or empty.", L"", L"", 0, 0},
        {"number content", L"{\"choices\":[{\"message\":{\"content\":5}}]}", 407,
         L"'content' field unexpected type ( 4).", L"", L"", 0, 0},
        {"null content is an empty answer", L"{\"choices\":[{\"message\":{\"content\":null},\"finish_reason\":5}]}", 0,
         L"", L"", L"unknown", 0, 0},
        {"text with usage",
         L"{\"choices\":[{\"message\":{\"content\":\"two words\"},\"finish_reason\":\"length\"}],"
         L"\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":2,\"total_tokens\":5}}",
         0, L"", L"two words", L"length", 5, 2},
        // A backslash sequence the model wrote stays as written; undoing escapes twice made it a line break.
        {"escapes undone once", L"{\"choices\":[{\"message\":{\"content\":\"C:\\\\new \\u00e9\"}}]}", 0, L"",
         L"C:\\new \u00e9", L"unknown", 0, 2},
        {"service error object", L"{\"error\":{\"message\":\"Rate limit reached\",\"type\":\"tokens\"},\"choices\":[]}",
         408, L"Error (408): API error response: Rate limit reached", L"\"Error: Rate limit reached\"", L"", 0, 0},
        {"service error as text", L"{\"error\":\"model down\"}", 408, L"API error response: model down",
         L"\"Error: model down\"", L"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INT_AIX_ResetCallState(1);
        AnalyzeGrokResponse(c.answer, 0);
        EXPECT_EQ(AIX_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIX_GetLastError(), c.inError)) << plain::Utf8(AIX_GetLastError());
        if (c.inError.empty()) {
            EXPECT_EQ(AIX_GetLastError(), L"");
        }
        EXPECT_EQ(AIX_GetLastContent(), c.content);
        EXPECT_EQ(AIX_GetLastContentAnsi(),
                  plain::Utf8(c.content) == "C:\\new \xc3\xa9" ? "C:\\new \xe9" : plain::Utf8(c.content));
        EXPECT_EQ(AIX_GetFinishReason(), c.finish);
        EXPECT_EQ(AIX_GetTotalTokens(), c.total);
        EXPECT_EQ(AIX_GetWordCount(), c.words);
    }
}

TEST_F(AixChatBody, ReaderCopiesToTheClipboardOnRequest) {
    const std::wstring answer = L"{\"choices\":[{\"message\":{\"content\":\"clip me 7\"}}]}";
    HTP_SetClipboard(L"before");
    AnalyzeGrokResponse(answer, 0);
    EXPECT_EQ(HTP_GetClipboard(), L"before");
    AIX_SetClipboardCopy(1);
    AnalyzeGrokResponse(answer, -1);  // follows the setting
    EXPECT_EQ(HTP_GetClipboard(), L"clip me 7");
    // Too large for the clipboard: logged, then cleared again because the reading itself succeeded.
    const std::wstring big(600000, L'a');
    AnalyzeGrokResponse(L"{\"choices\":[{\"message\":{\"content\":\"" + big + L"\"}}]}", 1);
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_TRUE(Contains(AIX_GetLog(), "Error (499): Content too large for clipboard."));
    EXPECT_EQ(AIX_GetLastContent().size(), big.size());
    EXPECT_EQ(HTP_GetClipboard(), L"clip me 7");
}

class AixChatCall : public aixfix::FakeServiceTest {};

TEST_F(AixChatCall, ChatSendsTheRequestAndReadsTheAnswer) {
    AIX_SetTemperature("0.2");
    EXPECT_EQ(AIX_ChatCompletion(L"How are you?"), L"Echo: How are you?");
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(AIX_GetLastError(), L"");
    EXPECT_EQ(AIX_GetFinishReason(), L"stop");
    EXPECT_EQ(AIX_GetPromptTokens(), 12);
    EXPECT_EQ(AIX_GetCompletionTokens(), 4);
    EXPECT_EQ(AIX_GetTotalTokens(), 16);
    EXPECT_EQ(AIX_GetWordCount(), 4);
    const aixfix::Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, aixfix::kChatPath);
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aixfix::kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(Canon(r.body), Canon(R"({"model":"llama3-8b-8192","messages":[{"role":"user","content":"How are you?"}],)"
                                   R"("max_tokens":4096,"temperature":0.2})"));
}

TEST_F(AixChatCall, OverridesReplaceTheSettingsForOneCall) {
    AIX_SetAPI_Key("wrong-key");
    fake().Setup("other-key");
    std::string raw;
    AIX_CallGrokAPI(L"Hi", "  " + fake().Url() + " ", " grok-3 ", 77, " other-key ", 0, 0, raw);
    EXPECT_EQ(AIX_GetLastErrorCode(), 0) << plain::Utf8(AIX_GetLastError());
    EXPECT_TRUE(Contains(raw, "Echo: Hi"));
    const aixfix::Request r = OnlyRequest();
    EXPECT_EQ(r.authorization, "Bearer other-key");
    EXPECT_EQ(Canon(r.body),
              Canon(R"({"model":"grok-3","messages":[{"role":"user","content":"Hi"}],"max_tokens":77})"));
}

TEST_F(AixChatCall, RefusalsBeforeAnyRequest) {
    std::string raw = "stale";
    AIX_SetAPI_Key("");
    EXPECT_EQ(AIX_ChatCompletion(L"Hi"), L"");
    EXPECT_EQ(AIX_GetLastErrorCode(), 401);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"[AIX:AIX_CallGrokAPI] Error (401): API key not set."));
    AIX_CallGrokAPI(L"Hi", "", "", 128001, aixfix::kKey, 0, 0, raw);
    EXPECT_EQ(AIX_GetLastErrorCode(), 400);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"AIX_MaxToken out of range."));
    EXPECT_EQ(raw, "");
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AixChatCall, RetriesAndStatusErrors) {
    struct Case {
        const char* name;
        int32_t status;
        int32_t times;    // how many answers with this status the fake gives before a normal one
        size_t attempts;  // requests the fake must see
        std::vector<uint32_t> waits;
        int32_t code;
        std::wstring inError;
    };
    const std::string errorBody = R"({"error":{"message":"slow down","type":"rate_limit"}})";
    const Case cases[] = {
        {"429 four times", 429, 4, 4, {500, 1000, 2000}, 408, L"Error (408): HTTP Status  429. Response: {\"error\""},
        {"503 four times", 503, 4, 4, {500, 1000, 2000}, 408, L"HTTP Status  503. Response: "},
        {"503 then success", 503, 1, 2, {500}, 0, L""},
        {"400 is not retried", 400, 1, 1, {}, 408, L"HTTP Status  400. Response: "},
        {"401 is not retried", 401, 1, 1, {}, 408, L"HTTP Status  401. Response: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup();
        aixfix::Waits().clear();
        fake().Queue(c.status, errorBody, c.times);
        const std::wstring answer = AIX_ChatCompletion(L"Hi");
        EXPECT_EQ(fake().TakeLog().size(), c.attempts);
        EXPECT_EQ(aixfix::Waits(), c.waits);
        EXPECT_EQ(AIX_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIX_GetLastError(), c.inError)) << plain::Utf8(AIX_GetLastError());
        EXPECT_EQ(answer, c.code == 0 ? L"Echo: Hi" : L"");
        ExpectKeyHidden();
    }
    // An HTTP error status keeps the raw body for the caller.
    fake().Queue(400, errorBody);
    std::string raw;
    AIX_CallGrokAPI(L"Hi", "", "", 0, "", 0, -1, raw);
    EXPECT_EQ(raw, errorBody);
}

TEST_F(AixChatCall, WrongKeyAnswerIsReported) {
    fake().Setup("the-right-key");
    EXPECT_EQ(AIX_ChatCompletion(L"Hi"), L"");
    EXPECT_EQ(fake().TakeLog().size(), 1u);
    EXPECT_EQ(AIX_GetLastErrorCode(), 408);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"HTTP Status  401. Response: ")) << plain::Utf8(AIX_GetLastError());
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"Invalid API Key"));
    ExpectKeyHidden();
}

TEST_F(AixChatCall, ServiceErrorInsideA200Answer) {
    fake().Queue(200, R"({"error":{"message":"model decommissioned"}})");
    EXPECT_EQ(AIX_ChatCompletion(L"Hi"), L"");
    EXPECT_EQ(AIX_GetLastErrorCode(), 408);
    EXPECT_EQ(AIX_GetLastContent(), L"\"Error: model decommissioned\"");
}

TEST_F(AixChatCall, UnreachableServiceIsATransportFailure) {
    const std::string url = aixfix::DeadUrl(aixfix::kChatPath);
    std::string raw = "stale";
    AIX_CallGrokAPI(L"Hi", url, "", 0, "", 0, 2, raw);
    EXPECT_EQ(AIX_GetLastErrorCode(), 404);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"Error (404): HTTP Request Failed after  3 attempts. HTP Code:  "))
        << plain::Utf8(AIX_GetLastError());
    EXPECT_EQ(aixfix::Waits(), (std::vector<uint32_t>{500, 1000}));
    EXPECT_EQ(raw, "");
    ExpectKeyHidden();
}

}  // namespace
