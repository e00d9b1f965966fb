/*
 * Checks the unified diff functions: applying a patch to wide or 8-bit text, finding a line within
 * a window, validating a patch before use, and classifying a text file's encoding and newline. The
 * apply tests mostly run through tables, where a row gives source, patch, newline token and mode,
 * and ExpectApplied compares both the returned text and the error. A failed apply is expected to
 * return the source unchanged together with a message naming the hunk, so text and error have to
 * be checked together. Only the file loading test touches the disk, in a scratch directory that it
 * removes at the end.
 */
#include "tools/files/diff_engine.h"

#include <string>

#include <gtest/gtest.h>

#include "core/text_encoding.h"
#include "support/test_env.h"

namespace {

// One row of an apply table. A strict value of 1 demands that a hunk's old lines match in a row,
// while 0 lets them lie apart. An empty error means success; in rows that expect an error, want
// repeats the source, because a refused patch must change nothing.
struct ApplyCase {
    const char* name;
    std::wstring source;
    std::wstring patch;
    const char* token;
    int32_t strict;
    std::wstring want;
    std::wstring error;
};

// N is deduced from the array, so a table can grow without a count to maintain. EXPECT is used
// rather than ASSERT so that one bad row does not hide the rows after it, and the row's name in
// the output tells which one failed.
template <size_t N>
void ExpectApplied(const ApplyCase (&cases)[N]) {
    for (const auto& c : cases) {
        // Starts as a non-empty value so that a successful apply has to clear it. If the engine
        // left the argument alone on success, rows with an empty error would fail here.
        std::wstring error = L"unset";
        const std::wstring out = INT_Diff_ApplyUnifiedW(c.source, c.patch, c.token, c.strict, error, 0);
        EXPECT_EQ(out, c.want) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(DiffEngineTest, ApplyTable) {
    const ApplyCase cases[] = {
        // the header's line places the hunk; it once was ignored and strict mode failed at line 1
        {"strict places hunk at its header line", L"a\nb\nc\n", L"@@ -2,1 +2,1 @@\n-b\n+B\n", "LF", 1, L"a\nB\nc\n",
         L""},
        {"tolerant resyncs", L"a\nb\nc\n", L"@@ -2,1 +2,1 @@\n-b\n+B\n", "LF", 0, L"a\nB\nc\n", L""},
        {"strict with context", L"a\nb\nc\n", L"@@ -1,2 +1,2 @@\n a\n-b\n+B\n", "LF", 1, L"a\nB\nc\n", L""},
        {"no final newline kept", L"a\nb", L"@@\n a\n-b\n+B\n", "LF", 1, L"a\nB", L""},
        {"two final newlines kept", L"a\n\n", L"@@\n-a\n+x\n", "LF", 1, L"x\n\n", L""},
        {"headers only", L"a\nb\n", L"diff --git a b\n--- a\n+++ b\n", "LF", 1, L"a\nb\n", L""},
        {"delete everything", L"a\nb", L"@@\n-a\n-b\n", "LF", 1, L"", L""},
        {"marker keeps ending", L"a\nb\n", L"@@\n a\n-b\n+c\n\\ No newline at end of file\n", "LF", 1, L"a\nc\n", L""},
        {"add at start", L"a\n", L"@@\n+first\n a\n", "LF", 1, L"first\na\n", L""},
        {"add at end", L"a\n", L"@@\n a\n+last\n", "LF", 1, L"a\nlast\n", L""},
        {"empty add and delete", L"a\n\nb\n", L"@@\n a\n-\n+\n+\n b\n", "LF", 1, L"a\n\n\nb\n", L""},
        {"context overrun strict", L"a\n", L"@@\n a\n b\n", "LF", 1, L"a\n",
         L"Hunk 1 (@@): Context overrun. The patch was not applied."},
        {"deletion overrun strict", L"a\n", L"@@\n a\n-b\n", "LF", 1, L"a\n",
         L"Hunk 1 (@@): Deletion overrun. The patch was not applied."},
        {"context mismatch strict", L"a\nb\n", L"@@\n x\n", "LF", 1, L"a\nb\n",
         L"Hunk 1 (@@): Context mismatch at line 1. The patch was not applied."},
        // Tolerant mode once applied such hunks anyway: context past the end stopped the patch silently, a context
        // line found nowhere kept the cursor's line in its place, a deletion found nowhere was dropped.
        {"tolerant context past the end", L"a\n", L"@@\n a\n b\n+never\n", "LF", 0, L"a\n",
         L"Hunk 1 (@@): Context line \"b\" not found near line 2. The patch was not applied."},
        {"tolerant context found nowhere", L"a\nb\n", L"@@\n x\n+n\n", "LF", 0, L"a\nb\n",
         L"Hunk 1 (@@): Context line \"x\" not found near line 1. The patch was not applied."},
        {"tolerant deletion found nowhere", L"a\nb\n", L"@@\n-x\n+n\n", "LF", 0, L"a\nb\n",
         L"Hunk 1 (@@): Deletion line \"x\" not found near line 1. The patch was not applied."},
        {"tolerant lets context lines lie apart", L"a\nb\nc\n", L"@@ -1,2 +1,2 @@\n a\n-c\n+C\n", "LF", 0, L"a\nb\nC\n",
         L""},
        {"strict needs them in a row", L"a\nb\nc\n", L"@@ -1,2 +1,2 @@\n a\n-c\n+C\n", "LF", 1, L"a\nb\nc\n",
         L"Hunk 1 (@@ -1,2 +1,2 @@): Deletion mismatch at line 2. The patch was not applied."},
        // Inside a hunk "--- "/"+++ " lines are changes; they were once skipped as file headers.
        {"deletion of '-- x' in a hunk", L"-- x\ny\n", L"@@\n--- x\n y\n", "LF", 1, L"y\n", L""},
        {"counted hunk changes '-- '/'++ ' lines", L"-- x\nb\n", L"@@ -1,2 +1,2 @@\n--- x\n+++ y\n b\n", "LF", 1,
         L"++ y\nb\n", L""},
        {"headers after a counted hunk", L"a\nb\n", L"--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+A\n--- a/g\n+++ b/g\n", "LF",
         1, L"A\nb\n", L""},
        {"header pair ends an uncounted hunk", L"a\nb\n", L"@@\n-a\n--- a/g\n+++ b/g\n", "LF", 1, L"b\n", L""},
        {"CRLF source with LF token", L"a\r\nb\r\n", L"@@\n a\n-b\n", "LF", 1, L"a\r\nb\r\n",
         L"Hunk 1 (@@): Context mismatch at line 1. The patch was not applied."},
        {"CRLF source and token", L"a\r\nb\r\n", L"@@\r\n a\r\n-b\r\n+B\r\n", "CRLF", 1, L"a\r\nB\r\n", L""},
        {"unknown token means CRLF", L"a\r\nb\r\n", L"@@\n-a\n", "MIXED", 1, L"b\r\n", L""},
        {"two hunks in order", L"1\n2\n3\n4\n5\n", L"@@ -2 @@\n-2\n+two\n@@ -4 @@\n 3\n-4\n+four\n", "LF", 0,
         L"1\ntwo\n3\nfour\n5\n", L""},
        {"empty patch", L"a\n", L"", "LF", 1, L"a\n", L""},
    };
    ExpectApplied(cases);
}

// Pins the search limit from both sides, then tests the line finder directly with small inputs.
TEST(DiffEngineTest, TolerantWindowEdge) {
    // The hunk's first line is found at line 1; its next line may lie up to 400 lines after it.
    for (int gap : {401, 402}) {
        std::wstring src;
        for (int i = 1; i <= gap; ++i)
            src += L"l" + std::to_wstring(i) + L"\n";
        src += L"target\nend\n";
        std::wstring error;
        const std::wstring out = INT_Diff_ApplyUnifiedW(src, L"@@\n l1\n target\n+added\n", "LF", 0, error, 0);
        if (gap == 401) {
            EXPECT_TRUE(error.empty()) << error;
            // Shows that the skipped lines stay in place and that the addition goes right after
            // the target, not after "l1".
            EXPECT_NE(out.find(L"l401\ntarget\nadded\nend\n"), std::wstring::npos);
        } else {
            EXPECT_EQ(error, L"Hunk 1 (@@): Context line \"target\" not found near line 2. The patch was not applied.");
            EXPECT_EQ(out, src);
        }
    }
    std::vector<std::wstring> lines = {L"a", L"b", L"c"};
    EXPECT_EQ(INT_Diff_FindLineW(lines, 1, L"c", -1), 3);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 1, L"c", 1), 0);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 0, L"a", 0), 1);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 4, L"a", 5), 0);
}

