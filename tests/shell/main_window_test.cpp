#include "shell/main_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "calendar/planner_window.h"
#include "config/config_file.h"
#include "server/activity.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"
#include "shell/main_window_internal.h"
#include "shell/reg_filters.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/hub/venues/hub_window.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_window.h"
#include "ui/iq/iq_progress.h"
#include "support/test_env.h"

namespace {

int g_boxAnswer = IDNO;
int g_boxCalls = 0;
std::wstring g_lastBoxCaption;
std::wstring g_lastBoxText;

int FakeBox(HWND, const std::wstring& text, const std::wstring& caption, UINT) {
    ++g_boxCalls;
    g_lastBoxCaption = caption;
    g_lastBoxText = text;
    return g_boxAnswer;
}

std::wstring TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The log pane is the multi-line edit with id 0.
HWND LogPane(HWND window) {
    return GetDlgItem(window, 0);
}

class MainWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { MCP_InitCoreResources(); }

    void SetUp() override {
        g_boxCalls = 0;
        g_boxAnswer = IDNO;
        INT_SetShellMessageBox(FakeBox);
        window_ = INT_CreateWindow();
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        if (IsWindow(window_)) {
            DestroyWindow(window_);
        }
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        INT_SetShellMessageBox(nullptr);
        MCP_ShutdownRequestFlag = 0;
        MCP_ServerStopFlag = 0;
        MCP_SetForceEnd(0);
        MCP_SetLogLevel(2);
    }

    HWND window_ = nullptr;
};

TEST_F(MainWindowTest, CreatesEveryControlEnabled) {
    EXPECT_EQ(INT_GetMainWindow(), window_);
    wchar_t className[128] = {};
    GetClassNameW(window_, className, 128);
    EXPECT_EQ(std::wstring(className).rfind(L"Kestrane_LogWindow_", 0), 0u) << className;
    EXPECT_EQ(TextOf(window_), L"Kestrane MCP Server v9.1.53");

    const int32_t ids[] = {kIdMinimize,        kIdShutdown,   kIdMascot,        kIdThemeToggle, kIdLogLevel,
                           kIdInstallLmStudio, kIdScheduler,  kIdToolAccess,    kIdDialogArena, kIdSettings,
                           kIdTaskMonitor,     kIdTradingHub, kIdProviderModel, kIdCalendar,    kIdChat};
    for (const int32_t id : ids) {
        HWND control = GetDlgItem(window_, id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_TRUE(IsWindowEnabled(control)) << id;
    }
    // No LM Studio is installed here, so its registration button is not shown.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window_, kIdInstallLmStudio)));
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdShutdown)), L"&Shutdown");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdRunningPanel)), L"No tool running");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdNextAlert)), L"Next alert: -");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdAiRoute)), L"AI route: choose provider + model");
    EXPECT_NE(LogPane(window_), nullptr);

    HWND combo = GetDlgItem(window_, kIdLogLevel);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
}

// Task Monitor opens the IQ Progress Monitor, a second press raises the same one, and the main window's end takes
// it along.
TEST_F(MainWindowTest, TaskMonitorButtonOpensTheProgressMonitor) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdTaskMonitor, BN_CLICKED), 0);
    const HWND monitor = g_hIQProgress;
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(IsWindowVisible(monitor));
    EXPECT_EQ(GetWindow(monitor, GW_OWNER), window_);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdTaskMonitor, BN_CLICKED), 0);
    EXPECT_EQ(g_hIQProgress, monitor);
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_EQ(g_hIQProgress, nullptr);
    EXPECT_FALSE(IsWindow(monitor));
}

// Scheduler opens the Settings Hub at its Scheduler page, the IQTools page.
TEST_F(MainWindowTest, SchedulerButtonOpensTheHubAtTheIQToolsPage) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdScheduler, BN_CLICKED), 0);
    const HWND hub = SettingsHub_Window();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(IsWindowVisible(hub));
    EXPECT_EQ(SettingsHub_ActivePage(), 2);  // "Scheduler", the third page
    DestroyWindow(hub);
    EXPECT_EQ(SettingsHub_Window(), nullptr);
}

