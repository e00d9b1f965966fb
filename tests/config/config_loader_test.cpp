#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ai/providers/anthropic_client.h"
#include "ai/providers/deepseek_client.h"
#include "ai/providers/gemini_settings.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/credentials.h"
#include "config/endpoint_settings.h"
#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "net/http_state.h"
#include "json/json.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"
#include "tools/mail/smtp_bundle.h"
#include "tools/mail/smtp_settings.h"
#include "tools/registry/reg_mode.h"

namespace {

class ConfigLoader : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"loader");
        path_ = dir_ + L"\\mcp_config.json";
        MCP_InstallConfigAppliers();  // as start-up does
        cfgtest::TakeLog();
    }
    void TearDown() override {
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = 0;
        MCP_Config_RefreshRuntimeSnapshot(0);
        MCP_Config_ClearProviderKeys();
        MCP_Config_SetAppliers(ConfigAppliers{});
        MCP_SetLogLevel(2);
        testenv::RemoveTree(dir_);
    }
    // Writes the configuration as UTF-8 text and loads it.
    std::wstring Load(const std::string& json) {
        EXPECT_TRUE(testenv::WriteBytes(path_, json));
        EXPECT_EQ(MCP_Config_LoadOrCreate(path_), 1);
        return cfgtest::TakeLog();
    }
    std::wstring Flag(const std::wstring& tool) {
        return W_JSON_GetStringByPath(MCP_ConfigDoc, L"featureFlags." + tool);
    }
    int32_t SavedNumber(const std::wstring& key) {
        const int32_t doc = MCP_ConfigIO_LoadFromFile(path_, L"");
        const std::wstring value = W_JSON_GetValueAsString(doc, key);
        W_JSON_FreeHandle(doc);
        return std::stoi(value);
    }
    std::wstring dir_;
    std::wstring path_;
};

TEST_F(ConfigLoader, MissingFileIsCreatedFromDefaults) {
    MCP_ServerPort = 1;
    MCP_GuiShowUtc = 1;
    MCP_ResultRoutesAllowCommandFileSinks = 1;
    ASSERT_EQ(MCP_Config_LoadOrCreate(path_), 1);
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"Config file not found. Creating default at: " + path_), std::wstring::npos);
    EXPECT_NE(log.find(L"Default config saved successfully."), std::wstring::npos);
    const std::string bytes = testenv::ReadBytes(path_);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(bytes.find(std::string("\n\0 \0 \0\"\0", 8)), std::string::npos) << "indented by two blanks";
    EXPECT_EQ(MCP_ServerPort, 5555);
    EXPECT_EQ(MCP_GuiShowUtc, 0);
    EXPECT_EQ(MCP_ResultRoutesAllowCommandFileSinks, 0);
    EXPECT_EQ(MCP_IsShortRegistrationMode(), 1);
    EXPECT_EQ(Flag(L"FileTools::WriteFile"), L"6");
    EXPECT_EQ(MCP_ConfigFilePath, path_);
    // the written file is the whole default document
    const int32_t saved = MCP_ConfigIO_LoadFromFile(path_, L"");
    EXPECT_EQ(W_JSON_Node_GetChildCount(W_JSON_FindNodeByPath(saved, L"featureFlags")), 271);
    EXPECT_EQ(W_JSON_Node_GetChildCount(W_JSON_FindNodeByPath(saved, L"tool_registration_categories")), 24);
    W_JSON_FreeHandle(saved);
    EXPECT_EQ(MCP_KeyStore_GetMachineBinding(), 1);
    EXPECT_NE(MCP_Config_GetActiveDoc(), MCP_ConfigDoc) << "a runtime snapshot is made";
}

TEST_F(ConfigLoader, EveryEncodingLoads) {
    const std::string json = "{\"port\":7000}";
    auto utf16 = [&](bool bigEndian) {
        std::string out;
        for (char c : json) {
            out.push_back(bigEndian ? '\0' : c);
            out.push_back(bigEndian ? c : '\0');
        }
        return out;
    };
    const std::string files[] = {json, "\xEF\xBB\xBF" + json, "\xFF\xFE" + utf16(false), "\xFE\xFF" + utf16(true)};
    for (const std::string& bytes : files) {
        MCP_ServerPort = 1;
        Load(bytes);
        EXPECT_EQ(MCP_ServerPort, 7000);
    }
}

