// SFTP client API: one call opens a verified, authenticated SFTP connection into a client context (SftpClient),
// further calls list, transfer and change remote files through it, one call closes it. Every operation returns an
// SftpStatus and leaves status, message and connection details in the context. Also the small local-file helpers
// of the remote edit and tree operations. Local paths are ANSI byte strings; remote paths are server bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sftp/sftp_protocol.h"

// SftpStatus values.
constexpr int32_t kSftpOk = 0;
constexpr int32_t kSftpConnectionFailed = 1;
constexpr int32_t kSftpAuthFailed = 2;
constexpr int32_t kSftpFileNotFound = 3;
constexpr int32_t kSftpPermissionDenied = 4;
constexpr int32_t kSftpTimedOut = 5;
constexpr int32_t kSftpNotConnected = 6;
constexpr int32_t kSftpInvalidHandle = 7;
constexpr int32_t kSftpTransferFailed = 8;
constexpr int32_t kSftpUnknownError = 99;

// Longest text kept in a context's message fields.
constexpr size_t kSftpMaxMessageChars = 255;
// Largest local file the whole-file helpers read.
constexpr int64_t kSftpMaxLocalFileBytes = 16777216;
// Connect time-out used by SFTP_ConnectDefaultTimeout.
constexpr int32_t kSftpDefaultConnectTimeoutMs = 10000;

struct SftpAuth {
    int32_t mode = 1;  // 1 password, 2 public key; 0 counts as 1
    std::string password;
    std::string privateKeyPath;
    std::string passphrase;
    std::string expectedHostFingerprint;  // "SHA256:" + 43 unpadded Base64 characters; required
    std::string initialRemoteDirectory;
};

// Client context: numbers and texts only, so callers copy it by value.
struct SftpClient {
    uint32_t session = 0;
    int32_t connected = 0;
    int32_t status = 0;
    std::string message;
    uint32_t sftpStatusCode = 0;
    std::string sftpStatusMessage;
    std::string kexAlgorithm;
    std::string hostKeyAlgorithm;
    std::string cipherClientToServer;
    std::string cipherServerToClient;
    std::string macClientToServer;
    std::string macServerToClient;
    std::string serverHostFingerprint;
    std::string expectedHostFingerprint;
    int32_t authMode = 0;
    std::string remoteDirectory;
    uint32_t localChannelId = 0;
    uint32_t remoteChannelId = 0;
    uint32_t localWindow = 0;
    uint32_t remoteWindow = 0;
};

struct SftpDirEntry {
    std::string name;
    int32_t isDirectory = 0;
    int64_t size = 0;
    uint32_t permissions = 0;
    uint32_t mtime = 0;
};

// --- connection
int32_t SFTP_Connect(const std::string& host,
                     int32_t port,
                     const std::string& user,
                     const SftpAuth& auth,
                     int32_t timeoutMs,
                     SftpClient& client);
int32_t SFTP_ConnectDefaultTimeout(const std::string& host,
                                   int32_t port,
                                   const std::string& user,
                                   const SftpAuth& auth,
                                   SftpClient& client);
int32_t SFTP_Disconnect(SftpClient& client);

// --- listing and operations
int32_t SFTP_ListDirectory(SftpClient& client, const std::string& path, std::vector<SftpDirEntry>& entries);
int32_t SFTP_Download(SftpClient& client, const std::string& remotePath, const std::string& localPath);
int32_t SFTP_Upload(SftpClient& client, const std::string& localPath, const std::string& remotePath);
int32_t SFTP_Delete(SftpClient& client, const std::string& remotePath);
int32_t SFTP_Rename(SftpClient& client, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_CreateDirectory(SftpClient& client, const std::string& remotePath);
int32_t SFTP_RemoveDirectory(SftpClient& client, const std::string& remotePath);
int32_t SFTP_Stat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs);
int32_t SFTP_LStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs);
int32_t SFTP_FStat(SftpClient& client, const std::string& handle, SftpAttrs& attrs);
int32_t SFTP_SetStat(SftpClient& client, const std::string& remotePath, const SftpAttrs& attrs);
int32_t SFTP_FSetStat(SftpClient& client, const std::string& handle, const SftpAttrs& attrs);
int32_t SFTP_SymLink(SftpClient& client, const std::string& firstPath, const std::string& secondPath);
std::string SFTP_ReadLink(SftpClient& client, const std::string& remotePath);

// --- status and text
std::string SFTP_StatusText(int32_t code);
int32_t SFTP_MapFxStatus(uint32_t fxCode);
int32_t SFTP_ResultToStatus(uint32_t session, int32_t result, const std::string& defaultMessage, std::string& message);
void SFTP_ClientSetResult(SftpClient& client, int32_t result, const std::string& defaultMessage);
void SFTP_ClientClearStatus(SftpClient& client);
void SFTP_ClientCopyDiagnostics(SftpClient& client);
bool SFTP_ParseDirEntry(const std::string& record, SftpDirEntry& entry);

// --- local files (ANSI paths)
bool SFTP_LocalIsDirectory(const std::string& path);
bool SFTP_ReadLocalFile(const std::string& path, std::string& bytes);
std::string SFTP_ReadLocalFileText(const std::string& path);
bool SFTP_WriteLocalFile(const std::string& path, const std::string& bytes);
bool SFTP_DeleteLocalFile(const std::string& path);
std::string SFTP_BytesToHex(const std::string& bytes);
