#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "config/config_file.h"
#include "config/hmac_base64.h"
#include "config/key_files.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

// A "crypted-" value made directly with one key variant.
std::string ValueWithVariant(const std::string& name,
                             const std::string& plain,
                             int32_t kind,
                             int32_t strategy,
                             int32_t rounds) {
    std::string key;
    INT_KeyStore_DeriveKey(name, kind, strategy, key);
    std::string cipher = plain;
    EXPECT_EQ(MCPV_LegacyEncrypt(cipher, key, rounds), 1);
    return "crypted-" + UTL_Base64Encode(cipher);
}

class KeyStore : public testing::Test {
  protected:
    void SetUp() override { cfgtest::TakeLog(); }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
};

TEST_F(KeyStore, EveryVariantRoundTripsAndIsFoundByItsStage) {
    struct Variant {
        int32_t kind, strategy, rounds;
        const char* stage;
    };
    const Variant variants[] = {
        {kKeyBindStrict, 0, 32, "strict_default"},    {kKeyBindStrict, 1, 32, "strict_alt_strategy"},
        {kKeyBindStrict, 0, 16, "strict_alt_rounds"}, {kKeyBindStrict, 1, 16, "strict_alt_strategy_rounds"},
        {kKeyBindMobile, 0, 32, "mobile_default"},    {kKeyBindMobile, 0, 16, "mobile_alt_rounds"},
    };
    const std::string name = "OpenAIAPIKey";  // a traced name: the stage lines show which variant matched
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.stage);
        cfgtest::TakeLog();
        std::string plain;
        ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain(
            name, ValueWithVariant(name, "sk-abc123XYZ", v.kind, v.strategy, v.rounds), plain));
        EXPECT_EQ(plain, "sk-abc123XYZ");
        const std::wstring log = cfgtest::TakeLog();
        EXPECT_NE(log.find(L"stage=" + std::wstring(v.stage, v.stage + strlen(v.stage))), std::wstring::npos);
        EXPECT_NE(log.find(L"likely=1"), std::wstring::npos);
        EXPECT_EQ(log.find(L"abc123XYZ"), std::wstring::npos) << "a trace line shows the secret";
    }
    // what PlainToConfigValue writes opens under its own name only, whatever the binding mode
    MCP_KeyStore_SetMachineBinding(0);
    const std::string written = MCP_KeyStore_PlainToConfigValue("Svc", "  secret value  ");
    MCP_KeyStore_SetMachineBinding(1);
    ASSERT_EQ(written.rfind("crypted-", 0), 0u);
    std::string plain;
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("Svc", written, plain));
    EXPECT_EQ(plain, "secret value");
    EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("Other", written, plain)) << "the name takes part in the key";
    EXPECT_EQ(plain, "");
}

// Deciphering has no integrity check: values from another computer must be refused, never handed out.
TEST_F(KeyStore, ValueFromAnotherComputerIsRefused) {
    const std::string strict = ValueWithVariant("KrakenAPISecret", "kraken-secret-value", kKeyBindStrict, 0, 32);
    const std::string portable = ValueWithVariant("KrakenAPISecret", "kraken-secret-value", kKeyBindMobile, 0, 32);
    cfgtest::FakeMachine other("BETA-PC");
    std::string plain = "stale";
    EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("KrakenAPISecret", strict, plain));
    EXPECT_EQ(plain, "");
    EXPECT_EQ(MCP_KeyStore_ResolveConfigValue("KrakenAPISecret", "  " + strict, 0), strict);
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("KrakenAPISecret", portable, plain));
    EXPECT_EQ(plain, "kraken-secret-value");
}

TEST_F(KeyStore, PortableTextIsASettingWithABuiltInDefault) {
    EXPECT_EQ(INT_KeyStore_PortableText(), "VH-PORTABLE-1");
    const std::string byDefault = ValueWithVariant("Token", "portable-default", kKeyBindMobile, 0, 32);
    std::string custom;
    {
        cfgtest::PortableText setting("site-specific portable text");
        EXPECT_EQ(INT_KeyStore_PortableText(), "site-specific portable text");
        custom = ValueWithVariant("Token", "portable-custom", kKeyBindMobile, 0, 32);
        std::string plain;
        ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("Token", custom, plain));
        EXPECT_EQ(plain, "portable-custom");
        EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("Token", byDefault, plain));
    }
    std::string plain;
    EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("Token", custom, plain));
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("Token", byDefault, plain));
    EXPECT_EQ(plain, "portable-default");
}

