// Reading one HTTP/1.1 request from an accepted client connection: the request line, the header block and the body
// (by Content-Length or chunked coding). Every read has a byte cap and a time or retry limit; bad input gives false.
// Runs on the server's connection threads; all state is the calling thread's HTP_RequestState (no lock).
#include "net/server_request.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "net/http_internal.h"
#include "net/server_io.h"
#include "net/server_ops.h"
#include "core/log.h"

namespace {

constexpr size_t kHtpRequestLineReceiveBytes = 1024;
constexpr size_t kHtpHeaderReceiveBytes = 2048;
constexpr size_t kHtpChunkLineReceiveBytes = 2048;
constexpr size_t kHtpChunkDataReceiveBytes = 8192;
constexpr size_t kHtpMaxTrailerLineBytes = 8192;
constexpr size_t kHtpMaxChunkSizeDigits = 8;
constexpr int32_t kHtpDefaultRequestLineLimitSec = 5;
constexpr DWORD kHtpRequestLinePollMs = 5;
// The longest single wait for a request line's bytes. A connection often sits idle here (a client that connected
// and sends nothing yet, a keep-alive connection between requests); every wait is a round trip to the system that
// Wine serialises, and a thousand idle connections polling every 50 ms stall every other thread of the server, the
// accept of new connections included. Waiting up to a second still notices the server's stop flag in time.
constexpr int32_t kHtpRequestLineWaitMs = 1000;
constexpr DWORD kHtpReadPollMs = 10;
constexpr double kHtpSecondsPerDay = 86400.0;

void INT_DropTrailingCr(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

bool INT_IsDebugLogged() {
    return MCP_LogLevel.load() >= kLogDebug;
}

// Local time of day in seconds since midnight, with fractions.
double INT_HTP_TimeOfDaySec() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

// end - start, across one midnight.
double INT_HTP_SecondsBetween(double start, double end) {
    if (start > end) {
        return end + kHtpSecondsPerDay - start;
    }
    return end - start;
}

void INT_HTP_TraceTcp(HTP_ConnHandle conn, const std::string& label, const std::string& data) {
    if (!INT_IsDebugLogged()) {
        return;  // debug lines are not written at this level; skip composing them
    }
    std::string line = "TCP [H:" + std::to_string(conn) + "] - " + label;
    if (!data.empty()) {
        line += " | DataLen=" + std::to_string(data.size());
    }
    MCP_Log(kLogDebug, line);
}

bool INT_HTP_HeaderBlockInBounds(size_t readPos, size_t blockStart) {
    return blockStart >= readPos && blockStart - readPos <= static_cast<size_t>(kHtpMaxHeaderBlockBytes);
}

bool INT_HTP_BodySizeAllowed(int64_t current, int64_t added) {
    return current >= 0 && added >= 0 && current <= kHtpMaxBodyBytes && current + added <= kHtpMaxBodyBytes;
}

// Digits only, no sign, no blanks; a value past the body cap sets the thread's body status to 413.
bool INT_HTP_ParseContentLength(const std::string& text, int64_t& length) {
    length = 0;
    if (text.empty()) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > kHtpMaxBodyBytes) {
            INT_HTP_RequestState().bodyReadStatus = 413;
            return false;
        }
    }
    length = value;
    return true;
}

// Content-Length and chunked flag from the header list; duplicates, both together, or another coding are errors.
bool INT_HTP_GetBodyFraming(const HTP_HeaderList& names, const HTP_HeaderList& values, int64_t& length, bool& chunked) {
    length = 0;
    chunked = false;
    bool hasLength = false;
    bool hasCoding = false;
    int64_t foundLength = 0;
    const size_t count = std::min(names.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string name = plain::Upper(plain::Trim(names[i]));
        if (name == "CONTENT-LENGTH") {
            if (hasLength || !INT_HTP_ParseContentLength(values[i], foundLength)) {
                return false;
            }
            hasLength = true;
        } else if (name == "TRANSFER-ENCODING") {
            if (hasCoding || plain::Lower(plain::Trim(values[i])) != "chunked") {
                return false;
            }
            hasCoding = true;
        }
    }
    if (hasLength && hasCoding) {
        return false;
    }
    length = foundLength;
    chunked = hasCoding;
    return true;
}

