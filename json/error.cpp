// Per-thread error record and last result of the JSON library.
#include "json/error.h"

#include <cstdio>

#include "json/internal.h"
#include "json/text.h"
#include "net/text_encoding.h"
#include "server/log.h"

namespace {

// Everything here is thread-local: no lock is involved.
struct JsonThreadState {
    int32_t code = 0;
    std::wstring line;
    std::wstring lastResultW;
    std::string lastResultUtf8;
    // The UTF-8 copy is made when it is first asked for: most results (every serialised answer) are never read
    // back in UTF-8, and the conversion of a large text is not free.
    bool utf8Stale = false;
    bool copyToClipboard = false;
};

thread_local JsonThreadState tState;

// Read on every recorded error; written only by tests.
JsonClockFn gClock = nullptr;

std::string FormatStamp() {
    SYSTEMTIME now{};
    if (gClock) {
        gClock(&now);
    } else {
        GetLocalTime(&now);
    }
    char buf[32];
    snprintf(buf, sizeof(buf), "%02u-%02u-%04u %02u:%02u:%02u", unsigned{now.wMonth}, unsigned{now.wDay},
             unsigned{now.wYear}, unsigned{now.wHour}, unsigned{now.wMinute}, unsigned{now.wSecond});
    return buf;
}

}  // namespace

void INT_JSON_SetError(const std::string& operation, const std::string& text, int32_t code) {
    tState.code = code;
    if (code == 0) {
        tState.line.clear();
        return;
    }
    std::string line;
    line.reserve(48 + operation.size() + text.size());
    line += '[';
    line += FormatStamp();
    line += "] [JSON:";
    line += operation;
    line += "] Error (";
    line += std::to_string(code);
    line += "): ";
    line += text;
    tState.line = W_JSON_AnsiToWString(line);
}

void INT_JSON_SetErrorW(const char* operation, const std::wstring& text, int32_t code) {
    if (code == 0) {
        INT_JSON_SetError(operation, std::string(), 0);
        return;
    }
    INT_JSON_SetError(operation, W_JSON_WStringToAnsi(text), code);
}

void INT_JSON_ClearError() {
    tState.code = 0;
    tState.line.clear();
}

void INT_JSON_SetErrorCodeOnly(int32_t code) {
    tState.code = code;
}

void INT_JSON_RestoreError(int32_t code, const std::wstring& line) {
    tState.code = code;
    tState.line = code == 0 ? std::wstring() : line;
}

void INT_JSON_ResetThreadState() {
    tState.code = 0;
    tState.line.clear();
    tState.lastResultW.clear();
    tState.lastResultUtf8.clear();
    tState.utf8Stale = false;
    tState.copyToClipboard = false;
}

void INT_JSON_SetClock(JsonClockFn fn) {
    gClock = fn;
}

int32_t W_JSON_GetLastError() {
    return tState.code;
}

std::wstring W_JSON_GetLastErrorText() {
    return tState.line;
}

std::string W_JSON_GetLastErrorTextUtf8() {
    return HTP_WideToUtf8(tState.line);
}

void W_JSON_SetLastResult(const std::wstring& text) {
    tState.lastResultW = text;
    tState.utf8Stale = true;
    // The clipboard copy (when the flag is set) belongs to the HTTP library's clipboard routine, which does not
    // exist yet; the flag is kept so that callers see what they set.
}

void INT_JSON_SetLastResultW(const std::wstring& text) {
    if (tState.utf8Stale) {
        tState.lastResultUtf8 = HTP_WideToUtf8(tState.lastResultW);
        tState.utf8Stale = false;
    }
    tState.lastResultW = text;
}

void INT_JSON_SetLastResultUtf8(const std::string& text) {
    tState.lastResultUtf8 = text;
    tState.utf8Stale = false;
}

std::wstring W_JSON_GetLastResult() {
    return tState.lastResultW;
}

std::string W_JSON_GetLastResultUtf8() {
    if (tState.utf8Stale) {
        tState.lastResultUtf8 = HTP_WideToUtf8(tState.lastResultW);
        tState.utf8Stale = false;
    }
    return tState.lastResultUtf8;
}

bool W_JSON_GetCopyToClipboard() {
    return tState.copyToClipboard;
}

void W_JSON_SetCopyToClipboard(bool copy) {
    tState.copyToClipboard = copy;
}

void INT_JSON_Log(int32_t level, const std::string& text) {
    MCP_Log(level, text);
}
