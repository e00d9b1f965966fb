// Start-up credential diagnostics, repair from fallback files and the loader's provider keys. Live tests are
// replaced by fakes installed through MCPV_SetCredentialTest.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/config_repair.h"
#include "config/config_verify.h"
#include "config/credentials.h"
#include "config/key_store.h"
#include "config/key_verify.h"
#include "config/legacy_values.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

std::vector<std::string> g_seen;  // keys the fake tests were asked about, in order

int32_t FakeOpenAI(const std::vector<std::string>& creds, int32_t& status, std::string& message) {
    g_seen.push_back(creds.at(0));
    if (creds[0] == "sk-accepted-key") {
        status = 200;
        message = "OpenAI API test OK (HTTP 200).";
        return 1;
    }
    status = 401;
    message = "OpenAI rejected the key. " + std::string(400, 'x');
    return -1;
}

int32_t FakeKraken(const std::vector<std::string>& creds, int32_t& status, std::string& message) {
    g_seen.push_back(creds.at(0) + "|" + creds.at(1));
    status = 200;
    message = "Kraken API test OK (HTTP 200).";
    return 1;
}

class Diagnostics : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"verify");
        program_ = std::make_unique<cfgtest::ProgramFolderOverride>(dir_ + L"\\");
        MCPV_SetCredentialTest("OPENAI", &FakeOpenAI);
        MCPV_SetCredentialTest("KRAKEN", &FakeKraken);
        g_seen.clear();
        cfgtest::TakeLog();
        MCP_Config_RefreshRuntimeSnapshot(0);  // no snapshot of an earlier test
        MCP_Config_ClearProviderKeys();
    }
    void TearDown() override {
        MCPV_SetCredentialTest("OPENAI", nullptr);
        MCPV_SetCredentialTest("KRAKEN", nullptr);
        MCP_Config_RefreshRuntimeSnapshot(0);
        MCP_Config_ClearProviderKeys();
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = 0;
        program_.reset();
        testenv::RemoveTree(dir_);
    }
    std::wstring Verify(const std::string& json) {
        const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(json));
        EXPECT_GT(doc, 0);
        ConfigVerify(doc);
        W_JSON_FreeHandle(doc);
        return cfgtest::TakeLog();
    }
    static bool Has(const std::wstring& log, const std::wstring& line) { return log.find(line) != std::wstring::npos; }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    std::wstring dir_;
    std::unique_ptr<cfgtest::ProgramFolderOverride> program_;
};

TEST_F(Diagnostics, ServiceStates) {
    std::wstring log = Verify(R"({"startup_credential_diagnostics":0,"OpenAIAPIKey":"sk-accepted-key"})");
    EXPECT_TRUE(Has(log, L"ConfigVerify: startup credential diagnostics disabled by config."));
    EXPECT_FALSE(Has(log, L"begin"));
    EXPECT_TRUE(g_seen.empty());

    std::string elsewhere;
    {
        cfgtest::FakeMachine other("BETA-PC");
        elsewhere = cfgtest::OlderBoundValue("PolygonAPIKey", "polygon-key");
    }
    log = Verify(R"({"OpenAIAPIKey":"sk-accepted-key","PolygonAPIKey":")" + elsewhere +
                 R"(","OKXAPIKey":"okx-key","BinanceAPIKey":")" + elsewhere +
                 R"(","KrakenAPIKey":"kk","KrakenAPISecret":"ks"})");
    EXPECT_TRUE(Has(log, L"ConfigVerify: startup credential diagnostics begin."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[Serper]: skipped (not configured)."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[IB]: skipped (session token not configured)."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[OpenAI]: raw_shape len=15, crypted=0"));
    EXPECT_TRUE(Has(log, L"ConfigVerify[OpenAI]: key_shape len=15, ascii=1, sk=1, sk_or=0, nul=0, wide_like=0"));
    EXPECT_TRUE(Has(log, L"ConfigVerify[OpenAI]: state=VALID, http=200, detail=OpenAI API test OK (HTTP 200)."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[Polygon]: configured but not decryptable on this machine."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[OKX]: configured but incomplete (key/secret/passphrase required)."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[Binance]: configured but one or more fields are not decryptable."));
    EXPECT_TRUE(Has(log, L"ConfigVerify[Kraken]: state=VALID"));
    // a service without an installed test gets no verdict, never a pass
    EXPECT_TRUE(Has(log, L"ConfigVerify: startup credential diagnostics finished."));
    EXPECT_FALSE(Has(log, L"accepted-key"));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"sk-accepted-key", "kk|ks"}));

    log = Verify(R"({"OpenAIAPIKey":"sk-rejected","SerperAPIKey":"serper"})");
    EXPECT_TRUE(Has(log, L"ConfigVerify[Serper]: state=UNKNOWN, http=0, detail=No live credential test"));
    const size_t at = log.find(L"ConfigVerify[OpenAI]: state=INVALID, http=401, detail=OpenAI rejected the key. ");
    ASSERT_NE(at, std::wstring::npos);
    const size_t detail = log.find(L"detail=", at) + 7;
    EXPECT_EQ(log.find_first_of(L"\r\n", detail) - detail, kVerifyDetailChars);
}

