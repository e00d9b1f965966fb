#include "server/client_handler.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/com_apartment.h"
#include "net/origin_trust.h"
#include "net/server_io.h"
#include "net/server_response.h"
#include "core/text_encoding.h"
#include "net/url.h"
#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/methods.h"
#include "server/sessions.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDefaultSessionTimeoutSec = 300;
// A client that does not deliver its request line within this time (or the session time-out, when shorter) is
// dropped, so that an idle or trickling connection never holds a worker slot for the whole session time-out.
constexpr int32_t kMaxRequestLineWaitSec = 30;
constexpr int32_t kStreamHoldStepMs = 250;
constexpr size_t kStreamDiscardBytes = 1024;
constexpr size_t kLineLogChars = 60;
constexpr size_t kInvalidLineLogChars = 80;
constexpr size_t kPathLogChars = 40;

constexpr const char* kAccessControlLines =
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Mcp-Session-Id\r\n"
    "Access-Control-Allow-Headers: mcp-protocol-version\r\n"
    "Access-Control-Expose-Headers: Mcp-Session-Id\r\n"
    "Access-Control-Expose-Headers: mcp-protocol-version\r\n";

std::string INT_Seconds3(Clock::time_point start) {
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.3f", s);
    return buf;
}

std::string INT_H(HTP_ConnHandle conn) {
    return std::to_string(static_cast<unsigned long long>(conn));
}

// True when the peer has closed or reset the connection (looked at without consuming anything).
bool INT_PeerClosed(HTP_ConnHandle conn) {
    const SOCKET s = static_cast<SOCKET>(conn);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 0};
    const int ready = select(0, &set, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR)
        return true;
    if (ready == 0)
        return false;
    char byte = 0;
    const int n = recv(s, &byte, 1, MSG_PEEK);
    if (n == 0)
        return true;
    if (n == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        return err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAENOTSOCK;
    }
    return false;
}

// Holds an event stream open until its deadline, the server's stop, the peer's close, or until the stream is no
// longer usable (its session was pruned or a write to it failed). Whatever the client sends on it is discarded.
void INT_HoldStream(HTP_ConnHandle conn, const std::string& sessionId, Clock::time_point deadline) {
    const SOCKET s = static_cast<SOCKET>(conn);
    char scratch[kStreamDiscardBytes];
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (MCP_ServerStopFlag.load() != 0 || now >= deadline || MCP_Session_FindConnection(sessionId) != conn)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        const long waitUs = static_cast<long>(left < kStreamHoldStepMs * 1000 ? left : kStreamHoldStepMs * 1000);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv{0, waitUs};
        const int ready = select(0, &set, nullptr, nullptr, &tv);
        if (ready == SOCKET_ERROR)
            return;
        if (ready == 0)
            continue;
        const int n = recv(s, scratch, static_cast<int>(sizeof(scratch)), 0);
        if (n == 0)
            return;  // the client closed the stream
        if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
            return;
    }
}

// Sends `head` and then `body` in kHtpSendPieceBytes pieces; logs failures with the handler's wording.
void INT_SendHeadAndBody(HTP_ConnHandle conn, const std::string& head, const std::string& body) {
    int32_t err = 0;
    if (!INT_HTP_SendAll(conn, head, err)) {
        MCP_Log(kLogError,
                "INT_ClientHandler: Header SEND error " + std::to_string(err) + " (Handle " + INT_H(conn) + ")");
        return;
    }
    for (size_t pos = 0; pos < body.size(); pos += kHtpSendPieceBytes) {
        if (!INT_HTP_SendAll(conn, body.substr(pos, kHtpSendPieceBytes), err)) {
            MCP_Log(kLogError,
                    "INT_ClientHandler: Body SEND error " + std::to_string(err) + " (Handle " + INT_H(conn) + ")");
            return;
        }
    }
}

// The version a direct answer announces: the one its session negotiated, else the one the request named (already
// known to be spoken here), else the default.
std::string INT_AnswerProtocolVersion(const RpcReply& reply, const std::string& requested) {
    if (!reply.protocolVersion.empty())
        return reply.protocolVersion;
    return requested.empty() ? std::string(kDefaultProtocolVersion) : requested;
}

