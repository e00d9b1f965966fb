// Send and receive of the socket library. No state of its own: what arrived and was not handed out lives in the
// socket's buffer (sock_buffers.cpp, under its lock). One socket is read by one thread at a time.
#include "net/sock_io.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/sock_buffers.h"
#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "core/text_encoding.h"

namespace {

using nwlog::Num;
using nwlog::Plain;

constexpr DWORD kNwSendRetryMs = 100;

// Waits until s is readable for at most ms; 1 readable, 0 not, -1 select failed (code captured).
int INT_WaitReadable(SOCKET s, int64_t ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv;
    tv.tv_sec = static_cast<long>(ms / 1000);
    tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
    const int rc = NW_Select(0, &set, nullptr, nullptr, &tv);
    if (rc < 0) {
        NW_CaptureLastError();
        return -1;
    }
    return rc > 0 ? 1 : 0;
}

// Copies what the socket's buffer holds (at most size bytes; in wide mode whole characters) to destination.
int32_t INT_TakeBuffered(SOCKET s, void* destination, int64_t size, int32_t wide) {
    if (wide == 0) {
        const std::string taken = NW_ReadFromSocketBufferA(s, size);
        std::memcpy(destination, taken.data(), taken.size());
        return static_cast<int32_t>(taken.size());
    }
    const int64_t chars = size / 2;
    if (chars <= 0) {
        return 0;
    }
    const std::wstring taken = NW_ReadFromSocketBufferW(s, chars);
    std::memcpy(destination, taken.data(), taken.size() * sizeof(wchar_t));
    return static_cast<int32_t>(taken.size() * sizeof(wchar_t));
}

// Receives once from the network into the socket's byte buffer; the outcome as NW_RecvAsync counts it.
int32_t INT_ReceiveOnce(SOCKET s, std::string& got) {
    got.assign(kNwLineReceiveBytes, '\0');
    const int n = recv(s, got.data(), static_cast<int>(got.size()), 0);
    if (n > 0) {
        got.resize(static_cast<size_t>(n));
        return n;
    }
    got.clear();
    if (n == 0) {
        return 0;
    }
    return NW_CaptureLastError() == WSAEWOULDBLOCK ? -2 : -1;
}

}  // namespace

int32_t NW_RecvAsync_ValidateInputs(SOCKET s, const void* destination, int64_t size, int32_t timeoutSec, int32_t wide) {
    (void)wide;
    std::string line;
    if (!NW_IsValidSocket(s)) {
        line = "NW_RecvAsync_ValidateInputs: Invalid socket handle " + Plain(static_cast<int64_t>(s));
    } else if (destination == nullptr) {
        line = "NW_RecvAsync_ValidateInputs: Invalid buffer pointer for socket " + Plain(s);
    } else if (size <= 0) {
        line = "NW_RecvAsync_ValidateInputs: Invalid buffer size " + Plain(size) + " for socket " + Plain(s);
    } else if (size > kNwMaxRecvBytes) {
        line = "NW_RecvAsync_ValidateInputs: Buffer size " + Plain(size) + " exceeds safe limit (" +
               Plain(kNwMaxRecvBytes) + ") for socket " + Plain(s);
    } else if (timeoutSec < 0) {
        line = "NW_RecvAsync_ValidateInputs: Invalid timeout " + Plain(timeoutSec) + " for socket " + Plain(s);
    } else {
        return 1;
    }
    if (nwlog::Above(0)) {
        nwlog::Error(line);
    }
    return 0;
}