TEST_F(ConfigLoader, EmptyFileIsRecreated) {
    const std::wstring log = Load("");
    EXPECT_NE(log.find(L"Config file is empty (0 bytes). Recreating defaults."), std::wstring::npos);
    EXPECT_GT(MCP_ConfigDoc, 0);
    EXPECT_EQ(testenv::ReadBytes(path_).substr(0, 2), "\xFF\xFE");
}

// A corrupt file is moved to a name of its own; neither it nor an older backup is ever deleted.
TEST_F(ConfigLoader, CorruptFilesAreSetAsideWithoutDeletingAnything) {
    ASSERT_TRUE(testenv::WriteBytes(path_ + L".bak", "editor backup"));
    std::wstring log = Load("{\"port\": 7000,,,");
    EXPECT_NE(log.find(L"CRITICAL: Config file exists but parsing failed (Syntax Error?)."), std::wstring::npos);
    EXPECT_NE(log.find(L"Corrupt config backed up to: " + path_ + L".bak.1"), std::wstring::npos);
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak"), "editor backup");
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak.1"), "{\"port\": 7000,,,");
    EXPECT_EQ(testenv::ReadBytes(path_).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(MCP_ServerPort, 5555);

    log = Load("second corrupt file");
    EXPECT_NE(log.find(L"Corrupt config backed up to: " + path_ + L".bak.2"), std::wstring::npos);
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak.1"), "{\"port\": 7000,,,");
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak.2"), "second corrupt file");
}

TEST_F(ConfigLoader, OversizedFileCountsAsCorrupt) {
    const std::string big = "{\"pad\":\"" + std::string(kConfigMaxFileBytes, 'a') + "\"}";
    const std::wstring log = Load(big);
    EXPECT_NE(log.find(L"Corrupt config backed up to: " + path_ + L".bak"), std::wstring::npos);
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak").size(), big.size());
    EXPECT_EQ(W_JSON_FindNodeByPath(MCP_ConfigDoc, L"pad"), 0);
}

TEST_F(ConfigLoader, SettingsAreReadClampedAndNormalised) {
    struct Case {
        const char* json;
        std::atomic<int32_t>* setting;
        int32_t expected;
    };
    const Case cases[] = {
        {"{\"port\":0}", &MCP_ServerPort, 5555},
        {"{}", &MCP_ServerPort, 5555},
        {"{\"port\":\"abc\"}", &MCP_ServerPort, 5555},
        {"{\"port\":\"7000\"}", &MCP_ServerPort, 7000},
        {"{}", &MCP_LocalOnly, 0},
        {"{\"local_only\":\"yes\"}", &MCP_LocalOnly, 1},
        {"{\"IQTimeout\":2}", &MCP_IQTimeoutSec, 5},
        {"{\"IQTimeout\":600}", &MCP_IQTimeoutSec, 60},
        {"{\"IQAsyncMaxRuntimeSec\":10}", &MCP_IQAsyncMaxRuntimeSec, 60},
        {"{\"IQAsyncMaxRuntimeSec\":100000}", &MCP_IQAsyncMaxRuntimeSec, 86400},
        {"{\"session_timeout_sec\":45}", &MCP_SessionTimeoutSec, 45},
        {"{\"gui\":{\"show_clock\":false}}", &MCP_GuiShowClock, 0},
        {"{}", &MCP_GuiShowClock, 1},
        {"{\"gui\":{\"show_utc\":1}}", &MCP_GuiShowUtc, 1},
        {"{}", &MCP_ResultRoutesAllowCommandFileSinks, 0},
        {"{\"result_routes_allow_command_and_file_sinks\":true}", &MCP_ResultRoutesAllowCommandFileSinks, 1},
        {"{\"result_routes_allow_command_and_file_sinks\":0}", &MCP_ResultRoutesAllowCommandFileSinks, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        *c.setting = -99;
        Load(c.json);
        EXPECT_EQ(c.setting->load(), c.expected);
    }
    const std::wstring log = Load("{\"IQTimeout\":600,\"IQAsyncMaxRuntimeSec\":10}");
    EXPECT_NE(log.find(L"Config: IQTimeout = 60 seconds"), std::wstring::npos);
    EXPECT_NE(log.find(L"Config: IQAsyncMaxRuntimeSec = 60 seconds"), std::wstring::npos);
    EXPECT_EQ(MCP_Config_GetIQTimeout(), 60);
}

TEST_F(ConfigLoader, LogLevel) {
    MCP_SetLogLevel(1);
    Load("{\"log_level\":0}");
    EXPECT_EQ(MCP_GetLogLevel(), 1);
    Load("{\"log_level\":3}");
    EXPECT_EQ(MCP_GetLogLevel(), 2);
    Load("{\"log_level\":1}");
    EXPECT_EQ(MCP_GetLogLevel(), 1);
}

TEST_F(ConfigLoader, RegistrationModeIsNormalisedAndPersisted) {
    Load("{\"tool_registration_mode\":2}");
    EXPECT_EQ(MCP_IsShortRegistrationMode(), 1);
    EXPECT_EQ(SavedNumber(L"tool_registration_mode"), 1);
    Load("{\"tool_registration_mode\":5}");
    EXPECT_EQ(MCP_IsShortRegistrationMode(), 0);
    EXPECT_EQ(SavedNumber(L"tool_registration_mode"), 0);

    // with the marks present and the mode already normal, nothing is written
    const std::string normal = "{\"tool_registration_mode\":1,\"featureFlags\":{\"MemoryTools::Recall\":\"5\"}}";
    Load(normal);
    EXPECT_EQ(MCP_IsShortRegistrationMode(), 1);
    EXPECT_EQ(testenv::ReadBytes(path_), normal);
}

// Saves of the loaded document once passed "no backup": the file before the save was lost.
TEST_F(ConfigLoader, SavesKeepThePreviousFileAsBackup) {
    const std::string original = "{\"tool_registration_mode\":2}";
    Load(original);  // normalised and saved by the loader
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak"), original);
    const std::string normalised = testenv::ReadBytes(path_);
    MCP_SetRegistrationMode(0, 1);  // a settings change at run time
    EXPECT_EQ(SavedNumber(L"tool_registration_mode"), 0);
    EXPECT_EQ(testenv::ReadBytes(path_ + L".bak"), normalised);
}

TEST_F(ConfigLoader, EssentialMarksAreAddedOnceAndSaved) {
    std::wstring log = Load("{\"featureFlags\":{\"MemoryTools::Recall\":\"1\",\"FileTools::Copy\":\"2\"}}");
    EXPECT_NE(log.find(L"Config: Added default essential (+4) flags to featureFlags."), std::wstring::npos);
    EXPECT_EQ(Flag(L"MemoryTools::Recall"), L"5");
    EXPECT_EQ(Flag(L"FileTools::Copy"), L"2");  // not essential: unchanged
    const std::string saved = testenv::ReadBytes(path_);
    EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");

    ASSERT_EQ(MCP_Config_LoadOrCreate(path_), 1);
    log = cfgtest::TakeLog();
    EXPECT_EQ(log.find(L"(+4)"), std::wstring::npos);
    EXPECT_EQ(testenv::ReadBytes(path_), saved);
}

// A partial configuration must not switch essential tools off: a tool without a flag gets its default state
// plus the mark, never the bare mark 4 (disabled).
TEST_F(ConfigLoader, MarkingKeepsMissingEssentialToolsAtTheirDefaults) {
    Load("{\"featureFlags\":{\"FileTools::ReadFile\":\"0\"}}");
    EXPECT_EQ(Flag(L"FileTools::ReadFile"), L"4");         // explicitly disabled stays disabled
    EXPECT_EQ(Flag(L"MemoryTools::Recall"), L"5");         // default 1
    EXPECT_EQ(Flag(L"SystemTools::RunPowerShell"), L"6");  // default 2 (ask)
    EXPECT_EQ(Flag(L"ClipboardTools::Write"), L"6");
    Load("{}");
    EXPECT_EQ(Flag(L"FileTools::GetInfo"), L"5");
}

TEST_F(ConfigLoader, ObsoleteAssistantFlagIsRemoved) {
    Load("{\"featureFlags\":{\"zol_server_assistant\":\"0\",\"MemoryTools::Recall\":\"5\"}}");
    EXPECT_EQ(W_JSON_FindNodeByPath(MCP_ConfigDoc, L"featureFlags.zol_server_assistant"), 0);
    const int32_t saved = MCP_ConfigIO_LoadFromFile(path_, L"");
    EXPECT_EQ(W_JSON_FindNodeByPath(saved, L"featureFlags.zol_server_assistant"), 0);
    EXPECT_EQ(W_JSON_GetStringByPath(saved, L"featureFlags.MemoryTools::Recall"), L"5");
    W_JSON_FreeHandle(saved);
}

// Older files keep the built-in API in two top-level members; the binding switch reaches the key store.
TEST_F(ConfigLoader, LegacyMembersAndKeyBinding) {
    Load("{\"ApiProviderAddress\":\"localhost\",\"ApiProviderPort\":9200,\"ProtectKeysMachineBinding\":\"no\"}");
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindPort, 9200);
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindAddress, "127.0.0.1");
    EXPECT_EQ(MCP_KeyStore_GetMachineBinding(), 0);
    Load("{}");
    EXPECT_EQ(MCP_KeyStore_GetMachineBinding(), 1);
    EXPECT_EQ(MCP_Endpoint_GetSettings().builtinApi.bindPort, 8091);
}

