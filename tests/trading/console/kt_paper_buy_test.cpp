// The paper buy branch on a context built in memory: the order of its gates, the sizing and its caps (cash never
// goes negative, whatever the leverage), the strategy gates and the fill.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "trading/console/kt_fixture.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_paper_buy.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// The same day key as the one SetUp gives the guard, so the counters set by a test belong to the
// current day. With the time frozen, a cooldown of 45 minutes still reports 45 when the gate reads
// it.
KT_MicroLocalNow FixedNow() {
    return {"20261218", 600};
}

class KtPaperBuy : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        KT_MicroSetClock(&FixedNow);
        saved_ = KT_MicroGetContractSettings();
        // Positional values: edge buffer 35 bps, minimum hold 12 hours, pair cooldown 24 hours and
        // minimum score 54. The strategy gate cases below sit right at these limits.
        KT_MicroSetContractSettings({35, 12, 24, 54});
        // The start equity is the base of the day-loss percentage: a loss of 250 on 10000 reads as
        // 2.50%.
        KT_Guard().day_key = "20261218";
        KT_Guard().start_equity = 10000;
    }
    void TearDown() override {
        KT_MicroSetContractSettings(saved_);
        KT_MicroSetClock(nullptr);
    }

    // The worked example: a flat wallet of 10000, no size in the decision, "Fixed Notional", leverage 1, fee 10 bps,
    // slippage 5 bps, price 100, edge after cost 60 bps, hold 24 h, score 70.
    static KT_PaperTradeContext Flat() {
        // The tests change single fields of this context, so it has to pass all the gates as it
        // stands. The edge of 90 less 30 bps, fee and slippage counted for both sides, gives the
        // 60 after cost. The fee budget of 5.4 is the same 30 bps of an 1800 order.
        KT_PaperTradeContext ctx;
        ctx.wallet.start_balance = ctx.wallet.cash_balance = ctx.wallet.equity = 10000;
        ctx.pair = "BTC/USD";
        ctx.base_asset = "BTC";
        ctx.fee_rate = 0.001;
        ctx.slippage_rate = 0.0005;
        ctx.min_notional = 10;
        ctx.price = ctx.record.entry_price = 100;
        ctx.record.regime = "bull";
        ctx.edge_after_cost_bps = 60;
        ctx.expected_edge_bps = 90;
        ctx.expected_hold_hours = 24;
        ctx.candidate_score = 70;
        ctx.fee_budget_usd = 5.4;
        ctx.mm_preset = "Fixed Notional";
        return ctx;
    }

  private:
    KT_MicroContractValues saved_;
};

// The fill is 100 times 1.0005, or 100.05, and 1800 divided by that gives the quantity. The fee of
// 1.80 comes on top of the notional, so cash ends at 8198.20, while the average entry holds the
// fill price without the fee. Slippage is reported as a cost of about 0.90 but is not charged
// again, since the fill already contains it.
TEST_F(KtPaperBuy, WorkedSizingExampleFillsAFlatWallet) {
    KT_PaperTradeContext ctx = Flat();
    INT_KT_PaperEvaluateBuy(ctx);
    ASSERT_TRUE(ctx.executed) << ctx.note;
    EXPECT_DOUBLE_EQ(ctx.fill_price, 100.05);
    EXPECT_NEAR(ctx.qty, 17.991004497751124, 1e-12);
    EXPECT_NEAR(ctx.notional, 1800, 1e-9);
    EXPECT_NEAR(ctx.fee, 1.80, 1e-9);
    EXPECT_NEAR(ctx.wallet.cash_balance, 8198.20, 1e-9);
    EXPECT_DOUBLE_EQ(ctx.wallet.avg_entry, 100.05);
    EXPECT_NEAR(ctx.wallet.asset_qty, 17.991004497751124, 1e-12);
    EXPECT_EQ(ctx.wallet.asset_symbol, "BTC");
    EXPECT_EQ(ctx.wallet.trade_count, 1);
    EXPECT_NEAR(ctx.slippage_cost, 17.991004497751124 * 0.05, 1e-9);
    EXPECT_EQ(ctx.note,
              "paper buy | maker_pref=fallback_market | mm=Fixed Notional | mm_mult=0.00 | desired=$1800.00 | "
              "applied=$1800.00 | cap=none | edge_bps=90.0 | edge_after_cost=60.0 | score=70.0 | hold_h=24.0 | "
              "fee_budget=$5.40 | regime=bull");
}