int32_t NW_RecvAsync_Receive(SOCKET s, int64_t size, int32_t wide) {
    if (!NW_IsValidSocket(s)) {
        nwlog::Error("NW_RecvAsync_Receive: Invalid socket handle " + Plain(static_cast<int64_t>(s)));
        return -1;
    }
    if (size <= 0) {
        return -1;
    }
    std::string scratch(static_cast<size_t>(std::min<int64_t>(size, kNwMaxSingleRecvBytes)), '\0');
    const int n = recv(s, scratch.data(), static_cast<int>(scratch.size()), 0);
    const bool debug = nwlog::DebugOn();
    if (debug) {
        nwlog::Debug("NW_RecvAsync_Receive: WS_Recv returned " + Plain(n) + " for socket " + Plain(s));
    }
    if (n > 0) {
        scratch.resize(static_cast<size_t>(n));
        if (debug) {
            nwlog::Debug("NW_RecvAsync_Receive: RAW S01 (pre-truncate) len=" + Plain(n) + " content=\"" + scratch +
                         "\"");
            nwlog::Debug("NW_RecvAsync_Receive: TRUNCATED S01 len=" + Plain(n) + " content=\"" + scratch + "\"");
        }
        if (wide == 0) {
            NW_AppendToSocketBufferA(s, scratch);
            if (debug) {
                nwlog::Debug("NW_RecvAsync_Receive: Appended " + Plain(n) + " bytes to ANSI buffer for socket " +
                             Plain(s));
            }
            return n;
        }
        if (n % 2 != 0) {
            nwlog::Error("NW_RecvAsync_Receive: Received odd number of bytes (" + Plain(n) + ") for Unicode socket " +
                         Plain(s));
            return -1;
        }
        std::wstring units(static_cast<size_t>(n / 2), L'\0');
        std::memcpy(units.data(), scratch.data(), static_cast<size_t>(n));
        if (debug) {
            nwlog::Debug("NW_RecvAsync_Receive: Converted W01 len=" + Plain(n / 2) + " content=\"" +
                         HTP_WideToUtf8(units) + "\"");
        }
        NW_AppendToSocketBufferW(s, units);
        if (debug) {
            nwlog::Debug("NW_RecvAsync_Receive: Appended " + Plain(n) + " bytes to Unicode buffer for socket " +
                         Plain(s));
        }
        return n;
    }
    if (n == 0) {
        return 0;
    }
    const int32_t code = WSAGetLastError();
    NW_SetLastError(code);
    if (code == WSAEWOULDBLOCK) {
        return -2;
    }
    nwlog::Error("NW_RecvAsync_Receive: recv ERROR on sock " + Plain(s) + ", WSA=" + Plain(code));
    return -1;
}

int32_t NW_RecvAsync_CheckReadiness(SOCKET s) {
    if (!NW_IsValidSocket(s)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_RecvAsync_CheckReadiness: Invalid socket handle " + Num(static_cast<int64_t>(s)));
        }
        return -1;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 0};
    const int rc = NW_Select(0, &set, nullptr, nullptr, &tv);
    if (rc < 0) {
        const int32_t code = WSAGetLastError();
        NW_SetLastError(code);
        if (nwlog::Above(0)) {
            nwlog::Error("NW_RecvAsync_CheckReadiness: select ERROR on sock " + Num(s) + ", WSA=" + Num(code));
        }
        return -1;
    }
    return rc > 0 ? 1 : -2;
}

int32_t NW_RecvAsync(SOCKET s, void* destination, int64_t size, int32_t timeoutSec, int32_t wide) {
    // The buffers live in the library's tables; without them received bytes would be lost.
    if (NW_CheckInit(1) != 1 || NW_RecvAsync_ValidateInputs(s, destination, size, timeoutSec, wide) != 1) {
        return -1;
    }
    const bool debug = nwlog::DebugOn();
    if (debug) {
        nwlog::Debug("NW_RecvAsync: Checking socket buffer (BEFORE network read) for socket " + Plain(s));
    }
    int32_t copied = INT_TakeBuffered(s, destination, size, wide);
    if (copied > 0) {
        if (debug) {
            nwlog::Debug(std::string(wide == 0 ? "NW_RecvAsync: Data available in buffer. Returning "
                                               : "NW_RecvAsync: Data available in Unicode buffer. Returning ") +
                         Plain(copied) + " bytes.");
        }
        return copied;
    }
    if (debug) {
        nwlog::Debug("NW_RecvAsync: Buffer empty. Calling NW_RecvAsync_Receive on socket " + Plain(s));
    }
    const int32_t network = NW_RecvAsync_Receive(s, size, wide);
    if (network == -2) {
        nwlog::Debug("NW_RecvAsync: NW_RecvAsync_Receive returned WOULDBLOCK.");
        return -2;
    }
    if (network == -1) {
        nwlog::Error("NW_RecvAsync: NW_RecvAsync_Receive returned SOCKET_ERROR.");
        return -1;
    }
    if (network == 0) {
        nwlog::Debug("NW_RecvAsync: NW_RecvAsync_Receive returned 0 (graceful disconnect).");
    }
    copied = INT_TakeBuffered(s, destination, size, wide);
    if (copied > 0) {
        if (debug) {
            nwlog::Debug(std::string(wide == 0 ? "NW_RecvAsync: Data available in buffer after network read. Returning "
                                               : "NW_RecvAsync: Data available in Unicode buffer after network read. "
                                                 "Returning ") +
                         Plain(copied) + " bytes.");
        }
        return copied;
    }
    if (debug) {
        nwlog::Debug(std::string(wide == 0 ? "NW_RecvAsync: Buffer still empty after network read. Returning network "
                                             "result: "
                                           : "NW_RecvAsync: Unicode buffer still empty after network read. Returning "
                                             "network result: ") +
                     Plain(network));
    }
    return network;
}

