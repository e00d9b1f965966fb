// Shared helpers of the mail client tests: the SMTP (aiosmtpd) and IMAP (dovecot) peers, settings for them, and
// small readers of request and result documents.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/mail/smtp_settings.h"

namespace mailfix {

// The peers' fixed account. The password holds a double quote and a backslash so that quoting is exercised.
constexpr char kUser[] = "tester";
constexpr char kPassword[] = "pa\"ss\\word";
// The tests keep their password under a key-store name of their own (other test programs use the default one).
constexpr char kKeyName[] = "MailTest_SMTP";

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// The Unix form of a Windows path under Z: (the peers are Unix programs).
inline std::string UnixPath(const std::wstring& windowsPath) {
    wchar_t full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(windowsPath.c_str(), MAX_PATH * 2, full, nullptr);
    std::string out = plain::Utf8(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : windowsPath);
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') {
        out.erase(0, 2);
    }
    for (char& c : out) {
        c = c == '\\' ? '/' : c;
    }
    return out;
}

inline std::wstring WindowsPath(const std::string& unixPath) {
    std::wstring out = L"Z:" + plain::Wide(unixPath);
    for (wchar_t& c : out) {
        c = c == L'/' ? L'\\' : c;
    }
    return out;
}

// Unix path of a peer script in tests/tools/mail/peers.
inline std::string PeerScript(const std::string& name) {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    return UnixPath(root + L"\\tests\\tools\\mail\\peers\\" + plain::Wide(name));
}

// A Python string literal of a text (for fixtures embedded in a peer's start script).
inline std::string PyLiteral(const std::string& text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// The aiosmtpd peer: plain+STARTTLS, implicit TLS, no-TLS and four raw misbehaving servers.
struct SmtpPeer {
    testenv::PythonPeer peer;
    std::string folder;  // Unix path of the saved messages
    int plain = 0, implicit = 0, notls = 0, greet554 = 0, longreply = 0, dropper = 0, auth503 = 0;

    bool Start() {
        const std::string script =
            "exec(compile(open(" + PyLiteral(PeerScript("smtp_peer.py")) + ").read(), 'smtp_peer.py', 'exec'))\n";
        if (!peer.Start(script, 30000)) {
            return false;
        }
        folder = peer.ReadLine(30000);
        int* ports[] = {&plain, &implicit, &notls, &greet554, &longreply, &dropper, &auth503};
        for (int* p : ports) {
            *p = peer.ReadPort(30000);
            if (*p == 0) {
                return false;
            }
        }
        return !folder.empty();
    }
    // Saved message n (1-based) and its metadata JSON; empty when missing.
    std::string Message(int n) const {
        return testenv::ReadBytes(WindowsPath(folder) + L"\\" + std::to_wstring(n) + L".eml");
    }
    std::string Meta(int n) const {
        return testenv::ReadBytes(WindowsPath(folder) + L"\\" + std::to_wstring(n) + L".json");
    }
    int SavedCount() const {
        int n = 0;
        while (!Message(n + 1).empty()) {
            ++n;
        }
        return n;
    }
    ~SmtpPeer() { peer.Stop(); }  // the peer removes its folder when it ends
};

// A dovecot serving the test user's INBOX, filled with `messages` (CR LF texts) before it starts. `morePython`
// may append further messages built by the peer itself (the start script travels on a command line of
// limited length, so large fixtures are built there).
struct ImapPeer {
    testenv::PythonPeer peer;
    std::string folder;
    int port = 0;

    bool Start(const std::vector<std::string>& messages, const std::string& morePython = "") {
        std::string script = "MESSAGES=[";
        for (const std::string& m : messages) {
            script += PyLiteral(m) + ",";
        }
        script += "]\n" + morePython + "\nexec(compile(open(" + PyLiteral(PeerScript("imap_peer.py")) +
                  ").read(), 'imap_peer.py', 'exec'))\n";
        if (!peer.Start(script, 30000)) {
            return false;
        }
        folder = peer.ReadLine(30000);
        port = peer.ReadPort(30000);
        return !folder.empty() && port > 0;
    }
    // Files in the user's Maildir (new and cur) that are not marked deleted.
    int MaildirCount() const {
        int n = 0;
        for (const wchar_t* sub : {L"new", L"cur"}) {
            WIN32_FIND_DATAW fd;
            const std::wstring pattern = WindowsPath(folder) + L"\\home\\tester\\Maildir\\" + sub + L"\\*";
            HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) {
                continue;
            }
            do {
                n += (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return n;
    }
    // Has the peer's own second client flag the messages with these sequence numbers (blank-separated) deleted
    // and expunge them, as another mail program would; false when it does not report back within 20 s.
    bool ExpungeByOtherClient(const std::string& numbers) const {
        const std::wstring dir = WindowsPath(folder);
        if (!testenv::WriteBytes(dir + L"\\other-client-expunge.part", numbers) ||
            !MoveFileW((dir + L"\\other-client-expunge.part").c_str(), (dir + L"\\other-client-expunge").c_str())) {
            return false;
        }
        for (int i = 0; i < 400; ++i) {
            if (!testenv::ReadBytes(dir + L"\\other-client-done").empty()) {
                return true;
            }
            Sleep(50);
        }
        return false;
    }
    ~ImapPeer() { peer.Stop(); }  // the peer stops dovecot and removes its folder when it ends
};

// Fresh settings for the SMTP peer on `port` with the account and its password stored.
inline void ConfigureSmtp(int port, int32_t tlsMode, int32_t authMode) {
    SMTP_ResetSettings();
    SMTP_SetKeyStoreName(kKeyName);
    SMTP_SetHost("127.0.0.1");
    SMTP_SetPort(port);
    SMTP_SetTlsMode(tlsMode);
    SMTP_SetAuthMode(authMode);
    SMTP_SetUser(kUser);
    SMTP_SetFromAddress("sender@example.test");
    SMTP_SetTimeoutMs(10000);
    EXPECT_EQ(SMTP_SavePassword(kPassword, 0), 1) << SMTP_GetLastError();
}

// A JSON string literal of a text (backslash, double quote, CR and LF escaped).
inline std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    ~Doc() {
        if (handle_ > 0) {
            W_JSON_FreeHandle(handle_);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }
    std::string Str(const std::wstring& path) const { return plain::Utf8(W_JSON_GetStringByPath(handle_, path)); }
    std::string Value(const std::wstring& path) const { return plain::Utf8(W_JSON_GetValueAsString(handle_, path)); }
    std::string Json() const { return plain::Utf8(W_JSON_ToString(handle_, 0, 0)); }

  private:
    int32_t handle_;
};

}  // namespace mailfix
