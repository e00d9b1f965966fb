// Properties that every container kind shares: stored forms survive a trip through a file byte for byte, and a
// bad, foreign or freed handle raises 155 and changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Hex;
using coretest::ScratchDir;

// One map kind: fill a map, and its Store / FileStore / FileRestore / New / Free / Count.
struct MapKind {
    const char* name;
    std::function<int32_t()> makeFilled;
    std::string (*store)(int32_t);
    void (*fileStore)(int32_t, const std::string&);
    void (*fileRestore)(int32_t, const std::string&);
    int32_t (*make)();
    int32_t (*count)(int32_t);
    int32_t (*free)(int32_t);
};

TEST(AllKinds, MapStoredFormsRoundTripThroughFiles) {
    const MapKind kinds[] = {
        {"WsLnTre",
         [] {
             const int32_t m = WsLnTreNew();
             WsLnTreSet(m, L"b", -7, 0);
             WsLnTreSet(m, L"a\u00E9", 5, 0);
             return m;
         },
         WsLnTreStore, WsLnTreFileStore, WsLnTreFileRestore, WsLnTreNew, WsLnTreCount, WsLnTreFree},
        {"WsWsTre",
         [] {
             const int32_t m = WsWsTreNew();
             WsWsTreSet(m, L"k", std::wstring(L"v\0w", 3), 0);
             WsWsTreSet(m, L"", L"empty key", 0);
             return m;
         },
         WsWsTreStore, WsWsTreFileStore, WsWsTreFileRestore, WsWsTreNew, WsWsTreCount, WsWsTreFree},
        {"LnSsTre",
         [] {
             const int32_t m = LnSsTreNew();
             LnSsTreSet(m, -1, std::string("x\0y", 3), 0);
             LnSsTreSet(m, 9, "", 0);
             return m;
         },
         LnSsTreStore, LnSsTreFileStore, LnSsTreFileRestore, LnSsTreNew, LnSsTreCount, LnSsTreFree},
        {"LnWsTre",
         [] {
             const int32_t m = LnWsTreNew();
             LnWsTreSet(m, INT32_MIN, L"low", 0);
             LnWsTreSet(m, INT32_MAX, L"high", 0);
             return m;
         },
         LnWsTreStore, LnWsTreFileStore, LnWsTreFileRestore, LnWsTreNew, LnWsTreCount, LnWsTreFree},
        {"LnLnTre",
         [] {
             const int32_t m = LnLnTreNew();
             for (int i = 0; i < 5; ++i) {
                 LnLnTreSet(m, i * 10, -i, 0);
             }
             return m;
         },
         LnLnTreStore, LnLnTreFileStore, LnLnTreFileRestore, LnLnTreNew, LnLnTreCount, LnLnTreFree},
        {"SsLnTre",
         [] {
             const int32_t m = SsLnTreNew();
             SsLnTreSet(m, "CONV:km", 1000, 0);
             SsLnTreSet(m, "\xE9", 2, 0);
             return m;
         },
         SsLnTreStore, SsLnTreFileStore, SsLnTreFileRestore, SsLnTreNew, SsLnTreCount, SsLnTreFree},
        {"SsSsTre",
         [] {
             const int32_t m = SsSsTreNew();
             SsSsTreSet(m, "a", std::string("\0b", 2), 0);
             return m;
         },
         SsSsTreStore, SsSsTreFileStore, SsSsTreFileRestore, SsSsTreNew, SsSsTreCount, SsSsTreFree},
        {"SsQdTre",
         [] {
             const int32_t m = SsQdTreNew();
             SsQdTreSet(m, "min", INT64_MIN, 0);
             SsQdTreSet(m, "max", INT64_MAX, 0);
             return m;
         },
         SsQdTreStore, SsQdTreFileStore, SsQdTreFileRestore, SsQdTreNew, SsQdTreCount, SsQdTreFree},
        {"SsExTre",
         [] {
             const int32_t m = SsExTreNew();
             SsExTreSet(m, "third", 1.0L / 3.0L, 0);
             SsExTreSet(m, "one", 1.0L, 0);
             return m;
         },
         SsExTreStore, SsExTreFileStore, SsExTreFileRestore, SsExTreNew, SsExTreCount, SsExTreFree},
    };
    ScratchDir dir(L"allmaps");
    for (const MapKind& k : kinds) {
        SCOPED_TRACE(k.name);
        const int32_t src = k.makeFilled();
        const std::string stored = k.store(src);
        ASSERT_FALSE(stored.empty());
        const std::string file = dir / (std::string(k.name) + ".bin");
        ContainerClearError();
        k.fileStore(src, file);
        EXPECT_EQ(testenv::ReadBytes(dir.Wide(std::string(k.name) + ".bin")), stored);
        const int32_t back = k.make();
        k.fileRestore(back, file);
        EXPECT_EQ(ContainerGetError(), 0);
        EXPECT_EQ(k.count(back), k.count(src));
        EXPECT_EQ(k.store(back), stored);
        k.free(src);
        k.free(back);
    }

    // The 36-byte image of a WsWsTre holding a -> b.
    const int32_t m = WsWsTreNew();
    WsWsTreSet(m, L"a", L"b", 0);
    EXPECT_EQ(WsWsTreStore(m), Hex("02000000 0C000000 01000000 01000000 61000000 0C000000 01000000 01000000 62000000"));
    WsWsTreFree(m);
}

