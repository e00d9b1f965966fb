// The diagnostics log and the configuration report: line format, key shapes, one-line texts, and whole reports
// over fixture files with the live tests replaced by fakes that answer in the real verdict convention.
#include "editor/editor_diag.h"

#include <gtest/gtest.h>

#include "config/key_store.h"
#include "config/key_verify.h"
#include "config/legacy_values.h"
#include "tests/editor/editor_test_util.h"

namespace {

int32_t g_calls = 0;

int32_t AcceptingTest(const std::vector<std::string>& credentials, int32_t& http, std::string& message) {
    ++g_calls;
    http = credentials.empty() || credentials[0].empty() ? 0 : 200;
    message = "accepted\r\n\tby  the   fake";
    return http == 200 ? kCredentialValid : kCredentialUnknown;
}

class DiagReport : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        EditorFolder::SetUp();
        g_calls = 0;
        for (const char* s : {"OPENAI", "OPENROUTER", "KRAKEN"}) {
            MCPV_SetCredentialTest(s, &AcceptingTest);
        }
    }
    void TearDown() override {
        for (const char* s : {"OPENAI", "OPENROUTER", "KRAKEN"}) {
            MCPV_SetCredentialTest(s, nullptr);
        }
        EditorFolder::TearDown();
    }
    std::string Log() { return testenv::ReadBytes(dir_ + L"\\Cindrel_Diag.log"); }
    // The message of the line that starts with `prefix` (after the time stamp), empty when none does.
    std::string Line(const std::string& prefix) {
        const std::string log = Log();
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find("\r\n", at);
            const std::string line = log.substr(at, end - at);
            if (line.size() > 22 && line.compare(22, prefix.size(), prefix) == 0) {
                return line.substr(22);
            }
            at = end == std::string::npos ? log.size() : end + 2;
        }
        return std::string();
    }
};

TEST(DiagText, KeyShapesAndOneLineTexts) {
    struct Case {
        std::string value;
        const char* shape;
    };
    const Case cases[] = {{"   ", "empty"},
                          {" CRYPTED-abcdefgh", "crypted-*"},
                          {"Sk-Or-v1-x", "sk-or-*"},
                          {"sk-abc", "sk-*"},
                          {"SK-OR", "sk-*"},
                          {"plain key 1", "printable"},
                          {"key\twith tab", "nonprintable"},
                          {"caf\xc3\xa9", "nonprintable"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Diag_KeyShape(c.value), c.shape) << c.value;
    }
    EXPECT_EQ(Diag_OneLine("  first\r\nsecond\t\tthird    fourth  "), "first second third fourth");
    EXPECT_EQ(Diag_OneLine(""), "");
}

TEST_F(DiagReport, LinesAreStampedAndAppended) {
    Diag_Log("one");
    Diag_Log("two");
    const std::string log = Log();
    ASSERT_EQ(log.size(), 2u * (19 + 3 + 3 + 2));
    EXPECT_EQ(log[2], '-');
    EXPECT_EQ(log[5], '-');
    EXPECT_EQ(log[10], ' ');
    EXPECT_EQ(log[13], ':');
    EXPECT_EQ(log.substr(19, 8), " | one\r\n");
    Diag_ResetLog();
    EXPECT_EQ(Log(), "");
}

