// The paper buy branch. Every gate of the policy list runs only while no earlier one refused, so the note names the
// first obstacle; the sizing then works out the order that would be sent, so that a refused order still shows its
// size in the ledger.
#include "trading/console/kt_paper_buy.h"

#include <algorithm>
#include <cmath>

#include "core/plain_text.h"
#include "trading/console/kt_guard.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_policy.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// In percent, not as a fraction: with an equity of 10000 it budgets 40.
constexpr double kDefaultRiskPct = 0.4;
constexpr double kRecordlessBudgetShare = 0.18;  // of the cash, when the decision names no size
constexpr double kFallbackBudgetShare = 0.1;     // of the cash, when the sizing left nothing
constexpr double kNeutralOverrideFactor = 0.7;
constexpr double kReducedNeutralOverrideFactor = 0.5;
constexpr double kVolatilityRiskShare = 0.006;  // of the equity, per unit of the distance to the target
// Raised to the number of consecutive losses: none gives 1, two give 2.25, three give 3.375.
constexpr double kMartingaleBase = 1.5;
// Confidence points required above the learned floor while the edge is negative.
constexpr double kNegativeEdgeConfidenceMargin = 8;
constexpr double kNeutralEdgeMarginBps = 20;
constexpr double kNeutralScoreMargin = 6;

// Returns true so that a gate can refuse and leave in one statement. The note is overwritten, but
// a reason the decision itself gave is kept.
bool Refuse(KT_PaperTradeContext& ctx, const std::string& note, const std::string& reason) {
    ctx.note = note;
    if (plain::Trim(ctx.why).empty()) {
        ctx.why = reason;
    }
    return true;
}

// True when a gate refused.
bool PolicyGatesRefuse(KT_PaperTradeContext& ctx) {
    // A learned limit of zero or less switches its gate off. The order decides which obstacle is
    // reported when several apply.
    const KT_LearnedLimits& l = ctx.learned;
    const double confidence = ctx.record.confidence;
    // Any open position blocks, whatever its asset, so a buy that gets past here starts from a
    // flat wallet.
    if (ctx.wallet.asset_qty > 0) {
        return Refuse(ctx, "buy blocked: one_position_only active", "one_position_only_active");
    }
    if (l.loss_streak_block > 0 && KT_Guard().consecutive_losses >= l.loss_streak_block) {
        return Refuse(ctx, "buy blocked: learned loss-streak filter active", "learned_loss_streak_filter");
    }
    // A missing confidence gets its own refusal; otherwise the next gate would report it as a
    // score of 0 below the floor.
    if (l.min_confidence > 0 && confidence <= 0) {
        return Refuse(ctx, "buy blocked: missing confidence score for learned policy", "confidence_missing_for_policy");
    }
    if (l.min_confidence > 0 && confidence < l.min_confidence) {
        return Refuse(ctx,
                      "buy blocked: confidence " + TIQ_Fixed(confidence, 0) + " < learned floor " +
                          TIQ_Fixed(l.min_confidence, 0),
                      "confidence_below_floor");
    }
    // Reaching the limit is enough to refuse: with a stop of 2%, a loss of exactly 2% blocks the
    // buy.
    const double dayLossPct = INT_KT_TodayLossPct();
    if (l.max_daily_loss_pct > 0 && dayLossPct >= l.max_daily_loss_pct) {
        return Refuse(ctx,
                      "buy blocked: realized day loss " + TIQ_Fixed(dayLossPct, 2) + "% >= learned stop " +
                          TIQ_Fixed(l.max_daily_loss_pct, 2) + "%",
                      "daily_loss_limit_reached");
    }
    if (l.max_trades_per_day > 0 && KT_Guard().trades_today >= l.max_trades_per_day) {
        return Refuse(ctx, "buy blocked: learned daily trade cap " + std::to_string(l.max_trades_per_day) + " reached",
                      "daily_trade_cap_reached");
    }
    // The global cooldown is looked up only when the learned policy sets one. The pair cooldown
    // below applies without any learned policy.
    const int32_t cooldownLeft = l.cooldown_minutes > 0 ? INT_KT_GlobalCooldownLeft() : 0;
    if (cooldownLeft > 0) {
        return Refuse(ctx, "buy blocked: cooldown active (" + std::to_string(cooldownLeft) + "m remaining)",
                      "cooldown_active");
    }
    if (ctx.pair_cooldown_minutes > 0) {
        return Refuse(
            ctx, "buy blocked: pair cooldown active (" + std::to_string(ctx.pair_cooldown_minutes) + "m remaining)",
            "pair_cooldown_active");
    }
    // Both texts are joined and lowered, so the marker counts in either one and in any letter
    // case.
    const std::string policy = plain::Lower(l.edge_class + " " + l.policy_summary);
    // With a floor of 60 a confidence of 67 is refused and 68 passes.
    if (l.pause_on_negative_edge != 0 && policy.find("negative_edge") != std::string::npos &&
        (confidence <= 0 || confidence < l.min_confidence + kNegativeEdgeConfidenceMargin)) {
        return Refuse(ctx, "buy blocked: learned hold-first mode while paper edge is negative",
                      "negative_edge_pause_active");
    }
    return false;
}