std::wstring g_scratch;
std::wstring ScratchFolder() {
    return g_scratch + L"\\";
}

// The Calendar button opens the planner as a window of the main window's thread, and a second press raises it.
TEST_F(MainWindowTest, CalendarButtonOpensThePlanner) {
    g_scratch = testenv::MakeScratchDir(L"mainwin_cal");
    UTL_SetProgramFolderSource(&ScratchFolder);  // the planner keeps its store beside the program
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCalendar, BN_CLICKED), 0);
    const HWND planner = CAL_PlannerWindow();
    ASSERT_NE(planner, nullptr);
    EXPECT_TRUE(IsWindowVisible(planner));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdCalendar, BN_CLICKED), 0);
    EXPECT_EQ(CAL_PlannerWindow(), planner);
    DestroyWindow(planner);
    EXPECT_EQ(CAL_PlannerWindow(), nullptr);
    UTL_SetProgramFolderSource(nullptr);
    testenv::RemoveTree(g_scratch);
}

// The Trading Hub button opens the hub owned by the main window, and a second press raises the same hub. The
// venue tests answer at once, so no verifier reaches a network.
TEST_F(MainWindowTest, TradingHubButtonOpensTheHub) {
    TradingHub_SetVenueTester([](int32_t, int32_t& status, std::string& message) {
        status = 0;
        message = "no credentials";
        return int32_t{1};
    });
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdTradingHub, BN_CLICKED), 0);
    const HWND hub = TradingHub_Window();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(IsWindowVisible(hub));
    EXPECT_EQ(GetWindow(hub, GW_OWNER), window_);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdTradingHub, BN_CLICKED), 0);
    EXPECT_EQ(TradingHub_Window(), hub);
    DestroyWindow(hub);
    EXPECT_EQ(TradingHub_Window(), nullptr);
    TradingHub_SetVenueTester(nullptr);
}

// The Provider + Model button opens the settings hub on its Provider + Model page for the main application, and
// says so in the log with the main window's handle.
TEST_F(MainWindowTest, ProviderModelButtonOpensTheProviderPage) {
    SettingsHub_SetOpenHook(&SettingsHub_Open);
    MCP_SetLogLevel(2);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdProviderModel, BN_CLICKED), 0);
    const HWND hub = SettingsHub_Window();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(IsWindowVisible(hub));
    EXPECT_EQ(TextOf(GetDlgItem(hub, 7620)), L"Provider + Model") << "the page's title";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hub, 5501))) << "its provider list";
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);
    const std::wstring line = L"[INFO]  Main GUI: opening Provider + Models dialog from main command panel. hwnd=" +
                              std::to_wstring(reinterpret_cast<uintptr_t>(window_)) + L"\r\n";
    EXPECT_NE(TextOf(LogPane(window_)).find(line), std::wstring::npos) << TextOf(LogPane(window_));
    DestroyWindow(hub);
    EXPECT_EQ(SettingsHub_Window(), nullptr);
    SettingsHub_SetOpenHook(nullptr);
}

// The Chat button toggles the chat window owned by the main window; the second press destroys it at once, even
// while a task runs (no close request is made), and the main window's end cleans the chat module up.
TEST_F(MainWindowTest, ChatButtonTogglesTheChatWindow) {
    LMChat_PartHooks busy;
    busy.jobActive = [] { return true; };
    LMChat_SetPartHooks(busy);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdChat, BN_CLICKED), 0);
    ASSERT_EQ(LMChat_IsOpen(), 1);
    const HWND chat = LMChat_GetWindow();
    EXPECT_TRUE(IsWindowVisible(chat));
    EXPECT_EQ(GetWindow(chat, GW_OWNER), window_);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdChat, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(chat));
    EXPECT_EQ(LMChat_IsOpen(), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdChat, BN_CLICKED), 0);
    const HWND again = LMChat_GetWindow();
    ASSERT_NE(again, nullptr);
    DestroyWindow(window_);
    EXPECT_FALSE(IsWindow(again));
    EXPECT_EQ(LMChat_GetWindow(), nullptr);
    LMChat_SetPartHooks(LMChat_PartHooks{});
}