// Hands out the next line of the pending buffer (without its line end), receiving more when needed.
bool INT_HTP_ReadChunkLine(HTP_ConnHandle conn, std::string& pending, std::string& line) {
    int32_t emptyReceives = 0;
    for (;;) {
        size_t lf = pending.find('\n');
        if (lf != std::string::npos) {
            line = pending.substr(0, lf);
            INT_DropTrailingCr(line);
            pending.erase(0, lf + 1);
            return true;
        }
        if (pending.size() > static_cast<size_t>(kHtpMaxChunkPendingBytes)) {
            return false;
        }
        int32_t err = 0;
        HTP_RecvOutcome outcome = INT_HTP_Receive(conn, kHtpChunkLineReceiveBytes, pending, err);
        if (outcome == HTP_RecvOutcome::kBytes) {
            emptyReceives = 0;
            continue;
        }
        if (outcome != HTP_RecvOutcome::kNothing || ++emptyReceives > kHtpMaxEmptyBodyReceives) {
            return false;
        }
        Sleep(kHtpReadPollMs);
    }
}

bool INT_HTP_ReadChunkData(HTP_ConnHandle conn, std::string& pending, int64_t size, std::string& data) {
    if (size < 0 || size > kHtpMaxBodyBytes) {
        return false;
    }
    const size_t want = static_cast<size_t>(size);
    int32_t emptyReceives = 0;
    while (pending.size() < want) {
        const size_t missing = std::min(want - pending.size(), kHtpChunkDataReceiveBytes);
        int32_t err = 0;
        HTP_RecvOutcome outcome = INT_HTP_Receive(conn, missing, pending, err);
        if (outcome == HTP_RecvOutcome::kBytes) {
            emptyReceives = 0;
            continue;
        }
        if (outcome != HTP_RecvOutcome::kNothing || ++emptyReceives > kHtpMaxEmptyBodyReceives) {
            return false;
        }
        Sleep(kHtpReadPollMs);
    }
    data = pending.substr(0, want);
    pending.erase(0, want);
    return true;
}

// Size text of 1 to 8 hexadecimal digits, optionally followed by ";" and a printable extension.
bool INT_HTP_ParseChunkSize(const std::string& line, int64_t& size) {
    size = 0;
    if (line.empty() || line.size() > static_cast<size_t>(kHtpMaxChunkSizeLineBytes) || line.front() == ' ' ||
        line.back() == ' ') {
        return false;
    }
    std::string sizeText = line;
    size_t semicolon = line.find(';');
    if (semicolon != std::string::npos) {
        sizeText = line.substr(0, semicolon);
        const std::string extension = line.substr(semicolon + 1);
        if (extension.empty()) {
            return false;
        }
        for (unsigned char c : extension) {
            if (c < 32 || c > 126) {
                return false;
            }
        }
    }
    if (sizeText.empty() || sizeText.size() > kHtpMaxChunkSizeDigits) {
        return false;
    }
    int64_t value = 0;
    for (char c : plain::Upper(sizeText)) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    if (value > kHtpMaxBodyBytes) {
        INT_HTP_RequestState().bodyReadStatus = 413;
        return false;
    }
    size = value;
    return true;
}