// The search key serves the search requests only: it must not become a default credential of the HTTP client.
TEST_F(ConfigLoader, SearchKeyIsNotAnHttpDefault) {
    HTP_SetApiKey("");
    const std::wstring log = Load("{\"SerperAPIKey\":\"serper-key-42\"}");
    EXPECT_EQ(MCP_Config_GetWebSearchKey(), L"serper-key-42");
    EXPECT_EQ(MCP_WebSearchEnabled, 1);
    EXPECT_EQ(HTP_GetApiKey(), "");
    EXPECT_NE(log.find(L"Config: Serper API key loaded. WebTools::Search enabled."), std::wstring::npos);
    Load("{\"SerperAPIKey\":\"crypted-QUJDREVGR0g=\"}");
    EXPECT_EQ(MCP_WebSearchEnabled, 0);
    EXPECT_EQ(MCP_Config_GetWebSearchKey(), L"");
}

// Each AI provider's key reaches its client module, and a key that is gone from the file is gone from the module.
TEST_F(ConfigLoader, ProviderKeysReachTheirModules) {
    const std::string openAi = "sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
    const std::string openRouter = "sk-or-v1-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::wstring log = Load("{\"OpenAIAPIKey\":\"" + openAi + "\",\"OpenRouterAPIKey\":\"" + openRouter +
                            "\",\"AnthropicAPIKey\":\"ant-key\",\"GoogleAPIKey\":\"goog-key\","
                            "\"DeepSeekAPIKey\":\"deep-key\",\"GrokAPIKey\":\"grok-key\"}");
    EXPECT_EQ(AIU_GetAPI_Key(), openAi);
    EXPECT_EQ(AIO_GetAPI_Key(), openRouter);
    EXPECT_EQ(AIK2_GetAPI_Key(), "ant-key");
    EXPECT_EQ(AIG_GetAPI_Key(), "goog-key");
    EXPECT_EQ(AID_GetAPI_Key(), "deep-key");
    EXPECT_EQ(AIX_GetAPI_Key(), "grok-key");
    for (const wchar_t* line : {L"Config: Anthropic API key loaded.", L"Config: Google API key loaded.",
                                L"Config: DeepSeek API key loaded.", L"Config: Grok API key loaded."}) {
        EXPECT_NE(log.find(line), std::wstring::npos) << line;
    }

    log = Load("{\"AnthropicAPIKey\":\"crypted-QUJDREVGR0g=\"}");
    EXPECT_EQ(AIU_GetAPI_Key(), "");
    EXPECT_EQ(AIO_GetAPI_Key(), "");
    EXPECT_EQ(AIK2_GetAPI_Key(), "");
    EXPECT_EQ(AIX_GetAPI_Key(), "");
    EXPECT_NE(log.find(L"Config: AnthropicAPIKey is encrypted but could not be decrypted on this machine."),
              std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Grok API key missing/empty."), std::wstring::npos);
}

// The OpenAI service switches follow the saved choice only when the user made one, and are off without a key.
TEST_F(ConfigLoader, OpenAIServiceSwitchesAndImageEndpoints) {
    const std::string key = "\"OpenAIAPIKey\":\"sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH\"";
    const struct {
        std::string members;
        bool chat;
        bool speech;
        const wchar_t* line;
    } cases[] = {
        {key, true, true, L"Config: OpenAI key present and no user override. OpenAI services defaulted to ON."},
        {key + ",\"OpenAIServiceChatEnabled\":0", false, true,
         L"Config: OpenAI services restored from saved user settings."},
        {key + ",\"OpenAIServiceChatEnabled\":0,\"OpenAIServiceFlagsUserSet\":0", true, true,
         L"Config: OpenAI key present and no user override. OpenAI services defaulted to ON."},
        {key + ",\"OpenAIServiceTTSEnabled\":0,\"OpenAIServiceFlagsUserSet\":1", true, false,
         L"Config: OpenAI services restored from saved user settings."},
        {"\"OpenAIServiceFlagsUserSet\":1", false, false,
         L"Config: OpenAI key missing/empty. OpenAI services forced OFF."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const std::wstring log = Load("{" + c.members + "}");
        EXPECT_NE(log.find(c.line), std::wstring::npos) << log;
        EXPECT_EQ(AIU_IsServiceEnabled("chat"), c.chat);
        EXPECT_EQ(AIU_IsServiceEnabled("tts"), c.speech);
    }

    Load("{\"OpenAIImageGenerationsEndpoint\":\" http://127.0.0.1:9/gen \"}");
    EXPECT_EQ(AIU_GetImagesEndpoint(), "http://127.0.0.1:9/gen");
    EXPECT_EQ(AIU_GetImageEditsEndpoint(), "https://api.openai.com/v1/images/edits");
}

TEST_F(ConfigLoader, SecretsNeverReachTheLog) {
    const std::wstring log = Load(
        "{\"SerperAPIKey\":\"serper-SECRET-1\",\"OpenAIAPIKey\":\"sk-SECRET-2\",\"KrakenAPISecret\":\"SECRET-3\","
        "\"ftp_tools\":{\"primary\":{\"password\":\"SECRET-4\"}}}");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(L"SECRET"), std::wstring::npos);
}

}  // namespace

