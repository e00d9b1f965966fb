// Binance client: settings, the status log, order validation and parameters, and signed requests that the fake
// verifies as the exchange does.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "exch_fixture.h"

using namespace exchfix;

namespace {

// The client hands out wide text while the expected values here are narrow literals, so the tests
// convert before they compare or print.
std::string Utf8(const std::wstring& w) {
    return plain::Utf8(w);
}

TEST(BinanceSigning, MatchesThePublishedExample) {
    // The signed-endpoint example of the exchange's API documentation.
    std::string digest;
    // The secret comes first and the signed text second. A return of 1 means the digest was
    // written. It holds raw bytes, which HexUpper turns into 64 hex digits.
    ASSERT_EQ(BINANCE_HmacSha256("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j",
                                 "symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&recvWindow="
                                 "5000&timestamp=1499827319559",
                                 digest),
              1);
    EXPECT_EQ(BINANCE_HexUpper(digest), "C8DB56825AE71D6D79447849E617115F4A920FA2ACDCAB2B053C4B2838BD6B71");
}

// Values are trimmed, and symbols are put in upper case. Text that is no number puts the receive
// window back to 5000, and an empty symbol brings back BTCUSDT. In URL encoding a space becomes
// %20, not a plus sign, and the tilde stays as it is.
TEST(BinanceSettings, SettersNormaliseTheirValues) {
    BINANCE_Init();
    BINANCE_SetRecvWindow(" 6000 ");
    EXPECT_EQ(BINANCE_GetRecvWindow(), "6000");
    BINANCE_SetRecvWindow("soon");
    EXPECT_EQ(BINANCE_GetRecvWindow(), "5000");
    BINANCE_SetDefaultSymbol(" ethusdt ");
    EXPECT_EQ(BINANCE_GetDefaultSymbol(), "ETHUSDT");
    BINANCE_SetDefaultSymbol("");
    EXPECT_EQ(BINANCE_GetDefaultSymbol(), "BTCUSDT");
    EXPECT_EQ(BINANCE_UrlEncode("a b&c~"), "a%20b%26c~");
}

TEST(BinanceStatus, LogKeepsTheLastFiftyLines) {
    // A fixed clock makes the time stamp in the message below exact.
    SetClock(MakeTime(2026, 12, 14, 9, 5, 31, 0));
    BINANCE_ClearStatus(1);
    for (int i = 1; i <= 51; ++i) {
        BINANCE_SetStatus("BINANCE_PlaceOrder", "line " + std::to_string(i), 100);
    }
    EXPECT_EQ(Utf8(BINANCE_GetLastMessage()),
              "[12-14-2026 09:05:31] [BINANCE:BINANCE_PlaceOrder] Error (100): line 51");
    const std::string log = BINANCE_GetLog();
    EXPECT_FALSE(Contains(log, "): line 1\r\n"));
    EXPECT_TRUE(Contains(log, "): line 2\r\n"));
    EXPECT_EQ(BINANCE_GetLastErrorCode(), 100);
    // The fixed clock is taken away again, since it would otherwise stay in force for the tests
    // that follow.
    EXCH_SetClockSource(nullptr);
}

// Adds nothing to the base fixture but a suite name of its own for the tests below.
class Binance : public FakeExchangeTest {};

// The key is checked before the secret, with code 101 for the one and 102 for the other, and a
// secret of one space counts as missing. The empty request log shows that both calls stopped
// before the network.
TEST_F(Binance, PrivateRequestNeedsKeyAndSecretBeforeAnyTraffic) {
    BINANCE_SetApiKey("");
    EXPECT_EQ(BINANCE_Account(), L"");
    EXPECT_EQ(BINANCE_GetLastErrorCode(), 101);
    EXPECT_TRUE(Contains(BINANCE_GetLastMessage(), L"[BINANCE:BINANCE_PrivateRequest] Error (101): API Key not set"));
    BINANCE_SetApiKey(kKey);
    BINANCE_SetApiSecret(" ");
    EXPECT_EQ(BINANCE_Account(), L"");
    EXPECT_EQ(BINANCE_GetLastErrorCode(), 102);
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(Binance, OrderValidationFailsBeforeSending) {
    struct Case {
        const char* type;
        double quantity;
        double price;
        double stop;
        const char* message;
    };
    // A price, quantity or stop of 0 means "not given". The third row has a valid quantity and
    // price, so the missing stop price alone can refuse it. The failures share code 100, and just
    // the text tells them apart.
    const Case cases[] = {
        {"limit", 0.5, 0, 0, "Price is required for LIMIT orders"},
        {"MARKET", 0, 0, 0, "Quantity must be positive"},
        {"STOP_LOSS_LIMIT", 1, 100, 0, "Stop price is required for STOP_LOSS/TAKE_PROFIT orders"},
        {" ", 1, 0, 0, "Order type is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(BINANCE_PlaceOrder("btcusdt", "buy", c.type, c.quantity, c.price, c.stop, ""), L"");
        EXPECT_TRUE(Contains(Utf8(BINANCE_GetLastMessage()), std::string("Error (100): ") + c.message));
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

// Each order below goes out with the permit of a passed live-order gate, as every order of the program does.
void PassLiveGate() {
    KtLiveOrder order;
    order.venue = "binance";
    order.pair = "BTCUSDT";
    // The notional has to stay within the max_order_notional of the test's configuration, which is
    // 5.
    order.notional = 1;
    KtLiveGateVerdict verdict;
    // A fatal check ends this helper only, not the test that called it. It also needs a function
    // that returns void.
    ASSERT_EQ(KT_LiveGate(order, verdict), 1) << verdict.code;
}

TEST_F(Binance, SignedOrdersCarryTheirParametersInOrder) {
    // The gate judges an order against this document, so the venue and the pair listed here must
    // match those that PassLiveGate fills in.
    UseConfig(R"({"live_trading":{"enabled":true,"venues":["binance"],"max_order_notional":5,
                  "pair_whitelist":["BTCUSDT"]}})");
    ArmLiveTrading("binance");
    // The gate is passed again before each of the four orders. A new order added to this test
    // needs its own call.
    PassLiveGate();
    const std::wstring limit = BINANCE_PlaceOrder("btcusdt", "buy", "limit", 0.5, 30000.25, 0, "");
    ASSERT_FALSE(limit.empty()) << Utf8(BINANCE_GetLastMessage());
    PassLiveGate();
    BINANCE_MarketBuy("BTCUSDT", 2);
    PassLiveGate();
    BINANCE_MarketSell("BTCUSDT", 0.00012345678);
    PassLiveGate();
    BINANCE_PlaceOrder("BTCUSDT", "SELL", "STOP_LOSS_LIMIT", 1, 99, 95, "IOC");
    // Trading is disarmed and the configuration put back before the log is checked, because a
    // failing ASSERT below leaves the test at once.
    DisarmLiveTrading();
    UseConfig("");
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 4u);
    for (const Request& r : log) {
        EXPECT_EQ(r.verdict, "ok") << r.path;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.Header("x-mbx-apikey"), kKey);
        EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
        // The parameters travel in the query string even for a POST, so the body stays empty
        // although the content type names a form.
        EXPECT_EQ(r.body, "");
    }
    // The signature comes last, after the parameters it covers.
    EXPECT_TRUE(Contains(log[0].path,
                         "&recvWindow=5000&symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=0.5&price=30000.25&"
                         "timeInForce=GTC&signature="))
        << log[0].path;
    // Numbers are sent as plain decimals. A whole number keeps its point, so 2 goes out as "2.",
    // and a long fraction is rounded without an exponent, so 0.00012345678 goes out as
    // 0.000123457.
    EXPECT_TRUE(Contains(log[1].path, "&quantity=2.&signature="));
    EXPECT_TRUE(Contains(log[2].path, "&quantity=0.000123457&signature="));
    EXPECT_TRUE(Contains(log[3].path, "&type=STOP_LOSS_LIMIT&quantity=1.&stopPrice=95.&signature="));
}

TEST_F(Binance, PublicOperationsReadTheirValues) {
    EXPECT_EQ(BINANCE_Time(), "1700000000123");
    EXPECT_EQ(BINANCE_GetPrice(""), "37000.10000000");
    // A depth of 5000 is cut to 1000, and 0 gives the default of 100. The empty symbol is replaced
    // by BTCUSDT.
    BINANCE_OrderBook("", 5000);
    BINANCE_OrderBook("ethbtc", 0);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].path, "/api/v3/ticker/price?symbol=BTCUSDT");
    EXPECT_EQ(log[2].path, "/api/v3/depth?symbol=BTCUSDT&limit=1000");
    EXPECT_EQ(log[3].path, "/api/v3/depth?symbol=ETHBTC&limit=100");
}

