// The Settings Hub's Trading page: the commit's bounds and drawdown cross checks (nothing written before all pass),
// the commit into the engine and into a trade-console target with a Unicode prompt and without touching the live
// state, the strategy preset and the customized prompt mark, a paper preset staged until Apply, the paper actions
// and Reset Today behind their questions, the summary lines, and the page under Xvfb in both themes.
#include "trading/hub/settings/settings_hub_trading_page.h"

#include <gtest/gtest.h>

#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/settings_hub_fixture.h"
#include "trading/hub/settings/settings_hub_provider_page.h"

namespace {

// Base fixture for the tests below. Each test opens the hub on one sub-page of the Trading page (0
// overview, 1 strategy and risk, 2 guardrails, 3 paper wallet), drives its controls by id, then
// reads the staged values, the settings and the guard state to see which of them moved.
class SettingsHubTradingPage : public hubfix::HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        // The guard state is shared by the whole program, so limits and counters written by one
        // test, such as the 77 trades per day below, would otherwise still be there in the next.
        KT_Guard() = KT_GuardState();
        SettingsHub_InstallProviderPage();
        SettingsHub_InstallTradingPage();
    }
    // Valid staged values for a commit.
    static void StageValid() {
        // These values satisfy both cross checks: risk 1 is below drawdown 5, and risk 1 times
        // leverage 2 is 2, also below 5. A test can therefore spoil one field and know that the
        // message it gets comes from that field.
        SettingsHub_StagedTrading& t = SettingsHub_Staged().trading;
        t.strategyPreset = "Trend Following";
        t.riskPct = "1";
        t.maxDrawdownPct = "5";
        t.leverage = "2";
        t.dailyLossPct = "3";
        t.dailyLossUsd = "150";
        t.consecutiveLosses = "3";
        t.tradesPerDay = "12";
        t.cooldownMinutes = "30";
        t.startingBalance = "10000";
        t.feeBps = "10";
        t.slippageBps = "5";
        t.minimumNotional = "10";
    }
    void SelectItem(int32_t id, const std::wstring& item) {
        const HWND combo = GetDlgItem(hub_, id);
        // Starting at -1 searches the whole list from its first item. A missing item gives CB_ERR,
        // which is -1, so the check below catches it. A failed ASSERT leaves only this helper; the
        // calling test carries on.
        const LRESULT index =
            SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.c_str()));
        ASSERT_GE(index, 0) << plain::Utf8(item);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL sends no notification to the parent, so the selection change a user would
        // cause has to be sent by hand, or the hub would never react to the new item.
        Command(id, CBN_SELCHANGE);
    }
};

TEST_F(SettingsHubTradingPage, CommitChecksEveryValueBeforeWritingAny) {
    // The fields are pointers to members, so one loop can spoil any staged text. A null field2
    // means that a single value is enough and value2 is not read.
    struct Case {
        const char* what;
        std::string SettingsHub_StagedTrading::*field;
        const char* value;
        std::string SettingsHub_StagedTrading::*field2;
        const char* value2;
        const char* message;
    } cases[] = {
        {"risk above drawdown", &SettingsHub_StagedTrading::riskPct, "3", &SettingsHub_StagedTrading::maxDrawdownPct,
         "2", "Risk % must not exceed maximum drawdown %."},
        {"leveraged risk above drawdown", &SettingsHub_StagedTrading::riskPct, "2",
         &SettingsHub_StagedTrading::leverage, "3",
         "Effective leveraged risk exceeds maximum drawdown. Reduce risk or leverage."},
        {"no leverage", &SettingsHub_StagedTrading::leverage, "0", nullptr, "",
         "Leverage must be between 0.01 and 1000."},
        {"risk not a number", &SettingsHub_StagedTrading::riskPct, "1%", nullptr, "", "Risk % must be a number."},
        {"trades per day not a number", &SettingsHub_StagedTrading::tradesPerDay, "ten", nullptr, "",
         "Trades per day must be a number."},
        {"an empty wallet", &SettingsHub_StagedTrading::startingBalance, "0", nullptr, "",
         "Starting balance must be between 0.01 and 1000000000."},
        {"minimum notional last", &SettingsHub_StagedTrading::minimumNotional, "0.001", nullptr, "",
         "Minimum notional must be between 0.01 and 1000000000."},
    };
    Open(kHubPageTrading, 0);  // the overview stages nothing, so the staged values below are what is applied
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Staging the valid set again on every pass removes the previous case's bad value. In the
        // first case risk 3 exceeds drawdown 2; in the second, risk 2 is within drawdown 5, but 2
        // times leverage 3 is 6, so only the leveraged check can refuse it.
        StageValid();
        SettingsHub_Staged().trading.*c.field = c.value;
        if (c.field2 != nullptr) {
            SettingsHub_Staged().trading.*c.field2 = c.value2;
        }
        // These markers differ from what the staged set would write (12 trades per day, another
        // strategy). The last case matters most: every value before the minimum notional is valid,
        // so a commit that wrote as it checked would already have replaced them.
        KT_Guard().max_trades_per_day = 77;
        KT_Settings().strategy_key = "untouched";
        EXPECT_FALSE(SettingsHub_ApplyActivePage());
        EXPECT_EQ(SettingsHub_ValidationMessage, c.message);
        EXPECT_EQ(KT_Guard().max_trades_per_day, 77);
        EXPECT_EQ(KT_Settings().strategy_key, "untouched");
    }
    StageValid();
    // Risk 60 times leverage 50 is far above any percentage limit, yet it passes because a
    // drawdown of 0 turns off both comparisons. Each value still lies within its own bounds.
    SettingsHub_Staged().trading.riskPct = "60";  // no drawdown limit: no cross check
    SettingsHub_Staged().trading.maxDrawdownPct = "0";
    SettingsHub_Staged().trading.leverage = "50";
    EXPECT_TRUE(SettingsHub_ApplyActivePage()) << SettingsHub_ValidationMessage;
}

