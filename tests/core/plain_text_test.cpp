/*
 * Checks the text helpers in namespace plain: trimming, file extensions, case mapping, replacing,
 * reading integers and converting between encodings. Most tests run a table of inputs and expected
 * results through one loop, with SCOPED_TRACE naming the failing row. The tests share no state and
 * can run in any order. The helpers differ mainly in which characters they treat as special, so
 * many inputs sit just inside or just outside such a set. The ANSI conversions and case mappings
 * also depend on the code page of the running process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/plain_text.h"

namespace {

TEST(PlainText, TrimsEachNamedSetOfCharacters) {
    struct Case {
        std::string text;
        std::string blanks;
        std::string white;
        std::string controls;
        std::string blanksCrLf;
        std::string rightBlanks;
    };
    // Trim takes spaces only, TrimWhite also tab, CR and LF, and TrimControls everything up to
    // 0x20, NUL included. TrimBlanksCrLf stops at a tab: "\t a \r\n" becomes "\t a". TrimRight
    // takes spaces from the end only. The NUL rows pass a length of 3, as the string would
    // otherwise end at its first NUL.
    const Case cases[] = {
        {"", "", "", "", "", ""},
        {"   ", "", "", "", "", ""},
        {"  a b  ", "a b", "a b", "a b", "a b", "  a b"},
        {"\t a \r\n", "\t a \r\n", "a", "a", "\t a", "\t a \r\n"},
        {"\r\n\ta\t \n", "\r\n\ta\t \n", "a", "a", "\ta\t", "\r\n\ta\t \n"},
        {" \x01x\x1f ", "\x01x\x1f", "\x01x\x1f", "x", "\x01x\x1f", " \x01x\x1f"},
        {"\xc3\xa9 ", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},  // bytes above 127 are not controls
        {std::string("\0x\0", 3), std::string("\0x\0", 3), std::string("\0x\0", 3), "x", std::string("\0x\0", 3),
         std::string("\0x\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '[' << c.text << ']');
        EXPECT_EQ(plain::Trim(c.text), c.blanks);
        EXPECT_EQ(plain::TrimWhite(c.text), c.white);
        EXPECT_EQ(plain::TrimControls(c.text), c.controls);
        EXPECT_EQ(plain::TrimBlanksCrLf(c.text), c.blanksCrLf);
        EXPECT_EQ(plain::TrimRight(c.text), c.rightBlanks);
    }
}

TEST(PlainText, TrimsWideTextByTheSameRules) {
    // Only U+0020 counts as a blank, so the tab and the ideographic space U+3000 stay once the
    // outer spaces are gone.
    EXPECT_EQ(plain::Trim(std::wstring(L" \t\u00e9 \u3000 ")), L"\t\u00e9 \u3000");
    EXPECT_EQ(plain::TrimWhite(std::wstring(L"\r\n \u00e9\t")), L"\u00e9");
    // The low byte of U+0100 is zero, so a test on that byte alone would wrongly trim it.
    EXPECT_EQ(plain::TrimControls(std::wstring(L"\x01 \u0100\x1f")), L"\u0100");  // 0x100 is no control
    EXPECT_EQ(plain::Trim(std::wstring(L"   ")), L"");
    // Takes spaces and tabs but stops at a line end, so the CR LF after the letter stays.
    EXPECT_EQ(plain::TrimHorizontal(L"\t \u00e9\r\n \t"), L"\u00e9\r\n");
    EXPECT_EQ(plain::TrimRight(std::wstring(L" \u00e9\t \u3000 ")), L" \u00e9\t \u3000");
    EXPECT_EQ(plain::TrimRight(std::wstring(L"  ")), L"");
}

TEST(PlainText, LowerExtensionTakesTheLastPartsDot) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The last dot after the last slash or backslash starts the extension, and the result includes
    // it. A name that is only a dot and a word counts as all extension, and a final dot alone
    // gives ".".
    const Case cases[] = {
        {"C:\\img\\Shot.PNG", ".png"},
        {"a.tar.GZ", ".gz"},
        {"C:\\v1.2\\readme", ""},  // the dot belongs to a folder
        {"dir.d/file", ""},
        {"name.", "."},
        {".Profile", ".profile"},
        {"", ""},
        {"C:\\\xc3\x89T\xc3\x89.JPG", ".jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plain::LowerExtension(c.path), c.expected);
    }
}

TEST(PlainText, CaseMappingNamesItsAlphabet) {
    EXPECT_EQ(plain::Upper(std::string("az AZ 09 \xc3\xa9")), "AZ AZ 09 \xc3\xa9");
    // These four characters sit directly beside A-Z and a-z in ASCII, so a range one character too
    // wide would change them.
    EXPECT_EQ(plain::Lower(std::string("az AZ [@`{")), "az az [@`{");
    EXPECT_EQ(plain::Upper(std::wstring(L"az\u00e9")), L"AZ\u00e9");
    EXPECT_EQ(plain::Lower(std::wstring(L"AZ\u00c9")), L"az\u00c9");
    // The Unicode variants also map accented letters, which Upper and Lower leave alone.
    EXPECT_EQ(plain::UpperUnicode(L"az\u00e9"), L"AZ\u00c9");
    EXPECT_EQ(plain::LowerUnicode(L"AZ\u00c9"), L"az\u00e9");
    EXPECT_EQ(plain::UpperUnicode(L""), L"");
    EXPECT_EQ(plain::UpperAnsi("az\xe9"), "AZ\xc9");  // code page 1252: e-acute to E-acute
    EXPECT_EQ(plain::LowerAnsi("AZ\xc9"), "az\xe9");
}

TEST(PlainText, ReplacesLeftToRightWithoutRescanning) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // The search goes on after each match, not inside it: in "aaa" the match at 0 gives "b", the
    // search resumes at 2, and the single "a" left gives "ba".
    const Case cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "aa", "b", "ba"},
        {"aa", "a", "aa", "aaaa"},  // a replacement that holds the pattern is not replaced again
        {"abc", "", "x", "abc"},    // nothing to look for: unchanged
        {"", "a", "b", ""},
        {"xyx", "x", "", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.from << " / " << c.to);
        EXPECT_EQ(plain::ReplaceAll(c.text, c.from, c.to), c.expected);
    }
    EXPECT_EQ(plain::ReplaceAll(std::wstring(L"\u00e9-\u00e9"), L"\u00e9", L"e"), L"e-e");
    EXPECT_EQ(plain::ReplaceAll(std::wstring(L"ab"), L"", L"x"), L"ab");
}

TEST(PlainText, ReplaceEachFillsEveryPlaceholderOnce) {
    // At each position the first pair in the list that matches wins, so "{{a", a prefix of two
    // earlier keys, must come last. The empty key must never match, or its value would turn up in
    // the results.
    const std::vector<std::pair<std::string_view, std::string_view>> pairs = {
        {"{{a}}", "{{b}}"}, {"{{b}}", "B"}, {"{{ab}}", "AB"}, {"", "never"}, {"{{a", "too late"}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // In the first row "{{b}}" is put in for "{{a}}" and reading goes on after the placeholder in
    // the source, so only the original "{{b}}" becomes "B".
    const Case cases[] = {
        {"{{a}} {{b}}", "{{b}} B"},  // a value holding another placeholder stays as inserted
        {"{{a}}{{a}}", "{{b}}{{b}}"},
        {"{{ab}}", "AB"},
        {"{{{a}}}", "{{{b}}}"},  // the first brace is text; the placeholder starts one later
        {"{{a", "too late"},     // no earlier pair starts here, so the later one does
        {"{{c}} plain", "{{c}} plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain::ReplaceEach(c.text, pairs), c.expected);
    }
}

TEST(PlainText, LeadingIntReadsSignAndDigitsOnly) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* text;
        int64_t expected;
    };
    // Leading blanks, tabs and line ends are skipped, then one sign may follow, and digits must
    // come directly after it: "+ 5" gives 0. Reading stops at the first other character, so "-7.9"
    // gives -7. Values out of range stop at the limit: 9223372036854775808 is one above the
    // maximum and gives the maximum.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+ 5", 0},
        {"42", 42},
        {" \t\r\n42 apples", 42},
        {"-7.9", -7},
        {"+8", 8},
        {"007", 7},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"-9223372036854775808", kMin},
        {"-99999999999999999999999", kMin},
        {"99999999999999999999999", kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain::LeadingInt(c.text), c.expected);
    }
}

TEST(PlainText, ConvertsUtf8AndTheAnsiCodePage) {
    // The test prefix runs with ANSI code page 1252: 0xE9 is e-acute, 0x80 the euro sign.
    EXPECT_EQ(plain::AnsiToWide("caf\xe9 \x80"), L"caf\u00e9 \u20ac");
    EXPECT_EQ(plain::WideToAnsi(L"caf\u00e9 \u20ac"), "caf\xe9 \x80");
    EXPECT_EQ(plain::WideToAnsi(L"\u4e2d"), "?");  // not in the code page: its default character
    EXPECT_EQ(plain::AnsiToWide(""), L"");
    EXPECT_EQ(plain::WideToAnsi(L""), "");
    EXPECT_EQ(plain::Wide("caf\xc3\xa9"), L"caf\u00e9");
    EXPECT_EQ(plain::Utf8(L"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(plain::Wide(""), L"");
    EXPECT_EQ(plain::WideReplacing("a\xff\xc3\xa9"), L"a\ufffd\u00e9");  // invalid UTF-8 byte: U+FFFD
    // 65001 is the Windows number for UTF-8. A single invalid byte empties the whole result, so a
    // caller cannot tell bad input from empty input by the result.
    EXPECT_EQ(plain::CodePageToWideStrict("a\xff", 65001), L"");
    EXPECT_EQ(plain::CodePageToWideStrict("a\xc3\xa9", 65001), L"a\u00e9");
    // A surrogate without its partner has no UTF-8 form, so U+FFFD is written instead, as the
    // bytes EF BF BD.
    EXPECT_EQ(plain::Utf8Replacing(L"a\xd800"), "a\xef\xbf\xbd");  // a lone surrogate
    EXPECT_EQ(plain::WideToCodePage(L"\u00e9", 437), "\x82");      // the OEM code page
    // 0x80 becomes U+0080 here, whereas AnsiToWide turns the same byte into the euro sign.
    EXPECT_EQ(plain::WidenBytes("a\x80\xe9"), L"a\u0080\u00e9");   // byte values, no code page
}

}  // namespace
