// Download to file and multipart upload. No locks: each call uses its own handles, files and buffers on the
// calling thread. A download is written to a temporary file beside the target and moved over it only when complete,
// so a failed download never leaves a torn target behind.
#include "net/http_transfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "net/charset.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"
#include "net/url.h"

namespace {

constexpr DWORD kHtpErrFileNotFound = 53;
constexpr int kHtpTempNameAttempts = 16;

struct UploadType {
    const char* extension;
    const char* type;
};

constexpr UploadType kUploadTypes[] = {
    {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".jpe", "image/jpeg"},
    {".webp", "image/webp"}, {".gif", "image/gif"},  {".bmp", "image/bmp"},   {".dib", "image/bmp"},
    {".wav", "audio/wav"},   {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"},   {".ogg", "audio/ogg"},
};

std::atomic<uint32_t> g_tempCounter{0};  // makes temporary names of concurrent downloads differ

std::wstring INT_Wide(const std::string& utf8Path) {
    return HTP_Utf8ToWide(utf8Path);
}

// An existing file: not a folder, no wildcard characters.
bool INT_IsExistingFile(const std::string& path) {
    const std::string trimmed = plain::Trim(path);
    if (trimmed.empty() || trimmed.find_first_of("*?") != std::string::npos) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(INT_Wide(trimmed).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The last component of the path as given: the text after the last "\" or ":".
std::string INT_FileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string INT_FieldPieces(const std::string& boundary, const HTP_FormFieldArray& fields) {
    std::string text;
    for (const HTP_FormField& field : fields) {
        const std::string name = plain::Trim(field.name);
        if (name.empty()) {
            continue;
        }
        text += "--" + boundary + "\r\n";
        text += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        text += plain::Trim(field.value) + "\r\n";
    }
    return text;
}

std::string INT_FileHeader(const std::string& boundary,
                           const std::string& filePath,
                           const std::string& fileFieldName,
                           const std::string& contentType) {
    std::string fieldName = plain::Trim(fileFieldName);
    if (fieldName.empty()) {
        fieldName = "file";
    }
    std::string type = plain::Lower(plain::Trim(contentType));
    if (type.empty()) {
        type = INT_HTP_UploadContentType(filePath);
    }
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + fieldName + "\"; filename=\"" +
           INT_FileNamePart(filePath) + "\"\r\n" + "Content-Type: " + type + "\r\n\r\n";
}

std::string INT_Closing(const std::string& boundary) {
    return "\r\n--" + boundary + "--\r\n";
}

// Reads a whole file; false with the Win32 code on failure.
bool INT_ReadFileContent(const std::string& path, std::string& content, DWORD& err) {
    content.clear();
    err = 0;
    HANDLE file = CreateFileW(INT_Wide(plain::Trim(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        err = GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok) {
        try {
            content.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < content.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        ok = ReadFile(file, content.data() + done, want, &got, nullptr) != 0 && got > 0;
        done += got;
    }
    if (!ok) {
        err = GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT;
        content.clear();
    }
    CloseHandle(file);
    return ok;
}

// Opens the request of an upload: URL, session, connection, request, options and headers. On failure the handles
// opened so far are closed.
bool INT_Upload_OpenRequest(const std::string& method,
                            const std::string& url,
                            int32_t flags,
                            int32_t userAgentPreset,
                            const HTP_HeaderArray& headers,
                            HTP_UrlParts& parts,
                            HINTERNET& session,
                            HINTERNET& connection,
                            HINTERNET& request) {
    const bool ok = INT_ParseURL(url, parts) && INT_InitializeSession(userAgentPreset, session) &&
                    INT_ConfigureSession(session) && INT_ConnectToServer(session, parts, connection) &&
                    INT_CreateRequest(connection, method, parts, flags, request) &&
                    INT_SetRequestOptions(request, parts, flags, session) && INT_AddRequestHeaders(request, headers);
    if (!ok) {
        INT_HTP_CloseHandles(request, connection, session);
    }
    return ok;
}

HTP_HeaderArray INT_UploadHeaders(const std::string& boundary, const HTP_HeaderArray* extraHeaders) {
    HTP_HeaderArray base(2, HTP_HeaderEntry{});
    INT_HTP_FillHeaderEntry(base[0], L"Content-Type", L"multipart/form-data; boundary=" + plain::AnsiToWide(boundary));
    INT_HTP_FillHeaderEntry(base[1], L"Expect", L"100-continue");
    HTP_HeaderArray merged;
    HTP_MergeHeaderArrays(base, extraHeaders, merged);
    return merged;
}

// One WinHttpWriteData of all of data; a short write fails too (and is recorded, unlike a silent 0 code).
bool INT_WriteAll(HINTERNET request, const std::string& data, const std::string& tag) {
    if (data.empty()) {
        return true;
    }
    DWORD written = 0;
    if (!WinHttpWriteData(request, data.data(), static_cast<DWORD>(data.size()), &written)) {
        INT_HTP_RecordError(tag, GetLastError(), "", "");
        return false;
    }
    if (written != data.size()) {
        INT_HTP_RecordError(tag, ERROR_WRITE_FAULT,
                            "Wrote " + std::to_string(written) + " of " + std::to_string(data.size()) + " bytes", "");
        return false;
    }
    return true;
}

HANDLE INT_OpenUploadFile(const std::string& path) {
    const std::string trimmed = plain::Trim(path);
    if (trimmed.empty()) {
        INT_HTP_RecordError("INT_OpenUploadFile", ERROR_INVALID_PARAMETER, "File path empty", "");
        return INVALID_HANDLE_VALUE;
    }
    if (!INT_IsExistingFile(trimmed)) {
        INT_HTP_RecordError("INT_OpenUploadFile", kHtpErrFileNotFound,
                            "File Not Found (checked just before open): " + path, "");
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(INT_Wide(trimmed).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        INT_HTP_RecordError("INT_OpenUploadFile", GetLastError(), path, "");
    }
    return file;
}

// Starts the request with the exact total length, then writes preamble, file-part header, the file in pieces and
// the closing line, and waits for the answer.
bool INT_Upload_SendStreamed(HINTERNET request,
                             const std::string& filePath,
                             const std::string& preamble,
                             const std::string& fileHeader,
                             const std::string& boundary) {
    HANDLE file = INT_OpenUploadFile(filePath);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::string closing = INT_Closing(boundary);
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (!ok) {
        INT_HTP_RecordError("INT_OpenUploadFile", GetLastError(), filePath, "");
    }
    const uint64_t total = preamble.size() + fileHeader.size() + static_cast<uint64_t>(size.QuadPart) + closing.size();
    if (ok && total > MAXDWORD) {
        INT_HTP_RecordError("WinHttpSendRequest (Chunked Start)", ERROR_INVALID_PARAMETER,
                            "Upload larger than 4294967295 bytes", "");
        ok = false;
    }
    if (ok && !WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                  static_cast<DWORD>(total), 0)) {
        INT_HTP_RecordError("WinHttpSendRequest (Chunked Start)", GetLastError(), "", "");
        ok = false;
    }
    ok = ok && INT_WriteAll(request, preamble, "WinHttpWriteData (Preamble)") &&
         INT_WriteAll(request, fileHeader, "WinHttpWriteData (File Headers)");
    std::string piece(kHtpTransferPieceBytes, '\0');
    uint64_t left = static_cast<uint64_t>(size.QuadPart);
    while (ok && left > 0) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, kHtpTransferPieceBytes));
        if (!ReadFile(file, piece.data(), want, &got, nullptr) || got == 0) {
            INT_HTP_RecordError("WinHttpWriteData (File Chunk)",
                                GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT, filePath, "");
            ok = false;
            break;
        }
        ok = INT_WriteAll(request, piece.substr(0, got), "WinHttpWriteData (File Chunk)");
        left -= got;
    }
    ok = ok && INT_WriteAll(request, closing, "WinHttpWriteData (CRLF + Closing Boundary)");
    CloseHandle(file);
    return ok && INT_FinalizeSentRequest(request);
}

// A temporary file beside target, created new (never an existing one).
HANDLE INT_CreateTempBeside(const std::wstring& target, std::wstring& tempPath) {
    for (int attempt = 0; attempt < kHtpTempNameAttempts; ++attempt) {
        wchar_t suffix[48];
        swprintf(suffix, 48, L".download-%08lX%04X.tmp", GetCurrentProcessId() ^ GetTickCount(),
                 static_cast<unsigned>(g_tempCounter.fetch_add(1) & 0xFFFF));
        tempPath = target + suffix;
        HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The response's Content-Length, when it has a plain decimal one.
bool INT_AnnouncedLength(HINTERNET request, int64_t& length) {
    const std::wstring text = plain::Trim(INT_QueryHeaderString(request, L"Content-Length"));
    if (text.empty() || text.size() > 18) {
        return false;
    }
    length = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        length = length * 10 + (c - L'0');
    }
    return true;
}

void INT_RecordFileIo(DWORD err, const std::string& path) {
    INT_HTP_RecordError("INT_ReceiveResponseToFile (File I/O)", err != 0 ? err : ERROR_WRITE_FAULT, path, "");
}

// Writes the response body into a temporary file (after a copy of the old content when appending) and moves it over
// the target once every byte is on disk.
bool INT_ReceiveResponseToFile(HINTERNET request, const std::string& path, int32_t append) {
    const std::wstring target = INT_Wide(plain::Trim(path));
    std::wstring tempPath;
    HANDLE file = INT_CreateTempBeside(target, tempPath);
    if (file == INVALID_HANDLE_VALUE) {
        INT_RecordFileIo(GetLastError(), path);
        return false;
    }
    bool ok = true;
    if (append == 1 && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        ok = CopyFileW(target.c_str(), tempPath.c_str(), FALSE) != 0;
        if (ok) {
            file =
                CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ok = file != INVALID_HANDLE_VALUE && SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
        }
        if (!ok) {
            INT_RecordFileIo(GetLastError(), path);
        }
    }
    std::string piece(kHtpTransferPieceBytes, '\0');
    uint64_t received = 0;
    while (ok) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            INT_HTP_RecordError("WinHttpQueryDataAvailable", GetLastError(), path, "");
            ok = false;
            break;
        }
        if (available == 0) {
            break;
        }
        DWORD read = 0;
        if (!WinHttpReadData(request, piece.data(), static_cast<DWORD>(kHtpTransferPieceBytes), &read)) {
            INT_HTP_RecordError("WinHttpReadData", GetLastError(), path, "");
            ok = false;
            break;
        }
        if (read == 0) {
            break;
        }
        DWORD written = 0;
        if (!WriteFile(file, piece.data(), read, &written, nullptr) || written != read) {
            INT_RecordFileIo(GetLastError(), path);
            ok = false;
        }
        received += read;
    }
    // A connection that ends before the announced length reads like a normal end on some WinHTTP builds; the
    // count decides, so a cut-off body is never taken for the whole file.
    int64_t announced = -1;
    if (ok && INT_AnnouncedLength(request, announced) && static_cast<uint64_t>(announced) != received) {
        INT_HTP_RecordError(
            "WinHttpReadData", ERROR_WINHTTP_CONNECTION_ERROR,
            path + " (received " + std::to_string(received) + " of " + std::to_string(announced) + " bytes)", "");
        ok = false;
    }
    if (file != INVALID_HANDLE_VALUE) {
        if (ok && !FlushFileBuffers(file)) {
            INT_RecordFileIo(GetLastError(), path);
            ok = false;
        }
        if (!CloseHandle(file) && ok) {
            INT_RecordFileIo(GetLastError(), path);
            ok = false;
        }
    }
    if (ok && !MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        INT_RecordFileIo(GetLastError(), path);
        ok = false;
    }
    if (!ok) {
        DeleteFileW(tempPath.c_str());
    }
    return ok;
}

}  // namespace

void INT_HTP_FillFormField(HTP_FormField& field, const std::string& name, const std::string& value) {
    field.name = name;
    field.value = value;
}

std::string INT_GenerateBoundary() {
    thread_local std::mt19937 generator{std::random_device{}()};
    static const char* const kClasses[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"};
    std::string boundary = "----WebKitFormBoundary";
    std::uniform_int_distribution<int> pickClass(0, 2);
    for (int i = 0; i < 16; ++i) {
        const char* letters = kClasses[pickClass(generator)];
        std::uniform_int_distribution<size_t> pick(0, std::strlen(letters) - 1);
        boundary += letters[pick(generator)];
    }
    return boundary;
}

std::string INT_HTP_UploadContentType(const std::string& filePath) {
    const std::string name = INT_FileNamePart(filePath);
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : plain::Lower(name.substr(dot));
    for (const UploadType& entry : kUploadTypes) {
        if (extension == entry.extension) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

bool HTP_BuildMultipartBody_Streamed(const std::string& boundary,
                                     const std::string& filePath,
                                     const HTP_FormFieldArray& fields,
                                     std::string& preamble,
                                     std::string& fileHeader,
                                     const std::string& fileFieldName,
                                     const std::string& contentType) {
    preamble.clear();
    fileHeader.clear();
    preamble = INT_FieldPieces(boundary, fields);
    if (plain::Trim(filePath).empty()) {
        INT_HTP_RecordError("HTP_BuildMultipartBody_Streamed", ERROR_INVALID_PARAMETER, "File path is empty.", "");
        return false;
    }
    if (!INT_IsExistingFile(filePath)) {
        INT_HTP_RecordError("HTP_BuildMultipartBody_Streamed", kHtpErrFileNotFound, "File not found: " + filePath, "");
        return false;
    }
    fileHeader = INT_FileHeader(boundary, filePath, fileFieldName, contentType);
    return true;
}

bool HTP_BuildMultipartBody_Full(const std::string& boundary,
                                 const std::string& filePath,
                                 const HTP_FormFieldArray& fields,
                                 std::string& body,
                                 const std::string& fileFieldName,
                                 const std::string& contentType) {
    std::string content;
    DWORD err = 0;
    if (!INT_ReadFileContent(filePath, content, err)) {
        // The reason is recorded: an upload that stops here must not look as if nothing went wrong.
        INT_HTP_RecordError("HTP_BuildMultipartBody_Full", err, filePath, "");
        return false;
    }
    body = INT_FieldPieces(boundary, fields) + INT_FileHeader(boundary, filePath, fileFieldName, contentType) +
           content + INT_Closing(boundary);
    return true;
}

int32_t HTP_RequestAndSaveToFile(const std::string& method,
                                 const std::string& url,
                                 const std::string& outputPath,
                                 const std::string& body,
                                 const HTP_HeaderArray* headers,
                                 int32_t flags,
                                 int32_t userAgentPreset,
                                 int32_t append) {
    const std::string tag = "HTP_RequestAndSaveToFile";
    if (plain::Trim(url).empty()) {
        INT_HTP_RecordError(tag, ERROR_WINHTTP_INVALID_URL, "URL is empty", method);
        return 0;
    }
    if (plain::Trim(outputPath).empty()) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "Output file path is empty", method);
        return 0;
    }
    if (INT_HTP_MethodCode(method) == kHtpMethodUnknown) {
        INT_HTP_RecordError(tag, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Invalid Request Type", method);
        return 0;
    }
    flags &= ~kHtpFlagHeadOnly;
    if (userAgentPreset == -1) {
        userAgentPreset = HTP_GetUserAgentPreset();
    } else if (userAgentPreset < 0) {
        userAgentPreset = 0;
    }
    HTP_HeaderArray copy;
    if (headers != nullptr) {
        INT_HTP_CopyHeaderArray(*headers, copy);
    }
    HTP_UrlParts parts;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    int32_t result = 0;
    const bool sent = INT_ParseURL(url, parts) && INT_InitializeSession(userAgentPreset, session) &&
                      INT_ConfigureSession(session) && INT_ConnectToServer(session, parts, connection) &&
                      INT_CreateRequest(connection, method, parts, flags, request) &&
                      INT_SetRequestOptions(request, parts, flags, session) && INT_AddRequestHeaders(request, copy) &&
                      INT_SendRequest(request, body.empty() ? nullptr : body.data(), body.size());
    if (sent) {
        if (!WinHttpReceiveResponse(request, nullptr)) {
            INT_HTP_RecordError(tag + " (WinHttpReceiveResponse)", GetLastError(), url, method);
        } else {
            const int32_t status = INT_QueryStatusCode(request);
            INT_HTP_State().lastHttpStatus = status;
            if (status == 0) {
                if (HTP_GetLastErrorCode() == 0) {
                    INT_HTP_RecordError(tag, GetLastError(), "Failed query status code", method);
                }
            } else if (status < 200 || status > 299) {
                std::string errorBody;
                std::string context;
                if (INT_ReadResponseBody(request, errorBody)) {
                    context = method + " Status Error: " + plain::WideToAnsi(HTP_DecodeBody(errorBody, ""));
                } else {
                    context = method + " Status Error (Failed to read body)";
                }
                INT_HTP_RecordError(tag, static_cast<uint32_t>(status), url, context);
                result = status;
            } else if (INT_ReceiveResponseToFile(request, outputPath, append)) {
                result = status;
            }
        }
    }
    INT_HTP_CloseHandles(request, connection, session);
    return result;
}

int32_t HTP_DownloadFile(const std::string& url,
                         const std::string& outputPath,
                         const HTP_HeaderArray* headers,
                         int32_t flags,
                         int32_t userAgentPreset,
                         int32_t append) {
    return HTP_RequestAndSaveToFile("GET", url, outputPath, std::string(), headers, flags, userAgentPreset, append);
}

int32_t HTP_UploadFile(const std::string& method,
                       const std::string& url,
                       const std::string& filePath,
                       const HTP_FormFieldArray& fields,
                       const HTP_HeaderArray* extraHeaders,
                       int32_t flags,
                       int32_t userAgentPreset,
                       std::string* responseBody) {
    const std::string tag = "HTP_UploadFile";
    HTP_ClearErrors(0);
    if (responseBody != nullptr) {
        responseBody->clear();
    }
    if (plain::Trim(url).empty()) {
        INT_HTP_RecordError(tag, ERROR_WINHTTP_INVALID_URL, "URL empty", "");
        return 0;
    }
    if (!INT_IsExistingFile(filePath)) {
        INT_HTP_RecordError(tag, kHtpErrFileNotFound, "File not found: " + filePath, "");
        return 0;
    }
    const std::string boundary = INT_GenerateBoundary();
    std::string preamble;
    std::string fileHeader;
    if (!HTP_BuildMultipartBody_Streamed(boundary, filePath, fields, preamble, fileHeader, "file", "")) {
        return 0;
    }
    HTP_UrlParts parts;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    if (!INT_Upload_OpenRequest(method, url, flags, userAgentPreset, INT_UploadHeaders(boundary, extraHeaders), parts,
                                session, connection, request)) {
        return 0;
    }
    int32_t result = 0;
    if (INT_Upload_SendStreamed(request, filePath, preamble, fileHeader, boundary)) {
        const int32_t status = INT_QueryStatusCode(request);
        INT_HTP_State().lastHttpStatus = status;
        if (status != 0 || HTP_GetLastErrorCode() == 0) {
            std::string response;
            if (!INT_ReadResponseBody(request, response)) {
                INT_HTP_RecordError(tag, static_cast<uint32_t>(HTP_GetLastErrorCode()),
                                    "Received status " + std::to_string(status) + " but failed to read response body.",
                                    "");
            }
            if (responseBody != nullptr) {
                responseBody->swap(response);
            }
            if (status < 200 || status > 299) {
                if (HTP_GetLastErrorCode() == 0) {
                    INT_HTP_RecordError(tag, static_cast<uint32_t>(status),
                                        "HTTP Error Status " + std::to_string(status), method);
                }
            } else {
                result = status;
            }
        }
    }
    INT_HTP_CloseHandles(request, connection, session);
    return result;
}

int32_t HTP_UploadMultipartForm(const std::string& method,
                                const std::string& url,
                                const std::string& filePath,
                                const std::string& fileFieldName,
                                const HTP_FormFieldArray& fields,
                                std::string& responseBody,
                                const HTP_HeaderArray* extraHeaders,
                                int32_t flags,
                                int32_t userAgentPreset) {
    const std::string tag = "HTP_UploadMultipartForm";
    responseBody.clear();
    if (plain::Trim(url).empty()) {
        INT_HTP_RecordError(tag, ERROR_WINHTTP_INVALID_URL, "URL is empty", "");
        return 0;
    }
    if (!INT_IsExistingFile(filePath)) {
        INT_HTP_RecordError(tag, kHtpErrFileNotFound, "File not found: " + filePath, "");
        return 0;
    }
    const std::string boundary = INT_GenerateBoundary();
    std::string body;
    if (!HTP_BuildMultipartBody_Full(boundary, filePath, fields, body, fileFieldName, "")) {
        return 0;
    }
    HTP_UrlParts parts;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    if (!INT_Upload_OpenRequest(method, url, flags, userAgentPreset, INT_UploadHeaders(boundary, extraHeaders), parts,
                                session, connection, request)) {
        return 0;
    }
    int32_t result = 0;
    bool sent = false;
    if (body.empty() || body.size() > MAXDWORD) {
        INT_HTP_RecordError(tag, ERROR_INVALID_PARAMETER, "Multipart body size invalid for WinHttpSendRequest.", "");
    } else if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body.data(),
                                   static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
        INT_HTP_RecordError("INT_Upload_SendAndReceive", GetLastError(), "WinHttpSendRequest (Single Buffer) failed",
                            "");
    } else if (INT_FinalizeSentRequest(request)) {
        std::string response;
        if (INT_ReadResponseBody(request, response)) {
            responseBody.swap(response);
        }
        sent = true;
    }
    if (sent) {
        const int32_t status = INT_QueryStatusCode(request);
        INT_HTP_State().lastHttpStatus = status;
        if (status == 0) {
            if (HTP_GetLastErrorCode() == 0) {
                INT_HTP_RecordError(tag, GetLastError(), "Failed to query status code", "");
            }
        } else {
            if (responseBody.empty()) {
                INT_HTP_RecordError(tag, static_cast<uint32_t>(HTP_GetLastErrorCode()),
                                    "Received status " + std::to_string(status) + " but failed to read response body.",
                                    "");
            }
            if (status < 200 || status > 299) {
                INT_HTP_RecordError(
                    tag, static_cast<uint32_t>(status), url,
                    "HTTP Status Error. Response Body: " + responseBody.substr(0, kHtpUploadErrorBodyBytes));
            }
            result = status;
        }
    }
    INT_HTP_CloseHandles(request, connection, session);
    return result;
}
