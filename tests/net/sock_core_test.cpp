// The socket library's buffers, start-up, connections, send and receive, and line output, over real loopback
// connections made with the library itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/sock_buffers.h"
#include "net/sock_core.h"
#include "net/sock_io.h"
#include "net/sock_lines.h"
#include "tests/net/loopback.h"
#include "tests/net/sock_pair.h"

namespace {

using nettest::LogCapture;
using nettest::NwPair;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SocketBuffers : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(NW_Initialize(), 1); }
    void TearDown() override {
        NW_DestroySocketBuffer(kSock);
        NW_Cleanup(0);
    }
    static constexpr SOCKET kSock = 4242;  // only a table key here; no real socket is touched
};

TEST_F(SocketBuffers, ReadsTakeFromTheFrontAndKeepAnEntry) {
    EXPECT_EQ(NW_AppendToSocketBufferA(kSock, ""), 1);  // nothing to add: no entry is made
    EXPECT_EQ(NW_GetSocketBufferA(kSock), "");
    EXPECT_EQ(NW_AppendToSocketBufferA(kSock, "hello "), 1);
    EXPECT_EQ(NW_AppendToSocketBufferA(kSock, "world"), 1);
    EXPECT_EQ(NW_ReadFromSocketBufferA(kSock, 6), "hello ");
    EXPECT_EQ(NW_ReadFromSocketBufferA(kSock, 100), "world");  // more than held: all of it
    EXPECT_EQ(NW_GetSocketBufferA(kSock), "");
    NW_ClearSocketBuffer(kSock);
    EXPECT_EQ(NW_ReadFromSocketBufferA(kSock, 0), "");  // count 0 is refused
}

TEST_F(SocketBuffers, KindsConvertAsWholeBuffers) {
    ASSERT_EQ(NW_SetSocketBufferW(kSock, L"\u00E4bc"), 1);
    EXPECT_EQ(NW_GetSocketBufferA(kSock), "");  // a wide entry is not looked at
    // Reading bytes converts the whole wide buffer to UTF-8; a count inside a sequence splits it.
    EXPECT_EQ(NW_ReadFromSocketBufferA(kSock, 1), "\xC3");
    EXPECT_EQ(NW_GetSocketBufferA(kSock),
              "\xA4"
              "bc");
    EXPECT_EQ(NW_GetSocketBufferW(kSock), L"");  // the wide entry is gone
    ASSERT_EQ(NW_SetSocketBufferW(kSock, L"x\u00E4"), 1);
    EXPECT_EQ(NW_AppendToSocketBufferA(kSock, "!"), 1);  // appending bytes turns the buffer into bytes
    EXPECT_EQ(NW_GetSocketBufferA(kSock), "x\xC3\xA4!");
    EXPECT_EQ(NW_ReadFromSocketBufferW(kSock, 2), L"x\u00E4");
    EXPECT_EQ(NW_GetSocketBufferW(kSock), L"!");
    EXPECT_EQ(NW_SetSocketBufferA(kSock, ""), 1);  // an empty byte entry replaces the wide one
    EXPECT_EQ(NW_GetSocketBufferW(kSock), L"");
    for (SOCKET bad : {SOCKET(0), INVALID_SOCKET}) {
        EXPECT_EQ(NW_SetSocketBufferA(bad, "x"), 0);
        EXPECT_EQ(NW_AppendToSocketBufferA(bad, "x"), 0);
        EXPECT_EQ(NW_CreateSocketBuffer(bad), 0);
        EXPECT_EQ(NW_ReadFromSocketBufferA(bad, 1), "");
    }
}

TEST(SocketCore, AddressErrorTextsAndRefusedArguments) {
    EXPECT_EQ(NW_GetAddrInfoErrorText(11001), "Host not found");
    EXPECT_EQ(NW_GetAddrInfoErrorText(10060), "getaddrinfo error 10060");
    for (int32_t port : {0, -1, 65536}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(NW_Listen("127.0.0.1", port, 1), INVALID_SOCKET);
    }
    LogCapture log;
    EXPECT_EQ(NW_Connect("   ", 80, 1), INVALID_SOCKET);
    EXPECT_TRUE(log.Has("NW_Connect: Invalid host or port number for host \"   \", port  80")) << log.Lines();
    std::string address;
    int32_t port = 0;
    EXPECT_EQ(NW_Accept(0, address, port, 1), INVALID_SOCKET);
    EXPECT_TRUE(log.Has("NW_Accept: Invalid listening socket handle"));
}

