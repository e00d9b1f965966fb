// KuCoin, OKX, Bybit and Bitget clients: signed requests that the fake verifies as each exchange does, request
// shapes, and their failure paths.
#include <gtest/gtest.h>

#include <string>

#include "exch_fixture.h"

using namespace exchfix;

namespace {

// Each test calls one client's functions against the fake exchange, then drains the fake's log
// with TakeLog and compares method, path, headers, body and signature verdict with the expected
// request. Log entries follow the order of the calls, so the indices in a test depend on that
// order and on which calls send nothing. Calls that must fail are judged by their return value and
// by the client's last error code and message. No test sets a usable credential, so working ones
// come from the FakeExchangeTest set-up. The last two tests use no fixture and cover the shared
// clock and number formatting.
std::string Utf8(const std::wstring& w) {
    return plain::Utf8(w);
}

class OtherClients : public FakeExchangeTest {};

TEST_F(OtherClients, KucoinSignsAndShapesItsRequests) {
    EXPECT_FALSE(KUCOIN_Accounts().empty()) << Utf8(KUCOIN_GetLastMessage());
    // Symbol, side and type arrive with stray spaces and capitals but leave trimmed and in lower
    // case. Price 0 drops the price field altogether, as log[1] shows.
    KUCOIN_PlaceOrder(" BTC-USDT ", "BUY", " LIMIT ", 0.01, 0);
    KUCOIN_PlaceOrder("BTC-USDT", "sell", "limit", 0.01, 25000);
    // The id ends up inside the URL path, so its surrounding spaces must be gone before the
    // request is built and signed.
    KUCOIN_CancelOrder(" 5bd6e9286d99522a52e458de ");
    KUCOIN_OpenOrders("BTC-USDT");
    const std::vector<Request> log = fake().TakeLog();
    // ASSERT rather than EXPECT: a shorter log would make the indexed reads below run past its
    // end.
    ASSERT_EQ(log.size(), 5u);
    for (const Request& r : log) {
        EXPECT_EQ(r.verdict, "ok") << r.method << " " << r.path;
        EXPECT_EQ(r.Header("kc-api-passphrase"), kPassphrase);
    }
    EXPECT_EQ(log[1].body, "{\"symbol\":\"BTC-USDT\",\"type\":\"limit\",\"side\":\"buy\",\"size\":\"0.01\"}");
    // A whole number keeps its decimal point, so 25000 is sent as 25000. and not as 25000.0.
    EXPECT_EQ(log[2].body,
              "{\"symbol\":\"BTC-USDT\",\"type\":\"limit\",\"side\":\"sell\",\"size\":\"0.01\",\"price\":\"25000.\"}");
    EXPECT_EQ(log[3].method, "DELETE");
    EXPECT_EQ(log[3].path, "/api/v1/orders/5bd6e9286d99522a52e458de");
    EXPECT_EQ(log[4].path, "/api/v1/orders?symbol=BTC-USDT");
}

TEST_F(OtherClients, KucoinPublicValuesAndLimits) {
    EXPECT_EQ(KUCOIN_Time(), "1700000000123");
    // An empty symbol falls back to BTC-USDT, which log[1] confirms.
    EXPECT_EQ(KUCOIN_GetPrice(""), "37000.5");
    // A depth of 500 goes out as size=100.
    KUCOIN_OrderBook("ETH-USDT", 500);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].path, "/api/v1/market/orderbook/level1?type=BTC-USDT");
    EXPECT_EQ(log[2].path, "/api/v1/market/orderbook/level1?type=ETH-USDT&size=100");
}

