// HTTP over the socket library: a one-line command protocol ("CMD:" verbs answered "ACK:"/"NAK:"), a minimal
// HTTP/1.1 client for plain http URLs, HTTP responses with plain or chunked bodies, and a small JSON-RPC endpoint
// for POST /mcp ("initialize" and "tools/list").
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

constexpr int32_t kNwCommandReplyTimeoutSec = 30;
constexpr int64_t kNwMaxHttpHeaderBytes = 65536;    // a response head that grows past this is refused
constexpr int64_t kNwMaxHttpBodyBytes = 268435456;  // 256 MiB: the largest response body the client takes
constexpr size_t kNwChunkPieceBytes = 65536;

// --- line protocol
void HandleClientCommand(SOCKET s, const std::string& line);

// --- HTTP client (http:// only; one request per connection, "Connection: close")
// The status code, or -1 on any failure; headerText holds the received head lines (status line included).
int32_t NW_HttpRequest(const std::string& method,
                       const std::string& url,
                       const std::string& body,
                       std::string& headerText,
                       std::string& responseBody,
                       int32_t timeoutSec);
int32_t NW_HttpGet(const std::string& url, std::string& headerText, std::string& responseBody, int32_t timeoutSec);
bool NW_Internal_HttpParseUrl(const std::string& url, std::string& host, int32_t& port, std::string& path);
std::string NW_Internal_HttpBuildRequest(const std::string& method,
                                         const std::string& path,
                                         const std::string& host,
                                         const std::string& body);
bool NW_Internal_HttpReadResponseHeaders(SOCKET s,
                                         int32_t timeoutSec,
                                         std::string& headerText,
                                         int32_t& status,
                                         int64_t& contentLength);
bool NW_Internal_HttpReadResponseBody(SOCKET s, int32_t timeoutSec, int64_t contentLength, std::string& body);

// --- HTTP responses
SOCKET NW_AcceptClientInfo(SOCKET listener, int32_t timeoutSec, std::string& peerAddress, int32_t& peerPort);
// 1 when head and body were sent, 0 when they were not, -1 when the library cannot be started.
int32_t NW_SendHttpResponse(SOCKET s,
                            int32_t status,
                            const std::string& reason,
                            const std::string& extraHeaders,
                            const std::string& body,
                            int32_t timeoutSec,
                            int32_t chunked);
std::string NW_Internal_BuildResponseHead(int32_t status,
                                          const std::string& reason,
                                          const std::string& extraHeaders,
                                          int64_t bodyLength,
                                          int32_t chunked);
bool NW_Internal_ValidateResponseArgs(SOCKET s, int32_t status, const std::string& reason);
bool NW_Internal_SendResponseHead(SOCKET s, const std::string& head, int32_t timeoutSec);
bool NW_Internal_SendResponseBody(SOCKET s, const std::string& body, int32_t timeoutSec, int32_t chunked);
bool NW_Internal_SendChunkedBody(SOCKET s, const std::string& body, int32_t timeoutSec);

// --- the /mcp POST endpoint
// "method" or "id" of a JSON text as text; empty on failure with the JSON library's error set.
std::string NW_Internal_ExtractJsonValue(const std::string& jsonUtf8, const std::string& key);
// Answers one request and closes the socket. The answer's "id" is the request's id as it was written.
void NW_HandleMcpPost(SOCKET s, const std::string& method, const std::string& path, const std::string& body);
