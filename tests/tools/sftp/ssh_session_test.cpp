// End-to-end tests of the SSH client against real servers (OpenSSH sshd, asyncssh) and against a scripted peer
// that misbehaves on purpose.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/sftp/ssh_auth.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_kex.h"
#include "tools/sftp/ssh_peers.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

using sshpeers::SshPeerInfo;

// A session that is always freed, whatever the test does.
struct Session {
    int32_t slot = 0;
    Session() {
        EXPECT_EQ(SSH_Init(), 1) << SSH_GetInitErrorText();
        slot = SSH_Session_New();
        EXPECT_NE(slot, 0);
    }
    ~Session() {
        if (slot)
            SSH_Session_Free(slot);
    }
    std::string Error() const { return SSH_GetLastErrorText(slot); }
    int32_t Code() const { return SSH_GetLastErrorCode(slot); }
};

// Connection up to and including the key exchange; false at the first failing step (its error stays on the
// session).
bool ConnectAndExchangeKeys(const Session& s, const SshPeerInfo& peer, const std::string& pin) {
    SSH_SetExpectedHostFingerprint(s.slot, pin);
    if (!SSH_Connect(s.slot, peer.host, peer.port, 5000) || !SSH_VersionExchange(s.slot) || !SSH_SendKexInit(s.slot))
        return false;
    std::string serverKexInit;
    if (!SSH_ReceivePacket(s.slot, serverKexInit) || serverKexInit.empty() || serverKexInit[0] != 20)
        return false;
    return SSH_PerformKexECDH(s.slot, serverKexInit) && SSH_ExchangeNewKeys(s.slot);
}

// Reads one SFTP packet (uint32 length + body) from the channel.
std::string ReadSftpPacket(int32_t slot, std::string& buffer) {
    for (;;) {
        if (buffer.size() >= 4) {
            int32_t pos = 1;
            uint32_t length = SSH_ReadUInt32(buffer, pos);
            if (buffer.size() >= 4 + static_cast<size_t>(length)) {
                std::string body = buffer.substr(4, length);
                buffer.erase(0, 4 + length);
                return body;
            }
        }
        std::string data;
        if (!SSH_ChannelReceive(slot, data, GetTickCount(), 20000))
            return std::string();
        buffer += data;
    }
}

void SendSftpPacket(int32_t slot, const std::string& body) {
    ASSERT_EQ(SSH_ChannelSend(slot, SSH_EncodeString(body)), 1) << SSH_GetLastErrorText(slot);
}

// SFTP INIT (version 3) sent raw; the reply must be VERSION 3.
void ExpectSftpVersion3(int32_t slot, std::string& buffer) {
    SendSftpPacket(slot, std::string("\x01", 1) + SSH_EncodeUInt32(3));
    std::string reply = ReadSftpPacket(slot, buffer);
    ASSERT_GE(reply.size(), 5u) << SSH_GetLastErrorText(slot);
    EXPECT_EQ(reply[0], 2);  // SSH_FXP_VERSION
    int32_t pos = 2;
    EXPECT_EQ(SSH_ReadUInt32(reply, pos), 3u);
}

std::string HostKeyBlobFromPubFile(const std::wstring& path) {
    std::string line = testenv::ReadBytes(path);
    size_t start = line.find(' ');
    size_t end = line.find(' ', start + 1);
    return SFTP_Base64Decode(line.substr(start + 1, end - start - 1));
}

using SshOverSshd = sshpeers::SshdTest;

