// The socket library's HTTP pieces: the client against the local Python server, the line protocol, responses, the
// /mcp endpoint, and the address utilities.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "net/sock_addr.h"
#include "net/sock_http.h"
#include "net/server_ops.h"
#include "net/sock_io.h"
#include "server/lifecycle.h"
#include "tests/net/http_peer.h"
#include "tests/net/loopback.h"
#include "tests/net/sock_pair.h"

namespace {

using nettest::LogCapture;
using nettest::NwPair;

TEST(SocketHttpClient, RequestsAgainstALocalServer) {
    nettest::HttpPeer peer;
    ASSERT_GT(peer.port(), 0);
    std::string head, body;
    ASSERT_EQ(NW_HttpRequest("POST", peer.Url("/echo/s"), "payload", head, body, 5), 200);
    EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0) == 0 || head.rfind("HTTP/1.1 200 OK\r\n", 0) == 0, true) << head;
    EXPECT_NE(body.find("[\"Host\", \"127.0.0.1\"]"), std::string::npos) << body;  // no port in the Host header
    EXPECT_NE(body.find("[\"Content-Length\", \"7\"]"), std::string::npos);
    EXPECT_NE(body.find("\"body\": \"cGF5bG9hZA==\""), std::string::npos);  // Base64 of "payload"
    ASSERT_EQ(NW_HttpGet(peer.Url("/echo"), head, body, 5), 200);
    EXPECT_EQ(body.find("Content-Length"), std::string::npos);  // an empty body carries no Content-Length
    EXPECT_EQ(NW_HttpGet("http://127.0.0.1:" + std::to_string(peer.port()), head, body, 5), 404);  // path "/"
    // No Content-Length: the body is read until the server closes, as "Connection: close" asks it to.
    ASSERT_EQ(NW_HttpGet(peer.Url("/chunked"), head, body, 5), 200);
    EXPECT_EQ(body, "6\r\nalpha-\r\n5\r\nbeta-\r\n5\r\ngamma\r\n0\r\n\r\n");
    LogCapture log;
    EXPECT_EQ(NW_HttpGet(peer.Url("/short"), head, body, 5), -1);
    EXPECT_TRUE(log.Has("NW_Internal_HttpReadResponseBody: Expected  1000 bytes, received  10")) << log.Lines();
    EXPECT_EQ(NW_HttpGet("https://127.0.0.1/", head, body, 1), -1);  // only plain http
}

TEST(SocketHttpClient, UrlPartsAndRequestText) {
    std::string host, path;
    int32_t port = 0;
    ASSERT_TRUE(NW_Internal_HttpParseUrl("HTTP://example.test:8080/a?b=1", host, port, path));
    EXPECT_EQ(host, "example.test");
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(path, "/a?b=1");
    EXPECT_FALSE(NW_Internal_HttpParseUrl("http://host:abc/", host, port, path));
    EXPECT_EQ(NW_Internal_HttpBuildRequest("GET", "/", "h", ""),
              "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
}

TEST(SocketLineProtocol, CommandReplies) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"cmd:hello", "ACK:HELLO"},
        {"CMD:Hello", "ACK:HELLO"},
        {"CMD: HELLO", "NAK: HELLO|Unknown Command"},
        {"   ", "NAK:|Empty Command"},
        {" CMD:HELLO", "NAK: CMD:HELLO|Invalid Command Format"},
    };
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HandleClientCommand(pair.local, c.line);
        const std::string expected = std::string(c.reply) + "\r\n";
        EXPECT_EQ(pair.RemoteRead(expected.size()), expected);
    }
}

