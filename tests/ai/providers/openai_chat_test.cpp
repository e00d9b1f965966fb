// Chat completions of the OpenAI module: request bodies, the exchange with the fake service, answer reading and
// the error texts.
#include <functional>
#include <thread>

#include "openai_fixture.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

// The module's cap on answer bodies (4 MiB).
constexpr size_t kAiuMaxAnswerBytesForTest = 4u * 1024u * 1024u;

std::wstring W(const std::string& s) {
    return plain::Wide(s);
}

// Tests on this fixture work on request bodies and on answer texts given by hand, so they need the
// initialised module but no service.
class AiuChatBody : public ::testing::Test {
  protected:
    void SetUp() override {
        aiufix::InitJson();
        AIU_Initialize();
    }
};

TEST_F(AiuChatBody, MessageFormsAndMemberOrder) {
    struct Case {
        const char* name;
        AIU_TextList messages;
        std::string messagesJson;
    };
    // The first star parts the role from the content, and the role is trimmed and put in lower
    // case: " USER *Hi * there" gives "user" and "Hi * there". A plain tool entry is cut at
    // further stars, so "extra" is lost. An image group takes three list entries in a row: for a
    // user they are marker, prompt and URL, for a tool they are header, URL and caption, of which
    // only the text after the star is sent.
    const Case cases[] = {
        {"plain roles, capitals and a star inside the content",
         {"system*You are terse.", " USER *Hi * there"},
         R"([{"role":"system","content":"You are terse."},{"role":"user","content":"Hi * there"}])"},
        {"tool result keeps only its third field",
         {" Tool *call_9*42 degrees*extra"},
         R"([{"tool_call_id":"call_9","role":"tool","content":"42 degrees"}])"},
        {"user image group",
         {"user_vision", "What is it?", "data:image/png;base64,AAAA"},
         R"([{"role":"user","content":[{"type":"text","text":"What is it?"},)"
         R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA"}}]}])"},
        {"tool image group",
         {"tool*call_2*[image]", "https://img.example/a.png", "caption*A chart"},
         R"([{"role":"tool","tool_call_id":"call_2","content":[{"type":"text","text":"A chart"},)"
         R"({"type":"image_url","image_url":{"url":"https://img.example/a.png"}}]}])"},
        {"empty list", {}, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty tool list the body has no "tools" member at all.
        const std::string body = AIU_CreateOpenAIChatJSONPayload(c.messages, {});
        EXPECT_EQ(Canon(body), Canon("{\"messages\":" + c.messagesJson +
                                     ",\"model\":\"gpt-4.1-nano\",\"max_tokens\":4096,\"stream\":false}"))
            << body;
        EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    }
}

// Options left out of the other bodies appear here once they are set. A tool entry supplies a name
// and a description, its third field is dropped, and "parameters" goes out as an empty object. The
// stop text "END, STOP" is split at the comma and trimmed.
TEST_F(AiuChatBody, ToolsAndEveryOption) {
    AIU_SetModel("gpt-4o");
    AIU_SetMaxTokens(100);
    AIU_SetStream(1);
    AIU_SetTemperature("0.7");
    AIU_SetTopP("0.9");
    AIU_SetPresencePenalty("-1");
    AIU_SetFrequencyPenalty("0.5");
    AIU_SetSeed(42);
    AIU_SetUser("u1");
    AIU_SetStop("END, STOP");
    AIU_SetResponseFormat("json_object");
    AIU_SetToolChoice("required");  // never sent
    EXPECT_EQ(
        Canon(AIU_CreateOpenAIChatJSONPayload({"user*Hi"}, {"get_weather*Weather by city*ignored"})),
        Canon(R"({"messages":[{"role":"user","content":"Hi"}],)"
              R"("tools":[{"function":{"parameters":{},"name":"get_weather","description":"Weather by city"},)"
              R"("type":"function"}],"model":"gpt-4o","max_tokens":100,"stream":true,"temperature":0.7,"top_p":0.9,)"
              R"("presence_penalty":-1,"frequency_penalty":0.5,"seed":42,"user":"u1","stop":["END","STOP"],)"
              R"("response_format":{"type":"json_object"}})"));
}

TEST_F(AiuChatBody, VisionBodyHasOnlyTheCoreMembers) {
    AIU_SetTemperature("1");  // sampling options stay out of this body
    EXPECT_EQ(Canon(AIU_CreateOpenAIVisionJSONPayload(L"Look", "QUJD", "image/png")),
              Canon(R"({"messages":[{"role":"user","content":[{"type":"text","text":"Look"},)"
                    R"({"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]}],)"
                    R"("model":"gpt-4.1-nano","max_tokens":4096,"stream":false})"));
}

