// Background jobs on a real window of the test's thread: the kinds exclude each other as they should, a job's
// result reaches its window only while it is the kind's current job, a job of a closed window ends by itself, and
// a job whose completion message was lost or whose record expired is ended by the window's timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "kt_fixture.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_paper_view.h"

namespace {

// A fetch that waits until the test lets it go, so that a job can be held running; a credentials load after the
// first waits for the second event, so that two jobs can be let go one after the other.
HANDLE g_release = nullptr;
HANDLE g_releaseLater = nullptr;
std::atomic<int> g_keyLoads{0};
std::atomic<int> g_firstLoadDone{0};
int g_applied = 0;
std::string g_appliedCatalogue;
DWORD g_now = 0;

void Hold() {
    WaitForSingleObject(g_release, 10000);
}
int32_t HeldKeys(std::string&, std::string&) {
    if (g_keyLoads++ == 0) {
        Hold();
        g_firstLoadDone = 1;
    } else {
        WaitForSingleObject(g_releaseLater, 10000);
    }
    return 0;
}
int32_t HeldCatalogue(const std::string& provider,
                      const std::string&,
                      const std::string&,
                      bool,
                      std::string& catalogue,
                      std::string&) {
    Hold();
    catalogue = provider + "-model";
    return 1;
}
void CountApply(HWND,
                int32_t,
                int32_t,
                const std::string&,
                const std::string&,
                const std::string& catalogue,
                const std::string&) {
    ++g_applied;
    g_appliedCatalogue = catalogue;
}
DWORD FakeNow() {
    return g_now;
}

std::string JobKeys() {
    return MCP_MemoryListKeys(0, "KT_ASYNC_*");
}
bool NoJobRuns() {
    return !INT_KT_BalanceBusy() && !INT_KT_LivePosBusy() && !INT_KT_ModelsBusy(1) && !INT_KT_ModelsBusy(2) &&
           !INT_KT_ModelsBusy(3);
}

class KtJobs : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_releaseLater = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_keyLoads = 0;
        g_firstLoadDone = 0;
        g_applied = 0;
        g_appliedCatalogue.clear();
        KT_JobsHooks hooks;
        hooks.fetchModelCatalog = &HeldCatalogue;
        hooks.applyModelCatalog = &CountApply;
        INT_KT_SetJobsHooks(hooks);
        KT_BalancesHooks balances;
        balances.loadKrakenKeys = &HeldKeys;
        INT_KT_SetBalancesHooks(balances);
    }
    void TearDown() override {
        SetEvent(g_release);
        SetEvent(g_releaseLater);
        EXPECT_TRUE(ktfix::PumpJobsUntil([] { return NoJobRuns() && JobKeys().empty(); })) << JobKeys();
        INT_KT_SetJobsHooks({});
        INT_KT_SetBalancesHooks({});
        INT_KT_SetAsyncTickSource(nullptr);
        CloseHandle(g_release);
        CloseHandle(g_releaseLater);
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(console_.hwnd(), id)) != FALSE; }
    ktfix::ScratchProgramFolder folder_{L"ktjobs"};
    ktfix::ConsoleWindow console_;
};

TEST(KtJobsText, RecordKeysAndSeparatedItems) {
    EXPECT_EQ(INT_KT_AsyncKey(7), "KT_ASYNC_0000000007");
    EXPECT_EQ(INT_KT_AsyncKey(2147483647), "KT_ASYNC_2147483647");
    const std::string rs(1, kKtRecordSeparator);
    struct Case {
        const char* text;
        std::string items;
    };
    const Case cases[] = {
        {"a\r\nb\nc\rd", "a" + rs + "b" + rs + "c" + rs + "d"},
        {"\r\nfirst\r\n\r\n\nsecond\r\n", "first" + rs + "second"},  // blank lines and a trailing CR LF
        {"only", "only"},
        {"", ""},
        {"\n\na\x1e\x1e\x1e"
         "b",
         "a" + rs + "b"},  // runs of separators already in the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(INT_KT_ToRecordSeparated(c.text), c.items);
    }
}

