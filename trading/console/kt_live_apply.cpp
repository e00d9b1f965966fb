// Live application of a trading decision. One run reads everything that decides it once, from one source: the
// effective form state says whether the run is live and on which venue, and the venue is not read again, so a
// venue changed while the decision was awaited cannot send an order to a venue the user did not arm. Only the
// trade_result of the answer at hand is used, and the live-order gate checks its ids against the run's.
//
// The side comes from the decision's closed vocabulary; the quantity is cut to the cash the venue holds and to the
// user's cap on one order's value; a sell never goes beyond what this console's own orders bought. The daily
// guardrails are checked before the order and fed with each accepted one, as for paper.
//
// The quantities that accepted live orders bought are kept in "LiveTrading\live_positions.json" beside the program
// and read afresh for every run; the file is replaced atomically, and one that exists but cannot be read stops
// live orders rather than being replaced. State: g_refreshPositions, the positions-view hook (atomic).
#include "trading/console/kt_live_apply.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_trade_record.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/console/kt_paper_buy.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kTag[] = "[Live] ";
constexpr char kNoOrder[] = " No live order executed.";
constexpr size_t kAnswerHeadChars = 240;
constexpr double kDustQty = 1e-10;

constexpr char kPositionsFolder[] = "LiveTrading\\";
constexpr char kPositionsFile[] = "live_positions.json";
std::atomic<KT_RefreshPositionsFn> g_refreshPositions{nullptr};

// What decides one run, read once at its start.
struct LiveRun {
    HWND window = nullptr;
    KT_FormState form;
    std::string venue;            // the run's venue key
    std::string expectedRequest;  // the run's request id, "" when it has none
    std::string expectedSession;  // the run's session id
};

// The order that a decision amounts to, before the gate sees it.
struct LiveOrderPlan {
    std::string pair;  // console form, "BASE/QUOTE"
    std::string side;  // "buy" or "sell"
    bool limit = false;
    double price = 0;  // the limit price, or the reference price a market order is valued at
    double qty = 0;
    std::string decisionId;
    std::string expectedId;
};

void INT_Line(const LiveRun& run, const std::string& text) {
    INT_KT_AppendResult(run.window, kTag + text);
}

std::string INT_PositionKey(const std::string& venue, const std::string& pair) {
    return plain::Lower(plain::Trim(venue)) + "|" + INT_KT_NormalizePairText(pair);
}

// Every open position of the console's live orders, by INT_PositionKey.
using PositionBook = std::map<std::string, KT_LivePosition>;

std::string INT_PositionsPath() {
    const std::string folder = plain::Utf8(UTL_GetProgramFolder()) + kPositionsFolder;
    UTL_MakeAllDirs(folder);
    return folder + kPositionsFile;
}

// False when the file exists but is not a positions document; a missing or empty file is an empty book.
bool INT_LoadBook(PositionBook& book) {
    book.clear();
    const std::wstring path = plain::Wide(INT_PositionsPath());
    if (UTL_FileExistsW(path) == 0) {
        return true;
    }
    std::string bytes;
    if (UTL_ReadFileBytesW(path, bytes) == 0) {
        return false;
    }
    if (plain::TrimWhite(bytes).empty()) {
        return true;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(bytes));
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), "positions") != kJsonTypeArray) {
        return false;
    }
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"positions");
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = "positions[" + std::to_string(i) + "].";
        KT_LivePosition held;
        held.qty = std::strtod(W_JSON_GetNumberByPathUtf8(doc.get(), at + "qty").c_str(), nullptr);
        held.avg_entry = std::strtod(W_JSON_GetNumberByPathUtf8(doc.get(), at + "avg_entry").c_str(), nullptr);
        if (held.qty > 0) {
            book[INT_PositionKey(W_JSON_GetStringByPathUtf8(doc.get(), at + "venue"),
                                 W_JSON_GetStringByPathUtf8(doc.get(), at + "pair"))] = held;
        }
    }
    return true;
}

