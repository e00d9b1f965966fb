// Helpers shared by the server tests: one-time JSON set-up (with the hooks start-up gives the layers below), JSON
// field access on answer texts, and a connected TCP pair on 127.0.0.1 for driving a connection handler.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"
#include "net/http_state.h"
#include "server/lifecycle.h"

namespace servertest {

using Clock = std::chrono::steady_clock;

inline void EnsureJson() {
    static const bool once = [] {
        W_JSON_Init();
        HTP_InstallJsonHooks();
        MCP_InstallNetHooks();
        return true;
    }();
    (void)once;
}

// Compact text of the value at `path` in a JSON text (UTF-8); "" when the text is not JSON or the path is missing.
inline std::string ValueText(const std::string& json, const std::wstring& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc == 0)
        return std::string();
    std::string out;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node != 0)
        out = W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0));
    W_JSON_FreeHandle(doc);
    return out;
}

// A connected pair: `server` as a connection thread holds it (non-blocking, like sockets accepted from the
// WSAAsyncSelect listener), `client` the peer's blocking end.
struct TcpPair {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

    TcpPair() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    ~TcpPair() {
        if (client != INVALID_SOCKET)
            closesocket(client);
        if (server != INVALID_SOCKET)
            closesocket(server);
        WSACleanup();
    }
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;

    uintptr_t Conn() const { return static_cast<uintptr_t>(server); }
    // The handler closes its connection itself.
    void ServerClosedByHandler() { server = INVALID_SOCKET; }

    void Send(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            ASSERT_GT(n, 0) << "client send failed, WSA " << WSAGetLastError();
            sent += static_cast<size_t>(n);
        }
    }

    // Reads until the peer closes or the deadline passes.
    std::string ReadAll(int waitMs = 5000) const { return ReadUntil(std::string(), waitMs); }

    // Reads until `marker` has arrived (empty: until close), the peer closes, or the deadline passes.
    std::string ReadUntil(const std::string& marker, int waitMs = 5000) const {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (Clock::now() < deadline) {
            if (!marker.empty() && got.find(marker) != std::string::npos)
                break;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            timeval tv{0, 20000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            char buf[8192];
            const int n = recv(client, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

inline std::string HeadOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? response : response.substr(0, end + 2);
}

inline std::string BodyOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

inline std::string Post(const std::string& target, const std::string& body, const std::string& extraHeaders = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:5555\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace servertest