// The entry price, else the wallet's last price. False when there is none; the note then says why (unless a gate
// already refused).
bool ResolvePrice(KT_PaperTradeContext& ctx) {
    // Also runs after a refusal, so that the ledger row can still show a price. The result is
    // false after a refusal too, which skips the sizing and leaves the decision's own quantity and
    // notional in the row.
    if (ctx.price <= 0 && ctx.wallet.last_price > 0) {
        ctx.price = ctx.wallet.last_price;
    }
    if (ctx.price <= 0 && ctx.note.empty()) {
        Refuse(ctx, "buy ignored: missing entry price", "missing_entry_price");
    }
    return ctx.price > 0 && ctx.note.empty();
}

// Carries figures from the sizing to FillNote: desired is the preset's budget before confidence
// scaling, applied the notional after the caps. The order itself is computed from the context.
struct Sizing {
    double budget = 0, multiple = 0, desired = 0, applied = 0;
};

// Steps 2 to 7: the budget before the confidence scaling.
double PresetBudget(KT_PaperTradeContext& ctx, Sizing& s) {
    const PaperWalletState& w = ctx.wallet;
    const double riskPct = ctx.risk_pct > 0 ? ctx.risk_pct : kDefaultRiskPct;
    // Without a notional from the decision, 1000 in cash gives 180. The risk and volatility
    // presets below replace this figure, while the martingale multiplies it.
    double budget = ctx.record.notional_usd > 0 ? ctx.record.notional_usd : kRecordlessBudgetShare * w.cash_balance;
    const std::string preset = plain::Upper(plain::Trim(ctx.mm_preset));
    if (preset == "SOFT MARTINGALE") {
        // The multiple has no ceiling of its own; a long streak is held back by the limits in
        // CappedNotional.
        const int32_t streak = KT_Guard().consecutive_losses;
        s.multiple = streak > 0 ? std::pow(kMartingaleBase, streak) : 1;
        budget *= s.multiple;
    } else if (preset == "FIXED RISK %") {
        budget = riskPct / 100 * w.equity;
    } else if (preset == "VOLATILITY SCALED" && ctx.price > 0 && ctx.price < ctx.record.take_profit) {
        // The nearer the target, the larger the budget: equity 10000, price 100 and target 105
        // give 60 / 0.05 = 1200. The condition above keeps the distance positive, so this cannot
        // divide by zero; without a target above the price the starting budget stands.
        budget = kVolatilityRiskShare * w.equity / ((ctx.record.take_profit - ctx.price) / ctx.price);
    }
    if (plain::Lower(plain::Trim(ctx.record.entry_regime_gate)) == "neutral_override") {
        budget *= preset == "REDUCED NEUTRAL OVERRIDE" ? kReducedNeutralOverrideFactor : kNeutralOverrideFactor;
        // May be replaced by "cash_limit" later, when a cap cuts the order further.
        ctx.cap_reason = "neutral_override_reduction";
    }
    if (ctx.learned.risk_multiplier > 0) {
        budget *= ctx.learned.risk_multiplier;
    }
    // Reached when the steps above leave nothing positive, for example a risk preset on an equity
    // of zero.
    return budget > 0 ? budget : kFallbackBudgetShare * w.cash_balance;
}

// Steps 10 to 12. The cash limit is what the cash pays at the fill price with its fee: a leverage above 1 widens the
// leverage room only, never the cash the paper wallet spends.
double CappedNotional(KT_PaperTradeContext& ctx, double budget) {
    const PaperWalletState& w = ctx.wallet;
    const double positionValue = w.asset_qty * ctx.price;
    // The learned cap is a percentage of equity: 25 with an equity of 10000 allows 2500, less what
    // is already held. The lower bound of 0 keeps an exceeded cap from turning into a negative
    // budget.
    if (ctx.learned.max_position_pct > 0) {
        budget = std::min(budget, std::max(ctx.learned.max_position_pct * w.equity / 100 - positionValue, 0.0));
    }
    // The fee rate goes back to basis points because the helper expects them. Quantity times fill
    // price is the notional before the fee, with room for the fee already left in the cash.
    const double cashLimit =
        INT_KT_PaperAffordableQty(w.cash_balance, ctx.fill_price, ctx.fee_rate * 10000) * ctx.fill_price;
    const double leverageRoom = std::max(ctx.leverage * w.equity - positionValue, 0.0);
    double notional = budget;
    // The lowest limit wins; one equal to the notional cuts nothing and leaves the cap reason
    // alone.
    for (const double limit : {cashLimit, leverageRoom}) {
        if (limit < notional) {
            notional = limit;
            ctx.cap_reason = "cash_limit";
        }
    }
    return notional;
}

