// The cloud settings window over a real configuration file: its text rules, what a load shows, what each change
// saves into the document and the file, the checks that refuse a save, and the hidden self-test.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "support/fake_service.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "ui/cloud/cloud_settings.h"

namespace {

std::vector<std::wstring> g_boxes;

int RecordBox(HWND, const std::wstring& text, const std::wstring&, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

class CloudSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        dir_ = testenv::MakeScratchDir(L"cloudset");
        path_ = dir_ + L"\\mcp_config.json";
        g_boxes.clear();
        CSet_SetMessageBox(&RecordBox);
    }
    void TearDown() override {
        if (window_ != nullptr && IsWindow(window_))
            DestroyWindow(window_);
        CSet_SetMessageBox(nullptr);
        AIU_SetAPI_Key("");
        MCP_Config_ClearProviderKeys();
        testenv::RemoveTree(dir_);
    }
    // Loads the configuration text as the server would, with or without a usable OpenAI key.
    void Load(const std::string& json, bool withKey) {
        ASSERT_TRUE(testenv::WriteBytes(path_, json));
        ASSERT_EQ(MCP_Config_LoadOrCreate(path_), 1);
        AIU_SetAPI_Key(withKey ? "sk-test-0123456789abcdef" : "");
        window_ = CSet_CreateWindow(nullptr, 0, L"test");
        ASSERT_NE(window_, nullptr);
    }
    std::string Doc(const wchar_t* path) { return plain::Utf8(W_JSON_GetValueAsString(MCP_ConfigDoc, path)); }
    // Types into a field the way the user does: the change notification saves.
    void Type(int32_t id, const std::wstring& text) { SetWindowTextW(GetDlgItem(window_, id), text.c_str()); }
    void Click(int32_t id, int32_t checked) {
        CSet_SetCheck(window_, id, checked);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, id)));
    }
    bool Enabled(int32_t id) { return IsWindowEnabled(GetDlgItem(window_, id)) != 0; }
    std::string FileText() { return testenv::ReadBytes(path_); }

    std::wstring dir_, path_;
    HWND window_ = nullptr;
};

TEST(CloudSettingsRules, TextRules) {
    EXPECT_TRUE(CSet_ParseBool(" yes ", false));
    EXPECT_FALSE(CSet_ParseBool("off", true));
    EXPECT_TRUE(CSet_ParseBool("2.5x", false));
    EXPECT_FALSE(CSet_ParseBool("word", true));
    EXPECT_TRUE(CSet_ParseBool("", true));
    struct Host {
        const char* text;
        const char* host;
    };
    for (const Host& h : {Host{"http://LocalHost:8080/v1", "127.0.0.1"}, Host{"", "127.0.0.1"},
                          Host{"HTTPS://api.example:1/x", "api.example"}, Host{" 10.0.0.2 ", "10.0.0.2"}})
        EXPECT_EQ(CSet_NormalizeBindHost(h.text), h.host) << h.text;
    EXPECT_EQ(CSet_NormalizeTimeBudget(""), "10m");
    EXPECT_EQ(CSet_NormalizeTimeBudget("5m"), "5M");
    EXPECT_EQ(CSet_ParseDepth("0", 3), 3);
    EXPECT_EQ(CSet_ParseDepth("-5", 3), 3);
    EXPECT_EQ(CSet_ParseDepth("500", 3), 300);
    EXPECT_EQ(CSet_ParseDepth("x", 0), 1);
    EXPECT_EQ(CSet_NormalizeResearchProvider(" Serper "), "serper");
    EXPECT_EQ(CSet_NormalizeResearchProvider("bing"), "ddg");
    EXPECT_TRUE(CSet_IsValidHostToken(std::string(64, 'a')));
    EXPECT_FALSE(CSet_IsValidHostToken(std::string(65, 'a')));
    EXPECT_FALSE(CSet_IsValidHostToken("a b"));
    EXPECT_TRUE(CSet_AddressesOverlap("0.0.0.0", "10.1.1.1"));
    EXPECT_FALSE(CSet_AddressesOverlap("10.1.1.2", "10.1.1.1"));
}

