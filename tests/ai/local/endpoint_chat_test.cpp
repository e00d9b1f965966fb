// The endpoint chat: request body, URL, headers, and the reply for each kind of answer, against the fake
// OpenAI-compatible service.
#include <gtest/gtest.h>

#include "ai/local/endpoint_chat.h"
#include "ai/local/endpoint_internal.h"
#include "ai/local/endpoint_profile.h"
#include "endpoint_fake.h"
#include "net/http_request.h"

namespace {

using epfake::Has;
using epfake::StringAt;
using epfake::ValueAt;

// The fake answers with "Echo: " and this content, which is where the expected "Echo: hello" comes
// from.
constexpr char kMessages[] = "[{\"role\":\"user\",\"content\":\"hello\"}]";

// Blanks around the base and slashes at its end are dropped, then the missing part of the path is
// added: "/v1//" gains only "/chat/completions", while "/api" gains "/v1/chat/completions". The
// match ignores case but keeps the spelling given. A base that already names the chat path is used
// whole, query included, and a blank one gives an empty URL.
TEST(EndpointChatUrl, ChatCompletionsUrlFromTheBaseUrl) {
    struct Case {
        const char* base;
        const char* url;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1234/v1", "http://127.0.0.1:1234/v1/chat/completions"},
        {"http://127.0.0.1:1234/v1//", "http://127.0.0.1:1234/v1/chat/completions"},
        {" http://h:1/V1 ", "http://h:1/V1/chat/completions"},
        {"http://h:1/api", "http://h:1/api/v1/chat/completions"},
        {"http://h:1/x/Chat/Completions?a=1", "http://h:1/x/Chat/Completions?a=1"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(INT_EP_ChatCompletionsUrl(c.base), c.url);
    }
}

TEST(EndpointChatHeaders, ExtraHeadersComeFirstAndReplaceBaseHeadersOfTheirName) {
    epfake::InitJson();
    EndpointProfile_Reset();
    HTP_HeaderArray headers;
    // The option text splits at "*" into headers and at "=" into name and value, with blanks
    // trimmed. "authorization" matches the base header regardless of case, so the key " sk-1 "
    // adds no second one: two extra headers and Content-Type make three.
    ASSERT_EQ(INT_EP_BuildHeaders(" sk-1 ", "X-Team = blue * authorization=Token abc", headers), 1);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(plain::Utf8(headers[0].name), "X-Team");
    EXPECT_EQ(plain::Utf8(headers[0].value), "blue");
    EXPECT_EQ(plain::Utf8(headers[1].name), "authorization");
    EXPECT_EQ(plain::Utf8(headers[1].value), "Token abc");
    EXPECT_EQ(plain::Utf8(headers[2].name), "Content-Type");
    EXPECT_EQ(plain::Utf8(headers[2].value), "application/json; charset=utf-8");

    // The array still holds three headers from the call before; a size of one shows that it is
    // cleared before it is filled.
    ASSERT_EQ(INT_EP_BuildHeaders("", "", headers), 1);
    EXPECT_EQ(headers.size(), 1u);  // no key: no Authorization header

    // "broken" has no "=", and one bad part fails the whole call: the valid X-A is not handed out
    // either.
    EXPECT_EQ(INT_EP_BuildHeaders("sk", "X-A=1*broken", headers), 0);
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(EndpointProfile_GetLastError(), "EndpointOption: unable to build request headers");
}

class EndpointPayloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        EndpointProfile_Reset();
    }
};

// Covers blank text, an empty array, a bare object, text that ends too early, and arrays with an
// element that is no object. One wrong element is enough: "[{},7]" is refused although its first
// element is an object.
TEST_F(EndpointPayloadTest, MessagesMustBeANonEmptyArrayOfObjects) {
    for (const char* messages : {"", "  ", "[]", "[\"hello\"]", "{\"role\":\"user\"}", "[{\"a\":1},", "[{},7]"}) {
        SCOPED_TRACE(messages);
        // Starts out non-empty to show that a failed build overwrites the output with "{}" and
        // leaves no earlier payload behind.
        std::string payload = "x";
        EndpointProfile_ClearLastError();
        EXPECT_EQ(EndpointProfile_BuildChatPayload(messages, 0, 0.5, "", payload), 0);
        EXPECT_EQ(payload, "{}");
        EXPECT_EQ(EndpointProfile_GetLastError(), "EndpointOption: messages must be a non-empty JSON array");
    }
}