TEST_F(Binance, FreeBalanceMatchesTheAssetInAnyCase) {
    EXPECT_EQ(BINANCE_GetFreeBalance("btc"), "0.25000000");
    // An asset the account does not list gives an empty string, which a caller can tell from a
    // balance of zero.
    EXPECT_EQ(BINANCE_GetFreeBalance("DOGE"), "");
    EXPECT_EQ(Utf8(BINANCE_Balances()),
              "[{\"asset\":\"BTC\",\"free\":\"0.25000000\",\"locked\":\"0\"},{\"asset\":"
              "\"USDT\",\"free\":\"1000.5\",\"locked\":\"0\"}]");
}

TEST_F(Binance, RejectedSignatureIsAnHttpFailure) {
    // With a wrong secret the request is still sent. The fake refuses the signature with status
    // 400, and the client reports that as code 105 with an empty answer.
    BINANCE_SetApiSecret("not-the-secret");
    EXPECT_EQ(BINANCE_Account(), L"");
    EXPECT_EQ(BINANCE_GetLastErrorCode(), 105);
    EXPECT_TRUE(Contains(Utf8(BINANCE_GetLastMessage()), "HTTP request failed: ")) << Utf8(BINANCE_GetLastMessage());
    EXPECT_TRUE(Contains(Utf8(BINANCE_GetLastMessage()), "400")) << Utf8(BINANCE_GetLastMessage());
    EXPECT_EQ(OnlyRequest().verdict, "bad signature");
}

