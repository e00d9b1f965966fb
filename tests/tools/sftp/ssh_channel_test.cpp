// Protocol edge cases of authentication, the session channel and the encrypted transport, against a scripted
// SSH server (peers/scripted_ssh_peer.py) that sends exactly the messages each case needs.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/sftp/ssh_auth.h"
#include "tools/sftp/ssh_kex.h"
#include "tools/sftp/ssh_peers.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_test_keys.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Msg(int type, const std::string& body = "") {
    return std::string(1, static_cast<char>(type)) + body;
}

std::string U32(uint32_t v) {
    return SSH_EncodeUInt32(v);
}

std::string Str(const std::string& s) {
    return SSH_EncodeString(s);
}

std::string Data(uint32_t channel, const std::string& data) {
    return Msg(94, U32(channel) + Str(data));
}

// A Python expression for the bytes, runs of one byte written as repetitions: the script travels on a command
// line, which holds 32767 characters at most.
std::string PythonBytes(const std::string& bytes) {
    std::string expr = "b''";
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i])
            ++run;
        if (run >= 16) {
            expr += "+bytes.fromhex('" + Hex(bytes.substr(i, 1)) + "')*" + std::to_string(run);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < bytes.size()) {
            size_t next = 1;
            while (i + next < bytes.size() && bytes[i + next] == bytes[i])
                ++next;
            if (next >= 16)
                break;
            i += next;
        }
        expr += "+bytes.fromhex('" + Hex(bytes.substr(start, i - start)) + "')";
    }
    return "(" + expr + ")";
}

// Replies per client message type, in order; each reply is a list of payloads.
using Script = std::map<int, std::vector<std::vector<std::string>>>;

struct ScriptedPeer {
    testenv::PythonPeer process;
    int port = 0;
    std::string fingerprint;

    explicit ScriptedPeer(const Script& script, const std::string& extra = "") {
        std::string py = "SCRIPT = {";
        for (const auto& [type, replies] : script) {
            py += std::to_string(type) + ": [";
            for (const auto& reply : replies) {
                py += "[";
                for (const std::string& payload : reply)
                    py += PythonBytes(payload) + ",";
                py += "],";
            }
            py += "],";
        }
        py += "}\n" + extra;
        std::string file = sshpeers::PeerScriptDir() + "/scripted_ssh_peer.py";
        py += "exec(compile(open(r'" + file + "').read(), r'" + file + "', 'exec'))\n";
        if (process.Start(py, 20000)) {
            port = process.ReadPort(20000);
            fingerprint = process.ReadLine();
        }
    }

    // The next client message the server saw, as (type, payload); type -1 when none arrives in time.
    int Next(std::string& payload, int timeoutMs = 5000) {
        std::string line = process.ReadLine(timeoutMs);
        if (line.compare(0, 4, "got ") != 0)
            return -1;
        size_t blank = line.find(' ', 4);
        payload = Unhex(line.substr(blank + 1));
        return std::stoi(line.substr(4, blank - 4));
    }

    // Skips messages until one of `type`; its payload, or "" when none comes.
    std::string NextOfType(int type) {
        std::string payload;
        for (int t; (t = Next(payload)) != -1;) {
            if (t == type)
                return payload;
        }
        return std::string();
    }
};

struct Session {
    int32_t slot = 0;
    Session() {
        EXPECT_EQ(SSH_Init(), 1);
        slot = SSH_Session_New();
    }
    ~Session() { SSH_Session_Free(slot); }
    std::string Error() const { return SSH_GetLastErrorText(slot); }
    int32_t Code() const { return SSH_GetLastErrorCode(slot); }
};

bool ExchangeKeys(const Session& s, const ScriptedPeer& peer) {
    SSH_SetExpectedHostFingerprint(s.slot, peer.fingerprint);
    std::string kexinit;
    return SSH_Connect(s.slot, "127.0.0.1", peer.port, 5000) && SSH_VersionExchange(s.slot) &&
           SSH_SendKexInit(s.slot) && SSH_ReceivePacket(s.slot, kexinit) && SSH_PerformKexECDH(s.slot, kexinit) &&
           SSH_ExchangeNewKeys(s.slot);
}

