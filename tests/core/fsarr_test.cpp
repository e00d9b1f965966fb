// FsArr: fixed 256-byte slots, compare modes, counted packed form, line text, files and the index sort.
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

std::vector<std::string> Items(int32_t arr) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < FsArrCount(arr); ++i) {
        out.push_back(FsArrGet(arr, i));
    }
    return out;
}

int32_t ArrOf(const std::vector<std::string>& items) {
    const int32_t arr = FsArrNew();
    for (const std::string& s : items) {
        FsArrAdd(arr, s);
    }
    return arr;
}

std::vector<int64_t> QdItems(int32_t arr) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < QdArrCount(arr); ++i) {
        out.push_back(QdArrGet(arr, i));
    }
    return out;
}

TEST(FsArr, SlotsCutTexts) {
    const int32_t arr = FsArrNew();
    EXPECT_EQ(FsArrValidate(arr), 0x4D5E6F7Bu);
    FsArrAdd(arr, std::string(300, 'k'));
    FsArrAdd(arr, std::string("abc\0def", 7));
    FsArrInsert(arr, 0, "first");
    FsArrPut(arr, 5, "fifth");
    EXPECT_EQ(Items(arr), (std::vector<std::string>{"first", std::string(255, 'k'), "abc", "", "fifth"}));
    EXPECT_EQ(FsArrRemove(arr, 1), std::string(255, 'k'));
    EXPECT_EQ(FsArrStkPop(arr), "fifth");
    EXPECT_EQ(FsArrQuePop(arr), "first");
    EXPECT_EQ(FsArrPeekFirst(arr), "abc");
    EXPECT_EQ(FsArrPopLast(FsArrNew()), "");
    EXPECT_EQ(FsArrCapacity(arr), 8);
    FsArrFree(arr);
}

TEST(FsArr, CompareModes) {
    const int32_t arr = ArrOf({"b", "abc", "B", "a", "ab", "A", "\xE9", "\xC9"});
    FsArrSort(arr);
    EXPECT_EQ(Items(arr), (std::vector<std::string>{"A", "B", "a", "ab", "abc", "b", "\xC9", "\xE9"}));
    EXPECT_EQ(FsArrFind(arr, "AB"), -1);

    FsArrSetCompare(arr, 1, "");
    EXPECT_EQ(FsArrFind(arr, "AB"), 3);
    EXPECT_EQ(FsArrFind(arr, "\xE9"), 7);  // accented letters do not fold
    FsArrUnique(arr);
    std::vector<std::string> folded = Items(arr);
    for (std::string& s : folded) {
        std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    }
    EXPECT_EQ(folded, (std::vector<std::string>{"A", "AB", "ABC", "B", "\xC9", "\xE9"}));

    // A 255-byte table is refused even with the flag set; a 256-byte table that folds a-z gives table order.
    ContainerClearError();
    FsArrSetCompare(arr, 1, std::string(255, 'x'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(FsArrFind(arr, "aB"), -1);  // mode 0 again: no variant kept by Unique is spelt so
    std::string table(256, '\0');
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
    FsArrSetCompare(arr, 0, table);
    EXPECT_EQ(FsArrBinSearch(arr, "aBc"), 3);
    FsArrInsertSorted(arr, "aa");
    EXPECT_EQ(FsArrGet(arr, 1), "aa");
    // Clear keeps the mode; Clone copies mode and table.
    const int32_t copy = FsArrClone(arr);
    FsArrClear(arr);
    FsArrAdd(arr, "x");
    EXPECT_EQ(FsArrFind(arr, "X"), 0);
    EXPECT_EQ(FsArrFind(copy, "AA"), 1);
    FsArrFree(arr);
    FsArrFree(copy);
}

TEST(FsArr, PackedFormAndFiles) {
    const int32_t arr = ArrOf({"ab", ""});
    const std::string packed = Hex("02000000 02000000 6162 00000000");
    EXPECT_EQ(FsArrStore(arr), packed);
    const int32_t back = ArrOf({"keep"});
    for (const std::string& bad : {packed + "!", packed.substr(0, 13), Hex("FFFFFFFF"), Hex("010000")}) {
        ContainerClearError();
        FsArrRestore(back, bad);
        EXPECT_EQ(ContainerGetError(), kCtErrBadData);
        EXPECT_EQ(Items(back), std::vector<std::string>{"keep"});
    }
    FsArrRestore(back, packed);
    EXPECT_EQ(Items(back), (std::vector<std::string>{"ab", ""}));
    FsArrRestore(back, Hex("01000000 2C010000") + std::string(300, 'l'));  // a long item is cut to 255 bytes
    EXPECT_EQ(Items(back), std::vector<std::string>{std::string(255, 'l')});
    FsArrRestore(back, Hex("00000000"));
    EXPECT_EQ(FsArrCount(back), 0);
    EXPECT_EQ(FsArrStore(back), "");

    ScratchDir dir(L"fsarr");
    FsArrFileStore(arr, dir / "f.bin");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("f.bin")), packed);
    FsArrFileRestore(back, dir / "f.bin");
    EXPECT_EQ(Items(back), Items(arr));

    FsArrSaveTextFile(arr, dir / "t.txt");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("t.txt")), "ab\r\n\r\n");
    FsArrLoadTextFile(back, dir / "t.txt");
    EXPECT_EQ(Items(back), (std::vector<std::string>{"ab", ""}));
    testenv::WriteBytes(dir.Wide("mixed.txt"), "a\nb\rc\r\nd");
    FsArrLoadTextFile(back, dir / "mixed.txt");
    EXPECT_EQ(Items(back), (std::vector<std::string>{"a", "b", "c", "d"}));
    ContainerClearError();
    FsArrLoadTextFile(back, dir / "none.txt");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);
    EXPECT_EQ(FsArrCount(back), 0);

    testenv::WriteBytes(dir.Wide("x.log"), "1");
    testenv::WriteBytes(dir.Wide("y.log"), "2");
    FsArrListFileNames(back, dir.path() + "\\\\", "*.log");
    std::vector<std::string> names = Items(back);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x.log", "y.log"}));
    FsArrListFilePaths(back, dir.path(), "y.*");
    EXPECT_EQ(Items(back), std::vector<std::string>{dir / "y.log"});
    FsArrFree(arr);
    FsArrFree(back);
}

TEST(FsArr, LinesAndIndexSort) {
    const int32_t arr = FsArrNew();
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a\r\n\r\nb", {"a", "", "b"}}, {"plain", {"plain"}}, {"\r\n", {""}}, {"", {}}, {"x\r\n", {"x"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        FsArrSplitLines(arr, c.text);
        EXPECT_EQ(Items(arr), c.items);
    }
    FsArrSplitLines(arr, "c\r\na\r\nb");
    EXPECT_EQ(FsArrJoinLines(arr), "c\r\na\r\nb\r\n");
    EXPECT_EQ(FsArrConcat(arr), "cab");

    const int32_t positions = QdArrNew();
    FsArrIndexSort(arr, positions);
    EXPECT_EQ(Items(arr), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(QdItems(positions), (std::vector<int64_t>{2, 3, 1}));
    // Positions of the right count are carried along as they are.
    FsArrSplitLines(arr, "z\r\ny\r\nx");
    FsArrIndexSort(arr, positions);
    EXPECT_EQ(QdItems(positions), (std::vector<int64_t>{1, 3, 2}));

    ContainerClearError();
    FsArrIndexSort(arr, arr);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    FsArrFree(arr);
    QdArrFree(positions);
}

}  // namespace
