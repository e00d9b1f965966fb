// Writing what the server sends back on a client connection: JSON responses, the event-stream head and its events;
// closing a connection and naming its peer. Each connection is written by one thread at a time (the session code
// arranges that); nothing here takes a lock. Send failures are logged and reported; the caller closes.
#include "net/server_response.h"

#include <winsock2.h>

#include <string>

#include "net/server_io.h"
#include "net/origin_trust.h"
#include "core/log.h"

namespace {

// After our side is shut down, bytes the peer is still sending are drained for at most this long: closing a socket
// with unread data resets the connection, and the peer may then lose the answer it has not read yet.
constexpr DWORD kHtpCloseDrainMs = 500;

const char* const kCorsTailLines =
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Mcp-Session-Id\r\n"
    "Access-Control-Allow-Headers: mcp-protocol-version\r\n"
    "Access-Control-Expose-Headers: Mcp-Session-Id\r\n"
    "Access-Control-Expose-Headers: mcp-protocol-version\r\n";

bool INT_IsDebugLogged() {
    return MCP_LogLevel.load() >= kLogDebug;
}

bool INT_IsBlankOrEmptyObject(const std::string& body) {
    return body.find_first_not_of(' ') == std::string::npos || body == "{}";
}

std::string INT_HandleText(HTP_ConnHandle conn) {
    return std::to_string(conn);
}

}  // namespace

// Sends status line, the fixed headers and the body (in pieces of kHtpSendPieceBytes). An error status with an
// empty or "{}" body gets a body naming the status. True when everything was sent.
bool INT_HTP_SendResponse(HTP_ConnHandle conn,
                          int32_t status,
                          const std::string& reason,
                          const std::string& body,
                          int32_t keepAlive) {
    std::string payload = body;
    if (status >= 400 && INT_IsBlankOrEmptyObject(body)) {
        payload = "{ \"error\": \"HTTP " + std::to_string(status) + " " + reason + "\" }";
    }
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    head += "Server: ZOL-MCP-Server/1.0\r\n";
    head += "mcp-protocol-version: 2024-10-07\r\n";
    head += INT_HTP_CorsOriginLines();
    head += kCorsTailLines;
    head += "Cache-Control: no-store\r\n";
    head += "Content-Type: application/json; charset=utf-8\r\n";
    head += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
    head += keepAlive == 1 ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";

    int32_t err = 0;
    if (!INT_HTP_SendAll(conn, head, err)) {
        const bool gone = INT_HTP_IsPeerGoneError(err);
        MCP_Log(gone ? kLogDebug : kLogError, std::string("INT_HTP_SendResponse: Header SEND ") +
                                                  (gone ? "peer-closed" : "failed") + ". H=" + INT_HandleText(conn) +
                                                  " ERR=" + std::to_string(err));
        return false;
    }
    for (size_t pos = 0; pos < payload.size(); pos += kHtpSendPieceBytes) {
        if (!INT_HTP_SendAll(conn, payload.substr(pos, kHtpSendPieceBytes), err)) {
            const bool gone = INT_HTP_IsPeerGoneError(err);
            MCP_Log(gone ? kLogDebug : kLogError,
                    std::string("INT_HTP_SendResponse: Body SEND ") + (gone ? "peer-closed" : "failed") +
                        ". H=" + INT_HandleText(conn) + " ERR=" + std::to_string(err) +
                        " Pos=" + std::to_string(pos + 1) + " Len=" + std::to_string(payload.size()));
            return false;
        }
    }
    return true;
}

// Writes the event-stream response head followed directly by firstBytes, in one send.
bool INT_HTP_SendSseHandshake(HTP_ConnHandle conn, const std::string& firstBytes) {
    std::string text = "HTTP/1.1 200 OK\r\n";
    text += "Connection: keep-alive\r\n";
    text += "Content-Type: text/event-stream; charset=utf-8\r\n";
    text += "Cache-Control: no-cache\r\n";
    text += INT_HTP_CorsOriginLines();
    text += kCorsTailLines;
    text += "\r\n";
    text += firstBytes;
    if (INT_IsDebugLogged()) {
        MCP_Log(kLogDebug, "Sending SSE Handshake Response (" + INT_HTP_SignedText(static_cast<int64_t>(text.size())) +
                               " bytes) to Handle " + INT_HTP_SignedText(static_cast<int64_t>(conn)) + ".");
    }
    int32_t err = 0;
    return INT_HTP_SendAll(conn, text, err);
}

// Sends one event: the event line, one data line and the empty line that ends the event.
void HTP_SendSseEvent(HTP_ConnHandle conn, const std::string& eventName, const std::string& data) {
    const std::string event = "event: " + eventName + "\r\ndata: " + data + "\r\n\r\n";
    int32_t err = 0;
    if (INT_HTP_SendAll(conn, event, err)) {
        MCP_Log(kLogDebug, "HTP_SendSseEvent: Successfully sent event '" + eventName + "' to handle " +
                               INT_HTP_SignedText(static_cast<int64_t>(conn)));
    } else {
        MCP_Log(kLogError, "HTP_SendSseEvent: Failed to send event to handle " +
                               INT_HTP_SignedText(static_cast<int64_t>(conn)) + ". Error: " + INT_HTP_SignedText(err));
    }
}

// A plainer JSON response with caller-given extra header lines, always "Connection: close"; the outcome is not
// reported.
void HTP_SendJsonResponse(HTP_ConnHandle conn,
                          int32_t status,
                          const std::string& reason,
                          const std::vector<std::string>* extraHeaderLines,
                          const std::string& body) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    text += "Content-Type: application/json; charset=utf-8\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n";
    if (extraHeaderLines != nullptr) {
        for (const std::string& line : *extraHeaderLines) {
            text += line + "\r\n";
        }
    }
    text += "\r\n";
    text += body;
    if (INT_IsDebugLogged()) {
        MCP_Log(kLogDebug, "HTP_SendJsonResponse: Sending final HTTP response (" +
                               INT_HTP_SignedText(static_cast<int64_t>(text.size())) +
                               " bytes). Hexdump of body follows:");
    }
    int32_t err = 0;
    INT_HTP_SendAll(conn, text, err);
}

// Shuts our side down, drains what the peer still sends for a short while, and closes the socket.
void INT_HTP_CloseConnection(HTP_ConnHandle conn) {
    const SOCKET s = static_cast<SOCKET>(conn);
    if (shutdown(s, SD_SEND) == 0) {
        const DWORD start = GetTickCount();
        std::string discard;
        int32_t err = 0;
        // Stops at the first wait without data (or at the peer's close), and after kHtpCloseDrainMs in any case.
        while (GetTickCount() - start < kHtpCloseDrainMs) {
            discard.clear();
            if (INT_HTP_Receive(conn, kHtpSendPieceBytes, discard, err) != HTP_RecvOutcome::kBytes) {
                break;
            }
        }
    }
    closesocket(s);
    MCP_Log(kLogDebug, "Client disconnected: Handle " + INT_HTP_SignedText(static_cast<int64_t>(conn)));
}

// The peer's IPv4 address in dotted form; empty when it cannot be had (or the peer is not IPv4).
std::string INT_HTP_GetPeerAddress(HTP_ConnHandle conn) {
    sockaddr_storage address{};
    int size = sizeof(address);
    if (getpeername(static_cast<SOCKET>(conn), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.ss_family != AF_INET) {
        return std::string();
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v4->sin_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}