// Key exchange, password login (the scripted server accepts any) and the "sftp" subsystem.
bool OpenChannel(const Session& s, const ScriptedPeer& peer) {
    return ExchangeKeys(s, peer) && SSH_AuthPassword(s.slot, "user", "pw") && SSH_RequestSubsystem(s.slot, "sftp");
}

std::wstring WriteTestKey(const std::wstring& dir) {
    std::wstring path = dir + L"\\id_rsa";
    testenv::WriteBytes(path, sshkeys::kPkcs8);
    return path;
}

TEST(SshScriptedPeer, KeyExchangeEdges) {
    {
        // A 200-character identification string enters the exchange hash whole.
        ScriptedPeer peer({}, "VERSION = b'SSH-2.0-" + std::string(192, 'v') + "'\n");
        ASSERT_NE(peer.port, 0);
        Session s;
        EXPECT_TRUE(ExchangeKeys(s, peer)) << s.Error();
    }
    {
        // An IGNORE before the server's NEWKEYS is refused.
        ScriptedPeer peer({}, "BEFORE_NEWKEYS = [b'\\x02\\x00\\x00\\x00\\x00']\n");
        ASSERT_NE(peer.port, 0);
        Session s;
        EXPECT_FALSE(ExchangeKeys(s, peer));
        EXPECT_EQ(s.Code(), SSH_ERR_PROTOCOL);
        EXPECT_EQ(s.Error(), "Expected NEWKEYS, got 2");
        EXPECT_EQ(SSH_GetProtocolState(s.slot), SSH_STATE_KEX_DONE);
    }
}

