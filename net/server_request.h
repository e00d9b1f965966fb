// Reading one HTTP/1.1 request (request line, header block, body) from an accepted client connection.
// Called by the server's connection threads; all reading state is per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Winsock SOCKET value (UINT_PTR), as accepted by the listener.
using HTP_ConnHandle = uintptr_t;

// Header list: names[i] belongs to values[i]; header k of the request is element k - 1. Both hold bytes as received,
// trimmed of spaces at both ends.
using HTP_HeaderList = std::vector<std::string>;

// --- limits of the request reader
constexpr int32_t kHtpMaxRequestLineBytes = 8192;
constexpr int32_t kHtpMaxHeaderBlockBytes = 65536;
constexpr int32_t kHtpMaxHeaderLines = 100;
constexpr int32_t kHtpMaxHeaderReceives = 100;
constexpr int32_t kHtpHeaderTimeLimitSec = 5;
constexpr int64_t kHtpMaxBodyBytes = 25000000;
constexpr int32_t kHtpMaxChunkSizeLineBytes = 1024;
constexpr int32_t kHtpMaxChunkPendingBytes = 8192;
constexpr int32_t kHtpMaxTrailerLines = 100;
constexpr int32_t kHtpMaxEmptyBodyReceives = 50;

// --- request reading
bool INT_HTP_ReadRequestLine(HTP_ConnHandle conn,
                             std::string& method,
                             std::string& target,
                             std::string& version,
                             int32_t timeLimitSec);
bool INT_HTP_ReadHeaders(HTP_ConnHandle conn, HTP_HeaderList& names, HTP_HeaderList& values);
bool INT_HTP_ReadBody(HTP_ConnHandle conn,
                      const HTP_HeaderList& names,
                      const HTP_HeaderList& values,
                      std::string& body);
int32_t INT_HTP_GetBodyReadStatus();

// --- header helpers
std::string INT_HTP_GetHeaderValue(const HTP_HeaderList& names, const HTP_HeaderList& values, const std::string& name);
void INT_HTP_Send100Continue(const HTP_HeaderList& names, const HTP_HeaderList& values, HTP_ConnHandle conn);