namespace {

// The mail account bundle is loaded at start-up in every form, and a bad one is reported, not half-trusted.
TEST_F(ConfigLoader, MailBundleIsLoadedAtStartUp) {
    SMTP_ResetSettings();
    SMTP_SetHost("mail.example.test");
    SMTP_SetPort(2525);
    SMTP_SetUser("robot@example.test");
    const std::string bundle = SMTP_PackConfigBase64();
    SMTP_ResetSettings();

    std::wstring log = Load("{\"SMTPConfigBundle\":\"" + bundle + "\"}");
    EXPECT_NE(log.find(L"Config: SMTP bundle loaded."), std::wstring::npos) << log;
    EXPECT_EQ(SMTP_GetHost(), "mail.example.test");
    EXPECT_EQ(SMTP_GetPort(), 2525);
    EXPECT_EQ(SMTP_GetUser(), "robot@example.test");

    log = Load("{\"SMTPConfigBundle\":\"bm90IGEgYnVuZGxl\"}");
    EXPECT_NE(log.find(L"Config: SMTP bundle present but load failed. "), std::wstring::npos) << log;

    log = Load("{}");
    EXPECT_NE(log.find(L"Config: SMTP bundle missing/empty."), std::wstring::npos) << log;
    SMTP_ResetSettings();
}

}  // namespace

