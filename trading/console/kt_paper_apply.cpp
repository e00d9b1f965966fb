// The paper trade application: one call reads the decision, works it out on a copy of the wallet and then commits
// it: the wallet file first, and only when that save succeeded the ledger row, the guardrail count and the pair
// cooldown. A wallet that could not be read or saved therefore never leaves a ledger row that claims a fill.
//
// The decision's side comes from the closed vocabulary of kt_trade_record.h, never from parts of the word.
#include "trading/console/kt_paper_apply.h"

#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kTag[] = "INT_KT_PaperApplyTradeFromResult: ";
constexpr int32_t kDebug = 3;
// Caps the part of the trade JSON that goes to the debug log; the full length is logged beside it.
constexpr size_t kTradeHeadChars = 180;
// A remainder at or below this counts as flat. Without it, rounding dust left by a subtraction in
// Sell would stay above zero and the one-position gate would block the next buy.
constexpr double kFlatQty = 1e-10;
// 480 minutes are 8 hours. Sell writes "8h" into its note as fixed text, so the two have to change
// together.
constexpr int32_t kProfitCooldownMinutes = 480;

// Holds null pointers until INT_KT_SetPaperApplyHooks is called; ApplyRecord tests the pointer
// before the call.
KT_PaperApplyHooks g_hooks;  // window thread only

std::string OrNone(const std::string& id) {
    return id.empty() ? "<none>" : id;
}

// The effective form state decides, and is kept in the context for the sizing; without one, the settings' mode.
bool IsLiveRun(HWND window, KT_PaperTradeContext& ctx) {
    // The built form stays in ctx and has_form tells later steps whether it may be read:
    // ChoosePair and SetSizingInputs skip ctx.form when it is false.
    ctx.has_form = INT_KT_BuildEffectiveFormState(window, ctx.form);
    if (ctx.has_form) {
        return ctx.form.live != 0;
    }
    return INT_KT_NormalizeExecutionMode(KT_Settings().execution_mode) == "live";
}

// The trade_result text of the answer at hand, with the place it was found.
std::string FindTradeResult(const std::string& result, const std::string& finalText, std::string& source) {
    // The final text wins over the result text when both hold a trade_result. The source label
    // matters only for a non-empty return, since it says "result_json" even when neither text had
    // one.
    std::string found = INT_KT_ExtractTradeResult(finalText);
    source = "final_text";
    if (found.empty()) {
        found = INT_KT_ExtractTradeResult(result);
        source = "result_json";
    }
    return found;
}

// Fills the record or tells the user why not. The wallet is not loaded until ApplyRecord, so a
// false return here cannot have changed it.
bool ReadRecord(HWND window, const std::string& result, const std::string& finalText, KT_TradeResultRecord& record) {
    std::string source;
    const std::string found = FindTradeResult(result, finalText, source);
    if (found.empty()) {
        plain::Log(kDebug, std::string(kTag) + "no trade_result found in result or text.");
        INT_KT_AppendResult(window, "[Paper] No trade_result JSON found in result or text. Wallet unchanged.");
        return false;
    }
    plain::Log(kDebug, std::string(kTag) + "trade_json_len=" + std::to_string(found.size()) + ", source=" + source +
                           ", trade_json_head=" + TIQ_Head(found, kTradeHeadChars));
    const JsonDoc doc(W_JSON_ParseStringUtf8(found));
    if (!doc) {
        plain::Log(kDebug, std::string(kTag) + "trade JSON parse failed from source=" + source);
    }
    // The null test comes first, so the reader is not handed a document that failed to parse.
    // Unparsable text and a document the reader rejects end with the same message.
    if (!doc || INT_KT_ReadTradeResult(doc.get(), record) == 0) {
        INT_KT_AppendResult(window, "[Paper] trade_result JSON parse failed. Wallet unchanged.");
        return false;
    }
    return true;
}

