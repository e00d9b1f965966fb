// Stream receive of the socket library. No state of its own; the target file belongs to the call.
#include "net/sock_stream.h"

#include <algorithm>
#include <string>

#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "core/text_encoding.h"

namespace {

using nwlog::Num;

constexpr DWORD kNwStreamPollMs = 20;  // longest wait for data between polls, never past the deadline

struct StreamCall {
    const char* tag;  // "NW_RecvStream" or "NW_RecvStream_W": the prefix of every line
    SOCKET s;
    std::wstring path;
    int64_t expected;
    int32_t timeoutSec;
    int32_t mode;
    int64_t chunkSize;
    NW_ProgressCallback callback;
};

std::string INT_Tag(const StreamCall& call, const std::string& rest) {
    return std::string(call.tag) + ": " + rest;
}

bool INT_RecvStream_Validate(const StreamCall& call, std::wstring& target) {
    const bool pathBlank = call.path.find_first_not_of(L' ') == std::wstring::npos;
    if (call.s == 0 || pathBlank || call.timeoutSec < 0 || call.chunkSize <= 0 ||
        call.chunkSize > kNwMaxStreamChunkBytes) {
        return false;
    }
    target = call.mode == 0 ? call.path + L".tmp" : call.path;
    return true;
}

HANDLE INT_RecvStream_OpenTarget(const StreamCall& call, const std::wstring& target) {
    HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              call.mode == 0 ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    if (call.mode == 1 && SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool INT_RecvStream_SetRecvBuffer(SOCKET s, int64_t chunkSize) {
    const int size = static_cast<int>(chunkSize);
    return setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size)) == 0;
}

bool INT_WriteAll(HANDLE file, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length - done, 1 << 30));
        if (!WriteFile(file, data + done, piece, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Keeps only what is still missing of the expected total; writes it, counts it and reports progress.
bool INT_RecvStream_WriteChunk(const StreamCall& call, HANDLE file, const char* data, int64_t n, int64_t& total) {
    int64_t keep = n;
    if (call.expected > 0) {
        keep = std::min(n, call.expected - total);
    }
    if (keep > 0 && !INT_WriteAll(file, data, static_cast<size_t>(keep))) {
        return false;
    }
    total += keep;
    if (call.callback != nullptr) {
        call.callback(total, call.expected);
    }
    return true;
}

void INT_RecvStream_CloseFile(HANDLE& file) {
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
}

// Mode 0 only: a good stream replaces the file at the path; a failed one leaves no temporary file behind.
bool INT_RecvStream_CommitFile(const StreamCall& call, const std::wstring& temp, bool good) {
    if (call.mode != 0) {
        return good;
    }
    if (good && MoveFileExW(temp.c_str(), call.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DeleteFileW(temp.c_str());
    return false;
}

int64_t INT_RecvStream(const StreamCall& callIn) {
    StreamCall call = callIn;
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (!NW_IsValidSocket(call.s)) {
        nwlog::Error(INT_Tag(call, "Invalid socket handle " + nwlog::Sock(call.s)));
        return -1;
    }
    if (call.chunkSize <= 0) {
        call.chunkSize = kNwDefaultStreamChunkBytes;
    }
    std::wstring target;
    if (!INT_RecvStream_Validate(call, target)) {
        nwlog::Error(INT_Tag(call, "Validation failed: "));
        return -1;
    }
    HANDLE file = INT_RecvStream_OpenTarget(call, target);
    if (file == INVALID_HANDLE_VALUE) {
        nwlog::Error(INT_Tag(call, "Failed to open file: "));
        return -1;
    }
    bool good = false;
    int64_t total = 0;
    if (!INT_RecvStream_SetRecvBuffer(call.s, call.chunkSize)) {
        nwlog::Error(INT_Tag(call, "Failed to configure socket: "));
    } else {
        const uint64_t deadline = nwtime::Deadline(call.timeoutSec);
        std::string area(static_cast<size_t>(std::min<int64_t>(call.chunkSize, kNwMaxSingleRecvBytes)), '\0');
        for (;;) {
            if (nwtime::Passed(deadline)) {
                nwlog::Error(INT_Tag(call, "Master timeout exceeded after receiving " + Num(total) + " bytes"));
                break;
            }
            const int32_t n = NW_RecvAsync(call.s, area.data(), static_cast<int64_t>(area.size()),
                                           static_cast<int32_t>(nwtime::MsLeft(deadline)), 0);
            if (n > 0) {
                if (!INT_RecvStream_WriteChunk(call, file, area.data(), n, total)) {
                    nwlog::Error(INT_Tag(call, "Failed to process chunk: "));
                    break;
                }
                if (call.expected > 0 && total >= call.expected) {
                    nwlog::Debug(INT_Tag(call, "Successfully received expected " + Num(total) + " bytes"));
                    good = true;
                    break;
                }
            } else if (n == 0) {
                nwlog::Debug(INT_Tag(call, "Graceful disconnect after receiving " + Num(total) + " bytes"));
                // A close before the announced total is a cut-off stream, not a complete one.
                good = call.expected <= 0;
                if (!good) {
                    nwlog::Error(INT_Tag(
                        call, "Stream ended after " + Num(total) + " of " + Num(call.expected) + " expected bytes"));
                }
                break;
            } else if (n == -2) {
                fd_set set;
                FD_ZERO(&set);
                FD_SET(call.s, &set);
                const int64_t wait = std::min<int64_t>(kNwStreamPollMs, nwtime::MsLeft(deadline) + 1);
                timeval tv{0, static_cast<long>(wait * 1000)};
                NW_Select(0, &set, nullptr, nullptr, &tv);
            } else {
                nwlog::Error(INT_Tag(call, "Receive error, WSAError " + Num(NW_CaptureLastError())));
                break;
            }
        }
    }
    INT_RecvStream_CloseFile(file);
    good = INT_RecvStream_CommitFile(call, target, good);
    // A failed stream is reported as a failure whatever arrived before it: the caller must not take a cut-off
    // file for the whole stream.
    return good ? total : -1;
}

}  // namespace

void NW_NullProgressCallback(int64_t received, int64_t expected) {
    (void)received;
    (void)expected;
}

int64_t NW_RecvStream(SOCKET s,
                      const std::wstring& path,
                      int64_t expected,
                      int32_t timeoutSec,
                      int32_t mode,
                      int64_t chunkSize,
                      NW_ProgressCallback callback) {
    return INT_RecvStream({"NW_RecvStream", s, path, expected, timeoutSec, mode, chunkSize, callback});
}

int64_t NW_RecvStream_W(SOCKET s,
                        const std::wstring& path,
                        int64_t expected,
                        int32_t timeoutSec,
                        int32_t mode,
                        int64_t chunkSize,
                        NW_ProgressCallback callback) {
    return INT_RecvStream({"NW_RecvStream_W", s, path, expected, timeoutSec, mode, chunkSize, callback});
}

int64_t NW_RecvStreamToFile(SOCKET s,
                            const std::wstring& path,
                            int64_t expected,
                            int32_t timeoutSec,
                            int32_t mode,
                            int64_t chunkSize) {
    return NW_RecvStream_W(s, path, expected, timeoutSec, mode, chunkSize, nullptr);
}

int32_t NW_RecvStream_CalculateTimeout(uint64_t deadline, std::string& work) {
    const int64_t left = static_cast<int64_t>(deadline) - static_cast<int64_t>(GetTickCount64());
    if (left < 0) {
        work =
            "NW_RecvStream_CalculateTimeout: Timeout exceeded, master deadline " + Num(static_cast<int64_t>(deadline));
        nwlog::Error(work);
        return 0;
    }
    return static_cast<int32_t>(left / 1000);
}

int32_t NW_RecvStream_ReceiveChunk(SOCKET s, std::string& chunk, int64_t size, int32_t timeoutSec, std::string& work) {
    if (!NW_IsValidSocket(s)) {
        work = "NW_RecvStream_ReceiveChunk: Invalid socket handle " + nwlog::Sock(s);
    } else if (size <= 0) {
        work = "NW_RecvStream_ReceiveChunk: Invalid buffer size " + Num(size);
    } else if (timeoutSec < 0) {
        work = "NW_RecvStream_ReceiveChunk: Negative timeout " + Num(timeoutSec);
    } else {
        chunk.assign(static_cast<size_t>(std::min<int64_t>(size, kNwMaxSingleRecvBytes)), '\0');
        const int32_t n = NW_RecvAsync(s, chunk.data(), static_cast<int64_t>(chunk.size()), timeoutSec, 0);
        if (n > 0) {
            chunk.resize(static_cast<size_t>(n));
            return n;
        }
        chunk.clear();
        if (n == 0 || n == -2) {
            return n;
        }
        work = "NW_RecvStream_ReceiveChunk: Receive error, WSAError " + Num(NW_CaptureLastError());
    }
    nwlog::Error(work);
    return -1;
}

HANDLE INT_RecvStream_PrepareTarget(std::wstring& target, std::string& memory, int64_t expected, std::string& work) {
    (void)work;
    if (target.empty()) {
        if (expected > kNwMaxStreamChunkBytes) {
            return INVALID_HANDLE_VALUE;
        }
        memory.assign(expected > 0 ? static_cast<size_t>(expected) : 0, '\0');
        return nullptr;
    }
    return CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

void INT_RecvStream_StoreChunk(bool toFile,
                               HANDLE file,
                               std::string& memory,
                               int64_t& total,
                               const std::string& chunk) {
    if (toFile) {
        INT_WriteAll(file, chunk.data(), chunk.size());
    } else if (total < static_cast<int64_t>(memory.size())) {
        // Bytes that would pass the buffer's end are dropped.
        const size_t room = memory.size() - static_cast<size_t>(total);
        memory.replace(static_cast<size_t>(total), std::min(room, chunk.size()), chunk.substr(0, room));
    }
    total += static_cast<int64_t>(chunk.size());
}

int32_t INT_RecvStream_FinishTarget(HANDLE file, std::string& memory, int64_t length, std::string& work) {
    (void)work;
    if (file != nullptr && file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    } else if (length >= 0 && static_cast<size_t>(length) < memory.size()) {
        memory.resize(static_cast<size_t>(length));
    }
    return 1;
}

int64_t NW_RecvStream_ProcessLoop(SOCKET s,
                                  HANDLE file,
                                  std::string& memory,
                                  int64_t expected,
                                  int64_t& total,
                                  uint64_t deadline,
                                  std::string& work) {
    std::string chunk;
    for (;;) {
        const int32_t seconds = NW_RecvStream_CalculateTimeout(deadline, work);
        if (seconds < 1) {
            nwlog::Error("NW_RecvStream_ProcessLoop: Master timeout expired after receiving " + Num(total) + " bytes.");
            return -1;  // a stream cut off by the deadline is a failure, not a byte count
        }
        const int32_t n = NW_RecvStream_ReceiveChunk(s, chunk, kNwProcessLoopChunkBytes, seconds, work);
        if (n > 0) {
            INT_RecvStream_StoreChunk(file != nullptr, file, memory, total, chunk);
        } else if (n == 0) {
            return total;
        } else if (n == -2) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            timeval tv{0, static_cast<long>(kNwStreamPollMs * 1000)};
            NW_Select(0, &set, nullptr, nullptr, &tv);
            continue;
        } else {
            return -1;
        }
        if (expected > 0 && total >= expected) {
            return total;
        }
    }
}
