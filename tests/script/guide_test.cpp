#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "json/json.h"
#include "script/guide.h"
#include "script/jobs.h"
#include "server/lifecycle.h"

namespace {

std::string StatusAndText(const std::string& packed) {
    const int32_t doc = W_JSON_ParseString(W_JSON_Utf8ToWString(packed));
    EXPECT_GT(doc, 0) << packed;
    const std::string out = W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"status") + L"|" +
                                                 W_JSON_GetStringByPath(doc, L"content[0].text"));
    W_JSON_FreeHandle(doc);
    return out;
}

class AwaitJobTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MCP_InitCoreResources(); }
    void SetUp() override {
        W_JSON_Init();
        MCP_ResetScriptJobs();
    }
    void TearDown() override { MCP_ResetScriptJobs(); }
};

TEST_F(AwaitJobTest, FinalStatesEndTheWaitWithTheResultText) {
    struct Case {
        int32_t state;
        const char* expected;
    };
    const Case cases[] = {{kJobStateCompleted, "COMPLETED|r\u00e9sultat"},
                          {kJobStateFailed, "FAILED|r\u00e9sultat"},
                          {kJobStateTimedOut, "TIMED_OUT|r\u00e9sultat"}};
    for (const Case& c : cases) {
        const int32_t job = MCP_RegisterJob(0);
        ASSERT_GT(job, 0);
        MCP_FinalizeJob(job, c.state, "r\u00e9sultat");
        EXPECT_EQ(StatusAndText(INT_AwaitJobResult(job, 5000)), c.expected);
    }
}

TEST_F(AwaitJobTest, JobThatFinishesDuringTheWaitIsSeen) {
    const int32_t job = MCP_RegisterJob(0);
    std::thread finisher([job] {
        Sleep(150);
        MCP_FinalizeJob(job, kJobStateCompleted, "late");
    });
    const DWORD start = GetTickCount();
    EXPECT_EQ(StatusAndText(INT_AwaitJobResult(job, 10000)), "COMPLETED|late");
    finisher.join();
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST_F(AwaitJobTest, RunningOrUnknownJobsFallBackAfterTheTimeout) {
    const int32_t running = MCP_RegisterJob(0);
    for (int32_t id : {running, 987654}) {
        const DWORD start = GetTickCount();
        EXPECT_EQ(StatusAndText(INT_AwaitJobResult(id, 200)),
                  "PENDING|Synchronous wait timed out, falling back to async. Use task_check_result with job_id: " +
                      std::to_string(id));
        EXPECT_GE(GetTickCount() - start, 190u);
    }
}

}  // namespace