void ShowCorrelation(HWND window, const KT_TradeResultRecord& r) {
    const std::string session = plain::Trim(r.session_id), timer = plain::Trim(r.active_timer_id);
    const std::string request = plain::Trim(r.request_id), task = plain::Trim(r.task_id);
    if (!session.empty() || !timer.empty()) {
        INT_KT_AppendResult(window, "[Paper] Correlation: session=" + OrNone(session) + " | timer=" + OrNone(timer));
    }
    if (!request.empty() || !task.empty()) {
        INT_KT_AppendResult(window, "[Paper] Correlation: request=" + OrNone(request) + " | task=" + OrNone(task));
    }
    if (!r.scanner_top_pair.str().empty()) {
        INT_KT_AppendResult(window, "[Paper] Scanner trace: top=" + r.scanner_top_pair.str() + " | chosen=" +
                                        OrNone(r.pair) + " | rank=" + TIQ_Fixed(r.scanner_selected_rank, 0) +
                                        " | gap=" + TIQ_Fixed(r.scanner_score_gap_from_top, 2));
    }
    plain::Log(kDebug, std::string(kTag) + "action=" + r.decision.str() + ", price=" + TIQ_Mask(r.entry_price, 8) +
                           ", qty=" + TIQ_Mask(r.qty, 8) + ", notional=" + TIQ_Mask(r.notional_usd, 8) +
                           ", conf=" + TIQ_Mask(r.confidence, 8));
}

// The decision's pair comes first, then the form's, then the console's current pair. The choice
// names the ledger row, the asset a buy stores and the pair whose cooldown is read and set, so it
// has to be settled before those steps.
std::string ChoosePair(const KT_PaperTradeContext& ctx) {
    std::string pair = plain::Trim(ctx.record.pair);
    if (pair.empty() && ctx.has_form) {
        pair = plain::Trim(ctx.form.pair);
    }
    return pair.empty() ? INT_KT_CurrentPair() : pair;
}

// Rates turn from basis points into fractions: 10 bps becomes 0.001. Price, quantity and notional
// start as the decision's own figures, so a held decision's ledger row still shows what was
// proposed. A minimum notional of zero or less in the settings becomes 10.
void SetRatesAndOrder(KT_PaperTradeContext& ctx) {
    const KT_ConsoleSettings& s = KT_Settings();
    ctx.fee_rate = s.paper_fee_bps / 10000;
    ctx.slippage_rate = s.paper_slippage_bps / 10000;
    ctx.round_trip_bps = KT_MicroRoundTripCostBps();
    ctx.min_notional = s.paper_min_notional > 0 ? s.paper_min_notional : 10;
    ctx.price = ctx.record.entry_price;
    ctx.qty = ctx.record.qty;
    ctx.notional = ctx.record.notional_usd;
}

// The micro-swing metrics a decision left out, worked out from the ones it gave.
void DeriveMetrics(KT_PaperTradeContext& ctx) {
    const KT_TradeResultRecord& r = ctx.record;
    // Worked out from the decision's notional when no budget was given. If that still leaves zero,
    // SizeOrder tries again with the sized notional.
    ctx.fee_budget_usd = r.fee_budget_usd > 0 ? r.fee_budget_usd : KT_MicroFeeBudget(r.notional_usd);
    ctx.expected_edge_bps = r.expected_edge_bps;
    ctx.edge_after_cost_bps = r.edge_after_cost_bps;
    // Zero stands for "not given", so an edge stated as exactly 0 is worked out again too.
    if (ctx.edge_after_cost_bps == 0) {
        ctx.edge_after_cost_bps = KT_MicroEdgeAfterCost(r.expected_edge_bps, r.entry_price, r.take_profit);
    }
    // The reverse step: costs are added back to the net edge. A net edge of 50 bps with round-trip
    // costs of 30 gives an expected edge of 80.
    if (ctx.expected_edge_bps == 0 && ctx.edge_after_cost_bps != 0) {
        ctx.expected_edge_bps = ctx.edge_after_cost_bps + ctx.round_trip_bps;
    }
    ctx.expected_hold_hours = r.expected_hold_hours;
    ctx.candidate_score = r.candidate_score;
    // Has to follow the edge steps, because the score is computed from the net edge just settled
    // above.
    if (ctx.candidate_score <= 0) {
        ctx.candidate_score = KT_MicroCandidateScore(ctx.edge_after_cost_bps, r.expected_hold_hours, r.confidence,
                                                     r.regime, r.setup_type);
    }
    ctx.pair_cooldown_minutes = KT_MicroPairCooldownLeft(ctx.pair);
}

