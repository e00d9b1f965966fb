// Activity tracker: slot reuse and the running limit, durations across midnight, ending once, the 30 s clean-up,
// and the names, categories and bulk flags it records.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "server/activity.h"
#include "core/log.h"

namespace {

double g_now = 3600.0;
double FakeClock() {
    return g_now;
}

std::mutex g_sinkLock;
std::wstring g_shown;
void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_shown += text;
}

class Tracker : public ::testing::Test {
  protected:
    void SetUp() override {
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureSink);
        Halvermoor_SetClock(&FakeClock);
        g_now = 3600.0;
        Halvermoor_InitActivityTracker();
        Shown();
    }
    void TearDown() override {
        Halvermoor_SetClock(nullptr);
        Halvermoor_InitActivityTracker();
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
    }
    // Log text written since the last call.
    std::wstring Shown() {
        for (int i = 0; i < 8; ++i)
            MCP_Log_FlushToWindow();
        std::lock_guard<std::mutex> lock(g_sinkLock);
        std::wstring out;
        out.swap(g_shown);
        return out;
    }
    static std::vector<Halvermoor_OperationSlot> Slots() {
        std::vector<Halvermoor_OperationSlot> slots;
        int32_t chat = -1;
        EXPECT_EQ(Halvermoor_Snapshot(slots, chat, 1), 1);
        return slots;
    }
    static const Halvermoor_OperationSlot* Find(const std::vector<Halvermoor_OperationSlot>& slots, int32_t id) {
        for (const Halvermoor_OperationSlot& s : slots) {
            if (s.requestId == id)
                return &s;
        }
        return nullptr;
    }
};

TEST_F(Tracker, RecordsNameCategoryBulkFlagAndKind) {
    const int32_t copy = Halvermoor_StartOperation("  FileTools::Copy ", std::string(150, 'd'), "127.0.0.1", 1);
    const int32_t chat = Halvermoor_StartOperation("API::ChatCompletion (m1)", "", "10.0.0.2", kActivityKindApiChat);
    const int32_t plain = Halvermoor_StartOperation("tidy", "", "", 9);
    ASSERT_EQ(copy, 1);
    ASSERT_EQ(chat, 2);
    ASSERT_EQ(plain, 3);
    std::vector<Halvermoor_OperationSlot> slots;
    int32_t activeChat = 0;
    ASSERT_EQ(Halvermoor_Snapshot(slots, activeChat, 0), 1);
    EXPECT_EQ(activeChat, 1);
    EXPECT_EQ(Halvermoor_GetActiveCount(), 3);
    const Halvermoor_OperationSlot* c = Find(slots, copy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->toolName, "FileTools::Copy");
    EXPECT_EQ(c->category, "FileTools");
    EXPECT_EQ(c->bulk, 1);
    EXPECT_EQ(c->state, kActivityRunning);
    EXPECT_EQ(c->detail.size(), 100u);
    EXPECT_EQ(c->startTime, 3600.0);
    const Halvermoor_OperationSlot* a = Find(slots, chat);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->category, "API");
    EXPECT_EQ(a->bulk, 0);
    EXPECT_EQ(a->client, "10.0.0.2");
    EXPECT_EQ(Find(slots, plain)->category, "tidy");
    EXPECT_EQ(Halvermoor_OperationKindName(kActivityKindApiChat), "API_CHAT");
    EXPECT_EQ(Halvermoor_OperationKindName(1), "EXEC");
    EXPECT_EQ(Halvermoor_OperationKindName(0), "OTHER");
    EXPECT_EQ(Halvermoor_OperationKindName(8), "OTHER");
    Halvermoor_EndOperation(chat, 0);
    ASSERT_EQ(Halvermoor_Snapshot(slots, activeChat, 0), 1);
    EXPECT_EQ(activeChat, 0);
    EXPECT_EQ(Halvermoor_GetActiveCount(), 2);
    const std::wstring log = Shown();
    EXPECT_NE(log.find(L"[INFO]  [#1] FileTools::Copy STARTED"), std::wstring::npos) << log;
}

TEST_F(Tracker, BulkWordsAreFoundInAnyCase) {
    struct Case {
        const char* name;
        int32_t bulk;
    };
    const Case cases[] = {{"DataTools::ChunkText", 1},
                          {"FileTools::MoveFile", 1},
                          {"FileTools::UnZIP", 1},
                          {"SystemTools::RunScript", 1},
                          {"MathTools::RunCode", 1},
                          {"FileTools::ReadFile", 0},
                          {" zip ", 1},
                          {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Halvermoor_IsBulkOperation(c.name), c.bulk);
    }
}

TEST_F(Tracker, EmptyNameStartsNothing) {
    EXPECT_EQ(Halvermoor_StartOperation("   ", "", "", 1), 0);
    EXPECT_NE(Shown().find(L"[WARN]  Halvermoor_StartOperation: Empty tool name"), std::wstring::npos);
    EXPECT_EQ(Halvermoor_GetActiveCount(), 0);
}

