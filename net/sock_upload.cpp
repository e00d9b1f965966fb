// The multipart upload receiver of the socket library. No state of its own; files are written through a temporary
// file that replaces the target only when complete.
#include "net/sock_upload.h"

#include <algorithm>
#include <string>

#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "core/plain_text.h"

namespace {

using nwlog::Num;

// The text between the first and the second double quote after position `from`; empty when unquoted.
std::string INT_QuotedAfter(const std::string& text, size_t from) {
    const size_t open = text.find('"', from);
    if (open == std::string::npos) {
        return std::string();
    }
    const size_t close = text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

bool INT_WriteWholeFile(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 30));
        ok = WriteFile(file, content.data() + done, piece, &written, nullptr) && written > 0;
        done += written;
    }
    return CloseHandle(file) && ok;
}

}  // namespace

bool NW_Internal_ReadUploadHeaders(SOCKET s, int32_t timeoutSec, int64_t& contentLength, std::string& marker) {
    contentLength = 0;
    marker.clear();
    for (int32_t lines = 0; lines <= kNwMaxUploadHeaderLines; ++lines) {
        std::string line;
        if (NW_LineInput(s, line, timeoutSec) != 1 || plain::Trim(line).empty()) {
            break;
        }
        const std::string upper = plain::Upper(line);
        if (upper.compare(0, 15, "CONTENT-LENGTH:") == 0) {
            const std::string digits = plain::Trim(line.substr(15));
            int64_t value = 0;
            for (size_t i = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && value < (1LL << 50); ++i) {
                value = value * 10 + (digits[i] - '0');
            }
            contentLength = value;
        } else if (upper.compare(0, 13, "CONTENT-TYPE:") == 0) {
            const size_t at = upper.find("BOUNDARY=");
            if (at != std::string::npos) {
                std::string boundary;
                for (char c : line.substr(at + 9)) {
                    if (c != '"') {
                        boundary += c;
                    }
                }
                boundary = plain::Trim(boundary);
                if (!boundary.empty()) {
                    marker = "--" + boundary;
                }
            }
        }
    }
    return contentLength > 0 && !marker.empty();
}