// Risk and leverage come from the form alone, while the preset prefers the decision's own name
// over the form's. Without a form, risk_pct keeps its starting value, and PresetBudget replaces
// anything not above zero with its default.
void SetSizingInputs(KT_PaperTradeContext& ctx) {
    ctx.mm_preset = plain::Trim(ctx.record.mm_preset);
    if (ctx.has_form) {
        ctx.risk_pct = ctx.form.risk_pct;
        ctx.leverage = ctx.form.leverage;
        if (ctx.mm_preset.empty()) {
            ctx.mm_preset = plain::Trim(ctx.form.mm_preset);
        }
    }
    if (ctx.mm_preset.empty()) {
        // Matches none of the special presets in PresetBudget, so the budget stays the decision's
        // notional or the default share of the cash.
        ctx.mm_preset = "Fixed Notional";
    }
    // The leverage room is leverage times equity less the position, so a leverage of 0 would leave
    // no room and every buy would be sized to nothing.
    if (ctx.leverage < 1) {
        ctx.leverage = 1;
    }
}

void ReadLearnedLimits(HWND window, KT_PaperTradeContext& ctx) {
    KT_LearnedLimits l;
    if (!INT_KT_ReadLearnedLimits(l)) {
        plain::Log(kDebug, std::string(kTag) + "no learned policy; trading without learned limits");
        return;
    }
    // Copied only after a successful read, so a failed read that had filled some fields leaves the
    // context's limits as they were.
    ctx.learned = l;
    std::string line = "[Learning] edge=" + (l.edge_class.empty() ? std::string("n/a") : l.edge_class) +
                       " | conf>=" + TIQ_Fixed(l.min_confidence, 0) + " | size=" + TIQ_Fixed(l.risk_multiplier, 2) +
                       "x | pos cap=" + TIQ_Fixed(l.max_position_pct, 1) + "% | day loss<" +
                       TIQ_Fixed(l.max_daily_loss_pct, 2) + "% | trades/day<=" + std::to_string(l.max_trades_per_day) +
                       " | cooldown=" + std::to_string(l.cooldown_minutes) + "m";
    if (l.add_only_in_profit != 0) {
        line += " | no averaging down";
    }
    INT_KT_AppendResult(window, line);
}

// The sell branch; the wallet holds long positions only. Returns the pair cooldown, in minutes, that an executed
// sell starts once it is saved; 0 otherwise.
int32_t Sell(KT_PaperTradeContext& ctx) {
    // A reference to the context's copy: the changes below reach the disk only when ApplyRecord
    // saves it.
    PaperWalletState& w = ctx.wallet;
    if (w.asset_qty <= 0) {
        ctx.note = "sell ignored: no long position";
        return 0;
    }
    // The decision's price comes first, then the last mark, then the average entry, so a sell that
    // names no price can still be filled.
    double price = ctx.record.entry_price > 0 ? ctx.record.entry_price : w.last_price;
    if (price <= 0) {
        price = w.avg_entry;
    }
    ctx.price = price;
    // never more than the position this wallet tracks
    const double qty = ctx.record.qty > 0 && ctx.record.qty <= w.asset_qty ? ctx.record.qty : w.asset_qty;
    // A missing quantity, or one above the position, sells everything. With 0.5 held, a request of
    // 0 or 0.8 sells 0.5 and a request of 0.2 sells 0.2.
    ctx.qty = qty;
    // Slippage works against the seller: at 100 with a rate of 0.001 the fill is 99.9. A rate of 1
    // or more would give a fill of zero or below, and the unslipped price is used instead.
    ctx.fill_price = (1 - ctx.slippage_rate) * price;
    if (ctx.fill_price <= 0) {
        ctx.fill_price = price;
    }
    const double gross = ctx.fill_price * qty;
    // The minimum binds partial sells only. A full close goes through however small it is, so a
    // small position cannot become impossible to leave.
    if (qty < w.asset_qty && gross < ctx.min_notional) {
        ctx.note = "sell ignored: below min notional $" + TIQ_Fixed(ctx.min_notional, 2);
        return 0;
    }
    ctx.fee = gross * ctx.fee_rate;
    ctx.slippage_cost = qty * (price - ctx.fill_price);
    // Selling 2 at a price of 100, bought at 90, with both rates at 0.001: fill 99.9, gross 199.8,
    // fee 0.1998, result 2 * 9.9 - 0.1998 = 19.6002. The slippage cost of 0.2 is for reporting;
    // the fill price already contains it, so it is not subtracted again.
    const double tradeResult = qty * (ctx.fill_price - w.avg_entry) - ctx.fee;
    w.cash_balance += gross - ctx.fee;
    w.realized_pnl += tradeResult;
    w.asset_qty -= qty;
    // Entry and symbol are cleared with the quantity, because the wallet's flat state means all
    // three are empty. A partial sell keeps the average entry unchanged.
    if (w.asset_qty <= kFlatQty) {
        w.asset_qty = w.avg_entry = 0;
        w.asset_symbol.clear();
    }
    w.trade_count += 1;
    ctx.notional = gross;
    ctx.executed = true;
    // Breaking even counts as a profit and starts the fixed cooldown; a loss takes the hours from
    // the contract settings. The minutes are returned rather than set here, because the wallet
    // save can still fail.
    if (tradeResult >= 0) {
        ctx.note = "paper sell | pair_cooldown=8h";
        return kProfitCooldownMinutes;
    }
    const int32_t hours = KT_MicroGetContractSettings().pairCooldownHours;
    ctx.note = "paper sell | pair_cooldown=" + std::to_string(hours) + "h";
    // The settings count hours and the cooldown minutes, so 3 hours become 180. A result of 0
    // starts no cooldown, since ApplyRecord sets one only above zero.
    return hours * 60;
}

