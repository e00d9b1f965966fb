// SFTP client API: connect (TCP, identification, key exchange with the pinned host key, authentication, SFTP
// INIT) into a caller-owned SftpClient, the listing and the single-request operations, the mapping of request
// results to SftpStatus codes, and small local-file helpers (ANSI paths).
//
// No state of its own: everything lives in the caller's context and in the SSH/SFTP session tables. A context
// and its SSH session are used from one thread at a time.
#include "tools/sftp/sftp_client.h"

#include <windows.h>

#include <charconv>

#include "core/plain_text.h"
#include "tools/sftp/sftp_transfer.h"
#include "tools/sftp/ssh_auth.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_kex.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_transport.h"

namespace {

constexpr int32_t kSshMsgKexInit = 20;

std::string INT_Cut(const std::string& text) {
    return text.size() > kSftpMaxMessageChars ? text.substr(0, kSftpMaxMessageChars) : text;
}

bool INT_Connected(const SftpClient& client) {
    return client.session != 0 && client.connected != 0;
}

int32_t INT_Fail(SftpClient& client, int32_t status, const std::string& message) {
    client.status = status;
    client.message = INT_Cut(message);
    return status;
}

// Ends and frees the SSH session of a connect that failed after SSH_Connect, then records the failure; a message
// ending in ": " gets the session's last error text first.
int32_t INT_FailSession(SftpClient& client, int32_t slot, int32_t status, const std::string& message) {
    std::string text = message;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ": ") == 0) {
        text += plain::TrimRight(SSH_GetLastErrorText(slot));
    }
    SSH_Disconnect(slot);
    SSH_Session_Free(slot);
    return INT_Fail(client, status, text);
}

// Steps after the TCP connect: 0 on success, else the failure is recorded and the session ended.
int32_t INT_ConnectSteps(SftpClient& client,
                         int32_t slot,
                         int32_t mode,
                         const std::string& user,
                         const SftpAuth& auth) {
    if (!SSH_VersionExchange(slot)) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "Version exchange failed: ");
    }
    if (!SSH_SendKexInit(slot)) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "KEXINIT send failed: ");
    }
    std::string serverKexInit;
    if (!SSH_ReceivePacket(slot, serverKexInit) || serverKexInit.empty() ||
        static_cast<unsigned char>(serverKexInit[0]) != kSshMsgKexInit) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "Did not receive server KEXINIT");
    }
    if (!SSH_PerformKexECDH(slot, serverKexInit)) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "ECDH key exchange failed: ");
    }
    if (!SSH_ExchangeNewKeys(slot)) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "NEWKEYS failed: ");
    }
    int32_t authed = 0;
    if (mode == 1) {
        authed = SSH_AuthPassword(slot, user, plain::TrimRight(auth.password));
    } else if (mode == 2) {
        authed = SSH_AuthPublicKey(slot, user, plain::AnsiToWide(plain::TrimRight(auth.privateKeyPath)),
                                   plain::TrimRight(auth.passphrase));
    } else {
        return INT_FailSession(client, slot, kSftpAuthFailed, "Unsupported authentication mode");
    }
    if (!authed) {
        return INT_FailSession(client, slot, kSftpAuthFailed, "Authentication failed: ");
    }
    if (SFTP_Init(static_cast<uint32_t>(slot)) != kSftpReqOk) {
        return INT_FailSession(client, slot, kSftpConnectionFailed, "SFTP initialization failed");
    }
    return kSftpOk;
}

int64_t INT_ParseDecimal(const std::string& text) {
    const std::string t = plain::Trim(text);
    int64_t value = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    return res.ec == std::errc() ? value : 0;
}

// Finds a file by a directory search; `ordinaryOnly` also refuses hidden and system entries. Directories never
// match.
bool INT_FindFile(const std::string& path, bool ordinaryOnly) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    DWORD excluded = FILE_ATTRIBUTE_DIRECTORY;
    if (ordinaryOnly) {
        excluded |= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    }
    return (data.dwFileAttributes & excluded) == 0;
}

}  // namespace

// --- connection

