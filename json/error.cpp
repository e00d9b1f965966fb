// Per-thread error record and last result of the JSON library.
#include "json/error.h"

#include <atomic>
#include <cstdio>

#include "json/internal.h"
#include "json/text.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

// One per thread (a ThreadSlot): no lock is involved.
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

// Set once at start-up, read by any thread.
std::atomic<std::wstring (*)()> g_lastHttpReply{nullptr};
std::atomic<bool (*)(const std::wstring&)> g_setClipboard{nullptr};

void INT_CopyToClipboard(const std::wstring& text) {
    if (bool (*set)(const std::wstring&) = g_setClipboard.load()) {
        set(text);
    }
}

JsonThreadState& St() {
    static ThreadSlot<JsonThreadState> slot;
    return slot.Get();
}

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
    JsonThreadState& st = St();
    st.code = code;
    if (code == 0) {
        st.line.clear();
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
    st.line = W_JSON_AnsiToWString(line);
}

void INT_JSON_SetErrorW(const char* operation, const std::wstring& text, int32_t code) {
    if (code == 0) {
        INT_JSON_SetError(operation, std::string(), 0);
        return;
    }
    INT_JSON_SetError(operation, W_JSON_WStringToAnsi(text), code);
}

void INT_JSON_ClearError() {
    JsonThreadState& st = St();
    st.code = 0;
    st.line.clear();
}

void INT_JSON_SetErrorCodeOnly(int32_t code) {
    St().code = code;
}

void INT_JSON_RestoreError(int32_t code, const std::wstring& line) {
    JsonThreadState& st = St();
    st.code = code;
    st.line = code == 0 ? std::wstring() : line;
}

void INT_JSON_ResetThreadState() {
    JsonThreadState& st = St();
    st.code = 0;
    st.line.clear();
    st.lastResultW.clear();
    st.lastResultUtf8.clear();
    st.utf8Stale = false;
    st.copyToClipboard = false;
}

void INT_JSON_SetClock(JsonClockFn fn) {
    gClock = fn;
}

int32_t W_JSON_GetLastError() {
    return St().code;
}

std::wstring W_JSON_GetLastErrorText() {
    return St().line;
}

std::string W_JSON_GetLastErrorTextUtf8() {
    return HTP_WideToUtf8(St().line);
}

void W_JSON_SetLastResult(const std::wstring& text) {
    JsonThreadState& st = St();
    st.lastResultW = text;
    st.utf8Stale = true;
    if (st.copyToClipboard) {
        INT_CopyToClipboard(st.lastResultW);
    }
}

void INT_JSON_TakeLastResult(std::wstring& into) {
    St().lastResultW.swap(into);
}

void INT_JSON_SwapLastResult(std::wstring& text) {
    JsonThreadState& st = St();
    st.lastResultW.swap(text);
    st.utf8Stale = true;
    if (st.copyToClipboard) {
        INT_CopyToClipboard(st.lastResultW);
    }
}

void INT_JSON_SetLastResultW(const std::wstring& text) {
    JsonThreadState& st = St();
    if (st.utf8Stale) {
        st.lastResultUtf8 = HTP_WideToUtf8(st.lastResultW);
        st.utf8Stale = false;
    }
    st.lastResultW = text;
}

void INT_JSON_SetLastResultUtf8(const std::string& text) {
    JsonThreadState& st = St();
    st.lastResultUtf8 = text;
    st.utf8Stale = false;
}

std::wstring W_JSON_GetLastResult() {
    return St().lastResultW;
}

std::string W_JSON_GetLastResultUtf8() {
    JsonThreadState& st = St();
    if (st.utf8Stale) {
        st.lastResultUtf8 = HTP_WideToUtf8(st.lastResultW);
        st.utf8Stale = false;
    }
    return st.lastResultUtf8;
}

bool W_JSON_GetCopyToClipboard() {
    return St().copyToClipboard;
}

void W_JSON_SetCopyToClipboard(bool copy) {
    St().copyToClipboard = copy;
}

void W_JSON_SetOutsideOps(const JsonOutsideOps& ops) {
    g_lastHttpReply.store(ops.lastHttpReply);
    g_setClipboard.store(ops.setClipboard);
}

std::wstring INT_JSON_LastHttpReply() {
    std::wstring (*reply)() = g_lastHttpReply.load();
    return reply != nullptr ? reply() : std::wstring();
}

void INT_JSON_Log(int32_t level, const std::string& text) {
    MCP_Log(level, text);
}
