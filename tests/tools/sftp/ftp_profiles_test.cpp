// SFTP profiles: slot parsing, defaults, display names, name resolution, per-session selection, credentials, and
// the three profile tools.
#include <gtest/gtest.h>

#include "config/key_store.h"
#include "server/sessions.h"
#include "tests/tools/sftp/ftp_test_util.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/ftp_tools.h"

namespace {

using ftptest::Call;
using ftptest::Invoke;
using ftptest::Num;
using ftptest::Result;
using ftptest::Str;
using ftptest::TestConfig;
using ftptest::Text;

TEST(FtpProfileSlots, ParsesNumbersNamesAndLegacyWords) {
    struct Case {
        const char* text;
        int32_t slot;
    };
    const Case cases[] = {
        {"3", 3},       {" 3 ", 3}, {"3.2", 3},     {"profile3", 3}, {"PROFILE3", 3},
        {"2.6", 3},     {"0", 0},   {"6", 0},       {"5.5", 0},      {"primary", 1},
        {"default", 1}, {"", 1},    {"staging", 0}, {"4abc", 4},     {"profile6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(INT_FTP_ParseProfileSlot(c.text), c.slot);
    }
    EXPECT_EQ(INT_FTP_ProfileSlotName(0), "profile1");
    EXPECT_EQ(INT_FTP_ProfileSlotName(5), "profile5");
}

TEST(FtpProfileSlots, DefaultProfileAndDisplayNames) {
    struct Case {
        const char* config;
        const char* defaultProfile;
    };
    const Case cases[] = {
        {R"({"ftp_tools":{"default_profile":"PROFILE4"}})", "profile4"},
        {R"({"ftp_tools":{"default_profile":"staging"}})", "profile1"},  // names no slot
        {R"({"ftp_tools":{"default_profile":" 3 "}})", "profile3"},
        {R"({})", "profile1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        TestConfig config(c.config);
        EXPECT_EQ(INT_FTP_DefaultProfile(), c.defaultProfile);
    }
    TestConfig config(R"({"ftp_tools":{"primary":{"name":"Main","host":"old.example"},"profile1":{"name":""},
        "profile2":{"name":"  Backup  ","username":"u"},"profile3":{}}})");
    EXPECT_EQ(INT_FTP_ProfileDisplayName("profile1"), "Main");  // legacy key of slot 1
    EXPECT_EQ(INT_FTP_ProfileDisplayName("2"), "Backup");
    EXPECT_EQ(INT_FTP_ProfileDisplayName("profile3"), "Profile 3");
    EXPECT_EQ(INT_FTP_ProfileDisplayName("nonsense"), "Main");  // unknown texts count as slot 1
    EXPECT_EQ(INT_FTP_ProfileConfigured("profile1"), 1);        // through ftp_tools.primary.host
    EXPECT_EQ(INT_FTP_ProfileConfigured("profile2"), 1);
    EXPECT_EQ(INT_FTP_ProfileConfigured("profile3"), 0);
    EXPECT_EQ(INT_FTP_ProfileSetting("1", "host"), "old.example");
    EXPECT_EQ(INT_FTP_ProfileSetting("3", "host"), "");
}

TEST(FtpProfileResolution, CorrectsSmallMisspellingsAndRefusesTheRest) {
    struct Case {
        const char* config;
        const char* requested;
        const char* slot;  // empty when not resolved
        const char* text;  // the note, or the error when not resolved
    };
    const char* named = R"({"ftp_tools":{"profile1":{"name":"Production"}}})";
    const Case cases[] = {
        {named, "produktion", "profile1", "Profile corrected from 'produktion' to 'Production'."},
        {named, "prod", "", "Profile 'prod' is ambiguous. Close matches: Production and Profile 2."},
        {named, "xyz-server-99", "",
         "Unknown FTP profile 'xyz-server-99'. Available profiles: 1=Production; 2=Profile 2; 3=Profile 3; "
         "4=Profile 4; 5=Profile 5."},
        {named, "  PRODUCTION ", "profile1", ""},
        {named, "primary", "profile1", "Profile corrected from 'primary' to 'profile1'."},
        {"{}", "Profile 2", "profile2", ""},
        {"{}", "primery", "profile1", "Profile corrected from 'primery' to 'Primary'."},
        {"{}", "profil2", "", "Profile 'profil2' is ambiguous. Close matches: Profile 2 and Primary."},
        {"{}", "default", "profile1", ""},
        {"{}", "", "profile1", ""},
        // an exact display name wins even when another slot's name is closer by distance
        {R"({"ftp_tools":{"profile3":{"name":"profile2x"},"profile2":{"name":"zzz"}}})", "PROFILE2X", "profile3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " / " + c.requested);
        TestConfig config(c.config);
        std::string slot, note, error;
        const bool resolved = INT_FTP_ResolveProfileName(c.requested, slot, note, error);
        EXPECT_EQ(resolved, std::string(c.slot) != "");
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(resolved ? note : error, c.text);
    }
}

TEST(FtpProfileCredentials, ConfigurationThenKeyStoreThenLegacyForSlotOneOnly) {
    const std::string p2 = MCP_KeyStore_PlainToConfigValue("FTPTools_Profile2_Password", "pw-two");
    const std::string legacy = MCP_KeyStore_PlainToConfigValue("FTPTools_Primary_Password", "pw-legacy");
    TestConfig config(R"({"credentials":{"FTPTools_Profile2_Password":")" + p2 + R"(","FTPTools_Primary_Password":")" +
                      legacy +
                      R"(","FTPTools_Profile3_Password":"crypted-QUJDREVGR0g="},
        "ftp_tools":{"profile4":{"password":" inline "},"primary":{"expected_host_fingerprint":"SHA256:fp"}}})");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile2", "password"), "pw-two");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile1", "password"), "pw-legacy");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile1", "expected_host_fingerprint"), "SHA256:fp");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile3", "password"), "");  // undecipherable counts as missing
    EXPECT_EQ(INT_FTP_ProfileCredential("profile4", "password"), "inline");
    EXPECT_EQ(INT_FTP_ProfileCredential("profile5", "password"), "");  // no legacy fallback beyond slot 1
    EXPECT_EQ(INT_FTP_ProfileSecretName("0", "Password"), "FTPTools_Profile1_Password");
}

