// JSON arriving as bytes: whole files, byte strings told apart by their byte order mark, UTF-8 text; and the
// UTF-8 fronts of the path getters and setters.
#include "json/load.h"

#include "core/plain_text.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/setters.h"
#include "json/store.h"
#include "json/text.h"
#include "core/text_encoding.h"

namespace {

// Largest JSON file that is read whole into memory.
constexpr int64_t kMaxJsonFileBytes = 512LL * 1024 * 1024;

// Reads a whole file by its wide name. False with `error` set when the file exists but cannot be read; a file
// that cannot be opened gives true with no content (the caller reports it as empty or unreadable).
bool ReadWholeFile(const std::wstring& name, std::string& content, DWORD& error) {
    // Each failure below only sets the Windows last error and clears `ok`, so one exit at the end
    // turns it into `error`, empties `content` and closes the handle. Check `error` only when the
    // result is false.
    content.clear();
    error = 0;
    // Sharing for writing lets a file open that another process is still writing, so its size may
    // change between the size query and the reads below.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return true;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    // A file of exactly 512 MiB still passes. The error code is set by hand because GetFileSizeEx
    // succeeded and left none for the exit to pick up.
    if (ok && size.QuadPart > kMaxJsonFileBytes) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ok = false;
    }
    if (ok) {
        // The exception is caught here because letting it escape would skip CloseHandle and leak
        // the file handle.
        try {
            content.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < content.size()) {
        // Reads at most 16 MiB (1 << 24 bytes) at a time, so the count fits a DWORD: a 40 MiB file
        // takes reads of 16, 16 and 8 MiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 24));
        DWORD got = 0;
        ok = ReadFile(file, content.data() + done, want, &got, nullptr) != 0;
        // Success with no bytes means end of file, reached early when the file shrank after its
        // size was taken. Without the break the loop would never end; the resize below then cuts
        // `content` to what was read.
        if (ok && got == 0) {
            break;
        }
        done += got;
    }
    if (!ok) {
        // Read before CloseHandle, which may overwrite the thread's last error.
        error = GetLastError();
        content.clear();
    } else {
        content.resize(done);
    }
    CloseHandle(file);
    return ok;
}

bool StartsWith(const std::string& bytes, const char* mark, size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0;
}

// UTF-16 big-endian bytes to a wide string (an odd last byte is dropped).
std::wstring Utf16BeToWide(const std::string& bytes, size_t from) {
    std::wstring out;
    // `from` must not exceed the byte count, or the unsigned subtraction wraps. The caller passes
    // 2 after finding a two-byte mark.
    out.reserve((bytes.size() - from) / 2);
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        // The casts to unsigned char stop bytes from 0x80 up being sign-extended: 20 AC gives
        // 0x20AC, while a negative AC would set all the high bits. Surrogate pairs simply pass
        // through as two units.
        out += static_cast<wchar_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                    static_cast<unsigned char>(bytes[i + 1]));
    }
    return out;
}

}  // namespace

int32_t W_JSON_LoadFromFile(const std::wstring& fileName) {
    // The trimmed name opens the file; the messages below quote the name as the caller gave it.
    const std::wstring trimmed = plain::Trim(fileName);
    if (trimmed.empty()) {
        INT_JSON_SetError("W_JSON_LoadFromFile", "Filename cannot be empty.", kJsonErrArgument);
        return 0;
    }
    std::string content;
    DWORD error = 0;
    if (!ReadWholeFile(trimmed, content, error)) {
        INT_JSON_SetErrorW("W_JSON_LoadFromFile",
                           L"File I/O Error #" + INT_Plain(error) + L" reading '" + fileName + L"' with F_EE.",
                           kJsonErrInternal);
        return 0;
    }
    if (content.empty()) {
        INT_JSON_SetErrorW("W_JSON_LoadFromFile",
                           L"File is empty or unreadable (F_EE returned 0 length): '" + fileName + L"'.",
                           kJsonErrArgument);
        return 0;
    }
    std::wstring text;
    // The check after decoding takes any recorded code as a decoding failure, so a record left by
    // an earlier call on this thread must go first.
    INT_JSON_ClearError();
    // The mark is cut off before decoding so that it does not reach the parser as a character
    // (U+FEFF).
    if (StartsWith(content, "\xFF\xFE", 2)) {
        text = W_JSON_StringToWString(content.substr(2));
    } else if (StartsWith(content, "\xEF\xBB\xBF", 3)) {
        text = HTP_Utf8ToWide(content.substr(3));
    } else {
        text = W_JSON_Utf8ToWString(content);
    }
    if (W_JSON_GetLastError() != 0) {
        return 0;
    }
    // A file holding only a byte order mark gets here: its content is not empty, but nothing
    // follows the mark.
    if (text.empty()) {
        INT_JSON_SetError("W_JSON_LoadFromFile", "File content resulted in empty WSTRING after encoding conversion.",
                          kJsonErrParse);
        return 0;
    }
    // Gives the raw bytes back before the parse builds its nodes, as they can be up to 512 MiB.
    // clear() alone would keep the capacity.
    content.clear();
    content.shrink_to_fit();
    return W_JSON_ParseString(text);
}

