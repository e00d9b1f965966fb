// Settings, call state and logger of the OpenAI-compatible chat client.
#include <functional>
#include <thread>

#include "groq_fixture.h"

namespace {

using aixfix::Contains;

class AixSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        aixfix::InitJson();
        AIX_Initialize();
    }
};

TEST_F(AixSettings, SettersAndTheirBounds) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<std::string()> get;
        std::string expected;
    };
    const auto text = [](std::string (*getter)()) { return [getter] { return getter(); }; };
    const auto number = [](auto getter) { return [getter] { return std::to_string(getter()); }; };
    const Case cases[] = {
        {"model of blanks gives the default", [] { AIX_SetModel("   "); }, text(AIX_GetModel), "llama3-8b-8192"},
        {"model trimmed", [] { AIX_SetModel(" grok-4 "); }, text(AIX_GetModel), "grok-4"},
        {"endpoint of blanks gives the default", [] { AIX_SetEndpoint(" "); }, text(AIX_GetEndpoint),
         "https://api.groq.com/openai/v1/chat/completions"},
        {"key trimmed, empty allowed", [] { AIX_SetAPI_Key("  xai-1  "); }, text(AIX_GetAPI_Key), "xai-1"},
        {"max tokens 0", [] { AIX_SetMaxTokens(0); }, number(AIX_GetMaxTokens), "4096"},
        {"max tokens 1", [] { AIX_SetMaxTokens(1); }, number(AIX_GetMaxTokens), "1"},
        {"max tokens at the cap", [] { AIX_SetMaxTokens(128000); }, number(AIX_GetMaxTokens), "128000"},
        {"max tokens above the cap", [] { AIX_SetMaxTokens(128001); }, number(AIX_GetMaxTokens), "4096"},
        {"max tokens negative", [] { AIX_SetMaxTokens(static_cast<uint32_t>(-5)); }, number(AIX_GetMaxTokens), "4096"},
        {"temperature at the top", [] { AIX_SetTemperature("2.0"); }, text(AIX_GetTemperature), "2.0"},
        {"temperature trimmed", [] { AIX_SetTemperature("  0.5 "); }, text(AIX_GetTemperature), "0.5"},
        {"temperature above", [] { AIX_SetTemperature("2.1"); }, text(AIX_GetTemperature), ""},
        {"temperature negative", [] { AIX_SetTemperature("-0.1"); }, text(AIX_GetTemperature), ""},
        {"temperature not a number", [] { AIX_SetTemperature("warm"); }, text(AIX_GetTemperature), ""},
        {"temperature sign alone", [] { AIX_SetTemperature("-"); }, text(AIX_GetTemperature), ""},
        {"top_p at 1", [] { AIX_SetTopP("1"); }, text(AIX_GetTopP), "1"},
        {"top_p above", [] { AIX_SetTopP("1.01"); }, text(AIX_GetTopP), ""},
        {"penalty with a blank after its sign is stored cleaned", [] { AIX_SetPresencePenalty("- 2"); },
         text(AIX_GetPresencePenalty), "-2"},
        {"penalty below", [] { AIX_SetFrequencyPenalty("-2.5"); }, text(AIX_GetFrequencyPenalty), ""},
        {"stream -1", [] { AIX_SetStream(-1); }, number(AIX_GetStream), "0"},
        {"stream 7", [] { AIX_SetStream(7); }, number(AIX_GetStream), "1"},
        {"seed -1", [] { AIX_SetSeed(-1); }, number(AIX_GetSeed), "0"},
        {"seed -2 kept", [] { AIX_SetSeed(-2); }, number(AIX_GetSeed), "-2"},
        {"format in capitals", [] { AIX_SetResponseFormat(" JSON_OBJECT "); }, text(AIX_GetResponseFormat),
         "json_object"},
        {"unknown format", [] { AIX_SetResponseFormat("xml"); }, text(AIX_GetResponseFormat), "text"},
        // The empty second piece still uses up one of the four places; the fifth piece is never kept.
        {"stop of six pieces", [] { AIX_SetStop("a, ,c,d,e,f"); }, text(AIX_GetStop), "a,c,d"},
        {"stop of blanks", [] { AIX_SetStop("   "); }, text(AIX_GetStop), ""},
        {"stop pieces trimmed", [] { AIX_SetStop(" END ,  STOP"); }, text(AIX_GetStop), "END,STOP"},
        {"clipboard -1", [] { AIX_SetClipboardCopy(-1); }, number(AIX_GetClipboardCopy), "0"},
        {"clipboard 2", [] { AIX_SetClipboardCopy(2); }, number(AIX_GetClipboardCopy), "1"},
        {"system prompt trimmed", [] { AIX_SetSystemPrompt("  Be brief. "); }, text(AIX_GetSystemPrompt), "Be brief."},
        {"user trimmed", [] { AIX_SetUser(" u-9 "); }, text(AIX_GetUser), "u-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
    }
}

