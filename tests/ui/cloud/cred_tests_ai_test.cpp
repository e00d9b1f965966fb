// Credential tests of the key services against the fake, which checks each key where its service reads it.
#include <gtest/gtest.h>

#include "cred_fixture.h"
#include "ui/cloud/cred_tests_ai.h"

namespace {

using credfix::CredServiceTest;
using credfix::kKey;
using KeyTestFn = MCPV_TestResult (*)(const std::string&, int32_t&, std::string&);

struct Service {
    const char* name;  // as the messages write it
    KeyTestFn fn;
    int32_t refusedStatus;  // the status of the fake's answer to a wrong key
};
const Service kKeyServices[] = {
    {"OpenAI", &MCPV_TestOpenAI, 401},
    {"OpenRouter", &MCPV_TestOpenRouter, 401},
    {"Agnes-AI", &MCPV_TestAgnes, 401},
    {"Serper", &MCPV_TestSerper, 403},
    {"AlphaVantage", &MCPV_TestAlphaVantage, 200},
    {"CryptoCompare", &MCPV_TestCryptoCompare, 200},
    {"CoinGecko", &MCPV_TestCoinGecko, 401},
    {"Polygon", &MCPV_TestPolygon, 401},
};

TEST_F(CredServiceTest, EachKeyServiceAcceptsTheGoodKeyAndRejectsAWrongOne) {
    for (const Service& s : kKeyServices) {
        const std::string name = s.name;
        int32_t status = -7;
        std::string message = "old";
        EXPECT_EQ(s.fn(std::string(" ") + kKey + " ", status, message), 1) << name;
        EXPECT_EQ(status, 200) << name;
        EXPECT_EQ(message, name + " API test OK (HTTP 200).");
        EXPECT_EQ(s.fn("wrong-key", status, message), -1) << name;
        EXPECT_EQ(status, s.refusedStatus) << name;
        EXPECT_EQ(message, name + " API test: key invalid (HTTP " + std::to_string(s.refusedStatus) + ").");
        EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad key"})) << name;
    }
}

TEST_F(CredServiceTest, BlankKeyIsMissingAndSendsNothing) {
    const std::pair<KeyTestFn, const char*> cases[] = {
        {&MCPV_TestOpenAI, "OpenAI key missing."},
        {&MCPV_TestOpenAIIfSet, "OpenAI key missing."},
        {&MCPV_TestOpenRouter, "OpenRouter key missing."},
        {&MCPV_TestAgnes, "Agnes-AI key missing."},
        {&MCPV_TestSerper, "Serper key missing."},
        {&MCPV_TestAlphaVantage, "AlphaVantage key missing."},
        {&MCPV_TestCryptoCompare, "CryptoCompare API key missing."},
        {&MCPV_TestCoinGecko, "CoinGecko API key missing."},
        {&MCPV_TestPolygon, "Polygon API key missing."},
    };
    for (const auto& c : cases) {
        int32_t status = 55;
        std::string message;
        EXPECT_EQ(c.first("   ", status, message), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(message, c.second);
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

// Answers that only the body decides: the fake's reply is queued for the service's path.
TEST_F(CredServiceTest, AnswerWordsDecideTheVerdict) {
    struct Case {
        KeyTestFn fn;
        const char* path;
        int32_t status;
        const char* body;
        MCPV_TestResult verdict;
        const char* message;
    } cases[] = {
        {&MCPV_TestOpenAI, "/openai/v1/models", 500, R"({"error":"UnAuthorized"})", -1,
         "OpenAI API test: key invalid (HTTP 500)."},
        {&MCPV_TestOpenAI, "/openai/v1/models", 502, "bad gateway", 0, "OpenAI API test inconclusive (HTTP 502)."},
        {&MCPV_TestSerper, "/serper/search", 200, R"({"Error":"quota"})", 0,
         "Serper API test inconclusive (HTTP 200)."},
        {&MCPV_TestSerper, "/serper/search", 200, R"({"error":"Invalid key"})", -1,
         "Serper API test: key invalid (HTTP 200)."},
        {&MCPV_TestAlphaVantage, "/alphavantage/query", 200, R"({"Note":"5 calls per minute"})", 0,
         "AlphaVantage API test inconclusive: rate limit/note returned."},
        {&MCPV_TestAlphaVantage, "/alphavantage/query", 200, R"j({"Time Series (Daily)":{}})j", 0,
         "AlphaVantage API test inconclusive (HTTP 200)."},
        {&MCPV_TestCryptoCompare, "/cryptocompare/data/pricemulti", 200, R"({"ETH":{"USD":1}})", 0,
         "CryptoCompare API test inconclusive (HTTP 200)."},
        {&MCPV_TestCoinGecko, "/coingecko/api/v3/key", 429, R"({"status":"throttled"})", 0,
         "CoinGecko API test inconclusive (HTTP 429)."},
        {&MCPV_TestPolygon, "/polygon/v3/reference/tickers", 200, R"({"status":"OK","results":[]})", 1,
         "Polygon API test OK (HTTP 200)."},
    };
    for (const Case& c : cases) {
        fake().Queue(c.path, c.status, c.body);
        int32_t status = 0;
        std::string message;
        EXPECT_EQ(c.fn(kKey, status, message), c.verdict) << c.body;
        EXPECT_EQ(status, c.status) << c.body;
        EXPECT_EQ(message, c.message);
    }
}

TEST(CredKeyServices, UnreachableServiceFailsWithTheErrorText) {
    const int port = testenv::ClosedPort();
    ASSERT_NE(port, 0);
    MCPV_SetServiceBase("COINGECKO", "http://127.0.0.1:" + std::to_string(port));
    int32_t status = 9;
    std::string message;
    EXPECT_EQ(MCPV_TestCoinGecko(kKey, status, message), 0);
    MCPV_SetServiceBase("COINGECKO", "");
    EXPECT_EQ(status, 0);
    const std::string prefix = "CoinGecko API test failed (network/http). ";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size());
    EXPECT_LE(message.size(), prefix.size() + 140);
}

}  // namespace
