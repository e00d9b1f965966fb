// Line transport of the mail client: a small table of TCP connections and the process's one TLS channel on
// Schannel (SSPI).
//
// State: g_Conns (the open connections, handle = slot + 1) and g_Tls (the channel). Both are process-wide and
// unlocked: the mail client runs one operation at a time (callers serialise, see tools/mail/smtp_tools.cpp).
// While the channel is active the routing operations send and read through TLS whatever handle is passed.
#include "tools/mail/mail_channel.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/plain_text.h"
#include "tools/mail/smtp_settings.h"

namespace {

constexpr int32_t kMaxConnections = 8;  // open connections at one time (the client uses one)
constexpr int32_t kErrTimeout = 24;
constexpr int32_t kErrSocket = 57;
constexpr int32_t kErrStartup = 68;
constexpr int32_t kErrInProgress = 70;
constexpr int32_t kMaxHandshakeRounds = 64;
constexpr size_t kMaxTlsRawBytes = 4 * kMailTcpBufferBytes;  // cipher text kept while a record is incomplete
constexpr size_t kMaxTargetHostChars = 259;

struct Connection {
    SOCKET sock = INVALID_SOCKET;
    int32_t timeoutMs = 0;
    std::string buffer;  // received, not yet handed out (at most kMailTcpBufferBytes)
};

struct SmtpTlsChannel {
    int32_t active = 0;
    CredHandle credentials{};
    int32_t credentialsHeld = 0;
    CtxtHandle context{};
    int32_t contextHeld = 0;
    int32_t headerSize = 0;
    int32_t trailerSize = 0;
    int32_t maxMessage = 0;
    std::string rawBuffer;
    std::string plainBuffer;
};

std::array<Connection, kMaxConnections> g_Conns;
SmtpTlsChannel g_Tls;

int32_t Fail(const std::string& message) {
    SMTP_SetLastError(message);
    return 0;
}

int32_t FailErr(const char* prefix, int32_t err) {
    return Fail(std::string(prefix) + std::to_string(err));
}

int32_t FailStatus(const char* prefix, SECURITY_STATUS status) {
    return Fail(std::string(prefix) + std::to_string(static_cast<int32_t>(status)));
}

Connection* ConnOf(int32_t handle) {
    if (handle < 1 || handle > kMaxConnections || g_Conns[handle - 1].sock == INVALID_SOCKET) {
        return nullptr;
    }
    return &g_Conns[handle - 1];
}

int32_t MapSocketError(int err) {
    return err == WSAEINPROGRESS ? kErrInProgress : kErrSocket;
}

// 1 ready, 0 time-out, -1 error.
int WaitSocket(SOCKET s, bool forWrite, int32_t timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int r = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv);
    if (r < 0) {
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    return FD_ISSET(s, &errors) ? -1 : 1;
}

// Connects with the module's time-out as the bound (the system's own connect wait can run far longer).
int32_t ConnectBounded(SOCKET s, const sockaddr* addr, int len, int32_t timeoutMs) {
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int32_t result = 0;
    if (connect(s, addr, len) != 0) {
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            result = MapSocketError(err);
        } else {
            const int w = WaitSocket(s, true, timeoutMs);
            int soErr = 0;
            int soLen = sizeof(soErr);
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &soLen);
            result = w == 0 ? kErrTimeout : (w < 0 || soErr != 0 ? kErrSocket : 0);
        }
    }
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    return result;
}

// Sends every byte, waiting at most the time-out for room each time; 0 or an error number.
int32_t SendAll(Connection& c, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int w = WaitSocket(c.sock, true, c.timeoutMs);
        if (w == 0) {
            return kErrTimeout;
        }
        if (w < 0) {
            return kErrSocket;
        }
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20));
        const int n = send(c.sock, bytes.data() + sent, chunk, 0);
        if (n <= 0) {
            return MapSocketError(WSAGetLastError());
        }
        sent += static_cast<size_t>(n);
    }
    return 0;
}

