// MCP sessions and the older event-stream transport.
//
// A session is known by a text id. It is created by a GET on /mcp (which opens an event stream owned by the
// session) or by initialize / notifications/initialized (no stream). POSTs that name a session with a live
// stream get 202 and their answer as a "message" event on that stream. The table is guarded by the session lock.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_request.h"

// Longest client-chosen session id that is accepted (and echoed in "Mcp-Session-Id").
constexpr size_t kMaxSessionIdChars = 128;

// 1 when `id` may be used as a session id and sent back in a response header: 1..kMaxSessionIdChars
// characters, each visible ASCII (0x21..0x7E).
int32_t MCP_IsAcceptableSessionId(const std::string& id);

// Appends a session (no duplicate check); last seen = now, empty SFTP profile.
void MCP_Session_Add(const std::string& sessionId, HTP_ConnHandle streamConn, int32_t compat);
// Updates an existing session (stream replaced only when streamConn is not 0) or adds one.
void MCP_Session_Upsert(const std::string& sessionId, HTP_ConnHandle streamConn, int32_t compat);
// The stream connection of the first session with that id, 0 when none (or when its stream has ended).
HTP_ConnHandle MCP_Session_FindConnection(const std::string& sessionId);
// Drops sessions idle for more than "session_timeout_sec" (300 when not above 0).
void MCP_Session_PruneExpired();
int32_t MCP_Session_Count();
// Clears the stream connection of every session that names `conn` (the stream's thread is closing it), so
// that no answer is ever routed to a later connection that reuses the handle. Waits for an event being written
// to that stream; after it returns nothing more is written to `conn`.
void MCP_Session_DetachStream(HTP_ConnHandle conn);

// What a POST that names a session needs, found and touched under the session lock in one step.
struct SessionRoute {
    int32_t found = 0;
    int32_t compat = 1;
    HTP_ConnHandle streamConn = 0;  // 0 when the session has no live stream
};
SessionRoute MCP_Session_Touch(const std::string& sessionId);

// SFTP profile kept per session (the SFTP tools read and write it).
std::string MCP_Session_GetSftpProfile(const std::string& sessionId);
void MCP_Session_SetSftpProfile(const std::string& sessionId, const std::string& profile);
// Protocol version negotiated by the session's initialize (or initialized notification); empty when the session
// is unknown or negotiated none. Setting it on an unknown session does nothing.
std::string MCP_Session_GetProtocolVersion(const std::string& sessionId);
void MCP_Session_SetProtocolVersion(const std::string& sessionId, const std::string& version);

// Opens an event stream for a new session on `conn` and sends the "endpoint" event. The path, version and
// headers are not used. Result: the new session id (empty when the handshake could not be sent).
std::string INT_HandleLegacySseHandshake(HTP_ConnHandle conn,
                                         const std::string& path,
                                         const std::string& version,
                                         const HTP_HeaderList& names,
                                         const HTP_HeaderList& values);
// Sends `jsonRpcText` as a "message" event on the session's stream. 1 when it was written whole; 0 when the
// session has no live stream or the write failed (the stream is then no longer used, and the caller answers the
// request directly so that nothing is lost).
int32_t MCP_SendSseJsonRpcMessage(const std::string& sessionId, const std::string& jsonRpcText);
int32_t MCP_SendSseJsonRpcResult(const std::string& sessionId, int64_t id, const std::string& resultText);
void MCP_BroadcastSseEvent(const std::string& eventName, const std::string& data);

// The connection thread's compat flag (thread-local; 1 by default). Set from the session or by initialize.
int32_t INT_GetThreadCompat();
void INT_SetThreadCompat(int32_t compat);

// Clock seam: seconds on a monotonic clock (default GetTickCount64 / 1000); tests set their own.
using SessionClockFn = double (*)();
void MCP_Session_SetClock(SessionClockFn fn);
// Empties the table (finalisation and tests).
void MCP_Session_Clear();
