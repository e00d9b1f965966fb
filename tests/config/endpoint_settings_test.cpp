#include <gtest/gtest.h>

#include "ai/local/endpoint_profile.h"
#include "ai/local/lms_state.h"
#include "config/command_whitelist.h"
#include "config/endpoint_settings.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tests/config/config_test_util.h"

namespace {

class Endpoint : public testing::Test {
  protected:
    void TearDown() override {
        INT_Endpoint_SetDefaults();
        if (doc_ > 0)
            W_JSON_FreeHandle(doc_);
    }
    void Load(const std::string& json) {
        if (doc_ > 0)
            W_JSON_FreeHandle(doc_);
        doc_ = W_JSON_ParseString(HTP_Utf8ToWide(json));
        ASSERT_GT(doc_, 0);
        MCP_Endpoint_LoadSettings(doc_);
    }
    std::string Text(const wchar_t* path) { return HTP_WideToUtf8(W_JSON_GetValueAsString(doc_, path)); }
    cfgtest::FakeMachine machine_{"ALPHA-PC"};
    int32_t doc_ = 0;
};

TEST_F(Endpoint, Normalisers) {
    struct HostCase {
        const char* text;
        const char* def;
        const char* expected;
    };
    const HostCase hosts[] = {
        {"HTTPS://LocalHost:1234/v1/models", "10.0.0.1", "127.0.0.1"},
        {"my_host", "fallback.example", "fallback.example"},
        {"[::1]", "", "127.0.0.1"},
        {"", "", "127.0.0.1"},
        {" 0.0.0.0 ", "x", "0.0.0.0"},
        {"http://", "def", "def"},
    };
    for (const HostCase& c : hosts)
        EXPECT_EQ(INT_Endpoint_NormalizeHost(c.text, c.def), c.expected) << c.text;
    EXPECT_EQ(INT_Endpoint_NormalizePath("v1/?x=1", "/d"), "/v1");
    EXPECT_EQ(INT_Endpoint_NormalizePath("///", "/d"), "/");
    EXPECT_EQ(INT_Endpoint_NormalizePath("/v1/", "/d"), "/v1");
    EXPECT_EQ(INT_Endpoint_NormalizePath("", "models"), "/models");
    EXPECT_EQ(INT_Endpoint_NormalizeProtocol("  HTTPS "), "https");
    EXPECT_EQ(INT_Endpoint_NormalizeProtocol("ftp"), "http");
    EXPECT_EQ(INT_Endpoint_JoinUrl("http://h:1/", "v1"), "http://h:1/v1");
    EXPECT_EQ(INT_Endpoint_JoinUrl("", "/p"), "/p");
    EXPECT_EQ(INT_Endpoint_JoinUrl("http://h", ""), "http://h");
}

TEST_F(Endpoint, LoadReadsAndDefaults) {
    EndpointProfile_InstallConfigHook();  // as start-up does
    Load(R"({"EndpointSettings":{"LMStudio":{"Port":70000,"Protocol":"HTTPS","Host":"Studio.Local","Mode":"",)"
         R"("BasePath":"api/","Enabled":"off"},"BuiltinApiServer":{"BindPort":0,"AnthropicEnabled":"yes"}}})");
    const EndpointSettingsState s = MCP_Endpoint_GetSettings();
    EXPECT_EQ(s.lmStudio.port, 1234);
    EXPECT_EQ(s.lmStudio.enabled, 0);
    EXPECT_EQ(s.lmStudio.mode, "openai_v1");
    EXPECT_EQ(s.builtinApi.bindPort, 8091);
    EXPECT_EQ(s.builtinApi.anthropicEnabled, 1);
    EXPECT_EQ(s.builtinApi.openAIEnabled, 1) << "a missing flag keeps its default";
    EXPECT_EQ(MCP_Endpoint_GetLMStudioBaseUrl(), "https://Studio.Local:1234/api");
    // The LM Studio client and the endpoint profile take the server from the settings.
    EXPECT_EQ(INT_LMS_BaseUrl(), "https://Studio.Local:1234/api");
    EXPECT_EQ(EndpointProfile_GetBaseUrl(), "https://Studio.Local:1234/api");
    EXPECT_EQ(EndpointProfile_GetProvider(), "lm_studio");
    EXPECT_EQ(EndpointProfile_IsEnabled(), 0);
    Load("{}");
    EXPECT_EQ(MCP_Endpoint_GetLMStudioBaseUrl(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(INT_LMS_BaseUrl(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(EndpointProfile_IsEnabled(), 1);
}

// Settings applied with no client listening stay with the settings: the client keeps what it had.
TEST_F(Endpoint, ApplyWithoutASinkReachesNoClient) {
    EndpointProfile_InstallConfigHook();
    Load("{}");
    MCP_Endpoint_SetLMStudioSink(nullptr);
    Load(R"({"EndpointSettings":{"LMStudio":{"Host":"other.local","Enabled":"off"}}})");
    EXPECT_EQ(MCP_Endpoint_GetLMStudioBaseUrl(), "http://other.local:1234/v1");
    EXPECT_EQ(INT_LMS_BaseUrl(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(EndpointProfile_IsEnabled(), 1);
    EndpointProfile_InstallConfigHook();
}

// Older files have only the two legacy members; the built-in API must not take the MCP server's own port.
TEST_F(Endpoint, OlderFilesAndThePortClash) {
    Load(R"({"port":5555,"local_only":true,"ApiProviderAddress":"localhost","ApiProviderPort":5555})");
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindPort, 8091);
    Load(R"({"port":5555,"local_only":false,"ApiProviderAddress":"localhost","ApiProviderPort":5555})");
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindPort, 5555) << "different addresses do not clash";
    Load(R"({"ApiProviderAddress":"10.1.2.3","ApiProviderPort":"9000"})");
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindAddress, "10.1.2.3");
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindPort, 9000);
}

TEST_F(Endpoint, WriteMirrorsLegacyMembersAndProtectsTheToken) {
    Load(R"({"EndpointSettings":{"LMStudio":{"Token":" plain-old-token "}}})");
    EXPECT_EQ(MCP_Endpoint_GetSettings().lmStudio.token, "plain-old-token");
    EndpointSettingsState s = MCP_Endpoint_GetSettings();
    s.builtinApi.bindAddress = "LOCALHOST";
    s.builtinApi.bindPort = 9100;
    MCP_Endpoint_SetSettings(s);
    MCP_Endpoint_WriteSettingsToDoc(doc_);
    EXPECT_EQ(Text(L"ApiProviderAddress"), "127.0.0.1");
    EXPECT_EQ(Text(L"ApiProviderPort"), "9100");
    const std::string stored = Text(L"EndpointSettings.LMStudio.Token");
    EXPECT_EQ(stored.rfind("crypted-", 0), 0u);
    EXPECT_EQ(stored.find("plain-old-token"), std::string::npos);
    MCP_Endpoint_LoadSettings(doc_);
    EXPECT_EQ(MCP_Endpoint_GetSettings().lmStudio.token, "plain-old-token");
    EXPECT_EQ(Text(L"EndpointSettings.BuiltinApiServer.AnthropicMessagesPath"), "/v1/messages");
}

TEST(CommandWhitelist, ListFormsAndSwitch) {
    MCP_SetCommandWhitelist(" msg , key.,, run");
    EXPECT_EQ(MCP_CommandWhitelist, "*MSG.*KEY.*RUN.*");
    EXPECT_EQ(MCP_GetCommandWhitelist(), "MSG.,KEY.,RUN.");
    MCP_SetCommandWhitelist("   ");
    EXPECT_EQ(MCP_CommandWhitelist, "*");
    EXPECT_EQ(MCP_GetCommandWhitelist(), "");
    cfgtest::TakeLog();
    MCP_SetCommandWhitelistEnabled(5);
    EXPECT_EQ(MCP_CommandWhitelistEnabled, 1);
    EXPECT_NE(cfgtest::TakeLog().find(L"Command Whitelist has been ENABLED."), std::wstring::npos);
    MCP_SetCommandWhitelistEnabled(0);
    EXPECT_EQ(MCP_CommandWhitelistEnabled, 0);
}

}  // namespace
