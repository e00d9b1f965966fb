// SFTP version 3 over the "sftp" subsystem of an SSH session channel: the SFTP session table (32 slots, keyed by
// the SSH session id), packet framing and assembly, the INIT/VERSION handshake and one function per request type.
// Every request sends one packet and waits for its one reply; errors are recorded on the SSH session record.
#pragma once

#include <cstdint>
#include <string>

// Attribute record of STAT/LSTAT/FSTAT replies and SETSTAT/FSETSTAT requests; absent fields are 0.
struct SftpAttrs {
    uint32_t flags = 0;
    int64_t size = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t permissions = 0;
    uint32_t atime = 0;
    uint32_t mtime = 0;
};

// SftpRequestResult values.
constexpr int32_t kSftpReqOk = 0;
constexpr int32_t kSftpReqNoSession = 1;  // no ready session, empty handle, or INVALID_HANDLE on FSTAT/FSETSTAT
constexpr int32_t kSftpReqNoSuchFile = 2;
constexpr int32_t kSftpReqPermission = 3;
constexpr int32_t kSftpReqNotSent = 4;  // also: nothing at all came back to a WRITE
constexpr int32_t kSftpReqFailed = 5;

// Attribute flag bits.
constexpr uint32_t kSftpAttrSize = 0x1;
constexpr uint32_t kSftpAttrUidGid = 0x2;
constexpr uint32_t kSftpAttrPermissions = 0x4;
constexpr uint32_t kSftpAttrAcModTime = 0x8;
constexpr uint32_t kSftpAttrExtended = 0x80000000u;

// Open flags (pflags); only the low five bits are ever sent.
constexpr uint32_t kSftpOpenRead = 1;
constexpr uint32_t kSftpOpenWrite = 2;
constexpr uint32_t kSftpOpenAppend = 4;
constexpr uint32_t kSftpOpenCreat = 8;
constexpr uint32_t kSftpOpenTrunc = 16;

// Largest SFTP packet (length field) accepted from the server.
constexpr uint32_t kSftpMaxPacketBytes = 262144;
// Longest wait for one complete reply packet.
constexpr uint32_t kSftpReceiveTimeoutMs = 30000;

// --- session table
int32_t SFTP_NewSession();
bool SFTP_FreeSession(int32_t slot);
int32_t SFTP_FindReadySession(uint32_t ssh);
int32_t SFTP_FindSession(uint32_t ssh);
int32_t SFTP_NextRequestId(uint32_t ssh);

// --- recorded error state (on the SSH session record)
void SFTP_RecordStatus(uint32_t ssh, uint32_t code, const std::string& message);
void SFTP_ClearStatus(uint32_t ssh);
void SFTP_SetProtocolError(uint32_t ssh, const std::string& text);

// --- packets
std::string SFTP_BuildPacket(int32_t type, const std::string& payload);
int32_t SFTP_SendPacket(uint32_t ssh, const std::string& packet);
std::string SFTP_ReceivePacket(uint32_t ssh, int32_t& type);

// --- handshake and shutdown
int32_t SFTP_Init(uint32_t ssh);
int32_t SFTP_Shutdown(uint32_t ssh);

// --- requests
std::string SFTP_FxpOpen(uint32_t ssh, const std::string& path, uint32_t pflags);
int32_t SFTP_FxpClose(uint32_t ssh, const std::string& handle);
int32_t SFTP_FxpCloseKeepError(uint32_t ssh, const std::string& handle);
std::string SFTP_FxpRead(uint32_t ssh, const std::string& handle, int64_t offset, int32_t length);
int32_t SFTP_FxpWrite(uint32_t ssh, const std::string& handle, int64_t offset, const std::string& data);
std::string SFTP_FxpOpenDir(uint32_t ssh, const std::string& path);
int32_t SFTP_FxpReadDir(uint32_t ssh, const std::string& handle, std::string& batch);
int32_t SFTP_FxpRemove(uint32_t ssh, const std::string& path);
int32_t SFTP_FxpRename(uint32_t ssh, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_FxpPosixRename(uint32_t ssh, const std::string& oldPath, const std::string& newPath);
int32_t SFTP_FxpMkDir(uint32_t ssh, const std::string& path);
int32_t SFTP_FxpRmDir(uint32_t ssh, const std::string& path);
int32_t SFTP_FxpStat(uint32_t ssh, const std::string& path, SftpAttrs& attrs);
int32_t SFTP_FxpLStat(uint32_t ssh, const std::string& path, SftpAttrs& attrs);
int32_t SFTP_FxpFStat(uint32_t ssh, const std::string& handle, SftpAttrs& attrs);
int32_t SFTP_FxpSetStat(uint32_t ssh, const std::string& path, const SftpAttrs& attrs);
int32_t SFTP_FxpFSetStat(uint32_t ssh, const std::string& handle, const SftpAttrs& attrs);
std::string SFTP_FxpRealPath(uint32_t ssh, const std::string& path);
std::string SFTP_FxpReadLink(uint32_t ssh, const std::string& path);
int32_t SFTP_FxpSymLink(uint32_t ssh, const std::string& firstPath, const std::string& secondPath);

// --- helpers
uint32_t SFTP_ParseStatus(const std::string& payload, uint32_t expectedId, std::string& message);
std::string SFTP_EncodeAttrs(const SftpAttrs& attrs);
int32_t SFTP_DecodeAttrs(const std::string& payload, int32_t& pos, SftpAttrs& attrs);

// --- seams: the channel the packets travel on, and the millisecond clock (defaults: the SSH session channel
// and GetTickCount). Passing nullptr restores the default.
using SftpChannelSendFn = int32_t (*)(uint32_t ssh, const std::string& bytes);
using SftpChannelReceiveFn = int32_t (*)(uint32_t ssh, std::string& data, uint32_t startTick, uint32_t timeoutMs);
using SftpSubsystemFn = int32_t (*)(uint32_t ssh, const std::string& name);
using SftpChannelCloseFn = int32_t (*)(uint32_t ssh);
using SftpTickFn = uint32_t (*)();
void SFTP_SetChannelSeam(SftpChannelSendFn send,
                         SftpChannelReceiveFn receive,
                         SftpSubsystemFn subsystem,
                         SftpChannelCloseFn close);
void SFTP_SetTickSeam(SftpTickFn tick);