TEST(SshScriptedPeer, AuthenticationReplies) {
    const std::string banner = Msg(53, Str("Welcome to the test host") + Str(""));
    struct Case {
        const char* name;
        std::vector<std::string> reply;
        int32_t result;
        int32_t code;
        std::string error;
    };
    const Case cases[] = {
        {"banner then success", {banner, Msg(52)}, 1, 0, "Welcome to the test host"},
        {"ignore then success", {Msg(2, Str("")), Msg(52)}, 1, 0, ""},
        {"partial failure",
         {Msg(51, Str("publickey,password") + std::string(1, '\x01'))},
         0,
         SSH_ERR_AUTH,
         "Authentication failed; methods=publickey,password; partial"},
        {"plain failure", {Msg(51, Str("") + std::string(1, '\0'))}, 0, SSH_ERR_AUTH, "Authentication failed"},
        {"password change request",
         {Msg(60, Str("change it") + Str(""))},
         0,
         SSH_ERR_PROTOCOL,
         "Unexpected auth response: 60"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({{50, {c.reply}}});
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(ExchangeKeys(s, peer)) << s.Error();
        EXPECT_EQ(SSH_AuthPassword(s.slot, "user", "secret"), c.result) << c.name;
        EXPECT_EQ(s.Code(), c.code) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
        // The server saw the password request as the RFC lays it out.
        std::string request = peer.NextOfType(50);
        EXPECT_EQ(request,
                  Msg(50, Str("user") + Str("ssh-connection") + Str("password") + std::string(1, '\0') + Str("secret")))
            << c.name;
    }
}

TEST(SshScriptedPeer, PublicKeyProbeMustEchoTheKey) {
    std::wstring dir = testenv::MakeScratchDir(L"ssh_pk");
    std::wstring keyFile = WriteTestKey(dir);
    const std::string blob = SFTP_Base64Decode(sshkeys::kPublicBase64);
    struct Case {
        const char* name;
        std::string probeReply;
        int32_t result;
        std::string error;
    };
    const Case cases[] = {
        {"echo", Msg(60, Str("rsa-sha2-256") + Str(blob)), 1, ""},
        {"other algorithm", Msg(60, Str("ssh-rsa") + Str(blob)), 0, "Unexpected publickey probe response"},
        {"other key", Msg(60, Str("rsa-sha2-256") + Str(blob + "x")), 0, "Unexpected publickey probe response"},
        {"refused", Msg(51, Str("password") + std::string(1, '\0')), 0, "Authentication failed; methods=password"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({{50, {{c.probeReply}}}});
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(ExchangeKeys(s, peer)) << s.Error();
        EXPECT_EQ(SSH_AuthPublicKey(s.slot, "user", L"  " + keyFile + L" ", ""), c.result) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
        std::string probe = peer.NextOfType(50);
        EXPECT_EQ(probe, Msg(50, Str("user") + Str("ssh-connection") + Str("publickey") + std::string(1, '\0') +
                                     Str("rsa-sha2-256") + Str(blob)))
            << c.name;
        if (c.result == 1) {
            // The signed request carries an rsa-sha2-256 signature the key verifies... over data only client and
            // server know, so here only its form is checked; sshd checks the signature itself in the other tests.
            std::string request = peer.NextOfType(50);
            int32_t pos = 2;
            for (int i = 0; i < 3; ++i)
                SSH_ReadString(request, pos);
            EXPECT_EQ(request[pos - 1], 1);
            ++pos;
            EXPECT_EQ(SSH_ReadString(request, pos), "rsa-sha2-256");
            EXPECT_EQ(SSH_ReadString(request, pos), blob);
            std::string signature = SSH_ReadString(request, pos);
            int32_t spos = 1;
            EXPECT_EQ(SSH_ReadString(signature, spos), "rsa-sha2-256");
            EXPECT_EQ(SSH_ReadString(signature, spos).size(), 128u);
        }
    }
    testenv::RemoveTree(dir);
}

TEST(SshScriptedPeer, ChannelOpenAndSubsystemReplies) {
    const std::string goodConfirm = Msg(91, U32(0) + U32(7) + U32(65536) + U32(32768));
    struct Case {
        const char* name;
        Script script;
        int32_t code;
        std::string error;
        int32_t channelOpen;  // a refused or unexpected subsystem reply closes the channel, a bad adjustment not
    };
    const Case cases[] = {
        {"confirmation of 16 bytes",
         {{90, {{Msg(91, U32(0) + U32(7) + U32(65536) + std::string(3, '\0'))}}}},
         SSH_ERR_PROTOCOL,
         "Malformed channel open confirmation",
         0},
        {"confirmation for channel 1",
         {{90, {{Msg(91, U32(1) + U32(7) + U32(65536) + U32(32768))}}}},
         SSH_ERR_PROTOCOL,
         "Invalid channel open confirmation",
         0},
        {"maximum packet 0",
         {{90, {{Msg(91, U32(0) + U32(7) + U32(65536) + U32(0))}}}},
         SSH_ERR_PROTOCOL,
         "Invalid channel open confirmation",
         0},
        {"open refused",
         {{90, {{Msg(92, U32(0) + U32(1) + Str("no") + Str(""))}}}},
         SSH_ERR_CHANNEL,
         "Channel open rejected",
         0},
        {"subsystem refused", {{98, {{Msg(100, U32(0))}}}}, SSH_ERR_CHANNEL, "Subsystem request failed", 0},
        {"window adjustment of 0",
         {{98, {{Msg(93, U32(0) + U32(0))}}}},
         SSH_ERR_PROTOCOL,
         "Invalid channel window adjustment",
         1},
        {"window adjustment past 2^32",
         {{98, {{Msg(93, U32(0) + U32(4294967295u - 2097152u + 1))}}}},
         SSH_ERR_PROTOCOL,
         "Invalid channel window adjustment",
         1},
        {"short window adjustment",
         {{98, {{Msg(93, U32(0))}}}},
         SSH_ERR_PROTOCOL,
         "Malformed channel window adjustment",
         1},
        {"unexpected reply", {{98, {{Data(0, "x")}}}}, SSH_ERR_PROTOCOL, "Unexpected subsystem response", 0},
        {"global request and adjustment first",
         {{90, {{Msg(80, Str("keepalive@openssh.com") + std::string(1, '\x01')), goodConfirm}}},
          {98, {{Msg(93, U32(0) + U32(1000)), Msg(99, U32(0))}}}},
         0,
         "",
         1},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(c.script);
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(ExchangeKeys(s, peer)) << s.Error();
        ASSERT_EQ(SSH_AuthPassword(s.slot, "user", "pw"), 1) << s.Error();
        EXPECT_EQ(SSH_RequestSubsystem(s.slot, "sftp"), c.code == 0 ? 1 : 0) << c.name;
        EXPECT_EQ(s.Code(), c.code) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
        SshSessionInfo info;
        SSH_GetSessionInfo(s.slot, info);
        EXPECT_EQ(info.channelOpen, c.channelOpen) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(info.remoteWindow, 66536u);
            EXPECT_EQ(info.remoteChannelId, 7u);
            EXPECT_EQ(peer.NextOfType(82), Msg(82));  // the global request was refused
        }
    }
}

TEST(SshScriptedPeer, ChannelReceiveEdges) {
    const std::string ignore = Msg(2, Str(""));
    std::vector<std::string> ignores63(63, ignore), ignores64(64, ignore);
    ignores63.push_back(Data(0, "after 63"));
    ignores64.push_back(Data(0, "after 64"));
    struct Case {
        const char* name;
        std::vector<std::string> reply;
        int32_t result;
        int32_t code;
        std::string error;
        std::string data;
    };
    const Case cases[] = {
        {"plain data", {Data(0, "pong")}, 1, 0, "", "pong"},
        {"63 control messages", ignores63, 1, 0, "", "after 63"},
        {"64 control messages", ignores64, 0, SSH_ERR_PROTOCOL,
         "Too many control messages while waiting for channel data", ""},
        {"data for another channel", {Data(5, "not ours"), Data(0, "ours")}, 1, 0, "", "ours"},
        {"largest data", {Data(0, std::string(32768, 'd'))}, 1, 0, "", std::string(32768, 'd')},
        {"data above the packet limit",
         {Data(0, std::string(32769, 'd'))},
         0,
         SSH_ERR_PROTOCOL,
         "Channel data exceeds advertised packet or window limit",
         ""},
        {"empty data", {Msg(94, U32(0) + U32(0))}, 0, SSH_ERR_PROTOCOL, "Malformed channel data", ""},
        {"length field past the payload",
         {Msg(94, U32(0) + U32(10) + "abc")},
         0,
         SSH_ERR_PROTOCOL,
         "Malformed channel data",
         ""},
        {"disconnect without text",
         {Msg(1, U32(11) + Str("") + Str(""))},
         0,
         SSH_ERR_CHANNEL,
         "SSH peer disconnected (reason 11)",
         ""},
        {"disconnect with text", {Msg(1, U32(2) + Str("bye") + Str(""))}, 0, SSH_ERR_CHANNEL, "bye (reason 2)", ""},
        {"extended data",
         {Msg(95, U32(0) + U32(1) + Str("err"))},
         0,
         SSH_ERR_CHANNEL,
         "SSH channel reported extended error data",
         ""},
        {"channel success",
         {Msg(99, U32(0))},
         0,
         SSH_ERR_PROTOCOL,
         "Unexpected SSH channel response while waiting for data",
         ""},
        {"unknown message",
         {Msg(200)},
         0,
         SSH_ERR_PROTOCOL,
         "Unexpected SSH message while waiting for channel data: 200",
         ""},
        {"global request without reply byte",
         {Msg(80, Str("x"))},
         0,
         SSH_ERR_PROTOCOL,
         "Malformed SSH global request",
         ""},
        {"end of file", {Msg(96, U32(0))}, 0, 0, "", ""},
        {"changed ciphertext byte", {"CORRUPT" + Data(0, "pong")}, 0, SSH_ERR_MAC, "MAC verification failed", ""},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({{94, {c.reply}}});
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
        ASSERT_EQ(SSH_ChannelSend(s.slot, "ping"), 1) << s.Error();
        std::string data = "stale";
        EXPECT_EQ(SSH_ChannelReceive(s.slot, data, GetTickCount(), 10000), c.result) << c.name;
        EXPECT_EQ(s.Code(), c.code) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
        EXPECT_EQ(data == c.data, true) << c.name << ": " << data.size() << " bytes";
    }
}

// The receive window: no adjustment while it stays at 262144 or more, then one that restores 1048576.
TEST(SshScriptedPeer, ReceiveWindowIsReplenishedAtTheLowWaterMark) {
    std::vector<std::string> burst(24, Data(0, std::string(32768, 'w')));  // 786432 bytes: window left 262144
    burst.push_back(Data(0, "!"));
    ScriptedPeer peer({{94, {burst}}});
    ASSERT_NE(peer.port, 0);
    Session s;
    ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
    ASSERT_EQ(SSH_ChannelSend(s.slot, "go"), 1);
    SshSessionInfo info;
    for (int i = 0; i < 24; ++i) {
        std::string data;
        ASSERT_EQ(SSH_ChannelReceive(s.slot, data, GetTickCount(), 10000), 1) << i << " " << s.Error();
    }
    SSH_GetSessionInfo(s.slot, info);
    EXPECT_EQ(info.localWindow, 262144u);
    std::string data;
    ASSERT_EQ(SSH_ChannelReceive(s.slot, data, GetTickCount(), 10000), 1);
    EXPECT_EQ(data, "!");
    SSH_GetSessionInfo(s.slot, info);
    EXPECT_EQ(info.localWindow, kSshLocalWindow);
    EXPECT_EQ(peer.NextOfType(93), Msg(93, U32(7) + U32(786433)));
}

TEST(SshScriptedPeer, SendingFollowsPacketSizeAndWindow) {
    const std::string payload(100000, 's');
    auto pieces = [](ScriptedPeer& peer, size_t count) {
        std::vector<size_t> sizes;
        while (sizes.size() < count) {
            std::string data = peer.NextOfType(94);
            if (data.empty())
                break;
            sizes.push_back(data.size() - 9);
        }
        return sizes;
    };
    {
        ScriptedPeer peer({});
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
        EXPECT_EQ(SSH_ChannelSend(s.slot, payload), 1) << s.Error();
        EXPECT_EQ(pieces(peer, 4), (std::vector<size_t>{32768, 32768, 32768, 1696}));
    }
    {
        // A window of 40000: the client waits after 40000 bytes until the server adds more.
        ScriptedPeer peer({{94, {{}, {Msg(2, Str("")), Msg(93, U32(0) + U32(100000))}}}}, "WINDOW = 40000\n");
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
        EXPECT_EQ(SSH_ChannelSend(s.slot, payload), 1) << s.Error();
        EXPECT_EQ(pieces(peer, 4), (std::vector<size_t>{32768, 7232, 32768, 27232}));
        SshSessionInfo info;
        SSH_GetSessionInfo(s.slot, info);
        EXPECT_EQ(info.remoteWindow, 40000u);
    }
    const struct {
        const char* name;
        std::string reply;
        int32_t code;
        const char* error;
    } failures[] = {
        {"end of file", Msg(96, U32(0)), SSH_ERR_CHANNEL, "Channel closed while waiting for window adjustment"},
        {"adjustment of 0", Msg(93, U32(0) + U32(0)), SSH_ERR_PROTOCOL, "Invalid channel window adjustment"},
        {"data", Data(0, "x"), SSH_ERR_PROTOCOL, "Unexpected message while waiting for channel window adjustment"},
    };
    for (const auto& f : failures) {
        ScriptedPeer peer({{94, {{}, {f.reply}}}}, "WINDOW = 40000\n");
        ASSERT_NE(peer.port, 0);
        Session s;
        ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
        EXPECT_EQ(SSH_ChannelSend(s.slot, payload), 0) << f.name;
        EXPECT_EQ(s.Code(), f.code) << f.name;
        EXPECT_EQ(s.Error(), f.error) << f.name;
    }
}

TEST(SshScriptedPeer, CloseSendsEofAndCloseOnce) {
    ScriptedPeer peer({});
    ASSERT_NE(peer.port, 0);
    Session s;
    EXPECT_EQ(SSH_ChannelClose(s.slot), 1);  // no channel: nothing sent
    ASSERT_TRUE(OpenChannel(s, peer)) << s.Error();
    EXPECT_EQ(SSH_ChannelClose(s.slot), 1);
    EXPECT_EQ(peer.NextOfType(96), Msg(96, U32(7)));
    std::string next;
    EXPECT_EQ(peer.Next(next), 97);
    EXPECT_EQ(next, Msg(97, U32(7)));
    EXPECT_EQ(SSH_ChannelSend(s.slot, "x"), 0);  // the channel is closed
    std::string data;
    EXPECT_EQ(SSH_ChannelReceive(s.slot, data, GetTickCount(), 1000), 0);
}

}  // namespace
