// Registration of the server in LM Studio's mcp.json, in a scratch home folder.
#include <gtest/gtest.h>

#include <windows.h>

#include "ai/local/lms_registration.h"
#include "config/config_loader.h"
#include "endpoint_fake.h"
#include "shell/main_window.h"
#include "support/test_env.h"

namespace {

const std::string kEntry = "\r\n    \"kestrane-mcp\": {\r\n      \"url\": \"http://127.0.0.1:5555/mcp\"\r\n    }";
const std::string kNewFile = "{\r\n  \"mcpServers\": {" + kEntry + "\r\n  }\r\n}";

SYSTEMTIME FixedClock() {
    SYSTEMTIME t = {};
    t.wYear = 2025;
    t.wMonth = 7;
    t.wDay = 3;
    t.wHour = 14;
    t.wMinute = 5;
    t.wSecond = 9;
    return t;
}

bool Parses(const std::string& text) {
    const int32_t doc = W_JSON_ParseStringUtf8(text);
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return doc > 0;
}

int32_t CountBackups(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\mcp.json.backup.*").c_str(), &data);
    int32_t count = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            ++count;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return count;
}

// UTF-16 files, with or without a mark, are read as text (any characters) and written back as they came.
TEST(RegistrationText, Utf16IsDecodedAndEncodedAsItCame) {
    struct Case {
        std::string bytes;
        std::string text;
        LMStudioEncoding encoding;
    };
    const Case cases[] = {
        {std::string("{\0}\0", 4), "{}", LMStudioEncoding::kUtf16},
        {std::string("a\0b", 3), "ab", LMStudioEncoding::kUtf16},  // a cut last unit
        {std::string("\xFF\xFE{\0\xE9\0}\0", 8), "{\xC3\xA9}", LMStudioEncoding::kUtf16Marked},
        {"{}", "{}", LMStudioEncoding::kBytes},
        {std::string("a\0b\x01", 4), std::string("a\0b\x01", 4), LMStudioEncoding::kBytes},
        {"{\"caf\xC3\xA9\": 1}", "{\"caf\xC3\xA9\": 1}", LMStudioEncoding::kBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LMStudioEncoding encoding = LMStudioEncoding::kBytes;
        EXPECT_EQ(INT_LMStudio_DecodeConfigText(c.bytes, &encoding), c.text);
        EXPECT_EQ(encoding, c.encoding);
        if (c.bytes.size() % 2 == 0) {
            EXPECT_EQ(INT_LMStudio_EncodeConfigText(c.text, c.encoding), c.bytes);
        }
    }
}

TEST(RegistrationText, RemoveEntryTakesOneCommaAndKeepsTheRestParsing) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"{\"a\": {}, \"quillon\": {\"x\": \"}\"}, \"b\": {}}", "{\"a\": {},  \"b\": {}}"},
        {"{\"a\": {},\r\n \"quillon\": {}\r\n}", "{\"a\": {}\r\n}"},  // last member: the comma before it goes
        {"{\"quillon\": {}}", "{}"},
        {"{\"quillon\": {}, \"quillon\": {\"y\": {}}}", "{ }"},  // every member of the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool removed = false;
        EXPECT_EQ(INT_LMStudio_RemoveEntry(c.text, "quillon", removed), c.result);
        EXPECT_TRUE(removed);
    }
    bool removed = false;
    EXPECT_EQ(INT_LMStudio_RemoveEntry("{\"quillons\": {}}", "quillon", removed), "{\"quillons\": {}}");
    EXPECT_FALSE(removed);
}

