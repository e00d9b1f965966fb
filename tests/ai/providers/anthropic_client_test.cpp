// The Anthropic messages client: settings and their bounds, the request body, the exchange with a fake of the
// service (headers, retries, error statuses), the answer reader and the save file.
#include <thread>

#include "ai/providers/anthropic_client.h"
#include "net/clipboard.h"
#include "openai_fixture.h"

namespace {

using aiufix::Contains;

constexpr char kKey[] = "sk-ant-5be0d1";

std::wstring W(const std::string& s) {
    return plain::Wide(s);
}

using Seen = testenv::FakeRequest;

// The fake service, started once for the test program.
class FakeAnthropic : public testenv::FakeService {
  public:
    static FakeAnthropic& Get() {
        static FakeAnthropic fake;
        return fake;
    }
    void Queue(int32_t status, const std::string& body) { FakeService::Queue("/v1/messages", status, body); }

  private:
    FakeAnthropic() : FakeService("tests/ai/providers/peers/fake_anthropic.py", kKey) {}
};

class AikTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aiufix::InitJson();
        AIK2_Initialize();
        testenv::Waits().clear();
        INT_AIK2_SetSleepFn(&testenv::RecordWait);
    }
    void TearDown() override {
        INT_AIK2_SetSleepFn(nullptr);
        AIK2_SetAPI_Key("");
    }
};

class AikService : public AikTest {
  protected:
    void SetUp() override {
        AikTest::SetUp();
        ASSERT_TRUE(FakeAnthropic::Get().Start()) << "fake Anthropic service did not start";
        fake().Setup();
        AIK2_SetAPI_Key(kKey);
        AIK2_SetEndpoint(fake().Url("/v1/messages"));
    }
    FakeAnthropic& fake() { return FakeAnthropic::Get(); }
};

TEST_F(AikTest, SettersApplyTheirBounds) {
    struct Case {
        const char* name;
        void (*set)();
        std::string (*get)();
        std::string want;
    };
    const Case cases[] = {
        {"max tokens 0", [] { AIK2_SetMaxTokens(0); }, [] { return std::to_string(AIK2_GetMaxTokens()); }, "1024"},
        {"max tokens -5", [] { AIK2_SetMaxTokens(-5); }, [] { return std::to_string(AIK2_GetMaxTokens()); }, "1024"},
        {"max tokens 9000", [] { AIK2_SetMaxTokens(9000); }, [] { return std::to_string(AIK2_GetMaxTokens()); },
         "1024"},
        {"max tokens 8192", [] { AIK2_SetMaxTokens(8192); }, [] { return std::to_string(AIK2_GetMaxTokens()); },
         "8192"},
        {"retries 11", [] { AIK2_SetMaxRetries(11); }, [] { return std::to_string(AIK2_GetMaxRetries()); }, "3"},
        {"retries -1", [] { AIK2_SetMaxRetries(-1); }, [] { return std::to_string(AIK2_GetMaxRetries()); }, "3"},
        {"retries 0", [] { AIK2_SetMaxRetries(0); }, [] { return std::to_string(AIK2_GetMaxRetries()); }, "0"},
        {"retries 10", [] { AIK2_SetMaxRetries(10); }, [] { return std::to_string(AIK2_GetMaxRetries()); }, "10"},
        {"clipboard -1", [] { AIK2_SetClipboardCopy(-1); }, [] { return std::to_string(AIK2_GetClipboardCopy()); },
         "0"},
        {"clipboard 7", [] { AIK2_SetClipboardCopy(7); }, [] { return std::to_string(AIK2_GetClipboardCopy()); }, "1"},
        {"model trimmed", [] { AIK2_SetModel("  claude-x  "); }, [] { return AIK2_GetModel(); }, "claude-x"},
        {"model blank", [] { AIK2_SetModel("   "); }, [] { return AIK2_GetModel(); }, kAik2DefaultModel},
        {"endpoint blank", [] { AIK2_SetEndpoint(""); }, [] { return AIK2_GetEndpoint(); }, kAik2DefaultEndpoint},
        {"system blank", [] { AIK2_SetSystemPrompt(" "); }, [] { return AIK2_GetSystemPrompt(); },
         kAik2DefaultSystemPrompt},
        {"save file trimmed", [] { AIK2_SetSaveFile(" C:\\a.txt "); }, [] { return AIK2_GetSaveFile(); }, "C:\\a.txt"},
        {"key trimmed", [] { AIK2_SetAPI_Key(" k1 "); }, [] { return AIK2_GetAPI_Key(); }, "k1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(c.get(), c.want);
    }
}

TEST_F(AikTest, OnlyTheKeyIsSharedBetweenThreads) {
    AIK2_SetAPI_Key("shared");
    AIK2_SetModel("mine");
    std::string key, model, endpoint;
    int32_t tokens = -1, retries = -1, code = 0;
    std::thread([&] {
        key = AIK2_GetAPI_Key();
        model = AIK2_GetModel();
        endpoint = AIK2_GetEndpoint();
        tokens = AIK2_GetMaxTokens();
        retries = AIK2_GetMaxRetries();
        std::string answer;
        AIK2_CallAnthropicAPI(L"Hi", "", "", 0, "", 0, -1, answer);
        code = AIK2_GetLastErrorCode();
    }).join();
    EXPECT_EQ(key, "shared");
    EXPECT_EQ(model, "");
    EXPECT_EQ(endpoint, "");
    EXPECT_EQ(tokens, 0);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(code, kAik2ErrNoModel) << "a thread that set nothing has no endpoint";
}

TEST_F(AikTest, BodyMembers) {
    struct Case {
        const char* name;
        std::wstring prompt;
        std::string system;
        std::string want;
    };
    const Case cases[] = {
        {"with system", L"Hi \"there\"", "Be brief.",
         R"({"model":"m1","max_tokens":300,"system":"Be brief.","messages":[{"role":"user","content":)"
         R"([{"type":"text","text":"Hi \"there\""}]}]})"},
        {"blank system left out", L"Hi", "   ",
         R"({"model":"m1","max_tokens":300,"messages":[{"role":"user","content":[{"type":"text","text":"Hi"}]}]})"},
        {"non-ASCII prompt", L"gr\u00fc\u00dfe \u20ac", "",
         R"({"model":"m1","max_tokens":300,"messages":[{"role":"user","content":)"
         R"([{"type":"text","text":"gr\u00FC\u00DFe \u20AC"}]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = AIK2_CreateAnthropicJSONPayload(c.prompt, c.system, "m1", 300);
        EXPECT_EQ(aiufix::Canon(body), aiufix::Canon(c.want)) << body;
        EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    }
}

