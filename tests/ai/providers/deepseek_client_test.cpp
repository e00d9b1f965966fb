// The DeepSeek chat client: settings and their bounds, the request body, the exchange with a fake of the service,
// the answer reader, the error texts and the log cap.
#include "ai/providers/deepseek_client.h"
#include "net/clipboard.h"
#include "openai_fixture.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

// Checks the client at two levels. The AidTest cases work on settings, the request body and the
// log alone; the AidService cases send real HTTP requests to a fake service in which an answer can
// be queued before the call. After a call they compare the reply, the getters for the last result
// and, where it matters, the request the fake recorded. Both fixtures begin with AID_Initialize,
// because settings and results live in the module and not in an object. This key is shared by the
// fake and the client.
constexpr char kKey[] = "sk-ds-91e2c7";

// The log getter returns narrow text and the error getter wide text, so expected strings often
// have to be widened before they can be compared.
std::wstring W(const std::string& s) {
    return plain::Wide(s);
}

using Seen = testenv::FakeRequest;

// The fake service, started once for the test program.
class FakeDeepSeek : public testenv::FakeService {
  public:
    // The local static is built on the first call and kept until the program ends. The constructor
    // is private, so this is the only way to reach the fake, and tests cannot start a second one
    // by accident.
    static FakeDeepSeek& Get() {
        static FakeDeepSeek fake;
        return fake;
    }
    // Fixes the path for the callers. The name hides the base class's Queue, which is why the base
    // has to be named in the call.
    void Queue(int32_t status, const std::string& body) { FakeService::Queue("/v1/chat/completions", status, body); }

  private:
    FakeDeepSeek() : FakeService("tests/ai/providers/peers/fake_deepseek.py", kKey) {}
};

class AidTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aiufix::InitJson();
        AID_Initialize();
    }
    // Keeps the test key from staying set in the module after a test has ended.
    void TearDown() override { AID_SetAPI_Key(""); }
};

class AidService : public AidTest {
  protected:
    // The base SetUp must come first: AID_Initialize empties the key and restores the default
    // endpoint, so values set before it would be lost. If the fake does not start, the fatal
    // assertion ends the set-up and the test body is not run.
    void SetUp() override {
        AidTest::SetUp();
        ASSERT_TRUE(FakeDeepSeek::Get().Start()) << "fake DeepSeek service did not start";
        fake().Setup();
        AID_SetAPI_Key(kKey);
        AID_SetEndpoint(fake().Url("/v1/chat/completions"));
    }
    FakeDeepSeek& fake() { return FakeDeepSeek::Get(); }
    // A 200 answer whose first choice carries this message content (JSON text) and optional other members.
    void QueueChoice(const std::string& contentJson, const std::string& rest) {
        // The content is inserted as raw JSON, so a string needs its own quotation marks. The rest
        // lands directly after the message object and must bring its leading comma; an empty rest
        // leaves a choice with nothing but index and message.
        fake().Queue(200, R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant",)"
                          R"("content":)" +
                              contentJson + "}" + rest + "}]}");
    }
};

// The earlier key and log entry must both be gone. The log then holds the single OK line, which is
// why the whole log equals the last error line and contains no line break.
TEST_F(AidTest, InitializeLeavesOneOkLine) {
    AID_SetAPI_Key("k");
    INT_AID_Log("X", "earlier", 801);
    AID_Initialize();
    EXPECT_EQ(AID_GetAPI_Key(), "");
    EXPECT_EQ(AID_GetLastErrorCode(), 0);
    EXPECT_EQ(AID_GetLog().find("\r\n"), std::string::npos);
    EXPECT_TRUE(Contains(AID_GetLog(), "] [AID:AID_Initialize]: OK.")) << AID_GetLog();
    EXPECT_EQ(AID_GetLastError(), W(AID_GetLog()));
    EXPECT_EQ(AID_GetLastTotalTokens(), -1);
}