TEST(RegistrationHome, HomeComesFromTheUserProfileOrTheHomeDrive) {
    INT_LMStudio_SetHomeOverride(L"");
    wchar_t saved[3][MAX_PATH] = {};
    const wchar_t* names[3] = {L"USERPROFILE", L"HOMEDRIVE", L"HOMEPATH"};
    DWORD had[3];
    for (int i = 0; i < 3; ++i) {
        had[i] = GetEnvironmentVariableW(names[i], saved[i], MAX_PATH);
    }
    SetEnvironmentVariableW(L"USERPROFILE", L" C:\\Users\\ann\\ ");
    EXPECT_EQ(INT_LMStudio_UserHome(), L"C:\\Users\\ann");
    EXPECT_EQ(INT_LMStudio_ConfigPath(), L"C:\\Users\\ann\\.lmstudio\\mcp.json");
    SetEnvironmentVariableW(L"USERPROFILE", L"  ");
    SetEnvironmentVariableW(L"HOMEDRIVE", L"D:");
    SetEnvironmentVariableW(L"HOMEPATH", L"\\home\\bo");
    EXPECT_EQ(INT_LMStudio_UserHome(), L"D:\\home\\bo");
    SetEnvironmentVariableW(L"HOMEDRIVE", nullptr);
    SetEnvironmentVariableW(L"HOMEPATH", nullptr);
    EXPECT_EQ(INT_LMStudio_ConfigPath(), L"");
    for (int i = 0; i < 3; ++i) {
        SetEnvironmentVariableW(names[i], had[i] > 0 ? saved[i] : nullptr);
    }
}

class RegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        home_ = testenv::MakeScratchDir(L"lmstudio_home");
        folder_ = home_ + L"\\.lmstudio";
        path_ = folder_ + L"\\mcp.json";
        INT_LMStudio_SetHomeOverride(home_);
        INT_LMStudio_SetClock(FixedClock);
    }
    void TearDown() override {
        INT_LMStudio_SetHomeOverride(L"");
        INT_LMStudio_SetClock(nullptr);
        testenv::RemoveTree(home_);
    }
    void WriteConfig(const std::string& bytes) {
        CreateDirectoryW(folder_.c_str(), nullptr);
        ASSERT_TRUE(testenv::WriteBytes(path_, bytes));
    }
    std::string ReadConfig() { return testenv::ReadBytes(path_); }
    std::wstring home_, folder_, path_;
};

TEST_F(RegistrationTest, InstallWithoutAFileCreatesFolderAndFile) {
    EXPECT_FALSE(INT_LMStudio_IsInstalled());
    EXPECT_FALSE(INT_LMStudio_IsRegistered(path_));
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    EXPECT_TRUE(INT_LMStudio_IsInstalled());
    EXPECT_EQ(ReadConfig(), kNewFile);
    EXPECT_TRUE(Parses(ReadConfig()));
    EXPECT_EQ(CountBackups(folder_), 0);
    EXPECT_TRUE(INT_LMStudio_IsRegistered(path_));
    EXPECT_EQ(INT_LMStudio_ReadConfigText(path_), kNewFile);
}

TEST_F(RegistrationTest, InstallInsertsTheEntryWhereTheFileLayoutAllows) {
    const std::string other =
        "{\r\n  \"mcpServers\": {\r\n    \"other\": {\r\n      \"command\": \"x\"\r\n    }\r\n  }\r\n}";
    const std::string otherHead =
        "{\r\n  \"mcpServers\": {\r\n    \"other\": {\r\n      \"command\": \"x\"\r\n    }\r\n  ";
    const std::string member = "\r\n  \"mcpServers\": {" + kEntry + "\r\n  }";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"another server stays byte for byte", other, otherHead + "," + kEntry + "}\r\n}"},
        {"empty server list", "{\"mcpServers\": {}}", "{\"mcpServers\": {" + kEntry + "}}"},
        {"one number member", "{\"a\": 1}", "{\"a\": 1," + member + "}"},
        {"first member an object", "{\"a\": {\"b\": 2}}", "{\"a\": {\"b\": 2}," + member + "}"},
        {"blank object", "{ }", "{ " + member + "}"},
        {"empty object", "{}", kNewFile},
        {"no brace", "not json", kNewFile},
        {"unclosed server list", "{\"mcpServers\": {\"a\": {}", kNewFile},
        {"older names go", "{\"mcpServers\": {\"one\": {}, \"halvermoor-mcp\": {\"url\": \"u\"}, \"two\": {}}}",
         "{\"mcpServers\": {\"one\": {},  \"two\": {}," + kEntry + "}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.before);
        ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
        EXPECT_EQ(ReadConfig(), c.after);
        EXPECT_TRUE(Parses(ReadConfig()) || c.before == "not json");
        EXPECT_EQ(testenv::ReadBytes(path_ + L".backup.07032025_140509"), c.before);
    }
}

