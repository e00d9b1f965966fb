// Credential tests of the crypto exchanges against the fake exchanges, which check every signature as the
// exchange does.
#include <gtest/gtest.h>

#include <functional>

#include "trading/exchanges/exch_fixture.h"
#include "ui/cloud/cred_tests_exchanges.h"

namespace {

using exchfix::FakeExchanges;
using exchfix::kKey;
using exchfix::kKrakenSecret;
using exchfix::kPassphrase;
using exchfix::kSecret;

constexpr const char* kExchanges[] = {"BINANCE", "COINBASE", "OKX", "KUCOIN", "BITGET", "BYBIT", "KRAKEN"};

class CredExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(fake().Start()) << "fake exchanges did not start";
        fake().Setup(kSecret);
        for (const char* e : kExchanges)
            MCPV_SetServiceBase(e, fake().BaseUrl());
    }
    void TearDown() override {
        for (const char* e : kExchanges)
            MCPV_SetServiceBase(e, "");
    }
    FakeExchanges& fake() { return FakeExchanges::Get(); }
    // The requests since the last call that carried credentials (the time requests left out).
    std::vector<exchfix::Request> Signed() {
        std::vector<exchfix::Request> out;
        for (const exchfix::Request& r : fake().TakeLog()) {
            if (r.path.substr(0, r.path.find('?')).find("time") == std::string::npos)
                out.push_back(r);
        }
        return out;
    }
};

using Run = std::function<MCPV_TestResult(const std::string& secret, int32_t&, std::string&)>;
struct Exchange {
    const char* name;
    const char* secret;  // the accepted secret
    Run run;
    const char* ok;
    const char* invalid;                    // the message for a wrong secret
    const char* refusal = "bad signature";  // the fake's verdict on it
};

const Exchange kCases[] = {
    {"Binance", kSecret,
     [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestBinance(kKey, s, 0, st, m); },
     "Binance API test OK (HTTP 200).", "Binance API test: key/secret invalid (HTTP 400)."},
    {"Coinbase", kKrakenSecret,
     [](const std::string& s, int32_t& st, std::string& m) {
         return MCPV_TestCoinbase(kKey, s, kPassphrase, 0, st, m);
     },
     "Coinbase API test OK (HTTP 200).", "Coinbase API test: credentials invalid (HTTP 401)."},
    {"OKX", kSecret,
     [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestOKX(kKey, s, kPassphrase, st, m); },
     "OKX API test OK (HTTP 200, code=0).", "OKX API test: credentials invalid (HTTP 401)."},
    {"KuCoin", kSecret,
     [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestKuCoin(kKey, s, kPassphrase, st, m); },
     "KuCoin API test OK (HTTP 200, code=200000).", "KuCoin API test: credentials invalid (HTTP 401).",
     "bad key"},  // version 2 signs the passphrase with the secret
    {"Bitget", kSecret,
     [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestBitget(kKey, s, kPassphrase, st, m); },
     "Bitget API test OK (HTTP 200, code=00000).",
     "Bitget API test: credentials invalid (HTTP 400, code=40009). msg=sign signature error"},
    {"ByBit", kSecret, [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestByBit(kKey, s, st, m); },
     "ByBit API test OK (HTTP 200, retCode=0).", "ByBit API test: credentials invalid (HTTP 401)."},
    {"Kraken", kKrakenSecret,
     [](const std::string& s, int32_t& st, std::string& m) { return MCPV_TestKraken(kKey, s, st, m); },
     "Kraken API test OK (HTTP 200).", "Kraken API test: credentials invalid (HTTP 200)."},
};

// A right secret passes the fake's signature check and a wrong one fails it: the verdict follows the exchange's
// answer, and each test reaches the exchange every time.
TEST_F(CredExchangeTest, EachExchangeAcceptsTheRightSecretAndRejectsAWrongOne) {
    for (const Exchange& c : kCases) {
        fake().Setup(c.secret);
        int32_t status = -5;
        std::string message;
        EXPECT_EQ(c.run(c.secret, status, message), 1) << c.name << ": " << message;
        EXPECT_EQ(status, 200) << c.name;
        EXPECT_EQ(message, c.ok);
        // The same secret typed a second time within the cache's lifetime still goes to the exchange.
        EXPECT_EQ(c.run(c.secret, status, message), 1) << c.name;
        EXPECT_EQ(c.run("d3Jvbmctc2VjcmV0LXZhbHVl", status, message), -1) << c.name;
        EXPECT_EQ(message, c.invalid);
        const std::vector<exchfix::Request> log = Signed();
        ASSERT_EQ(log.size(), 3u) << c.name;
        EXPECT_EQ(log[0].verdict, "ok") << c.name;
        EXPECT_EQ(log[1].verdict, "ok") << c.name;
        EXPECT_EQ(log[2].verdict, c.refusal) << c.name;
    }
}

