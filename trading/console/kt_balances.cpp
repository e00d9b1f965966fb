// Balance and positions of the trade console. Exchange requests carry the loaded credentials as the calling
// thread's own (KrakenCallCredentials, BINANCE_SetRequestCredentials), so the clients' stored key and secret never
// change and a background job cannot disturb a request of another thread. Cancelling an open order is a live order:
// the live-order gate is passed right before each cancel, on the thread that sends it, and its permit is dropped
// when the request is done. No command here sells: a live close cancels orders, a paper close sells only the paper
// wallet's own position (INT_KT_PaperCloseAll, which writes its ledger row).
#include "trading/console/kt_balances.h"

#include <cstdlib>
#include <vector>

#include "core/plain_text.h"
#include "json/conveniences.h"
#include "json/getters.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Control id of the check box that picks between live and paper. The position commands, the
// positions view and the balance request each read it again when they run, so its state at that
// moment decides.
constexpr int32_t kLiveBoxId = 5217;
// Caps how much of a raw exchange answer a cancel line quotes; error texts in the balance report
// have their own limit, kErrorHeadChars.
constexpr size_t kAnswerHeadChars = 240;
constexpr size_t kErrorHeadChars = 300;
constexpr int32_t kDebug = 3;
// Contains no '|', so if this row is selected and cancelled, INT_KT_CancelLiveOrderRow finds no
// order id in it and sends nothing.
constexpr char kNoOrders[] = "No live open orders";
// Written into the list as the second field of a row, as in "KRAKEN|CREDENTIALS_MISSING", and
// compared again in INT_KT_CancelLiveOrderRow. Both places must use this constant, or the marker
// would pass for an order id.
constexpr char kCredentialsMissing[] = "CREDENTIALS_MISSING";
constexpr char kWaitLiveSync[] = "[Positions] Wait for the current live sync/balance request to finish.";

KT_BalancesHooks g_hooks;  // set before jobs start; read by the window thread and the job threads

// The separator as a string, so it can be joined with + between the records of one balance text.
const std::string kSeparator(1, kKtRecordSeparator);

// The hook's credentials, or false with both empty.
bool LoadKeys(int32_t (*load)(std::string&, std::string&), const char* name, std::string& key, std::string& secret) {
    key.clear();
    secret.clear();
    if (load == nullptr) {
        plain::Log(kDebug, std::string(name) + ": not installed; credentials count as missing.");
        return false;
    }
    // A hook that reports success but leaves the key or the secret empty still counts as missing,
    // so no request is sent with half a credential pair. Callers go by the returned bool.
    return load(key, secret) == 1 && !key.empty() && !secret.empty();
}

// Asks the hook for the cash amount. A hook that is not installed gives 0, which
// INT_KT_LiveBalanceAndOrders turns into its "unavailable" text instead of an amount.
double Cash(double (*cash)(), const char* name) {
    if (cash == nullptr) {
        plain::Log(kDebug, std::string(name) + ": not installed; cash counts as 0.");
        return 0;
    }
    return cash();
}

// Binance key and secret for the calling thread's requests while the object lives.
struct BinanceCallCredentials {
    BinanceCallCredentials(const std::string& key, const std::string& secret) {
        BINANCE_SetRequestCredentials(key, secret);
    }
    // Clears the thread's credentials instead of putting earlier ones back, so two of these
    // objects should not be nested on one thread.
    ~BinanceCallCredentials() { BINANCE_ClearRequestCredentials(); }
    // Not copyable: the destructor of a copy would clear the credentials while the first object is
    // still needed for a request.
    BinanceCallCredentials(const BinanceCallCredentials&) = delete;
    BinanceCallCredentials& operator=(const BinanceCallCredentials&) = delete;
};

// The quick HTTP time-outs of the calling thread while the object lives.
struct QuickTimeouts {
    // The four members already hold -1 when this body runs, because their initialisers come first.
    // The destructor hands the same four values back, so nothing else may change them in between.
    QuickTimeouts() { KT_UseQuickHttpTimeouts(resolve, connect, send, receive); }
    ~QuickTimeouts() { KT_RestoreHttpTimeouts(resolve, connect, send, receive); }
    QuickTimeouts(const QuickTimeouts&) = delete;
    QuickTimeouts& operator=(const QuickTimeouts&) = delete;
    int32_t resolve = -1, connect = -1, send = -1, receive = -1;
};