TEST_F(SshOverSshd, PublicKeyLoginOpensTheSftpSubsystem) {
    const SshPeerInfo& peer = Peer();
    Session s;
    ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Code() << " " << s.Error();
    SshSessionInfo info;
    ASSERT_EQ(SSH_GetSessionInfo(s.slot, info), 1);
    EXPECT_EQ(info.protocolState, SSH_STATE_NEWKEYS_DONE);
    EXPECT_EQ(info.encryption, 3);
    EXPECT_EQ(info.kexName, "ecdh-sha2-nistp256");
    EXPECT_EQ(info.cipherClientToServer, "aes128-ctr");
    EXPECT_EQ(info.macServerToClient, "hmac-sha2-256");
    EXPECT_EQ(info.serverVersion.compare(0, 8, "SSH-2.0-"), 0) << info.serverVersion;
    // Our fingerprint of the presented host key is the one ssh-keygen -lf gives, and that of the key file.
    EXPECT_EQ(info.hostFingerprint, peer.fingerprint);
    EXPECT_EQ(SSH_HostKeyFingerprint(HostKeyBlobFromPubFile(peer.folder + L"\\host_rsa.pub")), peer.fingerprint);

    ASSERT_EQ(SSH_AuthPublicKey(s.slot, peer.user, peer.keyFile, ""), 1) << s.Code() << " " << s.Error();
    EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_AUTHENTICATED);
    ASSERT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), 1) << s.Error();
    EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_SUBSYSTEM_READY);
    EXPECT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), 1);  // already open
    std::string buffer;
    ExpectSftpVersion3(s.slot, buffer);
    EXPECT_EQ(SSH_ChannelClose(s.slot), 1);
    ASSERT_EQ(SSH_GetSessionInfo(s.slot, info), 1);
    EXPECT_EQ(info.channelOpen, 0);
    EXPECT_TRUE(SSH_Disconnect(s.slot));
    EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_IDLE);
}

// Several megabytes each way: many packets (sequence numbers, MACs), the server's window running out while we
// send, and our receive window replenished while we read.
TEST_F(SshOverSshd, BulkDataFlowsBothWaysThroughTheWindows) {
    const SshPeerInfo& peer = Peer();
    Session s;
    ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Error();
    ASSERT_EQ(SSH_AuthPublicKey(s.slot, peer.user, peer.keyFile, ""), 1) << s.Error();
    ASSERT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), 1) << s.Error();
    std::string buffer;
    ExpectSftpVersion3(s.slot, buffer);

    const std::string path = peer.remoteRoot + "/bulk.bin";
    std::string content;
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        content.push_back(static_cast<char>((i * 131) >> 3));

    // OPEN (write, create, truncate), then WRITEs of 200000 bytes each, so that each request spans several
    // channel packets and the server's window.
    SendSftpPacket(s.slot, std::string("\x03", 1) + SSH_EncodeUInt32(1) + SSH_EncodeString(path) +
                               SSH_EncodeUInt32(0x1A) + SSH_EncodeUInt32(0));
    std::string handleReply = ReadSftpPacket(s.slot, buffer);
    ASSERT_EQ(handleReply.empty() ? 0 : handleReply[0], 102) << s.Error();
    int32_t pos = 6;
    std::string handle = SSH_ReadString(handleReply, pos);
    uint32_t id = 2;
    for (size_t offset = 0; offset < content.size(); offset += 200000, ++id) {
        std::string piece = content.substr(offset, 200000);
        SendSftpPacket(s.slot, std::string("\x06", 1) + SSH_EncodeUInt32(id) + SSH_EncodeString(handle) +
                                   SSH_EncodeUInt64(static_cast<int64_t>(offset)) + SSH_EncodeString(piece));
        std::string status = ReadSftpPacket(s.slot, buffer);
        ASSERT_EQ(status.size() >= 9 ? status[0] : 0, 101) << s.Error();
        pos = 6;
        ASSERT_EQ(SSH_ReadUInt32(status, pos), 0u) << "write status at " << offset;
    }
    SendSftpPacket(s.slot, std::string("\x04", 1) + SSH_EncodeUInt32(id++) + SSH_EncodeString(handle));
    ReadSftpPacket(s.slot, buffer);
    EXPECT_EQ(testenv::ReadBytes(peer.localRoot + L"\\bulk.bin") == content, true);

    // Read it back in 32 KB requests.
    SendSftpPacket(s.slot, std::string("\x03", 1) + SSH_EncodeUInt32(id++) + SSH_EncodeString(path) +
                               SSH_EncodeUInt32(1) + SSH_EncodeUInt32(0));
    handleReply = ReadSftpPacket(s.slot, buffer);
    ASSERT_EQ(handleReply.empty() ? 0 : handleReply[0], 102) << s.Error();
    pos = 6;
    handle = SSH_ReadString(handleReply, pos);
    std::string back;
    while (back.size() < content.size()) {
        SendSftpPacket(s.slot, std::string("\x05", 1) + SSH_EncodeUInt32(id++) + SSH_EncodeString(handle) +
                                   SSH_EncodeUInt64(static_cast<int64_t>(back.size())) + SSH_EncodeUInt32(32768));
        std::string data = ReadSftpPacket(s.slot, buffer);
        ASSERT_EQ(data.empty() ? 0 : data[0], 103) << s.Error();
        pos = 6;
        back += SSH_ReadString(data, pos);
    }
    EXPECT_EQ(back == content, true);
    SshSessionInfo info;
    SSH_GetSessionInfo(s.slot, info);
    EXPECT_GT(info.receiveSequence, 100u);
    EXPECT_GE(info.localWindow, kSshWindowLowWater);
}

