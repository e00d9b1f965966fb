// Remote text edit with a known end state. The driver fetches the remote file into a private local backup,
// applies the edit in the file's own encoding, BOM and line-break style, stages the new bytes, checks that the
// server still holds the old bytes, uploads, and reads the file back; each way out has an outcome code. The only
// copy of the old content is the private backup in the user's temporary folder.
//
// No state of its own; an edit runs on the calling thread with a client the caller holds alone.
#include "tools/sftp/sftp_edit.h"

#include <windows.h>

#include "core/plain_text.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/sftp/sftp_calls.h"
#include "tools/sftp/ssh_crypto.h"

namespace {

constexpr int32_t kTempAttempts = 32;
constexpr size_t kMaxEnvChars = 32767;

bool INT_IsFolder(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool INT_AnyFileAt(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The four private files of one edit, in clean-up order.
struct EditFiles {
    std::string backup;
    std::string stage;
    std::string precheck;
    std::string verify;
};

// Deletes the four files after a success, naming each one that stays in the cleanup warning.
void INT_CleanupWithNotes(const EditFiles& files, SftpEditResult& result) {
    const std::string* paths[] = {&files.backup, &files.stage, &files.precheck, &files.verify};
    for (const std::string* path : paths) {
        if (!SFTP_DeleteLocalFile(*path)) {
            result.cleanupWarning = SFTP_AppendRetainedNote(result.cleanupWarning, *path);
            if (path == &files.backup) {
                result.retainedBackup = files.backup;
            }
        }
    }
}

// Leaves through the failure clean-up: every file whose path is set is deleted except a backup kept for
// recovery; a client status still 0 becomes 8. Returns the client status.
int32_t INT_FailEdit(SftpClient& client,
                     SftpEditResult& result,
                     const EditFiles& files,
                     const std::string& outcome,
                     int32_t status,
                     const std::string& message) {
    result.outcome = outcome;
    if (status >= 0) {
        client.status = status;
        client.message = message.substr(0, kSftpMaxMessageChars);
    }
    const std::string* paths[] = {&files.backup, &files.stage, &files.precheck, &files.verify};
    for (const std::string* path : paths) {
        if (!path->empty() && !(path == &files.backup && result.retainedBackup == files.backup)) {
            SFTP_DeleteLocalFile(*path);
        }
    }
    if (client.status == kSftpOk) {
        client.status = kSftpTransferFailed;
    }
    return client.status;
}

int32_t INT_Succeed(SftpClient& client, SftpEditResult& result, const EditFiles& files, const std::string& outcome) {
    result.outcome = outcome;
    client.status = kSftpOk;
    client.message.clear();
    INT_CleanupWithNotes(files, result);
    return kSftpOk;
}

// Steps from the backup download to the verify; the files are already named.
int32_t INT_EditWithFiles(SftpClient& client,
                          const std::string& remotePath,
                          int32_t mode,
                          const std::string& firstText,
                          const std::string& secondText,
                          int32_t replaceAll,
                          const std::string& requestedEncoding,
                          const EditFiles& files,
                          SftpEditResult& result) {
    const int32_t downloaded = SFTP_ClientDownload(client, remotePath, files.backup);
    if (downloaded != kSftpOk) {
        return INT_FailEdit(client, result, files, "EDIT_DOWNLOAD_FAILED", -1, std::string());
    }
    std::string oldBytes;
    if (!SFTP_ReadLocalFile(files.backup, oldBytes)) {
        return INT_FailEdit(client, result, files, "LOCAL_BACKUP_READ_FAILED", kSftpTransferFailed,
                            "Could not read the local edit backup.");
    }
    if (static_cast<int64_t>(oldBytes.size()) > kSftpEditMaxBytes) {
        return INT_FailEdit(client, result, files, "EDIT_FILE_TOO_LARGE", kSftpTransferFailed,
                            "Remote text edit is limited to 16 MiB.");
    }
    std::string newBytes;
    std::string code;
    std::string message;
    int32_t bom = 0;
    if (!SFTP_ApplyTextEdit(oldBytes, mode, firstText, secondText, replaceAll, requestedEncoding, newBytes,
                            result.encoding, result.lineEnding, bom, result.changed, result.replacements, code,
                            message)) {
        return INT_FailEdit(client, result, files, code.empty() ? "EDIT_ENCODING_FAILED" : code, kSftpTransferFailed,
                            message);
    }
    if (newBytes == oldBytes) {
        return INT_Succeed(client, result, files, "NO_CHANGE");
    }
    if (static_cast<int64_t>(newBytes.size()) > kSftpEditMaxBytes) {
        return INT_FailEdit(client, result, files, "EDIT_RESULT_TOO_LARGE", kSftpTransferFailed,
                            "Edited text exceeds the 16 MiB limit.");
    }
    if (!SFTP_WriteLocalFile(files.stage, newBytes)) {
        return INT_FailEdit(client, result, files, "LOCAL_STAGE_WRITE_FAILED", kSftpTransferFailed,
                            "Could not write the local edit stage.");
    }
    std::string readBack;
    int32_t readOk = 0;
    if (!SFTP_DownloadAndCompare(client, remotePath, oldBytes, files.precheck, readBack, readOk)) {
        if (!readOk) {
            return INT_FailEdit(client, result, files, "EDIT_PRECHECK_FAILED", kSftpTransferFailed,
                                "Could not verify the remote file immediately before upload; no edit was written.");
        }
        return INT_FailEdit(client, result, files, "CONCURRENT_MODIFICATION", kSftpTransferFailed,
                            "Remote file changed before upload; no edit was written.");
    }
    // The upload's own result is not the answer: only what the server holds afterwards is.
    SFTP_ClientUpload(client, files.stage, remotePath);
    if (SFTP_DownloadAndCompare(client, remotePath, newBytes, files.verify, readBack, readOk)) {
        return INT_Succeed(client, result, files, "EDITED");
    }
    if (SFTP_SameContent(readOk, readBack, oldBytes)) {
        return INT_FailEdit(client, result, files, "EDIT_FAILED_ORIGINAL_INTACT", kSftpTransferFailed,
                            "Edit did not commit; verified original content remains intact.");
    }
    result.retainedBackup = files.backup;
    return INT_FailEdit(client, result, files, "RECOVERY_REQUIRED", kSftpTransferFailed,
                        "Remote edit could not be verified. Private local backup retained at: " + files.backup);
}

}  // namespace

// A free name for one private edit file in the TEMP folder ("" when TEMP is unset, not a folder, or no free name
// was found). Only picks the name; creates nothing.
std::string SFTP_NewLocalTempPath(const std::string& phase) {
    std::string temp(kMaxEnvChars, '\0');
    const DWORD n = GetEnvironmentVariableA("TEMP", &temp[0], static_cast<DWORD>(temp.size()));
    if (n == 0 || n >= temp.size()) {
        return std::string();
    }
    temp = plain::Trim(temp.substr(0, n));
    if (temp.empty() || !INT_IsFolder(temp)) {
        return std::string();
    }
    if (temp.back() == '\\') {
        temp.pop_back();
    }
    for (int32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::string bytes = SFTP_RandomBytes(16);
        if (bytes.size() < 16) {
            return std::string();
        }
        const std::string name =
            temp + "\\Kestrane_FTP_Edit_" + SFTP_BytesToHex(bytes) + "_" + plain::Lower(phase) + ".tmp";
        if (!INT_AnyFileAt(name)) {
            return name;
        }
    }
    return std::string();
}

int32_t SFTP_IsSupportedEncoding(const std::string& encoding) {
    const std::string e = plain::Lower(plain::Trim(encoding));
    return (e.empty() || e == "auto" || e == "utf8" || e == "utf8bom" || e == "utf16le" || e == "utf16be" ||
            e == "ansi")
               ? 1
               : 0;
}

// For "CRLF", "LF" and "CR" every line break becomes the target; any other mode leaves the text as it is.
std::wstring SFTP_ConvertLineEndings(const std::wstring& text, const std::string& mode) {
    const std::string m = plain::Upper(plain::Trim(mode));
    std::wstring target;
    if (m == "CRLF") {
        target = L"\r\n";
    } else if (m == "LF") {
        target = L"\n";
    } else if (m == "CR") {
        target = L"\r";
    } else {
        return text;
    }
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            out += target;
        } else if (text[i] == L'\n') {
            out += target;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Exact, case-sensitive replacement; the search resumes after each inserted replacement, so replacements never
// overlap and inserted text is never searched again.
std::wstring SFTP_ReplaceText(const std::wstring& text,
                              const std::wstring& find,
                              const std::wstring& replace,
                              int32_t replaceAll,
                              int32_t& count) {
    count = 0;
    if (find.empty()) {
        return text;
    }
    std::wstring out;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(find, from);
        if (at == std::wstring::npos) {
            break;
        }
        out.append(text, from, at - from);
        out += replace;
        from = at + find.size();
        ++count;
        if (replaceAll == 0) {
            break;
        }
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

// 1 with the new bytes in the file's encoding, BOM and line-break style; 0 with an error code and message.
int32_t SFTP_ApplyTextEdit(const std::string& oldBytes,
                           int32_t mode,
                           const std::string& firstText,
                           const std::string& secondText,
                           int32_t replaceAll,
                           const std::string& requestedEncoding,
                           std::string& newBytes,
                           std::string& encoding,
                           std::string& lineEnding,
                           int32_t& bomFlag,
                           int32_t& changed,
                           int32_t& count,
                           std::string& errorCode,
                           std::string& errorMessage) {
    newBytes.clear();
    encoding.clear();
    errorCode.clear();
    errorMessage.clear();
    lineEnding = "NONE";
    bomFlag = 0;
    changed = 0;
    count = 0;
    auto fail = [&](const std::string& code, const std::string& message) {
        errorCode = code;
        errorMessage = message;
        return 0;
    };
    if (mode != 1 && mode != 2) {
        return fail("INVALID_EDIT_MODE", "Choose full replacement or find/replace mode.");
    }
    if (!SFTP_IsSupportedEncoding(requestedEncoding)) {
        return fail("UNSUPPORTED_ENCODING", "Unsupported remote text encoding.");
    }
    std::wstring oldText;
    std::wstring message;
    std::string fileLineEnding;
    if (!INT_IO_DecodeTextBytes(oldBytes, requestedEncoding, oldText, encoding, bomFlag, fileLineEnding, errorCode,
                                message)) {
        return fail(errorCode, plain::Utf8(message));
    }
    lineEnding = fileLineEnding;
    std::wstring first;
    std::string unusedMode;
    std::string unusedLine;
    int32_t unusedBom = 0;
    std::string code;
    if (!INT_IO_DecodeTextBytes(firstText, "utf8", first, unusedMode, unusedBom, unusedLine, code, message)) {
        return fail("INVALID_REPLACEMENT_TEXT", plain::Utf8(message));
    }
    first = SFTP_ConvertLineEndings(first, fileLineEnding);
    std::wstring finalText;
    if (mode == 1) {
        finalText = first;
        count = 1;
    } else {
        if (first.empty()) {
            return fail("EMPTY_FIND_TEXT", "find_text must not be empty.");
        }
        std::wstring second;
        if (!INT_IO_DecodeTextBytes(secondText, "utf8", second, unusedMode, unusedBom, unusedLine, code, message)) {
            return fail("INVALID_REPLACE_TEXT", plain::Utf8(message));
        }
        second = SFTP_ConvertLineEndings(second, fileLineEnding);
        finalText = SFTP_ReplaceText(oldText, first, second, replaceAll, count);
        if (count == 0) {
            newBytes = oldBytes;
            return 1;
        }
    }
    lineEnding = INT_IO_DetectLineEnding(finalText);
    if (!INT_IO_EncodeTextBytes(finalText, encoding, bomFlag, "KEEP", newBytes, errorCode, message)) {
        newBytes.clear();
        return fail(errorCode, plain::Utf8(message));
    }
    changed = newBytes != oldBytes ? 1 : 0;
    if (changed == 0) {
        count = 0;
    }
    return 1;
}

// 1 when the remote file, downloaded into `localPath` and read back, equals `expected`; `readOk` says whether the
// read-back happened at all.
int32_t SFTP_DownloadAndCompare(SftpClient& client,
                                const std::string& remotePath,
                                const std::string& expected,
                                const std::string& localPath,
                                std::string& readBytes,
                                int32_t& readOk) {
    readOk = 0;
    readBytes.clear();
    if (SFTP_ClientDownload(client, remotePath, localPath) != kSftpOk || !SFTP_ReadLocalFile(localPath, readBytes)) {
        return 0;
    }
    readOk = 1;
    return readBytes == expected ? 1 : 0;
}

int32_t SFTP_SameContent(int32_t readOk, const std::string& a, const std::string& b) {
    return (readOk != 0 && a == b) ? 1 : 0;
}

std::string SFTP_AppendRetainedNote(const std::string& warning, const std::string& localPath) {
    if (warning.empty()) {
        return "Retained local file: " + localPath;
    }
    return warning + "; retained local file: " + localPath;
}

// 0 after "EDITED" or "NO_CHANGE"; otherwise the client status (7, 8 or the status of the failed SFTP step), with
// the outcome code and message in `result` and the client context.
int32_t SFTP_EditRemoteText(SftpClient& client,
                            const std::string& remotePath,
                            int32_t mode,
                            const std::string& firstText,
                            const std::string& secondText,
                            int32_t replaceAll,
                            const std::string& requestedEncoding,
                            SftpEditResult& result) {
    result = SftpEditResult();
    auto early = [&](const std::string& outcome, int32_t status, const std::string& message) {
        result.outcome = outcome;
        client.status = status;
        client.message = message;
        return status;
    };
    if (remotePath.empty()) {
        return early("MISSING_REMOTE_PATH", kSftpInvalidHandle, "Remote path is empty.");
    }
    if (!SFTP_IsSupportedEncoding(requestedEncoding)) {
        return early("UNSUPPORTED_ENCODING", kSftpTransferFailed, "Unsupported remote text encoding.");
    }
    SftpAttrs attrs;
    const int32_t stat = SFTP_ClientStat(client, remotePath, attrs);
    if (stat != kSftpOk) {
        result.outcome = "EDIT_DOWNLOAD_FAILED";
        return stat;
    }
    if ((attrs.flags & kSftpAttrSize) == 0 || attrs.size < 0 || attrs.size > kSftpEditMaxBytes) {
        return early("EDIT_FILE_TOO_LARGE", kSftpTransferFailed, "Remote text edit is limited to 16 MiB.");
    }
    EditFiles files;
    files.backup = SFTP_NewLocalTempPath("backup");
    files.stage = SFTP_NewLocalTempPath("stage");
    files.precheck = SFTP_NewLocalTempPath("precheck");
    files.verify = SFTP_NewLocalTempPath("verify");
    if (files.backup.empty() || files.stage.empty() || files.precheck.empty() || files.verify.empty()) {
        return INT_FailEdit(client, result, files, "LOCAL_TEMP_FAILED", kSftpTransferFailed,
                            "Could not allocate private local edit files.");
    }
    return INT_EditWithFiles(client, remotePath, mode, firstText, secondText, replaceAll, requestedEncoding, files,
                             result);
}

int32_t SFTP_ClientReplaceFileText(SftpClient& client, const std::string& remotePath, const std::string& newText) {
    SftpEditResult result;
    return SFTP_EditRemoteText(client, remotePath, 1, newText, std::string(), 1, "auto", result);
}

int32_t SFTP_ClientFindReplaceText(SftpClient& client,
                                   const std::string& remotePath,
                                   const std::string& findText,
                                   const std::string& replaceText,
                                   int32_t replaceAll) {
    SftpEditResult result;
    return SFTP_EditRemoteText(client, remotePath, 2, findText, replaceText, replaceAll, "auto", result);
}
