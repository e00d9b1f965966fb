// SFTP version 3 protocol layer: the SFTP session table, packet framing, reply assembly from channel data, the
// INIT/VERSION handshake and one function per request type.
//
// State: g_Sessions (32 slots keyed by the SSH session id) and one receive buffer per slot. g_TableLock guards
// claiming, freeing and looking up slots (a lookup scans slots that other threads may be claiming); request ids,
// receive buffers and the recorded status are used by the one thread that holds the SSH session at a time (the
// connection pool hands a session to one caller).
// The recorded error state lives on the SSH session record (ssh_transport.h); this layer writes it through
// SFTP_RecordStatus, SFTP_ClearStatus, SFTP_SetProtocolError and the packet receiver.
#include "tools/sftp/sftp_protocol.h"

#include <windows.h>

#include <mutex>

#include "tools/sftp/ssh_auth.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

constexpr int32_t kSftpSlots = 32;
constexpr size_t kMaxRecordedText = 255;

// Packet types.
constexpr int32_t kFxpInit = 1;
constexpr int32_t kFxpVersion = 2;
constexpr int32_t kFxpOpen = 3;
constexpr int32_t kFxpClose = 4;
constexpr int32_t kFxpRead = 5;
constexpr int32_t kFxpWrite = 6;
constexpr int32_t kFxpLStat = 7;
constexpr int32_t kFxpFStat = 8;
constexpr int32_t kFxpSetStat = 9;
constexpr int32_t kFxpFSetStat = 10;
constexpr int32_t kFxpOpenDir = 11;
constexpr int32_t kFxpReadDir = 12;
constexpr int32_t kFxpRemove = 13;
constexpr int32_t kFxpMkDir = 14;
constexpr int32_t kFxpRmDir = 15;
constexpr int32_t kFxpRealPath = 16;
constexpr int32_t kFxpStat = 17;
constexpr int32_t kFxpRename = 18;
constexpr int32_t kFxpReadLink = 19;
constexpr int32_t kFxpSymLink = 20;
constexpr int32_t kFxpExtended = 200;
constexpr int32_t kFxpStatus = 101;
constexpr int32_t kFxpHandle = 102;
constexpr int32_t kFxpData = 103;
constexpr int32_t kFxpName = 104;
constexpr int32_t kFxpAttrs = 105;

// Status codes consulted.
constexpr uint32_t kFxOk = 0;
constexpr uint32_t kFxEof = 1;
constexpr uint32_t kFxNoSuchFile = 2;
constexpr uint32_t kFxPermissionDenied = 3;
constexpr uint32_t kFxBadMessage = 5;
constexpr uint32_t kFxInvalidHandle = 9;
constexpr uint32_t kFxNoSuchPath = 10;

struct SftpSession {
    uint32_t sshId = 0;
    uint32_t trafficId = 0;
    uint32_t version = 0;
    int32_t requestCounter = 0;
    int32_t state = 0;  // 0 free, -1 starting, 1 ready
    std::string path;
};

SftpSession g_Sessions[kSftpSlots + 1];  // index 0 unused
std::string g_ReceiveBuffers[kSftpSlots + 1];
std::mutex g_TableLock;  // guards the key and state of every slot

int32_t INT_DefaultSend(uint32_t ssh, const std::string& bytes) {
    return SSH_ChannelSend(static_cast<int32_t>(ssh), bytes);
}
int32_t INT_DefaultReceive(uint32_t ssh, std::string& data, uint32_t startTick, uint32_t timeoutMs) {
    return SSH_ChannelReceive(static_cast<int32_t>(ssh), data, startTick, timeoutMs);
}
int32_t INT_DefaultSubsystem(uint32_t ssh, const std::string& name) {
    return SSH_RequestSubsystem(static_cast<int32_t>(ssh), name);
}
int32_t INT_DefaultClose(uint32_t ssh) {
    return SSH_ChannelClose(static_cast<int32_t>(ssh));
}
uint32_t INT_DefaultTick() {
    return GetTickCount();
}

SftpChannelSendFn g_Send = INT_DefaultSend;
SftpChannelReceiveFn g_Receive = INT_DefaultReceive;
SftpSubsystemFn g_Subsystem = INT_DefaultSubsystem;
SftpChannelCloseFn g_Close = INT_DefaultClose;
SftpTickFn g_Tick = INT_DefaultTick;

bool INT_ValidSsh(uint32_t ssh) {
    return ssh >= 1 && ssh <= static_cast<uint32_t>(kSshMaxSessions);
}

std::string INT_Cut(const std::string& text) {
    return text.size() > kMaxRecordedText ? text.substr(0, kMaxRecordedText) : text;
}