class FtpProfileTools : public ::testing::Test {
  protected:
    void SetUp() override {
        MCP_Session_Clear();
        MCP_Session_Add("sess-a", 0, 1);
        MCP_Session_Add("sess-b", 0, 1);
    }
    void TearDown() override { MCP_Session_Clear(); }
};

TEST_F(FtpProfileTools, ListProfilesWithNothingConfigured) {
    TestConfig config("{}");
    const int32_t resp = Invoke(FM_FTP_ListProfiles, Call("ListProfiles", "{}"));
    const int32_t r = Result(resp);
    ASSERT_NE(r, 0) << Text(resp);
    EXPECT_EQ(Str(r, "tool"), "FTPTools::ListProfiles");
    EXPECT_EQ(Str(r, "status"), "ok");
    EXPECT_EQ(Num(r, "ok"), 1);
    EXPECT_EQ(Str(r, "selected_source"), "config_default");
    EXPECT_EQ(Str(r, "default_profile"), "profile1");
    EXPECT_EQ(Num(r, "count"), 5);
    const char* names[] = {"Primary", "Profile 2", "Profile 3", "Profile 4", "Profile 5"};
    for (int i = 0; i < 5; ++i) {
        const std::string at = "profiles[" + std::to_string(i) + "].";
        SCOPED_TRACE(at);
        EXPECT_EQ(Num(r, at + "slot"), i + 1);
        EXPECT_EQ(Str(r, at + "display_name"), names[i]);
        EXPECT_EQ(Num(r, at + "configured"), 0);
        EXPECT_EQ(Num(r, at + "is_selected"), Num(r, at + "is_default"));
    }
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);
}

