// JSON-RPC 2.0 processing: one message in, the text of its answer out (empty for a notification).
// All processing is serialised by MCP_RequestLock (one message, and so one tool call, at a time).
#pragma once

#include <cstdint>
#include <string>

#include "json/json_doc.h"

// How long a message waits for the request lock before it is answered "server busy" (-32000).
constexpr int32_t kRequestLockWaitMs = 20000;

// What one processed message tells its connection thread for the response head. Filled under the request
// lock, so it belongs to this message alone.
struct RpcReply {
    std::string sessionId;        // "Mcp-Session-Id" to announce; empty when this message set none
    std::string protocolVersion;  // version negotiated by the message's session; empty when none
};

// `body` is UTF-8; `sessionId` the session named by the POST (may be empty). Result UTF-8, empty for a
// notification.
std::string INT_ProcessCommandEx(const std::string& body, const std::string& sessionId, RpcReply& reply);
std::string INT_ProcessCommandEx(const std::string& body, const std::string& sessionId);
std::string INT_ProcessCommand(const std::string& body);

// 1 when `body` is a JSON document with a non-empty "method" string; else 0 with errorCode -32700 or -32600.
// `doc` holds the parsed request on success and nothing otherwise.
int32_t ParseAndValidate(const std::string& body,
                         JsonDoc& doc,
                         std::string& method,
                         int64_t& numericId,
                         int32_t& hasId,
                         int32_t& errorCode);

// The top-level "id" member's value exactly as written in `body` (a number, a quoted string with its
// quotes, null, or another JSON value). 1 when the body is an object with an "id" member.
int32_t INT_ExtractRawRequestId(const std::string& body, std::string& rawId);

// Envelope builders. `payload` is a document handle that the caller keeps and frees.
std::string INT_BuildJsonRpcResponse(int64_t id, int32_t payload, int32_t utf8);
std::string INT_BuildJsonRpcResponseRaw(const std::string& rawId, int32_t payload);
std::string INT_BuildEmptyResultText(const std::string& rawId);
std::string INT_BuildResultText(int64_t id, const std::string& resultText);
std::string INT_BuildErrorText(const std::string& rawId,
                               int32_t code,
                               const std::string& message,
                               const std::string& data);

// How long INT_ProcessCommandEx waits for the request lock (kRequestLockWaitMs unless changed; a negative value
// restores it). Lets tests drive the busy answer without a 20-second wait.
void INT_SetRequestLockWaitMs(int32_t ms);

// The answer to one /mcp POST of the socket library (HTTP method, path, body); `status` receives its HTTP status.
std::string INT_AnswerMcpPost(const std::string& method,
                              const std::string& path,
                              const std::string& body,
                              int32_t& status);