TEST_F(KtJobs, KindsExcludeEachOtherAndModelsTargetsRunTogether) {
    const HWND w = console_.hwnd();
    console_.AddItems(5203, {"chosen-model"});
    console_.Select(5203, 0);
    ASSERT_EQ(INT_KT_StartBalanceJob(w), 1);  // held in the credentials load
    EXPECT_TRUE(INT_KT_BalanceBusy());
    EXPECT_FALSE(Enabled(5233));
    EXPECT_EQ(INT_KT_StartBalanceJob(w), 0);
    EXPECT_EQ(INT_KT_StartLivePosJob(w), 0);
    EXPECT_EQ(INT_KT_StartModelsRefresh(w, 5202, 5203, 5204, false, kKtModelsTargetConsole), 0);
    EXPECT_EQ(console_.Text(5203), "chosen-model");  // a refused start leaves the combos alone
    SetEvent(g_release);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy(); }));
    EXPECT_TRUE(Enabled(5233));
    EXPECT_NE(console_.Text(5224).find("[Balance] ERROR: Kraken API key/secret not configured."), std::string::npos);

    ResetEvent(g_release);
    ASSERT_EQ(INT_KT_StartModelsRefresh(w, 5202, 5203, 5204, false, kKtModelsTargetConsole), 1);
    EXPECT_EQ(console_.Text(5203), "Loading models...");
    EXPECT_FALSE(Enabled(5202));
    EXPECT_EQ(INT_KT_StartModelsRefresh(w, 5202, 5203, 5204, false, kKtModelsTargetConsole), 0);
    EXPECT_EQ(INT_KT_StartModelsRefresh(w, 5202, 5203, 0, false, kKtModelsTargetQuickStart), 1);
    SetEvent(g_release);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return g_applied == 2; }));
    EXPECT_EQ(g_appliedCatalogue, "lm-studio-model");  // an empty provider box means the local provider
    EXPECT_TRUE(Enabled(5202));
}

// A job of a window that has gone ends on its own thread: no message, no busy flag, no record.
TEST_F(KtJobs, ClosedWindowEndsItsJobSilently) {
    HWND w = nullptr;
    {
        ktfix::ConsoleWindow closing;
        w = closing.hwnd();
        ASSERT_EQ(INT_KT_StartBalanceJob(w), 1);
    }
    SetEvent(g_release);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy() && JobKeys().empty(); })) << JobKeys();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, kKtAsyncDoneMessage, kKtAsyncDoneMessage, PM_REMOVE));
}

// The job of a closed window is ended by another window's timer, and the kind starts again; when the old worker
// finally returns it must leave the new job running.
TEST_F(KtJobs, OldWorkerOfAClosedWindowLeavesTheNewJobRunning) {
    const HWND w = console_.hwnd();
    {
        ktfix::ConsoleWindow closing;
        ASSERT_EQ(INT_KT_StartBalanceJob(closing.hwnd()), 1);  // held
        ASSERT_TRUE(ktfix::PumpJobsUntil([] { return g_keyLoads == 1; }));
    }
    INT_KT_CheckAsyncJobs(w);
    EXPECT_FALSE(INT_KT_BalanceBusy());
    ASSERT_EQ(INT_KT_StartBalanceJob(w), 1);  // held until the later event
    static std::string newJob;
    newJob = JobKeys().substr(0, 19);  // "KT_ASYNC_" and the new job's id: the old record is gone
    SetEvent(g_release);
    const auto onlyTheNewJob = [] {
        const std::string keys = JobKeys();
        for (size_t at = 0; at < keys.size(); at = keys.find('\n', at) + 1) {
            if (keys.compare(at, newJob.size(), newJob) != 0) {
                return false;
            }
            if (keys.find('\n', at) == std::string::npos) {
                break;
            }
        }
        return true;
    };
    ASSERT_TRUE(ktfix::PumpJobsUntil([&] { return g_firstLoadDone == 1 && onlyTheNewJob(); }));
    Sleep(200);  // the old worker deletes its record last; give it time to do anything more
    ASSERT_TRUE(onlyTheNewJob()) << JobKeys();
    EXPECT_TRUE(INT_KT_BalanceBusy());
    EXPECT_FALSE(Enabled(5233));
    SetEvent(g_releaseLater);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy(); }));
    EXPECT_NE(console_.Text(5224).find("[Balance] ERROR: Kraken API key/secret not configured."), std::string::npos);
}