void INT_SendDirectAnswer(HTP_ConnHandle conn,
                          const std::string& answer,
                          const std::string& protocolVersion,
                          const RpcReply& reply,
                          Clock::time_point start) {
    std::string head = "HTTP/1.1 200 OK\r\n" + INT_HTP_CorsOriginLines() + kAccessControlLines;
    head += "mcp-protocol-version: " + protocolVersion + "\r\n";
    head += "Content-Type: application/json; charset=utf-8\r\n";
    if (!reply.sessionId.empty())
        head += "Mcp-Session-Id: " + reply.sessionId + "\r\n";
    head += "Content-Length: " + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n";
    INT_SendHeadAndBody(conn, head, answer);
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, "INT_ClientHandler (Handle " + INT_H(conn) + "): POST done (" +
                               std::to_string(answer.size()) + " bytes, " + INT_Seconds3(start) + "s)");
    }
}

void INT_HandlePost(HTP_ConnHandle conn,
                    const std::string& path,
                    const HTP_HeaderList& names,
                    const HTP_HeaderList& values,
                    Clock::time_point start) {
    std::string body;
    if (!INT_HTP_ReadBody(conn, names, values, body)) {
        if (INT_HTP_GetBodyReadStatus() == 413) {
            INT_HTP_SendResponse(conn, 413, "Payload Too Large", "", 0);
        } else {
            INT_HTP_SendResponse(conn, 400, "Bad Request", "", 0);
        }
        return;
    }
    // A client names the version it settled on in every request after initialize; one the server does not speak
    // cannot be answered in it.
    const std::string requestedVersion =
        plain::TrimWhite(INT_HTP_GetHeaderValue(names, values, "mcp-protocol-version"));
    if (!requestedVersion.empty() && MCP_IsSupportedProtocolVersion(requestedVersion) == 0) {
        MCP_Log(kLogWarn, "INT_ClientHandler (Handle " + INT_H(conn) + "): unsupported mcp-protocol-version '" +
                              requestedVersion.substr(0, kLineLogChars) + "'.");
        INT_HTP_SendResponse(
            conn, 400, "Bad Request",
            "{\"error\":\"Unsupported mcp-protocol-version; supported: " + MCP_SupportedProtocolVersionsText() + "\"}",
            0);
        return;
    }
    std::string sessionId = INT_GetSessionIdFromPath(path);
    if (sessionId.empty())
        sessionId = plain::TrimWhite(INT_HTP_GetHeaderValue(names, values, "mcp-session-id"));
    // An id no session can carry is ignored (sessions only hold ids that may be echoed in a header).
    if (!sessionId.empty() && !MCP_IsAcceptableSessionId(sessionId))
        sessionId.clear();

    INT_SetThreadCompat(1);
    bool routeToStream = false;
    if (!sessionId.empty()) {
        const SessionRoute route = MCP_Session_Touch(sessionId);
        if (route.found) {
            INT_SetThreadCompat(route.compat);
            routeToStream = route.streamConn > 0 && route.streamConn != conn;
        }
    }
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, "INT_ClientHandler (Handle " + INT_H(conn) +
                               "): Calling INT_ProcessCommand (Compat=" + std::to_string(INT_GetThreadCompat()) + ")");
    }
    RpcReply reply;
    const std::string answer = INT_ProcessCommandEx(body, sessionId, reply);

    // A stream that ended while the message was processed cannot take the answer: it is then sent directly.
    if (routeToStream && (answer.empty() || MCP_SendSseJsonRpcMessage(sessionId, answer))) {
        const std::string head = "HTTP/1.1 202 Accepted\r\n" + INT_HTP_CorsOriginLines() + kAccessControlLines +
                                 "Content-Length: 0\r\nConnection: close\r\n\r\n";
        int32_t err = 0;
        if (!INT_HTP_SendAll(conn, head, err)) {
            MCP_Log(kLogError, "INT_ClientHandler: Legacy SSE ACK SEND error " + std::to_string(err) + " (Handle " +
                                   INT_H(conn) + ")");
        } else if (MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, "INT_ClientHandler (Handle " + INT_H(conn) + "): Legacy SSE POST accepted (" +
                                   std::to_string(answer.size()) + " bytes routed via SSE, " + INT_Seconds3(start) +
                                   "s)");
        }
        return;
    }
    INT_SendDirectAnswer(conn, answer, INT_AnswerProtocolVersion(reply, requestedVersion), reply, start);
}

