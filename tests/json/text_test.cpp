// Escaping, the number check, conversions and splitters.
#include <vector>

#include "json/internal.h"
#include "json_fixture.h"

// Control characters and non-ASCII ones become four uppercase hex digits unless a short escape
// exists, while 0x7F is copied as it is. A surrogate pair is written as two separate escapes, and
// "/" changes only when the second argument asks for it.
TEST(JsonText, EscapeString) {
    EXPECT_EQ(W_JSON_EscapeString(L"\t\"\u00E9/"), L"\\t\\\"\\u00E9/");
    EXPECT_EQ(W_JSON_EscapeString(L"\t\"\u00E9/", true), L"\\t\\\"\\u00E9\\/");
    EXPECT_EQ(W_JSON_EscapeString(L"\x01"), L"\\u0001");
    EXPECT_EQ(W_JSON_EscapeString(L"\x1F"), L"\\u001F");
    EXPECT_EQ(W_JSON_EscapeString(L"\x7F"), L"\x7F");
    EXPECT_EQ(W_JSON_EscapeString(L"\xD83D\xDE00"), L"\\uD83D\\uDE00");
    EXPECT_EQ(W_JSON_EscapeString(L"a\\b\b\f\n\r"), L"a\\\\b\\b\\f\\n\\r");
    EXPECT_EQ(W_JSON_EscapeString(L""), L"");
    EXPECT_EQ(W_JSON_EscapeStringUtf8("\xC3\xA9\"x"), "\\u00E9\\\"x");
}

// Malformed escapes never make the call fail; the rows fix what is kept and what is dropped in
// each case.
TEST(JsonText, UnescapeString) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"\\u0041", L"A"},
        {L"\\u00G1", L"u00G1"},  // bad hex: the letter u, the rest copied
        {L"\\u12", L"u12"},      // fewer than four units
        {L"\\x", L"\\x"},        // unknown escape kept
        {L"ab\\", L"ab"},        // trailing lone backslash dropped
        {L"\\\"\\\\\\/\\b\\f\\n\\r\\t", L"\"\\/\b\f\n\r\t"},
        {L"\\uD83D\\uDE00", L"\xD83D\xDE00"},
        {L"plain", L"plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.in)));
        EXPECT_EQ(W_JSON_UnescapeString(c.in), c.out);
    }
    EXPECT_EQ(W_JSON_UnescapeStringUtf8("\\u00e9"), "\xC3\xA9");
    EXPECT_EQ(W_JSON_EscQuote(), L"\\\"");
    EXPECT_EQ(W_JSON_Backslash(), L"\\");
}

// The escaper and the unescaper work eight characters at a time: a character that needs handling must be found in
// every lane of a chunk and in the tail after the last whole chunk, and the plain run before and after it kept.
TEST(JsonText, EscapesFoundAtEveryPositionOfLongTexts) {
    struct Case {
        std::wstring raw;      // one character as stored
        std::wstring escaped;  // its escaped form
    };
    // 0x1F is the last control character and 0xFFFF the largest 16-bit unit, so the ends of the
    // escaped ranges are tried along with the short escapes.
    const Case cases[] = {
        {L"\"", L"\\\""},      {L"\\", L"\\\\"},        {L"\n", L"\\n"},         {L"\x1F", L"\\u001F"},
        {L"\x80", L"\\u0080"}, {L"\u00E9", L"\\u00E9"}, {L"\xFFFF", L"\\uFFFF"},
    };
    for (const Case& c : cases) {
        // With chunks of eight, 7 is all tail, 8 is one whole chunk, 17 is two chunks and a tail
        // of one, and 24 is three chunks without a tail. The escaped input is longer, so the
        // unescaper sees other splits: 7 becomes 8 with a two-character escape and 12 with a
        // six-character one.
        for (size_t length : {size_t{7}, size_t{8}, size_t{17}, size_t{24}}) {
            for (size_t at = 0; at < length; ++at) {
                const std::wstring before(at, L'a');
                const std::wstring after(length - at - 1, L'~');  // 0x7E: the last plain character
                SCOPED_TRACE(testing::Message()
                             << "character " << static_cast<int>(c.raw[0]) << " at " << at << " of " << length);
                EXPECT_EQ(W_JSON_EscapeString(before + c.raw + after), before + c.escaped + after);
                EXPECT_EQ(W_JSON_UnescapeString(before + c.escaped + after), before + c.raw + after);
            }
        }
    }
    // Slashes are plain unless asked for, wherever they stand.
    const std::wstring slashes(19, L'/');
    EXPECT_EQ(W_JSON_EscapeString(slashes), slashes);
    std::wstring escapedSlashes;
    for (int i = 0; i < 19; ++i) {
        escapedSlashes += L"\\/";
    }
    EXPECT_EQ(W_JSON_EscapeString(slashes, true), escapedSlashes);
}

TEST(JsonText, IsValidNumber) {
    // Blanks around the number are accepted, which is why a setter can store " 7 " unchanged. A
    // tab is not, as the last entry of the refused list shows.
    for (const wchar_t* ok : {L"0", L"-0", L"10", L"1.5", L"1e5", L"1E+5", L"-2.5e-3", L" 7 "}) {
        EXPECT_TRUE(W_JSON_IsValidNumber(ok)) << testing::PrintToString(std::wstring(ok));
    }
    for (const wchar_t* bad :
         {L"01", L"-", L"1.", L".5", L"+1", L"1e", L"1e+", L"1.5.2", L"0x10", L"", L"  ", L"\t1"}) {
        EXPECT_FALSE(W_JSON_IsValidNumber(bad)) << testing::PrintToString(std::wstring(bad));
    }
}

