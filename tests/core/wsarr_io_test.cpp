// WsArr copies, packed form, files, line text and folder listings.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Hex;
using coretest::ScratchDir;

std::vector<std::wstring> Items(int32_t arr) {
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < WsArrCount(arr); ++i) {
        out.push_back(WsArrGet(arr, i));
    }
    return out;
}

int32_t ArrOf(const std::vector<std::wstring>& items) {
    const int32_t arr = WsArrNew();
    for (const std::wstring& s : items) {
        WsArrAdd(arr, s);
    }
    return arr;
}

TEST(WsArrPacked, ExactFormAndStrictRestore) {
    const int32_t arr = ArrOf({L"A", L""});
    const std::string packed = Hex("02000000 02000000 4100 00000000");
    EXPECT_EQ(WsArrStore(arr), packed);
    const int32_t empty = WsArrNew();
    EXPECT_EQ(WsArrStore(empty), "");

    const int32_t back = ArrOf({L"old"});
    WsArrRestore(back, packed);
    EXPECT_EQ(Items(back), (std::vector<std::wstring>{L"A", L""}));

    struct Bad {
        const char* what;
        std::string bytes;
    };
    const Bad bad[] = {
        {"one trailing byte", packed + "x"},
        {"odd length field", Hex("01000000 01000000 41")},
        {"cut short", packed.substr(0, packed.size() - 1)},
        {"shorter than a count", Hex("0200")},
        {"negative count", Hex("FFFFFFFF")},
        {"negative length", Hex("01000000 FEFFFFFF")},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ContainerClearError();
        WsArrRestore(back, b.bytes);
        EXPECT_EQ(ContainerGetError(), kCtErrBadData);
        EXPECT_EQ(Items(back), (std::vector<std::wstring>{L"A", L""}));
    }
    WsArrRestore(back, Hex("00000000"));
    EXPECT_EQ(WsArrCount(back), 0);
    WsArrAdd(back, L"x");
    WsArrRestore(back, "");
    EXPECT_EQ(WsArrCount(back), 0);

    // Every code unit, zero included, survives.
    const std::wstring odd(L"a\0\xFFFF\xD800z", 5);
    const int32_t units = ArrOf({odd, L"\u00E9"});
    WsArrRestore(back, WsArrStore(units));
    EXPECT_EQ(Items(back), Items(units));
    for (int32_t a : {arr, empty, back, units}) {
        WsArrFree(a);
    }
}

TEST(WsArrPacked, CloneKeepsModeTableAndItems) {
    const int32_t src = ArrOf({L"b", L"A", L"a"});
    WsArrSetCompare(src, 1, L"");
    const int32_t copy = WsArrClone(src);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Items(copy), Items(src));
    WsArrSet(copy, 0, L"changed");
    EXPECT_EQ(WsArrGet(src, 0), L"b");
    EXPECT_EQ(WsArrFind(copy, L"B"), -1);
    EXPECT_EQ(WsArrFind(copy, L"A"), 1);  // case-insensitive mode came along

    // A reversing collation table makes z sort first; the clone must carry its own copy of it.
    std::wstring table(65536, L'\0');
    for (int i = 0; i < 65536; ++i) {
        table[static_cast<size_t>(i)] = static_cast<wchar_t>(65535 - i);
    }
    WsArrSetCompare(src, 0, table);
    const int32_t tabled = WsArrClone(src);
    WsArrFree(src);
    WsArrAdd(tabled, L"z");
    WsArrSort(tabled);
    EXPECT_EQ(WsArrGet(tabled, 0), L"z");

    ContainerClearError();
    EXPECT_EQ(WsArrClone(0), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    WsArrFree(copy);
    WsArrFree(tabled);
}

