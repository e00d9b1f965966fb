// Mail settings (defaults, checked setters, TLS version coupling, attachment list, password glue) and the
// SMTPCFG1 bundle (writer, readers of every form, refusal of corrupt bundles).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/hmac_base64.h"
#include "config/key_files.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "tests/tools/mail/mail_fixture.h"
#include "tools/mail/smtp_bundle.h"
#include "tools/mail/smtp_settings.h"

namespace {

using mailfix::kKeyName;

void Fresh() {
    SMTP_ResetSettings();
    SMTP_SetKeyStoreName(kKeyName);
    MCP_KeyStore_Delete(kKeyName);
    MCP_KeyStore_Delete("MailTest_Bundle");
}

std::string Stored() {
    std::string password;
    SMTP_LoadPassword(password);
    return password;
}

// A bundle with `count` elements in the current (13+) or older (10..12) layout; element values are fixed.
std::vector<std::string> Elements(int count) {
    std::vector<std::string> e = {"SMTPCFG1", "smtp.example.test", "2525", "2", "1", "alice", "alice@example.test"};
    if (count >= 13) {
        e.insert(e.end(), {"alt@example.test", "bob@example.test", "secret-13", "imap.example.test", "1993", "0",
                           "MailTest_Bundle", "30000"});
    } else {
        e.insert(e.end(), {"secret-old", "bob@example.test", "imap-old.example.test", "1143", "0"});
    }
    e.resize(static_cast<size_t>(count));
    return e;
}

}  // namespace

TEST(MailSettings, FreshRecordHasTheDefaults) {
    SMTP_ResetSettings();
    EXPECT_EQ(SMTP_GetPort(), 587);
    EXPECT_EQ(SMTP_GetImapPort(), 993);
    EXPECT_EQ(SMTP_GetTimeoutMs(), 60000);
    EXPECT_EQ(SMTP_GetTlsMode(), 1);
    EXPECT_EQ(SMTP_GetTlsMinVersion(), 12);
    EXPECT_EQ(SMTP_GetTlsMaxVersion(), 13);
    EXPECT_EQ(SMTP_GetAuthMode(), 2);
    EXPECT_EQ(SMTP_GetAuthEnabled(), 1);
    EXPECT_EQ(SMTP_GetHeloName(), "localhost");
    EXPECT_EQ(SMTP_GetKeyStoreName(), "INT_SMTP");
    EXPECT_EQ(SMTP_GetDotStuffing(), 1);
    EXPECT_EQ(SMTP_GetHost(), "");
    EXPECT_EQ(SMTP_GetLastError(), "");
}