TEST_F(EndpointPayloadTest, BodyCarriesTheResolvedModelAndIqMembersOnlyForIqAwareProviders) {
    std::string payload;
    // A plain model id is no selector: sent unchanged, no IQ members, the profile's token limit.
    ASSERT_EQ(EndpointProfile_BuildChatPayload(kMessages, 0, 0.7, "", payload), 1);
    // Compared as exact text, so the member order counts as well: the names come out
    // alphabetically at both levels.
    EXPECT_EQ(payload,
              "{\"max_tokens\":2048,\"messages\":[{\"content\":\"hello\",\"role\":\"user\"}],\"model\":\"qwen/"
              "qwen3-coder-30b\",\"stream\":false,\"temperature\":0.7}");

    // The part up to the colon selects an IQ profile and is cut from the model sent. A positive
    // token count, here 99, takes the place of the profile's 2048.
    EndpointProfile_SetModel("iq/research:qwen/qwen3-coder-30b");
    ASSERT_EQ(EndpointProfile_BuildChatPayload(kMessages, 99, 0, "Be brief.", payload), 1);
    EXPECT_EQ(StringAt(payload, "model"), "qwen/qwen3-coder-30b");
    EXPECT_EQ(ValueAt(payload, "max_tokens"), "99");
    EXPECT_EQ(StringAt(payload, "system_prompt"), "Be brief.");
    EXPECT_FALSE(Has(payload, "iq_profile"));  // provider lm_studio knows nothing of IQ members

    // With this provider the selection does travel in the body. "+" joins profile names, and an
    // unknown one gives a warning without failing the build. The options are JSON text inside a
    // string, hence the nested read.
    EndpointProfile_SetProvider("Endpoint");
    EndpointProfile_SetModel("iq/research+nope:qwen/qwen3-coder-30b");
    ASSERT_EQ(EndpointProfile_BuildChatPayload(kMessages, 0, 0, "", payload), 1);
    EXPECT_EQ(StringAt(payload, "iq_profile"), "research");
    EXPECT_EQ(ValueAt(StringAt(payload, "iq_options"), "web_research"), "1");
    EXPECT_EQ(StringAt(payload, "iq_options_warning"), "unknown profile 'nope', ignored");
    EXPECT_FALSE(Has(payload, "system_prompt"));
}

// Runs whole chats against the fake service. The profile under test is shared by the program, so
// every test starts from a reset one that points at the fake.
class EndpointChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        // The fake has to be running before its URL is asked for, and Reset has to come before the
        // setters because it would put the defaults back over them.
        ASSERT_TRUE(fake().Start()) << "fake endpoint did not start";
        fake().Setup("ep-key-1");
        EndpointProfile_Reset();
        EndpointProfile_SetBaseUrl(fake().Url("/v1"));
        EndpointProfile_SetApiKey("ep-key-1");
        EndpointProfile_SetTimeoutMs(20000);
    }
    // The clock source outlives a test; without this a fake clock would also time the requests of
    // later tests.
    void TearDown() override { INT_EP_SetTimeOfDaySource(nullptr); }
    epfake::FakeEndpoint& fake() { return epfake::FakeEndpoint::Get(); }
    std::string Chat(int32_t expected) {
        std::string reply;
        EXPECT_EQ(EndpointProfile_Chat(kMessages, 0, 0.2, reply), expected) << reply;
        return reply;
    }
};

TEST_F(EndpointChatTest, AnsweredChatGivesTextAndUsage) {
    EndpointProfile_SetExtraHeaders("X-Trace=abc");
    // Four different values, so a time-out that was lost or swapped with another shows up in the
    // checks below. The chat sets its own for the request.
    HTP_SetTimeouts(1111, 2222, 3333, 4444);
    const std::string reply = Chat(1);
    EXPECT_EQ(reply,
              "{\"endpoint\":\"" + fake().Url("/v1/chat/completions") +
                  "\",\"model\":\"qwen/qwen3-coder-30b\",\"provider\":\"lm_studio\",\"status\":\"ok\",\"status_code\""
                  ":200,\"text\":\"Echo: hello\",\"usage\":{\"completion_tokens\":3,\"prompt_tokens\":7,\"total_"
                  "tokens\":10}}");
    const std::vector<epfake::Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/chat/completions");
    EXPECT_EQ(log[0].authorization, "Bearer ep-key-1");
    EXPECT_EQ(log[0].contentType, "application/json; charset=utf-8");
    // Looked up in lower case although it was set as "X-Trace".
    EXPECT_EQ(log[0].Header("x-trace"), "abc");
    EXPECT_EQ(log[0].body,
              "{\"max_tokens\":2048,\"messages\":[{\"content\":\"hello\",\"role\":\"user\"}],\"model\":\"qwen/"
              "qwen3-coder-30b\",\"stream\":false,\"temperature\":0.2}");
    // The thread's time-outs are put back after the request.
    EXPECT_EQ(HTP_GetResolveTimeout(), 1111);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 4444);
    // Leaves no time-outs behind for later tests on this thread.
    HTP_SetTimeouts(0, 0, 0, 0);
}

