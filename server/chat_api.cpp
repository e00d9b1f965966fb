// The connection side of the built-in chat API: the route table over the endpoint settings, the thread routine that
// serves one accepted API connection (one request, then close), and the event-stream writers.
//
// Connection threads run here in parallel with each other and with the MCP endpoint: none takes the JSON-RPC request
// lock. They share only the settings (each request reads a copy), the log, the activity tracker and the upstream
// clients, which guard themselves.
#include "server/chat_api.h"

#include <winsock2.h>
#include <windows.h>

#include <exception>

#include "config/endpoint_settings.h"
#include "core/com_apartment.h"
#include "core/plain_text.h"
#include "net/origin_trust.h"
#include "net/server_io.h"
#include "net/server_response.h"
#include "server/chat_api_internal.h"
#include "server/client_handler.h"
#include "server/lifecycle.h"
#include "core/log.h"

namespace {

// A client that sends no request line within this time (or the session time-out, when shorter) is dropped, so an
// idle connection never holds a worker for the whole session time-out.
constexpr int32_t kApiRequestLineWaitSec = 30;

constexpr const char* kNotFoundBody = "{\"error\":\"Not Found\"}";

std::string INT_H(HTP_ConnHandle conn) {
    return std::to_string(static_cast<unsigned long long>(conn));
}

bool INT_SamePath(const std::string& path, const std::string& configured) {
    return INT_NormalizeRequestPath(path) == INT_NormalizeRequestPath(configured);
}

// True for a connection the peer closed, reset or aborted, and for a handle that no longer names a socket.
bool INT_IsDropError(int32_t err) {
    return err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAENOTSOCK || err == WSAESHUTDOWN;
}

// Peeks without consuming: true when the peer has gone.
bool INT_PeerGone(HTP_ConnHandle conn) {
    char byte = 0;
    const int n = recv(static_cast<SOCKET>(conn), &byte, 1, MSG_PEEK);
    if (n == 0)
        return true;
    return n == SOCKET_ERROR && INT_IsDropError(WSAGetLastError());
}

void INT_NotFound(HTP_ConnHandle conn) {
    INT_Api_Send(conn, 404, "Not Found", kNotFoundBody);
}

void INT_DispatchPost(HTP_ConnHandle conn,
                      const std::string& path,
                      const HTP_HeaderList& names,
                      const HTP_HeaderList& values) {
    std::string body;
    if (!INT_HTP_ReadBody(conn, names, values, body)) {
        if (INT_HTP_GetBodyReadStatus() == 413) {
            INT_Api_Send(conn, 413, "Payload Too Large", "");
        } else {
            INT_Api_Send(conn, 400, "Bad Request", "");
        }
        return;
    }
    if (BuiltInApi_IsChatRoute(path)) {
        BuiltInApi_ChatCompletions(conn, body);
    } else if (BuiltInApi_IsMessagesRoute(path)) {
        BuiltInApi_Messages(conn, body);
    } else {
        MCP_Log(kLogWarn, "INT_ApiClientHandler: POST dispatch failure for path '" + path + "'.");
        INT_NotFound(conn);
    }
}

void INT_DispatchGet(HTP_ConnHandle conn, const std::string& path) {
    if (BuiltInApi_IsModelsRoute(path)) {
        BuiltInApi_Models(conn);
        return;
    }
    MCP_Log(kLogWarn, "INT_ApiClientHandler: GET dispatch failure for path '" + path + "'.");
    INT_NotFound(conn);
}

// Reads, routes and answers the connection's one request.
void INT_ServeApiRequest(HTP_ConnHandle conn) {
    const int32_t timeoutSec = INT_GetSessionTimeoutSec();
    std::string method;
    std::string path;
    std::string version;
    if (!HTTP_Fix_SafeRead(conn, method, path, version,
                           timeoutSec < kApiRequestLineWaitSec ? timeoutSec : kApiRequestLineWaitSec)) {
        if (MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, INT_PeerGone(conn)
                                   ? "INT_ApiClientHandler: Client disconnected (Handle " + INT_H(conn) + ")."
                                   : "INT_ApiClientHandler: Failed to read request line (Handle " + INT_H(conn) + ").");
        }
        return;
    }
    method = plain::Upper(method);
    if (!BuiltInApi_HasRoute(path)) {
        MCP_Log(kLogWarn, "INT_ApiClientHandler: No built-in API route for path '" + path + "'.");
        INT_NotFound(conn);
        return;
    }
    HTP_HeaderList names;
    HTP_HeaderList values;
    if (!INT_HTP_ReadHeaders(conn, names, values)) {
        INT_Api_Send(conn, 400, "Bad Request", "");
        return;
    }
    if (!INT_HTP_IsTrustedOriginAndHost(names, values)) {
        MCP_Log(kLogWarn, std::string("Built-in API request rejected: untrusted Origin or Host."));
        INT_Api_Send(conn, 403, "Forbidden", "{\"error\":\"Untrusted Origin or Host\"}");
        return;
    }
    if (method == "POST") {
        INT_DispatchPost(conn, path, names, values);
    } else if (method == "GET") {
        INT_DispatchGet(conn, path);
    } else if (method == "OPTIONS") {
        INT_Api_Send(conn, 204, "No Content", "");
    } else {
        MCP_Log(kLogWarn, "INT_ApiClientHandler: Unsupported method '" + method + "' for path '" + path + "'.");
        INT_Api_Send(conn, 405, "Method Not Allowed", "{}");
    }
}

}  // namespace