TEST_F(AiuChatBody, ToolListEdges) {
    // The "tools" member belongs between head and tail, so the two cases below differ only in what
    // stands there.
    const std::string tail = R"(,"model":"gpt-4.1-nano","max_tokens":4096,"stream":false})";
    const std::string head = R"({"messages":[{"role":"user","content":"Hi"}])";
    // An empty first entry ends the tool list: the usable "late*tool" behind it is not sent
    // either, and the member is left out.
    EXPECT_EQ(Canon(AIU_CreateOpenAIChatJSONPayload({"user*Hi"}, {"", "late*tool"})), Canon(head + tail));
    // An entry without a name is skipped, but the member stays as an empty array, unlike in the
    // case above.
    EXPECT_EQ(Canon(AIU_CreateOpenAIChatJSONPayload({"user*Hi"}, {"*no name"})), Canon(head + R"(,"tools":[])" + tail));
}

TEST_F(AiuChatBody, MalformedListsAreRefused) {
    // Both image groups lack their third entry, and the middle list has no star to part a role
    // from its content.
    const AIU_TextList cases[] = {{"user_vision", "prompt without URL"}, {"no star here"}, {"tool*id*[image]", "url"}};
    for (const AIU_TextList& list : cases) {
        SCOPED_TRACE(list[0]);
        // Clears the state of the list before, so that the code, the error text and the one-line
        // log check belong to this list alone.
        INT_AIU_ResetCallState(1);
        EXPECT_EQ(AIU_CreateAdvancedJSONPayload(list, {}), "");
        EXPECT_EQ(AIU_GetLastErrorCode(), 103);
        EXPECT_TRUE(Contains(AIU_GetLastError(),
                             L"[AIU:INT_AIU_BuildMessagesArray] Error (103): "
                             L"Failed to build messages array."));
        EXPECT_EQ(AIU_GetLog().find("\r\n"), std::string::npos) << "one failure, one line";
    }
}

// The reader on answers that need no service.
TEST_F(AiuChatBody, ReaderOutcomes) {
    // One row is an answer text and all that the reader should have stored after it, failures
    // included.
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring inError;
        std::wstring content;
        std::wstring finish;
        int32_t totalTokens;
    };
    // Code 106 means the text is not a JSON object, 107 that an expected member is missing or has
    // the wrong type, and 108 that the service sent an error object. Without "usage" the total is
    // 0, but it is -1 when the count is text or reading stopped early. A null finish_reason
    // becomes "unknown", while a missing one stays empty. An error message is also stored as
    // content, in quotes.
    const Case cases[] = {
        {"empty", L"  ", 100, L"Input JSON string for analysis is empty.", L"", L"", -1},
        {"not an object", L"[1]", 106, L"Input for analysis does not start with '{'.", L"", L"", -1},
        {"broken", L"{\"choices\":", 106, L"Failed to parse JSON. ", L"", L"", -1},
        {"no choices", L"{\"choices\":[]}", 107, L"No 'choices' array found or empty.", L"", L"", -1},
        {"no content", L"{\"choices\":[{\"message\":{}}]}", 107, L"No 'content' field found in message.", L"", L"", -1},
        {"number content", L"{\"choices\":[{\"message\":{\"content\":5}}]}", 107,
         L"'content' field has unexpected type ( 4).", L"", L"", -1},
        {"null content, no usage", L"{\"choices\":[{\"message\":{\"content\":null},\"finish_reason\":null}]}", 0, L"",
         L"", L"unknown", 0},
        {"tokens as text", L"{\"choices\":[{\"message\":{\"content\":\"a\"}}],\"usage\":{\"total_tokens\":\"12\"}}", 0,
         L"", L"a", L"", -1},
        // A backslash the model wrote stays a backslash (the parser already undid the JSON escapes).
        {"escapes undone once", L"{\"choices\":[{\"message\":{\"content\":\"C:\\\\new \\\"q\\\"\"}}]}", 0, L"",
         L"C:\\new \"q\"", L"", 0},
        {"leading line break", L"\r\n{\"choices\":[{\"message\":{\"content\":\"ok\"},\"finish_reason\":\"stop\"}]}", 0,
         L"", L"ok", L"stop", 0},
        {"error object", L"{\"error\":{\"message\":\"Rate limit reached\",\"type\":\"requests\"}}", 108,
         L"API error response: Rate limit reached", L"\"Error: Rate limit reached\"", L"", -1},
        {"error as a string", L"{\"error\":\"Bad key\"}", 108, L"API error response: Bad key", L"\"Error: Bad key\"",
         L"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is called directly here, so the test itself clears the results of the row
        // before.
        INT_AIU_ResetCallState(1);
        AnalyzeOpenAIChatResponse(c.answer, 0);
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        // Rows that succeed leave inError empty, so for them the code 0 above is the real check.
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.inError)) << plain::Utf8(AIU_GetLastError());
        EXPECT_EQ(AIU_GetLastContent(), c.content);
        EXPECT_EQ(AIU_GetLastFinishReason(), c.finish);
        EXPECT_EQ(AIU_GetLastTotalTokens(), c.totalTokens);
    }
}

