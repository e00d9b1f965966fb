// Request header arrays, file-to-Base64 encoders, media types, GUID texts and method names of the HTTP client.
// Arrays belong to their callers; nothing here is shared. Failures go to the calling thread's HTTP error record.
#include "net/http_headers.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "net/base64.h"
#include "net/http_internal.h"
#include "net/http_state.h"
#include "core/text_encoding.h"

namespace {

// Error numbers of the file readers for the three open failures callers tell apart.
constexpr uint32_t kHtpErrFileNotFound = 53;
constexpr uint32_t kHtpErrPathFileAccess = 75;
constexpr uint32_t kHtpErrPathNotFound = 76;
constexpr uint32_t kHtpErrTooLarge = 8;
constexpr uint32_t kHtpErrEncoderFailed = 1627;

struct MimeEntry {
    const char* extension;
    const char* type;
};

constexpr MimeEntry kMimeTypes[] = {
    {".txt", "text/plain"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".csv", "text/csv"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".css", "text/css"},
    {".js", "application/javascript"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".rar", "application/vnd.rar"},
    {".wav", "audio/wav"},
    {".mp3", "audio/mpeg"},
    {".ogg", "audio/ogg"},
    {".aac", "audio/aac"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
};

// Closes a file handle on every path out of a reader.
class INT_FileCloser {
  public:
    explicit INT_FileCloser(HANDLE file) : file_(file) {}
    ~INT_FileCloser() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
    }
    // Closes now and reports whether the platform accepted it.
    bool Close() {
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        return CloseHandle(file) != 0;
    }
    INT_FileCloser(const INT_FileCloser&) = delete;
    INT_FileCloser& operator=(const INT_FileCloser&) = delete;

  private:
    HANDLE file_;
};

HANDLE INT_OpenForRead(const std::string& path) {
    return CreateFileW(HTP_Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Records an open or read failure of HTP_FileToBase64Encode in its own numbering.
void INT_RecordFileError(DWORD err, const std::string& path) {
    const char* tag = "HTP_FileToBase64Encode";
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            INT_HTP_RecordError(tag, kHtpErrFileNotFound, "File not found: " + path, "");
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            INT_HTP_RecordError(tag, kHtpErrPathFileAccess, "Path/File access error: " + path, "");
            break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            INT_HTP_RecordError(tag, kHtpErrPathNotFound, "Path not found for: " + path, "");
            break;
        default:
            INT_HTP_RecordError(tag, err, "File I/O Error # " + std::to_string(err) + " reading '" + path + "'.", "");
            break;
    }
}

// Reads the next piece of at most `size` bytes; an empty piece with true means the end of the file.
bool INT_ReadPiece(HANDLE file, size_t size, std::string& piece, DWORD& err) {
    piece.resize(size);
    DWORD got = 0;
    if (!ReadFile(file, piece.data(), static_cast<DWORD>(size), &got, nullptr)) {
        err = GetLastError();
        piece.clear();
        return false;
    }
    piece.resize(got);
    return true;
}

bool INT_WriteAll(HANDLE file, const std::string& data, DWORD& err) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD wrote = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(data.size() - done, kHtpBase64FileChunkBytes));
        if (!WriteFile(file, data.data() + done, piece, &wrote, nullptr)) {
            err = GetLastError();
            return false;
        }
        done += wrote;
    }
    return true;
}

// Streams a file through the encoder in chunks; the bytes of a chunk that do not fill a 3-byte group are carried
// into the next one, so the text equals the encoding of the whole file. `sink` receives each encoded piece.
// Returns 0 on success, else the failing step's context text; err holds the platform code.
template <typename Sink>
const char* INT_EncodeFileChunks(HANDLE file, Sink&& sink, DWORD& err) {
    std::string carry;
    std::string piece;
    for (;;) {
        if (!INT_ReadPiece(file, kHtpBase64FileChunkBytes, piece, err)) {
            return "File Read Error";
        }
        const bool atEnd = piece.empty();
        carry += piece;
        const size_t whole = atEnd ? carry.size() : carry.size() / 3 * 3;
        if (whole > 0) {
            std::string encoded;
            if (HTP_Encode_Base64(carry.substr(0, whole), 0, encoded) <= 0) {
                err = 0;
                return "Base64 encoding failed";
            }
            if (!sink(encoded, err)) {
                return "Output File Write Error";
            }
            carry.erase(0, whole);
        }
        if (atEnd) {
            return nullptr;
        }
    }
}

}  // namespace

void INT_HTP_FillHeaderEntry(HTP_HeaderEntry& entry, const std::wstring& name, const std::wstring& value) {
    std::fill(std::begin(entry.name), std::end(entry.name), L'\0');
    std::fill(std::begin(entry.value), std::end(entry.value), L'\0');
    name.copy(entry.name, std::min(name.size(), kHtpHeaderNameUnits - 1));
    value.copy(entry.value, std::min(value.size(), kHtpHeaderValueUnits - 1));
}

