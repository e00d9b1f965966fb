// MCP connection handler: the thread that serves one connection accepted on the MCP listener.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "net/server_request.h"

// Thread procedure; `param` carries the connection handle (HTP_ConnHandle cast through the pointer-sized
// argument). Result 0 (or -1 after an unexpected failure). The connection is closed when the thread ends.
DWORD WINAPI INT_ClientHandler(LPVOID param);
// The same, callable directly with the handle.
int32_t INT_ServeConnection(HTP_ConnHandle conn);

// Reads and checks one request line. timeoutSec 0 means 5. 1 on success (out-texts filled), else 0.
int32_t HTTP_Fix_SafeRead(HTP_ConnHandle conn,
                          std::string& method,
                          std::string& path,
                          std::string& version,
                          int32_t timeoutSec);
int32_t INT_IsValidRequestLine(const std::string& line);
int32_t INT_IsMcpPath(const std::string& path);
// URL-decoded "session_id=" query value as UTF-8, or empty.
std::string INT_GetSessionIdFromPath(const std::string& path);
// Trimmed, query cut off, leading "/" ensured, lower case ("/" when empty).
std::string INT_NormalizeRequestPath(const std::string& path);
// 200 for OPTIONS, 405 otherwise, connection kept. Result 1.
int32_t INT_HandleUnsupportedRequest(HTP_ConnHandle conn, const std::string& method);

// "session_timeout_sec" (300 by default), read from the loaded configuration: how long an event stream is held
// open, and the longest wait for a request line (which never exceeds 30 s).
int32_t INT_GetSessionTimeoutSec();
