#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/test_env.h"
#include "tools/files/path_routines.h"

namespace {

TEST(PathText, StripQuotes) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"  \"C:\\a b\\c\"  ", L"C:\\a b\\c"},
        {L"'C:\\x'", L"C:\\x"},
        {L"\"' C:\\nested '\"", L"C:\\nested"},  // two pairs, blanks between them trimmed
        {L"\\\"C:\\esc\\\"", L"C:\\esc"},        // escaped quotes count as quotes
        {L"C:\\O'Neil\\f", L"C:\\ONeil\\f"},     // a quote inside a name is removed too
        {L"\"", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input: " << std::string(c.in, c.in + wcslen(c.in)).c_str());
        EXPECT_EQ(INT_Path_StripQuotes(c.in), c.out);
    }
}

TEST(PathText, NormalizeDirAndParent) {
    struct Case {
        const wchar_t* in;
        const wchar_t* dir;
        const wchar_t* parent;
    };
    const Case cases[] = {
        {L"C:\\", L"C:\\", L"C:"},
        {L"C:/a/b//", L"C:\\a\\b", L"C:\\a\\b\\"},
        {L" D:\\x\\y.txt ", L"D:\\x\\y.txt", L"D:\\x"},
        {L"C:\\file.txt", L"C:\\file.txt", L"C:"},
        {L"name.txt", L"name.txt", L""},
        {L"\\\\", L"\\\\", L"\\"},
        {L"", L"", L""},
        {L"   ", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input: " << std::string(c.in, c.in + wcslen(c.in)).c_str());
        EXPECT_EQ(INT_Path_NormalizeDir(c.in), c.dir);
        EXPECT_EQ(INT_Path_ParentDir(c.in), c.parent);
    }
}

class DirTree : public ::testing::Test {
  protected:
    void SetUp() override { root_ = testenv::MakeScratchDir(L"dirtree"); }
    void TearDown() override { testenv::RemoveTree(root_); }
    std::wstring root_;
};

TEST_F(DirTree, CreatesOnlyMissingLevels) {
    int32_t error = -1, created = -1;
    EXPECT_TRUE(INT_File_EnsureDirTree(root_, error, created));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(INT_Path_IsDirectory(root_));

    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\a").c_str(), nullptr));
    EXPECT_TRUE(INT_File_MakeDirs(root_ + L"/a/b/c/", error, created));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(created, 2);
    EXPECT_TRUE(INT_Path_IsDirectory(root_ + L"\\a\\b\\c"));
}

TEST_F(DirTree, StopsAtAFileInTheWay) {
    ASSERT_TRUE(testenv::WriteBytes(root_ + L"\\blocker", "x"));
    int32_t error = 0, created = 0;
    EXPECT_FALSE(INT_File_EnsureDirTree(root_ + L"\\blocker\\sub", error, created));
    EXPECT_EQ(error, 183);
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(INT_Path_IsDirectory(root_ + L"\\blocker"));
}

TEST_F(DirTree, RefusesEmptyNamesAndUnreachableShares) {
    int32_t error = 0, created = 0;
    EXPECT_FALSE(INT_File_EnsureDirTree(L"  ", error, created));
    EXPECT_EQ(error, 123);
    EXPECT_FALSE(INT_File_EnsureDirTree(L"zq", error, created));  // two characters, not a folder
    EXPECT_EQ(error, 123);
    for (const wchar_t* unc : {L"\\\\noserver-vh\\share\\dir", L"\\\\onlyserver", L"\\\\s\\"}) {
        EXPECT_FALSE(INT_File_EnsureDirTree(unc, error, created));
        EXPECT_EQ(error, 53);
        EXPECT_EQ(created, 0);
    }
}

}  // namespace
