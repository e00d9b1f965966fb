/*
 * Checks how UTL_ResolvePath turns configured paths into full Windows paths and how
 * UTL_ToLongPathW adds the long-path prefix. The fixture poses a fresh scratch folder as the
 * program folder, so expected results for relative paths are built from base_ at run time. Tables
 * of cases cover the absolute, relative and base-folder forms, while the shell and process folders
 * are compared with what X_AC and the current directory report. The long-path test works on text
 * alone and needs no fixture.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "config/config_file.h"
#include "config/path_resolve.h"
#include "core/base_files.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

// The base folder falls back to the program folder while no stored base folder exists, so a scratch folder
// posing as the program folder is the base folder of these tests.
class PathResolve : public testing::Test {
  protected:
    void SetUp() override {
        // The trailing backslash is part of the value, so the tests can form expected paths by
        // plain joining, as in base_ + "a.txt".
        dir_ = testenv::MakeScratchDir(L"paths") + L"\\";
        program_ = std::make_unique<cfgtest::ProgramFolderOverride>(dir_);
        base_ = HTP_WideToUtf8(dir_);
    }
    void TearDown() override {
        // The override is released before the tree is removed, so it does not outlive the folder
        // it was made for.
        program_.reset();
        testenv::RemoveTree(dir_);
    }
    std::wstring dir_;
    std::string base_;  // with its trailing backslash
    std::unique_ptr<cfgtest::ProgramFolderOverride> program_;
};

TEST_F(PathResolve, AbsoluteFormsAndWhitespace) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Forward slashes become backslashes and the case of the drive letter is kept. A leading or
    // trailing space is not trimmed: the returned text is then an error code in place of a path.
    const Case cases[] = {
        {"C:\\data\\a.txt", "C:\\data\\a.txt"},
        {"c:/temp/a.txt", "c:\\temp\\a.txt"},
        {"\\\\srv\\share\\f.txt", "\\\\srv\\share\\f.txt"},
        {"//srv/share/f.txt", "\\\\srv\\share\\f.txt"},
        {"\\\\srv\\share\\..\\f.txt", "\\\\srv\\share\\..\\f.txt"},  // ".." is left to the callers
        {"C:\\a\\..\\b.txt", "C:\\a\\..\\b.txt"},
        {" C:\\data\\a.txt", "ERR::AMBIGUOUS_PATH_WHITESPACE"},
        {"C:\\data\\a.txt ", "ERR::AMBIGUOUS_PATH_WHITESPACE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UTL_ResolvePath(c.path), c.expected);
    }
}

TEST_F(PathResolve, RelativeFormsJoinTheBaseFolder) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // Slashes are turned, but ".." is not collapsed. A base-folder word is replaced by the folder,
    // and "%basedir%a.txt" needs no separator after it. "BaseDir" alone gives the folder without
    // its last backslash, whereas an empty path gives it with one. A "?" name that is not
    // recognised is joined like any other relative path.
    const Case cases[] = {
        {"a.txt", base_ + "a.txt"},
        {"..\\up.txt", base_ + "..\\up.txt"},
        {"../x/../y.txt", base_ + "..\\x\\..\\y.txt"},
        {"sub/b.txt", base_ + "sub\\b.txt"},
        {"C:", base_ + "C:"},  // a drive letter without a backslash is relative
        {"C:file.txt", base_ + "C:file.txt"},
        {"${BaseDir}\\a.txt", base_ + "a.txt"},
        {"%basedir%a.txt", base_ + "a.txt"},
        {"$basedir/a.txt", base_ + "a.txt"},
        {"basedir/a.txt", base_ + "a.txt"},
        // the bare words count only as a whole first segment
        {"basedirectory\\a.txt", base_ + "basedirectory\\a.txt"},
        {"$basedirx\\a.txt", base_ + "$basedirx\\a.txt"},
        {"BaseDir", base_.substr(0, base_.size() - 1)},
        {"?desktop", base_ + "?desktop"},  // no backslash: not a folder form
        {"?nosuchname\\a.txt", base_ + "?nosuchname\\a.txt"},
        {"?sysfolder(0)\\a.txt", base_ + "?sysfolder(0)\\a.txt"},
        {"?exepath\\tool.exe", base_ + "tool.exe"},
        {"", base_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UTL_ResolvePath(c.path), c.expected);
    }
}

TEST_F(PathResolve, ShellAndProcessFolders) {
    const std::string desktop = X_AC(0);
    const std::string appdata = X_AC(26);
    // More than three characters rules out an empty result or a bare drive root such as "C:\".
    ASSERT_GT(desktop.size(), 3u);
    EXPECT_EQ(UTL_ResolvePath("?desktop\\a.txt"), desktop + "a.txt");
    EXPECT_EQ(UTL_ResolvePath("?DESKTOP\\a.txt"), desktop + "a.txt");
    EXPECT_EQ(UTL_ResolvePath("?sysfolder(26)\\a.txt"), appdata + "a.txt");
    EXPECT_EQ(UTL_ResolvePath("?temp\\x"), X_AC(28) + "Temp\\x");
    EXPECT_EQ(UTL_ResolvePath("\\"), base_.substr(0, 3));  // the root of the program's drive

    wchar_t cwd[MAX_PATH];
    // The call returns the length without the terminator, or 0 on failure. The next line reads two
    // characters, so a shorter result must stop the test.
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 2u);
    const std::string drive = HTP_WideToUtf8(std::wstring(cwd, 2));
    // A path with one leading backslash takes the drive of the current directory, unlike the lone
    // backslash above, which takes the program's drive.
    EXPECT_EQ(UTL_ResolvePath("\\data\\x.txt"), drive + "\\data\\x.txt");
    EXPECT_EQ(UTL_ResolvePath("/data/x.txt"), drive + "\\data\\x.txt");

    // The path is global state, so it is put back below. The check between is an EXPECT, which
    // lets the restore run even when it fails.
    const std::wstring savedConfig = MCP_ConfigFilePath;
    MCP_ConfigFilePath = L"D:\\cfg\\mcp_config.json";
    EXPECT_EQ(UTL_ResolvePath("?path\\notes.txt"), "D:\\cfg\\notes.txt");
    MCP_ConfigFilePath = savedConfig;
}

TEST_F(PathResolve, BaseFolderEndsInBackslashAndExists) {
    EXPECT_EQ(UTL_GetBaseDir(), dir_);
    EXPECT_EQ(UTL_GetBaseDirClean(), base_);
}

TEST(LongPath, Prefixes) {
    // "C:\" and 244 letters make 247 characters, the longest drive path here that stays as it is.
    // One more letter brings the prefix.
    const std::wstring short247 = L"C:\\" + std::wstring(244, L'a');
    const std::wstring long248 = L"C:\\" + std::wstring(245, L'a');
    ASSERT_EQ(short247.size(), 247u);
    EXPECT_EQ(UTL_ToLongPathW(short247), short247);
    EXPECT_EQ(UTL_ToLongPathW(long248), L"\\\\?\\" + long248);
    // A share path gets the prefix at any length, as this short one shows, with "\\?\UNC\" in
    // place of its two leading backslashes. A path already prefixed and a relative one come back
    // unchanged.
    EXPECT_EQ(UTL_ToLongPathW(L"\\\\srv\\share\\f"), L"\\\\?\\UNC\\srv\\share\\f");
    EXPECT_EQ(UTL_ToLongPathW(L"\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
    EXPECT_EQ(UTL_ToLongPathW(L"rel\\x"), L"rel\\x");
}

}  // namespace