TEST_F(AikTest, ReaderOutcomes) {
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring inError;
        std::wstring content;
        std::wstring stop;
        int32_t input, output, blanks, toolUse;
    };
    const Case cases[] = {
        {"blank", L" \r\n ", 300, L"Input JSON string for analysis is empty.", L"", L"", 0, 0, 0, 0},
        {"array", L"[1]", 306, L"Input does not appear to be JSON object.", L"", L"", 0, 0, 0, 0},
        {"broken", L"{\"content\":", 306, L"JSON Parse fail. ", L"", L"", 0, 0, 0, 0},
        {"text",
         L"{\"content\":[{\"type\":\"text\",\"text\":\"a b  c\"}],\"stop_reason\":\"end_turn\","
         L"\"usage\":{\"input_tokens\":12,\"output_tokens\":3}}",
         0, L"", L"a b  c", L"end_turn", 12, 3, 3, 0},
        // A backslash the model wrote stays a backslash: the parser already undid the JSON escapes.
        {"escapes undone once", L"{\"content\":[{\"type\":\"text\",\"text\":\"C:\\\\new \\\"q\\\"\"}]}", 0, L"",
         L"C:\\new \"q\"", L"unknown", 0, 0, 1, 0},
        {"tool use without text",
         L"{\"content\":[{\"type\":\"tool_use\",\"id\":\"toolu_1\",\"name\":\"f\",\"input\":{}}],"
         L"\"stop_reason\":\"tool_use\",\"usage\":{\"input_tokens\":5,\"output_tokens\":9}}",
         0, L"", L"[Tool Use Detected - No Text Content]", L"tool_use", 5, 9, 0, 1},
        {"null stop reason", L"{\"content\":[{\"type\":\"text\",\"text\":\"x\"}],\"stop_reason\":null}", 0, L"", L"x",
         L"unknown", 0, 0, 0, 0},
        {"empty content list", L"{\"content\":[],\"stop_reason\":\"end_turn\"}", 307,
         L"Error retrieving text content. ", L"", L"", 0, 0, 0, 0},
        {"error with message and type",
         L"{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}", 308,
         L"API error response: overloaded_error", L"\"Error: overloaded_error\"", L"unknown", 0, 0, 0, 0},
        {"error type alone is no error answer", L"{\"error\":{\"type\":\"x\"}}", 0, L"", L"", L"unknown", 0, 0, 0, 0},
        // Without a type the message is reported rather than an empty success.
        {"error message alone", L"{\"error\":{\"message\":\"Bad things\"}}", 308, L"API error response: Bad things",
         L"\"Error: Bad things\"", L"unknown", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INT_AIK2_ResetCallState(1);
        AnalyzeAnthropicResponse(c.answer, 0);
        EXPECT_EQ(AIK2_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIK2_GetLastError(), c.inError)) << plain::Utf8(AIK2_GetLastError());
        if (c.code != 0) {
            EXPECT_TRUE(Contains(AIK2_GetLastError(),
                                 L"[AIK:AnalyzeAnthropicResponse] Error (" + std::to_wstring(c.code) + L"): "));
        }
        EXPECT_EQ(AIK2_GetContent(), c.content);
        EXPECT_EQ(AIK2_GetContentAnsi(), plain::Utf8(c.content));  // every content here is ASCII
        EXPECT_EQ(AIK2_GetStopReason(), c.stop);
        EXPECT_EQ(AIK2_GetInputTokens(), c.input);
        EXPECT_EQ(AIK2_GetOutputTokens(), c.output);
        EXPECT_EQ(AIK2_GetBlankCount(), c.blanks);
        EXPECT_EQ(AIK2_GetToolUseFlag(), c.toolUse);
    }
}

