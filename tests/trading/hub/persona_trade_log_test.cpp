// The categorised trade log: when a line is written, its exact form in the file, and the echo into the trade
// console's result view from the console's own thread and from a worker thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_fixture.h"
#include "trading/hub/persona/trade_log.h"

namespace {

void FixedClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2026;
    now->wMonth = 1;
    now->wDay = 14;
    now->wHour = 15;
    now->wMinute = 30;
    now->wSecond = 12;
    now->wMilliseconds = 45;
}

std::wstring ResultView(HWND console) {
    const HWND edit = GetDlgItem(console, 5224);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

class TradeLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KT_TradeLogSetClock(&FixedClock);
        folder_ = testenv::MakeScratchDir(L"tradelog-\u00fcber");
        path_ = folder_ + L"\\trade.log";
        file_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        KT_TradeLogConfigure(KT_TradeLogSettings{});
        KT_TradeLogSetClock(nullptr);
        CloseHandle(file_);
        testenv::RemoveTree(folder_);
    }
    void Configure(int32_t enabled, int32_t maxLevel, HWND echo = nullptr) {
        KT_TradeLogSettings s;
        s.enabled = enabled;
        s.maxLevel = maxLevel;
        s.outputFile = file_;
        s.echoWindow = echo;
        KT_TradeLogConfigure(s);
    }
    std::string FileText() const { return testenv::ReadBytes(path_); }

    std::wstring folder_;
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(TradeLogTest, WritesOnlyWhenEnabledAndWithinTheMaximumLevel) {
    struct Case {
        int32_t enabled;
        int32_t maxLevel;
        int32_t level;
        bool written;
    };
    const Case cases[] = {
        {0, 5, 1, false},  // off: nothing, whatever the level
        {1, 2, 3, false},  // above the maximum
        {1, 2, 2, true},   // at the maximum
        {1, 0, 1, false},  // the start state's maximum admits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << "/" << c.maxLevel << "/" << c.level);
        Configure(c.enabled, c.maxLevel);
        const size_t before = FileText().size();
        KT_TradeLog(c.level, kKtLogTrade, "line");
        EXPECT_EQ(FileText().size() > before, c.written);
    }
    KT_TradeLogConfigure(KT_TradeLogSettings{});
    KT_TradeLog(kKtLogError, kKtLogGeneral, "after reset");
    EXPECT_EQ(FileText().find("after reset"), std::string::npos);
}

TEST_F(TradeLogTest, LineHasTimeLevelCategoryAndTextInFixedColumns) {
    Configure(1, 5);
    KT_TradeLog(kKtLogInfo, kKtLogAiComm, "Mode: Judge");
    KT_TradeLog(kKtLogWarn, kKtLogSystem, "AI pair selection returned empty, using venue default");
    KT_TradeLog(kKtLogVerbose, 9, "Pair \u00e9\u65e5 \xF0\x9F\x9A\x80");  // unknown category; UTF-8 unchanged
    KT_TradeLog(8, kKtLogPerf, "odd level");                              // above 5: dropped by the maximum
    EXPECT_EQ(FileText(),
              "01-14-2026 15:30:12.045 [INFO ] [AI_COMM] Mode: Judge\r\n"
              "01-14-2026 15:30:12.045 [WARN ] [SYSTEM ] AI pair selection returned empty, using venue default\r\n"
              "01-14-2026 15:30:12.045 [VERBO] [] Pair \u00e9\u65e5 \xF0\x9F\x9A\x80\r\n");
    EXPECT_EQ(KT_TradeLogLevelLabel(0), "");
    EXPECT_EQ(KT_TradeLogCategoryLabel(kKtLogRisk), "RISK   ");
}

TEST_F(TradeLogTest, AppendsToWhatTheFileAlreadyHolds) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file_, "earlier\r\n", 9, &written, nullptr));
    Configure(1, 3);
    KT_TradeLog(kKtLogError, kKtLogRisk, "x");
    EXPECT_EQ(FileText(), "earlier\r\n01-14-2026 15:30:12.045 [ERROR] [RISK   ] x\r\n");
}

// The result view belongs to the window thread: a worker's line waits until that thread logs or flushes, and the
// lines reach the view in the order they were logged.
TEST_F(TradeLogTest, EchoReachesTheResultViewOnlyOnTheWindowThread) {
    ktfix::ConsoleWindow console;
    Configure(1, 5, console.hwnd());
    KT_TradeLog(kKtLogInfo, kKtLogAiComm, "first \u00fc");
    EXPECT_EQ(ResultView(console.hwnd()), L"[INFO ] first \u00fc");

    std::thread worker([] {
        KT_TradeLog(kKtLogInfo, kKtLogAiComm, "from worker 1");
        KT_TradeLog(kKtLogWarn, kKtLogAiComm, "from worker 2");
        KT_TradeLogFlushEcho();  // not the window's thread: leaves the view alone
    });
    worker.join();
    EXPECT_EQ(ResultView(console.hwnd()), L"[INFO ] first \u00fc");
    KT_TradeLog(kKtLogError, kKtLogTrade, "on window thread");
    EXPECT_EQ(ResultView(console.hwnd()),
              L"[INFO ] first \u00fc\r\n[INFO ] from worker 1\r\n[WARN ] from worker 2\r\n[ERROR] on window thread");

    std::thread late([] { KT_TradeLog(kKtLogInfo, kKtLogAiComm, "late"); });
    late.join();
    KT_TradeLogFlushEcho();
    EXPECT_NE(ResultView(console.hwnd()).find(L"\r\n[INFO ] late"), std::wstring::npos);
    EXPECT_NE(FileText().find("[AI_COMM] from worker 2\r\n"), std::string::npos) << "the file takes every line";
}
