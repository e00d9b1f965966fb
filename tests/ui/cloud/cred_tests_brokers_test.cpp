// Credential tests of Bitpanda, IG and the IB Gateway against their fakes.
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "cred_fixture.h"
#include "json/json.h"
#include "ui/cloud/cred_tests_brokers.h"

namespace {

using credfix::CredServiceTest;
using credfix::kKey;
using credfix::kPassword;
using credfix::kUser;

TEST_F(CredServiceTest, BitpandaTriesThePublicPathOnlyAfterA404) {
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_TestBitpanda(kKey, status, message), 1);
    EXPECT_EQ(message, "Bitpanda API test OK (HTTP 200).");
    EXPECT_EQ(MCPV_TestBitpanda("other", status, message), -1);
    EXPECT_EQ(message, "Bitpanda API test: key invalid (HTTP 401).");
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad key"}));

    fake().Queue("/bitpanda/v1/account/balances", 404, "{}");
    EXPECT_EQ(MCPV_TestBitpanda(kKey, status, message), 0);
    EXPECT_EQ(message, "Bitpanda API test inconclusive (HTTP 404).");
    fake().Queue("/bitpanda/v1/account/balances", 404, "{}");
    fake().Queue("/bitpanda/public/v1/account/balances", 200, "{}");
    EXPECT_EQ(MCPV_TestBitpanda(kKey, status, message), 1);
    const std::vector<testenv::FakeRequest> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].path, "/bitpanda/public/v1/account/balances");
    EXPECT_EQ(log[3].Header("authorization"), std::string("Bearer ") + kKey);
}

// The fake parses the login body and compares it, so a password with a quote and a backslash shows the escaping.
TEST_F(CredServiceTest, IGLogsInWithTheEscapedLogin) {
    int32_t status = 0;
    std::string message;
    EXPECT_EQ(MCPV_TestIG(kKey, kUser, kPassword, status, message), 1) << message;
    EXPECT_EQ(message, "IG API test OK (HTTP 200).");
    EXPECT_EQ(MCPV_TestIG(kKey, kUser, "wrong", status, message), -1);
    EXPECT_EQ(message, "IG API test: credentials invalid (HTTP 401).");
    EXPECT_EQ(MCPV_TestIG("other", kUser, kPassword, status, message), -1);
    EXPECT_EQ(message, "IG API test: credentials invalid (HTTP 403).");
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad login", "bad key"}));
}

TEST_F(CredServiceTest, IGAnswerDecidesTheVerdict) {
    struct Case {
        int32_t status;
        const char* body;
        MCPV_TestResult verdict;
        const char* message;
    } cases[] = {
        {201, R"({"clientId":"C9"})", 1, "IG API test OK (HTTP 201)."},
        {200, R"({"status":"fine"})", 0, "IG API test inconclusive (HTTP 200)."},
        {500, R"({"errorCode":"error.security.invalid-details"})", -1, "IG API test: credentials invalid (HTTP 500)."},
    };
    for (const Case& c : cases) {
        fake().Queue("/ig/gateway/deal/session", c.status, c.body);
        int32_t status = 0;
        std::string message;
        EXPECT_EQ(MCPV_TestIG(kKey, kUser, kPassword, status, message), c.verdict) << c.body;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(CredServiceTest, MissingBrokerInputsSendNothing) {
    int32_t status = 4;
    std::string message;
    EXPECT_EQ(MCPV_TestBitpanda(" ", status, message), 0);
    EXPECT_EQ(message, "Bitpanda API key missing.");
    EXPECT_EQ(MCPV_TestIG(kKey, kUser, "  ", status, message), 0);
    EXPECT_EQ(message, "IG API key/username/password missing.");
    EXPECT_EQ(MCPV_TestIBGateway("localhost", "", "tok", status, message), 0);
    EXPECT_EQ(message, "IB Gateway host/port/session token missing.");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fake().TakeLog().empty());
}

// The user's gateway over HTTPS with its own self-signed certificate for "localhost".
class IBGatewayTest : public ::testing::Test {
  protected:
    static testenv::FakeService& Gateway() {
        static testenv::FakeService fake("tests/ui/cloud/peers/fake_ib_gateway.py");
        return fake;
    }
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(Gateway().Start()) << "fake gateway did not start";
        const std::string base = Gateway().BaseUrl();
        port_ = base.substr(base.find_last_of(':') + 1);
        saved_ = MCP_ConfigDoc;
    }
    void TearDown() override {
        if (MCP_ConfigDoc != saved_)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = saved_;
    }
    void UseSettings(const std::string& json) {
        if (MCP_ConfigDoc != saved_)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = W_JSON_ParseStringUtf8(json);
    }
    std::string port_;
    int32_t saved_ = 0;
};

TEST_F(IBGatewayTest, SelfSignedCertificateIsAcceptedOnlyForTheHostTheUserNamed) {
    int32_t status = 0;
    std::string message;
    UseSettings(R"({"IBGatewaySelfSignedHost":" LocalHost "})");
    EXPECT_EQ(MCPV_TestIBGateway("localhost", port_, "ib-session-token", status, message), 1) << message;
    EXPECT_EQ(message, "IB Gateway API test OK (HTTP 200, authenticated).");
    EXPECT_EQ(MCPV_TestIBGateway("localhost", port_, "stale-token", status, message), -1);
    EXPECT_EQ(message, "IB Gateway API test: session invalid (HTTP 401).");
    // Only the gateway's own compact form counts as authenticated, and being connected is not being authenticated.
    for (const char* token : {"spaced-token", "unlogged-token"}) {
        EXPECT_EQ(MCPV_TestIBGateway("localhost", port_, token, status, message), 0) << token;
        EXPECT_EQ(message, "IB Gateway API test inconclusive (HTTP 200).") << token;
    }

    for (const char* settings : {R"({})", R"({"IBGatewaySelfSignedHost":"gateway.lan"})"}) {
        UseSettings(settings);
        EXPECT_EQ(MCPV_TestIBGateway("localhost", port_, "ib-session-token", status, message), 0) << settings;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(message.rfind("IB Gateway API test failed (network/http). ", 0), 0u) << message;
    }
}

// The URL is made of the user's host and port: nothing that could change its host, path or scheme gets in.
TEST_F(IBGatewayTest, HostAndPortMustBePlainTokens) {
    UseSettings(R"({"IBGatewaySelfSignedHost":"localhost"})");
    const std::pair<const char*, const char*> cases[] = {
        {"evil.example/x?", "5000"}, {"user@localhost", "5000"}, {"local host", "5000"}, {"localhost", "50a"},
        {"localhost", "0"},          {"localhost", "65536"},     {"localhost", "-1"},
    };
    for (const auto& c : cases) {
        int32_t status = 7;
        std::string message;
        EXPECT_EQ(MCPV_TestIBGateway(c.first, c.second, "ib-session-token", status, message), 0) << c.first;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(message,
                  "IB Gateway host/port invalid: the host takes letters, digits, '-' and '.', the port a "
                  "number from 1 to 65535.");
    }
}

}  // namespace