TEST(SocketHttpResponse, HeadsAndChunkedBodies) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    for (int32_t status : {99, 600}) {
        EXPECT_EQ(NW_SendHttpResponse(pair.local, status, "X", "", "body", 1, 0), 0);
    }
    EXPECT_EQ(NW_SendHttpResponse(pair.local, 200, "  ", "", "body", 1, 0), 0);
    EXPECT_EQ(pair.RemoteRead(1, 100), "");  // nothing was sent
    EXPECT_EQ(NW_SendHttpResponse(pair.local, 204, " No Content ", " X-A: 1\r\nX-B: 2 ", "", 1, 0), 1);
    const std::string head = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nX-A: 1\r\nX-B: 2\r\n\r\n";
    EXPECT_EQ(pair.RemoteRead(head.size()), head);
    struct Case {
        size_t size;
        std::string framing;  // the chunk-size lines expected, in order
    };
    for (const Case& c : {Case{65536, "10000|0|"}, Case{65537, "10000|1|0|"}, Case{0, "0|"}}) {
        SCOPED_TRACE(c.size);
        const std::string body(c.size, 'c');
        std::thread reader([&pair, &c] {
            const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            size_t framingBytes = 0;  // every size line and the CR LF after each chunk
            for (size_t at = 0; at < c.framing.size(); at = c.framing.find('|', at) + 1) {
                framingBytes += c.framing.find('|', at) - at + 4;
            }
            const std::string wire = pair.RemoteRead(head.size() + c.size + framingBytes);
            EXPECT_EQ(wire.substr(0, head.size()), head);
            std::string framing;
            size_t at = wire.find("\r\n\r\n") + 4;
            while (at < wire.size()) {
                const size_t eol = wire.find("\r\n", at);
                const std::string sizeLine = wire.substr(at, eol - at);
                framing += sizeLine + "|";
                at = eol + 2 + std::stoul(sizeLine, nullptr, 16) + 2;
                if (sizeLine == "0") {
                    break;
                }
            }
            EXPECT_EQ(framing, c.framing);
        });
        EXPECT_EQ(NW_SendHttpResponse(pair.local, 200, "OK", "", body, 5, 1), 1);
        reader.join();
    }
}

// Sends one request to the /mcp handler and returns the whole wire answer (the handler closes the socket).
std::string McpAnswer(const std::string& method, const std::string& path, const std::string& body) {
    NwPair pair;
    if (!pair.ok()) {
        ADD_FAILURE() << "no connection";
        return std::string();
    }
    NW_HandleMcpPost(pair.local, method, path, body);
    pair.local = INVALID_SOCKET;  // closed by the handler
    return pair.RemoteReadAll(3000);
}

// The endpoint's answers come from the server; before it has started, the client is told so.
TEST(SocketMcpPost, AnswersServerNotStartedWithoutTheServer) {
    NW_SetServerOps(NW_ServerOps());
    const std::string answer = McpAnswer("POST", "/mcp", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}");
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ERROR\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"code\":-32000,\"message\":\"Server not started\""), std::string::npos) << answer;
}

TEST(SocketMcpPost, AnswersAndEchoesIdsAsSent) {
    MCP_InstallNetHooks();
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        const char* statusLine;
        const char* inAnswer;
    };
    const Case cases[] = {
        {"GET", "/mcp", "{}", "HTTP/1.1 405 ERROR", "\"message\":\"Method must be POST\",\"data\":\"Received: GET\""},
        {"POST", "/mcp?x=1", "{}", "HTTP/1.1 404 ERROR", "\"data\":\"Received: /mcp?x=1\""},
        {"POST", "/mcp", "", "HTTP/1.1 400 ERROR", "\"code\":-32700,\"message\":\"Empty request body\""},
        {"POST", "/mcp", "not json", "HTTP/1.1 400 ERROR", "\"message\":\"Missing or invalid method\",\"data\":"},
        {"POST", "/mcp", "{\"method\":\"ping\"}", "HTTP/1.1 400 ERROR", "Missing or invalid ID"},
        // The id goes back exactly as the request wrote it: a string stays a string.
        {"POST", "/MCP", "{\"jsonrpc\":\"2.0\",\"id\":\"abc\",\"method\":\"ping\"}", "HTTP/1.1 404 ERROR",
         "\"id\":\"abc\",\"error\":{\"code\":-32601,\"message\":\"Method not found\",\"data\":\"Received: ping\"}"},
        {"POST", "/mcp", "{\"id\":\"12\",\"method\":\"x\"}", "HTTP/1.1 404 ERROR", "\"id\":\"12\""},
        {"POST", "/mcp", "{\"id\":7.6,\"method\":\"x\"}", "HTTP/1.1 404 ERROR", "\"id\":7.6"},
        {"POST", "/mcp", "{\"id\":null,\"method\":\"x\"}", "HTTP/1.1 404 ERROR", "\"id\":null"},
        {"POST", "/mcp", "{\"id\":[1],\"method\":\"x\"}", "HTTP/1.1 400 ERROR", "ID must be string, number, or null"},
        {"post", "/mcp", "{\"id\":\"t-1\",\"method\":\"Tools/List\"}", "HTTP/1.1 200 OK",
         "{\"jsonrpc\":\"2.0\",\"id\":\"t-1\",\"result\":{\"tools\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string answer = McpAnswer(c.method, c.path, c.body);
        EXPECT_EQ(answer.rfind(std::string(c.statusLine) + "\r\nTransfer-Encoding: chunked\r\n"
                                                           "Content-Type: application/json\r\n\r\n",
                               0),
                  0u)
            << answer.substr(0, 200);
        EXPECT_NE(answer.find(c.inAnswer), std::string::npos) << answer;
    }
}