TEST_F(KeyStore, ProtectedValueForms) {
    const std::string value = ValueWithVariant("Name", "a+b/c secret", kKeyBindStrict, 0, 32);
    const std::string payload = value.substr(8);
    std::string spaced = payload;
    for (char& c : spaced) {
        if (c == '+')
            c = ' ';
    }
    const std::string broken = payload.substr(0, 5) + "\r\n\t" + payload.substr(5);
    struct Case {
        std::string stored;
        bool ok;
        std::string plain;
    };
    const Case cases[] = {
        {"  CRYPTED-" + payload + " ", true, "a+b/c secret"},
        {"crypted-" + broken, true, "a+b/c secret"},
        {"crypted-" + spaced, true, "a+b/c secret"},
        {"crypted-", false, ""},
        {"crypted-@@@@", false, ""},
        {"  plain text  ", true, "plain text"},
        {"   ", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string plain = "x";
        EXPECT_EQ(MCP_KeyStore_ConfigValueToPlain("Name", c.stored, plain), c.ok);
        EXPECT_EQ(plain, c.plain);
    }
    EXPECT_TRUE(MCP_KeyStore_IsCryptedValue("  Crypted-x"));
    EXPECT_FALSE(MCP_KeyStore_IsCryptedValue("crypted"));
}

TEST_F(KeyStore, PlausibleTextRule) {
    EXPECT_FALSE(INT_KeyStore_IsPlausibleText(""));
    EXPECT_FALSE(INT_KeyStore_IsPlausibleText(std::string("abc\0def", 7)));
    EXPECT_TRUE(INT_KeyStore_IsPlausibleText("tab\tand\r\nbreaks"));
    EXPECT_TRUE(INT_KeyStore_IsPlausibleText(std::string(17, 'a') + "\x80\x81\x82"));       // 85% good
    EXPECT_FALSE(INT_KeyStore_IsPlausibleText(std::string(16, 'a') + "\x80\x81\x82\x83"));  // 80% good
}

TEST_F(KeyStore, RewrapGivesFreshValuesThatAllDecipher) {
    const std::string wrapped = MCP_KeyStore_ResolveConfigValue("Name", " plain-secret ", 1);
    ASSERT_EQ(wrapped.rfind("crypted-", 0), 0u);
    EXPECT_EQ(MCP_KeyStore_ResolveConfigValue("Name", wrapped, 0), "plain-secret");
    std::set<std::string> distinct;
    for (int i = 0; i < 8; ++i) {
        const std::string again = MCP_KeyStore_ResolveConfigValue("Name", wrapped, 1);
        EXPECT_EQ(MCP_KeyStore_ResolveConfigValue("Name", again, 0), "plain-secret");
        distinct.insert(again);
    }
    EXPECT_GT(distinct.size(), 1u) << "the outer round count is drawn anew";
    EXPECT_EQ(MCP_KeyStore_ResolveConfigValue("Name", "crypted-@@@@", 1), "crypted-@@@@");
    EXPECT_EQ(MCP_KeyStore_PlainToConfigValue("Name", "   "), "");
}

class KeyFiles : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"keyfiles");
        program_ = std::make_unique<cfgtest::ProgramFolderOverride>(dir_ + L"\\");
        MCP_KeyStore_SetMachineBinding(1);
    }
    void TearDown() override {
        program_.reset();
        MCP_KeyStore_SetMachineBinding(1);
        testenv::RemoveTree(dir_);
    }
    std::string File(const std::wstring& name) { return testenv::ReadBytes(dir_ + L"\\Keys\\" + name); }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    std::wstring dir_;
    std::unique_ptr<cfgtest::ProgramFolderOverride> program_;
};