TEST_F(AikTest, SaveFileHoldsMarkAndContent) {
    const std::wstring dir = testenv::MakeScratchDir(L"aik_save");
    const std::wstring file = dir + L"\\answer.txt";
    AIK2_SetSaveFile(plain::Utf8(file));
    AnalyzeAnthropicResponse(L"{\"content\":[{\"type\":\"text\",\"text\":\"\u00e9t\u00e9\"}]}", 0);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    EXPECT_EQ(testenv::ReadBytes(file), "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9");

    AnalyzeAnthropicResponse(L"{\"content\":[{\"type\":\"text\",\"text\":\"\"}],\"stop_reason\":\"end_turn\"}", 0);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    EXPECT_EQ(testenv::ReadBytes(file), "\xEF\xBB\xBF") << "an empty content still writes the file";

    // A folder that does not exist: the answer was read, so the code is cleared, but the log keeps the failure.
    const std::string missing = plain::Utf8(dir) + "\\no\\such\\answer.txt";
    AIK2_SetSaveFile(missing);
    AnalyzeAnthropicResponse(L"{\"content\":[{\"type\":\"text\",\"text\":\"x\"}]}", 0);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    EXPECT_EQ(AIK2_GetContent(), L"x");
    EXPECT_TRUE(Contains(AIK2_GetLog(), "Error (209): F_BJ failed to save file: " + missing)) << AIK2_GetLog();
    testenv::RemoveTree(dir);
}

