// Request reading over real loopback connections: request line, header block, body framing, chunked coding,
// 100-continue, and the limits that turn bad input into a refusal instead of an unbounded read.
#include "net/server_request.h"

#include <string>
#include <thread>

#include "net/http_internal.h"
#include "server/lifecycle.h"
#include "tests/net/loopback.h"

namespace {

using nettest::Clock;
using nettest::LogCapture;
using nettest::LoopbackPair;

struct ReadResult {
    bool ok = false;
    std::string method, target, version;
};

ReadResult ReadLine(const LoopbackPair& pair, int32_t limitSec = 2) {
    ReadResult r;
    r.ok = INT_HTP_ReadRequestLine(pair.Conn(), r.method, r.target, r.version, limitSec);
    return r;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(ServerRequestLine, AcceptsAndRefusesLineForms) {
    struct Case {
        std::string bytes;
        bool ok;
        const char* method;
        const char* target;
        const char* version;
    };
    const Case cases[] = {
        {"GET /mcp HTTP/1.1\r\n", true, "GET", "/mcp", "HTTP/1.1"},
        {"post /mcp http/1.0\r\n", true, "post", "/mcp", "http/1.0"},  // method keeps its case
        {"GET /x?a=1 HTTP/1.1\n", true, "GET", "/x?a=1", "HTTP/1.1"},  // line feed alone ends the line
        {"  GET / HTTP/1.1  \r\n", true, "GET", "/", "HTTP/1.1"},      // trimmed before splitting
        {"GET / HTTP/1.1 extra\r\n", true, "GET", "/", "HTTP/1.1"},    // fields after the third are ignored
        {"GET  /mcp HTTP/1.1\r\n", false, "", "", ""},                 // two spaces: empty target field
        {"OPTIONS * HTTP/1.1\r\n", false, "", "", ""},
        {"GET http://localhost/mcp HTTP/1.1\r\n", false, "", "", ""},
        {"GET /a b HTTP/1.1\r\n", false, "", "", ""},  // third field "b"
        {"GET /mcp\r\n", false, "", "", ""},
        {"GET /mcp FTP/1.0\r\n", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        LoopbackPair pair;
        ASSERT_TRUE(pair.IsOpen());
        LogCapture log;
        pair.ClientSend(c.bytes);
        ReadResult r = ReadLine(pair);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.version, c.version);
        EXPECT_FALSE(log.Has("INT_HTP_ReadRequestLine"));  // refusals of a bad form are silent
    }
}

TEST(ServerRequestLine, LengthLimitIsInclusive) {
    const std::string prefix = "GET /";
    const std::string suffix = " HTTP/1.1";
    for (size_t length : {size_t{8192}, size_t{8193}}) {
        SCOPED_TRACE(length);
        LoopbackPair pair;
        const std::string line = prefix + std::string(length - prefix.size() - suffix.size(), 'a') + suffix;
        pair.ClientSend(line + "\r\n");
        ReadResult r = ReadLine(pair);
        EXPECT_EQ(r.ok, length == 8192);
        if (r.ok) {
            EXPECT_EQ(r.target.size(), length - prefix.size() - suffix.size() + 1);
        }
    }
}

TEST(ServerRequestLine, WarnsOnEmptyLineAndOnOverlongRead) {
    {
        LoopbackPair pair;
        LogCapture log;
        pair.ClientSend("\r\n");
        EXPECT_FALSE(ReadLine(pair).ok);
        EXPECT_TRUE(log.Has("[WARN]  INT_HTP_ReadRequestLine: Empty request line.")) << log.Lines();
    }
    {
        LoopbackPair pair;
        LogCapture log;
        pair.ClientSend(std::string(8193, 'G'));
        EXPECT_FALSE(ReadLine(pair).ok);
        EXPECT_TRUE(log.Has("INT_HTP_ReadRequestLine: Max read exceeded before line break.")) << log.Lines();
    }
}

TEST(ServerRequestLine, OrderlyCloseEndsTheReadAtOnce) {
    // An orderly close used to read as "nothing yet": the reader then polled a dead connection until its time limit
    // (300 s on the server's connection threads).
    LoopbackPair pair;
    LogCapture log;
    pair.ClientSend("GET");
    pair.ClientShutdownSend();
    const auto start = Clock::now();
    EXPECT_FALSE(ReadLine(pair, 30).ok);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_FALSE(log.Has("INT_HTP_ReadRequestLine")) << log.Lines();  // a closed peer is not an error
}

TEST(ServerRequestLine, SilentPeerWaitsUntilTheTimeLimit) {
    LoopbackPair pair;
    LogCapture log;
    pair.ClientSend("GET");
    const auto start = Clock::now();
    EXPECT_FALSE(ReadLine(pair, 1).ok);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 3.0);
    EXPECT_TRUE(log.Has("INT_HTP_ReadRequestLine: Timeout waiting for request data. Read=3")) << log.Lines();
}

TEST(ServerRequestLine, LimitZeroTakesTheThreadReceiveTimeout) {
    std::thread worker([] {
        INT_HTP_State().receiveTimeoutMs = 1999;  // whole seconds: 1
        LoopbackPair pair;
        const auto start = Clock::now();
        std::string m, t, v;
        EXPECT_FALSE(INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 0));
        const double took = SecondsSince(start);
        EXPECT_GE(took, 0.95);
        EXPECT_LT(took, 3.0);  // not the 5 s default
    });
    worker.join();
}