TEST(SocketAddress, ParsingAndTexts) {
    sockaddr_storage record{};
    int32_t length = 0;
    ASSERT_EQ(NW_ParseSockAddr("[::1]:8080", record, length), 1);
    EXPECT_EQ(record.ss_family, AF_INET6);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(&record)->sin6_port), 8080);
    std::string text;
    ASSERT_EQ(NW_SockAddrToString(record, length, text), 1);
    EXPECT_EQ(text, "[::1]:8080");
    ASSERT_EQ(NW_ParseSockAddr("127.0.0.1:99", record, length), 1);
    EXPECT_EQ(record.ss_family, AF_INET);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&record)->sin_port), 99);
    EXPECT_EQ(NW_ParseSockAddr("localhost:80", record, length), 0);  // not numeric
    EXPECT_EQ(length, 0);
    ASSERT_EQ(NW_ResolveHostToIp("127.0.0.1", text), 1);
    EXPECT_EQ(text, "127.0.0.1");
    EXPECT_EQ(NW_ResolveHostToIp("", text), 0);

    LogCapture log(true);
    NW_LogSocketEvent(7, 32, 0);
    NW_LogSocketEvent(7, 32, 10053);
    NW_LogSocketEvent(7, 64, 0);
    EXPECT_TRUE(log.Has("NW_LogSocketEvent: s=7 Close event\r\n") || log.Has("NW_LogSocketEvent: s=7 Close event"))
        << log.Lines();
    EXPECT_TRUE(log.Has("NW_LogSocketEvent: s=7 Close event WSA=10053")) << log.Lines();
    EXPECT_TRUE(log.Has("NW_LogSocketEvent: s=7 Unknown event 64"));
}

std::wstring g_pauseTexts;
void RecordPause(const std::wstring& text) {
    g_pauseTexts += text + L"|";
}

TEST(SocketAddress, PathsThreadsAndPause) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring expected = current;
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    EXPECT_EQ(UTL_PathFull(L"name.txt"), expected + L"name.txt");
    EXPECT_EQ(UTL_PathFull(L"   "), L"");
    HANDLE done = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    int32_t code = 5;
    EXPECT_EQ(NW_WaitForThread(done, 5, code), 1);
    EXPECT_EQ(code, 0);
    HANDLE busy = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(1500);
            return 3;
        },
        nullptr, 0, nullptr);
    EXPECT_EQ(NW_WaitForThread(busy, 0, code), 0);  // still running: the handle stays open
    EXPECT_EQ(NW_WaitForThread(busy, 5, code), 1);
    EXPECT_EQ(code, 3);
    INT_NW_SetPauseBox(&RecordPause);
    NW_DebugPause("stop here");
    INT_NW_SetPauseBox(nullptr);
    EXPECT_EQ(g_pauseTexts, L"stop here|Press any key to continue...|");
    double deadline = 0;
    std::string work;
    EXPECT_EQ(INT_NW_CheckSendArgs(5, "  ", 0, 1, deadline, work), 0);  // blanks only
    EXPECT_EQ(INT_NW_CheckSendArgs(5, "", 0, 0, deadline, work), 1);
    EXPECT_GT(deadline, 29.0);
}

}  // namespace
