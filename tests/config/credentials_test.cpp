// Secret lookup, runtime key cache and snapshot, and the loader's treatment of credentials.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "config/credentials.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "config/secret_lookup.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

int32_t Doc(const std::string& json) {
    return W_JSON_ParseString(HTP_Utf8ToWide(json));
}

class SecretLookup : public testing::Test {
  protected:
    void SetUp() override { cfgtest::TakeLog(); }
    void TearDown() override {
        for (int32_t d : docs_)
            W_JSON_FreeHandle(d);
    }
    int32_t Make(const std::string& json) {
        docs_.push_back(Doc(json));
        return docs_.back();
    }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    std::vector<int32_t> docs_;
};

TEST_F(SecretLookup, LayoutsInTheirOrder) {
    struct Case {
        const char* json;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"K":" top ","credentials":{"K":"grouped"}})", "K", "top"},
        {R"({"K":"  ","credentials":{"K":"grouped"}})", "K", "grouped"},
        {R"({"K":{"a":1},"keys":{"K":"in keys"}})", "K", "in keys"},
        {R"({"K":null,"keys":{"K":"later"}})", "K", "null"},
        {R"({"K":42})", "K", "42"},
        {R"({"providers":{"openai":{"apiKey":"sk-camel"}}})", "OpenAIAPIKey", "sk-camel"},
        {R"({"providers":{"OKX":{"api_passphrase":"pp"}}})", "OKXAPIPassphrase", "pp"},
        {R"({"providers":{"binance":{"secret":"short"}}})", "BinanceAPISecret", "short"},
        {R"({"providers":{"coin":{"api_key":"under"}}})", "Coin_APIKey", "under"},
        {R"({"providers":{"":{"api_key":"x"}}})", "APIKey", ""},
        {R"({"providers":{"ib":{"key":"x"}}})", "IBSessionToken", ""},
        {R"({})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(MCPV_LoadSecret(Make(c.json), c.key, c.key), c.expected);
    }
}

// Both schemes are read; the key store's values no longer come back as meaningless text.
TEST_F(SecretLookup, ProtectedValuesOfBothSchemes) {
    const std::string ks = cfgtest::OlderBoundValue("KrakenAPIKey", "kraken-key-from-keystore");
    const std::string legacy = MCPV_EncryptLegacyValue("KrakenAPIKey", "kraken-key-from-legacy");
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"KrakenAPIKey":")" + ks + "\"}"), "KrakenAPIKey", "KrakenAPIKey"),
              "kraken-key-from-keystore");
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"keys":{"KrakenAPIKey":")" + legacy + "\"}}"), "KrakenAPIKey", "KrakenAPIKey"),
              "kraken-key-from-legacy");
    // an OpenAI key protected under the provider word is found through the compatibility names
    const std::string underWord = MCP_KeyStore_PlainToConfigValue("openai", "sk-compat-1");
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"OpenAIAPIKey":")" + underWord + "\"}"), "OpenAIAPIKey", "OpenAIAPIKey"),
              "sk-compat-1");
    // undecipherable here: the stored text comes back, still protected, with the warning for traced names
    const std::string openai = cfgtest::OlderBoundValue("OpenAIAPIKey", "sk-elsewhere-1");
    cfgtest::FakeMachine other("BETA-PC");
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"OpenAIAPIKey":")" + openai + "\"}"), "OpenAIAPIKey", "OpenAIAPIKey"), openai);
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"KrakenAPIKey":")" + ks + "\"}"), "KrakenAPIKey", "KrakenAPIKey"), ks);
    EXPECT_EQ(MCPV_LoadSecret(Make(R"({"X":"crypted-@@@"})"), "X", "X"), "crypted-@@@");
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"decision=decrypt_failed_return_raw"), std::wstring::npos);
    EXPECT_EQ(log.find(L"elsewhere"), std::wstring::npos);
    EXPECT_EQ(log.find(L"compat-1"), std::wstring::npos);
}

class RuntimeKeys : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"runtimekeys");
        program_ = std::make_unique<cfgtest::ProgramFolderOverride>(dir_ + L"\\");
        cfgtest::TakeLog();
        MCP_Config_RefreshRuntimeSnapshot(0);  // no snapshot of an earlier test
        MCP_Config_ClearProviderKeys();
    }
    void TearDown() override {
        MCP_Config_RefreshRuntimeSnapshot(0);
        MCP_Config_ClearProviderKeys();
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = 0;
        program_.reset();
        testenv::RemoveTree(dir_);
    }
    void UseConfig(const std::string& json) {
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = Doc(json);
        ASSERT_GT(MCP_ConfigDoc, 0);
    }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    std::wstring dir_;
    std::unique_ptr<cfgtest::ProgramFolderOverride> program_;
};