// Opens a verified, authenticated SFTP connection into `client`. Every failure records its status and message in
// the context and never keeps an SSH session slot.
int32_t SFTP_Connect(const std::string& host,
                     int32_t port,
                     const std::string& user,
                     const SftpAuth& auth,
                     int32_t timeoutMs,
                     SftpClient& client) {
    client = SftpClient();
    client.expectedHostFingerprint = plain::Trim(auth.expectedHostFingerprint);
    client.authMode = auth.mode;
    client.remoteDirectory = plain::TrimRight(auth.initialRemoteDirectory);
    if (client.expectedHostFingerprint.empty()) {
        return INT_Fail(client, kSftpConnectionFailed,
                        "Expected host fingerprint is required (SHA256:<43 unpadded base64 characters>)");
    }
    if (!SSH_IsValidFingerprint(client.expectedHostFingerprint)) {
        return INT_Fail(client, kSftpConnectionFailed,
                        "Expected host fingerprint format is invalid; use SHA256:<43 unpadded base64 characters>");
    }
    if (!SSH_Init()) {
        return INT_Fail(client, kSftpConnectionFailed, "SSH init failed: " + plain::TrimRight(SSH_GetInitErrorText()));
    }
    client.message = "SSH_Init OK, calling SFTP_CryptoInit...";
    if (!SFTP_CryptoInit()) {
        return INT_Fail(client, kSftpConnectionFailed, "Crypto initialization failed (SFTP_CryptoInit returned 0)");
    }
    client.message = "Crypto OK, calling SSH_Session_New...";
    const int32_t slot = SSH_Session_New();
    if (slot == 0) {
        return INT_Fail(client, kSftpConnectionFailed, "Failed to create SSH session (SSH_Session_New returned 0)");
    }
    const int32_t mode = auth.mode == 0 ? 1 : auth.mode;
    SSH_SetExpectedHostFingerprint(slot, client.expectedHostFingerprint);
    SSH_SetAuthMode(slot, mode);
    client.message = "Session created, calling SSH_Connect...";
    if (!SSH_Connect(slot, host, port, timeoutMs)) {
        const int32_t status = SSH_GetLastErrorCode(slot) == SSH_ERR_TIMEOUT ? kSftpTimedOut : kSftpConnectionFailed;
        const std::string text = plain::TrimRight(SSH_GetLastErrorText(slot));
        SSH_Session_Free(slot);
        return INT_Fail(client, status, "Connection failed: " + text);
    }
    const int32_t steps = INT_ConnectSteps(client, slot, mode, user, auth);
    if (steps != kSftpOk) {
        return steps;
    }
    client.session = static_cast<uint32_t>(slot);
    client.connected = 1;
    client.status = kSftpOk;
    client.authMode = mode;
    if (!client.remoteDirectory.empty()) {
        const std::string canonical = SFTP_FxpRealPath(client.session, client.remoteDirectory);
        if (!canonical.empty()) {
            client.remoteDirectory = canonical;
        }
    }
    SFTP_ClientClearStatus(client);
    SFTP_ClientCopyDiagnostics(client);
    return kSftpOk;
}

int32_t SFTP_ConnectDefaultTimeout(const std::string& host,
                                   int32_t port,
                                   const std::string& user,
                                   const SftpAuth& auth,
                                   SftpClient& client) {
    return SFTP_Connect(host, port, user, auth, kSftpDefaultConnectTimeoutMs, client);
}

// Closes the SFTP session and frees the SSH session; the message field keeps its text. Always 0.
int32_t SFTP_Disconnect(SftpClient& client) {
    if (client.session != 0) {
        SFTP_Shutdown(client.session);
        SSH_Disconnect(static_cast<int32_t>(client.session));
        SSH_Session_Free(static_cast<int32_t>(client.session));
    }
    client.session = 0;
    client.connected = 0;
    client.status = kSftpOk;
    client.sftpStatusCode = 0;
    client.sftpStatusMessage.clear();
    return 0;
}

// --- status and text

std::string SFTP_StatusText(int32_t code) {
    switch (code) {
        case kSftpOk:
            return "Success";
        case kSftpConnectionFailed:
            return "Connection failed";
        case kSftpAuthFailed:
            return "Authentication failed";
        case kSftpFileNotFound:
            return "File not found";
        case kSftpPermissionDenied:
            return "Permission denied";
        case kSftpTimedOut:
            return "Operation timed out";
        case kSftpNotConnected:
            return "Not connected";
        case kSftpTransferFailed:
            return "Transfer failed";
        default:
            return "Unknown error";
    }
}

