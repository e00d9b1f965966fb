// Registry tools on the real registry, under a scratch key of the current user.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "config/error_text.h"
#include "tests/tools/system/system_fixture.h"
#include "tools/system/system_registry.h"

using sysfix::Contains;
using sysfix::Doc;
using sysfix::Quote;

namespace {

class RegistryTools : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        key_ = "Software\\VarnholtTest-" + std::to_string(rd() % 1000000000u);
        RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

    // Arguments for the scratch key (or a path below it) under HKCU, plus `extra` members.
    std::string Args(const std::string& extra, const std::string& below = "", const std::string& root = "HKCU") {
        std::string path = key_ + (below.empty() ? "" : "\\" + below);
        std::string args = "{\"root_key\":" + Quote(root) + ",\"subkey_path\":" + Quote(path);
        return args + (extra.empty() ? "" : "," + extra) + "}";
    }

    // The raw value as stored, with its type, read with the wide API (strings come back as stored, in UTF-16);
    // false when it cannot be read.
    bool ReadRaw(const std::string& name, DWORD& type, std::string& bytes, const std::string& below = "") {
        HKEY key = nullptr;
        const std::string path = key_ + (below.empty() ? "" : "\\" + below);
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        char buffer[1024];
        DWORD size = sizeof(buffer);
        const LONG rc =
            RegQueryValueExW(key, systext::Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        bytes.assign(buffer, rc == ERROR_SUCCESS ? size : 0);
        return rc == ERROR_SUCCESS;
    }

    void SetRaw(const std::string& name, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
        RegCloseKey(key);
    }

    bool KeyExists(const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    std::string key_;
};

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// The bytes a string value holds: its UTF-16LE code units (with `text`'s own embedded zeros) and a closing zero.
std::string WideBytes(const std::wstring& text) {
    const std::wstring withZero = text + L'\0';
    return std::string(reinterpret_cast<const char*>(withZero.data()), withZero.size() * sizeof(wchar_t));
}

}  // namespace

TEST_F(RegistryTools, WriteConvertsEveryDataType) {
    struct Case {
        const char* name;
        std::string extra;  // data, data_type, view members
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {"sz", "\"data\":\"hello\"", REG_SZ, WideBytes(L"hello")},
        {"quoted", "\"data\":\"\\\"inside\\\"\"", REG_SZ, WideBytes(L"inside")},  // one pair of quotes removed
        {"number", "\"data\":42", REG_SZ, WideBytes(L"42")},
        // Text outside the ANSI code page was once stored as '?'.
        {"Grüße 日本語", "\"data\":\"Grüße 日本語\"", REG_SZ, WideBytes(L"Gr\u00fc\u00dfe \u65e5\u672c\u8a9e")},
        {"expand", "\"data\":\"%TEMP%\\\\x\",\"data_type\":\" reg_expand_sz \"", REG_EXPAND_SZ,
         WideBytes(L"%TEMP%\\x")},
        {"link", "\"data\":\"target\",\"data_type\":\"REG_LINK\"", REG_LINK, WideBytes(L"target")},
        {"multi", "\"data\":\"a\\r\\nГрüße\",\"data_type\":\"REG_MULTI_SZ\"", REG_MULTI_SZ,
         WideBytes(std::wstring(L"a\0\u0413\u0440\u00fc\u00dfe\0", 8))},
        {"binary", "\"data\":\"0aFF01\",\"data_type\":\"REG_BINARY\"", REG_BINARY, Bytes({0x0A, 0xFF, 0x01})},
        {"binspaced", "\"data\":\"0a ff\\r\\n01\",\"data_type\":\"REG_BINARY\"", REG_BINARY, Bytes({0x0A, 0xFF, 0x01})},
        {"dwneg", "\"data\":\"-1\",\"data_type\":\"REG_DWORD\"", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"dwmax", "\"data\":\"4294967295\",\"data_type\":\"REG_DWORD\"", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"dwmin", "\"data\":\"-2147483648\",\"data_type\":\"REG_DWORD\"", REG_DWORD, Bytes({0, 0, 0, 0x80})},
        {"dwle", "\"data\":\"305419896\",\"data_type\":\"REG_DWORD_LITTLE_ENDIAN\"", REG_DWORD,
         Bytes({0x78, 0x56, 0x34, 0x12})},
        {"dwbe", "\"data\":\"305419896\",\"data_type\":\"REG_DWORD_BIG_ENDIAN\"", REG_DWORD_BIG_ENDIAN,
         Bytes({0x12, 0x34, 0x56, 0x78})},
        {"dw0x", "\"data\":\"0x10\",\"data_type\":\"REG_DWORD\"", REG_DWORD, Bytes({16, 0, 0, 0})},
        {"dwhex", "\"data\":\"&HfF\",\"data_type\":\"REG_DWORD\"", REG_DWORD, Bytes({0xFF, 0, 0, 0})},
        {"qw", "\"data\":\"-2\",\"data_type\":\"REG_QWORD\"", REG_QWORD,
         Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"qwbig", "\"data\":\"4294967296\",\"data_type\":\"REG_QWORD_LITTLE_ENDIAN\",\"view\":\"64bit\"", REG_QWORD,
         Bytes({0, 0, 0, 0, 1, 0, 0, 0})},
        {"qwmax", "\"data\":\"18446744073709551615\",\"data_type\":\"REG_QWORD\"", REG_QWORD,
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"qwhex", "\"data\":\"0x8000000000000001\",\"data_type\":\"REG_QWORD\"", REG_QWORD,
         Bytes({1, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc result(sysfix::Call("WriteRegistryValue", Args("\"value_name\":" + Quote(c.name) + "," + c.extra)));
        EXPECT_EQ(result.Status(), "COMPLETED") << result.Text();
        EXPECT_EQ(result.Text(), std::string("Registry value '") + c.name + "' written successfully to key: " + key_);
        DWORD type = 0;
        std::string bytes;
        ASSERT_TRUE(ReadRaw(c.name, type, bytes));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Data that does not fit its type was once stored as 0 or a clamped value and answered as a success.
TEST_F(RegistryTools, WriteRefusesDataThatDoesNotFitItsType) {
    struct Case {
        const char* data;
        const char* type;
    };
    const Case cases[] = {
        {"abc", "REG_DWORD"},
        {"2.5", "REG_DWORD"},
        {"1.5E2", "REG_DWORD"},
        {"12abc", "REG_DWORD"},
        {"4294967296", "REG_DWORD"},
        {"-2147483649", "REG_DWORD"},
        {"0x100000000", "REG_DWORD_BIG_ENDIAN"},
        {"0x", "REG_DWORD"},
        {"-", "REG_QWORD"},
        {"18446744073709551616", "REG_QWORD"},
        {"-9223372036854775809", "REG_QWORD"},
        {"0x1FFFFFFFFFFFFFFFF", "REG_QWORD"},
        {"0aFF1", "REG_BINARY"},
        {"zz", "REG_BINARY"},
        {"0x0A", "REG_BINARY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        Doc result(sysfix::Call("WriteRegistryValue", Args("\"value_name\":\"v\",\"data\":" + Quote(c.data) +
                                                           ",\"data_type\":" + Quote(c.type))));
        EXPECT_EQ(result.Status(), "ERROR");
        EXPECT_EQ(result.Text().rfind(std::string("Error: Invalid data '") + c.data + "' for " + c.type + ": ", 0), 0u)
            << result.Text();
    }
    EXPECT_FALSE(KeyExists(key_));  // a refused write creates nothing
}

TEST_F(RegistryTools, WriteRefusals) {
    struct Case {
        std::string args;
        std::string text;
    };
    const std::string path = Quote(key_);
    const Case cases[] = {
        {"{\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":\"x\"}",
         "Error: Required 'root_key' parameter is missing or invalid."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path + ",\"value_name\":\"\",\"data\":\"x\"}",
         "Error: Required 'value_name' parameter is missing or invalid."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":\"\"}",
         "Error: Required 'data' parameter is missing or invalid."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":[1,2]}",
         "Error: Required 'data' parameter is missing or invalid."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":{\"a\":1}}",
         "Error: Required 'data' parameter is missing or invalid."},
        {"{\"root_key\":\" HKEY_NOWHERE \",\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":\"x\"}",
         "Error: Invalid root key 'HKEY_NOWHERE'. Valid options: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER "
         "(HKCU), HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_CURRENT_CONFIG (HKCC)."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path + ",\"value_name\":\"v\",\"data\":\"x\",\"view\":\"native\"}",
         "Error: Invalid view 'native'. Valid options: DEFAULT, 32BIT, 64BIT."},
        {"{\"root_key\":\"HKCU\",\"subkey_path\":" + path +
             ",\"value_name\":\"v\",\"data\":\"x\",\"data_type\":\"reg_none\"}",
         "Error: Invalid data type 'reg_none'. Valid options: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, "
         "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_MULTI_SZ, REG_QWORD, REG_QWORD_LITTLE_ENDIAN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("WriteRegistryValue", c.args));
        EXPECT_EQ(result.Status(), "ERROR");
        EXPECT_EQ(result.Text(), c.text);
    }
    EXPECT_FALSE(KeyExists(key_));  // nothing was created by a refused write

    // Lower-case roots are accepted by this tool only.
    Doc lower(sysfix::Call("WriteRegistryValue", Args("\"value_name\":\"v\",\"data\":\"x\"", "", "hkcu")));
    EXPECT_EQ(lower.Status(), "COMPLETED") << lower.Text();
}

TEST_F(RegistryTools, CreateListAndDeleteKeys) {
    Doc created(sysfix::Call("CreateRegistryKey", Args("", "Alpha\\Deep")));
    EXPECT_EQ(created.Status(), "COMPLETED");
    EXPECT_EQ(created.Text(), "Registry key created successfully: " + key_ + "\\Alpha\\Deep");
    Doc again(sysfix::Call("CreateRegistryKey", Args("", "Alpha\\Deep")));
    EXPECT_EQ(again.Text(), "Registry key already existed, opened: " + key_ + "\\Alpha\\Deep");
    Doc beta(sysfix::Call("CreateRegistryKey", Args("\"view\":\"32BIT\"", "Beta")));
    EXPECT_EQ(beta.Status(), "COMPLETED");

    Doc all(sysfix::Call("ListRegistrySubKeys", Args("")));
    EXPECT_EQ(all.Status(), "COMPLETED");
    EXPECT_TRUE(Contains(all.Text(), "Registry Subkey List:\r\n")) << all.Text();
    EXPECT_TRUE(Contains(all.Text(), "\r\nAlpha\r\n")) << all.Text();
    EXPECT_TRUE(Contains(all.Text(), "\r\nBeta\r\n")) << all.Text();
    Doc filtered(sysfix::Call("ListRegistrySubKeys", Args("\"filter\":\"al*\"")));
    EXPECT_EQ(filtered.Text(), "Registry Subkey List:\r\nAlpha\r\n");
    Doc missing(sysfix::Call("ListRegistrySubKeys", Args("", "NoSuchKey")));
    EXPECT_EQ(missing.Status(), "COMPLETED");
    EXPECT_EQ(missing.Text(), "No subkeys found matching the criteria.");

    // A path that ends in a backslash names no key; deleting it must not empty the parent.
    Doc trailing(sysfix::Call("DeleteRegistryKey", Args("", "Alpha\\")));
    EXPECT_EQ(trailing.Code(), "INVALID_PARAMETER");
    EXPECT_TRUE(KeyExists(key_ + "\\Alpha\\Deep"));

    Doc deleted(sysfix::Call("DeleteRegistryKey", Args("\"view\":\"64BIT\"", "Alpha")));
    EXPECT_EQ(deleted.Status(), "COMPLETED");
    EXPECT_EQ(deleted.Text(), "Registry key and sub-tree deleted successfully: " + key_ + "\\Alpha");
    EXPECT_FALSE(KeyExists(key_ + "\\Alpha"));
    EXPECT_TRUE(KeyExists(key_ + "\\Beta"));

    Doc gone(sysfix::Call("DeleteRegistryKey", Args("", "Alpha")));
    EXPECT_EQ(gone.Code(), "REGISTRY_ERROR");
    EXPECT_EQ(gone.Message(), "Registry key not found for deletion: " + key_ + "\\Alpha");
    Doc noParent(sysfix::Call("DeleteRegistryKey", Args("", "Gone\\Child")));
    EXPECT_EQ(noParent.Message(), "Failed to open parent key for deletion. Parent Path: " + key_ +
                                      "\\Gone, Win32 Error:  2 (" + UTL_Win32Message(ERROR_FILE_NOT_FOUND) + ")");
}

TEST_F(RegistryTools, ListValuesMatchesTheWholeItemLine) {
    SetRaw("Path", "x");
    SetRaw("Other", "y");
    SetRaw("", "default");
    Doc expand(sysfix::Call("WriteRegistryValue",
                            Args("\"value_name\":\"Exp\",\"data\":\"%A%\",\"data_type\":\"REG_EXPAND_SZ\"")));
    ASSERT_EQ(expand.Status(), "COMPLETED");

    struct Case {
        const char* filter;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"Path*", {}, {"Name: Path"}},  // the pattern meets "NAME: PATH, ..." and so matches nothing
        {"*Path*", {"Name: Path, Type: REG_SZ"}, {"Name: Other"}},
        {"*EXPAND*", {"Name: Exp, Type: REG_EXPAND_SZ"}, {"Name: Path"}},
        {"*", {"Name: , Type: REG_SZ", "Name: Path, Type: REG_SZ", "Name: Other, Type: REG_SZ"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Doc result(sysfix::Call("ListRegistryValues", Args(std::string("\"filter\":") + Quote(c.filter))));
        EXPECT_EQ(result.Status(), "COMPLETED");
        if (c.present.empty()) {
            EXPECT_EQ(result.Text(), "No values found matching the criteria.");
        }
        for (const std::string& p : c.present) {
            EXPECT_TRUE(Contains(result.Text(), "\r\n" + p + "\r\n")) << result.Text();
        }
        for (const std::string& a : c.absent) {
            EXPECT_FALSE(Contains(result.Text(), a)) << result.Text();
        }
    }
}

TEST_F(RegistryTools, DeleteValue) {
    SetRaw("Victim", "x");
    Doc deleted(sysfix::Call("DeleteRegistryValue", Args("\"value_name\":\"Victim\"")));
    EXPECT_EQ(deleted.Status(), "COMPLETED");
    EXPECT_EQ(deleted.Text(), "Registry value 'Victim' deleted successfully from key: " + key_);
    DWORD type = 0;
    std::string bytes;
    EXPECT_FALSE(ReadRaw("Victim", type, bytes));

    Doc again(sysfix::Call("DeleteRegistryValue", Args("\"value_name\":\"Victim\"")));
    EXPECT_EQ(again.Code(), "REGISTRY_ERROR");
    EXPECT_EQ(again.Message(), "Registry value 'Victim' not found in key: " + key_);
    Doc noKey(sysfix::Call("DeleteRegistryValue", Args("\"value_name\":\"Victim\"", "Missing")));
    EXPECT_EQ(noKey.Message(), "Failed to open registry key for deletion. Path: " + key_ +
                                   "\\Missing, Win32 Error:  2 (" + UTL_Win32Message(ERROR_FILE_NOT_FOUND) + ")");
}

TEST(RegistryRoots, ExactRootTableAndDefaults) {
    struct Case {
        const char* tool;
        std::string args;
        const char* status;  // ClientResponse status, or "" for an error payload
        const char* code;
        std::string text;  // expected text or error message (prefix)
    };
    const Case cases[] = {
        {"ListRegistrySubKeys", "{\"root_key\":\"hklm\",\"subkey_path\":\"Software\"}", "ERROR", "",
         "Invalid root key: hklm"},
        {"ListRegistryValues", "{\"root_key\":\"HKCC\",\"subkey_path\":\"Software\"}", "ERROR", "",
         "Invalid root key: HKCC"},
        {"CreateRegistryKey", "{\"root_key\":\"hklm\",\"subkey_path\":\"Software\\\\X\"}", "", "INVALID_PARAMETER",
         "Invalid root key: hklm"},
        {"CreateRegistryKey", "{\"subkey_path\":\"Software\\\\X\"}", "", "INVALID_PARAMETER",
         "Invalid or missing 'root_key' parameter: "},
        {"CreateRegistryKey", "{\"root_key\":\"HKCU\"}", "", "MISSING_PARAMETER",
         "The 'subkey_path' parameter is required."},
        {"DeleteRegistryKey", "{\"subkey_path\":\"Software\\\\X\"}", "", "INVALID_PARAMETER",
         "Invalid or missing 'root_key' parameter."},
        {"DeleteRegistryKey", "{\"root_key\":\"HKCC\",\"subkey_path\":\"Software\\\\X\"}", "", "INVALID_PARAMETER",
         "Invalid root key: HKCC"},
        {"DeleteRegistryValue", "{\"subkey_path\":\"Software\",\"value_name\":\"x\"}", "", "INVALID_PARAMETER",
         "Invalid root key: "},
        {"DeleteRegistryValue", "{\"root_key\":\"HKCU\",\"subkey_path\":\"Software\",\"value_name\":\"  \"}", "",
         "MISSING_PARAMETER", "Both 'subkey_path' and 'value_name' parameters are required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        Doc result(sysfix::Call(c.tool, c.args));
        EXPECT_EQ(result.Status(), c.status);
        EXPECT_EQ(result.Code(), c.code);
        EXPECT_EQ(c.status[0] != '\0' ? result.Text() : result.Message(), c.text);
    }

    // Without root_key the listing reads HKEY_LOCAL_MACHINE; an empty subkey_path lists the root itself.
    Doc machine(sysfix::Call("ListRegistrySubKeys", "{\"subkey_path\":\"Software\",\"filter\":\"Microsoft\"}"));
    EXPECT_EQ(machine.Text(), "Registry Subkey List:\r\nMicrosoft\r\n");
    Doc user(sysfix::Call("ListRegistrySubKeys", "{\"root_key\":\"HKEY_CURRENT_USER\",\"subkey_path\":\"\"}"));
    EXPECT_TRUE(Contains(user.Text(), "\r\nSoftware\r\n")) << user.Text();
}

TEST(RegistryTypeName, KnownAndUnknownTypes) {
    EXPECT_EQ(INT_RegistryTypeName(1), "REG_SZ");
    EXPECT_EQ(INT_RegistryTypeName(11), "REG_QWORD");
    EXPECT_EQ(INT_RegistryTypeName(10), "REG_RESOURCE_REQUIREMENTS_LIST");
    EXPECT_EQ(INT_RegistryTypeName(0), "REG_0");
    EXPECT_EQ(INT_RegistryTypeName(12), "REG_C");
}
