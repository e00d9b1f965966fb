// Recursive remote work over the one-call layer: a directory with its parents, deleting a remote tree, and
// whole-tree download and upload with one module-level progress record, a cancel flag and a notification point.
// One tree transfer runs at a time; the progress record and cancel flag are read and written without a lock.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sftp/sftp_client.h"

// Result of a tree transfer that noticed the cancel flag.
constexpr int32_t kSftpTreeCancelled = 99;
// Rounds of list-delete-rmdir a tree delete makes before giving up.
constexpr int32_t kSftpDeleteTreeRounds = 8;
// Nesting depth beyond which a tree walk does not descend.
constexpr int32_t kSftpMaxTreeDepth = 64;

constexpr int32_t kSftpProgressRunning = 0;
constexpr int32_t kSftpProgressFinished = 1;
constexpr int32_t kSftpProgressCancelled = 3;

struct SftpTransferProgress {
    int32_t totalFiles = 0;
    int32_t filesDone = 0;
    int32_t filesFailed = 0;
    int32_t foldersFailed = 0;  // remote sub-folders of a download that could not be listed
    int64_t totalBytes = 0;
    int64_t bytesDone = 0;
    std::string currentFile;  // at most 256 characters
    int32_t state = 0;
};

int32_t SFTP_ClientMakeDirectoryPath(SftpClient& client, const std::string& remotePath, int32_t withParents);
int32_t SFTP_ClientDeleteTree(SftpClient& client, const std::string& remoteDir);
int32_t SFTP_ClientDownloadTree(SftpClient& client, const std::string& remoteDir, const std::string& localDir);
int32_t SFTP_ClientUploadTree(SftpClient& client, const std::string& localDir, const std::string& remoteDir);
int32_t SFTP_ClientSyncTree(SftpClient& client,
                            const std::string& localDir,
                            const std::string& remoteDir,
                            int32_t download);
int32_t SFTP_ClientGetProgress(SftpTransferProgress& progress);
void SFTP_ClientCancelTransfer();
void SFTP_ClientResetCancel();
void SFTP_ClientSetProgressNotify(int32_t value);
