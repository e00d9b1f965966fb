// The live-order gate. Real money moves only when the user has said so three times: the live-trading switch of
// mcp_config.json (which no tool writes), the arming of the trade console answered Yes in this process while the
// strategy stood at its live stage, and the per-order limits of the same settings (venues, pair whitelist and the
// cap on one order's value). Decisions written by a model must also come from the answer at hand.
//
// State: g_Arming, the user's arming in this process, guarded by g_ArmingLock; the permit of a passed gate lives in
// the passing thread's own slot, so no other thread can use it (nor the next connection a thread serves). The settings
// are read from the loaded configuration document on every call, under the JSON library's own lock.
#include "trading/hub/controls/live_order_gate.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "config/text_split.h"
#include "json/json.h"
#include "trading/exchanges/binance_client.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/candles.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

constexpr char kSettings[] = "live_trading";
constexpr char kKraken[] = "kraken";
constexpr char kBinance[] = "binance";
constexpr char kAcknowledged[] = "acknowledged";
constexpr char kLastResultKey[] = "Timer::LastResult";
constexpr uint64_t kPermitLifeMs = 10000;

struct Arming {
    bool armed = false;
    std::string venue;
};
std::mutex g_ArmingLock;
Arming g_Arming;  // guarded by g_ArmingLock

// The calling thread's permit: the venue code (0 none, 1 Kraken, 2 Binance), the order kind and when it was given.
struct Permit {
    int32_t venue = 0;
    int32_t kind = 0;
    uint64_t tick = 0;
};
ThreadSlot<Permit> g_permits;

int32_t INT_VenueCode(const std::string& venue) {
    const std::string v = plain::Lower(plain::Trim(venue));
    return v == kKraken ? 1 : (v == kBinance ? 2 : 0);
}

std::string INT_Path(const char* member) {
    return std::string(kSettings) + "." + member;
}

// The words of a JSON array of strings, or of one comma-separated string, trimmed, without empty ones.
std::vector<std::string> INT_WordList(int32_t doc, const std::string& path) {
    std::vector<std::string> out;
    auto add = [&out](std::string word) {
        word = plain::Trim(word);
        if (!word.empty()) {
            out.push_back(word);
        }
    };
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type == kJsonTypeArray) {
        const int32_t n = W_JSON_ArrayGetLength(doc, plain::Wide(path));
        for (int32_t i = 0; i < n; ++i) {
            add(W_JSON_GetStringByPathUtf8(doc, path + "[" + std::to_string(i) + "]"));
        }
    } else if (type == kJsonTypeString) {
        std::vector<std::string> fields;
        UTL_SplitString(W_JSON_GetStringByPathUtf8(doc, path), ",", fields);
        for (const std::string& field : fields) {
            add(field);
        }
    }
    return out;
}

// One form of a pair for both the whitelist and the order: Kraken's own pair code, or Binance's symbol.
std::string INT_CanonicalPair(int32_t venueCode, const std::string& pair) {
    std::string p = INT_KT_NormalizePairText(pair);
    if (venueCode == 1) {
        return TAI_KrakenPairCode(p);
    }
    std::string out;
    for (char c : p) {
        if (c != '/') {
            out.push_back(c);
        }
    }
    return out;
}

bool INT_Whitelisted(const KtLiveTradingSettings& s, int32_t venueCode, const std::string& pair) {
    const std::string wanted = INT_CanonicalPair(venueCode, pair);
    if (wanted.empty()) {
        return false;
    }
    for (const std::string& entry : s.pairWhitelist) {
        if (INT_CanonicalPair(venueCode, entry) == wanted) {
            return true;
        }
    }
    return false;
}

