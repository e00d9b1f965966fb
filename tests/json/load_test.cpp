// Loading JSON from files and byte strings, and the UTF-8 fronts.
#include <windows.h>

#include "json_fixture.h"

namespace {

class JsonFileTest : public JsonTest {
  protected:
    void SetUp() override {
        // This override replaces the base SetUp, so without the call these tests would start on
        // whatever store the previous test left.
        JsonTest::SetUp();
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // The process id keeps test processes that run at the same time from writing each other's
        // files. GetTempPathW ends its path with a backslash, so the name follows directly.
        base_ = std::wstring(dir) + L"json_load_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    }
    void TearDown() override {
        for (const std::wstring& f : files_) {
            DeleteFileW(f.c_str());
        }
    }

    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = base_ + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // With no bytes the write is skipped, but CREATE_ALWAYS has already made a file of zero
        // length, which the empty.json case needs.
        if (!bytes.empty()) {
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        }
        // The file was opened with share mode 0, so the loader could not open it while this handle
        // is still open.
        CloseHandle(h);
        files_.push_back(path);
        return path;
    }

    std::wstring base_;
    std::vector<std::wstring> files_;
};

}  // namespace

TEST_F(JsonFileTest, LoadsEachEncoding) {
    const std::string json = "{\"k\":\"caf\xC3\xA9\",\"n\":[1,2]}";
    const std::wstring expected = L"{\"k\":\"caf\\u00E9\",\"n\":[1,2]}";
    const std::wstring wide = L"{\"k\":\"caf\u00E9\",\"n\":[1,2]}";
    // The mark FF FE is followed by the wide text's own memory: wchar_t is two bytes, low byte
    // first, on Windows, hence 2 * size.
    const std::string utf16 =
        std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
    const struct {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"plain.json", json},
        {L"bom8.json", "\xEF\xBB\xBF" + json},
        {L"bom16.json", utf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t doc = W_JSON_LoadFromFile(Write(c.name, c.bytes));
        ASSERT_NE(doc, 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_ToString(doc), expected);
        W_JSON_FreeHandle(doc);
    }
    const int32_t doc = W_JSON_LoadFromFileUtf8(W_JSON_WStringToUtf8(Write(L"\u00E9\u4E2D.json", json)));
    EXPECT_EQ(W_JSON_ToString(doc), expected);  // a name outside the ANSI code page loads too
}

TEST_F(JsonFileTest, RefusesEmptyAndBrokenFiles) {
    struct Case {
        std::wstring path;
        int32_t code;
        std::wstring inError;
    };
    const std::wstring missing = base_ + L"missing.json";
    const std::wstring empty = Write(L"empty.json", "");
    // A missing file and an empty one both read as length 0 and share a message. The odd.json
    // literal becomes a std::string through a char pointer, so it stops at the embedded NUL and
    // three bytes are written: FF FE 7B. The bomonly.json case does have bytes, so it passes the
    // length check and fails later, with code 8, when nothing is left after the mark.
    const Case cases[] = {
        {L"   ", 1, L"Filename cannot be empty."},
        {missing, 1, L"File is empty or unreadable (F_EE returned 0 length): '" + missing + L"'."},
        {empty, 1, L"File is empty or unreadable (F_EE returned 0 length): '" + empty + L"'."},
        {Write(L"odd.json", "\xFF\xFE{\x00}"), 1, L"odd byte length"},
        {Write(L"bomonly.json", "\xEF\xBB\xBF"), 8,
         L"File content resulted in empty WSTRING after encoding conversion."},
        {Write(L"bad.json", "{\"a\":"), 8, L"Unexpected EOF after colon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(W_JSON_LoadFromFile(c.path), 0);
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_TRUE(ErrorHas(c.inError)) << testing::PrintToString(W_JSON_GetLastErrorText());
    }
}

TEST_F(JsonTest, ParseStringAutoTellsEncodingsApart) {
    struct Case {
        std::string bytes;
        const wchar_t* compact;
    };
    // The explicit length 8 keeps the embedded zero bytes, at which a plain literal would be cut.
    // The literals are split before the 1 because \x00 would otherwise take that digit into the
    // escape. The last case has no mark and is read as UTF-8.
    const Case cases[] = {
        {std::string("\xFF\xFE[\x00"
                     "1\x00]\x00",
                     8),
         L"[1]"},
        {std::string("\xFE\xFF\x00[\x00"
                     "1\x00]",
                     8),
         L"[1]"},
        {"\xEF\xBB\xBF[\"\xC3\xA9\"]", L"[\"\\u00E9\"]"},
        {"[\"\xC3\xA9\"]", L"[\"\\u00E9\"]"},
    };
    for (const Case& c : cases) {
        const int32_t doc = JSON_ParseStringAuto(c.bytes);
        ASSERT_NE(doc, 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_ToString(doc), c.compact);
    }
    EXPECT_EQ(JSON_ParseStringAuto(""), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Input string is empty."));
}

TEST_F(JsonTest, Utf8Fronts) {
    const int32_t doc = W_JSON_ParseStringUtf8("{\"caf\xC3\xA9\":\"\xE2\x82\xAC\",\"n\":2.5,\"b\":true}");
    ASSERT_NE(doc, 0);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "caf\xC3\xA9"), "\xE2\x82\xAC");
    EXPECT_EQ(W_JSON_GetNumberByPathUtf8(doc, "n"), "2.5");
    EXPECT_EQ(W_JSON_GetBooleanByPathUtf8(doc, "b"), 1);
    EXPECT_EQ(W_JSON_GetTypeByPathUtf8(doc, "n"), kJsonTypeNumber);
    EXPECT_EQ(W_JSON_SetStringByPathUtf8(doc, "s", "\xC3\xA9"), 0);
    EXPECT_EQ(W_JSON_SetNumberByPathUtf8(doc, "m", "7"), 0);
    // A value that is not wholly a number is refused and adds no member: the text written below
    // has no "bad" key.
    EXPECT_EQ(W_JSON_SetNumberByPathUtf8(doc, "bad", "7x"), kJsonErrArgument);
    EXPECT_EQ(W_JSON_SetBooleanByPathUtf8(doc, "f", 0), 0);
    EXPECT_EQ(W_JSON_ToString(doc),
              L"{\"b\":true,\"caf\\u00E9\":\"\\u20AC\",\"f\":false,\"m\":7,\"n\":2.5,\"s\":\"\\u00E9\"}");

    EXPECT_EQ(W_JSON_GetValueFromTextUtf8("{\"a\":{\"b\":\"\xC3\xA9\"}}", "a.b"), "\xC3\xA9");
    // An empty result does not say what went wrong, so a text that fails to parse and a path that
    // finds nothing are told apart by the last error.
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8("{\"a\":", "a"), "");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrParse);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8("{\"a\":1}", "zz"), "");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);  // the getter's record survives the clean-up
}
