#include "shell/main_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "server/lifecycle.h"
#include "server/listener.h"
#include "server/log.h"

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

TEST_F(MainWindowTest, CreatesItsControlsWithLaterWindowsDisabled) {
    EXPECT_EQ(INT_GetMainWindow(), window_);
    wchar_t className[128] = {};
    GetClassNameW(window_, className, 128);
    EXPECT_EQ(std::wstring(className).rfind(L"Kestrane_LogWindow_", 0), 0u) << className;
    EXPECT_EQ(TextOf(window_), L"Kestrane MCP Server v9.1.53");

    struct Case {
        int32_t id;
        bool enabled;
    };
    const Case cases[] = {
        {kIdMinimize, true},       {kIdShutdown, true},         {kIdMascot, true},       {kIdThemeToggle, true},
        {kIdLogLevel, true},       {kIdInstallLmStudio, false}, {kIdScheduler, false},   {kIdToolAccess, false},
        {kIdDialogArena, false},   {kIdSettings, false},        {kIdTaskMonitor, false}, {kIdTradingHub, false},
        {kIdProviderModel, false}, {kIdCalendar, false},        {kIdChat, false},
    };
    for (const Case& c : cases) {
        HWND control = GetDlgItem(window_, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled) << c.id;
    }
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdShutdown)), L"&Shutdown");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdRunningPanel)), L"No tool running");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdNextAlert)), L"Next alert: -");
    EXPECT_EQ(TextOf(GetDlgItem(window_, kIdAiRoute)), L"AI route: choose provider + model");
    EXPECT_NE(LogPane(window_), nullptr);

    HWND combo = GetDlgItem(window_, kIdLogLevel);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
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

}  // namespace
