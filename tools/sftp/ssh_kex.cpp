#include "tools/sftp/ssh_kex.h"

#include <cstring>

#include "core/plain_text.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_session.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

constexpr char kKexName[] = "ecdh-sha2-nistp256";
constexpr char kHostKeyName[] = "rsa-sha2-256";
constexpr char kCipherName[] = "aes128-ctr";
constexpr char kMacName[] = "hmac-sha2-256";
constexpr unsigned char kMsgKexInit = 20;
constexpr unsigned char kMsgNewKeys = 21;
constexpr unsigned char kMsgKexEcdhInit = 30;
constexpr unsigned char kMsgKexEcdhReply = 31;

std::string INT_StripVersion(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The ECDH part of the exchange once the slot is claimed; the caller frees the slot on every path.
int32_t INT_RunEcdh(int32_t slot, SshSession& s, int32_t ecdh) {
    std::string clientPoint;
    if (!SFTP_EcdhGenerateKey(ecdh, clientPoint)) {
        SSH_INT_SetError(s, SSH_ERR_CRYPTO, "Failed to generate ECDH key");
        return 0;
    }
    std::string init(1, static_cast<char>(kMsgKexEcdhInit));
    SSH_AppendString(init, clientPoint);
    if (!SSH_SendPacket(slot, init)) {
        SSH_INT_SetError(s, SSH_ERR_KEX_IO, "Failed to send ECDH_INIT");
        return 0;
    }
    s.protocolState = SSH_STATE_ECDH_INIT_SENT;

    std::string reply;
    if (!SSH_ReceivePacket(slot, reply) || reply.empty()) {
        SSH_INT_SetError(s, SSH_ERR_KEX_IO, "Failed to receive ECDH_REPLY");
        return 0;
    }
    unsigned char type = static_cast<unsigned char>(reply[0]);
    if (type != kMsgKexEcdhReply) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Expected KEX_ECDH_REPLY, got " + std::to_string(type));
        return 0;
    }
    int32_t position = 2;
    std::string hostKey = SSH_ReadString(reply, position);
    if (hostKey.empty()) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Failed to parse host key");
        return 0;
    }
    s.hostFingerprint = SSH_HostKeyFingerprint(hostKey);
    std::string expected = plain::Trim(s.expectedHostFingerprint);
    if (expected.empty()) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL,
                         "Expected host fingerprint is required (SHA256:<43 unpadded base64 characters>)");
        return 0;
    }
    if (!SSH_IsValidFingerprint(expected)) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Expected host fingerprint format is invalid");
        return 0;
    }
    if (!SSH_FingerprintsMatch(expected, s.hostFingerprint)) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Host fingerprint mismatch");
        return 0;
    }
    std::string serverPoint = SSH_ReadString(reply, position);
    if (serverPoint.empty()) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Failed to parse server public key");
        return 0;
    }
    std::string signature = SSH_ReadString(reply, position);
    if (signature.empty()) {
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Failed to parse signature");
        return 0;
    }
    std::string shared;
    if (!SFTP_EcdhComputeSecret(ecdh, serverPoint, shared)) {
        SSH_INT_SetError(s, SSH_ERR_CRYPTO, "Failed to compute shared secret");
        return 0;
    }
    std::string material;
    SSH_AppendString(material, INT_StripVersion(s.clientVersion));
    SSH_AppendString(material, INT_StripVersion(s.serverVersion));
    SSH_AppendString(material, s.clientKexInit);
    SSH_AppendString(material, s.serverKexInit);
    SSH_AppendString(material, hostKey);
    SSH_AppendString(material, clientPoint);
    SSH_AppendString(material, serverPoint);
    SSH_AppendMpint(material, shared);
    std::string exchangeHash = SFTP_Sha256(material);
    SFTP_Wipe(material);
    if (exchangeHash.size() != 32 || !SSH_VerifyHostSignature(hostKey, exchangeHash, signature)) {
        SFTP_Wipe(shared);
        SSH_INT_SetError(s, SSH_ERR_PROTOCOL, "Host signature verification failed");
        return 0;
    }
    s.sessionIdentifier = exchangeHash;
    SSH_InternalDeriveKeys(slot, shared, exchangeHash);
    SFTP_Wipe(shared);
    s.protocolState = SSH_STATE_KEX_DONE;
    return 1;
}

}  // namespace

int32_t SSH_SendKexInit(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    int32_t state = s->protocolState;
    if (state != SSH_STATE_VERSION_DONE && state != SSH_STATE_KEXINIT_SENT && state != SSH_STATE_ECDH_INIT_SENT &&
        state != SSH_STATE_KEX_DONE && state != SSH_STATE_NEWKEYS_DONE && state != SSH_STATE_AUTHENTICATED &&
        state != SSH_STATE_SUBSYSTEM_READY) {
        SSH_INT_SetError(*s, SSH_ERR_STATE, "Version exchange not complete");
        return 0;
    }
    std::string cookie;
    if (!SFTP_FillRandom(cookie, 16))
        cookie.assign(16, '\0');
    std::string payload(1, static_cast<char>(kMsgKexInit));
    payload += cookie;
    const char* lists[] = {kKexName, kHostKeyName, kCipherName, kCipherName, kMacName,
                           kMacName, "none",       "none",      "",          ""};
    for (const char* list : lists)
        SSH_AppendString(payload, list);
    payload.push_back('\0');  // first_kex_packet_follows
    SSH_AppendUInt32(payload, 0);
    s->clientKexInit = payload;
    s->kexName = kKexName;
    s->hostKeyAlgorithm = kHostKeyName;
    s->cipherClientToServer = kCipherName;
    s->cipherServerToClient = kCipherName;
    s->macClientToServer = kMacName;
    s->macServerToClient = kMacName;
    if (!SSH_SendPacket(slot, payload)) {
        SSH_INT_SetError(*s, SSH_ERR_KEX_IO, "Failed to send KEXINIT");
        return 0;
    }
    s->protocolState = SSH_STATE_KEXINIT_SENT;
    return 1;
}

