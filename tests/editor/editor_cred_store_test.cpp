// What the editor stores for a secret and its SFTP profiles, read back the way the server reads it: its secret lookup
// and the FTP tools' profile credentials, with machine-bound and portable protection; never a value in plain.
#include "editor/editor_cred_store.h"

#include <gtest/gtest.h>

#include "editor_test_util.h"

#include <string>

#include "config/config_file.h"
#include "config/key_store.h"
#include "config/secret_lookup.h"
#include "core/plain_text.h"
#include "editor/editor_bundles.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_cred_wiring.h"
#include "editor/editor_dialog.h"
#include "editor/editor_settings.h"
#include "editor/editor_sftp.h"
#include "json/json.h"
#include "json/load.h"
#include "tools/mail/smtp_bundle.h"
#include "tools/mail/smtp_settings.h"
#include "tools/sftp/ftp_profiles.h"

namespace {

class CredStore : public testing::Test {
  protected:
    void SetUp() override {
        static bool ready = false;
        if (!ready) {
            W_JSON_Init();
            ready = true;
        }
        saved_ = MCP_ConfigDoc;
        doc_ = W_JSON_ParseStringUtf8("{}");
    }
    void TearDown() override {
        MCP_ConfigDoc = saved_;
        W_JSON_FreeHandle(doc_);
        UI_SetProtectKeysMachineBinding(1);
    }
    int32_t doc_ = 0;
    int32_t saved_ = 0;
};

TEST_F(CredStore, BothProtectionsAreReadByTheServersLookup) {
    for (int32_t binding : {1, 0}) {
        SCOPED_TRACE(binding);
        UI_SetProtectKeysMachineBinding(binding);
        bool ok = false;
        const std::string stored = UI_ConfigKeyStoreValue("SerperAPIKey", "  serper-secret-1 ", ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(stored)) << stored;
        EXPECT_EQ(stored.find("serper-secret-1"), std::string::npos);
        W_JSON_SetStringByPathUtf8(doc_, "SerperAPIKey", stored);
        EXPECT_EQ(MCPV_LoadSecret(doc_, "SerperAPIKey", "SerperAPIKey"), "serper-secret-1");
        EXPECT_EQ(UI_ConfigKeyLoadPlain(doc_, "SerperAPIKey", "SerperAPIKey"), "serper-secret-1");
    }
    bool ok = false;
    EXPECT_EQ(UI_ConfigKeyStoreValue("SerperAPIKey", "   ", ok), "");
    const std::string foreign = "crypted-QUJDREVGR0hJSktMTU5PUA==";  // no key here deciphers it: kept as it stands
    EXPECT_EQ(UI_ConfigKeyStoreValue("SerperAPIKey", foreign, ok), foreign);
    EXPECT_TRUE(UI_IsUndecipheredSecret(foreign));
}

TEST_F(CredStore, SftpSecretsReachTheFtpToolsDeciphered) {
    UI_SFTP_ResetProfiles();
    SftpProfile& s = UI_SFTP_Table().slots[1];
    s.host = "sftp.example";
    s.username = "u";
    s.password = "pw-2";
    s.passphrase = "phrase-2";
    UI_SetProtectKeysMachineBinding(0);
    UI_SFTP_ApplyToDoc(doc_);
    EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(W_JSON_GetStringByPathUtf8(doc_, "FTPTools_Profile2_Password")));
    MCP_ConfigDoc = doc_;
    EXPECT_EQ(INT_FTP_ProfileCredential("profile2", "password"), "pw-2");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile2", "private_key_passphrase"), "phrase-2");
    EXPECT_EQ(INT_FTP_ProfileSetting("profile2", "host"), "sftp.example");
}

TEST(LeadingNumber, SignFractionAndRounding) {
    const std::pair<const char*, int32_t> cases[] = {{" 465 ", 465}, {"2.5", 2},  {"3.5", 4}, {"-1", -1},
                                                     {"7x", 7},      {"word", 0}, {"", 0},    {".", 0}};
    for (const auto& [text, n] : cases) {
        EXPECT_EQ(UI_LeadingInt(text), n) << text;
    }
}

}  // namespace

namespace {

// The main SAVE writes what the dialogs changed, protected, and the server's readers of the saved file get the
// plain values back: its secret lookup, the FTP tools' profile credentials and its SMTP bundle reader.
class SavedForTheServer : public edtest::EditorFolder {};

TEST_F(SavedForTheServer, ChangedCredentialAndSftpProfileAreReadBackDeciphered) {
    WriteConfig("{}");
    UI_InstallCredentialParts();
    OpenDialog();
    UI_SetProtectKeysMachineBinding(1);
    UI_Creds().SerperAPIKey = "serper-e2e-key";
    UI_Creds().SmtpHost = "smtp.e2e.example";
    UI_Creds().SmtpUser = "mailer";
    UI_Creds().SmtpPassword = "smtp-e2e-pass";
    UI_SMTP_MarkEdited();
    SftpProfile& s = UI_SFTP_Table().slots[1];
    s.host = "sftp.e2e.example";
    s.username = "deploy";
    s.password = "sftp-e2e-pass";
    Click(kEdSave);
    edtest::Pump();

    const std::string text = testenv::ReadBytes(ConfigPath());
    for (const char* secret : {"serper-e2e-key", "smtp-e2e-pass", "sftp-e2e-pass"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    const int32_t saved = W_JSON_LoadFromFile(ConfigPath());
    ASSERT_GT(saved, 0);
    const int32_t before = MCP_ConfigDoc;
    MCP_ConfigDoc = saved;
    EXPECT_EQ(MCPV_LoadSecret(saved, "SerperAPIKey", "SerperAPIKey"), "serper-e2e-key");
    EXPECT_EQ(INT_FTP_ProfileSetting("profile2", "host"), "sftp.e2e.example");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile2", "password"), "sftp-e2e-pass");
    SMTP_ResetSettings();
    SMTP_SetKeyStoreName("EditorSaveTest_SMTP");
    EXPECT_EQ(SMTP_LoadConfigBundle(W_JSON_GetStringByPathUtf8(saved, "SMTPConfigBundle"), 1), 1)
        << SMTP_GetLastError();
    EXPECT_EQ(SMTP_GetHost(), "smtp.e2e.example");
    std::string password;
    EXPECT_EQ(SMTP_LoadPassword(password), 1);
    EXPECT_EQ(password, "smtp-e2e-pass");
    MCP_ConfigDoc = before;
    W_JSON_FreeHandle(saved);
}

}  // namespace