int32_t SFTP_MapFxStatus(uint32_t fxCode) {
    switch (fxCode) {
        case 2:
        case 10:
            return kSftpFileNotFound;
        case 3:
        case 12:
            return kSftpPermissionDenied;
        case 9:
            return kSftpInvalidHandle;
        default:
            return kSftpUnknownError;
    }
}

// The client status for a failed request result; `message` gets the best text known: the server's status
// message, the SSH layer's error text, or the default.
int32_t SFTP_ResultToStatus(uint32_t session, int32_t result, const std::string& defaultMessage, std::string& message) {
    const int32_t slot = static_cast<int32_t>(session);
    const uint32_t d = static_cast<uint32_t>(SSH_GetSftpStatusCode(slot));
    message = d != 0 ? plain::Trim(SSH_GetSftpStatusText(slot)) : std::string();
    const std::string t = plain::Trim(SSH_GetLastErrorText(slot));
    int32_t status = kSftpUnknownError;
    switch (result) {
        case kSftpReqNoSession:
            status = kSftpInvalidHandle;
            break;
        case kSftpReqNoSuchFile:
            status = kSftpFileNotFound;
            break;
        case kSftpReqPermission:
            status = kSftpPermissionDenied;
            break;
        case kSftpReqNotSent:
            status = kSftpTransferFailed;
            if (!t.empty()) {
                message = t;
            }
            break;
        default:
            status = d != 0 ? SFTP_MapFxStatus(d) : kSftpUnknownError;
            break;
    }
    if (message.empty()) {
        message = t.empty() ? defaultMessage : t;
    }
    return status;
}

void SFTP_ClientSetResult(SftpClient& client, int32_t result, const std::string& defaultMessage) {
    if (result == kSftpReqOk) {
        client.status = kSftpOk;
        client.message.clear();
        SFTP_ClientClearStatus(client);
    } else {
        std::string message;
        client.status = SFTP_ResultToStatus(client.session, result, defaultMessage, message);
        client.message = INT_Cut(message);
    }
    SFTP_ClientCopyDiagnostics(client);
}

void SFTP_ClientClearStatus(SftpClient& client) {
    client.sftpStatusCode = 0;
    client.sftpStatusMessage.clear();
    if (client.session >= 1 && client.session <= static_cast<uint32_t>(kSshMaxSessions)) {
        SSH_SetSftpStatus(static_cast<int32_t>(client.session), 0, std::string());
    }
}

void SFTP_ClientCopyDiagnostics(SftpClient& client) {
    const int32_t slot = static_cast<int32_t>(client.session);
    if (client.session < 1 || client.session > static_cast<uint32_t>(kSshMaxSessions)) {
        return;
    }
    SshSessionInfo info;
    if (!SSH_GetSessionInfo(slot, info)) {
        return;
    }
    client.sftpStatusCode = static_cast<uint32_t>(SSH_GetSftpStatusCode(slot));
    client.sftpStatusMessage = plain::TrimRight(SSH_GetSftpStatusText(slot));
    client.kexAlgorithm = info.kexName;
    client.hostKeyAlgorithm = info.hostKeyAlgorithm;
    client.cipherClientToServer = info.cipherClientToServer;
    client.cipherServerToClient = info.cipherServerToClient;
    client.macClientToServer = info.macClientToServer;
    client.macServerToClient = info.macServerToClient;
    client.serverHostFingerprint = info.hostFingerprint;
    client.expectedHostFingerprint = info.expectedHostFingerprint;
    client.authMode = info.authMode;
    client.localChannelId = info.localChannelId;
    client.remoteChannelId = info.remoteChannelId;
    client.localWindow = info.localWindow;
    client.remoteWindow = info.remoteWindow;
}

// --- listing