TEST_F(MainWindowTest, ShutdownQuestionPostsForceEndOnlyOnYes) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_boxCalls, 1);
    EXPECT_EQ(g_lastBoxCaption, L"Confirm Shutdown");
    INT_ProcessSignals();
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 0);
    EXPECT_TRUE(IsWindow(window_));

    g_boxAnswer = IDYES;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdShutdown, BN_CLICKED), 0);
    EXPECT_EQ(g_boxCalls, 2);
    INT_ProcessSignals();
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 1);
    EXPECT_EQ(MCP_GetForceEnd(), 1);
    EXPECT_TRUE(IsWindow(window_));  // the window goes only through the listener thread's clean-up message
}

TEST_F(MainWindowTest, CleanupMessageDestroysTheWindowAndEndsItsLoop) {
    SendMessageW(window_, kMsgAppCleanup, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(INT_GetMainWindow(), nullptr);
    MSG msg{};
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
    }
    EXPECT_TRUE(quit);
    // Refresh requests after the clean-up change nothing and are still answered.
    EXPECT_EQ(g_boxCalls, 0);
}

TEST_F(MainWindowTest, TickMovesLogLinesIntoThePane) {
    MCP_SetLogLevel(2);
    MCP_Log(kLogInfo, "WindowTest: first line");
    MCP_Log(kLogError, "WindowTest: second line");
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);
    const std::wstring pane = TextOf(LogPane(window_));
    const size_t first = pane.find(L"[INFO]  WindowTest: first line\r\n");
    const size_t second = pane.find(L"[ERROR] WindowTest: second line\r\n");
    EXPECT_NE(first, std::wstring::npos) << pane;
    EXPECT_NE(second, std::wstring::npos) << pane;
    EXPECT_LT(first, second);
}

TEST_F(MainWindowTest, LogPaneReplacesRepeatsAndCapsItsLength) {
    HWND pane = LogPane(window_);
    INT_LogWindowAppend(L"[10:00:00.000] [INFO]  same text");
    INT_LogWindowAppend(L"[10:00:01.000] [INFO]  same text");
    EXPECT_EQ(TextOf(pane), L"[10:00:01.000] [INFO]  same text\r\n");
    INT_LogWindowAppend(L"no bracket");
    INT_LogWindowAppend(L"no bracket");
    EXPECT_EQ(TextOf(pane), L"[10:00:01.000] [INFO]  same text\r\nno bracket\r\n");
    INT_LogWindowAppend(L"[x]");  // empty key: never replaces
    INT_LogWindowAppend(L"[y]");
    EXPECT_EQ(TextOf(pane), L"[10:00:01.000] [INFO]  same text\r\nno bracket\r\n[x]\r\n[y]\r\n");

    SetWindowTextW(pane, std::wstring(20001, L'a').c_str());
    INT_LogWindowAppend(L"tail");
    EXPECT_EQ(TextOf(pane), std::wstring(15001, L'a') + L"tail\r\n");
}

TEST_F(MainWindowTest, LogLevelSelectorAndThemeToggle) {
    HWND combo = GetDlgItem(window_, kIdLogLevel);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdLogLevel, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(MCP_GetLogLevel(), 0);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdLogLevel, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(MCP_GetLogLevel(), 1);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdLogLevel, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(MCP_GetLogLevel(), 1);  // only a selection change counts

    HWND toggle = GetDlgItem(window_, kIdThemeToggle);
    const std::wstring before = TextOf(toggle);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdThemeToggle, BN_CLICKED), 0);
    const std::wstring after = TextOf(toggle);
    EXPECT_NE(before, after);
    EXPECT_TRUE(after == L"Switch to LCARS" || after == L"Switch to Standard") << after;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdThemeToggle, BN_CLICKED), 0);
    EXPECT_EQ(TextOf(toggle), before);
}

