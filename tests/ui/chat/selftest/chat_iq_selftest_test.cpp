// The chat's IQ self-test on the real chat window, the real Settings Hub and the shared IQ executors, with the fake
// LM Studio server answering slowly: the round trip through the hub's IQTools page lands the page's values in the
// chat record and passes, the pipeline flow shows one running IQ task and the fan-out flow several at once; a page
// that commits something else, a hub that keeps itself open and a missing model each give their outcome.
#include "ui/chat/chat_iq_selftest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_fixture.h"
#include "ai/local/lms_fixture.h"
#include "ui/chat/chat_core_fixture.h"
#include "config/config_loader.h"
#include "core/log.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "timers/timer_executors.h"
#include "tools/system/memory_store.h"
#include "ui/chat/chat_worker.h"

namespace {

constexpr char kExecPrompt[] = "Rewrite this request: calculate 2+2.";
constexpr int32_t kSlowAnswerMs = 900;  // long enough for a 75 ms poll to see tasks of a fan-out side by side

std::mutex g_logLock;
std::wstring g_log;  // guarded by g_logLock: the log's flush runs on the test's thread, but the ring is shared
void RecordLog(const std::wstring& text) {
    const std::lock_guard<std::mutex> hold(g_logLock);
    g_log += text;
}

int NoToEveryQuestion(HWND, const std::wstring&, const std::wstring&, UINT) {
    return IDNO;
}

// A page whose commit hands the chat window another chain than the one it showed.
void ApplyAnotherChain(HWND chat) {
    KT_Settings().iq_chain = "scanner,validate";
    ApplyShared(chat);
}

bool NeverClose(HWND) {
    return false;
}

class ChatIqSelfTest : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        LMChat_PartHooks hooks = LMChat_Hooks();
        LMChat_FillWorkerHooks(hooks);
        LMChat_SetPartHooks(hooks);
        testenv::InitJson();
        StartLog();
        StartModel();
        StartIq();
        StartHub();
        chatcore::g_src.localCount = 1;
        chatcore::g_src.local1 = "qwen";
    }
    void TearDown() override {
        WaitForIqTasksToEnd();
        if (SettingsHub_Window() != nullptr)
            DestroyWindow(SettingsHub_Window());
        SettingsHub_SetOpenHook(nullptr);
        SettingsHub_SetAskHook(nullptr);
        SettingsHub_SetTimerDialogHooks(SettingsHub_TimerDialogHooks());
        SettingsHub_SetPageRoutines(kHubPageIQTools, SettingsHub_PageRoutines());
        INT_KT_SetSharedIqHooks(KT_SharedIqHooks());
        IQExec_SetExecutors(nullptr);
        registry_.Restore();
        INT_IQAsync_ResetForTests();
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        INT_LMS_SetSleep(nullptr);
        INT_HTP_SetCacheClock(nullptr);
        MCP_Log_SetWindowSink(nullptr);
        MCP_LogLevel.store(savedLogLevel_);
        CoreTest::TearDown();
    }

    void StartLog() {
        savedLogLevel_ = MCP_LogLevel.load();
        MCP_Log_Init();
        {
            const std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
        MCP_Log_SetWindowSink(&RecordLog);
    }
    void StartModel() {
        ASSERT_TRUE(Model().Start()) << "fake LM Studio did not start";
        Model().Setup(lmsfix::kOneModel);
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init("http://127.0.0.1:9/unused");
        LMS_Init(Model().ApiBase());
        LMS_SetRetryPolicy(3, 1, 350);
        LMS_SetAutoLoadPolicy(0, 20000, 100);
        INT_LMS_SetSleep(&lmsfix::RecordSleep);
    }
    // The IQ tools as start-up registers them, run by the shared executors on task threads of their own.
    void StartIq() {
        MCP_MemorySetFolder(temp_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        INT_IQAsync_ResetForTests();
        registry_.Install();
        IQExec_SetExecutors(&TT_RunPromptExecutors);
    }
    // The hub opens for real; the chat window is its target through the shared IQ options.
    void StartHub() {
        KT_Settings() = KT_ConsoleSettings();
        SettingsHub_Staged() = SettingsHub_StagedValues();
        SettingsHub_SetAskHook(&NoToEveryQuestion);
        SettingsHub_SetOpenHook(&SettingsHub_Open);
        SettingsHub_InstallIQToolsPage();
        KT_SharedIqHooks shared;
        shared.loadShared = &LoadShared;
        shared.applyShared = &ApplyShared;
        INT_KT_SetSharedIqHooks(shared);
    }
    static lmsfix::FakeLmStudio& Model() { return lmsfix::FakeLmStudio::Get(); }
    static void AnswerSlowly() {
        Model().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("[BEG]\r\nA precise task.\r\n[END]"),
                          "\"times\":200,\"delay_ms\":" + std::to_string(kSlowAnswerMs));
    }
    static std::string LogText() {
        for (int i = 0; i < 10; ++i)
            MCP_Log_FlushToWindow();
        const std::lock_guard<std::mutex> hold(g_logLock);
        return plain::Utf8(g_log);
    }
    // Task threads a stopped run left behind end at their next stop check, at the latest when the fake answers.
    static void WaitForIqTasksToEnd() {
        MCP_IQ_StopAllOperations(0);
        for (int i = 0; i < 300; ++i) {
            std::vector<std::string> ids, tools, progress, previews;
            std::vector<int32_t> statuses, elapsed;
            int32_t count = 0;
            IQAsync_Snapshot(ids, tools, statuses, elapsed, progress, previews, count);
            bool busy = false;
            for (int32_t slot = 1; slot <= count; ++slot)
                busy = busy || statuses[slot] == kIQQueued || statuses[slot] == kIQRunning;
            if (!busy)
                return;
            testenv::PumpMessagesFor(20);
        }
    }

    iqfix::IqRegistry registry_;
    int32_t savedLogLevel_ = 0;
};