bool INT_HTP_ReadChunkedBody(HTP_ConnHandle conn, std::string& body) {
    HTP_RequestState& st = INT_HTP_RequestState();
    std::string pending;
    pending.swap(st.bodyPrefix);
    for (;;) {
        std::string line;
        int64_t size = 0;
        if (!INT_HTP_ReadChunkLine(conn, pending, line) || !INT_HTP_ParseChunkSize(line, size)) {
            return false;
        }
        if (size == 0) {
            for (int32_t trailers = 0;;) {
                std::string trailer;
                if (!INT_HTP_ReadChunkLine(conn, pending, trailer)) {
                    return false;
                }
                if (trailer.empty()) {
                    return true;  // bytes still pending after the last chunk are dropped
                }
                if (++trailers > kHtpMaxTrailerLines || trailer.size() > kHtpMaxTrailerLineBytes) {
                    return false;
                }
            }
        }
        if (!INT_HTP_BodySizeAllowed(static_cast<int64_t>(body.size()), size)) {
            st.bodyReadStatus = 413;
            return false;
        }
        std::string data;
        if (!INT_HTP_ReadChunkData(conn, pending, size, data)) {
            return false;
        }
        body += data;
        std::string lineEnd;
        if (!INT_HTP_ReadChunkLine(conn, pending, lineEnd) || !lineEnd.empty()) {
            return false;
        }
    }
}

bool INT_HTP_ReadLengthBody(HTP_ConnHandle conn, int64_t length, std::string& body) {
    HTP_RequestState& st = INT_HTP_RequestState();
    if (static_cast<int64_t>(st.bodyPrefix.size()) > length) {
        return false;
    }
    body.swap(st.bodyPrefix);
    st.bodyPrefix.clear();
    int32_t emptyReceives = 0;
    while (static_cast<int64_t>(body.size()) < length) {
        const size_t missing = static_cast<size_t>(length - static_cast<int64_t>(body.size()));
        std::string got;
        int32_t err = 0;
        HTP_RecvOutcome outcome = INT_HTP_Receive(conn, missing, got, err);
        if (outcome == HTP_RecvOutcome::kBytes) {
            if (!INT_HTP_BodySizeAllowed(static_cast<int64_t>(body.size()), static_cast<int64_t>(got.size()))) {
                st.bodyReadStatus = 413;
                return false;
            }
            body += got;
            emptyReceives = 0;
        } else if (outcome == HTP_RecvOutcome::kNothing) {
            ++emptyReceives;
        } else {
            return false;
        }
        if (static_cast<int64_t>(body.size()) > length || emptyReceives > kHtpMaxEmptyBodyReceives) {
            return false;
        }
        if (outcome == HTP_RecvOutcome::kNothing) {
            Sleep(kHtpReadPollMs);
        }
    }
    INT_HTP_TraceTcp(conn, "HTTP Body (Content-Length)", body);
    return true;
}

// Splits at single spaces; two spaces in a row give an empty field.
std::vector<std::string> INT_SplitAtSpaces(const std::string& line, size_t maxFields) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < maxFields) {
        size_t space = line.find(' ', start);
        if (space == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return fields;
}

}  // namespace

