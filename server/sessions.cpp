#include "server/sessions.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "net/http_headers.h"
#include "net/server_response.h"
#include "config/config_loader.h"
#include "server/jsonrpc.h"
#include "server/log.h"

namespace {

struct McpSession {
    std::string id;
    HTP_ConnHandle streamConn = 0;
    int32_t compat = 1;
    double lastSeen = 0.0;  // seconds on the session clock
    std::string sftpProfile;
};

// g_sessionLock guards g_sessions.
std::mutex g_sessionLock;
std::vector<McpSession> g_sessions;

// Held around every write to a session's stream and around detaching a stream, so that no event is written
// to a connection after its stream thread has detached (and then closed) it, and two events never interleave.
std::mutex g_streamWriteLock;

thread_local int32_t t_compat = 1;

double INT_DefaultClock() {
    return static_cast<double>(GetTickCount64()) / 1000.0;
}
std::atomic<SessionClockFn> g_clock{&INT_DefaultClock};

double INT_Now() {
    return g_clock.load()();
}

McpSession* INT_Find(const std::string& id) {
    for (McpSession& s : g_sessions) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

HTP_ConnHandle INT_FindConnection(const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    const McpSession* s = INT_Find(sessionId);
    return s != nullptr ? s->streamConn : 0;
}

}  // namespace

int32_t MCP_IsAcceptableSessionId(const std::string& id) {
    if (id.empty() || id.size() > kMaxSessionIdChars)
        return 0;
    for (unsigned char c : id) {
        if (c < 0x21 || c > 0x7E)
            return 0;
    }
    return 1;
}

void MCP_Session_Add(const std::string& sessionId, HTP_ConnHandle streamConn, int32_t compat) {
    McpSession s;
    s.id = sessionId;
    s.streamConn = streamConn;
    s.compat = compat;
    s.lastSeen = INT_Now();
    std::lock_guard<std::mutex> lock(g_sessionLock);
    g_sessions.push_back(std::move(s));
}

void MCP_Session_Upsert(const std::string& sessionId, HTP_ConnHandle streamConn, int32_t compat) {
    {
        std::lock_guard<std::mutex> lock(g_sessionLock);
        McpSession* s = INT_Find(sessionId);
        if (s != nullptr) {
            if (streamConn != 0)
                s->streamConn = streamConn;
            s->compat = compat;
            s->lastSeen = INT_Now();
            return;
        }
    }
    MCP_Session_Add(sessionId, streamConn, compat);
}

HTP_ConnHandle MCP_Session_FindConnection(const std::string& sessionId) {
    return INT_FindConnection(sessionId);
}

SessionRoute MCP_Session_Touch(const std::string& sessionId) {
    SessionRoute route;
    std::lock_guard<std::mutex> lock(g_sessionLock);
    McpSession* s = INT_Find(sessionId);
    if (s == nullptr)
        return route;
    route.found = 1;
    route.compat = s->compat;
    route.streamConn = s->streamConn;
    s->lastSeen = INT_Now();
    return route;
}

void MCP_Session_PruneExpired() {
    const int32_t configured = MCP_SessionTimeoutSec.load();
    const double timeout = configured > 0 ? configured : 300;
    const double now = INT_Now();
    std::lock_guard<std::mutex> lock(g_sessionLock);
    std::vector<McpSession> kept;
    kept.reserve(g_sessions.size());
    for (McpSession& s : g_sessions) {
        if (now - s.lastSeen <= timeout)
            kept.push_back(std::move(s));
    }
    g_sessions.swap(kept);
}

int32_t MCP_Session_Count() {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    return static_cast<int32_t>(g_sessions.size());
}

void MCP_Session_DetachStream(HTP_ConnHandle conn) {
    if (conn == 0)
        return;
    std::lock_guard<std::mutex> write(g_streamWriteLock);
    std::lock_guard<std::mutex> lock(g_sessionLock);
    for (McpSession& s : g_sessions) {
        if (s.streamConn == conn)
            s.streamConn = 0;
    }
}

std::string MCP_Session_GetSftpProfile(const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    const McpSession* s = INT_Find(sessionId);
    return s != nullptr ? s->sftpProfile : std::string();
}

void MCP_Session_SetSftpProfile(const std::string& sessionId, const std::string& profile) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    McpSession* s = INT_Find(sessionId);
    if (s != nullptr)
        s->sftpProfile = profile;
}

std::string INT_HandleLegacySseHandshake(HTP_ConnHandle conn,
                                         const std::string& /*path*/,
                                         const std::string& /*version*/,
                                         const HTP_HeaderList& /*names*/,
                                         const HTP_HeaderList& /*values*/) {
    MCP_Log(kLogInfo, std::string("   GET request received for legacy SSE handshake."));
    const std::string sessionId = HTP_NewGuidText();
    if (sessionId.empty())
        return std::string();
    const std::string endpoint = "/mcp?session_id=" + sessionId;
    MCP_Session_Add(sessionId, conn, 1);
    const std::string firstBytes = "event: endpoint\r\ndata: " + endpoint + "\r\n\r\n";
    bool sent = false;
    {
        std::lock_guard<std::mutex> write(g_streamWriteLock);
        sent = INT_HTP_SendSseHandshake(conn, firstBytes);
    }
    if (!sent) {
        MCP_Session_DetachStream(conn);
        return std::string();
    }
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, "   Handshake complete. Sent legacy endpoint event: " + endpoint);
    }
    return sessionId;
}

int32_t MCP_SendSseJsonRpcMessage(const std::string& sessionId, const std::string& jsonRpcText) {
    std::lock_guard<std::mutex> write(g_streamWriteLock);
    const HTP_ConnHandle conn = INT_FindConnection(sessionId);
    if (conn == 0) {
        MCP_Log(kLogError, "MCP_SendSseJsonRpcMessage: Could not find handle for Session ID " + sessionId);
        return 0;
    }
    HTP_SendSseEvent(conn, "message", jsonRpcText);
    return 1;
}

int32_t MCP_SendSseJsonRpcResult(const std::string& sessionId, int64_t id, const std::string& resultText) {
    return MCP_SendSseJsonRpcMessage(sessionId, INT_BuildResultText(id, resultText));
}

void MCP_BroadcastSseEvent(const std::string& eventName, const std::string& data) {
    if (MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, "Broadcasting SSE event: " + eventName);
    std::vector<HTP_ConnHandle> conns;
    std::lock_guard<std::mutex> write(g_streamWriteLock);
    {
        std::lock_guard<std::mutex> lock(g_sessionLock);
        for (const McpSession& s : g_sessions) {
            if (s.streamConn != 0)
                conns.push_back(s.streamConn);
        }
    }
    for (HTP_ConnHandle c : conns)
        HTP_SendSseEvent(c, eventName, data);
}

int32_t INT_GetThreadCompat() {
    return t_compat;
}

void INT_SetThreadCompat(int32_t compat) {
    t_compat = compat;
}

void MCP_Session_SetClock(SessionClockFn fn) {
    g_clock.store(fn != nullptr ? fn : &INT_DefaultClock);
}

void MCP_Session_Clear() {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    g_sessions.clear();
    g_sessions.shrink_to_fit();
}
