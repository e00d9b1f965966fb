// Tool calls, the screen operator step and computer use of the OpenAI module, against the fake service where a
// request goes out.
#include <windows.h>

#include "openai_fixture.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

std::string U(const std::wstring& w) {
    return plain::Utf8(w);
}

// A chat answer asking for a click at the model's (512, 288) and for typing.
constexpr char kClickAnswer[] =
    R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"finish_reason":"tool_calls","message":)"
    R"({"role":"assistant","content":null,"tool_calls":[)"
    R"({"id":"call_a","type":"function","function":{"name":"mouse_click","arguments":"{\"x\":512,\"y\":288,\"button\":\"left\"}"}},)"
    R"({"id":"call_b","type":"function","function":{"name":"type_text","arguments":"{\"x\":512,\"text\":\"hi\"}"}}]}}]})";

const AIU_TextList kMessages = {"system*You steer the screen.", "user*Click OK"};
const AIU_TextList kTools = {"mouse_click*Clicks at x, y", "type_text*Types text"};

class AiuTools : public aiufix::FakeServiceTest {};

// The arguments of a tool-call JSON text, as canonical JSON.
std::string Arguments(const std::string& toolCall) {
    const int32_t doc = W_JSON_ParseStringUtf8(toolCall);
    const std::string args = doc > 0 ? W_JSON_GetStringByPathUtf8(doc, "function.arguments") : "";
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return Canon(args);
}

TEST_F(AiuTools, ClickCoordinatesAreScaledToTheRealScreen) {
    const AIU_TextList full = {"real_screen_width*1920", "REAL_SCREEN_HEIGHT* 1080", "ai_view_width*1024",
                               "ai_view_height*576", "ignored*7"};
    fake().Queue("/v1/chat/completions", 200, kClickAnswer);
    AIU_TextList out = {"stale"};
    EXPECT_EQ(AIU_RequestToolCallsScaled(kMessages, kTools, full, out), 2);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(Arguments(out[1]), Canon(R"({"x":960,"y":540,"button":"left"})"));
    EXPECT_TRUE(Contains(out[1], R"("id":"call_a")")) << out[1];
    EXPECT_EQ(Arguments(out[2]), Canon(R"({"x":512,"text":"hi"})"));  // another tool is left alone
    const aiufix::Request r = OnlyRequest();
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_TRUE(Contains(r.body, R"("tools":[)")) << r.body;

    // Without the view width the horizontal factor is 1.
    fake().Queue("/v1/chat/completions", 200, kClickAnswer);
    const AIU_TextList partial = {"real_screen_width*1920", "real_screen_height*1080", "ai_view_height*540"};
    EXPECT_EQ(AIU_RequestToolCallsScaled(kMessages, kTools, partial, out), 2);
    EXPECT_EQ(Arguments(out[1]), Canon(R"({"x":512,"y":576,"button":"left"})"));
}

TEST_F(AiuTools, ScaledRequestTextAnswerAndFailures) {
    AIU_TextList out;
    EXPECT_EQ(AIU_RequestToolCallsScaled({"user*Hello"}, kTools, {}, out), 1);
    EXPECT_EQ(out, (AIU_TextList{"", "Echo: Hello"}));
    fake().TakeLog();

    fake().Setup("sk-other");  // the service refuses the key: failure, nothing logged
    EXPECT_EQ(AIU_RequestToolCallsScaled({"user*Hello"}, kTools, {}, out), -1);
    EXPECT_EQ(out, AIU_TextList{""});
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    fake().Setup();
    fake().TakeLog();
    EXPECT_EQ(AIU_RequestToolCallsScaled({"no star"}, kTools, {}, out), -1);  // the body cannot be built
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuTools, AnswersReadAsFlatToolCalls) {
    struct Case {
        const char* name;
        const wchar_t* answer;
        int32_t result;
        AIU_TextList out;
    };
    const Case cases[] = {
        {"arguments as a JSON string, an object, missing, not JSON",
         LR"({"choices":[{"message":{"tool_calls":[)"
         LR"({"id":"a","function":{"name":"click","arguments":"{\"x\": 5}"}},)"
         LR"({"id":"b","function":{"name":"look","arguments":{"zoom":2}}},)"
         LR"({"id":"c","function":{"name":"wait"}},)"
         LR"({"id":"d","function":{"name":"say","arguments":"not json"}}]}}]})",
         4,
         {R"(a|click|{"x":5})", R"(b|look|{"zoom":2})", "c|wait|{}", "d|say|{}"}},
        {"text answer",
         LR"({"choices":[{"message":{"content":"Done, \u00e9t\u00e9."}}]})",
         1,
         {"null|speak|Done, \xc3\xa9t\xc3\xa9."}},
        {"empty text", LR"({"choices":[{"message":{"content":null}}]})", 0, {}},
        {"no tool calls", LR"({"choices":[{"message":{"content":"x","tool_calls":[]}}]})", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIU_TextList out = {"stale"};
        EXPECT_EQ(AIU_AnalyzeResponseForToolCalls(c.answer, out), c.result) << U(AIU_GetLastError());
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    }
}