TEST(ServerRequestLine, StopFlagAndClosedHandleEndTheReadAtOnce) {
    LoopbackPair pair;
    LogCapture log;
    MCP_InstallNetHooks();  // the reader learns of the stop flag through the server's hooks
    MCP_ServerStopFlag.store(1);
    auto start = Clock::now();
    EXPECT_FALSE(ReadLine(pair, 5).ok);
    MCP_ServerStopFlag.store(0);
    EXPECT_LT(SecondsSince(start), 1.0);

    SOCKET dead = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    closesocket(dead);
    start = Clock::now();
    std::string m, t, v;
    EXPECT_FALSE(INT_HTP_ReadRequestLine(static_cast<uintptr_t>(dead), m, t, v, 5));
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_FALSE(log.Has("INT_HTP_ReadRequestLine")) << log.Lines();
}

// Sends a request line and the given header bytes, reads both; names/values receive the header list.
bool ReadHeaderBlock(const LoopbackPair& pair,
                     const std::string& headerBytes,
                     HTP_HeaderList& names,
                     HTP_HeaderList& values) {
    pair.ClientSend("POST /mcp HTTP/1.1\r\n" + headerBytes);
    std::string m, t, v;
    if (!INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 2)) {
        ADD_FAILURE() << "request line not read";
        return false;
    }
    return INT_HTP_ReadHeaders(pair.Conn(), names, values);
}

TEST(ServerHeaders, SplitsLinesAtTheFirstColon) {
    LoopbackPair pair;
    HTP_HeaderList names, values;
    ASSERT_TRUE(
        ReadHeaderBlock(pair, "Host:127.0.0.1\r\nX-Thing :  a:b c  \nContent-Type: text/plain\r\n\r\n", names, values));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Host");
    EXPECT_EQ(values[0], "127.0.0.1");
    EXPECT_EQ(names[1], "X-Thing");
    EXPECT_EQ(values[1], "a:b c");
    EXPECT_EQ(names[2], "Content-Type");
    EXPECT_EQ(INT_HTP_GetHeaderValue(names, values, "content-TYPE"), "text/plain");
    EXPECT_EQ(INT_HTP_GetHeaderValue(names, values, "Missing"), "");
}

TEST(ServerHeaders, AcceptsLineFeedOnlyBlocks) {
    LoopbackPair pair;
    HTP_HeaderList names, values;
    ASSERT_TRUE(ReadHeaderBlock(pair, "Host: localhost\nA: 1\n\n", names, values));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(values[1], "1");
}

TEST(ServerHeaders, RefusesMalformedLines) {
    const char* blocks[] = {
        "Host localhost\r\n\r\n",  // no colon
        ":localhost\r\n\r\n",      // colon first
        "   : localhost\r\n\r\n",  // name of spaces only
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        LoopbackPair pair;
        HTP_HeaderList names, values;
        EXPECT_FALSE(ReadHeaderBlock(pair, block, names, values));
    }
}