// Each case arms its own gate and every gate after it, so the note must name the first of them.
TEST_F(KtPaperBuy, PolicyGatesRefuseInTheirOrder) {
    // Arms the gate with the given number and those behind it. Gates 1 to 4 are left out by number
    // once the case has passed them. The later ones are set for all the cases, so the case's relax
    // function must switch off those that come before the expected gate.
    const auto armFrom = [](int first, KT_PaperTradeContext& ctx) {
        KT_LearnedLimits& l = ctx.learned;
        if (first <= 1) {
            ctx.wallet.asset_qty = 0.5;
        }
        if (first <= 2) {
            l.loss_streak_block = 2;
            KT_Guard().consecutive_losses = 3;
        }
        l.min_confidence = 55;
        // Confidence has two refusals: 0 counts as missing and 50 is below the floor of 55. From
        // the fifth case on, 60 passes both.
        ctx.record.confidence = first <= 3 ? 0 : first == 4 ? 50 : 60;
        l.max_daily_loss_pct = 2;
        KT_Guard().realized_pnl_today = -250;  // 2.5 % of 10000
        l.max_trades_per_day = 3;
        // The count equals the cap of 3, so this gate refuses on equality and not only above it.
        KT_Guard().trades_today = 3;
        l.cooldown_minutes = 30;
        // The 45 minutes are the running pause and appear in the note. The learned value of 30
        // turns the gate on, and setting it to 0 lets the buy pass even while the pause runs.
        INT_KT_StartGlobalCooldown(45);
        ctx.pair_cooldown_minutes = 90;
        l.pause_on_negative_edge = 1;
        l.edge_class = "negative_edge";
        ctx.price = ctx.record.entry_price = 0;  // no price either
    };
    struct Case {
        const char* note;
        const char* why;
        std::function<void(KT_PaperTradeContext&)> relax;  // switches off the gates before the expected one
    };
    const auto none = [](KT_PaperTradeContext&) {};
    // The position in this table is the gate number given to armFrom. A new gate must be inserted
    // at its place in the evaluation order, and the later cases then need it in their relax
    // functions.
    const Case cases[] = {
        {"buy blocked: one_position_only active", "one_position_only_active", none},
        {"buy blocked: learned loss-streak filter active", "learned_loss_streak_filter", none},
        {"buy blocked: missing confidence score for learned policy", "confidence_missing_for_policy", none},
        {"buy blocked: confidence 50 < learned floor 55", "confidence_below_floor", none},
        {"buy blocked: realized day loss 2.50% >= learned stop 2.00%", "daily_loss_limit_reached", none},
        {"buy blocked: learned daily trade cap 3 reached", "daily_trade_cap_reached",
         [](KT_PaperTradeContext& c) { c.learned.max_daily_loss_pct = 0; }},
        {"buy blocked: cooldown active (45m remaining)", "cooldown_active",
         [](KT_PaperTradeContext& c) { c.learned.max_daily_loss_pct = c.learned.max_trades_per_day = 0; }},
        {"buy blocked: pair cooldown active (90m remaining)", "pair_cooldown_active",
         [](KT_PaperTradeContext& c) {
             c.learned.max_daily_loss_pct = c.learned.max_trades_per_day = c.learned.cooldown_minutes = 0;
         }},
        {"buy blocked: learned hold-first mode while paper edge is negative", "negative_edge_pause_active",
         [](KT_PaperTradeContext& c) {
             c.learned.max_daily_loss_pct = c.learned.max_trades_per_day = c.learned.cooldown_minutes = 0;
             c.pair_cooldown_minutes = 0;
         }},
        {"buy ignored: missing entry price", "missing_entry_price",
         [](KT_PaperTradeContext& c) {
             // Clearing the learned limits as a whole removes all the learned gates in one step.
             // The pair cooldown lives in the context itself and needs its own reset.
             c.learned = KT_LearnedLimits();
             c.pair_cooldown_minutes = 0;
         }},
    };
    int first = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The guard is shared by the process and armFrom writes to it, so each case starts from a
        // new state. That also wipes the day key and the start equity, which are therefore set
        // again.
        KT_Guard() = KT_GuardState();
        KT_Guard().day_key = "20261218";
        KT_Guard().start_equity = 10000;
        KT_PaperTradeContext ctx = Flat();
        // Arming comes before relaxing; the other way round, armFrom would switch the relaxed
        // gates on again.
        armFrom(first++, ctx);
        c.relax(ctx);
        INT_KT_PaperEvaluateBuy(ctx);
        EXPECT_FALSE(ctx.executed);
        EXPECT_EQ(ctx.note, c.note);
        EXPECT_EQ(ctx.why, c.why);
        // A refusal must leave the wallet untouched, even though the context holds it by value and
        // could be changed freely.
        EXPECT_DOUBLE_EQ(ctx.wallet.cash_balance, 10000);
    }
}