// Parses one record of a directory batch; true when it yields a name. The name is kept byte for byte: blanks at
// either end and length belong to the name, and a trimmed or cut name would point at another file.
bool SFTP_ParseDirEntry(const std::string& record, SftpDirEntry& entry) {
    entry = SftpDirEntry();
    std::string longName;
    const size_t bar1 = record.find('|');
    if (bar1 == std::string::npos) {
        entry.name = SFTP_Base64Decode(record);
    } else {
        entry.name = SFTP_Base64Decode(record.substr(0, bar1));
        const size_t bar2 = record.find('|', bar1 + 1);
        if (bar2 != std::string::npos) {
            longName = SFTP_Base64Decode(record.substr(bar1 + 1, bar2 - bar1 - 1));
            const size_t bar3 = record.find('|', bar2 + 1);
            entry.permissions = static_cast<uint32_t>(INT_ParseDecimal(record.substr(bar2 + 1, bar3 - bar2 - 1)));
            if (bar3 != std::string::npos) {
                const size_t bar4 = record.find('|', bar3 + 1);
                entry.size = INT_ParseDecimal(record.substr(bar3 + 1, bar4 - bar3 - 1));
                if (bar4 != std::string::npos) {
                    entry.mtime = static_cast<uint32_t>(INT_ParseDecimal(record.substr(bar4 + 1)));
                }
            }
        }
    }
    entry.isDirectory = ((entry.permissions & 0xF000) == 0x4000 || (!longName.empty() && longName[0] == 'd')) ? 1 : 0;
    return !entry.name.empty();
}

namespace {

// Appends the named entries of one READDIR batch, in the server's order.
void INT_AppendBatch(const std::string& batch, std::vector<SftpDirEntry>& entries) {
    size_t start = 0;
    while (start <= batch.size()) {
        size_t end = batch.find(';', start);
        if (end == std::string::npos) {
            end = batch.size();
        }
        SftpDirEntry entry;
        if (SFTP_ParseDirEntry(batch.substr(start, end - start), entry)) {
            entries.push_back(entry);
        }
        start = end + 1;
    }
}

}  // namespace

// Number of entries (the server's "." and ".." included), or -1 with the status in the context and no entries.
// The status of a directory that cannot be opened follows the server's answer (missing, refused, ...); a READDIR
// that fails part-way fails the whole listing.
int32_t SFTP_ListDirectory(SftpClient& client, const std::string& path, std::vector<SftpDirEntry>& entries) {
    entries.clear();
    if (!INT_Connected(client)) {
        client.status = kSftpNotConnected;
        return -1;
    }
    SFTP_ClearStatus(client.session);
    SFTP_ClientClearStatus(client);
    const std::string handle = SFTP_FxpOpenDir(client.session, path);
    if (handle.empty()) {
        SFTP_ClientSetResult(client, kSftpReqFailed, "Directory open failed");
        return -1;
    }
    for (;;) {
        std::string batch;
        const int32_t read = SFTP_FxpReadDir(client.session, handle, batch);
        if (read != kSftpReqOk) {
            SFTP_FxpCloseKeepError(client.session, handle);
            SFTP_ClientSetResult(client, read, "Directory read failed");
            entries.clear();
            return -1;
        }
        if (batch.empty()) {
            break;
        }
        INT_AppendBatch(batch, entries);
    }
    SFTP_FxpClose(client.session, handle);
    client.status = kSftpOk;
    client.message.clear();
    SFTP_ClientClearStatus(client);
    SFTP_ClientCopyDiagnostics(client);
    return static_cast<int32_t>(entries.size());
}

// --- operations

namespace {

template <typename Request>
int32_t INT_Operation(SftpClient& client, const std::string& defaultMessage, Request request) {
    if (!INT_Connected(client)) {
        client.status = kSftpNotConnected;
        return kSftpNotConnected;
    }
    SFTP_ClearStatus(client.session);
    SFTP_ClientClearStatus(client);
    SFTP_ClientSetResult(client, request(client.session), defaultMessage);
    return client.status;
}

}  // namespace

int32_t SFTP_Download(SftpClient& client, const std::string& remotePath, const std::string& localPath) {
    return INT_Operation(client, "Download failed",
                         [&](uint32_t s) { return SFTP_DownloadFile(s, remotePath, localPath); });
}

int32_t SFTP_Upload(SftpClient& client, const std::string& localPath, const std::string& remotePath) {
    return INT_Operation(client, "Upload failed",
                         [&](uint32_t s) { return SFTP_UploadFile(s, localPath, remotePath); });
}

int32_t SFTP_Delete(SftpClient& client, const std::string& remotePath) {
    return INT_Operation(client, "Delete failed", [&](uint32_t s) { return SFTP_FxpRemove(s, remotePath); });
}

int32_t SFTP_Rename(SftpClient& client, const std::string& oldPath, const std::string& newPath) {
    return INT_Operation(client, "Rename failed", [&](uint32_t s) { return SFTP_FxpRename(s, oldPath, newPath); });
}

int32_t SFTP_CreateDirectory(SftpClient& client, const std::string& remotePath) {
    return INT_Operation(client, "Create directory failed", [&](uint32_t s) { return SFTP_FxpMkDir(s, remotePath); });
}

