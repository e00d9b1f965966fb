// Text conversions through the platform's code-page functions (Wine's ANSI code page is 1252).
#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "json/text.h"
#include "net/http_state.h"

namespace {

TEST(TextEncoding, Utf8AndWideRoundTrip) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xC3\xA4\xC3\x9F", L"\u00E4\u00DF"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x82", L"\U0001F602"},  // surrogate pair <-> four bytes
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(HTP_Utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(HTP_WideToUtf8(c.wide), c.utf8);
        int32_t code = -1;
        EXPECT_EQ(HTP_ConvertUtf8ToWString(c.utf8, code), c.wide);
        EXPECT_EQ(code, 0);
    }
}

TEST(TextEncoding, InvalidUtf8BecomesReplacementCharacters) {
    HTP_ClearErrors(1);
    const std::wstring text = HTP_Utf8ToWide(
        "a\xFF"
        "b\xC3");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), L'a');
    EXPECT_NE(text.find(L'\uFFFD'), std::wstring::npos);
    EXPECT_NE(text.find(L'b'), std::wstring::npos);
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);  // not a failure
}

std::wstring PlatformUtf8ToWide(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), units);
    return out;
}

// The conversion decodes ASCII in blocks and well-formed sequences itself; whatever the input, the result is the
// platform's, replacement characters for malformed parts included.
TEST(TextEncoding, Utf8ToWideMatchesThePlatform) {
    std::vector<std::string> inputs = {
        "\x80",
        "\xBF\xBF",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xED\x9F\xBF",
        "\xEF\xBF\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFE\xFF",
        "\xC3\xC3\xA9",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "a\xC3",
        "\xE2\x82\xACx\xFFy",
        "abc\xFF"
        "def\xC3\xA9ghi",
        "\xF0\x9F\x98\x82\x80z",
    };
    // A character of each length at every place of a text that spans several 16-byte blocks.
    for (const char* character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x82", "\xFF"}) {
        for (size_t at = 0; at <= 40; ++at) {
            std::string text(40, 'x');
            text.insert(at, character);
            inputs.push_back(text);
        }
    }
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        const std::wstring expected = PlatformUtf8ToWide(input);
        EXPECT_EQ(HTP_Utf8ToWide(input), expected);
        int32_t code = -1;
        EXPECT_EQ(HTP_ConvertUtf8ToWString(input, code), expected);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(W_JSON_Utf8ToWString(input), expected);
    }
}

// Every text a 25,000,000-byte request can carry converts; once the limit was 12,500,000 units and longer texts
// came back empty.
TEST(TextEncoding, WideToUtf8ConvertsWhatARequestCanCarry) {
    HTP_ClearErrors(1);
    const std::wstring ascii(25000000, L'x');
    EXPECT_EQ(HTP_WideToUtf8(ascii).size(), 25000000u);
    const std::wstring accented(12500001, L'\u00E9');
    const std::string utf8 = HTP_WideToUtf8(accented);
    ASSERT_EQ(utf8.size(), 25000002u);
    EXPECT_EQ(utf8.compare(utf8.size() - 2, 2, "\xC3\xA9"), 0);
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);
}

TEST(TextEncoding, CodePageFronts) {
    EXPECT_EQ(HTP_Cp1252ToUtf8("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(HTP_AnsiToUtf8("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");  // the ANSI page here is 1252
    EXPECT_EQ(HTP_Utf8ToCp1252("\xC3\xA4\xE2\x82\xAC"), "\xE4\x80");
    EXPECT_EQ(HTP_Utf8ToCp1252("a\xE4\xB8\xAD"), "a?");  // a character 1252 lacks gives its substitute
    EXPECT_EQ(HTP_ConvertCodePage("", 1252, 65001), "");
    EXPECT_EQ(HTP_ConvertCodePage("\xE4", 12345, 65001), "\xE4");  // unusable source page: input unchanged
}

TEST(TextEncoding, RepairMojibake) {
    struct Case {
        std::wstring damaged;
        std::wstring repaired;
    };
    const Case cases[] = {
        {L"M\u00C3\u00A4rz", L"M\u00E4rz"},
        {L"Stra\u00C3\u0178e", L"Stra\u00DFe"},                      // ß from C3 9F
        {L"\u00C3\u00B0\u0178\u02DC\u201A!", L"\U0001F602!"},        // 😂 from C3 B0 9F 98 82
        {L"\u00E2\u2122\u201A\u00EF\u00B8\u008F", L"\u2642\uFE0F"},  // ♂️ from E2 99 82 EF B8 8F
        {L"\u00E2\u0153\u00A8\u00E2\u0153\u00A8", L"\u2728\u2728"},  // every occurrence
        {L"plain text \u00E4", L"plain text \u00E4"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring text = c.damaged;
        HTP_RepairMojibake(text);
        EXPECT_EQ(text, c.repaired) << HTP_WideToUtf8(c.damaged);
    }
}

}  // namespace
