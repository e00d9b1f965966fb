// File send over a socket of the socket library, the chunk reader it shares with the file serving, the library's
// closing ("FIN" / "FIN-ACK") and acknowledgement ("ACK") line handshakes, and a writer of test files.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

constexpr int64_t kNwSendFileChunkBytes = 65536;
constexpr int32_t kNwAckTimeoutSec = 30;  // each step of the acknowledgement exchange

// Reads up to chunkSize bytes from the file's current position into buffer; the count, or 0 on failure (recorded
// in the JSON library's error state under "INT_SendFile_ReadChunk").
int64_t INT_SendFile_ReadChunk(HANDLE file, std::string& buffer, int64_t chunkSize);
// Bytes sent (the file's size), or -1.
int64_t NW_SendFile(SOCKET s, const std::wstring& path, int32_t timeoutSec);
// role 1 initiator, 2 responder; 1 completed, 0 failed, -1 not started. The socket stays open.
int32_t NW_PerformGracefulShutdown(SOCKET s, int32_t timeoutSec, int32_t role);
int32_t NW_ClientReadAck(SOCKET s);
int32_t NW_CreateTestFile(const std::wstring& path, int64_t size);