// The shortest text that reads back as the same number.
std::string INT_Number(double value) {
    char text[40];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

bool INT_SaveBook(const PositionBook& book) {
    std::string text = "{\"positions\":[";
    for (const auto& [key, held] : book) {
        const size_t bar = key.find('|');
        text += (text.back() == '[' ? "" : ",") + std::string("{\"venue\":\"") +
                W_JSON_EscapeStringUtf8(key.substr(0, bar)) + "\",\"pair\":\"" +
                W_JSON_EscapeStringUtf8(key.substr(bar + 1)) + "\",\"qty\":" + INT_Number(held.qty) +
                ",\"avg_entry\":" + INT_Number(held.avg_entry) + "}";
    }
    text += "]}";
    return UTL_AtomicWriteFileW(plain::Wide(INT_PositionsPath()), text) == 1;
}

std::string INT_OrNone(const std::string& text) {
    const std::string t = plain::Trim(text);
    return t.empty() ? std::string("<none>") : t;
}

// The one source of "live" for a run is the effective form state; without one the run is not live.
bool INT_LiveRunOf(HWND window, LiveRun& run) {
    if (!INT_KT_BuildEffectiveFormState(window, run.form)) {
        MCP_Log(kLogDebug, "INT_KT_LiveApplyTradeFromResult: no effective form state, nothing applied");
        return false;
    }
    if (run.form.live == 0) {
        return false;
    }
    run.window = window;
    run.venue = INT_KT_NormalizeVenue(run.form.venue_key);
    run.expectedRequest = plain::Trim(run.form.request_id);
    run.expectedSession = plain::Trim(run.form.session_id);
    return true;
}

bool INT_PassVenueAndPromotion(const LiveRun& run) {
    KT_ConsoleSettings& s = KT_Settings();
    s.promotion_state = KT_MicroEffectivePromotionState();
    if (!INT_KT_VenueSupportsLive(run.venue)) {
        s.live_warning_state = "blocked_venue_unsupported";
        INT_Line(run, "Venue does not support live orders: " + plain::Trim(run.form.venue_display));
        return false;
    }
    if (KT_MicroIsLiveEnabled(s.promotion_state) == 0) {
        s.live_warning_state = "blocked_promotion_state";
        INT_Line(run, "Promotion state blocks live execution: " + s.promotion_state);
        return false;
    }
    return true;
}

bool INT_ReadDecision(const LiveRun& run,
                      const std::string& resultText,
                      const std::string& answerText,
                      KT_TradeResultRecord& record) {
    std::string found = INT_KT_ExtractTradeResult(resultText);
    if (found.empty()) {
        found = INT_KT_ExtractTradeResult(answerText);
    }
    if (found.empty()) {
        INT_Line(run, std::string("No trade_result JSON found.") + kNoOrder);
        return false;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(found));
    if (!doc || INT_KT_ReadTradeResult(doc.get(), record) == 0) {
        INT_Line(run, "Failed to parse trade_result JSON.");
        return false;
    }
    KT_ConsoleSettings& s = KT_Settings();
    s.request_id = plain::Trim(record.request_id);
    s.task_id = plain::Trim(record.task_id);
    return true;
}

void INT_TraceLines(const LiveRun& run, const KT_TradeResultRecord& r) {
    if (!plain::Trim(r.session_id).empty() || !plain::Trim(r.active_timer_id).empty()) {
        INT_Line(run, "Correlation: session=" + INT_OrNone(r.session_id) + " | timer=" + INT_OrNone(r.active_timer_id));
    }
    if (!plain::Trim(r.request_id).empty() || !plain::Trim(r.task_id).empty()) {
        INT_Line(run, "Correlation: request=" + INT_OrNone(r.request_id) + " | task=" + INT_OrNone(r.task_id));
    }
    if (!plain::Trim(r.scanner_top_pair).empty()) {
        INT_Line(run, "Scanner trace: top=" + plain::Trim(r.scanner_top_pair) + " | chosen=" + INT_OrNone(r.pair) +
                          " | rank=" + TIQ_Fixed(r.scanner_selected_rank, 0) +
                          " | gap=" + TIQ_Fixed(r.scanner_score_gap_from_top, 2));
    }
}

// The decision's pair, else the run's, else the console's current choice.
std::string INT_DecisionPair(const LiveRun& run, const KT_TradeResultRecord& record) {
    std::string pair = plain::Trim(record.pair);
    if (pair.empty()) {
        pair = plain::Trim(run.form.pair);
    }
    if (pair.empty()) {
        pair = INT_KT_CurrentPair();
    }
    return INT_KT_NormalizePairText(pair);
}

// The pair override and the whitelist bind the order as they bind the pair box: an override outside the whitelist
// trades nothing, an override trades only its own pair, and no order goes to a pair outside the whitelist.
bool INT_PairAllowed(const LiveRun& run, const std::string& pair) {
    const std::string override = INT_KT_NormalizePairText(run.form.pair_override);
    const std::string whitelist = run.form.pair_whitelist;
    if (!override.empty() && !INT_KT_PairInList(override, whitelist)) {
        INT_Line(run, "Override pair not in whitelist: " + override + "." + kNoOrder);
        return false;
    }
    if (!override.empty() && pair != override) {
        INT_Line(run, "Decision pair " + pair + " is not the override pair " + override + "." + kNoOrder);
        return false;
    }
    if (!INT_KT_PairInList(pair, whitelist)) {
        INT_Line(run, "Pair not in whitelist: " + pair + "." + kNoOrder);
        return false;
    }
    return true;
}

bool INT_GuardrailsAllow(const LiveRun& run) {
    std::string blocking;
    std::string warnings;
    if (!INT_KT_GuardCheck(run.window, blocking, warnings)) {
        INT_KT_AppendResult(run.window, "[Guardrails] Live order blocked: " + blocking);
        return false;
    }
    if (!warnings.empty()) {
        INT_KT_AppendResult(run.window, "[Guardrails] " + warnings);
    }
    return true;
}

// The decision's own quantity, else its notional at its entry price (at the order's price without one).
double INT_DecisionQty(const KT_TradeResultRecord& r, double price) {
    if (r.qty > 0) {
        return r.qty;
    }
    const double valuedAt = r.entry_price > 0 ? r.entry_price : price;
    return r.notional_usd > 0 && valuedAt > 0 ? r.notional_usd / valuedAt : 0;
}

// The learned policy's cap on one position, in percent of the account's quote cash; 0 without a learned policy.
double INT_LearnedPositionPct() {
    KT_LearnedLimits limits;
    return INT_KT_ReadLearnedLimits(limits) ? limits.max_position_pct : 0;
}

// Cuts the quantity to what the run may trade: the user's cap on one order's value, and for a buy the venue's
// quote cash after the fee and the learned cap on one position. Each cut is a console line.
double INT_CappedQty(const LiveRun& run, const LiveOrderPlan& plan) {
    double qty = plan.qty;
    std::string reason;
    const double maxNotional = KT_LiveTradingSettings().maxOrderNotional;
    if (maxNotional > 0 && qty * plan.price > maxNotional) {
        qty = maxNotional / plan.price;
        reason = "max_order_notional";
    }
    if (plan.side == "buy") {
        const double feeRate = std::max(KT_Settings().paper_fee_bps, 0.0) / 10000;
        const double cash = std::max(INT_KT_VenueCashBalance(run.venue), 0.0);
        const double cashQty = cash / (1 + feeRate) / plan.price;
        if (cashQty < qty) {
            qty = cashQty;
            reason = "cash_limit";
        }
        const double positionQty = INT_LearnedPositionPct() * cash / 100 / plan.price;
        if (positionQty > 0 && positionQty < qty) {
            qty = positionQty;
            reason = "learned_position_cap";
        }
    }
    if (!reason.empty()) {
        INT_Line(run, "Quantity capped for " + plan.pair + ": " + TIQ_Fixed(plan.qty, 8) + " -> " + TIQ_Fixed(qty, 8) +
                          " (" + reason + ")");
    }
    return qty;
}

// The decision is checked against the run's request id when the run has one, else its session id.
void INT_SetDecisionIds(const LiveRun& run, const KT_TradeResultRecord& r, LiveOrderPlan& plan) {
    if (!run.expectedRequest.empty()) {
        plan.decisionId = plain::Trim(r.request_id);
        plan.expectedId = run.expectedRequest;
    } else {
        plan.decisionId = plain::Trim(r.session_id);
        plan.expectedId = run.expectedSession;
    }
}

// The side, the pair and the guardrails: what the decision may trade at all.
bool INT_ChooseOrder(const LiveRun& run, const KT_TradeResultRecord& r, LiveOrderPlan& plan) {
    plan.side = INT_KT_DecisionSide(r.decision);
    if (plan.side != "buy" && plan.side != "sell") {
        INT_Line(run, "HOLD/NO-TRADE decision received.");
        return false;
    }
    plan.pair = INT_DecisionPair(run, r);
    if (!INT_PairAllowed(run, plan.pair) || !INT_GuardrailsAllow(run)) {
        return false;
    }
    INT_SetDecisionIds(run, r, plan);
    return true;
}

// Price and quantity. A buy that names neither a quantity nor a notional has nothing to size and asks the
// exchange for nothing; a sell takes what the engine holds when its own quantity is missing or larger.
bool INT_SizeOrder(const LiveRun& run, const KT_TradeResultRecord& r, const PositionBook& book, LiveOrderPlan& plan) {
    plan.limit = plain::Trim(r.order_type) == "limit" && r.entry_price > 0;
    const bool sizable = r.qty > 0 || r.notional_usd > 0 || plan.side == "sell";
    if (sizable) {
        plan.price = plan.limit ? r.entry_price : KT_LiveReferencePrice(run.venue, plan.pair);
        if (!(plan.price > 0)) {
            plan.price = r.entry_price;
        }
    }
    plan.qty = INT_DecisionQty(r, plan.price);
    if (plan.side == "sell") {
        const auto it = book.find(INT_PositionKey(run.venue, plan.pair));
        const double held = it == book.end() ? 0 : it->second.qty;
        plan.qty = plan.qty > 0 && plan.qty < held ? plan.qty : held;
    }
    if (plan.qty > 0 && !(plan.price > 0)) {
        INT_Line(run, "No price for " + plan.pair + "." + kNoOrder);
        return false;
    }
    if (plan.qty > 0) {
        plan.qty = INT_CappedQty(run, plan);
    }
    if (!(plan.qty > 0)) {
        INT_Line(run, "No executable quantity for " + plan.pair + ".");
        return false;
    }
    return true;
}

// Binance answers a placed order with the order's numeric "orderId"; its refusals carry a "code" instead.
bool INT_BinanceAccepted(const std::string& answer) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    return doc && W_JSON_GetTypeByPathUtf8(doc.get(), "orderId") == kJsonTypeNumber &&
           W_JSON_GetTypeByPathUtf8(doc.get(), "code") == 0;
}

