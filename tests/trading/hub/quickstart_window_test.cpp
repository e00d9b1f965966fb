// The quick start window driven by messages from the test's own thread: opening and raising, the remembered modes
// in the configuration file, the summary and status line, the live checklist refusing a start until every item is
// ticked and the venue armed (nothing opened, nothing sent to the fake exchanges), the hand-over of each start kind
// to a stand-in console, Unicode text, the layout and one screenshot per program theme.
#include "trading/hub/quickstart/quickstart_window.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "quickstart_fixture.h"
#include "shell/theme.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "trading/hub/quickstart/quickstart_session.h"

namespace {

using qsfix::PumpUntil;

// The helpers act on the handle that Open stores. They use SendMessageW or SetWindowTextW, which
// return only after the window has handled the message, so a test can check the result on the next
// line. Work that the window posts for later shows up only after qsfix::Pump.
class QuickStartWindow : public qsfix::QuickStartTest {
  protected:
    void SetUp() override {
        // The base class is set up before the configuration path is changed, and TearDown keeps
        // the base first too: while the base tears down, the path still names the scratch file,
        // and only then is it cleared.
        QuickStartTest::SetUp();
        folder_ = testenv::MakeScratchDir(L"quickstart");
        // A fresh folder for the test, so modes remembered by one test are not read by the next
        // one.
        MCP_ConfigFilePath = folder_ + L"\\mcp_config.json";
    }
    void TearDown() override {
        QuickStartTest::TearDown();
        MCP_ConfigFilePath.clear();
    }
    // May be called again after a close: window_ then holds the new window. Tests that open
    // through KT_OpenKraken do not pass here and set window_ themselves.
    HWND Open(const char* venue = "kraken") {
        KT_Beginner_Open(nullptr, venue);
        window_ = KT_Beginner_Window();
        // The model job of the window ends first (no catalogue hook: its placeholder), so it cannot overwrite
        // the model a test selects.
        PumpUntil([] { return !INT_KT_ModelsBusy(kKtModelsTargetQuickStart); });
        qsfix::Pump();
        return window_;
    }
    // Builds the message a control sends to its parent: id in the low word, notification code in
    // the high word, control handle in lParam. It changes nothing in the control itself, so a
    // combo's selection has to be set before its CBN_SELCHANGE is sent, and the ticks of the mode
    // buttons come from the window's handler.
    void Command(int32_t id, int32_t code = BN_CLICKED) {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(window_, id)));
    }
    // No summary refresh follows here. The checklist test reads the status straight after typing,
    // so the window has to react to the edit's own change notification.
    void Type(int32_t id, const std::wstring& text) { SetWindowTextW(GetDlgItem(window_, id), text.c_str()); }
    std::string Text(int32_t id) { return INT_KT_BeginnerText(window_, id); }
    // Returns an AssertionResult instead of a bool so that a failed check prints the whole
    // summary, not just "false".
    testing::AssertionResult SummaryStartsWith(const std::string& head) {
        const std::string summary = Text(kKtQsSummary);
        // With start position 0, rfind can match only at the very beginning, which makes it a
        // prefix test.
        if (summary.rfind(head, 0) == 0) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "summary: " << summary;
    }
    // Reads UTF-16 directly, without the conversion to UTF-8 that Text gives. The buffer holds
    // 2047 characters and the terminator; a longer text would be cut.
    std::wstring WideText(int32_t id) {
        wchar_t buffer[2048] = {};
        GetWindowTextW(GetDlgItem(window_, id), buffer, 2048);
        return buffer;
    }
    // Replaces the whole list by one entry, so index 0 is the wanted model whatever the window had
    // filled in before.
    void SelectModel(const char* model) {
        const HWND combo = GetDlgItem(window_, kKtQsModel);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        KT_ComboAdd(combo, model);
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so without this call the summary and
        // status would still describe the previous model.
        KT_Beginner_UpdateSummary(window_);
    }
    RECT RectOf(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(window_, id), &r);
        // A RECT is passed as two points, hence the count 2. The result is in client coordinates,
        // the same system that KT_Beginner_Layout takes its sizes in.
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    std::wstring folder_;
    // Keeps the old handle after the window closes; the tests rely on that when they ask IsWindow
    // whether it is gone.
    HWND window_ = nullptr;
};