TEST_F(KeyFiles, RoundTripsInBothBindings) {
    ASSERT_TRUE(MCP_KeyStore_Save("Gmail_Primary_ClientId", "client-id-1"));
    const std::string bound = File(L"Gmail_Primary_ClientId.mcpkey");
    ASSERT_EQ(bound.rfind("MCPK2:", 0), 0u);
    EXPECT_EQ(bound.find_first_of("\r\n"), std::string::npos);
    EXPECT_FALSE(UTL_Base64Decode(bound.substr(6)).empty());
    std::string plain;
    ASSERT_TRUE(MCP_KeyStore_Load("Gmail_Primary_ClientId", plain));
    EXPECT_EQ(plain, "client-id-1");

    ASSERT_TRUE(MCP_KeyStore_Save("INT_SMTP", " pass with blanks ", 1));
    EXPECT_EQ(File(L"INT_SMTP.mcpkey").rfind("MCPK0:", 0), 0u);
    EXPECT_FALSE(MCP_KeyStore_Load("INT_SMTP", plain)) << "portable file, machine-bound wanted";
    EXPECT_EQ(plain, "");
    ASSERT_TRUE(MCP_KeyStore_Load("INT_SMTP", plain, 1));
    EXPECT_EQ(plain, " pass with blanks ");
    MCP_KeyStore_SetMachineBinding(0);
    EXPECT_TRUE(MCP_KeyStore_Load("INT_SMTP", plain));  // the mode now asks for portable
    EXPECT_FALSE(MCP_KeyStore_Save("INT_SMTP", ""));
    EXPECT_FALSE(MCP_KeyStore_Save("  ", "x"));
}

TEST_F(KeyFiles, FileFromAnotherComputerIsRefused) {
    std::string cipher;  // a file of the older machine-bound cipher, made on ALPHA-PC
    ASSERT_TRUE(
        INT_KeyStore_EncryptWithStrategy("refresh-token-value", "Teams_Primary_RefreshToken", kKeyBindStrict, cipher));
    CreateDirectoryW((dir_ + L"\\Keys").c_str(), nullptr);
    ASSERT_TRUE(
        testenv::WriteBytes(dir_ + L"\\Keys\\Teams_Primary_RefreshToken.mcpkey", "MCPK1:" + UTL_Base64Encode(cipher)));
    ASSERT_TRUE(MCP_KeyStore_Save("Teams_Primary_ClientId", "portable-client-id", 1));
    cfgtest::FakeMachine other("BETA-PC");
    std::string plain = "stale";
    EXPECT_FALSE(MCP_KeyStore_Load("Teams_Primary_RefreshToken", plain, 0));
    EXPECT_EQ(plain, "");
    ASSERT_TRUE(MCP_KeyStore_Load("Teams_Primary_ClientId", plain, 1));
    EXPECT_EQ(plain, "portable-client-id");
}

TEST_F(KeyFiles, HeadersNamesAndDeletion) {
    MCP_KeyStore_SetMachineBinding(0);  // the portable cipher: its payload also reads without a header
    ASSERT_TRUE(MCP_KeyStore_Save("Team/Profile:1", "v1"));
    EXPECT_FALSE(File(L"Team_Profile_1.mcpkey").empty());
    EXPECT_TRUE(MCP_KeyStore_Exists("Team_Profile_1")) << "names differing only in path characters share a file";
    const std::string content = File(L"Team_Profile_1.mcpkey");
    std::string plain;
    // without a header the payload is read with the wanted binding; a small-letter header is unknown
    ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\Keys\\Team_Profile_1.mcpkey", content.substr(6) + "\r\n"));
    ASSERT_TRUE(MCP_KeyStore_Load("Team/Profile:1", plain));
    EXPECT_EQ(plain, "v1");
    ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\Keys\\Team_Profile_1.mcpkey", "mcpk0:" + content.substr(6)));
    EXPECT_FALSE(MCP_KeyStore_Load("Team/Profile:1", plain));

    EXPECT_TRUE(MCP_KeyStore_Delete("Team/Profile:1"));
    EXPECT_FALSE(MCP_KeyStore_Exists("Team/Profile:1"));
    EXPECT_TRUE(MCP_KeyStore_Delete("Team/Profile:1"));
    EXPECT_FALSE(MCP_KeyStore_Delete(" "));
}

}  // namespace
