// LnVec and WsArr: positions and indexes, growth, views, compare modes, sorting and searching.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/containers.h"

namespace {

std::vector<int32_t> VecItems(int32_t vec) {
    std::vector<int32_t> out;
    for (int32_t p = 1; p <= LnVecCount(vec); ++p) {
        out.push_back(LnVecGet(vec, p));
    }
    return out;
}

std::vector<std::wstring> ArrItems(int32_t arr) {
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < WsArrCount(arr); ++i) {
        out.push_back(WsArrGet(arr, i));
    }
    return out;
}

TEST(LnVec, GrowthDoublesFromEight) {
    const int32_t vec = LnVecNew();
    EXPECT_EQ(LnVecCount(vec), 0);
    EXPECT_EQ(LnVecCapacity(vec), 0);
    const std::pair<int, int32_t> steps[] = {{1, 8}, {8, 8}, {9, 16}, {17, 32}};
    int added = 0;
    for (auto [count, capacity] : steps) {
        while (added < count) {
            LnVecAdd(vec, added++);
        }
        EXPECT_EQ(LnVecCapacity(vec), capacity) << "after " << count;
    }
    EXPECT_EQ(LnVecReserve(vec, 100), 1);
    EXPECT_EQ(LnVecCapacity(vec), 128);
    LnVecClear(vec);
    EXPECT_EQ(LnVecCapacity(vec), 0);
    EXPECT_EQ(LnVecFree(vec), 0);
}

TEST(LnVec, PositionsAndRangeErrors) {
    const int32_t vec = LnVecNew();
    LnVecAdd(vec, 10);
    LnVecAdd(vec, 20);
    ContainerClearError();
    EXPECT_EQ(LnVecGet(vec, 0), 10);
    EXPECT_EQ(LnVecGet(vec, 1), 10);
    EXPECT_EQ(LnVecGet(vec, 3), 0);
    EXPECT_EQ(LnVecGet(vec, -1), 0);
    EXPECT_EQ(ContainerGetError(), 0);

    LnVecInsert(vec, 0, 1);
    LnVecInsert(vec, -5, 0);
    LnVecInsert(vec, 5, 30);  // count + 1 appends
    EXPECT_EQ(VecItems(vec), (std::vector<int32_t>{0, 1, 10, 20, 30}));
    LnVecInsert(vec, 7, 99);
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    ContainerClearError();
    LnVecSet(vec, 6, 99);
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    LnVecSet(vec, 0, -1);
    EXPECT_EQ(VecItems(vec), (std::vector<int32_t>{-1, 1, 10, 20, 30}));

    EXPECT_EQ(LnVecRemove(vec, 2), 1);
    EXPECT_EQ(LnVecPopFirst(vec), -1);
    EXPECT_EQ(LnVecPop(vec), 30);
    EXPECT_EQ(LnVecFirst(vec), 10);
    EXPECT_EQ(LnVecLast(vec), 20);
    EXPECT_EQ(LnVecCapacity(vec), 8);

    LnVecClear(vec);
    ContainerClearError();
    EXPECT_EQ(LnVecRemove(vec, 1), 0);
    EXPECT_EQ(LnVecPop(vec), 0);
    EXPECT_EQ(LnVecLast(vec), 0);
    EXPECT_EQ(LnVecCount(vec), 0);
    EXPECT_EQ(ContainerGetError(), 0);

    for (int32_t v : {7, 9, 7}) {
        LnVecPush(vec, v);
    }
    EXPECT_EQ(LnVecFind(vec, 7), 0);
    EXPECT_EQ(LnVecFind(vec, 9), 1);
    EXPECT_EQ(LnVecFind(vec, 5), -1);
    EXPECT_EQ(LnVecFind(0, 7), -1);

    const int32_t arr = WsArrNew();
    EXPECT_EQ(LnVecFree(arr), arr);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(WsArrValidate(arr), 0x4D5E6F7Cu);
    WsArrFree(arr);
    LnVecFree(vec);
}

