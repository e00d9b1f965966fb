#include "tools/sftp/ssh_transport.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <mutex>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_session.h"
#include "tools/sftp/ssh_wire.h"

namespace {

constexpr char kClientVersion[] = "SSH-2.0-QV_SFTP_1.0";
constexpr int32_t kMacBytes = 32;
constexpr int32_t kMaxErrorChars = 255;
constexpr int32_t kMaxEndpointAttemptMs = 1000;

// g_InitLock makes SSH_Init one caller at a time. g_TableLock guards the slot states and g_InUse; the other fields
// of a session belong to the one thread that uses it (a slot in state -1 is kept away from everybody else).
std::mutex g_InitLock;
std::mutex g_TableLock;
bool g_Initialised = false;
bool g_WinsockStarted = false;
SshSession g_Sessions[kSshMaxSessions];
int32_t g_InUse = 0;
std::string g_InitError;
// Detail of the last connect or identification-line failure of the calling thread: read right after the step
// that set it, and per thread so that connects on two threads cannot tear one text.
ThreadSlot<std::string> g_tcpErrors;
std::string& TcpError() {
    return g_tcpErrors.Get();
}

std::string INT_Cut(const std::string& text) {
    return text.size() > static_cast<size_t>(kMaxErrorChars) ? text.substr(0, kMaxErrorChars) : text;
}

std::string INT_Hex8(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    return out;
}

std::string INT_StripLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void INT_Wipe(void* data, size_t size) {
    SecureZeroMemory(data, size);
}

// Compares without an early exit, so the time taken does not tell how many leading MAC bytes were right.
bool INT_ConstantTimeEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void INT_ResetSession(SshSession& s) {
    INT_Wipe(s.ivClientToServer, sizeof(s.ivClientToServer));
    INT_Wipe(s.ivServerToClient, sizeof(s.ivServerToClient));
    INT_Wipe(s.keyClientToServer, sizeof(s.keyClientToServer));
    INT_Wipe(s.keyServerToClient, sizeof(s.keyServerToClient));
    INT_Wipe(s.macKeyClientToServer, sizeof(s.macKeyClientToServer));
    INT_Wipe(s.macKeyServerToClient, sizeof(s.macKeyServerToClient));
    SFTP_Wipe(s.sessionIdentifier);
    s = SshSession{};
}

uint32_t INT_RemainingMs(DWORD start, uint32_t budget) {
    uint32_t elapsed = static_cast<uint32_t>(GetTickCount() - start);
    return elapsed >= budget ? 0 : budget - elapsed;
}

bool INT_SendAll(SOCKET s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        int chunk = static_cast<int>(data.size() - sent > 65536 ? 65536 : data.size() - sent);
        int n = send(s, data.data() + sent, chunk, 0);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool INT_ReceiveExact(SOCKET s, std::string& out, size_t count) {
    out.assign(count, '\0');
    size_t got = 0;
    while (got < count) {
        int chunk = static_cast<int>(count - got > 65536 ? 65536 : count - got);
        int n = recv(s, out.data() + got, chunk, 0);
        if (n <= 0) {
            out.clear();
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// The server's identification line, one byte per receive so that no byte of the first packet is taken.
bool INT_ReadLine(SOCKET s, std::string& line) {
    line.clear();
    for (;;) {
        char c;
        int n = recv(s, &c, 1, 0);
        if (n != 1) {
            TcpError() = "Socket closed or failed while reading the SSH version line";
            return false;
        }
        line.push_back(c);
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
            return true;
        if (line.size() >= static_cast<size_t>(kSshMaxVersionLine)) {
            TcpError() = "SSH version line exceeds 255 bytes or is missing CRLF";
            return false;
        }
    }
}

// One connect attempt of at most `ms` milliseconds; the connected socket in blocking mode, or INVALID_SOCKET with
// `error` set.
SOCKET INT_ConnectEndpoint(const addrinfo* ai, uint32_t ms, int& error) {
    error = 0;
    if (ai->ai_addrlen < 16 || ai->ai_addrlen > 128) {
        error = WSAEINVAL;
        TcpError() = "TCP endpoint failed - error=" + std::to_string(error);
        return INVALID_SOCKET;
    }
    SOCKET s = socket(ai->ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    DWORD timeout = kSshSocketTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
        int e = WSAGetLastError();
        if (e != WSAEWOULDBLOCK && e != WSAEINPROGRESS) {
            error = e;
        } else {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
            int ready = select(0, nullptr, &writable, &failed, &tv);
            if (ready == 0) {
                error = WSAETIMEDOUT;
            } else if (ready < 0) {
                error = WSAGetLastError();
            } else {
                int pending = 0;
                int length = sizeof(pending);
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0)
                    error = WSAGetLastError();
                else if (pending != 0)
                    error = pending;
                else if (!FD_ISSET(s, &writable))
                    error = WSAECONNREFUSED;
            }
        }
    }
    if (error != 0) {
        TcpError() = "TCP endpoint failed - error=" + std::to_string(error);
        closesocket(s);
        return INVALID_SOCKET;
    }
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    return s;
}

// Walks the resolved endpoints within the budget. 1 with the socket stored; 0 with `timedOut` telling why.
int32_t INT_TryEndpoints(SshSession& session, const addrinfo* list, int32_t timeoutMs, bool& timedOut) {
    uint32_t budget = timeoutMs <= 0 ? kSshDefaultConnectTimeoutMs : static_cast<uint32_t>(timeoutMs);
    if (budget > static_cast<uint32_t>(kSshMaxConnectTimeoutMs))
        budget = kSshMaxConnectTimeoutMs;
    int candidates = 0;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)
            ++candidates;
    }
    TcpError() = "No usable IPv6 or IPv4 endpoint";
    timedOut = false;
    DWORD start = GetTickCount();
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        uint32_t left = INT_RemainingMs(start, budget);
        if (left == 0) {
            timedOut = true;
            break;
        }
        uint32_t attempt = left;
        if (candidates > 1) {
            attempt = left / static_cast<uint32_t>(candidates);
            if (attempt > static_cast<uint32_t>(kMaxEndpointAttemptMs))
                attempt = kMaxEndpointAttemptMs;
            if (attempt < 1)
                attempt = 1;
        }
        int error = 0;
        SOCKET s = INT_ConnectEndpoint(ai, attempt, error);
        if (s != INVALID_SOCKET) {
            session.socket = s;
            TcpError().clear();
            return 1;
        }
        --candidates;
        if (error == WSAETIMEDOUT)
            timedOut = true;
    }
    if (timedOut)
        TcpError() = "TCP endpoints timed out - error=" + std::to_string(WSAETIMEDOUT);
    return 0;
}

void INT_CloseSocket(SshSession& s) {
    if (s.socket != INVALID_SOCKET)
        closesocket(s.socket);
    s.socket = INVALID_SOCKET;
}

// Framing of a decrypted packet: length, block alignment, padding of at least 4 and at least one payload byte.
bool INT_IsValidPacketFraming(uint32_t length, int32_t block, uint32_t padding) {
    if (length < 5 || length > static_cast<uint32_t>(kSshMaxPacketLength) || block < 8)
        return false;
    if ((length + 4) % static_cast<uint32_t>(block) != 0)
        return false;
    if (padding < 4)
        return false;
    return length > padding && length - padding - 1 >= 1;
}

std::string INT_Mac(const unsigned char* key, uint32_t sequence, const std::string& packet) {
    return SFTP_HmacSha256(std::string(reinterpret_cast<const char*>(key), kMacBytes),
                           SSH_EncodeUInt32(sequence) + packet);
}

}  // namespace

