// FileMapC: mapping, writing through the view, resizing, and the error log beside the executable.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_map.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::ScratchDir;

std::wstring LogPath() {
    wchar_t module[MAX_PATH] = {};
    std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    return path.substr(0, path.rfind(L'.')) + L"_FileMapC_Err.log";
}

std::vector<std::string> LogLines() {
    const std::string text = testenv::ReadBytes(LogPath());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class FileMapTest : public testing::Test {
  protected:
    void SetUp() override { DeleteFileW(LogPath().c_str()); }
    void TearDown() override { DeleteFileW(LogPath().c_str()); }
};

TEST_F(FileMapTest, MapsWritesAndResizes) {
    ScratchDir dir(L"filemap");
    testenv::WriteBytes(dir.Wide("data.bin"), "abcdefgh");
    FileMapC map;
    ASSERT_EQ(map.FileMapC_Open(dir / "data.bin"), 1);
    EXPECT_EQ(map.FileMapC_IsViewOpen(), 1);
    EXPECT_EQ(map.FileMapC_GetSize(), 8);
    auto* view = static_cast<char*>(map.FileMapC_GetViewPointer());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 8), "abcdefgh");
    view[0] = 'X';

    map.FileMapC_Resize(16);
    EXPECT_EQ(map.FileMapC_IsViewOpen(), 1);
    EXPECT_EQ(map.FileMapC_GetSize(), 16);
    view = static_cast<char*>(map.FileMapC_GetViewPointer());
    EXPECT_EQ(std::string(view, 8), "Xbcdefgh");
    EXPECT_EQ(std::string(view + 8, 8), std::string(8, '\0'));
    std::memcpy(view + 8, "12345678", 8);

    map.FileMapC_Resize(0);  // refused: the view stays
    EXPECT_EQ(map.FileMapC_IsViewOpen(), 1);
    map.FileMapC_Close();
    EXPECT_EQ(map.FileMapC_IsViewOpen(), 0);
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("data.bin")), "Xbcdefgh12345678");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], ", invalid file size")) << lines[0];

    // Close on a closed object does nothing and logs nothing; opening again after a close works.
    map.FileMapC_Close();
    EXPECT_EQ(LogLines().size(), 1u);
    ASSERT_EQ(map.FileMapC_Open(dir / "data.bin"), 1);
    testenv::WriteBytes(dir.Wide("other.bin"), "xyz");
    ASSERT_EQ(map.FileMapC_Open(dir / "other.bin"), 1);  // the first file is released, not leaked
    HANDLE first = CreateFileW(dir.Wide("data.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    CloseHandle(first);
    map.FileMapC_Close();
}

TEST_F(FileMapTest, FailuresReturnZeroAndAreLogged) {
    ScratchDir dir(L"filemaperr");
    FileMapC map;
    EXPECT_EQ(map.FileMapC_Open(dir / "missing.bin"), 0);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], ", file not found")) << lines[0];
    // "MM-DD-YYYY, HH:MM:SS, "
    ASSERT_GE(lines[0].size(), 22u);
    EXPECT_EQ(lines[0][2], '-');
    EXPECT_EQ(lines[0][5], '-');
    EXPECT_EQ(lines[0].substr(10, 2), ", ");
    EXPECT_EQ(lines[0][14], ':');
    EXPECT_EQ(lines[0].substr(20, 2), ", ");

    testenv::WriteBytes(dir.Wide("empty.bin"), "");
    EXPECT_EQ(map.FileMapC_Open(dir / "empty.bin"), 0);
    lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(EndsWith(lines[1], ", empty file")) << lines[1];
    EXPECT_TRUE(EndsWith(lines[2], ", file open failed")) << lines[2];
    // The empty file was closed again.
    EXPECT_TRUE(DeleteFileW(dir.Wide("empty.bin").c_str()));

    EXPECT_EQ(map.FileMapC_Open(dir.path()), 0);  // a folder is not a file
    EXPECT_EQ(map.FileMapC_GetSize(), 0);
    EXPECT_EQ(map.FileMapC_GetViewPointer(), nullptr);
    map.FileMapC_Resize(10);
    lines = LogLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(EndsWith(lines[4], ", file not open"));
    EXPECT_TRUE(EndsWith(lines[5], ", file view not open"));
    EXPECT_TRUE(EndsWith(lines[6], ", file not open"));

    // Once the log holds 8000 bytes it stops growing; failures still return 0.
    testenv::WriteBytes(LogPath(), std::string(8000, '.'));
    EXPECT_EQ(map.FileMapC_Open(dir / "missing.bin"), 0);
    EXPECT_EQ(testenv::ReadBytes(LogPath()).size(), 8000u);
}

}  // namespace