TEST(AllKinds, ArrayStoredFormsRoundTripThroughFiles) {
    ScratchDir dir(L"allarrays");
    const int32_t qd = QdArrNew();
    QdArrAdd(qd, 1);
    QdArrAdd(qd, -1);
    const int32_t ex = ExArrNew();
    ExArrAdd(ex, 1.0L);
    const int32_t fs = FsArrNew();
    FsArrAdd(fs, "ab");
    FsArrAdd(fs, "");
    const int32_t ws = WsArrNew();
    WsArrAdd(ws, L"A");
    WsArrAdd(ws, L"");
    struct Case {
        const char* name;
        int32_t arr;
        std::string expected;
        std::string (*store)(int32_t);
        void (*fileStore)(int32_t, const std::string&);
        void (*fileRestore)(int32_t, const std::string&);
        int32_t (*make)();
    };
    const Case cases[] = {
        {"QdArr", qd, Hex("0100000000000000 FFFFFFFFFFFFFFFF"), QdArrStore, QdArrFileStore, QdArrFileRestore, QdArrNew},
        {"ExArr", ex, Hex("0000000000000080 FF3F"), ExArrStore, ExArrFileStore, ExArrFileRestore, ExArrNew},
        {"FsArr", fs, Hex("02000000 02000000 6162 00000000"), FsArrStore, FsArrFileStore, FsArrFileRestore, FsArrNew},
        {"WsArr", ws, Hex("02000000 02000000 4100 00000000"), WsArrStore, WsArrFileStore, WsArrFileRestore, WsArrNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.store(c.arr), c.expected);
        ContainerClearError();
        c.fileStore(c.arr, dir / c.name);
        EXPECT_EQ(testenv::ReadBytes(dir.Wide(c.name)), c.expected);
        const int32_t back = c.make();
        c.fileRestore(back, dir / c.name);
        EXPECT_EQ(ContainerGetError(), 0);
        EXPECT_EQ(c.store(back), c.expected);
    }
    QdArrFree(qd);
    ExArrFree(ex);
    FsArrFree(fs);
    WsArrFree(ws);
}

