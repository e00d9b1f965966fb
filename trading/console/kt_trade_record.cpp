// Reading a trade_result document into KT_TradeResultRecord. The decision cycle may name a field under several
// keys (older answers say "action" or "side", root members instead of "trade_result." ones); each field takes the
// first key that gives a value, and any key may be missing.
#include "trading/console/kt_trade_record.h"

#include <initializer_list>

#include "core/plain_text.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_result_console.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// The treatment is applied to each key's text as it is read. Vocabulary words are folded to one
// case so that later exact comparisons work, while ids, paths and profile names keep the spelling
// of the document.
enum class Case { kAsRead, kLower, kUpper };
// Prices and sizes use kNotPositive, so a negative figure gives way to the next key. Metrics use
// kZero, because an edge of -12.5 bps is a value in its own right and must not be passed over.
enum class Skip { kNotPositive, kZero };  // when a number moves on to its next key

std::string ApplyCase(const std::string& text, Case treatment) {
    switch (treatment) {
        case Case::kLower:
            return plain::Lower(text);
        case Case::kUpper:
            return plain::Upper(text);
        case Case::kAsRead:
            break;
    }
    return text;
}

// Only an empty text moves the search on to the next key. Nothing is trimmed here, and when every
// key is empty the result is empty, which leaves any default to the caller.
std::string TextAt(int32_t doc, std::initializer_list<const char*> keys, Case treatment = Case::kAsRead) {
    for (const char* key : keys) {
        const std::string text = ApplyCase(INT_KT_JsonTextAt(doc, key), treatment);
        if (!text.empty()) {
            return text;
        }
    }
    return std::string();
}

// The last key's value when every key is skipped.
double NumberAt(int32_t doc, std::initializer_list<const char*> keys, Skip skip) {
    double value = 0;
    for (const char* key : keys) {
        value = INT_KT_JsonNumberAt(doc, key, 0);
        // The test only ends the search and does not filter the result. With kNotPositive, an
        // entry of 0 followed by an entry_price of -5 still returns -5, so a caller that needs a
        // positive number has to check it.
        if (skip == Skip::kNotPositive ? value > 0 : value != 0) {
            break;
        }
    }
    return value;
}

// Rounding comes before the skip test, so a fraction that rounds to 0 counts as zero and the next
// key is tried. As in NumberAt, the last value read is returned when no key passes.
int32_t IntegerAt(int32_t doc, std::initializer_list<const char*> keys, Skip skip) {
    int32_t value = 0;
    for (const char* key : keys) {
        value = INT_KT_RoundToInt(INT_KT_JsonNumberAt(doc, key, 0));
        if (skip == Skip::kNotPositive ? value > 0 : value != 0) {
            break;
        }
    }
    return value;
}

// A member that "trade_result" or the document's root may carry.
double Metric(int32_t doc, const std::string& name) {
    // The nested member wins over the root one unless it is 0. With a nested 0 and a root 14 the
    // result is 14, since a written 0 is treated like a missing member. The key list borrows its
    // pointers from nested and name, which both outlive the call.
    const std::string nested = "trade_result." + name;
    return NumberAt(doc, {nested.c_str(), name.c_str()}, Skip::kZero);
}

std::string RootText(int32_t doc, const std::string& name, Case treatment = Case::kAsRead) {
    const std::string nested = "trade_result." + name;
    return TextAt(doc, {nested.c_str(), name.c_str()}, treatment);
}

// Only members of trade_result are tried, not the root. "OPEN_TRADE" becomes "buy" and a missing
// word becomes "hold", but other words pass through in lower case: "close_long" stays as it is
// until INT_KT_DecisionSide turns it into a side.
std::string DecisionWord(int32_t doc) {
    const std::string word =
        TextAt(doc, {"trade_result.decision", "trade_result.action", "trade_result.side", "trade_result.intent"},
               Case::kLower);
    if (word.empty()) {
        return "hold";
    }
    if (word == "open_trade") {
        return "buy";
    }
    return word == "close_trade" ? "close" : word;
}

void ReadTexts(int32_t doc, KT_TradeResultRecord& r) {
    r.decision = DecisionWord(doc);
    // An order without a type is recorded as "market", so later code does not meet an empty order
    // type. "LIMIT" is stored as "limit".
    const std::string orderType = TextAt(doc, {"trade_result.order_type", "trade_result.type"}, Case::kLower);
    r.order_type = orderType.empty() ? "market" : orderType;
    // The key is chosen by its raw text and only then normalised. If selected_pair holds any text,
    // pair and symbol are not consulted, whatever the normaliser makes of it.
    r.pair = INT_KT_NormalizePairText(
        TextAt(doc, {"trade_result.selected_pair", "trade_result.pair", "trade_result.symbol"}));
    // The four run ids keep their case because INT_KT_TradeIdMismatch compares them exactly.
    // Lower-casing them here would make a mixed-case id differ from that of its own run.
    r.session_id = RootText(doc, "session_id");
    r.active_timer_id = RootText(doc, "active_timer_id");
    r.request_id = RootText(doc, "request_id");
    r.task_id = RootText(doc, "task_id");
    r.profile_version = RootText(doc, "profile_version");
    r.strategy_key = RootText(doc, "strategy_key");
    r.promotion_state = RootText(doc, "promotion_state");
    r.promotion_readiness = RootText(doc, "promotion_readiness");
    r.live_warning_state = RootText(doc, "live_warning_state");
    r.run_artifact_path = RootText(doc, "run_artifact_path");
    r.regime = RootText(doc, "regime", Case::kLower);
    r.setup_type = RootText(doc, "setup_type", Case::kLower);
    r.why_no_trade = RootText(doc, "why_no_trade", Case::kLower);
    r.scanner_top_pair = INT_KT_NormalizePairText(RootText(doc, "scanner_top_pair"));
    r.scanner_top_signal_type = RootText(doc, "scanner_top_signal_type", Case::kUpper);
    r.scanner_top_trend = RootText(doc, "scanner_top_trend", Case::kLower);
    r.entry_regime_gate = RootText(doc, "entry_regime_gate", Case::kLower);
    r.crowd_role = RootText(doc, "crowd_role", Case::kLower);
    r.mm_preset = RootText(doc, "mm_preset");
    r.sizing_cap_reason = RootText(doc, "sizing_cap_reason", Case::kLower);
}