// Builds text with "\n" after each line, the last one included, so it suits rows that use the LF
// token. An empty list gives an empty string.
std::wstring Lines(std::initializer_list<const wchar_t*> lines) {
    std::wstring text;
    for (const wchar_t* line : lines)
        text += std::wstring(line) + L"\n";
    return text;
}

// Hunks go where their headers say, nearest match first, each later one shifted by the offset at which the one
// before it was found. The engine once ignored the header lines: in strict mode every hunk that did not start at
// line 1 failed, and tolerant mode took the first matching line after the cursor.
TEST(DiffEngineTest, HunksPlacedByTheirHeaders) {
    const std::wstring ten = Lines({L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"});
    const std::wstring xs = Lines({L"a", L"x", L"b", L"x", L"c", L"x", L"d"});
    const std::wstring shifted = Lines({L"p", L"q", L"a", L"x", L"b", L"x", L"c", L"x", L"d"});
    const ApplyCase cases[] = {
        {"two hunks", ten, L"@@ -3,2 +3,3 @@\n 3\n+3a\n 4\n@@ -8,1 +9,1 @@\n-8\n+eight\n", "LF", 1,
         Lines({L"1", L"2", L"3", L"3a", L"4", L"5", L"6", L"7", L"eight", L"9", L"10"}), L""},
        {"nearest of equal lines", xs, L"@@ -4 +4 @@\n-x\n+X\n", "LF", 1,
         Lines({L"a", L"x", L"b", L"X", L"c", L"x", L"d"}), L""},
        {"nearest of equal lines, tolerant", xs, L"@@ -6 +6 @@\n-x\n+X\n", "LF", 0,
         Lines({L"a", L"x", L"b", L"x", L"c", L"X", L"d"}), L""},
        {"offset carried to the next hunk", shifted, L"@@ -2 +2 @@\n-x\n+X1\n@@ -6 +6 @@\n-x\n+X3\n", "LF", 1,
         Lines({L"p", L"q", L"a", L"X1", L"b", L"x", L"c", L"X3", L"d"}), L""},
        {"insertion after a line", Lines({L"a", L"b", L"c"}), L"@@ -2,0 +3 @@\n+new\n", "LF", 1,
         Lines({L"a", L"b", L"new", L"c"}), L""},
        {"insertion at the top", Lines({L"a"}), L"@@ -0,0 +1 @@\n+top\n", "LF", 1, Lines({L"top", L"a"}), L""},
        {"hunk before the previous one", ten, L"@@ -6 +6 @@\n-6\n+six\n@@ -2 +2 @@\n-2\n+two\n", "LF", 1, ten,
         L"Hunk 2 (@@ -2 +2 @@): Deletion mismatch at line 7. The patch was not applied."},
    };
    ExpectApplied(cases);
}

// A tolerant patch whose second hunk's context is nowhere in the text applies no hunk at all (it once applied the
// first and put the second's additions at the cursor).
TEST(DiffEngineTest, TolerantPatchAppliesWholeOrNotAtAll) {
    const std::wstring src = Lines({L"one", L"two", L"three"});
    std::wstring error;
    const std::wstring out = INT_Diff_ApplyUnifiedW(
        src, L"@@ -1 +1 @@\n-one\n+ONE\n@@ -3,2 +3,3 @@\n three\n+four\n five\n", "LF", 0, error, 0);
    EXPECT_EQ(out, src);
    EXPECT_EQ(error,
              L"Hunk 2 (@@ -3,2 +3,3 @@): Context line \"five\" not found near line 4. The patch was not applied.");
}

TEST(DiffEngineTest, ValidateTable) {
    struct Case {
        std::wstring patch;
        const wchar_t* message;  // nullptr: passes
    };
    // Extended header lines are accepted in any letter case, and "@@" counts as a marker even in
    // the middle of a line. A hunk of context alone is refused because it changes nothing, and a
    // line after the marker without a known prefix, such as "hello", is a format error.
    const Case cases[] = {
        {L"", L"Patch content is empty."},
        {L"DIFF --git a b\nindex 83db48f..bf269f4 100644\nnew file mode 100644\nDeleted File Mode 1\nrename from "
         L"a\nRENAME TO b\n"
         L"similarity index 90%\nBinary files a and b differ\n@@ -1 +1 @@\n-a\n+b\n",
         nullptr},
        {L"@@\nhello\n", L"Invalid patch line format encountered."},
        {L"@@ -1 +1 @@\n context\n", L"Patch does not contain any additive or deletive hunks."},
        {L"-a\n+b\n", L"Patch does not look like a unified diff (missing @@ hunk marker)."},
        {L"x @@ y\n-a\r\n\\ No newline\n", nullptr},
        {L"--- a/f\r\n+++ b/f\r\n@@ -1 +1 @@\r\n--- old\r\n+++ new\r\n", nullptr},  // changes, not headers
    };
    for (const auto& c : cases) {
        std::wstring code, message;
        const bool ok = INT_Diff_ValidatePatch(c.patch, code, message);
        if (c.message == nullptr) {
            EXPECT_TRUE(ok) << message;
            EXPECT_TRUE(code.empty());
        } else {
            EXPECT_FALSE(ok);
            // The failing rows share one code, so only the message tells the causes apart.
            EXPECT_EQ(code, L"INVALID_PATCH");
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(DiffEngineTest, EightBitFormDetectsNewlineAndDropsMark) {
    std::string error;
    // The source uses LF although the token says CRLF, and the result keeps LF: this form goes by
    // the newline found in the text. The literal is split after the mark because a hex escape
    // takes as many hex digits as follow, and "a" is one.
    EXPECT_EQ(INT_Diff_ApplyUnifiedA("\xEF\xBB\xBF"
                                     "a\nb\n",
                                     "@@\n a\n-b\n+B\n", "CRLF", 1, error, 0),
              "a\nB\n");
    EXPECT_TRUE(error.empty());
    // Reuses the error string that the first call left empty, so the message below must come from
    // this call. The text comes back as it was, still without a final newline.
    EXPECT_EQ(INT_Diff_ApplyUnifiedA("a\nb", "@@\n-x\n", "LF", 1, error, 0), "a\nb");
    EXPECT_EQ(error, "Hunk 1 (@@): Deletion mismatch at line 1. The patch was not applied.");
    // This form takes no token, mode or error argument. A lone "\r" is recognised as the newline,
    // and the patch may use "\n" between its own lines.
    EXPECT_EQ(INT_Diff_ApplyDefaultA("a\rb", "@@\n a\n-b\n+c\n"), "a\rc");
}

TEST(DiffEngineTest, LoadTextFileClassifiesEncodings) {
    const std::wstring dir = testenv::MakeScratchDir(L"diffload");
    struct Case {
        const wchar_t* name;
        std::string bytes;
        int32_t cls;
        int32_t bom;
        const char* ending;
    };
    // The UTF-16 rows pass an explicit length because a plain literal would stop at its first zero
    // byte; 8 counts two mark bytes and three two-byte characters. A file with no newline at all,
    // "abc", is expected to report CRLF.
    const Case cases[] = {
        {L"u16bom.txt",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8),
         3, 1, "CRLF"},
        {L"u8bom.txt",
         "\xEF\xBB\xBF"
         "a\nb",
         2, 1, "LF"},
        {L"u16.txt", std::string("a\0\n\0", 4), 4, 0, "LF"},
        {L"plain.txt", "abc", 5, 0, "CRLF"},
    };
    for (const auto& c : cases) {
        // ASSERT stops the test if the file cannot be written, since the checks below would then
        // say nothing about the loader.
        ASSERT_TRUE(testenv::WriteBytes(dir + L"\\" + c.name, c.bytes));
        std::string content, ending;
        std::wstring wide;
        // The flag starts at 0 here so that a successful load has to set it. For the missing file
        // below it starts at 1, so that a failed load has to clear it.
        int32_t cls = 0, bom = 0, ok = 0;
        INT_Diff_LoadTextFile(HTP_WideToUtf8(dir + L"\\" + c.name), content, wide, cls, ending, bom, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(cls, c.cls) << HTP_WideToUtf8(c.name);
        EXPECT_EQ(bom, c.bom) << HTP_WideToUtf8(c.name);
        EXPECT_EQ(ending, c.ending) << HTP_WideToUtf8(c.name);
    }
    std::string content, ending;
    std::wstring wide;
    int32_t cls = 0, bom = 0, ok = 1;
    INT_Diff_LoadTextFile(HTP_WideToUtf8(dir + L"\\missing.txt"), content, wide, cls, ending, bom, ok);
    EXPECT_EQ(ok, 0);
    testenv::RemoveTree(dir);
}

}  // namespace