int32_t NW_Recv(SOCKET s, std::string& buffer, int32_t waitSec, int64_t unused) {
    (void)unused;
    if (!NW_IsValidSocket(s)) {
        nwlog::Error("NW_Recv: Invalid socket handle " + Num(static_cast<int64_t>(s)));
        return -1;
    }
    if (waitSec < 0) {
        nwlog::Error("NW_Recv: Negative timeout (U02): " + Num(waitSec));
        return -1;
    }
    const int64_t size = static_cast<int64_t>(buffer.size());
    const int32_t first = NW_RecvAsync(s, buffer.data(), size, 0, 0);
    if (first != -2) {
        return first;
    }
    const int ready = INT_WaitReadable(s, static_cast<int64_t>(waitSec) * 1000);
    if (ready > 0) {
        return NW_RecvAsync(s, buffer.data(), size, waitSec, 0);
    }
    if (ready == 0) {
        NW_CaptureLastError();
        return -2;
    }
    nwlog::Error("NW_Recv: select() error, WSAError " + Num(NW_GetLastError()));
    return -1;
}

int32_t NW_RecvTimed(SOCKET s, std::string& buffer, int32_t size, int32_t waitMs) {
    if (s == 0 || size <= 0) {
        return -1;
    }
    if (buffer.size() < static_cast<size_t>(size)) {
        buffer.assign(static_cast<size_t>(size), ' ');
    }
    const int ready = INT_WaitReadable(s, waitMs > 0 ? waitMs : 0);
    if (ready == 0) {
        return -2;
    }
    if (ready < 0) {
        return -1;
    }
    return NW_RecvAsync(s, buffer.data(), size, 0, 0);
}

int32_t NW_RecvExact(SOCKET s, int32_t count, std::string& buffer, int32_t timeoutSec) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    std::string refusal;
    if (!NW_IsValidSocket(s)) {
        refusal = "NW_RecvExact: Invalid socket handle " + Plain(static_cast<int64_t>(s));
    } else if (count <= 0) {
        refusal = "NW_RecvExact: Invalid byte count " + Plain(count);
    } else if (timeoutSec < 0) {
        refusal = "NW_RecvExact: Invalid timeout " + Plain(timeoutSec);
    } else if (buffer.size() < static_cast<size_t>(count)) {
        refusal = "NW_RecvExact: Buffer too small. Required: " + Plain(count) +
                  ", Provided: " + Plain(static_cast<int64_t>(buffer.size()));
    }
    if (!refusal.empty()) {
        nwlog::Error(refusal);
        return 0;
    }
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    std::string accumulated;
    int32_t total = 0;
    std::string scratch;
    while (total < count) {
        if (nwtime::Passed(deadline)) {
            nwlog::Error("NW_RecvExact: Master timeout exceeded after receiving " + Plain(total) + " of " +
                         Plain(count) + " bytes.");
            return 0;
        }
        scratch.assign(static_cast<size_t>(count - total), '\0');
        const int32_t secondsLeft = static_cast<int32_t>(nwtime::MsLeft(deadline) / 1000);
        int32_t n = NW_RecvAsync(s, scratch.data(), count - total, secondsLeft, 0);
        if (n == -1 && NW_GetLastError() == WSAEWOULDBLOCK) {
            n = -2;
        }
        if (n > 0) {
            accumulated.append(scratch.data(), static_cast<size_t>(n));
            total += n;
            if (nwlog::DebugOn()) {
                nwlog::Debug("NW_RecvExact: Received " + Plain(n) + " bytes, total " + Plain(total) + " of " +
                             Plain(count));
            }
        } else if (n == -2) {
            // Nothing yet: wait for data instead of spinning, never past the deadline.
            INT_WaitReadable(s, std::min<int64_t>(nwtime::MsLeft(deadline), 50) + 1);
        } else if (n == -1) {
            nwlog::Error("NW_RecvExact: Receive error after " + Plain(total) + " bytes, WSAError " +
                         Plain(NW_GetLastError()));
            return 0;
        } else {
            nwlog::Error("NW_RecvExact: Connection closed by peer after receiving " + Plain(total) + " of " +
                         Plain(count) + " bytes.");
            return 0;
        }
    }
    nwlog::Debug("NW_RecvExact: Successfully received exactly " + Plain(count) + " bytes.");
    buffer = accumulated;
    return 1;
}

