// Whole-file transfers over a ready SFTP session: download into a hidden temporary file beside the target that
// replaces the target only after every size check, and upload in 32768-byte WRITEs into a hidden remote temporary
// file that is renamed over the target only after its size set and STAT. Neither reports success unless the sizes agree
// at every check. No state of its own; the calling thread holds the SSH session for the whole transfer.
#include "tools/sftp/sftp_transfer.h"

#include "tools/sftp/sftp_protocol.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_transport.h"

namespace {

constexpr size_t kMaxLocalPathChars = 32767;
constexpr size_t kMaxTempBaseChars = 32720;  // room for ".sftp-part-" + 32 hex digits + ".tmp"
constexpr int32_t kTempAttempts = 32;
constexpr uint32_t kFxOpUnsupported = 8;
constexpr uint32_t kPermissionBits = 07777;

// The session's recorded error state, saved across clean-up steps so the first reason survives.
struct SavedError {
    int32_t fxCode = 0;
    std::string fxText;
    int32_t sshCode = 0;
    std::string sshText;
};

SavedError INT_SaveError(uint32_t ssh) {
    SavedError saved;
    const int32_t slot = static_cast<int32_t>(ssh);
    saved.fxCode = SSH_GetSftpStatusCode(slot);
    saved.fxText = SSH_GetSftpStatusText(slot);
    saved.sshCode = SSH_GetLastErrorCode(slot);
    saved.sshText = SSH_GetLastErrorText(slot);
    return saved;
}

void INT_RestoreError(uint32_t ssh, const SavedError& saved) {
    const int32_t slot = static_cast<int32_t>(ssh);
    SSH_SetSftpStatus(slot, saved.fxCode, saved.fxText);
    SSH_SetLastError(slot, saved.sshCode, saved.sshText);
}

bool INT_FileSize(HANDLE file, int64_t& size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(file, &li)) {
        return false;
    }
    size = li.QuadPart;
    return true;
}

bool INT_FilePosition(HANDLE file, int64_t& position) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) {
        return false;
    }
    position = now.QuadPart;
    return true;
}

bool INT_WriteAll(HANDLE file, const std::string& data) {
    DWORD written = 0;
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
}

// Steps 5-9 of the download: the chunk loop, the local checks, the remote close and re-STAT, and the replace.
// `handle` is emptied once the remote handle is closed; `temp` is closed and set to INVALID_HANDLE_VALUE once done.
int32_t INT_DownloadBody(uint32_t ssh,
                         const std::string& remotePath,
                         const std::string& localPath,
                         int64_t size,
                         std::string& handle,
                         HANDLE& temp,
                         const std::string& tempPath) {
    int64_t offset = 0;
    while (offset < size) {
        const int64_t want = size - offset < kSftpChunkBytes ? size - offset : kSftpChunkBytes;
        const std::string data = SFTP_FxpRead(ssh, handle, offset, static_cast<int32_t>(want));
        if (!SFTP_IsValidReadChunk(size, offset, static_cast<int64_t>(data.size()))) {
            return kSftpReqFailed;
        }
        if (!INT_WriteAll(temp, data)) {
            return kSftpReqPermission;
        }
        offset += static_cast<int64_t>(data.size());
    }
    int64_t localSize = -1;
    if (!FlushFileBuffers(temp) || !INT_FileSize(temp, localSize) || localSize != size) {
        return kSftpReqPermission;
    }
    CloseHandle(temp);
    temp = INVALID_HANDLE_VALUE;
    const int32_t closed = SFTP_FxpClose(ssh, handle);
    handle.clear();
    if (closed != kSftpReqOk) {
        return closed;
    }
    SftpAttrs after;
    const int32_t stat = SFTP_FxpStat(ssh, remotePath, after);
    if (stat != kSftpReqOk) {
        return stat;
    }
    if ((after.flags & kSftpAttrSize) == 0 || after.size != size) {
        return kSftpReqFailed;  // the remote file changed while it was read
    }
    return SFTP_ReplaceLocalFile(tempPath, localPath) ? kSftpReqOk : kSftpReqPermission;
}

// Upload chunk loop (step 4): 0 when every byte was written, else the failing result.
int32_t INT_UploadBody(uint32_t ssh, HANDLE local, int64_t size, const std::string& handle) {
    std::string buffer;
    int64_t done = 0;
    while (done < size) {
        const int64_t n = size - done < kSftpChunkBytes ? size - done : kSftpChunkBytes;
        int64_t now = -1;
        int64_t before = -1;
        if (!INT_FileSize(local, now) || now != size || !INT_FilePosition(local, before)) {
            return kSftpReqFailed;
        }
        buffer.assign(static_cast<size_t>(n), '\0');
        DWORD got = 0;
        int64_t after = -1;
        if (!ReadFile(local, &buffer[0], static_cast<DWORD>(n), &got, nullptr) || got != n ||
            !INT_FilePosition(local, after) || after - before != n) {
            return kSftpReqFailed;
        }
        if (!INT_FileSize(local, now) || now != size) {
            return kSftpReqFailed;
        }
        const int32_t wrote = SFTP_FxpWrite(ssh, handle, done, buffer);
        if (wrote != kSftpReqOk) {
            return wrote;
        }
        done += n;
    }
    return kSftpReqOk;
}

