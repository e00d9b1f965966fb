// Whole-file download and upload over a ready SFTP session, in 32768-byte chunks with one request outstanding.
// A download writes into a hidden temporary file beside the target and replaces the target only after every
// size check; a failed download leaves the target untouched and deletes its temporary file.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

constexpr int32_t kSftpChunkBytes = 32768;

int32_t SFTP_DownloadFile(uint32_t ssh, const std::string& remotePath, const std::string& localPath);
int32_t SFTP_UploadFile(uint32_t ssh, const std::string& localPath, const std::string& remotePath);

// --- local helpers of the download
std::string SFTP_RandomHexToken();
HANDLE SFTP_CreateTempFile(const std::string& localPath, std::string& tempPath);
bool SFTP_ReplaceLocalFile(const std::string& tempPath, const std::string& targetPath);
void SFTP_RemoveTempFile(const std::string& path);
bool SFTP_IsValidReadChunk(int64_t size, int64_t offset, int64_t length);