// Serves requests until one ends the connection. Result 0.
int32_t INT_RequestLoop(HTP_ConnHandle conn) {
    bool keepAlive = true;
    while (keepAlive && MCP_ServerStopFlag.load() == 0) {
        const Clock::time_point start = Clock::now();
        const int32_t timeoutSec = INT_GetSessionTimeoutSec();
        const Clock::time_point deadline = start + std::chrono::seconds(timeoutSec);
        const int32_t lineWaitSec = timeoutSec < kMaxRequestLineWaitSec ? timeoutSec : kMaxRequestLineWaitSec;
        std::string method;
        std::string path;
        std::string version;
        if (!HTTP_Fix_SafeRead(conn, method, path, version, lineWaitSec)) {
            if (MCP_LogPasses(kLogDebug)) {
                if (INT_PeerClosed(conn)) {
                    MCP_Log(kLogDebug, "INT_ClientHandler: Client disconnected (Handle " + INT_H(conn) + ").");
                } else {
                    MCP_Log(kLogDebug, "INT_ClientHandler: Failed to read request line (Handle " + INT_H(conn) + ").");
                }
            }
            break;
        }
        const std::string upper = plain::Upper(method);
        if ((upper == "POST" || upper == "GET") && !INT_IsMcpPath(path)) {
            INT_HTP_SendResponse(conn, 404, "Not Found", "{\"error\":\"Not Found\"}", 0);
            break;
        }
        HTP_HeaderList names;
        HTP_HeaderList values;
        if (!INT_HTP_ReadHeaders(conn, names, values)) {
            INT_HTP_SendResponse(conn, 400, "Bad Request", "", 0);
            break;
        }
        if (!INT_HTP_IsTrustedOriginAndHost(names, values)) {
            MCP_Log(kLogWarn, std::string("HTTP request rejected: untrusted Origin or Host."));
            INT_HTP_SendResponse(conn, 403, "Forbidden", "{\"error\":\"Untrusted Origin or Host\"}", 0);
            break;
        }
        if (upper == "POST") {
            INT_HandlePost(conn, path, names, values, start);
            break;
        }
        if (upper == "GET") {
            const std::string sessionId = INT_HandleLegacySseHandshake(conn, path, version, names, values);
            if (!sessionId.empty())
                INT_HoldStream(conn, sessionId, deadline);
            break;
        }
        keepAlive = INT_HandleUnsupportedRequest(conn, method) != 0;
    }
    return 0;
}

}  // namespace

int32_t INT_GetSessionTimeoutSec() {
    const int32_t v = MCP_SessionTimeoutSec.load();
    return v > 0 ? v : kDefaultSessionTimeoutSec;
}

int32_t INT_ServeConnection(HTP_ConnHandle conn) {
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, "INT_ClientHandler: Thread started for Handle " + INT_H(conn));
    }
    int32_t result = 0;
    try {
        result = INT_RequestLoop(conn);
    } catch (const std::exception& e) {
        if (!INT_PeerClosed(conn)) {
            MCP_Log(kLogError, "INT_ClientHandler CRITICAL (Handle " + INT_H(conn) + "): " + e.what());
        }
        result = -1;
    } catch (...) {
        if (!INT_PeerClosed(conn)) {
            MCP_Log(kLogError, "INT_ClientHandler CRITICAL (Handle " + INT_H(conn) + "): unknown failure");
        }
        result = -1;
    }
    // Once this thread closes the connection its handle may be reused: no session may route to it any more.
    MCP_Session_DetachStream(conn);
    INT_HTP_CloseConnection(conn);
    // Tools that call COM enter the thread's apartment when they first need it (most requests never do).
    COM_LeaveThreadApartment();
    return result;
}

DWORD WINAPI INT_ClientHandler(LPVOID param) {
    const int32_t r = INT_ServeConnection(static_cast<HTP_ConnHandle>(reinterpret_cast<uintptr_t>(param)));
    return static_cast<DWORD>(r);
}