TEST_F(SshOverSshd, KeyTheServerDoesNotKnowIsRefused) {
    const SshPeerInfo& peer = Peer();
    Session s;
    ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Error();
    EXPECT_EQ(SSH_AuthPublicKey(s.slot, peer.user, peer.otherKeyFile, ""), 0);
    EXPECT_EQ(s.Code(), SSH_ERR_AUTH);
    EXPECT_EQ(s.Error().compare(0, 31, "Authentication failed; methods="), 0) << s.Error();
    EXPECT_NE(s.Error().find("publickey"), std::string::npos) << s.Error();
    EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_NEWKEYS_DONE);
    EXPECT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), 0);
    EXPECT_EQ(s.Error(), "Not authenticated");

    // The right key still works on the same connection after the refusal.
    EXPECT_EQ(SSH_AuthPublicKey(s.slot, peer.user, peer.keyFile, ""), 1) << s.Error();
}

TEST_F(SshOverSshd, PublicKeyLoginFailuresBeforeAnyPacket) {
    const SshPeerInfo& peer = Peer();
    Session s;
    EXPECT_EQ(SSH_AuthPublicKey(s.slot, peer.user, L"   ", ""), 0);
    EXPECT_EQ(s.Error(), "Private key path is required");
    EXPECT_EQ(SSH_AuthPassword(s.slot, peer.user, "x"), 0);
    EXPECT_EQ(s.Code(), SSH_ERR_STATE);
    EXPECT_EQ(s.Error(), "Encryption not active");

    ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Error();
    EXPECT_EQ(SSH_AuthPublicKey(s.slot, peer.user, peer.folder + L"\\no_such_key", ""), 0);
    EXPECT_EQ(s.Code(), SSH_ERR_AUTH);
    EXPECT_EQ(s.Error(), "RSA key file not found");
}

TEST_F(SshOverSshd, HostKeyPinIsEnforced) {
    const SshPeerInfo& peer = Peer();
    std::string otherValid = peer.fingerprint;
    otherValid[20] = otherValid[20] == 'A' ? 'B' : 'A';
    std::string lowerPrefix = "sha256:" + peer.fingerprint.substr(7);
    struct Case {
        std::string pin;
        const char* error;
    };
    const Case cases[] = {
        {otherValid, "Host fingerprint mismatch"},
        {"", "Expected host fingerprint is required (SHA256:<43 unpadded base64 characters>)"},
        {"   ", "Expected host fingerprint is required (SHA256:<43 unpadded base64 characters>)"},
        {lowerPrefix, "Expected host fingerprint format is invalid"},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_FALSE(ConnectAndExchangeKeys(s, peer, c.pin));
        EXPECT_EQ(s.Code(), SSH_ERR_PROTOCOL) << c.pin;
        EXPECT_EQ(s.Error(), c.error) << c.pin;
        SshSessionInfo info;
        SSH_GetSessionInfo(s.slot, info);
        EXPECT_EQ(info.protocolState, SSH_STATE_ECDH_INIT_SENT);  // no keys derived
        EXPECT_EQ(info.hostFingerprint, peer.fingerprint);
    }
}

using SshOverPasswordPeer = sshpeers::PasswordPeerTest;

