// The IQ self-tests with the IQ calls answered by a fake: the request they send, which statuses fail a case, the
// direct-call test's checks, and the full playout's single and threaded cases with their peak of running tasks.
#include "shell/iq_diag.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"

namespace {

// How the fake IQ calls answer; read on the test thread and the self-test's worker thread.
struct IqFake {
    std::string firstReply;  // the direct call's answer
    std::string pollReply;
    std::string caseStatus = "completed";  // status of every test prompt's answer
    std::atomic<int32_t> fanoutTasks{2};   // tasks a fan-out run keeps queued at once
    std::mutex lock;                       // guards prompts
    std::vector<std::string> prompts;      // test prompt requests, in order
};
IqFake* g_fake = nullptr;

std::string FakeBetterPrompt(const std::string&) {
    return g_fake->firstReply;
}
std::string FakeGetResult(const std::string&) {
    return g_fake->pollReply;
}

// A test prompt: a combination run holds its tasks in the task table for a moment, as the runtime would.
std::string FakeTestPrompt(const std::string& request) {
    {
        const std::lock_guard<std::mutex> hold(g_fake->lock);
        g_fake->prompts.push_back(request);
    }
    const int32_t doc = W_JSON_ParseStringUtf8(request);
    const std::string mode = plain::Utf8(W_JSON_GetStringByPath(doc, L"iq_exec_mode"));
    const std::string tools = plain::Utf8(W_JSON_GetStringByPath(doc, L"iq_tools"));
    W_JSON_FreeHandle(doc);
    if (tools.find(',') != std::string::npos) {
        const int32_t atOnce = mode == "fanout" ? g_fake->fanoutTasks.load() : 1;
        for (int32_t i = 0; i < atOnce; ++i) {
            IQAsync_CreateTask(i == 0 ? "BetterPrompt" : "MultiVote", "{}");
        }
        Sleep(400);
    }
    return "{\"status\":\"" + g_fake->caseStatus + "\",\"result_text\":\"answer\"}";
}

std::mutex g_logLock;
std::wstring g_log;
void RecordLog(const std::wstring& text) {
    const std::lock_guard<std::mutex> hold(g_logLock);
    g_log += text;
}

// Runs a self-test on a thread of its own. The self-tests dispatch their thread's messages while they wait; windows
// that earlier tests of this program left on the main thread must not be dispatched inside them.
int32_t OnOwnThread(int32_t (*selfTest)()) {
    int32_t result = -1;
    std::thread runner([&] { result = selfTest(); });
    runner.join();
    return result;
}

int32_t CountOf(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class IqDiag : public testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }
    void SetUp() override {
        fake_ = std::make_unique<IqFake>();
        g_fake = fake_.get();
        INT_IqDiag_SetCalls({&FakeBetterPrompt, &FakeGetResult, &FakeTestPrompt});
        MCP_Log_Init();
        g_log.clear();
        MCP_Log_SetWindowSink(&RecordLog);
        IQAsync_ReleaseAll();
    }
    void TearDown() override {
        INT_IqDiag_SetCalls({});
        MCP_Log_SetWindowSink(nullptr);
        IQAsync_ReleaseAll();
    }
    static std::string LogText() {
        MCP_Log_FlushToWindow();
        const std::lock_guard<std::mutex> hold(g_logLock);
        return plain::Utf8(g_log);
    }
    std::unique_ptr<IqFake> fake_;
};

TEST_F(IqDiag, RequestHoldsTheStrategySettings) {
    EXPECT_EQ(INT_IqDiag_BuildRequest("Say \"hi\"", " Validate,MultiVote ", " FanOut ", 240),
              R"({"cot_max_steps":3,"cross_max_rounds":1,"deb_conclusion_type":"both","deb_rounds":1,)"
              R"("ens_aspect_count":2,"ens_merge_strategy":"parallel","iq_exec_mode":"fanout",)"
              R"("iq_tools":"validate,multivote","mv_mode":"vote","mv_vote_count":3,"prompt":"Say \"hi\"",)"
              R"("self_iterations":1,"self_quality_threshold":7,"soft_timeout_seconds":240,"use_direct_lm":0,)"
              R"("use_tools":1,"val_max_attempts":2,"val_validation_type":"logic","wait_sync":1,)"
              R"("wait_timeout_seconds":240})");
    // Without strategies the tools stay off, the empty list is still sent and no exec mode is named.
    const std::string bare = INT_IqDiag_BuildRequest("p", "  ", "", 10);
    EXPECT_NE(bare.find(R"("iq_tools":"")"), std::string::npos);
    EXPECT_NE(bare.find(R"("use_tools":0)"), std::string::npos);
    EXPECT_EQ(bare.find("iq_exec_mode"), std::string::npos);
}