TEST_F(AikTest, ClipboardCopyByModeAndSetting) {
    const std::wstring answer = L"{\"content\":[{\"type\":\"text\",\"text\":\"clip me 3\"}]}";
    const std::wstring refusal = L"{\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}";
    struct Case {
        const char* name;
        int32_t setting;
        const std::wstring* text;
        int32_t mode;
        bool copied;
    };
    const Case cases[] = {
        {"mode 0 despite the setting", 1, &answer, 0, false},
        {"mode 1 without the setting", 0, &answer, 1, true},
        {"other mode follows the setting off", 0, &answer, -1, false},
        {"other mode follows the setting on", 1, &answer, 7, true},
        {"an error answer is never copied", 1, &refusal, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTP_SetClipboard(L"before");
        AIK2_SetClipboardCopy(c.setting);
        AnalyzeAnthropicResponse(*c.text, c.mode);
        EXPECT_EQ(HTP_GetClipboard(), c.copied ? L"clip me 3" : L"before");
    }
}

TEST_F(AikTest, OversizedContentSkipsTheClipboard) {
    // One character over the clipboard's limit: the answer is still read, the refusal stays in the log only.
    const std::wstring text(kAiClipboardMaxChars + 1, L'x');
    AnalyzeAnthropicResponse(L"{\"content\":[{\"type\":\"text\",\"text\":\"" + text + L"\"}]}", 1);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    EXPECT_EQ(AIK2_GetContent(), text);
    EXPECT_TRUE(Contains(AIK2_GetLog(), "[AIK:AnalyzeAnthropicResponse] Error (399): Content too large for clipboard."))
        << AIK2_GetLog();
}

TEST_F(AikTest, LogKeepsTheNewestHundredLines) {
    struct Case {
        int calls;
        size_t lines;
        const char* first;
    };
    // 101 lines hold 100 breaks and stay whole; one more break cuts the log to its newest 100 lines.
    const Case cases[] = {{101, 101, "line 1\r"}, {102, 100, "line 3\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        INT_AIK2_ResetCallState(1);
        for (int i = 1; i <= c.calls; ++i) {
            INT_AIK2_Log("F", "line " + std::to_string(i), 300);
        }
        const std::vector<std::string> lines = aitext::Split(AIK2_GetLog(), '\n');
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(Contains(lines.front(), c.first)) << lines.front();
        EXPECT_TRUE(Contains(lines.back(), "[AIK:F] Error (300): line " + std::to_string(c.calls)));
    }
}

TEST_F(AikService, ChatSendsTheWireFormat) {
    AIK2_SetModel("claude-test");
    AIK2_SetMaxTokens(200);
    const std::wstring reply = AIK2_ChatCompletion(L"Hello there");
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0) << plain::Utf8(AIK2_GetLastError());
    const std::wstring want = L"[" + W(kAik2DefaultSystemPrompt) + L"] Echo: Hello there";
    EXPECT_EQ(reply, want);
    EXPECT_EQ(AIK2_GetStopReason(), L"end_turn");
    EXPECT_EQ(AIK2_GetInputTokens(), 2);
    EXPECT_GT(AIK2_GetOutputTokens(), 2);
    const std::vector<Seen> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    const Seen& s = log[0];
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.path, "/v1/messages");
    EXPECT_EQ(s.Header("x-api-key"), kKey);
    EXPECT_EQ(s.Header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(s.contentType, "application/json");
    EXPECT_EQ(s.Header("accept"), "application/json");
    EXPECT_EQ(s.authorization, "") << "the key travels only in x-api-key";
    EXPECT_EQ(
        aiufix::Canon(s.body),
        aiufix::Canon(std::string(R"({"model":"claude-test","max_tokens":200,"system":")") + kAik2DefaultSystemPrompt +
                      R"(","messages":[{"role":"user","content":[{"type":"text","text":"Hello there"}]}]})"));
}

TEST_F(AikService, ArgumentsOverrideSettingsForOneCall) {
    std::string answer;
    AIK2_CallAnthropicAPI(L"Q", " " + fake().Url("/v1/messages") + " ", " other-model ", 77, " " + std::string(kKey), 0,
                          0, answer);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 0);
    EXPECT_TRUE(Contains(answer, "\"model\": \"other-model\"")) << answer;
    const std::vector<Seen> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Contains(log[0].body, "\"max_tokens\":77")) << log[0].body;
    EXPECT_EQ(AIK2_GetModel(), kAik2DefaultModel) << "the settings stay as they were";
}

TEST_F(AikService, ComputerUseSystemPromptForOneCall) {
    AIK2_SetSystemPrompt("Setting prompt");
    EXPECT_EQ(AIK2_ComputerUse("Act as a robot.", L"Click"), L"[Act as a robot.] Echo: Click");
    EXPECT_EQ(AIK2_ComputerUse("  ", L"Click"), L"[" + W(kAik2DefaultSystemPrompt) + L"] Echo: Click");
    EXPECT_EQ(AIK2_GetSystemPrompt(), "Setting prompt");
    EXPECT_EQ(AIK2_ChatCompletion(L"x"), L"[Setting prompt] Echo: x");
}

