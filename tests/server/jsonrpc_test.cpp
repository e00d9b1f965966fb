// JSON-RPC processing: envelopes and ids, notifications, initialize and its per-call reply, the busy answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "server/sessions.h"
#include "server/tools_call.h"
#include "server_test_util.h"

namespace {

using servertest::ValueText;

// Hands whole JSON-RPC bodies to INT_ProcessCommand or INT_ProcessCommandEx and compares the text
// that comes back, often byte for byte. The Ex form also takes the connection's session id and
// fills an RpcReply, from which the tests read the session id and protocol version meant for the
// connection. Negotiated versions stay in the server between calls, keyed by session id, so the
// test that follows them uses session names of its own. The busy test also changes the
// process-wide request lock wait and must put it back for the tests after it.
class JsonRpc : public ::testing::Test {
  protected:
    // Runs before every test body, because the bodies use the JSON helpers straight away, either
    // through ValueText or by calling the W_JSON functions themselves.
    void SetUp() override { servertest::EnsureJson(); }
};

// The answers are compared as plain text, so member order counts: the parse and invalid-request
// errors carry the id last, while "Method not found" carries it before the error and adds the
// method name as data.
TEST_F(JsonRpc, ProtocolErrorEnvelopes) {
    struct Case {
        const char* body;
        const char* answer;
    };
    // The second body lacks only its closing brace. Its id 1 could still be read, yet the answer
    // has id null, because a text that does not parse yields no id at all. From id 7 on the text
    // parses, so an allowed id is echoed even though the request is refused.
    const Case cases[] = {
        {"not json", R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":1)",
         R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})"},
        // A batch (array) has no "method" member.
        {R"([{"jsonrpc":"2.0","method":"ping","id":1}])",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})"},
        {R"({"jsonrpc":"2.0","id":7})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":7})"},
        {R"({"jsonrpc":"2.0","id":"abc","method":""})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":"abc"})"},
        {R"({"jsonrpc":"2.0","method":42,"id":null})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})"},
        // Ids that JSON-RPC does not allow are not echoed.
        {R"({"jsonrpc":"2.0","method":"ping","id":{"a":1}})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})"},
        {R"({"jsonrpc":"2.0","method":"tools/list","id":true})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})"},
        {R"({"jsonrpc":"2.0","method":"foo/Bar","id":"x"})",
         R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"Method not found","data":"foo/Bar"}})"},
    };
    for (const Case& c : cases) {
        // The loop goes on after a failed EXPECT, so the trace is what tells which body failed.
        SCOPED_TRACE(c.body);
        EXPECT_EQ(INT_ProcessCommand(c.body), c.answer);
    }
}

// The id has to be copied as text and not rebuilt from a parsed value: 1.50 must come back as
// 1.50, where a number written out again could become 1.5.
TEST_F(JsonRpc, PingEchoesTheTopLevelIdExactly) {
    struct Case {
        const char* body;
        const char* answer;
    };
    // The id "a\"b,}" holds an escaped quote, a comma and a brace, each of which would end a scan
    // that does not follow string escapes. "PING" shows that method names match in either case. An
    // explicit null id is still a request and gets an answer, unlike a missing id.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","method":"ping","id":5})", R"({"jsonrpc":"2.0","result":{},"id":5})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":"req-1"})", R"({"jsonrpc":"2.0","result":{},"id":"req-1"})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":null})", R"({"jsonrpc":"2.0","result":{},"id":null})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":1.50})", R"({"jsonrpc":"2.0","result":{},"id":1.50})"},
        {R"({"jsonrpc":"2.0","method":"ping","id":"a\"b,}"})", R"({"jsonrpc":"2.0","result":{},"id":"a\"b,}"})"},
        {R"({ "method" : "PING" , "id" : -3 })", R"({"jsonrpc":"2.0","result":{},"id":-3})"},
        // A nested "id" before the top-level one (the old text scan took the inner one).
        {R"({"jsonrpc":"2.0","params":{"id":99,"x":"\"id\":1"},"method":"ping","id":3})",
         R"({"jsonrpc":"2.0","result":{},"id":3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(INT_ProcessCommand(c.body), c.answer);
    }
}

