// The trade console's parts as the server's start-up connects them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kt_fixture.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_live_apply.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_paper_apply.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_prompt.h"
#include "trading/hub/learning/learning_cycle.h"
#include "trading/hub/quickstart/quickstart_session.h"
#include "trading/hub/venues/hub_window.h"
#include "trading/hub/manual/manual_exec.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_wiring.h"
#include "trading/console/window/kt_window.h"
#include "trading/hub/controls/model_access.h"

namespace {

// Runs against the hooks that KT_InstallConsoleHooks sets, not test doubles, so a connection
// missing there shows up as a wrong answer in one of the tests. The window is the fixture's own
// and stands in for the opened console.
class KtWiring : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // The store is set up once per process, so a tree left by an earlier test is kept.
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        KT_InstallConsoleHooks();
    }
    void TearDown() override {
        // The hooks are program-wide and stay set until replaced. A hook that
        // KT_InstallConsoleHooks gains must be cleared here as well, or later tests in the same
        // program run with it.
        INT_KT_SetFormStateHooks({});
        INT_KT_SetProfileBindingHooks({});
        INT_KT_SetReadinessHooks({});
        INT_KT_SetPaperApplyHooks({});
        INT_KT_SetRefreshPositionsHook(nullptr);
        KT_Manual_SetExecHooks({});
        KT_SetConsoleWindowHooks({});
        KT_Beginner_SetHooks({});
        TradingHub_SetVenueOpener(nullptr);
        KT_Manual_SetExecuteHook(nullptr);
        KT_Manual_SetClosePositionHook(nullptr);
        INT_KT_SetBalancesHooks({});
        INT_KT_SetJobsHooks({});
        INT_KT_SetPromptHooks({});
        KT_Learning_SetCycleHooks({});
        KT_SetSettingsTargetHooks({});
        INT_KT_SetModelCatalogHooks({});
    }
    ktfix::ScratchProgramFolder folder_{L"ktwiring"};
    ktfix::ConsoleWindow console_;
};

// In paper execution the balance command reports the wallet, its ledger and the baseline, and redraws the label.
TEST_F(KtWiring, PaperBalanceCommandShowsTheWalletReport) {
    console_.SetText(kKtPairBoxId, "ETH/USD");
    INT_KT_RequestBalance(console_.hwnd());
    const std::string text = console_.Text(kKtResultConsoleId);
    EXPECT_NE(text.find("[Paper Balance] "), std::string::npos) << text;
    EXPECT_NE(text.find("Ledger: " + INT_KT_PaperLedgerPath()), std::string::npos) << text;
    // The scratch folder starts without a baseline report, so the command must say so in words.
    EXPECT_NE(text.find("Baseline: no baseline report available"), std::string::npos) << text;
    EXPECT_EQ(console_.Text(kKtBalanceLabelId), "$10000.00");
    // The report is already in the window and nothing is busy when the request returns, so the
    // test needs no message pumping.
    EXPECT_FALSE(INT_KT_BalanceBusy());
}

TEST_F(KtWiring, ReadinessSeesTheConsolesBackgroundJobs) {
    EXPECT_EQ(INT_KT_CurrentBusyOperation(), KT_BusyOperation::kNone);
    INT_KT_SetBalanceBusy(console_.hwnd(), true);
    EXPECT_EQ(INT_KT_CurrentBusyOperation(), KT_BusyOperation::kBalance);
    // Each busy state is cleared before the next is set, so the answer names one job and does not
    // depend on which takes precedence.
    INT_KT_SetBalanceBusy(console_.hwnd(), false);
    INT_KT_SetLivePosBusy(console_.hwnd(), true);
    EXPECT_EQ(INT_KT_CurrentBusyOperation(), KT_BusyOperation::kLivePositions);
    INT_KT_SetLivePosBusy(console_.hwnd(), false);
}

// The window kinds let the settings hub read the trade console as its target.
TEST_F(KtWiring, TheTradeConsoleIsASettingsTarget) {
    console_.AddItems(5203, {"gpt-4o-mini"});
    // The model is read from the selected entry, so adding it to the list is not enough.
    console_.Select(5203, 0);
    EXPECT_EQ(ProviderDialog_TargetModel(console_.hwnd(), 1), "gpt-4o-mini");
    // With the hooks gone the same window gives an empty model, which proves that the answer above
    // came through them.
    KT_SetSettingsTargetHooks({});
    EXPECT_EQ(ProviderDialog_TargetModel(console_.hwnd(), 1), "");
}

}  // namespace