// Only a member of our name counts; the name inside another server's arguments is not an entry.
TEST_F(RegistrationTest, AMentionElsewhereIsNotAnEntry) {
    const std::string text = "{\"mcpServers\": {\"x\": {\"args\": [\"--name\", \"kestrane-mcp\"]}}}";
    WriteConfig(text);
    EXPECT_FALSE(INT_LMStudio_IsRegistered(path_));
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    EXPECT_EQ(ReadConfig(), "{\"mcpServers\": {\"x\": {\"args\": [\"--name\", \"kestrane-mcp\"]}," + kEntry + "}}");
    EXPECT_TRUE(INT_LMStudio_IsRegistered(path_));
    ASSERT_TRUE(INT_LMStudio_UninstallServer(path_));
    EXPECT_EQ(ReadConfig(), text);
}

// An entry from an earlier install is brought to the configured port where it stands; an entry already right is
// left as it is.
TEST_F(RegistrationTest, InstallUpdatesOurEntryToTheConfiguredPort) {
    const int32_t savedPort = MCP_ServerPort.load();
    MCP_ServerPort = 6123;
    const std::string before = "{\"mcpServers\": {" + kEntry + ", \"b\": {}}}";
    WriteConfig(before);
    EXPECT_TRUE(INT_LMStudio_IsRegistered(path_));
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    std::string updated = before;
    updated.replace(updated.find("5555"), 4, "6123");
    EXPECT_EQ(ReadConfig(), updated);
    EXPECT_EQ(INT_LMStudio_ServerUrl(), "http://127.0.0.1:6123/mcp");
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    EXPECT_EQ(ReadConfig(), updated);
    MCP_ServerPort = savedPort;
}

// A file that exists but cannot be read is never written over, and a change that cannot be written is reported.
TEST_F(RegistrationTest, UnreadableOrUnwritableFilesFailWithoutLosingAnything) {
    const std::string text = "{\"mcpServers\": {\"mine\": {\"url\": \"http://h/mcp\"}," + kEntry + "}}";
    WriteConfig(text);
    // Nobody may read it, but it may still be replaced: exactly the file an install must not write over.
    HANDLE locked = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(INT_LMStudio_InstallServer(path_));
    EXPECT_FALSE(INT_LMStudio_UninstallServer(path_));
    CloseHandle(locked);
    EXPECT_EQ(ReadConfig(), text);

    // Readable, but held open without leave to replace it.
    locked = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(INT_LMStudio_UninstallServer(path_));
    CloseHandle(locked);
    EXPECT_EQ(ReadConfig(), text);
}

TEST_F(RegistrationTest, UninstallRemovesEveryNameAndBacksUpFirst) {
    WriteConfig("{\"mcpServers\": {\"quillon\": {}, \"keep\": {\"url\": \"k\"}," + kEntry + "}}");
    ASSERT_TRUE(INT_LMStudio_UninstallServer(path_));
    EXPECT_EQ(ReadConfig(), "{\"mcpServers\": { \"keep\": {\"url\": \"k\"}}}");
    EXPECT_FALSE(INT_LMStudio_IsRegistered(path_));
    EXPECT_EQ(CountBackups(folder_), 1);

    const std::string plain = "{\"mcpServers\": {\"keep\": {}}}";
    WriteConfig(plain);
    DeleteFileW((path_ + L".backup.07032025_140509").c_str());
    ASSERT_TRUE(INT_LMStudio_UninstallServer(path_));
    EXPECT_EQ(ReadConfig(), plain);
    EXPECT_EQ(CountBackups(folder_), 1);  // nothing to take out, but still backed up
    EXPECT_TRUE(INT_LMStudio_UninstallServer(home_ + L"\\missing\\mcp.json"));
}

