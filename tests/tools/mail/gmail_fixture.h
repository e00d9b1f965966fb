// Shared helpers of the OAuth2 and Gmail tests: the fake Google peer (tests/tools/mail/peers/fake_google.py), its
// control calls, a scratch program folder for the key files, a settable clock and small JSON readers.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/mail/gmail_client.h"
#include "tools/mail/oauth2_refresh.h"

namespace gfix {

// The credentials the fake accepts by default. The secret holds "/" and "+" so that form encoding shows.
constexpr char kClientId[] = "client-1.apps.example";
constexpr char kClientSecret[] = "s3cr/et+X";
constexpr char kRefreshToken[] = "1//refresh-AAA";

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    explicit Doc(const std::string& utf8) : handle_(W_JSON_ParseStringUtf8(utf8)) {}
    ~Doc() {
        if (handle_ > 0) {
            W_JSON_FreeHandle(handle_);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }
    bool ok() const { return handle_ > 0; }
    std::string Str(const std::string& path) const {
        return W_JSON_FindNodeByPath(handle_, plain::Wide(path)) > 0
                   ? plain::Utf8(W_JSON_GetValueAsString(handle_, plain::Wide(path)))
                   : std::string("<missing>");
    }
    bool Has(const std::string& path) const { return W_JSON_FindNodeByPath(handle_, plain::Wide(path)) > 0; }
    int32_t Len(const std::string& path) const { return W_JSON_ArrayGetLength(handle_, plain::Wide(path)); }

  private:
    int32_t handle_;
};

// --- clock seam: tests set the OAuth clock in seconds
inline double& FakeNow() {
    static double now = 36000.0;  // 10:00:00
    return now;
}
inline double FakeClock() {
    return FakeNow();
}

// --- the program folder (and so the "Keys" folder of the key store) in a scratch folder
inline std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}
inline std::wstring ScratchProgramFolder() {
    return ScratchFolder();
}

// Unix form of a Windows path under Z:.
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

inline std::string PeerScriptPath() {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    return UnixPath(root + L"\\tests\\tools\\mail\\peers\\fake_google.py");
}

// A control or raw call to the fake; returns the HTTP status (0 when nothing came back).
inline int32_t RawCall(const std::string& method, const std::string& url, const std::string& body, std::string& reply) {
    HTP_HeaderArray headers;
    std::string contentType;
    reply.clear();
    HTP_Request(method, url, body.empty() ? nullptr : body.data(), body.size(), 0, -1, headers, reply, contentType);
    return HTP_GetLastStatusCode();
}

// The fake Google peer. One per test suite; Setup() re-arms it for each test.
class FakeGoogle {
  public:
    bool Start() {
        const std::string script = "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_google.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string TokenUrl() const { return Base() + "/token"; }
    std::string ApiBase() const { return Base() + "/gmail/v1"; }

    // Fresh state: accepted credentials, the lifetime the token endpoint reports (negative: none) and an armed
    // rotation of the refresh token (empty: none). Clears the request log.
    void Setup(int32_t expiresIn = 3599, const std::string& rotateTo = "") {
        std::string body = std::string("{\"client_id\":\"") + kClientId + "\",\"client_secret\":\"" + kClientSecret +
                           "\",\"refresh_token\":\"" + kRefreshToken +
                           "\",\"expires_in\":" + (expiresIn < 0 ? std::string("null") : std::to_string(expiresIn)) +
                           ",\"rotate_to\":" + (rotateTo.empty() ? std::string("null") : "\"" + rotateTo + "\"") + "}";
        Control("setup", body);
    }
    // The next request whose path starts with prefix gets this reply.
    void Queue(const std::string& prefix,
               int32_t status,
               const std::string& body,
               const std::string& contentType = "application/json") {
        Control("queue", "{\"prefix\":\"" + prefix + "\",\"status\":" + std::to_string(status) +
                             ",\"body\":" + QuoteJson(body) + ",\"content_type\":\"" + contentType + "\"}");
    }
    void Revoke() { Control("revoke", "{}"); }
    // The requests received since the last call, as a JSON array text.
    std::string TakeLog() { return Control("log", ""); }
    std::string Sent() { return Control("sent", ""); }

  private:
    static std::string QuoteJson(const std::string& text) {
        return plain::Utf8(L"\"" + W_JSON_EscapeString(plain::Wide(text)) + L"\"");
    }
    std::string Control(const std::string& what, const std::string& body) {
        std::string reply;
        const int32_t status = RawCall(body.empty() ? "GET" : "POST", Base() + "/_ctl/" + what, body, reply);
        EXPECT_EQ(status, 200) << "fake control " << what;
        return reply;
    }
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// Key files in a scratch program folder, the clock seam on, the Gmail module at its defaults and pointed at the
// fake, the fake's credentials stored.
class GmailEnvironment {
  public:
    void Enter(FakeGoogle& fake) {
        InitJson();
        ScratchFolder() = testenv::MakeScratchDir(L"gmail") + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        OAUTH_SetClockSource(&FakeClock);
        FakeNow() = 36000.0;
        GMAIL_ResetSettings();
        GMAIL_SetServiceUrls(fake.ApiBase(), fake.TokenUrl());
    }
    void StoreCredentials() {
        ASSERT_TRUE(GMAIL_SaveClientId(kClientId)) << GMAIL_GetLastError();
        ASSERT_TRUE(GMAIL_SaveClientSecret(kClientSecret)) << GMAIL_GetLastError();
        ASSERT_TRUE(GMAIL_SaveRefreshToken(kRefreshToken)) << GMAIL_GetLastError();
    }
    void Leave() {
        GMAIL_ResetSettings();
        GMAIL_SetServiceUrls("", "");
        OAUTH_SetClockSource(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        std::wstring dir = ScratchFolder();
        dir.pop_back();  // the trailing backslash
        testenv::RemoveTree(dir);
    }
};

}  // namespace gfix
