#include "tools/data/regex_dialect.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ScanCase {
    const char* mask;
    std::string text;
    int32_t start;
    int32_t pos;
    int32_t len;
};

template <size_t N>
void ExpectScans(const ScanCase (&cases)[N]) {
    for (const auto& c : cases) {
        int32_t pos = -1, len = -1;
        PATSCAN(c.mask, c.text, c.start, pos, len);
        EXPECT_EQ(pos, c.pos) << "mask '" << c.mask << "' text '" << c.text << "' start " << c.start;
        EXPECT_EQ(len, c.len) << "mask '" << c.mask << "' text '" << c.text << "' start " << c.start;
    }
}

TEST(RegexDialectTest, ScanTable) {
    const ScanCase cases[] = {
        // empty candidates never count
        {"a*", "bbb", 1, 0, 0},
        {"a*", "baa", 1, 2, 2},
        // alternation joins single atoms
        {"abc|def", "abdef", 1, 1, 5},
        {"abc|def", "abc", 1, 0, 0},
        {"(abc)|(def)", "xdef", 1, 2, 3},
        {"a|b|c", "xc", 1, 2, 1},
        {"a|[0-9]+", "a", 1, 1, 1},
        {"a|[0-9]+", "77", 1, 1, 2},
        // longest and shortest
        {"x.*y", "xay xby", 1, 1, 7},
        {"x.*y\\s", "xay xby", 1, 1, 3},
        // anchors
        {"^b", "aab", 3, 3, 1},
        {"^b", "aab", 1, 0, 0},
        {"^b", "a\nb", 1, 3, 1},
        {"a$", "xa\r\n", 1, 2, 1},
        {"a$", "xa\n", 1, 0, 0},
        {"a$", "xa", 1, 2, 1},
        {"\\bab", "cab ab", 1, 5, 2},
        {"\\bab", "cab", 2, 2, 2},  // the call's start counts as preceded by a non-word byte
        // the full stop
        {"a.b", "a\rb", 1, 0, 0},
        {"a.b", "a\nb", 1, 1, 3},
        // groups and quantifiers
        {"(ab)+", "abab", 1, 0, 0},
        {"(a*ab)", "aab", 1, 1, 3},
        {"(a*ab)|c", "aab", 1, 1, 3},
        {"((a)b)|c", "xc", 1, 2, 1},
        {"(a)x\\01", "axa", 1, 1, 3},
        {"(a)x\\01", "axb", 1, 0, 0},
        {"(a)\\1x", "a1x", 1, 0, 0},
        {"ab?c", "ac abc", 1, 1, 2},
        {"a+*", "aa*", 1, 1, 3},  // a second quantifier is a plain byte
        {"+a", "x+a", 1, 2, 2},   // no atom before it: plain byte
        // case folding
        {"ABC", "xabc", 1, 2, 3},
        {"ABC\\c", "xabc", 1, 0, 0},
        {"[a-z]+\\c", "ABC", 1, 1, 3},
        {"\\c[a-z]+", "ABC", 1, 0, 0},
        {"\\x41", "a", 1, 1, 1},
        {"\\c\\x41", "a", 1, 0, 0},
        // Letters fold by their Unicode case; UTF-8 bytes once folded as code page 437 pairs, so U+00C2 matched
        // U+00D0 (bytes 130/144) while U+00E9 missed U+00C9.
        {"\xC3\x82", "\xC3\x90", 1, 0, 0},
        {"\xC3\xA9", "x\xC3\x89", 1, 2, 2},
        {"\\c\xC3\xA9", "\xC3\x89", 1, 0, 0},
        {"\xD0\x96", "\xD0\xB6", 1, 1, 2},  // Cyrillic Zhe, upper and lower
        // classes
        {"[^0-9]+", "12ab3", 1, 3, 2},
        {"[]a", "a", 1, 0, 0},
        {"[a-]+", "-a-", 1, 1, 3},
        {"[z-a]", "m", 1, 0, 0},
        {"[\\]]", "x]", 1, 2, 1},
        {"\\t\\n", "a\t\n", 1, 2, 2},
        // start positions
        {"a", "aaa", 3, 3, 1},
        {"a", "aaa", 0, 1, 1},
        {"a", "aaa", 9, 0, 0},
        // invalid masks
        {"", "a", 1, 0, 0},
        {"a(", "a(", 1, 0, 0},
        {"a)", "a)", 1, 0, 0},
        {"\\c", "c", 1, 0, 0},
        {"()", "x", 1, 0, 0},
        {"\\k", "k", 1, 0, 0},
        {"[a", "a", 1, 0, 0},
        {"[a-", "a", 1, 0, 0},
        {"[\\b]", "b", 1, 0, 0},
        {"\\x4", "\x04", 1, 0, 0},
    };
    ExpectScans(cases);
}