TEST_F(RuntimeKeys, SourcesInTheirOrder) {
    const std::string protectedKey = MCP_KeyStore_PlainToConfigValue("SerperAPIKey", "serper-1");
    UseConfig(R"({"SerperAPIKey":")" + protectedKey + R"(","OpenAIAPIKey":"sk-from-doc","api_keys":{"X":"alias"}})");
    // without a snapshot: the configuration document, nothing cached
    EXPECT_EQ(MCP_Config_GetActiveDoc(), MCP_ConfigDoc);
    EXPECT_EQ(LoadRuntimeKeyPlain("SerperAPIKey", "SerperAPIKey"), "serper-1");
    EXPECT_EQ(LoadRuntimeKeyPlain("X", "X"), "alias");
    EXPECT_EQ(INT_KeyCache_Get("X"), "");
    // a provider slot wins without a test
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "slot-value");
    EXPECT_EQ(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"), "slot-value");
    EXPECT_EQ(LoadRuntimeKeyPlain("whatever", "openaiapikey"), "slot-value");
    MCP_Config_ClearProviderKeys();
    EXPECT_EQ(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"), "sk-from-doc");

    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    const int32_t snapshot = MCP_Config_GetActiveDoc();
    ASSERT_NE(snapshot, MCP_ConfigDoc);
    EXPECT_EQ(INT_KeyCache_Get("SerperAPIKey"), "serper-1");
    EXPECT_EQ(LoadRuntimeKeyPlain("X", "X"), "alias");
    EXPECT_EQ(INT_KeyCache_Get("X"), "alias") << "answers past the cache are cached";
    // a cached value that fails the key test is dropped and the search goes on
    INT_KeyCache_Set(snapshot, "OpenAIAPIKey", "OpenAIAPIKey", "not-an-openai-key");
    EXPECT_EQ(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"), "sk-from-doc");
    EXPECT_NE(cfgtest::TakeLog().find(L"ignoring invalid cached runtime secret."), std::wstring::npos);
}

TEST_F(RuntimeKeys, UnusableValuesAndTheEditorsConfiguration) {
    std::string elsewhere;
    {
        cfgtest::FakeMachine other("BETA-PC");
        elsewhere = cfgtest::OlderBoundValue("KrakenAPIKey", "kraken-elsewhere");
    }
    UseConfig(R"({"OpenAIAPIKey":"no-prefix","KrakenAPIKey":")" + elsewhere +
              R"(","CoinGeckoAPIKey":"CRYPTED-QUJDREVGR0g="})");
    EXPECT_EQ(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"), "") << "fails the OpenAI key test";
    EXPECT_EQ(LoadRuntimeKeyPlain("KrakenAPIKey", "KrakenAPIKey"), "");
    EXPECT_EQ(LoadRuntimeKeyPlain("CoinGeckoAPIKey", "CoinGeckoAPIKey"), "") << "a protected text is never a key";

    ASSERT_TRUE(CreateDirectoryW((dir_ + L"\\MCP-Config").c_str(), nullptr));
    const std::string good = MCP_KeyStore_PlainToConfigValue("KrakenAPIKey", "kraken-from-editor");
    ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\MCP-Config\\mcp_config.json", R"({"KrakenAPIKey":")" + good + "\"}"));
    EXPECT_EQ(LoadRuntimeKeyPlain("KrakenAPIKey", "KrakenAPIKey"), "kraken-from-editor");
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"Config: using alternate editor config for 'KrakenAPIKey' from "), std::wstring::npos);
    EXPECT_EQ(log.find(L"kraken-"), std::wstring::npos);

    INT_Config_CheckAltEditorConfig(dir_ + L"\\mcp_config.json");
    EXPECT_NE(cfgtest::TakeLog().find(L"AltEditorConfig[OpenAIAPIKey]: active_raw_len=9, alt_raw_len=0"),
              std::wstring::npos);
}

// Readers and a refreshing thread at once: no reader may see a freed snapshot or a torn cache.
TEST_F(RuntimeKeys, RefreshWhileOtherThreadsRead) {
    UseConfig(R"({"SerperAPIKey":"serper-concurrent","BinanceAPIKey":"binance-concurrent"})");
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    // Each reader does a fixed amount of work and the refreshes go on until all are done, so the test ends however
    // the lock shares the processors between them.
    constexpr int kReaders = 4;
    std::atomic<int> reading{kReaders};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                if (LoadRuntimeKeyPlain("SerperAPIKey", "SerperAPIKey") != "serper-concurrent")
                    ++wrong;
                if (LoadRuntimeKeyPlain("BinanceAPIKey", "BinanceAPIKey") != "binance-concurrent")
                    ++wrong;
                if (MCP_Config_GetString(L"SerperAPIKey") != L"serper-concurrent")
                    ++wrong;
            }
            --reading;
        });
    }
    while (reading > 0)
        MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CredentialWords, BoolWordsAndHostNames) {
    struct BoolCase {
        const wchar_t* text;
        bool defaultValue;
        bool expected;
    };
    const BoolCase bools[] = {
        {L" yes ", false, true}, {L"On", false, true},  {L"2", false, true},    {L"-1", false, true},
        {L"0.5", false, true},   {L"off", true, false}, {L"0.0", true, false},  {L"abc", true, false},
        {L"", true, true},       {L"", false, false},   {L"null", true, false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(INT_Config_ParseBoolWord(c.text, c.defaultValue), c.expected);
    }
    EXPECT_TRUE(INT_Config_IsValidHostName(" my-host.local "));
    EXPECT_TRUE(INT_Config_IsValidHostName(std::string(128, 'a')));
    EXPECT_FALSE(INT_Config_IsValidHostName(std::string(129, 'a')));
    EXPECT_FALSE(INT_Config_IsValidHostName("my_host"));
    EXPECT_FALSE(INT_Config_IsValidHostName("host:80"));
    EXPECT_FALSE(INT_Config_IsValidHostName(""));
}

}  // namespace
