// The mail settings bundles: the packed list, the SMTPCFG1 forms the editor reads and writes, GMAILCFG1, the
// stored value's protection and a bundle this computer cannot read kept unless its dialog was saved.
#include "editor/editor_bundles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_settings.h"
#include "json/json.h"
#include "json/setters.h"
#include "tools/mail/smtp_bundle.h"
#include "tools/mail/smtp_settings.h"

namespace {

void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// A document holding the value under the key.
int32_t DocWith(const char* key, const std::string& value) {
    InitJson();
    const int32_t doc = W_JSON_ParseString(L"{}");
    W_JSON_SetStringByPath(doc, plain::Wide(key), plain::Wide(value));
    return doc;
}

std::vector<std::string> Smtp10(const std::string& password) {
    return {"SMTPCFG1", "mail.example", "465",    "2",          "1",
            "user",     "from@example", password, "to@example", "imap.example"};
}

class Bundles : public testing::Test {
  protected:
    void SetUp() override {
        UI_Creds() = EditorCredentials{};
        UI_SetProtectKeysMachineBinding(1);
    }
    void TearDown() override {
        for (int32_t doc : docs_) {
            W_JSON_FreeHandle(doc);
        }
    }
    int32_t Doc(const char* key, const std::string& value) {
        docs_.push_back(DocWith(key, value));
        return docs_.back();
    }
    std::vector<int32_t> docs_;
};

TEST(PackedTextList, EmptyAndLongElementsAndTruncation) {
    EXPECT_EQ(UI_PackTextList({"GMAILCFG1", "", "", "", ""}),
              std::string("\x09\x00GMAILCFG1\x00\x00\x00\x00\x00\x00\x00\x00", 19));
    const std::string big(70000, 'x');
    const std::string packed = UI_PackTextList({"a", big});
    EXPECT_EQ(packed.substr(3, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));
    std::vector<std::string> back;
    ASSERT_TRUE(UI_UnpackTextList(packed, back));
    EXPECT_EQ(back, (std::vector<std::string>{"a", big}));
    EXPECT_FALSE(UI_UnpackTextList(packed.substr(0, packed.size() - 1), back));
    EXPECT_TRUE(back.empty());
}

TEST_F(Bundles, SmtpRoundTripThroughTheProtectedValue) {
    EditorCredentials& c = UI_Creds();
    c.SmtpHost = " smtp.example ";
    c.SmtpPort = "587";
    c.SmtpTlsMode = "1";
    c.SmtpAuthMode = "2";
    c.SmtpUser = "u";
    c.SmtpFrom = "from@example";
    c.SmtpPassword = " p w ";  // kept exactly
    c.ImapHost = "imap.example";
    c.ImapPort = "993";
    c.SmtpUseAuth = 0;
    const std::string stored = UI_SMTP_BuildConfigValue();
    EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(stored));
    EXPECT_EQ(stored.find("smtp.example"), std::string::npos);
    UI_Creds() = EditorCredentials{};
    ASSERT_EQ(UI_SMTP_LoadFromConfigDoc(Doc("SMTPConfigBundle", stored)), 1);
    EXPECT_EQ(c.SmtpHost, "smtp.example");
    EXPECT_EQ(c.SmtpPassword, " p w ");
    EXPECT_EQ(c.SmtpSecondAddress, "from@example");  // an empty second address is written as the From address
    EXPECT_EQ(c.SmtpUseAuth, 0);
}

TEST_F(Bundles, SmtpReadsTheOlderShorterAndRepairedForms) {
    const EditorCredentials& c = UI_Creds();
    // bare Base64 of a 10-element bundle: the password is element 8, no second address
    ASSERT_EQ(UI_SMTP_LoadFromConfigDoc(Doc("SMTPConfigBundle", UTL_Base64Encode(UI_PackTextList(Smtp10("pw"))))), 1);
    EXPECT_EQ(c.SmtpPassword, "pw");
    EXPECT_EQ(c.SmtpDefaultTo, "to@example");
    EXPECT_EQ(c.SmtpSecondAddress, "");
    EXPECT_EQ(c.ImapPort, "993");
    EXPECT_EQ(c.SmtpUseAuth, 1);
    // nine elements are rejected and leave the defaults
    std::vector<std::string> nine = Smtp10("pw");
    nine.pop_back();
    EXPECT_EQ(UI_SMTP_LoadFromBase64(UTL_Base64Encode(UI_PackTextList(nine))), 0);
    // a bundle whose first length field was lost
    const std::string packed = UI_PackTextList(Smtp10("pw2"));
    ASSERT_EQ(UI_SMTP_UnpackBundle(packed.substr(2)), 1);
    EXPECT_EQ(c.SmtpPassword, "pw2");
    // element 13 the word no, element 3 blank, element 12 empty
    ASSERT_EQ(UI_SMTP_UnpackBundle(
                  UI_PackTextList({"smtpcfg1", "h", "  ", "1", "2", "u", "f", "s", "t", "p", "i", "", "No"})),
              1);
    EXPECT_EQ(c.SmtpPort, "587");
    EXPECT_EQ(c.ImapPort, "993");
    EXPECT_EQ(c.SmtpUseAuth, 0);
    ASSERT_EQ(
        UI_SMTP_UnpackBundle(UI_PackTextList({"SMTPCFG1", "h", "1", "1", "2", "u", "f", "s", "t", "p", "i", "1", ""})),
        1);
    EXPECT_EQ(c.SmtpUseAuth, 1);
}