// Texts and masks are matched as characters; positions and lengths still count UTF-8 bytes. The dialect once
// matched bytes: "." took one byte of a character and "gr.\xC3\x9F" could not match "gr\xC3\xBC\xC3\x9F".
TEST(RegexDialectTest, MatchesCharactersAndCountsBytes) {
    const std::string gruesse =
        "gr\xC3\xBC\xC3\x9F"
        "e";                                               // five characters, seven bytes
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters of three bytes
    const ScanCase cases[] = {
        {"gr.\xC3\x9F"
         "e",
         gruesse, 1, 1, 7},
        {"GR.SSE", gruesse, 1, 0, 0},
        {".", nihon, 1, 1, 3},
        {".", nihon, 2, 4, 3},  // a start inside a character moves to the next one
        {"[^a]+", nihon, 1, 1, 6},
        {"\\xE6\\x97\\xA5", nihon, 1, 1, 3},                // escapes spelling one UTF-8 sequence are that character
        {"\\xFC", gruesse, 1, 3, 2},                        // otherwise \xHH is U+00HH
        {"[\\xE0-\\xFF]+", "x\xC3\x89t\xC3\xA9", 1, 2, 2},  // classes hold characters, folded: É is in à-ÿ
        {"a.c",
         "a\xF0\x9F\x98\x80"
         "c",
         1, 1, 6},  // outside the Basic Multilingual Plane
        {"\\xFF",
         "a\xFF"
         "b",
         1, 2, 1},  // a byte in no valid sequence is U+00FF
        {"\\bstra\xC3\x9F"
         "e\\b",
         "die stra\xC3\x9F"
         "e.",
         1, 5, 7},
        {"\\b\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         1, 0, 0},                                 // ß is a word character: no boundary before it
        {"(.)\\01", "\xC3\xA9\xC3\x89", 1, 1, 4},  // a group reference folds like the text
    };
    ExpectScans(cases);
    std::string out;
    int32_t next = 0;
    EXPECT_EQ(PATSWAP("(.)(.)", nihon, "\\02\\01\\xE9", 1, out, next), 0);
    EXPECT_EQ(out, "\xE6\x9C\xAC\xE6\x97\xA5\xC3\xA9");
    EXPECT_EQ(next, 9);
}

TEST(RegexDialectTest, TooManyGroupsIsInvalid) {
    std::string ok, tooMany;
    for (int i = 0; i < 99; ++i)
        ok += "(a)";
    tooMany = ok + "(a)";
    const std::string text(100, 'a');
    int32_t pos = 0, len = 0;
    PATSCAN(ok, text, 1, pos, len);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(len, 99);
    PATSCAN(tooMany, text, 1, pos, len);
    EXPECT_EQ(pos, 0);
}

struct SwapCase {
    const char* mask;
    const char* text;
    const char* rep;
    int32_t start;
    const char* out;
    int32_t next;
};

TEST(RegexDialectTest, SwapTable) {
    const SwapCase cases[] = {
        {"(a)(b)", "xab", "\\02\\01", 1, "xba", 4},
        {"(a)|(b)", "a", "[\\02]", 1, "[]", 3},
        {"(a)|(b)", "b", "[\\02]", 1, "[b]", 4},
        {"b", "abc", "\\d", 1, "ac", 2},
        {"b", "abc", "\\n", 1, "a\nc", 3},
        {"b", "abc", "<\\00\\\\>", 1, "a<b\\>c", 6},
        {"b", "abc", "\\1x|\\xZZq|\\x4", 1, "a|q|c", 5},
        {"b", "abc", "\\x41\\", 1, "aAc", 3},
        {"a(", "abc", "z", 1, "abc", 0},
        {"q", "abc", "z", 1, "abc", 0},
        {"b", "abcb", "X", 3, "abcX", 5},
    };
    for (const auto& c : cases) {
        std::string out;
        int32_t next = -1;
        EXPECT_EQ(PATSWAP(c.mask, c.text, c.rep, c.start, out, next), 0);
        EXPECT_EQ(out, c.out) << "mask '" << c.mask << "' rep '" << c.rep << "'";
        EXPECT_EQ(next, c.next) << "mask '" << c.mask << "' rep '" << c.rep << "'";
    }
}

// Many stacked quantifiers over a long run without the final byte would take astronomically many steps; the
// step bound ends the call with no match in bounded time.
TEST(RegexDialectTest, PathologicalMaskEndsQuickly) {
    const std::string text(3000, 'a');
    const auto t0 = std::chrono::steady_clock::now();
    int32_t pos = -1, len = -1;
    PATSCAN("a*a*a*a*a*a*a*a*a*a*a*a*b", text, 1, pos, len);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 0);
    EXPECT_LT(ms, 5000);
}

// A long line keeps a backtrack point per quantified atom, not per repetition: no stack exhaustion.
TEST(RegexDialectTest, LongLineGreedyMatch) {
    std::string text(1000000, 'x');
    text += "y";
    int32_t pos = 0, len = 0;
    PATSCAN(".*y", text, 1, pos, len);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(len, 1000001);
}

}  // namespace

namespace {

TEST(RegexDialectTest, BudgetIsDrawnDownAndEndsTheScan) {
    int64_t budget = 1000000;
    int32_t pos = 0, len = 0;
    PATSCAN_WithBudget("b", "aaab", 1, pos, len, budget);
    EXPECT_EQ(pos, 4);
    EXPECT_LT(budget, 1000000);
    EXPECT_GT(budget, 0);
    PATSCAN_WithBudget("a*a*a*a*a*a*b", std::string(200, 'a'), 1, pos, len, budget);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(budget, 0);
    PATSCAN_WithBudget("a", "a", 1, pos, len, budget);  // nothing left: no match
    EXPECT_EQ(pos, 0);
}

}  // namespace