int32_t BuiltInApi_IsChatRoute(const std::string& path) {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    return api.openAIEnabled != 0 && INT_SamePath(path, api.openAIChatPath) ? 1 : 0;
}

int32_t BuiltInApi_IsModelsRoute(const std::string& path) {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    return api.openAIEnabled != 0 && INT_SamePath(path, api.openAIModelsPath) ? 1 : 0;
}

int32_t BuiltInApi_IsMessagesRoute(const std::string& path) {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    return api.anthropicEnabled != 0 && INT_SamePath(path, api.anthropicMessagesPath) ? 1 : 0;
}

int32_t BuiltInApi_HasRoute(const std::string& path) {
    if (MCP_Endpoint_GetSettings().builtinApi.enabled == 0)
        return 0;
    return BuiltInApi_IsChatRoute(path) != 0 || BuiltInApi_IsModelsRoute(path) != 0 ||
                   BuiltInApi_IsMessagesRoute(path) != 0
               ? 1
               : 0;
}

// Serves the one request of `conn` and always closes it. An unexpected failure is logged (unless the peer had simply
// gone) and nothing more is sent; the connection is closed in that case too.
int32_t INT_ApiClientHandler(HTP_ConnHandle conn) {
    if (MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, "INT_ApiClientHandler: Thread started for Handle " + INT_H(conn));
    int32_t result = 0;
    if (MCP_ServerStopFlag.load() == 0) {
        try {
            INT_ServeApiRequest(conn);
        } catch (const std::exception& e) {
            if (!INT_PeerGone(conn))
                MCP_Log(kLogError, "INT_ApiClientHandler CRITICAL (Handle " + INT_H(conn) + "): " + e.what());
            result = -1;
        } catch (...) {
            if (!INT_PeerGone(conn))
                MCP_Log(kLogError, "INT_ApiClientHandler CRITICAL (Handle " + INT_H(conn) + "): unknown failure");
            result = -1;
        }
    }
    INT_HTP_CloseConnection(conn);
    // The IQ route may enter the thread's COM apartment; it is left before the thread serves anything else.
    COM_LeaveThreadApartment();
    return result;
}

bool BuiltInApi_SendStreamHead(HTP_ConnHandle conn) {
    return INT_HTP_SendSseHandshake(conn, std::string());
}

bool BuiltInApi_SendStreamData(HTP_ConnHandle conn, const std::string& text) {
    int32_t err = 0;
    return INT_HTP_SendAll(conn, "data: " + text + "\r\n\r\n", err);
}

bool INT_Api_Send(HTP_ConnHandle conn, int32_t status, const std::string& reason, const std::string& body) {
    return INT_HTP_SendResponse(conn, status, reason, body, 0);
}
