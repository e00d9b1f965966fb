// The SSH session record shared by the transport, key exchange and authentication code of this folder.
// Folder-internal: other folders use the accessors of ssh_transport.h.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

struct SshSession {
    int32_t slotState = 0;  // 0 free, 1 in use, -1 being freed
    SOCKET socket = INVALID_SOCKET;
    int32_t protocolState = 99;
    std::string clientVersion;
    std::string serverVersion;
    int32_t tcpConnected = 0;
    int32_t authenticated = 0;
    unsigned char ivClientToServer[32] = {};
    unsigned char ivServerToClient[32] = {};
    unsigned char keyClientToServer[32] = {};
    unsigned char keyServerToClient[32] = {};
    unsigned char macKeyClientToServer[64] = {};
    unsigned char macKeyServerToClient[64] = {};
    int32_t encryption = 0;
    // Unsigned so that they wrap modulo 2^32 as the MAC computation requires.
    uint32_t receiveSequence = 0;
    uint32_t sendSequence = 0;
    int32_t lastError = 0;
    std::string lastErrorText;
    int32_t sendCipher = 0;
    int32_t receiveCipher = 0;
    std::string kexName;
    std::string hostKeyAlgorithm;
    std::string cipherClientToServer;
    std::string cipherServerToClient;
    std::string macClientToServer;
    std::string macServerToClient;
    std::string hostFingerprint;
    std::string expectedHostFingerprint;
    int32_t authMode = 0;
    int32_t sftpStatusCode = 0;
    std::string sftpStatusText;
    uint32_t localChannelId = 0;
    uint32_t remoteChannelId = 0;
    uint32_t localWindow = 0;
    uint32_t remoteWindow = 0;
    uint32_t remoteMaxPacket = 0;
    int32_t channelOpen = 0;
    std::string host;
    int32_t port = 0;
    std::string clientKexInit;
    std::string serverKexInit;
    std::string sessionIdentifier;
};

// The session of a slot in use, or nullptr for a free, freeing or out-of-range slot.
SshSession* SSH_INT_Session(int32_t slot);
// Records a failure on the session: code and text (cut to 255 characters).
void SSH_INT_SetError(SshSession& session, int32_t code, const std::string& text);