// One receive into the connection's buffer: 1 data, 0 closed, -1 time-out, -2 error (err set).
int RecvIntoBuffer(Connection& c, int32_t& err) {
    const int w = WaitSocket(c.sock, false, c.timeoutMs);
    if (w == 0) {
        err = kErrTimeout;
        return -1;
    }
    if (w < 0) {
        err = kErrSocket;
        return -2;
    }
    char chunk[kMailTcpBufferBytes];
    const int room = kMailTcpBufferBytes - static_cast<int>(c.buffer.size());
    const int n = recv(c.sock, chunk, room > 0 ? room : 1, 0);
    if (n == 0) {
        return 0;
    }
    if (n < 0) {
        err = MapSocketError(WSAGetLastError());
        return -2;
    }
    c.buffer.append(chunk, static_cast<size_t>(n));
    return 1;
}

std::string DropCr(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch != '\r') {
            out.push_back(ch);
        }
    }
    return out;
}

// --- TLS helpers

// Sends a token that the security package produced and releases it; 0 when the send failed.
int32_t SendToken(int32_t handle, SecBuffer& token) {
    if (token.cbBuffer == 0 || token.pvBuffer == nullptr) {
        return 1;
    }
    const std::string bytes(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
    FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    return SMTP_TcpSend(handle, bytes);
}

constexpr ULONG kContextRequirements = ISC_REQ_STREAM | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_CONFIDENTIALITY |
                                       ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT;

// One call of the client handshake on the existing context with `input` as the server's token. Returns the
// status; `extra` receives the trailing bytes the package did not consume.
SECURITY_STATUS HandshakeStep(int32_t handle, char* target, std::string* input, std::string& extra, bool& sendFailed) {
    SecBuffer outBuf{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuf};
    SecBuffer inBufs[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBufs};
    if (input != nullptr) {
        inBufs[0].cbBuffer = static_cast<ULONG>(input->size());
        inBufs[0].pvBuffer = input->data();
    }
    ULONG attrs = 0;
    const SECURITY_STATUS status = InitializeSecurityContextA(
        &g_Tls.credentials, input != nullptr ? &g_Tls.context : nullptr, target, kContextRequirements, 0,
        SECURITY_NATIVE_DREP, input != nullptr ? &inDesc : nullptr, 0, &g_Tls.context, &outDesc, &attrs, nullptr);
    g_Tls.contextHeld = 1;
    extra.clear();
    if (input != nullptr && inBufs[1].BufferType == SECBUFFER_EXTRA && inBufs[1].cbBuffer > 0 &&
        inBufs[1].cbBuffer <= input->size()) {
        extra = input->substr(input->size() - inBufs[1].cbBuffer);
    }
    sendFailed = false;
    if (outBuf.cbBuffer > 0 && outBuf.pvBuffer != nullptr) {
        sendFailed = SendToken(handle, outBuf) == 0;
    } else if (outBuf.pvBuffer != nullptr) {
        FreeContextBuffer(outBuf.pvBuffer);
    }
    return status;
}

// Handles a post-handshake message (a TLS 1.3 session ticket or a renegotiation request, both reported as
// SEC_I_RENEGOTIATE): the package gets the bytes it handed back and answers, if at all, with a token of its own.
int32_t ContinueAfterRenegotiate(int32_t handle, std::string extra) {
    char target[kMaxTargetHostChars + 1] = {};
    bool sendFailed = false;
    std::string rest;
    const SECURITY_STATUS status = HandshakeStep(handle, target, &extra, rest, sendFailed);
    if (sendFailed) {
        return 0;
    }
    if (status != SEC_E_OK) {
        return Fail("TLS renegotiation requested (not implemented)");
    }
    g_Tls.rawBuffer = rest;
    return 1;
}

}  // namespace

// --- TCP