TEST_F(AikService, NoSystemMemberOnAThreadThatNeverSetOne) {
    const std::string url = fake().Url("/v1/messages");
    std::wstring reply, robot, after;
    std::thread([&] {
        AIK2_SetEndpoint(url);
        AIK2_SetModel("m");
        reply = AIK2_ChatCompletion(L"bare");
        // A blank system prompt for one call gives the default; the thread's empty setting comes back after it.
        robot = AIK2_ComputerUse(" ", L"Click");
        after = AIK2_ChatCompletion(L"again");
    }).join();
    EXPECT_EQ(reply, L"Echo: bare");
    EXPECT_EQ(robot, L"[" + W(kAik2DefaultSystemPrompt) + L"] Echo: Click");
    EXPECT_EQ(after, L"Echo: again");
    const std::vector<Seen> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(aiufix::Canon(log[0].body),
              aiufix::Canon(R"({"model":"m","max_tokens":1024,"messages":[{"role":"user","content":)"
                            R"([{"type":"text","text":"bare"}]}]})"));
}

TEST_F(AikService, RetriesAndStatusErrors) {
    const std::string overloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    struct Case {
        const char* name;
        int32_t retries;
        std::vector<int32_t> statuses;  // queued answers; the fake answers normally after them
        size_t requests;
        std::vector<uint32_t> pauses;
        int32_t code;
        std::wstring inError;
    };
    const Case cases[] = {
        {"server errors until the retries run out",
         3,
         {500, 503, 429, 500},
         4,
         {500, 1000, 2000},
         308,
         L"HTTP Status  500 received after  4 attempts. See response body."},
        {"401 ends the loop at once", 3, {401}, 1, {}, 308, L"HTTP Status  401 received after  1 attempts."},
        {"retries 0 makes one request", 0, {500}, 1, {}, 308, L"HTTP Status  500 received after  1 attempts."},
        {"a good answer after a 529 ends the loop", 2, {529}, 2, {500}, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup();
        testenv::Waits().clear();
        for (int32_t s : c.statuses) {
            fake().Queue(s, overloaded);
        }
        AIK2_SetMaxRetries(c.retries);
        std::string answer;
        AIK2_CallAnthropicAPI(L"Hi", "", "", 0, "", 0, -1, answer);
        EXPECT_EQ(fake().TakeLog().size(), c.requests);
        EXPECT_EQ(testenv::Waits(), c.pauses);
        EXPECT_EQ(AIK2_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIK2_GetLastError(), c.inError)) << plain::Utf8(AIK2_GetLastError());
        if (c.code == 308) {
            EXPECT_EQ(answer, overloaded) << "the error body stays with the caller";
        }
    }
}

TEST_F(AikService, MissingKeyAndWrongKey) {
    AIK2_SetAPI_Key("");
    EXPECT_EQ(AIK2_ChatCompletion(L"Hi"), L"");
    EXPECT_EQ(AIK2_GetLastErrorCode(), 301);
    EXPECT_TRUE(Contains(AIK2_GetLastError(), L"[AIK:AIK2_CallAnthropicAPI] Error (301): API key not set."));
    EXPECT_TRUE(fake().TakeLog().empty());

    AIK2_SetAPI_Key("sk-ant-wrong-7a7a");
    std::string answer;
    AIK2_CallAnthropicAPI(L"Hi", "", "", 0, "", 0, -1, answer);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 308);
    EXPECT_EQ(fake().TakeLog().size(), 1u);
    EXPECT_TRUE(Contains(answer, "authentication_error")) << answer;
    // The one-prompt chat does not read the error body as an answer.
    EXPECT_EQ(AIK2_ChatCompletion(L"Hi"), L"");
    EXPECT_EQ(AIK2_GetContent(), L"");
    EXPECT_EQ(AIK2_GetLastErrorCode(), 308);
    EXPECT_FALSE(Contains(AIK2_GetLog(), "sk-ant-wrong")) << "the key never reaches the log";
}

TEST_F(AikService, TransportFailureAfterRetries) {
    // A port that nothing listens on: take one from the system and close it again.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    closesocket(s);

    AIK2_SetEndpoint("http://127.0.0.1:" + std::to_string(port) + "/v1/messages");
    AIK2_SetMaxRetries(1);
    std::string answer = "stale";
    AIK2_CallAnthropicAPI(L"Hi", "", "", 0, "", 0, -1, answer);
    EXPECT_EQ(AIK2_GetLastErrorCode(), 304);
    EXPECT_TRUE(Contains(AIK2_GetLastError(), L"HTTP Request Failed after  2 attempts. HTP Code: "))
        << plain::Utf8(AIK2_GetLastError());
    EXPECT_EQ(testenv::Waits(), std::vector<uint32_t>{500});
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(Contains(AIK2_GetLastError(), W(kKey)));
}

}  // namespace
