// TradingKraken tools. No state of their own: the budget, the response cache and the audit file belong to the
// Kraken client, the paper account to kraken_paper.cpp. Handlers run on the connection thread of a tool call
// (inside the server's request lock) or on any in-process caller's thread.
#include "trading/intelligence/tradingkraken_tools.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/kraken_budget.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/kraken_paper.h"
#include "trading/intelligence/ti_text.h"

namespace {

// Both texts reach clients only through TK_DisabledAnswer, so the four account and order handlers
// at the end of the file give the same refusal.
constexpr char kDisabledCode[] = "LIVE_TRADING_DISABLED_FOR_PAPER_EXPERIMENT";
constexpr char kDisabledMessage[] = "Kraken private and live operations are disabled in this paper experiment build.";
// Both paper handlers cut the client's note with this limit before passing it on, so a note of any
// length is accepted and not refused.
constexpr size_t kNoteKeep = 300;

// Answers are UTF-8 (the exchange's texts, the client's decision ids and notes), so they go in as UTF-16.
int32_t INT_Completed(const std::string& utf8) {
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(utf8));
}

// Gives the bare JSON literal, so callers place it in the document without quotes.
const char* INT_Bool(bool b) {
    return b ? "true" : "false";
}

// True when the text is an exchange document whose "error" array holds an error (Kraken answers every request
// with such an array: empty on success, and an entry beginning with "W" is a warning beside a usable result);
// `errors` then holds the error texts joined by "; ".
bool INT_ExchangeErrors(const std::string& raw, std::string& errors) {
    // Cleared first, so a caller that reuses the string never reports texts from an earlier
    // document.
    errors.clear();
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(raw)));
    // Text that does not parse gives false with no error texts. False therefore means "no error
    // was found", not "the answer is usable"; callers test for an empty answer themselves where it
    // matters.
    if (!doc) {
        return false;
    }
    bool failed = false;
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"error");
    for (int32_t i = 0; i < count; ++i) {
        const std::string entry =
            HTP_WideToUtf8(W_JSON_GetValueAsString(doc.get(), L"error[" + std::to_wstring(i) + L"]"));
        // With ["WGeneral:a","EGeneral:b","EOrder:c"] the first entry is skipped, `errors` becomes
        // "EGeneral:b; EOrder:c" and the result is true. The separate flag is needed because an
        // empty entry also counts as an error but adds no text.
        if (!plain::StartsWith(entry, "W")) {
            errors += (errors.empty() ? "" : "; ") + entry;
            failed = true;
        }
    }
    return failed;
}

// The failure answer of a market-data request that brought no usable answer: the budget's code when this request
// was refused by the daily budget (a cached answer never is), else "REQUEST_FAILED" with the tool's message and
// the exchange's error texts, when it sent any.
int32_t INT_RequestFailed(const std::string& tool, const std::string& failure, const std::string& errors) {
    // Both getters describe the client's latest request, so this has to run before anything else
    // sends one. The cached test comes first so that a budget code is not reported for an answer
    // that came from the cache.
    const std::string budgetCode = KRAKEN_LastRequestCached() != 0 ? std::string() : KRAKEN_LastBudgetError();
    if (!budgetCode.empty()) {
        return MCP_IO_FailedResponse(tool, budgetCode, "Kraken raw request was blocked by the paper-week budget.");
    }
    return MCP_IO_FailedResponse(tool, "REQUEST_FAILED", errors.empty() ? failure : failure + " Details: " + errors);
}

// The three public tools: GetTicker, GetOrderBook and GetAssetPairs. The client's wrappers answer a refused or
// failed request with an error document of their own, so an error document is a failure whoever wrote it.
int32_t INT_PublicAnswer(const std::string& tool,
                         const std::string& endpoint,
                         const std::wstring& answer,
                         const std::string& failure) {
    const std::string raw = HTP_WideToUtf8(answer);
    std::string errors;
    // An empty answer ends the test before the parse and leaves `errors` empty, so the failure
    // message then carries no "Details:" part. Any other answer is wrapped unchanged, warnings
    // included.
    if (raw.empty() || INT_ExchangeErrors(raw, errors)) {
        return INT_RequestFailed(tool, failure, errors);
    }
    return INT_Completed(TK_RawAnswer(tool, endpoint, raw));
}