TEST_F(SettingsHubTradingPage, CommitReachesEngineAndConsoleButNeverTheLiveState) {
    KT_Settings().execution_mode = "paper";
    KT_Settings().live_warning_state = "";
    // Control 5201 marks the window as a trading console. Its fields 5208 to 5213 pair with the
    // hub's 5901 to 5906, so 5210 feeds 5903 and 5906 is written back to 5213.
    const HWND console = Target({5201, 5208, 5209, 5210, 5211, 5212, 5213});
    // The console's texts must be in place before the hub opens, because the page is filled from
    // them at that point.
    SetWindowTextW(GetDlgItem(console, 5208), L"Mean Reversion");
    SetWindowTextW(GetDlgItem(console, 5210), L"0.5");
    Open(kHubPageTrading, 1, console);
    EXPECT_EQ(Text(5901), "Mean Reversion") << "a console target's own strategy fields";
    EXPECT_EQ(Text(5903), "0.5");
    // With the risk of 0.5 taken from the console, drawdown 4 and leverage 2 pass the cross
    // checks: 0.5 times 2 is 1.
    Type(5904, L"4");
    Type(5905, L"2");
    TypeMultiLine(5906, L"\u0420\u044b\u043d\u043e\u043a \u00e9t\u00e9 \u5e02\u5834");  // Cyrillic, French, Japanese
    Command(7612);  // Guardrails; switching stages what was typed
    Type(5701, L"2.5");
    Type(5704, L"6.4");
    // The starting state is read rather than assumed, so the check after Apply holds whichever way
    // the default stands.
    const bool hardStop = Checked(5706);
    Command(5706);  // the hard stop turned round
    Command(kHubApply);
    ASSERT_EQ(Status(), "");
    EXPECT_EQ(KT_Guard().max_daily_loss_pct, 2.5);
    EXPECT_EQ(KT_Guard().max_trades_per_day, 6) << "rounded";
    EXPECT_EQ(KT_Guard().hard_stop, hardStop ? 0 : 1);
    EXPECT_EQ(KT_Settings().strategy_key, "mean_reversion");
    // The expected bytes are the typed prompt in UTF-8. No single-byte code page holds Cyrillic
    // and Japanese together, so a narrowing step anywhere between the edit, the staged text and
    // the console would show here.
    EXPECT_EQ(SettingsHub_GetText(console, 5213),
              "\xD0\xA0\xD1\x8B\xD0\xBD\xD0\xBE\xD0\xBA \xC3\xA9t\xC3\xA9 \xE5\xB8\x82\xE5\xA0\xB4");
    EXPECT_EQ(SettingsHub_GetText(console, 5211), "4");
    EXPECT_EQ(KT_Settings().execution_mode, "paper") << "the hub never arms live trading";
    EXPECT_EQ(KT_Settings().live_warning_state, "") << "nor writes the live consent";
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageTrading));
}