bool INT_IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void INT_SetSshError(uint32_t ssh, int32_t code, const std::string& text) {
    if (INT_ValidSsh(ssh)) {
        SSH_SetLastError(static_cast<int32_t>(ssh), code, INT_Cut(text));
    }
}

std::string INT_SshErrorText(uint32_t ssh) {
    return INT_ValidSsh(ssh) ? SSH_GetLastErrorText(static_cast<int32_t>(ssh)) : std::string();
}

// One reply as the request functions see it.
struct Reply {
    int32_t type = 0;
    std::string payload;
    uint32_t expectedId = 0;
};

// Common request steps: finds the ready session, clears when asked, frames and sends the request with the next
// request id, and receives one packet. Returns 0 when a packet exchange happened (the reply may be empty),
// kSftpReqNoSession or kSftpReqNotSent otherwise.
int32_t INT_Exchange(uint32_t ssh, int32_t type, const std::string& fields, bool clears, Reply& reply) {
    if (SFTP_FindReadySession(ssh) == 0) {
        return kSftpReqNoSession;
    }
    if (clears) {
        SFTP_ClearStatus(ssh);
    }
    const int32_t id = SFTP_NextRequestId(ssh);
    reply.expectedId = static_cast<uint32_t>(id);
    const std::string payload = SSH_EncodeUInt32(static_cast<uint32_t>(id)) + fields;
    if (SFTP_SendPacket(ssh, SFTP_BuildPacket(type, payload)) != kSftpReqOk) {
        return kSftpReqNotSent;
    }
    reply.payload = SFTP_ReceivePacket(ssh, reply.type);
    return kSftpReqOk;
}

// Parses a STATUS reply and records it; returns the status code (5 for a malformed or mismatched reply).
uint32_t INT_RecordStatusReply(uint32_t ssh, const Reply& reply) {
    std::string message;
    const uint32_t code = SFTP_ParseStatus(reply.payload, reply.expectedId, message);
    SFTP_RecordStatus(ssh, code, message);
    return code;
}

std::string INT_TypeText(const std::string& prefix, int32_t type) {
    return prefix + std::to_string(type);
}

// Maps a STATUS code through a small table; codes not listed give kSftpReqFailed.
struct CodeMap {
    uint32_t code;
    int32_t result;
};
template <size_t N>
int32_t INT_MapCode(uint32_t code, const CodeMap (&map)[N]) {
    for (const CodeMap& m : map) {
        if (m.code == code) {
            return m.result;
        }
    }
    return kSftpReqFailed;
}

// Plain status-only requests (REMOVE, RENAME, RMDIR, MKDIR): nothing cleared or recorded.
template <size_t N>
int32_t INT_StatusOnlyRequest(uint32_t ssh, int32_t type, const std::string& fields, const CodeMap (&map)[N]) {
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, type, fields, false, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type != kFxpStatus) {
        return kSftpReqFailed;
    }
    std::string message;
    return INT_MapCode(SFTP_ParseStatus(reply.payload, reply.expectedId, message), map);
}

// Reads an ATTRS reply: 0 when it carries the expected id and decodes, else 1.
int32_t INT_ReadAttrsReply(const Reply& reply, SftpAttrs& attrs) {
    int32_t pos = 1;
    const uint32_t id = SSH_ReadUInt32(reply.payload, pos);
    SftpAttrs decoded;
    if (id != reply.expectedId || SFTP_DecodeAttrs(reply.payload, pos, decoded) != 0) {
        return 1;
    }
    attrs = decoded;
    return 0;
}

// Strict string read for attribute extensions: false when the declared length does not fit.
bool INT_SkipString(const std::string& payload, int32_t& pos) {
    const int64_t left = static_cast<int64_t>(payload.size()) - (pos - 1);
    if (pos < 1 || left < 4) {
        return false;
    }
    const uint32_t len = SSH_ReadUInt32(payload, pos);
    if (static_cast<int64_t>(len) > left - 4) {
        return false;
    }
    pos += static_cast<int32_t>(len);
    return true;
}

bool INT_HasBytes(const std::string& payload, int32_t pos, int64_t count) {
    return pos >= 1 && static_cast<int64_t>(payload.size()) - (pos - 1) >= count;
}

// REALPATH and READLINK: the first name of a NAME reply.
std::string INT_FirstName(uint32_t ssh, int32_t type, const std::string& path) {
    Reply reply;
    if (INT_Exchange(ssh, type, SSH_EncodeString(path), false, reply) != kSftpReqOk) {
        return std::string();
    }
    if (reply.type == kFxpStatus) {
        INT_RecordStatusReply(ssh, reply);
        return std::string();
    }
    if (reply.type != kFxpName) {
        return std::string();
    }
    int32_t pos = 1;
    const uint32_t id = SSH_ReadUInt32(reply.payload, pos);
    const uint32_t count = SSH_ReadUInt32(reply.payload, pos);
    if (id != reply.expectedId || count == 0) {
        return std::string();
    }
    return SSH_ReadString(reply.payload, pos);
}

}  // namespace

