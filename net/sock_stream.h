// Receiving a byte stream of known or open length from a connected socket into a file (or memory), under one
// master time-out.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

constexpr int64_t kNwDefaultStreamChunkBytes = 1048576;
constexpr int64_t kNwMaxStreamChunkBytes = 1073741824;
constexpr int64_t kNwProcessLoopChunkBytes = 65536;

// Called after each chunk that was written: bytes received so far and the expected total (as passed).
using NW_ProgressCallback = void (*)(int64_t received, int64_t expected);
void NW_NullProgressCallback(int64_t received, int64_t expected);

// mode 0: into path + ".tmp", moved over path on success and deleted on failure; 1: appended to path; other: path
// written from its first byte. expected <= 0 receives until the peer closes. Returns the bytes received, or -1 when
// the stream failed (time-out, receive error, a close before the expected total, a failed write or move).
int64_t NW_RecvStream(SOCKET s,
                      const std::wstring& path,
                      int64_t expected,
                      int32_t timeoutSec,
                      int32_t mode = 0,
                      int64_t chunkSize = 0,
                      NW_ProgressCallback callback = nullptr);
int64_t NW_RecvStream_W(SOCKET s,
                        const std::wstring& path,
                        int64_t expected,
                        int32_t timeoutSec,
                        int32_t mode = 0,
                        int64_t chunkSize = 0,
                        NW_ProgressCallback callback = nullptr);
int64_t NW_RecvStreamToFile(SOCKET s,
                            const std::wstring& path,
                            int64_t expected,
                            int32_t timeoutSec,
                            int32_t mode = 0,
                            int64_t chunkSize = 0);

// --- the smaller receive loop (file, or memory when file is null)
int64_t NW_RecvStream_ProcessLoop(SOCKET s,
                                  HANDLE file,
                                  std::string& memory,
                                  int64_t expected,
                                  int64_t& total,
                                  uint64_t deadline,
                                  std::string& work);
int32_t NW_RecvStream_CalculateTimeout(uint64_t deadline, std::string& work);
int32_t NW_RecvStream_ReceiveChunk(SOCKET s, std::string& chunk, int64_t size, int32_t timeoutSec, std::string& work);
// An empty target means memory: memory becomes a buffer of expected bytes and the result is null. A path is opened
// for reading and writing; INVALID_HANDLE_VALUE on failure.
HANDLE INT_RecvStream_PrepareTarget(std::wstring& target, std::string& memory, int64_t expected, std::string& work);
void INT_RecvStream_StoreChunk(bool toFile, HANDLE file, std::string& memory, int64_t& total, const std::string& chunk);
int32_t INT_RecvStream_FinishTarget(HANDLE file, std::string& memory, int64_t length, std::string& work);
