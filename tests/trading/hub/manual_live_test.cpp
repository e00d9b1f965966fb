// The manual platform's live orders against the fake exchanges: its own fixed limits refuse before anything is
// sent, every order passes the live-trading gate immediately before the one AddOrder request, and only an answer
// with an empty "error" list and a transaction id counts as accepted.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "trading/console/kt_settings.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/manual/manual_live.h"

using namespace exchfix;

namespace {

constexpr char kAddOrder[] = "/0/private/AddOrder";
constexpr char kAccepted[] = R"({"error":[],"result":{"descr":{"order":"buy"},"txid":["OQCLML-BW3P3-BUCMWZ"]}})";

// The user's settings: live trading on for Kraken, one order worth at most 5, the four manual pairs whitelisted.
std::string Config(bool enabled, bool withKeys, const char* cap = "5") {
    const std::string keys =
        withKeys ? std::string("\"KrakenAPIKey\":\"") + kKey + "\",\"KrakenAPISecret\":\"" + kKrakenSecret + "\","
                 : std::string();
    return "{" + keys + R"("live_trading":{"enabled":)" + (enabled ? "true" : "false") +
           R"(,"venues":["kraken"],"max_order_notional":)" + cap +
           ","
           R"("pair_whitelist":["XRP/USD","ADA/USD","DOGE/USD","TRX/USD"]}})";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string FormAfterNonce(const std::string& body) {
    const size_t amp = body.find('&');
    return amp == std::string::npos ? body : body.substr(amp + 1);
}

// The Kraken client's cache clock stands still, so the stored tickers stay fresh through a test.
uint64_t StillTick() {
    return 5000000;
}

class ManualLive : public FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        fake().Setup(kKrakenSecret);
        KT_Settings() = KT_ConsoleSettings();
        UseConfig(Config(true, true));
        ArmLiveTrading("kraken");
        KRAKEN_SetTickSource(&StillTick);
        KRAKEN_PublicCacheStore("TICKER|pair=XDGUSD", R"({"error":[],"result":{"XDGUSD":{"c":["0.0823","1"]}}})");
        KRAKEN_PublicCacheStore("TICKER|pair=XXRPZUSD", R"({"error":[],"result":{"XXRPZUSD":{"c":["0.45","1"]}}})");
        fake().TakeLog();
    }
    void TearDown() override {
        KRAKEN_SetTickSource(nullptr);
        DisarmLiveTrading();
        UseConfig("");
        FakeExchangeTest::TearDown();
    }
    std::vector<Request> Requests() { return fake().TakeLog(); }

    ScratchProgram program_;
};

