// The handle table's guarantees and the slab pool behind the container records, alone and under many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/handle_table.h"
#include "core/node_pool.h"

namespace {

constexpr uint32_t kIndexMask = (1u << 25) - 1;
constexpr int kReuseDistance = 4096;

uint32_t IndexOf(int32_t handle) {
    return static_cast<uint32_t>(handle) & kIndexMask;
}

TEST(HandleTable, FreedSlotWaitsForManyOtherFreesAndItsOldHandleStaysDead) {
    int marker = 0;
    int other = 0;
    const int32_t h = ct::HtAlloc(ct::Kind::kLnVec, &marker);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ct::HtGet(h, ct::Kind::kLnVec), &marker);
    EXPECT_EQ(ct::HtGet(h, ct::Kind::kWsArr), nullptr);  // a handle of another kind
    ct::HtFree(h);
    EXPECT_EQ(ct::HtGet(h, ct::Kind::kLnVec), nullptr);
    EXPECT_EQ(ct::HtKind(h), ct::Kind::kNone);

    // The next 4,096 handles, each freed at once, never land on the freed slot.
    for (int i = 0; i < kReuseDistance; ++i) {
        const int32_t g = ct::HtAlloc(ct::Kind::kLnVec, &other);
        ASSERT_GT(g, 0);
        ASSERT_NE(IndexOf(g), IndexOf(h)) << "slot reused after " << i << " other frees";
        ct::HtFree(g);
    }
    // Later the slot comes back under a new generation; the old handle still finds nothing.
    int32_t reused = 0;
    for (int i = 0; i < 4 * kReuseDistance && reused == 0; ++i) {
        const int32_t g = ct::HtAlloc(ct::Kind::kLnVec, &other);
        ASSERT_GT(g, 0);
        if (IndexOf(g) == IndexOf(h)) {
            reused = g;
        } else {
            ct::HtFree(g);
        }
    }
    ASSERT_NE(reused, 0) << "the freed slot was never handed out again";
    EXPECT_NE(reused, h);
    EXPECT_EQ(ct::HtGet(reused, ct::Kind::kLnVec), &other);
    EXPECT_EQ(ct::HtGet(h, ct::Kind::kLnVec), nullptr);
    ct::HtFree(h);  // freeing the stale handle must not free the slot's new owner
    EXPECT_EQ(ct::HtGet(reused, ct::Kind::kLnVec), &other);
    ct::HtFree(reused);
}

TEST(HandleTable, LookupsOfJunkHandlesFindNothing) {
    // None names a slot that was ever handed out (the table never grows to the last index).
    const int32_t junk[] = {0, -1, INT32_MIN, static_cast<int32_t>(kIndexMask), INT32_MAX};
    for (int32_t h : junk) {
        SCOPED_TRACE(h);
        EXPECT_EQ(ct::HtKind(h), ct::Kind::kNone);
        EXPECT_EQ(ct::HtGet(h, ct::Kind::kLnLst), nullptr);
        ct::HtFree(h);  // no fault, no effect
    }
}