// These answers are read member by member through ValueText, which returns the JSON text of a
// value. A string therefore comes back with its quotes, as in "\"r\"".
TEST_F(JsonRpc, DocumentEnvelopesEchoTheIdToo) {
    const std::string list = INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"tools/list","id":"list-1"})");
    EXPECT_EQ(ValueText(list, L"id"), "\"list-1\"");
    // Looks only at the opening bracket, so the test proves an array without depending on which
    // tools are registered.
    EXPECT_EQ(ValueText(list, L"result.tools").substr(0, 1), "[");

    const std::string res = INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"Resources/List","id":"r"})");
    EXPECT_EQ(ValueText(res, L"id"), "\"r\"");
    EXPECT_EQ(ValueText(res, L"result"), R"({"resources":[]})");
    // This body and the two after it leave out the "jsonrpc" member and are answered all the same.
    EXPECT_EQ(ValueText(INT_ProcessCommand(R"({"method":"prompts/list","id":2})"), L"result"), R"({"prompts":[]})");
    EXPECT_EQ(ValueText(INT_ProcessCommand(R"({"method":"resources/read","id":2})"), L"result"), R"({"contents":[]})");
    EXPECT_EQ(ValueText(INT_ProcessCommand(R"({"method":"resources/templates/list","id":2})"), L"result"),
              R"({"resourceTemplates":[]})");
}

TEST_F(JsonRpc, NotificationsGetNoAnswer) {
    // The last body is an ordinary ping without an id. It shows that the missing id silences the
    // answer, not the notifications/ prefix of the method.
    const char* bodies[] = {
        R"({"jsonrpc":"2.0","method":"notifications/whatever"})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":4,"reason":"AbortError"}})",
        R"({"jsonrpc":"2.0","method":"ping"})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(INT_ProcessCommand(body), "");
    }
}

// Follows one initialize through both of its outputs, the answer for the client and the RpcReply
// for the connection, and then uses the new session for a second request.
TEST_F(JsonRpc, InitializeAnnouncesSessionAndProtocol) {
    RpcReply reply;
    const std::string answer = INT_ProcessCommandEx(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
        R"("clientInfo":{"name":"probe"}}})",
        "", reply);
    EXPECT_EQ(ValueText(answer, L"id"), "1");
    EXPECT_EQ(ValueText(answer, L"result.protocolVersion"), "\"2025-03-26\"");
    EXPECT_EQ(ValueText(answer, L"result.serverInfo"), R"({"name":"Quorvant MCP-Server","version":"9.1.53"})");
    EXPECT_EQ(ValueText(answer, L"result.capabilities"),
              R"({"prompts":{},"resources":{"list":true},"tools":{"list":true,"listChanged":true}})");
    EXPECT_EQ(reply.protocolVersion, "2025-03-26");
    // Neither the call nor the message named a session, so the server made an id. The check is an
    // ASSERT because front() needs a non-empty string and the request below needs a real session.
    ASSERT_EQ(reply.sessionId.size(), 38u) << reply.sessionId;
    EXPECT_EQ(reply.sessionId.front(), '{');

    // A following request of that session sets no session id of its own and carries the session's version.
    RpcReply next;
    // This message names no version. The one in the reply can only come from what the server
    // stored under the session id passed here.
    INT_ProcessCommandEx(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", reply.sessionId, next);
    EXPECT_EQ(next.sessionId, "");
    EXPECT_EQ(next.protocolVersion, "2025-03-26");
}

// The version was once process-wide: the answers to one client carried the version another client negotiated last.
TEST_F(JsonRpc, EachSessionKeepsItsOwnProtocolVersion) {
    // Splices the version into the JSON text and returns what the reply carries. The RpcReply is
    // new on each call, so no value can linger from an earlier one.
    auto initialize = [](const std::string& session, const std::string& version) {
        RpcReply reply;
        INT_ProcessCommandEx(
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" + version + R"("}})",
            session, reply);
        return reply.protocolVersion;
    };
    // A ping carries no version of its own, which makes it a neutral way to ask what the server
    // keeps for a session.
    auto ping = [](const std::string& session) {
        RpcReply reply;
        INT_ProcessCommandEx(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", session, reply);
        return reply.protocolVersion;
    };
    EXPECT_EQ(initialize("client-old", "2024-11-05"), "2024-11-05");
    EXPECT_EQ(initialize("client-new", "2025-06-18"), "2025-06-18");
    // The older client asks after the newer one has negotiated. With one shared version this would
    // return 2025-06-18.
    EXPECT_EQ(ping("client-old"), "2024-11-05");
    EXPECT_EQ(ping("client-new"), "2025-06-18");
    EXPECT_EQ(ping(""), "");  // no session: the connection answers with the default version
    EXPECT_EQ(ping("never-initialized"), "");

    // An initialized notification without a version keeps the session's; one with a version the server speaks
    // sets it, and one it does not speak is ignored.
    RpcReply note;
    INT_ProcessCommandEx(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "client-old", note);
    EXPECT_EQ(note.protocolVersion, "2024-11-05");
    INT_ProcessCommandEx(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{"protocolVersion":"X1"}})",
                         "client-old", note);
    // Asks again with a ping, because the point is what the session keeps after the refused "X1",
    // not what that notification's own reply held.
    EXPECT_EQ(ping("client-old"), "2024-11-05");
    INT_ProcessCommandEx(
        R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{"protocolVersion":"2025-03-26"}})",
        "client-old", note);
    EXPECT_EQ(ping("client-old"), "2025-03-26");
    // The change made for client-old must not reach the other session.
    EXPECT_EQ(ping("client-new"), "2025-06-18");
}