// Sends the order; the gate has just given this thread its permit. True when the exchange accepted it.
bool INT_SendOrder(const LiveRun& run,
                   const LiveOrderPlan& plan,
                   const std::string& key,
                   const std::string& secret,
                   std::string& answer) {
    if (run.venue == "kraken") {
        KrakenCallCredentials call(key, secret);
        answer = plain::Utf8(KRAKEN_AddOrder(INT_KT_KrakenPairCode(plan.pair), plan.limit ? "limit" : "market",
                                             plan.side, plan.qty, plan.limit ? plan.price : 0));
        return INT_KT_KrakenOrderAccepted(answer);
    }
    BinanceCallCredentials call(key, secret);
    const std::string symbol = INT_KT_BinanceSymbol(plan.pair);
    std::wstring placed;
    if (plan.limit) {
        placed = BINANCE_PlaceOrder(symbol, plain::Upper(plan.side), "LIMIT", plan.qty, plan.price, 0, "GTC");
    } else {
        placed = plan.side == "sell" ? BINANCE_MarketSell(symbol, plan.qty) : BINANCE_MarketBuy(symbol, plan.qty);
    }
    answer = plain::Utf8(placed);
    if (answer.empty()) {
        answer = plain::Utf8(BINANCE_GetLastMessage());
        return false;
    }
    return INT_BinanceAccepted(answer);
}

