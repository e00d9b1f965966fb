// Waiting for an IQ task through the real task table and GetResult: deadlines, first-poll delays, poll intervals,
// the global stop and the records a wait returns. The clock and the pause are seams, so every wait is instant and
// the test sees exactly which pauses the loop asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_exec_worker.h"
#include "ai/iq/iq_result_text.h"
#include "iq_fixture.h"

namespace {

uint32_t g_now = 5000;
std::vector<int32_t> g_pauses;
std::function<void()> g_onPause;

uint32_t Tick() {
    return g_now;
}

void Pause(int32_t ms) {
    g_pauses.push_back(ms);
    g_now += static_cast<uint32_t>(ms);
    if (g_onPause) {
        g_onPause();
    }
}

class IqWait : public iqfix::IqRegistryTest {
  protected:
    void SetUp() override {
        IqRegistryTest::SetUp();
        g_now = 5000;
        g_pauses.clear();
        g_onPause = nullptr;
        IQ_SetWaitClock(&Tick, &Pause);
    }
    void TearDown() override {
        IQ_SetWaitClock(nullptr, nullptr);
        g_onPause = nullptr;
        IqRegistryTest::TearDown();
    }
    static std::string At(const std::string& json, const std::string& path) {
        return W_JSON_GetValueFromTextUtf8(json, path);
    }
};

TEST_F(IqWait, FirstPollBeyondTheLimitTimesOutWithoutPolling) {
    const std::string id = Begin();
    std::string error;
    const std::string reply = IQ_WaitForTaskResult(id, 10, "inproc", 30, 2, error, IQAsync_GetStopGeneration());
    EXPECT_EQ(g_pauses, std::vector<int32_t>({10000}));
    EXPECT_EQ(At(reply, "status"), "timeout");
    EXPECT_EQ(At(reply, "task_id"), id);
    EXPECT_EQ(At(reply, "error"), "IQ wait timeout reached before completion.");
}

TEST_F(IqWait, ProcessingTaskIsPolledEveryIntervalUntilTheLimit) {
    for (int32_t interval : {0, 60, 2}) {  // out-of-range intervals poll every 2 s
        SCOPED_TRACE(interval);
        g_pauses.clear();
        const std::string id = Begin();
        std::string error;
        const std::string reply = IQ_WaitForTaskResult(id, 5, "", 0, interval, error, -1);
        EXPECT_EQ(g_pauses, std::vector<int32_t>({2000, 2000, 1000}));
        EXPECT_EQ(At(reply, "status"), "timeout");
        EXPECT_EQ(error, "");
        IQAsync_FailTask(slot_, "ChainOfThought", id, "done", 0);
    }
}

TEST_F(IqWait, EndsWhenTheTaskFinishes) {
    const std::string id = Begin();
    const int32_t slot = slot_;
    g_onPause = [&] {
        if (g_pauses.size() == 3) {
            IQAsync_FailTask(slot, "ChainOfThought", id, "model unreachable", 0);
        }
    };
    std::string error;
    const std::string reply = IQ_WaitForTaskResult(id, 0, "", 1, 4, error, IQAsync_GetStopGeneration());
    EXPECT_EQ(g_pauses, std::vector<int32_t>({1000, 4000, 4000}));
    EXPECT_EQ(IQResult_NormalizeStatus(reply), "failed");
    EXPECT_NE(reply.find("model unreachable"), std::string::npos) << reply;
}

// An unknown task never appears later: the first "not_found" ends the wait, with or without a limit.
TEST_F(IqWait, UnknownTaskEndsTheWaitAtTheFirstPoll) {
    for (int32_t limit : {4, 0}) {
        SCOPED_TRACE(limit);
        g_pauses.clear();
        std::string error;
        const std::string reply = IQ_WaitForTaskResult("no-such-task", limit, "", 0, 2, error, -1);
        EXPECT_TRUE(g_pauses.empty());
        EXPECT_EQ(IQResult_NormalizeStatus(reply), "not_found");
    }
}

TEST_F(IqWait, GlobalStopCancelsTheWaitWithTheStoredReason) {
    for (const std::string stored : {"", "User pressed STOP"}) {
        SCOPED_TRACE(stored);
        g_pauses.clear();
        const std::string id = Begin();
        const int32_t snapshot = IQAsync_GetStopGeneration();
        g_onPause = [&stored] {
            int32_t generation = 0;
            IQAsync_StopAll(stored, 0, generation);  // the stop stores its reason
            if (stored.empty()) {
                MCP_MemoryStore("IQ_StopReason", L"", 0, 0, 0);
            }
        };
        std::string error;
        const std::string reply = IQ_WaitForTaskResult(id, 0, "", 0, 2, error, snapshot);
        const std::string reason = stored.empty() ? "Cancelled by global IQ stop request." : stored;
        EXPECT_EQ(g_pauses.size(), 1u);
        EXPECT_EQ(At(reply, "status"), "cancelled");
        EXPECT_EQ(At(reply, "task_id"), id);
        EXPECT_EQ(At(reply, "error"), reason);
        EXPECT_EQ(At(reply, "message"), reason);
        // a stop raised before the wait began is seen at once, and a snapshot of -1 never cancels
        g_pauses.clear();
        EXPECT_EQ(At(IQ_WaitForTaskResult(id, 0, "", 0, 2, error, snapshot), "status"), "cancelled");
        EXPECT_TRUE(g_pauses.empty());
        g_onPause = nullptr;
        // the task itself was cancelled by the stop: its reply ends even a wait without limit
        const std::string own = IQ_WaitForTaskResult(id, 0, "", 0, 2, error, -1);
        EXPECT_TRUE(g_pauses.empty());
        std::string ownId;
        std::string ownStatus;
        EXPECT_TRUE(IQResult_ExtractTaskStatus(own, ownId, ownStatus)) << own;
        EXPECT_EQ(ownStatus, "cancelled");
    }
}

// On the real clock and pause: a stopped run does not sit out a long first-poll delay (BetterPrompt asks for 40 s),
// with or without a wait limit.
TEST_F(IqWait, GlobalStopEndsTheFirstPollDelayEarly) {
    IQ_SetWaitClock(nullptr, nullptr);
    for (int32_t limit : {0, 20}) {
        SCOPED_TRACE(limit);
        const std::string id = Begin();
        const int32_t snapshot = IQAsync_GetStopGeneration();
        std::thread stopper([] {
            Sleep(150);
            int32_t generation = 0;
            IQAsync_StopAll("User pressed STOP", 0, generation);
        });
        std::string error;
        const DWORD start = GetTickCount();
        const std::string reply = IQ_WaitForTaskResult(id, limit, "", 30, 2, error, snapshot);
        const DWORD waited = GetTickCount() - start;
        stopper.join();
        EXPECT_LT(waited, 5000u);
        EXPECT_EQ(At(reply, "status"), "cancelled") << reply;
        EXPECT_EQ(At(reply, "error"), "User pressed STOP");
    }
}

TEST_F(IqWait, UnavailableWorkerEndsTheWaitWithItsFailureRecord) {
    IQWorker_RecordFailure("a");
    IQWorker_RecordFailure("b");
    IQWorker_RecordFailure("c");  // the breaker is open now
    std::string error;
    const std::string reply = IQ_WaitForTaskResult("t-9", 30, "Worker_HTTP", 0, 2, error, -1);
    IQWorker_RecordSuccess();
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_EQ(At(reply, "status"), "failed");
    EXPECT_EQ(At(reply, "error"), "IQ worker unavailable. IQ worker circuit breaker is open.");
    EXPECT_EQ(error, "IQ worker circuit breaker is open.");
    EXPECT_EQ(IQ_WaitForTaskResult("  ", 30, "", 0, 2, error, -1), "");
}

TEST_F(IqWait, BuildsTheContinuationPrompt) {
    EXPECT_EQ(IQResult_BuildContinuationPrompt(" Plan a trip ", " Which month? ", " May "),
              "Plan a trip\r\n\r\nClarification requested:\r\nWhich month?\r\n\r\nUser clarification:\r\nMay\r\n\r\n"
              "Continue now and return only the final answer.");
    EXPECT_EQ(IQResult_BuildContinuationPrompt("", "", "x"),
              "User clarification:\r\nx\r\n\r\nContinue now and return only the final answer.");
}

}  // namespace