SshSession* SSH_INT_Session(int32_t slot) {
    if (slot < 1 || slot > kSshMaxSessions)
        return nullptr;
    SshSession& s = g_Sessions[slot - 1];
    return s.slotState == 1 ? &s : nullptr;
}

void SSH_INT_SetError(SshSession& session, int32_t code, const std::string& text) {
    session.lastError = code;
    session.lastErrorText = INT_Cut(text);
}

int32_t SSH_Init() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    g_InitError.clear();
    if (g_Initialised)
        return 1;
    if (!g_WinsockStarted) {
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            g_InitError = "SSH_WinSockInit failed (WSAStartup failed)";
            return 0;
        }
        g_WinsockStarted = true;
    }
    if (SFTP_CryptoInit() != 1) {
        WSACleanup();
        g_WinsockStarted = false;
        g_InitError = "SFTP_CryptoInit failed: " + plain::TrimRight(SFTP_GetCryptoInitError()) + " Status=&H" +
                      INT_Hex8(static_cast<uint32_t>(SFTP_GetCryptoInitStatus()));
        return 0;
    }
    {
        std::lock_guard<std::mutex> table(g_TableLock);
        for (SshSession& s : g_Sessions)
            s = SshSession{};
        g_InUse = 0;
    }
    g_Initialised = true;
    return 1;
}