// A slash path for an object member, whatever the key holds ("ETH.F" would split a dotted path).
std::string MemberPath(const std::string& object, const std::wstring& key) {
    // "~" has to be escaped before "/". For the key "A/B~C" this gives "A~1B~0C"; in the other
    // order the "~" of a fresh "~1" would be escaped again and the path would name another member.
    std::string escaped = plain::ReplaceAll(plain::Utf8(key), "~", "~0");
    return "/" + object + "/" + plain::ReplaceAll(escaped, "/", "~1");
}

// Collects the member names of the object at the path, in the order the JSON getters deliver them.
// The walk stops at the first empty key, which is the getters' end mark.
std::vector<std::wstring> Keys(int32_t doc, const std::wstring& path) {
    std::vector<std::wstring> keys;
    for (std::wstring key = W_JSON_GetFirstKeyByPath(doc, path); !key.empty();
         key = W_JSON_GetNextKeyByPath(doc, path, key)) {
        keys.push_back(key);
    }
    return keys;
}

// A string or number member as text; "" for other types.
std::string ScalarAt(int32_t doc, const std::string& path) {
    // The type is checked first so that an object, array, boolean or null becomes "" and callers
    // need only one test for emptiness. Numbers are taken as text and not as a double, so a long
    // order id keeps its digits.
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type == kJsonTypeString) {
        return plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
    }
    return type == kJsonTypeNumber ? plain::Trim(W_JSON_GetNumberByPathUtf8(doc, path)) : std::string();
}

// Text that does not start with a number, including "", gives 0, so a missing amount counts as
// zero.
double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string Money(double value) {
    return "$" + TIQ_Fixed(value, 2);
}

// --- live balance and open orders
std::string KrakenOrderLines(const std::string& key, const std::string& secret) {
    std::string answer;
    {
        // The inner block ends the credentials as soon as the answer is there; parsing runs
        // without them.
        KrakenCallCredentials credentials(key, secret);
        answer = plain::Utf8(KRAKEN_OpenOrders());
    }
    std::string lines;
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    if (doc) {
        // The member names of result.open are themselves the order ids, so the order objects below
        // them are not read. Each one becomes a row such as "KRAKEN|" plus the id, the form
        // INT_KT_CancelLiveOrderRow takes apart again.
        for (const std::wstring& txid : Keys(doc.get(), L"result.open")) {
            INT_KT_AppendListItem(lines, "KRAKEN|" + plain::Trim(plain::Utf8(txid)));
        }
    }
    return lines;
}

// Builds one row per open order. The empty symbol passed to the client means the request is not
// narrowed to one pair, which is why each row has to carry its own symbol.
std::string BinanceOrderLines(const std::string& key, const std::string& secret) {
    std::string answer;
    {
        BinanceCallCredentials credentials(key, secret);
        answer = plain::Utf8(BINANCE_OpenOrders(std::string()));
    }
    std::string lines;
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    // Order rows are read only from a top-level array; an answer of another shape, such as an
    // object, yields no rows.
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), "") != kJsonTypeArray) {
        return lines;
    }
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"");
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = "[" + std::to_string(i) + "].";
        const std::string id = ScalarAt(doc.get(), at + "orderId");
        // An entry without an id is left out, since its row could not be cancelled.
        if (!id.empty()) {
            // The field order is fixed: venue, id, symbol, side, for example
            // "BINANCE|42|BTCUSDT|BUY". Cancelling reads the symbol from the third field; the side
            // is only for display.
            INT_KT_AppendListItem(lines, "BINANCE|" + id + "|" + ScalarAt(doc.get(), at + "symbol") + "|" +
                                             ScalarAt(doc.get(), at + "side"));
        }
    }
    return lines;
}

// --- cancelling one row
std::string GateRefusal(const char* venue, const KtLiveGateVerdict& verdict) {
    return std::string("[Positions] ") + venue + " cancel refused: " + verdict.code + ": " + verdict.message;
}