// This server puts an IGNORE message before every encrypted packet, the service accept included.
TEST_F(SshOverPasswordPeer, PasswordLoginAndRefusal) {
    const SshPeerInfo& peer = Peer();
    {
        Session s;
        ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Code() << " " << s.Error();
        ASSERT_EQ(SSH_AuthPassword(s.slot, peer.user, peer.password), 1) << s.Error();
        ASSERT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), 1) << s.Error();
        std::string buffer;
        ExpectSftpVersion3(s.slot, buffer);
        SSH_ChannelClose(s.slot);
    }
    {
        Session s;
        ASSERT_TRUE(ConnectAndExchangeKeys(s, peer, peer.fingerprint)) << s.Error();
        EXPECT_EQ(SSH_AuthPassword(s.slot, peer.user, peer.password + "x"), 0);
        EXPECT_EQ(s.Code(), SSH_ERR_AUTH);
        EXPECT_EQ(s.Error().compare(0, 31, "Authentication failed; methods="), 0) << s.Error();
        EXPECT_NE(s.Error().find("password"), std::string::npos) << s.Error();
        EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_NEWKEYS_DONE);
    }
}

// A scripted peer on loopback: `mode` picks how it misbehaves; `raw` (hex) is what it sends in "raw" mode after
// the identification exchange.
const char kMisbehavingPeer[] = R"PY(
import os, socket, struct
def packet(payload):
    pad = 8 - ((len(payload) + 5) % 8)
    if pad < 4: pad += 8
    return struct.pack('>IB', len(payload) + pad + 1, pad) + payload + b'\0' * pad
def name(s):
    return struct.pack('>I', len(s)) + s.encode()
def recvn(c, n):
    data = b''
    while len(data) < n:
        more = c.recv(n - len(data))
        if not more: raise OSError('closed')
        data += more
    return data
def read_packet(c):
    return recvn(c, struct.unpack('>I', recvn(c, 4))[0])
kexinit = b'\x14' + os.urandom(16) + b''.join(name(n) for n in ['ecdh-sha2-nistp256', 'rsa-sha2-256',
    'aes128-ctr', 'aes128-ctr', 'hmac-sha2-256', 'hmac-sha2-256', 'none', 'none', '', '']) + b'\0' * 5
held = []
srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(8)
announce(srv.getsockname()[1])
while True:
    c, _ = srv.accept()
    held.append(c)
    try:
        if MODE == 'silent': continue
        if MODE == 'old_version': c.sendall(b'SSH-1.5-Old\r\n'); continue
        if MODE == 'long_line': c.sendall(b'x' * 300); continue
        if MODE == 'line_255': c.sendall(b'SSH-2.0-' + b'v' * 245 + b'\r\n')
        else: c.sendall(b'SSH-2.0-MisbehavingPeer\r\n')
        line = b''
        while not line.endswith(b'\r\n'): line += recvn(c, 1)
        if MODE == 'raw': c.sendall(RAW); continue
        read_packet(c)
        if MODE == 'close_after_kexinit': c.close(); continue
        c.sendall(packet(kexinit))
        if MODE == 'disconnect': c.sendall(packet(b'\x01' + struct.pack('>I', 3) + name('no match') + name('')))
        if MODE == 'close_mid_kex': read_packet(c); c.close()
    except OSError:
        pass
)PY";

struct MisbehavingPeer {
    testenv::PythonPeer process;
    int port = 0;
    explicit MisbehavingPeer(const std::string& mode, const std::string& rawHex = "") {
        std::string script = "MODE = '" + mode + "'\nRAW = bytes.fromhex('" + rawHex + "')\n" + kMisbehavingPeer;
        if (process.Start(script))
            port = process.ReadPort();
    }
};

// Runs the client up to the step that should fail. 0 when every step passed.
int32_t RunHandshake(const Session& s, int port, int32_t& failedStep) {
    SSH_SetExpectedHostFingerprint(s.slot, "SHA256:" + std::string(43, 'A'));
    std::string payload;
    failedStep = 1;
    if (!SSH_Connect(s.slot, "127.0.0.1", port, 5000))
        return 0;
    failedStep = 2;
    if (!SSH_VersionExchange(s.slot))
        return 0;
    failedStep = 3;
    if (!SSH_SendKexInit(s.slot))
        return 0;
    failedStep = 4;
    if (!SSH_ReceivePacket(s.slot, payload))
        return 0;
    failedStep = 5;
    if (!SSH_PerformKexECDH(s.slot, payload))
        return 0;
    failedStep = 0;
    return 1;
}

