// Start-up, listen, accept and connect of the socket library.
// Locks: g_libraryLock guards the reference count and the started/resources flags (NW_Initialize and NW_Cleanup
// take it for their whole run, so they admit one caller at a time); g_closeLock admits one NW_CloseSocket at a
// time; g_progressLock guards the two transfer-progress counters. The last socket error is per thread.
#include "net/sock_core.h"

#include <atomic>
#include <mutex>
#include <string>

#include "core/thread_slot.h"
#include "net/sock_buffers.h"
#include "net/server_ops.h"
#include "net/sock_internal.h"

namespace {

std::mutex g_libraryLock;  // guards g_refCount, g_resources; g_started is also read without it
int32_t g_refCount = 0;
bool g_resources = false;
std::atomic<bool> g_started{false};

std::mutex g_closeLock;     // one NW_CloseSocket at a time
std::mutex g_progressLock;  // guards g_progressSent, g_progressTotal
int64_t g_progressSent = 0;
int64_t g_progressTotal = 0;

ThreadSlot<int32_t> g_lastSocketErrors;

using nwlog::Num;

// Seconds -> timeval for select; negative counts as 0.
timeval INT_Seconds(int32_t seconds) {
    timeval tv;
    tv.tv_sec = seconds > 0 ? seconds : 0;
    tv.tv_usec = 0;
    return tv;
}

std::string INT_Family(int family) {
    return Num(family);
}

}  // namespace

int32_t NW_Initialize() {
    std::lock_guard<std::mutex> lock(g_libraryLock);
    if (!g_resources) {
        NW_Initialize_BufferSystem();
        if (!INT_NW_BufferSystemReady()) {
            if (nwlog::Above(0)) {
                nwlog::Error("NW_Initialize: Failed to create global resources.");
            }
            return 0;
        }
        g_resources = true;
    }
    if (g_refCount > 0) {
        ++g_refCount;
        return 1;
    }
    WSADATA data;
    const int rc = WSAStartup(MAKEWORD(2, 2), &data);
    if (rc != 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Initialize: WSAStartup failed, WSAError " + Num(rc));
        }
        return 0;
    }
    g_refCount = 1;
    g_started = true;
    return 1;
}

int32_t NW_CheckInit(int32_t startOnDemand) {
    if (g_started.load()) {
        return 1;
    }
    if (startOnDemand == 1) {
        if (NW_Initialize() == 1) {
            return 1;
        }
        nwlog::Error("NW_CheckInit: Auto-initialization failed.");
        return 0;
    }
    nwlog::Error("NW_CheckInit: Library not initialized. Call NW_Initialize first.");
    return 0;
}

void NW_Cleanup(int32_t mode) {
    std::lock_guard<std::mutex> lock(g_libraryLock);
    if (!g_resources) {
        return;
    }
    if (mode == 1) {
        if (g_refCount > 0) {
            WSACleanup();
            g_refCount = 0;
        }
        NW_Cleanup_BufferSystem();
        g_started = false;
        g_resources = false;
        return;
    }
    if (g_refCount > 0) {
        --g_refCount;
        if (g_refCount == 0) {
            WSACleanup();
            g_started = false;
        }
    }
}

std::string NW_GetAddrInfoErrorText(int32_t code) {
    switch (code) {
        case 11001:
            return "Host not found";
        case 11002:
            return "Temporary failure in name resolution";
        case 11003:
            return "Non-recoverable name resolution error";
        case 11004:
            return "No data record of requested type";
        case 10047:
            return "Address family not supported";
        case 10044:
            return "Socket type not supported";
        case 10036:
            return "Operation now in progress";
        case 10055:
            return "No buffer space available";
        default:
            return "getaddrinfo error " + std::to_string(code);
    }
}

int32_t NW_GetLastError() {
    return g_lastSocketErrors.Get();
}

int32_t NW_CaptureLastError() {
    g_lastSocketErrors.Get() = WSAGetLastError();
    return g_lastSocketErrors.Get();
}

void NW_SetLastError(int32_t code) {
    WSASetLastError(code);
    g_lastSocketErrors.Get() = code;
}

void NW_ClearLastError() {
    g_lastSocketErrors.Get() = 0;
}

void NW_SetHexDump(int32_t flag) {
    INT_NW_SetHexDumpInLogs(flag != 0 ? 1 : 0);
}