namespace {

// The OAuth family: each service says whether its credentials are missing or incomplete; Gmail also reads its
// settings bundle when no single values are given.
TEST_F(ConfigLoader, OAuthCredentialsAreReportedPerService) {
    std::wstring log = Load("{}");
    EXPECT_NE(log.find(L"Config: Gmail credential lengths id=0, secret=0, refresh=0, source=legacy"),
              std::wstring::npos)
        << log;
    EXPECT_NE(log.find(L"Config: Gmail OAuth credentials not configured."), std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Teams OAuth credentials not configured."), std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Microsoft 365 credentials not configured."), std::wstring::npos);

    const std::string bundle =
        UTL_Base64Encode(INT_SMTP_PackArray({"gmailcfg1 ", "client-id", "client-secret", "", "me@example.test"}));
    log = Load("{\"GmailConfigBundle\":\"" + bundle +
               "\",\"Teams_Primary_ClientSecret\":\"s\",\"M365_Primary_RefreshToken\":\"r\"}");
    EXPECT_NE(log.find(L"Config: Gmail credential lengths id=9, secret=13, refresh=0, source=bundle"),
              std::wstring::npos)
        << log;
    EXPECT_NE(log.find(L"Config: Gmail OAuth credentials incomplete (missing one or more values)."),
              std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Teams OAuth credentials incomplete (ClientId and RefreshToken are required)."),
              std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Microsoft 365 credentials incomplete (ClientId and RefreshToken are required)."),
              std::wstring::npos);
    EXPECT_EQ(log.find(L"client-secret"), std::wstring::npos);

