// File serving of the socket library. State: the transfer-progress counters (sock_core.cpp, under its progress lock)
// and the clock seam of the date line.
#include "net/sock_serve.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "json/error.h"
#include "net/sock_addr.h"
#include "net/sock_core.h"
#include "net/sock_files.h"
#include "net/sock_http.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"

namespace {

using nwlog::Num;

constexpr int32_t kJsonBadArgument = 1;
constexpr int32_t kJsonWorkFailed = 7;

void INT_RealUtcClock(SYSTEMTIME& now) {
    GetSystemTime(&now);
}

std::atomic<NW_UtcClockFn> g_utcClock{&INT_RealUtcClock};

void INT_SendError(SOCKET s, int32_t status, const std::string& reason, const std::string& body, int32_t timeoutSec) {
    NW_SendHttpResponse(s, status, reason, "", body, timeoutSec, 0);
}

bool INT_IsExistingFile(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void INT_NW_SetUtcClock(NW_UtcClockFn fn) {
    g_utcClock.store(fn != nullptr ? fn : &INT_RealUtcClock);
}

std::string NW_Internal_HttpDate() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME now{};
    g_utcClock.load()(now);
    if (now.wDayOfWeek > 6 || now.wMonth < 1 || now.wMonth > 12) {
        return std::string();
    }
    char text[40];
    snprintf(text, sizeof(text), "%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[now.wDayOfWeek], now.wDay,
             kMonths[now.wMonth - 1], now.wYear, now.wHour, now.wMinute, now.wSecond);
    return text;
}

bool NW_Internal_CheckFileHeaderArgs(int32_t status,
                                     const std::string& reason,
                                     int64_t contentLength,
                                     std::string& mimeType) {
    if (status < 100 || status > 599 || plain::Trim(reason).empty() || contentLength < 0) {
        return false;
    }
    if (plain::Trim(mimeType).empty()) {
        mimeType = "application/octet-stream";
    }
    return true;
}

std::string NW_Internal_BuildStandardHeaders(int32_t status,
                                             const std::string& reason,
                                             int64_t contentLength,
                                             const std::string& mimeType,
                                             int32_t keepAlive) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + "Content-Type: " + mimeType + "\r\n" +
           "Content-Length: " + std::to_string(contentLength) + "\r\n" + "Server: Tallowmere-NW/1.0\r\n" +
           (keepAlive == 1 ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
}

bool NW_Internal_AppendCustomHeaders(std::string& head, const HTP_HeaderArray& headers) {
    for (const HTP_HeaderEntry& entry : headers) {
        const std::wstring name(entry.name);
        if (plain::Trim(name).empty()) {
            continue;
        }
        head += HTP_WideToUtf8(name) + ": " + HTP_WideToUtf8(std::wstring(entry.value)) + "\r\n";
    }
    return true;
}

std::string NW_Internal_BuildFileHeaders(int32_t status,
                                         const std::string& reason,
                                         int64_t contentLength,
                                         const std::string& mimeType,
                                         int32_t keepAlive,
                                         const HTP_HeaderArray* customHeaders) {
    const char* const op = "NW_Internal_BuildFileHeaders";
    std::string failure;
    if (status < 100 || status > 599) {
        failure = "Invalid status code: " + Num(status);
    } else if (reason.empty()) {
        failure = "Empty status text";
    } else if (contentLength < 0) {
        failure = "Negative content length: " + Num(contentLength);
    } else if (mimeType.empty()) {
        failure = "Empty MIME type";
    } else if (keepAlive != 0 && keepAlive != 1) {
        failure = "Invalid keep-alive flag: " + Num(keepAlive);
    }
    if (!failure.empty()) {
        INT_JSON_SetError(op, failure, kJsonBadArgument);
        return std::string();
    }
    std::string type = mimeType;
    if (!NW_Internal_CheckFileHeaderArgs(status, reason, contentLength, type)) {
        INT_JSON_SetError(op, "Header input validation failed", kJsonBadArgument);
        return std::string();
    }
    std::string head = NW_Internal_BuildStandardHeaders(status, reason, contentLength, type, keepAlive);
    const std::string date = NW_Internal_HttpDate();
    if (date.empty()) {
        INT_JSON_SetError(op, "Failed to format date header", kJsonWorkFailed);
        return std::string();
    }
    head += "Date: " + date + "\r\n";
    if (customHeaders != nullptr && !NW_Internal_AppendCustomHeaders(head, *customHeaders)) {
        INT_JSON_SetError(op, "Failed to append custom headers", kJsonWorkFailed);
        return std::string();
    }
    return head + "\r\n";
}

bool NW_Internal_SendHttpHeaders(SOCKET s, const std::string& head, int32_t timeoutSec, uint64_t deadline) {
    const char* const op = "NW_Internal_SendHttpHeaders";
    if (s == 0) {
        INT_JSON_SetError(op, "Invalid socket handle", kJsonBadArgument);
    } else if (head.empty()) {
        INT_JSON_SetError(op, "Empty header string", kJsonBadArgument);
    } else if (timeoutSec < 0) {
        INT_JSON_SetError(op, "Negative timeout: " + Num(timeoutSec), kJsonBadArgument);
    } else if (deadline == 0) {
        INT_JSON_SetError(op, "Invalid master timeout: " + Num(static_cast<int64_t>(deadline)), kJsonBadArgument);
    } else if (nwtime::Passed(deadline)) {
        INT_JSON_SetError(op, "Master timeout exceeded", kJsonWorkFailed);
    } else if (NW_Send(s, head, timeoutSec) == -1) {
        INT_JSON_SetError(op, "Failed to send headers", kJsonWorkFailed);
    } else {
        return true;
    }
    return false;
}

int64_t NW_Internal_StreamFileToSocket(SOCKET s,
                                       HANDLE file,
                                       int64_t fileSize,
                                       int32_t timeoutSec,
                                       int64_t pieceSize,
                                       uint64_t deadline) {
    const char* const op = "NW_Internal_StreamFileToSocket";
    std::string refusal;
    if (s == 0) {
        refusal = "Invalid socket handle";
    } else if (file == nullptr || file == INVALID_HANDLE_VALUE) {
        refusal = "Invalid file handle: " + Num(reinterpret_cast<intptr_t>(file));
    } else if (fileSize < 0) {
        refusal = "Negative file size: " + Num(fileSize);
    } else if (timeoutSec < 0) {
        refusal = "Negative timeout: " + Num(timeoutSec);
    } else if (pieceSize <= 0) {
        refusal = "Invalid chunk size: " + Num(pieceSize);
    } else if (deadline == 0) {
        refusal = "Invalid master timeout: " + Num(static_cast<int64_t>(deadline));
    }
    if (!refusal.empty()) {
        INT_JSON_SetError(op, refusal, kJsonBadArgument);
        return 0;
    }
    int64_t total = 0;
    std::string piece;
    for (;;) {
        if (nwtime::Passed(deadline)) {
            INT_JSON_SetError(op, "Master timeout exceeded", kJsonWorkFailed);
            break;
        }
        const int64_t n = INT_SendFile_ReadChunk(file, piece, pieceSize);
        if (n == 0) {
            break;
        }
        int64_t done = 0;
        bool failed = false;
        while (done < n) {
            const int64_t r = NW_Send(s, piece.substr(static_cast<size_t>(done)), timeoutSec);
            if (r <= 0) {
                INT_JSON_SetError(op, "Socket send error", kJsonWorkFailed);
                failed = true;
                break;
            }
            done += r;
            total += r;
            INT_NW_SetTransferProgress(total, -1);
        }
        if (failed) {
            break;
        }
    }
    return total;
}

bool NW_Internal_CheckFilePath(SOCKET s,
                               const std::wstring& path,
                               int32_t timeoutSec,
                               int64_t pieceSize,
                               std::wstring& fullPath) {
    (void)pieceSize;
    fullPath = UTL_PathFull(path);
    if (fullPath.empty() || fullPath.find(L"..") != std::wstring::npos) {
        INT_SendError(s, 400, "Bad Request", "Invalid file path.", timeoutSec);
        return false;
    }
    if (!INT_IsExistingFile(fullPath)) {
        INT_SendError(s, 404, "Not Found", "File not found.", timeoutSec);
        return false;
    }
    return true;
}

bool NW_Internal_OpenFileForServing(SOCKET s,
                                    const std::wstring& fullPath,
                                    int32_t timeoutSec,
                                    int64_t& fileSize,
                                    HANDLE& file) {
    file = CreateFileW(fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
        INT_SendError(s, 500, "Internal Server Error", "Could not open file.", timeoutSec);
        return false;
    }
    fileSize = size.QuadPart;
    INT_NW_SetTransferProgress(0, fileSize);
    return true;
}

bool NW_ServeFile(SOCKET s,
                  const std::wstring& path,
                  const std::string& mimeType,
                  int32_t timeoutSec,
                  int32_t keepAlive,
                  int64_t pieceSize) {
    const int64_t piece = pieceSize > 0 ? pieceSize : kNwServePieceBytes;
    INT_NW_SetTransferProgress(0, 0);
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    std::wstring fullPath;
    if (!NW_Internal_CheckFilePath(s, path, timeoutSec, piece, fullPath)) {
        return false;
    }
    int64_t size = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!NW_Internal_OpenFileForServing(s, fullPath, timeoutSec, size, file)) {
        return false;
    }
    const std::string type = plain::Trim(mimeType).empty() ? "application/octet-stream" : mimeType;
    bool ok = false;
    const std::string head = NW_Internal_BuildFileHeaders(200, "OK", size, type, keepAlive);
    if (head.empty()) {
        INT_SendError(s, 500, "Internal Server Error", "Header generation failed.", timeoutSec);
    } else if (NW_Internal_SendHttpHeaders(s, head, timeoutSec, deadline)) {
        ok = size == 0 || NW_Internal_StreamFileToSocket(s, file, size, timeoutSec, piece, deadline) == size;
    }
    CloseHandle(file);
    return ok;
}