// Eight threads allocate and free handles at once; every live handle must be unique and name its own object.
TEST(HandleTable, ManyThreadsNeverShareALiveHandle) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    constexpr int kPerRound = 500;
    std::vector<std::vector<int>> objects(kThreads, std::vector<int>(kPerRound));
    std::vector<std::vector<int32_t>> kept(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int32_t> mine(kPerRound);
            for (int r = 0; r < kRounds; ++r) {
                for (int i = 0; i < kPerRound; ++i) {
                    mine[i] = ct::HtAlloc(ct::Kind::kLnVec, &objects[t][i]);
                }
                for (int i = 0; i < kPerRound; ++i) {
                    failures[t] += mine[i] <= 0 || ct::HtGet(mine[i], ct::Kind::kLnVec) != &objects[t][i];
                }
                if (r + 1 == kRounds) {
                    kept[t] = mine;  // the last round stays live for the check across threads
                    break;
                }
                for (int32_t h : mine) {
                    ct::HtFree(h);
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    std::set<int32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        for (int i = 0; i < kPerRound; ++i) {
            EXPECT_TRUE(all.insert(kept[t][i]).second) << "handle " << kept[t][i] << " handed out twice";
            EXPECT_EQ(ct::HtGet(kept[t][i], ct::Kind::kLnVec), &objects[t][i]);
        }
    }
    for (const auto& hs : kept) {
        for (int32_t h : hs) {
            ct::HtFree(h);
        }
    }
}

TEST(NodePool, BlocksOfEverySizeAreDistinctAndKeepTheirContent) {
    const size_t liveBefore = ct::PoolLiveBlocks();
    struct Block {
        unsigned char* p;
        size_t size;
    };
    std::vector<Block> blocks;
    for (size_t size : {size_t{1}, size_t{8}, size_t{16}, size_t{17}, size_t{48}, size_t{100}, size_t{255},
                        ct::kMaxPooledBytes, ct::kMaxPooledBytes + 1, size_t{4000}}) {
        for (int i = 0; i < 300; ++i) {
            auto* p = static_cast<unsigned char*>(ct::PoolAlloc(size));
            ASSERT_NE(p, nullptr) << size;
            std::memset(p, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.push_back({p, size});
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const unsigned char want = static_cast<unsigned char>(i & 0xFF);
        ASSERT_TRUE(std::all_of(b.p, b.p + b.size, [&](unsigned char c) { return c == want; }))
            << "block " << i << " of " << b.size << " bytes was overwritten by another";
    }
    for (const Block& b : blocks) {
        ct::PoolFree(b.p, b.size);
    }
    ct::PoolFree(nullptr, 16);
    EXPECT_EQ(ct::PoolLiveBlocks(), liveBefore);
}

TEST(NodePool, EmptySlabsBeyondTheSpareLimitGoBack) {
    const size_t limitBefore = ct::PoolSetSpareLimit(0);
    const size_t slabsBefore = ct::PoolSlabCount();
    std::vector<void*> blocks(400000);  // about 24 MiB of 64-byte blocks, a few hundred slabs
    for (void*& p : blocks) {
        p = ct::PoolAlloc(64);
        ASSERT_NE(p, nullptr);
    }
    const size_t slabsAtPeak = ct::PoolSlabCount();
    EXPECT_GE(slabsAtPeak, slabsBefore + 300);
    for (void* p : blocks) {
        ct::PoolFree(p, 64);
    }
    // Slabs kept from before may take some blocks; every slab this batch added is empty again and given back.
    EXPECT_LE(ct::PoolSlabCount(), slabsBefore) << "peak " << slabsAtPeak;

    // Under the default limit the same batch keeps its slabs for the next one.
    ct::PoolSetSpareLimit(limitBefore);
    for (void*& p : blocks) {
        p = ct::PoolAlloc(64);
        ASSERT_NE(p, nullptr);
    }
    const size_t slabsAtSecondPeak = ct::PoolSlabCount();
    for (void* p : blocks) {
        ct::PoolFree(p, 64);
    }
    EXPECT_EQ(ct::PoolSlabCount(), slabsAtSecondPeak);
}

// Blocks allocated on one thread and freed on another, by eight threads at once, never overlap.
TEST(NodePool, ThreadsAllocateAndFreeAcrossEachOther) {
    constexpr int kThreads = 8;
    constexpr int kBlocks = 20000;
    const size_t liveBefore = ct::PoolLiveBlocks();
    std::vector<std::vector<uint32_t*>> made(kThreads);
    std::vector<int> damaged(kThreads, 0);
    auto fill = [&](int t) {
        made[t].resize(kBlocks);
        for (int i = 0; i < kBlocks; ++i) {
            const size_t bytes = 16 + static_cast<size_t>(i % 6) * 16;
            auto* p = static_cast<uint32_t*>(ct::PoolAlloc(bytes));
            if (!p) {
                ++damaged[t];
                continue;
            }
            for (size_t w = 0; w < bytes / 4; ++w) {
                p[w] = static_cast<uint32_t>((t << 24) | i);
            }
            made[t][i] = p;
        }
    };
    auto check = [&](int t, int owner) {  // thread t frees what `owner` made
        for (int i = 0; i < kBlocks; ++i) {
            uint32_t* p = made[owner][i];
            if (!p) {
                continue;
            }
            const size_t bytes = 16 + static_cast<size_t>(i % 6) * 16;
            for (size_t w = 0; w < bytes / 4; ++w) {
                damaged[t] += p[w] != static_cast<uint32_t>((owner << 24) | i);
            }
            ct::PoolFree(p, bytes);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(fill, t);
    }
    for (std::thread& th : threads) {
        th.join();
    }
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(check, t, (t + 1) % kThreads);
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(damaged[t], 0) << "thread " << t;
    }
    EXPECT_EQ(ct::PoolLiveBlocks(), liveBefore);
}

}  // namespace