TEST(ServerHeaders, HundredLinesAtMost) {
    for (int count : {100, 101}) {
        SCOPED_TRACE(count);
        std::string block;
        for (int i = 0; i < count; ++i)
            block += "H" + std::to_string(i) + ": v\r\n";
        LoopbackPair pair;
        HTP_HeaderList names, values;
        EXPECT_EQ(ReadHeaderBlock(pair, block + "\r\n", names, values), count == 100);
    }
}

TEST(ServerHeaders, BlankLineRightAfterRequestLineIsNotABlock) {
    // The request line's own line end is consumed with it, so a lone "\r\n" never forms the blank-line terminator:
    // the reader keeps receiving until its attempt or time cap. The peer's close makes each receive return at once.
    LoopbackPair pair;
    pair.ClientSend("GET / HTTP/1.1\r\n\r\n");
    pair.ClientShutdownSend();
    std::string m, t, v;
    HTP_HeaderList names, values;
    ASSERT_TRUE(INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 2));
    const auto start = Clock::now();
    EXPECT_FALSE(INT_HTP_ReadHeaders(pair.Conn(), names, values));
    EXPECT_LT(SecondsSince(start), 5.5);
}

TEST(ServerHeaders, RefusesAnEndlessHeaderBlock) {
    LoopbackPair pair;
    pair.ClientSend("GET / HTTP/1.1\r\n");
    std::string m, t, v;
    ASSERT_TRUE(INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 2));
    // More than 64 KiB without a blank line; sent from another thread because the reader stops taking bytes.
    std::thread writer([&pair] {
        const std::string junk = "X-Long: " + std::string(70000, 'a');
        send(pair.client, junk.data(), static_cast<int>(junk.size()), 0);
    });
    HTP_HeaderList names, values;
    const auto start = Clock::now();
    EXPECT_FALSE(INT_HTP_ReadHeaders(pair.Conn(), names, values));
    EXPECT_LT(SecondsSince(start), 5.5);
    writer.join();
}

// Reads line, headers and body of one request sent whole by the client.
struct BodyOutcome {
    bool ok = false;
    int32_t status = 0;
    std::string body;
};

BodyOutcome ReadRequestBody(const LoopbackPair& pair, const std::string& request, bool closeAfter = false) {
    pair.ClientSend(request);
    if (closeAfter)
        pair.ClientShutdownSend();
    BodyOutcome out;
    std::string m, t, v;
    HTP_HeaderList names, values;
    if (!INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 2) || !INT_HTP_ReadHeaders(pair.Conn(), names, values)) {
        ADD_FAILURE() << "head not read";
        return out;
    }
    out.ok = INT_HTP_ReadBody(pair.Conn(), names, values, out.body);
    out.status = INT_HTP_GetBodyReadStatus();
    return out;
}

TEST(ServerBody, ContentLengthBodyAcrossSeveralReceives) {
    LoopbackPair pair;
    std::thread late([&pair] {
        Sleep(150);
        pair.ClientSend("world");
    });
    BodyOutcome r = ReadRequestBody(pair, "POST /mcp HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello ");
    late.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "hello world");
}

