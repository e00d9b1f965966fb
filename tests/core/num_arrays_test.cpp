// QdArr and ExArr: growth, index bases, views, sort and search, packed form and files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::ExBytes;
using coretest::Hex;
using coretest::ScratchDir;

std::vector<int64_t> Items(int32_t arr) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < QdArrCount(arr); ++i) {
        out.push_back(QdArrGet(arr, i));
    }
    return out;
}

// The caller owns the returned array and must release it with QdArrFree.
int32_t ArrOf(const std::vector<int64_t>& items) {
    const int32_t arr = QdArrNew();
    for (int64_t v : items) {
        QdArrAdd(arr, v);
    }
    return arr;
}

TEST(QdArr, GrowthAndResize) {
    const int32_t arr = QdArrNew();
    EXPECT_EQ(QdArrValidate(arr), 0x4D5E6F75u);
    EXPECT_EQ(QdArrCount(arr), 0);
    EXPECT_EQ(QdArrCapacity(arr), 0);
    // Each count is one more than the previous capacity, so each step forces one growth. The
    // capacities fit one and a half times the needed count, rounded up, with 8 as the least: 9
    // gives 13.5, so 14, and 57 gives 85.5, so 86.
    const std::vector<std::pair<int, int>> steps = {{1, 8}, {9, 14}, {15, 23}, {24, 36}, {37, 56}, {57, 86}};
    int added = 0;
    for (const auto& [count, capacity] : steps) {
        while (added < count) {
            QdArrAdd(arr, added++);
        }
        EXPECT_EQ(QdArrCapacity(arr), capacity) << count;
    }
    // Resizing to 0 gives up the storage as well, so the next growth starts again at 8.
    QdArrResize(arr, 0);
    EXPECT_EQ(QdArrCapacity(arr), 0);
    QdArrResize(arr, 5);
    EXPECT_EQ(Items(arr), std::vector<int64_t>(5, 0));
    EXPECT_EQ(QdArrCapacity(arr), 8);
    QdArrSet(arr, 4, 44);
    QdArrResize(arr, 2);
    QdArrResize(arr, 5);  // slots brought back into use read as empty values, not as old items
    EXPECT_EQ(QdArrGet(arr, 4), 0);

    ContainerClearError();
    // A negative size is refused with an error code; the count of 5 checked below shows that the
    // items stay.
    QdArrResize(arr, -1);
    EXPECT_EQ(ContainerGetError(), kCtErrBadSize);
    EXPECT_EQ(QdArrReserve(arr, -1), 0);
    EXPECT_EQ(QdArrReserve(arr, 100), 1);
    EXPECT_GE(QdArrCapacity(arr), 100);
    // Reserve raises the capacity only; the count does not follow.
    EXPECT_EQ(QdArrCount(arr), 5);
    EXPECT_EQ(QdArrFree(arr), 0);
}

TEST(QdArr, IndexesPositionsAndRangeErrors) {
    const int32_t arr = ArrOf({1, 2, 3});
    // Put counts positions from 1 and extends the array: position 10 is index 9, and indexes 3 to
    // 8 are filled with zeros.
    QdArrPut(arr, 10, 7);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 7}));
    QdArrResize(arr, 3);
    QdArrInsert(arr, 3, 4);  // index count appends
    // InsertAt counts from 1, so position 1 is the front, whereas Insert above takes an index from
    // 0.
    QdArrInsertAt(arr, 1, 0);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    // Position 5 is index 4, the item 4. Remove then takes index 0 and returns the removed value,
    // which happens to be 0.
    QdArrDelete(arr, 5);
    EXPECT_EQ(QdArrRemove(arr, 0), 0);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(QdArrFind(arr, 3), 2);
    EXPECT_EQ(QdArrFind(arr, 9), -1);

    struct Case {
        const char* what;
        void (*call)(int32_t);
    };
    // With three items, Insert takes indexes 0 to 3, and Set, Get and Remove take 0 to 2. The
    // calls that count from 1 take 1 to 3 for Delete and 1 to 4 for InsertAt. Put has only a lower
    // limit, because it extends the array.
    const Case cases[] = {
        {"Insert at count + 1", [](int32_t a) { QdArrInsert(a, 4, 9); }},
        {"Insert at -1", [](int32_t a) { QdArrInsert(a, -1, 9); }},
        {"Set at count", [](int32_t a) { QdArrSet(a, 3, 9); }},
        {"Get at -1", [](int32_t a) { QdArrGet(a, -1); }},
        {"Remove at count", [](int32_t a) { QdArrRemove(a, 3); }},
        {"Put at 0", [](int32_t a) { QdArrPut(a, 0, 9); }},
        {"Delete at 0", [](int32_t a) { QdArrDelete(a, 0); }},
        {"Delete at count + 1", [](int32_t a) { QdArrDelete(a, 4); }},
        {"InsertAt count + 2", [](int32_t a) { QdArrInsertAt(a, 5, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the code read below comes from this call and not from the case
        // before it.
        ContainerClearError();
        c.call(arr);
        EXPECT_EQ(ContainerGetError(), kCtErrIndexRange);
        EXPECT_EQ(Items(arr), (std::vector<int64_t>{1, 2, 3}));
    }

    const int32_t one = ArrOf({42});
    EXPECT_EQ(QdArrRemove(one, 0), 42);
    EXPECT_EQ(QdArrCount(one), 0);
    // Removing the last item keeps the storage, unlike a resize to 0.
    EXPECT_EQ(QdArrCapacity(one), 8);
    QdArrFree(arr);
    QdArrFree(one);
}

TEST(QdArr, ViewsAreStacksAndQueues) {
    const int32_t arr = QdArrNew();
    // Popping or peeking an empty array, or using handle 0, yields 0 without setting an error, so
    // a caller cannot tell an empty array from a stored 0 by the result alone.
    ContainerClearError();
    EXPECT_EQ(QdArrStkPop(arr), 0);
    EXPECT_EQ(QdArrQuePeek(arr), 0);
    EXPECT_EQ(QdArrPopFirst(0), 0);
    EXPECT_EQ(ContainerGetError(), 0);
    for (int64_t v : {1, 2, 3}) {
        QdArrStkPush(arr, v);
    }
    EXPECT_EQ(QdArrStkPeek(arr), 3);
    EXPECT_EQ(QdArrStkPop(arr), 3);
    // The stack calls work at the end and the queue takes from the front of the same items. After
    // 3 and 1 are gone only 2 is left, so the two pushes give 9, 2, 4.
    EXPECT_EQ(QdArrQuePop(arr), 1);
    QdArrPushFirst(arr, 9);
    QdArrQuePush(arr, 4);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{9, 2, 4}));
    EXPECT_EQ(QdArrPeekFirst(arr), 9);
    EXPECT_EQ(QdArrPeekLast(arr), 4);
    EXPECT_EQ(QdArrPopLast(arr), 4);
    QdArrFree(arr);
}