void INT_NW_SetTransferProgress(int64_t sent, int64_t total) {
    std::lock_guard<std::mutex> lock(g_progressLock);
    g_progressSent = sent;
    if (total >= 0) {
        g_progressTotal = total;
    }
}

void INT_NW_GetTransferProgress(int64_t& sent, int64_t& total) {
    std::lock_guard<std::mutex> lock(g_progressLock);
    sent = g_progressSent;
    total = g_progressTotal;
}

void INT_Listen_InitHints(ADDRINFOA& hints) {
    hints = ADDRINFOA{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
}

int32_t INT_Listen_ResolveAddress(const std::string& ip,
                                  const std::string& port,
                                  const ADDRINFOA& hints,
                                  ADDRINFOA*& list) {
    list = nullptr;
    if (port.find_first_not_of(' ') == std::string::npos) {
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_ResolveAddress: Empty or invalid port string");
        }
        return 0;
    }
    std::string node = ip;
    const size_t first = node.find_first_not_of(' ');
    node = first == std::string::npos ? std::string() : node.substr(first, node.find_last_not_of(' ') - first + 1);
    node = node.substr(0, kNwMaxHostChars);
    const int rc = getaddrinfo(node.empty() ? nullptr : node.c_str(), port.c_str(), &hints, &list);
    if (rc != 0) {
        list = nullptr;
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_ResolveAddress: Address resolution failed. Reason: \"" +
                         NW_GetAddrInfoErrorText(rc) + "\" (Code: " + Num(rc) + ")");
        }
        return 0;
    }
    if (list == nullptr) {
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_ResolveAddress: No addresses resolved for IP:port " + ip + ":" + port);
        }
        return 0;
    }
    return 1;
}

SOCKET INT_Listen_CreateAndBindSocket(const ADDRINFOA* address, int32_t backlog) {
    SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (s == INVALID_SOCKET) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(1)) {
            nwlog::Debug("INT_Listen_CreateAndBindSocket: WS_socket failed for family " +
                         INT_Family(address->ai_family) + ", WSAError " + Num(code));
        }
        return INVALID_SOCKET;
    }
    int one = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof(one)) != 0) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_CreateAndBindSocket: setsockopt SO_REUSEADDR failed, WSAError " + Num(code));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (bind(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(1)) {
            nwlog::Debug("INT_Listen_CreateAndBindSocket: WS_bind failed for family " + INT_Family(address->ai_family) +
                         ", WSAError " + Num(code));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (listen(s, backlog) != 0) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_CreateAndBindSocket: WS_listen failed, WSAError " + Num(code));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (NW_SetNonBlocking(s, 1) != 0) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("INT_Listen_CreateAndBindSocket: NW_SetNonBlocking failed, WSAError " + Num(code));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET NW_Listen(const std::string& ip, int32_t port, int32_t backlog) {
    if (NW_CheckInit(1) != 1) {
        return INVALID_SOCKET;
    }
    const std::string shown = ip.empty() ? "ANY" : ip;
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Listen: Starting with IP=\"" + shown + "\", port=" + Num(port) + ", backlog=" + Num(backlog));
    }
    if (port <= 0 || port > 65535) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Listen: Invalid port number " + Num(port));
        }
        return INVALID_SOCKET;
    }
    ADDRINFOA hints;
    INT_Listen_InitHints(hints);
    ADDRINFOA* list = nullptr;
    if (!INT_Listen_ResolveAddress(ip, std::to_string(port), hints, list)) {
        return INVALID_SOCKET;
    }
    SOCKET s = INVALID_SOCKET;
    for (const ADDRINFOA* a = list; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
        s = INT_Listen_CreateAndBindSocket(a, backlog);
    }
    freeaddrinfo(list);
    if (s != INVALID_SOCKET) {
        if (nwlog::Above(1)) {
            nwlog::Debug("NW_Listen: Successfully created listener socket " + nwlog::Sock(s));
        }
    } else if (nwlog::Above(0)) {
        nwlog::Error("NW_Listen: Failed to bind and listen on any available address for \"" + shown + "\".");
    }
    return s;
}

