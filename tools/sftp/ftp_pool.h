// The FTPTools connection pool and connection parameters (folder-internal).
//
// INT_FTP_ResolveConnection turns a request into a connected SftpClient: profile resolution, settings merged from
// the request and the profile, credential lookup, fixed refusals, then an idle pooled connection of the same MCP
// session and identical settings, or a new connection. INT_FTP_ReleaseConnection gives it back: a healthy
// pooled connection stays open for the next call of that session; everything else is disconnected.
//
// The pool has 32 entries and one lock; the lock is never held during network work nor together with the
// server's session-table lock. A pooled connection is handed to one caller at a time.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_transport.h"

struct SftpClient;

constexpr int32_t kFtpPoolEntries = 32;
// SSH connections that can be open at once: one SSH session slot and two cipher states (one per direction) each.
constexpr int32_t kFtpMaxLiveConnections =
    kSshMaxSessions < kSftpCryptoSlots / 2 ? kSshMaxSessions : kSftpCryptoSlots / 2;

// 0 when `client` is connected and handed out (slotName set); otherwise a FAILED response document that the
// handler returns unchanged (and must not release).
int32_t INT_FTP_ResolveConnection(int32_t doc,
                                  const std::string& fullToolName,
                                  SftpClient& client,
                                  std::string& slotName);
// Pools the client again or disconnects it; its status, message and SFTP status stay readable afterwards.
void INT_FTP_ReleaseConnection(SftpClient& client);
// The client's message, else its SFTP status message, else the status text of a failure, else the fallback.
std::string INT_FTP_ClientErrorText(const SftpClient& client, const std::string& fallback);
bool INT_FTP_HasInlineConnectionArgs(int32_t doc);

void INT_FTP_PoolInit();
int32_t INT_FTP_PoolAcquire(const std::string& sessionId,
                            const std::string& profile,
                            const std::string& host,
                            int32_t port,
                            const std::string& user,
                            int32_t method,
                            const std::string& fingerprint,
                            const std::string& remoteRoot,
                            const std::string& digest,
                            SftpClient& client);
void INT_FTP_PoolStore(const std::string& sessionId,
                       const std::string& profile,
                       const std::string& host,
                       int32_t port,
                       const std::string& user,
                       int32_t method,
                       const std::string& fingerprint,
                       const std::string& remoteRoot,
                       const std::string& digest,
                       const SftpClient& client);
void INT_FTP_PoolCloseSession(const std::string& sessionId);
// Closes the least recently used idle connection when the SSH layer has no free session slot left.
void INT_FTP_PoolMakeRoom();

// Digests: lower-case hex; the SHA-256 forms are 64 digits, or empty when hashing failed.
std::string INT_FTP_HexLower(const std::string& bytes);
std::string INT_FTP_Sha256HexOfText(const std::string& bytes);
std::string INT_FTP_Sha256HexOfFile(const std::string& localPath);

// Observation of the pool for diagnostics and tests: entries holding a connection, and those of them in use.
int32_t INT_FTP_PoolValidCount();
int32_t INT_FTP_PoolInUseCount();