TEST_F(AiuChatBody, ToolCallAnswers) {
    // Held in a variable because it is both spliced into the answer and compared with what the
    // reader kept.
    const std::wstring calls =
        L"[{\"id\":\"call_1\",\"type\":\"function\",\"function\":{\"name\":\"f\",\"arguments\":\"{}\"}}]";
    AnalyzeOpenAIChatResponse(L"{\"choices\":[{\"message\":{\"content\":null,\"tool_calls\":" + calls +
                                  L"},\"finish_reason\":\"tool_calls\"}],\"usage\":{\"prompt_tokens\":3,"
                                  L"\"completion_tokens\":4,\"total_tokens\":7}}",
                              0);
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    // With null content and tool calls present, a placeholder stands in for the text. It is not
    // counted as words, hence the 0 below.
    EXPECT_EQ(AIU_GetLastContent(), L"[Tool Call Requested]");
    EXPECT_EQ(AIU_GetLastHasToolCalls(), 1);
    EXPECT_EQ(Canon(plain::Utf8(AIU_GetLastToolCallsJSON())), Canon(plain::Utf8(calls)));
    EXPECT_EQ(AIU_GetLastFinishReason(), L"tool_calls");
    EXPECT_EQ(AIU_GetLastPromptTokens(), 3);
    EXPECT_EQ(AIU_GetLastCompletionTokens(), 4);
    EXPECT_EQ(AIU_GetLastTotalTokens(), 7);
    EXPECT_EQ(AIU_GetLastWordCount(), 0);

    // No reset happens between these answers, so each one must replace what the last one left.
    AnalyzeOpenAIChatResponse(L"{\"choices\":[{\"message\":{\"content\":\"x\",\"tool_calls\":[]}}]}", 0);
    EXPECT_EQ(AIU_GetLastHasToolCalls(), 1) << "an empty array still asks for tool calls";
    EXPECT_EQ(AIU_GetLastToolCallsJSON(), L"[]");

    // A null "tool_calls" counts as none. The flag and the "[]" from the answer before have to be
    // gone afterwards.
    AnalyzeOpenAIChatResponse(L"{\"choices\":[{\"message\":{\"content\":\"plain words\",\"tool_calls\":null}}]}", 0);
    EXPECT_EQ(AIU_GetLastHasToolCalls(), 0);
    EXPECT_EQ(AIU_GetLastToolCallsJSON(), L"");
    EXPECT_EQ(AIU_GetLastContent(), L"plain words");
    EXPECT_EQ(AIU_GetLastWordCount(), 2);
}

TEST_F(AiuChatBody, ContentTooLargeForTheClipboardStillSucceeds) {
    // The copy is asked for with the last argument of the reader below. As the content is too
    // large, only the log gets error 199, and the call still succeeds with its content whole.
    INT_AIU_ResetCallState(1);
    const std::wstring big(600000, L'x');
    AnalyzeOpenAIChatResponse(L"{\"choices\":[{\"message\":{\"content\":\"" + big + L"\"}}]}", 1);
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    EXPECT_EQ(AIU_GetLastContent().size(), big.size());
    EXPECT_TRUE(Contains(AIU_GetLog(), "Error (199): Content too large for clipboard."));
}

// For tests that send real requests. The base class supplies the fake and OnlyRequest, which hands
// over the request that was sent.
class AiuChatExchange : public aiufix::FakeServiceTest {};