int32_t NW_Accept_WaitForConnection(SOCKET listener, int32_t timeoutSec, std::string& work) {
    (void)work;
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Accept_WaitForConnection: Calling select on socket " + nwlog::Sock(listener) +
                     " with timeout " + Num(timeoutSec) + "s");
    }
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(listener, &readSet);
    const timeval tv = INT_Seconds(timeoutSec);
    const int rc = NW_Select(0, &readSet, nullptr, nullptr, &tv);
    if (rc > 0) {
        return 1;
    }
    if (rc == 0) {
        if (nwlog::Above(1)) {
            nwlog::Debug("NW_Accept_WaitForConnection: Timeout waiting for connection on socket " +
                         nwlog::Sock(listener));
        }
        return 0;
    }
    const int32_t code = NW_CaptureLastError();
    if (nwlog::Above(0)) {
        nwlog::Error("NW_Accept_WaitForConnection: select failed on socket " + nwlog::Sock(listener) + ", WSAError " +
                     Num(code));
    }
    return -1;
}

SOCKET NW_Accept_AcceptAndConfigure(SOCKET listener,
                                    std::string& peerAddress,
                                    int32_t& peerPort,
                                    int32_t timeoutSec,
                                    std::string& work) {
    (void)timeoutSec;
    (void)work;
    sockaddr_storage record{};
    int length = kNwAddressRecordBytes;
    SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&record), &length);
    if (s == INVALID_SOCKET) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Accept_AcceptAndConfigure: WS_accept failed on socket " + nwlog::Sock(listener) +
                         ", WSAError " + Num(code));
        }
        return INVALID_SOCKET;
    }
    if (NW_SetNonBlocking(s, 1) != 0) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Accept_AcceptAndConfigure: NW_SetNonBlocking failed for accepted socket " +
                         nwlog::Sock(s) + ", WSAError " + Num(code));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (NW_GetClientInfo(s, peerAddress, peerPort) != 1) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Accept_AcceptAndConfigure: Failed to get client info for accepted socket " +
                         nwlog::Sock(s));
        }
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Accept_AcceptAndConfigure: Accepted connection from \"" + peerAddress + "\":" + Num(peerPort));
    }
    return s;
}

SOCKET NW_Accept(SOCKET listener, std::string& peerAddress, int32_t& peerPort, int32_t timeoutSec) {
    peerAddress.clear();
    peerPort = 0;
    if (NW_CheckInit(1) != 1) {
        return INVALID_SOCKET;
    }
    if (listener == 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Accept: Invalid listening socket handle");
        }
        return INVALID_SOCKET;
    }
    const int32_t wait = timeoutSec > 0 ? timeoutSec : kNwDefaultTimeoutSec;
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Accept: Starting accept on socket " + nwlog::Sock(listener) + ", timeout=" + Num(wait) + "s");
    }
    std::string work;
    if (NW_Accept_WaitForConnection(listener, wait, work) != 1) {
        return INVALID_SOCKET;
    }
    return NW_Accept_AcceptAndConfigure(listener, peerAddress, peerPort, wait, work);
}

int32_t NW_Connect_InitHints(const std::string& host,
                             int32_t port,
                             ADDRINFOA& hints,
                             std::string& hostField,
                             std::string& portField) {
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Connect_InitHints: Preparing to connect to \"" + host + "\":" + Num(port));
    }
    const size_t first = host.find_first_not_of(' ');
    hostField = first == std::string::npos ? std::string() : host.substr(first, host.find_last_not_of(' ') - first + 1);
    hostField = hostField.substr(0, kNwMaxHostChars);
    portField = std::to_string(port);
    if (hostField.empty() || port < 1 || port > 65535) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Connect_InitHints: Invalid host or port provided.");
        }
        return 0;
    }
    hints = ADDRINFOA{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    return 1;
}

int32_t NW_Connect_ResolveAddresses(const ADDRINFOA& hints,
                                    const std::string& hostField,
                                    const std::string& portField,
                                    ADDRINFOA*& list) {
    list = nullptr;
    const int rc = getaddrinfo(hostField.c_str(), portField.c_str(), &hints, &list);
    if (rc != 0) {
        list = nullptr;
        NW_SetLastError(rc);
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Connect_ResolveAddresses: WS_getaddrinfo failed: \"" + NW_GetAddrInfoErrorText(rc) + "\"");
        }
        return 0;
    }
    return 1;
}

int32_t NW_Connect_CountAddresses(const ADDRINFOA* list, std::string& work) {
    (void)work;
    int32_t count = 0;
    for (const ADDRINFOA* a = list; a != nullptr; a = a->ai_next) {
        ++count;
    }
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Connect_CountAddresses: Resolved " + Num(count) + " addresses");
    }
    return count;
}