int32_t NW_AcknowledgeBytes(SOCKET s, int32_t count, int32_t wide) {
    if (!NW_IsValidSocket(s) || count <= 0) {
        return 0;
    }
    if (wide == 0) {
        return NW_ReadFromSocketBufferA(s, count).size() == static_cast<size_t>(count) ? 1 : 0;
    }
    const int32_t chars = count / 2;
    if (chars <= 0) {
        return 0;
    }
    return NW_ReadFromSocketBufferW(s, chars).size() * 2 == static_cast<size_t>(count) ? 1 : 0;
}

int32_t INT_LineInput_ExtractLine(std::string& buffer, std::string& line) {
    line.clear();
    const size_t at = buffer.find("\r\n");
    if (at == std::string::npos) {
        return 0;
    }
    line = buffer.substr(0, at);
    buffer.erase(0, at + 2);
    return 1;
}

int32_t NW_LineInput(SOCKET s, std::string& line, int32_t timeoutSec) {
    line.clear();
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (!NW_IsValidSocket(s)) {
        nwlog::Error("NW_LineInput: Invalid socket handle " + Num(static_cast<int64_t>(s)));
        return 0;
    }
    if (timeoutSec < 0) {
        nwlog::Error("NW_LineInput: Invalid timeout " + Num(timeoutSec));
        return 0;
    }
    if (NW_CheckInit(1) != 1) {
        return 0;
    }
    for (;;) {
        if (nwtime::Passed(deadline)) {
            nwlog::Error("NW_LineInput: Master timeout exceeded");
            return 0;
        }
        std::string buffer = NW_GetSocketBufferA(s);
        std::string found;
        if (INT_LineInput_ExtractLine(buffer, found) == 1) {
            NW_SetSocketBufferA(s, buffer);
            line = found;
            return 1;
        }
        if (buffer.size() > kNwMaxLineBufferBytes) {
            nwlog::Error("NW_LineInput: No line end within " + Num(static_cast<int64_t>(kNwMaxLineBufferBytes)) +
                         " bytes");
            return 0;
        }
        int32_t result = -2;
        std::string got;
        const int ready = INT_WaitReadable(s, nwtime::MsLeft(deadline));
        if (ready > 0) {
            result = INT_ReceiveOnce(s, got);
        } else if (ready < 0) {
            result = -1;
        }
        if (result > 0) {
            NW_AppendToSocketBufferA(s, got);
            continue;
        }
        if (result == -1) {
            nwlog::Error("NW_LineInput: Receive error, WSAError " + Num(NW_GetLastError()));
        } else {
            nwlog::Error("NW_LineInput: No data received (disconnect?) - Bytes received: " + Num(result));
        }
        return 0;
    }
}

int32_t NW_LineInputW(SOCKET s, std::wstring& line, int32_t timeoutSec) {
    line.clear();
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (s == 0) {
        nwlog::Error("NW_LineInputW: Invalid socket handle");
        return 0;
    }
    if (timeoutSec < 0) {
        nwlog::Error("NW_LineInputW: Negative timeout: " + Num(timeoutSec));
        return 0;
    }
    if (NW_CheckInit(1) != 1) {
        return 0;
    }
    for (;;) {
        if (nwtime::Passed(deadline)) {
            nwlog::Error("NW_LineInputW: Master timeout exceeded");
            return 0;
        }
        std::string buffer = HTP_WideToUtf8(NW_GetSocketBufferW(s));
        std::string found;
        if (INT_LineInput_ExtractLine(buffer, found) == 1) {
            const std::wstring wideLine = HTP_Utf8ToWide(found);
            if (!found.empty() && wideLine.empty()) {
                nwlog::Error("NW_LineInputW: Failed to convert UTF-8 to WSTRING");
                return 0;
            }
            NW_SetSocketBufferW(s, HTP_Utf8ToWide(buffer));
            line = wideLine;
            return 1;
        }
        if (buffer.size() > kNwMaxLineBufferBytes) {
            nwlog::Error("NW_LineInputW: No line end within " + Num(static_cast<int64_t>(kNwMaxLineBufferBytes)) +
                         " bytes");
            return 0;
        }
        int32_t result = -2;
        std::string got;
        const int ready =
            INT_WaitReadable(s, std::min<int64_t>(nwtime::MsLeft(deadline), static_cast<int64_t>(timeoutSec) * 1000));
        if (ready > 0) {
            result = INT_ReceiveOnce(s, got);
        } else if (ready < 0) {
            result = -1;
        }
        if (result > 0) {
            NW_AppendToSocketBufferW(s, HTP_Utf8ToWide(got));
            continue;
        }
        if (result == -1) {
            nwlog::Error("NW_LineInputW: Receive error, WSAError " + Num(NW_GetLastError()));
        } else {
            nwlog::Error("NW_LineInputW: No data received");
        }
        return 0;
    }
}

