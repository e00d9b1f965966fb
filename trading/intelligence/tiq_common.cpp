// Shared helpers of the consensus trading files. Stateless; any thread.
#include "trading/intelligence/tiq_common.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "trading/exchanges/exch_common.h"
#include "trading/intelligence/ti_text.h"

// Puts the JSON library, number formatting, the local clock and Win32 file calls behind UTF-8
// strings and plain int32_t document handles. Reads by path go through TIQ_Has and TIQ_Type, so a
// handle of 0 or a missing path ends as type 0, an empty string or the number 0 rather than an
// error. JsonDoc owns a parsed document; the functions that take a handle only borrow it, so the
// owner must outlive the call. Blank text is never handed to the parser.
JsonDoc TIQ_ParseDoc(const std::string& utf8) {
    return JsonDoc(plain::Trim(utf8).empty() ? 0 : W_JSON_ParseStringUtf8(utf8));
}

JsonDoc TIQ_NewObjectDoc() {
    return JsonDoc(W_JSON_NewObjectDoc());
}

bool TIQ_Has(int32_t doc, const std::string& path) {
    return doc > 0 && W_JSON_FindNodeByPath(doc, plain::Wide(path)) > 0;
}

int32_t TIQ_Type(int32_t doc, const std::string& path) {
    return TIQ_Has(doc, path) ? W_JSON_GetTypeByPathUtf8(doc, path) : 0;
}

std::string TIQ_Str(int32_t doc, const std::string& path) {
    // Type 3 is a string; a number or boolean at the path gives "" here, and TIQ_NumText is the
    // reader that accepts those.
    return TIQ_Type(doc, path) == 3 ? W_JSON_GetStringByPathUtf8(doc, path) : std::string();
}

std::string TIQ_NumText(int32_t doc, const std::string& path, bool& found) {
    const int32_t type = TIQ_Type(doc, path);
    found = type != 0;
    switch (type) {
        case 3:
            return W_JSON_GetStringByPathUtf8(doc, path);
        case 4:
            return plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path)));
        case 5:
            return W_JSON_GetBooleanByPathUtf8(doc, path) != 0 ? "1" : "0";
        default:
            return std::string();
    }
}

double TIQ_Num(int32_t doc, const std::string& path) {
    bool found = false;
    return TIQ_LeadingNumber(TIQ_NumText(doc, path, found));
}

void TIQ_SetStr(int32_t doc, const std::string& path, const std::string& value) {
    W_JSON_SetStringByPath(doc, plain::Wide(path), plain::Wide(value));
}

void TIQ_SetNum(int32_t doc, const std::string& path, double value) {
    // JSON has no form for NaN or infinity, so such a value is stored as 0.
    W_JSON_ObjectSetNumberByPath(doc, plain::Wide(path), std::isfinite(value) ? value : 0.0);
}

void TIQ_SetRaw(int32_t doc, const std::string& path, const std::string& json) {
    W_JSON_SetRawJsonByPath(doc, plain::Wide(path), plain::Wide(json));
}

std::string TIQ_DocText(int32_t doc) {
    return doc > 0 ? plain::Utf8(W_JSON_ToString(doc, 0, 0)) : std::string();
}

double TIQ_LeadingNumber(const std::string& text) {
    return INT_TI_LeadingNumber(text);
}

std::string TIQ_Fixed(double value, int32_t decimals) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", static_cast<int>(decimals), value);
    std::string out = buf;
    // With 2 decimals, -0.001 prints as "-0.00", which holds nothing but '-', '0' and '.', so the
    // sign goes; "-0.01" has a 1 and keeps it.
    if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) {
        out.erase(0, 1);  // "-0.00" reads as "0.00", as the mask writes it
    }
    return out;
}

std::string TIQ_Mask(double value, int32_t maxDecimals) {
    std::string out = TIQ_Fixed(value, maxDecimals);
    // Zeros are stripped only behind a decimal point: "1.50" becomes "1.5" and "2.00" becomes "2",
    // while "100" printed with 0 decimals must not shrink to "1".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') {
            out.pop_back();
        }
        if (!out.empty() && out.back() == '.') {
            out.pop_back();
        }
    }
    return out == "-0" ? "0" : out;
}

std::string TIQ_Head(const std::string& text, size_t chars) {
    return INT_TI_Utf8Prefix(text, chars);
}

bool TIQ_Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool TIQ_IsLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string TIQ_LocalDate() {
    return INT_EXCH_DateText(INT_EXCH_NowLocal());
}

std::string TIQ_LocalTime() {
    return INT_EXCH_TimeText(INT_EXCH_NowLocal());
}

int32_t TIQ_LocalMsOfDay() {
    const SYSTEMTIME t = INT_EXCH_NowLocal();
    // The largest result is 86,399,999, well inside int32_t.
    return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

std::string TIQ_ProgramFolder() {
    return plain::Utf8(UTL_GetProgramFolder());
}

std::string TIQ_LearningFolder() {
    const std::string folder = TIQ_ProgramFolder() + "PaperTrading\\Learning\\";
    UTL_MakeAllDirs(folder);
    return folder;
}

// File names are built from the client's pair text, so anything that could name another folder or device ("..",
// "\", ":", a drive or a stream) is refused rather than cleaned up.
bool TIQ_IsPairText(const std::string& pair) {
    if (pair.empty() || pair.size() > kTiqMaxPairChars) {
        return false;
    }
    for (char c : pair) {
        if (!TIQ_IsLetterOrDigit(c) && c != '/') {
            return false;
        }
    }
    return true;
}

bool TIQ_ReadSmallFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    WIN32_FILE_ATTRIBUTE_DATA info{};
    // Asking for the attributes first turns away a missing path or a folder before anything is
    // opened, and gives the size for the limit check.
    if (!GetFileAttributesExW(plain::Wide(path).c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The limit is exclusive: a file of exactly maxBytes is refused, as is an empty one.
    if (size == 0 || size >= maxBytes) {
        return false;
    }
    // Write sharing lets the read succeed while TIQ_AppendFile has the same file open.
    HANDLE file = CreateFileW(plain::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    DWORD got = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(size), &got, nullptr);
    CloseHandle(file);
    // The file may have shrunk since its size was taken, so the buffer is cut to the bytes
    // delivered; a failed read leaves it empty.
    bytes.resize(ok ? got : 0);
    return ok && got > 0;
}

bool TIQ_AppendFile(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA makes every write land at the current end, so that records appended by several threads
    // at once stay whole lines.
    HANDLE file = CreateFileW(plain::Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A partial write counts as failure, though the bytes that were written stay in the file.
    return ok && written == bytes.size();
}
