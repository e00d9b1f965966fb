// Texts of errors for answers: Windows error codes in words, library log-line heads removed. No state; any thread
// may call.
#include "config/error_text.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "core/text_encoding.h"

std::string UTL_Win32Message(uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD units = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = units > 0 && buffer != nullptr ? std::wstring(buffer, units) : std::wstring();
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // The system's texts end in a line break, and a few hold one inside.
    std::wstring oneLine;
    for (wchar_t c : message) {
        const bool blank = c == L'\r' || c == L'\n' || c == L' ';
        if (!blank) {
            oneLine.push_back(c);
        } else if (!oneLine.empty() && oneLine.back() != L' ') {
            oneLine.push_back(L' ');
        }
    }
    while (!oneLine.empty() && oneLine.back() == L' ') {
        oneLine.pop_back();
    }
    return HTP_WideToUtf8(oneLine);
}

std::string UTL_Win32ErrorText(uint32_t code) {
    const std::string message = UTL_Win32Message(code);
    return message.empty() ? "Windows error " + std::to_string(code) : message + " (" + std::to_string(code) + ")";
}

namespace {

constexpr size_t kMaxOperationChars = 200;

bool DigitsAt(const std::wstring& t, size_t at, size_t count) {
    if (at + count > t.size()) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        if (t[at + k] < L'0' || t[at + k] > L'9') {
            return false;
        }
    }
    return true;
}

// Length of the "[MM-DD-YYYY hh:mm:ss] " stamp at `at`, 0 when there is none.
size_t StampAt(const std::wstring& t, size_t at) {
    static const wchar_t kShape[] = L"[99-99-9999 99:99:99] ";  // 9 stands for a digit
    const size_t n = sizeof(kShape) / sizeof(kShape[0]) - 1;
    if (at + n > t.size()) {
        return 0;
    }
    for (size_t k = 0; k < n; ++k) {
        if (kShape[k] == L'9' ? !DigitsAt(t, at + k, 1) : t[at + k] != kShape[k]) {
            return 0;
        }
    }
    return n;
}

// Length of a log-line head ("[stamp] " optional, then "[TAG:operation] Error (code): ") at `at`, 0 when none.
size_t HeadAt(const std::wstring& t, size_t at) {
    size_t i = at + StampAt(t, at);
    if (i >= t.size() || t[i] != L'[') {
        return 0;
    }
    size_t k = i + 1;
    while (k < t.size() && (std::iswalnum(t[k]) != 0 || t[k] == L'_')) {
        ++k;
    }
    if (k == i + 1 || k >= t.size() || t[k] != L':') {
        return 0;
    }
    // An operation name is short: the search for its end is bounded, so a long text full of '[' stays linear.
    size_t close = k + 1;
    while (close < t.size() && close - k <= kMaxOperationChars && t[close] != L']' && t[close] != L'[' &&
           t[close] != L'\r' && t[close] != L'\n') {
        ++close;
    }
    if (close >= t.size() || t[close] != L']') {
        return 0;
    }
    const std::wstring kError = L" Error (";
    i = close + 1;
    if (t.compare(i, kError.size(), kError) != 0) {
        return 0;
    }
    i += kError.size();
    if (i < t.size() && t[i] == L'-') {
        ++i;
    }
    const size_t digits = i;
    while (DigitsAt(t, i, 1)) {
        ++i;
    }
    if (i == digits || t.compare(i, 3, L"): ") != 0) {
        return 0;
    }
    return i + 3 - at;
}

}  // namespace

std::wstring UTL_StripLogLineHeads(const std::wstring& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(L'[', i);
        if (open == std::wstring::npos) {
            break;
        }
        out.append(text, i, open - i);
        // A time stamp says nothing to the reader of an answer, with or without the head it began.
        const size_t head = std::max(HeadAt(text, open), StampAt(text, open));
        if (head == 0) {
            out.push_back(L'[');
            i = open + 1;
        } else {
            i = open + head;
        }
    }
    out.append(text, i, std::wstring::npos);
    return out;
}