TEST_F(CredExchangeTest, MissingInputsSendNothing) {
    int32_t status = 3;
    std::string message;
    const std::pair<std::function<MCPV_TestResult()>, const char*> cases[] = {
        {[&] { return MCPV_TestBinance(kKey, "  ", 0, status, message); }, "Binance key/secret missing."},
        {[&] { return MCPV_TestCoinbase(kKey, kKrakenSecret, " ", 0, status, message); },
         "Coinbase key/secret/passphrase missing."},
        {[&] { return MCPV_TestOKX("", kSecret, kPassphrase, status, message); }, "OKX key/secret/passphrase missing."},
        {[&] { return MCPV_TestKuCoin(kKey, "", kPassphrase, status, message); },
         "KuCoin key/secret/passphrase missing."},
        {[&] { return MCPV_TestBitget(kKey, kSecret, "", status, message); }, "Bitget key/secret/passphrase missing."},
        {[&] { return MCPV_TestByBit(" ", kSecret, status, message); }, "ByBit key/secret missing."},
        {[&] { return MCPV_TestKraken(kKey, " \t ", status, message); }, "Kraken key/secret missing."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first(), 0) << c.second;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(message, c.second);
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

// The key check is the signed account query with the server's time, never the unauthenticated ping.
TEST_F(CredExchangeTest, BinanceSendsASignedAccountQuery) {
    int32_t status = 0;
    std::string message;
    ASSERT_EQ(MCPV_TestBinance(kKey, kSecret, 0, status, message), 1);
    const std::vector<exchfix::Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/api/v3/time");
    EXPECT_EQ(log[1].path.rfind("/api/v3/account?recvWindow=5000&timestamp=1700000000123&signature=", 0), 0u)
        << log[1].path;
    EXPECT_EQ(log[1].Header("x-mbx-apikey"), kKey);
    // A wrong key: the exchange's -2015 answer.
    EXPECT_EQ(MCPV_TestBinance("other-key", kSecret, 0, status, message), -1);
    EXPECT_EQ(message, "Binance API test: key/secret invalid (HTTP 401).");
}

TEST_F(CredExchangeTest, BinanceStopsWhenTheServerTimeIsMissing) {
    int32_t status = 0;
    std::string message;
    fake().Queue("/api/v3/time", 503, "busy");
    EXPECT_EQ(MCPV_TestBinance(kKey, kSecret, 0, status, message), 0);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(message, "Binance API test failed: cannot fetch server time (HTTP 503).");
    fake().Queue("/api/v3/time", 200, R"({"serverTime":"soon"})");
    EXPECT_EQ(MCPV_TestBinance(kKey, kSecret, 0, status, message), 0);
    EXPECT_EQ(message, "Binance API test failed: server time parse error.");
    EXPECT_EQ(fake().TakeLog().size(), 2u);
}

TEST_F(CredExchangeTest, SecretsThatDoNotDecodeSendNothing) {
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_TestCoinbase(kKey, "abcde", kPassphrase, 0, status, message), 0);
    EXPECT_EQ(message, "Coinbase API test failed: secret base64 decode failed.");
    EXPECT_EQ(MCPV_TestKraken(kKey, "@@@@", status, message), 0);
    EXPECT_EQ(message, "Kraken API test failed: secret decode failed.");
    EXPECT_TRUE(fake().TakeLog().empty());
}

// A secret copied in the URL-safe alphabet without padding is cleaned before it signs.
TEST_F(CredExchangeTest, KrakenCleansItsSecret) {
    fake().Setup("++++////AQ==");
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_TestKraken(kKey, " ----____AQ ", status, message), 1) << message;
    const std::vector<exchfix::Request> log = Signed();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].verdict, "ok");
}