TEST_F(EndpointChatTest, ProviderAnswersAreClassified) {
    struct Case {
        const char* name;
        int32_t status;
        const char* body;
        int32_t result;
        const char* replyStatus;
        const char* error;
        const char* text;
        const char* thinking;
        bool raw;
    };
    // An error message is taken from error.message or from a top-level message; otherwise the
    // parse error stands in. The raw body is expected for error statuses that have one and for a
    // 200 that is not JSON, but not for an empty body or a parsed 200 without an answer.
    const Case cases[] = {
        {"401 with message", 401, "{\"error\":{\"message\":\"bad key\"}}", 0, "fail", "bad key", "", "", true},
        {"500 empty body", 500, "", 0, "fail", "unable to parse provider response", "", "", false},
        {"200 empty body", 200, "", 0, "fail", "unable to parse provider response", "", "", false},
        {"200 not JSON", 200, "<html>", 0, "fail", "unable to parse provider response", "", "", true},
        {"200 no answer", 200, "{\"choices\":[{\"message\":{}}]}", 0, "fail", "unable to parse provider response", "",
         "", false},
        {"200 reasoning only", 200, "{\"choices\":[{\"message\":{\"reasoning\":\"hmm\"}}]}", 1, "ok", "", "", "hmm",
         false},
        {"200 completion form", 200, "{\"choices\":[{\"text\":\"old style\"}]}", 1, "ok", "", "old style", "", false},
        {"503 plain message", 503, "{\"message\":\"overloaded\"}", 0, "fail", "overloaded", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One queued answer serves one request and takes the place of the echo.
        fake().Queue("/v1/chat/completions", c.status, c.body);
        const std::string reply = Chat(c.result);
        EXPECT_EQ(StringAt(reply, "status"), c.replyStatus);
        EXPECT_EQ(ValueAt(reply, "status_code"), std::to_string(c.status));
        EXPECT_EQ(StringAt(reply, "error"), c.error);
        EXPECT_EQ(StringAt(reply, "text"), c.text);
        EXPECT_EQ(StringAt(reply, "thinking"), c.thinking);
        // StringAt gives empty text for an absent member too, so presence is checked apart: the
        // reasoning-only answer succeeds with an empty "text", while a failure has no such member.
        EXPECT_EQ(Has(reply, "text"), c.result == 1);
        EXPECT_EQ(Has(reply, "raw_response"), c.raw);
        if (c.raw) {
            EXPECT_EQ(StringAt(reply, "raw_response"), c.body);
        }
    }
}

TEST_F(EndpointChatTest, FailuresBeforeTheRequestSendNothing) {
    struct Case {
        const char* name;
        // A plain function pointer; the lambdas below convert to it because they capture nothing.
        void (*arrange)();
        const char* messages;
        const char* error;
        const char* hint;
    };
    const Case cases[] = {
        {"disabled", [] { EndpointProfile_SetEnabled(0); }, kMessages, "provider/model/base-url is not configured",
         "endpoint option is disabled"},
        {"bad headers", [] { EndpointProfile_SetExtraHeaders("X-A"); }, kMessages, "unable to build request headers",
         "EndpointOption: unable to build request headers"},
        {"empty messages", [] {}, "[]", "unable to build request payload",
         "EndpointOption: messages must be a non-empty JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back what the previous case arranged, such as the disabled flag. Reset also
        // restores the default base URL, so the fake's has to be set again before the case makes
        // its own change.
        EndpointProfile_Reset();
        EndpointProfile_SetBaseUrl(fake().Url("/v1"));
        c.arrange();
        std::string reply;
        EXPECT_EQ(EndpointProfile_Chat(c.messages, 0, 0.2, reply), 0);
        EXPECT_EQ(StringAt(reply, "status"), "fail");
        EXPECT_EQ(ValueAt(reply, "status_code"), "0");
        EXPECT_EQ(StringAt(reply, "error"), c.error);
        EXPECT_EQ(StringAt(reply, "error_hint"), c.hint);
        // The empty log shows that the chat gave up before it contacted the service.
        EXPECT_TRUE(fake().TakeLog().empty());
    }
}

TEST_F(EndpointChatTest, RefusedConnectionCarriesTheHttpError) {
    EndpointProfile_SetBaseUrl("http://127.0.0.1:9/v1");  // discard port: nothing listens there
    const std::string reply = Chat(0);
    EXPECT_EQ(ValueAt(reply, "status_code"), "0");
    EXPECT_EQ(StringAt(reply, "error"), "http request failed");
    // Only its presence is checked, as the wording of a refused connection comes from the
    // platform.
    EXPECT_FALSE(StringAt(reply, "error_hint").empty());
    EXPECT_EQ(StringAt(reply, "endpoint"), "http://127.0.0.1:9/v1/chat/completions");
}

// Kept at namespace scope because the clock source is a bare function pointer and cannot carry
// state.
double g_fakeNow = 0;
double FakeTimeOfDay() {
    const double now = g_fakeNow;
    g_fakeNow += 30.0;  // each reading is 30 s after the one before
    return now;
}

// The service does answer, as the one logged request shows, yet the chat reports a failure: the
// time measured with the clock source decides, even when the transport succeeded.
TEST_F(EndpointChatTest, AnswerThatTookLongerThanTheTimeoutIsAFailure) {
    INT_EP_SetTimeOfDaySource(FakeTimeOfDay);
    g_fakeNow = 86390.0;  // the request runs over midnight
    const std::string reply = Chat(0);
    EXPECT_EQ(StringAt(reply, "error"), "http request failed");
    EXPECT_EQ(StringAt(reply, "error_hint"), "request exceeded timeout (30000ms)");
    EXPECT_EQ(fake().TakeLog().size(), 1u);
}

}  // namespace
