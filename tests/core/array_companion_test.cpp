// Companion sorts, copies between array kinds and swaps by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/containers.h"

namespace {

std::vector<int64_t> Qd(int32_t arr) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < QdArrCount(arr); ++i) {
        out.push_back(QdArrGet(arr, i));
    }
    return out;
}

std::vector<std::string> Fs(int32_t arr) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < FsArrCount(arr); ++i) {
        out.push_back(FsArrGet(arr, i));
    }
    return out;
}

int32_t QdOf(const std::vector<int64_t>& items) {
    const int32_t arr = QdArrNew();
    for (int64_t v : items) {
        QdArrAdd(arr, v);
    }
    return arr;
}

int32_t FsOf(const std::vector<std::string>& items) {
    const int32_t arr = FsArrNew();
    for (const std::string& s : items) {
        FsArrAdd(arr, s);
    }
    return arr;
}

TEST(CompanionSort, RenumbersAndPermutesCompanions) {
    int32_t keys = QdOf({30, 10, 20});
    int32_t qd = QdArrNew();
    QdArrSortWith(keys, qd);
    EXPECT_EQ(Qd(keys), (std::vector<int64_t>{10, 20, 30}));
    EXPECT_EQ(Qd(qd), (std::vector<int64_t>{2, 3, 1}));

    QdArrFree(keys);
    keys = QdOf({30, 10, 20});
    const int32_t fs = FsArrNew();
    QdArrSortWith(keys, fs);
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{" 2", " 3", " 1"}));

    QdArrFree(keys);
    keys = QdOf({30, 10, 20});
    const int32_t ex = ExArrNew();
    ExArrAdd(ex, 99.0L);  // another count: renumbered
    QdArrSortWith(keys, ex);
    ASSERT_EQ(ExArrCount(ex), 3);
    EXPECT_EQ(ExArrGet(ex, 0), 2.0L);
    EXPECT_EQ(ExArrGet(ex, 2), 1.0L);

    // A companion of the right count keeps its values and moves with the keys.
    const int32_t two = QdOf({2, 1});
    const int32_t carried = QdOf({7, 8});
    QdArrSortWith(two, carried);
    EXPECT_EQ(Qd(two), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Qd(carried), (std::vector<int64_t>{8, 7}));

    // A single key leaves an empty companion empty.
    const int32_t single = QdOf({5});
    const int32_t untouched = QdArrNew();
    QdArrSortWith(single, untouched);
    EXPECT_EQ(QdArrCount(untouched), 0);

    // Texts as keys (in their compare mode) and floats as keys.
    const int32_t words = FsOf({"pear", "Apple", "fig"});
    FsArrSetCompare(words, 1, "");
    const int32_t order = QdArrNew();
    FsArrSortWith(words, order);
    EXPECT_EQ(Fs(words), (std::vector<std::string>{"Apple", "fig", "pear"}));
    EXPECT_EQ(Qd(order), (std::vector<int64_t>{2, 3, 1}));
    const int32_t floats = ExArrNew();
    for (long double v : {0.5L, -1.0L, 0.25L}) {
        ExArrAdd(floats, v);
    }
    const int32_t names = FsOf({"half", "minus one", "quarter"});
    ExArrSortWith(floats, names);
    EXPECT_EQ(Fs(names), (std::vector<std::string>{"minus one", "quarter", "half"}));

    for (int32_t a : {keys, qd, two, carried, single, untouched, order}) {
        QdArrFree(a);
    }
    for (int32_t a : {fs, words, names}) {
        FsArrFree(a);
    }
    ExArrFree(ex);
    ExArrFree(floats);
}