// The answer for a paper-account file that could not be read or written (a kKpe... result below 0).
int32_t INT_PaperFileFailed(const std::string& tool, int32_t outcome) {
    // The default branch takes every value not listed, so a new negative result needs its own case
    // here; otherwise it is reported as an order kept without its ledger line. Callers must pass
    // only results below 0.
    switch (outcome) {
        case kKpeStateUnreadable:
            return MCP_IO_FailedResponse(tool, "PAPER_STATE_UNREADABLE",
                                         "The paper state file exists but could not be read; it was left unchanged.");
        case kKpeStateWriteFailed:
            return MCP_IO_FailedResponse(tool, "PAPER_STATE_WRITE_FAILED",
                                         "The paper state file could not be written; the order was not applied.");
        case kKpeLedgerUnreadable:
            return MCP_IO_FailedResponse(
                tool, "PAPER_LEDGER_UNREADABLE",
                "The paper ledger could not be read to check the decision_id; the order was not applied.");
        case kKpeLedgerWriteFailed:
            return MCP_IO_FailedResponse(tool, "PAPER_LEDGER_WRITE_FAILED",
                                         "The paper ledger could not be written; the order was not applied.");
        default:  // kKpeLedgerWriteFailedKept
            return MCP_IO_FailedResponse(tool, "PAPER_LEDGER_WRITE_FAILED",
                                         "The paper ledger could not be written and the account could not be "
                                         "restored: the account holds the order without its ledger line.");
    }
}

}  // namespace

// --- argument readers

std::string TK_ArgText(int32_t doc, const std::string& name) {
    // An argument may sit at the top level, under "params" or under "arguments"; within one pass
    // the earlier place wins. An empty value counts as absent and the search goes on.
    const std::wstring paths[] = {ToolArgs::WidePath(name), plain::Wide("params." + name),
                                  plain::Wide("arguments." + name)};
    std::wstring found;
    for (const std::wstring& path : paths) {
        found = W_JSON_GetStringByPath(doc, path);
        if (!found.empty()) {
            break;
        }
    }
    // The second reader runs only when the first found nothing at all three paths. A value the
    // first reader finds under "arguments" therefore wins over one that only the second can read
    // at the top level.
    if (found.empty()) {
        for (const std::wstring& path : paths) {
            found = W_JSON_GetValueAsString(doc, path);
            if (!found.empty()) {
                break;
            }
        }
    }
    // Trimming comes after the search, so a value of blanks alone ends the search and still
    // reaches the caller as empty text.
    return plain::Trim(HTP_WideToUtf8(found));
}

// Reads through the text lookup, so a number is found in the same three places and in the same
// order as a text argument.
double TK_ArgNumber(int32_t doc, const std::string& name) {
    return INT_TI_LeadingNumber(TK_ArgText(doc, name));
}

// Callers check the converted integer, not the text the client sent, so range checks belong after
// this call.
int32_t TK_ArgInt(int32_t doc, const std::string& name) {
    return INT_TI_RoundToInt(TK_ArgNumber(doc, name));
}

// --- helpers

std::wstring TK_FetchOHLC(const std::string& pairCode, int32_t intervalMinutes) {
    // Neither the pair nor the interval is checked here, unlike in FM_TradingKraken_GetOHLC; the
    // caller must pass values the exchange accepts.
    const std::string query = "pair=" + plain::Trim(pairCode) + "&interval=" + std::to_string(intervalMinutes);
    std::string body;
    // An empty result stands for a failed request and for an empty body alike. A body that carries
    // exchange errors is returned as it is, so the caller has to look at its "error" array.
    if (KRAKEN_CachedPublicRequest("OHLC", query, body) == 0 || body.empty()) {
        return std::wstring();
    }
    return HTP_Utf8ToWide(body);
}