SOCKET NW_Connect_TryAddress(const ADDRINFOA* address, int32_t timeoutSec) {
    SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (s == INVALID_SOCKET) {
        const int32_t code = NW_CaptureLastError();
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Connect_TryAddress: WS_socket failed for family " + INT_Family(address->ai_family) +
                         ", WSAError " + Num(code));
        }
        return INVALID_SOCKET;
    }
    auto fail = [s](const std::string& line) {
        if (nwlog::Above(0)) {
            nwlog::Error(line);
        }
        closesocket(s);
        return INVALID_SOCKET;
    };
    if (NW_SetNonBlocking(s, 1) != 0) {
        return fail("NW_Connect_TryAddress: NW_SetNonBlocking failed, WSAError " + Num(NW_CaptureLastError()));
    }
    if (nwlog::Above(1)) {
        nwlog::Debug("NW_Connect_TryAddress: Calling WS_connect on family " + INT_Family(address->ai_family));
    }
    if (connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
        return s;
    }
    int32_t code = NW_CaptureLastError();
    if (code == 0) {
        code = WSAEWOULDBLOCK;
    }
    if (code != WSAEWOULDBLOCK) {
        return fail("NW_Connect_TryAddress: Immediate connect failure, WSAError " + Num(code));
    }
    fd_set writeSet;
    fd_set errorSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    FD_SET(s, &writeSet);
    FD_SET(s, &errorSet);
    const timeval tv = INT_Seconds(timeoutSec);
    const int rc = NW_Select(0, nullptr, &writeSet, &errorSet, &tv);
    if (rc < 0) {
        return fail("NW_Connect_TryAddress: select failed on connect. WSAError=" + Num(NW_CaptureLastError()));
    }
    if (rc == 0) {
        NW_SetLastError(WSAETIMEDOUT);
        return fail("NW_Connect_TryAddress: Timeout on connect select");
    }
    int soError = 0;
    int length = sizeof(soError);
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
    if (FD_ISSET(s, &writeSet)) {
        if (soError == 0) {
            return s;
        }
        NW_SetLastError(soError);
        return fail("NW_Connect_TryAddress: Connection failed after select. SO_ERROR=" + Num(soError));
    }
    NW_SetLastError(soError);
    return fail("NW_Connect_TryAddress: Connection failed, socket in error set. SO_ERROR=" + Num(soError));
}

SOCKET NW_Connect_TryAddresses(const ADDRINFOA* list, int32_t timeoutSec, const std::string& host, std::string& work) {
    (void)work;
    for (const ADDRINFOA* a = list; a != nullptr; a = a->ai_next) {
        if (nwlog::Above(1)) {
            nwlog::Debug("NW_Connect_TryAddresses: Trying family " + INT_Family(a->ai_family) + " for host \"" + host +
                         "\"");
        }
        SOCKET s = NW_Connect_TryAddress(a, timeoutSec);
        if (s != INVALID_SOCKET) {
            if (nwlog::Above(1)) {
                nwlog::Debug("NW_Connect_TryAddresses: Connected successfully on family " + INT_Family(a->ai_family) +
                             " for host \"" + host + "\"");
            }
            return s;
        }
    }
    return INVALID_SOCKET;
}

SOCKET NW_Connect(const std::string& host, int32_t port, int32_t timeoutSec) {
    if (NW_CheckInit(1) != 1) {
        return INVALID_SOCKET;
    }
    const int32_t wait = timeoutSec > 0 ? timeoutSec : kNwDefaultTimeoutSec;
    const size_t first = host.find_first_not_of(' ');
    std::string hostField =
        first == std::string::npos ? std::string() : host.substr(first, host.find_last_not_of(' ') - first + 1);
    hostField = hostField.substr(0, kNwMaxHostChars);
    SOCKET s = INVALID_SOCKET;
    if (hostField.empty() || port < 1 || port > 65535) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Connect: Invalid host or port number for host \"" + host + "\", port " + Num(port));
        }
    } else {
        ADDRINFOA hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        ADDRINFOA* list = nullptr;
        const int rc = getaddrinfo(hostField.c_str(), std::to_string(port).c_str(), &hints, &list);
        if (rc != 0) {
            NW_SetLastError(rc);
            if (nwlog::Above(0)) {
                nwlog::Error("NW_Connect: WS_getaddrinfo failed: \"" + NW_GetAddrInfoErrorText(rc) + "\"");
            }
        } else if (list == nullptr) {
            if (nwlog::Above(0)) {
                nwlog::Error("NW_Connect: No addresses resolved for host \"" + hostField + "\", port " + Num(port));
            }
        } else {
            std::string work;
            NW_Connect_CountAddresses(list, work);
            s = NW_Connect_TryAddresses(list, wait, hostField, work);
            freeaddrinfo(list);
        }
    }
    if (s == INVALID_SOCKET && nwlog::Above(0)) {
        nwlog::Error("NW_Connect: Failed to connect to any available address for host \"" + hostField + "\", port " +
                     Num(port) + ", Last WSAError: " + Num(NW_GetLastError()));
    }
    return s;
}