TEST_F(Diagnostics, RuntimeKrakenKeysWin) {
    MCP_ConfigDoc = W_JSON_ParseString(LR"({"KrakenAPIKey":"doc-key","KrakenAPISecret":"doc-secret"})");
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    INT_KeyCache_Set(MCP_Config_GetActiveDoc(), "KrakenAPIKey", "KrakenAPIKey", "cache-key");
    ConfigVerify(MCP_ConfigDoc);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"cache-key|doc-secret"}));
}

TEST(KeyShape, Summaries) {
    EXPECT_EQ(INT_ConfigVerify_KeyShape(""), "len=0, ascii=0, sk=0, sk_or=0, nul=0, wide_like=0");
    EXPECT_EQ(INT_ConfigVerify_KeyShape(std::string("s\0k\0", 4)), "len=4, ascii=0, sk=0, sk_or=0, nul=2, wide_like=1");
    EXPECT_EQ(INT_ConfigVerify_KeyShape(std::string("\0a\0b", 4)).substr(31), "nul=2, wide_like=1");
    EXPECT_EQ(INT_ConfigVerify_KeyShape(std::string("\0\0", 2)).substr(31), "nul=2, wide_like=0");
    EXPECT_EQ(INT_ConfigVerify_KeyShape("Sk-Or-v1"), "len=8, ascii=1, sk=1, sk_or=1, nul=0, wide_like=0");
    EXPECT_EQ(INT_ConfigVerify_StateName(-1), "INVALID");
    EXPECT_EQ(INT_ConfigVerify_StateName(7), "UNKNOWN");
}

