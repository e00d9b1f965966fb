/*
 * Starts a Python script as a separate process and talks to it over one loopback TCP connection.
 * Start listens on a free port, passes its number on the command line and accepts the connection
 * that the prologue opens. ReadLine and ReadPort then take announced lines from that connection.
 * The same socket controls the peer's life: closing it in Stop or the destructor makes the peer's
 * watcher thread end the process.
 */
#include "support/peer_process.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>

namespace testenv {

namespace {

// The watcher blocks in recv until the test's end closes. It uses os._exit because that ends the
// whole process even while the script's main thread is busy serving.
constexpr char kPrologue[] =
    "import os,socket,sys,threading\n"
    "_control=socket.create_connection(('127.0.0.1',int(sys.argv[1])))\n"
    "def announce(value):\n"
    "    _control.sendall((str(value)+'\\n').encode())\n"
    "def _watch():\n"
    "    try:\n"
    "        while _control.recv(64): pass\n"
    "    except OSError: pass\n"
    "    os._exit(0)\n"
    "threading.Thread(target=_watch,daemon=True).start()\n";

struct WinsockUser {
    WinsockUser() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    ~WinsockUser() { WSACleanup(); }
};

// Makes the script a single argument for -c by escaping its double quotes: print("a") becomes
// "print(\"a\")".
std::wstring QuoteForCommandLine(const std::string& text) {
    std::wstring out = L"\"";
    for (unsigned char c : text) {
        if (c == '"')
            out += L'\\';
        out += static_cast<wchar_t>(c);
    }
    return out + L"\"";
}

bool WaitReadable(SOCKET s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits the time into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument. A time-out gives 0 and an error gives SOCKET_ERROR, so
    // both return false. A listener counts as readable when a connection is waiting.
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

}  // namespace

PythonPeer::~PythonPeer() {
    Stop();
}

bool PythonPeer::Start(const std::string& script, int timeoutMs) {
    // Being static, Winsock is started by the first peer and kept until the program ends, not per
    // peer.
    static WinsockUser winsock;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(listener);
        return false;
    }

    std::wstring commandLine = L"Z:\\usr\\bin\\python3.11 -u -c " + QuoteForCommandLine(kPrologue + script) + L" " +
                               std::to_wstring(ntohs(addr.sin_port));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    // Python is a Unix program: the platform starts it without a process or a thread handle and leaves hThread (and
    // the ids) as its own stack held them, often a handle value this process has since reused. Neither is closed.
    if (started) {
        if (WaitReadable(listener, timeoutMs))
            control_ = accept(listener, nullptr, nullptr);
    }
    // An accepted connection does not depend on the listener. Closing the listener on both paths
    // means a peer that calls too late is refused and ends.
    closesocket(listener);
    return control_ != INVALID_SOCKET;
}

std::string PythonPeer::ReadLine(int timeoutMs) {
    // One deadline covers the whole line, so a peer that sends it in small pieces cannot extend
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            // Text after the line break stays for the next call: if "80\n90\n" arrives at once,
            // the first call returns "80" and the next "90".
            pending_.erase(0, eol + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (control_ == INVALID_SOCKET || left.count() <= 0 || !WaitReadable(control_, static_cast<int>(left.count())))
            return "";
        char buf[256];
        int got = recv(control_, buf, sizeof(buf), 0);
        if (got <= 0)
            return "";
        pending_.append(buf, got);
    }
}

int PythonPeer::ReadPort(int timeoutMs) {
    std::string line = ReadLine(timeoutMs);
    int port = 0;
    for (char c : line) {
        // The range is tested before the next digit is added, so port never exceeds 655359 and
        // cannot overflow. "70000" passes the loop and is turned down by the final test; an empty
        // line gives 0.
        if (c < '0' || c > '9' || port > 65535)
            return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

void PythonPeer::Stop() {
    if (control_ != INVALID_SOCKET) {
        closesocket(control_);
        // The reset lets the destructor run after an explicit Stop without closing the socket
        // twice.
        control_ = INVALID_SOCKET;
    }
}

}  // namespace testenv
