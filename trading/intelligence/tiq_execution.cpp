// Execution routing. The promotion stage and console texts belong to tiq_micro (its own lock), and every paper
// trade appends its record to the open-trades file in one write; g_TradeIdLock guards only the last trade id given.
// A live order passes the live-order gate right before it is sent.
#include "trading/intelligence/tiq_execution.h"

#include <algorithm>
#include <mutex>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/artifacts/run_artifacts.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_contract.h"
#include "trading/intelligence/tiq_micro.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Limit for the paper trade record; the run artifact has its own, larger limit below.
constexpr size_t kRecordAnalysisChars = 500;

std::mutex g_TradeIdLock;
std::string g_LastTradeId;     // guarded by g_TradeIdLock
int32_t g_TradeIdRepeats = 0;  // ids already given after g_LastTradeId in its millisecond; same lock
constexpr size_t kArtifactAnalysisChars = 1000;

// Pads with zeros on the left and never shortens: 42 at width 6 gives 000042, while a longer
// number comes back whole. Meant for values of 0 or more, since a minus sign would end up behind
// the zeros.
std::string INT_Digits(int64_t value, size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) {
        s.insert(0, width - s.size(), '0');
    }
    return s;
}

void INT_SetStatus(TiqRouteOut& out, const std::string& status, const std::string& note) {
    out.status = status;
    out.note = note;
}

// The contract's and the artifact's shared head: version, profile, strategy, stage, readiness, console texts.
void INT_SetContractHead(int32_t doc) {
    // One read supplies profile, strategy and stage, so the three values within one document
    // belong together.
    const KT_MicroContractSettingsRec s = KT_MicroContractSettings();
    TIQ_SetNum(doc, "contract_version", KT_MicroContractVersion());
    TIQ_SetStr(doc, "profile_version", KT_MicroNormalizeProfileVersion(s.profileVersion));
    TIQ_SetStr(doc, "strategy_key", KT_MicroNormalizeStrategyKey(s.strategyKey));
    TIQ_SetStr(doc, "promotion_state", KT_MicroNormalizePromotionState(s.promotionState));
    TIQ_SetStr(doc, "promotion_readiness", KT_PromotionReadiness());
    TIQ_SetStr(doc, "session_id", KT_SessionId());
    TIQ_SetStr(doc, "active_timer_id", KT_ActiveTimerId());
}

// The live order of a routed decision as the live-order gate judges it: every routed decision was written by a model.
KtLiveOrder INT_LiveOrder(const TiqRouteIn& in, const TiqRouteOut& out) {
    KtLiveOrder order;
    order.venue = "kraken";
    order.pair = in.pair;
    // Sizing must already have run, because the gate judges the notional computed there and not a
    // figure from the decision.
    order.notional = out.sizing.notional;
    order.fromModelDecision = true;
    // Both ids are handed over untouched; this helper compares nothing and leaves the verdict to
    // the gate.
    order.decisionId = in.decisionId;
    order.expectedId = in.expectedDecisionId;
    order.decisionSource = in.decisionSource;
    return order;
}

}  // namespace

// An empty or blank venue counts as Kraken, and case and outer blanks are ignored, so " kraken "
// gives 1.
int32_t TIQC_IsKrakenVenue(const std::string& venue) {
    const std::string v = plain::Upper(plain::Trim(venue));
    return v.empty() || v == "KRAKEN" ? 1 : 0;
}

// More than a query: it stores the effective promotion state back before testing it, so a call can
// change the state others read.
int32_t TIQC_IsLiveEnabled() {
    const std::string state = KT_MicroEffectivePromotionState();
    KT_SetPromotionState(state);
    return KT_MicroIsLiveEnabled(state);
}

// Two trades within one millisecond would share the time-based id, and a later close or report would then find
// the wrong record: the second and later ids of one millisecond carry a running number after one more "_".
std::string TIQC_NewTradeId(const std::string& mode) {
    std::string time = TIQ_LocalTime();
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    // The last part is the millisecond of the day, modulo one million: 09:15:30.123 is 33330123
    // and gives 330123. That remainder recurs every 1000 seconds, which the date and time parts in
    // front make up for.
    const std::string id = std::string(TIQC_NormalizeMode(mode) == "live" ? "LT_" : "PT_") + TIQ_LocalDate() + "_" +
                           time + "_" + INT_Digits(TIQ_LocalMsOfDay() % 1000000, 6);
    // Only the comparison and the counter need the lock; the text of the id is put together before
    // it.
    std::lock_guard<std::mutex> hold(g_TradeIdLock);
    if (id != g_LastTradeId) {
        g_LastTradeId = id;
        g_TradeIdRepeats = 0;
        return id;
    }
    // The counter is raised first and one is added, so the first repeat ends in _2 and the next in
    // _3; the plain id counts as the first.
    return id + "_" + std::to_string(++g_TradeIdRepeats + 1);
}