TEST(JsonText, CharacterHelpers) {
    EXPECT_TRUE(INT_JSON_IsDigitChar(L"7"));
    EXPECT_FALSE(INT_JSON_IsDigitChar(L"77"));
    // Empty text counts as hex because no character in it fails, so a caller that needs four
    // digits must check the length itself.
    EXPECT_TRUE(INT_JSON_IsHexText(L""));
    EXPECT_TRUE(INT_JSON_IsHexText(L"09afAF"));
    EXPECT_FALSE(INT_JSON_IsHexText(L"0g"));
    EXPECT_EQ(INT_JSON_HexDigitValue(L'f'), 15);
    EXPECT_EQ(INT_JSON_HexDigitValue(L'x'), -1);
    EXPECT_TRUE(INT_JSON_IsHighSurrogateHex(L"D83D"));
    EXPECT_FALSE(INT_JSON_IsHighSurrogateHex(L"DC00"));
    EXPECT_TRUE(INT_JSON_IsLowSurrogateEscape(L"\\uDE00"));
    EXPECT_FALSE(INT_JSON_IsLowSurrogateEscape(L"\\uD83D"));
    EXPECT_EQ(INT_JSON_CombineSurrogateHex(L"D83D", L"DE00"), L"\xD83D\xDE00");
    // The high half must come first; swapped halves give an empty result, not a wrong character.
    EXPECT_EQ(INT_JSON_CombineSurrogateHex(L"DE00", L"D83D"), L"");
    EXPECT_EQ(INT_JSON_CodePointToWString(0x41), L"A");
    // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00, giving D83D and DE00.
    EXPECT_EQ(INT_JSON_CodePointToWString(0x1F600), L"\xD83D\xDE00");
    // Unicode ends at 0x10FFFF, so this is the first value with no character.
    EXPECT_EQ(INT_JSON_CodePointToWString(0x110000), L"");
    EXPECT_EQ(W_JSON_CharCodeSum(L"AB"), 0x41 + 0x42);
    EXPECT_EQ(W_JSON_HexDump(L"A\u00E9"), L"0041 00E9");
    EXPECT_EQ(W_JSON_HexDump(L""), L"");
}

TEST_F(JsonTest, Conversions) {
    EXPECT_EQ(W_JSON_WStringToUtf8(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(W_JSON_WStringToUtf8(L""), "");
    EXPECT_EQ(W_JSON_Utf8ToWString("\xC3\xA9\xF0\x9F\x98\x80"), L"\u00E9\xD83D\xDE00");
    EXPECT_EQ(W_JSON_Utf8ToWString("a\xFF"), L"a\xFFFD");  // invalid bytes become replacement characters
    // The stale content shows that the output is overwritten even when the input is empty.
    std::string out = "stale";
    W_JSON_WStringToUtf8Out(L"", out);
    EXPECT_EQ(out, "");
    std::wstring wout = L"stale";
    W_JSON_Utf8ToWStringOut("x", wout);
    EXPECT_EQ(wout, L"x");
    // Both ANSI checks depend on the system code page: they hold where byte 0xE9 is é, as in
    // Windows-1252.
    EXPECT_EQ(W_JSON_AnsiToWString("\xE9"), L"\u00E9");
    EXPECT_EQ(W_JSON_WStringToAcp(L"\u00E9"), "\xE9");

    // The length is given because the bytes contain zeros that would end a plain literal. The
    // pairs 41 00 and 42 00 are read low byte first as A and B. Three bytes cannot form whole
    // units, so "abc" is refused.
    EXPECT_EQ(W_JSON_StringToWString(std::string("A\0B\0", 4)), L"AB");
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    EXPECT_EQ(W_JSON_StringToWString("abc"), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Input STRING has odd byte length, invalid for raw UTF-16LE copy."));
}

TEST(JsonText, Splitters) {
    std::vector<std::string> items{"stale"};
    W_JSON_SplitString("a,,b", ",", items);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "", "b"}));
    // A delimiter of several characters is matched as a whole, not as a set of separators.
    W_JSON_SplitString("xabyabz", "ab", items);
    EXPECT_EQ(items, (std::vector<std::string>{"x", "y", "z"}));
    // Unlike the wide splitter below, this variant keeps the empty item after a trailing
    // delimiter.
    W_JSON_SplitStringEx("a,b,", ",", items);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", ""}));
    W_JSON_SplitString("", ",", items);
    EXPECT_TRUE(items.empty());
    // An empty delimiter matches nowhere, so the input comes back as one item.
    W_JSON_SplitString("a,b", "", items);
    EXPECT_EQ(items, (std::vector<std::string>{"a,b"}));

    std::vector<std::wstring> w;
    // A leading delimiter yields an empty first item, although a trailing one adds nothing.
    W_JSON_SplitWString(L",a", L",", w);
    EXPECT_EQ(w, (std::vector<std::wstring>{L"", L"a"}));
    W_JSON_SplitWString(L"a,b,", L",", w);  // a delimiter at the very end adds nothing
    EXPECT_EQ(w, (std::vector<std::wstring>{L"a", L"b"}));
    W_JSON_SplitWString(L"a,,b", L",", w);
    EXPECT_EQ(w, (std::vector<std::wstring>{L"a", L"", L"b"}));
    W_JSON_SplitWString(L"", L",", w);
    EXPECT_TRUE(w.empty());
}
