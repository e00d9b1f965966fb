// Sending and receiving on the socket library's non-blocking sockets. All receiving goes through one buffered
// receive (NW_RecvAsync): it hands out what the socket's buffer holds and reaches the network only when the buffer is
// empty. Receive results: n > 0 bytes, 0 the peer closed, -1 invalid input or a socket error, -2 nothing yet.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

constexpr int64_t kNwMaxRecvBytes = 1073741824;    // the largest size one NW_RecvAsync may be asked for
constexpr size_t kNwMaxSingleRecvBytes = 1 << 20;  // one recv() takes at most this much from the network
constexpr size_t kNwLineReceiveBytes = 65536;      // one pass of the line readers receives at most this much
constexpr size_t kNwMaxLineBufferBytes = 1 << 20;  // a line reader gives up when this much holds no CR LF

int32_t NW_RecvAsync(SOCKET s, void* destination, int64_t size, int32_t timeoutSec, int32_t wide);
int32_t NW_RecvAsync_ValidateInputs(SOCKET s, const void* destination, int64_t size, int32_t timeoutSec, int32_t wide);
int32_t NW_RecvAsync_Receive(SOCKET s, int64_t size, int32_t wide);
int32_t NW_RecvAsync_CheckReadiness(SOCKET s);
// Copies into the first bytes of buffer (its length is the space offered) without changing its length.
int32_t NW_Recv(SOCKET s, std::string& buffer, int32_t waitSec, int64_t unused = 0);
int32_t NW_RecvTimed(SOCKET s, std::string& buffer, int32_t size, int32_t waitMs);
// 1 when exactly count bytes arrived (buffer then holds exactly them), 0 on failure (buffer unchanged), -1 when the
// library cannot be started.
int32_t NW_RecvExact(SOCKET s, int32_t count, std::string& buffer, int32_t timeoutSec);
int32_t NW_AcknowledgeBytes(SOCKET s, int32_t count, int32_t wide);
// One CR LF-terminated line without its CR LF; 1 a line, 0 none.
int32_t NW_LineInput(SOCKET s, std::string& line, int32_t timeoutSec);
int32_t NW_LineInputW(SOCKET s, std::wstring& line, int32_t timeoutSec);
int32_t INT_LineInput_ExtractLine(std::string& buffer, std::string& line);
// Bytes sent, 0 for empty data, -1 on an error, -2 when the time-out ran out.
int64_t NW_Send(SOCKET s, const std::string& data, int32_t timeoutSec);
int64_t NW_SendW(SOCKET s, const std::wstring& text, int32_t timeoutSec);
int64_t NW_TrySend(SOCKET s, const std::string& data);
int32_t NW_ValidatePrintInput(SOCKET s, const std::string& text, int32_t maxLength, std::string& work);