// SETSTAT of an open remote file, by path when the server does not support it on the handle.
int32_t INT_SetAttrs(uint32_t ssh, const std::string& handle, const std::string& path, const SftpAttrs& attrs) {
    const int32_t result = SFTP_FxpFSetStat(ssh, handle, attrs);
    if (result != kSftpReqOk && SSH_GetSftpStatusCode(static_cast<int32_t>(ssh)) == kFxOpUnsupported) {
        return SFTP_FxpSetStat(ssh, path, attrs);
    }
    return result;
}

// "<folder of the target>/.sftp-<kind>-<32 hex digits>": beside the target, so that the final rename stays in one
// folder of one file system, and hidden from ordinary listings. Empty when no random name could be made.
std::string INT_RemoteSibling(const std::string& remotePath, const char* kind) {
    const std::string token = SFTP_RandomHexToken();
    if (token.empty()) {
        return std::string();
    }
    const size_t slash = remotePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : remotePath.substr(0, slash + 1);
    return folder + ".sftp-" + kind + "-" + token;
}

// The permission bits of an existing target, so that the file that replaces it keeps them; 0 when there is no
// target or the server does not report them.
uint32_t INT_TargetPermissions(uint32_t ssh, const std::string& remotePath) {
    SftpAttrs attrs;
    if (SFTP_FxpStat(ssh, remotePath, attrs) != kSftpReqOk || (attrs.flags & kSftpAttrPermissions) == 0) {
        return 0;
    }
    return attrs.permissions & kPermissionBits;
}

void INT_RemoveRemoteKeepError(uint32_t ssh, const std::string& path) {
    const SavedError saved = INT_SaveError(ssh);
    SFTP_FxpRemove(ssh, path);
    INT_RestoreError(ssh, saved);
}

// Moves the finished temporary file over the target. A server without posix-rename gets plain RENAME; where that
// refuses an existing target, the target is first moved aside and put back when the second rename fails, so the
// old file is never lost.
int32_t INT_ReplaceRemote(uint32_t ssh, const std::string& temp, const std::string& target) {
    int32_t result = SFTP_FxpPosixRename(ssh, temp, target);
    if (result == kSftpReqOk || SSH_GetSftpStatusCode(static_cast<int32_t>(ssh)) != kFxOpUnsupported) {
        return result;
    }
    result = SFTP_FxpRename(ssh, temp, target);
    SftpAttrs existing;
    if (result == kSftpReqOk || SFTP_FxpLStat(ssh, target, existing) != kSftpReqOk) {
        return result;
    }
    const std::string backup = INT_RemoteSibling(target, "old");
    if (backup.empty() || SFTP_FxpRename(ssh, target, backup) != kSftpReqOk) {
        return result;
    }
    result = SFTP_FxpRename(ssh, temp, target);
    if (result != kSftpReqOk) {
        SFTP_FxpRename(ssh, backup, target);
        return result;
    }
    SFTP_FxpRemove(ssh, backup);
    return kSftpReqOk;
}

}  // namespace

