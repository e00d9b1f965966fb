// Container memory, the per-thread error number, handle checks across kinds, and value boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "core/containers.h"

namespace {

TEST(ContainerMemory, ZeroSizesAndNullBlocks) {
    EXPECT_EQ(MemAlloc(0), nullptr);
    EXPECT_EQ(GMemAlloc(0), nullptr);
    EXPECT_EQ(MemFree(nullptr), nullptr);
    EXPECT_EQ(GMemFree(nullptr), nullptr);
    void* m = MemReAlloc(nullptr, 0);
    void* g = GMemReAlloc(nullptr, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(MemFree(m), nullptr);
    EXPECT_EQ(GMemFree(g), nullptr);
}

TEST(ContainerMemory, GrowingKeepsBytesAndZeroesTheTail) {
    struct Case {
        const char* name;
        void* (*alloc)(int32_t);
        void* (*realloc)(void*, int32_t);
        void* (*free)(void*);
    };
    const Case cases[] = {{"heap", MemAlloc, MemReAlloc, MemFree}, {"global", GMemAlloc, GMemReAlloc, GMemFree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = static_cast<unsigned char*>(c.alloc(16));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(p[i], 0);
            p[i] = static_cast<unsigned char>(i + 1);
        }
        p = static_cast<unsigned char*>(c.realloc(p, 4096));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(p[i], i + 1);
        }
        for (int i = 16; i < 4096; ++i) {
            ASSERT_EQ(p[i], 0) << "at " << i;
        }
        EXPECT_EQ(c.free(p), nullptr);
    }
}

TEST(ContainerError, StaysSetUntilClearedAndIsPerThread) {
    ContainerClearError();
    LnLstAdd(0, 1);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(LnLstCount(0), 0);  // a successful call that tests nothing leaves the number alone
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);

    int32_t seenByOther = -1;
    int32_t raisedInOther = -1;
    std::thread other([&] {
        seenByOther = ContainerGetError();
        WsArrGet(0, 0);
        raisedInOther = ContainerGetError();
    });
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(raisedInOther, kCtErrBadHandle);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    ContainerClearError();
    EXPECT_EQ(ContainerGetError(), 0);
}

