// List files, text lines, folder listings and line joining of the byte-string lists.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::ScratchDir;

std::vector<std::string> Items(int32_t list) {
    std::vector<std::string> out;
    for (int32_t n = SsLstFirst(list); n; n = SsLstNext(n)) {
        out.push_back(SsLstGet(n));
    }
    return out;
}

int32_t ListOf(const std::vector<std::string>& items) {
    const int32_t list = SsLstNew();
    for (const std::string& s : items) {
        SsLstAdd(list, s);
    }
    return list;
}

TEST(ListFiles, PackedFilesRoundTrip) {
    ScratchDir dir(L"listfiles");
    const std::vector<std::string> items = {std::string("a\0b", 3), "", "xyz"};
    const int32_t src = ListOf(items);
    testenv::WriteBytes(dir.Wide("ss.bin"), std::string(100, 'z'));  // a longer old content must go entirely
    SsLstFileStore(src, dir / "ss.bin");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("ss.bin")), SsLstStore(src));
    const int32_t dst = ListOf({"old"});
    SsLstFileRestore(dst, dir / "ss.bin");
    EXPECT_EQ(Items(dst), items);

    const int32_t qd = QdLstNew();
    QdLstAdd(qd, INT64_MIN);
    QdLstAdd(qd, -1);
    QdLstFileStore(qd, dir / "qd.bin");
    const int32_t qd2 = QdLstNew();
    QdLstFileRestore(qd2, dir / "qd.bin");
    EXPECT_EQ(QdLstStore(qd2), QdLstStore(qd));
    EXPECT_EQ(QdLstPeekFirst(qd2), INT64_MIN);

    const int32_t ex = ExLstNew();
    ExLstAdd(ex, 1.0L / 3.0L);
    ExLstFileStore(ex, dir / "ex.bin");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("ex.bin")), coretest::Hex("01000000") + coretest::ExBytes(1.0L / 3.0L));
    const int32_t ex2 = ExLstNew();
    ExLstFileRestore(ex2, dir / "ex.bin");
    EXPECT_EQ(coretest::ExBytes(ExLstPeekFirst(ex2)), coretest::ExBytes(1.0L / 3.0L));

    // Nothing happens for an empty path (Ex), a missing file or a folder; a damaged file raises 163 and keeps items.
    ExLstFileStore(ex, "");
    ExLstFileRestore(ex2, "");
    EXPECT_EQ(ExLstCount(ex2), 1);
    ContainerClearError();
    SsLstFileRestore(dst, dir / "missing.bin");
    SsLstFileRestore(dst, dir.path());
    SsLstFileRestore(dst, dir / "*.bin");
    EXPECT_EQ(Items(dst), items);
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(GetFileAttributesW(dir.Wide("missing.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    testenv::WriteBytes(dir.Wide("bad.bin"), coretest::Hex("01000000 05000000 61"));
    SsLstFileRestore(dst, dir / "bad.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(Items(dst), items);
    testenv::WriteBytes(dir.Wide("empty.bin"), "");
    SsLstFileRestore(dst, dir / "empty.bin");
    EXPECT_EQ(SsLstCount(dst), 0);

    for (int32_t l : {src, dst}) {
        SsLstFree(l);
    }
    QdLstFree(qd);
    QdLstFree(qd2);
    ExLstFree(ex);
    ExLstFree(ex2);
}

TEST(ListFiles, TextLines) {
    ScratchDir dir(L"listlines");
    const int32_t list = ListOf({"a", "", "b"});
    SsLstSaveLines(list, dir / "lines.txt");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("lines.txt")), "a\r\n\r\nb\r\n");
    const int32_t back = ListOf({"stale"});
    SsLstLoadLines(back, dir / "lines.txt");
    EXPECT_EQ(Items(back), (std::vector<std::string>{"a", "", "b"}));

    struct Case {
        const char* content;
        size_t size;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb\rc", 5, {"a\nb", "c"}},  // a lone LF stays in the line, a lone CR ends it
        {"a\r\n\x1A"
         "b",
         5,
         {"a"}},                          // byte 1A ends the text
        {"last", 4, {"last"}},            // a last line without a line end
        {"x\r\r\ny", 5, {"x", "", "y"}},  // the LF belongs to the CR right before it
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.content, c.size)));
        testenv::WriteBytes(dir.Wide("in.txt"), std::string(c.content, c.size));
        SsLstLoadLines(back, dir / "in.txt");
        EXPECT_EQ(Items(back), c.lines);
    }
    SsLstLoadLines(back, dir / "none.txt");
    EXPECT_EQ(SsLstCount(back), 0);

    const int32_t empty = SsLstNew();
    SsLstSaveLines(empty, dir / "lines.txt");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("lines.txt")), "");
    SsLstFree(list);
    SsLstFree(back);
    SsLstFree(empty);
}

TEST(ListFiles, FolderListings) {
    ScratchDir dir(L"listfolder");
    testenv::WriteBytes(dir.Wide("one.txt"), "1");
    testenv::WriteBytes(dir.Wide("two.log"), "2");
    testenv::WriteBytes(dir.Wide("hidden.txt"), "h");
    SetFileAttributesW(dir.Wide("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW(dir.Wide("sub.txt").c_str(), nullptr);

    const int32_t list = ListOf({"stale"});
    SsLstFolderNames(list, dir.path(), "*.txt");
    EXPECT_EQ(Items(list), std::vector<std::string>{"one.txt"});
    SsLstFolderNames(list, dir.path(), "");
    std::vector<std::string> all = Items(list);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"one.txt", "two.log"}));
    SsLstFolderPaths(list, dir.path() + "\\\\", "*.log");
    EXPECT_EQ(Items(list), std::vector<std::string>{dir / "two.log"});

    SsLstFolderNames(list, dir / "nothere", "*");
    EXPECT_EQ(SsLstCount(list), 0);
    SsLstFolderNames(list, dir.path() + "\\*", "*");
    EXPECT_EQ(SsLstCount(list), 0);
    SsLstFree(list);
}

TEST(ListFiles, JoinSplitAndConcat) {
    struct JoinCase {
        std::vector<std::string> items;
        std::string joined;
        std::string concat;
    };
    const JoinCase joins[] = {
        {{"a", "b"}, "a\r\nb", "ab"},
        {{""}, "", ""},
        {{"", ""}, "\r\n", ""},
        {{"ab", "", "c"}, "ab\r\n\r\nc", "abc"},
        {{}, "", ""},
    };
    for (const JoinCase& c : joins) {
        SCOPED_TRACE(testing::PrintToString(c.items));
        const int32_t list = ListOf(c.items);
        EXPECT_EQ(SsLstJoinLines(list), c.joined);
        EXPECT_EQ(SsLstConcat(list), c.concat);
        SsLstFree(list);
    }

    struct SplitCase {
        std::string text;
        std::vector<std::string> items;
    };
    const SplitCase splits[] = {
        {"a\r\nb\r\n", {"a", "b"}}, {"\r\n", {""}}, {"", {}}, {"a\r\n\r\nb", {"a", "", "b"}}, {"a\rb\nc", {"a\rb\nc"}},
    };
    const int32_t list = ListOf({"stale"});
    for (const SplitCase& c : splits) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        SsLstSplitLines(list, c.text);
        EXPECT_EQ(Items(list), c.items);
    }
    ContainerClearError();
    SsLstSplitLines(0, "a");
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(SsLstJoinLines(0), "");
    SsLstFree(list);
}

}  // namespace
