// The node store shared by many threads at once.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "json/internal.h"
#include "json_fixture.h"

namespace {

struct StoreCounts {
    int32_t liveNodes = 0;
    int32_t liveDocs = 0;
    int32_t textArenas = 0;
};

StoreCounts Counts() {
    const JsonStore& s = INT_JSON_Store();
    StoreCounts c;
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        c.liveNodes += s.nodes[id].type != 0 ? 1 : 0;
    }
    for (int32_t h = 1; h <= s.docCount; ++h) {
        c.liveDocs += s.docs[h].inUse != 0 ? 1 : 0;
    }
    c.textArenas = INT_JSON_ArenaCount();
    return c;
}

// One round of a worker: builds, reads, edits, copies, merges, serialises and frees its own documents while
// reading a shared one. False when anything came out other than expected.
bool Round(int t, int i, int32_t shared) {
    const std::wstring id = std::to_wstring(t) + L"_" + std::to_wstring(i);
    const int32_t doc =
        W_JSON_ParseString(L"{\"id\":\"" + id + L"\",\"items\":[{\"v\":1},{\"v\":2}],\"dup\":1,\"dup\":2}");
    if (doc == 0) {
        return false;
    }
    bool ok = W_JSON_SetStringByPath(doc, L"items[1].tag", id) == 0 &&
              W_JSON_ObjectSetNumberByPath(doc, L"n", t) == 0 && W_JSON_ArrayAppendRaw(doc, L"items", L"[true]") == 0 &&
              W_JSON_ObjectRemoveKey(doc, L"items[0].v") == 0 &&
              W_JSON_SetRawJsonByPath(doc, L"raw", L"{\"r\":[1]}") == 0;
    const std::wstring expected = L"{\"dup\":2,\"id\":\"" + id + L"\",\"items\":[{},{\"tag\":\"" + id +
                                  L"\",\"v\":2},[true]],\"n\":" + std::to_wstring(t) + L",\"raw\":{\"r\":[1]}}";
    ok = ok && W_JSON_ToString(doc) == expected;

    const int32_t copy = W_JSON_DuplicateHandle(doc);
    ok = ok && copy != 0 && W_JSON_MergeDocuments(copy, shared) == 0 &&
         W_JSON_GetStringByPath(copy, L"cfg.name") == L"shared" && W_JSON_Search(copy, L"tag", id) == L"items[1].tag";
    W_JSON_FreeHandle(copy);

    // The shared document is only read: its answers never change.
    ok = ok && W_JSON_GetStringByPath(shared, L"cfg.name") == L"shared" &&
         W_JSON_ArrayGetLength(shared, L"cfg.list") == 3 &&
         W_JSON_ToString(shared) == L"{\"cfg\":{\"list\":[1,2,3],\"name\":\"shared\"}}";

    // Each thread reads back its own error state.
    ok = ok && W_JSON_ParseString(L"[1,") == 0 && W_JSON_GetLastError() == kJsonErrParse;
    ok = ok && W_JSON_FindNodeByPath(doc, L"missing" + id) == 0 && W_JSON_GetLastError() == kJsonErrNotFound &&
         W_JSON_GetLastErrorText().find(L"Key 'missing" + id + L"'") != std::wstring::npos;
    W_JSON_FreeHandle(doc);
    return ok;
}

}  // namespace

TEST_F(JsonTest, EightThreadsShareTheStoreForSeconds) {
    constexpr int kThreads = 8;
    const auto runFor = std::chrono::seconds(3);
    const StoreCounts before = Counts();
    const int32_t shared = Doc(L"{\"cfg\":{\"name\":\"shared\",\"list\":[1,2,3]}}");
    std::atomic<int> failures{0};
    std::atomic<int> rounds{0};
    const auto deadline = std::chrono::steady_clock::now() + runFor;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, shared, deadline, &failures, &rounds] {
            for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
                if (!Round(t, i, shared)) {
                    ++failures;
                }
                ++rounds;
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0) << "of " << rounds.load() << " rounds";
    EXPECT_GT(rounds.load(), kThreads * 10);
    W_JSON_FreeHandle(shared);

    // The store is back where it started, and every id on the free list is free and listed once.
    const StoreCounts after = Counts();
    EXPECT_EQ(after.liveNodes, before.liveNodes);
    EXPECT_EQ(after.liveDocs, before.liveDocs);
    EXPECT_EQ(after.textArenas, before.textArenas);  // every parse's texts went with its last node
    const JsonStore& s = INT_JSON_Store();
    std::vector<int> seen(static_cast<size_t>(s.nodeCount) + 1, 0);
    for (int32_t id : s.freeIds) {
        ASSERT_GE(id, 1);
        ASSERT_LE(id, s.nodeCount);
        EXPECT_EQ(s.nodes[id].type, 0) << "node " << id;
        ++seen[static_cast<size_t>(id)];
    }
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        if (s.nodes[id].type == 0) {
            EXPECT_EQ(seen[static_cast<size_t>(id)], 1) << "free node " << id << " not listed exactly once";
        }
    }
    // Handles the same way.
    std::vector<int> handleSeen(static_cast<size_t>(s.docCount) + 1, 0);
    for (int32_t h : s.freeHandles) {
        ASSERT_GE(h, 1);
        ASSERT_LE(h, s.docCount);
        ++handleSeen[static_cast<size_t>(h)];
    }
    for (int32_t h = 1; h <= s.docCount; ++h) {
        EXPECT_EQ(handleSeen[static_cast<size_t>(h)], s.docs[h].inUse ? 0 : 1) << "handle " << h;
    }
}