TEST(MailSettings, SettersCheckTheirRanges) {
    struct Case {
        const char* what;
        int32_t (*set)(int32_t);
        int32_t (*get)();
        int32_t value;
        int32_t ok;
        const char* error;
    };
    const Case cases[] = {
        {"port 0", &SMTP_SetPort, &SMTP_GetPort, 0, 0, "SMTP port out of range"},
        {"port 65536", &SMTP_SetPort, &SMTP_GetPort, 65536, 0, "SMTP port out of range"},
        {"port 65535", &SMTP_SetPort, &SMTP_GetPort, 65535, 1, ""},
        {"timeout 999", &SMTP_SetTimeoutMs, &SMTP_GetTimeoutMs, 999, 0, "SMTP timeout out of range"},
        {"timeout 600001", &SMTP_SetTimeoutMs, &SMTP_GetTimeoutMs, 600001, 0, "SMTP timeout out of range"},
        {"timeout 1000", &SMTP_SetTimeoutMs, &SMTP_GetTimeoutMs, 1000, 1, ""},
        {"timeout 600000", &SMTP_SetTimeoutMs, &SMTP_GetTimeoutMs, 600000, 1, ""},
        {"tls mode 3", &SMTP_SetTlsMode, &SMTP_GetTlsMode, 3, 0, "SMTP TLS mode is invalid"},
        {"tls mode -1", &SMTP_SetTlsMode, &SMTP_GetTlsMode, -1, 0, "SMTP TLS mode is invalid"},
        {"tls mode 2", &SMTP_SetTlsMode, &SMTP_GetTlsMode, 2, 1, ""},
        {"min version 11", &SMTP_SetTlsMinVersion, &SMTP_GetTlsMinVersion, 11, 0, "SMTP TLS min version is invalid"},
        {"max version 14", &SMTP_SetTlsMaxVersion, &SMTP_GetTlsMaxVersion, 14, 0, "SMTP TLS max version is invalid"},
        {"auth mode 3", &SMTP_SetAuthMode, &SMTP_GetAuthMode, 3, 0, "SMTP auth mode is invalid"},
        {"auth mode 1", &SMTP_SetAuthMode, &SMTP_GetAuthMode, 1, 1, ""},
        {"imap port 0", &SMTP_SetImapPort, &SMTP_GetImapPort, 0, 0, "IMAP port out of range"},
        {"imap port 143", &SMTP_SetImapPort, &SMTP_GetImapPort, 143, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SMTP_ResetSettings();
        const int32_t before = c.get();
        EXPECT_EQ(c.set(c.value), c.ok);
        EXPECT_EQ(c.get(), c.ok ? c.value : before);  // a refused value keeps the old one
        EXPECT_EQ(SMTP_GetLastError(), c.error);
    }
}

TEST(MailSettings, TextSettersTrimAndFallBack) {
    SMTP_ResetSettings();
    EXPECT_EQ(SMTP_SetHost("   "), 0);
    EXPECT_EQ(SMTP_GetLastError(), "SMTP host is empty");
    EXPECT_EQ(SMTP_GetHost(), "");  // the empty host is stored, not the old one
    EXPECT_EQ(SMTP_SetHost("  mail.example.test\t "), 1);
    EXPECT_EQ(SMTP_GetHost(), "mail.example.test\t");  // only blanks are trimmed
    SMTP_SetHeloName("");
    EXPECT_EQ(SMTP_GetHeloName(), "localhost");
    SMTP_SetKeyStoreName(" ");
    EXPECT_EQ(SMTP_GetKeyStoreName(), "INT_SMTP");
    SMTP_SetBody("  body kept as given  ");
    EXPECT_EQ(SMTP_GetBody(), "  body kept as given  ");
    SMTP_SetAuthEnabled(7);
    EXPECT_EQ(SMTP_GetAuthEnabled(), 1);
    SMTP_SetDotStuffing(0);
    EXPECT_EQ(SMTP_GetDotStuffing(), 0);
}

TEST(MailSettings, TlsVersionsStayOrdered) {
    SMTP_ResetSettings();
    SMTP_SetTlsMaxVersion(12);
    SMTP_SetTlsMinVersion(13);
    EXPECT_EQ(SMTP_GetTlsMaxVersion(), 13);  // raised to the new minimum
    SMTP_SetTlsMaxVersion(12);
    EXPECT_EQ(SMTP_GetTlsMinVersion(), 12);  // lowered to the new maximum
    SMTP_SetTlsMinVersion(13);
    SMTP_SetTlsMaxVersion(0);
    EXPECT_EQ(SMTP_GetTlsMinVersion(), 13);  // 0 never moves the other side
    SMTP_SetTlsMinVersion(0);
    EXPECT_EQ(SMTP_GetTlsMaxVersion(), 0);
}

TEST(MailSettings, AttachmentList) {
    SMTP_ResetSettings();
    SMTP_SetAttachments(" ||C:\\a.txt|D:\\b c.bin|| ");
    EXPECT_EQ(SMTP_GetAttachments(), "C:\\a.txt|D:\\b c.bin");
    EXPECT_EQ(SMTP_GetAttachmentCount(), 2);
    SMTP_SetAttachments("a||b");
    EXPECT_EQ(SMTP_GetAttachmentCount(), 3);  // empty entries count
    EXPECT_EQ(SMTP_AddAttachment("  "), 0);
    EXPECT_EQ(SMTP_GetLastError(), "Attachment path is empty");
    EXPECT_EQ(SMTP_AddAttachment(" c "), 1);
    EXPECT_EQ(SMTP_GetAttachments(), "a||b|c");
    SMTP_ClearAttachments();
    EXPECT_EQ(SMTP_GetAttachmentCount(), 0);
    EXPECT_EQ(SMTP_AddAttachment("only"), 1);
    EXPECT_EQ(SMTP_GetAttachments(), "only");
    EXPECT_EQ(SMTP_GetEffectivePort(), 587);
}

TEST(MailSettings, PasswordLivesInTheKeyStore) {
    Fresh();
    EXPECT_EQ(SMTP_SavePassword("   ", 0), 0);
    EXPECT_EQ(SMTP_GetLastError(), "SMTP password is empty");
    EXPECT_FALSE(MCP_KeyStore_Exists(kKeyName));
    EXPECT_EQ(SMTP_HasPassword(), 0);
    EXPECT_EQ(SMTP_GetLastError(), "MCP_KeyStore_Load failed");

    ASSERT_EQ(SMTP_SavePassword(" with blanks ", 0), 1);
    EXPECT_EQ(SMTP_GetLastError(), "");
    EXPECT_EQ(Stored(), " with blanks ");  // stored untrimmed
    EXPECT_EQ(SMTP_HasPassword(), 1);

    // The configuration-value form enciphers; plain values pass through.
    const std::string value = SMTP_PasswordToConfigValue("pw-123");
    EXPECT_EQ(value.rfind("crypted-", 0), 0u);
    EXPECT_EQ(value.find("pw-123"), std::string::npos);
    std::string plain;
    EXPECT_EQ(SMTP_ConfigValueToPassword(value, plain), 1);
    EXPECT_EQ(plain, "pw-123");
    EXPECT_EQ(SMTP_ConfigValueToPassword("plain-pw", plain), 1);
    EXPECT_EQ(plain, "plain-pw");

    EXPECT_EQ(SMTP_DeletePassword(), 1);
    EXPECT_EQ(SMTP_HasPassword(), 0);
    EXPECT_EQ(SMTP_DeletePassword(), 1);  // nothing left counts as done
}

TEST(MailBundle, PackedArrayCountsAndLongElements) {
    EXPECT_EQ(INT_SMTP_PackedCount(""), 0);
    EXPECT_EQ(INT_SMTP_PackArray({"587"}), std::string("\x03\x00"
                                                       "587",
                                                       5));
    EXPECT_EQ(INT_SMTP_PackArray({""}), std::string("\x00\x00", 2));
    const std::string big(70000, 'x');
    const std::string packed = INT_SMTP_PackArray({"a", big, ""});
    EXPECT_EQ(packed.substr(3, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));  // 0xFFFF, then 70000 LE
    EXPECT_EQ(INT_SMTP_PackedCount(packed), 3);
    EXPECT_EQ(INT_SMTP_PackedCount(packed.substr(0, packed.size() - 3)), -1);  // ends inside an element
    EXPECT_EQ(INT_SMTP_PackedCount(std::string("\x05\x00"
                                               "abc",
                                               5)),
              -1);  // claims more than remains
}

TEST(MailBundle, RoundTripThroughEveryOuterForm) {
    Fresh();
    SMTP_SetHost("smtp.round.test");
    SMTP_SetPort(465);
    SMTP_SetTlsMode(2);
    SMTP_SetAuthMode(1);
    SMTP_SetUser("carol");
    SMTP_SetFromAddress("carol@round.test");
    SMTP_SetAltFromAddress("c2@round.test");
    SMTP_SetToAddress("dave@round.test");
    SMTP_SetImapHost("imap.round.test");
    SMTP_SetImapPort(1993);
    SMTP_SetAuthEnabled(0);
    SMTP_SetTimeoutMs(45000);
    ASSERT_EQ(SMTP_SavePassword("bundle-pw", 0), 1);

    const std::string crypted = SMTP_BuildConfigBundle();
    ASSERT_EQ(crypted.rfind("crypted-", 0), 0u);
    const std::string b64 = SMTP_PackConfigBase64();
    const std::string packed = UTL_Base64Decode(b64);
    ASSERT_EQ(packed.substr(0, 10), std::string("\x08\x00SMTPCFG1", 10));
    EXPECT_EQ(INT_SMTP_PackedCount(packed), 15);

    struct Form {
        const char* name;
        std::string value;
    };
    const Form forms[] = {
        {"key store", crypted},
        {"plain base64", b64},
        {"legacy cipher", MCPV_EncryptLegacyValue("SMTPConfigBundle", b64)},
        {"bare magic", UTL_Base64Encode(packed.substr(2))},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        Fresh();
        ASSERT_EQ(SMTP_LoadConfigBundle(f.value, 1), 1) << SMTP_GetLastError();
        EXPECT_EQ(SMTP_GetLastError(), "");
        EXPECT_EQ(SMTP_GetHost(), "smtp.round.test");
        EXPECT_EQ(SMTP_GetPort(), 465);
        EXPECT_EQ(SMTP_GetTlsMode(), 2);
        EXPECT_EQ(SMTP_GetAuthMode(), 1);
        EXPECT_EQ(SMTP_GetUser(), "carol");
        EXPECT_EQ(SMTP_GetFromAddress(), "carol@round.test");
        EXPECT_EQ(SMTP_GetAltFromAddress(), "c2@round.test");
        EXPECT_EQ(SMTP_GetToAddress(), "dave@round.test");
        EXPECT_EQ(SMTP_GetImapHost(), "imap.round.test");
        EXPECT_EQ(SMTP_GetImapPort(), 1993);
        EXPECT_EQ(SMTP_GetAuthEnabled(), 0);
        EXPECT_EQ(SMTP_GetTimeoutMs(), 45000);
        EXPECT_EQ(SMTP_GetKeyStoreName(), kKeyName);
        EXPECT_EQ(Stored(), "bundle-pw");
    }
}

TEST(MailBundle, ReadsBothLayoutsByFieldCount) {
    struct Case {
        int count;
        const char* imapHost;
        int32_t imapPort;
        const char* password;
        const char* alt;
        const char* keyName;
        int32_t timeout;
    };
    const Case cases[] = {
        {10, "imap-old.example.test", 993, "secret-old", "", kKeyName, 60000},   // older layout, no port
        {12, "imap-old.example.test", 1143, "secret-old", "", kKeyName, 60000},  // older layout, all fields
        {13, "imap.example.test", 1993, "secret-13", "alt@example.test", kKeyName, 60000},
        {15, "imap.example.test", 1993, "secret-13", "alt@example.test", "MailTest_Bundle", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Fresh();
        SMTP_SetAltFromAddress("previous-alt");
        ASSERT_EQ(SMTP_UnpackConfig(INT_SMTP_PackArray(Elements(c.count)), 1), 1) << SMTP_GetLastError();
        EXPECT_EQ(SMTP_GetHost(), "smtp.example.test");
        EXPECT_EQ(SMTP_GetPort(), 2525);
        EXPECT_EQ(SMTP_GetToAddress(), "bob@example.test");
        EXPECT_EQ(SMTP_GetImapHost(), c.imapHost);
        EXPECT_EQ(SMTP_GetImapPort(), c.imapPort);
        EXPECT_EQ(SMTP_GetAltFromAddress(), c.alt);
        EXPECT_EQ(SMTP_GetKeyStoreName(), c.keyName);
        EXPECT_EQ(SMTP_GetTimeoutMs(), c.timeout);
        EXPECT_EQ(SMTP_GetAuthEnabled(), c.count == 10 ? 1 : 0);
        EXPECT_EQ(Stored(), c.password);  // under the bundle's own key-store name when it names one
    }
}

TEST(MailBundle, RefusesCorruptBundles) {
    std::vector<std::string> nine = Elements(13);
    nine.resize(9);
    std::vector<std::string> many = Elements(15);
    many.resize(65, "x");
    std::string truncated = INT_SMTP_PackArray(Elements(13));
    truncated.resize(truncated.size() - 2);
    struct Case {
        const char* name;
        std::string packed;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "  ", "SMTP packed config is empty"},
        {"other magic", INT_SMTP_PackArray({"SMTPCFG2", "h", "1", "1", "1", "u", "f", "a", "t", "p"}),
         "SMTP packed config has invalid magic header"},
        {"9 elements", INT_SMTP_PackArray(nine), "SMTP packed config has invalid field count"},
        {"65 elements", INT_SMTP_PackArray(many), "SMTP packed config has invalid field count"},
        {"last element cut", truncated, "SMTP packed config has invalid field count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SMTP_SetHost("kept.example.test");
        EXPECT_EQ(SMTP_UnpackConfig(c.packed, 1), 0);
        EXPECT_EQ(SMTP_GetLastError(), c.error);
        EXPECT_EQ(SMTP_GetHost(), "kept.example.test");
    }
    EXPECT_EQ(SMTP_UnpackConfigBase64(" ", 1), 0);
    EXPECT_EQ(SMTP_GetLastError(), "SMTP base64 config is empty");
    EXPECT_EQ(SMTP_UnpackConfigBase64("!!!!", 1), 0);
    EXPECT_EQ(SMTP_GetLastError(), "SMTP base64 decode failed");
    EXPECT_EQ(SMTP_LoadConfigBundle("", 1), 0);
    EXPECT_EQ(SMTP_GetLastError(), "SMTP config entry is empty");
    for (const char* value : {"not a bundle at all", "crypted-AAAA", "crypted-"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SMTP_LoadConfigBundle(value, 1), 0);
        EXPECT_EQ(SMTP_GetLastError(), "SMTP config entry is not a supported SMTP bundle format");
    }
}

TEST(MailBundle, RefusedValuesAndFlagsWhileApplying) {
    Fresh();
    std::vector<std::string> e = Elements(13);
    e[0] = "smtpcfg1";  // any letter case
    e[2] = "abc";       // no number: port unchanged
    e[3] = "7";         // refused by the setter, the unpack still succeeds
    SMTP_SetTlsMode(1);
    ASSERT_EQ(SMTP_UnpackConfig(INT_SMTP_PackArray(e), 0), 1);
    EXPECT_EQ(SMTP_GetLastError(), "");
    EXPECT_EQ(SMTP_GetPort(), 587);
    EXPECT_EQ(SMTP_GetTlsMode(), 1);
    EXPECT_FALSE(MCP_KeyStore_Exists(kKeyName)) << "store-password flag 0 ignores the password";

    e = Elements(15);
    e[2] = "0";
    e[13] = " ";  // blank key-store name keeps the current one
    ASSERT_EQ(SMTP_UnpackConfig(INT_SMTP_PackArray(e), 1), 1);
    EXPECT_EQ(SMTP_GetPort(), 587);
    EXPECT_EQ(SMTP_GetKeyStoreName(), kKeyName);
    EXPECT_EQ(Stored(), "secret-13");
}