std::string CancelKraken(const std::string& orderId) {
    std::string key;
    std::string secret;
    // Checked before the gate, so a cancel that cannot be sent for lack of keys never asks for a
    // permit.
    if (!LoadKeys(g_hooks.loadKrakenKeys, "INT_KT_LoadKrakenKeys", key, secret)) {
        return "[Positions] Kraken credentials missing.";
    }
    KtLiveOrder order;
    order.venue = "kraken";
    order.kind = KtLiveOrderKind::Cancel;
    // Declared before the gate call and kept to the end of the function. Locals are destroyed in
    // reverse order, so the credentials go first and the permit is dropped only after the request
    // has returned and its text has been built.
    KtLivePermitScope permit;
    KtLiveGateVerdict verdict;
    // A return of 0 is a refusal: the function leaves before any request is made, and the
    // verdict's code and message go into the result line.
    if (KT_LiveGate(order, verdict) == 0) {
        return GateRefusal("Kraken", verdict);
    }
    KrakenCallCredentials credentials(key, secret);
    return "[Positions] Kraken cancel: " + TIQ_Head(plain::Utf8(KRAKEN_CancelOrder(orderId)), kAnswerHeadChars);
}

std::string CancelBinance(const std::string& orderId, const std::string& symbol) {
    // The exchange call below takes the symbol as well as the id, so a row without one is turned
    // down before keys are loaded or the gate is asked.
    if (symbol.empty()) {
        return "[Positions] Binance cancel requires symbol in selected row.";
    }
    std::string key;
    std::string secret;
    if (!LoadKeys(g_hooks.loadBinanceKeys, "INT_KT_LoadBinanceKeys", key, secret)) {
        return "[Positions] Binance credentials missing.";
    }
    KtLiveOrder order;
    order.venue = "binance";
    order.kind = KtLiveOrderKind::Cancel;
    // As in CancelKraken, the permit must outlive the request below, so it may not be moved into a
    // narrower block.
    KtLivePermitScope permit;
    KtLiveGateVerdict verdict;
    if (KT_LiveGate(order, verdict) == 0) {
        return GateRefusal("Binance", verdict);
    }
    BinanceCallCredentials credentials(key, secret);
    std::string answer = plain::Trim(plain::Utf8(BINANCE_CancelOrder(symbol, orderId)));
    // An empty answer carries no reason, so the client's last message is shown in its place. It is
    // read right after the call, on the same thread.
    if (answer.empty()) {
        answer = plain::Utf8(BINANCE_GetLastMessage());
    }
    return "[Positions] Binance cancel: " + TIQ_Head(answer, kAnswerHeadChars);
}

