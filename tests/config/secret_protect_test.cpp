// Secrets at rest: the system protection of machine-bound values (it works under Wine as on Windows), its own
// marker in configuration values and key files, and every older format still read beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "config/hmac_base64.h"
#include "config/key_files.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "config/secret_lookup.h"
#include "config/secret_protect.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

// Runs each test with machine binding on and a fixed machine name. The fake machine is a member,
// so it exists before SetUp runs and lasts until after TearDown.
class SecretProtect : public testing::Test {
  protected:
    void SetUp() override {
        // The log is taken and dropped here so that a later search of it concerns the lines of the
        // running test.
        cfgtest::TakeLog();
        MCP_KeyStore_SetMachineBinding(1);
    }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
};

TEST_F(SecretProtect, SystemProtectionRoundTripsAndChecksNameAndIntegrity) {
    std::string blob;
    ASSERT_TRUE(MCP_Secret_DpapiProtect("sk-abc123XYZ", "OpenAIAPIKey", blob));
    // The protected form must not hold the secret as readable text.
    EXPECT_EQ(blob.find("sk-abc123XYZ"), std::string::npos);
    std::string plain;
    ASSERT_TRUE(MCP_Secret_DpapiUnprotect(blob, "OpenAIAPIKey", plain));
    EXPECT_EQ(plain, "sk-abc123XYZ");
    EXPECT_TRUE(MCP_Secret_DpapiUnprotect(blob, "  openaiapikey ", plain)) << "names compare trimmed, any case";
    EXPECT_FALSE(MCP_Secret_DpapiUnprotect(blob, "KrakenAPIKey", plain)) << "a blob opens only under its name";
    // The output still held the secret from the successful call before, so the empty text shows
    // that a failed call clears it.
    EXPECT_EQ(plain, "");
    std::string damaged = blob;
    // XOR with a value other than zero always changes the byte, so the blob is sure to differ from
    // the good one.
    damaged[damaged.size() - 10] ^= 0x5A;  // inside the blob's integrity value
    EXPECT_FALSE(MCP_Secret_DpapiUnprotect(damaged, "OpenAIAPIKey", plain));
    EXPECT_FALSE(MCP_Secret_DpapiProtect("", "OpenAIAPIKey", blob));
    // The search leaves out the "sk-" start, so a line showing just the rest of the secret is
    // caught too.
    EXPECT_EQ(cfgtest::TakeLog().find(L"abc123XYZ"), std::wstring::npos) << "a log line shows the secret";
}

TEST_F(SecretProtect, MachineBoundConfigValuesCarryTheirOwnMarker) {
    // The blanks around the value are not part of the secret: the check after decoding expects it
    // without them.
    const std::string value = MCP_KeyStore_PlainToConfigValue("KrakenAPISecret", "  kraken-secret-value ");
    ASSERT_EQ(value.rfind(kDpapiValueMarker, 0), 0u) << value;
    EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(value)) << "still recognisable as a protected value";
    // The marker is 14 characters long, so substr(14) is the payload alone. Put behind blanks and
    // an upper-case marker, it must still be recognised.
    EXPECT_TRUE(MCP_Secret_IsDpapiValue("  CRYPTED-DPAPI:" + value.substr(14)));
    std::string plain;
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("KrakenAPISecret", value, plain));
    EXPECT_EQ(plain, "kraken-secret-value");
    // The flag starts at 1 so that the 0 checked below can come only from the call.
    int32_t ok = 1;
    EXPECT_EQ(MCPV_DecryptLegacyValue("KrakenAPISecret", value, ok), "");
    EXPECT_EQ(ok, 0) << "the older scheme does not take the new form for a plain text";
    // The value was protected as "KrakenAPISecret", so it must not open under another name, even a
    // similar one.
    EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("KrakenAPIKey", value, plain));
    // "@" is outside the Base64 alphabet, so this value has the right marker but a payload that
    // cannot be decoded.
    EXPECT_FALSE(MCP_KeyStore_ConfigValueToPlain("KrakenAPISecret", std::string(kDpapiValueMarker) + "@@@@", plain));
    // a protected value that opens nowhere is what the lookup hands back, never a guess at the secret
    const int32_t doc = W_JSON_ParseString(L"{\"KrakenAPISecret\":\"crypted-dpapi:AAAA\"}");
    // "AAAA" is well-formed Base64 for three zero bytes, so the failure comes from opening the
    // blob and not from decoding the text.
    EXPECT_EQ(MCPV_LoadSecret(doc, "KrakenAPISecret", "KrakenAPISecret"), "crypted-dpapi:AAAA");
    W_JSON_FreeHandle(doc);
}