std::string SFTP_RandomHexToken() {
    const std::string bytes = SFTP_RandomBytes(16);
    if (bytes.size() != 16) {
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

// A new hidden temporary file beside `localPath`, opened without sharing; INVALID_HANDLE_VALUE and an empty
// `tempPath` when no name could be created. The caller closes the handle and deletes the file.
HANDLE SFTP_CreateTempFile(const std::string& localPath, std::string& tempPath) {
    tempPath.clear();
    if (localPath.empty() || localPath.size() >= kMaxTempBaseChars) {
        return INVALID_HANDLE_VALUE;
    }
    for (int32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::string token = SFTP_RandomHexToken();
        if (token.size() != 32) {
            return INVALID_HANDLE_VALUE;
        }
        const std::string name = localPath + ".sftp-part-" + token + ".tmp";
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            tempPath = name;
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Moves the finished temporary file onto the target, write-through. An existing target file keeps its
// attributes; a target that is a directory is refused.
bool SFTP_ReplaceLocalFile(const std::string& tempPath, const std::string& targetPath) {
    if (tempPath.empty() || targetPath.empty() || tempPath.size() > kMaxLocalPathChars ||
        targetPath.size() > kMaxLocalPathChars) {
        return false;
    }
    const DWORD attrs = GetFileAttributesA(targetPath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return SetFileAttributesA(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL) &&
               MoveFileExA(tempPath.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        return false;
    }
    return SetFileAttributesA(tempPath.c_str(), attrs) &&
           ReplaceFileA(targetPath.c_str(), tempPath.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr);
}

void SFTP_RemoveTempFile(const std::string& path) {
    if (path.empty() || path.size() > kMaxLocalPathChars) {
        return;
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

bool SFTP_IsValidReadChunk(int64_t size, int64_t offset, int64_t length) {
    return size >= 0 && offset >= 0 && size > offset && length > 0 && length <= size - offset;
}

// 0 when the local file now holds exactly the remote file's bytes (and the remote size did not change while it
// was read); otherwise 1-5 with the first reason recorded on the session, the target untouched and no temporary
// file left behind.
int32_t SFTP_DownloadFile(uint32_t ssh, const std::string& remotePath, const std::string& localPath) {
    SftpAttrs attrs;
    const int32_t stat = SFTP_FxpStat(ssh, remotePath, attrs);
    if (stat != kSftpReqOk) {
        return stat;
    }
    if ((attrs.flags & kSftpAttrSize) == 0 || attrs.size < 0) {
        SFTP_SetProtocolError(ssh, "Remote file size is missing or invalid");
        return kSftpReqFailed;
    }
    std::string handle = SFTP_FxpOpen(ssh, remotePath, kSftpOpenRead);
    if (handle.empty()) {
        return kSftpReqNoSuchFile;
    }
    std::string tempPath;
    HANDLE temp = SFTP_CreateTempFile(localPath, tempPath);
    if (temp == INVALID_HANDLE_VALUE) {
        SFTP_FxpCloseKeepError(ssh, handle);
        return kSftpReqPermission;
    }
    const int32_t result = INT_DownloadBody(ssh, remotePath, localPath, attrs.size, handle, temp, tempPath);
    if (result == kSftpReqOk) {
        return kSftpReqOk;
    }
    const SavedError saved = INT_SaveError(ssh);
    if (temp != INVALID_HANDLE_VALUE) {
        CloseHandle(temp);
    }
    if (!handle.empty()) {
        SFTP_FxpCloseKeepError(ssh, handle);
    }
    SFTP_RemoveTempFile(tempPath);
    INT_RestoreError(ssh, saved);
    return result;
}

// 0 when the target now holds the local file: it is written to a temporary file beside the target, checked for
// its size, given the target's permission bits and only then renamed over the target. A failure at any step
// leaves the target as it was and removes the temporary file (when the server still answers).
int32_t SFTP_UploadFile(uint32_t ssh, const std::string& localPath, const std::string& remotePath) {
    HANDLE local = CreateFileA(localPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (local == INVALID_HANDLE_VALUE) {
        return kSftpReqNoSuchFile;
    }
    int64_t size = 0;
    const std::string temp = INT_RemoteSibling(remotePath, "part");
    if (!INT_FileSize(local, size) || temp.empty()) {
        CloseHandle(local);
        return kSftpReqFailed;
    }
    const uint32_t mode = INT_TargetPermissions(ssh, remotePath);
    const std::string handle = SFTP_FxpOpen(ssh, temp, kSftpOpenWrite | kSftpOpenCreat | kSftpOpenTrunc);
    if (handle.empty()) {
        CloseHandle(local);
        return kSftpReqPermission;
    }
    if (mode != 0) {
        SftpAttrs permissionsOnly;
        permissionsOnly.flags = kSftpAttrPermissions;
        permissionsOnly.permissions = mode;
        INT_SetAttrs(ssh, handle, temp, permissionsOnly);  // best effort: the upload itself does not depend on it
    }
    int32_t result = INT_UploadBody(ssh, local, size, handle);
    if (result == kSftpReqOk) {
        SftpAttrs sizeOnly;
        sizeOnly.flags = kSftpAttrSize;
        sizeOnly.size = size;
        result = INT_SetAttrs(ssh, handle, temp, sizeOnly);
    }
    CloseHandle(local);
    if (result != kSftpReqOk) {
        SFTP_FxpCloseKeepError(ssh, handle);
        INT_RemoveRemoteKeepError(ssh, temp);
        return result;
    }
    result = SFTP_FxpClose(ssh, handle);
    if (result == kSftpReqOk) {
        SftpAttrs after;
        result = SFTP_FxpStat(ssh, temp, after);
        if (result == kSftpReqOk && ((after.flags & kSftpAttrSize) == 0 || after.size != size)) {
            result = kSftpReqFailed;
        }
    }
    if (result == kSftpReqOk) {
        result = INT_ReplaceRemote(ssh, temp, remotePath);
    }
    if (result != kSftpReqOk) {
        INT_RemoveRemoteKeepError(ssh, temp);
    }
    return result;
}