std::string TIQC_OpenTradesPath() {
    return TIQ_LearningFolder() + "open_trades.json";
}

// Writes one open paper position to the trades file. A position id given by the caller is kept,
// and an empty or blank one is filled in, so the caller learns the id through the same parameter.
int32_t TIQC_ExecutePaperTrade(const std::string& pair,
                               const std::string& action,
                               double entryPrice,
                               double stopLoss,
                               double takeProfit,
                               double confidence,
                               const std::string& analysis,
                               double qty,
                               double notional,
                               double price,
                               std::string& positionId,
                               std::string& record) {
    // Cleared first so that an early return cannot leave a previous record in the caller's string.
    record.clear();
    if (plain::Trim(positionId).empty()) {
        positionId = TIQC_NewTradeId("paper");
    }
    // The price used for sizing wins over the decision's entry, so qty, notional and entry in the
    // record fit together. The parameter is a copy, so the caller's entry does not change.
    if (price > 0) {
        entryPrice = price;
    }
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return 0;
    }
    const int32_t d = doc.get();
    const std::string normalized = TIQC_NormalizeAction(action);
    TIQ_SetStr(d, "trade_id", positionId);
    TIQ_SetStr(d, "position_id", positionId);
    TIQ_SetStr(d, "session_id", KT_SessionId());
    TIQ_SetStr(d, "active_timer_id", KT_ActiveTimerId());
    TIQ_SetStr(d, "timestamp", TIQ_LocalDate() + " " + TIQ_LocalTime());
    TIQ_SetStr(d, "mode", "paper");
    TIQ_SetStr(d, "pair", pair);
    TIQ_SetStr(d, "action", normalized);
    TIQ_SetNum(d, "entry_price", entryPrice);
    TIQ_SetNum(d, "stop_loss", stopLoss);
    TIQ_SetNum(d, "take_profit", takeProfit);
    TIQ_SetNum(d, "confidence", confidence);
    TIQ_SetNum(d, "qty", qty);
    TIQ_SetNum(d, "notional_usd", notional);
    TIQ_SetStr(d, "status", "open");
    TIQ_SetStr(d, "analysis", TIQ_Head(analysis, kRecordAnalysisChars));
    record = TIQ_DocText(d);
    // A record that did not reach the file is no paper trade: reporting it as logged would lose it silently.
    if (!TIQ_AppendFile(TIQC_OpenTradesPath(), record + "\r\n")) {
        MCP_Log(kLogError, "Paper trade not logged: cannot append to " + TIQC_OpenTradesPath());
        return 0;
    }
    MCP_Log(kLogInfo, "Paper trade logged: " + normalized + " " + pair + " @ " + TIQ_Fixed(entryPrice, 2) +
                          ", qty=" + TIQ_Mask(qty, 8) + ", position_id=" + positionId);
    return 1;
}

// Sends a market order made of pair, side and quantity; the price levels are not part of it. The
// checks run from venue to credentials, and response stays empty for a refusal at that stage, with
// 0 as the result.
int32_t TIQC_ExecuteLiveTrade(const std::string& pair,
                              const std::string& action,
                              double /*entryPrice*/,
                              double /*stopLoss*/,
                              double /*takeProfit*/,
                              const std::string& exchangeText,
                              double qty,
                              std::string& positionId,
                              std::string& response) {
    response.clear();
    if (TIQC_IsKrakenVenue(exchangeText) == 0) {
        MCP_Log(kLogError, "Live trade rejected for non-certified exchange: " + exchangeText);
        return 0;
    }
    if (plain::Trim(positionId).empty()) {
        positionId = TIQC_NewTradeId("live");
    }
    const std::string exchange = exchangeText.empty() ? "KRAKEN" : exchangeText;
    const std::string normalized = TIQC_NormalizeAction(action);
    // An action other than BUY or SELL leaves the side empty and ends the call before credentials
    // are loaded.
    const std::string side = normalized == "BUY" ? "buy" : (normalized == "SELL" ? "sell" : "");
    if (side.empty()) {
        return 0;
    }
    // The negated comparison also refuses a NaN quantity.
    if (!(qty > 0)) {
        MCP_Log(kLogError, "Live trade rejected: quantity <= 0 for " + pair);
        return 0;
    }
    std::string key;
    std::string secret;
    if (TIQC_LoadKrakenCredentials(key, secret) == 0) {
        MCP_Log(kLogError, "Live trade rejected: Kraken credentials missing");
        return 0;
    }
    bool sent = false;
    {
        // The order call takes neither key nor secret, so it has to stay inside this block, where
        // the credentials object is alive. The block ends before the answer is examined.
        KrakenCallCredentials call(key, secret);
        // The venue test above trims; this one does not, so " Kraken" with a blank never sends an order.
        if (plain::Upper(exchange) != "KRAKEN") {
            response = "{\"error\": \"Live trading is certified for Kraken only\"}";
        } else {
            response = HTP_WideToUtf8(KRAKEN_AddOrder(TIQC_KrakenPairCode(pair), "market", side, qty, 0));
            sent = true;
        }
    }
    JsonDoc answer = TIQ_ParseDoc(response);
    // An answer that cannot be parsed counts as refused, and so does a filled error array; an
    // empty error array means the order was accepted. The refusal text written above holds error
    // as a string, which this test does not catch, hence the separate sent flag.
    const bool refused =
        !answer || (TIQ_Type(answer.get(), "error") == 2 && W_JSON_ArrayGetLength(answer.get(), L"error") > 0);
    if (!sent || refused) {
        MCP_Log(kLogError, "Live trade failed: " + response);
        return 0;
    }
    MCP_Log(kLogInfo, "Live trade executed: " + normalized + " " + pair + ", qty=" + TIQ_Mask(qty, 8) +
                          ", position_id=" + positionId);
    return 1;
}

