// Line output and echo of the socket library. No state of its own.
#include "net/sock_lines.h"

#include <string>

#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "core/text_encoding.h"

namespace {

using nwlog::Num;

}  // namespace

std::string NW_AppendCrLf(const std::string& text, int32_t maxLength, std::string& work) {
    if (static_cast<int64_t>(text.size()) <= static_cast<int64_t>(maxLength) - 2) {
        return text + "\r\n";
    }
    if (nwlog::Above(0)) {
        work = "NW_AppendCrLf: Text length " + Num(static_cast<int64_t>(text.size())) + " exceeds max " +
               Num(static_cast<int64_t>(maxLength) - 2);
        nwlog::Error(work);
    }
    return std::string();
}

std::wstring NW_AppendWideCrLf(const std::wstring& text, int32_t maxLength, std::string& work) {
    work.clear();
    if (maxLength <= 0) {
        work = "NW_AppendWideCrLf: Invalid buffer size: " + Num(maxLength);
        nwlog::Error(work);
        return std::wstring();
    }
    if (static_cast<int64_t>(maxLength) >= static_cast<int64_t>(text.size()) + 2) {
        return text + L"\r\n";
    }
    work = "NW_AppendWideCrLf: Input too large for buffer: " + Num(static_cast<int64_t>(text.size()));
    nwlog::Error(work);
    return std::wstring();
}

int32_t NW_ValidatePrintWInput(SOCKET s, const std::wstring& text, std::string& work) {
    work.clear();
    if (s == 0) {
        work = "Invalid socket handle";
        return 0;
    }
    if (text.empty()) {
        work = "Empty data string";
        return 0;
    }
    return 1;
}

int64_t NW_Print(SOCKET s, const std::string& text, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (!NW_IsValidSocket(s)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Print: Invalid socket handle " + Num(static_cast<int64_t>(s)));
        }
        return -1;
    }
    std::string work;
    if (NW_ValidatePrintInput(s, text, kNwMaxPrintBytes, work) != 1) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Print: Validation failed: " + work);
        }
        return -1;
    }
    if (text.empty()) {
        return 0;
    }
    if (nwtime::Passed(deadline)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Print: Master timeout exceeded");
        }
        return -1;
    }
    const std::string line = NW_AppendCrLf(text, kNwMaxPrintBytes, work);
    if (line.empty()) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_Print: Failed to append CRLF: " + work);
        }
        return -1;
    }
    return NW_Send(s, line, timeoutSec);
}

int64_t NW_PrintW(SOCKET s, const std::wstring& text, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    std::string work;
    if (NW_ValidatePrintWInput(s, text, work) != 1) {
        nwlog::Error("NW_PrintW: " + work);
        return -1;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_PrintW: Master timeout exceeded");
        return -1;
    }
    const std::wstring line = NW_AppendWideCrLf(text, kNwMaxPrintWChars, work);
    if (line.empty()) {
        nwlog::Error("NW_PrintW: " + work);
        return -1;
    }
    const std::string utf8 = HTP_WideToUtf8(line);
    if (utf8.empty()) {
        nwlog::Error("NW_PrintW: Failed to convert WSTRING to UTF-8");
        return -1;
    }
    BOOL noDelay = TRUE;
    if (setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay)) != 0) {
        nwlog::Warn("NW_PrintW: Failed to set TCP_NODELAY, WSAError " + Num(NW_CaptureLastError()));
    }
    return NW_Send(s, utf8, timeoutSec);
}

int32_t NW_EchoLine(SOCKET s, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (s == 0) {
        nwlog::Error("NW_EchoLine: Invalid socket handle");
        return 0;
    }
    if (timeoutSec < 0) {
        nwlog::Error("NW_EchoLine: Negative timeout: " + Num(timeoutSec));
        return 0;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_EchoLine: Master timeout exceeded");
        return 0;
    }
    std::string line;
    if (NW_LineInput(s, line, timeoutSec) != 1) {
        nwlog::Error("NW_EchoLine: Failed to read line from socket");
        return 0;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_EchoLine: Master timeout exceeded after read");
        return 0;
    }
    if (NW_Print(s, line, timeoutSec) == -1) {
        nwlog::Error("NW_EchoLine: Failed to echo line to socket");
        return 0;
    }
    return 1;
}

int32_t NW_EchoLineW(SOCKET s, int32_t timeoutSec) {
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (s == 0) {
        nwlog::Error("NW_EchoLineW: Invalid socket handle");
        return 0;
    }
    if (timeoutSec < 0) {
        nwlog::Error("NW_EchoLineW: Negative timeout: " + Num(timeoutSec));
        return 0;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_EchoLineW: Master timeout exceeded");
        return 0;
    }
    std::wstring line;
    if (NW_LineInputW(s, line, timeoutSec) != 1) {
        nwlog::Error("NW_EchoLineW: Failed to read line from socket");
        return 0;
    }
    if (nwtime::Passed(deadline)) {
        nwlog::Error("NW_EchoLineW: Master timeout exceeded after read");
        return 0;
    }
    if (NW_PrintW(s, line, timeoutSec) == -1) {
        nwlog::Error("NW_EchoLineW: Failed to echo line to socket");
        return 0;
    }
    return 1;
}