int32_t SSH_PerformKexECDH(int32_t slot, const std::string& serverKexInit) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->protocolState != SSH_STATE_KEXINIT_SENT) {
        SSH_INT_SetError(*s, SSH_ERR_STATE, "KEX_INIT not sent");
        return 0;
    }
    s->serverKexInit = serverKexInit;
    int32_t ecdh = SFTP_EcdhInit(kSftpEcdhKindP256);
    if (!ecdh) {
        SSH_INT_SetError(*s, SSH_ERR_CRYPTO, "Failed to initialize ECDH");
        return 0;
    }
    int32_t result = INT_RunEcdh(slot, *s, ecdh);
    SFTP_EcdhFree(ecdh);
    return result;
}

int32_t SSH_InternalDeriveKeys(int32_t slot, const std::string& sharedSecret, const std::string& exchangeHash) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    const std::string& sessionId = s->sessionIdentifier.empty() ? exchangeHash : s->sessionIdentifier;
    std::string prefix = SSH_EncodeMpint(sharedSecret) + exchangeHash;
    auto derive = [&](char letter, unsigned char* out, size_t bytes) {
        std::string value = SFTP_Sha256(prefix + std::string(1, letter) + sessionId);
        std::memset(out, 0, bytes);
        std::memcpy(out, value.data(), value.size() < bytes ? value.size() : bytes);
        SFTP_Wipe(value);
    };
    derive('A', s->ivClientToServer, 16);
    derive('B', s->ivServerToClient, 16);
    derive('C', s->keyClientToServer, 16);
    derive('D', s->keyServerToClient, 16);
    derive('E', s->macKeyClientToServer, 32);
    derive('F', s->macKeyServerToClient, 32);
    SFTP_Wipe(prefix);
    return 1;
}

int32_t SSH_VerifyHostSignature(const std::string& hostKeyBlob,
                                const std::string& exchangeHash,
                                const std::string& signatureBlob) {
    return SFTP_RsaVerifySha256(hostKeyBlob, exchangeHash, signatureBlob);
}

int32_t SSH_ExchangeNewKeys(int32_t slot) {
    SshSession* s = SSH_INT_Session(slot);
    if (!s)
        return 0;
    if (s->protocolState != SSH_STATE_KEX_DONE) {
        SSH_INT_SetError(*s, SSH_ERR_STATE, "Key exchange not complete");
        return 0;
    }
    if (!SSH_SendPacket(slot, std::string(1, static_cast<char>(kMsgNewKeys)))) {
        SSH_INT_SetError(*s, SSH_ERR_SEND, "Failed to send NEWKEYS");
        return 0;
    }
    std::string reply;
    if (!SSH_ReceivePacket(slot, reply) || reply.empty()) {
        SSH_INT_SetError(*s, SSH_ERR_RECEIVE, "Failed to receive NEWKEYS");
        return 0;
    }
    unsigned char type = static_cast<unsigned char>(reply[0]);
    if (type != kMsgNewKeys) {
        SSH_INT_SetError(*s, SSH_ERR_PROTOCOL, "Expected NEWKEYS, got " + std::to_string(type));
        return 0;
    }
    auto bytes = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p), 16); };
    std::string keyC = bytes(s->keyClientToServer), ivA = bytes(s->ivClientToServer);
    std::string keyD = bytes(s->keyServerToClient), ivB = bytes(s->ivServerToClient);
    int32_t send = SFTP_AesCtrCreate(kSftpCtrKindAes128, keyC, ivA);
    int32_t receive = SFTP_AesCtrCreate(kSftpCtrKindAes128, keyD, ivB);
    SFTP_Wipe(keyC);
    SFTP_Wipe(keyD);
    if (!send || !receive) {
        if (send)
            SFTP_AesCtrFree(send);
        if (receive)
            SFTP_AesCtrFree(receive);
        SSH_INT_SetError(*s, SSH_ERR_CRYPTO, "Failed to initialize AES-CTR contexts");
        return 0;
    }
    if (s->sendCipher)
        SFTP_AesCtrFree(s->sendCipher);
    if (s->receiveCipher)
        SFTP_AesCtrFree(s->receiveCipher);
    s->sendCipher = send;
    s->receiveCipher = receive;
    s->encryption = 3;
    s->protocolState = SSH_STATE_NEWKEYS_DONE;
    return 1;
}