// Splits a row at each '|' and trims the parts. "BINANCE|42|BTCUSDT" gives three fields, "KRAKEN|"
// gives "KRAKEN" and "", and a row without a bar gives itself. The result therefore has at least
// one element, which lets the caller read fields[0] without a check.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t bar = row.find('|', start);
        fields.push_back(plain::Trim(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

// --- position commands
bool LiveJobRunning() {
    // Both close commands refuse to run while either job is busy. INT_KT_RequestBalance does not
    // use this test, because it answers a running balance job with silence and a running positions
    // job with a message.
    return INT_KT_BalanceBusy() || INT_KT_LivePosBusy();
}

// A blank row makes INT_KT_CancelLiveOrderRow return "", and that should not leave an empty line
// in the result box.
void AppendIfAny(HWND window, const std::string& line) {
    if (!line.empty()) {
        INT_KT_AppendResult(window, line);
    }
}

// Cancels the orders shown in the positions list; it does not ask the exchange for a fresh set.
// Each row goes through its own gate check, so a refusal or failure of one row is reported and the
// next row is still tried.
void CloseLive(HWND window) {
    const HWND list = GetDlgItem(window, kKtPositionsListId);
    if (list == nullptr) {
        INT_KT_AppendResult(window, "[Positions] No live positions list available.");
        return;
    }
    const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // Covers the empty list and LB_ERR, which is negative.
    if (rows <= 0) {
        INT_KT_AppendResult(window, "[Positions] No live open orders to close.");
        return;
    }
    // The rows are read first: a cancel must not act on a list that changes under it.
    std::vector<std::string> texts;
    for (int32_t row = 0; row < static_cast<int32_t>(rows); ++row) {
        texts.push_back(INT_KT_ListBoxItemText(list, row));
    }
    for (const std::string& text : texts) {
        AppendIfAny(window, INT_KT_CancelLiveOrderRow(window, text));
    }
    INT_KT_RefreshPositions(window);
}

// The sign of the count picks the message: above 0 something was sold, 0 means there was no
// position, below 0 means the wallet could not be read or saved. The view is refreshed in all
// three cases.
void ClosePaper(HWND window) {
    const int32_t closed = INT_KT_PaperCloseAll(plain::Trim(KT_GetCtlText(window, kKtPairBoxId)));
    if (closed > 0) {
        INT_KT_AppendResult(window, "[Positions] Paper positions closed; trading stopped.");
    } else if (closed == 0) {
        INT_KT_AppendResult(window, "[Positions] No paper positions to close.");
    } else {
        INT_KT_AppendResult(window, "[Positions] Paper wallet could not be read or saved; nothing was closed.");
    }
    INT_KT_RefreshPositions(window);
}

// Shows the paper wallet in the same label and list that the live view uses. A wallet that cannot
// be read replaces both texts, so no figures from an earlier view remain.
void ShowPaperView(HWND window) {
    PaperWalletState w;
    if (!INT_KT_PaperLoadState(w)) {
        INT_KT_SetBalanceLabel(window, "Paper balance unavailable");
        INT_KT_SetPositionsRow(window, "Paper wallet could not be read");
        return;
    }
    // Without a last price the entry price stands in, which makes the profit below 0 instead of a
    // large false loss.
    const double last = w.last_price > 0 ? w.last_price : w.avg_entry;
    // Equity is preferred; the plain cash balance is shown while equity is not above 0.
    INT_KT_SetBalanceLabel(window, Money(w.equity > 0 ? w.equity : w.cash_balance));
    if (w.asset_qty <= 0) {
        INT_KT_SetPositionsRow(window, "No positions loaded");
        return;
    }
    const std::string asset =
        w.asset_symbol.empty() ? INT_KT_PairBase(KT_GetCtlText(window, kKtPairBoxId)) : w.asset_symbol;
    // Unrealised profit: a quantity of 0.5 bought at 60000 with a last price of 61000 gives 0.5 *
    // 1000 = 500. Without an entry price there is nothing to compare with, so it is 0.
    const double pnl = w.avg_entry > 0 ? w.asset_qty * (last - w.avg_entry) : 0;
    INT_KT_SetPositionsRow(window, "Paper " + asset + " qty=" + TIQ_Fixed(w.asset_qty, 8) +
                                       " avg=" + TIQ_Fixed(w.avg_entry, 2) + " last=" + TIQ_Fixed(last, 2) +
                                       " uPnL=" + Money(pnl));
}

// --- balance texts
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The break goes in front of a line and only when text is already there, so the result has
        // no break at its end. INT_KT_ToRecordSeparated later turns this text into records.
        text += (text.empty() ? "" : "\r\n") + line;
    }
    return text;
}

std::string KrakenErrors(int32_t doc) {
    std::string text = "API Errors: ";
    const int32_t count = W_JSON_ArrayGetLength(doc, L"error");
    for (int32_t i = 0; i < count; ++i) {
        const std::string item = ScalarAt(doc, "error[" + std::to_string(i) + "]");
        if (!item.empty()) {
            text += (text.size() > 14 ? ", " : "") + item;
        }
    }
    return text;
}

// Returns 1 with the formatted balance or 0 with a message. The text is filled on every path, so
// the caller can show it without looking at the result.
int32_t FetchKrakenBalance(std::string& text) {
    std::string key;
    std::string secret;
    if (!LoadKeys(g_hooks.loadKrakenKeys, "INT_KT_LoadKrakenKeys", key, secret)) {
        text = "[Balance] ERROR: Kraken API key/secret not configured." + kSeparator +
               "[Balance] Please set KrakenAPIKey and KrakenAPISecret in Cloud Settings (Settings button).";
        return 0;
    }
    std::string answer;
    int32_t ok = 0;
    {
        // Credentials and short time-outs cover this one call and are undone at the end of the
        // block, before the answer is examined.
        KrakenCallCredentials credentials(key, secret);
        QuickTimeouts quick;
        ok = KRAKEN_Balance(answer);
    }
    if (ok != 1) {
        // On failure the answer may hold the reason; if it is blank, a general message is used.
        text = plain::Trim(answer).empty() ? "[Balance] Kraken request failed."
                                           : "[Balance] Kraken API Error: " + TIQ_Head(answer, kErrorHeadChars);
        return 0;
    }
    // A successful Kraken answer carries an empty error list, "error":[]. An answer that has the
    // member but no "[]" anywhere is reported as an error, cut to kErrorHeadChars.
    if (answer.find("\"error\"") != std::string::npos && answer.find("[]") == std::string::npos) {
        text = "[Balance] Kraken API Error: " + TIQ_Head(answer, kErrorHeadChars);
        return 0;
    }
    text = "[Balance] Account Balance:" + kSeparator + INT_KT_ToRecordSeparated(INT_KT_FormatKrakenBalance(answer));
    return 1;
}