bool INT_ReadBook(const LiveRun& run, PositionBook& book) {
    if (INT_LoadBook(book)) {
        return true;
    }
    MCP_Log(kLogError, "INT_KT_LiveApplyTradeFromResult: unreadable " + INT_PositionsPath());
    INT_Line(run, "Live positions file cannot be read: " + INT_PositionsPath() + "." + kNoOrder);
    return false;
}

bool INT_LoadKeys(const LiveRun& run, std::string& key, std::string& secret) {
    const bool kraken = run.venue == "kraken";
    if ((kraken ? INT_KT_LoadKrakenKeys(key, secret) : INT_KT_LoadBinanceKeys(key, secret)) == 1) {
        return true;
    }
    INT_Line(run, kraken ? "Kraken credentials missing." : "Binance credentials missing.");
    return false;
}

// An accepted order counts as filled at the price it was valued at: the position and today's guardrail
// statistics take it at once.
void INT_RecordFill(const LiveRun& run, const LiveOrderPlan& plan, PositionBook& book) {
    const std::string key = INT_PositionKey(run.venue, plan.pair);
    KT_LivePosition& held = book[key];
    double realised = 0;
    if (plan.side == "buy") {
        held.avg_entry = (held.qty * held.avg_entry + plan.qty * plan.price) / (held.qty + plan.qty);
        held.qty += plan.qty;
    } else {
        const double feeRate = std::max(KT_Settings().paper_fee_bps, 0.0) / 10000;
        realised = plan.qty * (plan.price - held.avg_entry) - plan.qty * plan.price * feeRate;
        held.qty -= plan.qty;
    }
    if (held.qty <= kDustQty) {
        book.erase(key);
    }
    // The order stands at the exchange whatever happens to the file: the line tells the user what to check.
    if (!INT_SaveBook(book)) {
        MCP_Log(kLogError, "INT_KT_LiveApplyTradeFromResult: cannot save " + INT_PositionsPath());
        INT_Line(run, "Position not saved to " + INT_PositionsPath() + "; check it before the next sell.");
    }
    INT_KT_GuardRecordTrade(run.window, true, realised);
}

