// The built-in chat API over a loopback pair: the route table and its path rule, the connection-side answers, the
// error answers of both families, the answer builders, the strategy mapping and the IQ route through the execution
// facade's seam. Answers that need a model are covered by the acceptance tests against the fake LM Studio.
#include <thread>

#include <gtest/gtest.h>

#include "ai/iq/iq_exec.h"
#include "ai/local/endpoint_profile.h"
#include "config/endpoint_settings.h"
#include "net/server_response.h"
#include "server/chat_api.h"
#include "server/chat_api_strategy.h"
#include "server/lifecycle.h"
#include "server_test_util.h"

namespace {

using servertest::BodyOf;
using servertest::HeadOf;
using servertest::TcpPair;
using servertest::ValueText;

// The Content-Length header is computed from the body, so a request built here has a matching
// length; "{}" gives 2 and the default empty body gives 0. The loopback Host passes the check that
// refuses the foreign Host in ConnectionSideAnswers. Rows that need a wrong length, a foreign
// header or an unfinished head spell out their request by hand.
std::string Request(const std::string& method, const std::string& target, const std::string& body = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8091\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Without a line end in the response, find gives npos and the whole text comes back, so an empty
// or cut answer shows up in the failed comparison instead of throwing.
std::string StatusLine(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

// The endpoint settings and the executor hook outlive a single test, so the fixture saves both and
// puts them back. Tests change the settings through Configure, then drive either the whole
// connection handler with Exchange or one family's handler with CallHandler.
class ChatApi : public ::testing::Test {
  protected:
    // The settings are read before a test changes them, because both Configure and TearDown build
    // on saved_. The profile reset matters since TearDown does not undo
    // EndpointProfile_SetEnabled, which one of the tests switches off. The stop flag is cleared so
    // that a value left by earlier code does not reach the handlers started here.
    void SetUp() override {
        servertest::EnsureJson();
        MCP_ServerStopFlag.store(0);
        saved_ = MCP_Endpoint_GetSettings();
        EndpointProfile_Reset();
    }
    void TearDown() override {
        MCP_Endpoint_SetSettings(saved_);
        IQExec_SetExecutors(savedExecutors_);
    }
    // Starts from saved_ and not from the current settings, so repeated calls within a test do not
    // add up. The Anthropic switch comes first because it is the one that varies most;
    // Configure(0, 0) turns both families off and leaves the API itself on.
    void Configure(int anthropic, int openAI = 1, int api = 1) {
        EndpointSettingsState s = saved_;
        s.builtinApi.enabled = api;
        s.builtinApi.openAIEnabled = openAI;
        s.builtinApi.anthropicEnabled = anthropic;
        MCP_Endpoint_SetSettings(s);
    }
    // Serves `request` with the connection handler; everything the client received until the close.
    std::string Exchange(const std::string& request) {
        // The handler blocks on its socket, so it runs on its own thread while the client side
        // sends and reads here. ReadAll returns once the handler closes the connection, and the
        // join comes before the pair goes out of scope because the thread uses it by reference.
        TcpPair pair;
        std::thread server([&pair] { INT_ApiClientHandler(pair.Conn()); });
        pair.Send(request);
        const std::string got = pair.ReadAll(20000);
        server.join();
        // The handler has closed the server end by now, and the pair has to know that before it is
        // destroyed.
        pair.ServerClosedByHandler();
        return got;
    }
    // Calls one family's handler directly, as the connection handler does after reading the body.
    template <typename Handler>
    std::string CallHandler(Handler handler, const std::string& body) {
        // Nothing is sent from the client side: the body is passed as a string, so the route table
        // and the header checks are left out of these tests. The handler and the body are captured
        // by reference, which holds because the thread is joined before the return.
        TcpPair pair;
        std::thread server([&] {
            handler(pair.Conn(), body);
            // The family handlers are called without the connection handler around them, so the
            // close is done here; ReadAll below waits for it.
            INT_HTP_CloseConnection(pair.Conn());
        });
        const std::string got = pair.ReadAll(20000);
        server.join();
        pair.ServerClosedByHandler();
        return got;
    }

    // Taken in SetUp, the base for Configure and the value TearDown writes back.
    EndpointSettingsState saved_;
    // Runs when the fixture object is built, before SetUp. It clears the executor hook for the
    // coming test and keeps the returned hook for TearDown, so a test that needs executors has to
    // install its own.
    IQExecutorsFn savedExecutors_ = IQExec_SetExecutors(nullptr);
};

TEST_F(ChatApi, RouteTableComparesNormalisedPathsExactly) {
    // The switches stand in the order api, openAI, anthropic, which differs from the parameter
    // order of Configure.
    struct Case {
        int api, openAI, anthropic;
        const char* path;
        int routed;
    };
    // The path is trimmed, cut at the query, lowered and given a leading slash before it is
    // compared: " v1/chat/completions " becomes "/v1/chat/completions" and matches, while
    // "/v1/models/" keeps its last slash and does not. The later rows show that a family's switch
    // affects its own paths, and that api=0 removes the route even with both families on.
    const Case cases[] = {
        {1, 1, 0, "/v1/models", 1},
        {1, 1, 0, "/V1/MODELS?limit=3", 1},  // case and query string do not count
        {1, 1, 0, " v1/chat/completions ", 1},
        {1, 1, 0, "/v1/models/", 0},  // a trailing slash does
        {1, 1, 0, "/v1/messages", 0},
        {1, 1, 1, "/v1/messages", 1},
        {1, 0, 1, "/v1/models", 0},
        {1, 0, 1, "/v1/messages", 1},
        {0, 1, 1, "/v1/chat/completions", 0},
        {1, 1, 0, "/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " api=" << c.api << " openai=" << c.openAI
                                        << " anthropic=" << c.anthropic);
        // The arguments are reordered here from the row's api, openAI, anthropic to anthropic,
        // openAI, api.
        Configure(c.anthropic, c.openAI, c.api);
        EXPECT_EQ(BuiltInApi_HasRoute(c.path), c.routed);
    }
    // The single-route checks follow the same path rule: mixed case and a query string still
    // match, and the models path is not taken for the chat path.
    Configure(1);
    EXPECT_EQ(BuiltInApi_IsChatRoute("/v1/Chat/Completions"), 1);
    EXPECT_EQ(BuiltInApi_IsChatRoute("/v1/models"), 0);
    EXPECT_EQ(BuiltInApi_IsModelsRoute("/v1/models?x"), 1);
    EXPECT_EQ(BuiltInApi_IsMessagesRoute("/v1/messages"), 1);
}

// Covers the answers given before a family's handler has to do any work, so no model is needed.
// The Anthropic family is off, which the "messages off" row depends on.
TEST_F(ChatApi, ConnectionSideAnswers) {
    Configure(0);
    struct Case {
        const char* name;
        std::string request;
        const char* status;
        const char* body;  // nullptr: not checked
    };
    // The two Content-Length rows send a single body byte. For 25000001 the refusal must therefore
    // come from the declared length, as the handler would otherwise wait for bytes that do not
    // arrive; "x" is no number and gives 400. Wrong methods differ: GET of the chat path is 404 as
    // an unknown route, while PUT is 405.
    const Case cases[] = {
        {"trailing slash", Request("GET", "/v1/models/"), "HTTP/1.1 404 Not Found", "{\"error\":\"Not Found\"}"},
        {"POST to models", Request("POST", "/v1/models", "{}"), "HTTP/1.1 404 Not Found", "{\"error\":\"Not Found\"}"},
        {"GET of chat", Request("GET", "/v1/chat/completions"), "HTTP/1.1 404 Not Found", "{\"error\":\"Not Found\"}"},
        {"OPTIONS", Request("OPTIONS", "/v1/chat/completions"), "HTTP/1.1 204 No Content", ""},
        {"PUT", Request("PUT", "/v1/chat/completions", "{}"), "HTTP/1.1 405 Method Not Allowed",
         "{ \"error\": \"HTTP 405 Method Not Allowed\" }"},
        // The family is off: refused by the route table before any header is read (none is sent here).
        {"messages off", "POST /v1/messages HTTP/1.1\r\n", "HTTP/1.1 404 Not Found", "{\"error\":\"Not Found\"}"},
        {"foreign Origin", "GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1:8091\r\nOrigin: http://evil.example\r\n\r\n",
         "HTTP/1.1 403 Forbidden", "{\"error\":\"Untrusted Origin or Host\"}"},
        {"foreign Host", "GET /v1/models HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403 Forbidden",
         "{\"error\":\"Untrusted Origin or Host\"}"},
        {"body over the limit",
         "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 25000001\r\n\r\n{",
         "HTTP/1.1 413 Payload Too Large", "{ \"error\": \"HTTP 413 Payload Too Large\" }"},
        {"bad Content-Length", "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: x\r\n\r\n{",
         "HTTP/1.1 400 Bad Request", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = Exchange(c.request);
        EXPECT_EQ(StatusLine(got), c.status) << got;
        // The line ends on both sides make this match a whole header line. Refusals and the
        // OPTIONS answer alike announce the close that Exchange waits for.
        EXPECT_NE(HeadOf(got).find("\r\nConnection: close\r\n"), std::string::npos) << got;
        if (c.body != nullptr) {
            EXPECT_EQ(BodyOf(got), c.body);
        }
    }
}

TEST_F(ChatApi, OnlyTheFirstRequestOfAConnectionIsAnswered) {
    Configure(0);
    // Both requests go out in one send, so the second is already on its way when the first is
    // answered.
    const std::string got = Exchange(Request("GET", "/v1/nothing") + Request("GET", "/v1/nothing"));
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 404 Not Found");
    // The search starts at position 1 to step over the status line at position 0; another hit
    // would be the start of a second answer.
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << got;
}

// Calls the handler directly, so these checks belong to the handler itself. They run in order:
// blank body, unreadable JSON, the messages array, then the user prompt.
TEST_F(ChatApi, OpenAIRequestErrors) {
    struct Case {
        const char* body;
        const char* status;
        const char* message;
        const char* code;
    };
    // A body of blanks and line ends counts as empty, not as bad JSON. A missing, an empty and a
    // non-array messages member share one code, so a client cannot tell them apart by it.
    const Case cases[] = {
        {" \r\n ", "HTTP/1.1 400 Bad Request", "request body is empty", "empty_body"},
        {"{\"model\":", "HTTP/1.1 400 Bad Request", "invalid JSON body", "invalid_json"},
        {"{\"model\":\"m\"}", "HTTP/1.1 400 Bad Request", "messages must be a non-empty array", "invalid_messages"},
        {"{\"messages\":[]}", "HTTP/1.1 400 Bad Request", "messages must be a non-empty array", "invalid_messages"},
        {"{\"messages\":\"hi\"}", "HTTP/1.1 400 Bad Request", "messages must be a non-empty array", "invalid_messages"},
        // Content given as parts counts as empty in this family.
        {"{\"messages\":[{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"hi\"}]}]}",
         "HTTP/1.1 400 Bad Request", "no user prompt found in messages", "missing_user_message"},
    };
    Configure(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string got = CallHandler(BuiltInApi_ChatCompletions, c.body);
        EXPECT_EQ(StatusLine(got), c.status) << got;
        const std::string body = BodyOf(got);
        // ValueText gives the raw JSON text of a value, so strings are compared with their quotes:
        // "\"empty_body\"" for a string, but plain 7 for a number.
        EXPECT_EQ(ValueText(body, L"error.message"), std::string("\"") + c.message + "\"") << body;
        EXPECT_EQ(ValueText(body, L"error.type"), "\"invalid_request_error\"");
        EXPECT_EQ(ValueText(body, L"error.code"), std::string("\"") + c.code + "\"");
    }
}

// The handlers check their switches themselves, on top of the route table: they are called
// directly here and still refuse. A family that is off gives 404, while an upstream that is off
// gives 503.
TEST_F(ChatApi, DisabledFamiliesAndUpstreamAnswerWithTheirFamilysErrorBody) {
    const std::string body = R"({"messages":[{"role":"user","content":"hi"}]})";
    Configure(0, 0);
    std::string got = CallHandler(BuiltInApi_ChatCompletions, body);
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 404 Not Found");
    // Compares the whole body, which also fixes the member order (code, message, type) and the
    // compact form.
    EXPECT_EQ(
        BodyOf(got),
        R"({"error":{"code":"endpoint_disabled","message":"openai-compatible endpoint is disabled","type":"access_error"}})");
    got = CallHandler(BuiltInApi_Messages, body);
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(ValueText(BodyOf(got), L"error.message"), "\"anthropic-compatible endpoint is disabled\"");

    // Both families are on again from here, so the 503 answers below can come only from the
    // disabled endpoint profile.
    Configure(1);
    EndpointProfile_SetEnabled(0);
    got = CallHandler(BuiltInApi_ChatCompletions, body);
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(ValueText(BodyOf(got), L"error.message"), "\"api-provider endpoint is disabled\"");
    // BuiltInApi_Models takes just the connection; the lambda gives it the two-argument shape
    // CallHandler expects and drops the body.
    got = CallHandler([](HTP_ConnHandle conn, const std::string&) { BuiltInApi_Models(conn); }, "");
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 503 Service Unavailable");
    got = CallHandler(BuiltInApi_Messages, body);
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(
        BodyOf(got),
        R"({"error":{"message":"lm studio upstream is disabled","type":"invalid_request_error"},"type":"error"})");
}

// The messages match the OpenAI family's, but the body has another shape: a "type" of "error" at
// the top level and no code checked.
TEST_F(ChatApi, AnthropicRequestErrors) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Content blocks are allowed in this family, so the image row fails for having no text in its
    // block, not for being an array. The assistant row shows that text from another role does not
    // serve as the prompt.
    const Case cases[] = {
        {"", "request body is empty"},
        {"[1,", "invalid JSON body"},
        {"{\"messages\":{}}", "messages must be a non-empty array"},
        {"{\"messages\":[{\"role\":\"assistant\",\"content\":\"hello\"}]}", "no user prompt found in messages"},
        {"{\"messages\":[{\"role\":\"user\",\"content\":[{\"type\":\"image\"}]}]}", "no user prompt found in messages"},
    };
    Configure(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string got = CallHandler(BuiltInApi_Messages, c.body);
        EXPECT_EQ(StatusLine(got), "HTTP/1.1 400 Bad Request") << got;
        EXPECT_EQ(ValueText(BodyOf(got), L"type"), "\"error\"");
        EXPECT_EQ(ValueText(BodyOf(got), L"error.type"), "\"invalid_request_error\"");
        EXPECT_EQ(ValueText(BodyOf(got), L"error.message"), std::string("\"") + c.message + "\"");
    }
}

TEST_F(ChatApi, MessageTextTakesContentThenFirstBlockThenText) {
    // The two raw strings join into one document of five messages. The returned handle is 0 on
    // failure, so the assert below stops before a bad handle is used.
    const int32_t doc = W_JSON_ParseStringUtf8(
        R"({"messages":[{"content":"plain"},{"content":[{"type":"text","text":"block"},{"text":"second"}]},)"
        R"({"text":"bare"},{"content":"","text":"after empty"},{"content":5}]})");
    ASSERT_NE(doc, 0);
    // The sources are tried in order: content as a string, the text of the first content block,
    // then the message's own text. In messages[1] "second" is ignored; in messages[3] the empty
    // content counts as missing and "after empty" is taken; the number 5 in messages[4] yields an
    // empty string.
    EXPECT_EQ(BuiltInApi_MessageText(doc, "messages[0]"), "plain");
    EXPECT_EQ(BuiltInApi_MessageText(doc, "messages[1]"), "block");
    EXPECT_EQ(BuiltInApi_MessageText(doc, "messages[2]"), "bare");
    EXPECT_EQ(BuiltInApi_MessageText(doc, "messages[3]"), "after empty");
    EXPECT_EQ(BuiltInApi_MessageText(doc, "messages[4]"), "");
    // The parsed document is held by handle and has to be released by the caller.
    W_JSON_FreeHandle(doc);
}

TEST_F(ChatApi, AnswerDocuments) {
    // Empty arguments stand for "not given": the empty model becomes "iq/custom", and the empty
    // profile and warning leave their members out. The tool calls are passed as JSON text and
    // inserted as an array, not as a quoted string.
    const std::string answer = BuiltInApi_ChatCompletionJson("chatcmpl-42", 7, "", "Hi \xC3\xA9",
                                                             R"([{"id":"c1","type":"function"}])", "", "");
    EXPECT_EQ(ValueText(answer, L"id"), "\"chatcmpl-42\"");
    EXPECT_EQ(ValueText(answer, L"object"), "\"chat.completion\"");
    EXPECT_EQ(ValueText(answer, L"created"), "7");
    EXPECT_EQ(ValueText(answer, L"model"), "\"iq/custom\"");
    EXPECT_EQ(ValueText(answer, L"choices[0].index"), "0");
    EXPECT_EQ(ValueText(answer, L"choices[0].message.role"), "\"assistant\"");
    // The content is read through the parser, so the check holds whether the accented letter is
    // written as UTF-8 or as an escape.
    const int32_t parsed = W_JSON_ParseStringUtf8(answer);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(parsed, "choices[0].message.content"), "Hi \xC3\xA9");
    W_JSON_FreeHandle(parsed);
    EXPECT_EQ(ValueText(answer, L"choices[0].message.tool_calls[0].id"), "\"c1\"");
    EXPECT_EQ(ValueText(answer, L"choices[0].finish_reason"), "\"stop\"");
    for (const wchar_t* usage : {L"usage.prompt_tokens", L"usage.completion_tokens", L"usage.total_tokens"})
        EXPECT_EQ(ValueText(answer, usage), "0") << usage;
    // An empty result means the member is missing; a member holding an empty string would read as
    // two quote marks.
    EXPECT_EQ(ValueText(answer, L"iq_profile"), "");
    // In "Hi " the blank is at offset 2. If the first blank of the whole document is that one,
    // there is none between the members before it.
    EXPECT_EQ(answer.find(' '), answer.find("Hi ") + 2) << "compact form: " << answer;
    // The counterpart with profile and warning given, and with empty tool calls, which now leave
    // no member behind.
    const std::string withIq = BuiltInApi_ChatCompletionJson("x", 0, "m", "", "", "research", "unknown option");
    EXPECT_EQ(ValueText(withIq, L"iq_profile"), "\"research\"");
    EXPECT_EQ(ValueText(withIq, L"iq_options_warning"), "\"unknown option\"");
    EXPECT_EQ(ValueText(withIq, L"choices[0].message.tool_calls"), "");

    // Empty delta fields are left out, so the opening chunk carries the role alone and the closing
    // one an empty object. The finish reason "null" is written as a JSON null, while "stop"
    // becomes a string.
    const std::string role = BuiltInApi_ChatChunkJson("c", 3, "m", "assistant", "", "", "null");
    EXPECT_EQ(ValueText(role, L"object"), "\"chat.completion.chunk\"");
    EXPECT_EQ(ValueText(role, L"choices[0].delta"), R"({"role":"assistant"})");
    EXPECT_EQ(ValueText(role, L"choices[0].finish_reason"), "null");
    const std::string stop = BuiltInApi_ChatChunkJson("c", 3, "m", "", "", "", "stop");
    EXPECT_EQ(ValueText(stop, L"choices[0].delta"), "{}");
    EXPECT_EQ(ValueText(stop, L"choices[0].finish_reason"), "\"stop\"");
    EXPECT_EQ(ValueText(stop, L"choices[0].index"), "0");

    // With empty arguments both builders still give a complete error, but their default types
    // differ: "server_error" here and "invalid_request_error" in the Anthropic form.
    EXPECT_EQ(BuiltInApi_OpenAIError("", "", ""),
              R"({"error":{"code":"internal_error","message":"internal error","type":"server_error"}})");
    EXPECT_EQ(BuiltInApi_AnthropicError("", ""),
              R"({"error":{"message":"internal error","type":"invalid_request_error"},"type":"error"})");

    const std::string message = BuiltInApi_AnthropicMessageJson("", "Hello", 0, 0);
    // An empty id is not asked for by the caller: the builder makes one itself, so just its start
    // is checked. The rfind from position 0 is a prefix test, and the prefix includes the opening
    // quote of the raw text.
    EXPECT_EQ(ValueText(message, L"id").rfind("\"msg-", 0), 0u);
    EXPECT_EQ(ValueText(message, L"type"), "\"message\"");
    EXPECT_EQ(ValueText(message, L"role"), "\"assistant\"");
    EXPECT_EQ(ValueText(message, L"model"), "\"iq/custom\"");
    EXPECT_EQ(ValueText(message, L"content[0].type"), "\"text\"");
    EXPECT_EQ(ValueText(message, L"content[0].text"), "\"Hello\"");
    // The text goes into a single block, so there is nothing at index 1.
    EXPECT_EQ(ValueText(message, L"content[1]"), "");
    EXPECT_EQ(ValueText(message, L"stop_reason"), "\"end_turn\"");
    EXPECT_EQ(ValueText(message, L"usage.input_tokens"), "0");
    EXPECT_EQ(ValueText(message, L"usage.output_tokens"), "0");
}

TEST_F(ChatApi, StrategyMappingOfTheOptions) {
    // One object is reused for all the calls below, so each call also shows that values of the one
    // before do not stay.
    BuiltInApiIQRequest r;
    // Options may be switched on by 1 or by true. The chain lists chain of thought first although
    // the votes come first in the JSON.
    ASSERT_EQ(BuiltInApi_MapIQOptions("custom", R"({"multi_vote":1,"chain_of_thought":true})", r), 1);
    EXPECT_EQ(r.chain, "chainofthought,multivote");
    EXPECT_EQ(r.cotSteps, 3);
    EXPECT_EQ(r.votes, 3);
    EXPECT_EQ(r.consensusThreshold, 75);
    EXPECT_EQ(r.softTimeoutSec, 3600);
    EXPECT_EQ(r.direct, 1);

    // An empty object is valid input and gives the defaults; the chain left by the previous call
    // must be gone.
    ASSERT_EQ(BuiltInApi_MapIQOptions("", "{}", r), 1);
    EXPECT_EQ(r.chain, "");
    EXPECT_EQ(r.chainOfThought, 0);
    EXPECT_EQ(r.direct, 1);
    // Pairs with expected by position, so both lists must keep the same order and length. A
    // failure names the index: "count 3" is the consensus threshold.
    const int32_t defaults[] = {r.cotSteps,
                                r.votes,
                                r.multiVoteTemperature,
                                r.consensusThreshold,
                                r.webResults,
                                r.scannerTopN,
                                r.tradingRiskLevel,
                                r.technicalIndicators,
                                r.memorySlots,
                                r.decisionMenuOptions};
    const int32_t expected[] = {3, 3, 1, 75, 3, 10, 2, 10, 64, 8};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(defaults[i], expected[i]) << "count " << i;
    EXPECT_EQ(r.scannerTimeframe, "M15");

    // The chain follows the fixed order, not the order of the members.
    ASSERT_EQ(BuiltInApi_MapIQOptions("",
                                      R"({"consensus":1,"auto_expert":1,"scanner":1,"decision_menu":1,)"
                                      R"("trading_advisor":1,"memory":1})",
                                      r),
              1);
    // Six options are on but the chain has five names: memory adds no step and shows up as its own
    // flag, checked below.
    EXPECT_EQ(r.chain, "scanner,betterprompt,tradingmultivote,validate,decisionmenu");
    EXPECT_EQ(r.memory, 1);

    // 2.6 steps become 3 and not the cut 2, the votes of -4 and the threshold of 0 are replaced by
    // the defaults 3 and 75, and " h1 " is trimmed and raised to "H1". The timeout of 90 is taken
    // as given in place of 3600.
    ASSERT_EQ(BuiltInApi_MapIQOptions("",
                                      R"({"cot_steps":2.6,"multi_vote_votes":-4,"scanner_timeframe":" h1 ",)"
                                      R"("soft_timeout_seconds":90,"consensus_threshold":0})",
                                      r),
              1);
    EXPECT_EQ(r.cotSteps, 3);
    EXPECT_EQ(r.votes, 3);
    EXPECT_EQ(r.consensusThreshold, 75);
    EXPECT_EQ(r.scannerTimeframe, "H1");
    EXPECT_EQ(r.softTimeoutSec, 90);
    // The name is cut to 16 characters: of the 26 letters, A to P remain.
    ASSERT_EQ(BuiltInApi_MapIQOptions("", R"({"scanner_timeframe":"abcdefghijklmnopqrstuvwxyz"})", r), 1);
    EXPECT_EQ(r.scannerTimeframe, "ABCDEFGHIJKLMNOP");

    // Set beforehand to show that a failed mapping clears the request. The counts then stay 0 and
    // do not get their defaults (cotSteps is 0, not 3), while direct and the soft timeout are
    // still filled in.
    r.chainOfThought = 1;
    EXPECT_EQ(BuiltInApi_MapIQOptions("custom", "not json", r), 0);
    EXPECT_EQ(r.chainOfThought, 0);
    EXPECT_EQ(r.cotSteps, 0);
    EXPECT_EQ(r.direct, 1);
    EXPECT_EQ(r.softTimeoutSec, 3600);
}

// What the facade handed to the prompt executors in the last run.
PromptExecArgs g_lastRun;

// Stands in for the prompt executors: it records its arguments, gives a fixed answer and reports
// success with 1. It may run on the thread CallHandler starts, and the tests read g_lastRun after
// that thread is joined, so no lock is needed.
int32_t AnswerFromExecutors(const PromptExecArgs& args, std::string& result, std::string& modelUsed, std::string&) {
    g_lastRun = args;
    result = "IQ answer";
    modelUsed = args.model;
    return 1;
}

// The model name "iq/minimal:fake-model" holds the profile before the colon and the model after
// it. Both families are sent through the same executor, so their answers can be compared.
TEST_F(ChatApi, IqSelectorAnswersThroughTheExecutionFacade) {
    Configure(1);
    IQExec_SetExecutors(&AnswerFromExecutors);
    const std::string body =
        R"({"model":"iq/minimal:fake-model","messages":[{"role":"system","content":"S"},{"role":"user","content":"Q"}]})";
    std::string got = CallHandler(BuiltInApi_ChatCompletions, body);
    ASSERT_EQ(StatusLine(got), "HTTP/1.1 200 OK") << got;
    EXPECT_EQ(ValueText(BodyOf(got), L"choices[0].message.content"), "\"IQ answer\"");
    // This family returns the full selector as the model, whereas the Anthropic answer further
    // down names just "fake-model".
    EXPECT_EQ(ValueText(BodyOf(got), L"model"), "\"iq/minimal:fake-model\"");
    EXPECT_EQ(ValueText(BodyOf(got), L"iq_profile"), "\"minimal\"");
    // The prompt is the user's text, without the system message "S" mixed in.
    EXPECT_EQ(g_lastRun.prompt, "Q");
    // A search and not a comparison, so the facade may add to the model name.
    EXPECT_NE(g_lastRun.model.find("fake-model"), std::string::npos) << g_lastRun.model;
    EXPECT_EQ(g_lastRun.iq_chain, "chainofthought");
    EXPECT_EQ(g_lastRun.use_direct_lm, 1);
    EXPECT_EQ(g_lastRun.wait_sync, 1);

    // Cleared so that the prompt checked below comes from the second call.
    g_lastRun = PromptExecArgs{};
    got = CallHandler(
        BuiltInApi_Messages,
        R"({"model":"iq/minimal:fake-model","messages":[{"role":"user","content":[{"type":"text","text":"A"}]}]})");
    ASSERT_EQ(StatusLine(got), "HTTP/1.1 200 OK") << got;
    EXPECT_EQ(ValueText(BodyOf(got), L"content[0].text"), "\"IQ answer\"");
    EXPECT_EQ(ValueText(BodyOf(got), L"model"), "\"fake-model\"");
    EXPECT_EQ(g_lastRun.prompt, "A");
}

TEST_F(ChatApi, FailedIqRouteFallsBackAndAnUnreachableUpstreamGives500) {
    // Set up without Configure because the port changes too. The API and OpenAI switches keep
    // their saved values, and the first call needs that family to be on: a family that is off
    // would answer 404.
    EndpointSettingsState s = saved_;
    s.builtinApi.anthropicEnabled = 1;
    s.lmStudio.port = 9;  // discard: nothing listens on loopback
    MCP_Endpoint_SetSettings(s);
    // With no executors installed the IQ route cannot answer, so the handler goes on to the
    // upstream, which the port above makes unreachable.
    IQExec_SetExecutors(nullptr);
    const std::string got = CallHandler(BuiltInApi_ChatCompletions,
                                        R"({"model":"iq/minimal:m","messages":[{"role":"user","content":"Q"}]})");
    EXPECT_EQ(StatusLine(got), "HTTP/1.1 500 Internal Server Error") << got;
    EXPECT_EQ(ValueText(BodyOf(got), L"error.type"), "\"server_error\"");
    EXPECT_EQ(ValueText(BodyOf(got), L"error.code"), "\"upstream_failed\"");
    // Two quote marks are the raw form of an empty string, so the error must carry some text.
    EXPECT_NE(ValueText(BodyOf(got), L"error.message"), "\"\"");
    // No model is named here, so this request does not ask for an IQ profile; the failure is
    // reported as "api_error" where the other family says "server_error".
    const std::string anthropic = CallHandler(BuiltInApi_Messages, R"({"messages":[{"role":"user","content":"Q"}]})");
    EXPECT_EQ(StatusLine(anthropic), "HTTP/1.1 500 Internal Server Error") << anthropic;
    EXPECT_EQ(ValueText(BodyOf(anthropic), L"error.type"), "\"api_error\"");
}

}  // namespace
