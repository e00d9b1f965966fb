#include "server/sessions.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "config/config_loader.h"
#include "net/http_headers.h"
#include "net/server_io.h"
#include "net/server_response.h"
#include "server/jsonrpc.h"
#include "core/log.h"

namespace {

// One session's event stream. `writeLock` is held for each event written to the stream and by the detach that
// ends it, so events never interleave, no event is written after the stream's own thread has detached (and then
// closed) the connection, and a slow stream only ever delays its own session's posts.
struct StreamLink {
    explicit StreamLink(HTP_ConnHandle c) : conn(c) {}
    const HTP_ConnHandle conn;
    std::mutex writeLock;
    std::atomic<bool> open{true};  // false once detached, or once a write failed
};

struct McpSession {
    std::string id;
    std::shared_ptr<StreamLink> stream;  // null when the session has no stream
    int32_t compat = 1;
    double lastSeen = 0.0;  // seconds on the session clock
    std::string sftpProfile;
    std::string protocolVersion;  // as negotiated by this session's client; empty until then
};

// g_sessionLock guards g_sessions (not the links' own state). It is never held while a stream is written.
std::mutex g_sessionLock;
std::vector<McpSession> g_sessions;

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

std::shared_ptr<StreamLink> INT_NewLink(HTP_ConnHandle conn) {
    return conn != 0 ? std::make_shared<StreamLink>(conn) : nullptr;
}

bool INT_LinkUsable(const std::shared_ptr<StreamLink>& link) {
    return link != nullptr && link->open.load();
}

// The live stream of the first session with that id, or null.
std::shared_ptr<StreamLink> INT_FindLink(const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    const McpSession* s = INT_Find(sessionId);
    if (s == nullptr || !INT_LinkUsable(s->stream))
        return nullptr;
    return s->stream;
}

// Writes one event on a stream. A failed write marks the stream unusable, so that later posts of its session are
// answered directly instead of waiting on a dead or stalled stream. True when every byte was sent.
bool INT_WriteEvent(StreamLink& link, const std::string& eventName, const std::string& data) {
    std::lock_guard<std::mutex> write(link.writeLock);
    if (!link.open.load())
        return false;
    int32_t err = 0;
    if (!INT_HTP_SendAll(link.conn, "event: " + eventName + "\r\ndata: " + data + "\r\n\r\n", err)) {
        link.open.store(false);
        MCP_Log(kLogError, "HTP_SendSseEvent: Failed to send event to handle " + std::to_string(link.conn) +
                               ". Error: " + std::to_string(err));
        return false;
    }
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug,
                "HTP_SendSseEvent: Successfully sent event '" + eventName + "' to handle " + std::to_string(link.conn));
    }
    return true;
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
    s.stream = INT_NewLink(streamConn);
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
                s->stream = INT_NewLink(streamConn);
            s->compat = compat;
            s->lastSeen = INT_Now();
            return;
        }
    }
    MCP_Session_Add(sessionId, streamConn, compat);
}

HTP_ConnHandle MCP_Session_FindConnection(const std::string& sessionId) {
    const std::shared_ptr<StreamLink> link = INT_FindLink(sessionId);
    return link != nullptr ? link->conn : 0;
}

SessionRoute MCP_Session_Touch(const std::string& sessionId) {
    SessionRoute route;
    std::lock_guard<std::mutex> lock(g_sessionLock);
    McpSession* s = INT_Find(sessionId);
    if (s == nullptr)
        return route;
    route.found = 1;
    route.compat = s->compat;
    route.streamConn = INT_LinkUsable(s->stream) ? s->stream->conn : 0;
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
    std::vector<std::shared_ptr<StreamLink>> links;
    {
        std::lock_guard<std::mutex> lock(g_sessionLock);
        for (McpSession& s : g_sessions) {
            if (s.stream != nullptr && s.stream->conn == conn) {
                links.push_back(std::move(s.stream));
                s.stream = nullptr;
            }
        }
    }
    // A write in progress finishes (or fails) before the connection may be closed.
    for (const std::shared_ptr<StreamLink>& link : links) {
        std::lock_guard<std::mutex> write(link->writeLock);
        link->open.store(false);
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

std::string MCP_Session_GetProtocolVersion(const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    const McpSession* s = INT_Find(sessionId);
    return s != nullptr ? s->protocolVersion : std::string();
}

void MCP_Session_SetProtocolVersion(const std::string& sessionId, const std::string& version) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    McpSession* s = INT_Find(sessionId);
    if (s != nullptr)
        s->protocolVersion = version;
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
    const std::string firstBytes = "event: endpoint\r\ndata: " + endpoint + "\r\n\r\n";
    McpSession s;
    s.id = sessionId;
    s.stream = INT_NewLink(conn);
    s.compat = 1;
    s.lastSeen = INT_Now();
    const std::shared_ptr<StreamLink> link = s.stream;
    bool sent = false;
    {
        // The stream's lock is taken before the session is visible, so that no answer can overtake the head.
        std::lock_guard<std::mutex> write(link->writeLock);
        {
            std::lock_guard<std::mutex> lock(g_sessionLock);
            g_sessions.push_back(std::move(s));
        }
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
    const std::shared_ptr<StreamLink> link = INT_FindLink(sessionId);
    if (link == nullptr) {
        MCP_Log(kLogError, "MCP_SendSseJsonRpcMessage: Could not find handle for Session ID " + sessionId);
        return 0;
    }
    return INT_WriteEvent(*link, "message", jsonRpcText) ? 1 : 0;
}

int32_t MCP_SendSseJsonRpcResult(const std::string& sessionId, int64_t id, const std::string& resultText) {
    return MCP_SendSseJsonRpcMessage(sessionId, INT_BuildResultText(id, resultText));
}

void MCP_BroadcastSseEvent(const std::string& eventName, const std::string& data) {
    if (MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, "Broadcasting SSE event: " + eventName);
    std::vector<std::shared_ptr<StreamLink>> links;
    {
        std::lock_guard<std::mutex> lock(g_sessionLock);
        for (const McpSession& s : g_sessions) {
            if (INT_LinkUsable(s.stream))
                links.push_back(s.stream);
        }
    }
    for (const std::shared_ptr<StreamLink>& link : links)
        INT_WriteEvent(*link, eventName, data);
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