TEST_F(AixSettings, InitializeRestoresEveryDefaultIncludingTheKey) {
    AIX_SetAPI_Key("k");
    AIX_SetModel("m");
    AIX_SetEndpoint("http://x");
    AIX_SetMaxTokens(5);
    AIX_SetTemperature("1");
    AIX_SetStream(1);
    AIX_SetStop("x");
    AIX_SetSeed(3);
    AIX_SetResponseFormat("json_object");
    AIX_SetSystemPrompt("s");
    AIX_SetClipboardCopy(1);
    AIX_SetFrequencyPenalty("1");
    INT_AIX_Log("F", "boom", 407);
    AIX_Initialize();
    EXPECT_EQ(AIX_GetAPI_Key(), "");
    EXPECT_EQ(AIX_GetModel(), "llama3-8b-8192");
    EXPECT_EQ(AIX_GetEndpoint(), "https://api.groq.com/openai/v1/chat/completions");
    EXPECT_EQ(AIX_GetMaxTokens(), 4096u);
    EXPECT_EQ(AIX_GetTemperature(), "");
    EXPECT_EQ(AIX_GetStream(), 0);
    EXPECT_EQ(AIX_GetStop(), "");
    EXPECT_EQ(AIX_GetSeed(), 0);
    EXPECT_EQ(AIX_GetResponseFormat(), "text");
    EXPECT_EQ(AIX_GetSystemPrompt(), "");
    EXPECT_EQ(AIX_GetClipboardCopy(), 0);
    EXPECT_EQ(AIX_GetFrequencyPenalty(), "");
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(AIX_GetLog(), "");
}

size_t LineBreaks(const std::string& log) {
    size_t breaks = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) {
        ++breaks;
    }
    return breaks;
}

// The log is cut only when it holds more than 100 line breaks; it then keeps the newest 100 lines.
TEST_F(AixSettings, LoggerKeepsTheNewest100Lines) {
    for (int i = 1; i <= 101; ++i) {
        INT_AIX_Log("F" + std::to_string(i), "m", 400);
    }
    EXPECT_EQ(LineBreaks(AIX_GetLog()), 100u) << "101 lines are kept whole";
    INT_AIX_Log("F102", "m", 400);
    const std::string log = AIX_GetLog();
    EXPECT_EQ(LineBreaks(log), 99u) << "100 lines";
    EXPECT_FALSE(Contains(log, "[AIX:F2]")) << "the oldest lines went";
    EXPECT_TRUE(Contains(log, "[AIX:F3] Error (400): m"));
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"] [AIX:F102] Error (400): m"));
    INT_AIX_Log("G", "ignored", 0);
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(AIX_GetLastError().substr(AIX_GetLastError().size() - 12), L"[AIX:G]: OK.");
    INT_AIX_ResetCallState(2);
    EXPECT_FALSE(AIX_GetLog().empty()) << "only 1 clears the log";
    INT_AIX_ResetCallState(1);
    EXPECT_EQ(AIX_GetLog(), "");
}

TEST_F(AixSettings, CallStateBelongsToItsThread) {
    INT_AIX_Log("Main", "here", 402);
    int32_t otherCode = -1;
    std::wstring otherText = L"x";
    std::thread([&] {
        otherCode = AIX_GetLastErrorCode();
        otherText = AIX_GetLastError();
        INT_AIX_Log("Other", "there", 405);
    }).join();
    EXPECT_EQ(otherCode, 0);
    EXPECT_EQ(otherText, L"");
    EXPECT_EQ(AIX_GetLastErrorCode(), 402);
}

}  // namespace
