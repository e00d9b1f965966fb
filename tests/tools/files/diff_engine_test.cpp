#include "tools/files/diff_engine.h"

#include <string>

#include <gtest/gtest.h>

#include "net/text_encoding.h"
#include "support/test_env.h"

namespace {

struct ApplyCase {
    const char* name;
    std::wstring source;
    std::wstring patch;
    const char* token;
    int32_t strict;
    std::wstring want;
    std::wstring error;
};

TEST(DiffEngineTest, ApplyTable) {
    const ApplyCase cases[] = {
        // hunk header numbers are not read: the cursor starts at line 1
        {"strict ignores header", L"a\nb\nc\n", L"@@ -2,1 +2,1 @@\n-b\n+B\n", "LF", 1, L"a\nb\nc\n",
         L"Deletion mismatch at line 1."},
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
        {"context overrun strict", L"a\n", L"@@\n a\n b\n", "LF", 1, L"a\n", L"Context overrun."},
        {"context overrun tolerant stops", L"a\n", L"@@\n a\n b\n+never\n", "LF", 0, L"a\n", L""},
        {"deletion overrun strict", L"a\n", L"@@\n a\n-b\n", "LF", 1, L"a\n", L"Deletion overrun."},
        {"context mismatch strict", L"a\nb\n", L"@@\n x\n", "LF", 1, L"a\nb\n", L"Context mismatch at line 1."},
        {"tolerant unmatched context keeps line", L"a\nb\n", L"@@\n x\n+n\n", "LF", 0, L"a\nn\nb\n", L""},
        {"tolerant unmatched deletion ignored", L"a\nb\n", L"@@\n-x\n+n\n", "LF", 0, L"n\na\nb\n", L""},
        // Inside a hunk "--- "/"+++ " lines are changes; they were once skipped as file headers.
        {"deletion of '-- x' in a hunk", L"-- x\ny\n", L"@@\n--- x\n y\n", "LF", 1, L"y\n", L""},
        {"counted hunk changes '-- '/'++ ' lines", L"-- x\nb\n", L"@@ -1,2 +1,2 @@\n--- x\n+++ y\n b\n", "LF", 1,
         L"++ y\nb\n", L""},
        {"headers after a counted hunk", L"a\nb\n", L"--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+A\n--- a/g\n+++ b/g\n", "LF",
         1, L"A\nb\n", L""},
        {"header pair ends an uncounted hunk", L"a\nb\n", L"@@\n-a\n--- a/g\n+++ b/g\n", "LF", 1, L"b\n", L""},
        {"CRLF source with LF token", L"a\r\nb\r\n", L"@@\n a\n-b\n", "LF", 1, L"a\r\nb\r\n",
         L"Context mismatch at line 1."},
        {"CRLF source and token", L"a\r\nb\r\n", L"@@\r\n a\r\n-b\r\n+B\r\n", "CRLF", 1, L"a\r\nB\r\n", L""},
        {"unknown token means CRLF", L"a\r\nb\r\n", L"@@\n-a\n", "MIXED", 1, L"b\r\n", L""},
        {"two hunks in order", L"1\n2\n3\n4\n5\n", L"@@ -2 @@\n-2\n+two\n@@ -4 @@\n 3\n-4\n+four\n", "LF", 0,
         L"1\ntwo\n3\nfour\n5\n", L""},
        {"empty patch", L"a\n", L"", "LF", 1, L"a\n", L""},
    };
    for (const auto& c : cases) {
        std::wstring error = L"unset";
        const std::wstring out = INT_Diff_ApplyUnifiedW(c.source, c.patch, c.token, c.strict, error, 0);
        EXPECT_EQ(out, c.want) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(DiffEngineTest, TolerantWindowEdge) {
    // the context line "target" stands 400 or 401 lines after the cursor
    for (int gap : {400, 401}) {
        std::wstring src;
        for (int i = 1; i <= gap; ++i)
            src += L"l" + std::to_wstring(i) + L"\n";
        src += L"target\nend\n";
        std::wstring error;
        const std::wstring out = INT_Diff_ApplyUnifiedW(src, L"@@\n target\n+added\n", "LF", 0, error, 0);
        EXPECT_TRUE(error.empty());
        if (gap == 400) {
            EXPECT_NE(out.find(L"target\nadded\nend\n"), std::wstring::npos);
        } else {
            // not found: line 1 stands in for the context line and "added" follows it
            EXPECT_EQ(out.substr(0, 12), L"l1\nadded\nl2\n");
        }
    }
    std::vector<std::wstring> lines = {L"a", L"b", L"c"};
    EXPECT_EQ(INT_Diff_FindLineW(lines, 1, L"c", -1), 3);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 1, L"c", 1), 0);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 0, L"a", 0), 1);
    EXPECT_EQ(INT_Diff_FindLineW(lines, 4, L"a", 5), 0);
}

TEST(DiffEngineTest, ValidateTable) {
    struct Case {
        std::wstring patch;
        const wchar_t* message;  // nullptr: passes
    };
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
            EXPECT_EQ(code, L"INVALID_PATCH");
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(DiffEngineTest, EightBitFormDetectsNewlineAndDropsMark) {
    std::string error;
    EXPECT_EQ(INT_Diff_ApplyUnifiedA("\xEF\xBB\xBF"
                                     "a\nb\n",
                                     "@@\n a\n-b\n+B\n", "CRLF", 1, error, 0),
              "a\nB\n");
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(INT_Diff_ApplyUnifiedA("a\nb", "@@\n-x\n", "LF", 1, error, 0), "a\nb");
    EXPECT_EQ(error, "Deletion mismatch at line 1");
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
        ASSERT_TRUE(testenv::WriteBytes(dir + L"\\" + c.name, c.bytes));
        std::string content, ending;
        std::wstring wide;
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
