// Test helpers for the server-side HTTP tests: a connected TCP pair on 127.0.0.1 (port chosen by the system), raw
// socket I/O with deadlines, and a capture of the server log's written lines.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/log.h"

namespace nettest {

using Clock = std::chrono::steady_clock;

// One accepted connection: `server` is what the server's connection thread holds (non-blocking, as sockets
// accepted from the server's WSAAsyncSelect listener are), `client` is the peer's end (blocking).
struct LoopbackPair {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

    LoopbackPair() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(listener, 1);
        int len = sizeof(addr);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        server = accept(listener, nullptr, nullptr);
        closesocket(listener);
        u_long nonBlocking = 1;
        ioctlsocket(server, FIONBIO, &nonBlocking);
    }
    ~LoopbackPair() {
        if (client != INVALID_SOCKET)
            closesocket(client);
        if (server != INVALID_SOCKET)
            closesocket(server);
        WSACleanup();
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    bool IsOpen() const { return client != INVALID_SOCKET && server != INVALID_SOCKET; }
    uintptr_t Conn() const { return static_cast<uintptr_t>(server); }

    void ClientSend(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            ASSERT_GT(n, 0) << "client send failed, WSA " << WSAGetLastError();
            sent += static_cast<size_t>(n);
        }
    }

    // Ends the client's sending side; the server then sees an orderly close.
    void ClientShutdownSend() const { shutdown(client, SD_SEND); }

    // Reads on the client until `count` bytes arrived, the peer closed, or the deadline passed.
    std::string ClientRead(size_t count, int waitMs = 3000) const {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (got.size() < count && Clock::now() < deadline) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            timeval tv{0, 20000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            char buf[65536];
            int n = recv(client, buf, static_cast<int>(std::min(sizeof(buf), count - got.size())), 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    // The bytes the server sent are exactly `expected`: they arrive within the deadline and nothing follows them
    // within a short grace period.
    void ExpectWire(const std::string& expected) const {
        EXPECT_EQ(ClientRead(expected.size()), expected);
        EXPECT_EQ(ClientRead(1, 50), "") << "bytes after the expected ones";
    }

    // Reads on the client until the server side closes (or the deadline passes).
    std::string ClientReadAll(int waitMs = 3000) const { return ClientRead(static_cast<size_t>(-1) / 2, waitMs); }
};

// Collects the lines the server log writes while it exists. Debug lines are included when `withDebug` is set.
class LogCapture {
  public:
    explicit LogCapture(bool withDebug = false) {
        MCP_Log_Init();
        if (withDebug)
            MCP_LogLevel.store(kLogDebug);
        Text().clear();
        MCP_Log_SetWindowSink(&LogCapture::Append);
    }
    ~LogCapture() {
        MCP_Log_SetWindowSink(nullptr);
        MCP_LogLevel.store(2);
    }
    // Everything written so far, as UTF-8.
    std::string Lines() {
        MCP_Log_FlushToWindow();
        std::lock_guard<std::mutex> lock(Lock());
        std::string out;
        for (wchar_t c : Text())
            out += static_cast<char>(c < 128 ? c : '?');
        return out;
    }
    bool Has(const std::string& part) { return Lines().find(part) != std::string::npos; }

  private:
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::wstring& Text() {
        static std::wstring t;
        return t;
    }
    static void Append(const std::wstring& text) {
        std::lock_guard<std::mutex> lock(Lock());
        Text() += text;
    }
};

}  // namespace nettest