// A result that comes back after its job stopped being current (here a stale MODELS record) must neither show
// nor end the job that is current now.
TEST_F(KtJobs, LateResultOfAnEarlierJobIsDropped) {
    const HWND w = console_.hwnd();
    ASSERT_EQ(INT_KT_StartModelsRefresh(w, 5202, 5203, 5204, false, kKtModelsTargetConsole), 1);
    const int32_t stale = INT_KT_NextAsyncId();
    INT_KT_AsyncSet(stale, "_Kind", "MODELS");
    INT_KT_AsyncSet(stale, "_Target", "1");
    INT_KT_AsyncSet(stale, "_Hwnd", std::to_string(reinterpret_cast<uintptr_t>(w)));
    INT_KT_AsyncSet(stale, "_Text", "stale-model");
    INT_KT_HandleAsyncDone(w, stale);
    EXPECT_EQ(g_applied, 0);
    EXPECT_TRUE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    EXPECT_EQ(console_.Text(5203), "Loading models...");
    EXPECT_EQ(INT_KT_AsyncGet(stale, "_Kind"), "");  // dropped and freed
    SetEvent(g_release);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return g_applied == 1; }));
    EXPECT_EQ(g_appliedCatalogue, "lm-studio-model");
    EXPECT_FALSE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
}

TEST_F(KtJobs, TimerEndsJobsWhoseMessageWasLostOrWhoseRecordExpired) {
    const HWND w = console_.hwnd();
    INT_KT_SetAsyncTickSource(&FakeNow);
    g_now = 50000;
    INT_KT_SetCurrentVenue("bitget");  // no live balance: the job ends without a request
    ASSERT_EQ(INT_KT_StartBalanceJob(w), 1);
    MSG msg;
    const DWORD start = GetTickCount();
    bool removed = false;
    while (!removed && GetTickCount() - start < 10000) {  // the message is lost: taken before the window sees it
        removed = PeekMessageW(&msg, w, kKtAsyncDoneMessage, kKtAsyncDoneMessage, PM_REMOVE) != FALSE;
        Sleep(5);
    }
    ASSERT_TRUE(removed);
    g_now += 1000;
    INT_KT_CheckAsyncJobs(w);
    EXPECT_TRUE(INT_KT_BalanceBusy());  // still within the grace period
    g_now += 3000;
    INT_KT_CheckAsyncJobs(w);
    EXPECT_FALSE(INT_KT_BalanceBusy());
    EXPECT_TRUE(Enabled(5233));
    EXPECT_NE(console_.Text(5224).find("[Balance] Live balance is unavailable for"), std::string::npos);
    EXPECT_EQ(JobKeys(), "");

    INT_KT_SetCurrentVenue("kraken");
    ASSERT_EQ(INT_KT_StartBalanceJob(w), 1);  // held
    MCP_MemoryDeletePattern("KT_ASYNC_*");    // as when its 300 s have run out
    INT_KT_CheckAsyncJobs(w);
    EXPECT_FALSE(INT_KT_BalanceBusy());
    EXPECT_TRUE(Enabled(5233));
}

TEST_F(KtJobs, PositionsRefreshFollowsTheLiveBoxWhenTheJobEnds) {
    const HWND w = console_.hwnd();
    INT_KT_RefreshPositions(w);  // paper: shown at once, no job
    EXPECT_FALSE(INT_KT_LivePosBusy());
    EXPECT_EQ(JobKeys(), "");
    EXPECT_EQ(console_.Text(5258), "$10000.00");

    INT_KT_SetCurrentVenue("bitget");
    console_.Check(5217, true);
    INT_KT_RefreshPositions(w);
    EXPECT_TRUE(INT_KT_LivePosBusy());
    EXPECT_EQ(console_.Text(5258), "Loading live balance...");
    console_.Check(5217, false);  // back to paper before the job ends
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy(); }));
    EXPECT_EQ(console_.Text(5258), "$10000.00");

    console_.Check(5217, true);
    INT_KT_RefreshPositions(w);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy(); }));
    EXPECT_EQ(console_.Text(5258), "Live balance: n/a");
    EXPECT_EQ(INT_KT_ListBoxItemText(GetDlgItem(w, 5259), 0), "Live positions not loaded for this venue");
}

}  // namespace