// Every operation given a null, foreign or freed handle raises 155 and leaves the real containers untouched.
TEST(ContainerHandles, BadForeignAndStaleHandlesRaise155AndChangeNothing) {
    const int32_t map = WsLnTreNew();
    const int32_t memTree = WsWsTreNew();
    const int32_t list = LnLstNew();
    const int32_t vec = LnVecNew();
    const int32_t arr = WsArrNew();
    WsLnTreSet(map, L"k", 7, 0);
    WsWsTreSet(memTree, L"k", L"v", 0);
    LnLstAdd(list, 3);
    LnVecAdd(vec, 4);
    WsArrAdd(arr, L"x");
    const int32_t node = WsLnTreFirst(map);
    const int32_t listNode = LnLstFirst(list);

    const int32_t freedMap = WsLnTreNew();
    WsLnTreFree(freedMap);
    const int32_t ssss = SsSsTreNew();  // shares its block tag value with the node tag of WsWsTre

    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"WsLnTreSet on 0", [] { WsLnTreSet(0, L"a", 1, 0); }},
        {"WsLnTreSet on a list", [&] { WsLnTreSet(list, L"a", 1, 0); }},
        {"WsLnTreSet on a freed map", [&] { WsLnTreSet(freedMap, L"a", 1, 0); }},
        {"WsLnTreGet on a node", [&] { WsLnTreGet(node, L"k"); }},
        {"WsLnTreDel on WsWsTre", [&] { WsLnTreDel(memTree, L"k"); }},
        {"WsLnTreClear on WsWsTre", [&] { WsLnTreClear(memTree); }},
        {"WsLnTreVal on a map", [&] { WsLnTreVal(map); }},
        {"WsLnTreSetVal on a list node", [&] { WsLnTreSetVal(listNode, 9); }},
        {"WsWsTreNext on a WsLnTre node", [&] { WsWsTreNext(node); }},
        {"WsWsTreSet on SsSsTre", [&] { WsWsTreSet(ssss, L"a", L"b", 0); }},
        {"SsSsTreClear on WsWsTre", [&] { SsSsTreClear(memTree); }},
        {"LnLstAdd on a vector", [&] { LnLstAdd(vec, 1); }},
        {"LnLstPushFirst on a map", [&] { LnLstPushFirst(map, 1); }},
        {"LnVecAdd on a list", [&] { LnVecAdd(list, 1); }},
        {"LnVecSet on an array", [&] { LnVecSet(arr, 1, 1); }},
        {"WsArrAdd on a vector", [&] { WsArrAdd(vec, L"y"); }},
        {"WsArrClear on a map", [&] { WsArrClear(map); }},
        {"WsArrCount on a list", [&] { WsArrCount(list); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerClearError();
        c.call();
        EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    }
    EXPECT_EQ(WsLnTreCount(map), 1);
    EXPECT_EQ(WsLnTreGet(map, L"k"), 7);
    EXPECT_EQ(WsWsTreGet(memTree, L"k"), L"v");
    EXPECT_EQ(LnLstCount(list), 1);
    EXPECT_EQ(LnLstGet(listNode), 3);
    EXPECT_EQ(LnVecCount(vec), 1);
    EXPECT_EQ(WsArrCount(arr), 1);

    // Validation never raises and tells the kinds apart.
    ContainerClearError();
    EXPECT_EQ(WsLnTreValidate(map), 0xF34DEDBFu);
    EXPECT_EQ(WsLnTreValidate(memTree), 0u);
    EXPECT_EQ(WsLnTreValidate(freedMap), 0u);
    EXPECT_EQ(WsWsTreValidate(memTree), 0x675FFFD9u);
    EXPECT_EQ(SsSsTreValidate(ssss), 0x91A94E55u);
    EXPECT_EQ(WsWsTreValidate(ssss), 0u);
    EXPECT_EQ(LnLstValidate(list), 0x3C4D5E72u);
    EXPECT_EQ(LnVecValidate(vec), 0x4D5E6F73u);
    EXPECT_EQ(WsArrValidate(arr), 0x4D5E6F7Cu);
    EXPECT_EQ(LnLstValidate(0x7FFFFFFF), 0u);
    EXPECT_EQ(WsArrValidate(-5), 0u);
    EXPECT_EQ(ContainerGetError(), 0);

    // Free of 0 raises nothing; Free of a foreign handle frees nothing.
    EXPECT_EQ(WsLnTreFree(0), 0);
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(WsLnTreFree(list), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(LnLstCount(list), 1);

    WsLnTreFree(map);
    WsWsTreFree(memTree);
    SsSsTreFree(ssss);
    LnLstFree(list);
    LnVecFree(vec);
    WsArrFree(arr);
}

TEST(ContainerHandles, HandlesArePositiveAndFreedOnesStayDead) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 10000; ++i) {
        const int32_t h = LnLstNew();
        ASSERT_GT(h, 0);
        handles.push_back(h);
    }
    for (int32_t h : handles) {
        EXPECT_EQ(LnLstFree(h), 0);
    }
    // Newly made containers never bring an old handle back to life.
    std::vector<int32_t> fresh;
    for (int i = 0; i < 10000; ++i) {
        fresh.push_back(LnLstNew());
    }
    for (int32_t h : handles) {
        ASSERT_EQ(LnLstValidate(h), 0u);
    }
    for (int32_t h : fresh) {
        LnLstFree(h);
    }
}