std::string INT_Money(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

int32_t INT_Refuse(KtLiveGateVerdict& verdict, const char* code, const std::string& message) {
    verdict.code = code;
    verdict.message = message;
    return 0;
}

// The arming must still stand: a profile or form state loaded since may have lowered the stage or replaced the
// warning state, and either undoes the user's word.
bool INT_PromotionConfirmed() {
    std::lock_guard<std::mutex> hold(g_ArmingLock);
    return g_Arming.armed && KT_MicroIsLiveEnabled(KT_MicroCurrentPromotionState()) == 1;
}

bool INT_AcknowledgedFor(int32_t venueCode) {
    std::lock_guard<std::mutex> hold(g_ArmingLock);
    return g_Arming.armed && INT_VenueCode(g_Arming.venue) == venueCode &&
           plain::Lower(KT_LiveWarningState()) == kAcknowledged;
}

int32_t INT_CheckOrder(const KtLiveTradingSettings& s,
                       int32_t venueCode,
                       const KtLiveOrder& order,
                       KtLiveGateVerdict& verdict) {
    if (order.kind == KtLiveOrderKind::Place) {
        if (plain::Trim(order.pair).empty()) {
            return INT_Refuse(verdict, "LIVE_PAIR_NOT_WHITELISTED",
                              "The order names no single pair that could be checked against "
                              "live_trading.pair_whitelist.");
        }
        if (!INT_Whitelisted(s, venueCode, order.pair)) {
            return INT_Refuse(verdict, "LIVE_PAIR_NOT_WHITELISTED",
                              "The pair '" + order.pair + "' is not in live_trading.pair_whitelist.");
        }
        if (!(order.notional > 0) || !std::isfinite(order.notional)) {
            return INT_Refuse(verdict, "LIVE_NOTIONAL_UNKNOWN",
                              "The order's value could not be determined, so it cannot be checked against the cap.");
        }
        if (!(s.maxOrderNotional > 0) || order.notional > s.maxOrderNotional) {
            return INT_Refuse(verdict, "LIVE_NOTIONAL_OVER_CAP",
                              "The order's value " + INT_Money(order.notional) +
                                  " exceeds live_trading.max_order_notional (" + INT_Money(s.maxOrderNotional) + ").");
        }
    }
    if (order.fromModelDecision) {
        const std::string id = plain::Trim(order.decisionId);
        if (plain::StartsWith(plain::Trim(order.decisionSource), kLastResultKey) || id.empty() ||
            id != plain::Trim(order.expectedId)) {
            return INT_Refuse(verdict, "LIVE_DECISION_NOT_CURRENT",
                              "Only a decision from the answer at hand, with its request or session id, may trade.");
        }
    }
    return 1;
}

}  // namespace

KtLiveTradingSettings KT_LiveTradingSettings() {
    KtLiveTradingSettings s;
    const int32_t doc = MCP_ConfigDoc;
    if (doc <= 0 || W_JSON_GetTypeByPathUtf8(doc, kSettings) != kJsonTypeObject) {
        return s;
    }
    s.enabled = W_JSON_GetTypeByPathUtf8(doc, INT_Path("enabled")) == kJsonTypeBoolean &&
                W_JSON_GetBooleanByPathUtf8(doc, INT_Path("enabled")) != 0;
    for (const std::string& venue : INT_WordList(doc, INT_Path("venues"))) {
        s.venues.push_back(plain::Lower(venue));
    }
    if (W_JSON_GetTypeByPathUtf8(doc, INT_Path("venues")) == 0) {
        s.venues.push_back(kKraken);
    }
    if (W_JSON_GetTypeByPathUtf8(doc, INT_Path("max_order_notional")) == kJsonTypeNumber) {
        s.maxOrderNotional =
            std::strtod(W_JSON_GetNumberByPathUtf8(doc, INT_Path("max_order_notional")).c_str(), nullptr);
    }
    s.pairWhitelist = INT_WordList(doc, INT_Path("pair_whitelist"));
    return s;
}

bool KT_LiveTradingSwitchOn() {
    return KT_LiveTradingSettings().enabled;
}