TEST_F(QuickStartWindow, OpensOnceWithItsDefaultsAndRaisesForASecondVenue) {
    ASSERT_NE(Open("kraken"), nullptr);
    wchar_t title[128] = {};
    GetWindowTextW(window_, title, 128);
    EXPECT_STREQ(title, L"Kraken AI Trading Quick Start");
    EXPECT_EQ(Text(kKtQsBudget), "10000");
    // Control 6109 is the daily maximum loss: its 250 returns in the summary below as "daily max
    // $250.00".
    EXPECT_EQ(Text(6109), "250");
    EXPECT_EQ(Text(kKtQsWatchlist), "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD");
    EXPECT_EQ(Text(kKtQsScope), "Majors");
    EXPECT_EQ(Text(kKtQsRisk), "Balanced");
    // First run: neither Paper nor Live, Full Auto.
    EXPECT_EQ(KT_Beginner_ExecModeWord(window_), "");
    EXPECT_EQ(KT_Beginner_AiModeWord(window_), "full-auto");
    // With neither execution mode chosen the summary says "PAPER default", while the mode word
    // itself stays empty.
    EXPECT_TRUE(SummaryStartsWith("Mode: Full Auto | PAPER default\r\nWinner: "));
    EXPECT_NE(Text(kKtQsSummary).find("Risk: Balanced | risk 0.80% | daily max $250.00"), std::string::npos);
    EXPECT_EQ(Text(kKtQsStatus), "[READY] Full-auto paper mode starts automated simulation only.");

    // The second call only switches the current venue to binance. The handle and the title, which
    // still says Kraken, stay as they were.
    KT_Beginner_Open(nullptr, "binance");
    EXPECT_EQ(KT_Beginner_Window(), window_);
    GetWindowTextW(window_, title, 128);
    EXPECT_STREQ(title, L"Kraken AI Trading Quick Start");
    EXPECT_EQ(INT_KT_CurrentVenue(), "binance");

    Command(kKtQsClose);
    // The window is destroyed while the close command is handled, without a pump in between, and
    // closing opens no console.
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(KT_Beginner_Window(), nullptr);
    EXPECT_TRUE(qsfix::OpenedVenues().empty());
}

// One flag decides the road: with a trade option given the venue's console opens directly, without
// one the quick start comes first. The current venue is set on both roads.
TEST_F(QuickStartWindow, FrontDoorsOpenTheConsoleOnlyForTradeOptions) {
    qsfix::TradeOptionGiven() = true;
    KT_OpenBinance(nullptr);
    EXPECT_EQ(KT_Beginner_Window(), nullptr);
    ASSERT_EQ(qsfix::OpenedVenues().size(), 1u);
    EXPECT_EQ(qsfix::OpenedVenues()[0], "binance");
    EXPECT_EQ(INT_KT_CurrentVenue(), "binance");

    qsfix::TradeOptionGiven() = false;
    KT_OpenKraken(nullptr);
    window_ = KT_Beginner_Window();
    ASSERT_NE(window_, nullptr);
    // Still the one entry from the binance call: opening the quick start for kraken adds no
    // console.
    EXPECT_EQ(qsfix::OpenedVenues().size(), 1u);
    EXPECT_EQ(INT_KT_CurrentVenue(), "kraken");
}