TEST_F(ChatIqSelfTest, RoundTripThroughTheHubAndBothFlowsPass) {
    AnswerSlowly();
    MCP_IQAsyncMaxRuntimeSec.store(360);
    ASSERT_TRUE(LMChatIQDiag(nullptr)) << LogText();
    EXPECT_EQ(LMChat_GetWindow(), nullptr);  // the test opened the window and closed it again
    EXPECT_EQ(SettingsHub_Window(), nullptr);
    EXPECT_EQ(LMChat_State().running, 0);
    EXPECT_EQ(MCP_IQAsyncMaxRuntimeSec.load(), 360);  // raised for the runs only

    // The chat record holds what was typed into the hub's page, not the seed.
    const LMChat_IQSettings& s = LMChat_CurrentIQ();
    EXPECT_EQ(s.chainCsv, "scanner,betterprompt,validate");
    EXPECT_EQ(s.execMode, "auto");  // the page does not edit the flow: the seeded one came back
    EXPECT_EQ(s.useDirect, 0);
    EXPECT_EQ(s.useTools, 1);
    EXPECT_EQ(s.useScanner + s.useBetterPrompt + s.useValidate, 3);
    EXPECT_EQ(s.useMultiVote, 0);
    const int32_t counts[] = {s.cotSteps,    s.selfIters,   s.selfQuality, s.mvVotes,
                              s.valAttempts, s.crossRounds, s.ensAspects,  s.debRounds};
    const int32_t typed[] = {4, 3, 85, 5, 4, 2, 4, 3};
    for (size_t i = 0; i < std::size(typed); ++i)
        EXPECT_EQ(counts[i], typed[i]) << "count " << i;
    EXPECT_EQ(s.guardProfile, "legacy_inproc");
    EXPECT_EQ(s.mvMode, "synthesize");
    EXPECT_EQ(s.valType, "logic");
    EXPECT_EQ(s.ensMerge, "parallel");
    EXPECT_EQ(s.debConclusion, "synthesis");
    EXPECT_EQ(s.softTimeoutSec, 45);
    EXPECT_EQ(s.delayUntilFree, 1);
    EXPECT_EQ(s.betterPromptPreset, "MANUAL");
    EXPECT_EQ(s.betterPromptTemplate, "Manual diag template: improve the prompt but preserve numeric constraints.");

    const std::string log = LogText();
    EXPECT_NE(log.find("LMChatIQDiag[reloaded]: target=1, chain=scanner,betterprompt,validate, exec=auto, direct=0, "
                       "tools=1, cot=4, mv=5:synthesize, val=4:logic, cross=2, ens=4:parallel, deb=3:synthesis, "
                       "timeout=45, delayfree=1, bp=MANUAL, manual_len=74"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("LMChatIQDiagDialog[reopen]: chain=scanner,betterprompt,validate, exec=auto, direct=0, "
                       "tools=1, bp=MANUAL, manual_len=74"),
              std::string::npos);
    EXPECT_NE(log.find("LMChatIQDiag: END result=PASS"), std::string::npos);
}

TEST_F(ChatIqSelfTest, PipelineShowsARunningTaskAndFanoutSeveralAtOnce) {
    LMChat_OpenWindow(nullptr);
    ASSERT_NE(LMChat_GetWindow(), nullptr);
    ASSERT_TRUE(LMChat_AutoSelectModelIfNeeded(LMChat_GetWindow()));
    AnswerSlowly();
    LMChat_IQSettings s;
    s.chainCsv = "betterprompt,validate,selfcritique";
    s.useTools = 1;
    s.softTimeoutSec = 8;
    s.guardProfile = "legacy_inproc";
    struct Case {
        const char* mode;
        int32_t expected;
        const char* tools;
    } cases[] = {
        {"pipeline", 1, "betterprompt"},  // the first step runs alone
        {"fanout", 2, "betterprompt,validate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s.execMode = c.mode;
        InterlockedExchange(&LMChat_State().running, 1);
        std::string answer, thinking, tools;
        int32_t peak = -1;
        EXPECT_TRUE(LMChatIQDiagExec(s, kExecPrompt, c.expected, answer, thinking, tools, peak));
        EXPECT_GE(peak, c.expected);
        EXPECT_EQ(tools.rfind(c.tools, 0), 0u) << tools;
        EXPECT_EQ(LMChat_State().running, 0) << "a run that showed its tasks is stopped";
        WaitForIqTasksToEnd();
    }
}

// Only queued and running tasks count; every task's tool is listed once, in lower case.
TEST_F(ChatIqSelfTest, ProgressCountsOnlyTasksThatStillRun) {
    IQAsync_CreateTask("BetterPrompt", "{}");
    const std::string done = IQAsync_CreateTask("Validate", "{}");
    IQAsync_SetCompleted(IQAsync_FindSlot(done), done, "{}");
    const std::string failed = IQAsync_CreateTask("SelfCritique", "{}");
    IQAsync_SetFailed(IQAsync_FindSlot(failed), failed, "model down");
    IQAsync_CreateTask("betterprompt", "{}");
    std::string tools;
    int32_t peak = 0;
    EXPECT_FALSE(LMChatIQDiagProgress(3, 2000, tools, peak));
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(tools, "betterprompt,validate,selfcritique");
    EXPECT_TRUE(LMChatIQDiagProgress(2, 2000, tools, peak));
    IQAsync_ReleaseAll();
}

TEST_F(ChatIqSelfTest, WithoutAModelOnlyTheRoundTripCounts) {
    chatcore::g_src.localCount = 0;  // no local model and no provider key
    struct Case {
        const char* name;
        void (*applyShared)(HWND);
        bool (*canClose)(HWND);
        bool result;
        std::vector<std::string> warnings;
    } cases[] = {
        {"the values come back", &ApplyShared, nullptr, true, {}},
        {"the page commits another chain",
         &ApplyAnotherChain,
         nullptr,
         false,
         {"LMChatIQDiag: shared IQ dialog reload mismatch.", "LMChatIQDiag: apply chain mismatch -> scanner,validate",
          "LMChatIQDiag: reload chain mismatch -> scanner,validate"}},
        {"the hub keeps itself open on OK",
         &ApplyShared,
         &NeverClose,
         false,
         {"LMChatIQDiagDialog: shared IQ dialog did not close after Save.",
          "LMChatIQDiag: apply chain mismatch -> multivote,betterprompt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_SharedIqHooks shared = INT_KT_GetSharedIqHooks();
        shared.applyShared = c.applyShared;
        INT_KT_SetSharedIqHooks(shared);
        SettingsHub_TimerDialogHooks timer;
        timer.canClose = c.canClose;
        SettingsHub_SetTimerDialogHooks(timer);
        LogText();
        {
            const std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
        EXPECT_EQ(LMChatIQDiag(nullptr), c.result);
        EXPECT_EQ(SettingsHub_Window(), nullptr);
        const std::string log = LogText();
        EXPECT_NE(log.find("LMChatIQDiagExec: skipped because no model/provider route is available."),
                  std::string::npos)
            << log;
        for (const std::string& warning : c.warnings)
            EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
        EXPECT_NE(log.find(std::string("LMChatIQDiag: END result=") + (c.result ? "PASS" : "FAIL")), std::string::npos);
    }
}

}  // namespace
