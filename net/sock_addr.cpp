// Address utilities and diagnostics of the socket library. State: only the pause-box seam (an atomic pointer).
#include "net/sock_addr.h"

#include <atomic>
#include <string>

#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"

namespace {

using nwlog::Num;

constexpr DWORD kNwFullPathChars = 260;
constexpr size_t kNwMaxPathInputChars = 32767;
constexpr DWORD kNwStillActive = 259;

void INT_RealPauseBox(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), L"Debug", MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::atomic<NW_PauseBoxFn> g_pauseBox{&INT_RealPauseBox};

bool INT_AddressText(const sockaddr* address, size_t length, std::string& text) {
    char buffer[kNwAddressTextChars] = {};
    DWORD size = kNwAddressTextChars;
    if (WSAAddressToStringA(const_cast<sockaddr*>(address), static_cast<DWORD>(length), nullptr, buffer, &size) != 0) {
        return false;
    }
    text = buffer;
    return !text.empty();
}

}  // namespace

int32_t NW_ResolveHostToIp(const std::string& host, std::string& address, int32_t unused) {
    (void)unused;
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    address.clear();
    if (host.empty()) {
        return 0;
    }
    ADDRINFOA hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOA* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) {
        return 0;
    }
    int32_t found = 0;
    for (const ADDRINFOA* a = list; a != nullptr && found == 0; a = a->ai_next) {
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            INT_AddressText(a->ai_addr, a->ai_addrlen, address)) {
            found = 1;
        }
    }
    freeaddrinfo(list);
    if (found == 0) {
        address.clear();
    }
    return found;
}

int32_t NW_ReverseLookup(const std::string& address, std::string& host, int32_t unused) {
    (void)unused;
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    host.clear();
    if (address.empty()) {
        return 0;
    }
    ADDRINFOA hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    ADDRINFOA* list = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
        return 0;
    }
    char name[256] = {};
    const int rc =
        getnameinfo(list->ai_addr, static_cast<socklen_t>(list->ai_addrlen), name, sizeof(name), nullptr, 0, 0);
    freeaddrinfo(list);
    if (rc != 0) {
        return 0;
    }
    host = name;
    return host.empty() ? 0 : 1;
}

int32_t NW_SockAddrToString(const sockaddr_storage& record, int32_t length, std::string& text) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    text.clear();
    if (record.ss_family != AF_INET && record.ss_family != AF_INET6) {
        return 0;
    }
    if (length <= 0 || length > kNwAddressRecordBytes) {
        return 0;
    }
    return INT_AddressText(reinterpret_cast<const sockaddr*>(&record), static_cast<size_t>(length), text) ? 1 : 0;
}

int32_t NW_ParseSockAddr(const std::string& text, sockaddr_storage& record, int32_t& length, int32_t unused) {
    (void)unused;
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    record = sockaddr_storage{};
    length = 0;
    if (text.empty()) {
        return 0;
    }
    std::string host = text;
    std::string port;
    const size_t open = text.find('[');
    const size_t close = text.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        host = text.substr(open + 1, close - open - 1);
        const size_t colon = text.find(':', close);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
        }
    } else {
        const size_t colon = text.find_last_of(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
    }
    ADDRINFOA hints{};
    hints.ai_flags = AI_NUMERICHOST | (port.empty() ? 0 : AI_NUMERICSERV);
    hints.ai_family = AF_UNSPEC;
    ADDRINFOA* list = nullptr;
    if (getaddrinfo(host.c_str(), port.empty() ? nullptr : port.c_str(), &hints, &list) != 0 || list == nullptr) {
        return 0;
    }
    const size_t copy = std::min<size_t>(list->ai_addrlen, sizeof(record));
    memcpy(&record, list->ai_addr, copy);
    length = static_cast<int32_t>(copy);
    freeaddrinfo(list);
    return 1;
}