// An id the client picks is kept up to 128 characters; at 129, or with a space, a line break or a
// non-ASCII letter in it, the server uses one of its own instead.
TEST_F(JsonRpc, ClientChosenSessionIdOnlyWhenHeaderSafe) {
    struct Case {
        std::string chosen;
        bool kept;
    };
    const Case cases[] = {
        {"abc-123", true},     {std::string(128, 'k'), true},     {std::string(129, 'k'), false},
        {"two words", false},  {"x\\r\\nSet-Cookie: a=1", false},  // JSON escapes: a real CR LF in the decoded id
        {"caf\\u00e9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        RpcReply reply;
        const std::string body =
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"session_id":")" + c.chosen + R"("}})";
        const std::string answer = INT_ProcessCommandEx(body, "", reply);
        // A refused id does not make initialize fail; the client still gets a result, only with
        // another session id.
        ASSERT_NE(ValueText(answer, L"result"), "");
        if (c.kept) {
            // Comparing with the spliced text works because none of the kept ids contains an
            // escape.
            EXPECT_EQ(reply.sessionId, c.chosen);
        } else {
            EXPECT_EQ(reply.sessionId.size(), 38u);
            // The id the server makes has to pass the same check it applies to clients, since the
            // client sends it back on later requests.
            EXPECT_EQ(MCP_IsAcceptableSessionId(reply.sessionId), 1);
        }
    }
    // The POST's own session id is taken when the message names none.
    RpcReply reply;
    INT_ProcessCommandEx(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", "sess-9", reply);
    EXPECT_EQ(reply.sessionId, "sess-9");
}

// initialize once echoed any version, so a client asking for one the server does not speak was told it was
// accepted. A version the server speaks is kept; none gives the default; anything else the latest.
TEST_F(JsonRpc, InitializeAnswersWithAVersionTheServerSpeaks) {
    struct Case {
        const char* params;
        const char* expected;
    };
    // A trailing space makes "2025-06-18 " an unknown version, so it gets the latest, 2025-11-25.
    // A version of nothing but a space counts as none given and gets the default, 2024-10-07. The
    // escaped line break is decoded by the parser, yet the reply holds only a version from the
    // server's list.
    const Case cases[] = {
        {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2099-01-01"})", "2025-11-25"},
        {R"({"protocolVersion":"2025-06-18 "})", "2025-11-25"},  // not the exact text of a version
        {R"({"protocolVersion":"1\r\nX-Evil: 1"})", "2025-11-25"},
        {R"({"protocolVersion":" "})", "2024-10-07"},
        {R"({})", "2024-10-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        RpcReply reply;
        const std::string answer = INT_ProcessCommandEx(
            std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + c.params + "}", "", reply);
        EXPECT_EQ(ValueText(answer, L"result.protocolVersion"), std::string("\"") + c.expected + "\"");
        // The version in the body and the one handed to the connection must agree, or the client
        // would be told two different things.
        EXPECT_EQ(reply.protocolVersion, c.expected);
    }
}

// Two threads initialize at the same time with different ids. If the reply were shared instead of
// kept per call, one thread would now and then see the other's id.
TEST_F(JsonRpc, ConcurrentInitializesEachGetTheirOwnSessionId) {
    std::atomic<int> mismatches{0};
    // Each of the 40 rounds ends with a ping that has no session; its reply must keep an empty
    // session id, even though an initialize has just set one in another reply.
    auto run = [&mismatches](const std::string& sid) {
        for (int i = 0; i < 40; ++i) {
            RpcReply reply;
            INT_ProcessCommandEx(
                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"session_id":")" + sid + R"("}})", "",
                reply);
            if (reply.sessionId != sid)
                ++mismatches;
            RpcReply other;
            INT_ProcessCommandEx(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", "", other);
            if (!other.sessionId.empty())
                ++mismatches;
        }
    };
    std::thread a(run, "session-a");
    std::thread b(run, "session-b");
    // Both threads write to the counter by reference, so they must have ended before it is read or
    // goes out of scope.
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The request lock is recursive, so it has to be held by another thread; the test's own thread
// would simply enter it again and the ping would be served.
TEST_F(JsonRpc, BusyAnswerWhenTheRequestLockStaysTaken) {
    // Keeps the holder inside the request lock: the test owns the gate, and the holder blocks on
    // it after taking the lock.
    std::mutex gate;
    gate.lock();
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        std::lock_guard<std::recursive_timed_mutex> lock(MCP_RequestLock());
        holding = true;
        std::lock_guard<std::mutex> wait(gate);
    });
    // Without this wait the ping could run before the holder has the lock, and would be answered
    // normally.
    while (!holding)
        std::this_thread::yield();
    INT_SetRequestLockWaitMs(150);
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"ping","id":4})");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Has to come before the join, since the holder cannot end while the gate is closed.
    gate.unlock();
    holder.join();
    // Removes the 150 ms limit so that it does not carry over into later tests.
    INT_SetRequestLockWaitMs(-1);
    // The id is echoed although the request was never processed, so the client can match the
    // refusal to its call.
    EXPECT_EQ(answer,
              R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Server busy - too many concurrent requests. )"
              R"(Try again later."},"id":4})");
    // Ten milliseconds below the limit that was set, which leaves room for timer granularity.
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    // Once the lock is free the same message is served.
    EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"ping","id":4})"),
              R"({"jsonrpc":"2.0","result":{},"id":4})");
}

