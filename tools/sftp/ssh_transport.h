// SSH-2 transport of the SFTP client: a table of 32 sessions addressed by slot number (the SSH session id, 1..32),
// the TCP connection with its time-outs, the identification-line exchange, binary packets with aes128-ctr and
// hmac-sha2-256, and disconnection. One key exchange per connection (ssh_kex.h); authentication and the session
// channel are in ssh_auth.h.
//
// Every per-slot operation does nothing and returns 0 / false for a slot outside the table. Failures set the
// session's last error code (SshError) and text and return 0; the protocol clients never log.
//
// Threads: the session table lock guards claiming and freeing slots and the in-use count only. A session is used by
// one thread at a time (the connection pool hands it out), so its other fields are not locked.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kSshMaxSessions = 32;
constexpr int32_t kSshMaxPacketLength = 262144;  // largest packet length field accepted
constexpr int32_t kSshSocketTimeoutMs = 10000;   // send and receive time-out of every socket call
constexpr int32_t kSshDefaultConnectTimeoutMs = 10000;
constexpr int32_t kSshMaxConnectTimeoutMs = 600000;
constexpr int32_t kSshMaxVersionLine = 255;

// Protocol states of a session (progress order: idle, TCP connected, 2, 3, 4, 6, 7, 8, 10).
enum SshState : int32_t {
    SSH_STATE_VERSION_DONE = 2,
    SSH_STATE_KEXINIT_SENT = 3,
    SSH_STATE_ECDH_INIT_SENT = 4,
    SSH_STATE_KEX_DONE = 6,
    SSH_STATE_NEWKEYS_DONE = 7,
    SSH_STATE_AUTHENTICATED = 8,
    SSH_STATE_TCP_CONNECTED = 9,
    SSH_STATE_SUBSYSTEM_READY = 10,
    SSH_STATE_IDLE = 99,
};

// Last error codes of a session.
enum SshError : int32_t {
    SSH_ERR_NONE = 0,
    SSH_ERR_RECEIVE = 15,
    SSH_ERR_CHANNEL = 16,
    SSH_ERR_CRYPTO = 17,
    SSH_ERR_KEX_IO = 18,
    SSH_ERR_MAC = 19,
    SSH_ERR_NO_SOCKET = 20,
    SSH_ERR_VERSION = 21,
    SSH_ERR_ALREADY_CONNECTED = 22,
    SSH_ERR_CONNECT = 23,
    SSH_ERR_STATE = 24,
    SSH_ERR_PROTOCOL = 25,
    SSH_ERR_AUTH = 26,
    SSH_ERR_TIMEOUT = 27,
    SSH_ERR_SEND = 1001,
};

// 1 ready (also when already initialised); 0 with SSH_GetInitErrorText set.
int32_t SSH_Init();
std::string SSH_GetInitErrorText();

// A fresh session slot in protocol state 99; 0 when not initialised or all slots are in use.
int32_t SSH_Session_New();
// Disconnects, wipes key material, frees cipher slots and frees the slot. True when a slot in use was freed.
bool SSH_Session_Free(int32_t slot);
// Number of slots in use.
int32_t SSH_SessionsInUse();

// TCP connect with a budget of `connectTimeoutMs` over all resolved endpoints (0 or less: 10000; at most 600000).
// Fails with 22, 23 or 27 (time-out); the text is "Failed to connect: " + the TCP detail.
int32_t SSH_Connect(int32_t slot, const std::string& host, int32_t port, int32_t connectTimeoutMs);
// Sends DISCONNECT where it applies and closes the socket; protocol state 99. True for a slot that is not free.
bool SSH_Disconnect(int32_t slot);
// Identification strings: sends ours, reads the server's line. 1 done, 0 failed.
int32_t SSH_VersionExchange(int32_t slot);

// One binary packet each way (encrypted and MAC'd once NEWKEYS is done).
int32_t SSH_SendPacket(int32_t slot, const std::string& payload);
int32_t SSH_ReceivePacket(int32_t slot, std::string& payload);
// SSH_MSG_DISCONNECT with a reason and description; 1 for a valid slot (the send result is not reported).
int32_t SSH_SendDisconnect(int32_t slot, uint32_t reasonCode, const std::string& description);

// Session fields the SFTP client stores before connecting and reads afterwards.
int32_t SSH_SetExpectedHostFingerprint(int32_t slot, const std::string& fingerprint);
int32_t SSH_SetAuthMode(int32_t slot, int32_t mode);
int32_t SSH_GetProtocolState(int32_t slot);  // 0 for a free or invalid slot
int32_t SSH_GetLastErrorCode(int32_t slot);
std::string SSH_GetLastErrorText(int32_t slot);  // without trailing blanks
// Writes the last error code and text (text cut to 255 characters); used by the SFTP layer for its own failures.
int32_t SSH_SetLastError(int32_t slot, int32_t code, const std::string& text);
// The SFTP layer's recorded status on the session (SSH_FX code and message, message cut to 255 characters).
int32_t SSH_SetSftpStatus(int32_t slot, int32_t code, const std::string& text);
int32_t SSH_GetSftpStatusCode(int32_t slot);
std::string SSH_GetSftpStatusText(int32_t slot);

// Copy of the descriptive fields of a session (texts without trailing blanks).
struct SshSessionInfo {
    int32_t protocolState = 0;
    int32_t tcpConnected = 0;
    int32_t authenticated = 0;
    int32_t encryption = 0;
    int32_t authMode = 0;
    uint32_t sendSequence = 0;
    uint32_t receiveSequence = 0;
    std::string clientVersion;
    std::string serverVersion;
    std::string kexName;
    std::string hostKeyAlgorithm;
    std::string cipherClientToServer;
    std::string cipherServerToClient;
    std::string macClientToServer;
    std::string macServerToClient;
    std::string hostFingerprint;
    std::string expectedHostFingerprint;
    std::string host;
    int32_t port = 0;
    uint32_t localChannelId = 0;
    uint32_t remoteChannelId = 0;
    uint32_t localWindow = 0;
    uint32_t remoteWindow = 0;
    uint32_t remoteMaxPacket = 0;
    int32_t channelOpen = 0;
};
// 1 and the copy for a slot in use, 0 otherwise.
int32_t SSH_GetSessionInfo(int32_t slot, SshSessionInfo& info);