// Opens a connection to host:port with the module's time-out (also the bound of the connect). 1 with the handle.
int32_t SMTP_TcpOpen(std::string host, int32_t port, int32_t& handle) {
    handle = 0;
    host = plain::Trim(host);
    if (host.empty()) {
        return Fail("SMTP host not configured");
    }
    if (port < 1 || port > 65535) {
        return Fail("SMTP port not configured");
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 0), &wsa) != 0) {
        return FailErr("TCP OPEN failed. ERR=", kErrStartup);
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxConnections && slot < 0; ++i) {
        slot = g_Conns[i].sock == INVALID_SOCKET ? i : -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (slot < 0 || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        WSACleanup();
        return FailErr("TCP OPEN failed. ERR=", kErrSocket);
    }
    const int32_t timeoutMs = SMTP_GetTimeoutMs();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int32_t err = s == INVALID_SOCKET ? kErrSocket : 0;
    if (err == 0) {
        err = ConnectBounded(s, found->ai_addr, static_cast<int>(found->ai_addrlen), timeoutMs);
    }
    freeaddrinfo(found);
    if (err != 0) {
        if (s != INVALID_SOCKET) {
            closesocket(s);
        }
        WSACleanup();
        return FailErr("TCP OPEN failed. ERR=", err);
    }
    g_Conns[slot].sock = s;
    g_Conns[slot].timeoutMs = timeoutMs;
    g_Conns[slot].buffer.clear();
    handle = slot + 1;
    SMTP_SetLastError("");
    return 1;
}

namespace {

// True for 127.0.0.0/8, ::1 and 127.x mapped into IPv6.
bool IsLoopbackAddress(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family != AF_INET6) {
        return false;
    }
    const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr.s6_addr;
    static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(b, kLoopback6, 16) == 0 || (std::memcmp(b, kMappedPrefix, 12) == 0 && b[12] == 127);
}

// The address the connection actually reached, whatever name the settings gave.
int32_t INT_PeerIsLoopback(int32_t handle) {
    Connection* c = ConnOf(handle);
    if (c == nullptr) {
        return 0;
    }
    sockaddr_storage peer{};
    int len = sizeof(peer);
    if (getpeername(c->sock, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
        return 0;
    }
    return IsLoopbackAddress(peer) ? 1 : 0;
}

SmtpLoopbackFn g_PeerIsLoopback = INT_PeerIsLoopback;

}  // namespace

int32_t SMTP_TcpPeerIsLoopback(int32_t handle) {
    return g_PeerIsLoopback(handle);
}

void SMTP_SetPeerIsLoopbackSeam(SmtpLoopbackFn fn) {
    g_PeerIsLoopback = fn != nullptr ? fn : INT_PeerIsLoopback;
}

// Drops the TLS channel, then closes the connection. 0 for a handle of 0 or less.
int32_t SMTP_TcpClose(int32_t handle) {
    if (handle <= 0) {
        return 0;
    }
    SMTP_TlsReset();
    Connection* c = ConnOf(handle);
    if (c == nullptr) {
        return FailErr("TCP CLOSE failed. ERR=", kErrSocket);
    }
    const int r = closesocket(c->sock);
    c->sock = INVALID_SOCKET;
    c->buffer.clear();
    WSACleanup();
    return r == 0 ? 1 : FailErr("TCP CLOSE failed. ERR=", kErrSocket);
}

int32_t SMTP_TcpPrintLine(int32_t handle, std::string text) {
    if (handle <= 0) {
        return Fail("TCP SEND LINE invalid handle");
    }
    Connection* c = ConnOf(handle);
    const int32_t err = c == nullptr ? kErrSocket : SendAll(*c, text + "\r\n");
    return err == 0 ? 1 : FailErr("TCP PRINT failed. ERR=", err);
}

int32_t SMTP_TcpSend(int32_t handle, std::string bytes) {
    if (handle <= 0) {
        return Fail("TCP SEND invalid handle");
    }
    Connection* c = ConnOf(handle);
    const int32_t err = c == nullptr ? kErrSocket : SendAll(*c, bytes);
    return err == 0 ? 1 : FailErr("TCP SEND failed. ERR=", err);
}

