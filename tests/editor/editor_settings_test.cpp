// Settings load and apply between the main dialog, the in-memory credentials and a document: the conversions and
// bounds of every server setting, the protection of every secret, the registration categories and the rebuild of
// "featureFlags".
#include "editor/editor_settings.h"

#include <gtest/gtest.h>

#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "config/secret_protect.h"
#include "core/plain_text.h"
#include "editor/editor_categories.h"
#include "tests/editor/editor_test_util.h"

namespace {

using edtest::Doc;
using edtest::Get;

// A fixture for both directions of the settings. `Load` takes a document into the window and the
// credentials, and `Apply` writes their state into a fresh document. The loaded document is freed
// when `Load` returns, so what `Apply` writes later has to come from the window and the
// credentials.
class Settings : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        EditorFolder::SetUp();
        OpenDialog();
    }
    // The binding setting does not belong to the dialog and outlives it. Without this reset, a
    // test that turned it off would change how later tests protect their keys.
    void TearDown() override {
        UI_SetProtectKeysMachineBinding(1);
        EditorFolder::TearDown();
    }
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // state from before the load.
    void Load(const std::string& json) {
        const JsonDoc doc = Doc(json);
        ASSERT_TRUE(doc);
        UI_LoadSettings(dialog_, doc.get());
    }
    // The document that the window's state gives when applied to a copy of `json`.
    JsonDoc Apply(const std::string& json = "{}") {
        JsonDoc doc = Doc(json);
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(ApplyChangesToDoc(dialog_, doc.get()), 1);
        return doc;
    }
    // CB_GETLBTEXT takes no buffer size, so an item has to fit into 63 characters and the
    // terminator. With no selection the index is CB_ERR, the text request fails, and the result is
    // "(none)".
    std::wstring Selected(int32_t id) {
        wchar_t text[64] = {};
        const LRESULT at = SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0);
        SendDlgItemMessageW(dialog_, id, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
        return at == CB_ERR ? L"(none)" : text;
    }
};

TEST_F(Settings, ServerSettingsLoadWithTheirDefaults) {
    // The input mixes absent, empty, out-of-range and wrongly typed values. Empty timeouts fall
    // back to 90 and 360, mode 7 falls back to 0, log level 3.4 becomes 3, and a model name made
    // of spaces gets the default name.
    Load(R"({"IQTimeout":"","IQAsyncMaxRuntimeSec":"","tool_registration_mode":7,"log_level":3.4,
             "local_only":false,"session_timeout_sec":120,"OpenAIImageModel":"   ","IBGatewayPort":7000,
             "tool_registration_categories":{"DADover":1,"FileTools":0}})");
    EXPECT_EQ(Text(kEdPort), L"0") << "no port in the file";
    EXPECT_EQ(Text(kEdSession), L"120");
    EXPECT_EQ(Text(kEdIqTimeout), L"90");
    EXPECT_EQ(Text(kEdIqMax), L"360");
    EXPECT_EQ(Selected(kEdRegMode), L"0 - Dynamic");
    EXPECT_EQ(Selected(kEdLogLevel), L"3 - Debug");
    EXPECT_EQ(IsDlgButtonChecked(dialog_, kEdLocalOnly), UINT(BST_UNCHECKED));
    EXPECT_EQ(UI_Cred_Get("OpenAIImageModel"), "gpt-image-1");
    EXPECT_EQ(UI_Cred_Get("IBGatewayPort"), "5000") << "a number there reads as empty";
    EXPECT_EQ(UI_Cred_Get("IBGatewayHost"), "localhost");
    EXPECT_EQ(UI_Cred_Get("M365_Primary_TenantId"), "common");
    const std::wstring categories = Text(kEdCategories);
    // `rfind` with position 0 is a starts-with test. The file names just DADover and FileTools:
    // CloudTools takes over DADover's 1, while ClipboardTools and DataTools show the default 2.
    EXPECT_EQ(categories.rfind(L"ClipboardTools=2, CloudTools=1, DADover=1, DataTools=2, FileTools=0,", 0), 0u)
        << categories;
    EXPECT_NE(categories.find(L"Picturetools=1"), std::wstring::npos) << "DADover's level stands for it";
}

