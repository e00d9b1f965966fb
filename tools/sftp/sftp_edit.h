// Remote text edit with a known end state: fetch into a private local backup, decode, edit, re-encode in the
// file's own encoding, BOM and line-break style, check the server once more, upload, and read back. Every way out
// is named by an outcome code. Texts handed in are UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sftp/sftp_client.h"

// Largest remote file, downloaded file and edited result an edit handles (inclusive).
constexpr int64_t kSftpEditMaxBytes = 16777216;

// Outputs of one edit; start values as below.
struct SftpEditResult {
    int32_t changed = 0;
    int32_t replacements = 0;
    std::string encoding;             // "utf8", "ansi", "utf16le", "utf16be"
    std::string lineEnding = "NONE";  // "NONE", "MIXED", "CRLF", "LF", "CR"
    std::string outcome;
    std::string cleanupWarning;
    std::string retainedBackup;
};

int32_t SFTP_EditRemoteText(SftpClient& client,
                            const std::string& remotePath,
                            int32_t mode,
                            const std::string& firstText,
                            const std::string& secondText,
                            int32_t replaceAll,
                            const std::string& requestedEncoding,
                            SftpEditResult& result);
int32_t SFTP_ClientReplaceFileText(SftpClient& client, const std::string& remotePath, const std::string& newText);
int32_t SFTP_ClientFindReplaceText(SftpClient& client,
                                   const std::string& remotePath,
                                   const std::string& findText,
                                   const std::string& replaceText,
                                   int32_t replaceAll);

// --- building blocks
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
                           std::string& errorMessage);
std::string SFTP_NewLocalTempPath(const std::string& phase);
int32_t SFTP_IsSupportedEncoding(const std::string& encoding);
std::wstring SFTP_ConvertLineEndings(const std::wstring& text, const std::string& mode);
std::wstring SFTP_ReplaceText(const std::wstring& text,
                              const std::wstring& find,
                              const std::wstring& replace,
                              int32_t replaceAll,
                              int32_t& count);
int32_t SFTP_DownloadAndCompare(SftpClient& client,
                                const std::string& remotePath,
                                const std::string& expected,
                                const std::string& localPath,
                                std::string& readBytes,
                                int32_t& readOk);
int32_t SFTP_SameContent(int32_t readOk, const std::string& a, const std::string& b);
std::string SFTP_AppendRetainedNote(const std::string& warning, const std::string& localPath);