std::string SSH_GetInitErrorText() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    return g_InitError;
}

int32_t SSH_Session_New() {
    {
        std::lock_guard<std::mutex> lock(g_InitLock);
        if (!g_Initialised)
            return 0;
    }
    std::lock_guard<std::mutex> lock(g_TableLock);
    for (int32_t i = 0; i < kSshMaxSessions; ++i) {
        SshSession& s = g_Sessions[i];
        if (s.slotState != 0)
            continue;
        s = SshSession{};
        s.slotState = 1;
        s.protocolState = SSH_STATE_IDLE;
        s.clientVersion = kClientVersion;
        ++g_InUse;
        return i + 1;
    }
    return 0;
}

bool SSH_Session_Free(int32_t slot) {
    if (slot < 1 || slot > kSshMaxSessions)
        return false;
    SshSession& s = g_Sessions[slot - 1];
    {
        std::lock_guard<std::mutex> lock(g_TableLock);
        if (s.slotState != 1)
            return false;
        s.slotState = -1;
    }
    if (s.socket != INVALID_SOCKET) {
        // SSH_Disconnect needs the slot in use; it is ours alone while marked -1.
        s.slotState = 1;
        SSH_Disconnect(slot);
        s.slotState = -1;
    }
    if (s.sendCipher)
        SFTP_AesCtrFree(s.sendCipher);
    if (s.receiveCipher)
        SFTP_AesCtrFree(s.receiveCipher);
    std::lock_guard<std::mutex> lock(g_TableLock);
    INT_ResetSession(s);
    if (g_InUse > 0)
        --g_InUse;
    return true;
}

int32_t SSH_SessionsInUse() {
    std::lock_guard<std::mutex> lock(g_TableLock);
    return g_InUse;
}

int32_t SSH_Connect(int32_t slot, const std::string& host, int32_t port, int32_t connectTimeoutMs) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    SSH_INT_SetError(*s, 0, "");
    if (s->socket != INVALID_SOCKET) {
        SSH_INT_SetError(*s, SSH_ERR_ALREADY_CONNECTED, "Already connected");
        return 0;
    }
    bool timedOut = false;
    int32_t ok = 0;
    if (host.empty() || host.size() > 255 || host.find('\0') != std::string::npos || port < 1 || port > 65535) {
        TcpError() = "Invalid SSH host or port";
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* list = nullptr;
        int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
        if (rc != 0) {
            TcpError() = "getaddrinfo() failed - error=" + std::to_string(rc);
        } else {
            ok = INT_TryEndpoints(*s, list, connectTimeoutMs, timedOut);
            freeaddrinfo(list);
        }
    }
    if (!ok) {
        SSH_INT_SetError(*s, timedOut ? SSH_ERR_TIMEOUT : SSH_ERR_CONNECT,
                         "Failed to connect: " + plain::TrimRight(TcpError()));
        return 0;
    }
    s->protocolState = SSH_STATE_TCP_CONNECTED;
    s->tcpConnected = 1;
    s->host = host;
    s->port = port;
    return 1;
}

bool SSH_Disconnect(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return false;
    if (s->protocolState == SSH_STATE_TCP_CONNECTED || s->protocolState == SSH_STATE_SUBSYSTEM_READY)
        SSH_SendDisconnect(slot, 11, "Client disconnecting");
    INT_CloseSocket(*s);
    s->protocolState = SSH_STATE_IDLE;
    s->tcpConnected = 0;
    s->encryption = 0;
    s->serverVersion.clear();
    s->host.clear();
    s->port = 0;
    s->sendSequence = 0;
    s->receiveSequence = 0;
    return true;
}