TEST(SshMisbehavingPeer, BrokenHandshakesFailWithoutHanging) {
    auto lengthPacket = [](uint32_t length, int padding) {
        std::string out = SSH_EncodeUInt32(length);
        out.push_back(static_cast<char>(padding));
        std::string hex;
        static const char digits[] = "0123456789abcdef";
        for (unsigned char c : out) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex + std::string(2 * 11, '0');  // rest of the first block and a little more
    };
    struct Case {
        const char* mode;
        std::string raw;
        int step;
        int32_t code;
        const char* error;
    };
    const Case cases[] = {
        {"old_version", "", 2, SSH_ERR_VERSION, "Incompatible SSH version: SSH-1.5-Old\r\n"},
        {"long_line", "", 2, SSH_ERR_RECEIVE, "Failed to receive version"},
        {"close_after_kexinit", "", 4, SSH_ERR_RECEIVE, "Failed to receive packet header"},
        {"close_mid_kex", "", 5, SSH_ERR_KEX_IO, "Failed to receive ECDH_REPLY"},
        {"disconnect", "", 5, SSH_ERR_PROTOCOL, "Expected KEX_ECDH_REPLY, got 1"},
        {"raw", lengthPacket(4, 4), 4, SSH_ERR_PROTOCOL, "Invalid packet length"},
        {"raw", lengthPacket(262145, 4), 4, SSH_ERR_PROTOCOL, "Invalid packet length"},
        {"raw", lengthPacket(13, 4), 4, SSH_ERR_PROTOCOL, "Invalid packet block alignment"},
        {"raw", lengthPacket(12, 3), 4, SSH_ERR_PROTOCOL, "Invalid SSH packet framing"},
        {"raw", lengthPacket(12, 11), 4, SSH_ERR_PROTOCOL, "Invalid SSH packet framing"},  // no payload byte
    };
    for (const Case& c : cases) {
        MisbehavingPeer peer(c.mode, c.raw);
        ASSERT_NE(peer.port, 0) << c.mode;
        Session s;
        int32_t step = 0;
        DWORD start = GetTickCount();
        EXPECT_EQ(RunHandshake(s, peer.port, step), 0) << c.mode;
        EXPECT_EQ(step, c.step) << c.mode << " " << c.error;
        EXPECT_EQ(s.Code(), c.code) << c.mode << " " << c.error;
        EXPECT_EQ(s.Error(), c.error) << c.mode;
        EXPECT_LT(GetTickCount() - start, 5000u) << c.mode;
    }
}

TEST(SshMisbehavingPeer, LongestIdentificationLineIsAccepted) {
    MisbehavingPeer peer("line_255");
    ASSERT_NE(peer.port, 0);
    Session s;
    ASSERT_EQ(SSH_Connect(s.slot, "127.0.0.1", peer.port, 5000), 1) << s.Error();
    ASSERT_EQ(SSH_VersionExchange(s.slot), 1) << s.Error();
    SshSessionInfo info;
    SSH_GetSessionInfo(s.slot, info);
    EXPECT_EQ(info.serverVersion.size(), 253u);
    EXPECT_EQ(SSH_VersionExchange(s.slot), 0);  // only once
    EXPECT_EQ(s.Error(), "Not connected");
}

