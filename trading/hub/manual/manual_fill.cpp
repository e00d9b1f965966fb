// The manual paper fill. The wallet and ledger files belong to the trade console engine (kt_paper); this file keeps
// no state: every call loads the wallet, works on a copy and saves it whole, and only then appends the ledger row.
//
// The wallet holds one position, so an order never mixes assets: a buy must name the asset already held (or the
// wallet must be flat) and a sell must name the asset held. A wallet that cannot be read is never saved over.
#include "trading/hub/manual/manual_fill.h"

#include <cmath>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/manual/manual_snapshot.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr double kClosedQty = 1e-10;  // a remainder this small after a sale counts as no position
constexpr char kTag[] = "KT_Manual_PaperFill: ";

struct Order {
    std::string pair, base, type;  // type: "market" or "limit" (any other word fills like a market order)
    double qty = 0, price = 0, limit = 0;
};

// The outcome of a fill, for its ledger row and result line.
struct Fill {
    double price = 0, qty = 0, notional = 0, fee = 0, slippage = 0, pnl = 0;
};

double FeeRate() {
    return KT_Settings().paper_fee_bps / 10000;
}

double SlippageRate() {
    return KT_Settings().paper_slippage_bps / 10000;
}

bool SameAsset(const std::string& a, const std::string& b) {
    return plain::Upper(plain::Trim(a)) == plain::Upper(plain::Trim(b));
}

bool Positive(double value) {
    return value > 0 && std::isfinite(value);
}

std::string Money(double value) {
    return TIQ_Fixed(value, 2);
}

// Saves the wallet, then writes the ledger row; "" when the wallet was saved, else the error line (no row).
std::string Record(const PaperWalletState& w, const char* action, const Order& o, const Fill& f) {
    if (!INT_KT_PaperSaveState(w)) {
        plain::Log(kLogError, std::string(kTag) + "wallet not saved; the order was not filled");
        return "[ERROR] Paper wallet could not be saved; the order was not filled.";
    }
    KT_LedgerRow row;
    row.action = action;
    row.pair = o.pair;
    row.price = f.price;
    row.qty = f.qty;
    row.notional = f.notional;
    row.fee = f.fee;
    row.slippage = f.slippage;
    row.cash = w.cash_balance;
    row.equity = w.equity;
    row.session_id = plain::Trim(KT_Settings().session_id);
    row.active_timer_id = plain::Trim(KT_Settings().active_timer_id);
    row.note = "Manual " + o.type + " " + action;
    if (!INT_KT_PaperAppendLedger(row)) {
        plain::Log(kLogError, std::string(kTag) + "ledger row lost for a filled " + action);
    }
    return std::string();
}

std::string Buy(PaperWalletState w, const Order& o) {
    if (o.base.empty() || !Positive(o.qty) || !Positive(o.price)) {
        return "BUY FAILED: Invalid pair, quantity or price";
    }
    if (w.asset_qty > 0 && !w.asset_symbol.empty() && !SameAsset(w.asset_symbol, o.base)) {
        return "BUY FAILED: Paper wallet holds " + w.asset_symbol + "; close it before buying " + o.base;
    }
    Fill f;
    f.qty = o.qty;
    if (o.type == "limit") {
        if (o.limit <= 0) {
            return "BUY FAILED: Invalid limit price";
        }
        if (o.price > o.limit) {
            return "[PENDING] PAPER BUY LIMIT not filled | Limit $" + KT_Manual_PriceText(o.limit) + " below market $" +
                   KT_Manual_PriceText(o.price);
        }
        f.price = o.price;
    } else {
        f.price = o.price * (1 + SlippageRate());
        f.slippage = f.qty * (f.price - o.price);
    }
    f.notional = f.price * f.qty;
    f.fee = FeeRate() * f.notional;
    const double cost = f.notional + f.fee;
    if (cost > w.cash_balance) {
        return "BUY FAILED: Insufficient funds. Need $" + Money(cost) + ", have $" + Money(w.cash_balance);
    }
    const double held = w.asset_qty + f.qty;
    w.avg_entry = (f.qty * f.price + w.asset_qty * w.avg_entry) / held;
    w.asset_qty = held;
    w.asset_symbol = o.base;
    w.cash_balance -= cost;  // one subtraction: a cost equal to the cash leaves exactly 0
    w.trade_count += 1;
    w.last_price = f.price;
    w.equity = f.price * w.asset_qty + w.cash_balance;
    const std::string failed = Record(w, "buy", o, f);
    if (!failed.empty()) {
        return failed;
    }
    return "[OK] PAPER BUY executed | " + plain::Upper(o.type) + " | " + TIQ_Fixed(f.qty, 8) + " " + o.base + " @ $" +
           KT_Manual_PriceText(f.price) + " | Fee: $" + Money(f.fee);
}