int32_t FetchBinanceBalance(std::string& text) {
    std::string key;
    std::string secret;
    if (!LoadKeys(g_hooks.loadBinanceKeys, "INT_KT_LoadBinanceKeys", key, secret)) {
        text = "[Balance] ERROR: Binance API key/secret not configured." + kSeparator +
               "[Balance] Please set BinanceAPIKey and BinanceAPISecret in Cloud Settings (Settings button).";
        return 0;
    }
    std::wstring answer;
    std::string status;
    {
        BinanceCallCredentials credentials(key, secret);
        QuickTimeouts quick;
        answer = BINANCE_Balances();
        // Read inside the block, directly after the request, so the message belongs to this call.
        // It is used only if the answer turns out empty.
        status = plain::Trim(plain::Utf8(BINANCE_GetLastMessage()));
    }
    if (answer.empty()) {
        text =
            "[Balance] Binance API Error: " + TIQ_Head(status.empty() ? "(empty response)" : status, kErrorHeadChars);
        return 0;
    }
    text = "[Balance] Account Balance:" + kSeparator +
           INT_KT_ToRecordSeparated(INT_KT_FormatBinanceBalance(plain::Utf8(answer)));
    return 1;
}

}  // namespace

// Replaces the whole set by plain assignment, without a lock. A hook left null is tolerated: its
// users log that it is not installed and go on without it.
void INT_KT_SetBalancesHooks(const KT_BalancesHooks& hooks) {
    g_hooks = hooks;
}

// Fills two texts for the given venue, or for the current one if the name is blank. It returns 1
// on every path, since missing keys and unsupported venues are reported in the texts. It touches
// no control; INT_KT_ShowLiveBalanceAndOrders does the display.
int32_t INT_KT_LiveBalanceAndOrders(const std::string& venue, std::string& balance, std::string& lines) {
    balance.clear();
    lines.clear();
    std::string word = plain::Lower(plain::Trim(venue));
    if (word.empty()) {
        word = INT_KT_CurrentVenue();
    }
    std::string key;
    std::string secret;
    if (word == "kraken") {
        const double cash = Cash(g_hooks.krakenCashBalance, "INT_KT_KrakenCashBalance");
        balance = cash > 0 ? Money(cash) : "Kraken balance unavailable";
        if (!LoadKeys(g_hooks.loadKrakenKeys, "INT_KT_LoadKrakenKeys", key, secret)) {
            // The marker takes the place of the order rows, and the function returns before any
            // order request. The balance text set above is kept.
            lines = std::string("KRAKEN|") + kCredentialsMissing;
            return 1;
        }
        lines = KrakenOrderLines(key, secret);
    } else if (word == "binance") {
        const double cash = Cash(g_hooks.binanceCashBalance, "INT_KT_BinanceCashBalance");
        balance = cash > 0 ? Money(cash) : "Binance balance unavailable";
        if (!LoadKeys(g_hooks.loadBinanceKeys, "INT_KT_LoadBinanceKeys", key, secret)) {
            lines = std::string("BINANCE|") + kCredentialsMissing;
            return 1;
        }
        lines = BinanceOrderLines(key, secret);
    } else {
        balance = "Live balance: n/a";
        lines = "Live positions not loaded for this venue";
        return 1;
    }
    // Reached only after an order request; the marker and the unsupported-venue text have already
    // returned.
    if (lines.empty()) {
        lines = kNoOrders;
    }
    return 1;
}

void INT_KT_ShowLiveBalanceAndOrders(HWND window, const std::string& balance, const std::string& lines) {
    if (window == nullptr) {
        return;
    }
    // The label is set before the list is looked up, so a window without the list still shows the
    // balance.
    INT_KT_SetBalanceLabel(window, plain::Trim(balance).empty() ? "Live balance: n/a" : balance);
    const HWND list = GetDlgItem(window, kKtPositionsListId);
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : INT_KT_RecordItems(lines)) {
        // The temporary wide string lives until the end of this statement, and SendMessageW
        // returns only once the list box has handled the message, so the pointer stays valid long
        // enough.
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(row).c_str()));
    }
    // Counts the rows actually in the list, which also covers a text that held no records.
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(kNoOrders).c_str()));
    }
}

