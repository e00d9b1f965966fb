// Key verification by name runs the live tests against the services: keys read from a configuration document
// reach the fakes, and values that stayed protected never do.
#include <gtest/gtest.h>

#include "config/key_verify.h"
#include "cred_fixture.h"
#include "json/json.h"
#include "trading/exchanges/exch_fixture.h"
#include "ui/cloud/cred_registry.h"

namespace {

using credfix::CredServiceTest;

class CredVerifyTest : public CredServiceTest {
  protected:
    void SetUp() override {
        CredServiceTest::SetUp();
        MCPV_InstallCredentialTests();
    }
    void TearDown() override {
        for (int32_t d : docs_)
            W_JSON_FreeHandle(d);
        CredServiceTest::TearDown();
    }
    int32_t Doc(const std::string& json) {
        docs_.push_back(W_JSON_ParseStringUtf8(json));
        return docs_.back();
    }
    std::vector<int32_t> docs_;
};

TEST_F(CredVerifyTest, ServiceKeysFromTheDocumentReachTheirService) {
    const int32_t doc = Doc(R"({"SerperAPIKey":"good-key-4e1f","PolygonAPIKey":"stale","IGAPIKey":"good-key-4e1f",)"
                            R"("IGUsername":"trader","IGPassword":"pa\"ss\\word"})");
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, " serper ", status, message), 1);
    EXPECT_EQ(message, "Serper API test OK (HTTP 200).");
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "polygon", status, message), -1);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "IG", status, message), 1) << message;
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad key", "ok"}));
}

TEST_F(CredVerifyTest, ExchangeKeySetsAreSignedWithTheirSecret) {
    exchfix::FakeExchanges& exchanges = exchfix::FakeExchanges::Get();
    ASSERT_TRUE(exchanges.Start());
    exchanges.Setup(exchfix::kKrakenSecret);
    MCPV_SetServiceBase("KRAKEN", exchanges.BaseUrl());
    MCPV_SetServiceBase("OKX", exchanges.BaseUrl());
    const int32_t doc = Doc(std::string(R"({"KrakenAPIKey":")") + exchfix::kKey + R"(","KrakenAPISecret":")" +
                            exchfix::kKrakenSecret + R"(","OKXAPIKey":")" + exchfix::kKey +
                            R"(","OKXAPISecret":"wrong","OKXAPIPassphrase":")" + exchfix::kPassphrase + R"("})");
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "kraken", status, message), 1) << message;
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "OKX", status, message), -1) << message;
    MCPV_SetServiceBase("KRAKEN", "");
    MCPV_SetServiceBase("OKX", "");
    const std::vector<exchfix::Request> log = exchanges.TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].verdict, "ok");
    EXPECT_EQ(log[1].verdict, "bad signature");
}

TEST_F(CredVerifyTest, ProviderKeyIsTestedOnlyWhenPlainAndPlausible) {
    fake().Accept("sk-live-1234", credfix::kUser, credfix::kPassword);
    int32_t verdict = 9;
    int32_t status = 9;
    std::string detail;
    const int32_t good = Doc(R"({"OpenAIAPIKey":" sk-live-1234 "})");
    EXPECT_EQ(MCPV_LoadAndVerifyProviderKey(good, "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", verdict, status, detail),
              "sk-live-1234");
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(detail, "OpenAI API test OK (HTTP 200).");
    const int32_t revoked = Doc(R"({"OpenAIAPIKey":"sk-revoked"})");
    EXPECT_EQ(MCPV_LoadAndVerifyProviderKey(revoked, "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", verdict, status, detail),
              "");
    EXPECT_EQ(verdict, -1);
    EXPECT_EQ(detail, "OpenAI API test: key invalid (HTTP 401).");
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad key"}));

    const std::pair<const char*, const char*> refused[] = {
        {R"({"OpenAIAPIKey":"crypted-@@not-base64@@"})", "Encrypted value could not be decrypted on this machine."},
        {R"({"OpenAIAPIKey":"not-a-key"})", "Decoded value failed provider key plausibility checks."},
        {R"({})", "Missing or undecodable key."},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(MCPV_LoadAndVerifyProviderKey(Doc(c.first), "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", verdict, status,
                                                detail),
                  "");
        EXPECT_EQ(verdict, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(detail, c.second);
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(CredVerifyTest, ProtectedServiceValueIsNeverSentToTheService) {
    const int32_t doc = Doc(R"({"CoinGeckoAPIKey":"crypted-@@not-base64@@"})");
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "coingecko", status, message), 0);
    EXPECT_EQ(message, "CoinGecko API key missing.");
    EXPECT_TRUE(fake().TakeLog().empty());
}

}  // namespace