TEST_F(IqDiag, FailedStatusWords) {
    struct Case {
        const char* status;
        int32_t failed;
    };
    const Case cases[] = {
        {"", 1},
        {"  ", 1},
        {"FAILED", 1},
        {" error ", 1},
        {"timeout", 1},
        {"not_found", 1},
        {"invalid_param", 1},
        {"missing_param", 1},
        {"async_error", 1},
        {"thread_error", 1},
        {"completed", 0},
        {"running", 0},
        {"partial", 0},
        {"action_required", 0},
        {"unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(INT_IqDiag_IsFailedStatus(c.status), c.failed);
    }
}

TEST_F(IqDiag, AsyncDiagNeedsATaskAndAnAnsweredPoll) {
    struct Case {
        const char* name;
        const char* first;
        const char* poll;
        int32_t pass;
    };
    const Case cases[] = {
        {"task started and polled", R"({"task_id":"t-1","status":"running"})",
         R"({"task_id":"t-1","status":"completed"})", 1},
        {"no task in the first reply", R"({"status":"completed","result_text":"x"})", R"({"status":"completed"})", 0},
        {"a poll without an answer", R"({"task_id":"t-1","status":"running"})", "  ", 0},
        {"a poll that finds the task failed", R"({"task_id":"t-1","status":"running"})",
         R"({"task_id":"t-1","status":"failed","error":"no model"})", 0},
        {"a task that failed at once", R"({"task_id":"t-1","status":"failed"})",
         R"({"task_id":"t-1","status":"failed"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        fake_->firstReply = c.first;
        fake_->pollReply = c.poll;
        EXPECT_EQ(OnOwnThread(&IQAsyncDiag), c.pass);
        const std::string log = LogText();
        EXPECT_NE(log.find(std::string("IQAsyncDiag: END result=") + (c.pass != 0 ? "PASS" : "FAIL")),
                  std::string::npos);
        EXPECT_NE(log.find("IQAsyncDiag[wait_sync_1]: elapsed_ms="), std::string::npos);
    }
}

TEST_F(IqDiag, FullDiagPassesWhenEveryCaseCompletesAndTheFanOutRunsInParallel) {
    EXPECT_EQ(OnOwnThread(&IQFullDiag), 1);
    const std::string log = LogText();
    EXPECT_NE(log.find("IQFullDiag: END result=PASS"), std::string::npos) << log;
    EXPECT_NE(log.find("IQFullDiag[fanout_combo]: status=completed, peak_running=2, tools=betterprompt,multivote"),
              std::string::npos)
        << log;
    ASSERT_EQ(fake_->prompts.size(), 13u);
    EXPECT_NE(fake_->prompts[0].find(R"("iq_tools":"betterprompt")"), std::string::npos);
    EXPECT_NE(fake_->prompts[12].find(R"("iq_exec_mode":"fanout")"), std::string::npos);
    std::vector<std::string> ids, tools, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    int32_t count = -1;
    IQAsync_Snapshot(ids, tools, statuses, elapsed, progress, previews, count);
    EXPECT_EQ(count, 0);  // the playout leaves no task behind
}

TEST_F(IqDiag, FullDiagFailsButRunsEveryCase) {
    struct Case {
        const char* name;
        const char* status;
        int32_t fanoutTasks;
        const char* inLog;
    };
    const Case cases[] = {
        {"every case fails", "failed", 2, "IQFullDiag[decisionmenu]: status=failed"},
        {"an empty status is a failure", "", 2, "IQFullDiag[scanner]: status="},
        {"a fan-out that runs one task at a time", "completed", 1, "IQFullDiagProgress: peak_running=1, expected>=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = std::make_unique<IqFake>();
        g_fake = fake_.get();
        fake_->caseStatus = c.status;
        fake_->fanoutTasks = c.fanoutTasks;
        g_log.clear();
        EXPECT_EQ(OnOwnThread(&IQFullDiag), 0);
        const std::string log = LogText();
        EXPECT_NE(log.find("IQFullDiag: END result=FAIL"), std::string::npos);
        EXPECT_NE(log.find(c.inLog), std::string::npos) << log;
        EXPECT_EQ(fake_->prompts.size(), 13u);
        EXPECT_EQ(CountOf(log, "IQFullDiag["), 13 + CountOf(log, "]: raw="));
    }
}

}  // namespace