void INT_RefreshPositions(HWND window) {
    const KT_RefreshPositionsFn refresh = g_refreshPositions.load();
    if (refresh == nullptr) {
        MCP_Log(kLogDebug, "INT_KT_LiveApplyTradeFromResult: no positions view to refresh");
        return;
    }
    refresh(window);
}

// The gate, immediately followed by the order request that its permit is for.
void INT_Execute(const LiveRun& run,
                 const LiveOrderPlan& plan,
                 const std::string& key,
                 const std::string& secret,
                 PositionBook& book) {
    KtLiveOrder order;
    order.venue = run.venue;
    order.pair = plan.pair;
    order.notional = plan.qty * plan.price;
    order.fromModelDecision = true;
    order.decisionId = plan.decisionId;
    order.expectedId = plan.expectedId;
    KtLivePermitScope permit;
    KtLiveGateVerdict verdict;
    if (KT_LiveGate(order, verdict) == 0) {
        INT_Line(run, "Live order gate refused: " + verdict.code + ": " + verdict.message + kNoOrder);
        return;
    }
    std::string answer;
    const bool accepted = INT_SendOrder(run, plan, key, secret, answer);
    const bool kraken = run.venue == "kraken";
    const std::string outcome = kraken ? (accepted ? "Kraken order submitted: " : "Kraken order rejected: ")
                                       : (accepted ? "Binance order submitted: " : "Binance order failed: ");
    INT_Line(run, outcome + answer.substr(0, kAnswerHeadChars));
    if (accepted) {
        INT_RecordFill(run, plan, book);
    }
    INT_RefreshPositions(run.window);
}

}  // namespace

// Kraken took the order only when its error list is empty and it names the order's transaction id.
bool INT_KT_KrakenOrderAccepted(const std::string& answer) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return false;
    }
    const int32_t errorType = W_JSON_GetTypeByPathUtf8(doc.get(), "error");
    const bool noError =
        errorType == 0 || (errorType == kJsonTypeArray && W_JSON_ArrayGetLength(doc.get(), L"error") == 0);
    return noError && W_JSON_GetTypeByPathUtf8(doc.get(), "result.txid") == kJsonTypeArray &&
           W_JSON_ArrayGetLength(doc.get(), L"result.txid") > 0;
}

void INT_KT_LiveApplyTradeFromResult(HWND window, const std::string& resultText, const std::string& answerText) {
    LiveRun run;
    if (window == nullptr || !INT_LiveRunOf(window, run) || !INT_PassVenueAndPromotion(run)) {
        return;
    }
    KT_TradeResultRecord record;
    if (!INT_ReadDecision(run, resultText, answerText, record)) {
        return;
    }
    INT_TraceLines(run, record);
    LiveOrderPlan plan;
    std::string key;
    std::string secret;
    PositionBook book;
    // The credentials come before the sizing: without them the venue's cash cannot be read either.
    if (INT_ChooseOrder(run, record, plan) && INT_LoadKeys(run, key, secret) && INT_ReadBook(run, book) &&
        INT_SizeOrder(run, record, book, plan)) {
        INT_Execute(run, plan, key, secret, book);
    }
}

KT_LivePosition INT_KT_LivePosition(const std::string& venue, const std::string& pair) {
    PositionBook book;
    INT_LoadBook(book);
    const auto it = book.find(INT_PositionKey(venue, pair));
    return it == book.end() ? KT_LivePosition() : it->second;
}

void INT_KT_SetRefreshPositionsHook(KT_RefreshPositionsFn fn) {
    g_refreshPositions.store(fn);
}