TEST_F(AiuChatExchange, PromptGoesOutAndTheReplyComesBack) {
    const std::wstring reply = AIU_ChatCompletion(L"Hello there \u00e4\u00f6", "", "");
    EXPECT_EQ(reply, L"Echo: Hello there \u00e4\u00f6") << plain::Utf8(AIU_GetLastError());
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    // The count covers the reply and not the prompt: "Echo:", "Hello", "there" and the last word
    // make four.
    EXPECT_EQ(AIU_GetLastWordCount(), 4);
    EXPECT_EQ(AIU_GetLastFinishReason(), L"stop");
    EXPECT_EQ(AIU_GetLastTotalTokens(), 5);
    // Each umlaut is a single byte here (e4 and f6), where UTF-8 would need two.
    EXPECT_EQ(AIU_GetLastContentA(), "Echo: Hello there \xe4\xf6");  // ANSI code page 1252

    const aiufix::Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(Canon(r.body),
              Canon(R"({"messages":[{"role":"user","content":"Hello there \u00E4\u00F6"}],"model":"gpt-4.1-nano",)"
                    R"("max_tokens":4096,"stream":false})"));
}

TEST_F(AiuChatExchange, TextOutsideTheAnsiCodePageSurvives) {
    // The prompt travels as UTF-8 all the way: a round trip through the ANSI code page would turn it into "??".
    EXPECT_EQ(AIU_ChatCompletion(L"\u65e5\u672c \u20ac", "", ""), L"Echo: \u65e5\u672c \u20ac");
    // The raw literal holds backslash escapes and not the characters themselves, so this pins the
    // form in the body: escapes with capital hex digits.
    EXPECT_TRUE(Contains(OnlyRequest().body, R"("content":"\u65E5\u672C \u20AC")"));
}

TEST_F(AiuChatExchange, OversizedAnswerIsRefused) {
    // The body is valid JSON with status 200, so its size is the only ground for refusal. The
    // wrapper adds 10 bytes to the padding: 4194304 + 1 + 10 = 4194315, which is 11 over the cap.
    fake().Queue("/v1/chat/completions", 200, "{\"pad\":\"" + std::string(kAiuMaxAnswerBytesForTest + 1, 'a') + "\"}");
    EXPECT_EQ(AIU_ChatCompletion(L"Hi", "", ""), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 105);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_CallOpenAIChat] Error (105): Answer body too large ("));
}

TEST_F(AiuChatExchange, ToolCallsOfTheServiceAreReadBack) {
    fake().Queue("/v1/chat/completions", 200,
                 R"({"id":"c","choices":[{"index":0,"finish_reason":"tool_calls","message":{"role":"assistant",)"
                 R"("content":null,"tool_calls":[{"id":"call_7","type":"function","function":{"name":"get_time",)"
                 R"("arguments":"{\"tz\":\"UTC\"}"}}]}}],"usage":{"prompt_tokens":9,"completion_tokens":2,)"
                 R"("total_tokens":11}})");
    // The call returns the placeholder, so a caller has to look at the tool-call flag and JSON to
    // learn what was asked for.
    EXPECT_EQ(AIU_ChatCompletion(L"What time is it?", "", ""), L"[Tool Call Requested]");
    EXPECT_EQ(AIU_GetLastHasToolCalls(), 1);
    // "arguments" stays a JSON text inside a string, with its inner quotes still escaped. It is
    // not unfolded into an object.
    EXPECT_EQ(Canon(plain::Utf8(AIU_GetLastToolCallsJSON())),
              Canon(R"([{"id":"call_7","type":"function","function":{"name":"get_time",)"
                    R"("arguments":"{\"tz\":\"UTC\"}"}}])"));
    EXPECT_EQ(AIU_GetLastTotalTokens(), 11);
}

TEST_F(AiuChatExchange, HistoryWithSystemMessage) {
    // Each entry has the form role*text, and all three go out in the order given. The fake echoes
    // the user's text, so the reply is built from the last entry.
    EXPECT_EQ(AIU_ChatCompletion_WithHistory({"system*Be brief.", "assistant*Ok.", "user*Hi"}), L"Echo: Hi");
    EXPECT_EQ(Canon(OnlyRequest().body),
              Canon(R"({"messages":[{"role":"system","content":"Be brief."},{"role":"assistant","content":"Ok."},)"
                    R"({"role":"user","content":"Hi"}],"model":"gpt-4.1-nano","max_tokens":4096,"stream":false})"));
}