TEST(QdArr, SortUniqueAndSearch) {
    struct Case {
        std::vector<int64_t> in;
        std::vector<int64_t> sorted;
        std::vector<int64_t> unique;
    };
    // The row with both INT64 limits needs a true comparison; ordering by the sign of a difference
    // would overflow there.
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 3}, {1, 2, 3}},
        {{}, {}, {}},
        {{5}, {5}, {5}},
        {{2, 1, 2, 2}, {1, 2, 2, 2}, {1, 2}},
        {{INT64_MAX, -1, INT64_MIN, 0}, {INT64_MIN, -1, 0, INT64_MAX}, {INT64_MIN, -1, 0, INT64_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        const int32_t a = ArrOf(c.in);
        QdArrSort(a);
        EXPECT_EQ(Items(a), c.sorted);
        QdArrUnique(a);
        EXPECT_EQ(Items(a), c.unique);
        QdArrFree(a);
    }

    // Against std::sort on random data with many equal keys, sorted and reversed runs.
    std::mt19937_64 rng(7);
    for (int n : {2, 17, 1000, 5000}) {
        std::vector<int64_t> data(static_cast<size_t>(n));
        for (auto& v : data) {
            // Values run from -25 to 24, so 5000 items hold at most 50 distinct keys. The fixed
            // seed gives the same data on each run.
            v = static_cast<int64_t>(rng() % 50) - 25;
        }
        // Variant 0 keeps the random order, 1 is ascending, and 2 is descending because it sorts
        // through reverse iterators.
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<int64_t> in = data;
            if (variant == 1) {
                std::sort(in.begin(), in.end());
            } else if (variant == 2) {
                std::sort(in.rbegin(), in.rend());
            }
            const int32_t a = ArrOf(in);
            QdArrSort(a);
            std::sort(in.begin(), in.end());
            ASSERT_EQ(Items(a), in) << n << " " << variant;
            QdArrFree(a);
        }
    }

    const int32_t s = ArrOf({1, 5, 9});
    // BinSearch returns a position counted from 1, with 0 for not found, while QdArrFind returns
    // an index from 0, with -1 for not found.
    EXPECT_EQ(QdArrBinSearch(s, 1), 1);
    EXPECT_EQ(QdArrBinSearch(s, 9), 3);
    EXPECT_EQ(QdArrBinSearch(s, 4), 0);
    // InsertSorted relies on the array being sorted already. An equal item is kept, so 5 appears
    // twice.
    QdArrInsertSorted(s, 5);
    QdArrInsertSorted(s, 0);
    QdArrInsertSorted(s, 10);
    QdArrInsertSorted(s, 7);
    EXPECT_EQ(Items(s), (std::vector<int64_t>{0, 1, 5, 5, 7, 9, 10}));
    QdArrReverse(s);
    EXPECT_EQ(Items(s), (std::vector<int64_t>{10, 9, 7, 5, 5, 1, 0}));
    QdArrFree(s);
}