int32_t SFTP_RemoveDirectory(SftpClient& client, const std::string& remotePath) {
    return INT_Operation(client, "Remove directory failed", [&](uint32_t s) { return SFTP_FxpRmDir(s, remotePath); });
}

int32_t SFTP_Stat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs) {
    return INT_Operation(client, "Stat failed", [&](uint32_t s) { return SFTP_FxpStat(s, remotePath, attrs); });
}

int32_t SFTP_LStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs) {
    return INT_Operation(client, "LStat failed", [&](uint32_t s) { return SFTP_FxpLStat(s, remotePath, attrs); });
}

int32_t SFTP_FStat(SftpClient& client, const std::string& handle, SftpAttrs& attrs) {
    return INT_Operation(client, "FStat failed", [&](uint32_t s) { return SFTP_FxpFStat(s, handle, attrs); });
}

int32_t SFTP_SetStat(SftpClient& client, const std::string& remotePath, const SftpAttrs& attrs) {
    return INT_Operation(client, "SetStat failed", [&](uint32_t s) { return SFTP_FxpSetStat(s, remotePath, attrs); });
}

int32_t SFTP_FSetStat(SftpClient& client, const std::string& handle, const SftpAttrs& attrs) {
    return INT_Operation(client, "FSetStat failed", [&](uint32_t s) { return SFTP_FxpFSetStat(s, handle, attrs); });
}

int32_t SFTP_SymLink(SftpClient& client, const std::string& firstPath, const std::string& secondPath) {
    return INT_Operation(client, "SymLink failed",
                         [&](uint32_t s) { return SFTP_FxpSymLink(s, firstPath, secondPath); });
}

// The link target, or "" with the failure in the context.
std::string SFTP_ReadLink(SftpClient& client, const std::string& remotePath) {
    if (!INT_Connected(client)) {
        client.status = kSftpNotConnected;
        return std::string();
    }
    SFTP_ClearStatus(client.session);
    SFTP_ClientClearStatus(client);
    const std::string target = SFTP_FxpReadLink(client.session, remotePath);
    if (target.empty()) {
        std::string message;
        client.status = SFTP_ResultToStatus(client.session, kSftpReqFailed, "ReadLink failed", message);
        client.message = INT_Cut(message);
        SFTP_ClientCopyDiagnostics(client);
        return std::string();
    }
    client.status = kSftpOk;
    client.message.clear();
    SFTP_ClientClearStatus(client);
    SFTP_ClientCopyDiagnostics(client);
    return target;
}

// --- local files

bool SFTP_LocalIsDirectory(const std::string& path) {
    const std::wstring wide = plain::AnsiToWide(path);
    if (wide.empty()) {
        return false;
    }
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True with the whole file (0 to 16777216 bytes); false with empty bytes for a missing, hidden, system or larger
// file, or a read that comes back short.
bool SFTP_ReadLocalFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty() || !INT_FindFile(path, true)) {
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kSftpMaxLocalFileBytes;
    if (ok && size.QuadPart > 0) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        ok = ReadFile(file, &bytes[0], static_cast<DWORD>(size.QuadPart), &got, nullptr) && got == size.QuadPart;
    }
    CloseHandle(file);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

std::string SFTP_ReadLocalFileText(const std::string& path) {
    std::string bytes;
    SFTP_ReadLocalFile(path, bytes);
    return bytes;
}

// True when the file now holds exactly `bytes`. A file that could not be written completely is deleted rather
// than left half-written.
bool SFTP_WriteLocalFile(const std::string& path, const std::string& bytes) {
    if (path.empty()) {
        return false;
    }
    if (INT_FindFile(path, false) && !DeleteFileA(path.c_str())) {
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    LARGE_INTEGER size;
    ok = ok && GetFileSizeEx(file, &size) && size.QuadPart == static_cast<LONGLONG>(bytes.size());
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(path.c_str());
    }
    return ok;
}

// True when the path is empty, names no file, or the file was deleted. A hidden file is deleted too, so that a
// leftover is never reported as gone.
bool SFTP_DeleteLocalFile(const std::string& path) {
    if (path.empty() || !INT_FindFile(path, false)) {
        return true;
    }
    return DeleteFileA(path.c_str()) != 0;
}

std::string SFTP_BytesToHex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}
