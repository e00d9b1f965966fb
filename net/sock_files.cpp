// File send and the line handshakes of the socket library. No state of its own.
#include "net/sock_files.h"

#include <algorithm>
#include <string>

#include "json/error.h"
#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "net/sock_lines.h"
#include "core/text_encoding.h"

namespace {

using nwlog::Num;

constexpr int32_t kNwJsonBadArgument = 1;
constexpr int32_t kNwJsonNoMemory = 6;
constexpr int32_t kNwJsonWorkFailed = 7;

bool INT_ValidFile(HANDLE file) {
    return file != nullptr && file != INVALID_HANDLE_VALUE;
}

std::string INT_Quote(const std::string& bytes) {
    return "\"" + bytes + "\"";
}

}  // namespace

int64_t INT_SendFile_ReadChunk(HANDLE file, std::string& buffer, int64_t chunkSize) {
    const char* const op = "INT_SendFile_ReadChunk";
    if (!INT_ValidFile(file)) {
        INT_JSON_SetError(op, "Invalid file handle: " + Num(reinterpret_cast<intptr_t>(file)), kNwJsonBadArgument);
        return 0;
    }
    if (chunkSize <= 0) {
        INT_JSON_SetError(op, "Invalid chunk size: " + Num(chunkSize), kNwJsonBadArgument);
        return 0;
    }
    LARGE_INTEGER size{};
    LARGE_INTEGER position{};
    const LARGE_INTEGER zero{};
    if (!GetFileSizeEx(file, &size) || !SetFilePointerEx(file, zero, &position, FILE_CURRENT)) {
        INT_JSON_SetError(op, "File read error: " + Num(GetLastError()), kNwJsonWorkFailed);
        return 0;
    }
    const int64_t left = size.QuadPart - position.QuadPart;
    if (left <= 0) {
        INT_JSON_SetError(op, "EOF or invalid position: " + Num(position.QuadPart + 1), kNwJsonBadArgument);
        return 0;
    }
    const int64_t n = std::min(chunkSize, left);
    try {
        buffer.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError(op, "Buffer allocation failed for size: " + Num(n), kNwJsonNoMemory);
        return 0;
    }
    int64_t done = 0;
    while (done < n) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<int64_t>(n - done, 1 << 30));
        if (!ReadFile(file, buffer.data() + done, want, &got, nullptr) || got == 0) {
            INT_JSON_SetError(op, "File read error: " + Num(GetLastError()), kNwJsonWorkFailed);
            return 0;
        }
        done += got;
    }
    return n;
}

int64_t NW_SendFile(SOCKET s, const std::wstring& path, int32_t timeoutSec) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (path.empty()) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_SendFile: Empty file path provided.");
        }
        return -1;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        nwlog::Error("NW_SendFile: Failed to open file '" + HTP_WideToUtf8(path) + "', Error " + Num(GetLastError()));
        return -1;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    int64_t total = 0;
    bool failed = false;
    std::string chunk;
    for (;;) {
        const int64_t n = INT_SendFile_ReadChunk(file, chunk, kNwSendFileChunkBytes);
        if (n == 0) {
            break;
        }
        int64_t chunkSent = 0;
        while (chunkSent < n) {
            const int64_t r = NW_Send(s, chunk.substr(static_cast<size_t>(chunkSent)), timeoutSec);
            if (r < 0) {
                failed = true;
                break;
            }
            chunkSent += r;
        }
        total += chunkSent;
        if (failed) {
            break;
        }
    }
    CloseHandle(file);
    return !failed && total == size.QuadPart ? total : -1;
}

