// Set-up of the trading-cycle tests: the running timer store with its real tools and a fixed clock (timerfix), a
// stand-in console window with the run controls, fresh console settings and run state, a paper wallet of 10000 in
// a scratch program folder, and decision answers the paper buy branch fills.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/plain_text.h"
#include "timers/timer_fixture.h"
#include "timers/timer_trading.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_auto.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_run_once.h"
#include "trading/console/kt_timer_results.h"
#include "trading/hub/controls/live_gate.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_micro.h"

namespace cyclefix {

inline KT_MicroLocalNow FixedNow() {
    return {"20261218", 600};
}

// A trade_result that the paper buy branch fills on a flat wallet of 10000 (price 100, the strategy gates passed).
inline int AnswerYes(const std::string&, const std::string&, UINT) {
    return IDYES;
}

inline std::string BuyDecision(const std::string& extra = "") {
    return R"({"trade_result":{"decision":"buy","pair":"btc-usd","entry":100,"confidence":80,)"
           R"("edge_after_cost_bps":60,"expected_hold_hours":24,"candidate_score":70,"regime":"bull")" +
           extra + "}}";
}

// A form state of automated paper trading that the effective form state accepts.
inline KT_FormState AutoForm(const char* mode = "paper") {
    KT_FormState f;
    f.timer_name = "KT Auto";
    f.venue_key = "kraken";
    f.pair = "BTC/USD";
    f.timeframe = "1h";
    f.schedule_mode = "interval";
    f.interval_minutes = 5;
    f.decision_mode = "auto";
    f.execution_mode = mode;
    f.live = std::string(mode) == "live" ? 1 : 0;
    f.startup_mode = "arm_auto";
    f.pair_mode = "manual";
    f.model_primary = "local:m";
    f.use_direct = 1;
    f.iq_exec_mode = "auto";
    f.leverage = 1;
    return f;
}

class CycleTest : public timerfix::TimerTest {
  protected:
    void SetUp() override {
        timerfix::TimerTest::SetUp();
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        INT_KT_SetCurrentVenue("");
        KT_AutoRunState() = KT_AutoRunStateRec();
        INT_KT_ResetStartAutoPending();
        KT_LiveGateDisarm();
        for (int id : {kKtAutoStatusLabelId, kKtNextRunLabelId, kKtMultiPersonaLabelId}) {
            CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, console_.hwnd(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
        }
        KT_MicroSetClock(&FixedNow);
        savedCosts_ = KT_MicroContractSettings();
        KT_MicroContractSettingsRec costs = savedCosts_;
        costs.feeBps = 10;
        costs.slippageBps = 5;
        costs.defaultNotional = 10;
        costs.edgeBufferBps = 35;
        costs.minHoldHours = 12;
        costs.pairCooldownHours = 24;
        costs.minCandidateScore = 54;
        KT_SetMicroContractSettings(costs);
        KT_ConsoleSettings& s = KT_Settings();
        s.paper_start_balance = 10000;
        s.paper_fee_bps = 10;
        s.paper_slippage_bps = 5;
        s.paper_min_notional = 10;
    }
    void TearDown() override {
        INT_KT_SetRunHooks({});
        TT_SetTradingHooks({});
        KT_LiveGateDisarm();
        KT_SetLiveGateMessageBox(nullptr);
        KT_MicroSetCurrentPromotionState("paper_only");
        KT_SetMicroContractSettings(savedCosts_);
        KT_MicroSetClock(nullptr);
        timerfix::TimerTest::TearDown();
    }

    HWND hwnd() const { return console_.hwnd(); }
    // The user's own arming of live trading on Kraken in this process: the warning answered Yes at the live stage.
    static void ArmLive() {
        KT_SetLiveGateMessageBox(&AnswerYes);
        INT_KT_SetCurrentVenue("kraken");
        KT_MicroSetCurrentPromotionState("live_enabled");
        ASSERT_EQ(1, KT_CheckLiveArming(nullptr));
    }
    std::string ConsoleText() const { return console_.Text(5224); }
    void Commit(const KT_FormState& form) { INT_KT_CommitFormState(form, "ui:test"); }
    static double PaperQty() {
        PaperWalletState w;
        return INT_KT_PaperLoadState(w) ? w.asset_qty : -1;
    }
    static int32_t PaperTrades() {
        PaperWalletState w;
        return INT_KT_PaperLoadState(w) ? w.trade_count : -1;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }

    ktfix::ScratchProgramFolder folder_{L"ktcycle"};
    ktfix::ConsoleWindow console_;

  private:
    KT_MicroContractSettingsRec savedCosts_;
};

}  // namespace cyclefix
