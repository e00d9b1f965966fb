#include <gtest/gtest.h>
#include <windows.h>

#include "config/config_file.h"
#include "json/json.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

std::string Utf16Le(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::string Utf16Be(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

TEST(ConfigResolvePath, PathForms) {
    cfgtest::ProgramFolderOverride program(L"C:\\Srv\\Server\\");
    struct Case {
        const wchar_t* path;
        const wchar_t* defaultName;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"", L"C:\\Srv\\Server\\mcp_config.json"},
        {L"  ", L" other.json ", L"C:\\Srv\\Server\\other.json"},
        {L"conf\\alt.json", L"ignored.json", L"C:\\Srv\\Server\\conf\\alt.json"},
        {L" D:\\cfg\\x.json ", L"", L"D:\\cfg\\x.json"},
        {L"\\\\host\\share\\c.json", L"", L"\\\\host\\share\\c.json"},
        {L"\\root.json", L"", L"\\root.json"},
        {L"C:a.json", L"", L"C:a.json"},       // drive-relative counts as absolute
        {L"C:", L"", L"C:\\Srv\\Server\\C:"},  // a drive letter alone does not
        {L"/x.json", L"", L"C:\\Srv\\Server\\/x.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path=[" << c.path << "]");
        EXPECT_EQ(MCP_ConfigIO_ResolvePath(c.path, c.defaultName), c.expected);
    }
}

TEST(ConfigResolvePath, EditorFolderUsesTheServersFile) {
    {
        cfgtest::ProgramFolderOverride program(L"C:\\Srv\\Server\\mcp-config\\");
        EXPECT_EQ(MCP_ConfigIO_ResolvePath(L"", L""), L"C:\\Srv\\Server\\mcp_config.json");
    }
    {
        cfgtest::ProgramFolderOverride program(L"C:\\Srv\\MCP-Configs\\");
        EXPECT_EQ(MCP_ConfigIO_ResolvePath(L"", L""), L"C:\\Srv\\MCP-Configs\\mcp_config.json");
    }
}

class ConfigFile : public testing::Test {
  protected:
    void SetUp() override { dir_ = testenv::MakeScratchDir(L"cfgfile"); }
    void TearDown() override { testenv::RemoveTree(dir_); }
    int32_t LoadBytes(const std::string& bytes) {
        const std::wstring path = dir_ + L"\\mcp_config.json";
        EXPECT_TRUE(testenv::WriteBytes(path, bytes));
        return MCP_ConfigIO_LoadFromFile(path, L"");
    }
    std::wstring dir_;
};

TEST_F(ConfigFile, LoadsEveryAcceptedEncoding) {
    const std::wstring json = L"{\"port\":7000,\"name\":\"\u00e9\"}";
    const std::string utf8 = "{\"port\":7000,\"name\":\"\xC3\xA9\"}";
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf16le", "\xFF\xFE" + Utf16Le(json)},
        {"utf16le doubled mark", "\xFF\xFE\xFF\xFE" + Utf16Le(json)},
        {"utf16le odd byte", "\xFF\xFE" + Utf16Le(json) + "x"},
        {"utf16be odd byte", "\xFE\xFF" + Utf16Be(json) + "x"},
        {"utf8 signature", "\xEF\xBB\xBF" + utf8},
        {"utf8 plain", utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t doc = LoadBytes(c.bytes);
        ASSERT_GT(doc, 0);
        EXPECT_EQ(W_JSON_GetValueAsString(doc, L"port"), L"7000");
        EXPECT_EQ(W_JSON_GetStringByPath(doc, L"name"), L"\u00e9");
        W_JSON_FreeHandle(doc);
    }
}

TEST_F(ConfigFile, RefusesWhatCannotBeAConfiguration) {
    EXPECT_EQ(LoadBytes(""), 0);
    EXPECT_EQ(LoadBytes("\xEF\xBB\xBF"), 0);
    EXPECT_EQ(LoadBytes("{\"port\": 5555,"), 0);
    EXPECT_EQ(MCP_ConfigIO_LoadFromFile(dir_ + L"\\missing.json", L""), 0);
    EXPECT_EQ(MCP_ConfigIO_LoadFromFile(dir_, L""), 0);  // a folder
}

TEST_F(ConfigFile, SizeLimitIsFiveMebibytes) {
    const std::string head = "{\"pad\":\"";
    const std::string tail = "\"}";
    const std::string atLimit = head + std::string(kConfigMaxFileBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(atLimit.size(), static_cast<size_t>(kConfigMaxFileBytes));
    const int32_t doc = LoadBytes(atLimit);
    EXPECT_GT(doc, 0);
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(LoadBytes(head + std::string(kConfigMaxFileBytes - head.size() - tail.size() + 1, 'a') + tail), 0);
}

TEST_F(ConfigFile, SaveWritesIndentedUtf16WithMarkAndRoundTrips) {
    const std::wstring path = dir_ + L"\\mcp_config.json";
    const int32_t doc = W_JSON_ParseString(L"{\"gui\":{\"show_clock\":true},\"port\":5555}");
    ASSERT_GT(doc, 0);
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(doc, path, L""), 0);
    const std::string bytes = testenv::ReadBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::wstring text = W_JSON_StringToWString(bytes.substr(2));
    EXPECT_NE(text.find(L"\n  \"gui\""), std::wstring::npos) << "members indented by two blanks";
    EXPECT_NE(text.find(L"\n    \"show_clock\""), std::wstring::npos);
    const int32_t back = MCP_ConfigIO_LoadFromFile(path, L"");
    EXPECT_EQ(cfgtest::Json(back), cfgtest::Json(doc));
    W_JSON_FreeHandle(back);
    W_JSON_FreeHandle(doc);
}

TEST_F(ConfigFile, BackupKeepsThePreviousContent) {
    const std::wstring path = dir_ + L"\\mcp_config.json";
    const int32_t first = W_JSON_ParseString(L"{\"v\":1}");
    const int32_t second = W_JSON_ParseString(L"{\"v\":2}");
    const int32_t third = W_JSON_ParseString(L"{\"v\":3}");
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(first, path, L"", 1, 2, 1), 0);  // no old file: the save still works
    EXPECT_EQ(GetFileAttributesW((path + L".bak").c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string firstBytes = testenv::ReadBytes(path);
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(second, path, L"", 1, 2, 1), 0);
    EXPECT_EQ(testenv::ReadBytes(path + L".bak"), firstBytes);
    const std::string secondBytes = testenv::ReadBytes(path);
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(third, path, L"", 1, 2, 1), 0);
    EXPECT_EQ(testenv::ReadBytes(path + L".bak"), secondBytes);
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(first, path, L"", 1, 2, 0), 0);  // without the switch the backup stays
    EXPECT_EQ(testenv::ReadBytes(path + L".bak"), secondBytes);
    for (int32_t d : {first, second, third})
        W_JSON_FreeHandle(d);
}