TEST(WsArr, GrowthAndIndexErrors) {
    const int32_t arr = WsArrNew();
    EXPECT_EQ(WsArrCapacity(arr), 0);
    ContainerClearError();
    EXPECT_EQ(WsArrGet(arr, 0), L"");
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    const std::pair<int, int32_t> steps[] = {{1, 8}, {9, 14}, {15, 23}, {24, 36}, {37, 56}};
    int added = 0;
    for (auto [count, capacity] : steps) {
        while (added < count) {
            WsArrAdd(arr, std::to_wstring(added++));
        }
        EXPECT_EQ(WsArrCapacity(arr), capacity) << "after " << count;
    }
    EXPECT_EQ(WsArrCount(arr), 37);
    EXPECT_EQ(WsArrGet(arr, 36), L"36");

    ContainerClearError();
    WsArrInsert(arr, 38, L"x");
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    WsArrInsert(arr, 37, L"end");
    EXPECT_EQ(WsArrGet(arr, 37), L"end");
    EXPECT_EQ(WsArrRemove(arr, 0), L"0");
    EXPECT_EQ(WsArrGet(arr, 0), L"1");
    ContainerClearError();
    WsArrSet(arr, 37, L"x");
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);

    WsArrClear(arr);
    ContainerClearError();
    EXPECT_EQ(WsArrRemove(arr, 0), L"");
    EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    ContainerClearError();
    EXPECT_EQ(WsArrStkPop(arr), L"");
    EXPECT_EQ(WsArrPeekFirst(arr), L"");
    EXPECT_EQ(WsArrQuePop(0), L"");
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(WsArrFree(arr), 0);
}

TEST(WsArr, ResizePutAndPositions) {
    const int32_t arr = WsArrNew();
    WsArrResize(arr, 3);
    EXPECT_EQ(ArrItems(arr), (std::vector<std::wstring>{L"", L"", L""}));
    WsArrResize(arr, 1);
    EXPECT_EQ(WsArrCount(arr), 1);
    EXPECT_EQ(WsArrCapacity(arr), 8);
    WsArrResize(arr, 0);
    EXPECT_EQ(WsArrCapacity(arr), 0);
    ContainerClearError();
    WsArrResize(arr, -1);
    EXPECT_EQ(ContainerGetError(), kCtErrBadSize);
    ContainerClearError();
    EXPECT_EQ(WsArrReserve(arr, -1), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadSize);

    WsArrPut(arr, 5, L"five");
    EXPECT_EQ(ArrItems(arr), (std::vector<std::wstring>{L"", L"", L"", L"", L"five"}));
    WsArrPut(arr, 2, L"two");
    WsArrInsertAt(arr, 1, L"first");
    WsArrInsertAt(arr, 7, L"last");
    WsArrDelete(arr, 4);
    EXPECT_EQ(ArrItems(arr), (std::vector<std::wstring>{L"first", L"", L"two", L"", L"five", L"last"}));
    for (auto call : {+[](int32_t a) { WsArrPut(a, 0, L"x"); }, +[](int32_t a) { WsArrDelete(a, 7); },
                      +[](int32_t a) { WsArrInsertAt(a, 8, L"x"); }, +[](int32_t a) { WsArrDelete(a, 0); }}) {
        ContainerClearError();
        call(arr);
        EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
    }
    EXPECT_EQ(WsArrCount(arr), 6);

    WsArrReverse(arr);
    EXPECT_EQ(WsArrPeekFirst(arr), L"last");
    EXPECT_EQ(WsArrPeekLast(arr), L"first");
    WsArrPushFirst(arr, L"front");
    WsArrStkPush(arr, L"top");
    EXPECT_EQ(WsArrStkPop(arr), L"top");
    EXPECT_EQ(WsArrQuePop(arr), L"front");
    EXPECT_EQ(WsArrQuePeek(arr), L"last");

    // Texts keep zero code units.
    WsArrSet(arr, 0, std::wstring(L"a\0b", 3));
    EXPECT_EQ(WsArrGet(arr, 0), std::wstring(L"a\0b", 3));
    WsArrFree(arr);
}