void SizeOrder(KT_PaperTradeContext& ctx, Sizing& s) {
    // Slippage works against the buyer: at 100 with a rate of 0.001 the fill is 100.1. It is set
    // first because the cash limit and the quantity are worked out from it.
    ctx.fill_price = ctx.price * (1 + ctx.slippage_rate);
    if (ctx.fill_price <= 0) {
        ctx.fill_price = ctx.price;
    }
    // The decision's own multiple is the starting value for the note; the martingale preset
    // overwrites it.
    s.multiple = ctx.record.mm_progression_multiple;
    double budget = PresetBudget(ctx, s);
    s.desired = budget;
    const double floor = ctx.learned.min_confidence;
    if (ctx.record.confidence > 0 && floor > 0) {
        // Scales linearly from five points below the floor up to 100. With a floor of 60,
        // confidence 91 gives 36 / 45 = 0.8, while confidence 70 gives 0.33 and is raised to 0.35.
        const double scale = (ctx.record.confidence - (floor - 5)) / (100 - (floor - 5));
        budget *= KT_Learning_Clamp(scale, 0.35, 1.0);
    }
    // A stated quantity replaces the budget after the scaling, so neither preset nor confidence
    // changes it, but the caps below still do.
    if (ctx.record.qty > 0) {
        budget = ctx.fill_price * ctx.record.qty;
    }
    ctx.notional = CappedNotional(ctx, budget);
    s.applied = ctx.notional;
    if (ctx.fee_budget_usd <= 0) {
        ctx.fee_budget_usd = KT_MicroFeeBudget(ctx.notional);
    }
}

bool StrategyGatesRefuse(KT_PaperTradeContext& ctx) {
    const KT_MicroContractValues c = KT_MicroGetContractSettings();
    const double edge = ctx.edge_after_cost_bps;
    const double score = ctx.candidate_score;
    // An edge equal to the buffer is refused; it has to be above it.
    if (c.edgeBufferBps >= edge) {
        return Refuse(ctx,
                      "buy blocked: edge-after-cost " + TIQ_Fixed(edge, 1) + "bps <= buffer " +
                          TIQ_Fixed(c.edgeBufferBps, 1) + "bps",
                      "edge_below_fee_buffer");
    }
    // A neutral regime needs more on both counts: with a buffer of 15 bps the edge must exceed 35,
    // and the score must reach the minimum plus 6.
    if (plain::Lower(plain::Trim(ctx.record.regime)) == "neutral" &&
        (edge <= c.edgeBufferBps + kNeutralEdgeMarginBps || score < c.candidateScoreMin + kNeutralScoreMargin)) {
        return Refuse(ctx, "buy blocked: neutral override lacks sufficient edge/score support",
                      "neutral_regime_without_trap_support");
    }
    // Zero means that no hold time was given, and such a decision passes.
    const double hold = ctx.expected_hold_hours;
    if (hold > 0 && hold < c.minExpectedHoldHours) {
        return Refuse(ctx,
                      "buy blocked: expected hold " + TIQ_Fixed(hold, 1) + "h < minimum " +
                          TIQ_Fixed(c.minExpectedHoldHours, 1) + "h",
                      "hold_too_short");
    }
    if (score < c.candidateScoreMin) {
        return Refuse(
            ctx,
            "buy blocked: candidate score " + TIQ_Fixed(score, 1) + " < minimum " + TIQ_Fixed(c.candidateScoreMin, 1),
            "candidate_score_too_low");
    }
    return false;
}

// The order's quantity: the notional's at the fill price, and never more than the decision asked for.
void SetQuantity(KT_PaperTradeContext& ctx) {
    // With nothing sized, ctx.qty keeps the decision's quantity.
    if (ctx.notional <= 0 || ctx.fill_price <= 0) {
        return;
    }
    // A notional of 500 at a fill of 100.1 gives about 4.995; if the decision asked for 3, the
    // order is 3.
    const double sized = ctx.notional / ctx.fill_price;
    ctx.qty = ctx.record.qty > 0 ? std::min(ctx.record.qty, sized) : sized;
}