TEST_F(Bundles, ServerReadsTheEditorsSmtpBundle) {
    EditorCredentials& c = UI_Creds();
    c.SmtpHost = "smtp.server.example";
    c.SmtpPort = "2525";
    c.SmtpTlsMode = "2";
    c.SmtpAuthMode = "1";
    c.SmtpUser = "login";
    c.SmtpFrom = "me@example";
    c.SmtpPassword = "secret";
    SMTP_ResetSettings();
    SMTP_SetKeyStoreName("EditorBundleTest_SMTP");
    ASSERT_EQ(SMTP_LoadConfigBundle(UI_SMTP_BuildConfigValue(), 0), 1) << SMTP_GetLastError();
    EXPECT_EQ(SMTP_GetHost(), "smtp.server.example");
    EXPECT_EQ(SMTP_GetPort(), 2525);
    EXPECT_EQ(SMTP_GetTlsMode(), 2);
    EXPECT_EQ(SMTP_GetAuthMode(), 1);
    EXPECT_EQ(SMTP_GetUser(), "login");
    // and the server's longer form reads here
    const std::string serverForm = SMTP_BuildConfigBundle();
    UI_Creds() = EditorCredentials{};
    ASSERT_EQ(UI_SMTP_LoadFromConfigDoc(Doc("SMTPConfigBundle", serverForm)), 1);
    EXPECT_EQ(c.SmtpHost, "smtp.server.example");
    EXPECT_EQ(c.SmtpUser, "login");
}

TEST_F(Bundles, UnreadableBundleIsKeptUntilItsDialogIsSaved) {
    const std::string foreign = "crypted-" + UTL_Base64Encode(std::string(48, '\x5A'));  // no key deciphers it
    for (const char* key : {"SMTPConfigBundle", "GmailConfigBundle"}) {
        SCOPED_TRACE(key);
        const bool smtp = std::string(key) == "SMTPConfigBundle";
        const int32_t doc = Doc(key, foreign);
        EXPECT_EQ(smtp ? UI_SMTP_LoadFromConfigDoc(doc) : UI_GMAIL_LoadFromConfigDoc(doc), 0);
        EXPECT_EQ(smtp ? UI_SMTP_BuildConfigValue() : UI_GMAIL_BuildConfigValue(), foreign);
        smtp ? UI_SMTP_MarkEdited() : UI_GMAIL_MarkEdited();
        const std::string rebuilt = smtp ? UI_SMTP_BuildConfigValue() : UI_GMAIL_BuildConfigValue();
        EXPECT_NE(rebuilt, foreign);
        EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(rebuilt));
    }
}

TEST_F(Bundles, GmailBundleRoundTripAndShortForms) {
    EditorCredentials& c = UI_Creds();
    const std::string empty = UI_GMAIL_BuildConfigValue();  // all fields empty still writes a bundle
    ASSERT_TRUE(MCP_KeyStore_IsCryptedValue(empty));
    std::string plainText;
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("GmailConfigBundle", empty, plainText));
    EXPECT_EQ(UTL_Base64Decode(plainText), std::string("\x09\x00GMAILCFG1\x00\x00\x00\x00\x00\x00\x00\x00", 19));

    c.GmailClientId = " id.apps.example ";
    c.GmailClientSecret = "sec";
    c.GmailRefreshToken = "tok";
    const std::string stored = UI_GMAIL_BuildConfigValue();
    UI_Creds() = EditorCredentials{};
    ASSERT_EQ(UI_GMAIL_LoadFromConfigDoc(Doc("GmailConfigBundle", stored)), 1);
    EXPECT_EQ(c.GmailClientId, "id.apps.example");
    EXPECT_EQ(c.GmailUserEmail, "");
    EXPECT_EQ(UI_GMAIL_UnpackBundle(UI_PackTextList({"gmailcfg1 ", "a", "b", "c"})), 1);
    EXPECT_EQ(c.GmailRefreshToken, "c");
    EXPECT_EQ(UI_GMAIL_UnpackBundle(UI_PackTextList({"GMAILCFG1", "a", "b"})), 0);
}

}  // namespace