// The exchange document goes in as an escaped string, not as a nested object: {"error":[]} becomes
// "raw":"{\"error\":[]}". A client parses the answer first and then the text of "raw".
std::string TK_RawAnswer(const std::string& tool, const std::string& endpoint, const std::string& raw) {
    return "{\"status\":\"ok\",\"tool\":\"" + KPE_JsonEscape(tool) + "\",\"endpoint\":\"" + KPE_JsonEscape(endpoint) +
           "\",\"raw\":\"" + KPE_JsonEscape(raw) + "\"}";
}

int32_t TK_DisabledAnswer(const std::string& tool) {
    return MCP_IO_FailedResponse(tool, kDisabledCode, kDisabledMessage);
}

// Empty text is false, so a caller with an optional argument must test for empty first. Signs,
// blanks and points fail too: "1700" passes, "-5" and "1.5" do not. Length is not limited.
bool TK_IsDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// --- handlers

int32_t FM_TradingKraken_GetCapabilities(int32_t /*doc*/) {
    std::string day;
    std::string state;
    int32_t used = 0;
    int32_t remaining = 0;
    KRAKEN_BudgetStatus(day, used, remaining, state);
    // Only the state "corrupt" clears this flag. A budget with nothing remaining can still be
    // reported as ready, so clients have to read budget_remaining as well.
    const bool ready = state != "corrupt";
    // The pairs, intervals, actions and enabled flags are fixed text, not read from the code that
    // enforces them. A change to the intervals accepted by GetOHLC, for instance, has to be
    // repeated here.
    return INT_Completed(
        std::string("{\"status\":\"ok\",\"paper_only\":true,\"live_order_enabled\":false,"
                    "\"private_kraken_enabled\":false,\"pairs\":[\"XBTEUR\",\"ETHEUR\"],\"ohlc_intervals\":[60,240],"
                    "\"paper_actions\":[\"open_long\",\"close_long\",\"open_short\",\"close_short\"],"
                    "\"budget_timezone\":\"Europe/Berlin\",\"budget_day\":\"") +
        KPE_JsonEscape(day) + "\",\"budget_limit\":" + std::to_string(kKrakenDailyLimit) +
        ",\"budget_used\":" + std::to_string(used) + ",\"budget_remaining\":" + std::to_string(remaining) +
        ",\"budget_ready\":" + INT_Bool(ready) + ",\"budget_state\":\"" + KPE_JsonEscape(state) +
        "\",\"budget_audit_path\":\"" + KPE_JsonEscape(KRAKEN_AuditCsvPath()) + "\"}");
}

int32_t FM_TradingKraken_GetOHLC(int32_t doc) {
    const char* tool = "TradingKraken::GetOHLC";
    // All argument checks come before the request, so a refused call never reaches the Kraken
    // client.
    const std::string pair = KPE_NormalizePair(TK_ArgText(doc, "pair"));
    if (pair.empty()) {
        return MCP_IO_FailedResponse(tool, "PAIR_NOT_ALLOWED", "Only BTC/EUR and ETH/EUR are allowed.");
    }
    const int32_t interval = TK_ArgInt(doc, "interval");
    if (interval != 60 && interval != 240) {
        return MCP_IO_FailedResponse(tool, "INTERVAL_NOT_ALLOWED",
                                     "Only 60 and 240 minute OHLC intervals are allowed.");
    }
    const std::string since = TK_ArgText(doc, "since");
    // `since` is appended to the query as it stands; the digits-only rule keeps characters such as
    // "&" from adding further parameters. When it is left out, the query has no since part.
    if (!since.empty() && !TK_IsDigits(since)) {
        return MCP_IO_FailedResponse(tool, "INVALID_SINCE", "since must contain digits only.");
    }
    std::string query = "pair=" + pair + "&interval=" + std::to_string(interval);
    if (!since.empty()) {
        query += "&since=" + since;
    }
    std::string body;
    if (KRAKEN_CachedPublicRequest("OHLC", query, body) == 0) {
        return INT_RequestFailed(tool, "Kraken OHLC request failed.", std::string());
    }
    std::string errors;
    // A request can succeed and still bring an exchange document that reports errors, so the body
    // needs this second test after the return value.
    if (INT_ExchangeErrors(body, errors)) {
        return INT_RequestFailed(tool, "Kraken OHLC request failed.", errors);
    }
    // cache_hit describes the client's latest request, so no other request may come between the
    // fetch and this line. The pair needs no escaping because it is the normalised code, not the
    // client's text.
    return INT_Completed("{\"status\":\"ok\",\"tool\":\"" + std::string(tool) + "\",\"pair\":\"" + pair +
                         "\",\"interval\":" + std::to_string(interval) + ",\"cache_hit\":" +
                         INT_Bool(KRAKEN_LastRequestCached() != 0) + ",\"raw\":\"" + KPE_JsonEscape(body) + "\"}");
}