// Unusable values turn into the default: a blank model, an endpoint that is empty once its slashes
// are stripped, or 0 tokens. There is no cap at 100000 tokens, which is stored as given. Any
// non-zero clipboard value tried here is stored as 1.
TEST_F(AidTest, SettersApplyTheirRules) {
    struct Case {
        const char* name;
        void (*set)();
        std::string (*get)();
        std::string want;
    };
    const Case cases[] = {
        {"defaults: model", [] {}, [] { return AID_GetModel(); }, "deepseek-chat"},
        {"defaults: endpoint", [] {}, [] { return AID_GetEndpoint(); }, kAidDefaultEndpoint},
        {"defaults: format", [] {}, [] { return AID_GetResponseFormat(); }, "text"},
        {"model blank", [] { AID_SetModel("  "); }, [] { return AID_GetModel(); }, "deepseek-chat"},
        {"model trimmed", [] { AID_SetModel(" deepseek-reasoner "); }, [] { return AID_GetModel(); },
         "deepseek-reasoner"},
        {"endpoint slashes", [] { AID_SetEndpoint(" http://h/v1/chat/completions// "); },
         [] { return AID_GetEndpoint(); }, "http://h/v1/chat/completions"},
        {"endpoint only slashes", [] { AID_SetEndpoint("///"); }, [] { return AID_GetEndpoint(); },
         kAidDefaultEndpoint},
        {"max tokens 0", [] { AID_SetMaxTokens(0); }, [] { return std::to_string(AID_GetMaxTokens()); }, "1024"},
        {"max tokens kept", [] { AID_SetMaxTokens(100000); }, [] { return std::to_string(AID_GetMaxTokens()); },
         "100000"},
        {"format JSON", [] { AID_SetResponseFormat(" JSON "); }, [] { return AID_GetResponseFormat(); }, "json"},
        {"format other", [] { AID_SetResponseFormat("xml"); }, [] { return AID_GetResponseFormat(); }, "text"},
        {"system trimmed", [] { AID_SetSystemPrompt("  Be terse. "); }, [] { return AID_GetSystemPrompt(); },
         "Be terse."},
        {"clipboard 7", [] { AID_SetClipboardCopy(7); }, [] { return std::to_string(AID_GetClipboardCopy()); }, "1"},
        {"clipboard 0", [] { AID_SetClipboardCopy(0); }, [] { return std::to_string(AID_GetClipboardCopy()); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from the defaults, so the order of the rows does not matter.
        AID_Initialize();
        c.set();
        EXPECT_EQ(c.get(), c.want);
    }
}

// The accepted text is stored as typed, apart from trimming and turning a decimal comma into a
// point: "2.0" stays "2.0" and " 0 " becomes "0". A point without digits after it is not numeric.
TEST_F(AidTest, TemperatureRules) {
    struct Case {
        const char* input;
        const char* stored;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"1,5", "1.5", 0, ""},
        {"2.0", "2.0", 0, ""},
        {" 0 ", "0", 0, ""},
        {"2.01", "0.7", 800, "Value out of range (0.0-2.0). Using default."},
        {"-0.1", "0.7", 800, "Value out of range (0.0-2.0). Using default."},
        {"warm", "0.7", 800, "Value is not numeric. Using default."},
        {"1.", "0.7", 800, "Value is not numeric. Using default."},
        {"   ", "0.7", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A valid value other than the default comes first. Reading 0.7 afterwards then proves
        // that the default was restored, and not that the old value was kept.
        AID_SetTemperature("1.2");
        // Empties the log and the code, so that what is found below comes from the setter under
        // test alone.
        INT_AID_ResetCallState(1);
        AID_SetTemperature(c.input);
        EXPECT_EQ(AID_GetTemperature(), c.stored);
        EXPECT_EQ(AID_GetLastErrorCode(), c.code);
        if (c.code != 0) {
            EXPECT_TRUE(
                Contains(AID_GetLastError(), W(std::string("[AID:AID_SetTemperature] Error (800): ") + c.message)))
                << plain::Utf8(AID_GetLastError());
        } else {
            EXPECT_EQ(AID_GetLog(), "") << "no message";
        }
    }
}

// Optional members appear only when they differ from the default: no system message without a
// prompt, no max_tokens at 1024, no response_format for plain text. Temperature and "stream":false
// are present in every row. The comma input "1,5" has to reach the body as the JSON number 1.5.
TEST_F(AidTest, BodyForTypicalAndEdgeSettings) {
    struct Case {
        const char* name;
        void (*set)();
        std::wstring prompt;
        std::string want;
    };
    const Case cases[] = {
        {"defaults", [] {}, L"Hi",
         R"({"model":"deepseek-chat","messages":[{"role":"user","content":"Hi"}],"temperature":0.7,"stream":false})"},
        {"system first, limits and JSON",
         [] {
             AID_SetSystemPrompt("Be terse.");
             AID_SetMaxTokens(1000);
             AID_SetTemperature("1,5");
             AID_SetResponseFormat("json");
         },
         L"Hi",
         R"({"model":"deepseek-chat","messages":[{"role":"system","content":"Be terse."},)"
         R"({"role":"user","content":"Hi"}],"max_tokens":1000,"temperature":1.5,)"
         R"("response_format":{"type":"json_object"},"stream":false})"},
        {"1024 tokens are not sent, 0 becomes 1024", [] { AID_SetMaxTokens(0); }, L"x",
         R"({"model":"deepseek-chat","messages":[{"role":"user","content":"x"}],"temperature":0.7,"stream":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AID_Initialize();
        c.set();
        const std::string body = AID_CreatePayload(c.prompt);
        EXPECT_EQ(Canon(body), Canon(c.want)) << body;
        EXPECT_EQ(AID_GetLastErrorCode(), 0);
    }
}

// Follows one exchange from end to end: the reply and the stored results first, then the request
// as the fake received it. Umlauts and the euro sign are used because they need two and three
// bytes in UTF-8, so a wrong conversion in either direction would change the text.
TEST_F(AidService, ChatSendsTheWireFormatAndReadsTheAnswer) {
    AID_SetSystemPrompt("Sys");
    const std::wstring reply = AID_ChatCompletion(L"gr\u00fc\u00df dich \u20ac");
    EXPECT_EQ(AID_GetLastErrorCode(), 0) << plain::Utf8(AID_GetLastError());
    EXPECT_EQ(reply, L"[Sys] Echo: gr\u00fc\u00df dich \u20ac");
    EXPECT_EQ(AID_GetLastContent(), reply);
    EXPECT_EQ(AID_GetLastFinishReason(), "stop");
    EXPECT_EQ(AID_GetLastTotalTokens(), 3 + 5);
    // The pieces are "[Sys]", "Echo:", the two German words and the euro sign; a lone symbol
    // counts as a word.
    EXPECT_EQ(AID_GetLastWordCount(), 5);
    EXPECT_TRUE(Contains(AID_GetLastRawResponse(), "\"chat.completion\""));
    EXPECT_TRUE(Contains(AID_GetLastResponseText(), L"\"chatcmpl-ds1\""));
    const std::vector<Seen> log = fake().TakeLog();
    // Fatal on purpose, because the checks below index the first entry. It also pins down that one
    // call sends exactly one request.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/chat/completions");
    EXPECT_EQ(log[0].authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(log[0].contentType, "application/json; charset=utf-8");
    // The fake decoded the body as UTF-8: the prompt arrived intact.
    EXPECT_EQ(Canon(log[0].body),
              Canon(R"({"model":"deepseek-chat","messages":[{"role":"system","content":"Sys"},)"
                    R"({"role":"user","content":"gr\u00fc\u00df dich \u20ac"}],"temperature":0.7,"stream":false})"));
}

TEST_F(AidService, ClipboardCopyOnlyWhenSwitchedOn) {
    // The marker text makes an unwanted copy visible: it must still be there after the first call.
    HTP_SetClipboard(L"before");
    EXPECT_EQ(AID_ChatCompletion(L"not copied"), L"Echo: not copied");
    EXPECT_EQ(HTP_GetClipboard(), L"before");
    AID_SetClipboardCopy(1);
    EXPECT_EQ(AID_ChatCompletion(L"copied"), L"Echo: copied");
    EXPECT_EQ(HTP_GetClipboard(), L"Echo: copied");
}

// Null content is a valid empty reply with code 0, whereas a number is an error 807. A missing
// finish reason reads as "unknown" and missing usage as -1. A run of separators such as ",! "
// splits only once, so the third row has five words. A total of 2.5 becomes 2, as halves go to the
// even neighbour. The last row also shows that a failed reading keeps nothing from the row before.
TEST_F(AidService, AnswerReadings) {
    struct Case {
        const char* name;
        std::string content;
        std::string rest;  // members after "message" inside the choice, then after "choices"
        int32_t code;
        std::wstring reply;
        std::string finish;
        int32_t total;
        int32_t words;
    };
    const Case cases[] = {
        {"null content", "null", R"(,"finish_reason":"stop"}],"usage":{"total_tokens":7)", 0, L"", "stop", 7, 0},
        {"no usage, no finish reason", R"("fine")", "", 0, L"fine", "unknown", -1, 1},
        {"separators", R"("Hello world,! three more words?")", R"(,"finish_reason":"length")", 0,
         L"Hello world,! three more words?", "length", -1, 5},
        {"half tokens to even", R"("a")", R"(}],"usage":{"total_tokens":2.5)", 0, L"a", "unknown", 2, 1},
        {"number content", "5", "", 807, L"", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rest either closes the choice itself (usage cases) or leaves it to the helper.
        const bool closes = c.rest.find("}]") != std::string::npos;
        if (closes) {
            // The brace after the content closes the message, the rest closes the choice and the
            // array and opens usage, and the final two braces close usage and the root.
            fake().Queue(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":)" + c.content + "}" +
                                  c.rest + "}}");
        } else {
            QueueChoice(c.content, c.rest);
        }
        EXPECT_EQ(AID_ChatCompletion(L"q"), c.reply);
        EXPECT_EQ(AID_GetLastErrorCode(), c.code) << plain::Utf8(AID_GetLastError());
        EXPECT_EQ(AID_GetLastContent(), c.reply);
        EXPECT_EQ(AID_GetLastFinishReason(), c.finish);
        EXPECT_EQ(AID_GetLastTotalTokens(), c.total);
        EXPECT_EQ(AID_GetLastWordCount(), c.words);
    }
}

// The reply is empty in every row, so callers have to look at the code to tell a failure from an
// empty answer. A status other than 200 gives 808 with the body quoted in the message. With status
// 200 the body decides: an error object gives 808, text that is not valid JSON 806, and an empty
// body 800. Only the error object leaves text in the last content.
TEST_F(AidService, ErrorAnswers) {
    // The raw strings need the x delimiter, because the message contains a closing parenthesis
    // followed by a quotation mark, which would end a plain raw string early.
    const std::string unauthorized =
        R"x({"error":{"message":"Authentication Fails (no such user)","type":"authentication_error","param":null,)x"
        R"x("code":"invalid_request_error"}})x";
    struct Case {
        const char* name;
        int32_t status;
        std::string body;
        int32_t code;
        std::wstring inError;
        std::wstring content;
    };
    const Case cases[] = {
        {"401 with the service's error body", 401, unauthorized, 808,
         L"[AID:AID_CallAPI] Error (808): HTTP Status  401. Response: " + W(unauthorized), L""},
        {"500 with an empty body", 500, "", 808, L"HTTP Status  500. Response: ", L""},
        {"200 with an error object", 200, R"({"error":{"message":"Model busy"}})", 808,
         L"[AID:AID_AnalyzeResponse] Error (808): API returned error: Model busy", L"\"Error: Model busy\""},
        {"200 not JSON", 200, "<html>", 806, L"Input does not appear to be JSON.", L""},
        {"200 broken JSON", 200, "{\"choices\":", 806, L"Failed parse JSON. ", L""},
        {"200 empty", 200, "", 800, L"Input JSON string is empty.", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Queue(c.status, c.body);
        EXPECT_EQ(AID_ChatCompletion(L"q"), L"");
        EXPECT_EQ(AID_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AID_GetLastError(), c.inError)) << plain::Utf8(AID_GetLastError());
        EXPECT_EQ(AID_GetLastContent(), c.content);
        if (c.status != 200) {
            // The body stays readable after a refused request, so the service's own explanation is
            // not lost.
            EXPECT_EQ(AID_GetLastResponseText(), W(c.body));
        }
    }
    // The key travels in the Authorization header of each request, yet the log text must not
    // contain it.
    EXPECT_FALSE(Contains(AID_GetLog(), kKey));
}

TEST_F(AidService, MissingKeyAndTransportFailure) {
    // A blank key counts as missing. The empty request log below shows that this is found before
    // anything is sent.
    AID_SetAPI_Key("  ");
    EXPECT_EQ(AID_CallAPI(L"q"), 801);
    EXPECT_TRUE(Contains(AID_GetLastError(), L"[AID:AID_CallAPI] Error (801): API key not set."));
    EXPECT_TRUE(fake().TakeLog().empty());

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed address leaves the port at 0, which asks the system to choose a free one.
    // getsockname then reads the chosen number, and closing the socket leaves a port with no
    // listener, so the connection attempt fails without relying on a fixed port number.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    AID_SetAPI_Key(kKey);
    // The port is stored in network byte order and has to be converted before it is written into
    // the URL.
    AID_SetEndpoint("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/v1/chat/completions");
    EXPECT_EQ(AID_CallAPI(L"q"), 804);
    EXPECT_TRUE(Contains(AID_GetLastError(), L"Error (804): HTTP Request Failed. HTP Code:  "))
        << plain::Utf8(AID_GetLastError());
    EXPECT_FALSE(Contains(AID_GetLastError(), W(kKey)));
}

TEST_F(AidTest, LogKeepsTheNewestHundredAndOneLines) {
    struct Case {
        int calls;
        size_t lines;
        const char* first;
    };
    // After the "OK" line of the initialisation: 101 lines stay whole, the next one pushes the oldest out.
    const Case cases[] = {{100, 101, "AID_Initialize]: OK."}, {101, 101, "line 1\r"}, {150, 101, "line 50\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        AID_Initialize();
        for (int i = 1; i <= c.calls; ++i) {
            INT_AID_Log("F", "line " + std::to_string(i), 800);
        }
        const std::vector<std::string> lines = aitext::Split(AID_GetLog(), '\n');
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(Contains(lines.front(), c.first)) << lines.front();
        EXPECT_TRUE(Contains(lines.back(), "[AID:F] Error (800): line " + std::to_string(c.calls)));
    }
}

}  // namespace