int32_t W_JSON_LoadFromFileUtf8(const std::string& fileName) {
    return W_JSON_LoadFromFile(HTP_Utf8ToWide(fileName));
}

int32_t JSON_ParseStringAuto(const std::string& bytes) {
    if (bytes.empty()) {
        INT_JSON_SetError("JSON_ParseStringAuto", "Input string is empty.", kJsonErrArgument);
        return 0;
    }
    std::wstring text;
    // The three marks already differ within their first two bytes, so the order of these tests
    // does not affect the outcome.
    if (StartsWith(bytes, "\xFF\xFE", 2)) {
        text = W_JSON_StringToWString(bytes.substr(2));
    } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
        // Utf16BeToWide never touches the error state, so an older record is dropped here.
        INT_JSON_ClearError();
        text = Utf16BeToWide(bytes, 2);
    } else if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        text = HTP_Utf8ToWide(bytes.substr(3));
    } else {
        text = HTP_Utf8ToWide(bytes);
    }
    return W_JSON_ParseString(text);
}

int32_t W_JSON_ParseStringUtf8(const std::string& text) {
    return W_JSON_ParseString(HTP_Utf8ToWide(text));
}

std::string W_JSON_GetValueFromTextUtf8(const std::string& jsonText, const std::string& path) {
    // On a parse failure the parser's record stays for the caller, since an empty result alone
    // does not tell a failure from an empty value.
    const int32_t doc = W_JSON_ParseStringUtf8(jsonText);
    if (doc == 0) {
        return std::string();
    }
    const std::wstring value = W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path));
    std::string out = value.empty() ? std::string() : HTP_WideToUtf8(value);
    // Keeps the getter's record, so the caller can still see why a path gave nothing;
    // W_JSON_FreeHandle would clear it.
    INT_JSON_FreeHandleKeepError(doc);
    return out;
}

std::string W_JSON_GetStringByPathUtf8(int32_t doc, const std::string& path) {
    return HTP_WideToUtf8(W_JSON_GetStringByPath(doc, HTP_Utf8ToWide(path)));
}

std::string W_JSON_GetNumberByPathUtf8(int32_t doc, const std::string& path) {
    return HTP_WideToUtf8(W_JSON_GetNumberByPath(doc, HTP_Utf8ToWide(path)));
}

int32_t W_JSON_GetBooleanByPathUtf8(int32_t doc, const std::string& path) {
    return W_JSON_GetBooleanByPath(doc, HTP_Utf8ToWide(path));
}

int32_t W_JSON_GetTypeByPathUtf8(int32_t doc, const std::string& path) {
    return W_JSON_GetTypeByPath(doc, HTP_Utf8ToWide(path));
}

int32_t W_JSON_SetStringByPathUtf8(int32_t doc, const std::string& path, const std::string& value) {
    return W_JSON_SetStringByPath(doc, HTP_Utf8ToWide(path), HTP_Utf8ToWide(value));
}

int32_t W_JSON_SetNumberByPathUtf8(int32_t doc, const std::string& path, const std::string& numberText) {
    // The number stays text here and is never turned into a double, so this layer rounds no
    // digits.
    return W_JSON_SetValueByPath(doc, HTP_Utf8ToWide(path), HTP_Utf8ToWide(numberText), 4);
}

int32_t W_JSON_SetBooleanByPathUtf8(int32_t doc, const std::string& path, int32_t flag) {
    return W_JSON_SetBooleanByPath(doc, HTP_Utf8ToWide(path), flag);
}