TEST_F(OtherClients, KucoinCredentialChecksComeFirst) {
    KUCOIN_SetPassphrase("");
    EXPECT_EQ(KUCOIN_Accounts(), L"");
    EXPECT_EQ(KUCOIN_GetLastErrorCode(), 103);
    // The match starts at the closing bracket, so the text before it, which is not fixed here,
    // stays out of the comparison.
    EXPECT_TRUE(Contains(Utf8(KUCOIN_GetLastMessage()),
                         "] [KUCOIN:KUCOIN_PrivateRequest] Error (103): API Passphrase not set"));
    // The empty log proves that the check stops the call before anything is sent.
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(OtherClients, OkxSignsTheUpperCasedMethodAndQuery) {
    std::string response;
    // The method is trimmed and upper-cased and the query trimmed before signing; the ok verdict
    // on log[0] shows that the signature covers the cleaned text.
    EXPECT_EQ(OKX_PrivateRequestEx(" get ", "/api/v5/trade/orders-pending", " instId=BTC-USDT ", "", response), 200)
        << Utf8(OKX_GetLastMessage());
    EXPECT_FALSE(OKX_PlaceOrder("BTC-USDT", "BUY", "LIMIT", 0.01, 30000.5).empty());
    // PUT is refused with status 0 and never reaches the fake, which is why the log holds two
    // requests after three calls.
    EXPECT_EQ(OKX_PrivateRequestEx("PUT", "/api/v5/trade/order", "", "", response), 0);
    // Cuts off the first 22 characters, which precede the client tag; substr would throw if the
    // message were shorter.
    EXPECT_EQ(Utf8(OKX_GetLastMessage()).substr(22),
              "[OKX:OKX_PrivateRequestEx] Error (100): Unsupported HTTP method: PUT");
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/v5/trade/orders-pending?instId=BTC-USDT");
    EXPECT_EQ(log[0].verdict, "ok");
    const std::string ts = log[0].Header("ok-access-timestamp");
    // Matches an ISO time with milliseconds such as 2026-03-14T10:00:00.000Z: 10 for the date, 1
    // for T, 12 for the time, 1 for Z.
    EXPECT_EQ(ts.size(), 24u);
    EXPECT_EQ(ts.back(), 'Z');
    EXPECT_EQ(log[1].verdict, "ok");
    EXPECT_EQ(log[1].body,
              "{\"instId\":\"BTC-USDT\",\"tdMode\":\"cash\",\"side\":\"buy\",\"ordType\":\"limit\",\"sz\":"
              "\"0.01\",\"px\":\"30000.5\"}");
}

TEST_F(OtherClients, OkxDisabledSendsNothing) {
    OKX_SetEnabled(0);
    EXPECT_EQ(OKX_Ticker("BTC-USDT"), L"");
    EXPECT_EQ(OKX_GetLastErrorCode(), 113);
    EXPECT_TRUE(Contains(Utf8(OKX_GetLastMessage()), "Error (113): Service disabled"));
    // Only the two calls after this line appear in the log, so the disabled ticker call sent
    // nothing.
    OKX_SetEnabled(1);
    EXPECT_EQ(OKX_GetPrice(""), "37000.9");
    // Unlike the KuCoin client, this one passes a depth of 500 through unchanged.
    OKX_OrderBook("ETH-USDT", 500);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/api/v5/market/books?instId=ETH-USDT&sz=500");
}

TEST_F(OtherClients, BybitSignsQueryAndBody) {
    EXPECT_TRUE(Contains(BYBIT_WalletBalance(), L"\"retCode\":0")) << Utf8(BYBIT_GetLastMessage());
    EXPECT_EQ(Utf8(BYBIT_GetLastMessage()), "[BYBIT:BYBIT_PrivateRequest]: OK.");
    // This client upper-cases symbol, side and type, where the KuCoin and OKX clients send the
    // side and type in lower case.
    BYBIT_PlaceOrder("btcusdt", "buy", "limit", 0.5, 0);
    BYBIT_OrderBook("btcusdt", 0);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/v5/account/wallet-balance?accountType=UNIFIED");
    EXPECT_EQ(log[0].verdict, "ok");
    EXPECT_EQ(log[0].Header("x-bapi-recv-window"), "5000");
    EXPECT_FALSE(log[0].HasHeader("content-type"));
    EXPECT_EQ(log[1].verdict, "ok");
    EXPECT_EQ(log[1].Header("content-type"), "application/json");
    EXPECT_EQ(log[1].body,
              "{\"category\":\"spot\",\"symbol\":\"BTCUSDT\",\"side\":\"BUY\",\"orderType\":\"LIMIT\","
              "\"qty\":\"0.5\"}");
    EXPECT_EQ(log[2].path, "/v5/market/orderbook?category=spot&symbol=BTCUSDT&limit=50");
}

TEST_F(OtherClients, BybitFailuresAnswerTheFailureObject) {
    BYBIT_SetApiKey("");
    // Failures give a JSON object with retCode 9999 instead of an empty string, so a caller can
    // parse either outcome the same way.
    EXPECT_EQ(BYBIT_WalletBalance(), L"{\"retCode\":9999,\"retMsg\":\"Balance request failed\"}");
    EXPECT_EQ(Utf8(BYBIT_GetLastMessage()), "[BYBIT:BYBIT_PrivateRequest] Error (101): API Key not set");
    // The canned 503 is answered with the failure object too; its own body is not passed on.
    fake().Queue("/v5/market/tickers", 503, "{}");
    EXPECT_EQ(BYBIT_Ticker("BTCUSDT"), L"{\"retCode\":9999,\"retMsg\":\"Price request failed\"}");
    EXPECT_EQ(BYBIT_GetLastErrorCode(), 105);
}

TEST_F(OtherClients, BitgetSignsWhatTheExchangeChecks) {
    EXPECT_TRUE(Contains(BITGET_OrderHistory("btcusdt", 0), L"\"code\":\"00000\"")) << Utf8(BITGET_GetLastMessage());
    // The type stop goes out as limit, price 0 drops the price field, and size 1 is written as 1.
    // with its point.
    BITGET_PlaceOrder("BTCUSDT", "BUY", "stop", 1, 0);
    BITGET_OrderBook("BTCUSDT", 0);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/api/v2/spot/trade/historyOrders?limit=100&symbol=BTCUSDT");
    EXPECT_EQ(log[0].verdict, "ok");
    EXPECT_EQ(log[1].verdict, "ok");
    EXPECT_EQ(log[1].body, "{\"symbol\":\"BTCUSDT\",\"side\":\"buy\",\"orderType\":\"limit\",\"size\":\"1.\"}");
    EXPECT_EQ(log[2].path, "/api/v2/spot/market/orderbook?symbol=BTCUSDT&limit=100");
    BITGET_SetPassphrase("");
    EXPECT_EQ(BITGET_ServerTime().substr(0, 5), L"{\"cod");  // public: no passphrase needed
    EXPECT_EQ(BITGET_Assets(), L"{\"code\":\"99999\",\"msg\":\"Balance request failed\"}");
    EXPECT_EQ(BITGET_GetLastErrorCode(), 103);
}

TEST(ExchangeClock, UnixSecondsKeepTheFraction) {
    SetClock(MakeTime(1970, 1, 1, 0, 0, 0, 500));
    EXPECT_DOUBLE_EQ(EXCH_UnixTimeSeconds(), 0.5);
    // There is no fixture tear-down here, so the clock source must be put back by hand or later
    // tests would still read 1970.
    EXCH_SetClockSource(nullptr);
}

TEST(ExchangeMask, PointAlwaysWritten) {
    struct Case {
        double value;
        int32_t decimals;
        const char* text;
    };
    // The second value caps the decimals and does not pad: 0.5 stays 0.5, while 0.00012345678 at 9
    // decimals rounds up to 0.000123457.
    const Case cases[] = {
        {2, 10, "2."}, {0.5, 10, "0.5"}, {0.00012345678, 9, "0.000123457"}, {30000.25, 9, "30000.25"}};
    for (const Case& c : cases) {
        EXPECT_EQ(INT_EXCH_FormatMask(c.value, c.decimals), c.text);
    }
}

}  // namespace