// --- seams

void SFTP_SetChannelSeam(SftpChannelSendFn send,
                         SftpChannelReceiveFn receive,
                         SftpSubsystemFn subsystem,
                         SftpChannelCloseFn close) {
    g_Send = send ? send : INT_DefaultSend;
    g_Receive = receive ? receive : INT_DefaultReceive;
    g_Subsystem = subsystem ? subsystem : INT_DefaultSubsystem;
    g_Close = close ? close : INT_DefaultClose;
}

void SFTP_SetTickSeam(SftpTickFn tick) {
    g_Tick = tick ? tick : INT_DefaultTick;
}

// --- session table

// Claims the lowest free slot in the starting state; 0 when all 32 are in use.
int32_t SFTP_NewSession() {
    std::lock_guard<std::mutex> lock(g_TableLock);
    for (int32_t slot = 1; slot <= kSftpSlots; ++slot) {
        if (g_Sessions[slot].state == 0) {
            g_Sessions[slot] = SftpSession();
            g_Sessions[slot].state = -1;
            g_ReceiveBuffers[slot].clear();
            return slot;
        }
    }
    return 0;
}

bool SFTP_FreeSession(int32_t slot) {
    if (slot < 1 || slot > kSftpSlots) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_TableLock);
    const bool inUse = g_Sessions[slot].state != 0;
    g_Sessions[slot] = SftpSession();
    g_ReceiveBuffers[slot].clear();
    return inUse;
}

int32_t SFTP_FindReadySession(uint32_t ssh) {
    if (ssh == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_TableLock);
    for (int32_t slot = 1; slot <= kSftpSlots; ++slot) {
        if (g_Sessions[slot].sshId == ssh && g_Sessions[slot].state == 1) {
            return slot;
        }
    }
    return 0;
}

int32_t SFTP_FindSession(uint32_t ssh) {
    if (ssh == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_TableLock);
    for (int32_t slot = 1; slot <= kSftpSlots; ++slot) {
        if (g_Sessions[slot].sshId == ssh && g_Sessions[slot].state != 0) {
            return slot;
        }
    }
    return 0;
}

int32_t SFTP_NextRequestId(uint32_t ssh) {
    const int32_t slot = SFTP_FindReadySession(ssh);
    if (slot == 0) {
        return 0;
    }
    return ++g_Sessions[slot].requestCounter;
}

// --- recorded error state

void SFTP_RecordStatus(uint32_t ssh, uint32_t code, const std::string& message) {
    if (INT_ValidSsh(ssh)) {
        SSH_SetSftpStatus(static_cast<int32_t>(ssh), static_cast<int32_t>(code), INT_Cut(message));
    }
}

void SFTP_ClearStatus(uint32_t ssh) {
    if (INT_ValidSsh(ssh)) {
        SSH_SetSftpStatus(static_cast<int32_t>(ssh), 0, std::string());
        SSH_SetLastError(static_cast<int32_t>(ssh), 0, std::string());
    }
}

void SFTP_SetProtocolError(uint32_t ssh, const std::string& text) {
    if (INT_ValidSsh(ssh)) {
        SSH_SetSftpStatus(static_cast<int32_t>(ssh), static_cast<int32_t>(kFxBadMessage), INT_Cut(text));
        SSH_SetLastError(static_cast<int32_t>(ssh), SSH_ERR_PROTOCOL, INT_Cut(text));
    }
}

// --- packets

std::string SFTP_BuildPacket(int32_t type, const std::string& payload) {
    std::string packet = SSH_EncodeUInt32(static_cast<uint32_t>(payload.size() + 1));
    packet.push_back(static_cast<char>(type));
    packet += payload;
    return packet;
}

int32_t SFTP_SendPacket(uint32_t ssh, const std::string& packet) {
    return g_Send(ssh, packet) ? kSftpReqOk : kSftpReqNotSent;
}

