// Serving one file as an HTTP response over a connected socket of the socket library: path checks, a "200 OK" head
// with type, length, server, connection and date lines, and the file streamed in pieces within a deadline.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "net/http_headers.h"

constexpr int64_t kNwServePieceBytes = 32768;
constexpr int64_t kNwSimpleSendPieceBytes = 1048576;

// True when the whole file was sent. Errors before the head are answered (400, 404, 500); the socket stays open.
bool NW_ServeFile(SOCKET s,
                  const std::wstring& path,
                  const std::string& mimeType,
                  int32_t timeoutSec,
                  int32_t keepAlive,
                  int64_t pieceSize = 0);
// Body bytes sent, or -1.
int64_t NW_SendFileSimple(SOCKET s, const std::wstring& path, int32_t timeoutSec);

bool NW_Internal_CheckFilePath(SOCKET s,
                               const std::wstring& path,
                               int32_t timeoutSec,
                               int64_t pieceSize,
                               std::wstring& fullPath);
bool NW_Internal_OpenFileForServing(SOCKET s,
                                    const std::wstring& fullPath,
                                    int32_t timeoutSec,
                                    int64_t& fileSize,
                                    HANDLE& file);
std::string NW_Internal_BuildFileHeaders(int32_t status,
                                         const std::string& reason,
                                         int64_t contentLength,
                                         const std::string& mimeType,
                                         int32_t keepAlive,
                                         const HTP_HeaderArray* customHeaders = nullptr);
bool NW_Internal_CheckFileHeaderArgs(int32_t status,
                                     const std::string& reason,
                                     int64_t contentLength,
                                     std::string& mimeType);
std::string NW_Internal_BuildStandardHeaders(int32_t status,
                                             const std::string& reason,
                                             int64_t contentLength,
                                             const std::string& mimeType,
                                             int32_t keepAlive);
bool NW_Internal_AppendCustomHeaders(std::string& head, const HTP_HeaderArray& headers);
std::string NW_Internal_HttpDate();
bool NW_Internal_SendHttpHeaders(SOCKET s, const std::string& head, int32_t timeoutSec, uint64_t deadline);
int64_t NW_Internal_StreamFileToSocket(SOCKET s,
                                       HANDLE file,
                                       int64_t fileSize,
                                       int32_t timeoutSec,
                                       int64_t pieceSize,
                                       uint64_t deadline);

// Seam for the date line's clock (UTC); nullptr restores GetSystemTime.
using NW_UtcClockFn = void (*)(SYSTEMTIME& now);
void INT_NW_SetUtcClock(NW_UtcClockFn fn);
