// The buy branch of the paper trade application: the learned-policy and cooldown gates, the price check, the
// money-management sizing with its caps, the micro-swing strategy gates, the minimum order value and the fill.
// Window thread only, like the application that calls it.
#pragma once

#include <cstdint>
#include <string>

#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_trade_record.h"

// The limits the learning lab learned from earlier paper trades; all 0 or empty when there is no learned policy.
struct KT_LearnedLimits {
    double risk_multiplier = 0;
    double max_position_pct = 0;
    double min_confidence = 0;
    int32_t loss_streak_block = 0;
    int32_t pause_on_negative_edge = 0;
    double max_daily_loss_pct = 0;
    int32_t max_trades_per_day = 0;
    int32_t cooldown_minutes = 0;
    int32_t add_only_in_profit = 0;
    std::string edge_class, policy_summary;
};

// The learning lab's saved limits; false (limits untouched) when learning is off or no policy is readable.
bool INT_KT_ReadLearnedLimits(KT_LearnedLimits& limits);

// The working values of one paper application, shared by its flow and its buy branch.
struct KT_PaperTradeContext {
    KT_TradeResultRecord record;
    KT_FormState form;
    bool has_form = false;
    std::string decision, pair, base_asset;
    PaperWalletState wallet;
    double realized_at_load = 0;
    double fee_rate = 0, slippage_rate = 0, round_trip_bps = 0, min_notional = 0;
    // the order as far as it was worked out; start as the record's entry price, quantity and notional
    double price = 0, qty = 0, notional = 0, fill_price = 0, fee = 0, slippage_cost = 0;
    double expected_edge_bps = 0, edge_after_cost_bps = 0, expected_hold_hours = 0, candidate_score = 0;
    double fee_budget_usd = 0;
    int32_t pair_cooldown_minutes = 0;
    std::string mm_preset;
    double risk_pct = 0, leverage = 1;
    KT_LearnedLimits learned;
    std::string note;  // the outcome; empty while the decision has not been refused
    std::string why, cap_reason;
    bool executed = false;
};

// Fills the buy on the context's wallet, or sets the note (and the why text, when empty) to the refusal. The filled
// quantity never costs more than the cash, whatever the leverage: the paper wallet never lends.
void INT_KT_PaperEvaluateBuy(KT_PaperTradeContext& ctx);