TEST(ServerBody, FramingDecidesStatus) {
    struct Case {
        std::string headers;
        std::string after;  // bytes sent after the blank line
        bool ok;
        int32_t status;
        const char* body;
    };
    const Case cases[] = {
        {"", "", true, 400, ""},    // no framing, nothing follows
        {"", "x", false, 400, ""},  // no framing but bytes follow
        {"Content-Length: 0\r\n", "x", false, 400, ""},
        {"Content-Length: 3\r\n", "abcd", false, 400, ""},     // more than declared arrived with the head
        {"Content-Length: 003\r\n", "abc", true, 400, "abc"},  // leading zeros
        {"Content-Length: 25000001\r\n", "", false, 413, ""},
        {"Content-Length: +5\r\n", "", false, 400, ""},
        {"Content-Length: 1e3\r\n", "", false, 400, ""},
        {"Content-Length: 2.5\r\n", "", false, 400, ""},
        {"Content-Length: 1\r\nContent-Length: 1\r\n", "a", false, 400, ""},
        {"Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", "a", false, 400, ""},
        {"Transfer-Encoding: gzip, chunked\r\n", "", false, 400, ""},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "", false, 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers + "|" + c.after);
        LoopbackPair pair;
        BodyOutcome r =
            ReadRequestBody(pair, "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + c.headers + "\r\n" + c.after);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(ServerBody, LargestContentLengthIsAcceptedAsFraming) {
    // 25,000,000 passes the framing check; the read then fails only because the peer closes mid-body (400), and it
    // fails as soon as the close arrives.
    LoopbackPair pair;
    const auto start = Clock::now();
    BodyOutcome r = ReadRequestBody(pair, "POST / HTTP/1.1\r\nContent-Length: 25000000\r\n\r\nab", true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 400);
    EXPECT_LT(SecondsSince(start), 1.0);
}

TEST(ServerBody, ChunkedBodies) {
    struct Case {
        std::string chunks;
        bool ok;
        int32_t status;
        const char* body;
    };
    const std::string big(1024, '0');
    const Case cases[] = {
        {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, 400, "hello world"},
        {"1a\nabcdefghijklmnopqrstuvwxyz\n1A;name=val ue\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0\r\n\r\n", true, 400,
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"3\r\nabc\r\n0\r\nX-Trailer: 1\r\nY: 2\r\n\r\nleftover", true, 400, "abc"},  // trailers skipped
        {"3;\r\nabc\r\n0\r\n\r\n", false, 400, ""},                                   // empty extension
        {"3;a\tb\r\nabc\r\n0\r\n\r\n", false, 400, ""},
        {"3;a\xC3\xA4\r\nabc\r\n0\r\n\r\n", false, 400, ""},
        {"000000003\r\nabc\r\n0\r\n\r\n", false, 400, ""},  // nine digits
        {big + "3\r\nabc\r\n0\r\n\r\n", false, 400, ""},    // size line of 1025 bytes
        {" 3\r\nabc\r\n0\r\n\r\n", false, 400, ""},
        {"3\r\nabcX\r\n0\r\n\r\n", false, 400, ""},  // data not followed by its line end
        {"2000000\r\n", false, 413, ""},             // one chunk past the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks);
        LoopbackPair pair;
        BodyOutcome r = ReadRequestBody(pair, "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n" + c.chunks, true);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(ServerBody, ChunkedTotalPastTheCapFailsBeforeTheChunkArrives) {
    LoopbackPair pair;
    const int64_t first = 0x1000000;  // 16,777,216
    std::thread writer([&pair, first] {
        pair.ClientSend("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000000\r\n");
        pair.ClientSend(std::string(static_cast<size_t>(first), 'z'));
        pair.ClientSend("\r\n900000\r\n");  // 9,437,184 more would pass 25,000,000
    });
    std::string m, t, v, body;
    HTP_HeaderList names, values;
    ASSERT_TRUE(INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 5));
    ASSERT_TRUE(INT_HTP_ReadHeaders(pair.Conn(), names, values));
    EXPECT_FALSE(INT_HTP_ReadBody(pair.Conn(), names, values, body));
    EXPECT_EQ(INT_HTP_GetBodyReadStatus(), 413);
    writer.join();
}

TEST(ServerBody, AnswersExpectContinueBeforeReadingTheBody) {
    LoopbackPair pair;
    std::string interim;
    std::thread client([&pair, &interim] {
        pair.ClientSend("POST /mcp HTTP/1.1\r\nHost: localhost\r\nexpect:  100-CONTINUE \r\nContent-Length: 4\r\n\r\n");
        interim = pair.ClientRead(25);
        pair.ClientSend("ping");
    });
    std::string m, t, v, body;
    HTP_HeaderList names, values;
    ASSERT_TRUE(INT_HTP_ReadRequestLine(pair.Conn(), m, t, v, 5));
    ASSERT_TRUE(INT_HTP_ReadHeaders(pair.Conn(), names, values));
    EXPECT_TRUE(INT_HTP_ReadBody(pair.Conn(), names, values, body));
    client.join();
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(body, "ping");
}

}  // namespace