int64_t NW_Send(SOCKET s, const std::string& data, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (!NW_IsValidSocket(s)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Send: Invalid socket handle " + Num(static_cast<int64_t>(s)));
        }
        return -1;
    }
    if (data.empty()) {
        if (nwlog::Above(1)) {
            nwlog::Debug("NW_Send: Empty data, returning 0");
        }
        return 0;
    }
    if (timeoutSec < 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Send: Negative timeout " + Num(timeoutSec));
        }
        return -1;
    }
    size_t sent = 0;
    while (sent < data.size()) {
        if (nwtime::Passed(deadline)) {
            if (nwlog::Above(0)) {
                nwlog::Error("NW_Send: Master timeout exceeded after " + Num(static_cast<int64_t>(sent)) + " bytes");
            }
            return -2;
        }
        const size_t piece = std::min<size_t>(data.size() - sent, 1 << 30);
        const int n = send(s, data.data() + sent, static_cast<int>(piece), 0);
        if (n == SOCKET_ERROR) {
            const int32_t code = NW_CaptureLastError();
            if (code != WSAEWOULDBLOCK) {
                if (nwlog::Above(0)) {
                    nwlog::Error("NW_Send: Send error after " + Num(static_cast<int64_t>(sent)) + " bytes, WSAError " +
                                 Num(code));
                }
                return -1;
            }
            // The peer's window is full: wait for room, at most the retry pause and never past the deadline.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            const int64_t wait = std::min<int64_t>(kNwSendRetryMs, nwtime::MsLeft(deadline) + 1);
            timeval tv{0, static_cast<long>(wait * 1000)};
            NW_Select(0, nullptr, &set, nullptr, &tv);
            continue;
        }
        sent += static_cast<size_t>(n);
        if (nwlog::Above(1)) {
            nwlog::Debug("NW_Send: Sent " + Num(n) + " bytes, total " + Num(static_cast<int64_t>(sent)) + " of " +
                         Num(static_cast<int64_t>(data.size())) + ", WSAError 0");
        }
    }
    return static_cast<int64_t>(sent);
}

int64_t NW_SendW(SOCKET s, const std::wstring& text, int32_t timeoutSec) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (text.empty()) {
        return 0;
    }
    const std::string utf8 = HTP_WideToUtf8(text);
    if (utf8.empty()) {
        return -1;
    }
    return NW_Send(s, utf8, timeoutSec);
}

int64_t NW_TrySend(SOCKET s, const std::string& data) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (data.empty()) {
        return 0;
    }
    WSABUF piece;
    piece.len = static_cast<ULONG>(std::min<size_t>(data.size(), 1 << 30));
    piece.buf = const_cast<char*>(data.data());
    DWORD sent = 0;
    if (WSASend(s, &piece, 1, &sent, 0, nullptr, nullptr) != 0) {
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }
    return static_cast<int64_t>(sent);
}

int32_t NW_ValidatePrintInput(SOCKET s, const std::string& text, int32_t maxLength, std::string& work) {
    if (s == INVALID_SOCKET) {
        if (nwlog::Above(0)) {
            work = "NW_ValidatePrintInput: Invalid socket handle";
            nwlog::Error(work);
        }
        return 0;
    }
    if (static_cast<int64_t>(text.size()) > static_cast<int64_t>(maxLength) - 2) {
        if (nwlog::Above(0)) {
            work = "NW_ValidatePrintInput: Text length " + Num(static_cast<int64_t>(text.size())) + " exceeds max " +
                   Num(static_cast<int64_t>(maxLength) - 2);
            nwlog::Error(work);
        }
        return 0;
    }
    return 1;
}