TEST(SocketCore, ConnectRefusedAndAcceptTimeOut) {
    const int port = nettest::FreePort();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NW_Connect("127.0.0.1", port, 2), INVALID_SOCKET);
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(NW_GetLastError(), WSAECONNREFUSED);
    SOCKET listener = NW_Listen("", nettest::FreePort(), 2);  // wildcard addresses ("ANY")
    ASSERT_NE(listener, INVALID_SOCKET);
    LogCapture log;
    std::string address;
    int32_t peerPort = 0;
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_EQ(NW_Accept(listener, address, peerPort, 1), INVALID_SOCKET);
    EXPECT_GE(SecondsSince(waited), 0.9);
    EXPECT_FALSE(log.Has("NW_Accept")) << log.Lines();  // no client is no error
    NW_CloseSocket(listener);
}

TEST(SocketCore, AcceptedPeerAndShutdown) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    std::string address;
    int32_t port = 0;
    ASSERT_EQ(NW_GetClientInfo(pair.local, address, port), 1);
    sockaddr_in remoteName{};
    ASSERT_EQ(NW_GetSockName(pair.remote, remoteName), 0);
    EXPECT_EQ(port, ntohs(remoteName.sin_port));  // host order
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(port));
    SOCKET unconnected = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_EQ(NW_ShutdownSocket(unconnected, 2), -1);
    EXPECT_EQ(NW_GetLastError(), WSAENOTCONN);
    closesocket(unconnected);
}

TEST(SocketCore, FullCleanupThenStartOnDemand) {
    ASSERT_EQ(NW_Initialize(), 1);
    NW_Cleanup(1);
    EXPECT_EQ(NW_CheckInit(0), 0);
    NwPair pair;  // connecting starts the library again on demand
    EXPECT_TRUE(pair.ok());
    EXPECT_EQ(NW_CheckInit(0), 1);
}

TEST(SocketIo, BufferedBytesComeFirst) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    pair.RemoteSend("network");
    Sleep(50);
    NW_SetSocketBufferA(pair.local, "buffered");
    std::string area(100, '\0');
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 100, 0, 0), 8);
    EXPECT_EQ(area.substr(0, 8), "buffered");
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 100, 0, 0), 7);
    EXPECT_EQ(area.substr(0, 7), "network");
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 100, 0, 0), -2);         // nothing yet
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 1073741824, 0, 0), -2);  // the largest size passes the checks
    LogCapture log;
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 1073741825, 0, 0), -1);
    EXPECT_TRUE(log.Has("exceeds safe limit (1073741824)")) << log.Lines();
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 0, 0, 0), -1);
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 10, -1, 0), -1);
    pair.RemoteClose();
    Sleep(50);
    EXPECT_EQ(NW_RecvAsync(pair.local, area.data(), 100, 0, 0), 0);  // the peer closed
}

TEST(SocketIo, ExactReceive) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    std::string buffer(4, '.');
    EXPECT_EQ(NW_RecvExact(pair.local, 5, buffer, 1), 0);  // buffer shorter than the count
    buffer.assign(5, '.');
    std::thread late([&pair] {
        pair.RemoteSend("ab");
        Sleep(100);
        pair.RemoteSend("cdeXY");
    });
    EXPECT_EQ(NW_RecvExact(pair.local, 5, buffer, 3), 1);
    late.join();
    EXPECT_EQ(buffer, "abcde");
    // The rest stays for the next reader; a peer that closes early leaves the buffer unchanged.
    pair.RemoteClose();
    buffer.assign(5, '.');
    EXPECT_EQ(NW_RecvExact(pair.local, 5, buffer, 2), 0);
    EXPECT_EQ(buffer, ".....");
}

TEST(SocketIo, LineInput) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    pair.RemoteSend("first\r\nsecond\r\n\r\nsplit");
    std::string line;
    ASSERT_EQ(NW_LineInput(pair.local, line, 2), 1);
    EXPECT_EQ(line, "first");
    ASSERT_EQ(NW_LineInput(pair.local, line, 2), 1);  // from the buffer, without the network
    EXPECT_EQ(line, "second");
    ASSERT_EQ(NW_LineInput(pair.local, line, 2), 1);
    EXPECT_EQ(line, "");  // an empty line
    std::thread rest([&pair] {
        Sleep(100);
        pair.RemoteSend(" line\nstill\r");  // a bare LF ends nothing; the CR LF comes split
        Sleep(100);
        pair.RemoteSend("\n");
    });
    ASSERT_EQ(NW_LineInput(pair.local, line, 3), 1);
    rest.join();
    EXPECT_EQ(line, "split line\nstill");
    pair.RemoteSend("\xC3\xA4wide\r\n");
    std::wstring wide;
    ASSERT_EQ(NW_LineInputW(pair.local, wide, 2), 1);
    EXPECT_EQ(wide, L"\u00E4wide");
    LogCapture log;
    pair.RemoteClose();
    EXPECT_EQ(NW_LineInput(pair.local, line, 2), 0);
    EXPECT_TRUE(log.Has("NW_LineInput: No data received (disconnect?) - Bytes received:  0")) << log.Lines();
}