TEST_F(KtPaperBuy, AGivenWhyTextIsKeptAndTheLastPriceStandsInForAMissingOne) {
    KT_PaperTradeContext ctx = Flat();
    ctx.why = "low_volume";
    // The open position triggers the first gate, whose own reason would be
    // one_position_only_active. The reason already present has to survive.
    ctx.wallet.asset_qty = 1;
    INT_KT_PaperEvaluateBuy(ctx);
    EXPECT_EQ(ctx.why, "low_volume");

    ctx = Flat();
    // With no price in the decision or the context, the wallet's last price of 200 is used, and
    // slippage raises the fill to 200.1.
    ctx.price = ctx.record.entry_price = 0;
    ctx.wallet.last_price = 200;
    INT_KT_PaperEvaluateBuy(ctx);
    ASSERT_TRUE(ctx.executed) << ctx.note;
    EXPECT_DOUBLE_EQ(ctx.fill_price, 200.1);
}

// Two figures are followed here: desired is the size asked for by the preset and the learned risk
// multiplier, applied is what remains after confidence scaling and the caps.
TEST_F(KtPaperBuy, PresetsScalingAndCapsSizeTheOrder) {
    struct Case {
        const char* name;
        std::function<void(KT_PaperTradeContext&)> setup;
        double desired, applied;
        const char* cap;
    };
    // Two losses turn 1800 into 4050, a factor of 1.5 squared, and a risk of 2% of 10000 gives
    // 200. Confidence 90 applies 0.8 of the order, or 1440, 100 applies all of it, and 60 is held
    // at 0.35, or 630. The learned multiplier halves 1800 to a desired 900, and 5% of equity then
    // limits it to 500, although the note still says cap=none. The odd spacing and letter case
    // show that names are trimmed and compared without case.
    const Case cases[] = {
        {"soft martingale after two losses",
         [](KT_PaperTradeContext& c) {
             c.mm_preset = "soft martingale ";
             KT_Guard().consecutive_losses = 2;
         },
         4050, 4050, "none"},
        {"fixed risk",
         [](KT_PaperTradeContext& c) {
             c.mm_preset = "Fixed Risk %";
             c.risk_pct = 2;
         },
         200, 200, "none"},
        {"volatility scaled",
         [](KT_PaperTradeContext& c) {
             c.mm_preset = "Volatility Scaled";
             c.record.take_profit = 104;
         },
         1500, 1500, "none"},
        {"confidence 90 over a floor of 55",
         [](KT_PaperTradeContext& c) {
             c.learned.min_confidence = 55;
             c.record.confidence = 90;
         },
         1800, 1440, "none"},
        {"confidence 100",
         [](KT_PaperTradeContext& c) {
             c.learned.min_confidence = 55;
             c.record.confidence = 100;
         },
         1800, 1800, "none"},
        {"confidence 60 is held at the lower bound",
         [](KT_PaperTradeContext& c) {
             c.learned.min_confidence = 55;
             c.record.confidence = 60;
         },
         1800, 630, "none"},
        {"neutral override, reduced preset",
         [](KT_PaperTradeContext& c) {
             c.mm_preset = "REDUCED NEUTRAL OVERRIDE";
             c.record.entry_regime_gate = " Neutral_Override";
         },
         900, 900, "neutral_override_reduction"},
        {"learned position cap",
         [](KT_PaperTradeContext& c) {
             c.learned.max_position_pct = 5;
             c.learned.risk_multiplier = 0.5;
         },
         900, 500, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The martingale case leaves two losses in the shared guard, which must not reach the
        // cases after it.
        KT_Guard().consecutive_losses = 0;
        KT_PaperTradeContext ctx = Flat();
        c.setup(ctx);
        INT_KT_PaperEvaluateBuy(ctx);
        ASSERT_TRUE(ctx.executed) << ctx.note;
        // The closing bar is part of the search, so a longer cap name that merely begins with the
        // expected one does not match.
        EXPECT_NE(ctx.note.find(" | desired=$" + TIQ_Fixed(c.desired, 2) + " | applied=$" + TIQ_Fixed(c.applied, 2) +
                                " | cap=" + c.cap + " |"),
                  std::string::npos)
            << ctx.note;
        EXPECT_NEAR(ctx.notional, c.applied, 1e-6);
    }
}

// With a leverage of 3 the sizing's cash room is the cash plus twice the equity; the order must still be paid from
// the cash.
TEST_F(KtPaperBuy, NoLeverageOrGivenQuantitySpendsMoreThanTheCash) {
    struct Case {
        const char* name;
        double leverage, notional, qty;
    };
    // At leverage 3 the sizing room is 10000 plus 20000. A budget of 25000 fits inside it and
    // still exceeds the cash, while 300 units at 100.05 cost 30015 and exceed even that.
    const Case cases[] = {
        {"budget above the cash, leverage 1", 1, 20000, 0},
        {"budget above the cash, leverage 3", 3, 25000, 0},
        {"quantity above the cash, leverage 3", 3, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_PaperTradeContext ctx = Flat();
        ctx.leverage = c.leverage;
        ctx.record.notional_usd = c.notional;
        ctx.record.qty = c.qty;
        INT_KT_PaperEvaluateBuy(ctx);
        ASSERT_TRUE(ctx.executed) << ctx.note;
        // The fee must be paid from the same cash, so the largest order is 10000 / 1.001, about
        // 9990.01, with a fee of about 9.99. The remainder may be less than a cent but not below
        // zero.
        EXPECT_GE(ctx.wallet.cash_balance, 0);
        EXPECT_LT(ctx.wallet.cash_balance, 0.01);
        EXPECT_NEAR(ctx.notional, 10000 / 1.001, 0.01);
        EXPECT_NE(ctx.note.find("| cap=cash_limit |"), std::string::npos) << ctx.note;
    }
}

TEST_F(KtPaperBuy, StrategyGatesAndTheMinimumOrderRefuse) {
    struct Case {
        const char* name;
        std::function<void(KT_PaperTradeContext&)> setup;
        const char* note;  // "" for a fill
    };
    // The edge must be above the buffer, so exactly 35 is refused. A neutral regime asks for 20
    // bps more: 50 fails against 55 and 56 passes with a score of 60. A hold of 0 means none was
    // given and skips that gate, whereas 6 hours is compared with 12 and refused.
    const Case cases[] = {
        {"edge equal to the buffer", [](KT_PaperTradeContext& c) { c.edge_after_cost_bps = 35; },
         "buy blocked: edge-after-cost 35.0bps <= buffer 35.0bps"},
        {"neutral regime, edge 50 within buffer + 20",
         [](KT_PaperTradeContext& c) {
             c.record.regime = "Neutral";
             c.edge_after_cost_bps = 50;
         },
         "buy blocked: neutral override lacks sufficient edge/score support"},
        {"neutral regime, strong edge and score",
         [](KT_PaperTradeContext& c) {
             c.record.regime = "neutral";
             c.edge_after_cost_bps = 56;
             c.candidate_score = 60;
         },
         ""},
        {"hold shorter than the minimum", [](KT_PaperTradeContext& c) { c.expected_hold_hours = 6; },
         "buy blocked: expected hold 6.0h < minimum 12.0h"},
        {"no hold given skips the hold gate", [](KT_PaperTradeContext& c) { c.expected_hold_hours = 0; }, ""},
        {"score below the minimum", [](KT_PaperTradeContext& c) { c.candidate_score = 53.9; },
         "buy blocked: candidate score 53.9 < minimum 54.0"},
        {"order below the minimum notional", [](KT_PaperTradeContext& c) { c.record.notional_usd = 5; },
         "buy ignored: below min notional $10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_PaperTradeContext ctx = Flat();
        c.setup(ctx);
        INT_KT_PaperEvaluateBuy(ctx);
        // Converted to a string because comparing two char pointers would compare addresses and
        // not the text.
        if (std::string(c.note).empty()) {
            EXPECT_TRUE(ctx.executed) << ctx.note;
            continue;
        }
        EXPECT_FALSE(ctx.executed);
        EXPECT_EQ(ctx.note, c.note);
        EXPECT_DOUBLE_EQ(ctx.wallet.cash_balance, 10000);
        // These refusals come after the sizing, unlike the policy gates, so the quantity is
        // already known. The ledger row for a blocked buy takes its size from it.
        EXPECT_GT(ctx.qty, 0);  // the refused order keeps its size for the ledger
    }
}

}  // namespace