TEST_F(SettingsHubTradingPage, PresetDerivedPromptUntilTheUserTypes) {
    Open(kHubPageTrading, 1);
    // Choosing a preset makes the hub fill other fields itself. Those writes must not count as
    // typing, or every preset would at once be marked as customized.
    SelectItem(5901, L"Trend Following");
    EXPECT_EQ(Text(7703), "Custom strategy prompt (preset-derived)");
    EXPECT_FALSE(SettingsHub_StrategyPromptCustomized()) << "the preset's own writes are not the user's";
    EXPECT_EQ(SettingsHub_Staged().trading.strategyPreset, "Trend Following");
    EXPECT_FALSE(Text(5903).empty()) << "the preset wrote its risk";
    Type(5903, L"0.7");
    EXPECT_TRUE(SettingsHub_StrategyPromptCustomized());
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    // Showing the strategy page again rebuilds the label from the customized mark, and must not
    // reload the preset's risk over the typed 0.7.
    Command(7611);
    EXPECT_EQ(Text(7703), "Custom strategy prompt (customized)");
    EXPECT_EQ(Text(5903), "0.7") << "the refresh keeps what was typed";
}

TEST_F(SettingsHubTradingPage, PaperPresetIsStagedUntilApply) {
    // Both starting values differ from the Aggressive preset, which has fee 5 and no bid/ask
    // spread, so the checks can tell a staged preset from a committed one.
    KT_Settings().paper_fee_bps = 10;
    KT_Settings().paper_bid_ask_spread = 1;
    Open(kHubPageTrading, 3);
    SelectItem(7646, L"Aggressive (High Risk)");
    // Selecting the item only picks the preset; this command copies its values into the page's
    // controls.
    Command(7647);
    EXPECT_EQ(Status(), "Paper preset staged: Aggressive (High Risk). Apply to commit.");
    EXPECT_EQ(Text(5802), "5");
    EXPECT_EQ(Text(5803), "3");
    EXPECT_TRUE(Checked(7648));
    EXPECT_FALSE(Checked(7649));
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    EXPECT_EQ(KT_Settings().paper_fee_bps, 10) << "nothing committed yet";
    Command(kHubApply);
    EXPECT_EQ(KT_Settings().paper_fee_bps, 5);
    EXPECT_EQ(KT_Settings().paper_slippage_bps, 3);
    EXPECT_EQ(KT_Settings().paper_bid_ask_spread, 0);
    EXPECT_EQ(KT_Settings().paper_realistic_market, 1);
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageTrading));
}

TEST_F(SettingsHubTradingPage, PaperActionsActOnlyAfterYes) {
    ktfix::ScratchProgramFolder folder{L"hubpaper"};
    KT_Settings().paper_start_balance = 10000;
    KT_Settings().paper_funding_source = "broker_balance";
    Open(kHubPageTrading, 3);
    Type(5801, L"2500");
    Command(7661);  // Use Manual Funding, answered No
    EXPECT_EQ(KT_Settings().paper_funding_source, "broker_balance");
    EXPECT_EQ(Text(5801), "2500") << "a declined question changes nothing";

    // With no answer queued the question above counted as No. The list is assigned anew before
    // each later command, so a Yes left unused by one step cannot answer the next.
    hubfix::Answers() = {IDYES};
    Command(7661);
    EXPECT_EQ(hubfix::Questions().back().text, L"Use the staged starting balance as the manual paper-funding source?");
    EXPECT_EQ(hubfix::Questions().back().caption, L"Paper Wallet");
    EXPECT_EQ(KT_Settings().paper_funding_source, "manual");
    // The snapshot takes the typed 2500 as text with two decimals, while the start balance stays
    // at 10000 until the wallet is reset.
    EXPECT_EQ(KT_Settings().paper_funding_snapshot, "2500.00");
    EXPECT_EQ(KT_Settings().paper_start_balance, 10000) << "the start balance is kept";
    EXPECT_EQ(Text(5801), "10000") << "and the staged field returns to it";
    EXPECT_EQ(Text(7704),
              "Funding source: manual | wallet snapshot: $2500.00 | presets and simulation options are "
              "staged");

    // Zero is below the lower bound of 0.01, so even a Yes must leave the stored balance alone.
    Type(5801, L"0");
    hubfix::Answers() = {IDYES};
    Command(5807);  // Reset Wallet with a balance out of bounds
    EXPECT_EQ(Status(), "Starting balance must be between 0.01 and 1000000000.");
    EXPECT_EQ(KT_Settings().paper_start_balance, 10000);

    Type(5801, L"1234.5");
    // A nonzero count makes the reset visible: it must clear today's statistics as well as set the
    // balance.
    KT_Guard().trades_today = 3;
    hubfix::Answers() = {IDYES};
    Command(5807);
    EXPECT_EQ(hubfix::Questions().back().text, L"Reset the paper wallet to the staged starting balance?");
    EXPECT_EQ(KT_Settings().paper_start_balance, 1234.5);
    EXPECT_EQ(KT_Guard().trades_today, 0) << "the wallet was reset";
    // Loading the wallet state checks the cash balance itself, not just the start balance setting.
    PaperWalletState wallet;
    ASSERT_TRUE(INT_KT_PaperLoadState(wallet));
    EXPECT_EQ(wallet.cash_balance, 1234.5);
    EXPECT_EQ(Text(5801), "1234.5");
}