int32_t FM_TradingKraken_GetTicker(int32_t doc) {
    const char* tool = "TradingKraken::GetTicker";
    // Here the pair is only trimmed and upper-cased, not limited to the two paper pairs as in
    // GetOHLC; the exchange decides whether it exists.
    const std::string pair = plain::Upper(TK_ArgText(doc, "pair"));
    if (pair.empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAM", "pair is required.");
    }
    return INT_PublicAnswer(tool, "Ticker", KRAKEN_Ticker(pair), "Kraken Ticker request failed.");
}

int32_t FM_TradingKraken_GetOrderBook(int32_t doc) {
    const char* tool = "TradingKraken::GetOrderBook";
    const std::string pair = plain::Upper(TK_ArgText(doc, "pair"));
    if (pair.empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAM", "pair is required.");
    }
    const int32_t requested = TK_ArgInt(doc, "count");
    // Zero and negative counts become 100, while a positive one is passed on without an upper
    // limit: -5 gives 100 and 500 stays 500.
    const int32_t count = requested > 0 ? requested : 100;
    return INT_PublicAnswer(tool, "Depth", KRAKEN_Depth(pair, count), "Kraken Depth request failed.");
}

int32_t FM_TradingKraken_GetAssetPairs(int32_t doc) {
    const std::string pair = plain::Upper(TK_ArgText(doc, "pair"));  // empty asks for every pair
    return INT_PublicAnswer("TradingKraken::GetAssetPairs", "AssetPairs", KRAKEN_AssetPairs(pair),
                            "Kraken AssetPairs request failed.");
}

int32_t FM_TradingKraken_GetPaperState(int32_t /*doc*/) {
    const char* tool = "TradingKraken::GetPaperState";
    KrakenPaperState state;
    const int32_t loaded = KPE_LoadState(state);
    // Negative results are file failures with a code of their own, so they are split off before 0,
    // which means no valid state was loaded.
    if (loaded < 0) {
        return INT_PaperFileFailed(tool, loaded);
    }
    if (loaded == 0) {
        return MCP_IO_FailedResponse(tool, "PAPER_STATE_INVALID", "Paper state is missing or invalid.");
    }
    return INT_Completed(KPE_StateJson(state));
}

int32_t FM_TradingKraken_PaperPlaceOrder(int32_t doc) {
    std::string result;
    // The arguments are passed on without checks here; acceptance is decided inside this call.
    // `result` serves two ends: the answer document on success, and the reason for the refusal
    // when the call returns 0.
    const int32_t ok = KPE_ApplyOrderLocked(
        TK_ArgText(doc, "pair"), TK_ArgText(doc, "action"), TK_ArgNumber(doc, "quantity"), TK_ArgNumber(doc, "price"),
        TK_ArgText(doc, "decision_id"), INT_TI_Utf8Prefix(TK_ArgText(doc, "note"), kNoteKeep), result);
    if (ok < 0) {
        return INT_PaperFileFailed("TradingKraken::PaperPlaceOrder", ok);
    }
    if (ok == 0) {
        return MCP_IO_FailedResponse("TradingKraken::PaperPlaceOrder", "PAPER_ORDER_REJECTED", result);
    }
    return INT_Completed(result);
}