TEST(CompanionSort, KeepsPairsTogetherOnRandomData) {
    std::mt19937 rng(11);
    std::vector<int64_t> values(3000);
    for (auto& v : values) {
        v = static_cast<int64_t>(rng() % 400);
    }
    const int32_t keys = QdOf(values);
    const int32_t positions = QdArrNew();
    QdArrSortWith(keys, positions);
    std::vector<int64_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(Qd(keys), sorted);
    std::vector<int64_t> seen(values.size(), 0);
    for (int32_t k = 0; k < QdArrCount(keys); ++k) {
        const int64_t was = QdArrGet(positions, k);
        ASSERT_EQ(values[static_cast<size_t>(was - 1)], QdArrGet(keys, k)) << k;
        ++seen[static_cast<size_t>(was - 1)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(values.size()));
    QdArrFree(keys);
    QdArrFree(positions);
}

TEST(CompanionSort, CoSortGrowsButNeverRenumbers) {
    const int32_t keys = QdOf({2, 1});
    const int32_t companion = QdArrNew();
    QdArrCoSort(keys, companion);
    EXPECT_EQ(Qd(keys), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Qd(companion), (std::vector<int64_t>{0, 0}));

    const int32_t more = QdOf({3, 1, 2});
    const int32_t longer = QdOf({30, 10, 20, 99});
    QdArrCoSort(more, longer);
    EXPECT_EQ(Qd(longer), (std::vector<int64_t>{10, 20, 30, 99}));

    const int32_t ex = ExArrNew();
    ContainerClearError();
    QdArrCoSort(keys, ex);
    EXPECT_EQ(ContainerGetError(), kCtErrBadSize);
    ContainerClearError();
    QdArrCoSort(keys, 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    for (int32_t a : {keys, companion, more, longer}) {
        QdArrFree(a);
    }
    ExArrFree(ex);
}

TEST(CompanionSort, WrongKindsAndHandles) {
    const int32_t keys = QdOf({2, 1});
    const int32_t list = LnLstNew();
    const int32_t freed = QdArrNew();
    QdArrFree(freed);
    struct Case {
        const char* what;
        int32_t keys;
        int32_t companion;
        int32_t error;
    };
    const Case cases[] = {
        {"null companion", keys, 0, kCtErrBadHandle},
        {"keys of another kind", list, keys, kCtErrBadHandle},
        {"companion of another kind", keys, list, kCtErrBadSize},
        {"freed companion", keys, freed, kCtErrBadHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerClearError();
        QdArrSortWith(c.keys, c.companion);
        EXPECT_EQ(ContainerGetError(), c.error);
        EXPECT_EQ(Qd(keys), (std::vector<int64_t>{2, 1}));
    }
    QdArrFree(keys);
    LnLstFree(list);
}

TEST(ArrayCopies, ConvertBetweenKinds) {
    const int32_t qd = QdOf({1, 2, 3});
    const int32_t fs = FsOf({"a", "b", "c", "d", "e"});
    QdArrCopyTo(qd, fs);
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{" 1", " 2", " 3"}));

    const int32_t texts = FsOf({"2.5", "3.5", "-2.5", "  7 apples", "none", "1e3"});
    QdArrCopyTo(0, texts);  // a bad source does nothing
    FsArrCopyTo(texts, qd);
    EXPECT_EQ(Qd(qd), (std::vector<int64_t>{2, 4, -2, 7, 0, 1000}));

    const int32_t ex = ExArrNew();
    FsArrCopyTo(texts, ex);
    ASSERT_EQ(ExArrCount(ex), 6);
    EXPECT_EQ(ExArrGet(ex, 0), 2.5L);
    EXPECT_EQ(ExArrGet(ex, 3), 7.0L);
    ExArrCopyTo(ex, qd);
    EXPECT_EQ(QdArrGet(qd, 0), 2);  // halves to even
    EXPECT_EQ(QdArrGet(qd, 1), 4);

    const int32_t nums = ExArrNew();
    for (long double v : {-1.0L, 0.1L, 1.0L / 3.0L, 1e20L}) {
        ExArrAdd(nums, v);
    }
    ExArrCopyTo(nums, fs);
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{"-1", " 0.1", " 0.333333333333333", " 1E+20"}));
    const int32_t big = QdOf({INT64_MAX, -5});
    QdArrCopyTo(big, ex);
    EXPECT_EQ(ExArrGet(ex, 0), 9223372036854775807.0L);  // exact in the 64-bit significand
    QdArrCopyTo(big, fs);
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{" 9.22337203685478E+18", "-5"}));

    // A destination of another kind is left alone.
    const int32_t list = LnLstNew();
    ContainerClearError();
    QdArrCopyTo(big, list);
    EXPECT_EQ(ContainerGetError(), 0);
    for (int32_t a : {qd, big}) {
        QdArrFree(a);
    }
    FsArrFree(fs);
    FsArrFree(texts);
    ExArrFree(ex);
    ExArrFree(nums);
    LnLstFree(list);
}

TEST(ArrayCopies, SwapByPosition) {
    const int32_t qd = QdOf({1, 2, 3});
    ArrSwapPos(qd, 1, 3);
    EXPECT_EQ(Qd(qd), (std::vector<int64_t>{3, 2, 1}));
    const int32_t fs = FsOf({"x", "y"});
    ArrSwapPos(fs, 2, 1);
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{"y", "x"}));
    const int32_t empty = ExArrNew();
    ContainerClearError();
    ArrSwapPos(empty, 1, 1);
    EXPECT_EQ(ContainerGetError(), 0);

    const int32_t list = LnLstNew();
    struct Case {
        const char* what;
        int32_t arr;
        int32_t a;
        int32_t b;
        int32_t error;
    };
    const Case cases[] = {
        {"position past the count", fs, 3, 1, kCtErrIndexRange},
        {"position 0", fs, 0, 1, kCtErrIndexRange},
        {"null handle", 0, 1, 2, kCtErrBadHandle},
        {"another kind", list, 1, 2, kCtErrBadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerClearError();
        ArrSwapPos(c.arr, c.a, c.b);
        EXPECT_EQ(ContainerGetError(), c.error);
    }
    EXPECT_EQ(Fs(fs), (std::vector<std::string>{"y", "x"}));
    QdArrFree(qd);
    FsArrFree(fs);
    ExArrFree(empty);
    LnLstFree(list);
}

}  // namespace