TEST_F(RegistrationTest, Utf16FilesKeepTheirEncoding) {
    const std::string wide("{\0\"\0a\0\"\0:\0 \0{\0}\0}\0", 18);
    WriteConfig(wide);
    EXPECT_EQ(INT_LMStudio_ReadConfigText(path_), "{\"a\": {}}");
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    const std::string installed = "{\"a\": {}," + std::string("\r\n  \"mcpServers\": {") + kEntry + "\r\n  }}";
    EXPECT_EQ(ReadConfig(), INT_LMStudio_EncodeConfigText(installed, LMStudioEncoding::kUtf16));

    // With a mark and a server whose name is not ASCII.
    const std::string marked = "{\"mcpServers\": {\"caf\xC3\xA9\": {}}}";
    WriteConfig(INT_LMStudio_EncodeConfigText(marked, LMStudioEncoding::kUtf16Marked));
    ASSERT_TRUE(INT_LMStudio_InstallServer(path_));
    EXPECT_EQ(ReadConfig(), INT_LMStudio_EncodeConfigText("{\"mcpServers\": {\"caf\xC3\xA9\": {}," + kEntry + "}}",
                                                          LMStudioEncoding::kUtf16Marked));
    ASSERT_TRUE(INT_LMStudio_UninstallServer(path_));
    EXPECT_EQ(INT_LMStudio_ReadConfigText(path_), "{\"mcpServers\": {\"caf\xC3\xA9\": {}}}");
}

int g_boxes = 0;
int CountBox(HWND, const std::wstring& text, const std::wstring& caption, UINT style) {
    ++g_boxes;
    EXPECT_EQ(text, L"Failed to install to LM Studio.");
    EXPECT_EQ(caption, L"Kestrane MCP Server");
    EXPECT_NE(style & MB_ICONERROR, 0u);
    return IDOK;
}

std::wstring ButtonText(HWND parent) {
    wchar_t text[64] = {};
    GetWindowTextW(GetDlgItem(parent, kLMStudioButtonId), text, 64);
    return text;
}

TEST_F(RegistrationTest, ButtonFollowsTheRegistration) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND button = CreateWindowExW(0, L"BUTTON", L"?", WS_CHILD | WS_VISIBLE, 0, 0, 150, 30, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLMStudioButtonId)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);

    INT_LMStudio_InitButtonState(parent);  // no LM Studio folder yet
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE, 0);

    CreateDirectoryW(folder_.c_str(), nullptr);
    INT_LMStudio_InitButtonState(parent);
    EXPECT_EQ(ButtonText(parent), L"Install to LM Studio");
    INT_LMStudio_ToggleRegistration(parent);
    EXPECT_EQ(ButtonText(parent), L"Uninstall from LM Studio");
    EXPECT_EQ(ReadConfig(), kNewFile);
    INT_LMStudio_ToggleRegistration(parent);
    EXPECT_EQ(ButtonText(parent), L"Install to LM Studio");
    EXPECT_EQ(ReadConfig(), "{\r\n  \"mcpServers\": {\r\n    \r\n  }\r\n}");  // the blanks before the entry stay

    // A config path that cannot be written: the button stays and the user is told.
    DeleteFileW(path_.c_str());
    CreateDirectoryW(path_.c_str(), nullptr);
    INT_SetShellMessageBox(CountBox);
    g_boxes = 0;
    INT_LMStudio_ToggleRegistration(parent);
    INT_SetShellMessageBox(nullptr);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(ButtonText(parent), L"Install to LM Studio");
    DestroyWindow(parent);
}

}  // namespace