TEST_F(AiuChatExchange, ErrorStatusesBecomeCode104) {
    struct Case {
        int32_t status;
        const char* body;
    };
    // Three different kinds of failure, all expected to end in the same code, so that only the
    // status in the message tells them apart.
    const Case cases[] = {
        {404,
         R"({"error":{"message":"The model does not exist","type":"invalid_request_error","code":"model_not_found"}})"},
        {429, R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})"},
        {500, R"({"error":{"message":"The server had an error","type":"server_error","code":null}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake().Queue("/v1/chat/completions", c.status, c.body);
        // Starts with text in it to show that a failed call empties the output argument.
        std::wstring answer = L"stale";
        AIU_CallOpenAIChat(L"Hi", 0, answer, "", "");
        EXPECT_EQ(answer, L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), 104);
        const std::wstring expected = L"HTTP Request Failed with status:  " + std::to_wstring(c.status);
        // Compares the end of the message, so nothing may follow the status, not even the
        // service's own error text.
        EXPECT_EQ(AIU_GetLastError().substr(AIU_GetLastError().size() - expected.size()), expected);
        // One request even for 429 and 500: this call does not retry.
        EXPECT_EQ(OnlyRequest().path, "/v1/chat/completions");
    }
}

TEST_F(AiuChatExchange, WrongKeyFailsOnItsThreadOnlyAndIsNeverShown) {
    // Only the fake's key changes. The module still sends its own, which the fake now answers with
    // 401.
    fake().Setup("sk-the-right-one");
    std::wstring otherError;
    int32_t otherCode = 0;
    // The error state is kept per thread, so it has to be read inside the thread that made the
    // call. The -1 marks a call that unexpectedly returned a reply.
    std::thread t([&] {
        otherCode = AIU_ChatCompletion(L"Hi", "", "").empty() ? AIU_GetLastErrorCode() : -1;
        otherError = AIU_GetLastError();
    });
    // The thread writes to otherCode and otherError by reference, so they may be read only after
    // the join.
    t.join();
    EXPECT_EQ(otherCode, 104);
    EXPECT_TRUE(Contains(otherError, L"HTTP Request Failed with status:  401"));
    EXPECT_FALSE(Contains(otherError, W(aiufix::kKey)));
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << "the failure belongs to the other thread";
    EXPECT_EQ(fake().TakeLog().size(), 1u);
}

TEST_F(AiuChatExchange, RefusedBeforeSending) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t code;
        const wchar_t* message;
    };
    // The switched-off row clears the second service flag and leaves the others on. The two rows
    // must give different codes, 101 and 100, though neither call gets as far as sending.
    const Case cases[] = {
        {"no key", [] { AIU_SetAPI_Key("  "); }, 101, L"[AIU:AIU_CallOpenAIChat] Error (101): API key not set."},
        {"chat switched off", [] { AIU_SetServiceFlags(1, 0, 1, 1); }, 100,
         L"[AIU:AIU_CallOpenAIChat] Error (100): OpenAI chat service is disabled by settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points the module at the fake again for each row. It runs before arrange so that it
        // cannot overwrite the row's change.
        aiufix::PointAtFake(fake());
        c.arrange();
        EXPECT_EQ(AIU_ChatCompletion(L"Hi", "", ""), L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.message)) << plain::Utf8(AIU_GetLastError());
        // Shows that the refusal came from the module: an error from the service would have left a
        // request in the log.
        EXPECT_TRUE(fake().TakeLog().empty());
    }
}

TEST_F(AiuChatExchange, HistoryWithoutKeyReportsTheStatus) {
    // Unlike the plain chat call, which stops with 101, the history call sends its request without
    // a key. The failure is therefore the service's 401, reported as code 104 with a slightly
    // different wording.
    AIU_SetAPI_Key("");
    EXPECT_EQ(AIU_ChatCompletion_WithHistory({"user*Hi"}), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 104);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"HTTP Request Failed. Status:  401"));
    EXPECT_EQ(OnlyRequest().authorization, "") << "no key, no Authorization header";
}

TEST_F(AiuChatExchange, UnreachableServiceIsStatusZero) {
    // The address is on this machine but is not the fake's. With no HTTP answer there is no
    // status, so the message shows 0 while the code is the same 104 as for a real error status.
    AIU_SetChatEndpoint("http://127.0.0.1:1/v1/chat/completions");
    EXPECT_EQ(AIU_ChatCompletion(L"Hi", "", ""), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 104);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"HTTP Request Failed with status:  0"));
}

}  // namespace