TEST_F(AiuTools, MalformedAnswersEmptyTheList) {
    AIU_TextList out;
    EXPECT_EQ(AIU_AnalyzeResponseForToolCalls(LR"({"choices":[{"message":{"tool_calls":[)"
                                              LR"({"id":"a","function":{"name":"click"}},)"
                                              LR"({"function":{"name":"look"}}]}}]})",
                                              out),
              -1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Contains(AIU_GetLastError(),
                         L"[AIU:AIU_AnalyzeResponseForToolCalls] Error (107): Malformed "
                         L"tool_call object found in response at index  1"))
        << U(AIU_GetLastError());

    EXPECT_EQ(AIU_AnalyzeResponseForToolCalls(L"<html>", out), -1);
    EXPECT_EQ(AIU_GetLastErrorCode(), 106);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Failed to parse JSON response. "));
}

TEST_F(AiuTools, OperatorStepAgainstTheService) {
    AIU_TextList out;
    EXPECT_EQ(AIU_Operator_RunStep({"user*What is the weather in Oslo?"}, {"get_weather*Weather of a city"}, out), 1)
        << U(AIU_GetLastError());
    EXPECT_EQ(out, AIU_TextList{R"(call_1|get_weather|{"city":"Oslo"})"});
    EXPECT_EQ(OnlyRequest().contentType, "application/json; charset=utf-8");

    EXPECT_EQ(AIU_Operator_RunStep({"user*Hi"}, {"get_weather*Weather of a city"}, out), 1);
    EXPECT_EQ(out, AIU_TextList{"null|speak|Echo: Hi"});

    fake().Setup("sk-other");
    EXPECT_EQ(AIU_Operator_RunStep({"user*Hi"}, {}, out), -1);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_Operator_RunStep] Error (104): HTTP Request Failed: 401"))
        << U(AIU_GetLastError());
}

TEST_F(AiuTools, ComputerUseCarriesItsToolAndModel) {
    AIU_SetModel("gpt-4o");
    EXPECT_EQ(AIU_ComputerUse(L"Open the settings"), L"Echo: Open the settings") << U(AIU_GetLastError());
    EXPECT_EQ(Canon(OnlyRequest().body),
              Canon(R"({"model":"computer-use-preview","input":"Open the settings","store":false,)"
                    R"("max_output_tokens":4096,"tools":[{"type":"computer_use_preview","display_width":1024,)"
                    R"("display_height":768,"environment":"browser"}]})"));
    EXPECT_EQ(AIU_GetModel(), "gpt-4o");
    EXPECT_EQ(AIU_GetResponsesTools(), "");

    AIU_SetAPI_Key("");
    EXPECT_EQ(AIU_ComputerUse(L"x"), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_ComputerUse] Error (101): API key not set."));
    AIU_SetAPI_Key(aiufix::kKey);
    AIU_SetServiceFlags(1, 0, 1, 1);
    EXPECT_EQ(AIU_ComputerUse(L"x"), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 100);
    EXPECT_EQ(AIU_GetModel(), "gpt-4o");
    EXPECT_TRUE(fake().TakeLog().empty());
}

}  // namespace