// Reads up to a LF (not returned; CR bytes dropped), cut after kMailTcpBufferBytes. A time-out with nothing
// collected fails (ERR=24); a time-out after part of a line, or a closed connection, returns what was collected.
int32_t SMTP_TcpLineInput(int32_t handle, std::string& line) {
    line.clear();
    if (handle <= 0) {
        return Fail("TCP READ invalid handle");
    }
    Connection* c = ConnOf(handle);
    if (c == nullptr) {
        return FailErr("TCP LINE INPUT failed. ERR=", kErrSocket);
    }
    for (;;) {
        const size_t lf = c->buffer.find('\n');
        if (lf != std::string::npos) {
            line = DropCr(c->buffer.substr(0, lf));
            c->buffer.erase(0, lf + 1);
            return 1;
        }
        if (c->buffer.size() >= static_cast<size_t>(kMailTcpBufferBytes)) {
            line = DropCr(c->buffer.substr(0, kMailTcpBufferBytes));
            c->buffer.erase(0, kMailTcpBufferBytes);
            return 1;
        }
        int32_t err = 0;
        const int r = RecvIntoBuffer(*c, err);
        if (r == 1) {
            continue;
        }
        if (r == -2 || (r == -1 && c->buffer.empty())) {
            return FailErr("TCP LINE INPUT failed. ERR=", err);
        }
        line = DropCr(c->buffer);  // time-out after part of a line, or the peer closed
        c->buffer.clear();
        return 1;
    }
}

// Up to `size` bytes: buffered ones first, else one receive. A closed connection gives an empty result with 1.
int32_t SMTP_TcpRecvChunk(int32_t handle, int32_t size, std::string& bytes) {
    bytes.clear();
    if (handle <= 0) {
        return Fail("TCP READ CHUNK invalid handle");
    }
    if (size <= 0) {
        return Fail("TCP READ CHUNK invalid size");
    }
    Connection* c = ConnOf(handle);
    if (c == nullptr) {
        return FailErr("TCP RECV failed. ERR=", kErrSocket);
    }
    if (c->buffer.empty()) {
        int32_t err = 0;
        const int r = RecvIntoBuffer(*c, err);
        if (r < 0) {
            return FailErr("TCP RECV failed. ERR=", err);
        }
    }
    const size_t n = std::min(c->buffer.size(), static_cast<size_t>(size));
    bytes = c->buffer.substr(0, n);
    c->buffer.erase(0, n);
    return 1;
}

// --- routing

int32_t SMTP_SendLine(int32_t handle, std::string text) {
    return g_Tls.active != 0 ? SMTP_TlsSendLine(handle, std::move(text)) : SMTP_TcpPrintLine(handle, std::move(text));
}

int32_t SMTP_SendRaw(int32_t handle, std::string bytes) {
    return g_Tls.active != 0 ? SMTP_TlsSend(handle, std::move(bytes)) : SMTP_TcpSend(handle, std::move(bytes));
}

int32_t SMTP_ReadLine(int32_t handle, std::string& line) {
    return g_Tls.active != 0 ? SMTP_TlsReadLine(handle, line) : SMTP_TcpLineInput(handle, line);
}

// --- TLS channel

int32_t SMTP_TlsAvailable() {
    if (GetModuleHandleA("Secur32.dll") != nullptr) {
        return 1;
    }
    return LoadLibraryA("Secur32.dll") != nullptr ? 1 : 0;  // stays loaded for the process
}

int32_t SMTP_TlsIsActive() {
    return g_Tls.active;
}

int32_t INT_SMTP_TlsMaxMessage() {
    return g_Tls.active != 0 ? g_Tls.maxMessage : 0;
}

int32_t SMTP_TlsReset() {
    if (g_Tls.contextHeld != 0) {
        DeleteSecurityContext(&g_Tls.context);
    }
    if (g_Tls.credentialsHeld != 0) {
        FreeCredentialsHandle(&g_Tls.credentials);
    }
    g_Tls = SmtpTlsChannel{};
    return 1;
}