int32_t SSH_VersionExchange(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->protocolState != SSH_STATE_TCP_CONNECTED) {
        SSH_INT_SetError(*s, SSH_ERR_STATE, "Not connected");
        return 0;
    }
    if (!INT_SendAll(s->socket, INT_StripLineEnd(s->clientVersion) + "\r\n")) {
        SSH_INT_SetError(*s, SSH_ERR_SEND, "Failed to send version");
        return 0;
    }
    std::string line;
    if (!INT_ReadLine(s->socket, line)) {
        SSH_INT_SetError(*s, SSH_ERR_RECEIVE, "Failed to receive version");
        return 0;
    }
    if (line.compare(0, 8, "SSH-2.0-") != 0 && line.compare(0, 9, "SSH-1.99-") != 0) {
        SSH_INT_SetError(*s, SSH_ERR_VERSION, "Incompatible SSH version: " + line);
        return 0;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    s->serverVersion = line;
    s->protocolState = SSH_STATE_VERSION_DONE;
    return 1;
}

int32_t SSH_SendPacket(int32_t slot, const std::string& payload) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->socket == INVALID_SOCKET) {
        SSH_INT_SetError(*s, SSH_ERR_NO_SOCKET, "Not connected");
        return 0;
    }
    const size_t block = s->encryption ? 16 : 8;
    size_t padding = block - ((payload.size() + 5) % block);
    if (padding < 4)
        padding += block;
    std::string randomPad;
    if (!SFTP_FillRandom(randomPad, static_cast<int32_t>(padding)))
        randomPad.assign(padding, '\0');
    std::string packet;
    packet.reserve(payload.size() + padding + 5 + kMacBytes);
    SSH_AppendUInt32(packet, static_cast<uint32_t>(payload.size() + padding + 1));
    packet.push_back(static_cast<char>(padding));
    packet += payload;
    packet += randomPad;
    if (s->encryption) {
        std::string mac = INT_Mac(s->macKeyClientToServer, s->sendSequence, packet);
        std::string cipher = SFTP_AesCtrProcess(s->sendCipher, packet);
        if (cipher.empty() || mac.size() != static_cast<size_t>(kMacBytes)) {
            SSH_INT_SetError(*s, SSH_ERR_CRYPTO, "Encryption failed");
            return 0;
        }
        packet = cipher + mac;
    }
    if (!INT_SendAll(s->socket, packet)) {
        SSH_INT_SetError(*s, SSH_ERR_SEND, "Socket send failed");
        return 0;
    }
    ++s->sendSequence;
    return 1;
}

int32_t SSH_ReceivePacket(int32_t slot, std::string& payload) {
    payload.clear();
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->socket == INVALID_SOCKET) {
        SSH_INT_SetError(*s, SSH_ERR_NO_SOCKET, "Not connected");
        return 0;
    }
    const int32_t block = s->encryption ? 16 : 8;
    std::string first;
    if (!INT_ReceiveExact(s->socket, first, static_cast<size_t>(block))) {
        SSH_INT_SetError(*s, SSH_ERR_RECEIVE, "Failed to receive packet header");
        return 0;
    }
    if (s->encryption) {
        first = SFTP_AesCtrProcess(s->receiveCipher, first);
        if (first.empty()) {
            SSH_INT_SetError(*s, SSH_ERR_CRYPTO, "Decryption failed");
            return 0;
        }
    }
    int32_t position = 1;
    uint32_t length = SSH_ReadUInt32(first, position);
    if (length < 5 || length > static_cast<uint32_t>(kSshMaxPacketLength)) {
        SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Invalid packet length");
        return 0;
    }
    if ((length + 4) % static_cast<uint32_t>(block) != 0) {
        SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Invalid packet block alignment");
        return 0;
    }
    std::string rest;
    size_t restBytes = length + 4 - static_cast<size_t>(block);
    if (restBytes > 0 && !INT_ReceiveExact(s->socket, rest, restBytes)) {
        SSH_INT_SetError(*s, SSH_ERR_RECEIVE, "Failed to receive packet body");
        return 0;
    }
    std::string packet = first;
    if (s->encryption) {
        std::string mac;
        if (!INT_ReceiveExact(s->socket, mac, kMacBytes)) {
            SSH_INT_SetError(*s, SSH_ERR_RECEIVE, "Failed to receive MAC");
            return 0;
        }
        if (!rest.empty()) {
            rest = SFTP_AesCtrProcess(s->receiveCipher, rest);
            if (rest.empty()) {
                SSH_INT_SetError(*s, SSH_ERR_CRYPTO, "Decryption failed");
                return 0;
            }
        }
        packet += rest;
        if (!INT_ConstantTimeEqual(INT_Mac(s->macKeyServerToClient, s->receiveSequence, packet), mac)) {
            SSH_INT_SetError(*s, SSH_ERR_MAC, "MAC verification failed");
            return 0;
        }
    } else {
        packet += rest;
    }
    uint32_t padding = static_cast<unsigned char>(packet[4]);
    if (!INT_IsValidPacketFraming(length, block, padding)) {
        SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Invalid SSH packet framing");
        return 0;
    }
    payload = packet.substr(5, length - padding - 1);
    ++s->receiveSequence;
    return 1;
}