// The two mode pairs are independent: Live clears Paper, Advisor clears Full Auto, and neither
// click touches the other pair.
TEST_F(QuickStartWindow, ModeClicksAreRememberedAndResetClearsThem) {
    qsfix::UseConfig(R"({"KrakenAPIKey":"qs-key","KrakenAPISecret":"c2VjcmV0"})");
    Open();
    Command(kKtQsLive);
    Command(kKtQsAdvisor);
    EXPECT_EQ(IsDlgButtonChecked(window_, kKtQsPaper), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window_, kKtQsFullAuto), BST_UNCHECKED);
    // Advisor with Live: live data, no orders.
    EXPECT_TRUE(SummaryStartsWith("Mode: Advisor | LIVE data, no orders\r\n"));
    EXPECT_EQ(Text(kKtQsStatus), "[READY] Advisor mode runs analysis only and never places live orders.");

    // Reads the file afresh while the window is still open, which shows that the click itself
    // saves the mode and not the closing.
    const int32_t stored = MCP_ConfigIO_LoadFromFile(MCP_ConfigFilePath, L"mcp_config.json");
    // Only a handle above 0 is a loaded document; the assertion stops the test before the path
    // lookups use anything else. The test owns the handle and frees it.
    ASSERT_GT(stored, 0);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(stored, "gui.trading.quickstart.execution_mode"), "live");
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(stored, "gui.trading.quickstart.ai_mode"), "advisor");
    W_JSON_FreeHandle(stored);

    Command(kKtQsClose);
    Open();
    EXPECT_EQ(KT_Beginner_ExecModeWord(window_), "live");
    EXPECT_EQ(KT_Beginner_AiModeWord(window_), "advisor");

    // Reset goes back to the first-run state, in the window and in the file: no execution mode and
    // Full Auto.
    Command(kKtQsReset);
    EXPECT_EQ(KT_Beginner_ExecModeWord(window_), "");
    EXPECT_EQ(KT_Beginner_AiModeWord(window_), "full-auto");
    EXPECT_TRUE(SummaryStartsWith("Mode: Full Auto | PAPER default\r\n"));
    const int32_t cleared = MCP_ConfigIO_LoadFromFile(MCP_ConfigFilePath, L"mcp_config.json");
    ASSERT_GT(cleared, 0);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(cleared, "gui.trading.quickstart.execution_mode"), "");
    W_JSON_FreeHandle(cleared);
}

// The must-show: Live with Full Auto stays refused, item after item, until every item is ticked and the user armed
// the venue; a refused start opens nothing, posts nothing and sends nothing to an exchange.
TEST_F(QuickStartWindow, LiveStartIsRefusedUntilEveryItemIsTickedAndTheVenueArmed) {
    // An empty configuration leaves the credentials missing from the start, yet the model is named
    // first. The checklist reports one reason at a time, in the order model, budget, daily loss,
    // credentials, arming.
    qsfix::UseConfig("{}");
    Open();
    Command(kKtQsLive);
    Command(kKtQsFullAuto);
    EXPECT_TRUE(SummaryStartsWith("Mode: Full Auto | LIVE\r\n"));
    // The status is compared before and after the click: the reason has to stand there already
    // while the user edits, and the refused start must leave it unchanged.
    const auto refusedWith = [this](const std::string& reason) {
        EXPECT_EQ(Text(kKtQsStatus), "[CHECKLIST] " + reason);
        Command(kKtQsStartAi);
        EXPECT_TRUE(IsWindow(window_)) << reason;
        EXPECT_EQ(Text(kKtQsStatus), "[CHECKLIST] " + reason);
        EXPECT_TRUE(qsfix::OpenedVenues().empty()) << reason;
        EXPECT_TRUE(qsfix::QuickActions().empty()) << reason;
    };
    // An entry is selected here, but it is only a placeholder text; a filled combo alone does not
    // satisfy the model item.
    SelectModel("<no models loaded>");
    refusedWith("Select a usable AI model before enabling live trading.");
    SelectModel("llama-3-8b");
    Type(kKtQsBudget, L"0");
    refusedWith("Set a positive session budget.");
    Type(kKtQsBudget, L"10000");
    // A text that is no number fails the same check as a zero would.
    Type(6109, L"abc");
    refusedWith("Set a positive daily max loss.");
    Type(6109, L"250");
    refusedWith("Exchange credentials are missing for live trading.");
    qsfix::UseConfig(qsfix::kKrakenOnly);
    // Credentials come from the configuration and not from a control, so no notification tells the
    // window about them; the summary has to be refreshed by hand. The same holds for the arming
    // below.
    KT_Beginner_UpdateSummary(window_);
    // The unlock question would be answered with "approve", so the refusal that follows comes from
    // the missing arming and not from a denied unlock.
    qsfix::UnlockAnswer() = "approve";
    refusedWith("Live trading is not armed: pass the live arming check in the trade console first.");
    EXPECT_FALSE(KT_LiveGateArmedFor("kraken")) << "the quick start arms nothing by itself";
    EXPECT_TRUE(fake().TakeLog().empty()) << "nothing reached an exchange";

    exchfix::ArmLiveTrading("kraken");
    KT_Beginner_UpdateSummary(window_);
    EXPECT_EQ(Text(kKtQsStatus), "[READY] Live auto-trading can be started.");
    Command(kKtQsStartAi);
    EXPECT_FALSE(IsWindow(window_));
    // The console is opened while the start command is handled, but the quick action is posted to
    // it, so it is counted only after the pump.
    ASSERT_EQ(qsfix::OpenedVenues().size(), 1u);
    EXPECT_EQ(qsfix::OpenedVenues()[0], "kraken");
    qsfix::Pump();
    ASSERT_EQ(qsfix::QuickActions().size(), 1u);
    EXPECT_EQ(qsfix::QuickActions()[0], static_cast<WPARAM>(kKtBeginnerLiveAuto));
    // Control 5217 is the console's live tick: set here, and clear in the paper sessions of the
    // next test.
    EXPECT_TRUE(KT_GetCheck(qsfix::Console(), 5217));
    EXPECT_EQ(KT_Settings().execution_mode, "live");
    EXPECT_EQ(KT_Settings().startup_mode, "arm_auto");
    EXPECT_EQ(KT_GetCtlText(qsfix::Console(), 5203), "llama-3-8b");
}

