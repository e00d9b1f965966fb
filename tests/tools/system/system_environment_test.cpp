// Environment variables, base folder and install-path search.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "tests/tools/system/system_fixture.h"
#include "tools/system/system_environment.h"

using sysfix::Doc;

TEST(EnvironmentVariableTool, ValuesNamesAndLimits) {
    SetEnvironmentVariableW(L"VARNHOLT_SYS_TEST", L"some value");
    SetEnvironmentVariableW(L"VARNHOLT_SYS_UNSET", nullptr);
    SetEnvironmentVariableW(L"VARNHOLT_SYS_FITS", std::wstring(32766, L'f').c_str());
    struct Case {
        const char* args;
        const char* status;
        const char* code;
        std::string text;
    };
    const Case cases[] = {
        {"{\"variable_name\":\"VARNHOLT_SYS_TEST\"}", "COMPLETED", "", "some value"},
        {"{\"name\":\"VARNHOLT_SYS_TEST\"}", "COMPLETED", "", "some value"},
        {"{\"variable_name\":\"\",\"name\":\"VARNHOLT_SYS_TEST\"}", "COMPLETED", "", "some value"},
        {"{\"variable_name\":\"VARNHOLT_SYS_UNSET\"}", "COMPLETED", "", ""},
        {"{\"variable_name\":\"VARNHOLT_SYS_FITS\"}", "COMPLETED", "", std::string(32766, 'f')},
        {"{}", "", "MISSING_PARAMETER", ""},
        {"{\"variable_name\":5}", "", "MISSING_PARAMETER", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("GetEnvironmentVariable", c.args));
        EXPECT_EQ(result.Status(), c.status);
        EXPECT_EQ(result.Code(), c.code);
        // A refusal carries its message as text too (the dispatcher adds it to the payload).
        const std::string text = c.code[0] != '\0' ? c.code + std::string(": ") + result.Message() : c.text;
        EXPECT_EQ(result.Text().size(), text.size());
        EXPECT_TRUE(result.Text() == text);
    }
    SetEnvironmentVariableW(L"VARNHOLT_SYS_FITS", nullptr);
}

// The values of API keys and other secrets were once handed to any client that asked for them.
TEST(EnvironmentVariableTool, WithholdsTheValuesOfSecrets) {
    struct Case {
        const wchar_t* name;
        bool secret;
    };
    const Case cases[] = {
        {L"VARNHOLT_TEST_API_KEY", true},   {L"varnholt_test_apikey", true}, {L"VARNHOLT_TEST_TOKEN", true},
        {L"VARNHOLT_TEST_SECRET_ID", true}, {L"VARNHOLT_DB_PASSWORD", true}, {L"VARNHOLT_GH_PAT", true},
        {L"VARNHOLT_TEST_KEYS", true},      {L"VARNHOLT_KEYBOARD", false},   {L"VARNHOLT_MONKEYPATH", false},
        {L"VARNHOLT_PATHS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(systext::Utf8(c.name));
        SetEnvironmentVariableW(c.name, L"sk-12345");
        Doc result(
            sysfix::Call("GetEnvironmentVariable", "{\"variable_name\":" + sysfix::Quote(systext::Utf8(c.name)) + "}"));
        if (c.secret) {
            EXPECT_EQ(result.Code(), "SECRET_WITHHELD");
            EXPECT_EQ(result.Message(), "The environment variable '" + systext::Utf8(c.name) +
                                            "' is set (8 characters), but its value is withheld because its name "
                                            "marks it as a secret.");
            EXPECT_EQ(result.Message().find("sk-"), std::string::npos);
        } else {
            EXPECT_EQ(result.Status(), "COMPLETED");
            EXPECT_EQ(result.Text(), "sk-12345");
        }
        SetEnvironmentVariableW(c.name, nullptr);
    }
    // An unset secret is answered as any unset variable.
    Doc unset(sysfix::Call("GetEnvironmentVariable", "{\"variable_name\":\"VARNHOLT_UNSET_TOKEN\"}"));
    EXPECT_EQ(unset.Status(), "COMPLETED");
    EXPECT_EQ(unset.Text(), "");
}

TEST(GetBaseDir, AnswersAnExistingFolder) {
    Doc result(sysfix::Call("GetBaseDir"));
    EXPECT_EQ(result.Status(), "COMPLETED");
    const std::string dir = result.Text();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, systext::Trim(dir));
    const DWORD attrs = GetFileAttributesW(systext::Wide(dir).c_str());
    EXPECT_NE(attrs, INVALID_FILE_ATTRIBUTES) << dir;
    EXPECT_NE(attrs & FILE_ATTRIBUTE_DIRECTORY, 0u) << dir;
}