TEST(WsArrFiles, StoreRestoreAndTextFiles) {
    ScratchDir dir(L"wsarrfiles");
    const int32_t arr = ArrOf({L"one", L"", L"th\u00E9"});
    testenv::WriteBytes(dir.Wide("a.bin"), std::string(200, 'x'));
    ContainerClearError();
    WsArrFileStore(arr, dir / "a.bin");
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("a.bin")), WsArrStore(arr));
    const int32_t back = WsArrNew();
    WsArrFileRestore(back, dir / "a.bin");
    EXPECT_EQ(Items(back), Items(arr));

    // A missing file is created empty and clears the array; a damaged one raises 163 and keeps it.
    WsArrFileRestore(back, dir / "new.bin");
    EXPECT_EQ(WsArrCount(back), 0);
    EXPECT_NE(GetFileAttributesW(dir.Wide("new.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    WsArrAdd(back, L"keep");
    testenv::WriteBytes(dir.Wide("bad.bin"), "abc");
    WsArrFileRestore(back, dir / "bad.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(Items(back), std::vector<std::wstring>{L"keep"});
    ContainerClearError();
    WsArrFileStore(arr, dir / "no\\such\\folder\\a.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);

    WsArrSaveTextFile(arr, dir / "t.txt");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("t.txt")), Hex("FFFE 6F006E006500 0D000A00 0D000A00 74006800E900 0D000A00"));
    WsArrLoadTextFile(back, dir / "t.txt");
    EXPECT_EQ(Items(back), Items(arr));

    const int32_t empty = WsArrNew();
    WsArrSaveTextFile(empty, dir / "e.txt");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("e.txt")), Hex("FFFE"));
    WsArrLoadTextFile(back, dir / "e.txt");
    EXPECT_EQ(WsArrCount(back), 0);
    WsArrLoadTextFile(back, dir / "created.txt");
    EXPECT_EQ(WsArrCount(back), 0);
    EXPECT_NE(GetFileAttributesW(dir.Wide("created.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    testenv::WriteBytes(dir.Wide("nobom.txt"), Hex("61000D000A006200"));
    WsArrLoadTextFile(back, dir / "nobom.txt");
    EXPECT_EQ(Items(back), (std::vector<std::wstring>{L"a", L"b"}));
    testenv::WriteBytes(dir.Wide("odd.txt"), Hex("FFFE61"));
    ContainerClearError();
    WsArrLoadTextFile(back, dir / "odd.txt");
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(WsArrCount(back), 0);
    // The file was closed: it can be replaced at once.
    EXPECT_TRUE(DeleteFileW(dir.Wide("odd.txt").c_str()));

    WsArrFree(arr);
    WsArrFree(back);
    WsArrFree(empty);
}

TEST(WsArrLines, JoinSplitAndConcat) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> items;
    };
    const Case cases[] = {
        {L"a\r\nb", {L"a", L"b"}},          {L"a\r\n", {L"a"}},   {L"\r\n", {L""}},
        {L"a\r\n\r\nb", {L"a", L"", L"b"}}, {L"a\nb", {L"a\nb"}}, {L"", {}},
    };
    const int32_t arr = ArrOf({L"stale"});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        WsArrSplitLines(arr, c.text);
        EXPECT_EQ(Items(arr), c.items);
    }
    WsArrSplitLines(arr, L"x\r\ny");
    EXPECT_EQ(WsArrJoinLines(arr), L"x\r\ny\r\n");
    EXPECT_EQ(WsArrConcat(arr), L"xy");
    WsArrSplitLines(arr, WsArrJoinLines(arr));
    EXPECT_EQ(Items(arr), (std::vector<std::wstring>{L"x", L"y"}));
    WsArrClear(arr);
    EXPECT_EQ(WsArrJoinLines(arr), L"");
    EXPECT_EQ(WsArrConcatItems(arr), L"");
    WsArrFree(arr);
}

TEST(WsArrLines, FolderListings) {
    ScratchDir dir(L"wsarrlist");
    testenv::WriteBytes(dir.Wide("a.txt"), "1");
    testenv::WriteBytes(dir.Wide("b.txt"), "2");
    testenv::WriteBytes(dir.Wide("c.dat"), "3");
    CreateDirectoryW(dir.Wide("d.txt").c_str(), nullptr);
    const int32_t arr = WsArrNew();
    WsArrListFileNames(arr, dir.path() + "\\\\\\", "*.txt");
    std::vector<std::wstring> names = Items(arr);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
    WsArrListFilePaths(arr, dir.path(), "c.*");
    EXPECT_EQ(Items(arr), std::vector<std::wstring>{dir.Wide("c.dat")});
    WsArrListFileNames(arr, dir.path() + "\\*", "*");
    EXPECT_EQ(WsArrCount(arr), 0);
    WsArrFree(arr);
}

}  // namespace