TEST(QdArr, PackedFormFilesAndClone) {
    const int32_t arr = ArrOf({1, -1});
    // Eight bytes per item, lowest byte first, with no header or count.
    EXPECT_EQ(QdArrStore(arr), Hex("0100000000000000 FFFFFFFFFFFFFFFF"));
    const int32_t empty = QdArrNew();
    EXPECT_EQ(QdArrStore(empty), "");
    ContainerClearError();
    // Seven bytes are not a whole number of items, so the restore is refused and the old items
    // stay.
    QdArrRestore(arr, std::string(7, 'x'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{1, -1}));
    QdArrRestore(empty, Hex("0200000000000000 0300000000000000 0400000000000000"));
    EXPECT_EQ(Items(empty), (std::vector<int64_t>{2, 3, 4}));
    EXPECT_EQ(QdArrCapacity(empty), 8);
    // An empty packed form is valid: it clears the array and gives up its storage.
    QdArrRestore(empty, "");
    EXPECT_EQ(QdArrCount(empty), 0);
    EXPECT_EQ(QdArrCapacity(empty), 0);

    const int32_t copy = QdArrClone(arr);
    QdArrSet(copy, 0, 5);
    EXPECT_EQ(Items(arr), (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(Items(copy), (std::vector<int64_t>{5, -1}));

    ScratchDir dir(L"qdarr");
    // The file starts out longer than the 16 bytes to be stored, so old bytes left at the end
    // would show in the comparison.
    testenv::WriteBytes(dir.Wide("q.bin"), std::string(40, 'z'));
    QdArrFileStore(arr, dir / "q.bin");
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("q.bin")), QdArrStore(arr));
    QdArrFileRestore(copy, dir / "q.bin");
    EXPECT_EQ(Items(copy), Items(arr));
    QdArrFileRestore(copy, dir / "fresh.bin");  // created empty: the array is cleared
    EXPECT_EQ(QdArrCount(copy), 0);
    EXPECT_NE(GetFileAttributesW(dir.Wide("fresh.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    ContainerClearError();
    // The folder does not exist, so the file cannot be created either. Unlike the fresh file
    // above, this sets an error and leaves the array as it was.
    QdArrFileRestore(arr, dir / "missing\\x.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);
    EXPECT_EQ(QdArrCount(arr), 2);
    for (int32_t a : {arr, empty, copy}) {
        QdArrFree(a);
    }
}

TEST(ExArr, TenByteItemsSortAndSearch) {
    const int32_t arr = ExArrNew();
    EXPECT_EQ(ExArrValidate(arr), 0x4D5E6F7Au);
    ExArrAdd(arr, 1.0L);
    // An item is the ten-byte extended format, lowest byte first: the significand
    // 0x8000000000000000, then sign and exponent 0x3FFF.
    EXPECT_EQ(ExArrStore(arr), Hex("0000000000000080 FF3F"));
    const long double third = 1.0L / 3.0L;
    ExArrAdd(arr, third);
    ExArrAdd(arr, -2.5L);
    ExArrAdd(arr, NAN);
    ExArrAdd(arr, INFINITY);
    ExArrAdd(arr, 1.0L);
    ExArrSort(arr);
    EXPECT_EQ(ExArrGet(arr, 0), -2.5L);
    // Compared byte by byte, since 1/3 stored through a double would lose its low bits.
    EXPECT_EQ(ExBytes(ExArrGet(arr, 1)), ExBytes(third));
    EXPECT_EQ(ExArrGet(arr, 4), INFINITY);
    EXPECT_TRUE(std::isnan(ExArrGet(arr, 5)));  // NaN sorts after every number
    // The sorted order is -2.5, 1/3, 1, 1, infinity, NaN, so 1/3 is at position 2 counted from 1.
    EXPECT_EQ(ExArrBinSearch(arr, third), 2);
    EXPECT_EQ(ExArrBinSearch(arr, 0.5L), 0);
    EXPECT_EQ(ExArrFind(arr, NAN), -1);  // a NaN equals nothing
    ExArrUnique(arr);
    // One of the two 1.0 items goes; the five left pack into 50 bytes.
    EXPECT_EQ(ExArrCount(arr), 5);

    const std::string packed = ExArrStore(arr);
    EXPECT_EQ(packed.size(), 50u);
    const int32_t back = ExArrNew();
    ExArrRestore(back, packed);
    // The packed forms are compared because a NaN item would not equal itself.
    EXPECT_EQ(ExArrStore(back), packed);
    ContainerClearError();
    // Eleven bytes are one item and a spare byte, so the restore is refused and the five items
    // stay.
    ExArrRestore(back, std::string(11, '\0'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(ExArrCount(back), 5);
    ExArrInsertSorted(back, 0.5L);
    // 0.5 belongs between 1/3 and 1, at index 2.
    EXPECT_EQ(ExArrGet(back, 2), 0.5L);
    EXPECT_EQ(ExArrPopFirst(back), -2.5L);
    ExArrFree(arr);
    ExArrFree(back);
}

}  // namespace
