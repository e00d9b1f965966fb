// Base routines: number test, hashes, padding, XTEA, wildcard matching, case-insensitive search and replace.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/base_files.h"
#include "core/base_hash.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Hex;

TEST(NumericText, CleansTheCallersTextAndJudgesIt) {
    struct Case {
        std::string in;
        std::string cleaned;
        int32_t result;
    };
    const Case cases[] = {
        {"12", "12", 1},   {"-12", "-12", 1}, {"+0.5", "+0.5", 1},  {".5", ".5", 1},        {"-", "-", 1},
        {"+", "+", 1},     {"", "", 0},       {"5.", "5.", 0},      {"1.2.3", "1.2.3", 0},  {"1e5", "1e5", 0},
        {"--1", "--1", 0}, {"1-", "1-", 0},   {"0x10", "0x10", 0},  {"  -  12 ", "-12", 1}, {"   ", "", 0},
        {"\t5", "\t5", 0}, {"1 2", "1 2", 0}, {"5 - 3", "5 -3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.in + "]");
        std::string text = c.in;
        EXPECT_EQ(BAS_IsNumericText(text), c.result);
        EXPECT_EQ(text, c.cleaned);
    }
}

TEST(Hashes, ElfAndFnv1) {
    EXPECT_EQ(BAS_HashElf(""), 0u);
    EXPECT_EQ(BAS_HashElf("abc"), 0x00006783u);
    EXPECT_EQ(BAS_HashFnv1(""), 0u);
    EXPECT_EQ(BAS_HashFnv1("a"), 0x050C5D7Eu);
    // Long inputs exercise the high-nibble folding of the ELF hash: the top four bits always end clear.
    EXPECT_EQ(BAS_HashElf(std::string(100, '\xFF')) & 0xF0000000u, 0u);
    EXPECT_NE(BAS_HashFnv1("ab"), BAS_HashFnv1("ba"));
}

TEST(Padding, CountsAndRoundTrips) {
    EXPECT_EQ(BAS_PadCount(3, 8), 5);
    EXPECT_EQ(BAS_PadCount(8, 8), 0);
    EXPECT_EQ(BAS_PadCount(9, 8), 7);
    EXPECT_EQ(BAS_PadCount(17, 8), 7);

    std::string seven = "1234567";
    BAS_PadBlocks(seven, 8);
    EXPECT_EQ(seven, std::string(1, '\0') + "1234567");
    std::string eight = "12345678";
    BAS_PadBlocks(eight, 8);
    EXPECT_EQ(eight, std::string("\x07", 1) + std::string(7, '\0') + "12345678");
    std::string empty;
    BAS_PadBlocks(empty, 8);
    EXPECT_EQ(empty, std::string("\x07", 1) + std::string(7, '\0'));

    for (size_t len = 0; len < 40; ++len) {
        std::string text(len, 'x');
        if (len > 0) {
            text[0] = '\0';
        }
        std::string padded = text;
        BAS_PadBlocks(padded, 8);
        EXPECT_EQ(padded.size() % 8, 0u) << len;
        BAS_UnpadBlocks(padded);
        EXPECT_EQ(padded, text) << len;
    }
    std::string tooShort(
        "\x05"
        "ab",
        3);
    BAS_UnpadBlocks(tooShort);
    EXPECT_EQ(tooShort, std::string("\x05"
                                    "ab",
                                    3));
}

