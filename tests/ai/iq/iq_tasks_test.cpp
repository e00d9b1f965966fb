#include <string>
#include <vector>

#include "ai/iq/iq_fixture.h"

using iqfix::ClockMs;
using iqfix::IqTest;
using iqfix::Memory;

TEST_F(IqTest, TaskIdTokenAndTwentySlots) {
    INT_IQAsync_SetCounterForTests(16);
    ClockMs() = 50709250;  // 14:05:09.250
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back(IQAsync_CreateTask("T", "{}"));
    }
    EXPECT_EQ(ids[2], "IQ03_50709250_000019");
    EXPECT_EQ(IQAsync_CreateTask("T", "{}"), "") << "the 21st task gets no slot";
    EXPECT_EQ(IQAsync_GetSlotToken(3), 19 * 20 + 3 - 20);

    // A worker holding the token of a released and reclaimed slot is refused.
    const int32_t oldToken = IQAsync_GetSlotToken(3);
    IQAsync_ReleaseSlot(3);
    EXPECT_NE(IQAsync_CreateTask("T", "{}"), "");
    int32_t slot = 0;
    std::string id;
    EXPECT_EQ(IQAsync_AttachWorker(oldToken, slot, id), 0);
    EXPECT_EQ(IQAsync_AttachWorker(IQAsync_GetSlotToken(3), slot, id), 1);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(IQAsync_GetSlotStatus(3), kIQRunning);
}

TEST_F(IqTest, CounterWrapsAfterOneHundredMillion) {
    INT_IQAsync_SetCounterForTests(100000000);
    EXPECT_EQ(IQAsync_CreateTask("T", "{}").substr(14), "000001");
}

TEST_F(IqTest, ExpiredResultIsReportedOnceThenUnknown) {
    const std::string id = Begin();
    IQAsync_SetCompleted(slot_, id, "{\"final_answer\":\"x\"}");
    ClockMs() += 899999;
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"final_answer\":\"x\"}");
    ClockMs() += 1;
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"error\":\"Task expired\"}");
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"error\":\"Task not found\"}");
    EXPECT_EQ(IQAsync_GetTaskStatus(id), -1);
}

TEST_F(IqTest, ElapsedAcrossMidnightAndTimeout) {
    ClockMs() = kIQMsPerDay - 1000;
    const std::string id = Begin();
    ClockMs() = 500;
    std::vector<std::string> ids, tools, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    int32_t count = 0;
    IQAsync_Snapshot(ids, tools, statuses, elapsed, progress, previews, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(elapsed[1], 1500);
    EXPECT_EQ(tools[1], "CHAINOFTHOUGHT");

    // 360 s is the configured default maximum runtime.
    ClockMs() = 500 + 359000 - 1500;
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQQueued);
    ClockMs() += 1000;
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    const std::string message = "Task exceeded max runtime (360 seconds).";
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"status\":\"failed\",\"error\":\"" + message + "\"}");
    EXPECT_EQ(Memory("IQ_Status"), "failed");
    EXPECT_EQ(Memory("IQ_Task_" + id + "_ttl_sec"), "900");
    // The worker of a task that a query's sweep timed out learns it at its next check.
    EXPECT_EQ(IQAsync_CheckStopOrTimeout(slot_, "ChainOfThought", id, 0, "step"), 1);
}

TEST_F(IqTest, TickDiffWrapsOnce) {
    EXPECT_EQ(IQ_TickDiff(4294967296ULL - 296, 200), 496);
    EXPECT_EQ(IQ_TickDiff(100, 250), 150);
}

TEST_F(IqTest, FirstEndingWins) {
    const std::string id = Begin();
    IQAsync_CancelTask(slot_, "", id, "", 0);
    EXPECT_EQ(IQAsync_SetCompleted(slot_, id, "{}"), 0);
    IQAsync_FinishTask(slot_, "ChainOfThought", id, "[BEG]a late answer here[END]", 0);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskResult(id),
              "{\"status\":\"cancelled\",\"error\":\"Cancelled by user.\",\"message\":\"Cancelled by user.\"}");
    EXPECT_EQ(Memory("IQ_Status"), "cancelled");
    // A worker checking after the cancellation stops and writes nothing more.
    EXPECT_EQ(IQAsync_CheckStopOrTimeout(slot_, "ChainOfThought", id, 0, "other reason"), 1);
    EXPECT_EQ(Memory("IQ_Task_" + id + "_cancel_reason"), "Cancelled by user.");
    IQAsync_UpdateStatus("ChainOfThought", id, "running", "again", 0);
    EXPECT_EQ(Memory("IQ_Status"), "cancelled");
    IQAsync_UpdateStatus("ChainOfThought", id, "Cancelled", "", 0);
    EXPECT_EQ(Memory("IQ_Status"), "Cancelled");
    EXPECT_EQ(Memory("IQ_Progress"), "Cancelled by user.") << "an empty progress leaves the cell";
}