// A backup never replaces something that cannot be had again: a ".bak" that is no configuration (a corrupt file
// the start-up load set aside) moves on to a free ".bak.N", and an empty file is not kept over a good backup.
TEST_F(ConfigFile, BackupNeverDestroysACorruptFileOrAGoodBackup) {
    const std::wstring path = dir_ + L"\\mcp_config.json";
    const int32_t first = W_JSON_ParseString(L"{\"v\":1}");
    const int32_t second = W_JSON_ParseString(L"{\"v\":2}");
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(first, path, L""), 0);
    const std::string firstBytes = testenv::ReadBytes(path);
    ASSERT_TRUE(testenv::WriteBytes(path + L".bak", "{\"v\": 7,,,"));
    ASSERT_TRUE(testenv::WriteBytes(path + L".bak.1", "taken"));
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(second, path, L"", 1, 2, 1), 0);
    EXPECT_EQ(testenv::ReadBytes(path + L".bak"), firstBytes);
    EXPECT_EQ(testenv::ReadBytes(path + L".bak.1"), "taken");
    EXPECT_EQ(testenv::ReadBytes(path + L".bak.2"), "{\"v\": 7,,,");

    ASSERT_TRUE(testenv::WriteBytes(path, ""));
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(second, path, L"", 1, 2, 1), 0);
    EXPECT_EQ(testenv::ReadBytes(path + L".bak"), firstBytes);
    W_JSON_FreeHandle(first);
    W_JSON_FreeHandle(second);
}

// The old content must survive a save that cannot complete: here the file is held open without delete
// sharing, so it cannot be replaced.
TEST_F(ConfigFile, FailedSaveLeavesTheOldFileIntact) {
    const std::wstring path = dir_ + L"\\mcp_config.json";
    const int32_t oldDoc = W_JSON_ParseString(L"{\"v\":\"old\"}");
    const int32_t newDoc = W_JSON_ParseString(L"{\"v\":\"new\"}");
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(oldDoc, path, L""), 0);
    const std::string before = testenv::ReadBytes(path);
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_NE(MCP_ConfigIO_SaveToFile(newDoc, path, L""), 0);
    CloseHandle(reader);
    EXPECT_EQ(testenv::ReadBytes(path), before);
    EXPECT_NE(MCP_ConfigIO_SaveToFile(newDoc, dir_ + L"\\no\\such\\folder\\c.json", L""), 0);
    W_JSON_FreeHandle(oldDoc);
    W_JSON_FreeHandle(newDoc);
}

}  // namespace