TEST_F(Binance, RequestCredentialsStayWithTheirThread) {
    // The process-wide secret is wrong on purpose, so a request can succeed only if it signs with
    // the thread's own credentials.
    BINANCE_SetApiSecret("process-wide-secret");
    // The empty key leaves the process-wide key in use, and just the secret is overridden.
    BINANCE_SetRequestCredentials("", kSecret);
    EXPECT_FALSE(BINANCE_Account().empty());
    int32_t otherCode = 0;
    std::thread other([&] {
        BINANCE_Account();
        otherCode = BINANCE_GetLastErrorCode();
    });
    // Joining first makes otherCode safe to read and fixes the order of the log: this thread's
    // request, then the other one.
    other.join();
    EXPECT_EQ(otherCode, 105);  // the other thread signs with the process-wide secret, which the fake refuses
    EXPECT_EQ(BINANCE_GetApiSecret(), "process-wide-secret");
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].verdict, "ok");
    EXPECT_EQ(log[1].verdict, "bad signature");
}

// Every tool call initialises the client again; the test network once chosen must survive that, or the next order
// would go to the real exchange.
TEST_F(Binance, TestnetSwitchMovesEveryRequestAndSurvivesInit) {
    BINANCE_SetTestnet(1);
    EXPECT_EQ(BINANCE_GetBaseUrl(), fake().BaseUrl() + "/testnet");
    BINANCE_Time();
    // The log is emptied by this check, which is why the same check after Init again finds a
    // single request.
    EXPECT_EQ(OnlyRequest().path, "/testnet/api/v3/time");
    BINANCE_Init();
    EXPECT_EQ(BINANCE_IsTestnet(), 1);
    BINANCE_Time();
    EXPECT_EQ(OnlyRequest().path, "/testnet/api/v3/time");
    // Switching back must restore the plain base address, with no "/testnet" left at its end.
    BINANCE_SetTestnet(0);
    EXPECT_EQ(BINANCE_GetBaseUrl(), fake().BaseUrl());
}

}  // namespace
