#include <gtest/gtest.h>
#include <windows.h>

#include "config/file_utils.h"
#include "config/text_files.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

class FileRoutines : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"files");
        base_ = HTP_WideToUtf8(dir_) + "\\";
        cfgtest::TakeLog();
    }
    void TearDown() override { testenv::RemoveTree(dir_); }
    bool Put(const std::string& name, const std::string& bytes) {
        return testenv::WriteBytes(HTP_Utf8ToWide(base_ + name), bytes);
    }
    std::string Get(const std::string& name) { return testenv::ReadBytes(HTP_Utf8ToWide(base_ + name)); }
    std::wstring dir_;
    std::string base_;
};

// Separators collapse, but a leading "\\" or "\\?\" survives: long paths and shares are made where asked.
TEST_F(FileRoutines, MakeAllDirsKeepsLongPathAndSharePrefixes) {
    EXPECT_EQ(UTL_MakeAllDirs(base_ + "a//b\\\\c"), 1);
    EXPECT_TRUE(GetFileAttributesW(HTP_Utf8ToWide(base_ + "a\\b\\c").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(UTL_MakeAllDirs("\\\\?\\" + base_ + "long\\x"), 1);
    EXPECT_NE(GetFileAttributesW(HTP_Utf8ToWide(base_ + "long\\x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(UTL_MakeAllDirs("\\\\nosuchhost-vh\\share\\\\x"), 0);
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"Could not ccreate Folder: \\\\nosuchhost-vh\\share\\x ."), std::wstring::npos);
}

// The path is UTF-8: folders whose names are outside the ANSI code page are made, not mangled.
TEST_F(FileRoutines, MakeAllDirsMakesUnicodeFolders) {
    const std::string tree = base_ +
                             "\xC3\xBC"
                             "ber\\\xE6\x97\xA5\xE6\x9C\xAC\\\xCE\x94";  // über\日本\Δ
    EXPECT_EQ(UTL_MakeAllDirs(tree), 1);
    EXPECT_EQ(GetFileAttributesW(HTP_Utf8ToWide(tree).c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileRoutines, WriteTextUnifiesBreaksAndVerifies) {
    ASSERT_TRUE(UTL_WriteFile_Text(base_ + "t.txt", "one\ntwo\rthree", false));
    EXPECT_EQ(Get("t.txt"), "one\r\ntwo\r\nthree");
    ASSERT_TRUE(UTL_WriteFile_Text(base_ + "t.txt", "four\n", true));
    EXPECT_EQ(Get("t.txt"), "one\r\ntwo\r\nthreefour\r\n");
    ASSERT_TRUE(UTL_WriteFile_Text(base_ + "t.txt", "short", false));
    EXPECT_EQ(Get("t.txt"), "short");
    // doubled separators collapse, a long-path prefix does not
    ASSERT_TRUE(UTL_WriteFile_Text("\\\\?\\" + base_ + "\\\\u.txt", "x", false));
    EXPECT_EQ(Get("u.txt"), "x");
    EXPECT_FALSE(UTL_WriteFile_Text(base_ + "no\\such\\v.txt", "x", false));
    EXPECT_NE(cfgtest::TakeLog().find(L"UTL_WriteFile_Text: Write operation failed for path: '"), std::wstring::npos);

    ASSERT_TRUE(Put("b.bin", std::string(100, 'z')));
    EXPECT_EQ(UTL_WriteFileBytes(base_ + "b.bin", std::string("\0ab", 3)), 1);
    EXPECT_EQ(Get("b.bin"), std::string("\0ab", 3));
    EXPECT_EQ(UTL_WriteFileBytes("  ", "x"), 0);
}

TEST_F(FileRoutines, AnalyzeFileEncodingsAndLines) {
    struct Case {
        std::string bytes;
        int32_t encoding;
        int32_t lines;
    };
    const Case cases[] = {
        {"", 5, 0},
        {std::string("A\0B\0", 4), 4, 1},
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0b\0",
                     10),
         3, 2},
        {"\xEF\xBB\xBFx\r\n", 2, 1},
        {"a\nb", 5, 2},
        {"a\r\r\nb", 5, 3},
        {std::string(9000, 'x') + "\r" + "\n" + "y", 5, 2},  // a break across the read-ahead buffer
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "f" + std::to_string(n++);
        ASSERT_TRUE(Put(name, c.bytes));
        int32_t encoding = -1, lines = -1;
        EXPECT_TRUE(UTL_AnalyzeFile(base_ + name, encoding, lines));
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(lines, c.lines);
    }
    int32_t encoding = -1, lines = -1;
    EXPECT_FALSE(UTL_AnalyzeFile(base_ + "missing", encoding, lines));
    EXPECT_EQ(encoding, 0);
}

TEST(PathParts, HoldingFolderAndFileName) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a"},
        {L"C:/a/b", L"C:\\a"},
        {L"\\\\srv\\share\\dir\\f", L"\\\\srv\\share\\dir"},
        {L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a"},
        {L"rel\\f.txt", L"rel"},
        {L"C:\\b.txt", L""},
        {L"\\\\srv\\share\\f", L""},
        {L"f.txt", L""},
        {L"C:\\a\\", L"C:\\a"},
        {L"C:\\a\\b\\", L"C:\\a\\b"},
        {L"  ", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTL_NormalizePathW(c.path), c.folder) << HTP_WideToUtf8(c.path);
    EXPECT_EQ(UTL_FileNameFromPath("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(UTL_FileNameFromPath("a/b.txt"), "a/b.txt");
    EXPECT_EQ(UTL_IsAbsolutePath(" \\\\srv\\x "), 1);
    EXPECT_EQ(UTL_NormalizeDirPath(" D:/work\r\n"), "D:\\work\\");
    EXPECT_EQ(UTL_NormalizeDirPath("\\"), "");
}

TEST_F(FileRoutines, ProbesAndNames) {
    struct Case {
        std::string bytes;
        int32_t encoding;
        const char* style;
        int32_t bom;
    };
    const Case cases[] = {
        {"", 5, "", 0},
        {std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         3, "LF", 1},
        {std::string("\xFE\xFF\0a\0\r\0\n", 8), 6, "CRLF", 1},
        {"\xEF\xBB\xBFx\ry", 2, "CR", 1},
        {"a\nb\r\nc", 5, "CRLF", 0},
        {"plain", 5, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "p" + std::to_string(n++);
        ASSERT_TRUE(Put(name, c.bytes));
        int32_t encoding = -1, bom = -1, success = -1;
        std::string style = "?";
        UTL_DetectLineEndingStyle(HTP_Utf8ToWide(base_ + name), encoding, style, bom, success);
        EXPECT_EQ(success, 1);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(bom, c.bom);
    }
    int32_t encoding = -1, bom = -1, success = -1;
    std::string style;
    UTL_DetectLineEndingStyle(HTP_Utf8ToWide(base_ + "missing"), encoding, style, bom, success);
    EXPECT_EQ(success, 0);

    EXPECT_EQ(UTL_SanitizeFileName(" a:b*c\x01 . "), "abc");
    EXPECT_EQ(UTL_SanitizeFileName(std::string(300, 'n')).size(), 240u);
    EXPECT_EQ(UTL_SanitizeFileName("..."), "");
    const std::string temp = UTL_MakeUniqueTempName(base_ + "x.txt");
    EXPECT_EQ(temp.rfind(base_ + "~", 0), 0u);
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    EXPECT_EQ(UTL_MakeUniqueTempName("x.txt"), "");

    ASSERT_TRUE(Put("u8", "\xEF\xBB\xBFhello"));
    std::string text;
    EXPECT_EQ(UTL_ReadUtf8TextFile(base_ + "u8", text), 1);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(UTL_ReadTextFileNoBom(base_ + "u8"), "hello");
    EXPECT_EQ(UTL_ReadFileBytes(base_ + "missing", text), 0);
    std::wstring first;
    EXPECT_EQ(UTL_ReadFirstWideChar(base_ + "u8", first), 1);
    EXPECT_EQ(first, std::wstring(1, static_cast<wchar_t>(0xBBEF)));
}

}  // namespace
