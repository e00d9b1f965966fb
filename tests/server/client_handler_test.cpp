// MCP connection handler: request-line and path rules, and whole requests over a loopback connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "config/config_loader.h"
#include "net/server_io.h"
#include "server/client_handler.h"
#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "server/sessions.h"
#include "server_test_util.h"

namespace {

using servertest::BodyOf;
using servertest::HeadOf;
using servertest::Post;
using servertest::TcpPair;

TEST(RequestLineRules, ValidLines) {
    struct Case {
        std::string line;
        int32_t ok;
    };
    const Case cases[] = {
        {"POST /mcp HTTP/1.1", 1},
        {"get /mcp http/1.0", 1},
        {"OPTIONS /mcp HTTP/1.1", 1},
        {"PATCH /x HTTP/2", 0},         // version under 8 characters
        {"BREW /mcp HTTP/1.1", 0},      // unknown method
        {"POST mcp HTTP/1.1", 0},       // path without "/"
        {"Host: 127.0.0.1:5555", 0},    // a header line, not a request line
        {"POST /mcp", 0},               // one blank only
        {"POST /mcp HTTP/1.1.1.1", 0},  // version over 10 characters
        {"POST /" + std::string(2048, 'a') + " HTTP/1.1", 0},
        {"POST /" + std::string(2047, 'a') + " HTTP/1.1", 1},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters to keep the long-path rows from filling the failure output.
        SCOPED_TRACE(c.line.substr(0, 60));
        EXPECT_EQ(INT_IsValidRequestLine(c.line), c.ok);
    }
}

TEST(RequestPathRules, McpPathSessionIdAndNormalisation) {
    // Blanks around the path, letter case and the query do not count, but a trailing slash or a
    // longer name makes it another path.
    EXPECT_EQ(INT_IsMcpPath("/mcp"), 1);
    EXPECT_EQ(INT_IsMcpPath(" /MCP?session_id=1 "), 1);
    EXPECT_EQ(INT_IsMcpPath("/mcp/"), 0);
    EXPECT_EQ(INT_IsMcpPath("/mcpx"), 0);
    // The value ends at the next "&" and is percent-decoded, %7B and %7D giving the braces. Unlike
    // the path, the parameter name is case-sensitive, so "Session_Id" yields an empty id.
    EXPECT_EQ(INT_GetSessionIdFromPath("/mcp?a=1&session_id=%7Babc%7D&b=2"), "{abc}");
    EXPECT_EQ(INT_GetSessionIdFromPath("/mcp?Session_Id=x"), "");
    // Trimmed, cut at "?", lowered and given a leading slash. For "?q" nothing is left before the
    // query, and the result is "/".
    EXPECT_EQ(INT_NormalizeRequestPath(" v1/Models?x "), "/v1/models");
    EXPECT_EQ(INT_NormalizeRequestPath("?q"), "/");
}

// Runs the connection handler on the pair's server end until it closes the connection; returns what the client
// received.
class HandlerOverLoopback : public ::testing::Test {
  protected:
    // The stop flag is shared by the whole process and is raised by the stream tests to end their
    // threads, so it is cleared before a handler is started.
    void SetUp() override {
        servertest::EnsureJson();
        MCP_ServerStopFlag.store(0);
    }
    // Fits requests after which the handler closes the connection, since ReadAll waits for that.
    // Tests of connections that stay open drive the pair themselves. An empty result means the
    // connection was closed without an answer.
    std::string Exchange(const std::string& request) {
        TcpPair pair;
        std::thread server([&pair] { INT_ServeConnection(pair.Conn()); });
        pair.Send(request);
        const std::string got = pair.ReadAll();
        server.join();
        pair.ServerClosedByHandler();
        return got;
    }
};

TEST_F(HandlerOverLoopback, PostAnswersWithJsonAndClosesTheConnection) {
    const std::string body = R"({"jsonrpc":"2.0","method":"ping","id":"p1"})";
    // The path is in upper case and has a query, so the path rule is also checked on a real
    // request.
    const std::string got = Exchange(Post("/MCP?x=1", body));
    const std::string head = HeadOf(got);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(head.find("\r\nmcp-protocol-version: "), std::string::npos);
    EXPECT_NE(head.find("\r\nContent-Type: application/json; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos);
    // A ping that names no session does not get one, so no session header is sent.
    EXPECT_EQ(head.find("Mcp-Session-Id:"), std::string::npos);
    // The expected length is taken from this text, so head and body are checked against the same
    // answer. The string id comes back as a string.
    const std::string answer = R"({"jsonrpc":"2.0","result":{},"id":"p1"})";
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(got), answer);
}

TEST_F(HandlerOverLoopback, InitializeAnswerCarriesSessionAndNegotiatedVersion) {
    // The client's own session id can be put in a header as it is, so the server keeps it. The
    // requested protocol version is one it speaks and is returned unchanged.
    const std::string got = Exchange(
        Post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
             "Mcp-Session-Id: hdr-session-1\r\n"));
    const std::string head = HeadOf(got);
    EXPECT_NE(head.find("\r\nMcp-Session-Id: hdr-session-1\r\n"), std::string::npos) << got;
    EXPECT_NE(head.find("\r\nmcp-protocol-version: 2025-06-18\r\n"), std::string::npos) << got;

    // A header-unsafe client id is not echoed: a new one is minted.
    const std::string minted =
        Exchange(Post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", "Mcp-Session-Id: a b\r\n"));
    // A new id starts with a brace. Having it in the search text keeps an echoed "a b" from
    // passing.
    const size_t at = HeadOf(minted).find("\r\nMcp-Session-Id: {");
    EXPECT_NE(at, std::string::npos) << minted;
}

// The head once echoed whatever version a client asked for; it carries the version the server settled on.
TEST_F(HandlerOverLoopback, ProtocolVersionHeaderCarriesTheNegotiatedVersion) {
    // Initialize with an unknown version is not an error: the server offers 2025-11-25 instead,
    // and the client's value must not appear in the head or in the body.
    const std::string unknown = Exchange(
        Post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
             "Mcp-Session-Id: hdr-session-2\r\n"));
    EXPECT_NE(HeadOf(unknown).find("\r\nmcp-protocol-version: 2025-11-25\r\n"), std::string::npos) << unknown;
    EXPECT_EQ(unknown.find("2099-01-01"), std::string::npos) << unknown;

    // A request naming a version the server speaks, outside any session, is answered in that version.
    const std::string named =
        Exchange(Post("/mcp", R"({"jsonrpc":"2.0","id":2,"method":"ping"})", "MCP-Protocol-Version: 2025-03-26\r\n"));
    EXPECT_NE(HeadOf(named).find("\r\nmcp-protocol-version: 2025-03-26\r\n"), std::string::npos) << named;

    // One it does not speak is refused before the message is processed.
    const std::string refused =
        Exchange(Post("/mcp", R"({"jsonrpc":"2.0","id":3,"method":"ping"})", "MCP-Protocol-Version: 2099-01-01\r\n"));
    EXPECT_EQ(refused.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << refused;
    // Matches the start of the list of versions; 2025-03-26, accepted above, is not part of the
    // searched text.
    EXPECT_NE(BodyOf(refused).find("Unsupported mcp-protocol-version; supported: 2025-11-25, 2025-06-18"),
              std::string::npos)
        << refused;
}

TEST_F(HandlerOverLoopback, NotificationGetsEmptyOk) {
    // Without an id there is nothing to answer, but HTTP still needs a response; the zero length
    // tells the client that no body follows.
    const std::string got = Exchange(Post("/mcp", R"({"jsonrpc":"2.0","method":"notifications/progress"})"));
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(got), "");
}

TEST_F(HandlerOverLoopback, RefusalsAndTheirStatusLines) {
    struct Case {
        std::string request;
        const char* status;
        const char* body;
    };
    // The 413 and 400 rows send no body at all, so they are decided from the Content-Length
    // header: 25000001 is over the limit, and "1x" is refused as a whole and not read as 1. Their
    // bodies are left unchecked.
    const Case cases[] = {
        {Post("/mcp/", "{}"), "HTTP/1.1 404 Not Found\r\n", R"({"error":"Not Found"})"},
        {"GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n", R"({"error":"Not Found"})"},
        {"POST /mcp HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 2\r\n\r\n{}", "HTTP/1.1 403 Forbidden\r\n",
         R"({"error":"Untrusted Origin or Host"})"},
        {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: 2\r\n\r\n{}",
         "HTTP/1.1 403 Forbidden\r\n", R"({"error":"Untrusted Origin or Host"})"},
        {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 25000001\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large\r\n", nullptr},
        {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        const std::string got = Exchange(c.request);
        // The expected text ends with the line break and must stand at position 0, so the full
        // status line is compared.
        EXPECT_EQ(got.rfind(c.status, 0), 0u) << got;
        if (c.body != nullptr) {
            EXPECT_EQ(BodyOf(got), c.body);
        }
    }
}

TEST_F(HandlerOverLoopback, InvalidRequestLineClosesWithoutAnswer) {
    // A header in place of the request line gets no error response; the empty text shows that the
    // connection was just closed.
    EXPECT_EQ(Exchange("Host: 127.0.0.1\r\n\r\n"), "");
}

TEST_F(HandlerOverLoopback, OptionsAndUnsupportedMethodsKeepTheConnection) {
    // Three requests share one connection, so this test cannot use Exchange, which reads up to the
    // close. The first two must leave the connection open for the next one.
    TcpPair pair;
    std::thread server([&pair] { INT_ServeConnection(pair.Conn()); });
    pair.Send("OPTIONS /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The connection stays open, so the end of an answer has to be found by its text: the blank
    // line after a head without body here, the closing brace of the error object for the next
    // answer.
    const std::string options = pair.ReadUntil("\r\n\r\n");
    pair.Send("DELETE /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string refused = pair.ReadUntil("}");
    const std::string ping = R"({"jsonrpc":"2.0","method":"ping","id":8})";
    pair.Send(Post("/mcp", ping));
    // The POST is the request that ends the connection, so reading up to the close works again.
    const std::string answered = pair.ReadAll();
    server.join();
    pair.ServerClosedByHandler();
    EXPECT_EQ(options.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << options;
    EXPECT_NE(options.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
    EXPECT_EQ(refused.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << refused;
    EXPECT_EQ(BodyOf(refused), R"({ "error": "HTTP 405 Method Not Allowed" })");
    EXPECT_EQ(answered.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answered;
    EXPECT_EQ(BodyOf(answered), R"({"jsonrpc":"2.0","result":{},"id":8})");
}

// Uses two kinds of connection: a GET that stays open as the event stream, and short POSTs whose
// answers are written to that stream. The session id from the first event ties them together.
TEST_F(HandlerOverLoopback, EventStreamCarriesAnswersOfItsSessionsPosts) {
    TcpPair stream;
    std::thread streamThread([&stream] { INT_ServeConnection(stream.Conn()); });
    stream.Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:5555\r\n\r\n");
    // Reads past the response head up to the data of the first event; the next read takes the rest
    // of that event. They are joined because the searches below need the whole handshake.
    const std::string opened = stream.ReadUntil("\r\n\r\nevent: endpoint\r\ndata: ");
    const std::string handshake = stream.ReadUntil("\r\n\r\n", 100);
    const std::string all = opened + handshake;
    EXPECT_EQ(all.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << all;
    EXPECT_NE(all.find("\r\nContent-Type: text/event-stream; charset=utf-8\r\n"), std::string::npos);
    const size_t data = all.find("data: /mcp?session_id=");
    ASSERT_NE(data, std::string::npos) << all;
    const size_t end = all.find("\r\n\r\n", data);
    ASSERT_NE(end, std::string::npos);
    // "data: " has 6 characters, so the endpoint starts at data + 6 and is end - data - 6 long. It
    // is used as the target of the POST as it stands.
    const std::string endpoint = all.substr(data + 6, end - data - 6);
    const std::string sessionId = endpoint.substr(std::string("/mcp?session_id=").size());
    // 38 characters are the length of a GUID text with its braces: 32 digits, 4 hyphens and 2
    // braces.
    ASSERT_EQ(sessionId.size(), 38u) << endpoint;

    const std::string ping = R"({"jsonrpc":"2.0","method":"ping","id":21})";
    // The POST itself gets an empty 202, because the JSON answer goes to the stream of the session
    // named in the query.
    const std::string accepted = Exchange(Post(endpoint, ping));
    EXPECT_EQ(accepted.rfind("HTTP/1.1 202 Accepted\r\n", 0), 0u) << accepted;
    EXPECT_NE(accepted.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    const std::string event = stream.ReadUntil("\r\n\r\n", 3000);
    EXPECT_EQ(event, "event: message\r\ndata: " + std::string(R"({"jsonrpc":"2.0","result":{},"id":21})") + "\r\n\r\n");

    // The same session named by header works too.
    const std::string viaHeader = Exchange(Post("/mcp", ping, "Mcp-Session-Id: " + sessionId + "\r\n"));
    EXPECT_EQ(viaHeader.rfind("HTTP/1.1 202 Accepted\r\n", 0), 0u) << viaHeader;
    EXPECT_NE(stream.ReadUntil("\r\n\r\n", 3000).find("\"id\":21"), std::string::npos);

    // Once the stream's thread has ended, posts of that session are answered directly.
    MCP_ServerStopFlag.store(1);
    // The flag goes back to 0 after the join; lowered earlier, the stream's thread might miss it
    // and run on. It has to be 0 again before the next Exchange starts a handler.
    streamThread.join();
    stream.ServerClosedByHandler();
    MCP_ServerStopFlag.store(0);
    // 0 means that the session has no stream. The next POST to the same endpoint therefore gets
    // 200 with the answer in its own body.
    EXPECT_EQ(MCP_Session_FindConnection(sessionId), 0u);
    const std::string direct = Exchange(Post(endpoint, ping));
    EXPECT_EQ(direct.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << direct;
    EXPECT_EQ(BodyOf(direct), R"({"jsonrpc":"2.0","result":{},"id":21})");
}

// An event stream served on its own thread: the handshake is read and the session id taken from it.
struct OpenStream {
    TcpPair pair;
    // Set by the stream's thread as its last step and polled by Ends, since std::thread has no
    // join with a time limit.
    std::atomic<bool> done{false};
    std::thread thread;
    std::string endpoint;
    std::string sessionId;

    // The thread uses the members through this, so it is started in the body, after they have been
    // built. The constructor returns once the handshake is read, so a test can post to the
    // endpoint right away.
    OpenStream() {
        thread = std::thread([this] {
            INT_ServeConnection(pair.Conn());
            done.store(true);
        });
        pair.Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:5555\r\n\r\n");
        const std::string got = pair.ReadUntil("\r\n\r\nevent: endpoint\r\ndata: ");
        const std::string rest = got + pair.ReadUntil("\r\n\r\n", 1000);
        const size_t data = rest.find("data: /mcp?session_id=");
        // If the handshake did not arrive, both strings stay empty; tests assert on sessionId
        // before using it.
        if (data != std::string::npos) {
            const size_t end = rest.find("\r\n\r\n", data);
            endpoint = rest.substr(data + 6, end - data - 6);
            sessionId = endpoint.substr(std::string("/mcp?session_id=").size());
        }
    }
    // Ends may have joined the thread already, and then there is nothing to stop. Otherwise the
    // process-wide flag is raised for the length of the join, which also ends other streams open
    // at that time.
    ~OpenStream() {
        if (thread.joinable()) {
            MCP_ServerStopFlag.store(1);
            thread.join();
            MCP_ServerStopFlag.store(0);
        }
        pair.ServerClosedByHandler();
    }
    // Waits for the stream's thread to end by itself; false when it still runs after `ms`.
    bool Ends(int ms) {
        // Polls every 10 ms until the thread is done or the time is up. On success the thread is
        // joined here, so the destructor leaves the stop flag alone; on failure it keeps running
        // and the destructor ends it.
        const auto deadline = servertest::Clock::now() + std::chrono::milliseconds(ms);
        while (!done.load() && servertest::Clock::now() < deadline)
            Sleep(10);
        if (!done.load())
            return false;
        thread.join();
        return true;
    }
};

TEST_F(HandlerOverLoopback, ClosedConnectionsEndTheirThreadAtOnce) {
    const int32_t saved = MCP_SessionTimeoutSec.load();
    // With a timeout of 300 seconds, a thread that ends within 3 seconds must have noticed the
    // close and not the timeout.
    MCP_SessionTimeoutSec.store(300);
    {
        // The peer closes before sending a request line.
        TcpPair pair;
        const auto start = servertest::Clock::now();
        std::thread server([&pair] { INT_ServeConnection(pair.Conn()); });
        shutdown(pair.client, SD_BOTH);
        closesocket(pair.client);
        // The socket is closed by the test itself, so the handle is cleared to keep the pair from
        // using it again.
        pair.client = INVALID_SOCKET;
        server.join();
        pair.ServerClosedByHandler();
        EXPECT_LT(servertest::Clock::now() - start, std::chrono::seconds(3));
    }
    {
        // The client of an event stream goes away: the stream's thread ends and the session loses its stream.
        OpenStream stream;
        ASSERT_EQ(stream.sessionId.size(), 38u) << stream.endpoint;
        const auto start = servertest::Clock::now();
        // Ending the sending side is enough: the server reads the end of the stream although the
        // client's socket is still open.
        shutdown(stream.pair.client, SD_SEND);
        ASSERT_TRUE(stream.Ends(3000));
        EXPECT_LT(servertest::Clock::now() - start, std::chrono::seconds(3));
        // The session must give up its stream when the thread ends, or later answers would be sent
        // to a closed connection.
        EXPECT_EQ(MCP_Session_FindConnection(stream.sessionId), 0u);
    }
    MCP_SessionTimeoutSec.store(saved);
}

TEST_F(HandlerOverLoopback, IdleClientIsDroppedAfterTheRequestLineWait) {
    const int32_t saved = MCP_SessionTimeoutSec.load();
    // Shortened to one second so that the wait for the request line runs out during the test; the
    // client sends nothing.
    MCP_SessionTimeoutSec.store(1);
    TcpPair pair;
    const auto start = servertest::Clock::now();
    std::thread server([&pair] { INT_ServeConnection(pair.Conn()); });
    EXPECT_EQ(pair.ReadAll(5000), "") << "dropped without an answer";
    server.join();
    pair.ServerClosedByHandler();
    const auto took = servertest::Clock::now() - start;
    // The lower bound shows that the handler did wait, with 100 ms left for timer differences. The
    // upper bound stays below the read limit of 5000 given above.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(4));
    MCP_SessionTimeoutSec.store(saved);
}

// Send seam: sends to g_failConn fail, sends to g_slowConn are held back first.
std::atomic<uintptr_t> g_failConn{0};
// 0 means that no connection is chosen. Both are atomic because the test's thread sets them while
// handler threads read them.
std::atomic<uintptr_t> g_slowConn{0};
// Replaces the server's send for the tests below. A failing call must also set the socket error,
// as a real reset would; other connections, and the slow one after its 1.5 seconds, go on to the
// real send.
int SeamSend(HTP_ConnHandle conn, const char* data, int length) {
    if (conn == g_failConn.load()) {
        WSASetLastError(WSAECONNRESET);
        return -1;
    }
    if (conn == g_slowConn.load())
        Sleep(1500);
    return send(static_cast<SOCKET>(conn), data, length, 0);
}

TEST_F(HandlerOverLoopback, AnswerForABrokenStreamIsSentDirectly) {
    // The stream is opened before the seam is installed, so its handshake still gets through.
    OpenStream stream;
    ASSERT_FALSE(stream.sessionId.empty());
    g_failConn.store(stream.pair.Conn());
    INT_HTP_SetSendSeam(&SeamSend);
    // The POST runs on its own connection, which the seam does not fail. The answer that cannot be
    // written to the stream comes back there with 200 and a body, where a working stream would
    // give 202.
    const std::string got = Exchange(Post(stream.endpoint, R"({"jsonrpc":"2.0","method":"ping","id":31})"));
    INT_HTP_SetSendSeam(nullptr);
    g_failConn.store(0);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_EQ(BodyOf(got), R"({"jsonrpc":"2.0","result":{},"id":31})");
    // The broken stream is given up: its thread ends, and later posts are answered directly at once.
    EXPECT_TRUE(stream.Ends(3000));
}

TEST_F(HandlerOverLoopback, SlowStreamDelaysOnlyItsOwnSession) {
    OpenStream slow;
    OpenStream quick;
    ASSERT_FALSE(slow.sessionId.empty());
    ASSERT_FALSE(quick.sessionId.empty());
    // Chosen after both handshakes are done, so the delay applies to events and not to opening the
    // streams.
    g_slowConn.store(slow.pair.Conn());
    INT_HTP_SetSendSeam(&SeamSend);
    // On its own thread because this POST is held up along with the event it causes.
    std::thread slowPost([&] { Exchange(Post(slow.endpoint, R"({"jsonrpc":"2.0","method":"ping","id":1})")); });
    Sleep(200);  // the slow session's event is being written now
    // The clock starts about 200 ms into the 1500 ms delay. If the quick session had to wait for
    // the slow one, it would take about 1300 ms, over the limit of 1000 checked below.
    const auto start = servertest::Clock::now();
    const std::string accepted = Exchange(Post(quick.endpoint, R"({"jsonrpc":"2.0","method":"ping","id":2})"));
    const std::string event = quick.pair.ReadUntil("\r\n\r\n", 3000);
    const auto took = servertest::Clock::now() - start;
    // Joined before the seam is removed, so the slow send has run its course under it.
    slowPost.join();
    INT_HTP_SetSendSeam(nullptr);
    g_slowConn.store(0);
    EXPECT_EQ(accepted.rfind("HTTP/1.1 202 Accepted\r\n", 0), 0u) << accepted;
    EXPECT_NE(event.find("\"id\":2"), std::string::npos) << event;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    // The held-back event is late but not lost.
    EXPECT_NE(slow.pair.ReadUntil("\r\n\r\n", 3000).find("\"id\":1"), std::string::npos);
}

}  // namespace