// Content-Type (default "application/json") and, when a key is given, "Authorization: Bearer <key>".
void HTP_BuildJsonAuthHeaders(HTP_HeaderArray& out, const std::string& key, const std::string& contentType) {
    HTP_EnsureInitialized();
    std::string type = plain::Trim(contentType);
    if (type.empty()) {
        type = "application/json";
    }
    const std::string trimmedKey = plain::Trim(key);
    out.assign(trimmedKey.empty() ? 1 : 2, HTP_HeaderEntry{});
    INT_HTP_FillHeaderEntry(out[0], L"Content-Type", plain::AnsiToWide(type));
    if (!trimmedKey.empty()) {
        INT_HTP_FillHeaderEntry(out[1], L"Authorization", L"Bearer " + plain::AnsiToWide(trimmedKey));
    }
}

// "key=value" pairs separated by "*" (ANSI text). On a bad pair the entries before it stay filled.
bool INT_ParseKeyValuePairs(const std::string& pairs, HTP_HeaderArray& out) {
    HTP_EnsureInitialized();
    out.clear();
    if (plain::Trim(pairs).empty()) {
        return true;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t star = pairs.find('*', start);
        parts.push_back(pairs.substr(start, star == std::string::npos ? std::string::npos : star - start));
        if (star == std::string::npos) {
            break;
        }
        start = star + 1;
    }
    out.assign(parts.size(), HTP_HeaderEntry{});
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string pair = plain::Trim(parts[i]);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            INT_HTP_RecordError("INT_ParseKeyValuePairs", ERROR_INVALID_PARAMETER, "Malformed pair (no '='): " + pair,
                                "");
            return false;
        }
        const std::string name = plain::Trim(pair.substr(0, equals));
        if (name.empty()) {
            INT_HTP_RecordError("INT_ParseKeyValuePairs", ERROR_INVALID_PARAMETER, "Empty key in pair: " + pair, "");
            return false;
        }
        INT_HTP_FillHeaderEntry(out[i], plain::AnsiToWide(name),
                                plain::AnsiToWide(plain::Trim(pair.substr(equals + 1))));
    }
    return true;
}

// Entries of extra first (all of them), then those of base whose name (trimmed, any case) is not taken yet.
void HTP_MergeHeaderArrays(const HTP_HeaderArray& base, const HTP_HeaderArray* extra, HTP_HeaderArray& out) {
    HTP_EnsureInitialized();
    out.clear();
    if (extra != nullptr) {
        out = *extra;
    }
    for (const HTP_HeaderEntry& entry : base) {
        const std::wstring name = plain::Lower(plain::Trim(entry.name));
        bool taken = false;
        for (const HTP_HeaderEntry& have : out) {
            if (plain::Lower(plain::Trim(have.name)) == name) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            out.push_back(entry);
        }
    }
}

void INT_HTP_CopyHeaderArray(const HTP_HeaderArray& source, HTP_HeaderArray& out) {
    out.clear();
    for (const HTP_HeaderEntry& entry : source) {
        HTP_HeaderEntry copy{};
        INT_HTP_FillHeaderEntry(copy, std::wstring(entry.name, wcsnlen(entry.name, kHtpHeaderNameUnits)),
                                std::wstring(entry.value, wcsnlen(entry.value, kHtpHeaderValueUnits)));
        out.push_back(copy);
    }
}

// The whole file (at most kHtpMaxBase64FileBytes) as one line of Base64; empty for an empty file or on failure.
// The bytes are encoded exactly as stored: a final CR LF is part of the file and is kept.
std::string HTP_FileToBase64Encode(const std::string& path) {
    const char* tag = "HTP_FileToBase64Encode";
    HTP_ClearErrors(0);
    if (plain::Trim(path).empty()) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "File path cannot be empty.", "");
        return std::string();
    }
    HANDLE file = INT_OpenForRead(path);
    if (file == INVALID_HANDLE_VALUE) {
        INT_RecordFileError(GetLastError(), path);
        return std::string();
    }
    INT_FileCloser closer(file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        INT_RecordFileError(GetLastError(), path);
        return std::string();
    }
    if (size.QuadPart == 0) {
        return std::string();
    }
    if (size.QuadPart > kHtpMaxBase64FileBytes) {
        INT_HTP_RecordError(tag, kHtpErrTooLarge,
                            "File size (" + std::to_string(size.QuadPart) + " bytes) may be too large.", "");
        return std::string();
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got, nullptr)) {
            INT_RecordFileError(GetLastError(), path);
            return std::string();
        }
        if (got == 0) {
            break;  // the file shrank while we read it
        }
        have += got;
    }
    bytes.resize(have);
    closer.Close();
    if (bytes.empty()) {
        return std::string();
    }
    std::string encoded;
    HTP_Encode_Base64(bytes, 0, encoded);
    if (encoded.empty() && HTP_GetLastErrorCode() == 0) {
        INT_HTP_RecordError(tag, kHtpErrEncoderFailed, "HTP_Encode_Base64 failed.", "");
    }
    return encoded;
}

