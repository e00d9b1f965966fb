// Manual live orders. The platform's limits are fixed here and apply on top of the user's own settings, which the
// live-trading gate (live_order_gate.h) checks as for every other road to a real order. The stored Kraken
// credentials travel as this thread's request credentials, so the Kraken client's own key and secret never change.
// No state.
#include "trading/hub/manual/manual_live.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_live_apply.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr double kNotionalCap = 2.0001;  // two dollars with a tolerance of 0.0001
constexpr size_t kAcceptedHeadChars = 180;
constexpr size_t kFailedHeadChars = 220;
constexpr char kVenue[] = "kraken";
const char* const kLivePairs[] = {"XRP/USD", "XXRPZUSD", "XRPUSD", "DOGE/USD", "XDGUSD",
                                  "DOGEUSD", "ADA/USD",  "ADAUSD", "TRX/USD",  "TRXUSD"};

bool IsLivePair(const std::string& pair) {
    for (const char* allowed : kLivePairs) {
        if (pair == allowed) {
            return true;
        }
    }
    return false;
}

// The order's value for the gate: at the limit price, else at the exchange's current price (0 when unknown,
// which the gate refuses).
double GateNotional(const std::string& pair, bool limit, double qty, double limitPrice) {
    const double price = limit ? limitPrice : KT_LiveReferencePrice(kVenue, pair);
    return price * qty;
}

}  // namespace

std::string KT_Manual_LiveOrder(const std::string& pair,
                                const std::string& side,
                                double qty,
                                double price,
                                const std::string& orderType,
                                double limitPrice) {
    const std::string p = plain::Upper(plain::Trim(pair));
    double reference = price;
    if (plain::Lower(plain::Trim(orderType)) == "limit" && limitPrice > 0) {
        reference = limitPrice;
    }
    if (reference <= 0) {
        reference = price;
    }
    if (!IsLivePair(p)) {
        return "[ERROR] LIVE trading is limited to cheap Kraken USD pairs (XRP, DOGE, ADA, TRX).";
    }
    if (reference * qty > kNotionalCap) {
        return "[ERROR] LIVE order exceeds tiny-account cap of $2.00 notional.";
    }
    if (plain::Lower(plain::Trim(INT_KT_CurrentVenue())) != kVenue) {
        return "[ERROR] LIVE trading is certified for Kraken only.";
    }
    return KT_Manual_KrakenLiveOrder(p, side, qty, orderType, limitPrice);
}

std::string KT_Manual_KrakenLiveOrder(const std::string& pair,
                                      const std::string& side,
                                      double qty,
                                      const std::string& orderType,
                                      double limitPrice) {
    if (!(qty > 0)) {
        return "[ERROR] LIVE KRAKEN: Quantity must be > 0.";
    }
    const std::string s = plain::Lower(plain::Trim(side));
    if (s != "buy" && s != "sell") {
        return "[ERROR] LIVE KRAKEN: Side must be buy or sell.";
    }
    std::string key;
    std::string secret;
    if (INT_KT_LoadKrakenKeys(key, secret) == 0) {
        return "[ERROR] LIVE KRAKEN: API credentials missing.";
    }
    const std::string code = INT_KT_KrakenPairCode(pair);
    const bool limit = plain::Lower(plain::Trim(orderType)) == "limit" && limitPrice > 0;
    const std::string sideWord = plain::Upper(s);
    KtLiveOrder order;
    order.venue = kVenue;
    order.pair = pair;
    order.notional = GateNotional(pair, limit, qty, limitPrice);
    KtLivePermitScope permit;
    KtLiveGateVerdict verdict;
    if (KT_LiveGate(order, verdict) == 0) {
        plain::Log(kLogWarn, "KT_Manual_KrakenLiveOrder: live-trading gate refused: " + verdict.code);
        return "[ERROR] LIVE KRAKEN " + sideWord + " refused by the live-trading gate: " + verdict.code + ": " +
               verdict.message;
    }
    std::string answer;
    {
        KrakenCallCredentials call(key, secret);
        answer = plain::Utf8(KRAKEN_AddOrder(code, limit ? "limit" : "market", s, qty, limit ? limitPrice : 0));
    }
    if (INT_KT_KrakenOrderAccepted(answer)) {
        return "[OK] LIVE KRAKEN " + sideWord + " submitted | " + TIQ_Fixed(qty, 8) + " " + code + " | " +
               TIQ_Head(answer, kAcceptedHeadChars);
    }
    plain::Log(kLogError, "KT_Manual_KrakenLiveOrder: Kraken did not accept the order");
    return "[ERROR] LIVE KRAKEN " + sideWord + " failed: " + TIQ_Head(answer, kFailedHeadChars);
}