// Reads the position id, sizing and artifact path from out, so the router must have settled them
// before calling.
std::string TIQC_BuildExecutionContract(const TiqRouteIn& in, const TiqRouteOut& out) {
    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        // Falls back to an empty object so that the caller still gets parseable JSON.
        return "{}";
    }
    const int32_t d = doc.get();
    const TradeSizing& s = out.sizing;
    INT_SetContractHead(d);
    TIQ_SetStr(d, "source", in.source);
    TIQ_SetStr(d, "mode_requested", out.mode);
    TIQ_SetStr(d, "mode_applied", out.appliedMode);
    TIQ_SetStr(d, "exchange", in.exchange);
    TIQ_SetNum(d, "execute_requested", in.execute != 0 ? 1 : 0);
    // The same floor the router applies, so the contract shows the threshold that was really used:
    // -5 is written as 0.
    TIQ_SetNum(d, "min_confidence", std::max(in.minConfidence, 0));
    TIQ_SetStr(d, "pair", in.pair);
    TIQ_SetStr(d, "action", TIQC_NormalizeAction(in.action));
    TIQ_SetNum(d, "confidence", in.confidence);
    TIQ_SetNum(d, "entry_price", in.entryPrice);
    TIQ_SetNum(d, "stop_loss", in.stopLoss);
    TIQ_SetNum(d, "take_profit", in.takeProfit);
    TIQ_SetStr(d, "position_id", out.positionId);
    TIQ_SetNum(d, "live_gate_open", out.liveGateOpen);
    TIQ_SetNum(d, "price_used", s.price);
    TIQ_SetNum(d, "qty", s.qty);
    TIQ_SetStr(d, "quote_currency", TIQC_PairQuote(in.pair));
    TIQ_SetNum(d, "notional_quote", s.notional);
    TIQ_SetNum(d, "free_cash_quote", s.freeCash);
    TIQ_SetNum(d, "risk_budget_quote", s.riskBudget);
    // The usd keys repeat the quote values without conversion, so a change to one set belongs in
    // the other too.
    TIQ_SetNum(d, "notional_usd", s.notional);
    TIQ_SetNum(d, "free_cash_usd", s.freeCash);
    TIQ_SetNum(d, "risk_budget_usd", s.riskBudget);
    TIQ_SetNum(d, "eligible_live_pair", s.eligible);
    TIQ_SetStr(d, "sizing_status", s.status);
    TIQ_SetStr(d, "sizing_reason", s.reason);
    TIQ_SetStr(d, "live_warning_state", KT_LiveWarningState());
    TIQ_SetStr(d, "run_artifact_path", out.runArtifactPath);
    TIQ_SetStr(d, "order_type", "market");
    TIQC_MergeTradeContractFields(d, in.decisionJson);
    return TIQ_DocText(d);
}