// Returns the next whole packet's payload (type byte in `type`), assembling it from channel data. Bytes of a
// following packet stay buffered for the next call. Empty payload and type 0 on any failure; an invalid length
// empties the buffer, a time-out keeps it.
std::string SFTP_ReceivePacket(uint32_t ssh, int32_t& type) {
    type = 0;
    const int32_t slot = SFTP_FindSession(ssh);
    if (slot == 0) {
        return std::string();
    }
    std::string& buffer = g_ReceiveBuffers[slot];
    const uint32_t start = g_Tick();
    for (;;) {
        if (buffer.size() >= 4) {
            int32_t pos = 1;
            const uint32_t length = SSH_ReadUInt32(buffer, pos);
            if (length < 1 || length > kSftpMaxPacketBytes) {
                buffer.clear();
                INT_SetSshError(ssh, SSH_ERR_PROTOCOL, "Invalid SFTP packet length");
                return std::string();
            }
            if (buffer.size() >= 4 + static_cast<size_t>(length)) {
                type = static_cast<unsigned char>(buffer[4]);
                std::string payload = buffer.substr(5, length - 1);
                buffer.erase(0, 4 + static_cast<size_t>(length));
                return payload;
            }
        }
        if (SSH_HasTimedOut(start, g_Tick(), kSftpReceiveTimeoutMs)) {
            INT_SetSshError(ssh, SSH_ERR_TIMEOUT, "Timed out assembling SFTP response packet");
            return std::string();
        }
        std::string data;
        if (!g_Receive(ssh, data, start, kSftpReceiveTimeoutMs)) {
            return std::string();
        }
        buffer += data;
    }
}

// --- handshake and shutdown

// 0 ready; 4 when the subsystem or INIT could not be started or sent; 5 for no free slot or a bad VERSION reply.
int32_t SFTP_Init(uint32_t ssh) {
    const int32_t slot = SFTP_NewSession();
    if (slot == 0) {
        return kSftpReqFailed;
    }
    if (!g_Subsystem(ssh, "sftp")) {
        SFTP_FreeSession(slot);
        return kSftpReqNotSent;
    }
    SftpSession& s = g_Sessions[slot];
    {
        std::lock_guard<std::mutex> lock(g_TableLock);
        s.sshId = ssh;
        s.trafficId = ssh;
        s.requestCounter = 0;
        s.path = "/";
        s.version = 3;
        g_ReceiveBuffers[slot].clear();
    }
    if (SFTP_SendPacket(ssh, SFTP_BuildPacket(kFxpInit, SSH_EncodeUInt32(3))) != kSftpReqOk) {
        SFTP_FreeSession(slot);
        return kSftpReqNotSent;
    }
    int32_t type = 0;
    const std::string payload = SFTP_ReceivePacket(ssh, type);
    if (payload.empty() || type != kFxpVersion) {
        SFTP_FreeSession(slot);
        return kSftpReqFailed;
    }
    if (payload.size() >= 4) {
        int32_t pos = 1;
        const uint32_t version = SSH_ReadUInt32(payload, pos);
        s.version = version < 3 ? version : 3;
    }
    std::lock_guard<std::mutex> lock(g_TableLock);
    s.state = 1;
    return kSftpReqOk;
}

int32_t SFTP_Shutdown(uint32_t ssh) {
    const int32_t slot = SFTP_FindReadySession(ssh);
    if (slot == 0) {
        return 1;
    }
    g_Close(ssh);
    SFTP_FreeSession(slot);
    return 0;
}

// --- helpers

// The SSH_FX code of a STATUS reply that has exactly the form id, code, message, language tag; 5 with
// "Malformed STATUS response" otherwise, and 5 with an "Unexpected request id" text for another request's reply.
uint32_t SFTP_ParseStatus(const std::string& payload, uint32_t expectedId, std::string& message) {
    message.clear();
    const uint64_t n = payload.size();
    if (n < 16) {
        message = "Malformed STATUS response";
        return kFxBadMessage;
    }
    int32_t pos = 9;
    const uint64_t m = SSH_ReadUInt32(payload, pos);
    if (m + 16 > n) {
        message = "Malformed STATUS response";
        return kFxBadMessage;
    }
    pos = static_cast<int32_t>(m + 13);
    const uint64_t g = SSH_ReadUInt32(payload, pos);
    if (m + g + 16 != n) {
        message = "Malformed STATUS response";
        return kFxBadMessage;
    }
    pos = 1;
    const uint32_t id = SSH_ReadUInt32(payload, pos);
    const uint32_t code = SSH_ReadUInt32(payload, pos);
    message = payload.substr(12, static_cast<size_t>(m));
    if (message.empty()) {
        message = "SFTP status " + std::to_string(code);
    }
    if (id != expectedId) {
        message = "Unexpected request id " + std::to_string(id) + " (expected " + std::to_string(expectedId) + ")";
        return kFxBadMessage;
    }
    return code;
}