bool KT_LiveVenueCertified(const std::string& venue) {
    const KtLiveTradingSettings s = KT_LiveTradingSettings();
    const int32_t code = INT_VenueCode(venue);
    if (!s.enabled || code == 0) {
        return false;
    }
    for (const std::string& named : s.venues) {
        if (INT_VenueCode(named) == code) {
            return true;
        }
    }
    return false;
}

// The checks run from the user's standing settings to the order at hand; the first refusal ends the gate.
int32_t KT_LiveGate(const KtLiveOrder& order, KtLiveGateVerdict& verdict) {
    verdict = KtLiveGateVerdict{};
    KT_LiveGateDropPermit();
    const KtLiveTradingSettings s = KT_LiveTradingSettings();
    if (!s.enabled) {
        return INT_Refuse(verdict, "LIVE_TRADING_DISABLED",
                          "Live trading is off: live_trading.enabled in mcp_config.json is not true.");
    }
    const int32_t venueCode = INT_VenueCode(order.venue);
    if (!KT_LiveVenueCertified(order.venue)) {
        return INT_Refuse(verdict, "LIVE_VENUE_NOT_CERTIFIED",
                          "Live orders are not allowed on '" + order.venue + "' (live_trading.venues).");
    }
    if (!INT_PromotionConfirmed()) {
        return INT_Refuse(verdict, "LIVE_PROMOTION_NOT_CONFIRMED",
                          "The strategy's promotion to live has not been confirmed by the user in this session.");
    }
    if (!INT_AcknowledgedFor(venueCode)) {
        return INT_Refuse(verdict, "LIVE_WARNING_NOT_ACKNOWLEDGED",
                          "The live trading warning has not been acknowledged for this venue in this session.");
    }
    if (INT_CheckOrder(s, venueCode, order, verdict) == 0) {
        return 0;
    }
    g_permits.Get() = {venueCode, static_cast<int32_t>(order.kind), GetTickCount64()};
    return 1;
}

bool KT_LiveGateTakePermit(const std::string& venue, KtLiveOrderKind kind) {
    const int32_t code = INT_VenueCode(venue);
    const Permit& permit = g_permits.Get();
    const bool valid = code != 0 && permit.venue == code && permit.kind == static_cast<int32_t>(kind) &&
                       GetTickCount64() - permit.tick < kPermitLifeMs;
    KT_LiveGateDropPermit();
    return valid;
}

void KT_LiveGateDropPermit() {
    g_permits.Get() = Permit();
}

std::string KT_LiveGateRefusalJson(const KtLiveGateVerdict& verdict) {
    return "{\"error\":[\"" + W_JSON_EscapeStringUtf8(verdict.code + ": " + verdict.message) + "\"]}";
}

void KT_LiveGateRecordArming(const std::string& venue) {
    std::lock_guard<std::mutex> hold(g_ArmingLock);
    g_Arming.armed = true;
    g_Arming.venue = plain::Lower(plain::Trim(venue));
}

void KT_LiveGateDisarm() {
    std::lock_guard<std::mutex> hold(g_ArmingLock);
    g_Arming = Arming{};
}

bool KT_LiveGateArmedFor(const std::string& venue) {
    std::lock_guard<std::mutex> hold(g_ArmingLock);
    const int32_t code = INT_VenueCode(venue);
    return g_Arming.armed && code != 0 && INT_VenueCode(g_Arming.venue) == code;
}

double KT_LiveReferencePrice(const std::string& venue, const std::string& pair) {
    const int32_t code = INT_VenueCode(venue);
    if (code == 1) {
        double price = 0;
        double opening = 0;
        return TIQIB_LoadLivePriceContext(INT_CanonicalPair(code, pair), price, opening) == 1 ? price : 0;
    }
    if (code == 2) {
        const double price = std::strtod(BINANCE_GetPrice(INT_CanonicalPair(code, pair)).c_str(), nullptr);
        return std::isfinite(price) && price > 0 ? price : 0;
    }
    return 0;
}