TEST_F(CloudSettings, LoadShowsTheConfigurationAndEachChangeReachesTheFile) {
    Load(R"({"port":5555,"IQAsyncMaxRuntimeSec":30,"EndpointSettings":{"BuiltinApiServer":{"Enabled":0}}})", true);
    for (int32_t id = kCSetOpenAIMaster; id <= kCSetOpenAITts; ++id)
        EXPECT_EQ(CSet_GetCheck(window_, id), 1) << id;  // no stored switches and a key: all on
    EXPECT_EQ(CSet_GetText(window_, kCSetAsyncRuntime), L"360");
    EXPECT_EQ(CSet_GetText(window_, kCSetLmChatUrl), L"http://127.0.0.1:1234/v1/chat/completions");
    EXPECT_EQ(CSet_GetText(window_, kCSetOpenAIChatUrl), L"http://127.0.0.1:8091/v1/chat/completions");
    EXPECT_FALSE(Enabled(kCSetBindAddress));
    EXPECT_TRUE(Enabled(kCSetApiEnabled));

    Type(kCSetAsyncRuntime, L"100000");
    EXPECT_EQ(Doc(L"IQAsyncMaxRuntimeSec"), "86400");
    EXPECT_EQ(Doc(L"OpenAIServiceFlagsUserSet"), "true");
    Type(kCSetDepth, L"500");
    EXPECT_EQ(Doc(L"ResearchDefaultMaxDepth"), "300");
    EXPECT_EQ(CSet_GetText(window_, kCSetDepth), L"300");  // the saved value is written back
    Type(kCSetBindAddress, L"http://LocalHost:8080/v1");
    EXPECT_EQ(CSet_GetText(window_, kCSetBindAddress), L"127.0.0.1");
    Type(kCSetLmHost, L"models.lan");
    EXPECT_EQ(Doc(L"EndpointSettings.LMStudio.Host"), "models.lan");
    EXPECT_EQ(CSet_GetText(window_, kCSetLmModelsUrl), L"http://models.lan:1234/v1/models");
    Click(kCSetCloudTools, 1);
    EXPECT_EQ(Doc(L"CloudToolsEnabled"), "true");

    // The file on disk follows the window.
    const int32_t reread = MCP_ConfigIO_LoadFromFile(path_, L"mcp_config.json");
    ASSERT_GT(reread, 0);
    EXPECT_EQ(plain::Utf8(W_JSON_GetValueAsString(reread, L"ResearchDefaultMaxDepth")), "300");
    EXPECT_EQ(plain::Utf8(W_JSON_GetValueAsString(reread, L"EndpointSettings.LMStudio.Host")), "models.lan");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CloudSettings, WithoutAKeyTheOpenAISwitchesAreOffAndNeverWritten) {
    Load(R"({"port":5555,"OpenAIServiceEnabled":true,"EndpointSettings":{"BuiltinApiServer":{"Enabled":0}}})", false);
    for (int32_t id = kCSetOpenAIMaster; id <= kCSetOpenAITts; ++id) {
        EXPECT_EQ(CSet_GetCheck(window_, id), 0) << id;
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_FALSE(Enabled(kCSetImageGenerate));
    Type(kCSetTimeBudget, L"5m");
    EXPECT_EQ(Doc(L"ResearchDefaultTimeBudget"), "5M");
    EXPECT_EQ(Doc(L"OpenAIServiceChatEnabled"), "");
    EXPECT_EQ(Doc(L"OpenAIServiceFlagsUserSet"), "");
}

// A refused save leaves the file as it was and says why once.
TEST_F(CloudSettings, ChecksRefuseTheSaveWithTheirMessage) {
    Load(R"({"port":5555,"local_only":true,"EndpointSettings":{"BuiltinApiServer":{"Enabled":0}}})", true);
    struct Case {
        int32_t id;
        std::wstring text;
        const wchar_t* message;
    };
    const Case cases[] = {
        {kCSetLmHost, L"bad host!", L"Invalid LM Studio host / IP."},
        {kCSetLmHost, std::wstring(65, L'h'), L"Invalid LM Studio host / IP."},
        {kCSetLmPort, L"", L"Invalid LM Studio port. Allowed range: 1..65535."},
        {kCSetBindAddress, L"a b", L"Invalid built-in API bind address. Use localhost or a valid host/IP token."},
        {kCSetBindPort, L"70000", L"Invalid built-in API bind port. Allowed range: 1..65535."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.text));
        const std::wstring old = CSet_GetText(window_, c.id);
        const std::string before = FileText();
        g_boxes.clear();
        Type(c.id, c.text);
        ASSERT_FALSE(g_boxes.empty());
        EXPECT_EQ(g_boxes.back(), c.message);
        EXPECT_EQ(FileText(), before);
        g_boxes.clear();
        Type(c.id, old);
        EXPECT_TRUE(g_boxes.empty());
    }
    // The listener may not take the MCP server's own port.
    Type(kCSetBindPort, std::to_wstring(MCP_ServerPort.load()));
    g_boxes.clear();
    Click(kCSetApiEnabled, 1);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), L"Address/port is already in use and cannot be bound.");
}

TEST_F(CloudSettings, SelfTestFlipsTheMasterSwitchAndBackWithoutTouchingTheFile) {
    Load(R"({"port":5555,"EndpointSettings":{"BuiltinApiServer":{"Enabled":0}}})", true);
    DestroyWindow(window_);
    window_ = nullptr;
    const std::string before = FileText();
    EXPECT_EQ(CloudSettingsDiag(nullptr), 1);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(MCP_ConfigFilePath, path_);
    EXPECT_EQ(Doc(L"OpenAIServiceEnabled"), "true");
    EXPECT_EQ(CSet_WindowHandle(), nullptr);
}

TEST_F(CloudSettings, ShownOnceWithItsColours) {
    Load(R"({"port":5555,"EndpointSettings":{"BuiltinApiServer":{"Enabled":0}}})", true);
    DestroyWindow(window_);
    CSet_ShowCloudSettings(nullptr);
    window_ = CSet_WindowHandle();
    ASSERT_NE(window_, nullptr);
    CSet_ShowCloudSettings(nullptr);
    EXPECT_EQ(CSet_WindowHandle(), window_);  // the open window comes to the front, nothing new
    SendMessageW(window_, WM_VSCROLL, SB_BOTTOM, 0);
    const testenv::ClientShot shot = testenv::CaptureClient(window_);
    ASSERT_GT(shot.width, 0);
    shot.Save(L"cloud_settings.bmp");
    RECT save{};
    GetWindowRect(GetDlgItem(window_, kCSetSave), &save);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&save), 2);
    EXPECT_TRUE(shot.Near(4, shot.height / 2, RGB(10, 0, 20)));
    EXPECT_TRUE(shot.Near((save.left + save.right) / 2, save.top + 4, RGB(20, 118, 48), 24));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCSetClose, BN_CLICKED), 0);
    EXPECT_EQ(CSet_WindowHandle(), nullptr);
    window_ = nullptr;
}

}  // namespace