// Flags sent: the record's low four bits plus the bit of every non-zero group; EXTENDED is never sent.
std::string SFTP_EncodeAttrs(const SftpAttrs& attrs) {
    uint32_t flags = attrs.flags & 0xF;
    if (attrs.size != 0) {
        flags |= kSftpAttrSize;
    }
    if (attrs.uid != 0 || attrs.gid != 0) {
        flags |= kSftpAttrUidGid;
    }
    if (attrs.permissions != 0) {
        flags |= kSftpAttrPermissions;
    }
    if (attrs.atime != 0 || attrs.mtime != 0) {
        flags |= kSftpAttrAcModTime;
    }
    std::string out = SSH_EncodeUInt32(flags);
    if (flags & kSftpAttrSize) {
        SSH_AppendUInt64(out, attrs.size);
    }
    if (flags & kSftpAttrUidGid) {
        SSH_AppendUInt32(out, attrs.uid);
        SSH_AppendUInt32(out, attrs.gid);
    }
    if (flags & kSftpAttrPermissions) {
        SSH_AppendUInt32(out, attrs.permissions);
    }
    if (flags & kSftpAttrAcModTime) {
        SSH_AppendUInt32(out, attrs.atime);
        SSH_AppendUInt32(out, attrs.mtime);
    }
    return out;
}

// 0 well formed (attrs filled, pos past the record), 1 malformed (a group or extension does not fit).
int32_t SFTP_DecodeAttrs(const std::string& payload, int32_t& pos, SftpAttrs& attrs) {
    attrs = SftpAttrs();
    if (!INT_HasBytes(payload, pos, 4)) {
        return 1;
    }
    attrs.flags = SSH_ReadUInt32(payload, pos);
    if (attrs.flags & kSftpAttrSize) {
        if (!INT_HasBytes(payload, pos, 8)) {
            return 1;
        }
        attrs.size = SSH_ReadUInt64(payload, pos);
    }
    if (attrs.flags & kSftpAttrUidGid) {
        if (!INT_HasBytes(payload, pos, 8)) {
            return 1;
        }
        attrs.uid = SSH_ReadUInt32(payload, pos);
        attrs.gid = SSH_ReadUInt32(payload, pos);
    }
    if (attrs.flags & kSftpAttrPermissions) {
        if (!INT_HasBytes(payload, pos, 4)) {
            return 1;
        }
        attrs.permissions = SSH_ReadUInt32(payload, pos);
    }
    if (attrs.flags & kSftpAttrAcModTime) {
        if (!INT_HasBytes(payload, pos, 8)) {
            return 1;
        }
        attrs.atime = SSH_ReadUInt32(payload, pos);
        attrs.mtime = SSH_ReadUInt32(payload, pos);
    }
    if (attrs.flags & kSftpAttrExtended) {
        if (!INT_HasBytes(payload, pos, 4)) {
            return 1;
        }
        const uint32_t count = SSH_ReadUInt32(payload, pos);
        for (uint32_t i = 0; i < count; ++i) {
            if (!INT_SkipString(payload, pos) || !INT_SkipString(payload, pos)) {
                return 1;
            }
        }
    }
    return 0;
}

// --- requests

// The remote handle, or empty (the server's STATUS recorded, or a protocol error).
std::string SFTP_FxpOpen(uint32_t ssh, const std::string& path, uint32_t pflags) {
    Reply reply;
    const std::string fields = SSH_EncodeString(path) + SSH_EncodeUInt32(pflags & 0x1F) + SSH_EncodeUInt32(0);
    if (INT_Exchange(ssh, kFxpOpen, fields, true, reply) != kSftpReqOk) {
        return std::string();
    }
    if (reply.type == kFxpHandle) {
        int32_t pos = 1;
        if (SSH_ReadUInt32(reply.payload, pos) != reply.expectedId) {
            SFTP_SetProtocolError(ssh, "Unexpected SFTP HANDLE request id");
            return std::string();
        }
        std::string handle = SSH_ReadString(reply.payload, pos);
        if (handle.empty()) {
            SFTP_SetProtocolError(ssh, "Malformed empty SFTP HANDLE response");
            return std::string();
        }
        SFTP_RecordStatus(ssh, 0, std::string());
        return handle;
    }
    if (reply.type == kFxpStatus) {
        INT_RecordStatusReply(ssh, reply);
        return std::string();
    }
    SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP OPEN response type ", reply.type));
    return std::string();
}

int32_t SFTP_FxpClose(uint32_t ssh, const std::string& handle) {
    if (handle.empty()) {
        return kSftpReqNoSession;
    }
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, kFxpClose, SSH_EncodeString(handle), true, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type != kFxpStatus) {
        SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP CLOSE response type ", reply.type));
        return kSftpReqFailed;
    }
    std::string message;
    const uint32_t code = SFTP_ParseStatus(reply.payload, reply.expectedId, message);
    SFTP_RecordStatus(ssh, code, message);
    if (code == kFxOk) {
        return kSftpReqOk;
    }
    if (code == kFxBadMessage) {
        SFTP_SetProtocolError(ssh, message);
    }
    return kSftpReqFailed;
}

