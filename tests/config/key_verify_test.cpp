#include <gtest/gtest.h>

#include <vector>

#include "config/key_store.h"
#include "config/key_verify.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tests/config/config_test_util.h"

namespace {

std::vector<std::string> g_args;

int32_t Recording(const std::vector<std::string>& creds, int32_t& status, std::string& message) {
    g_args = creds;
    status = 200;
    message = "ok";
    return 1;
}

class KeyVerify : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* s : {"OPENAI", "IB", "OKX"})
            MCPV_SetCredentialTest(s, &Recording);
        g_args.clear();
    }
    void TearDown() override {
        for (const char* s : {"OPENAI", "IB", "OKX"})
            MCPV_SetCredentialTest(s, nullptr);
        for (int32_t d : docs_)
            W_JSON_FreeHandle(d);
    }
    int32_t Doc(const std::string& json) {
        docs_.push_back(W_JSON_ParseString(HTP_Utf8ToWide(json)));
        return docs_.back();
    }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    std::vector<int32_t> docs_;
};

TEST_F(KeyVerify, ServiceNamesAndArguments) {
    const int32_t doc = Doc(R"({"OpenAIAPIKey":"sk-1","OKXAPIKey":"k","OKXAPISecret":"s","OKXAPIPassphrase":"p",)"
                            R"("IBGatewayPort":5001,"IBSessionToken":"tok"})");
    int32_t status = -1;
    std::string message;
    for (const char* name : {"openai", " OpenAI ", "OPENAI"}) {
        EXPECT_EQ(MCPV_VerifyServiceKey(doc, name, status, message), 1) << name;
        EXPECT_EQ(g_args, std::vector<std::string>{"sk-1"});
    }
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "OpenAI-compat", status, message), 0);
    EXPECT_EQ(message, "No verifier mapped for provider 'OpenAI-compat'.");
    EXPECT_EQ(status, 0);
    MCPV_VerifyServiceKey(doc, "okx", status, message);
    EXPECT_EQ(g_args, (std::vector<std::string>{"k", "s", "p"}));
    // host and port are plain strings; a number counts as absent
    MCPV_VerifyServiceKey(doc, "ib", status, message);
    EXPECT_EQ(g_args, (std::vector<std::string>{"localhost", "5000", "tok"}));
    EXPECT_EQ(MCPV_VerifyServiceKey(Doc("{}"), "openai", status, message), 0);
    EXPECT_EQ(message, "OpenAI key missing.");
    // a service without an installed test never counts as verified
    EXPECT_EQ(MCPV_VerifyServiceKey(doc, "binance", status, message), 0);
    EXPECT_EQ(message, "No live credential test is available for BINANCE in this build.");
}

TEST_F(KeyVerify, ProviderKeyIsScreenedBeforeAnyTest) {
    std::string elsewhere;
    {
        cfgtest::FakeMachine other("BETA-PC");
        elsewhere = cfgtest::OlderBoundValue("OpenAIAPIKey", "sk-from-beta");
    }
    struct Case {
        int32_t doc;
        const char* detail;
    };
    const Case cases[] = {
        {0, "Invalid config document handle."},
        {Doc("{}"), "Missing or undecodable key."},
        {Doc(R"({"OpenAIAPIKey":"crypted-@@@"})"), "Encrypted value could not be decrypted on this machine."},
        {Doc(R"({"OpenAIAPIKey":"CRYPTED-QUJD"})"), "Encrypted value could not be decrypted on this machine."},
        {Doc(R"({"OpenAIAPIKey":")" + elsewhere + "\"}"), "Encrypted value could not be decrypted on this machine."},
        {Doc(R"({"OpenAIAPIKey":"not-a-key"})"), "Decoded value failed provider key plausibility checks."},
    };
    for (const Case& c : cases) {
        int32_t verdict = 9, status = 9;
        std::string detail;
        EXPECT_EQ(
            MCPV_LoadAndVerifyProviderKey(c.doc, "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", verdict, status, detail),
            "");
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(verdict, 0);
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(g_args.empty()) << "no test ran";
    int32_t verdict = 0, status = 0;
    std::string detail;
    EXPECT_EQ(MCPV_LoadAndVerifyProviderKey(Doc(R"({"OpenAIAPIKey":" sk-good "})"), "OpenAIAPIKey", "OpenAIAPIKey",
                                            "openai", verdict, status, detail),
              "sk-good");
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(MCPV_VerifyProviderKey("Agnes-AI", "k", status, detail), 0);
    EXPECT_EQ(detail, "No live credential test is available for AGNES in this build.");
    EXPECT_EQ(MCPV_VerifyProviderKey("other", "k", status, detail), 0);
    EXPECT_EQ(detail, "Unsupported provider in MCPV_VerifyProviderKey: OTHER");
}

}  // namespace
