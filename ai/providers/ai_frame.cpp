// The shared logger and call-state reset of the AI provider modules, and their small text helpers.
#include "ai/providers/ai_frame.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "core/plain_text.h"
#include "core/base_hash.h"
#include "json/json.h"

namespace {

AIClockStamp INT_RealClock() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return AIClockStamp{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// Set by tests before they call a module; read on every logged line.
std::atomic<AIClockFn> g_clock{nullptr};

std::string INT_TwoDigits(int32_t n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// "MM-DD-YYYY hh:mm:ss"
std::string INT_Stamp() {
    const AIClockFn fn = g_clock.load();
    const AIClockStamp t = fn != nullptr ? fn() : INT_RealClock();
    std::string year = std::to_string(t.year);
    while (year.size() < 4) {
        year.insert(year.begin(), '0');
    }
    return INT_TwoDigits(t.month) + "-" + INT_TwoDigits(t.day) + "-" + year + " " + INT_TwoDigits(t.hour) + ":" +
           INT_TwoDigits(t.minute) + ":" + INT_TwoDigits(t.second);
}

// Keeps the newest lines when the log holds more than lineCap CR LF pairs, then the character cut.
void INT_CapLog(std::string& log, int32_t lineCap) {
    size_t breaks = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) {
        ++breaks;
    }
    if (lineCap >= 0 && breaks > static_cast<size_t>(lineCap)) {
        // Keep lineCap lines: drop everything up to and including the (breaks - lineCap + 1)-th break.
        size_t drop = breaks - static_cast<size_t>(lineCap) + 1;
        size_t p = 0;
        size_t cut = 0;
        while (drop > 0) {
            p = log.find("\r\n", p);
            cut = p + 2;
            p = cut;
            --drop;
        }
        log.erase(0, cut);
    }
    if (log.size() > kAiLogMaxChars) {
        log.erase(0, log.size() - kAiLogKeepChars);
    }
}

}  // namespace

void INT_AI_SetClockSource(AIClockFn fn) {
    g_clock.store(fn);
}

std::string INT_AI_Stamp() {
    return INT_Stamp();
}

void INT_AI_LogInto(AIModuleCallState& state,
                    const std::string& tag,
                    int32_t lineCap,
                    const std::string& function,
                    const std::string& message,
                    int32_t code) {
    state.lastErrorCode = code;
    std::string line = "[" + INT_Stamp() + "] [" + tag + ":" + function + "]";
    if (code != 0) {
        line += " Error (" + std::to_string(code) + "): " + message;
    } else {
        line += ": OK.";
    }
    state.lastErrorText = plain::WideReplacing(line);
    const std::string logged = plain::WideToAnsi(plain::Trim(state.lastErrorText));
    if (state.log.empty()) {
        state.log = logged;
    } else {
        state.log += "\r\n" + logged;
    }
    INT_CapLog(state.log, lineCap);
}

void INT_AI_LogIntoMaxLines(AIModuleCallState& state,
                            const std::string& tag,
                            int32_t maxLines,
                            const std::string& function,
                            const std::string& message,
                            int32_t code) {
    // INT_AI_LogInto's cap counts line breaks and keeps one line fewer than it admits, and its character cut
    // would run before the oldest lines are dropped: append uncapped to a copy, cut lines, then characters.
    const std::string before = state.log;
    INT_AI_LogInto(state, tag, -1, function, message, code);
    const std::string logged = plain::WideToAnsi(plain::Trim(state.lastErrorText));
    std::string log = before.empty() ? logged : before + "\r\n" + logged;
    size_t lines = 1;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) {
        ++lines;
    }
    while (maxLines > 0 && lines > static_cast<size_t>(maxLines)) {
        log.erase(0, log.find("\r\n") + 2);
        --lines;
    }
    INT_CapLog(log, -1);
    state.log = log;
}

void INT_AI_ResetCallState(AIModuleCallState& state, uint8_t clearLog) {
    state.lastErrorCode = 0;
    state.lastErrorText.clear();
    if (clearLog == 1) {
        state.log.clear();
    }
}

AIBodyWriter::AIBodyWriter(int32_t doc, std::function<void()> onRefusal)
    : doc_(doc), onRefusal_(std::move(onRefusal)) {}

void AIBodyWriter::Str(const std::wstring& path, const std::wstring& text) {
    Check(W_JSON_SetStringByPath(doc_, path, text));
}
void AIBodyWriter::Str(const std::wstring& path, const std::string& utf8) {
    Check(W_JSON_SetStringByPath(doc_, path, plain::WideReplacing(utf8)));
}
void AIBodyWriter::Num(const std::wstring& path, double value) {
    Check(W_JSON_ObjectSetNumberByPath(doc_, path, value));
}
void AIBodyWriter::Num(const std::wstring& path, const std::string& numeric) {
    Check(W_JSON_ObjectSetNumberByPath(doc_, path, std::strtod(numeric.c_str(), nullptr)));
}
void AIBodyWriter::Int(const std::wstring& path, int64_t n) {
    Check(W_JSON_ObjectSetNumberByPath(doc_, path, static_cast<double>(n)));
}
void AIBodyWriter::Bool(const std::wstring& path, bool on) {
    Check(W_JSON_SetBooleanByPath(doc_, path, on ? 1 : 0));
}
void AIBodyWriter::Array(const std::wstring& path) {
    Check(W_JSON_EnsureArrayByPath(doc_, path));
}
void AIBodyWriter::Object(const std::wstring& path) {
    Check(W_JSON_EnsureObjectByPath(doc_, path));
}
void AIBodyWriter::Append(const std::wstring& path, const std::string& utf8) {
    Check(W_JSON_ArrayAppendString(doc_, path, plain::WideReplacing(utf8)));
}
void AIBodyWriter::Check(int32_t rc) {
    if (rc != 0 && ok_) {
        ok_ = false;
        if (onRefusal_) {
            onRefusal_();
        }
    }
}

void INT_AI_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value) {
    HTP_HeaderEntry e{};
    const std::wstring n = plain::WideReplacing(name);
    const std::wstring v = plain::WideReplacing(value);
    n.copy(e.name, std::min(n.size(), kHtpHeaderNameUnits - 1));
    v.copy(e.value, std::min(v.size(), kHtpHeaderValueUnits - 1));
    headers.push_back(e);
}

namespace aitext {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(separator, start);
        if (p == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

int32_t WordCount(const std::wstring& text) {
    if (text.empty()) {
        return 0;
    }
    int32_t n = 1;
    for (wchar_t c : text) {
        if (c == L' ') {
            ++n;
        }
    }
    return n;
}

std::string NumB(int64_t n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

std::string OrDefault(const std::string& text, const std::string& fallback) {
    const std::string t = plain::Trim(text);
    return t.empty() ? fallback : t;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed) {
        if (value == a) {
            return true;
        }
    }
    return false;
}

std::string NumericWithin(const std::string& text, double low, double high) {
    std::string t = plain::Trim(text);
    if (t.empty() || BAS_IsNumericText(t) == 0 || t.find_first_of("0123456789") == std::string::npos) {
        return std::string();
    }
    const float v = static_cast<float>(std::strtod(t.c_str(), nullptr));
    if (v < static_cast<float>(low) || v > static_cast<float>(high)) {
        return std::string();
    }
    return t;
}

}  // namespace aitext