int64_t NW_SendFileSimple(SOCKET s, const std::wstring& path, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (!NW_IsValidSocket(s)) {
        nwlog::Error("NW_SendFileSimple: Invalid socket handle " + nwlog::Sock(s));
        return -1;
    }
    if (path.empty()) {
        nwlog::Error("NW_SendFileSimple: Empty file path");
        return -1;
    }
    if (timeoutSec < 0) {
        nwlog::Error("NW_SendFileSimple: Negative timeout: " + Num(timeoutSec));
        return -1;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_SendFileSimple: Master timeout exceeded before starting");
        return -1;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        nwlog::Error("NW_SendFileSimple: Failed to open file: " + HTP_WideToUtf8(path) + ", Error " +
                     Num(GetLastError()));
        return -1;
    }
    int64_t result = -1;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    if (size.QuadPart == 0) {
        nwlog::Error("NW_SendFileSimple: Empty file: " + HTP_WideToUtf8(path));
    } else {
        const std::string head =
            NW_Internal_BuildFileHeaders(200, "OK", size.QuadPart, "application/octet-stream", 1, nullptr);
        if (!NW_Internal_SendHttpHeaders(s, head, timeoutSec, deadline)) {
            nwlog::Error("NW_SendFileSimple: Failed to send headers, WSAError " + Num(NW_CaptureLastError()));
        } else {
            const int64_t sent =
                NW_Internal_StreamFileToSocket(s, file, size.QuadPart, timeoutSec, kNwSimpleSendPieceBytes, deadline);
            if (sent != size.QuadPart) {
                nwlog::Error("NW_SendFileSimple: Failed to stream file content, WSAError " +
                             Num(NW_CaptureLastError()));
            } else {
                result = sent;
            }
        }
    }
    CloseHandle(file);
    return result;
}