// Builds the note and changes nothing in the wallet; MarkWallet still updates the mark price and
// equity afterwards. Scores and edges of zero are treated as absent and left out.
void Hold(KT_PaperTradeContext& ctx) {
    const KT_TradeResultRecord& r = ctx.record;
    ctx.note = "hold/flat";
    if (!plain::Trim(ctx.why).empty()) {
        ctx.note += " | why=" + ctx.why;
    }
    if (ctx.candidate_score != 0) {
        ctx.note += " | score=" + TIQ_Fixed(ctx.candidate_score, 1);
    }
    if (ctx.edge_after_cost_bps != 0) {
        ctx.note += " | edge_after_cost=" + TIQ_Fixed(ctx.edge_after_cost_bps, 1);
    }
    if (!r.regime.str().empty()) {
        ctx.note += " | regime=" + r.regime.str();
    }
    if (!r.setup_type.str().empty()) {
        ctx.note += " | setup=" + r.setup_type.str();
    }
}

// Executed trades are written with their side, so that a reader pairs every buy with its sell whatever word the
// decision used.
std::string LedgerAction(const KT_PaperTradeContext& ctx, const std::string& side) {
    // An unexecuted buy or sell is told from a plain hold by its note, which the refusing branch
    // has filled. Both branches must therefore leave a note whenever they do not trade.
    if (ctx.executed) {
        return side;
    }
    if (side == "buy" && !ctx.note.empty()) {
        return "buy_blocked";
    }
    return side == "sell" && !ctx.note.empty() ? "sell_ignored" : "hold";
}

// The gain at the last price, before any selling costs: 0.5 bought at 100 and marked at 110 gives
// 5. Zero when flat or without an entry price.
double UnrealisedPnl(const PaperWalletState& w) {
    return w.asset_qty > 0 && w.avg_entry > 0 ? w.asset_qty * (w.last_price - w.avg_entry) : 0;
}

// Has to run after the decision and before the save and the ledger row, as both store the equity.
// Cash of 900 and 0.5 marked at 110 make 955.
void MarkWallet(KT_PaperTradeContext& ctx) {
    PaperWalletState& w = ctx.wallet;
    if (ctx.price > 0) {
        w.last_price = ctx.price;
    }
    // Without a last price the position is valued at its entry, so that equity does not count it
    // as worthless.
    const double mark = w.last_price > 0 ? w.last_price : w.avg_entry;
    w.equity = w.cash_balance + mark * w.asset_qty;
}

