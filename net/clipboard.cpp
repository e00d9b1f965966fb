// Clipboard text. No state of its own; the clipboard itself is the platform's, opened for one short step at a time.
#include "net/clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "json/text.h"
#include "net/http_internal.h"
#include "net/http_state.h"
#include "core/text_encoding.h"

namespace {

// The code of a failed clipboard call; never 0, which would read as success.
DWORD INT_FailureCode() {
    const DWORD err = GetLastError();
    return err != 0 ? err : ERROR_CLIPBOARD_NOT_OPEN;
}

// One try: open, empty, set as CF_UNICODETEXT, close. 0 on success, else the Win32 code of the failing step.
DWORD INT_TrySetClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) {
        return INT_FailureCode();
    }
    DWORD err = 0;
    if (!EmptyClipboard()) {
        err = INT_FailureCode();
    } else {
        const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* target = memory != nullptr ? GlobalLock(memory) : nullptr;
        if (target == nullptr) {
            err = ERROR_NOT_ENOUGH_MEMORY;
            if (memory != nullptr) {
                GlobalFree(memory);
            }
        } else {
            std::memcpy(target, text.c_str(), bytes);
            GlobalUnlock(memory);
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
                err = INT_FailureCode();
                GlobalFree(memory);  // still ours: the clipboard did not take it
            }
        }
    }
    CloseClipboard();
    return err;
}

// Sets text with retries; 0 on success, else the code of the last failed try (never 0).
DWORD INT_SetClipboardWithRetries(const std::wstring& text) {
    DWORD err = 0;
    for (int attempt = 1; attempt <= kHtpClipboardTries; ++attempt) {
        err = INT_TrySetClipboard(text);
        if (err == 0) {
            return 0;
        }
        if (attempt < kHtpClipboardTries) {
            Sleep(kHtpClipboardRetryMs);
        }
    }
    return err;
}

}  // namespace

std::wstring HTP_GetClipboard() {
    if (!OpenClipboard(nullptr)) {
        return std::wstring();
    }
    std::wstring text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const wchar_t* chars = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
        if (chars != nullptr) {
            const size_t units = GlobalSize(data) / sizeof(wchar_t);
            text.assign(chars, wcsnlen(chars, units));
            GlobalUnlock(data);
        }
    } else if (IsClipboardFormatAvailable(CF_TEXT)) {
        HANDLE data = GetClipboardData(CF_TEXT);
        const char* chars = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
        if (chars != nullptr) {
            const std::string ansi(chars, strnlen(chars, GlobalSize(data)));
            GlobalUnlock(data);
            text = W_JSON_AnsiToWString(ansi);
        }
    }
    CloseClipboard();
    return text;
}

bool HTP_SetClipboard(const std::wstring& text) {
    if (text.empty()) {
        return true;
    }
    const DWORD err = INT_SetClipboardWithRetries(text);
    if (err != 0) {
        INT_HTP_RecordError("HTP_SetClipboard", err, "CLIPBOARD SET TEXT failed after retries", "");
        return false;
    }
    return true;
}

bool HTP_SetClipboardUtf8(const std::string& utf8) {
    if (utf8.empty()) {
        return true;
    }
    const std::wstring text = HTP_Utf8ToWide(utf8);
    if (text.empty() && HTP_GetLastErrorCode() != 0) {
        return false;
    }
    return HTP_SetClipboard(text);
}