// Closes the handle; when an error was recorded before the close, that error is what remains recorded.
int32_t SFTP_FxpCloseKeepError(uint32_t ssh, const std::string& handle) {
    if (!INT_ValidSsh(ssh)) {
        return SFTP_FxpClose(ssh, handle);
    }
    const int32_t slot = static_cast<int32_t>(ssh);
    const int32_t fxCode = SSH_GetSftpStatusCode(slot);
    const std::string fxText = SSH_GetSftpStatusText(slot);
    const int32_t sshCode = SSH_GetLastErrorCode(slot);
    const std::string sshText = SSH_GetLastErrorText(slot);
    const int32_t result = SFTP_FxpClose(ssh, handle);
    if (fxCode != 0 || sshCode != 0 || !INT_IsBlank(fxText) || !INT_IsBlank(sshText)) {
        SSH_SetSftpStatus(slot, fxCode, fxText);
        SSH_SetLastError(slot, sshCode, sshText);
    }
    return result;
}

// The data read (at most `length` bytes as the server sends them); empty at end of file (status 1 recorded) and
// on failure.
std::string SFTP_FxpRead(uint32_t ssh, const std::string& handle, int64_t offset, int32_t length) {
    if (handle.empty()) {
        return std::string();
    }
    Reply reply;
    const std::string fields =
        SSH_EncodeString(handle) + SSH_EncodeUInt64(offset) + SSH_EncodeUInt32(static_cast<uint32_t>(length));
    if (INT_Exchange(ssh, kFxpRead, fields, true, reply) != kSftpReqOk) {
        return std::string();
    }
    if (reply.type == kFxpData) {
        int32_t pos = 1;
        const uint32_t id = SSH_ReadUInt32(reply.payload, pos);
        if (id != reply.expectedId) {
            SFTP_SetProtocolError(ssh, "Unexpected SFTP DATA request id " + std::to_string(id) + " (expected " +
                                           std::to_string(reply.expectedId) + ")");
            return std::string();
        }
        std::string data = SSH_ReadString(reply.payload, pos);
        if (data.empty()) {
            SFTP_SetProtocolError(ssh, "Malformed or empty SFTP DATA response");
            return std::string();
        }
        SFTP_RecordStatus(ssh, 0, std::string());
        return data;
    }
    if (reply.type == kFxpStatus) {
        INT_RecordStatusReply(ssh, reply);
        return std::string();
    }
    if (!reply.payload.empty()) {
        SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP READ response type ", reply.type));
    } else if (INT_IsBlank(INT_SshErrorText(ssh))) {
        SFTP_SetProtocolError(ssh, "Missing SFTP READ response");
    }
    return std::string();
}

namespace {

int32_t INT_CheckWriteStatus(uint32_t ssh, const Reply& reply) {
    if (reply.type != kFxpStatus) {
        SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP WRITE response type ", reply.type));
        return kSftpReqFailed;
    }
    if (reply.payload.size() < 8) {
        SFTP_SetProtocolError(ssh, "Malformed SFTP WRITE STATUS response");
        return kSftpReqFailed;
    }
    std::string message;
    const uint32_t code = SFTP_ParseStatus(reply.payload, reply.expectedId, message);
    SFTP_RecordStatus(ssh, code, message);
    if (code == kFxOk) {
        return kSftpReqOk;
    }
    if (code == kFxPermissionDenied) {
        return kSftpReqPermission;
    }
    if (code == kFxBadMessage) {
        SFTP_SetProtocolError(ssh, message);
    }
    return kSftpReqFailed;
}

}  // namespace

int32_t SFTP_FxpWrite(uint32_t ssh, const std::string& handle, int64_t offset, const std::string& data) {
    if (handle.empty() || SFTP_FindReadySession(ssh) == 0) {
        return kSftpReqNoSession;
    }
    if (data.empty()) {
        return kSftpReqOk;
    }
    Reply reply;
    const std::string fields = SSH_EncodeString(handle) + SSH_EncodeUInt64(offset) + SSH_EncodeString(data);
    const int32_t sent = INT_Exchange(ssh, kFxpWrite, fields, true, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type != 0 || !reply.payload.empty()) {
        return INT_CheckWriteStatus(ssh, reply);
    }
    if (INT_IsBlank(INT_SshErrorText(ssh))) {
        SFTP_SetProtocolError(ssh, "Missing SFTP WRITE response");
    }
    return kSftpReqNotSent;
}

// The directory handle, or empty: a STATUS reply is recorded, so that the caller can tell a missing directory
// from a refused one; nothing else is recorded.
std::string SFTP_FxpOpenDir(uint32_t ssh, const std::string& path) {
    Reply reply;
    if (INT_Exchange(ssh, kFxpOpenDir, SSH_EncodeString(path), false, reply) != kSftpReqOk) {
        return std::string();
    }
    if (reply.type == kFxpStatus) {
        INT_RecordStatusReply(ssh, reply);
        return std::string();
    }
    if (reply.type != kFxpHandle) {
        return std::string();
    }
    int32_t pos = 1;
    if (SSH_ReadUInt32(reply.payload, pos) != reply.expectedId) {
        return std::string();
    }
    return SSH_ReadString(reply.payload, pos);
}