TEST(Xtea, KnownAnswerBlocksAndRefusedLengths) {
    const std::string key = Hex("000102030405060708090A0B0C0D0E0F");
    std::string data = "ABCDEFGH";
    EXPECT_EQ(BAS_XteaEncipher(data.data(), key.data(), 32, 8), 1);
    EXPECT_EQ(data, Hex("cae7697e006ee921"));
    EXPECT_EQ(BAS_XteaDecipher(data.data(), key.data(), 32, 8), 1);
    EXPECT_EQ(data, "ABCDEFGH");

    // Blocks are enciphered one by one: equal blocks stay equal.
    std::string twice = "SAMEBLKSSAMEBLKS";
    EXPECT_EQ(BAS_XteaEncipher(twice.data(), key.data(), 16, 16), 1);
    EXPECT_EQ(twice.substr(0, 8), twice.substr(8));
    EXPECT_NE(twice.substr(0, 8), "SAMEBLKS");
    EXPECT_EQ(BAS_XteaDecipher(twice.data(), key.data(), 16, 16), 1);
    EXPECT_EQ(twice, "SAMEBLKSSAMEBLKS");

    for (int32_t length : {0, 4, 12, -8}) {
        std::string buf(16, 'q');
        EXPECT_EQ(BAS_XteaEncipher(buf.data(), key.data(), 32, length), 0) << length;
        EXPECT_EQ(BAS_XteaDecipher(buf.data(), key.data(), 32, length), 0) << length;
        EXPECT_EQ(buf, std::string(16, 'q'));
    }
    std::string zeroCycles = "ABCDEFGH";
    EXPECT_EQ(BAS_XteaEncipher(zeroCycles.data(), key.data(), 0, 8), 0);
}

TEST(Islike, PatternTable) {
    struct Case {
        const char* text;
        const char* pattern;
        int32_t result;
    };
    const Case cases[] = {
        {"abcde", "A*C*E", 1},
        {"abcde", "*", 1},
        {"abcde", "ab?de", 1},
        {"abcde", "a*", 1},
        {"abcde", "*E", 1},
        {"abcde", "ABCDE", 1},
        {"abcde", "A*X", 0},
        {"abcde", "abcd", 0},
        {"a5", "a#", 1},
        {"ab", "a#", 0},
        {"", "", 1},
        {"", "***", 1},
        {"mytestfile", "*test*", 1},
        {"", "?", 0},
        {"a", "", 0},
        {"abc", "a**c", 1},
        {"a#", "a#", 0},
        {"a?", "a?", 1},
        {"aXbXc", "*X*X*", 1},
        {"abab", "*ab", 1},
        {"aaab", "*a?b", 1},
        {"ab", "*?*?*?", 0},
        {"FileTools::ReadFile", "filetools::*", 1},
        {"x12y", "x##y", 1},
        {"x1y", "x##y", 0},
        {"abc", "abc*", 1},
        {"abcd", "*b*d", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(ISLIKE(c.text, c.pattern), c.result);
    }
}

// A pattern with many stars that almost matches forces a matcher that tries every split to take exponential time.
TEST(Islike, ManyStarsStayFast) {
    const std::string text(200, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i) {
        pattern += "*a";
    }
    pattern += "*b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ISLIKE(text, pattern), 0);
    EXPECT_EQ(ISLIKE(text + "b", pattern), 1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2000);
}

TEST(CaseInsensitiveText, InstrAndReplace) {
    EXPECT_EQ(BAS_InstrNoCase("Hello World", "WORLD", 1), 7);
    EXPECT_EQ(BAS_InstrNoCase("abcabc", "ABC", 2), 4);
    EXPECT_EQ(BAS_InstrNoCase("abcabc", "ABC", -3), 1);
    EXPECT_EQ(BAS_InstrNoCase("abc", "", 1), 0);
    EXPECT_EQ(BAS_InstrNoCase("", "a", 1), 0);
    EXPECT_EQ(BAS_InstrNoCase("abc", "c", 4), 0);
    EXPECT_EQ(BAS_InstrNoCase("abc", "bcd", 2), 0);
    EXPECT_EQ(BAS_InstrNoCase("\xE9t\xE9", "\xC9T", 1), 1);  // the ANSI mapping folds accented letters too

    std::string formula = "floor(FLOOR(x))";
    EXPECT_EQ(BAS_ReplaceNoCase(formula, "floor(", "fix("), 2);
    EXPECT_EQ(formula, "fix(fix(x))");
    std::string letters = "aaa";
    EXPECT_EQ(BAS_ReplaceNoCase(letters, "a", "aa"), 3);
    EXPECT_EQ(letters, "aaaaaa");
    std::string unchanged = "abc";
    EXPECT_EQ(BAS_ReplaceNoCase(unchanged, "", "x"), 0);
    EXPECT_EQ(unchanged, "abc");
}

}  // namespace
