// The node store shared by many threads at once.
#include <atomic>
#include <thread>
#include <vector>

#include "json/internal.h"
#include "json_fixture.h"

TEST_F(JsonTest, ManyThreadsBuildAndFreeTheirOwnDocuments) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> failures{0};
    const int32_t shared = Doc(L"{\"cfg\":{\"name\":\"shared\",\"list\":[1,2,3]}}");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, shared, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                const std::wstring id = std::to_wstring(t) + L"_" + std::to_wstring(i);
                const int32_t doc = W_JSON_ParseString(L"{\"id\":\"" + id + L"\",\"items\":[{\"v\":1},{\"v\":2}]}");
                if (doc == 0) {
                    ++failures;
                    continue;
                }
                W_JSON_SetStringByPath(doc, L"items[1].tag", id);
                W_JSON_ObjectSetNumberByPath(doc, L"n", t);
                W_JSON_ArrayAppendRaw(doc, L"items", L"[true]");
                W_JSON_ObjectRemoveKey(doc, L"items[0].v");
                const std::wstring expected = L"{\"id\":\"" + id + L"\",\"items\":[{},{\"tag\":\"" + id +
                                              L"\",\"v\":2},[true]],\"n\":" + std::to_wstring(t) + L"}";
                if (W_JSON_ToString(doc) != expected || W_JSON_GetStringByPath(shared, L"cfg.name") != L"shared" ||
                    W_JSON_ArrayGetLength(shared, L"cfg.list") != 3) {
                    ++failures;
                }
                W_JSON_FreeHandle(doc);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    W_JSON_FreeHandle(shared);
    // Every node went back to the store, and every id on the free list is free exactly once.
    const JsonStore& s = INT_JSON_Store();
    std::vector<int> seen(static_cast<size_t>(s.nodeCount) + 1, 0);
    for (int32_t id : s.freeIds) {
        ASSERT_GE(id, 1);
        ASSERT_LE(id, s.nodeCount);
        ++seen[static_cast<size_t>(id)];
    }
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        EXPECT_EQ(s.nodes[id].type, 0) << "node " << id;
        EXPECT_EQ(seen[static_cast<size_t>(id)], 1) << "node " << id;
    }
}