// Client handshake over an open connection. The server's certificate chain and its name (targetHost) are checked
// by Schannel against the system's trust store; a failed check ends the handshake with its status.
int32_t SMTP_TlsStart(int32_t handle, std::string targetHost) {
    if (handle <= 0) {
        return Fail("TLS start invalid socket handle");
    }
    if (SMTP_TlsAvailable() == 0) {
        return Fail("SChannel is not available on this system");
    }
    SMTP_TlsReset();
    const std::string host = plain::Trim(targetHost);
    if (host.empty()) {
        return Fail("TLS target host missing");
    }
    char target[kMaxTargetHostChars + 1] = {};
    host.copy(target, std::min(host.size(), kMaxTargetHostChars));

    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SMTP_GetTlsMaxVersion() == 12 ? SP_PROT_TLS1_2_CLIENT : 0;
    cred.dwFlags = SCH_USE_STRONG_CRYPTO | SCH_CRED_AUTO_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    char package[] = UNISP_NAME_A;
    TimeStamp expiry{};
    SECURITY_STATUS status = AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr,
                                                       nullptr, &g_Tls.credentials, &expiry);
    if (status != SEC_E_OK) {
        FailStatus("AcquireCredentialsHandle failed. STATUS=", status);
        SMTP_TlsReset();
        return 0;
    }
    g_Tls.credentialsHeld = 1;

    std::string handshake;
    std::string extra;
    bool haveInput = false;
    for (int32_t round = 1;;) {
        bool sendFailed = false;
        status = HandshakeStep(handle, target, haveInput ? &handshake : nullptr, extra, sendFailed);
        if (sendFailed) {
            SMTP_TlsReset();
            return 0;
        }
        if (status == SEC_E_OK) {
            break;
        }
        if (status == SEC_I_CONTINUE_NEEDED) {
            handshake = extra;
        } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
            FailStatus("InitializeSecurityContext failed. STATUS=", status);
            SMTP_TlsReset();
            return 0;
        }
        std::string chunk;
        if (SMTP_TcpRecvChunk(handle, kMailTlsReadBytes, chunk) == 0) {
            SMTP_TlsReset();
            return 0;
        }
        if (chunk.empty()) {
            Fail("TLS handshake received no bytes");
            SMTP_TlsReset();
            return 0;
        }
        handshake += chunk;
        haveInput = true;
        if (++round > kMaxHandshakeRounds) {
            Fail("TLS handshake did not complete");
            SMTP_TlsReset();
            return 0;
        }
    }

    g_Tls.rawBuffer = extra;  // application data that came with the last handshake flight
    SecPkgContext_StreamSizes sizes{};
    status = QueryContextAttributesA(&g_Tls.context, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) {
        FailStatus("QueryContextAttributes(STREAM_SIZES) failed. STATUS=", status);
        SMTP_TlsReset();
        return 0;
    }
    if (sizes.cbHeader == 0 || sizes.cbTrailer == 0) {
        Fail("Invalid TLS stream sizes");
        SMTP_TlsReset();
        return 0;
    }
    g_Tls.headerSize = static_cast<int32_t>(sizes.cbHeader);
    g_Tls.trailerSize = static_cast<int32_t>(sizes.cbTrailer);
    g_Tls.maxMessage = sizes.cbMaximumMessage < 1 ? 16384 : static_cast<int32_t>(sizes.cbMaximumMessage);
    g_Tls.plainBuffer.clear();
    g_Tls.active = 1;
    SMTP_SetLastError("");
    return 1;
}