TEST_F(FtpProfileTools, SelectionIsPerSessionAndNeverShowsSecrets) {
    TestConfig config(R"({"ftp_tools":{"default_profile":"profile3","profile2":{"name":"Stage","host":"h2",
        "username":"u2","auth_mode":"password","remote_root":"/srv","password":"top-secret-pw",
        "private_key_path":"C:\\keys\\id","expected_host_fingerprint":"SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}})");
    int32_t resp = Invoke(FM_FTP_SelectProfile, Call("SelectProfile", R"({"profile":"2"})", "sess-a"));
    int32_t r = Result(resp);
    ASSERT_NE(r, 0) << Text(resp);
    EXPECT_EQ(Str(r, "profile"), "profile2");
    EXPECT_EQ(Str(r, "display_name"), "Stage");
    EXPECT_EQ(Str(r, "source"), "session");
    EXPECT_EQ(Str(r, "session_id"), "sess-a");
    EXPECT_EQ(Num(r, "configured"), 1);
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);

    resp = Invoke(FM_FTP_GetSelectedProfile, Call("GetSelectedProfile", "{}", "sess-a"));
    r = Result(resp);
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "profile"), "profile2");
    EXPECT_EQ(Str(r, "source"), "session");
    EXPECT_EQ(Str(r, "host"), "h2");
    EXPECT_EQ(Str(r, "remote_root"), "/srv");
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);

    resp = Invoke(FM_FTP_GetSelectedProfile, Call("GetSelectedProfile", "{}", "sess-b"));
    r = Result(resp);
    EXPECT_EQ(Str(r, "profile"), "profile3");
    EXPECT_EQ(Str(r, "source"), "config_default");
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);

    resp = Invoke(FM_FTP_ListProfiles, Call("ListProfiles", "{}", "sess-a"));
    r = Result(resp);
    EXPECT_EQ(Str(r, "selected_profile"), "profile2");
    EXPECT_EQ(Num(r, "profiles[1].is_selected"), 1);
    EXPECT_EQ(Num(r, "profiles[2].is_default"), 1);
    EXPECT_EQ(Str(r, "profiles[1].auth_mode"), "password");
    const std::string text = Text(resp);
    EXPECT_EQ(text.find("top-secret-pw"), std::string::npos);
    EXPECT_EQ(text.find("SHA256:"), std::string::npos);
    EXPECT_EQ(text.find("keys"), std::string::npos);
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);
}

TEST_F(FtpProfileTools, ClearingAndRefusals) {
    TestConfig config(R"({"ftp_tools":{"default_profile":"4"}})");
    ASSERT_TRUE(INT_FTP_SetSessionProfile("sess-a", "5"));
    for (const char* args : {R"({"profile":"default"})", R"({"profile":"DEFAULT"})", R"({"profile":"   "})", "{}"}) {
        SCOPED_TRACE(args);
        ASSERT_TRUE(INT_FTP_SetSessionProfile("sess-a", "5"));
        const int32_t resp = Invoke(FM_FTP_SelectProfile, Call("SelectProfile", args, "sess-a"));
        const int32_t r = Result(resp);
        ASSERT_NE(r, 0) << Text(resp);
        EXPECT_EQ(Str(r, "profile"), "profile4");
        EXPECT_EQ(Str(r, "source"), "config_default");
        EXPECT_EQ(Str(r, "note"), "Session profile cleared. Using config default.");
        EXPECT_EQ(INT_FTP_GetSessionProfile("sess-a"), "");
        W_JSON_FreeHandle(r);
        W_JSON_FreeHandle(resp);
    }
    struct Refusal {
        const char* args;
        const char* session;
        const char* text;
    };
    const Refusal refusals[] = {
        {R"({"profile":"2"})", "",
         "Error executing tool 'FTPTools::SelectProfile' (Code: SESSION_REQUIRED): SelectProfile needs an active MCP "
         "session. Initialize first, or pass an explicit 'profile' to each FTP tool call."},
        {R"({"profile":"2"})", "sess-unknown",
         "Error executing tool 'FTPTools::SelectProfile' (Code: SESSION_NOT_FOUND): Could not find the active MCP "
         "session for FTP profile selection."},
        {"{}", "sess-unknown",
         "Error executing tool 'FTPTools::SelectProfile' (Code: SESSION_NOT_FOUND): Could not find the active MCP "
         "session for FTP profile selection."},
        {R"({"profile":"xyz-server-99"})", "sess-unknown",
         "Error executing tool 'FTPTools::SelectProfile' (Code: INVALID_PROFILE): Unknown FTP profile "
         "'xyz-server-99'. Available profiles: 1=Primary; 2=Profile 2; 3=Profile 3; 4=Profile 4; 5=Profile 5."},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.args);
        const int32_t resp = Invoke(FM_FTP_SelectProfile, Call("SelectProfile", c.args, c.session));
        EXPECT_EQ(ftptest::Status(resp), "FAILED");
        EXPECT_EQ(Text(resp), c.text);
        W_JSON_FreeHandle(resp);
    }
}

TEST_F(FtpProfileTools, PrimaryIsStoredAsProfileOneWithANote) {
    TestConfig config("{}");
    const int32_t resp = Invoke(FM_FTP_SelectProfile, Call("SelectProfile", R"({"profile":"primary"})", "sess-b"));
    const int32_t r = Result(resp);
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "profile"), "profile1");
    EXPECT_EQ(Str(r, "note"), "Profile corrected from 'primary' to 'profile1'.");
    EXPECT_EQ(INT_FTP_GetSessionProfile("sess-b"), "profile1");
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);
}

}  // namespace
