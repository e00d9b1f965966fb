// Trade sizing gate. Stateless; reads the live price through the indicator bridge and, in live mode, the balances
// through the exchange client.
#include "trading/intelligence/tiq_sizing.h"

#include "core/plain_text.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Turns a requested trade into a price, a quantity and a notional, or into a refusal with one
// reason word. TIQC_SizeTrade first settles the price, then in live mode checks the pair and the
// balances, then sizes a sale from the holding or any other action from cash, the stop distance
// and the minimum notional. Each check relies on the results of the ones before it, so their order
// matters. The getters expose the same limits to other code.
constexpr double kMaxTradeNotional = 2.0;
constexpr double kCashFraction = 0.05;
constexpr double kRiskBudget = 0.5;
constexpr double kMinNotionalDefault = 0.25;
constexpr double kMinNotionalEur = 0.45;
constexpr double kPaperFreeCash = 10 * kMaxTradeNotional;
constexpr double kCostAllowance = 0.0015;
constexpr double kDust = 0.0000001;

int32_t INT_Block(TradeSizing& out, const char* reason) {
    out.status = "blocked";
    out.reason = reason;
    return 0;
}

}  // namespace

double TIQC_MaxTradeNotional() {
    return kMaxTradeNotional;
}
double TIQC_CashFraction() {
    return kCashFraction;
}
double TIQC_RiskBudget() {
    return kRiskBudget;
}
double TIQC_MinNotionalDefault() {
    return kMinNotionalDefault;
}
double TIQC_MinNotionalForQuote(const std::string& quote) {
    return plain::Upper(plain::Trim(quote)) == "EUR" ? kMinNotionalEur : kMinNotionalDefault;
}

int32_t TIQC_SizeTrade(const std::string& mode,
                       const std::string& pairText,
                       const std::string& actionText,
                       double entryPrice,
                       double stopLoss,
                       TradeSizing& out) {
    out = TradeSizing{};
    out.status = "ready";
    const std::string action = TIQC_NormalizeAction(actionText);
    const std::string pair = TIQC_NormalizePair(pairText);
    const std::string base = TIQC_PairBase(pair);
    const std::string quote = TIQC_PairQuote(pair);
    const bool live = TIQC_NormalizeMode(mode) == "live";

    double opening = 0;
    // The live price wins over the caller's entry price, which is used only when the lookup
    // returns 0.
    if (TIQIB_LoadLivePriceContext(TIQC_KrakenPairCode(pair), out.price, opening) == 0 && entryPrice > 0) {
        out.price = entryPrice;
    }
    // Written as a negated comparison so that NaN is refused too; every quantity below divides by
    // this price.
    if (!(out.price > 0)) {
        return INT_Block(out, "price_unavailable");
    }

    std::string balances;
    if (live) {
        out.eligible = TIQC_IsLiveEligiblePair(pair);
        if (out.eligible == 0) {
            return INT_Block(out, "pair_not_live_eligible");
        }
        if (TIQC_KrakenBalanceJson(balances) == 0) {
            return INT_Block(out, "balance_unavailable");
        }
        out.freeCash = TIQC_BalanceFromJson(balances, TIQC_KrakenQuoteAsset(quote));
        if (!(out.freeCash > 0) && !quote.empty()) {
            out.freeCash = TIQC_BalanceFromJson(balances, quote);
        }
        out.baseBalance = TIQC_BalanceFromJson(balances, TIQC_KrakenAssetCode(base));
        // Only a purchase is refused here, so a holding can still be sold while another position
        // is open.
        if (action == "BUY" && TIQC_HasOtherLivePosition(balances, base) == 1) {
            return INT_Block(out, "another_live_position_open");
        }
    } else {
        out.freeCash = kPaperFreeCash;
        out.baseBalance = 0;
    }

    // A live sale takes the whole base balance, with neither the 2.0 ceiling nor the minimum
    // notional applied.
    if (action == "SELL") {
        if (live) {
            if (!(out.baseBalance > kDust)) {
                return INT_Block(out, "no_live_position");
            }
            out.qty = out.baseBalance;
        } else {
            out.qty = kMaxTradeNotional / out.price;
        }
        out.notional = out.price * out.qty;
        return 1;
    }

    // With 100 of free cash, 5% is 5, so the ceiling of 2.0 holds; with 20 the budget falls to
    // 1.0.
    double budget = kMaxTradeNotional;
    if (kCashFraction * out.freeCash > 0 && kCashFraction * out.freeCash < budget) {
        budget = kCashFraction * out.freeCash;
    }
    if (out.freeCash > 0 && out.freeCash < budget) {
        budget = out.freeCash;
    }
    if (!(budget > 0)) {
        return INT_Block(out, "no_free_cash");
    }
    out.qty = budget / out.price;
    if (stopLoss > 0 && stopLoss < out.price) {
        // At price 1.0 and stop 0.6 the loss per unit is 0.4015, so the risk budget of 0.5 allows
        // about 1.245 units and cuts a quantity of 2.
        const double lossPerUnit = kCostAllowance * out.price + (out.price - stopLoss);
        if (lossPerUnit > 0) {
            const double riskQty = kRiskBudget / lossPerUnit;
            if (riskQty > 0 && riskQty < out.qty) {
                out.qty = riskQty;
            }
        }
    }
    out.notional = out.price * out.qty;
    if (TIQC_MinNotionalForQuote(quote) > out.notional) {
        out.qty = 0;
        out.notional = 0;
        return INT_Block(out, "notional_below_minimum");
    }
    return 1;
}