namespace {

class InstallPath : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        app_ = "VarnholtTestApp-" + std::to_string(rd() % 1000000000u);
    }
    void TearDown() override {
        for (const auto& [root, path] : written_) {
            RegDeleteTreeA(root, path.c_str());
        }
    }
    void Put(HKEY root, const std::string& path, const char* name, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        written_.push_back({root, path});
    }
    Doc Ask() { return Doc(sysfix::Call("GetInstallPath", "{\"app_name\":" + sysfix::Quote(app_) + "}")); }

    std::string app_;
    std::vector<std::pair<HKEY, std::string>> written_;
};

const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

}  // namespace

// The JSON answer of GetInstallPath, parsed.
struct Answer {
    std::string status, json, found, path, source, message;
};

Answer Parse(const Doc& result) {
    Answer a;
    a.status = result.Status();
    a.json = result.Text();
    Doc inner(W_JSON_ParseString(systext::Wide(a.json)));
    a.found = systext::Utf8(W_JSON_GetValueAsString(inner.get(), L"found"));
    a.path = inner.Str(L"install_path");
    a.source = inner.Str(L"source");
    a.message = inner.Str(L"message");
    return a;
}

TEST_F(InstallPath, FirstNonBlankLocationWins) {
    Put(HKEY_CURRENT_USER, "Software\\" + app_, "InstallPath", "   ");  // blank: passed over
    Put(HKEY_CURRENT_USER, kUninstall + app_, "InstallLocation", "  C:\\Apps\\Test  ");
    const Answer a = Parse(Ask());
    EXPECT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.found, "1") << a.json;
    EXPECT_EQ(a.path, "C:\\Apps\\Test");
    EXPECT_EQ(a.source, "HKEY_CURRENT_USER\\" + kUninstall + app_ + "\\InstallLocation");
    EXPECT_EQ(a.message, "Installation path found for '" + app_ + "'");
    EXPECT_EQ(a.json.rfind("{\"found\":1,\"install_path\":", 0), 0u) << a.json;  // compact, in key order
}

TEST_F(InstallPath, ThirtyTwoBitUninstallBranch) {
    const std::string wow = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app_;
    Put(HKEY_LOCAL_MACHINE, wow, "InstallLocation", "D:\\Old");
    const Answer a = Parse(Ask());
    EXPECT_EQ(a.found, "1") << a.json;
    EXPECT_EQ(a.path, "D:\\Old");
    // Under a 64-bit server the branch may be redirected; either way the last row names it as written.
    EXPECT_EQ(a.source, "HKEY_LOCAL_MACHINE\\" + wow + "\\InstallLocation");
}

TEST_F(InstallPath, NotFoundAndMissingName) {
    const Answer a = Parse(Ask());
    EXPECT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.json, "{\"found\":0,\"install_path\":\"\",\"message\":\"Installation path not found for '" + app_ +
                          "'\",\"source\":\"\"}");

    Doc blank(sysfix::Call("GetInstallPath", "{\"app_name\":\"   \"}"));
    EXPECT_EQ(blank.Status(), "ERROR");
    EXPECT_EQ(blank.Text(), "Error: Required 'app_name' parameter is missing or invalid.");
    Doc none(sysfix::Call("GetInstallPath", "{}"));
    EXPECT_EQ(none.Status(), "ERROR");
}

TEST(RegReadStringValue, OnlyStringsThatFitTheBuffer) {
    const std::string key = "Software\\VarnholtTestRead";
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const std::string fits(259, 'a'), tooLong(260, 'b');
    const DWORD number = 7;
    RegSetValueExA(h, "fits", 0, REG_SZ, reinterpret_cast<const BYTE*>(fits.c_str()), 260);
    RegSetValueExA(h, "long", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()), 261);
    RegSetValueExA(h, "num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegSetValueExA(h, "exp", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(" %X% "), 6);
    RegCloseKey(h);
    std::string text;
    EXPECT_NE(INT_RegReadStringValue(HKEY_CURRENT_USER, " " + key + " ", " fits ", text), 0);
    EXPECT_EQ(text, fits);
    EXPECT_EQ(INT_RegReadStringValue(HKEY_CURRENT_USER, key, "long", text), 0);
    EXPECT_EQ(INT_RegReadStringValue(HKEY_CURRENT_USER, key, "num", text), 0);
    EXPECT_NE(INT_RegReadStringValue(HKEY_CURRENT_USER, key, "exp", text), 0);
    EXPECT_EQ(text, "%X%");  // not expanded, blanks removed
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
}