namespace {

// The entries of a NAME reply as batch text (see SFTP_FxpReadDir); a truncated entry ends the batch.
std::string INT_NameBatch(const Reply& reply) {
    int32_t pos = 5;
    const uint32_t count = SSH_ReadUInt32(reply.payload, pos);
    const int32_t end = static_cast<int32_t>(reply.payload.size());
    std::string batch;
    for (uint32_t i = 0; i < count && pos <= end; ++i) {
        const std::string name = SSH_ReadString(reply.payload, pos);
        const std::string longName = SSH_ReadString(reply.payload, pos);
        SftpAttrs attrs;
        if (SFTP_DecodeAttrs(reply.payload, pos, attrs) != 0) {
            break;
        }
        if (!batch.empty()) {
            batch += ";";
        }
        batch += SFTP_Base64Encode(name) + "|" + SFTP_Base64Encode(longName) + "|" + std::to_string(attrs.permissions) +
                 "|" + std::to_string(attrs.size) + "|" + std::to_string(attrs.mtime);
    }
    return batch;
}

}  // namespace

// One READDIR batch as text: per entry Base64(name) "|" Base64(long name) "|" permissions "|" size "|" mtime,
// entries joined with ";" (Base64 keeps "|" and ";" in names from breaking the text). 0 with the batch, or 0 with
// an empty batch at the end of the directory (STATUS EOF). Any other answer fails the read, so that a listing
// never passes a broken directory off as a short one: a STATUS is recorded and mapped, any other reply is a
// protocol error, and when nothing came back the receiver's reason stays (or "Missing SFTP READDIR response").
int32_t SFTP_FxpReadDir(uint32_t ssh, const std::string& handle, std::string& batch) {
    batch.clear();
    if (handle.empty()) {
        return kSftpReqNoSession;
    }
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, kFxpReadDir, SSH_EncodeString(handle), false, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type == kFxpStatus) {
        static const CodeMap map[] = {
            {kFxEof, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
        return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
    }
    int32_t pos = 1;
    if (reply.type == kFxpName && reply.payload.size() >= 8 && SSH_ReadUInt32(reply.payload, pos) == reply.expectedId) {
        batch = INT_NameBatch(reply);
        return kSftpReqOk;
    }
    if (reply.type == 0 && reply.payload.empty()) {
        if (INT_IsBlank(INT_SshErrorText(ssh))) {
            SFTP_SetProtocolError(ssh, "Missing SFTP READDIR response");
        }
        return kSftpReqFailed;
    }
    SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP READDIR response type ", reply.type));
    return kSftpReqFailed;
}

int32_t SFTP_FxpRemove(uint32_t ssh, const std::string& path) {
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_StatusOnlyRequest(ssh, kFxpRemove, SSH_EncodeString(path), map);
}

int32_t SFTP_FxpRename(uint32_t ssh, const std::string& oldPath, const std::string& newPath) {
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_StatusOnlyRequest(ssh, kFxpRename, SSH_EncodeString(oldPath) + SSH_EncodeString(newPath), map);
}

// The "posix-rename@openssh.com" extension: a rename that replaces an existing target in one step, where plain
// RENAME of version 3 refuses an existing target. Clears first and records the server's STATUS, so that a server
// without the extension shows as code 8 (OP_UNSUPPORTED).
int32_t SFTP_FxpPosixRename(uint32_t ssh, const std::string& oldPath, const std::string& newPath) {
    Reply reply;
    const std::string fields =
        SSH_EncodeString("posix-rename@openssh.com") + SSH_EncodeString(oldPath) + SSH_EncodeString(newPath);
    const int32_t sent = INT_Exchange(ssh, kFxpExtended, fields, true, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type != kFxpStatus) {
        SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP EXTENDED response type ", reply.type));
        return kSftpReqFailed;
    }
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
}

int32_t SFTP_FxpMkDir(uint32_t ssh, const std::string& path) {
    static const CodeMap map[] = {{kFxOk, kSftpReqOk}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_StatusOnlyRequest(ssh, kFxpMkDir, SSH_EncodeString(path) + SSH_EncodeUInt32(0), map);
}

int32_t SFTP_FxpRmDir(uint32_t ssh, const std::string& path) {
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_StatusOnlyRequest(ssh, kFxpRmDir, SSH_EncodeString(path), map);
}

int32_t SFTP_FxpStat(uint32_t ssh, const std::string& path, SftpAttrs& attrs) {
    attrs = SftpAttrs();
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, kFxpStat, SSH_EncodeString(path), true, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type == kFxpAttrs) {
        if (INT_ReadAttrsReply(reply, attrs) != 0) {
            SFTP_SetProtocolError(ssh, "Malformed or mismatched SFTP ATTRS response");
            return kSftpReqFailed;
        }
        SFTP_RecordStatus(ssh, 0, std::string());
        return kSftpReqOk;
    }
    if (reply.type == kFxpStatus) {
        static const CodeMap map[] = {{kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
        return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
    }
    SFTP_SetProtocolError(ssh, INT_TypeText("Unexpected SFTP STAT response type ", reply.type));
    return kSftpReqFailed;
}

namespace {

// LSTAT and FSTAT: ATTRS gives 0 with nothing recorded; STATUS is recorded and mapped.
template <size_t N>
int32_t INT_QuietStat(uint32_t ssh,
                      int32_t type,
                      const std::string& fields,
                      SftpAttrs& attrs,
                      const CodeMap (&map)[N]) {
    attrs = SftpAttrs();
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, type, fields, false, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type == kFxpAttrs) {
        return INT_ReadAttrsReply(reply, attrs) == 0 ? kSftpReqOk : kSftpReqFailed;
    }
    if (reply.type == kFxpStatus) {
        return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
    }
    return kSftpReqFailed;
}

// SETSTAT and FSETSTAT (both clear first).
template <size_t N>
int32_t INT_SetStat(uint32_t ssh, int32_t type, const std::string& fields, const char* name, const CodeMap (&map)[N]) {
    Reply reply;
    const int32_t sent = INT_Exchange(ssh, type, fields, true, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type == kFxpStatus) {
        return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
    }
    SFTP_SetProtocolError(ssh, INT_TypeText(std::string("Unexpected SFTP ") + name + " response type ", reply.type));
    return kSftpReqFailed;
}

}  // namespace

int32_t SFTP_FxpLStat(uint32_t ssh, const std::string& path, SftpAttrs& attrs) {
    static const CodeMap map[] = {{kFxNoSuchFile, kSftpReqNoSuchFile},
                                  {kFxNoSuchPath, kSftpReqNoSuchFile},
                                  {kFxPermissionDenied, kSftpReqPermission}};
    return INT_QuietStat(ssh, kFxpLStat, SSH_EncodeString(path), attrs, map);
}

int32_t SFTP_FxpFStat(uint32_t ssh, const std::string& handle, SftpAttrs& attrs) {
    static const CodeMap map[] = {{kFxInvalidHandle, kSftpReqNoSession}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_QuietStat(ssh, kFxpFStat, SSH_EncodeString(handle), attrs, map);
}

int32_t SFTP_FxpSetStat(uint32_t ssh, const std::string& path, const SftpAttrs& attrs) {
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxNoSuchFile, kSftpReqNoSuchFile}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_SetStat(ssh, kFxpSetStat, SSH_EncodeString(path) + SFTP_EncodeAttrs(attrs), "SETSTAT", map);
}

int32_t SFTP_FxpFSetStat(uint32_t ssh, const std::string& handle, const SftpAttrs& attrs) {
    static const CodeMap map[] = {
        {kFxOk, kSftpReqOk}, {kFxInvalidHandle, kSftpReqNoSession}, {kFxPermissionDenied, kSftpReqPermission}};
    return INT_SetStat(ssh, kFxpFSetStat, SSH_EncodeString(handle) + SFTP_EncodeAttrs(attrs), "FSETSTAT", map);
}

std::string SFTP_FxpRealPath(uint32_t ssh, const std::string& path) {
    return INT_FirstName(ssh, kFxpRealPath, path);
}

std::string SFTP_FxpReadLink(uint32_t ssh, const std::string& path) {
    return INT_FirstName(ssh, kFxpReadLink, path);
}

// The request carries the two paths in reverse order (second, then first).
int32_t SFTP_FxpSymLink(uint32_t ssh, const std::string& firstPath, const std::string& secondPath) {
    Reply reply;
    const int32_t sent =
        INT_Exchange(ssh, kFxpSymLink, SSH_EncodeString(secondPath) + SSH_EncodeString(firstPath), false, reply);
    if (sent != kSftpReqOk) {
        return sent;
    }
    if (reply.type != kFxpStatus) {
        return kSftpReqFailed;
    }
    static const CodeMap map[] = {{kFxOk, kSftpReqOk},
                                  {kFxNoSuchFile, kSftpReqNoSuchFile},
                                  {kFxNoSuchPath, kSftpReqNoSuchFile},
                                  {kFxPermissionDenied, kSftpReqPermission}};
    return INT_MapCode(INT_RecordStatusReply(ssh, reply), map);
}