// The whole file as one line of Base64, read in chunks; no size limit.
std::string HTP_FileToBase64(const std::string& path) {
    const char* tag = "HTP_FileToBase64";
    HTP_ClearErrors(0);
    if (plain::Trim(path).empty()) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "File path is empty", "");
        return std::string();
    }
    HANDLE file = INT_OpenForRead(path);
    if (file == INVALID_HANDLE_VALUE) {
        INT_HTP_RecordError(tag, GetLastError(), path, "File Open Error");
        return std::string();
    }
    INT_FileCloser closer(file);
    std::string result;
    DWORD err = 0;
    const char* failed = INT_EncodeFileChunks(
        file,
        [&result](const std::string& encoded, DWORD&) {
            result += encoded;
            return true;
        },
        err);
    if (failed != nullptr) {
        INT_HTP_RecordError(tag, err, path, failed);
        return std::string();
    }
    return result;
}

// Writes the Base64 text of the input file to the output file; an empty input file gives true and no output file.
bool HTP_FileToBase64File(const std::string& inputPath, const std::string& outputPath) {
    const char* tag = "HTP_FileToBase64File";
    HTP_ClearErrors(0);
    if (plain::Trim(inputPath).empty()) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "Input file path is empty", "");
        return false;
    }
    if (plain::Trim(outputPath).empty()) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "Output file path is empty", "");
        return false;
    }
    HANDLE input = INT_OpenForRead(inputPath);
    if (input == INVALID_HANDLE_VALUE) {
        INT_HTP_RecordError(tag, GetLastError(), inputPath, "Input File Open Error");
        return false;
    }
    INT_FileCloser inputCloser(input);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(input, &size)) {
        INT_HTP_RecordError(tag, GetLastError(), inputPath, "File Read Error");
        return false;
    }
    if (size.QuadPart == 0) {
        return true;
    }
    HANDLE output = CreateFileW(HTP_Utf8ToWide(outputPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        INT_HTP_RecordError(tag, GetLastError(), outputPath, "Output File Open Error");
        return false;
    }
    INT_FileCloser outputCloser(output);
    DWORD err = 0;
    const char* failed = INT_EncodeFileChunks(
        input,
        [output](const std::string& encoded, DWORD& writeErr) { return INT_WriteAll(output, encoded, writeErr); }, err);
    if (failed != nullptr) {
        const bool onOutput = std::string(failed) == "Output File Write Error";
        INT_HTP_RecordError(tag, err, onOutput ? outputPath : inputPath, failed);
        return false;
    }
    if (!outputCloser.Close()) {
        INT_HTP_RecordError(tag, GetLastError(), outputPath, "File Close Error");
        return false;
    }
    return true;
}

// Media type by the extension from the last "." of the whole (trimmed, lower-cased) text.
std::string HTP_GetMimeType(const std::string& fileName) {
    std::string name = plain::Trim(fileName);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot);
        for (const MimeEntry& entry : kMimeTypes) {
            if (extension == entry.extension) {
                return entry.type;
            }
        }
    }
    return "application/octet-stream";
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; empty when the platform gives no GUID.
std::string HTP_NewGuidText() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        return std::string();
    }
    char text[40];
    snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
             guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Canonical method name for a name or its number 1-7; empty (and recorded) when unknown.
std::string HTP_Get_Request_Type(const std::string& method) {
    struct MethodEntry {
        const char* name;
        const char* number;
    };
    static const MethodEntry kMethods[] = {
        {"GET", "1"}, {"POST", "2"}, {"PUT", "3"}, {"DELETE", "4"}, {"HEAD", "5"}, {"PATCH", "6"}, {"OPTIONS", "7"},
    };
    std::string word = plain::Trim(method);
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (const MethodEntry& entry : kMethods) {
        if (word == entry.name || word == entry.number) {
            return entry.name;
        }
    }
    INT_HTP_RecordError("HTP_Get_Request_Type", ERROR_INVALID_PARAMETER, "Invalid request type: " + method, "");
    return std::string();
}

// Value of the leading hexadecimal digits; 0 when the text does not begin with one. Wraps past 64 bits.
int64_t HTP_HexToInt(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
}
