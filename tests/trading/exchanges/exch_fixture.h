// Shared pieces of the exchange-client tests: the fake exchanges (peers/fake_exchanges.py) with their control calls
// and request log, a fixed clock, and a scratch program folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/bitget_client.h"
#include "trading/exchanges/bybit_client.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/exchanges/kucoin_client.h"
#include "trading/exchanges/okx_client.h"

namespace exchfix {

constexpr char kKey[] = "test-key-7c1d";
constexpr char kSecret[] = "test-secret-93ab";
// Kraken issues its secrets in Base64.
constexpr char kKrakenSecret[] = "c2VjcmV0LWtyYWtlbi1rZXktZm9yLXRlc3Rz";
constexpr char kPassphrase[] = "pass-phrase";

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
inline bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// --- a settable clock for the exchange clients
inline SYSTEMTIME& FixedUtc() {
    static SYSTEMTIME t{};
    return t;
}
inline SYSTEMTIME& FixedLocal() {
    static SYSTEMTIME t{};
    return t;
}
inline void FixedClock(SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (utc != nullptr) {
        *utc = FixedUtc();
    }
    if (local != nullptr) {
        *local = FixedLocal();
    }
}
inline SYSTEMTIME MakeTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}
// Sets both clocks to the same moment and installs the seam.
inline void SetClock(const SYSTEMTIME& t) {
    FixedUtc() = t;
    FixedLocal() = t;
    EXCH_SetClockSource(&FixedClock);
}

// --- a scratch program folder
inline std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}
inline std::wstring ScratchProgramFolder() {
    return ScratchFolder();
}
class ScratchProgram {
  public:
    ScratchProgram() {
        ScratchFolder() = testenv::MakeScratchDir(L"exch") + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
    }
    ~ScratchProgram() {
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(ScratchFolder().substr(0, ScratchFolder().size() - 1));
    }
    std::wstring Path(const std::wstring& rel) const { return ScratchFolder() + rel; }
};

// The HTTP client's own GET cache would answer repeated requests without reaching the fake; a clock that leaps
// 10 s on every reading makes every entry stale.
inline uint32_t LeapingTick() {
    static uint32_t t = 0;
    t += 10000;
    return t;
}

struct Request {
    std::string method;
    std::string path;  // with the query
    std::string body;
    std::string verdict;  // the fake's check: "ok", "bad signature", ...
    std::string Header(const std::string& lowerName) const {
        const int32_t doc = W_JSON_ParseStringUtf8(headersJson);
        std::string v = doc > 0 ? W_JSON_GetStringByPathUtf8(doc, lowerName) : std::string();
        if (doc > 0) {
            W_JSON_FreeHandle(doc);
        }
        return v;
    }
    bool HasHeader(const std::string& lowerName) const { return Contains(headersJson, "\"" + lowerName + "\""); }
    std::string headersJson;
};

inline std::string UnixPath(const std::wstring& windowsPath) {
    std::string out = plain::Utf8(windowsPath);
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
    wchar_t full[MAX_PATH * 2];
    const std::wstring script = root + L"\\tests\\trading\\exchanges\\peers\\fake_exchanges.py";
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

class FakeExchanges {
  public:
    static FakeExchanges& Get() {
        static FakeExchanges fake;
        return fake;
    }
    bool Start() {
        if (port_ > 0) {
            return true;
        }
        const std::string script =
            "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_exchanges.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Setup(const std::string& secret) {
        Control("setup", std::string("{\"key\":\"") + kKey + "\",\"secret\":\"" + secret + "\",\"passphrase\":\"" +
                             kPassphrase + "\"}");
    }
    void Queue(const std::string& path, int32_t status, const std::string& body) {
        Control("queue", "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body\":\"" +
                             W_JSON_EscapeStringUtf8(body) + "\"}");
    }
    std::vector<Request> TakeLog() {
        std::vector<Request> out;
        const std::string text = Control("log", "");
        const int32_t doc = W_JSON_ParseStringUtf8(text);
        EXPECT_GT(doc, 0) << text;
        const int32_t n = doc > 0 ? W_JSON_ArrayGetLength(doc, L"") : 0;
        for (int32_t i = 0; i < n; ++i) {
            const std::string at = "[" + std::to_string(i) + "].";
            Request r;
            r.method = W_JSON_GetStringByPathUtf8(doc, at + "method");
            r.path = W_JSON_GetStringByPathUtf8(doc, at + "path");
            r.body = W_JSON_GetStringByPathUtf8(doc, at + "body");
            r.verdict = W_JSON_GetStringByPathUtf8(doc, at + "verdict");
            const int32_t node = W_JSON_FindNodeByPath(doc, plain::Wide(at + "headers"));
            r.headersJson = node != 0 ? plain::Utf8(W_JSON_Node_ToString(node, 0, 0)) : "{}";
            out.push_back(r);
        }
        if (doc > 0) {
            W_JSON_FreeHandle(doc);
        }
        return out;
    }

  private:
    std::string Control(const std::string& what, const std::string& body) {
        std::string reply;
        std::string contentType;
        HTP_HeaderArray headers;
        HTP_Request(body.empty() ? "GET" : "POST", Base() + "/_ctl/" + what, body.empty() ? nullptr : body.data(),
                    body.size(), 0, -1, headers, reply, contentType);
        EXPECT_EQ(HTP_GetLastStatusCode(), 200) << "fake control " << what;
        return reply;
    }
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// Tests that talk to the fake: every client pointed at it, fresh credentials, the real clock.
class FakeExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        ASSERT_TRUE(FakeExchanges::Get().Start()) << "fake exchanges did not start";
        fake().Setup(kSecret);
        INT_HTP_SetCacheClock(&LeapingTick);
        EXCH_SetClockSource(nullptr);
        const std::string base = fake().Base();
        INT_BINANCE_SetHostUrls(base, base + "/testnet");
        BINANCE_Init();
        BINANCE_SetApiKey(kKey);
        BINANCE_SetApiSecret(kSecret);
        INT_KUCOIN_SetProductionUrl(base);
        KUCOIN_Init();
        KUCOIN_SetApiKey(kKey);
        KUCOIN_SetApiSecret(kSecret);
        KUCOIN_SetPassphrase(kPassphrase);
        INT_OKX_SetProductionUrl(base);
        OKX_Init();
        OKX_SetApiKey(kKey);
        OKX_SetApiSecret(kSecret);
        OKX_SetPassphrase(kPassphrase);
        INT_BYBIT_SetProductionUrl(base);
        BYBIT_Init();
        BYBIT_SetApiKey(kKey);
        BYBIT_SetApiSecret(kSecret);
        INT_BITGET_SetProductionUrl(base);
        BITGET_Init();
        BITGET_SetApiKey(kKey);
        BITGET_SetApiSecret(kSecret);
        BITGET_SetPassphrase(kPassphrase);
        KRAKEN_SetBaseUrl(base);
    }
    void TearDown() override {
        INT_HTP_SetCacheClock(nullptr);
        EXCH_SetClockSource(nullptr);
        BINANCE_ClearRequestCredentials();
    }
    FakeExchanges& fake() { return FakeExchanges::Get(); }
    Request OnlyRequest() {
        std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request() : log[0];
    }
};

}  // namespace exchfix