// Reads the request line. timeLimitSec 0 takes the thread's HTTP receive time-out (whole seconds) when it has one;
// a limit still 0 or below becomes 5 s. Bytes after the line stay buffered for the header reader.
bool INT_HTP_ReadRequestLine(HTP_ConnHandle conn,
                             std::string& method,
                             std::string& target,
                             std::string& version,
                             int32_t timeLimitSec) {
    method.clear();
    target.clear();
    version.clear();
    HTP_RequestState& st = INT_HTP_RequestState();
    st.receiveBuffer.clear();
    st.bodyPrefix.clear();
    st.readPos = 0;

    int32_t limitSec = timeLimitSec;
    if (limitSec == 0 && INT_HTP_State().receiveTimeoutMs > 0) {
        limitSec = INT_HTP_State().receiveTimeoutMs / 1000;
    }
    if (limitSec <= 0) {
        limitSec = kHtpDefaultRequestLineLimitSec;
    }
    const double start = INT_HTP_TimeOfDaySec();
    int64_t received = 0;
    size_t lf = std::string::npos;
    for (;;) {
        if (INT_NW_ServerStopRequested()) {
            return false;
        }
        if (INT_HTP_SecondsBetween(start, INT_HTP_TimeOfDaySec()) >= limitSec) {
            MCP_Log(kLogWarn,
                    "INT_HTP_ReadRequestLine: Timeout waiting for request data. Read=" + std::to_string(received));
            return false;
        }
        const size_t before = st.receiveBuffer.size();
        int32_t err = 0;
        const double leftMs = (limitSec - INT_HTP_SecondsBetween(start, INT_HTP_TimeOfDaySec())) * 1000.0;
        const int32_t waitMs =
            static_cast<int32_t>(std::clamp(leftMs, 1.0, static_cast<double>(kHtpRequestLineWaitMs)));
        HTP_RecvOutcome outcome = INT_HTP_Receive(conn, kHtpRequestLineReceiveBytes, st.receiveBuffer, err, waitMs);
        if (outcome == HTP_RecvOutcome::kNothing) {
            Sleep(kHtpRequestLinePollMs);
            continue;
        }
        if (outcome == HTP_RecvOutcome::kNotOpen || outcome == HTP_RecvOutcome::kClosed) {
            return false;
        }
        if (outcome == HTP_RecvOutcome::kFailed) {
            MCP_Log(kLogError, "INT_HTP_ReadRequestLine: TCP RECV ERR=" + std::to_string(err));
            return false;
        }
        received += static_cast<int64_t>(st.receiveBuffer.size() - before);
        lf = st.receiveBuffer.find('\n');
        if (lf != std::string::npos) {
            break;
        }
        if (received > kHtpMaxRequestLineBytes) {
            MCP_Log(kLogWarn, "INT_HTP_ReadRequestLine: Max read exceeded before line break.");
            return false;
        }
    }
    std::string line = st.receiveBuffer.substr(0, lf);
    st.readPos = lf + 1;
    INT_DropTrailingCr(line);
    line = plain::Trim(line);
    if (line.empty()) {
        MCP_Log(kLogWarn, "INT_HTP_ReadRequestLine: Empty request line.");
        return false;
    }
    std::vector<std::string> fields = INT_SplitAtSpaces(line, 3);
    if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || fields[2].empty() || fields[1][0] != '/' ||
        plain::Upper(fields[2]).rfind("HTTP/", 0) != 0 || line.size() > static_cast<size_t>(kHtpMaxRequestLineBytes)) {
        return false;
    }
    method = fields[0];
    target = fields[1];
    version = fields[2];
    return true;
}

// Reads header lines up to the blank line. The bytes after it become the body prefix of this request.
bool INT_HTP_ReadHeaders(HTP_ConnHandle conn, HTP_HeaderList& names, HTP_HeaderList& values) {
    names.clear();
    values.clear();
    HTP_RequestState& st = INT_HTP_RequestState();
    st.bodyPrefix.clear();
    const double start = INT_HTP_TimeOfDaySec();
    int32_t attempts = 0;
    for (;;) {
        size_t terminatorLen = 4;
        size_t blockEnd = st.receiveBuffer.find("\r\n\r\n", st.readPos);
        if (blockEnd == std::string::npos) {
            terminatorLen = 2;
            blockEnd = st.receiveBuffer.find("\n\n", st.readPos);
        }
        if (blockEnd != std::string::npos) {
            if (!INT_HTP_HeaderBlockInBounds(st.readPos, blockEnd)) {
                return false;
            }
            while (st.readPos < blockEnd) {
                size_t lf = st.receiveBuffer.find('\n', st.readPos);
                if (lf == std::string::npos || lf > blockEnd + 1) {
                    return false;
                }
                std::string line = st.receiveBuffer.substr(st.readPos, lf - st.readPos);
                INT_DropTrailingCr(line);
                size_t colon = line.find(':');
                if (colon == std::string::npos || colon == 0) {
                    return false;
                }
                if (names.size() >= static_cast<size_t>(kHtpMaxHeaderLines)) {
                    return false;
                }
                std::string name = plain::Trim(line.substr(0, colon));
                if (name.empty()) {
                    return false;
                }
                names.push_back(name);
                values.push_back(plain::Trim(line.substr(colon + 1)));
                st.readPos = lf + 1;
            }
            st.readPos = blockEnd + terminatorLen;
            st.bodyPrefix = st.receiveBuffer.substr(std::min(st.readPos, st.receiveBuffer.size()));
            st.receiveBuffer.clear();
            st.readPos = 0;
            return true;
        }
        if (st.receiveBuffer.size() - std::min(st.readPos, st.receiveBuffer.size()) >
            static_cast<size_t>(kHtpMaxHeaderBlockBytes)) {
            return false;
        }
        int32_t err = 0;
        HTP_RecvOutcome outcome = INT_HTP_Receive(conn, kHtpHeaderReceiveBytes, st.receiveBuffer, err);
        if (outcome == HTP_RecvOutcome::kNotOpen || outcome == HTP_RecvOutcome::kClosed) {
            return false;
        }
        if (outcome == HTP_RecvOutcome::kFailed) {
            MCP_Log(kLogError, "INT_HTP_ReadHeaders: TCP RECV ERR=" + std::to_string(err));
            return false;
        }
        if (++attempts > kHtpMaxHeaderReceives) {
            return false;
        }
        if (INT_HTP_SecondsBetween(start, INT_HTP_TimeOfDaySec()) >= kHtpHeaderTimeLimitSec) {
            return false;
        }
        Sleep(kHtpReadPollMs);
    }
}