// Runs the exchange requests on the calling thread and returns only when they are done, so a
// window thread that calls this waits for the network.
void INT_KT_RefreshLiveViewNow(HWND window) {
    std::string balance;
    std::string lines;
    INT_KT_LiveBalanceAndOrders(INT_KT_CurrentVenue(), balance, lines);
    INT_KT_ShowLiveBalanceAndOrders(window, balance, lines);
}

void INT_KT_RefreshPositionsView(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (KT_GetCheck(window, kLiveBoxId)) {
        INT_KT_RefreshLiveViewNow(window);
    } else {
        ShowPaperView(window);
    }
}

std::string INT_KT_CancelLiveOrderRow(HWND /*window*/, const std::string& row) {
    const std::string text = plain::Trim(row);
    if (text.empty()) {
        return std::string();
    }
    const std::vector<std::string> fields = Fields(text);
    // The venue is compared in upper case, so "kraken|id" works as well. Fields missing at the end
    // of a row become "", and the checks below deal with them.
    const std::string venue = plain::Upper(fields[0]);
    const std::string orderId = fields.size() > 1 ? fields[1] : std::string();
    const std::string symbol = fields.size() > 2 ? fields[2] : std::string();
    // A marker row names no order; its text must never reach an exchange as an order id.
    if (orderId.empty() || orderId == kCredentialsMissing) {
        return "[Positions] Selected row has no order id.";
    }
    if (venue == "KRAKEN") {
        return CancelKraken(orderId);
    }
    if (venue == "BINANCE") {
        return CancelBinance(orderId, symbol);
    }
    return "[Positions] Unsupported live venue row: " + text;
}

// Stops trading first and closes afterwards, so that a running session does not go on trading
// while its positions are being closed. If no stop hook is installed, this is logged and the close
// still goes ahead.
void INT_KT_ClosePositions(HWND window) {
    if (window == nullptr) {
        return;
    }
    // Read once and used for the busy check, the stop and the close, so all three act on the same
    // mode.
    const bool live = KT_GetCheck(window, kLiveBoxId);
    // Tested before the stop: a refused close leaves trading as it was.
    if (live && LiveJobRunning()) {
        INT_KT_AppendResult(window, kWaitLiveSync);
        return;
    }
    if (g_hooks.quickStop != nullptr) {
        g_hooks.quickStop(window, live ? 1 : 0);
    } else {
        plain::Log(1, "INT_KT_QuickStop: not installed; trading was not stopped before closing positions.");
    }
    if (live) {
        CloseLive(window);
    } else {
        ClosePaper(window);
    }
}

// Cancels just the selected row. Unlike INT_KT_ClosePositions it does not stop trading, and it has
// no paper counterpart.
void INT_KT_CloseSelectedPosition(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (!KT_GetCheck(window, kLiveBoxId)) {
        INT_KT_AppendResult(window, "[Positions] Close-selected is available for live trading only.");
        return;
    }
    if (LiveJobRunning()) {
        INT_KT_AppendResult(window, kWaitLiveSync);
        return;
    }
    const HWND list = GetDlgItem(window, kKtPositionsListId);
    // A missing list gives the same LB_ERR as no selection. Both are negative, so the list handle
    // is known to be non-null after the check below.
    const LRESULT selected = list != nullptr ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
    if (selected < 0) {
        INT_KT_AppendResult(window, "[Positions] No position selected.");
        return;
    }
    AppendIfAny(window,
                INT_KT_CancelLiveOrderRow(window, INT_KT_ListBoxItemText(list, static_cast<int32_t>(selected))));
    INT_KT_RefreshPositions(window);
}

// Works without a window too: the files are reset and only the messages are left out. The day's
// statistics are reset after the wallet has been, so a failed reset leaves them alone.
bool INT_KT_PaperResetWallet(HWND window) {
    if (!INT_KT_PaperResetWalletFiles()) {
        plain::Log(1, "INT_KT_PaperResetWallet: the wallet could not be reset.");
        if (window != nullptr) {
            INT_KT_AppendResult(window, "[Paper] Wallet reset failed: the wallet file could not be written.");
        }
        return false;
    }
    INT_KT_ResetTodayStats(window);
    if (window != nullptr) {
        INT_KT_AppendResult(window,
                            "[Paper] Wallet reset to start balance " + Money(KT_Settings().paper_start_balance));
    }
    return true;
}