bool NW_Internal_ParsePartHeaders(const std::string& block, std::string& fieldName, std::wstring& fileName) {
    fieldName.clear();
    fileName.clear();
    size_t start = 0;
    while (start <= block.size()) {
        const size_t end = block.find("\r\n", start);
        const std::string line =
            plain::Trim(block.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (plain::Upper(line.substr(0, 20)) == "CONTENT-DISPOSITION:") {
            const std::string rest = plain::Trim(line.substr(20));
            const std::string upper = plain::Upper(rest);
            const size_t name = upper.find("NAME=");
            if (name != std::string::npos) {
                fieldName = INT_QuotedAfter(rest, name);
            }
            const size_t file = upper.find("FILENAME=");
            if (file != std::string::npos) {
                fileName = plain::AnsiToWide(INT_QuotedAfter(rest, file));
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return !fieldName.empty() || !fileName.empty();
}

std::wstring NW_Internal_SafeUploadFileName(const std::wstring& fileName) {
    std::wstring name = plain::ReplaceAll(fileName, L"..", L"");
    name = plain::ReplaceAll(name, L"/", L"\\");
    const size_t slash = name.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        name = name.substr(slash + 1);
    }
    std::wstring kept;
    for (wchar_t c : name) {
        if (std::wstring(L":*?|<>\"").find(c) == std::wstring::npos) {
            kept += c;
        }
    }
    return plain::Trim(kept);
}

bool NW_Internal_SaveUploadedFile(const std::wstring& saveDir,
                                  const std::wstring& fileName,
                                  const std::string& content,
                                  std::vector<std::wstring>& savedFiles) {
    const std::wstring safe = NW_Internal_SafeUploadFileName(fileName);
    if (safe.empty()) {
        return false;
    }
    std::wstring target = saveDir;
    if (!target.empty() && target.back() != L'\\' && target.back() != L'/') {
        target += L'\\';
    }
    target += safe;
    const std::wstring temp = target + L".tmp";
    if (!INT_WriteWholeFile(temp, content) ||
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    savedFiles.push_back(safe);
    return true;
}

bool NW_Internal_AddUploadField(const std::string& name, const std::string& value, HTP_FormFieldArray& fields) {
    if (plain::Trim(name).empty()) {
        return false;
    }
    HTP_FormField field;
    INT_HTP_FillFormField(field, name.substr(0, kHtpFormFieldNameBytes), value.substr(0, kHtpFormFieldValueBytes));
    fields.push_back(field);
    return true;
}

bool NW_Internal_ProcessUploadPart(const std::string& part,
                                   const std::wstring& saveDir,
                                   std::vector<std::wstring>& savedFiles,
                                   HTP_FormFieldArray& fields) {
    const size_t blank = part.find("\r\n\r\n");
    if (blank == std::string::npos) {
        return false;
    }
    std::string fieldName;
    std::wstring fileName;
    if (!NW_Internal_ParsePartHeaders(part.substr(0, blank), fieldName, fileName)) {
        return false;
    }
    const std::string content = part.substr(blank + 4);
    if (!fileName.empty()) {
        return NW_Internal_SaveUploadedFile(saveDir, fileName, content, savedFiles);
    }
    return NW_Internal_AddUploadField(fieldName, content, fields);
}

int32_t NW_ReceiveHttpUpload(SOCKET s,
                             const std::wstring& saveDir,
                             std::vector<std::wstring>& savedFiles,
                             HTP_FormFieldArray& fields,
                             int32_t timeoutSec) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    savedFiles.clear();
    fields.clear();
    if (!NW_IsValidSocket(s)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_ReceiveHttpUpload: Invalid socket handle " + nwlog::Sock(s));
        }
        return 0;
    }
    if (saveDir.empty()) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_ReceiveHttpUpload: Empty save directory");
        }
        return 0;
    }
    if (timeoutSec < 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_ReceiveHttpUpload: Negative timeout " + Num(timeoutSec));
        }
        return 0;
    }
    int64_t contentLength = 0;
    std::string marker;
    if (!NW_Internal_ReadUploadHeaders(s, timeoutSec, contentLength, marker)) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_ReceiveHttpUpload: Failed to read multipart headers");
        }
        return 0;
    }
    bool stored = false;
    int64_t received = 0;
    std::string pending;
    std::string area;
    // The wait for missing data is bounded by the time-out, counted from the last bytes that arrived.
    uint64_t deadline = nwtime::Deadline(timeoutSec);
    while (received < contentLength) {
        const int64_t want = std::min(kNwUploadReceiveBytes, contentLength - received);
        area.resize(static_cast<size_t>(want));
        const int32_t n = NW_RecvAsync(s, area.data(), want, timeoutSec, 0);
        if (n == 0) {
            if (nwlog::Above(0)) {
                nwlog::Debug("NW_ReceiveHttpUpload: Graceful disconnect after " + Num(received) + " bytes");
            }
            return stored ? 1 : 0;
        }
        if (n == -1) {
            if (nwlog::Above(0)) {
                nwlog::Error("NW_ReceiveHttpUpload: Receive error, WSAError " + Num(NW_CaptureLastError()));
            }
            return stored ? 1 : 0;
        }
        if (n == -2) {
            if (nwtime::Passed(deadline)) {
                if (nwlog::Above(0)) {
                    nwlog::Error("NW_ReceiveHttpUpload: No data within the time-out after " + Num(received) + " bytes");
                }
                return stored ? 1 : 0;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            timeval tv{0, 50000};
            NW_Select(0, &set, nullptr, nullptr, &tv);
            continue;
        }
        deadline = nwtime::Deadline(timeoutSec);
        pending.append(area.data(), static_cast<size_t>(n));
        received += n;
        for (;;) {
            const size_t first = pending.find(marker);
            if (first == std::string::npos) {
                break;
            }
            if (first > 0) {
                pending.erase(0, first);  // a preamble before the first marker
            }
            const size_t second = pending.find(marker, marker.size());
            if (second == std::string::npos) {
                break;
            }
            const size_t partStart = marker.size() + 2;
            const size_t partEnd = second >= 2 ? second - 2 : 0;
            if (partEnd > partStart && NW_Internal_ProcessUploadPart(pending.substr(partStart, partEnd - partStart),
                                                                     saveDir, savedFiles, fields)) {
                stored = true;
            }
            pending.erase(0, second);
        }
        if (static_cast<int64_t>(pending.size()) > kNwMaxUploadPendingBytes) {
            if (nwlog::Above(0)) {
                nwlog::Error("NW_ReceiveHttpUpload: Part larger than " + Num(kNwMaxUploadPendingBytes) + " bytes");
            }
            return stored ? 1 : 0;
        }
    }
    return stored ? 1 : 0;
}