int32_t NW_PerformGracefulShutdown(SOCKET s, int32_t timeoutSec, int32_t role) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (!NW_IsValidSocket(s)) {
        nwlog::Error("NW_PerformGracefulShutdown: Invalid socket handle provided.");
        return 0;
    }
    if (role != 1 && role != 2) {
        nwlog::Error("NW_PerformGracefulShutdown: Invalid role specified: " + Num(role));
        return 0;
    }
    if (role == 1) {
        nwlog::Debug("NW_PerformGracefulShutdown (Initiator): Sending FIN on socket " + nwlog::Sock(s));
        if (NW_Print(s, "FIN", timeoutSec) == -1) {
            nwlog::Error("NW_PerformGracefulShutdown (Initiator): Failed to send FIN. WSAError: " +
                         Num(NW_GetLastError()));
            return 0;
        }
        nwlog::Debug("NW_PerformGracefulShutdown (Initiator): Waiting for FIN-ACK...");
        std::string reply(9, '\0');
        if (NW_RecvExact(s, 9, reply, timeoutSec) != 1) {
            nwlog::Error("NW_PerformGracefulShutdown (Initiator): Did not receive FIN-ACK. WSAError: " +
                         Num(NW_GetLastError()));
            return 0;
        }
        if (reply != "FIN-ACK\r\n") {
            nwlog::Error("NW_PerformGracefulShutdown (Initiator): Protocol mismatch. Expected FIN-ACK, got: " +
                         INT_Quote(reply));
            return 0;
        }
        nwlog::Debug("NW_PerformGracefulShutdown (Initiator): Handshake complete.");
        return 1;
    }
    nwlog::Debug("NW_PerformGracefulShutdown (Responder): Waiting for FIN on socket " + nwlog::Sock(s));
    std::string fin(5, '\0');
    if (NW_RecvExact(s, 5, fin, timeoutSec) != 1) {
        nwlog::Error("NW_PerformGracefulShutdown (Responder): Did not receive FIN. WSAError: " +
                     Num(NW_GetLastError()));
        return 0;
    }
    if (fin != "FIN\r\n") {
        nwlog::Error("NW_PerformGracefulShutdown (Responder): Protocol mismatch. Expected FIN, got: " + INT_Quote(fin));
        return 0;
    }
    nwlog::Debug("NW_PerformGracefulShutdown (Responder): FIN received. Sending FIN-ACK...");
    if (NW_Print(s, "FIN-ACK", timeoutSec) == -1) {
        nwlog::Error("NW_PerformGracefulShutdown (Responder): Failed to send FIN-ACK. WSAError: " +
                     Num(NW_GetLastError()));
        return 0;
    }
    nwlog::Debug("NW_PerformGracefulShutdown (Responder): Handshake complete.");
    return 1;
}

int32_t NW_ClientReadAck(SOCKET s) {
    std::string ack(5, '\0');
    if (NW_RecvExact(s, 5, ack, kNwAckTimeoutSec) != 1) {
        nwlog::Error("NW_ClientReadAck: Failed to receive ACK, NW_RecvExact failed");
        return 0;
    }
    if (ack != "ACK\r\n") {
        nwlog::Error("NW_ClientReadAck: Data mismatch, received " + INT_Quote(ack) + ", expected " +
                     INT_Quote("ACK\r\n"));
        return 0;
    }
    nwlog::Debug("NW_ClientReadAck: Successfully received ACK");
    if (NW_Print(s, "ACK", kNwAckTimeoutSec) == -1) {
        nwlog::Error("NW_ClientReadAck: Failed to send confirmation ACK, WSAError " + Num(NW_CaptureLastError()));
        return 0;
    }
    nwlog::Debug("NW_ClientReadAck: Successfully sent confirmation ACK");
    return 1;
}

int32_t NW_CreateTestFile(const std::wstring& path, int64_t size) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const std::string piece(static_cast<size_t>(kNwSendFileChunkBytes), 'X');
    bool ok = true;
    for (int64_t left = size; ok && left > 0;) {
        const DWORD n = static_cast<DWORD>(std::min<int64_t>(left, kNwSendFileChunkBytes));
        DWORD written = 0;
        ok = WriteFile(file, piece.data(), n, &written, nullptr) && written == n;
        left -= n;
    }
    ok = CloseHandle(file) && ok;
    // A file that could not be written whole is reported as a failure.
    return ok ? 1 : 0;
}
