// The Registration Filters dialog, driven by messages: rows, presets, the filter, the status line, the level of a
// category kept at "essential tools only", Cancel, and Apply checked through a running server's tools/list.
#include "shell/reg_filters.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "json/json.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "shell/main_window.h"
#include "support/test_env.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tools_list.h"

namespace {

// Family slots and the one tool each registers.
struct FamilyTool {
    int32_t slot;
    const wchar_t* name;
};
const FamilyTool kFamilyTools[] = {
    {2, L"ClipboardTools::Probe"}, {4, L"DADover::Probe"},    {5, L"DataTools::Probe"},    {6, L"FileTools::Probe"},
    {7, L"FTPTools::Probe"},       {10, L"MathTools::Probe"}, {11, L"MemoryTools::Probe"}, {13, L"Picturetools::Probe"},
    {18, L"SystemTools::Probe"},   {21, L"TextTools::Probe"}, {22, L"WebTools::Probe"},
};

template <size_t I>
void RegisterOne(ToolFullDefArray& table, int32_t& count) {
    MCP_Registry_AddTool(table, count, kFamilyTools[I].name, L"Probe", L"A probe tool.");
}

const ToolFamilyRegisterFn kRegisterFns[] = {RegisterOne<0>, RegisterOne<1>, RegisterOne<2>, RegisterOne<3>,
                                             RegisterOne<4>, RegisterOne<5>, RegisterOne<6>, RegisterOne<7>,
                                             RegisterOne<8>, RegisterOne<9>, RegisterOne<10>};

std::wstring g_programFolder;
std::wstring ProgramFolder() {
    return g_programFolder;
}

std::wstring TextOf(HWND control) {
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    return text;
}

HWND Row(HWND dialog, int32_t number) {
    return GetDlgItem(dialog, kIdRfFirstRow + number - 1);
}

int32_t RowNumberOf(const std::string& category) {
    int32_t shown = 0;
    for (int32_t n = 1; n <= MCP_RegCategory_Count(); ++n) {
        const std::string name = MCP_RegCategory_NameAt(n);
        if (name == "TaskTools" || name == "UserTools") {
            continue;
        }
        ++shown;
        if (name == category) {
            return shown;
        }
    }
    return 0;
}

void Command(HWND dialog, int32_t id, int32_t code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void UsePreset(HWND dialog, const std::wstring& preset) {
    HWND list = GetDlgItem(dialog, kIdRfPresetList);
    const LRESULT index =
        SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(preset.c_str()));
    ASSERT_NE(index, CB_ERR) << preset;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Command(dialog, kIdRfUsePreset);
}

// The categories whose selector shows ON, in row order.
std::vector<std::string> OnRows(HWND dialog) {
    std::vector<std::string> on;
    for (int32_t n = 1; n <= MCP_RegCategory_Count(); ++n) {
        const std::string name = MCP_RegCategory_NameAt(n);
        const int32_t row = RowNumberOf(name);
        if (row > 0 && SendMessageW(Row(dialog, row), CB_GETCURSEL, 0, 0) == 0) {
            on.push_back(name);
        }
    }
    return on;
}

class RegFiltersDialog : public testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }

    void SetUp() override {
        INT_InitRegCategoryTable();
        dialog_ = INT_ShowRegFiltersDialog(nullptr);
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        if (IsWindow(dialog_)) {
            DestroyWindow(dialog_);
        }
    }
    HWND dialog_ = nullptr;
};

TEST_F(RegFiltersDialog, ShowsOneRowPerCategoryAndOpensOnce) {
    EXPECT_EQ(TextOf(dialog_), L"Registration Filters");
    wchar_t cls[64] = {};
    GetClassNameW(dialog_, cls, 64);
    EXPECT_STREQ(cls, L"Halvermoor_RegFilters_Dlg");
    RECT client{};
    GetClientRect(dialog_, &client);
    EXPECT_EQ(client.right, 620);
    EXPECT_EQ(client.bottom, 720);  // 28 x 22 + 188 = 804, cut to 720
    EXPECT_NE(Row(dialog_, 22), nullptr);
    EXPECT_EQ(Row(dialog_, 23), nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog_, kIdRfPresetList), CB_GETCOUNT, 0, 0), 30);
    EXPECT_EQ(TextOf(GetDlgItem(dialog_, kIdRfStatus)), L"Visible: 22   ON: 22   OFF: 0");
    EXPECT_EQ(INT_ShowRegFiltersDialog(nullptr), dialog_);
    EXPECT_EQ(INT_GetRegFiltersDialog(), dialog_);
}