TEST_F(CredExchangeTest, ExchangeCodesDecideTheVerdict) {
    struct Case {
        std::function<MCPV_TestResult(int32_t&, std::string&)> run;
        const char* path;
        int32_t status;
        std::string body;
        MCPV_TestResult verdict;
        std::string message;
    } cases[] = {
        {[](int32_t& st, std::string& m) { return MCPV_TestOKX(kKey, kSecret, kPassphrase, st, m); },
         "/api/v5/account/balance", 200, R"({"code":"1","data":[]})", 0, "OKX API test inconclusive (HTTP 200)."},
        {[](int32_t& st, std::string& m) { return MCPV_TestOKX(kKey, kSecret, kPassphrase, st, m); },
         "/api/v5/account/balance", 500, R"({"code":"50113","data":[]})", -1,
         "OKX API test: credentials invalid (HTTP 500)."},
        {[](int32_t& st, std::string& m) { return MCPV_TestKuCoin(kKey, kSecret, kPassphrase, st, m); },
         "/api/v1/accounts", 400, R"({"code":"900001"})", -1, "KuCoin API test: credentials invalid (HTTP 400)."},
        {[](int32_t& st, std::string& m) { return MCPV_TestBitget(kKey, kSecret, kPassphrase, st, m); },
         "/api/v2/spot/account/assets", 400, R"({"code":"40014","msg":"Incorrect permissions"})", -1,
         "Bitget API test: key accepted but permission missing (HTTP 400, code=40014). Enable spot order read/write "
         "permission. msg=Incorrect permissions"},
        {[](int32_t& st, std::string& m) { return MCPV_TestBitget(kKey, kSecret, kPassphrase, st, m); },
         "/api/v2/spot/account/assets", 200, R"({"code":"40014","msg":"no access"})", 0,
         "Bitget API test inconclusive (HTTP 200, code=40014). msg=no access"},
        {[](int32_t& st, std::string& m) { return MCPV_TestBitget(kKey, kSecret, kPassphrase, st, m); },
         "/api/v2/spot/account/assets", 200, R"({"code":"40014","msg":")" + std::string(150, 'x') + "\"}", 0,
         "Bitget API test inconclusive (HTTP 200, code=40014). msg=" + std::string(140, 'x')},
        {[](int32_t& st, std::string& m) { return MCPV_TestBitget(kKey, kSecret, kPassphrase, st, m); },
         "/api/v2/spot/account/assets", 503, R"({"code":"5"})", 0, "Bitget API test inconclusive (HTTP 503, code=5)."},
        {[](int32_t& st, std::string& m) { return MCPV_TestByBit(kKey, kSecret, st, m); }, "/v5/account/wallet-balance",
         200, R"({"retCode":10005,"retMsg":"x"})", -1, "ByBit API test: credentials invalid (HTTP 200)."},
        {[](int32_t& st, std::string& m) { return MCPV_TestKraken(kKey, kKrakenSecret, st, m); }, "/0/private/Balance",
         200, R"({"error":["EGeneral:Temporary lockout"]})", 0, "Kraken API test inconclusive (HTTP 200)."},
    };
    for (const Case& c : cases) {
        fake().Queue(c.path, c.status, c.body);
        int32_t status = 0;
        std::string message;
        EXPECT_EQ(c.run(status, message), c.verdict) << c.body;
        EXPECT_EQ(status, c.status) << c.body;
        EXPECT_EQ(message, c.message);
    }
}

// ByBit signs with the server's time in milliseconds, from timeNano (cut to 13 digits) or timeSecond; KuCoin signs
// with the local clock when its time path cannot be reached.
TEST_F(CredExchangeTest, ServerTimesBecomeTheSignedTimestamp) {
    struct Case {
        const char* answer;
        const char* stamp;
    } cases[] = {
        {R"({"retCode":0,"result":{"timeSecond":"1700000000","timeNano":"1700000000123456789"}})", "1700000000123"},
        {R"({"retCode":0,"result":{"timeSecond":"1700000000"}})", "1700000000000"},
        {R"({"retCode":0,"result":{"timeSecond":"17000000"}})", "17000000"},
    };
    for (const Case& c : cases) {
        fake().Queue("/v5/market/time", 200, c.answer);
        int32_t status = 0;
        std::string message;
        MCPV_TestByBit(kKey, kSecret, status, message);
        const std::vector<exchfix::Request> log = Signed();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].Header("x-bapi-timestamp"), c.stamp);
        EXPECT_EQ(log[0].verdict, "ok");
    }
    fake().Drop("/api/v1/timestamp", 1);
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_TestKuCoin(kKey, kSecret, kPassphrase, status, message), 1) << message;
    const std::vector<exchfix::Request> log = Signed();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Header("kc-api-timestamp").size(), 13u);
    EXPECT_EQ(log[0].Header("kc-api-key-version"), "2");
}

}  // namespace