// Closes the whole position: the size comes from the loaded state, not from the client, and the
// order then takes the same path as PaperPlaceOrder. A partial close has to go through that
// handler with its own quantity.
int32_t FM_TradingKraken_PaperClosePosition(int32_t doc) {
    const char* tool = "TradingKraken::PaperClosePosition";
    const std::string pair = KPE_NormalizePair(TK_ArgText(doc, "pair"));
    std::string side = plain::Lower(TK_ArgText(doc, "side"));
    const std::string decisionId = TK_ArgText(doc, "decision_id");
    const std::string note = INT_TI_Utf8Prefix(TK_ArgText(doc, "note"), kNoteKeep);
    const double price = TK_ArgNumber(doc, "price");
    KrakenPaperState state;
    // A missing argument gives 0 without reading the state file. Writing the price test as !(price
    // > 0) also refuses a NaN, which price <= 0 would let through.
    const int32_t loaded = pair.empty() || !(price > 0) || decisionId.empty() ? 0 : KPE_LoadState(state);
    if (loaded < 0) {
        return INT_PaperFileFailed(tool, loaded);
    }
    if (loaded == 0) {
        return MCP_IO_FailedResponse(tool, "INVALID_CLOSE_REQUEST", "pair, price and decision_id are required.");
    }
    // Every pair other than XBTEUR is taken as ETH, which holds only while KPE_NormalizePair
    // yields just these two codes. A third pair needs its own branch here.
    const bool xbt = pair == "XBTEUR";
    const double longQty = xbt ? state.xbt_long_qty : state.eth_long_qty;
    const double shortQty = xbt ? state.xbt_short_qty : state.eth_short_qty;
    if (side.empty()) {
        // Without a side, long 0.5 and short 0.2 give "ambiguous", and long 0.5 alone gives
        // "long". With nothing open the choice falls to "short", whose quantity of 0 is refused
        // below.
        side = longQty > 0 && shortQty > 0 ? "ambiguous" : (longQty > 0 ? "long" : "short");
    }
    const double quantity = side == "long" ? longQty : (side == "short" ? shortQty : 0.0);
    const char* action = side == "long" ? "close_long" : (side == "short" ? "close_short" : nullptr);
    // "ambiguous" and any unknown side text arrive here with quantity 0 and a null action. The
    // refusal must stay ahead of the order call, which needs a real action text and a positive
    // size.
    if (!(quantity > 0) || action == nullptr) {
        return MCP_IO_FailedResponse(tool, "NO_UNAMBIGUOUS_POSITION",
                                     "No matching paper position exists; specify side when both are open.");
    }
    std::string result;
    const int32_t applied = KPE_ApplyOrderLocked(pair, action, quantity, price, decisionId, note, result);
    if (applied < 0) {
        return INT_PaperFileFailed(tool, applied);
    }
    if (applied == 0) {
        return MCP_IO_FailedResponse(tool, "PAPER_CLOSE_REJECTED", "Paper position close was rejected. " + result);
    }
    return INT_Completed(result);
}

// This handler and the three after it ignore their arguments and never call the Kraken client, so
// they use no budget and give the same refusal for any input.
int32_t FM_TradingKraken_GetAccountState(int32_t /*doc*/) {
    return TK_DisabledAnswer("TradingKraken::GetAccountState");
}

int32_t FM_TradingKraken_GetOrders(int32_t /*doc*/) {
    return TK_DisabledAnswer("TradingKraken::GetOrders");
}

int32_t FM_TradingKraken_PlaceOrder(int32_t /*doc*/) {
    return TK_DisabledAnswer("TradingKraken::PlaceOrder");
}

int32_t FM_TradingKraken_CancelOrder(int32_t /*doc*/) {
    return TK_DisabledAnswer("TradingKraken::CancelOrder");
}
