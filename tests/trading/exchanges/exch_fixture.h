// Shared pieces of the exchange-client tests: the fake exchanges (peers/fake_exchanges.py) with their credentials
// and verdicts, a fixed clock, and a scratch program folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"
#include "support/test_env.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/bitget_client.h"
#include "trading/exchanges/bybit_client.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/exchanges/kucoin_client.h"
#include "trading/exchanges/okx_client.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_gate.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/strategy/swing_identity.h"

namespace exchfix {

constexpr char kKey[] = "test-key-7c1d";
constexpr char kSecret[] = "test-secret-93ab";
// Kraken issues its secrets in Base64.
constexpr char kKrakenSecret[] = "c2VjcmV0LWtyYWtlbi1rZXktZm9yLXRlc3Rz";
constexpr char kPassphrase[] = "pass-phrase";

using testenv::Contains;
using testenv::InitJson;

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

// --- the user's live-trading settings and arming
// Replaces the loaded configuration (and the runtime key snapshot read from it); "" unloads it.
inline void UseConfig(const std::string& json) {
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
}
inline int AnswerYes(const std::string&, const std::string&, UINT) {
    return IDYES;
}
// The user arms live trading in the trade console for this venue: the strategy at its live stage, the warning
// answered Yes.
inline void ArmLiveTrading(const char* venue) {
    KT_SetLiveGateMessageBox(&AnswerYes);
    INT_KT_SetCurrentVenue(venue);
    KT_MicroSetCurrentPromotionState("live_enabled");
    ASSERT_EQ(KT_CheckLiveArming(nullptr), 1) << venue;
}
inline void DisarmLiveTrading() {
    KT_LiveGateDisarm();
    KT_SetLiveGateMessageBox(nullptr);
    KT_MicroSetCurrentPromotionState("paper_only");
    INT_KT_SetCurrentVenue("kraken");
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

// One request as the fake logged it, with the fake's verdict on it: "ok", "bad signature", ... ("queued" when a
// queued reply answered it).
struct Request : testenv::FakeRequest {
    std::string verdict;
};

// The fake exchanges; one per test program, started on first use. The log keeps each path with its query; queued
// replies match the path alone.
class FakeExchanges : public testenv::FakeService {
  public:
    static FakeExchanges& Get() {
        static FakeExchanges fake;
        return fake;
    }
    // The test key and passphrase with this secret as the accepted credentials.
    void Setup(const std::string& secret) {
        Control("setup", "{\"key\":" + testenv::ByteLiteral(kKey) + ",\"secret\":" + testenv::ByteLiteral(secret) +
                             ",\"passphrase\":" + testenv::ByteLiteral(kPassphrase) + "}");
    }
    std::vector<Request> TakeLog() {
        std::vector<Request> out;
        for (const testenv::FakeRequest& logged : FakeService::TakeLog()) {
            Request r;
            static_cast<testenv::FakeRequest&>(r) = logged;
            r.verdict = logged.Member("verdict");
            out.push_back(r);
        }
        return out;
    }

  private:
    FakeExchanges() : FakeService("tests/trading/exchanges/peers/fake_exchanges.py") {}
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
        const std::string base = fake().BaseUrl();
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
