#include <gtest/gtest.h>

#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/legacy_values.h"
#include "core/base_hash.h"
#include "tests/config/config_test_util.h"

namespace {

class LegacyValues : public testing::Test {
  protected:
    void SetUp() override { cfgtest::TakeLog(); }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
};

TEST_F(LegacyValues, KeyFitting) {
    EXPECT_EQ(MCPV_NormalizeKey16("abc"), std::string("abc") + std::string(13, '\0'));
    EXPECT_EQ(MCPV_NormalizeKey16("0123456789abcdefXYZW"), "0123456789abcdef");
    EXPECT_EQ(MCPV_DeriveLegacyKey("Name").size(), 16u);
    EXPECT_NE(MCPV_DeriveLegacyKey("Name"), MCPV_DeriveLegacyKey("Other"));
}

TEST_F(LegacyValues, CipherLengthsAndForms) {
    struct Case {
        size_t plainLength;
        size_t cipherLength;
    };
    for (const Case& c : {Case{7, 9}, Case{8, 17}}) {
        const std::string value = MCPV_EncryptLegacyValue("Name", std::string(c.plainLength, 'p'));
        const std::string cipher = UTL_Base64Decode(value.substr(8));
        ASSERT_EQ(cipher.size(), c.cipherLength);
        EXPECT_GE(cipher.back(), 'A');
        EXPECT_LE(cipher.back(), 'Z');
    }
    // the single-pass form (8k bytes, inner pass only) is read too
    std::string cipher = std::string("\x05\0\0\0\0\0", 6) + "0123456789";  // pad count 5: 16 bytes
    ASSERT_EQ(BAS_XteaEncipher(cipher.data(), MCPV_DeriveLegacyKey("Name").data(), 32, 16), 1);
    int32_t ok = 0;
    EXPECT_EQ(MCPV_DecryptLegacyValue("Name", "crypted-" + UTL_Base64Encode(cipher), ok), "0123456789");
    EXPECT_EQ(ok, 1);
}

TEST_F(LegacyValues, RoundTripsAndValueForms) {
    const std::string value = MCPV_EncryptLegacyValue("OpenAIAPIKey", "  sk-legacy-secret-1  ");
    ASSERT_EQ(value.rfind("crypted-", 0), 0u);
    std::string payload = value.substr(8);
    for (char& c : payload) {
        if (c == '+')
            c = ' ';
    }
    struct Case {
        std::string stored;
        int32_t ok;
        std::string plain;
    };
    const Case cases[] = {
        {value, 1, "sk-legacy-secret-1"},
        {"  CRYPTED-" + value.substr(8), 1, "sk-legacy-secret-1"},
        {"crypted-" + payload.substr(0, 4) + "\r\n\t" + payload.substr(4), 1, "sk-legacy-secret-1"},
        {"crypted-", 0, ""},
        {"crypted-not base64!", 0, ""},
        {"", 1, ""},
        {"  sk-plain  ", 1, "sk-plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        int32_t ok = -5;
        EXPECT_EQ(MCPV_DecryptLegacyValue("OpenAIAPIKey", c.stored, ok), c.plain);
        EXPECT_EQ(ok, c.ok);
    }
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"CMPTRACE[LEGACY_RESULT|OpenAIAPIKey]: ok=1, mode=default_rounds"), std::wstring::npos);
    EXPECT_EQ(log.find(L"legacy-secret"), std::wstring::npos);
    EXPECT_EQ(log.find(L"sk-plain"), std::wstring::npos);
}

// No integrity check exists, so a wrong key yields bytes; those must count as undecipherable, not as the secret.
TEST_F(LegacyValues, WrongKeyIsUndecipherableNotGarbage) {
    const std::string value = MCPV_EncryptLegacyValue("KrakenAPIKey", "kraken-public-key-1234567890");
    int32_t ok = 0;
    EXPECT_EQ(MCPV_DecryptLegacyValue("OtherName", value, ok), "");
    EXPECT_EQ(ok, 0);
    {
        cfgtest::FakeMachine other("BETA-PC");
        EXPECT_EQ(MCPV_DecryptLegacyValue("KrakenAPIKey", value, ok), "");
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(MCPV_MigrateLegacyValue("KrakenAPIKey", value, 1), value) << "never re-protects garbage";
        EXPECT_EQ(MCPV_MigrateLegacyValue("KrakenAPIKey", value, 0), value);
    }
    EXPECT_EQ(MCPV_DecryptLegacyValue("KrakenAPIKey", value, ok), "kraken-public-key-1234567890");
}

TEST_F(LegacyValues, MigrationAndFreshEncodings) {
    const std::string wrapped = MCPV_MigrateLegacyValue("Name", "plain-value", 1);
    int32_t ok = 0;
    EXPECT_EQ(MCPV_DecryptLegacyValue("Name", wrapped, ok), "plain-value");
    EXPECT_EQ(MCPV_MigrateLegacyValue("Name", wrapped, 0), "plain-value");
    EXPECT_EQ(MCPV_MigrateLegacyValue("Name", "crypted-@@", 1), "crypted-@@");
    EXPECT_EQ(MCPV_MigrateLegacyValue("Name", "  ", 1), "");
    EXPECT_EQ(MCPV_ValueSignature(""), "len=0,elf=00000000,fnv=00000000");
    EXPECT_EQ(MCPV_IsOpenAIFamilyService(" openrouter "), 1);
    EXPECT_EQ(MCPV_IsOpenAIFamilyService("Agnes"), 0);
}

TEST(KeyPlausibility, Table) {
    struct Case {
        const char* value;
        const char* service;
        const char* path;
        int32_t forPath;
    };
    const Case cases[] = {
        {"", "X", "X", 0},
        {"   ", "X", "X", 0},
        {" abc ", "KrakenAPIKey", "KrakenAPIKey", 1},
        {"ab\tc", "X", "X", 0},
        {"caf\xC3\xA9", "X", "X", 0},
        {"sk-abc", "OPENROUTER", "x", 0},
        {"sk-or-abc", "x", "providers.openrouter.api_key", 1},
        {"sk-or-abc", "OpenAIAPIKey", "OpenAIAPIKey", 1},
        {"xx-abc", "OpenAIAPIKey", "OpenAIAPIKey", 0},
        {"sk-abc", "OPENROUTER_OPENAI", "x", 0},  // OpenRouter rule wins
        {"sk-abc", "openai-compat", "x", 1},
        {"crypted-QUJD", "KrakenAPIKey", "KrakenAPIKey", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MCPV_IsPlausibleKeyForPath(c.value, c.service, c.path), c.forPath);
    }
    EXPECT_EQ(MCPV_IsPlausibleServiceKey("xx-abc", "openai-compat"), 1);
    EXPECT_EQ(MCPV_IsPlausibleServiceKey("xx-abc", "OPENAI"), 0);
    EXPECT_EQ(MCPV_IsPlausibleServiceKey(" SK-OR-1 ", "openrouter"), 1);
    EXPECT_EQ(MCPV_IsPlausibleServiceKey("anything", "AGNES"), 1);
    EXPECT_EQ(MCPV_IsPrintableAscii(""), 0);
    EXPECT_EQ(MCPV_IsPrintableAscii(" "), 1);
}

}  // namespace