// Values in the formats written so far stay readable next to the new one.
TEST_F(SecretProtect, OlderConfigValueFormatsAreStillRead) {
    std::string key;
    // The key comes from the value's name and the strict binding, so the name here must match the
    // one used in the lookup below.
    INT_KeyStore_DeriveKey("OpenRouterAPIKey", kKeyBindStrict, 0, key);
    std::string cipher = "sk-or-v1-abcdef0123456789";
    // Encryption works in place: cipher holds the plain text before the call and the encrypted
    // bytes after it.
    ASSERT_EQ(MCPV_LegacyEncrypt(cipher, key, 32), 1);
    // This form has "crypted-" directly before the Base64 text, without the "dpapi:" that marks
    // the newer one.
    const std::string olderKeyStore = "crypted-" + UTL_Base64Encode(cipher);
    const std::string olderScheme = MCPV_EncryptLegacyValue("OpenRouterAPIKey", "sk-or-v1-abcdef0123456789");
    // Both older forms go through the same lookup, which has to tell them apart from the stored
    // text alone.
    for (const std::string& stored : {olderKeyStore, olderScheme}) {
        SCOPED_TRACE(stored);
        // Widening byte by byte keeps the text intact only while the stored value is plain ASCII.
        const int32_t doc =
            W_JSON_ParseString(L"{\"OpenRouterAPIKey\":\"" + std::wstring(stored.begin(), stored.end()) + L"\"}");
        EXPECT_EQ(MCPV_LoadSecret(doc, "OpenRouterAPIKey", "OpenRouterAPIKey"), "sk-or-v1-abcdef0123456789");
        W_JSON_FreeHandle(doc);
    }
}

// Adds a scratch program folder to the machine-bound setup, so key files are written below it and
// can be read, planted or damaged directly.
class SecretKeyFiles : public SecretProtect {
  protected:
    void SetUp() override {
        // This override hides the base version, so without the explicit call the log would not be
        // emptied and machine binding would not be switched on.
        SecretProtect::SetUp();
        dir_ = testenv::MakeScratchDir(L"secretfiles");
        program_ = std::make_unique<cfgtest::ProgramFolderOverride>(dir_ + L"\\");
    }
    void TearDown() override {
        program_.reset();
        testenv::RemoveTree(dir_);
    }
    // Repeats the store's own layout, a "Keys" folder with one ".mcpkey" file for each name. A
    // change of layout in the store has to be followed here.
    std::wstring FilePath(const std::wstring& name) { return dir_ + L"\\Keys\\" + name + L".mcpkey"; }
    std::wstring dir_;
    std::unique_ptr<cfgtest::ProgramFolderOverride> program_;
};

TEST_F(SecretKeyFiles, MachineBoundFilesUseTheSystemAndOlderFilesStillOpen) {
    ASSERT_TRUE(MCP_KeyStore_Save("INT_SMTP", "smtp password"));
    const std::string written = testenv::ReadBytes(FilePath(L"INT_SMTP"));
    // The prefix tells the format: "MCPK2:" for system protection, "MCPK1:" for the older cipher
    // and "MCPK0:" for portable files.
    ASSERT_EQ(written.rfind("MCPK2:", 0), 0u) << written;
    EXPECT_EQ(written.find("smtp password"), std::string::npos);
    std::string plain;
    ASSERT_TRUE(MCP_KeyStore_Load("INT_SMTP", plain));
    EXPECT_EQ(plain, "smtp password");
    EXPECT_FALSE(MCP_KeyStore_Load("INT_SMTP", plain, 1)) << "a machine-bound file is not read as portable";

    // "MCPK1:" files of the older cipher
    std::string cipher;
    // The file is built by hand because saving a bound value now writes the newer format. The name
    // goes into the encryption and must equal the file's name.
    ASSERT_TRUE(
        INT_KeyStore_EncryptWithStrategy("older bound value", "Gmail_Primary_ClientId", kKeyBindStrict, cipher));
    ASSERT_TRUE(testenv::WriteBytes(FilePath(L"Gmail_Primary_ClientId"), "MCPK1:" + UTL_Base64Encode(cipher)));
    ASSERT_TRUE(MCP_KeyStore_Load("Gmail_Primary_ClientId", plain));
    EXPECT_EQ(plain, "older bound value");

    // portable files keep their format
    ASSERT_TRUE(MCP_KeyStore_Save("Teams_Primary_ClientId", "portable-id", 1));
    EXPECT_EQ(testenv::ReadBytes(FilePath(L"Teams_Primary_ClientId")).rfind("MCPK0:", 0), 0u);
    ASSERT_TRUE(MCP_KeyStore_Load("Teams_Primary_ClientId", plain, 1));
    EXPECT_EQ(plain, "portable-id");

    // a damaged system file opens to nothing
    std::string damaged = written;
    // The character is swapped for another Base64 letter, and the condition makes sure it really
    // changes: an "A" becomes "B", anything else becomes "A".
    damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(testenv::WriteBytes(FilePath(L"INT_SMTP"), damaged));
    EXPECT_FALSE(MCP_KeyStore_Load("INT_SMTP", plain));
    // The variable held "portable-id" from the load before, so a failed load must have emptied it.
    EXPECT_EQ(plain, "");
}

}  // namespace