// Encrypts one record of plaintext and sends it.
int32_t SMTP_TlsEncryptSend(int32_t handle, std::string bytes) {
    if (g_Tls.active == 0) {
        return Fail("TLS not active");
    }
    std::vector<char> block(static_cast<size_t>(g_Tls.headerSize) + bytes.size() + g_Tls.trailerSize);
    std::copy(bytes.begin(), bytes.end(), block.begin() + g_Tls.headerSize);
    SecBuffer bufs[4] = {
        {static_cast<ULONG>(g_Tls.headerSize), SECBUFFER_STREAM_HEADER, block.data()},
        {static_cast<ULONG>(bytes.size()), SECBUFFER_DATA, block.data() + g_Tls.headerSize},
        {static_cast<ULONG>(g_Tls.trailerSize), SECBUFFER_STREAM_TRAILER,
         block.data() + g_Tls.headerSize + bytes.size()},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
    const SECURITY_STATUS status = EncryptMessage(&g_Tls.context, 0, &desc, 0);
    if (status != SEC_E_OK) {
        return FailStatus("EncryptMessage failed. STATUS=", status);
    }
    const size_t total = static_cast<size_t>(bufs[0].cbBuffer) + bufs[1].cbBuffer + bufs[2].cbBuffer;
    if (total == 0) {
        return Fail("EncryptMessage returned empty payload");
    }
    return SMTP_TcpSend(handle, std::string(block.data(), std::min(total, block.size())));
}

// Sends bytes as records of at most the channel's maximum message size.
int32_t SMTP_TlsSend(int32_t handle, std::string bytes) {
    if (g_Tls.active == 0) {
        return Fail("TLS not active");
    }
    const size_t recordBytes = g_Tls.maxMessage < 256 ? 4096 : static_cast<size_t>(g_Tls.maxMessage);
    for (size_t at = 0; at < bytes.size(); at += recordBytes) {
        if (SMTP_TlsEncryptSend(handle, bytes.substr(at, recordBytes)) == 0) {
            return 0;
        }
    }
    return 1;
}

int32_t SMTP_TlsSendLine(int32_t handle, std::string text) {
    return SMTP_TlsSend(handle, text + "\r\n");
}

// Appends one socket read of cipher text to the raw buffer.
int32_t SMTP_TlsFill(int32_t handle) {
    if (g_Tls.rawBuffer.size() >= kMaxTlsRawBytes) {
        return Fail("TLS record exceeds the receive buffer");
    }
    std::string chunk;
    if (SMTP_TcpRecvChunk(handle, kMailTlsReadBytes, chunk) == 0) {
        return 0;
    }
    if (chunk.empty()) {
        return Fail("TLS socket closed while reading");
    }
    g_Tls.rawBuffer += chunk;
    return 1;
}

// Decrypts records until new plaintext is in the plain buffer.
int32_t SMTP_TlsDecrypt(int32_t handle) {
    if (g_Tls.active == 0) {
        return Fail("TLS not active");
    }
    for (;;) {
        if (g_Tls.rawBuffer.empty() && SMTP_TlsFill(handle) == 0) {
            return 0;
        }
        std::string data = g_Tls.rawBuffer;
        SecBuffer bufs[4] = {{static_cast<ULONG>(data.size()), SECBUFFER_DATA, data.data()},
                             {0, SECBUFFER_EMPTY, nullptr},
                             {0, SECBUFFER_EMPTY, nullptr},
                             {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
        const SECURITY_STATUS status = DecryptMessage(&g_Tls.context, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (SMTP_TlsFill(handle) == 0) {
                return 0;
            }
            continue;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {
            return Fail("TLS context expired");
        }
        std::string extra;
        for (const SecBuffer& b : bufs) {
            if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0 && b.cbBuffer <= data.size()) {
                extra = data.substr(data.size() - b.cbBuffer);
            }
        }
        if (status == SEC_I_RENEGOTIATE) {
            if (ContinueAfterRenegotiate(handle, extra) == 0) {
                return 0;
            }
            continue;
        }
        if (status != SEC_E_OK) {
            return FailStatus("DecryptMessage failed. STATUS=", status);
        }
        const size_t before = g_Tls.plainBuffer.size();
        for (const SecBuffer& b : bufs) {
            if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0 && b.pvBuffer != nullptr) {
                g_Tls.plainBuffer.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            }
        }
        g_Tls.rawBuffer = extra;
        if (g_Tls.plainBuffer.size() > before) {
            return 1;
        }
    }
}

// The next CR LF-terminated line of plaintext (cut, like a clear line, after kMailTcpBufferBytes).
int32_t SMTP_TlsReadLine(int32_t handle, std::string& line) {
    line.clear();
    for (;;) {
        const size_t crlf = g_Tls.plainBuffer.find("\r\n");
        if (crlf != std::string::npos && crlf <= static_cast<size_t>(kMailTcpBufferBytes)) {
            line = g_Tls.plainBuffer.substr(0, crlf);
            g_Tls.plainBuffer.erase(0, crlf + 2);
            return 1;
        }
        if (g_Tls.plainBuffer.size() >= static_cast<size_t>(kMailTcpBufferBytes)) {
            line = g_Tls.plainBuffer.substr(0, kMailTcpBufferBytes);
            g_Tls.plainBuffer.erase(0, kMailTcpBufferBytes);
            return 1;
        }
        if (SMTP_TlsDecrypt(handle) == 0) {
            return 0;
        }
    }
}