TEST(WsArr, CompareModesSortAndUnique) {
    const int32_t arr = WsArrNew();
    for (const wchar_t* t : {L"abc", L"a", L"B", L"ab"}) {
        WsArrAdd(arr, t);
    }
    WsArrSort(arr);
    EXPECT_EQ(ArrItems(arr), (std::vector<std::wstring>{L"B", L"a", L"ab", L"abc"}));

    WsArrSetCompare(arr, 1, std::wstring(65535, L'x'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    WsArrAdd(arr, L"A");
    WsArrUnique(arr);  // still case-sensitive: A and a both stay
    EXPECT_EQ(WsArrCount(arr), 5);

    WsArrSetCompare(arr, 1, L"");
    WsArrUnique(arr);
    EXPECT_EQ(WsArrCount(arr), 4);
    EXPECT_EQ(WsArrFind(arr, L"AB"), 1);
    EXPECT_EQ(WsArrFind(arr, L"zz"), -1);

    // A table that maps every code unit to itself except "a" -> "c".
    std::wstring table(65536, L'\0');
    for (int i = 0; i < 65536; ++i) {
        table[i] = static_cast<wchar_t>(i);
    }
    table[L'a'] = L'c';
    const int32_t tabled = WsArrNew();
    WsArrSetCompare(tabled, 0, table);
    for (const wchar_t* t : {L"c", L"a", L"b"}) {
        WsArrAdd(tabled, t);
    }
    WsArrSort(tabled);
    EXPECT_EQ(ArrItems(tabled).front(), L"b");
    EXPECT_EQ(WsArrFind(tabled, L"c"), WsArrFind(tabled, L"a"));

    // A table whose entry for code unit 0 is not 0 still ends the comparison of equal texts.
    table[0] = L'z';
    WsArrSetCompare(tabled, 0, table);
    EXPECT_EQ(WsArrFind(tabled, L"b"), 0);

    WsArrFree(arr);
    WsArrFree(tabled);
}

TEST(WsArr, SortMatchesOrdinalOrderOnRandomTexts) {
    std::mt19937 rng(7);
    const int32_t arr = WsArrNew();
    std::vector<std::wstring> model;
    for (int i = 0; i < 2000; ++i) {
        std::wstring t;
        const int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) {
            t.push_back(static_cast<wchar_t>(L'a' + rng() % 4));
        }
        model.push_back(t);
        WsArrAdd(arr, t);
    }
    WsArrSort(arr);
    std::sort(model.begin(), model.end());
    EXPECT_EQ(ArrItems(arr), model);
    WsArrUnique(arr);
    model.erase(std::unique(model.begin(), model.end()), model.end());
    EXPECT_EQ(ArrItems(arr), model);
    WsArrFree(arr);
}

TEST(WsArr, BinarySearchAndSortedInsert) {
    const int32_t arr = WsArrNew();
    for (const wchar_t* t : {L"a", L"c", L"e"}) {
        WsArrAdd(arr, t);
    }
    EXPECT_EQ(WsArrBinSearch(arr, L"c"), 2);
    EXPECT_EQ(WsArrBinSearch(arr, L"d"), 0);
    WsArrInsertSorted(arr, L"d");
    WsArrInsertSorted(arr, L"z");
    WsArrInsertSorted(arr, L"0");
    EXPECT_EQ(ArrItems(arr), (std::vector<std::wstring>{L"0", L"a", L"c", L"d", L"e", L"z"}));
    WsArrFree(arr);

    ContainerClearError();
    EXPECT_EQ(WsArrFree(LnLstNew()), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
}

}  // namespace
