// One-call public layer over the SFTP client API. Most calls forward unchanged; the password login, the
// directory test, the file test and the size query add a rule of their own. No state, no logging.
#include "tools/sftp/sftp_calls.h"

namespace {

constexpr size_t kPasswordFieldChars = 256;

// File test and size query: the STAT is sent on the session directly so the context's status stays untouched.
// True with the attributes of an entry that is not a directory.
bool INT_StatFile(const SftpClient& client, const std::string& remotePath, SftpAttrs& attrs) {
    if (client.session == 0 || client.connected == 0) {
        return false;
    }
    if (SFTP_FxpStat(client.session, remotePath, attrs) != kSftpReqOk) {
        return false;
    }
    return (attrs.permissions & 0xF000) != 0x4000;
}

}  // namespace

int32_t SFTP_ClientConnect(const std::string& host,
                           int32_t port,
                           const std::string& user,
                           const SftpAuth& auth,
                           SftpClient& client) {
    return SFTP_ConnectDefaultTimeout(host, port, user, auth, client);
}

int32_t SFTP_ClientConnectEx(const std::string& host,
                             int32_t port,
                             const std::string& user,
                             const SftpAuth& auth,
                             int32_t timeoutMs,
                             SftpClient& client) {
    return SFTP_Connect(host, port, user, auth, timeoutMs, client);
}

// Carries no expected host fingerprint, so the connect refuses it before any network traffic (status 1).
int32_t SFTP_ClientConnectPassword(const std::string& host,
                                   int32_t port,
                                   const std::string& user,
                                   const std::string& password,
                                   SftpClient& client) {
    SftpAuth auth;
    auth.mode = 1;
    auth.password = password.substr(0, kPasswordFieldChars);
    return SFTP_ClientConnect(host, port, user, auth, client);
}

int32_t SFTP_ClientDisconnect(SftpClient& client) {
    return SFTP_Disconnect(client);
}

int32_t SFTP_ClientListDirectory(SftpClient& client,
                                 const std::string& remotePath,
                                 std::vector<SftpDirEntry>& entries) {
    return SFTP_ListDirectory(client, remotePath, entries);
}

int32_t SFTP_ClientDirectoryExists(SftpClient& client, const std::string& remotePath) {
    std::vector<SftpDirEntry> entries;
    return SFTP_ListDirectory(client, remotePath, entries) >= 0 ? 1 : 0;
}

int32_t SFTP_ClientFileExists(SftpClient& client, const std::string& remotePath) {
    SftpAttrs attrs;
    return INT_StatFile(client, remotePath, attrs) ? 1 : 0;
}

int64_t SFTP_ClientGetFileSize(SftpClient& client, const std::string& remotePath) {
    SftpAttrs attrs;
    return INT_StatFile(client, remotePath, attrs) ? attrs.size : -1;
}

int32_t SFTP_ClientDownload(SftpClient& client, const std::string& remotePath, const std::string& localPath) {
    return SFTP_Download(client, remotePath, localPath);
}

int32_t SFTP_ClientUpload(SftpClient& client, const std::string& localPath, const std::string& remotePath) {
    return SFTP_Upload(client, localPath, remotePath);
}

int32_t SFTP_ClientDeleteFile(SftpClient& client, const std::string& remotePath) {
    return SFTP_Delete(client, remotePath);
}

int32_t SFTP_ClientRemoveDirectory(SftpClient& client, const std::string& remotePath) {
    return SFTP_RemoveDirectory(client, remotePath);
}

int32_t SFTP_ClientRename(SftpClient& client, const std::string& oldPath, const std::string& newPath) {
    return SFTP_Rename(client, oldPath, newPath);
}

int32_t SFTP_ClientMove(SftpClient& client, const std::string& oldPath, const std::string& newPath) {
    return SFTP_ClientRename(client, oldPath, newPath);
}

int32_t SFTP_ClientRenameRemote(SftpClient& client, const std::string& oldPath, const std::string& newPath) {
    return SFTP_ClientRename(client, oldPath, newPath);
}

int32_t SFTP_ClientMoveRemote(SftpClient& client, const std::string& oldPath, const std::string& newPath) {
    return SFTP_ClientMove(client, oldPath, newPath);
}

int32_t SFTP_ClientStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs) {
    return SFTP_Stat(client, remotePath, attrs);
}

int32_t SFTP_ClientLStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs) {
    return SFTP_LStat(client, remotePath, attrs);
}

int32_t SFTP_ClientFStat(SftpClient& client, const std::string& handle, SftpAttrs& attrs) {
    return SFTP_FStat(client, handle, attrs);
}

int32_t SFTP_ClientSetStat(SftpClient& client, const std::string& remotePath, const SftpAttrs& attrs) {
    return SFTP_SetStat(client, remotePath, attrs);
}

int32_t SFTP_ClientFSetStat(SftpClient& client, const std::string& handle, const SftpAttrs& attrs) {
    return SFTP_FSetStat(client, handle, attrs);
}

std::string SFTP_ClientReadLink(SftpClient& client, const std::string& remotePath) {
    return SFTP_ReadLink(client, remotePath);
}

int32_t SFTP_ClientSymLink(SftpClient& client, const std::string& firstPath, const std::string& secondPath) {
    return SFTP_SymLink(client, firstPath, secondPath);
}