TEST(SocketIo, SendAndAcknowledge) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(NW_Send(pair.local, "", 1), 0);
    EXPECT_EQ(NW_Send(0, "x", 1), -1);
    EXPECT_EQ(NW_Send(pair.local, "x", -1), -1);
    const std::string big(300000, 'b');
    std::thread reader([&pair, &big] { EXPECT_EQ(pair.RemoteRead(big.size(), 5000).size(), big.size()); });
    EXPECT_EQ(NW_Send(pair.local, big, 5), static_cast<int64_t>(big.size()));
    reader.join();
    EXPECT_EQ(NW_SendW(pair.local, L"\u00E4", 1), 2);
    EXPECT_EQ(pair.RemoteRead(2), "\xC3\xA4");
    NW_SetSocketBufferA(pair.local, "abc");
    EXPECT_EQ(NW_AcknowledgeBytes(pair.local, 5, 0), 0);  // takes what is there, but not 5
    EXPECT_EQ(NW_GetSocketBufferA(pair.local), "");
    NW_SetSocketBufferW(pair.local, L"ab");
    EXPECT_EQ(NW_AcknowledgeBytes(pair.local, 3, 1), 0);  // an odd count never matches whole characters
    std::string work;
    EXPECT_EQ(NW_ValidatePrintInput(pair.local, std::string(65534, 'x'), 65536, work), 1);
    EXPECT_EQ(NW_ValidatePrintInput(pair.local, std::string(65535, 'x'), 65536, work), 0);
}

TEST(SocketLines, PrintAndEcho) {
    NwPair pair;
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(NW_Print(pair.local, "", 1), 0);
    EXPECT_EQ(NW_Print(0, "x", 1), -1);
    EXPECT_EQ(NW_Print(pair.local, std::string(65534, 'p'), 5), 65536);
    EXPECT_EQ(pair.RemoteRead(65536), std::string(65534, 'p') + "\r\n");
    LogCapture log;
    EXPECT_EQ(NW_Print(pair.local, std::string(65535, 'p'), 5), -1);
    EXPECT_TRUE(log.Has("NW_Print: Validation failed: NW_ValidatePrintInput: Text length  65535 exceeds max  65534"))
        << log.Lines();
    EXPECT_EQ(NW_PrintW(pair.local, L"gr\u00FC\u00DF", 1), 8);
    EXPECT_EQ(pair.RemoteRead(8), "gr\xC3\xBC\xC3\x9F\r\n");
    EXPECT_EQ(NW_PrintW(pair.local, L"", 1), -1);
    EXPECT_TRUE(log.Has("NW_PrintW: Empty data string"));

    pair.RemoteSend("echo me\r\n\r\n");
    EXPECT_EQ(NW_EchoLine(pair.local, 2), 1);
    EXPECT_EQ(pair.RemoteRead(9), "echo me\r\n");
    EXPECT_EQ(NW_EchoLine(pair.local, 2), 1);  // an empty line: nothing goes back
    EXPECT_EQ(pair.RemoteRead(1, 200), "");
    NwPair wide;
    ASSERT_TRUE(wide.ok());
    wide.RemoteSend("\xC3\xA4\r\n\r\n");
    EXPECT_EQ(NW_EchoLineW(wide.local, 2), 1);
    EXPECT_EQ(wide.RemoteRead(4), "\xC3\xA4\r\n");
    EXPECT_EQ(NW_EchoLineW(wide.local, 2), 0);  // the wide form refuses to send an empty line
    EXPECT_TRUE(log.Has("NW_EchoLineW: Failed to echo line to socket"));
    EXPECT_EQ(NW_EchoLine(pair.local, -1), 0);
    EXPECT_TRUE(log.Has("NW_EchoLine: Negative timeout: -1"));
}

}  // namespace