// A failed tool call is an ordinary JSON-RPC result with isError set. The error member stays
// absent, which ValueText reports as an empty string.
TEST_F(JsonRpc, ToolCallFailuresAreResultsMarkedAsErrors) {
    const std::string unknown = INT_ProcessCommand(
        R"({"jsonrpc":"2.0","id":"t1","method":"tools/call","params":{"name":"NoSuchFamily::NoSuchTool"}})");
    EXPECT_EQ(ValueText(unknown, L"id"), "\"t1\"");
    EXPECT_EQ(ValueText(unknown, L"error"), "");
    EXPECT_EQ(ValueText(unknown, L"result.status"), "\"FAILED\"");
    EXPECT_EQ(ValueText(unknown, L"result.isError"), "true");
    EXPECT_NE(ValueText(unknown, L"result.content[0].text").find("UNKNOWN_TOOL"), std::string::npos) << unknown;

    const std::string missing = INT_ProcessCommand(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{}})");
    EXPECT_EQ(ValueText(missing, L"result.isError"), "true");
    EXPECT_EQ(ValueText(missing, L"result.content[0].text"), "\"Missing 'name' in tools/call params.\"");
}

// Any of a status of FAILED, a status of "error" or an error_code without a status leads to the
// mark; a completed document or one with neither does not.
TEST_F(JsonRpc, ErrorMarkFollowsTheStatus) {
    struct Case {
        const wchar_t* doc;
        bool marked;
    };
    const Case cases[] = {
        {LR"({"status":"FAILED","content":[]})", true},
        {LR"({"status":"error","content":[]})", true},
        {LR"({"status":"COMPLETED","content":[]})", false},
        {LR"({"error_code":"X","error_message":"m"})", true},
        {LR"({"content":[]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.doc);
        const int32_t doc = W_JSON_ParseString(c.doc);
        ASSERT_NE(doc, 0);
        EXPECT_EQ(MCP_MarkErrorResult(doc), c.marked ? 1 : 0);
        // A document that is not marked gets no isError member at all, rather than one set to
        // false, and a missing path has type 0.
        EXPECT_EQ(W_JSON_GetTypeByPath(doc, L"isError"), c.marked ? kJsonTypeBoolean : 0);
        W_JSON_FreeHandle(doc);
    }
}

TEST_F(JsonRpc, RawIdScannerReadsOnlyTheTopLevelMember) {
    struct Case {
        const char* body;
        int32_t found;
        const char* raw;
    };
    // In the second body the string ends in an escaped backslash, so the quote after it closes the
    // string; a scanner that takes it as escaped runs on past the end. The inner id 2 sits in an
    // array and is passed over. The last body stops before any value and counts as not found.
    const Case cases[] = {
        {R"({"id":12})", 1, "12"},
        {R"( { "a" : [1,{"id":2}], "id" : "s\\" } )", 1, R"("s\\")"},
        {R"({"params":{"id":5}})", 0, "null"},
        {R"([{"id":1}])", 0, "null"},
        {R"({"id")", 0, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Starts empty, so the "null" expected for a missing id must have been written by the
        // scanner.
        std::string raw;
        EXPECT_EQ(INT_ExtractRawRequestId(c.body, raw), c.found);
        EXPECT_EQ(raw, c.raw);
    }
}

// Our own cost per message (parse, dispatch, envelope) stays far below half a millisecond. The bound is an
// average over many calls, so scheduling noise on a loaded machine does not fail it.
TEST_F(JsonRpc, PingOverheadIsSmall) {
    // At the allowed half millisecond per call, the whole loop takes at most one second.
    constexpr int kCalls = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"ping","id":1})");
    const double perCallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kCalls;
    // Puts the measured average into the test report, where a slow drift can be seen long before
    // the bound is reached.
    RecordProperty("ping_ms_per_call", std::to_string(perCallMs));
    EXPECT_LT(perCallMs, 0.5);
}

}  // namespace