// Always 1: every refusal is a status and note; the contract and the run artifact are produced in every case.
int32_t TIQC_RouteExecution(const TiqRouteIn& in, TiqRouteOut& out) {
    out = TiqRouteOut{};
    // Comes before any read of the promotion stage or the contract head, so that everything below
    // works with normalised values.
    KT_MicroNormalizeGlobals();
    out.mode = TIQC_NormalizeMode(in.mode);
    out.appliedMode = out.mode;
    // Read for paper runs as well, because the contract reports the gate in either mode.
    out.liveGateOpen = TIQC_IsLiveEnabled();
    const int32_t minConfidence = std::max(in.minConfidence, 0);
    const std::string action = TIQC_NormalizeAction(in.action);
    // Sizing runs even when nothing will be executed: the contract lists its figures, and the
    // checks below need its status.
    TIQC_SizeTrade(out.mode, in.pair, action, in.entryPrice, in.stopLoss, out.sizing);

    // The first matching case wins, so the order decides what is reported. A HOLD at confidence 55
    // with a minimum of 60 ends as no_action, not as blocked.
    if (in.execute == 0) {
        INT_SetStatus(out, "analysis_only", "analysis_only");
    } else if (TIQC_IsTradeAction(action) == 0) {
        INT_SetStatus(out, "no_action", "no_action");
    } else if (minConfidence > in.confidence) {
        INT_SetStatus(out, "blocked", "confidence_below_threshold");
    } else if (out.sizing.status == "blocked") {
        INT_SetStatus(out, "blocked", out.sizing.reason);
    } else if (out.mode != "live") {
        out.positionId = TIQC_NewTradeId("paper");
        const int32_t ok = TIQC_ExecutePaperTrade(in.pair, action, in.entryPrice, in.stopLoss, in.takeProfit,
                                                  in.confidence, in.analysis, out.sizing.qty, out.sizing.notional,
                                                  out.sizing.price, out.positionId, out.adapterText);
        INT_SetStatus(out, ok ? "executed" : "failed", ok ? "paper_trade_logged" : "paper_trade_failed");
    } else if (TIQC_IsKrakenVenue(in.exchange) == 0) {
        INT_SetStatus(out, "blocked", "live_trade_not_certified");
    } else if (out.liveGateOpen == 0) {
        INT_SetStatus(out, "gated", "live_trade_gated_paper_first");
    } else {
        // Declared ahead of the gate call so that it lives through both the check and the order; a
        // narrower scope would end it before the order is sent.
        KtLivePermitScope permit;
        KtLiveGateVerdict verdict;
        if (KT_LiveGate(INT_LiveOrder(in, out), verdict) == 0) {
            // The verdict code in lower case becomes the note, and the refusal JSON takes the
            // place of an exchange answer. No position id is created on this path.
            INT_SetStatus(out, "gated", plain::Lower(verdict.code));
            out.adapterText = KT_LiveGateRefusalJson(verdict);
        } else {
            out.positionId = TIQC_NewTradeId("live");
            const int32_t ok = TIQC_ExecuteLiveTrade(in.pair, action, in.entryPrice, in.stopLoss, in.takeProfit,
                                                     in.exchange, out.sizing.qty, out.positionId, out.adapterText);
            INT_SetStatus(out, ok ? "executed" : "failed", ok ? "live_trade_executed" : "live_trade_failed");
        }
    }

    // The order of these steps matters: the contract contains the artifact path, and the artifact
    // contains the finished contract.
    out.runArtifactPath = KT_MicroRunArtifactPath(out.mode);
    out.contractJson = TIQC_BuildExecutionContract(in, out);

    JsonDoc result = TIQ_NewObjectDoc();
    // If no document can be created, only the artifact write is skipped; status, note and contract
    // are already in out.
    if (result) {
        const int32_t d = result.get();
        INT_SetContractHead(d);
        TIQ_SetStr(d, "source", in.source);
        TIQ_SetStr(d, "mode_requested", out.mode);
        TIQ_SetStr(d, "mode_applied", out.appliedMode);
        TIQ_SetStr(d, "pair", in.pair);
        TIQ_SetStr(d, "action", action);
        TIQ_SetStr(d, "execution_status", out.status);
        TIQ_SetStr(d, "execution_note", out.note);
        TIQ_SetStr(d, "live_warning_state", KT_LiveWarningState());
        TIQ_SetStr(d, "analysis", TIQ_Head(in.analysis, kArtifactAnalysisChars));
        TIQ_SetStr(d, "execution_contract_json", out.contractJson);
        TIQ_SetStr(d, "run_artifact_path", out.runArtifactPath);
        // The contract is kept as text in one field and its trade fields are merged in as well, so
        // they can be read without parsing that text.
        TIQC_MergeTradeContractFields(d, out.contractJson);
        KT_MicroWriteRunArtifact(out.runArtifactPath, out.contractJson, TIQ_DocText(d));
    }
    return 1;
}
