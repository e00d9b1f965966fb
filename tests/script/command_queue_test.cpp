#include "script/command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "script_test_support.h"
#include "server/lifecycle.h"

namespace {

class CommandQueueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MCP_InitCoreResources(); }
    void SetUp() override { MCP_ResetCommandQueue(); }
};

std::vector<std::string> NextCommand() {
    std::vector<std::string> texts;
    EXPECT_TRUE(scripttest::UnpackTextList(MCP_GetNextCommandPacked(), texts));
    return texts;
}

TEST_F(CommandQueueTest, PackedCommandIsExactBytes) {
    ASSERT_EQ(MCP_EnqueueJobCommand(kCmdTypeRunScript, 7, "VAR.$$A=1", 5000), 1);
    const std::string expected =
        std::string("\x02\x00 7", 4) + std::string("\x06\x00RUNSCR", 8) + std::string("\x09\x00VAR.$$A=1", 11);
    EXPECT_EQ(MCP_GetNextCommandPacked(), expected);
    EXPECT_EQ(MCP_GetNextCommandPacked(), "");  // empty queue

    // Lengths from 65535 on take FF FF and four bytes; an empty text is 00 00; unknown types are named UNKNOWN.
    ASSERT_EQ(MCP_EnqueueJobCommand(9, -3, std::string(70000, 'x'), 0), 1);
    const std::string big = MCP_GetNextCommandPacked();
    EXPECT_EQ(big.substr(0, 4), std::string("\x02\x00-3", 4));
    EXPECT_EQ(big.substr(4, 9), std::string("\x07\x00UNKNOWN", 9));
    EXPECT_EQ(big.substr(13, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));
    EXPECT_EQ(big.size(), 19u + 70000u);
    EXPECT_EQ(INT_PackTextList({"", std::string(65534, 'a')}).substr(0, 4), std::string("\x00\x00\xFE\xFF", 4));
    EXPECT_EQ(INT_PackTextList({std::string(65535, 'a')}).substr(0, 6), std::string("\xFF\xFF\xFF\xFF\x00\x00", 6));
}

TEST_F(CommandQueueTest, CommandsLeaveInArrivalOrderAndCapacityGrowsByTen) {
    EXPECT_EQ(INT_CmdQueue_Capacity(), 1);
    for (int32_t id = 1; id <= 13; ++id) {
        ASSERT_EQ(MCP_EnqueueJobCommand(id % 2 ? kCmdTypeRunScript : kCmdTypeWaitScript, id, "p" + std::to_string(id),
                                        id * 10),
                  1);
        if (id == 2) {
            EXPECT_EQ(INT_CmdQueue_Capacity(), 12);
        }
    }
    EXPECT_EQ(INT_CmdQueue_Capacity(), 23);
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 13);
    for (int32_t id = 1; id <= 13; ++id) {
        const std::vector<std::string> texts = NextCommand();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], " " + std::to_string(id));
        EXPECT_EQ(texts[1], id % 2 ? "RUNSCR" : "WAITSCR");
        EXPECT_EQ(texts[2], "p" + std::to_string(id));
    }
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
    // Payload texts outlive their commands; ids outside the table read as empty.
    EXPECT_EQ(MCP_GetCommandPayload(1), "p1");
    EXPECT_EQ(MCP_GetCommandPayload(0), "");
    EXPECT_EQ(MCP_GetCommandPayload(14), "");
}

TEST_F(CommandQueueTest, SetJobPayloadRewritesOrDeletesAWaitingCommand) {
    ASSERT_EQ(MCP_EnqueueJobCommand(kCmdTypeRunScript, 1, "one", 0), 1);
    ASSERT_EQ(MCP_EnqueueJobCommand(kCmdTypeRunScript, 2, "two", 0), 1);
    ASSERT_EQ(MCP_EnqueueJobCommand(kCmdTypeRunScript, 3, "three", 0), 1);
    EXPECT_EQ(MCP_SetJobPayload(2, "TWO"), 1);
    EXPECT_EQ(MCP_GetCommandPayload(2), "TWO");  // same id, new text
    EXPECT_EQ(MCP_SetJobPayload(1, "-"), 1);
    EXPECT_EQ(MCP_SetJobPayload(3, ""), 1);
    EXPECT_EQ(MCP_SetJobPayload(3, "again"), 0);  // no longer waiting
    EXPECT_EQ(MCP_SetJobPayload(99, "x"), 0);
    EXPECT_EQ(NextCommand(), (std::vector<std::string>{" 2", "RUNSCR", "TWO"}));
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
}

TEST_F(CommandQueueTest, CommandNamesMapToTypes) {
    const std::pair<const char*, int32_t> cases[] = {
        {" runscript ", 1}, {"RUNSCR", 1}, {"waitscr", 2}, {"WaitResult", 2}, {"RUN", 0}, {"", 0}, {"\tRUNSCR", 0},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(MCP_GetCommandTypeFromName(name), type) << "'" << name << "'";
    }
    EXPECT_EQ(INT_CommandTypeName(1), "RUNSCR");
    EXPECT_EQ(INT_CommandTypeName(2), "WAITSCR");
    EXPECT_EQ(INT_CommandTypeName(0), "UNKNOWN");
}

TEST_F(CommandQueueTest, ConcurrentProducersAndConsumersLoseAndReorderNothing) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 400;
    std::atomic<int> taken{0};
    std::vector<std::vector<int>> seen(kProducers);  // sequence numbers per producer, in the order consumed
    std::mutex seenLock;
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([p] {
            for (int i = 0; i < kPerProducer; ++i) {
                MCP_EnqueueJobCommand(kCmdTypeRunScript, p * 100000 + i, std::to_string(p) + ":" + std::to_string(i),
                                      0);
            }
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            const DWORD start = GetTickCount();
            while (taken.load() < kProducers * kPerProducer && GetTickCount() - start < 20000) {
                std::vector<std::string> texts;
                std::lock_guard<std::mutex> hold(seenLock);  // consume and record as one step to keep the order
                const std::string packed = MCP_GetNextCommandPacked();
                if (packed.empty()) {
                    continue;
                }
                if (!scripttest::UnpackTextList(packed, texts) || texts.size() != 3) {
                    ADD_FAILURE() << "malformed packed command";
                    continue;
                }
                const size_t colon = texts[2].find(':');
                const int producer = std::stoi(texts[2].substr(0, colon));
                const int seq = std::stoi(texts[2].substr(colon + 1));
                EXPECT_EQ(texts[0], " " + std::to_string(producer * 100000 + seq));
                seen[static_cast<size_t>(producer)].push_back(seq);
                ++taken;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(taken.load(), kProducers * kPerProducer);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[static_cast<size_t>(p)].size(), static_cast<size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i) {
            EXPECT_EQ(seen[static_cast<size_t>(p)][static_cast<size_t>(i)], i) << "producer " << p;
        }
    }
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
}

// The old clearing call must not touch the job command queue, whatever its name suggests.
TEST_F(CommandQueueTest, LegacyClearLeavesJobCommandsWaiting) {
    ASSERT_EQ(MCP_EnqueueJobCommand(kCmdTypeRunScript, 1, "one", 0), 1);
    MCP_ClearLegacyQueue();
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 1);
}

}  // namespace
