// Suggestions, tool error text, wildcard matching, splitting, log-safe text and the small text routines.
#include <gtest/gtest.h>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/wildcard.h"

namespace {

TEST(Suggestions, ClosestMatchAndHint) {
    const std::vector<std::string> tools = {"ReadFile", "WriteFile", "FindFile"};
    EXPECT_EQ(UTL_FindClosestMatch("readfle", tools), "ReadFile");
    // With no candidate near enough the result is empty, not the least bad match.
    EXPECT_EQ(UTL_FindClosestMatch("xyz", {"ReadFile"}), "");
    EXPECT_EQ(UTL_LevenshteinDistance("", "abc"), 3);
    // Three edits: "k" to "s", "e" to "i", and a "g" added at the end.
    EXPECT_EQ(UTL_LevenshteinDistance("kitten", "sitting"), 3);
    // The distance itself is case-sensitive; a caller that wants to ignore case has to fold the
    // texts first.
    EXPECT_EQ(UTL_LevenshteinDistance("A", "a"), 1);

    EXPECT_EQ(UTL_BuildDidYouMeanHint("readfle", {"ReadFile", "SomethingElse"}), " Did you mean 'ReadFile'?");
    // All four candidates are one edit away, but a hint names no more than three, so "abch" is
    // dropped.
    EXPECT_EQ(UTL_BuildDidYouMeanHint("abcd", {"abce", "abcf", "abcg", "abch"}),
              " Did you mean 'abce', 'abcf' or 'abcg'?");
    // "abcd" is two insertions away and is kept; "xyz" is three edits away and is left out.
    EXPECT_EQ(UTL_BuildDidYouMeanHint("ab", {"abcd", "xyz"}), " Did you mean 'abcd'?");
    // a 3-character candidate is suggested at distance 2, not 3; a long one never at 8 or more
    EXPECT_EQ(UTL_BuildDidYouMeanHint("axx", {"abc"}), " Did you mean 'abc'?");
    EXPECT_EQ(UTL_BuildDidYouMeanHint("xyz", {"abc"}), "");
    EXPECT_EQ(UTL_BuildDidYouMeanHint("a", {std::string(20, 'b')}), "");
    // closest first; among equal distances the exchange sort decides, which is not always the list order
    EXPECT_EQ(UTL_BuildDidYouMeanHint("abcd", {"abxd", "abxx", "abcd"}), " Did you mean 'abcd', 'abxd' or 'abxx'?");
    // The distances are 2, 2 and 1. Moving "abcx" to the front exchanges it with "abxx", which
    // lands behind "axxd" although it came first in the list.
    EXPECT_EQ(UTL_BuildDidYouMeanHint("abcd", {"abxx", "axxd", "abcx"}), " Did you mean 'abcx', 'axxd' or 'abxx'?");
    EXPECT_EQ(UTL_FormatToolError("Tool::X", "E42", "bad \xC3\xA9"),
              L"Error executing tool 'Tool::X' (Code: E42): bad \u00e9");
}

TEST(TextRoutines, SmallHelpers) {
    EXPECT_EQ(UTL_JsonQuote("a\"b\\c\n\xC3\xA9/"), "\"a\\\"b\\\\c\\n\\u00E9/\"");
    // Positions count from 1, so the second backslash is at 4, and 0 is free to mean not found.
    EXPECT_EQ(UTL_LastIndexOf("a\\b\\c", "\\"), 4);
    EXPECT_EQ(UTL_LastIndexOf("abc", "x"), 0);
    // The explicit length keeps the zero byte in the input; the conversion then stops at it and
    // drops the "b".
    EXPECT_EQ(UTL_BytesToWide(std::string("a\0b", 3)), L"a");
    // The result is the raw UTF-16 memory, two bytes a character with the low byte first, and has
    // no terminator.
    EXPECT_EQ(UTL_WideToBytes(L"ab"), std::string("a\0b\0", 4));
    std::string text = "Cat cat_ #cat concat CAT.";
    // Case is ignored, but "_" and "#" count as parts of a word, so "cat_" and "#cat" stay, as
    // does "concat". The full stop after "CAT" does end a word.
    EXPECT_EQ(UTL_ReplaceWholeWord(text, "cat", "dog"), 2);
    EXPECT_EQ(text, "dog cat_ #cat concat dog.");
    EXPECT_TRUE(UTL_IsAllLetters("abcXYZ"));
    EXPECT_FALSE(UTL_IsAllLetters("ab1"));
    EXPECT_TRUE(UTL_IsAllDigits("0123"));
    EXPECT_FALSE(UTL_IsAllDigits(""));
    std::vector<std::string> blocks;
    // Each content is trimmed, line breaks included, and the last tag is skipped because it is
    // never closed.
    EXPECT_EQ(UTL_ExtractAllTagContents("<t> a \r\n</t>x<t>b</t><t>open", "t", blocks), 2);
    EXPECT_EQ(blocks, (std::vector<std::string>{"a", "b"}));
    std::string a, b, rest;
    // Only the first two commas split, so the rest keeps its own comma. An empty first field makes
    // the call fail, as the case below shows.
    EXPECT_TRUE(UTL_SplitThreeCommaFields(" x , y , z, w ", a, b, rest));
    EXPECT_EQ(rest, "z, w");
    EXPECT_FALSE(UTL_SplitThreeCommaFields(" , y, z", a, b, rest));
    EXPECT_GT(UTL_NowFileTime(), 0);
}

TEST(Wildcard, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        int32_t match;
    };
    // Case is ignored and "#" stands for one digit. A backslash makes a following star literal,
    // but "?" after it still matches any character, and a backslash at the end stands for itself.
    // A lone star needs at least one character. For "*A" on "ABA" the first "A" uses up the
    // pattern with "BA" left, so the star is widened to "AB" and the last "A" matches.
    const Case cases[] = {
        {"*.TXT", "notes.txt", 1},
        {"*.TXT", "notes.txt.bak", 0},
        {"A?C", "abc", 1},
        {"A?C", "ac", 0},
        {"R#", "r7", 1},
        {"R#", "rx", 0},
        {"a\\*b", "a*b", 1},
        {"a\\*b", "axb", 0},
        {"a\\?b", "axb", 1},
        {"*", "x", 1},
        {"", "", 1},
        {"", "x", 0},
        {"*", "", 0},
        {"A*B*C", "axxbyyc", 1},
        {"A*B*C", "axxbyy", 0},
        {"ab\\", "ab\\", 1},
        {"**a", "bba", 1},
        // The pattern ending while text remains goes back to the last star (it once gave up: "*A" missed "ABA").
        {"*.TXT", "A.TXT.TXT", 1},
        {"*A", "ABA", 1},
        {"*A", "ABAB", 0},
        {"A*B", "ABAB", 1},
        {"*AB", "AABAB", 1},
        {"*#", "x1y2", 1},
        {"*#", "x1y", 0},
        {"A*?C", "ABCBC", 1},
        {"*\\*", "a*b*", 1},
        {"A*B*C", "ACBCBC", 1},
        {"A*B*C", "ACBCB", 0},
        {"*.log", "app.log.old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(UTL_WildcardMatch(c.pattern, c.text), c.match);
    }
    EXPECT_EQ(INT_WildcardMatchCaseW(L"a*", L"Ab"), 0);
    // The scan runs from left to right without overlap: the first two letters become "b" and one
    // "a" is left.
    EXPECT_EQ(UTL_ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(UTL_ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextSplit, FieldsAndLines) {
    std::vector<std::string> f;
    // An empty delimiter means a comma.
    EXPECT_EQ(UTL_SplitString("a,,b", "", f), 3);
    EXPECT_EQ(f, (std::vector<std::string>{"a", "", "b"}));
    // The return value is not the number of fields stored: here it is 2 while f holds 4. A loop
    // over f must take its bound from f.size().
    EXPECT_EQ(UTL_SplitString("a, b, ,", ",", f), 2);
    EXPECT_EQ(f.size(), 4u);
    EXPECT_EQ(UTL_SplitString(" , ", ",", f), 2);
    // A longer delimiter is matched as a whole, so the single colon in "a:b" does not split.
    EXPECT_EQ(UTL_SplitString("a:b::c", "::", f), 2);
    EXPECT_EQ(f, (std::vector<std::string>{"a:b", "c"}));
    EXPECT_EQ(UTL_SplitString("", ",", f), 0);
    EXPECT_TRUE(f.empty());
    std::vector<std::string> lines;
    // "\r\n", "\r" and "\n" each end one line, and the break at the very end leaves an empty fifth
    // line.
    EXPECT_EQ(UTL_SplitLines("a\r\nb\rc\nd\n", lines), 5);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", ""}));
    // The breaks are "\r", "\r\n" and "\n", which makes three breaks and four lines. Empty text
    // has no lines, not one.
    EXPECT_EQ(UTL_CountLines(L"\r\r\n\n"), 4);
    EXPECT_EQ(UTL_CountLines(L""), 0);
    int32_t crlf = 0, cr = 0, lf = 0;
    // CR, LF, LF as 16-bit units with the low byte first. Mode 2 reads whole units and finds one
    // CRLF and one LF. Mode 1 reads single bytes, where the zero after the CR parts it from the
    // LF, so it finds one CR and two LFs.
    const std::string bytes("\x0D\x00\x0A\x00\x0A\x00", 6);
    EXPECT_TRUE(UTL_CountLineEndingsInBytes(bytes, 2, crlf, cr, lf));
    EXPECT_EQ(std::vector<int32_t>({crlf, cr, lf}), std::vector<int32_t>({1, 0, 1}));
    EXPECT_TRUE(UTL_CountLineEndingsInBytes(bytes, 1, crlf, cr, lf));
    EXPECT_EQ(std::vector<int32_t>({crlf, cr, lf}), std::vector<int32_t>({0, 1, 2}));
    // Mode 3 reads units with the high byte first.
    EXPECT_TRUE(UTL_CountLineEndingsInBytes(std::string("\x00\x0D\x00\x0A", 4), 3, crlf, cr, lf));
    EXPECT_EQ(crlf, 1);
    EXPECT_FALSE(UTL_CountLineEndingsInBytes("", 1, crlf, cr, lf));
}

TEST(LogText, SafeTruncatedAndDumped) {
    // The length of 11 covers the control characters at the end, which become dots; the tab is
    // kept.
    std::string t = std::string("a\r\nb\rc\nd\t\x01\x7F", 11);
    UTL_MakeLogSafe(t);
    EXPECT_EQ(t, "a<CRLF>b<CR>c<LF>d\t..");
    // Text somewhat longer than head and tail together stays whole: 100 characters are kept here,
    // and 101 are cut to 30 + 30 with 41 omitted.
    EXPECT_EQ(UTL_TruncateForLog(std::string(100, 'x'), 30, 30), std::string(100, 'x'));
    const std::string text101 = std::string(30, 'h') + std::string(41, 'm') + std::string(30, 't');
    EXPECT_EQ(UTL_TruncateForLog(text101, 30, 30),
              std::string(30, 'h') + "...<omitted 41 of 101>..." + std::string(30, 't'));
    // Negative lengths count as 0, so only the note about the omitted text remains.
    EXPECT_EQ(UTL_TruncateForLog(std::string(50, 'x'), -5, -5), "...<omitted 50 of 50>...");

    // A row always has room for 16 bytes in two groups of eight. Three bytes leave five cells of
    // three blanks in the first group, eight in the second, and 13 blanks in the text column.
    const std::string line = "00000000  61 62 63 " + std::string(5 * 3, ' ') + " " + std::string(8 * 3, ' ') + " |abc" +
                             std::string(13, ' ') + "|";
    EXPECT_EQ(UTL_HexDump("abc", "", 0), line);
    // A limit of 2 cuts the dump and adds the closing note; the limit of 0 above dumps everything.
    EXPECT_EQ(UTL_HexDump("abc", "T", 2), "T\r\n00000000  61 62 " + std::string(6 * 3, ' ') + " " +
                                              std::string(8 * 3, ' ') + " |ab" + std::string(14, ' ') +
                                              "|\r\n  (... dumped 2 of 3 bytes ...)");
    EXPECT_EQ(UTL_HexDump("", "T", 0), "  (HexDump: String is empty)");
    // A full row is 78 characters long, so the break before the second row, at offset 16, is found
    // at position 78.
    EXPECT_EQ(UTL_HexDump(std::string(17, '\x01'), "", 0).find("\r\n00000010  01 "), 78u);
}

}  // namespace