TEST_F(RegFiltersDialog, PresetsSwitchTheirCategories) {
    UsePreset(dialog_, L"Minimal");
    EXPECT_EQ(OnRows(dialog_), (std::vector<std::string>{"ClipboardTools", "DataTools", "FileTools", "FTPTools",
                                                         "SystemTools", "TextTools"}));
    EXPECT_EQ(TextOf(GetDlgItem(dialog_, kIdRfStatus)), L"Visible: 22   ON: 6   OFF: 16");
    UsePreset(dialog_, L"Research / Analysis");
    EXPECT_EQ(OnRows(dialog_),
              (std::vector<std::string>{"ClipboardTools", "DataTools", "FileTools", "FTPTools", "IQTools", "MathTools",
                                        "MemoryTools", "SystemTools", "TextTools", "WebTools"}));
    UsePreset(dialog_, L"Power-User (Allesk?nner)");
    EXPECT_EQ(OnRows(dialog_).size(), 22u);
    UsePreset(dialog_, L"IT-Trainer");  // a member of the first group
    EXPECT_EQ(OnRows(dialog_).size(), 11u);
    Command(dialog_, kIdRfAllOff);
    EXPECT_TRUE(OnRows(dialog_).empty());
    EXPECT_EQ(TextOf(GetDlgItem(dialog_, kIdRfStatus)), L"Visible: 22   ON: 0   OFF: 22");
    Command(dialog_, kIdRfAllOn);
    EXPECT_EQ(OnRows(dialog_).size(), 22u);
}

TEST_F(RegFiltersDialog, FilterNarrowsTheRowsAndTheCount) {
    UsePreset(dialog_, L"Minimal");
    SetDlgItemTextW(dialog_, kIdRfFilter, L"tools");
    // Every category whose name holds TOOLS in any case (Picturetools too); GMail, M365, Office, Teams, DADover and
    // the trading ones are hidden.
    EXPECT_EQ(TextOf(GetDlgItem(dialog_, kIdRfStatus)), L"Visible: 14   ON: 6   OFF: 8");
    EXPECT_FALSE(IsWindowVisible(Row(dialog_, RowNumberOf("GMail"))));
    EXPECT_TRUE(IsWindowVisible(Row(dialog_, RowNumberOf("WebTools"))));
    SetDlgItemTextW(dialog_, kIdRfFilter, L"");
    EXPECT_EQ(TextOf(GetDlgItem(dialog_, kIdRfStatus)), L"Visible: 22   ON: 6   OFF: 16");
    EXPECT_TRUE(IsWindowVisible(Row(dialog_, RowNumberOf("GMail"))));
}

TEST_F(RegFiltersDialog, ApplyStoresLevelsAndKeepsEssentialOnlyCategories) {
    DestroyWindow(dialog_);
    MCP_RegCategory_SetLevel("MathTools", 1, 0);  // essential tools only
    MCP_RegCategory_SetLevel("Office", 1, 0);
    MCP_RegCategory_SetLevel("GMail", 0, 0);
    dialog_ = INT_ShowRegFiltersDialog(nullptr);
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(SendMessageW(Row(dialog_, RowNumberOf("MathTools")), CB_GETCURSEL, 0, 0), 0) << "level 1 shows ON";
    EXPECT_EQ(SendMessageW(Row(dialog_, RowNumberOf("GMail")), CB_GETCURSEL, 0, 0), 1);

    // Office is switched off and back on; GMail on; WebTools off. MathTools is left alone.
    HWND office = Row(dialog_, RowNumberOf("Office"));
    SendMessageW(office, CB_SETCURSEL, 1, 0);
    SendMessageW(office, CB_SETCURSEL, 0, 0);
    SendMessageW(Row(dialog_, RowNumberOf("GMail")), CB_SETCURSEL, 0, 0);
    SendMessageW(Row(dialog_, RowNumberOf("WebTools")), CB_SETCURSEL, 1, 0);
    Command(dialog_, kIdRfApply);
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_EQ(INT_GetRegFiltersDialog(), nullptr);
    EXPECT_EQ(MCP_RegCategory_GetLevel("MathTools"), 1) << "what the dialog showed is what is kept";
    EXPECT_EQ(MCP_RegCategory_GetLevel("Office"), 1) << "it still shows the level it was opened with";
    EXPECT_EQ(MCP_RegCategory_GetLevel("GMail"), 2);
    EXPECT_EQ(MCP_RegCategory_GetLevel("WebTools"), 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("FileTools"), 2);

    // Cancel after changes stores nothing.
    dialog_ = INT_ShowRegFiltersDialog(nullptr);
    Command(dialog_, kIdRfAllOff);
    Command(dialog_, kIdRfCancel);
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_EQ(MCP_RegCategory_GetLevel("FileTools"), 2);
    EXPECT_EQ(MCP_RegCategory_GetLevel("MathTools"), 1);
}

