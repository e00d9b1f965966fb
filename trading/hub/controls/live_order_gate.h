// The live-order gate: the one check in front of every request that can place or cancel a real order. It reads the
// user's live-trading settings from mcp_config.json and the user's arming in this process, and hands the calling
// thread a one-shot permit that the exchange clients take before they send an order request. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class KtLiveOrderKind { Place, Cancel };

struct KtLiveOrder {
    std::string venue;  // "kraken" or "binance", any case
    KtLiveOrderKind kind = KtLiveOrderKind::Place;
    std::string pair;     // the venue's pair text; not checked for a cancel
    double notional = 0;  // the order's value in the pair's quote currency; 0 or less when unknown
    // An order that carries out a decision written by a model: it must come from the answer at hand.
    bool fromModelDecision = false;
    std::string decisionId;      // the request or session id that the decision carries
    std::string expectedId;      // the id of the request or session at hand
    std::string decisionSource;  // where the decision was read ("" for the answer at hand, else a memory key)
};

struct KtLiveGateVerdict {
    std::string code;  // "" when the gate passed, else e.g. "LIVE_TRADING_DISABLED"
    std::string message;
};

// The user's settings, object "live_trading" of mcp_config.json. Absent, or anything but JSON true in "enabled",
// is off.
struct KtLiveTradingSettings {
    bool enabled = false;
    std::vector<std::string> venues;  // lower case; ["kraken"] when not given
    double maxOrderNotional = 0;      // quote currency; 0 when not given
    std::vector<std::string> pairWhitelist;
};
KtLiveTradingSettings KT_LiveTradingSettings();
bool KT_LiveTradingSwitchOn();
// Kraken, or Binance when the settings name it, and only while the switch is on.
bool KT_LiveVenueCertified(const std::string& venue);

// 1 when every condition holds; the calling thread then holds a permit for one order request of that kind to the
// venue, which KT_LiveGateTakePermit takes. 0 with the refusal's code and message; nothing is sent.
int32_t KT_LiveGate(const KtLiveOrder& order, KtLiveGateVerdict& verdict);
// True once per passed gate, on the thread that passed it, for the venue and kind it named, within a few seconds.
bool KT_LiveGateTakePermit(const std::string& venue, KtLiveOrderKind kind);
void KT_LiveGateDropPermit();
// Drops the thread's permit when the caller's scope ends, whether or not the request was sent.
struct KtLivePermitScope {
    KtLivePermitScope() = default;
    KtLivePermitScope(const KtLivePermitScope&) = delete;
    KtLivePermitScope& operator=(const KtLivePermitScope&) = delete;
    ~KtLivePermitScope() { KT_LiveGateDropPermit(); }
};
// {"error":["<code>: <message>"]}, the shape of an exchange's refusal.
std::string KT_LiveGateRefusalJson(const KtLiveGateVerdict& verdict);

// The user armed live trading for this venue in this process: the live arming warning was answered Yes while the
// promotion stage stood at live. Nothing read from disk calls these.
void KT_LiveGateRecordArming(const std::string& venue);
void KT_LiveGateDisarm();
// True while the user's arming of this process stands for the venue.
bool KT_LiveGateArmedFor(const std::string& venue);

// The venue's current price of the pair, for the notional of a market order; 0 when it cannot be read.
double KT_LiveReferencePrice(const std::string& venue, const std::string& pair);