TEST_F(MainWindowTest, AboutBoxNamesModeAndEndpoint) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdMascot, BN_CLICKED), 0);
    EXPECT_EQ(g_boxCalls, 1);
    EXPECT_EQ(g_lastBoxCaption, L"About Kestrane");
    EXPECT_EQ(g_lastBoxText.rfind(L"Kestrane MCP Server v9.1.53\r\nLocal MCP tools, summoned on demand.\r\n\r\n", 0),
              0u)
        << g_lastBoxText;
    EXPECT_NE(g_lastBoxText.find(L"\r\nMode: "), std::wstring::npos);
    EXPECT_NE(g_lastBoxText.find(L"\r\nEndpoint: http://127.0.0.1:"), std::wstring::npos);
    EXPECT_NE(g_lastBoxText.find(L"/mcp\r\n"), std::wstring::npos);
}

TEST_F(MainWindowTest, FontsOfButtonsPanelAndClock) {
    struct Case {
        int32_t id;
        LONG height;
        LONG weight;
        const wchar_t* face;
    };
    const Case cases[] = {
        {kIdShutdown, 16, FW_BOLD, L"Segoe UI"},
        {kIdThemeToggle, 14, FW_NORMAL, L"Segoe UI"},
        {kIdRunningPanel, 22, FW_BOLD, L"Consolas"},
        {kIdClockLine, 22, FW_BOLD, L"Consolas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window_, c.id), WM_GETFONT, 0, 0));
        LOGFONTW info{};
        ASSERT_NE(GetObjectW(font, sizeof(info), &info), 0);
        EXPECT_EQ(info.lfHeight, c.height);  // positive: a cell height
        EXPECT_EQ(info.lfWeight, c.weight);
        EXPECT_STREQ(info.lfFaceName, c.face);
    }
}

TEST_F(MainWindowTest, ToolAccessOpensTheRegistrationFilters) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdToolAccess, BN_CLICKED), 0);
    HWND dialog = INT_GetRegFiltersDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), window_);
    DestroyWindow(dialog);
    EXPECT_EQ(INT_GetRegFiltersDialog(), nullptr);
}

TEST_F(MainWindowTest, RunningPanelFollowsTheTracker) {
    Halvermoor_InitActivityTracker();
    HWND panel = GetDlgItem(window_, kIdRunningPanel);
    EXPECT_EQ(INT_GetRunningPanel(), panel);
    // A request posts one refresh message, however often it is made while one is due.
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);  // clears the creation's request
    MSG msg{};
    while (PeekMessageW(&msg, window_, kMsgRefreshRunningPanel, kMsgRefreshRunningPanel, PM_REMOVE)) {
    }
    INT_RequestRunningPanelRefresh();
    INT_RequestRunningPanelRefresh();
    int posted = 0;
    while (PeekMessageW(&msg, window_, kMsgRefreshRunningPanel, kMsgRefreshRunningPanel, PM_REMOVE)) {
        ++posted;
    }
    EXPECT_EQ(posted, 1);
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);
    EXPECT_EQ(TextOf(panel), L"No tool running\r\n\r\nWaiting for requests...");

    // The detail is UTF-8 and reaches the panel as the same characters.
    const int32_t id = Halvermoor_StartOperation("FileTools::ReadFile",
                                                 "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 "
                                                 "\xE6\x95\xB0\xE6\x8D\xAE.txt",
                                                 "test", kActivityKindExec);
    ASSERT_GT(id, 0);
    INT_RequestRunningPanelRefresh();
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);
    EXPECT_EQ(TextOf(panel),
              L">> RUNNING:\r\n  [#" + std::to_wstring(id) +
                  L"] [EXEC] FileTools::ReadFile\r\n    > \u041E\u0442\u0447\u0451\u0442 \u6570\u636E.txt\r\n\r\n");
    Halvermoor_EndOperation(id, 1);
    INT_RequestRunningPanelRefresh();
    SendMessageW(window_, WM_TIMER, kMainTickTimerId, 0);
    EXPECT_EQ(
        TextOf(panel).rfind(L"OK COMPLETED:\r\n  [#" + std::to_wstring(id) + L"] [EXEC] FileTools::ReadFile - FAIL", 0),
        0u)
        << TextOf(panel);
}

