// Real SSH servers for the tests of tools/sftp, started through a Python peer (tests/tools/sftp/peers/):
// - Sshd: OpenSSH's sshd on a free loopback port, public-key logins with an RSA key made by ssh-keygen
//   (keyFile; otherKeyFile is a valid key the server does not accept), "sftp" subsystem.
// - PasswordPeer: an asyncssh server with an SFTP subsystem and one user with a fixed test password.
// Each peer works in its own fresh temporary folder; remoteRoot is an empty folder in it (as the server sees it,
// an absolute path) and localRoot the same folder as this program sees it. Closing the peer stops the server and
// removes the folder.
//
// Header-only: the test programs are built from their *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/test_env.h"

namespace sshpeers {

struct SshPeerInfo {
    std::string host = "127.0.0.1";
    int32_t port = 0;
    std::string user;
    std::wstring keyFile;       // authorised RSA private key (PEM, "RSA PRIVATE KEY"), empty for PasswordPeer
    std::wstring otherKeyFile;  // RSA private key the server does not accept, empty for PasswordPeer
    std::string password;       // empty for Sshd
    std::string fingerprint;    // host key as "SHA256:..." (ssh-keygen -lf of the host key)
    std::string remoteRoot;     // e.g. "/tmp/varnholt-sshd-xxxx/root"
    std::wstring localRoot;     // e.g. L"Z:\\tmp\\varnholt-sshd-xxxx\\root"
    std::wstring folder;        // the peer's temporary folder as this program sees it
};

enum class PeerKind { Sshd, PasswordPeer };

inline std::wstring UnixToWindowsPath(const std::string& unixPath) {
    std::wstring out = L"Z:";
    for (char c : unixPath)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

// The peers folder as a Unix path (the Python peer runs outside Wine); empty when the sources are not on Z:.
inline std::string PeerScriptDir() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"VARNHOLT_SOURCE", buf, static_cast<DWORD>(std::size(buf)));
    std::wstring source = (n > 0 && n < std::size(buf)) ? std::wstring(buf, n) : testenv::TestBinDir() + L"\\..\\..";
    if (source.size() < 2 || (source[0] != L'Z' && source[0] != L'z') || source[1] != L':')
        return std::string();
    std::string unixPath;
    for (size_t i = 2; i < source.size(); ++i) {
        wchar_t c = source[i];
        if (c > 0x7E)
            return std::string();
        unixPath += c == L'\\' ? '/' : static_cast<char>(c);
    }
    return unixPath + "/tests/tools/sftp/peers";
}

class SshPeer {
  public:
    // Starts the server; false with `error` when it does not come up within 30 s. `options` is Python run before
    // the peer's script (the optional settings it documents, such as "LOGIN_USER = 'nobody'").
    bool Start(PeerKind kind, std::string& error, const std::string& options = "") {
        std::string dir = PeerScriptDir();
        if (dir.empty()) {
            error = "cannot locate tests/tools/sftp/peers";
            return false;
        }
        std::string script = dir + (kind == PeerKind::Sshd ? "/sshd_peer.py" : "/password_peer.py");
        if (!process_.Start(options + "\nexec(compile(open(r'" + script + "').read(), r'" + script + "', 'exec'))",
                            30000)) {
            error = "python peer did not start";
            return false;
        }
        info_ = SshPeerInfo{};
        info_.port = process_.ReadPort(30000);
        std::string base = process_.ReadLine(5000);
        info_.fingerprint = process_.ReadLine(5000);
        info_.user = process_.ReadLine(5000);
        if (kind == PeerKind::PasswordPeer)
            info_.password = process_.ReadLine(5000);
        std::string ready = process_.ReadLine(15000);
        if (info_.port == 0 || base.empty() || ready != "ready") {
            error = "peer did not announce itself (port " + std::to_string(info_.port) + ", folder '" + base + "')";
            process_.Stop();
            return false;
        }
        info_.folder = UnixToWindowsPath(base);
        info_.remoteRoot = base + "/root";
        info_.localRoot = info_.folder + L"\\root";
        if (kind == PeerKind::Sshd) {
            info_.keyFile = info_.folder + L"\\client_rsa";
            info_.otherKeyFile = info_.folder + L"\\other_rsa";
        }
        return true;
    }

    void Stop() { process_.Stop(); }
    const SshPeerInfo& Info() const { return info_; }

  private:
    testenv::PythonPeer process_;
    SshPeerInfo info_;
};

// gtest fixtures that share one server per test suite: derive a suite from SshdTest or PasswordPeerTest (or an
// SshPeerSuite with peer options of its own) and read Peer(). A server that does not start fails every test of the
// suite with the reason.
template <PeerKind Kind, const char* Options = nullptr>
class SshPeerSuite : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        peer_ = std::make_unique<SshPeer>();
        if (!peer_->Start(Kind, startError_, Options != nullptr ? Options : ""))
            peer_.reset();
    }
    static void TearDownTestSuite() { peer_.reset(); }

  protected:
    void SetUp() override { ASSERT_TRUE(peer_) << "SSH test server did not start: " << startError_; }
    static const SshPeerInfo& Peer() { return peer_->Info(); }

  private:
    static inline std::unique_ptr<SshPeer> peer_;
    static inline std::string startError_;
};

using SshdTest = SshPeerSuite<PeerKind::Sshd>;
using PasswordPeerTest = SshPeerSuite<PeerKind::PasswordPeer>;

}  // namespace sshpeers