// Every operation given a null, foreign or freed handle raises 155 and leaves the real containers untouched.
TEST(AllKinds, BadHandlesRaise155AndChangeNothing) {
    const int32_t stk = LnStkNew();
    LnStkPush(stk, 1);
    const int32_t que = FsQueNew();
    FsQueAdd(que, "q");
    const int32_t qd = QdArrNew();
    QdArrAdd(qd, 5);
    const int32_t fs = FsArrNew();
    FsArrAdd(fs, "f");
    const int32_t ws = WsArrNew();
    WsArrAdd(ws, L"w");
    const int32_t freed = ExArrNew();
    ExArrFree(freed);

    // Each call is tried with 0, a live handle of another kind and a freed handle.
    struct Case {
        const char* what;
        std::function<void(int32_t)> call;
    };
    const Case cases[] = {
        {"LnStkPush", [](int32_t h) { LnStkPush(h, 1); }},
        {"ExStkPush", [](int32_t h) { ExStkPush(h, 1); }},
        {"FsQueAdd", [](int32_t h) { FsQueAdd(h, "x"); }},
        {"WsQuePush", [](int32_t h) { WsQuePush(h, L"x"); }},
        {"QdArrAdd", [](int32_t h) { QdArrAdd(h, 1); }},
        {"QdArrSet", [](int32_t h) { QdArrSet(h, 0, 1); }},
        {"QdArrGet", [](int32_t h) { QdArrGet(h, 0); }},
        {"QdArrClear", [](int32_t h) { QdArrClear(h); }},
        {"QdArrSort", [](int32_t h) { QdArrSort(h); }},
        {"QdArrCount", [](int32_t h) { QdArrCount(h); }},
        {"QdArrRestore", [](int32_t h) { QdArrRestore(h, std::string(8, '\0')); }},
        {"ExArrInsertSorted", [](int32_t h) { ExArrInsertSorted(h, 1); }},
        {"ExArrFind", [](int32_t h) { ExArrFind(h, 1); }},
        {"ExArrFree", [](int32_t h) { ExArrFree(h); }},
        {"FsArrPut", [](int32_t h) { FsArrPut(h, 3, "x"); }},
        {"FsArrRemove", [](int32_t h) { FsArrRemove(h, 0); }},
        {"FsArrSetCompare", [](int32_t h) { FsArrSetCompare(h, 1, ""); }},
        {"FsArrSplitLines", [](int32_t h) { FsArrSplitLines(h, "a\r\nb"); }},
        {"FsArrStore", [](int32_t h) { FsArrStore(h); }},
        {"FsArrClone", [](int32_t h) { FsArrClone(h); }},
        {"WsArrRestore", [](int32_t h) { WsArrRestore(h, ""); }},
        {"WsArrSplitLines", [](int32_t h) { WsArrSplitLines(h, L"a"); }},
        {"WsArrClone", [](int32_t h) { WsArrClone(h); }},
        {"WsArrJoinLines", [](int32_t h) { WsArrJoinLines(h); }},
        {"WsArrLoadTextFile", [](int32_t h) { WsArrLoadTextFile(h, "unused.txt"); }},
        {"SsLstSplitLines", [](int32_t h) { SsLstSplitLines(h, "a"); }},
        {"QdArrSortWith keys", [qd](int32_t h) { QdArrSortWith(h, qd); }},
    };
    const int32_t foreign = stk;  // a live stack is foreign to every kind but LnStk
    for (const Case& c : cases) {
        for (int32_t bad : {0, c.what == std::string("LnStkPush") ? que : foreign, freed}) {
            SCOPED_TRACE(testing::Message() << c.what << " on " << bad);
            ContainerClearError();
            c.call(bad);
            EXPECT_EQ(ContainerGetError(), bad == 0 && std::string(c.what) == "ExArrFree" ? 0 : kCtErrBadHandle);
        }
    }
    EXPECT_EQ(LnStkCount(stk), 1);
    EXPECT_EQ(LnStkPeek(stk), 1);
    EXPECT_EQ(FsQuePeek(que), "q");
    EXPECT_EQ(QdArrGet(qd, 0), 5);
    EXPECT_EQ(QdArrCount(qd), 1);
    EXPECT_EQ(FsArrGet(fs, 0), "f");
    EXPECT_EQ(WsArrGet(ws, 0), L"w");
    EXPECT_EQ(WsArrCount(ws), 1);

    // Validation never raises and tells the kinds apart.
    ContainerClearError();
    EXPECT_EQ(LnStkValidate(stk), 0x1A2B3C50u);
    EXPECT_EQ(FsStkValidate(stk), 0u);
    EXPECT_EQ(FsQueValidate(que), 0x2B3C4D69u);
    EXPECT_EQ(LnQueValidate(que), 0u);
    EXPECT_EQ(QdArrValidate(qd), 0x4D5E6F75u);
    EXPECT_EQ(FsArrValidate(qd), 0u);
    EXPECT_EQ(ExArrValidate(freed), 0u);
    EXPECT_EQ(ContainerGetError(), 0);

    LnStkFree(stk);
    FsQueFree(que);
    QdArrFree(qd);
    FsArrFree(fs);
    WsArrFree(ws);
}

}  // namespace