// A learning cycle that ends at once, and a stand-in for the open Learning Lab that counts its refreshes.
int32_t InstantCycle(int32_t,
                     HWND,
                     std::string& appendix,
                     std::string& message,
                     HWND,
                     const std::string&,
                     int32_t,
                     int32_t,
                     int32_t,
                     const std::string&) {
    appendix = "Size new entries at 0.70x.";
    message = "[Learning] done";
    return 1;
}
HWND g_lab = nullptr;
int g_labRefreshes = 0;
HWND TestLab() {
    return g_lab;
}
void CountLabRefresh(HWND lab) {
    g_labRefreshes += lab == g_lab ? 1 : 0;
}

// The learning worker tells the window that started its run that the run ended: the window takes the run's record
// (the run has no owner left) and the open Learning Lab is refreshed. Once the window is closing it does nothing.
TEST_F(MainWindowTest, LearningDoneMessageTakesTheFinishedRun) {
    KT_LearningRunSeams seams;
    seams.runCycle = &InstantCycle;
    KT_Learning_SetRunSeams(seams);
    g_lab = CreateWindowExW(0, L"STATIC", L"lab", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_lab, nullptr);
    g_labRefreshes = 0;
    KT_Learning_SetLabHooks({&TestLab, &CountLabRefresh});

    int32_t id = 0;
    ASSERT_TRUE(KT_Learning_BeginRun(window_, nullptr, id));
    EXPECT_EQ(KT_Learning_WorkerThread(reinterpret_cast<void*>(static_cast<intptr_t>(id))), 1u);
    EXPECT_EQ(KT_Learning_GetRunState().owner, window_);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window_, kMsgLearningDone, kMsgLearningDone, PM_REMOVE))
        << "the worker posts its done message to the run's owner";
    DispatchMessageW(&msg);
    EXPECT_EQ(KT_Learning_GetRunState().owner, nullptr);
    EXPECT_EQ(g_labRefreshes, 1);

    ASSERT_TRUE(KT_Learning_BeginRun(window_, nullptr, id));
    KT_Learning_WorkerThread(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    INT_MainWindowState().closing = 1;
    SendMessageW(window_, kMsgLearningDone, static_cast<WPARAM>(id), 0);
    INT_MainWindowState().closing = 0;
    EXPECT_EQ(KT_Learning_GetRunState().owner, window_);
    EXPECT_EQ(g_labRefreshes, 1);

    KT_Learning_RollBackRun(id, "");
    KT_Learning_SetLabHooks({});
    KT_Learning_SetRunSeams({});
    DestroyWindow(g_lab);
    g_lab = nullptr;
}

Halvermoor_OperationSlot Op(int32_t id,
                            int32_t state,
                            const std::string& tool,
                            int32_t durationMs = 0,
                            const std::string& detail = "",
                            int32_t bulk = 0,
                            int32_t progress = 0) {
    Halvermoor_OperationSlot slot;
    slot.requestId = id;
    slot.state = state;
    slot.toolName = tool;
    slot.kind = kActivityKindExec;
    slot.durationMs = durationMs;
    slot.detail = detail;
    slot.bulk = bulk;
    slot.progress = progress;
    return slot;
}