    log = Load("{\"GmailConfigBundle\":\"" + UTL_Base64Encode(INT_SMTP_PackArray({"OTHER", "a", "b", "c"})) + "\"}");
    EXPECT_NE(log.find(L"Config: Gmail OAuth credentials not configured."), std::wstring::npos) << log;
}

// The load reaches the modules above the configuration only through the installed appliers, each at its fixed
// place; without them the configuration's own settings are still applied.
std::vector<std::string> g_applied;

void RecordWith(const char* name, const std::string& value) {
    g_applied.push_back(value.empty() ? name : std::string(name) + "=" + value);
}

ConfigAppliers RecordingAppliers() {
    ConfigAppliers a;
    a.resetToolTables = [] { g_applied.push_back("tables"); };
    a.setShortRegistration = [](int32_t on) { RecordWith("short", std::to_string(on)); };
    a.loadRegistrationCategories = [](int32_t) { g_applied.push_back("categories"); };
    a.setOpenAIKey = [](const std::string& k) { RecordWith("openai", k); };
    a.applyOpenAISettings = [](int32_t) { g_applied.push_back("openai settings"); };
    a.resetOpenAI = [] { g_applied.push_back("openai reset"); };
    a.applyMailAccounts = [](int32_t) { g_applied.push_back("mail"); };
    a.setAnthropicKey = [](const std::string& k) { RecordWith("anthropic", k); };
    a.setGoogleKey = [](const std::string& k) { RecordWith("google", k); };
    a.setDeepSeekKey = [](const std::string& k) { RecordWith("deepseek", k); };
    a.setOpenRouterKey = [](const std::string& k) { RecordWith("openrouter", k); };
    a.setGrokKey = [](const std::string& k) { RecordWith("grok", k); };
    return a;
}

TEST_F(ConfigLoader, AppliersAreCalledInTheirFixedOrder) {
    MCP_Config_SetAppliers(RecordingAppliers());
    g_applied.clear();
    ASSERT_EQ(MCP_Config_LoadOrCreate(path_), 1);  // a new file
    EXPECT_EQ(g_applied, (std::vector<std::string>{"tables", "short=1", "openai reset"}));

    g_applied.clear();
    Load("{\"tool_registration_mode\":0,\"GoogleAPIKey\":\"goog-key\",\"GrokAPIKey\":\"grok-key\"}");
    EXPECT_EQ(g_applied,
              (std::vector<std::string>{"tables", "short=0", "categories", "openai", "openai settings", "mail",
                                        "anthropic", "google=goog-key", "deepseek", "openrouter", "grok=grok-key"}));

    MCP_Config_SetAppliers(ConfigAppliers{});
    g_applied.clear();
    const std::wstring log = Load("{\"port\":6001,\"GrokAPIKey\":\"grok-key\"}");
    EXPECT_TRUE(g_applied.empty());
    EXPECT_EQ(MCP_ServerPort, 6001);
    EXPECT_NE(log.find(L"Config: Grok API key loaded."), std::wstring::npos) << log;
}

}  // namespace