void WriteLedger(const KT_PaperTradeContext& ctx, const std::string& action) {
    KT_LedgerRow row;
    row.action = action;
    row.pair = ctx.pair;
    row.price = ctx.price;
    row.qty = ctx.qty;
    row.notional = ctx.notional;
    row.fee = ctx.fee;
    row.slippage = ctx.slippage_cost;
    row.cash = ctx.wallet.cash_balance;
    row.equity = ctx.wallet.equity;
    row.session_id = plain::Trim(ctx.record.session_id);
    row.active_timer_id = plain::Trim(ctx.record.active_timer_id);
    row.note = ctx.note;
    // The wallet is already saved at this point and is not rolled back, so a failed append leaves
    // a fill without its row and the log line is its trace.
    if (!INT_KT_PaperAppendLedger(row)) {
        plain::Log(1, std::string(kTag) + "ledger row lost for " + action);
    }
}

void ShowOutcome(HWND window, const KT_PaperTradeContext& ctx) {
    const PaperWalletState& w = ctx.wallet;
    // Upper case is for the display only; the ledger gets the note as it was written.
    const std::string note = plain::Upper(ctx.note);
    if (ctx.executed) {
        INT_KT_AppendResult(window, "[Paper] " + note + " | fill=" + TIQ_Fixed(ctx.fill_price, 8) +
                                        " | qty=" + TIQ_Fixed(ctx.qty, 8) + " | notional=$" +
                                        TIQ_Fixed(ctx.notional, 2) + " | fee=$" + TIQ_Fixed(ctx.fee, 2) + " | slip=$" +
                                        TIQ_Fixed(ctx.slippage_cost, 2));
    }
    // A full sale has cleared the wallet's symbol, so the base asset of the traded pair labels the
    // zero position.
    const std::string symbol = w.asset_symbol.empty() ? ctx.base_asset : w.asset_symbol;
    INT_KT_AppendResult(window, "[Paper] " + note + " | cash=$" + TIQ_Fixed(w.cash_balance, 2) +
                                    " | pos=" + TIQ_Fixed(w.asset_qty, 8) + " " + symbol + " | eq=$" +
                                    TIQ_Fixed(w.equity, 2) + " | uPnL=$" + TIQ_Fixed(UnrealisedPnl(w), 2) +
                                    " | rPnL=$" + TIQ_Fixed(w.realized_pnl, 2));
}

// Buy, sell or hold on the context's wallet copy; returns the pair cooldown that a saved sell starts.
int32_t Decide(KT_PaperTradeContext& ctx, const std::string& side) {
    // Stays 0 unless Sell returns minutes; any side other than "buy" or "sell" is handled as a
    // hold.
    int32_t cooldownMinutes = 0;
    if (side == "buy") {
        INT_KT_PaperEvaluateBuy(ctx);
    } else if (side == "sell") {
        cooldownMinutes = Sell(ctx);
    } else {
        Hold(ctx);
    }
    // Adds the reason to a refused buy or an ignored sell, as in "buy blocked: cooldown active
    // (12m remaining) | why=cooldown_active". The search keeps Hold's note, which may already
    // carry it, from getting it twice.
    if (!ctx.executed && !plain::Trim(ctx.why).empty() && plain::Lower(ctx.note).find("| why=") == std::string::npos) {
        ctx.note += " | why=" + ctx.why;
    }
    return cooldownMinutes;
}

