// Responses and event streams as they appear on the wire, the logging of failed sends, and closing.
#include "net/server_response.h"

#include <string>
#include <vector>

#include "net/origin_trust.h"
#include "net/server_io.h"
#include "tests/net/loopback.h"

namespace {

using nettest::LogCapture;
using nettest::LoopbackPair;

const std::string kCorsTail =
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Mcp-Session-Id\r\n"
    "Access-Control-Allow-Headers: mcp-protocol-version\r\n"
    "Access-Control-Expose-Headers: Mcp-Session-Id\r\n"
    "Access-Control-Expose-Headers: mcp-protocol-version\r\n";

std::string ExpectedResponse(const std::string& statusLine,
                             const std::string& cors,
                             const std::string& body,
                             const std::string& connection) {
    return statusLine + "\r\nServer: ZOL-MCP-Server/1.0\r\nmcp-protocol-version: 2024-10-07\r\n" + cors + kCorsTail +
           "Cache-Control: no-store\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: " + connection + "\r\n\r\n" + body;
}

void ClearAcceptedOrigin() {
    INT_HTP_IsTrustedOriginAndHost({}, {});
}

TEST(ServerResponse, WireBytesAndErrorBodies) {
    struct Case {
        int32_t status;
        const char* reason;
        std::string body;
        int32_t keepAlive;
        std::string sentBody;
    };
    const Case cases[] = {
        {404, "Not Found", "{\"error\":\"Not Found\"}", 0, "{\"error\":\"Not Found\"}"},
        {400, "Bad Request", "", 0, "{ \"error\": \"HTTP 400 Bad Request\" }"},
        {413, "Payload Too Large", "   ", 0, "{ \"error\": \"HTTP 413 Payload Too Large\" }"},
        {200, "OK", "{}", 1, "{}"},
        {200, "OK", "", 1, ""},
        {500, "Internal \"Error\"", "{}", 2, "{ \"error\": \"HTTP 500 Internal \"Error\"\" }"},  // reason unescaped
        {405, "Method Not Allowed", "{ }", 0, "{ }"},  // only the exact text "{}" is replaced
    };
    ClearAcceptedOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackPair pair;
        EXPECT_TRUE(INT_HTP_SendResponse(pair.Conn(), c.status, c.reason, c.body, c.keepAlive));
        const std::string expected = ExpectedResponse("HTTP/1.1 " + std::to_string(c.status) + " " + c.reason, "",
                                                      c.sentBody, c.keepAlive == 1 ? "keep-alive" : "close");
        pair.ExpectWire(expected);
    }
}

TEST(ServerResponse, AcceptedOriginAddsCorsLines) {
    ASSERT_TRUE(INT_HTP_IsTrustedOriginAndHost({"Host", "Origin"}, {"localhost:5555", "http://localhost:5555"}));
    LoopbackPair pair;
    EXPECT_TRUE(INT_HTP_SendResponse(pair.Conn(), 200, "OK", "{\"a\":1}", 1));
    const std::string expected =
        ExpectedResponse("HTTP/1.1 200 OK", "Access-Control-Allow-Origin: http://localhost:5555\r\nVary: Origin\r\n",
                         "{\"a\":1}", "keep-alive");
    pair.ExpectWire(expected);
    ClearAcceptedOrigin();
}

// Send seam: records the size of every send call and fails the call numbered g_failCall with g_failError.
std::vector<int> g_sendSizes;
int g_failCall = -1;
int g_failError = 0;

int RecordingSend(HTP_ConnHandle conn, const char* data, int length) {
    g_sendSizes.push_back(length);
    if (static_cast<int>(g_sendSizes.size()) == g_failCall) {
        WSASetLastError(g_failError);
        return -1;
    }
    return send(static_cast<SOCKET>(conn), data, length, 0);
}

struct SendSeamScope {
    SendSeamScope(int failCall, int failError) {
        g_sendSizes.clear();
        g_failCall = failCall;
        g_failError = failError;
        INT_HTP_SetSendSeam(&RecordingSend);
    }
    ~SendSeamScope() { INT_HTP_SetSendSeam(nullptr); }
};