TEST_F(Settings, MachineBindingWords) {
    struct Case {
        const char* json;
        int32_t binding;
    };
    // Binding stays on when the setting is absent or empty, and a non-zero number also means on. A
    // word that is not recognised, such as "maybe", turns it off.
    const Case cases[] = {{"{}", 1},
                          {R"({"ProtectKeysMachineBinding":""})", 1},
                          {R"({"ProtectKeysMachineBinding":"yes"})", 1},
                          {R"({"ProtectKeysMachineBinding":2})", 1},
                          {R"({"ProtectKeysMachineBinding":"off"})", 0},
                          {R"({"ProtectKeysMachineBinding":"maybe"})", 0},
                          {R"({"ProtectKeysMachineBinding":false})", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Load(c.json);
        EXPECT_EQ(UI_GetProtectKeysMachineBinding(), c.binding);
        EXPECT_EQ(MCP_KeyStore_GetMachineBinding(), c.binding) << "the key store follows the setting";
    }
    EXPECT_NE(UI_ProtectionLabel(0).find(L"obfuscation"), std::wstring::npos);
}

TEST_F(Settings, ServerSettingsAreWrittenWithinTheirBounds) {
    struct Case {
        const wchar_t *port, *session, *iq, *iqMax;
        const char *wantPort, *wantSession, *wantIq, *wantIqMax;
    };
    // The first row tests the lower bounds: port 1, session 0, timeout 0 and maximum 60. The
    // second shows that a fraction in the port survives and that 100000 is cut to 86400. In the
    // third, 70000 is cut to 65535, text without a leading number gives 0, and "12x" gives 12.
    const Case cases[] = {
        {L"0", L"-1", L"-5", L"30", "1", "0", "0", "60"},
        {L"80.5", L"300", L"90", L"100000", "80.5", "300", "90", "86400"},
        {L"70000", L"abc", L"12x", L"360", "65535", "0", "12", "360"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.port));
        SetDlgItemTextW(dialog_, kEdPort, c.port);
        SetDlgItemTextW(dialog_, kEdSession, c.session);
        SetDlgItemTextW(dialog_, kEdIqTimeout, c.iq);
        SetDlgItemTextW(dialog_, kEdIqMax, c.iqMax);
        const JsonDoc doc = Apply();
        EXPECT_EQ(Get(doc.get(), "port"), c.wantPort);
        EXPECT_EQ(Get(doc.get(), "session_timeout_sec"), c.wantSession);
        EXPECT_EQ(Get(doc.get(), "IQTimeout"), c.wantIq);
        EXPECT_EQ(Get(doc.get(), "IQAsyncMaxRuntimeSec"), c.wantIqMax);
    }
    // An index of -1 clears a combo box. With nothing selected, the log level is written as 2 and
    // the registration mode as 0.
    SendDlgItemMessageW(dialog_, kEdLogLevel, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendDlgItemMessageW(dialog_, kEdRegMode, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    UI_Cred_Set("IBGatewayPort", " 5001 ");
    UI_Cred_Set("OpenAIImageModel", "  ");
    const JsonDoc doc = Apply(R"({"untouched":"yes"})");
    EXPECT_EQ(Get(doc.get(), "log_level"), "2");
    EXPECT_EQ(Get(doc.get(), "tool_registration_mode"), "0");
    // The port has to be stored as a string: on loading, a number in this place reads as empty and
    // gives way to the default 5000.
    EXPECT_EQ(W_JSON_GetTypeByPath(doc.get(), L"IBGatewayPort"), kJsonTypeString);
    EXPECT_EQ(Get(doc.get(), "IBGatewayPort"), "5001");
    EXPECT_EQ(Get(doc.get(), "OpenAIImageModel"), "gpt-image-1");
    // Applying changes the document in place, so keys the editor does not know stay in it.
    EXPECT_EQ(Get(doc.get(), "untouched"), "yes");
}

TEST_F(Settings, SecretsAreNeverWrittenInPlain) {
    // A secret made of spaces is stored as an empty string, not as a protected blank.
    UI_Cred_Set("SerperAPIKey", "   ");
    UI_Cred_Set("OpenAIAPIKey", " sk-test-1234567890abcdef ");
    UI_Cred_Set("KrakenAPISecret", "kraken-secret-value");
    UI_Cred_Set("M365_Primary_ClientSecret", "m365-secret");
    UI_Cred_Set("AmazonSPRefreshToken", "amazon-token");
    UI_SetProtectKeysMachineBinding(1);
    const JsonDoc bound = Apply();
    EXPECT_EQ(Get(bound.get(), "SerperAPIKey"), "");
    for (const char* key : {"OpenAIAPIKey", "KrakenAPISecret", "M365_Primary_ClientSecret", "AmazonSPRefreshToken"}) {
        SCOPED_TRACE(key);
        const std::string stored = Get(bound.get(), key);
        EXPECT_EQ(stored.rfind(kDpapiValueMarker, 0), 0u) << stored;
        std::string opened;
        ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain(key, stored, opened));
        // The credential still holds the spaces around the key, but the stored value was trimmed
        // before protection, so the comparison trims as well.
        EXPECT_EQ(opened, plain::Trim(UI_Cred_Get(key)));
    }
    EXPECT_EQ(Get(bound.get(), "ProtectKeysMachineBinding"), "true");

    UI_SetProtectKeysMachineBinding(0);
    const JsonDoc portable = Apply();
    const std::string stored = Get(portable.get(), "OpenAIAPIKey");
    // An ASSERT, because the code below cuts off the eight characters of "crypted-" and decodes
    // what follows.
    ASSERT_EQ(stored.rfind("crypted-", 0), 0u);
    EXPECT_FALSE(MCP_Secret_IsDpapiValue(stored));
    std::string plain;
    // Decrypting with the portable binding named outright proves which binding was used, which a
    // call that finds the format by itself would not show.
    ASSERT_TRUE(
        INT_KeyStore_DecryptWithBinding(UTL_Base64Decode(stored.substr(8)), "OpenAIAPIKey", kKeyBindMobile, plain));
    EXPECT_EQ(plain, "sk-test-1234567890abcdef") << "portable: the same on every computer";
    EXPECT_EQ(Get(portable.get(), "ProtectKeysMachineBinding"), "false");
}

// Values read from the file go back in the current protected form; one that opens nowhere goes back untouched.
TEST_F(Settings, StoredSecretsOfEveryFormatAreRewrittenOrKept) {
    const std::string legacy = MCPV_EncryptLegacyValue("OpenRouterAPIKey", "sk-or-v1-0123456789abcdef");
    // This value carries the prefix of a protected one, but its 24 filler bytes do not decrypt.
    const std::string unreadable = "crypted-" + UTL_Base64Encode(std::string(24, '\x11'));
    Load(R"({"OpenRouterAPIKey":")" + legacy + R"(","KrakenAPIKey":")" + unreadable +
         R"(","BinanceAPIKey":"plain-binance-key"})");
    EXPECT_EQ(UI_Cred_Get("OpenRouterAPIKey"), "sk-or-v1-0123456789abcdef");
    // A value that cannot be opened is kept in the credentials as its stored text. Applying must
    // recognise it and write it back as it is: protecting it again would wrap the ciphertext a
    // second time.
    EXPECT_EQ(UI_Cred_Get("KrakenAPIKey"), unreadable);
    const JsonDoc doc = Apply();
    const std::string router = Get(doc.get(), "OpenRouterAPIKey");
    EXPECT_EQ(router.rfind(kDpapiValueMarker, 0), 0u) << router;
    std::string plain;
    ASSERT_TRUE(MCP_KeyStore_ConfigValueToPlain("OpenRouterAPIKey", router, plain));
    EXPECT_EQ(plain, "sk-or-v1-0123456789abcdef");
    EXPECT_EQ(Get(doc.get(), "KrakenAPIKey"), unreadable);
    EXPECT_EQ(Get(doc.get(), "BinanceAPIKey").rfind(kDpapiValueMarker, 0), 0u) << "a plain value gets protected";
    // Starts as false so that the check below proves the call set it: a blank value is a success
    // with an empty result, not a failure to protect.
    bool ok = false;
    EXPECT_EQ(UI_ConfigKeyStoreValue("KrakenAPIKey", "  ", ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(Settings, FeatureFlagsHoldOnlyToolsOffTheirDefault) {
    Tool_ParseDefaults();
    Tool_SetState(Tool_FindIndex("DataTools::GetInfo"), 5);    // default 1, the mark added
    Tool_SetState(Tool_FindIndex("ClipboardTools::Read"), 5);  // its default
    Tool_Append("DataTools::Echo", 0, 1);                      // a second row of DataTools::GetInfo
    Tool_Append("TaskTools::RunScript", 1, 1);
    Tool_Append("task_check_result", 1, 1);
    // The old entry shows that "featureFlags" is built anew and not merged: Stale::Tool has no row
    // in the table, so it must be gone afterwards.
    const JsonDoc doc = Apply(R"({"featureFlags":{"Stale::Tool":"1"}})");
    EXPECT_EQ(Get(doc.get(), "featureFlags.DataTools::GetInfo"), "5");
    EXPECT_EQ(W_JSON_GetTypeByPath(doc.get(), L"featureFlags.DataTools::GetInfo"), kJsonTypeString);
    for (const wchar_t* absent :
         {L"featureFlags.ClipboardTools::Read", L"featureFlags.DataTools::Echo", L"featureFlags.TaskTools::RunScript",
          L"featureFlags.task_check_result", L"featureFlags.Stale::Tool"}) {
        // Node 0 means that the path does not exist. The dot separates the levels of a path, while
        // the colons belong to the tool's name.
        EXPECT_EQ(W_JSON_FindNodeByPath(doc.get(), absent), 0) << HTP_WideToUtf8(absent);
    }
    // The last progress text counts the rows gone through, not the flags written, so both numbers
    // equal the table size, appended rows included.
    EXPECT_EQ(Status(), L"Saving tools: " + std::to_wstring(Tool_Count()) + L"/" + std::to_wstring(Tool_Count()));
    bool found = false;
    // The lookup ignores case. An unknown name returns 0, which is also a valid state, so `found`
    // has to be checked to tell the two apart.
    EXPECT_EQ(UI_CatalogueDefaultState("datatools::echo", found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(UI_CatalogueDefaultState("Nobody::Knows", found), 0);
    EXPECT_FALSE(found);
}

// Needs no dialog, because the category functions work on a document handle and plain text.
TEST(Categories, FieldTextToStoredLevels) {
    struct Case {
        const char* text;
        const char* category;
        const char* level;
    };
    // Levels are held within 0 to 2, so 7 gives 2 and -3 gives 0, and 1.5 is rounded up to 2.
    // Names match without regard to case or spaces, and the last of two entries for a category
    // wins. Parts without a name, without a value or with an unknown name are skipped, and a
    // category the text leaves out gets 2.
    const Case cases[] = {
        {"FileTools=7", "FileTools", "2"},
        {"FileTools=-3", "FileTools", "0"},
        {"FileTools=1.5", "FileTools", "2"},
        {" filetools = 1 ", "FileTools", "1"},
        {"FTPTools=0", "FTPTools", "0"},
        {"FileTools=0, FileTools=1", "FileTools", "1"},
        {"=1, FileTools, Nope=0, TaskTools=1", "FileTools", "2"},
        {"", "WebTools", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonDoc doc = Doc(R"({"tool_registration_categories":{"TaskTools":0,"UserTools":0,"Other":9}})");
        Cat_ApplyCsv(doc.get(), c.text);
        EXPECT_EQ(Get(doc.get(), std::string("tool_registration_categories.") + c.category), c.level);
        // Holds even for the row that asks for TaskTools=1: the field's text does not change this
        // category's stored level.
        EXPECT_EQ(Get(doc.get(), "tool_registration_categories.TaskTools"), "0");
        EXPECT_EQ(Get(doc.get(), "tool_registration_categories.Other"), "9");
        // Named neither in the document nor in the field, yet it is written with the default
        // level.
        EXPECT_EQ(Get(doc.get(), "tool_registration_categories.SystemTools"), "2");
    }
    // Handle 0 stands for no document, so the list shows default levels. The last 12 characters
    // are exactly ", WebTools=2", so no separator trails.
    const std::string all = Cat_BuildCsv(0);
    EXPECT_EQ(all.rfind("ClipboardTools=2, CloudTools=2, DADover=2,", 0), 0u);
    EXPECT_EQ(all.substr(all.size() - 12), ", WebTools=2");
    // TaskTools gives 0 here although the caller passes 2 as the fallback.
    EXPECT_EQ(Cat_GetLevel(0, "TaskTools", 2), 0);
    // Returns the listed spelling for a name in other case or with outer spaces, and an empty
    // string for an unknown one.
    EXPECT_EQ(Cat_CanonicalName(" usertools "), "UserTools");
    EXPECT_EQ(Cat_CanonicalName("Nothing"), "");
}

}  // namespace
