// Test helpers for the socket library: a connection made with the library itself (NW_Listen on a free loopback
// port, NW_Connect, NW_Accept), and raw reads and writes on the remote end with deadlines.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "net/sock_core.h"

namespace nettest {

// A port that was free a moment ago (bound to port 0 and released).
inline int FreePort() {
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(probe);
    return ntohs(addr.sin_port);
}

// `local` is the accepted socket (the library's side), `remote` the connecting one; both are non-blocking library
// sockets. The remote end is driven with the raw helpers below.
struct NwPair {
    SOCKET listener = INVALID_SOCKET;
    SOCKET local = INVALID_SOCKET;
    SOCKET remote = INVALID_SOCKET;
    int port = 0;

    NwPair() {
        NW_Initialize();
        port = FreePort();
        listener = NW_Listen("127.0.0.1", port, 4);
        remote = NW_Connect("127.0.0.1", port, 5);
        std::string address;
        int32_t peerPort = 0;
        local = NW_Accept(listener, address, peerPort, 5);
    }
    ~NwPair() {
        NW_CloseSocket(local);
        NW_CloseSocket(remote);
        NW_CloseSocket(listener);
        NW_Cleanup(0);
    }
    NwPair(const NwPair&) = delete;
    NwPair& operator=(const NwPair&) = delete;
    bool ok() const { return local != INVALID_SOCKET && remote != INVALID_SOCKET; }

    void RemoteSend(const std::string& bytes) const {
        size_t sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            int n = send(remote, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else {
                Sleep(1);
            }
        }
        ASSERT_EQ(sent, bytes.size());
    }

    // Reads on the remote end until count bytes arrived, the local end closed, or waitMs passed.
    std::string RemoteRead(size_t count, int waitMs = 3000) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(remote, &set);
            timeval tv{0, 20000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0) {
                continue;
            }
            char buf[65536];
            int n = recv(remote, buf, static_cast<int>(std::min(sizeof(buf), count - got.size())), 0);
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    std::string RemoteReadAll(int waitMs = 3000) const { return RemoteRead(static_cast<size_t>(-1) / 2, waitMs); }
    void RemoteClose() { shutdown(remote, SD_SEND); }
};

}  // namespace nettest