// Every key line describes the stored value, each decoding route and the final lookup by length and shape only.
TEST_F(DiagReport, ReportOverAConfigurationWithKeysOfEveryKind) {
    MCP_KeyStore_SetMachineBinding(1);
    const std::string protectedKey = MCP_KeyStore_PlainToConfigValue("OpenAIAPIKey", "sk-abcdefghijklmnop1234");
    const std::string unreadable = "crypted-AAAAAAAAAAAAAAAAAAAAAAAA";
    WriteConfig(R"({"OpenAIAPIKey":")" + protectedKey + R"(","OpenRouterAPIKey":"sk-or-v1-0123456789abcdef",)" +
                R"("KrakenAPIKey":")" + unreadable + R"(","KrakenAPISecret":"  "})");
    Diag_Log("left over from the dialog");
    EXPECT_TRUE(Diag_RunReport());
    const std::string log = Log();
    EXPECT_EQ(log.find("left over"), std::string::npos) << "a report starts an empty file";
    EXPECT_EQ(log.find("abcdefghijklmnop"), std::string::npos) << "a key reached the log";
    EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos) << "a key reached the log";
    EXPECT_EQ(Line("DIAGCFG: START"), "DIAGCFG: START");
    EXPECT_EQ(Line("DIAGCFG: exe_path="), "DIAGCFG: exe_path=" + HTP_WideToUtf8(dir_) + "\\");
    EXPECT_EQ(Line("DIAGCFG: cfg_path="), "DIAGCFG: cfg_path=" + HTP_WideToUtf8(ConfigPath()));
    EXPECT_EQ(Line("DIAGCFG: load OK doc=").rfind("DIAGCFG: load OK doc=", 0), 0u);
    EXPECT_EQ(Line("DIAGCFG: ProtectKeysMachineBinding"), "DIAGCFG: ProtectKeysMachineBinding raw='' bool=0");
    EXPECT_EQ(Line("DIAGCFG: OpenAIAPIKey:"),
              "DIAGCFG: OpenAIAPIKey: raw_len=" + std::to_string(protectedKey.size()) +
                  ", raw_shape=crypted-*, ks_ok=1, ks_len=23, ks_shape=sk-*, leg_ok=0, leg_len=0, leg_shape=empty,"
                  " final_len=23, final_shape=sk-*");
    EXPECT_EQ(Line("DIAGCFG: OpenRouterAPIKey:"),
              "DIAGCFG: OpenRouterAPIKey: raw_len=25, raw_shape=sk-or-*, ks_ok=1, ks_len=25, ks_shape=sk-or-*, "
              "leg_ok=1, leg_len=25, leg_shape=sk-or-*, final_len=25, final_shape=sk-or-*");
    EXPECT_EQ(Line("DIAGCFG: KrakenAPIKey:"),
              "DIAGCFG: KrakenAPIKey: raw_len=32, raw_shape=crypted-*, ks_ok=0, ks_len=0, ks_shape=empty, leg_ok=0, "
              "leg_len=0, leg_shape=empty, final_len=32, final_shape=crypted-*");
    EXPECT_EQ(Line("DIAGCFG: KrakenAPISecret:"),
              "DIAGCFG: KrakenAPISecret: raw_len=2, raw_shape=empty, ks_ok=1, ks_len=0, ks_shape=empty, leg_ok=1, "
              "leg_len=0, leg_shape=empty, final_len=0, final_shape=empty");
    EXPECT_EQ(Line("DIAGCFG: OpenAI verify"),
              "DIAGCFG: OpenAI verify state=VALID, http=200, key_len=23, key_shape=sk-*, detail=accepted by the fake");
    EXPECT_EQ(Line("DIAGCFG: OpenRouter verify").rfind("DIAGCFG: OpenRouter verify state=VALID, http=200,", 0), 0u);
    // the unreadable Kraken key is never sent
    EXPECT_EQ(Line("DIAGCFG: Kraken verify"),
              "DIAGCFG: Kraken verify state=UNKNOWN, http=0, key_len=32, secret_len=0, secret_shape=empty, "
              "detail=Missing or undecodable key.");
    EXPECT_EQ(Line("DIAGCFG: shared_postsave_verify"), "DIAGCFG: shared_postsave_verify=OK");
    EXPECT_EQ(Line("DIAGCFG: END"), "DIAGCFG: END result=PASS");
    EXPECT_EQ(g_calls, 4) << "OpenAI and OpenRouter, each in the report and in the post-save check; no Kraken";
}

TEST_F(DiagReport, MissingKeysAndAnUnloadableFile) {
    WriteConfig("{}");
    EXPECT_TRUE(Diag_RunReport());
    EXPECT_EQ(Line("DIAGCFG: OpenAI verify"),
              "DIAGCFG: OpenAI verify state=UNKNOWN, http=0, key_len=0, key_shape=empty, detail=Missing or "
              "undecodable key.");
    EXPECT_EQ(Line("DIAGCFG: shared_postsave_verify=FAIL detail=OpenAI=UNKNOWN/0").empty(), false);
    EXPECT_EQ(g_calls, 0);

    WriteConfig("{\n\"broken\": [1,\n");
    EXPECT_FALSE(Diag_RunReport());
    const std::string fail = Line("DIAGCFG: load FAIL: ");
    ASSERT_FALSE(fail.empty());
    EXPECT_EQ(fail.find_first_of("\r\n\t"), std::string::npos);
    EXPECT_EQ(Line("DIAGCFG: OpenAIAPIKey"), "") << "no key lines without a document";
    EXPECT_EQ(Line("DIAGCFG: END"), "DIAGCFG: END result=FAIL");
    EXPECT_EQ(Log().find("DIAGCFG: START"), Log().rfind("DIAGCFG: START")) << "only the second report is left";
}

}  // namespace