void NW_LogSocketEvent(SOCKET s, int32_t event, int32_t error) {
    std::string name;
    switch (event) {
        case FD_READ:
            name = "Read event";
            break;
        case FD_WRITE:
            name = "Write event";
            break;
        case FD_ACCEPT:
            name = "Accept event";
            break;
        case FD_CONNECT:
            name = "Connect event";
            break;
        case FD_CLOSE:
            name = "Close event";
            break;
        default:
            name = "Unknown event " + nwlog::Plain(event);
            break;
    }
    std::string line = "NW_LogSocketEvent: s=" + nwlog::Plain(static_cast<int64_t>(s)) + " " + name;
    if (error > 0) {
        line += " WSA=" + nwlog::Plain(error);
    }
    if (error != 0) {
        nwlog::Error(line);
    } else {
        nwlog::Info(line);
    }
}

std::wstring UTL_PathFull(const std::wstring& path) {
    if (plain::Trim(path).empty()) {
        if (nwlog::Above(0)) {
            nwlog::Error("UTL_PathFull: Empty or invalid input path");
        }
        return std::wstring();
    }
    const std::wstring input = path.substr(0, kNwMaxPathInputChars);
    std::wstring buffer(kNwFullPathChars, L'\0');
    DWORD n = GetFullPathNameW(input.c_str(), kNwFullPathChars, buffer.data(), nullptr);
    if (n == 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("UTL_PathFull: GetFullPathNameW failed, Error " + Num(GetLastError()));
        }
        return std::wstring();
    }
    if (n > kNwFullPathChars) {
        const DWORD needed = n;
        buffer.assign(needed, L'\0');
        n = GetFullPathNameW(input.c_str(), needed, buffer.data(), nullptr);
        if (n == 0 || n > needed) {
            if (nwlog::Above(0)) {
                nwlog::Error("UTL_PathFull: GetFullPathNameW failed for long path, Error " + Num(GetLastError()));
            }
            return std::wstring();
        }
    }
    buffer.resize(n);
    if (nwlog::Above(1)) {
        nwlog::Debug("UTL_PathFull: Successfully resolved \"" + HTP_WideToUtf8(path) + "\" to \"" +
                     HTP_WideToUtf8(buffer) + "\"");
    }
    return buffer;
}

int32_t INT_NW_CheckSendArgs(SOCKET s,
                             const std::string& text,
                             int64_t unused,
                             int32_t timeoutSec,
                             double& deadline,
                             std::string& work) {
    (void)unused;
    (void)work;
    const bool textOk = text.empty() || text.find_first_not_of(' ') != std::string::npos;
    if (s == 0 || !textOk || timeoutSec < 0) {
        return 0;
    }
    const int32_t seconds = timeoutSec == 0 ? kNwDefaultTimeoutSec : timeoutSec;
    SYSTEMTIME now;
    GetLocalTime(&now);
    deadline = seconds + now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
    return 1;
}

int32_t NW_WaitForThread(HANDLE thread, int32_t timeoutSec, int32_t& exitCode) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    exitCode = -1;
    if (thread == nullptr) {
        return 0;
    }
    const DWORD waitMs = timeoutSec > 0 ? static_cast<DWORD>(timeoutSec) * 1000 : 0;
    if (WaitForSingleObject(thread, waitMs) != WAIT_OBJECT_0) {
        return 0;  // still running: the handle stays open
    }
    DWORD code = 0;
    const bool read = GetExitCodeThread(thread, &code) != 0;
    CloseHandle(thread);
    if (!read) {
        return 0;
    }
    exitCode = static_cast<int32_t>(code);
    return code != kNwStillActive ? 1 : 0;
}

void NW_DebugPause(const std::string& text) {
    const NW_PauseBoxFn box = g_pauseBox.load();
    box(plain::AnsiToWide(text));
    box(L"Press any key to continue...");
}

void INT_NW_SetPauseBox(NW_PauseBoxFn fn) {
    g_pauseBox.store(fn != nullptr ? fn : &INT_RealPauseBox);
}