// Has to be built after Fill's last cash check, which may still change the cap reason it prints.
std::string FillNote(const KT_PaperTradeContext& ctx, const Sizing& s) {
    std::string note =
        "paper buy | maker_pref=fallback_market | mm=" + ctx.mm_preset + " | mm_mult=" + TIQ_Fixed(s.multiple, 2) +
        " | desired=$" + TIQ_Fixed(s.desired, 2) + " | applied=$" + TIQ_Fixed(s.applied, 2) +
        " | cap=" + (ctx.cap_reason.empty() ? "none" : ctx.cap_reason) +
        " | edge_bps=" + TIQ_Fixed(ctx.expected_edge_bps, 1) +
        " | edge_after_cost=" + TIQ_Fixed(ctx.edge_after_cost_bps, 1) +
        " | score=" + TIQ_Fixed(ctx.candidate_score, 1) + " | hold_h=" + TIQ_Fixed(ctx.expected_hold_hours, 1) +
        " | fee_budget=$" + TIQ_Fixed(ctx.fee_budget_usd, 2);
    if (!ctx.record.regime.str().empty()) {
        note += " | regime=" + ctx.record.regime.str();
    }
    if (!ctx.record.setup_type.str().empty()) {
        note += " | setup=" + ctx.record.setup_type.str();
    }
    return note;
}

// The quantity is held to what the cash pays with its fee, so that no rounding of the sizing can overdraw it.
void Fill(KT_PaperTradeContext& ctx, const Sizing& s) {
    PaperWalletState& w = ctx.wallet;
    const double affordable = INT_KT_PaperAffordableQty(w.cash_balance, ctx.fill_price, ctx.fee_rate * 10000);
    if (ctx.qty > affordable) {
        ctx.qty = affordable;
        ctx.cap_reason = "cash_limit";
    }
    // Buying 2 at 100 with both rates at 0.001: fill 100.1, gross 200.2, fee 0.2002, slippage cost
    // 0.2. Cash falls by 200.4002, as the slippage is already inside the gross.
    const double gross = ctx.fill_price * ctx.qty;
    ctx.fee = ctx.fee_rate * gross;
    ctx.slippage_cost = ctx.qty * (ctx.fill_price - ctx.price);
    const double newQty = ctx.qty + w.asset_qty;
    if (newQty > 0) {
        // Average of the fill and the old entry, weighted by quantity; from a flat wallet it is
        // simply the fill price. The fee goes to cash, not into the entry.
        w.avg_entry = (ctx.qty * ctx.fill_price + w.asset_qty * w.avg_entry) / newQty;
    }
    w.asset_qty = newQty;
    w.asset_symbol = ctx.base_asset;
    w.cash_balance -= gross + ctx.fee;
    w.trade_count += 1;
    // Replaces the sized notional with what was actually bought, which is lower when the quantity
    // was cut.
    ctx.notional = gross;
    ctx.executed = true;
    ctx.note = FillNote(ctx, s);
}

}  // namespace

void INT_KT_PaperEvaluateBuy(KT_PaperTradeContext& ctx) {
    // The return value is not needed: a refusal travels in ctx.note, and an empty note means the
    // buy is still open. The note must therefore be empty when this is called.
    PolicyGatesRefuse(ctx);
    if (!ResolvePrice(ctx)) {
        return;
    }
    Sizing sizing;
    SizeOrder(ctx, sizing);
    // Runs after the sizing and before the quantity is set, so an order refused here still gets
    // its sized notional and quantity for the ledger.
    StrategyGatesRefuse(ctx);
    SetQuantity(ctx);
    // Tested last and only while nothing refused, so a small order does not hide an earlier
    // reason. A notional equal to the minimum passes.
    if (ctx.note.empty() && ctx.min_notional > ctx.notional) {
        Refuse(ctx, "buy ignored: below min notional $" + TIQ_Fixed(ctx.min_notional, 2), "below_min_notional");
    }
    if (ctx.note.empty()) {
        Fill(ctx, sizing);
    }
}

bool INT_KT_ReadLearnedLimits(KT_LearnedLimits& l) {
    // The fields are matched by position, so their order has to follow the reader's parameters. On
    // false the caller drops l, whatever was filled in.
    return KT_Learning_ReadRiskLimits(l.risk_multiplier, l.max_position_pct, l.min_confidence, l.loss_streak_block,
                                      l.pause_on_negative_edge, l.max_daily_loss_pct, l.max_trades_per_day,
                                      l.cooldown_minutes, l.add_only_in_profit, l.edge_class, l.policy_summary);
}