TEST(RunningPanelText, NewestFirstWithinItsLimits) {
    EXPECT_EQ(INT_BuildRunningPanelText({}), "No tool running\r\n\r\nWaiting for requests...");
    EXPECT_EQ(INT_BuildRunningPanelText({Op(3, kActivityFree, "x")}), "No tool running\r\n\r\nWaiting for requests...");

    const std::string detail60(60, 'd');
    const std::vector<Halvermoor_OperationSlot> running = {
        Op(7, kActivityRunning, "A"), Op(15, kActivityRunning, "D", 0, detail60), Op(9, kActivityRunning, "B"),
        Op(12, kActivityRunning, "C", 0, "", 1, 40)};
    EXPECT_EQ(INT_BuildRunningPanelText(running), ">> RUNNING:\r\n  [#15] [EXEC] D\r\n    > " + std::string(50, 'd') +
                                                      "\r\n  [#12] [EXEC] C - 40%\r\n  [#9] [EXEC] B\r\n\r\n");

    std::vector<Halvermoor_OperationSlot> finished;
    const int32_t durations[] = {999, 1500, 90000, 0, 61000, 5};
    for (int32_t i = 0; i < 6; ++i) {
        finished.push_back(
            Op(i + 1, i % 2 == 0 ? kActivityCompleted : kActivityFailed, "T", durations[i], i == 5 ? detail60 : ""));
    }
    EXPECT_EQ(INT_BuildRunningPanelText(finished),
              "OK COMPLETED:\r\n"
              "  [#6] [EXEC] T - FAIL (5ms)\r\n    > " +
                  std::string(40, 'd') +
                  "\r\n"
                  "  [#5] [EXEC] T - OK (1.0m)\r\n"
                  "  [#4] [EXEC] T - FAIL\r\n"
                  "  [#3] [EXEC] T - OK (1.5m)\r\n"
                  "  [#2] [EXEC] T - FAIL (1.5s)\r\n");
    // Details are cut by characters, not bytes: 60 two-byte letters keep 50 of them.
    std::string letters60;
    for (int i = 0; i < 60; ++i) {
        letters60 += "\xD0\xB6";
    }
    EXPECT_EQ(INT_BuildRunningPanelText({Op(1, kActivityRunning, "R", 0, letters60)}),
              ">> RUNNING:\r\n  [#1] [EXEC] R\r\n    > " + letters60.substr(0, 100) + "\r\n\r\n");
    // A progress value shows only for operations that report progress; both blocks appear together.
    const std::string both =
        INT_BuildRunningPanelText({Op(2, kActivityRunning, "R", 0, "", 0, 50), Op(1, kActivityCompleted, "F", 999)});
    EXPECT_EQ(both, ">> RUNNING:\r\n  [#2] [EXEC] R\r\n\r\nOK COMPLETED:\r\n  [#1] [EXEC] F - OK (999ms)\r\n");
}

TEST_F(MainWindowTest, AiRouteLabel) {
    struct Case {
        const char* provider;
        const char* modelA;
        const char* modelB;
        int32_t dual;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"", "m", "", 0, L"AI route: choose provider + model"},
        {"  ", "m", "", 0, L"AI route: choose provider + model"},
        {"myhost", "", "", 0, L"AI route: myhost | <no model>"},  // an unknown provider shows its own text
        {" lmstudio ", " qwen ", "", 0, L"AI route: LM-Studio | qwen"},
        {"openai", "a", "b", 1, L"AI route: OpenAI | a + b"},
        {"openai", "a", " ", 1, L"AI route: OpenAI | a"},  // dual mode with one model empty
        {"OPENAI", "a", "b", 0, L"AI route: OpenAI | a"},
        {"openrouter", "m", "", 0, L"AI route: OpenRouter | m"},
        {"agnes", "m", "", 0, L"AI route: Agnes-AI | m"},
        // UTF-8 texts reach the label as the same characters.
        {"\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80", "qwen-\xE4\xB8\xAD\xE6\x96\x87", "", 0,
         L"AI route: \u0421\u0435\u0440\u0432\u0435\u0440 | qwen-\u4E2D\u6587"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        INT_AiRouteRecord() = AiRouteRecord{c.provider, c.modelA, c.modelB, c.dual};
        EXPECT_EQ(INT_BuildAiRouteText(), c.text);
        INT_UpdateAiRouteLabel();
        EXPECT_EQ(TextOf(GetDlgItem(window_, kIdAiRoute)), c.text);
    }
}

}  // namespace