void ReadNumbers(int32_t doc, KT_TradeResultRecord& r) {
    r.entry_price = NumberAt(doc, {"trade_result.entry", "trade_result.entry_price"}, Skip::kNotPositive);
    r.qty = NumberAt(doc, {"trade_result.qty", "trade_result.quantity"}, Skip::kNotPositive);
    r.notional_usd = NumberAt(doc, {"trade_result.size_usd", "trade_result.notional_usd"}, Skip::kNotPositive);
    // Confidence and take profit have one key each and no root fallback. A 0 here may mean either
    // a missing member or a written zero, and a negative number is kept as read.
    r.confidence = INT_KT_JsonNumberAt(doc, "trade_result.confidence", 0);
    r.take_profit = INT_KT_JsonNumberAt(doc, "trade_result.take_profit", 0);
    r.expected_edge_bps = Metric(doc, "expected_edge_bps");
    r.edge_after_cost_bps = Metric(doc, "edge_after_cost_bps");
    r.expected_hold_hours = Metric(doc, "expected_hold_hours");
    r.fee_budget_usd = Metric(doc, "fee_budget_usd");
    r.candidate_score = Metric(doc, "candidate_score");
    r.micro_edge_buffer_bps = Metric(doc, "micro_edge_buffer_bps");
    r.scanner_top_rank = Metric(doc, "scanner_top_rank");
    r.scanner_top_score = Metric(doc, "scanner_top_score");
    r.scanner_selected_rank = Metric(doc, "scanner_selected_rank");
    r.scanner_selected_score = Metric(doc, "scanner_selected_score");
    r.scanner_score_gap_from_top = Metric(doc, "scanner_score_gap_from_top");
    r.mm_progression_multiple = Metric(doc, "mm_progression_multiple");
    r.desired_notional_usd = Metric(doc, "desired_notional_usd");
    r.applied_notional_usd = Metric(doc, "applied_notional_usd");
    r.neutral_override_size_factor = Metric(doc, "neutral_override_size_factor");
    r.neutral_override_used =
        IntegerAt(doc, {"trade_result.neutral_override_used", "neutral_override_used"}, Skip::kZero);
    r.mm_loss_streak = IntegerAt(doc, {"trade_result.mm_loss_streak", "mm_loss_streak"}, Skip::kZero);
    // A version of 0 or below does not count as one, so the root member is tried next. If that is
    // not positive either, its value is still what gets stored.
    r.contract_version = IntegerAt(doc, {"trade_result.contract_version", "contract_version"}, Skip::kNotPositive);
}

}  // namespace

int32_t INT_KT_ReadTradeResult(int32_t doc, KT_TradeResultRecord& record) {
    if (doc <= 0) {
        return 0;
    }
    // The document is read into a fresh record that then replaces the caller's as a whole, so no
    // field of an earlier decision survives. A valid handle returns 1 even if all members are
    // missing, and the record then says "hold" and "market".
    KT_TradeResultRecord read;
    ReadTexts(doc, read);
    ReadNumbers(doc, read);
    record = read;
    return 1;
}

// A side is never guessed from a part of the word: "no_buy" holds, and "close_long" sells although it names the
// long side.
std::string INT_KT_DecisionSide(const std::string& decision) {
    // The whole word has to match. " Close_Long " gives "sell", while "buy now" and "open_short"
    // match nothing and end as "hold".
    const std::string word = plain::Lower(plain::TrimWhite(decision));
    for (const char* buy : {"buy", "open_trade", "open_long"}) {
        if (word == buy) {
            return "buy";
        }
    }
    for (const char* sell : {"sell", "close", "close_trade", "close_long", "exit"}) {
        if (word == sell) {
            return "sell";
        }
    }
    return "hold";
}

// Ids are checked in table order and only the first difference is reported, so a wrong session
// hides a wrong request. An empty result means that nothing contradicts the run; a record without
// ids gives it too.
std::string INT_KT_TradeIdMismatch(const KT_TradeResultRecord& record, const KT_RunIds& run) {
    const struct {
        const char* name;
        const std::string& recorded;
        const std::string& expected;
    } ids[] = {
        {"session", record.session_id, run.session_id},
        {"timer", record.active_timer_id, run.active_timer_id},
        {"request", record.request_id, run.request_id},
        {"task", record.task_id, run.task_id},
    };
    for (const auto& id : ids) {
        const std::string recorded = plain::Trim(id.recorded);
        const std::string expected = plain::Trim(id.expected);
        if (!recorded.empty() && !expected.empty() && recorded != expected) {
            return std::string(id.name) + "=" + recorded + " (run " + expected + ")";
        }
    }
    return std::string();
}