// Reads the body that the framing headers announce; an absent body counts as read. On failure the body is empty and
// the thread's body status (INT_HTP_GetBodyReadStatus) tells 413 (a size cap was passed) from 400.
bool INT_HTP_ReadBody(HTP_ConnHandle conn,
                      const HTP_HeaderList& names,
                      const HTP_HeaderList& values,
                      std::string& body) {
    body.clear();
    HTP_RequestState& st = INT_HTP_RequestState();
    st.bodyReadStatus = 400;
    int64_t length = 0;
    bool chunked = false;
    if (!INT_HTP_GetBodyFraming(names, values, length, chunked)) {
        return false;
    }
    INT_HTP_Send100Continue(names, values, conn);
    bool ok = false;
    if (chunked) {
        ok = INT_HTP_ReadChunkedBody(conn, body);
        if (ok) {
            INT_HTP_TraceTcp(conn, "HTTP Body (chunked)", body);
        }
    } else if (length > 0) {
        ok = INT_HTP_ReadLengthBody(conn, length, body);
    } else {
        ok = st.bodyPrefix.empty();
        st.bodyPrefix.clear();
    }
    if (!ok) {
        body.clear();  // a partly read body is never handed out
    }
    return ok;
}

int32_t INT_HTP_GetBodyReadStatus() {
    return INT_HTP_RequestState().bodyReadStatus;
}

// Value of the first header whose name matches without regard to case; empty when there is none.
std::string INT_HTP_GetHeaderValue(const HTP_HeaderList& names, const HTP_HeaderList& values, const std::string& name) {
    const std::string wanted = plain::Upper(name);
    const size_t count = std::min(names.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        if (plain::Upper(names[i]) == wanted) {
            return values[i];
        }
    }
    return std::string();
}

// Answers the first "Expect: 100-continue" header; a failed send does not stop the body read.
void INT_HTP_Send100Continue(const HTP_HeaderList& names, const HTP_HeaderList& values, HTP_ConnHandle conn) {
    const size_t count = std::min(names.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        if (plain::Upper(plain::Trim(names[i])) != "EXPECT" || plain::Upper(plain::Trim(values[i])) != "100-CONTINUE") {
            continue;
        }
        int32_t err = 0;
        if (INT_HTP_SendAll(conn, "HTTP/1.1 100 Continue\r\n\r\n", err)) {
            MCP_Log(kLogDebug, "INT_HTP_Send100Continue: 100 Continue sent successfully");
        } else {
            MCP_Log(kLogDebug, "INT_HTP_Send100Continue: TCP SEND failed with ERR=" + std::to_string(err));
        }
        return;
    }
}