std::string Sell(PaperWalletState w, const Order& o) {
    if (w.asset_qty <= 0) {
        return "SELL FAILED: No position to sell";
    }
    if (!w.asset_symbol.empty() && !SameAsset(w.asset_symbol, o.base)) {
        return "SELL FAILED: Paper wallet holds " + w.asset_symbol + ", not " + (o.base.empty() ? "?" : o.base);
    }
    if (!Positive(o.qty) || !Positive(o.price)) {
        return "SELL FAILED: Invalid quantity or price";
    }
    Fill f;
    f.qty = o.qty > w.asset_qty ? w.asset_qty : o.qty;
    if (o.type == "limit") {
        if (o.limit <= 0) {
            return "SELL FAILED: Invalid limit price";
        }
        if (o.price < o.limit) {
            return "[PENDING] PAPER SELL LIMIT not filled | Limit $" + KT_Manual_PriceText(o.limit) +
                   " above market $" + KT_Manual_PriceText(o.price);
        }
        f.price = o.price;
    } else {
        f.price = o.price * (1 - SlippageRate());
        f.slippage = f.qty * (o.price - f.price);
    }
    f.notional = f.price * f.qty;
    f.fee = FeeRate() * f.notional;
    f.pnl = f.qty * (f.price - w.avg_entry) - f.fee;
    w.realized_pnl += f.pnl;
    w.asset_qty -= f.qty;
    if (w.asset_qty <= kClosedQty) {
        w.asset_qty = 0;
        w.avg_entry = 0;
        w.asset_symbol.clear();
    }
    w.cash_balance += f.notional - f.fee;
    w.trade_count += 1;
    w.last_price = f.price;
    w.equity = f.price * w.asset_qty + w.cash_balance;
    const std::string failed = Record(w, "sell", o, f);
    if (!failed.empty()) {
        return failed;
    }
    return "[OK] PAPER SELL executed | " + plain::Upper(o.type) + " | " + TIQ_Fixed(f.qty, 8) + " @ $" +
           KT_Manual_PriceText(f.price) + " | P&L: $" + Money(f.pnl) + " | Realized: $" + Money(w.realized_pnl);
}

}  // namespace

std::string KT_Manual_PaperFill(const std::string& pair,
                                const std::string& side,
                                double qty,
                                double price,
                                const std::string& orderType,
                                double limitPrice) {
    PaperWalletState wallet;
    if (!INT_KT_PaperLoadState(wallet)) {
        plain::Log(kLogError, std::string(kTag) + "paper wallet unreadable; nothing filled");
        return "[ERROR] Paper wallet cannot be read (" + INT_KT_PaperStatePath() + "); nothing was changed.";
    }
    Order o;
    o.pair = pair;
    o.base = INT_KT_PairBase(pair);
    o.type = plain::Lower(plain::Trim(orderType));
    if (o.type.empty()) {
        o.type = "market";
    }
    o.qty = qty;
    o.price = price;
    o.limit = limitPrice;
    return plain::Lower(plain::Trim(side)) == "buy" ? Buy(wallet, o) : Sell(wallet, o);
}