// Steps after the record was read and matched: the wallet, the decision and its commit.
void ApplyRecord(HWND window, KT_PaperTradeContext& ctx) {
    ctx.pair = ChoosePair(ctx);
    ctx.base_asset = INT_KT_PairBase(ctx.pair);
    // Stops before any write: going on with a wallet that was not read would save wrong balances
    // over the real ones.
    if (!INT_KT_PaperLoadState(ctx.wallet)) {
        INT_KT_AppendResult(
            window, "[Paper] Paper wallet could not be read (" + INT_KT_PaperStatePath() + "). Wallet unchanged.");
        return;
    }
    // Kept so that the trade's own result can be taken as a difference after the decision: 120
    // before and 139.6 after report 19.6 to the guardrails. A buy or a hold reports 0.
    ctx.realized_at_load = ctx.wallet.realized_pnl;
    // The order matters: DeriveMetrics needs the round-trip cost set here and the pair chosen
    // above, and all inputs must stand before Decide.
    SetRatesAndOrder(ctx);
    DeriveMetrics(ctx);
    SetSizingInputs(ctx);
    ReadLearnedLimits(window, ctx);
    // The decision's own reason is set before the gates run, and Refuse replaces it only when it
    // is blank.
    ctx.why = ctx.record.why_no_trade.str();
    ctx.cap_reason = ctx.record.sizing_cap_reason.str();
    const std::string side = INT_KT_DecisionSide(ctx.record.decision);
    const int32_t cooldownMinutes = Decide(ctx, side);
    MarkWallet(ctx);
    // Holds and refusals are saved too, since the mark price and equity may have moved.
    if (!INT_KT_PaperSaveState(ctx.wallet)) {
        INT_KT_AppendResult(window, "[Paper] Paper wallet could not be saved; the " + side +
                                        " decision was not applied. Wallet unchanged.");
        return;
    }
    WriteLedger(ctx, LedgerAction(ctx, side));
    // Called for every saved decision, with a flag that tells whether a trade was executed.
    INT_KT_GuardRecordTrade(window, ctx.executed, ctx.wallet.realized_pnl - ctx.realized_at_load);
    if (cooldownMinutes > 0) {
        KT_MicroSetPairCooldown(ctx.pair, cooldownMinutes);
    }
    plain::Log(kDebug, std::string(kTag) + "exec=" + (ctx.executed ? "1" : "0") + ", note=" + ctx.note + ", cash=" +
                           TIQ_Mask(ctx.wallet.cash_balance, 8) + ", posqty=" + TIQ_Mask(ctx.wallet.asset_qty, 8) +
                           ", trades=" + std::to_string(ctx.wallet.trade_count));
    ShowOutcome(window, ctx);
    if (g_hooks.refreshPositions != nullptr) {
        g_hooks.refreshPositions(window);
    } else {
        plain::Log(kDebug, std::string(kTag) + "no positions view to refresh");
    }
}

}  // namespace

// Replaces the whole set by copy; a hook left null in a later call is switched off, not kept from
// the earlier one.
void INT_KT_SetPaperApplyHooks(const KT_PaperApplyHooks& hooks) {
    g_hooks = hooks;
}

void INT_KT_PaperApplyTradeFromResult(HWND window,
                                      const std::string& result,
                                      const std::string& finalText,
                                      const KT_RunIds& run) {
    KT_PaperTradeContext ctx;
    // Comes first so that a live run leaves settings, statistics and wallet untouched. It also
    // fills ctx.form for the later steps.
    if (IsLiveRun(window, ctx)) {
        return;
    }
    INT_KT_EnsureStateDefaults();
    // Runs before the buy gates read the day's trade count and loss, and before this decision is
    // counted.
    INT_KT_RollTodayStats(window);
    plain::Log(kDebug, std::string(kTag) + "start result_len=" + std::to_string(result.size()) +
                           ", final_len=" + std::to_string(finalText.size()));
    if (!ReadRecord(window, result, finalText, ctx.record)) {
        return;
    }
    // Checked before the request and task ids are stored below, so an answer of another run cannot
    // replace the console's ids.
    const std::string mismatch = INT_KT_TradeIdMismatch(ctx.record, run);
    if (!mismatch.empty()) {
        plain::Log(1, std::string(kTag) + "trade_result of another run refused: " + mismatch);
        INT_KT_AppendResult(window,
                            "[Paper] trade_result belongs to another run (" + mismatch + "). Wallet unchanged.");
        return;
    }
    KT_ConsoleSettings& s = KT_Settings();
    // Stored as soon as the record is accepted, so they stay set even if the wallet then fails to
    // load or save.
    s.request_id = plain::Trim(ctx.record.request_id);
    s.task_id = plain::Trim(ctx.record.task_id);
    ShowCorrelation(window, ctx.record);
    ApplyRecord(window, ctx);
}

void INT_KT_PaperApplyTradeFromResult(HWND window, const std::string& result, const std::string& finalText) {
    KT_RunIds run;
    run.session_id = KT_Settings().session_id;
    run.active_timer_id = KT_Settings().active_timer_id;
    INT_KT_PaperApplyTradeFromResult(window, result, finalText, run);
}