TEST(RegFiltersLevels, IndexAndSavedLevel) {
    EXPECT_EQ(INT_RegFiltersLevelToIndex(0), 1);
    EXPECT_EQ(INT_RegFiltersLevelToIndex(1), 0);
    EXPECT_EQ(INT_RegFiltersLevelToIndex(2), 0);
    EXPECT_EQ(INT_RegFiltersIndexToLevel(1), 0);
    EXPECT_EQ(INT_RegFiltersIndexToLevel(0), 2);
    EXPECT_EQ(INT_RegFiltersIndexToLevel(CB_ERR), 2);
    struct Case {
        int32_t loaded;
        int32_t index;
        int32_t saved;
    };
    const Case cases[] = {{1, 0, 1}, {1, 1, 0}, {0, 0, 2}, {0, 1, 0}, {2, 0, 2}, {2, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(INT_RegFiltersSavedLevel(c.loaded, c.index), c.saved) << c.loaded << "/" << c.index;
    }
    EXPECT_EQ(INT_RegFiltersPresetName(0), L"Balanced (Recommended)");
    EXPECT_EQ(INT_RegFiltersPresetName(29), L"Power-User (Allesk?nner)");
    EXPECT_EQ(INT_RegFiltersPresetName(30), L"");
}

// --- through a running server

std::string PostToolsList(int port) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})";
        const std::string request =
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        send(s, request.data(), static_cast<int>(request.size()), 0);
        DWORD waitMs = 10000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof(waitMs));
        char buf[8192];
        for (int n = recv(s, buf, sizeof(buf), 0); n > 0; n = recv(s, buf, sizeof(buf), 0)) {
            got.append(buf, static_cast<size_t>(n));
        }
    }
    closesocket(s);
    WSACleanup();
    const size_t head = got.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : got.substr(head + 4);
}

// The probe tools a tools/list answer names, in order.
std::vector<std::string> ListedProbes(int port) {
    const std::string body = PostToolsList(port);
    const int32_t doc = W_JSON_ParseStringUtf8(body);
    std::vector<std::string> names;
    const int32_t n = doc > 0 ? W_JSON_ArrayGetLength(doc, L"result.tools") : 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string name =
            W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"result.tools[" + std::to_wstring(i) + L"].name"));
        if (name.find("::Probe") != std::string::npos) {
            names.push_back(name.substr(0, name.find("::")));
        }
    }
    W_JSON_FreeHandleIfValid(doc);
    return names;
}

int FreePort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    WSACleanup();
    return ntohs(addr.sin_port);
}

class RegFiltersOnServer : public testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < std::size(kFamilyTools); ++i) {
            saved_.push_back(MCP_SetToolFamilyRegistration(kFamilyTools[i].slot, kRegisterFns[i]));
        }
        dir_ = testenv::MakeScratchDir(L"regfilters");
        g_programFolder = dir_ + L"\\";
        UTL_SetProgramFolderSource(&ProgramFolder);
    }
    void TearDown() override {
        MCP_ServerStop();
        MCP_Finalize();
        UTL_SetProgramFolderSource(nullptr);
        for (size_t i = 0; i < std::size(kFamilyTools); ++i) {
            MCP_SetToolFamilyRegistration(kFamilyTools[i].slot, saved_[i]);
        }
        testenv::RemoveTree(dir_);
        MCP_ServerStopFlag.store(0);
        MCP_ShutdownRequestFlag.store(0);
    }
    std::vector<ToolFamilyRegisterFn> saved_;
    std::wstring dir_;
};

TEST_F(RegFiltersOnServer, ApplyRebuildsTheListThatClientsGet) {
    const int port = FreePort();
    const std::wstring config = dir_ + L"\\mcp_config.json";
    ASSERT_TRUE(testenv::WriteBytes(config, "{\"port\":" + std::to_string(port) +
                                                ",\"local_only\":1,\"tool_registration_mode\":\"FULL\","
                                                "\"EndpointSettings\":{\"BuiltinApiServer\":{\"Enabled\":false}}}"));
    ASSERT_EQ(MCP_InitCoreResources(), 1);
    ASSERT_EQ(MCP_Init(config), 1);
    ASSERT_NE(MCP_ServerStart(nullptr), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (MCP_GetListenerState() != 1 && std::chrono::steady_clock::now() < deadline) {
        Sleep(20);
    }
    ASSERT_EQ(MCP_GetListenerState(), 1);
    EXPECT_EQ(ListedProbes(port).size(), std::size(kFamilyTools));

    HWND dialog = INT_ShowRegFiltersDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    UsePreset(dialog, L"Minimal");
    Command(dialog, kIdRfApply);
    EXPECT_EQ(ListedProbes(port), (std::vector<std::string>{"ClipboardTools", "DataTools", "FileTools", "FTPTools",
                                                            "SystemTools", "TextTools"}));
    // The levels were saved to the configuration file.
    const int32_t saved = W_JSON_LoadFromFile(config);
    ASSERT_GT(saved, 0);
    EXPECT_EQ(W_JSON_GetNumberByPath(saved, L"tool_registration_categories.WebTools"), L"0");
    EXPECT_EQ(W_JSON_GetNumberByPath(saved, L"tool_registration_categories.FileTools"), L"2");
    W_JSON_FreeHandle(saved);

    // Cancel changes nothing a client sees; a second Apply opens everything again.
    dialog = INT_ShowRegFiltersDialog(nullptr);
    Command(dialog, kIdRfAllOn);
    Command(dialog, kIdRfCancel);
    EXPECT_EQ(ListedProbes(port).size(), 6u);
    dialog = INT_ShowRegFiltersDialog(nullptr);
    UsePreset(dialog, L"Power-User (Allesk?nner)");
    Command(dialog, kIdRfApply);
    EXPECT_EQ(ListedProbes(port).size(), std::size(kFamilyTools));
}

}  // namespace
