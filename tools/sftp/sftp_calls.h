// One-call public layer over the SFTP client: what the tool handlers, the connection pool, the tree walks and the
// remote edit call. Every call returns the SftpStatus of the operation it forwards to unless noted; the context
// keeps that operation's status and message. The tree, progress and edit calls are declared in sftp_tree.h and
// sftp_edit.h, included here so that callers need this header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sftp/sftp_client.h"
#include "tools/sftp/sftp_edit.h"
#include "tools/sftp/sftp_tree.h"

// --- connection
int32_t SFTP_ClientConnect(const std::string& host,
                           int32_t port,
                           const std::string& user,
                           const SftpAuth& auth,
                           SftpClient& client);
int32_t SFTP_ClientConnectEx(const std::string& host,
                             int32_t port,
                             const std::string& user,
                             const SftpAuth& auth,
                             int32_t timeoutMs,
                             SftpClient& client);
int32_t SFTP_ClientConnectPassword(const std::string& host,
                                   int32_t port,
                                   const std::string& user,
                                   const std::string& password,
                                   SftpClient& client);
int32_t SFTP_ClientDisconnect(SftpClient& client);

// --- queries (FileExists and GetFileSize never touch the context's status)
int32_t SFTP_ClientListDirectory(SftpClient& client, const std::string& remotePath, std::vector<SftpDirEntry>& entries);
int32_t SFTP_ClientDirectoryExists(SftpClient& client, const std::string& remotePath);
int32_t SFTP_ClientFileExists(SftpClient& client, const std::string& remotePath);
int64_t SFTP_ClientGetFileSize(SftpClient& client, const std::string& remotePath);

// --- files and directories
int32_t SFTP_ClientDownload(SftpClient& client, const std::string& remotePath, const std::string& localPath);
int32_t SFTP_ClientUpload(SftpClient& client, const std::string& localPath, const std::string& remotePath);
int32_t SFTP_ClientDeleteFile(SftpClient& client, const std::string& remotePath);
int32_t SFTP_ClientRemoveDirectory(SftpClient& client, const std::string& remotePath);
int32_t SFTP_ClientRename(SftpClient& client, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_ClientMove(SftpClient& client, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_ClientRenameRemote(SftpClient& client, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_ClientMoveRemote(SftpClient& client, const std::string& oldPath, const std::string& newPath);

// --- attributes and links
int32_t SFTP_ClientStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs);
int32_t SFTP_ClientLStat(SftpClient& client, const std::string& remotePath, SftpAttrs& attrs);
int32_t SFTP_ClientFStat(SftpClient& client, const std::string& handle, SftpAttrs& attrs);
int32_t SFTP_ClientSetStat(SftpClient& client, const std::string& remotePath, const SftpAttrs& attrs);
int32_t SFTP_ClientFSetStat(SftpClient& client, const std::string& handle, const SftpAttrs& attrs);
std::string SFTP_ClientReadLink(SftpClient& client, const std::string& remotePath);
int32_t SFTP_ClientSymLink(SftpClient& client, const std::string& firstPath, const std::string& secondPath);
