#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "config/atomic_file.h"
#include "support/test_env.h"

namespace {

std::vector<std::wstring> TempLeftovers(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*.mcp-tmp-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

bool FailingRandom(unsigned char*, uint32_t) {
    return false;
}

class AtomicFile : public testing::Test {
  protected:
    void SetUp() override { dir_ = testenv::MakeScratchDir(L"atomic"); }
    void TearDown() override {
        UTL_SetRandomSource(nullptr);
        testenv::RemoveTree(dir_);
    }
    std::wstring dir_;
};

TEST_F(AtomicFile, CreatesNewFileWithNormalAttributesAndNoLeftovers) {
    const std::wstring target = dir_ + L"\\new.txt";
    ASSERT_EQ(UTL_AtomicReplaceFile(target, "hello\r\n", 0), 1);
    EXPECT_EQ(testenv::ReadBytes(target), "hello\r\n");
    const DWORD attrs = GetFileAttributesW(target.c_str());
    EXPECT_EQ(attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u);
    EXPECT_TRUE(TempLeftovers(dir_).empty());
}

TEST_F(AtomicFile, OverwriteFlagAndFolderTargets) {
    const std::wstring target = dir_ + L"\\x.bin";
    ASSERT_TRUE(testenv::WriteBytes(target, "old content that is longer"));
    EXPECT_EQ(UTL_AtomicReplaceFile(target, "new", 0), 0);  // refused: exists, overwrite 0
    EXPECT_EQ(testenv::ReadBytes(target), "old content that is longer");
    EXPECT_EQ(UTL_AtomicReplaceFile(target, "new", 1), 1);
    EXPECT_EQ(testenv::ReadBytes(target), "new");
    EXPECT_EQ(UTL_AtomicReplaceFile(dir_, "x", 1), 0);  // a folder is never replaced
    EXPECT_EQ(UTL_AtomicReplaceFile(L"", "x", 1), 0);
    EXPECT_TRUE(TempLeftovers(dir_).empty());
}

TEST_F(AtomicFile, EmptyDataWritesEmptyFile) {
    const std::wstring target = dir_ + L"\\empty.txt";
    ASSERT_TRUE(testenv::WriteBytes(target, "something"));
    EXPECT_EQ(UTL_AtomicWriteFileW(target, ""), 1);
    std::string back = "x";
    EXPECT_EQ(UTL_ReadFileBytesW(target, back), 1);
    EXPECT_TRUE(back.empty());
}

TEST_F(AtomicFile, HiddenTargetStaysHidden) {
    const std::wstring target = dir_ + L"\\hidden.txt";
    ASSERT_TRUE(testenv::WriteBytes(target, "a"));
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(UTL_AtomicWriteFileW(target, "b"), 1);
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(testenv::ReadBytes(target), "b");
}

TEST_F(AtomicFile, FailingRandomSourceCreatesNothing) {
    const std::wstring target = dir_ + L"\\keep.txt";
    ASSERT_TRUE(testenv::WriteBytes(target, "keep"));
    UTL_SetRandomSource(&FailingRandom);
    EXPECT_TRUE(UTL_RandomHexId().empty());
    EXPECT_EQ(UTL_AtomicWriteFileW(target, "lost?"), 0);
    EXPECT_EQ(testenv::ReadBytes(target), "keep");
    EXPECT_TRUE(TempLeftovers(dir_).empty());
}

TEST_F(AtomicFile, LongPathsWork) {
    std::wstring folder = dir_;
    while (folder.size() < 260) {
        folder += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    const std::wstring target = folder + L"\\long.txt";
    ASSERT_GE(target.size(), 248u);
    EXPECT_EQ(UTL_AtomicWriteFileW(target, "deep"), 1);
    EXPECT_EQ(UTL_FileExistsW(target), 1);
    std::string back;
    EXPECT_EQ(UTL_ReadFileBytesW(target, back), 1);
    EXPECT_EQ(back, "deep");
}

TEST_F(AtomicFile, WideTextIsWrittenAsUtf16LeWithoutMark) {
    const std::wstring target = dir_ + L"\\w.txt";
    ASSERT_EQ(UTL_AtomicWriteWideText(target, L"ab"), 1);
    EXPECT_EQ(testenv::ReadBytes(target), std::string("a\0b\0", 4));
}

TEST_F(AtomicFile, ExistenceAndReadOfMissingFiles) {
    std::string bytes = "stale";
    EXPECT_EQ(UTL_ReadFileBytesW(dir_ + L"\\missing", bytes), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(UTL_FileExistsW(dir_ + L"\\missing"), 0);
    EXPECT_EQ(UTL_FileExistsW(dir_), 0);  // a folder is not a file
}

TEST(AtomicFileIds, RandomHexIdsAreUpperHexAndDistinct) {
    const std::wstring a = UTL_RandomHexId();
    const std::wstring b = UTL_RandomHexId();
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
    EXPECT_NE(a, b);
}

TEST_F(AtomicFile, LockIsReentrantAndBlocksOtherThreads) {
    intptr_t outer = 0;
    intptr_t inner = 0;
    ASSERT_EQ(UTL_FileTxn_Lock(outer), 1);
    ASSERT_EQ(UTL_FileTxn_Lock(inner), 1);  // the same thread may take it again
    UTL_FileTxn_Unlock(inner);

    std::atomic<int> result{-1};
    const std::wstring target = dir_ + L"\\locked.txt";
    std::thread writer([&] { result = UTL_AtomicWriteFileW(target, "later"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(result.load(), -1) << "the writer must wait while another thread holds the lock";
    EXPECT_EQ(UTL_FileExistsW(target), 0);
    UTL_FileTxn_Unlock(outer);
    writer.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(testenv::ReadBytes(target), "later");
}

}  // namespace