TEST_F(Tracker, HundredRunningOperationsAreTheLimitAndFinishedSlotsAreReusedOldestFirst) {
    for (int i = 1; i <= kActivitySlots; ++i)
        ASSERT_EQ(Halvermoor_StartOperation("op" + std::to_string(i), "", "", 1), i);
    Shown();
    EXPECT_EQ(Halvermoor_StartOperation("op101", "", "", 1), 0);
    EXPECT_NE(Shown().find(L"Halvermoor_StartOperation: Maximum concurrent operations reached"), std::wstring::npos);
    Halvermoor_EndOperation(0, 0);  // the untracked call's end does nothing
    EXPECT_EQ(Shown(), L"");

    Halvermoor_EndOperation(40, 0);
    Halvermoor_EndOperation(7, 1);
    Halvermoor_EndOperation(90, 0);
    const int32_t next = Halvermoor_StartOperation("late", "", "", 1);
    EXPECT_EQ(next, 101);
    std::vector<Halvermoor_OperationSlot> slots = Slots();
    EXPECT_EQ(Find(slots, 7), nullptr) << "the finished operation with the smallest id is replaced";
    EXPECT_NE(Find(slots, 40), nullptr);
    EXPECT_NE(Find(slots, 90), nullptr);
    EXPECT_EQ(slots[6].requestId, 101) << "in the slot that id 7 held";
}

TEST_F(Tracker, DurationCrossesMidnightAndAnOperationEndsOnce) {
    g_now = 86399.5;
    const int32_t id = Halvermoor_StartOperation("Night::Job", "", "", 1);
    g_now = 0.7;
    Shown();
    Halvermoor_EndOperation(id, 0);
    Halvermoor_EndOperation(id, 1);
    const std::wstring log = Shown();
    EXPECT_NE(log.find(L"[#1] Night::Job COMPLETED (1200ms)"), std::wstring::npos) << log;
    EXPECT_EQ(log.find(L"FAILED"), std::wstring::npos) << "the second end changes nothing";
    const Halvermoor_OperationSlot* s = Find(Slots(), id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, kActivityCompleted);
    EXPECT_EQ(s->durationMs, 1200);
    EXPECT_EQ(s->endTime, 0.7);

    Halvermoor_EndOperation(555, 0);
    EXPECT_NE(Shown().find(L"[WARN]  Halvermoor_EndOperation: Request ID 555 not found"), std::wstring::npos);
}

TEST_F(Tracker, CleanupFreesFinishedSlotsAfterThirtySeconds) {
    const int32_t done = Halvermoor_StartOperation("a", "", "", 1);
    const int32_t failed = Halvermoor_StartOperation("b", "", "", 1);
    const int32_t running = Halvermoor_StartOperation("c", "", "", 1);
    Halvermoor_EndOperation(done, 0);
    g_now += 1.0;
    Halvermoor_EndOperation(failed, 1);
    g_now += 29.0;  // "a" ended 30 s ago, "b" 29 s ago
    Halvermoor_CleanupCompleted();
    std::vector<Halvermoor_OperationSlot> slots = Slots();
    EXPECT_EQ(Find(slots, done), nullptr);
    ASSERT_NE(Find(slots, failed), nullptr);
    EXPECT_EQ(Find(slots, failed)->state, kActivityFailed);
    g_now += 1.0;
    g_now += 3600.0;  // a running operation is never cleaned, however old
    Halvermoor_CleanupCompleted();
    slots = Slots();
    EXPECT_EQ(Find(slots, failed), nullptr);
    ASSERT_NE(Find(slots, running), nullptr);
    EXPECT_EQ(Find(slots, running)->state, kActivityRunning);
}

}  // namespace

namespace {
int g_panelRefreshes = 0;
void CountPanelRefresh() {
    ++g_panelRefreshes;
}
}  // namespace

TEST_F(Tracker, TheRunningPanelHearsOfEachStartAndEnd) {
    g_panelRefreshes = 0;
    MCP_SetRunningPanelRefresher(&CountPanelRefresh);
    const int32_t id = Halvermoor_StartOperation("FileTools::ReadFile", "", "", 1);
    EXPECT_EQ(g_panelRefreshes, 1);
    Halvermoor_EndOperation(id, 0);
    EXPECT_EQ(g_panelRefreshes, 2);
    Halvermoor_EndOperation(id, 0);  // already ended: nothing changed
    Halvermoor_StartOperation("  ", "", "", 1);
    EXPECT_EQ(g_panelRefreshes, 2);
    MCP_SetRunningPanelRefresher(nullptr);
    Halvermoor_StartOperation("FileTools::ReadFile", "", "", 1);
    EXPECT_EQ(g_panelRefreshes, 2);
}