TEST_F(SettingsHubTradingPage, ResetTodayAndTheSummaryLines) {
    Open(kHubPageTrading, 2);
    KT_Guard().trades_today = 4;  // after the hub's start-up defaults have begun today's statistics
    KT_Guard().realized_pnl_today = -12.5;
    KT_Guard().consecutive_losses = 2;
    // The guard was changed directly, behind the page's back, so the summary line has to be
    // rebuilt before it is read. After the reset command below, the page refreshes it without this
    // call.
    SettingsHub_ShowPage();
    EXPECT_EQ(Text(7706), "Today: trades=4, realized PnL=$-12.50, loss streak=2, cooldown=0m");
    Command(7640);  // answered No
    EXPECT_EQ(hubfix::Questions().back().text, L"Reset today's trading guardrail statistics?");
    EXPECT_EQ(hubfix::Questions().back().caption, L"Risk Guardrails");
    EXPECT_EQ(KT_Guard().trades_today, 4);
    hubfix::Answers() = {IDYES};
    Command(7640);
    EXPECT_EQ(KT_Guard().trades_today, 0);
    EXPECT_EQ(Text(7706), "Today: trades=0, realized PnL=$0.00, loss streak=0, cooldown=0m");
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageTrading)) << "nothing staged";

    Type(5701, L"3");
    Type(5702, L"150");
    // Read while Guardrails is still shown, since the command below switches to the overview.
    const std::string hardStop = Checked(5706) ? "on" : "off";
    KT_Settings().paper_funding_source = "manual";
    SettingsHub_Staged().provider.provider = "openai";
    SettingsHub_Staged().provider.primaryModel = "gpt-4o";
    // This is staged directly, not typed. Leaving Guardrails must stage that page's own fields
    // without overwriting the balance, which the overview then shows as $5000. The funding source
    // comes from the committed settings instead.
    SettingsHub_Staged().trading.startingBalance = "5000";
    Command(7610);  // Overview: what was typed on Guardrails is staged on the way
    EXPECT_EQ(Text(7700), "Provider: openai | model: gpt-4o");
    // The test sets neither strategy nor risk, so this line shows the values the hub started with.
    EXPECT_EQ(Text(7701), "Strategy: Pullback Continuation | risk: 1%");
    EXPECT_EQ(Text(7702), "PAPER MODE - no live orders from this hub | guardrails: 3% / $150 | hard stop=" + hardStop);
    EXPECT_EQ(Text(7703), "Paper wallet: $5000 | funding=manual");
}

TEST_F(SettingsHubTradingPage, ScreenshotsInBothThemes) {
    KT_Settings().paper_start_balance = 10000;
    // The same checks serve both themes, so the badge and edit colours are expected not to change
    // with the theme.
    ShotInBothThemes(kHubPageTrading, 3, L"settings_hub_trading_paper", [&](const testenv::ClientShot& shot) {
        const RECT badge = RectOf(kHubModeBadge);
        EXPECT_TRUE(shot.Near(badge.left + 3, badge.top + 3, RGB(22, 82, 58))) << "paper badge";
        const RECT balance = RectOf(5801);
        // A field above the viewport's top edge would lie under the hub's fixed header area.
        EXPECT_GE(balance.top, kHubViewportTop);
        EXPECT_TRUE(shot.Near(balance.left + 40, balance.top + 6, RGB(0, 0, 0), 12)) << "edits are black";
        for (const int32_t id : {5801, 5802, 5803, 5804, 7646, 7647, 7648, 5808, 7661, 5807, 7704}) {
            EXPECT_TRUE(Visible(id)) << id;
        }
    });
}

}  // namespace