int32_t HTTP_Fix_SafeRead(HTP_ConnHandle conn,
                          std::string& method,
                          std::string& path,
                          std::string& version,
                          int32_t timeoutSec) {
    method.clear();
    path.clear();
    version.clear();
    if (timeoutSec == 0)
        timeoutSec = 5;
    const bool debug = MCP_LogPasses(kLogDebug) != 0;
    if (debug) {
        MCP_Log(kLogDebug,
                "HTTP_Fix: SafeRead CALLED | Handle=" + INT_H(conn) + " | Timeout=" + std::to_string(timeoutSec) + "s");
    }
    const Clock::time_point start = Clock::now();
    const bool ok = INT_HTP_ReadRequestLine(conn, method, path, version, timeoutSec);
    const std::string line = plain::TrimWhite(method + " " + path + " " + version);
    if (debug) {
        MCP_Log(kLogDebug, "HTTP_Fix: Raw result | Handle=" + INT_H(conn) + " | Line='" +
                               line.substr(0, kLineLogChars) + (line.size() > kLineLogChars ? "..." : "") + "'" +
                               " | Success=" + (ok ? "YES" : "NO"));
    }
    if (ok && !INT_IsValidRequestLine(line)) {
        MCP_Log(kLogError, "HTTP_Fix: INVALID request line detected! | Handle=" + INT_H(conn) + " | Line='" +
                               line.substr(0, kInvalidLineLogChars) + "'" +
                               " | This indicates TCP buffer pollution (handle reuse)");
        if (line.find(':') != std::string::npos && line.find('/') == std::string::npos) {
            MCP_Log(kLogError, std::string("HTTP_Fix: Line appears to be a HEADER field, not a request line!"));
        }
        method.clear();
        path.clear();
        version.clear();
        return 0;
    }
    if (debug) {
        if (ok) {
            MCP_Log(kLogDebug, "HTTP_Fix: Valid request line | Handle=" + INT_H(conn) + " | " + method + " " +
                                   path.substr(0, kPathLogChars) + " " + version);
        } else {
            MCP_Log(kLogDebug,
                    "HTTP_Fix: Read failed | Handle=" + INT_H(conn) + " | Elapsed=" + INT_Seconds3(start) + "s");
        }
    }
    if (!ok) {
        method.clear();
        path.clear();
        version.clear();
    }
    return ok ? 1 : 0;
}

int32_t INT_IsValidRequestLine(const std::string& line) {
    if (line.size() < 10 || line.size() > 8192)
        return 0;
    const size_t b1 = line.find(' ');
    if (b1 == std::string::npos)
        return 0;
    const size_t b2 = line.find(' ', b1 + 1);
    if (b2 == std::string::npos)
        return 0;
    const std::string method = line.substr(0, b1);
    const std::string path = line.substr(b1 + 1, b2 - b1 - 1);
    const size_t b3 = line.find(' ', b2 + 1);
    const std::string version = line.substr(b2 + 1, b3 == std::string::npos ? std::string::npos : b3 - b2 - 1);
    if (method.empty() || method.size() > 10)
        return 0;
    static const char* const kMethods[] = {"GET",     "POST",  "PUT",     "DELETE", "HEAD",
                                           "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    const std::string um = plain::Upper(method);
    bool known = false;
    for (const char* m : kMethods)
        known = known || um == m;
    if (!known)
        return 0;
    if (path.empty() || path.size() > 2048 || path[0] != '/')
        return 0;
    if (version.size() < 8 || version.size() > 10)
        return 0;
    if (plain::Upper(version.substr(0, 5)) != "HTTP/")
        return 0;
    return 1;
}

int32_t INT_IsMcpPath(const std::string& path) {
    std::string p = plain::TrimWhite(path);
    const size_t q = p.find('?');
    if (q != std::string::npos)
        p = p.substr(0, q);
    return plain::Lower(p) == "/mcp" ? 1 : 0;
}

std::string INT_GetSessionIdFromPath(const std::string& path) {
    const size_t at = path.find("session_id=");
    if (at == std::string::npos)
        return std::string();
    std::string value = path.substr(at + 11);
    const size_t amp = value.find('&');
    if (amp != std::string::npos)
        value = value.substr(0, amp);
    return HTP_WideToUtf8(HTP_UrlDecode(value));
}

std::string INT_NormalizeRequestPath(const std::string& path) {
    std::string p = plain::TrimWhite(path);
    const size_t q = p.find('?');
    if (q != std::string::npos)
        p = p.substr(0, q);
    if (p.empty())
        return "/";
    if (p[0] != '/')
        p = "/" + p;
    return plain::Lower(p);
}

int32_t INT_HandleUnsupportedRequest(HTP_ConnHandle conn, const std::string& method) {
    MCP_Log(kLogError,
            "INT_HandleUnsupportedRequest: Unsupported method '" + method + "' received for Handle  " + INT_H(conn));
    if (plain::Upper(method) == "OPTIONS") {
        INT_HTP_SendResponse(conn, 200, "OK", "", 1);
    } else {
        INT_HTP_SendResponse(conn, 405, "Method Not Allowed", "{}", 1);
    }
    return 1;
}