// Only a live start that passed the checklist hands the console a live session: Open Expert Console and an advisor
// decision with Live checked arrive as paper.
TEST_F(QuickStartWindow, EveryOtherStartHandsTheConsoleAPaperSession) {
    struct Case {
        int32_t mode;
        int32_t command;
        int expectedAction;  // -1: none posted
        const char* startup;
    } cases[] = {
        {kKtQsFullAuto, kKtQsOpenConsole, -1, "open_only"},
        {kKtQsAdvisor, kKtQsStartAi, kKtBeginnerRunOnce, "run_once"},
        {kKtQsFullAuto, kKtQsStartPaper, kKtBeginnerPaperAuto, "arm_auto"},
    };
    for (const Case& c : cases) {
        // The recorded actions outlast a loop pass; without clearing them the count of one below
        // would fail on the second start.
        qsfix::QuickActions().clear();
        Open();
        // Live is ticked in all three cases, so the paper session is decided by the start command
        // and the AI mode, not by the execution mode on screen.
        Command(kKtQsLive);
        Command(c.mode);
        Command(c.command);
        SCOPED_TRACE(c.command);
        EXPECT_FALSE(IsWindow(window_));
        ASSERT_NE(qsfix::Console(), nullptr);
        qsfix::Pump();
        if (c.expectedAction < 0) {
            EXPECT_TRUE(qsfix::QuickActions().empty());
        } else {
            ASSERT_EQ(qsfix::QuickActions().size(), 1u);
            EXPECT_EQ(qsfix::QuickActions()[0], static_cast<WPARAM>(c.expectedAction));
        }
        EXPECT_FALSE(KT_GetCheck(qsfix::Console(), 5217));
        EXPECT_EQ(KT_Settings().execution_mode, "paper");
        EXPECT_EQ(KT_Settings().startup_mode, c.startup);
        // The next pass has to get a console of its own; a leftover one could satisfy the checks
        // with the values of the previous case.
        DestroyWindow(qsfix::Console());
        qsfix::Console() = nullptr;
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(QuickStartWindow, UnicodeWatchlistSurvivesIntoTheSummary) {
    Open();
    // The typed list is used only under the custom scope, and the notification is sent separately
    // so that the window reacts to the new selection.
    KT_SelectComboText(window_, kKtQsScope, "Custom Watchlist");
    Command(kKtQsScope, CBN_SELCHANGE);
    Type(kKtQsWatchlist, L"\u00e4bc/usd,\u0416/usd,\u4e2d/usd");
    const std::wstring summary = WideText(kKtQsSummary);
    EXPECT_NE(summary.find(L"Custom Watchlist: \u00e4BC/USD,\u0416/USD,\u4e2d/USD"), std::wstring::npos)
        << plain::Utf8(summary);
}

TEST_F(QuickStartWindow, LayoutFollowsTheClientSizeAndRefusesToShrink) {
    Open();
    MINMAXINFO info{};
    // Asks the window as the system does before a resize; 820 by 620 is the smallest size a user
    // can drag it to.
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 820);
    EXPECT_EQ(info.ptMinTrackSize.y, 620);
    // The layout is called directly with a size below that minimum. The width would be 700 - 36 =
    // 664 and is held at 760.
    KT_Beginner_Layout(window_, 700, 500);  // narrow: content stays 760 wide, summary 130 high
    EXPECT_EQ(RectOf(kKtQsSummary).right - RectOf(kKtQsSummary).left, 760);
    EXPECT_EQ(RectOf(kKtQsSummary).bottom - RectOf(kKtQsSummary).top, 130);
    KT_Beginner_Layout(window_, 1000, 700);
    // Margins of 18 on both sides leave 1000 - 36 = 964 for the content, so its right edge lies at
    // 982.
    EXPECT_EQ(RectOf(kKtQsSummary).right, 18 + 964);
    EXPECT_EQ(RectOf(kKtQsSummary).bottom, 320 + 320);
    // The button row starts 48 above the bottom, 700 - 48 = 652, which leaves 12 below the summary
    // that ends at 640.
    EXPECT_EQ(RectOf(kKtQsStartAi).top, 652);
    // Five buttons share the width with four gaps of 12: (964 - 48) / 5 = 183 in whole numbers, so
    // the fifth starts at 18 + 4 * 195 = 798.
    EXPECT_EQ(RectOf(kKtQsClose).left, 18 + 4 * ((964 - 48) / 5 + 12));
    EXPECT_EQ(RectOf(kKtQsRefreshModels).left, 838);
}

// One picture per program theme: the quick start keeps the trading windows' dark background in both, with its
// labels in their own colours.
TEST_F(QuickStartWindow, ScreenshotsInBothThemes) {
    KT_EnsureThemeBrushes();
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        INT_ApplyThemeFromText(theme);
        SCOPED_TRACE(INT_Theme_IsLcars() ? "lcars" : "standard");
        ASSERT_NE(Open(), nullptr);
        SetForegroundWindow(window_);
        RECT client{};
        GetClientRect(window_, &client);
        // Paints the window and its children before the call returns; otherwise the capture could
        // catch parts that are not drawn yet.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const testenv::ClientShot shot = testenv::CaptureClient(window_);
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(shot.Near(5, 5, RGB(18, 24, 32)));                   // background
        EXPECT_TRUE(shot.Near(client.right - 5, 270, RGB(18, 24, 32)));  // right of the daily loss row
        const RECT start = RectOf(kKtQsStartAi);
        EXPECT_EQ(start.top, client.bottom - 48);
        EXPECT_FALSE(shot.Near(start.left + 4, start.top + 15, RGB(18, 24, 32))) << "the button is drawn";
        // The heading's text colour on its transparent background.
        const HDC dc = GetDC(window_);
        // Sends what a static control sends before it paints. The handler sets the text colour on
        // the given device context, where it can be read back without searching the picture for
        // text pixels.
        SendMessageW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, kKtQsHeading)));
        EXPECT_EQ(GetTextColor(dc), RGB(236, 242, 248));
        SendMessageW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, kKtQsStatus)));
        EXPECT_EQ(GetTextColor(dc), RGB(190, 224, 255));
        ReleaseDC(window_, dc);
        EXPECT_TRUE(shot.Save(std::wstring(L"quickstart_") + (INT_Theme_IsLcars() ? L"lcars" : L"standard") + L".bmp"));
        // Closed inside the loop so that the next theme gets a newly created window and not the
        // raised old one.
        Command(kKtQsClose);
    }
    // The theme outlives the window, so the standard one is restored for the tests that follow.
    INT_ApplyThemeFromText(L"");
}

}  // namespace