int32_t SSH_SendDisconnect(int32_t slot, uint32_t reasonCode, const std::string& description) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->socket != INVALID_SOCKET) {
        std::string payload(1, '\x01');
        SSH_AppendUInt32(payload, reasonCode);
        SSH_AppendString(payload, description);
        SSH_AppendString(payload, "");
        SSH_SendPacket(slot, payload);
    }
    return 1;
}

int32_t SSH_SetExpectedHostFingerprint(int32_t slot, const std::string& fingerprint) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    s->expectedHostFingerprint = fingerprint.substr(0, 127);
    return 1;
}

int32_t SSH_SetAuthMode(int32_t slot, int32_t mode) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    s->authMode = mode;
    return 1;
}

int32_t SSH_GetProtocolState(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    return s ? s->protocolState : 0;
}

int32_t SSH_GetLastErrorCode(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    return s ? s->lastError : 0;
}

std::string SSH_GetLastErrorText(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    return s ? plain::TrimRight(s->lastErrorText) : std::string();
}

int32_t SSH_SetLastError(int32_t slot, int32_t code, const std::string& text) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    SSH_INT_SetError(*s, code, text);
    return 1;
}

int32_t SSH_SetSftpStatus(int32_t slot, int32_t code, const std::string& text) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    s->sftpStatusCode = code;
    s->sftpStatusText = INT_Cut(text);
    return 1;
}

int32_t SSH_GetSftpStatusCode(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    return s ? s->sftpStatusCode : 0;
}

std::string SSH_GetSftpStatusText(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    return s ? plain::TrimRight(s->sftpStatusText) : std::string();
}

int32_t SSH_GetSessionInfo(int32_t slot, SshSessionInfo& info) {
    info = SshSessionInfo{};
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    info.protocolState = s->protocolState;
    info.tcpConnected = s->tcpConnected;
    info.authenticated = s->authenticated;
    info.encryption = s->encryption;
    info.authMode = s->authMode;
    info.sendSequence = s->sendSequence;
    info.receiveSequence = s->receiveSequence;
    info.clientVersion = s->clientVersion;
    info.serverVersion = s->serverVersion;
    info.kexName = s->kexName;
    info.hostKeyAlgorithm = s->hostKeyAlgorithm;
    info.cipherClientToServer = s->cipherClientToServer;
    info.cipherServerToClient = s->cipherServerToClient;
    info.macClientToServer = s->macClientToServer;
    info.macServerToClient = s->macServerToClient;
    info.hostFingerprint = plain::TrimRight(s->hostFingerprint);
    info.expectedHostFingerprint = plain::TrimRight(s->expectedHostFingerprint);
    info.host = s->host;
    info.port = s->port;
    info.localChannelId = s->localChannelId;
    info.remoteChannelId = s->remoteChannelId;
    info.localWindow = s->localWindow;
    info.remoteWindow = s->remoteWindow;
    info.remoteMaxPacket = s->remoteMaxPacket;
    info.channelOpen = s->channelOpen;
    return 1;
}