// A peer that never speaks: the socket's receive time-out ends the wait.
TEST(SshMisbehavingPeer, SilentPeerTimesOut) {
    MisbehavingPeer peer("silent");
    ASSERT_NE(peer.port, 0);
    Session s;
    ASSERT_EQ(SSH_Connect(s.slot, "127.0.0.1", peer.port, 5000), 1) << s.Error();
    DWORD start = GetTickCount();
    EXPECT_EQ(SSH_VersionExchange(s.slot), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(s.Code(), SSH_ERR_RECEIVE);
    EXPECT_GE(took, 9000u);
    EXPECT_LT(took, 15000u);
}

TEST(SshTransport, ConnectArgumentErrors) {
    struct Case {
        std::string host;
        int32_t port;
        int32_t code;
        const char* error;
    };
    const Case cases[] = {
        {std::string(256, 'h'), 22, SSH_ERR_CONNECT, "Failed to connect: Invalid SSH host or port"},
        {std::string("local\0host", 10), 22, SSH_ERR_CONNECT, "Failed to connect: Invalid SSH host or port"},
        {"", 22, SSH_ERR_CONNECT, "Failed to connect: Invalid SSH host or port"},
        {"127.0.0.1", 0, SSH_ERR_CONNECT, "Failed to connect: Invalid SSH host or port"},
        {"127.0.0.1", 65536, SSH_ERR_CONNECT, "Failed to connect: Invalid SSH host or port"},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(SSH_Connect(s.slot, c.host, c.port, 1000), 0);
        EXPECT_EQ(s.Code(), c.code);
        EXPECT_EQ(s.Error(), c.error);
        EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_IDLE);
    }
    // A closed loopback port: refused at once.
    Session s;
    EXPECT_EQ(SSH_Connect(s.slot, "127.0.0.1", 1, 2000), 0);
    EXPECT_EQ(s.Code(), SSH_ERR_CONNECT);
    EXPECT_EQ(s.Error(), "Failed to connect: TCP endpoint failed - error=10061");
    // Steps out of order are refused by state.
    EXPECT_EQ(SSH_VersionExchange(s.slot), 0);
    EXPECT_EQ(s.Error(), "Not connected");
    EXPECT_EQ(SSH_SendKexInit(s.slot), 0);
    EXPECT_EQ(s.Error(), "Version exchange not complete");
    EXPECT_EQ(SSH_PerformKexECDH(s.slot, "x"), 0);
    EXPECT_EQ(s.Error(), "KEX_INIT not sent");
    EXPECT_EQ(SSH_ExchangeNewKeys(s.slot), 0);
    EXPECT_EQ(s.Error(), "Key exchange not complete");
    std::string payload;
    EXPECT_EQ(SSH_ReceivePacket(s.slot, payload), 0);
    EXPECT_EQ(s.Code(), SSH_ERR_NO_SOCKET);
}

TEST(SshTransport, SessionTableLimits) {
    ASSERT_EQ(SSH_Init(), 1);
    int32_t before = SSH_SessionsInUse();
    std::vector<int32_t> slots;
    for (int32_t slot; (slot = SSH_Session_New()) != 0;)
        slots.push_back(slot);
    EXPECT_EQ(static_cast<int32_t>(slots.size()) + before, kSshMaxSessions);
    EXPECT_EQ(SSH_SessionsInUse(), kSshMaxSessions);
    int32_t first = slots.front();
    EXPECT_TRUE(SSH_Session_Free(first));
    EXPECT_FALSE(SSH_Session_Free(first));  // freed once only
    EXPECT_EQ(SSH_Session_New(), first);    // the slot is reused
    for (int32_t slot : slots)
        EXPECT_TRUE(SSH_Session_Free(slot));
    EXPECT_EQ(SSH_SessionsInUse(), before);
    EXPECT_FALSE(SSH_Session_Free(0));
    EXPECT_FALSE(SSH_Session_Free(33));
    EXPECT_EQ(SSH_GetLastErrorText(first), "");
    EXPECT_EQ(SSH_Connect(first, "127.0.0.1", 22, 0), 0);  // freed slot
}

TEST(SshTransport, TimeoutsMeasureAcrossTheTickWrap) {
    EXPECT_FALSE(SSH_HasTimedOut(0, 4000000000u, 0));  // 0 never times out
    EXPECT_TRUE(SSH_HasTimedOut(100, 1100, 1000));
    EXPECT_FALSE(SSH_HasTimedOut(100, 1099, 1000));
    EXPECT_TRUE(SSH_HasTimedOut(4294967000u, 704, 1000));  // 296 + 704 ms across the wrap
    EXPECT_FALSE(SSH_HasTimedOut(4294967000u, 703, 1000));
}

}  // namespace