TEST_F(Diagnostics, RepairProbesFallbacksInOrder) {
    std::wstring source = L"stale";
    EXPECT_EQ(ConfigRepair(dir_ + L"\\mcp_config.json", "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", source), "");
    EXPECT_EQ(source, L"");
    EXPECT_TRUE(cfgtest::TakeLog().empty());

    ASSERT_TRUE(CreateDirectoryW((dir_ + L"\\MCP-Config").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir_ + L"\\..\\Archive").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring first = dir_ + L"\\MCP-Config\\mcp_config.json";
    const std::wstring second = dir_ + L"\\MCP-Config\\mcp_config.json.bak";
    const std::wstring third = dir_ + L"\\..\\Archive\\mcp_config.json.bak";
    ASSERT_TRUE(testenv::WriteBytes(first, R"({"OpenAIAPIKey":"sk-refused-key"})"));
    ASSERT_TRUE(testenv::WriteBytes(second, "not json"));
    ASSERT_TRUE(testenv::WriteBytes(
        third, "{\"OpenAIAPIKey\":\"" + MCP_KeyStore_PlainToConfigValue("OpenAIAPIKey", "sk-accepted-key") + "\"}"));
    // a configuration path without a folder uses the program folder
    EXPECT_EQ(ConfigRepair(L"mcp_config.json", "OpenAIAPIKey", "OpenAIAPIKey", "OPENAI", source), "sk-accepted-key");
    DeleteFileW(third.c_str());
    EXPECT_EQ(source, dir_ + L"\\" + L"..\\Archive\\mcp_config.json.bak");
    EXPECT_EQ(g_seen, (std::vector<std::string>{"sk-refused-key", "sk-accepted-key"}));
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_TRUE(Has(log, L"ConfigRepair[OPENAI]: probing fallback file: " + first));
    EXPECT_TRUE(Has(log, L"ConfigRepair[OPENAI]: failed to parse fallback file."));
    EXPECT_TRUE(Has(log, L"ConfigRepair[OPENAI]: candidate state=INVALID, http=401"));
    EXPECT_TRUE(Has(log, L"ConfigRepair[OPENAI]: candidate state=VALID, http=200"));
    EXPECT_FALSE(Has(log, L"refused-key"));
}

// At start-up an implausible OpenAI key is replaced by a verified fallback key, written back protected.
TEST_F(Diagnostics, LoaderRecoversAndProtectsProviderKey) {
    const std::wstring path = dir_ + L"\\mcp_config.json";
    ASSERT_TRUE(testenv::WriteBytes(path, R"({"OpenAIAPIKey":"garbage","OpenRouterAPIKey":"sk-or-plain-1",)"
                                          R"("ProtectKeysMachineBinding":false,"SerperAPIKey":"serper-key-1"})"));
    const std::wstring archive = dir_ + L"\\..\\Archive";
    CreateDirectoryW(archive.c_str(), nullptr);
    const std::wstring fallback = archive + L"\\mcp_config_full_backup.json";
    ASSERT_TRUE(testenv::WriteBytes(fallback, R"({"OpenAIAPIKey":"sk-accepted-key"})"));
    const int32_t loaded = MCP_Config_LoadOrCreate(path);
    DeleteFileW(fallback.c_str());
    ASSERT_EQ(loaded, 1);
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_TRUE(Has(log, L"Config: OpenAIAPIKey raw len=7, crypted=0"));
    EXPECT_TRUE(Has(log, L"Config: OpenAIAPIKey decoded len=0"));
    EXPECT_TRUE(Has(log, L"ConfigRepair[OpenAI]: recovered key from " + dir_ + L"\\" +
                             L"..\\Archive\\mcp_config_full_backup.json"));
    EXPECT_TRUE(Has(log, L"Config: OpenAI API key loaded. shape len=15, ascii=1, sk=1"));
    EXPECT_TRUE(Has(log, L"Config: Serper API key loaded. WebTools::Search enabled."));
    EXPECT_FALSE(Has(log, L"accepted-key"));
    EXPECT_FALSE(Has(log, L"plain-1"));
    EXPECT_FALSE(Has(log, L"serper-key-1"));
    EXPECT_EQ(MCP_Config_GetProviderKey(ProviderKeySlot::kOpenAI), "sk-accepted-key");
    EXPECT_EQ(MCP_Config_GetProviderKey(ProviderKeySlot::kOpenRouter), "sk-or-plain-1");
    EXPECT_EQ(MCP_Config_GetProviderKey(ProviderKeySlot::kAgnes), "");
    EXPECT_EQ(MCP_Config_GetWebSearchKey(), L"serper-key-1");
    EXPECT_EQ(MCP_KeyStore_GetMachineBinding(), 0);
    MCP_KeyStore_SetMachineBinding(1);
    // the saved file holds the recovered key protected, never in plain text
    const std::string saved = testenv::ReadBytes(path);
    EXPECT_EQ(HTP_WideToUtf8(std::wstring(reinterpret_cast<const wchar_t*>(saved.data() + 2), (saved.size() - 2) / 2))
                  .find("sk-accepted-key"),
              std::string::npos);
    const int32_t doc = MCP_ConfigIO_LoadFromFile(path, L"");
    const std::string stored = HTP_WideToUtf8(W_JSON_GetStringByPath(doc, L"OpenAIAPIKey"));
    W_JSON_FreeHandle(doc);
    ASSERT_EQ(stored.rfind("crypted-", 0), 0u);
    int32_t ok = 0;
    EXPECT_EQ(MCPV_DecryptLegacyValue("OpenAIAPIKey", stored, ok), "sk-accepted-key");
    // the snapshot carries the deciphered keys for later readers
    EXPECT_EQ(INT_KeyCache_Get("SerperAPIKey"), "serper-key-1");
}

}  // namespace