TEST(ServerResponse, BodyGoesOutInPiecesAndFailuresAreLoggedByKind) {
    const std::string body(20000, 'b');
    {
        LoopbackPair pair;
        SendSeamScope seam(-1, 0);
        ASSERT_TRUE(INT_HTP_SendResponse(pair.Conn(), 200, "OK", body, 0));
        ASSERT_EQ(g_sendSizes.size(), 4u);
        EXPECT_EQ(g_sendSizes[1], 8192);
        EXPECT_EQ(g_sendSizes[2], 8192);
        EXPECT_EQ(g_sendSizes[3], 3616);
    }
    struct Case {
        int failCall;
        int error;
        const char* line;
    };
    const std::string h = std::to_string(0);  // replaced per pair below
    const Case cases[] = {
        {3, WSAETIMEDOUT, "[ERROR] INT_HTP_SendResponse: Body SEND failed. H=%H ERR=10060 Pos=8193 Len=20000"},
        {3, WSAECONNRESET, "[DEBUG] INT_HTP_SendResponse: Body SEND peer-closed. H=%H ERR=10054 Pos=8193 Len=20000"},
        {1, WSAECONNRESET, "[DEBUG] INT_HTP_SendResponse: Header SEND peer-closed. H=%H ERR=10054"},
        {1, WSAENOBUFS, "[ERROR] INT_HTP_SendResponse: Header SEND failed. H=%H ERR=10055"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackPair pair;
        LogCapture log(true);
        SendSeamScope seam(c.failCall, c.error);
        EXPECT_FALSE(INT_HTP_SendResponse(pair.Conn(), 200, "OK", body, 0));
        EXPECT_EQ(g_sendSizes.size(), static_cast<size_t>(c.failCall));  // nothing sent after the failure
        std::string line = c.line;
        line.replace(line.find("%H"), 2, std::to_string(pair.Conn()));
        EXPECT_TRUE(log.Has(line)) << log.Lines();
    }
}

TEST(ServerResponse, EventStreamHeadAndEvents) {
    ClearAcceptedOrigin();
    LoopbackPair pair;
    const std::string first = "event: endpoint\r\ndata: /mcp?session_id=abc\r\n\r\n";
    ASSERT_TRUE(INT_HTP_SendSseHandshake(pair.Conn(), first));
    HTP_SendSseEvent(pair.Conn(), "message", "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}");
    const std::string expected =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
        "Cache-Control: no-cache\r\n" +
        kCorsTail + "\r\n" + first + "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\r\n\r\n";
    pair.ExpectWire(expected);
}

TEST(ServerResponse, EventLogLines) {
    LoopbackPair pair;
    LogCapture log(true);
    const std::string handle = std::to_string(pair.Conn());
    HTP_SendSseEvent(pair.Conn(), "message", "{}");
    EXPECT_TRUE(log.Has("HTP_SendSseEvent: Successfully sent event 'message' to handle  " + handle)) << log.Lines();
    SendSeamScope seam(1, WSAECONNABORTED);
    HTP_SendSseEvent(pair.Conn(), "message", "{}");
    EXPECT_TRUE(log.Has("[ERROR] HTP_SendSseEvent: Failed to send event to handle  " + handle + ". Error:  10053"))
        << log.Lines();
}

TEST(ServerResponse, PlainJsonResponseWithExtraLines) {
    LoopbackPair pair;
    const std::vector<std::string> extra = {"Mcp-Session-Id: s1", "X-A: b"};
    HTP_SendJsonResponse(pair.Conn(), 201, "Created", &extra, "{\"ok\":true}");
    const std::string expected =
        "HTTP/1.1 201 Created\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
        "Connection: close\r\nMcp-Session-Id: s1\r\nX-A: b\r\n\r\n{\"ok\":true}";
    pair.ExpectWire(expected);

    LoopbackPair plain;
    HTP_SendJsonResponse(plain.Conn(), 400, "Bad Request", nullptr, "");
    const std::string expectedPlain =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    plain.ExpectWire(expectedPlain);
}

TEST(ServerResponse, CloseEndsTheStreamAndPeerAddressIsLoopback) {
    LoopbackPair pair;
    EXPECT_EQ(INT_HTP_GetPeerAddress(pair.Conn()), "127.0.0.1");
    LogCapture log(true);
    ASSERT_TRUE(INT_HTP_SendResponse(pair.Conn(), 200, "OK", "{}", 0));
    const std::string handle = std::to_string(pair.Conn());
    INT_HTP_CloseConnection(pair.Conn());
    pair.server = INVALID_SOCKET;                      // closed by the call above
    const std::string got = pair.ClientReadAll(2000);  // ends at the server's close, well before the deadline
    EXPECT_NE(got.find("\r\n\r\n{}"), std::string::npos);
    EXPECT_TRUE(log.Has("Client disconnected: Handle  " + handle)) << log.Lines();
    EXPECT_EQ(INT_HTP_GetPeerAddress(static_cast<HTP_ConnHandle>(INVALID_SOCKET)), "");
}

}  // namespace
