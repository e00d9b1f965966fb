// One trading decision as the console reads it from a trade_result document, and the side it stands for. Shared by
// the paper and the live application. Pure functions over a parsed document; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"

struct KT_TradeResultRecord {
    KT_Text<32> decision;  // lower case; "open_trade" as "buy", "close_trade" as "close", empty as "hold"
    KT_Text<24> order_type;
    KT_Text<40> pair;
    KT_Text<64> session_id;
    KT_Text<64> active_timer_id;
    KT_Text<32> request_id;
    KT_Text<64> task_id;
    KT_Text<16> profile_version;
    KT_Text<96> strategy_key;
    KT_Text<32> promotion_state;
    KT_Text<64> promotion_readiness;
    KT_Text<64> live_warning_state;
    KT_Text<260> run_artifact_path;
    KT_Text<32> regime;
    KT_Text<48> setup_type;
    KT_Text<128> why_no_trade;
    KT_Text<40> scanner_top_pair;
    KT_Text<48> scanner_top_signal_type;
    KT_Text<16> scanner_top_trend;
    KT_Text<32> entry_regime_gate;
    KT_Text<16> crowd_role;
    KT_Text<64> mm_preset;
    KT_Text<48> sizing_cap_reason;
    double entry_price = 0;
    double qty = 0;
    double notional_usd = 0;
    double confidence = 0;  // percent
    double take_profit = 0;
    double expected_edge_bps = 0;
    double edge_after_cost_bps = 0;
    double expected_hold_hours = 0;
    double fee_budget_usd = 0;
    double candidate_score = 0;
    double micro_edge_buffer_bps = 0;
    double scanner_top_rank = 0;
    double scanner_top_score = 0;
    double scanner_selected_rank = 0;
    double scanner_selected_score = 0;
    double scanner_score_gap_from_top = 0;
    double mm_progression_multiple = 0;
    double desired_notional_usd = 0;
    double applied_notional_usd = 0;
    double neutral_override_size_factor = 0;
    int32_t neutral_override_used = 0;
    int32_t mm_loss_streak = 0;
    int32_t contract_version = 0;
};

// 1 when `doc` is a document handle (above 0) and the record was filled from it; 0, record untouched, otherwise.
int32_t INT_KT_ReadTradeResult(int32_t doc, KT_TradeResultRecord& record);

// The ids of the run whose answer is being applied; an empty id is one the run does not have.
struct KT_RunIds {
    std::string session_id, active_timer_id, request_id, task_id;
};
// "" when every id that both the run and the record carry is the same (blanks ignored); otherwise the first that
// differs, as "request=R2 (run R1)". A record that lacks an id is not held against it.
std::string INT_KT_TradeIdMismatch(const KT_TradeResultRecord& record, const KT_RunIds& run);

// The side a decision word stands for, from a closed vocabulary (blanks and case ignored): "buy" for buy,
// open_trade, open_long; "sell" for sell, close, close_trade, close_long, exit; "hold" for every other word.
std::string INT_KT_DecisionSide(const std::string& decision);