// Threads that each build and free their own containers never see each other's handles or entries.
TEST(ContainerHandles, ThreadsUseTheirOwnContainersConcurrently) {
    constexpr int kThreads = 6;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 30; ++round) {
                const int32_t map = WsLnTreNew();
                const int32_t list = LnLstNew();
                for (int i = 0; i < 200; ++i) {
                    WsLnTreSet(map, std::to_wstring(i), t * 1000 + i, 0);
                    LnLstAdd(list, t * 1000 + i);
                }
                int i = 0;
                for (int32_t n = LnLstFirst(list); n; n = LnLstNext(n), ++i) {
                    failures[t] += LnLstGet(n) != t * 1000 + i;
                }
                for (int k = 0; k < 200; k += 7) {
                    failures[t] += WsLnTreGet(map, std::to_wstring(k)) != t * 1000 + k;
                    WsLnTreDel(map, std::to_wstring(k));
                }
                failures[t] += WsLnTreCount(map) != 200 - 29;
                failures[t] += ContainerGetError() != 0;
                WsLnTreFree(map);
                LnLstFree(list);
                failures[t] += WsLnTreValidate(map) != 0 || LnLstValidate(list) != 0;
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

TEST(ValueBoxes, HoldCountedStrings) {
    const int32_t box = SsBoxNewEmpty();
    ASSERT_NE(box, 0);
    EXPECT_EQ(SsBoxGet(box), "");
    const std::string withZero("a\0b", 3);
    SsBoxSet(box, withZero);
    EXPECT_EQ(SsBoxGet(box), withZero);
    SsBoxClear(box);
    EXPECT_EQ(SsBoxGet(box), "");
    EXPECT_EQ(SsBoxFree(box), 0);

    ContainerClearError();
    EXPECT_EQ(SsBoxGet(box), "");  // freed
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    ContainerClearError();
    EXPECT_EQ(WsBoxFree(box), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);

    const int32_t w = WsBoxNew(std::wstring(L"x\0\xFFFF", 3));
    EXPECT_EQ(WsBoxGet(w), std::wstring(L"x\0\xFFFF", 3));
    WsBoxFree(w);
}

TEST(ValueBoxes, CompareModes) {
    struct Case {
        const char* a;
        const char* b;
        int32_t ordinal;
        int32_t noCase;
    };
    const Case cases[] = {
        {"a", "B", 1, -1}, {"ab", "a", 1, 1}, {"a", "A", 1, 0}, {"", "", 0, 0}, {"_", "a", -1, 1}, {"_", "A", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int32_t a = SsBoxNew(c.a);
        const int32_t b = SsBoxNew(c.b);
        EXPECT_EQ(SsBoxCompare(a, b, 0), c.ordinal);
        EXPECT_EQ(SsBoxCompareNoCase(a, b, 0), c.noCase);
        const int32_t wa = WsBoxNew(std::wstring(c.a, c.a + std::strlen(c.a)));
        const int32_t wb = WsBoxNew(std::wstring(c.b, c.b + std::strlen(c.b)));
        EXPECT_EQ(WsBoxCompare(wa, wb, 0), c.ordinal);
        EXPECT_EQ(WsBoxCompareNoCase(wa, wb, 0), c.noCase);
        SsBoxFree(a);
        SsBoxFree(b);
        WsBoxFree(wa);
        WsBoxFree(wb);
    }
}

TEST(ValueBoxes, TableCompare) {
    std::string table(256, '\0');
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
    const int32_t t = SsBoxNew(table);
    const int32_t ab = SsBoxNew("ab");
    const int32_t AB = SsBoxNew("AB");
    const int32_t abc = SsBoxNew("abc");
    const int32_t empty1 = SsBoxNewEmpty();
    const int32_t empty2 = SsBoxNewEmpty();
    EXPECT_EQ(SsBoxCompareTable(ab, AB, t), 0);
    EXPECT_GT(SsBoxCompareTable(abc, AB, t), 0);  // equal entries throughout: the longer is greater
    EXPECT_LT(SsBoxCompareTable(AB, abc, t), 0);
    EXPECT_EQ(SsBoxCompareTable(empty1, empty2, t), 0);

    const int32_t shortTable = SsBoxNew(table.substr(0, 255));
    ContainerClearError();
    EXPECT_EQ(SsBoxCompareTable(ab, abc, shortTable), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    ContainerClearError();
    EXPECT_EQ(SsBoxCompareTable(ab, 0, t), 0);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);

    for (int32_t h : {t, ab, AB, abc, empty1, empty2, shortTable}) {
        SsBoxFree(h);
    }
}

}  // namespace