int32_t NW_ShutdownSocket(SOCKET s, int32_t how) {
    if (shutdown(s, how) == 0) {
        return 0;
    }
    const int32_t code = NW_CaptureLastError();
    if (code != WSAENOTCONN && nwlog::Above(0)) {
        nwlog::Debug("NW_ShutdownSocket: Failed on socket " + nwlog::Sock(s) + ", WSAError " + Num(code));
    }
    return -1;
}

void NW_CloseSocket(SOCKET s) {
    if (!NW_IsValidSocket(s)) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_closeLock);
    NW_DestroySocketBuffer(s);
    if (closesocket(s) != 0) {
        nwlog::Error("NW_CloseSocket: closesocket failed for handle " + nwlog::Sock(s) + ", WSAError " +
                     Num(WSAGetLastError()));
    }
}

int32_t NW_GetPeerInfo(SOCKET s, std::string& address, int32_t unused) {
    (void)unused;
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    address.clear();
    sockaddr_storage record{};
    int length = kNwAddressRecordBytes;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&record), &length) == 0) {
        char text[kNwAddressTextChars] = {};
        DWORD size = kNwAddressTextChars;
        if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&record), static_cast<DWORD>(length), nullptr, text,
                                &size) == 0) {
            address = text;
        }
    }
    if (!address.empty()) {
        return 1;
    }
    if (nwlog::Above(0)) {
        nwlog::Error("NW_GetPeerInfo: Failed on socket " + nwlog::Sock(s) + ", WSAError " + Num(WSAGetLastError()));
    }
    return 0;
}

int32_t NW_GetClientInfo(SOCKET s, std::string& address, int32_t& port, int32_t unused) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    address.clear();
    port = 0;
    sockaddr_storage record{};
    int length = kNwAddressRecordBytes;
    const bool named = getpeername(s, reinterpret_cast<sockaddr*>(&record), &length) == 0;
    if (named && NW_GetPeerInfo(s, address, unused) == 1 &&
        (record.ss_family == AF_INET || record.ss_family == AF_INET6)) {
        // sin_port and sin6_port lie at the same place of the record.
        port = ntohs(reinterpret_cast<sockaddr_in*>(&record)->sin_port);
        return 1;
    }
    if (nwlog::Above(0)) {
        nwlog::Error("NW_GetClientInfo: Failed on socket " + nwlog::Sock(s) + ", WSAError " + Num(WSAGetLastError()));
    }
    return 0;
}

int32_t NW_SetNonBlocking(SOCKET s, int32_t on) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    u_long mode = on != 0 ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &mode);
}

int32_t NW_SetSendTimeout(SOCKET s, int32_t ms) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    DWORD value = static_cast<DWORD>(ms);
    return setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t NW_SetRecvTimeout(SOCKET s, int32_t ms) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    DWORD value = static_cast<DWORD>(ms);
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t NW_GetRecvTimeout(SOCKET s, int32_t& ms) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    DWORD value = 0;
    int length = sizeof(value);
    const int rc = getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&value), &length);
    ms = static_cast<int32_t>(value);
    return rc;
}

int32_t NW_SetReuseAddress(SOCKET s, int32_t value) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t NW_SetLinger(SOCKET s, const LINGER& linger) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof(linger));
}

int32_t NW_GetSockName(SOCKET s, sockaddr_in& address) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    int length = sizeof(address);
    return getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
}

int32_t NW_AsyncSelect(SOCKET s, HWND window, UINT message, long events) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    return WSAAsyncSelect(s, window, message, events);
}

int32_t NW_Select(int32_t count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const timeval* timeout) {
    if (NW_CheckInit(1) != 1) {
        return SOCKET_ERROR;
    }
    return select(count, readSet, writeSet, errorSet, const_cast<timeval*>(timeout));
}