// A worker that hands over a reply reporting its own failure ends the task as failed, with the reply's error.
TEST_F(IqTest, FinishingWithAFailedReplyFailsTheTask) {
    const std::string id = Begin();
    const std::string reply = "{\"status\":\"Failed\",\"error\":\"model unreachable\"}";
    IQAsync_FinishTask(slot_, "ChainOfThought", id, reply, 0);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"status\":\"failed\",\"error\":\"model unreachable\"}");
    EXPECT_EQ(Memory("IQ_Status"), "failed");
}

TEST_F(IqTest, GlobalStopCancelsLiveTasks) {
    const std::string a = Begin();
    const int32_t slotA = slot_;
    const std::string b = Begin();
    const std::string done = Begin();
    IQAsync_FailTask(slot_, "X", done, "", 0);
    EXPECT_EQ(IQAsync_GetTaskResult(done), "{\"status\":\"failed\",\"error\":\"\"}");
    int32_t generation = 0;
    EXPECT_EQ(IQAsync_StopAll("", 0, generation), 2);
    EXPECT_EQ(generation, 1);
    EXPECT_EQ(Memory("IQ_StopReason"), "Cancelled by user.");
    EXPECT_EQ(IQAsync_GetTaskStatus(a), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskStatus(b), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskStatus(done), kIQFailed);
    EXPECT_EQ(IQAsync_CheckStopOrTimeout(slotA, "X", a, 0, ""), 1);
    // A task created after the stop runs normally.
    const std::string c = Begin();
    EXPECT_EQ(IQAsync_CheckStopOrTimeout(slot_, "X", c, 0, ""), 0);
}

TEST_F(IqTest, FailFromUnparsableReply) {
    const std::string id = Begin();
    IQAsync_FinishFromReply(slot_, "X", id, "plain words", "", 0);
    EXPECT_EQ(IQAsync_GetTaskResult(id), "{\"status\":\"failed\",\"error\":\"Task failed.\"}");
    EXPECT_EQ(Memory("IQ_Result"), "plain words");
}

TEST_F(IqTest, UpdateForReleasedTaskWritesNothing) {
    const std::string id = Begin();
    IQAsync_ReleaseAll();
    IQAsync_StoreCell("IQ_Status", "before", 0);
    IQAsync_UpdateStatus("X", id, "running", "p", 0);
    EXPECT_EQ(Memory("IQ_Status"), "before");
    EXPECT_EQ(IQAsync_GetTaskField(id, "never_written"), "");
    // The payload comes back from the task's memory copy once the slot lost it.
    EXPECT_EQ(IQAsync_GetPayload(1), "");
}

TEST_F(IqTest, PreviewCutsWholeCharactersOnly) {
    std::string text(299, 'a');
    text += "\xC3\xA9";  // a two-byte character across the 300-byte limit
    EXPECT_EQ(IQ_Utf8Prefix(text, 300), std::string(299, 'a'));
}

namespace {

// The memory store's clock (a local FILETIME), moved by the retention test.
int64_t& MemoryNow() {
    static int64_t now = 133500000000000000;
    return now;
}
int64_t MemoryClock() {
    return MemoryNow();
}
constexpr int64_t kFileTimePerSecond = 10000000;

}  // namespace

// A task's fields live as long as its record: dropped with the record when the result expires, and each written
// with a time to live that ends no later than the record could (the maximum run time plus the keep time while the
// task runs, the keep time once it has ended or no slot holds it).
TEST_F(IqTest, TaskFieldsShareTheTaskRetention) {
    const std::string ended = Begin();
    const int32_t endedSlot = slot_;
    const std::string running = Begin();
    IQAsync_SetTaskField(ended, "note", "n");
    IQAsync_FailTask(endedSlot, "ChainOfThought", ended, "boom", 0);
    ClockMs() += 899000;
    EXPECT_EQ(IQAsync_GetTaskStatus(ended), kIQFailed);
    EXPECT_EQ(Memory("IQ_Task_" + ended + "_note"), "n");
    ClockMs() += 1000;
    EXPECT_EQ(IQAsync_GetTaskStatus(ended), -1);
    EXPECT_EQ(MCP_MemoryListKeys(2, "IQ_Task_" + ended + "_*"), "");
    EXPECT_NE(MCP_MemoryListKeys(2, "IQ_Task_" + running + "_*"), "") << "another task's fields stay";

    MCP_MemorySetClock(&MemoryClock);
    const std::string live = Begin();
    IQAsync_SetTaskField(live, "query", "q");
    const std::string released = Begin();
    IQAsync_ReleaseTaskById(released);
    IQAsync_SetTaskField(released, "late", "l");
    const int64_t keep = kIQResultKeepMs / 1000;
    MemoryNow() += (keep + 1) * kFileTimePerSecond;
    EXPECT_EQ(Memory("IQ_Task_" + released + "_late"), "<missing>");
    EXPECT_EQ(Memory("IQ_Task_" + live + "_query"), "q");
    MemoryNow() += static_cast<int64_t>(IQAsync_MaxRuntimeSec()) * kFileTimePerSecond;
    EXPECT_EQ(Memory("IQ_Task_" + live + "_query"), "<missing>");
    MCP_MemorySetClock(nullptr);
}