void INT_KT_RequestBalance(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (!KT_GetCheck(window, kLiveBoxId)) {
        if (g_hooks.showPaperBalance != nullptr) {
            g_hooks.showPaperBalance(window);
        } else {
            plain::Log(1, "INT_KT_ShowPaperBalance: not installed; no paper balance report.");
        }
        return;
    }
    // A running balance job is deliberately not part of this test; it is handled after the attempt
    // to start one.
    if (INT_KT_ConsoleRunBusy() || INT_KT_ModelsBusy(kKtModelsTargetConsole) || INT_KT_LivePosBusy()) {
        INT_KT_AppendResult(window, "[Balance] Wait for the current operation to finish.");
        return;
    }
    // If no new job was started because one is already running, nothing is printed, as that job
    // will deliver the balance. Only when neither holds does the failure message below appear.
    if (INT_KT_StartBalanceJob(window) == 1 || INT_KT_BalanceBusy()) {
        return;
    }
    INT_KT_AppendResult(window, "[Balance] Could not queue background balance request.");
}

std::string INT_KT_FormatKrakenBalance(const std::string& answer) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return "[Balance] Failed to parse response";
    }
    // The error list is looked at before the result, so an answer with errors shows those and no
    // balances.
    if (W_JSON_GetTypeByPathUtf8(doc.get(), "error") == kJsonTypeArray &&
        W_JSON_ArrayGetLength(doc.get(), L"error") > 0) {
        return KrakenErrors(doc.get());
    }
    std::vector<std::string> lines;
    if (W_JSON_GetTypeByPathUtf8(doc.get(), "result") == kJsonTypeObject) {
        for (const std::wstring& key : Keys(doc.get(), L"result")) {
            // Built with MemberPath because an asset name may contain a dot: "ETH.F" is looked up
            // as "/result/ETH.F". The amount stays the text the exchange sent, without rounding.
            const std::string value = ScalarAt(doc.get(), MemberPath("result", key));
            if (Number(value) > 0 || value.find('.') != std::string::npos) {
                lines.push_back("  " + plain::Trim(plain::Utf8(key)) + ": " + value);
            }
        }
    }
    return lines.empty() ? "  (No balance data or all zero balances)" : JoinLines(lines);
}

std::string INT_KT_FormatBinanceBalance(const std::string& answer) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return "[Balance] Failed to parse response";
    }
    // Accepts a bare array as well as an object with a "balances" array. The prefix is the only
    // difference: the first asset is at "[0].asset" or at "balances[0].asset".
    const bool bare = W_JSON_GetTypeByPathUtf8(doc.get(), "") == kJsonTypeArray;
    const std::string prefix = bare ? "" : "balances";
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), plain::Wide(prefix));
    std::vector<std::string> lines;
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = prefix + "[" + std::to_string(i) + "].";
        const std::string asset = ScalarAt(doc.get(), at + "asset");
        const double free = Number(ScalarAt(doc.get(), at + "free"));
        const double locked = Number(ScalarAt(doc.get(), at + "locked"));
        // An asset is hidden only when both amounts are 0; with free 0 and locked 0.5 it is still
        // listed.
        if (asset.empty() || (free == 0 && locked == 0)) {
            continue;
        }
        lines.push_back("  " + asset + ": free=" + TIQ_Fixed(free, 8) + ", locked=" + TIQ_Fixed(locked, 8));
    }
    return lines.empty() ? "  (No non-zero balances)" : JoinLines(lines);
}

int32_t INT_KT_FetchBalanceText(const std::string& venue, std::string& text) {
    text.clear();
    std::string word = plain::Lower(plain::Trim(venue));
    if (word.empty()) {
        word = INT_KT_CurrentVenue();
    }
    // Binance is handled before the capability check. Every other venue that passes the check goes
    // to the Kraken request at the end, so a newly supported venue needs its own branch here.
    if (word == "binance") {
        return FetchBinanceBalance(text);
    }
    if (!INT_KT_VenueSupportsLiveBalance(word)) {
        text = "[Balance] Live balance is unavailable for " + INT_KT_VenueDisplayName() + "." + kSeparator +
               "[Balance] Capability: live-orders=" + (INT_KT_VenueSupportsLive(word) ? "yes" : "no") +
               ", live-balance=no.";
        return 0;
    }
    return FetchKrakenBalance(text);
}
