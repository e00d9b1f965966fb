// Kraken paper experiment: account file, ledger and order application.
//
// State: none in memory. Every operation loads the account from its file, works on a copy and, for an applied
// order, writes it back whole (atomic replacement). KPE_ApplyOrderLocked holds the server's request lock for the
// whole load-check-save-ledger sequence; reads take no lock, since the order path checks the position again.
#include "trading/intelligence/kraken_paper.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/kraken_budget.h"
#include "trading/intelligence/ti_text.h"

namespace {

// The column order is a contract with KPE_AppendLedger, which writes its values in this order, and
// with KPE_LedgerHasDecision, which takes the decision id from the third column and skips a line
// equal to this text. After a change here, the header of an existing ledger would no longer be
// recognised.
constexpr char kLedgerHeader[] =
    "local_date,local_time,decision_id,pair,action,price,qty,fee_eur,cash_eur,equity_eur,note";

std::string INT_Replace(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// The four position fields of one pair, as references into the account.
struct PairSlots {
    // INT_SlotsOf fills these members by position, so their order must match its braces. They
    // refer into the account passed to it and must not outlive that account.
    double& longQty;
    double& longAvg;
    double& shortQty;
    double& shortAvg;
    // Price of the pair's last filled order before slippage. It values the open position in
    // KPE_Equity and the open shorts in the capacity check.
    double& mark;
};

// Every text other than "XBTEUR" selects the ETH fields, so callers must pass a result of
// KPE_NormalizePair and refuse the empty one first, as KPE_ApplyOrder does through
// INT_ArgumentRefusal.
PairSlots INT_SlotsOf(KrakenPaperState& s, const std::string& pair) {
    if (pair == "XBTEUR") {
        return {s.xbt_long_qty, s.xbt_long_avg, s.xbt_short_qty, s.xbt_short_avg, s.xbt_mark_eur};
    }
    return {s.eth_long_qty, s.eth_long_avg, s.eth_short_qty, s.eth_short_avg, s.eth_mark_eur};
}

// Without a stored mark the entry price stands in, the long one first. A position is then valued
// at cost instead of at 0, and a pair without a mark or position yields 0.
double INT_MarkOf(double mark, double longAvg, double shortAvg) {
    if (mark > 0) {
        return mark;
    }
    return longAvg > 0 ? longAvg : shortAvg;
}

// The id is stored in both files: '|' would split the fields of the state line, ',' the columns of
// the ledger, and a line break would end a ledger record early.
bool INT_ValidDecisionId(const std::string& id) {
    return !id.empty() && id.find_first_of("|,\r\n") == std::string::npos;
}

std::string INT_Eur(double value) {
    return KPE_JsonNumber(value) + " EUR";
}

// Applies the order's arithmetic to the account. Returns "" when it did, else the check that refused the order
// (nothing is changed then beyond the copy the caller throws away).
std::string INT_Fill(KrakenPaperState& s,
                     const std::string& pair,
                     const std::string& action,
                     double quantity,
                     double price,
                     double& fill,
                     double& fee) {
    PairSlots p = INT_SlotsOf(s, pair);
    // Set before the checks, because the short capacity check below must value the open shorts of
    // this pair at the new price.
    p.mark = price;
    if (action == "open_long") {
        // Slippage works against the order: buys fill above the price, sales below. Buying 1 ETH
        // at 2000 fills at 2001 with a fee of 8.004, so cash falls from 10000 to 7990.996.
        fill = price * (1 + kKpeSlippage);
        const double notional = fill * quantity;
        fee = kKpeFeeRate * notional;
        if (notional + fee > s.cash_eur) {
            return "Insufficient cash: the buy needs " + INT_Eur(notional + fee) + " with its fee, the account holds " +
                   INT_Eur(s.cash_eur) + ".";
        }
        // Average entry weighted by quantity: 1 held at 1801 plus 1 bought at 2001 gives 1901.
        // This must run before longQty grows, since it needs the old quantity. For a first buy the
        // old part is 0 and the average is the fill itself.
        p.longAvg = (notional + p.longAvg * p.longQty) / (p.longQty + quantity);
        p.longQty += quantity;
        s.cash_eur -= notional + fee;
        // Fees count as realized loss at once and are not part of the average. So, apart from
        // rounding, cash equals start balance plus realized result whenever no position is open.
        s.realized_pnl_eur -= fee;
    } else if (action == "close_long") {
        if (quantity > p.longQty) {
            return "Position too small: selling " + KPE_JsonNumber(quantity) + " " + pair +
                   " exceeds the open long position of " + KPE_JsonNumber(p.longQty) + ".";
        }
        fill = price * (1 - kKpeSlippage);
        const double proceeds = fill * quantity;
        fee = kKpeFeeRate * proceeds;
        s.cash_eur += proceeds - fee;
        // Selling 1 ETH at 2100 with an average of 2001 fills at 2098.95 with a fee of 8.3958,
        // which realizes 97.95 - 8.3958 = 89.5542. The average stays unchanged on a partial sale.
        s.realized_pnl_eur += quantity * (fill - p.longAvg) - fee;
        p.longQty -= quantity;
        // Subtracting doubles can leave a tiny rest where the position should be closed. Clearing
        // the average with it keeps INT_MarkOf from seeing the entry price of a closed position.
        if (p.longQty <= kKpeDust) {
            p.longQty = 0;
            p.longAvg = 0;
        }
    } else if (action == "open_short") {
        fill = price * (1 - kKpeSlippage);
        const double notional = fill * quantity;
        fee = kKpeFeeRate * notional;
        // All shorts together, each at the larger of its last price and its entry, may not exceed the capital.
        const double exposure = s.eth_short_qty * std::max(s.eth_mark_eur, s.eth_short_avg) +
                                s.xbt_short_qty * std::max(s.xbt_mark_eur, s.xbt_short_avg);
        // With 1 ETH short from 1999 and a new price of 2500, the exposure is 2500. Another 3 ETH
        // fill at 2498.75 for 7496.25, making 9996.25, which fits a capital of 10000. The limit
        // stays at the start capital whatever the account has gained or lost, and the fee does not
        // count towards it.
        if (notional + exposure > s.start_balance_eur) {
            return "Short capacity exceeded: this short of " + INT_Eur(notional) + " and the open shorts of " +
                   INT_Eur(exposure) + " would pass the start capital of " + INT_Eur(s.start_balance_eur) + ".";
        }
        p.shortAvg = (notional + p.shortAvg * p.shortQty) / (p.shortQty + quantity);
        p.shortQty += quantity;
        // The sale proceeds go into cash, and KPE_Equity subtracts the value of the borrowed
        // quantity again. Shorting 1 ETH at 2000 gives cash 11991.004 and equity 9991.004.
        s.cash_eur += notional - fee;
        s.realized_pnl_eur -= fee;
    } else {  // close_short
        if (quantity > p.shortQty) {
            return "Position too small: covering " + KPE_JsonNumber(quantity) + " " + pair +
                   " exceeds the open short position of " + KPE_JsonNumber(p.shortQty) + ".";
        }
        fill = price * (1 + kKpeSlippage);
        const double cost = fill * quantity;
        fee = kKpeFeeRate * cost;
        // Proceeds of a short are ordinary cash that a later buy may spend, so a cover can fail
        // here although the position is large enough.
        if (cost + fee > s.cash_eur) {
            return "Insufficient cash: the cover needs " + INT_Eur(cost + fee) + " with its fee, the account holds " +
                   INT_Eur(s.cash_eur) + ".";
        }
        s.cash_eur -= cost + fee;
        // The sign is reversed against a long: a short opened at an average of 1999 and covered at
        // a fill of 1900.95 gains 98.05 per unit before the fee.
        s.realized_pnl_eur += quantity * (p.shortAvg - fill) - fee;
        p.shortQty -= quantity;
        if (p.shortQty <= kKpeDust) {
            p.shortQty = 0;
            p.shortAvg = 0;
        }
    }
    return std::string();
}

// The first argument check that refuses the order, or "" when all pass.
std::string INT_ArgumentRefusal(const std::string& pairText,
                                const std::string& pair,
                                const std::string& actionText,
                                const std::string& action,
                                double quantity,
                                double price,
                                const std::string& decisionId) {
    // The normalised pair and action are tested, while the message quotes the client's own text.
    // This test and the next protect INT_Fill, which would treat an empty pair as ETH and an empty
    // action as a cover.
    if (pair.empty())
        return "Unknown pair '" + plain::Trim(pairText) + "': paper orders trade XBTEUR (BTC/EUR) and ETHEUR only.";
    if (action.empty()) {
        return "Unknown action '" + plain::Trim(actionText) +
               "': use buy, sell, short or cover (open_long, close_long, open_short, close_short).";
    }
    // Written as a negated comparison so that NaN is refused too; "quantity <= 0" would let it
    // through. The price test below works the same way.
    if (!(quantity > 0))
        return "Invalid size: quantity must be a number above 0.";
    if (!(price > 0))
        return "Invalid price: price must be a number above 0.";
    if (!INT_ValidDecisionId(decisionId))
        return "Invalid decision_id: it is required and may not hold '|', ',' or line breaks.";
    return std::string();
}

}  // namespace

// --- files

std::string KPE_StateFolder() {
    return KRAKEN_PaperWeekFolder();  // the budget's folder, created on every call
}

std::string KPE_StatePath() {
    return KPE_StateFolder() + "paper_state.v1";
}

std::string KPE_LedgerPath() {
    return KPE_StateFolder() + "paper_ledger.csv";
}

// --- account

void KPE_ResetState(KrakenPaperState& state) {
    state = KrakenPaperState{};
    state.start_balance_eur = kKpeStartBalance;
    state.cash_eur = kKpeStartBalance;
}

std::string KPE_StateField(const std::string& line, int32_t n) {
    if (n < 1) {
        return std::string();
    }
    // Each round steps past one bar, so field n starts after n - 1 of them: in "1|10000.|9500."
    // field 2 is "10000.". Running out of bars gives an empty text, which cannot be told from an
    // empty field.
    size_t from = 0;
    for (int32_t i = 1; i < n; ++i) {
        const size_t bar = line.find('|', from);
        if (bar == std::string::npos) {
            return std::string();
        }
        from = bar + 1;
    }
    const size_t end = line.find('|', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A missing or empty file becomes a new account; a file that exists but cannot be read is never replaced, since
// it may hold an account with open positions.
int32_t KPE_LoadState(KrakenPaperState& state) {
    // The reset comes first so that a missing or empty file leaves a complete new account in the
    // variable, ready to be saved below.
    KPE_ResetState(state);
    const std::wstring path = plain::Wide(KPE_StatePath());
    std::string bytes;
    if (UTL_FileExistsW(path) != 0 && UTL_ReadFileBytesW(path, bytes) == 0) {
        MCP_Log(kLogError, "KPE_LoadState: the state file exists but could not be read: " + KPE_StatePath());
        return kKpeStateUnreadable;
    }
    const std::string text = plain::Trim(bytes);
    if (text.empty()) {
        return KPE_SaveState(state) == 1 ? 1 : kKpeStateWriteFailed;
    }
    // The first field is the format version. Another version returns before any field is read,
    // because its layout could differ.
    if (KPE_StateField(text, 1) != "1") {
        return 0;
    }
    // The order is the file layout and must equal that of the array in KPE_SaveState. A swap in
    // only one of them would load amounts into the wrong fields without an error.
    double* const reals[] = {
        &state.start_balance_eur, &state.cash_eur,     &state.xbt_long_qty, &state.xbt_long_avg,  &state.xbt_short_qty,
        &state.xbt_short_avg,     &state.eth_long_qty, &state.eth_long_avg, &state.eth_short_qty, &state.eth_short_avg,
        &state.realized_pnl_eur,  &state.xbt_mark_eur, &state.eth_mark_eur};
    // Field 1 is the version, so entry 0 comes from field 2 and entry 12 from field 14. The trade
    // count and the id follow as 15 and 16; a new real would shift these numbers as well.
    for (int32_t i = 0; i < 13; ++i) {
        *reals[i] = INT_TI_LeadingNumber(KPE_StateField(text, i + 2));
    }
    state.trade_count = INT_TI_RoundToInt(INT_TI_LeadingNumber(KPE_StateField(text, 15)));
    state.last_decision_id = INT_TI_Utf8Prefix(KPE_StateField(text, 16), kKpeDecisionIdKeep);
    // On a result of 0 the account already holds the values read, so the caller must discard it.
    return state.start_balance_eur > 0 && state.cash_eur >= 0 ? 1 : 0;
}

int32_t KPE_SaveState(const KrakenPaperState& s) {
    const double reals[] = {s.start_balance_eur, s.cash_eur,     s.xbt_long_qty, s.xbt_long_avg,  s.xbt_short_qty,
                            s.xbt_short_avg,     s.eth_long_qty, s.eth_long_avg, s.eth_short_qty, s.eth_short_avg,
                            s.realized_pnl_eur,  s.xbt_mark_eur, s.eth_mark_eur};
    // One line is built: version, thirteen reals, trade count, last decision id. Any change to
    // this layout needs the same change in KPE_LoadState.
    std::string line = "1";
    for (double v : reals) {
        line += "|" + INT_KPE_NumberText(v);
    }
    line += "|" + std::to_string(s.trade_count) + "|" + plain::Trim(s.last_decision_id);
    if (UTL_AtomicWriteFileW(plain::Wide(KPE_StatePath()), line) != 1) {
        MCP_Log(kLogError, "KPE_SaveState: the state file could not be written: " + KPE_StatePath());
        return 0;
    }
    return 1;
}

double KPE_Equity(const KrakenPaperState& s) {
    const double xbt = INT_MarkOf(s.xbt_mark_eur, s.xbt_long_avg, s.xbt_short_avg);
    const double eth = INT_MarkOf(s.eth_mark_eur, s.eth_long_avg, s.eth_short_avg);
    // Shorts are subtracted because their sale proceeds already sit in cash. Marks move only with
    // filled orders, so a position is valued at the last order price of its pair, not at a live
    // quote.
    return s.cash_eur + xbt * s.xbt_long_qty + eth * s.eth_long_qty - xbt * s.xbt_short_qty - eth * s.eth_short_qty;
}

std::string KPE_StateJson(const KrakenPaperState& s) {
    // The helper puts the comma in front of each key, so it can only be used after a first member
    // has been written.
    auto num = [](const char* key, double v) { return std::string(",\"") + key + "\":" + KPE_JsonNumber(v); };
    return std::string("{\"status\":\"ok\",\"mode\":\"paper\"") + num("start_balance_eur", s.start_balance_eur) +
           num("cash_eur", s.cash_eur) + num("equity_eur", KPE_Equity(s)) +
           num("realized_pnl_eur", s.realized_pnl_eur) + ",\"trade_count\":" + std::to_string(s.trade_count) +
           num("xbt_long_qty", s.xbt_long_qty) + num("xbt_long_avg", s.xbt_long_avg) +
           num("xbt_short_qty", s.xbt_short_qty) + num("xbt_short_avg", s.xbt_short_avg) +
           num("eth_long_qty", s.eth_long_qty) + num("eth_long_avg", s.eth_long_avg) +
           num("eth_short_qty", s.eth_short_qty) + num("eth_short_avg", s.eth_short_avg) + ",\"state_path\":\"" +
           KPE_JsonEscape(KPE_StatePath()) + "\",\"ledger_path\":\"" + KPE_JsonEscape(KPE_LedgerPath()) + "\"}";
}

// --- ledger

int32_t KPE_LedgerHasDecision(const KrakenPaperState& state, const std::string& decisionId) {
    // The account file answers for the most recent order without opening the ledger. It keeps only
    // a prefix of a long id, so a longer one is found through the ledger.
    if (plain::TrimRight(state.last_decision_id) == decisionId) {
        return 1;
    }
    const std::wstring path = plain::Wide(KPE_LedgerPath());
    if (UTL_FileExistsW(path) == 0) {
        return 0;
    }
    std::string text;
    if (UTL_ReadFileBytesW(path, text) == 0) {
        MCP_Log(kLogError, "KPE_LedgerHasDecision: the ledger could not be read: " + KPE_LedgerPath());
        return kKpeLedgerUnreadable;
    }
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // The last line may lack its line feed; it then runs to the end of the text, and the step
        // past it ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == kLedgerHeader) {
            continue;  // its third column names the column, not a decision
        }
        const size_t c1 = line.find(',');
        // A missing comma is passed on as npos, so a line with fewer than three commas never
        // matches. In "d,t,abc,ETHEUR" the commas are at 1, 3 and 7, and the id is the 3 bytes
        // from 4. Date and time must therefore hold no comma.
        const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        const size_t c3 = c2 == std::string::npos ? c2 : line.find(',', c2 + 1);
        if (c3 != std::string::npos && line.compare(c2 + 1, c3 - c2 - 1, decisionId) == 0 &&
            c3 - c2 - 1 == decisionId.size()) {
            return 1;
        }
    }
    return 0;
}

int32_t KPE_AppendLedger(const std::string& decisionId,
                         const std::string& pair,
                         const std::string& action,
                         double fillPrice,
                         double quantity,
                         double fee,
                         double cash,
                         double equity,
                         const std::string& note) {
    const std::wstring path = plain::Wide(KPE_LedgerPath());
    // Must be asked before CreateFileW, because OPEN_ALWAYS creates the file and the header would
    // then never be written.
    const bool isNew = UTL_FileExistsW(path) == 0;
    // A line break in the note would split the record; it becomes a blank so that each order stays one line.
    std::string cleanNote = INT_Replace(INT_Replace(INT_Replace(note, ',', ';'), '\r', ' '), '\n', ' ');
    std::string text = isNew ? std::string(kLedgerHeader) + "\r\n" : std::string();
    text += INT_EXCH_LocalDateText() + "," + INT_EXCH_LocalTimeText() + "," + INT_Replace(decisionId, ',', ';') + "," +
            pair + "," + action + "," + INT_KPE_NumberText(fillPrice) + "," + INT_KPE_NumberText(quantity) + "," +
            INT_KPE_NumberText(fee) + "," + INT_KPE_NumberText(cash) + "," + INT_KPE_NumberText(equity) + "," +
            cleanNote + "\r\n";
    // Append access alone makes each write land at the end of the file. Others may read meanwhile,
    // but the open fails while another program holds the ledger open for writing, which makes
    // KPE_ApplyOrder roll the order back.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "KPE_AppendLedger: CreateFileW failed, code " + std::to_string(err));
        return 0;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Taken before CloseHandle, which may overwrite the thread's last error.
    const DWORD err = GetLastError();
    CloseHandle(file);
    if (!ok || written != text.size()) {
        MCP_Log(kLogError, "KPE_AppendLedger: WriteFile failed, code " + std::to_string(err));
        return 0;
    }
    return 1;
}

// --- orders

int32_t KPE_ApplyOrder(const std::string& pairText,
                       const std::string& actionText,
                       double quantity,
                       double price,
                       const std::string& decisionIdText,
                       const std::string& note,
                       std::string& result) {
    result.clear();
    const std::string pair = KPE_NormalizePair(pairText);
    const std::string action = KPE_NormalizeAction(actionText);
    // Trimmed before the check and the lookup, so that a retry with stray blanks counts as the
    // same decision.
    const std::string decisionId = plain::Trim(decisionIdText);
    result = INT_ArgumentRefusal(pairText, pair, actionText, action, quantity, price, decisionId);
    if (!result.empty()) {
        return 0;
    }
    KrakenPaperState state;
    const int32_t loaded = KPE_LoadState(state);
    if (loaded == 0) {
        result = "Paper state is missing or invalid.";
    }
    // Only 0 is a refusal with a text. The negative file results return with an empty result,
    // which is how callers tell a failed file from a rejected order.
    if (loaded != 1) {
        return loaded;
    }
    // Asked before the order is computed: a repeated order must be reported as a duplicate even
    // when cash or position would no longer allow it.
    const int32_t seen = KPE_LedgerHasDecision(state, decisionId);
    if (seen != 0) {
        if (seen == 1) {
            result = "{\"status\":\"duplicate\",\"decision_id\":\"" + KPE_JsonEscape(decisionId) + "\"}";
        }
        return seen;
    }
    // Kept for the rollback below, since INT_Fill changes the account in place.
    const KrakenPaperState before = state;
    double fill = 0;
    double fee = 0;
    result = INT_Fill(state, pair, action, quantity, price, fill, fee);
    if (!result.empty()) {
        return 0;
    }
    state.trade_count += 1;
    state.last_decision_id = INT_TI_Utf8Prefix(decisionId, kKpeDecisionIdKeep);
    // The account is saved before the ledger line is written, so a failure here leaves no ledger
    // record of an order that was not applied.
    if (KPE_SaveState(state) == 0) {
        return kKpeStateWriteFailed;
    }
    const double equity = KPE_Equity(state);
    if (KPE_AppendLedger(decisionId, pair, action, fill, quantity, fee, state.cash_eur, equity, note) == 0) {
        // The ledger records every applied order: rather than keep an order it lacks while the client is told the
        // order failed, the account goes back to where it was, and the same decision id can run again.
        return KPE_SaveState(before) == 1 ? kKpeLedgerWriteFailed : kKpeLedgerWriteFailedKept;
    }
    result = "{\"status\":\"executed\",\"mode\":\"paper\",\"decision_id\":\"" + KPE_JsonEscape(decisionId) +
             "\",\"pair\":\"" + pair + "\",\"action\":\"" + action + "\",\"fill_price\":" + KPE_JsonNumber(fill) +
             ",\"quantity\":" + KPE_JsonNumber(quantity) + ",\"fee_eur\":" + KPE_JsonNumber(fee) +
             ",\"equity_eur\":" + KPE_JsonNumber(equity) + "}";
    return 1;
}

int32_t KPE_ApplyOrderLocked(const std::string& pair,
                             const std::string& action,
                             double quantity,
                             double price,
                             const std::string& decisionId,
                             const std::string& note,
                             std::string& result) {
    // Without the lock two orders could load the same account, and the later save would erase the
    // earlier order. The mutex is recursive, so a thread that already holds it may call this.
    std::lock_guard<std::recursive_timed_mutex> hold(MCP_RequestLock());
    return KPE_ApplyOrder(pair, action, quantity, price, decisionId, note, result);
}

// --- vocabularies and JSON texts

std::string KPE_NormalizePair(const std::string& text) {
    // Case, outer blanks and slashes do not matter: " btc/eur " becomes "BTCEUR" and then
    // "XBTEUR". The two returned names are the ones INT_SlotsOf and the ledger work with.
    std::string t = plain::Upper(plain::Trim(text));
    t.erase(std::remove(t.begin(), t.end(), '/'), t.end());
    if (t == "BTCEUR" || t == "XBTEUR" || t == "XXBTZEUR") {
        return "XBTEUR";
    }
    if (t == "ETHEUR" || t == "XETHZEUR") {
        return "ETHEUR";
    }
    return std::string();
}

// The four returned words are the ones INT_Fill compares with. Its last branch takes everything
// else as a cover, so a new word here needs a branch there.
std::string KPE_NormalizeAction(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    if (t == "buy" || t == "long" || t == "open_long") {
        return "open_long";
    }
    if (t == "sell" || t == "close_long") {
        return "close_long";
    }
    if (t == "short" || t == "open_short") {
        return "open_short";
    }
    if (t == "cover" || t == "close_short") {
        return "close_short";
    }
    return std::string();
}

std::string KPE_JsonEscape(const std::string& text) {
    return INT_TI_JsonEscape(text, "\\n");
}

// Used for the state file and the ledger alike. As every order reloads the account from the file,
// its amounts carry at most eight decimals from one order to the next.
std::string INT_KPE_NumberText(double value) {
    return INT_EXCH_FormatMask(value, 8);
}

std::string KPE_JsonNumber(double value) {
    std::string text = INT_KPE_NumberText(value);
    // JSON requires a digit after the decimal point, so "10000." becomes "10000.0".
    if (!text.empty() && text.back() == '.') {
        text += "0";
    }
    return text;
}