// The platform's own limits refuse before any request, whatever the user's settings would allow.
TEST_F(ManualLive, FixedLimitsRefuseBeforeAnythingIsSent) {
    struct Case {
        const char* pair;
        double qty, price;
        const char* type;
        double limit;
        const char* venue;
        const char* result;
    };
    const char* pairMsg = "[ERROR] LIVE trading is limited to cheap Kraken USD pairs (XRP, DOGE, ADA, TRX).";
    const char* capMsg = "[ERROR] LIVE order exceeds tiny-account cap of $2.00 notional.";
    const Case cases[] = {
        {"BTC/USD", 0.00001, 40000, "market", 0, "kraken", pairMsg},
        {"XRP/USDT", 1, 0.45, "market", 0, "kraken", pairMsg},
        {"xrp/usd", 5, 0.45, "market", 0, "kraken", capMsg},    // 2.25
        {"XRP/USD", 6, 0.45, "limit", 0.40, "kraken", capMsg},  // 2.40 at the limit price
        // 25 x 0.0823 = 2.0575; a price cut to 0.08 would make it 2.00 and let it through
        {"DOGE/USD", 25, 0.0823, "market", 0, "kraken", capMsg},
        {"XRP/USD", 4, 0.45, "market", 0, "binance", "[ERROR] LIVE trading is certified for Kraken only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pair) + " x " + std::to_string(c.qty) + " on " + c.venue);
        INT_KT_SetCurrentVenue(c.venue);
        EXPECT_EQ(KT_Manual_LiveOrder(c.pair, "buy", c.qty, c.price, c.type, c.limit), c.result);
        EXPECT_TRUE(Requests().empty());
    }
}

TEST_F(ManualLive, AnOrderWithinTheLimitsIsSentOnceWithItsKrakenCode) {
    struct Case {
        const char* pair;
        const char* side;
        double qty, price;
        const char* type;
        double limit;
        const char* form;  // the AddOrder form after the nonce
        const char* head;  // the start of the result line
    };
    const Case cases[] = {
        // 24 x 0.0823 = 1.9752, under the cap at the real price
        {"doge/usd", "buy", 24, 0.0823, "market", 0, "pair=XDGUSD&type=buy&ordertype=market&volume=24.",
         "[OK] LIVE KRAKEN BUY submitted | 24.00000000 XDGUSD | {"},
        {"XDGUSD", "sell", 10, 0.0823, "market", 0, "pair=XDGUSD&type=sell&ordertype=market&volume=10.",
         "[OK] LIVE KRAKEN SELL submitted | 10.00000000 XDGUSD | {"},
        // 5 at the limit 0.40 is 2.00: within the cap, although 5 at the market 0.45 would not be
        {"XRP/USD", "buy", 5, 0.45, "Limit", 0.40, "pair=XXRPZUSD&type=buy&ordertype=limit&volume=5.&price=0.4",
         "[OK] LIVE KRAKEN BUY submitted | 5.00000000 XXRPZUSD | {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        fake().Setup(kKrakenSecret);
        fake().Queue(kAddOrder, 200, kAccepted);
        const std::string result = KT_Manual_LiveOrder(c.pair, c.side, c.qty, c.price, c.type, c.limit);
        EXPECT_EQ(result.substr(0, std::string(c.head).size()), c.head) << result;
        EXPECT_TRUE(Has(result, "OQCLML-BW3P3-BUCMWZ")) << result;
        const std::vector<Request> log = Requests();
        ASSERT_EQ(log.size(), 1u) << result;
        EXPECT_EQ(log[0].path, kAddOrder);
        EXPECT_EQ(FormAfterNonce(log[0].body), c.form);
    }
}

// Nothing reaches the exchange while the live-trading gate is closed, for any of the user's reasons.
TEST_F(ManualLive, AClosedGateSendsNothing) {
    struct Case {
        const char* name;
        void (*close)();
        const char* code;
    };
    const Case cases[] = {
        {"switch off", [] { UseConfig(Config(false, true)); }, "LIVE_TRADING_DISABLED"},
        {"not armed", [] { KT_LiveGateDisarm(); }, "LIVE_PROMOTION_NOT_CONFIRMED"},
        {"over the user's cap", [] { UseConfig(Config(true, true, "1")); }, "LIVE_NOTIONAL_OVER_CAP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.close();
        fake().Queue(kAddOrder, 200, kAccepted);
        const std::string result = KT_Manual_LiveOrder("XRP/USD", "buy", 4, 0.45, "market", 0);
        EXPECT_TRUE(plain::StartsWith(result, "[ERROR] LIVE KRAKEN BUY refused by the live-trading gate: ")) << result;
        EXPECT_TRUE(Has(result, c.code)) << result;
        EXPECT_TRUE(Requests().empty());
        fake().Setup(kKrakenSecret);  // drops the unused queued answer
        UseConfig(Config(true, true));
        ArmLiveTrading("kraken");
    }
}

TEST_F(ManualLive, OnlyAnAnswerWithATransactionIdAndNoErrorIsAccepted) {
    struct Case {
        const char* answer;
        bool accepted;
    };
    const Case cases[] = {
        {kAccepted, true},
        {R"({"error":[],"result":{}})", false},           // "[]" but no order
        {R"({"error":[],"result":{"txid":[]}})", false},  // an empty id list
        {R"({"error":["EOrder:Insufficient funds"],"result":{"txid":["X"]}})", false},
        {R"(not json [] "error":[)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fake().Setup(kKrakenSecret);
        fake().Queue(kAddOrder, 200, c.answer);
        const std::string result = KT_Manual_KrakenLiveOrder("XRP/USD", "buy", 4, "market", 0);
        if (c.accepted) {
            EXPECT_EQ(result, std::string("[OK] LIVE KRAKEN BUY submitted | 4.00000000 XXRPZUSD | ") + c.answer);
        } else {
            EXPECT_TRUE(plain::StartsWith(result, "[ERROR] LIVE KRAKEN BUY failed: ")) << result;
        }
        EXPECT_EQ(Requests().size(), 1u);
    }
}

TEST_F(ManualLive, KrakenOrderChecksAndCredentials) {
    KRAKEN_SetApiKey("own-key");
    KRAKEN_SetApiSecret("b3duLXNlY3JldA==");
    EXPECT_EQ(KT_Manual_KrakenLiveOrder("XRP/USD", "buy", 0, "market", 0),
              "[ERROR] LIVE KRAKEN: Quantity must be > 0.");
    UseConfig(Config(true, false));
    EXPECT_EQ(KT_Manual_KrakenLiveOrder("XRP/USD", "buy", 4, "market", 0),
              "[ERROR] LIVE KRAKEN: API credentials missing.");
    EXPECT_TRUE(Requests().empty());

    // A limit order without a limit price goes out as a market order, with the stored credentials; a failed order
    // leaves the client's own key and secret as they were.
    UseConfig(Config(true, true));
    fake().Queue(kAddOrder, 200, R"({"error":["EGeneral:Invalid arguments"]})");
    const std::string result = KT_Manual_KrakenLiveOrder("XRP/USD", "sell", 4, "limit", 0);
    EXPECT_EQ(result, R"([ERROR] LIVE KRAKEN SELL failed: {"error":["EGeneral:Invalid arguments"]})");
    const std::vector<Request> log = Requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(FormAfterNonce(log[0].body), "pair=XXRPZUSD&type=sell&ordertype=market&volume=4.");
    EXPECT_EQ(log[0].Header("api-key"), kKey);
    EXPECT_FALSE(Has(result, kKrakenSecret));
    EXPECT_EQ(KRAKEN_GetApiKey(), "own-key");
    EXPECT_EQ(KRAKEN_GetApiSecret(), "b3duLXNlY3JldA==");
    KRAKEN_SetApiKey("");
    KRAKEN_SetApiSecret("");
}

}  // namespace
