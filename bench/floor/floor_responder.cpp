// The floor of the server benchmark: the least an HTTP responder built like the MCP server can cost under this
// platform. A blocking listener on 127.0.0.1 hands every accepted connection to a thread of its own (CreateThread,
// the server's stack size), which reads one request (headers and a Content-Length body), answers one fixed JSON-RPC
// result with "Connection: close" and closes. Nothing is parsed beyond what finding the end of the request needs.
//
//   bench_floor.exe PORT [BACKLOG]
//
// Runs until it is killed.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kConnectionStackBytes = 1048576;  // as the server's connection threads
constexpr int kDefaultBacklog = SOMAXCONN;
constexpr size_t kMaxRequestBytes = 1048576;  // a request larger than this is dropped unanswered
constexpr int kReceiveTimeoutMs = 10000;

constexpr char kAnswerBody[] = R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"ok"}]}})";

std::string INT_ToLower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The Content-Length of a header block (lines after the request line); 0 when it is absent or not a number.
size_t INT_ContentLength(const std::string& head) {
    const std::string lower = INT_ToLower(head);
    const size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    size_t i = at + 17;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
        ++i;
    size_t value = 0;
    for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i) {
        value = value * 10 + static_cast<size_t>(lower[i] - '0');
        if (value > kMaxRequestBytes)
            return kMaxRequestBytes + 1;
    }
    return value;
}

// Reads until the headers and the announced body are in; false when the peer closes early or the request is too big.
bool INT_ReadRequest(SOCKET s) {
    std::string data;
    char buf[8192];
    size_t headEnd = std::string::npos;
    size_t need = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const size_t length = INT_ContentLength(data.substr(0, headEnd + 2));
                if (length > kMaxRequestBytes)
                    return false;
                need = headEnd + 4 + length;
            }
        }
        if (headEnd != std::string::npos && data.size() >= need)
            return true;
        if (data.size() > kMaxRequestBytes)
            return false;
        const int got = recv(s, buf, sizeof(buf), 0);
        if (got <= 0)
            return false;
        data.append(buf, static_cast<size_t>(got));
    }
}

bool INT_SendAll(SOCKET s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n == SOCKET_ERROR)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

DWORD WINAPI INT_ConnectionThread(LPVOID param) {
    const SOCKET s = static_cast<SOCKET>(reinterpret_cast<uintptr_t>(param));
    const DWORD timeout = kReceiveTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    if (INT_ReadRequest(s)) {
        const std::string body = kAnswerBody;
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        INT_SendAll(s, answer);
    }
    shutdown(s, SD_SEND);
    closesocket(s);
    return 0;
}

// A decimal command-line number in [low, high]; -1 when it is missing or out of range.
long INT_Number(const char* text, long low, long high) {
    if (text == nullptr || *text == '\0')
        return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < low || v > high)
        return -1;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const long port = argc > 1 ? INT_Number(argv[1], 1, 65535) : -1;
    const long backlog = argc > 2 ? INT_Number(argv[2], 1, SOMAXCONN) : kDefaultBacklog;
    if (port < 0 || backlog < 0) {
        std::fprintf(stderr, "usage: bench_floor PORT [BACKLOG]\n");
        return 2;
    }
    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "bench_floor: WSAStartup failed\n");
        return 1;
    }
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == SOCKET_ERROR ||
        listen(listener, static_cast<int>(backlog)) == SOCKET_ERROR) {
        std::fprintf(stderr, "bench_floor: cannot listen on 127.0.0.1:%ld (error %d)\n", port, WSAGetLastError());
        return 1;
    }
    std::printf("bench_floor: listening on 127.0.0.1:%ld\n", port);
    std::fflush(stdout);
    for (;;) {
        const SOCKET conn = accept(listener, nullptr, nullptr);
        if (conn == INVALID_SOCKET)
            continue;
        const HANDLE thread = CreateThread(nullptr, kConnectionStackBytes, INT_ConnectionThread,
                                           reinterpret_cast<LPVOID>(static_cast<uintptr_t>(conn)), 0, nullptr);
        if (thread == nullptr) {
            closesocket(conn);
            continue;
        }
        CloseHandle(thread);
    }
}
