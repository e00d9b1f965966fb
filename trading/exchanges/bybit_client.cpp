// Bybit spot REST client.
//
// State: g_Settings (process-wide, behind its own lock; callers set their credentials before their requests) and
// the per-thread status CallStatus(), which only the public and the private request set.
#include "trading/exchanges/bybit_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <cmath>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"

namespace {

constexpr char kProductionUrl[] = "https://api.bybit.com";
constexpr char kDefaultSymbol[] = "BTCUSDT";
constexpr char kTag[] = "BYBIT";
constexpr int32_t kDefaultRecvWindow = 5000;
constexpr int32_t kDefaultLimit = 50;

struct BybitSettings : ExchClientSettings {
    int32_t recvWindow = kDefaultRecvWindow;
};

ExchSettingsStore<BybitSettings> g_Settings(kProductionUrl, kProductionUrl, kDefaultSymbol);
ThreadSlot<ExchangePlainStatus> g_statuses;
ExchangePlainStatus& CallStatus() {
    return g_statuses.Get();
}

std::string INT_Symbol(const std::string& s) {
    return plain::Upper(plain::Trim(s));
}

std::string INT_FailureJson(const char* failure) {
    return std::string("{\"retCode\":9999,\"retMsg\":\"") + failure + "\"}";
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query, const char* failure) {
    std::string body;
    const int32_t code = BYBIT_PublicRequest(endpoint, query, body);
    return INT_EXCH_AnswerOr(code, body, INT_FailureJson(failure));
}

std::wstring INT_Private(const std::string& method,
                         const std::string& endpoint,
                         const std::string& payload,
                         const char* failure) {
    std::string body;
    const int32_t code = BYBIT_PrivateRequest(method, endpoint, payload, body);
    return INT_EXCH_AnswerOr(code, body, INT_FailureJson(failure));
}

// "category=spot" with the extra parameter and, when the symbol is not empty, "&symbol=" and the symbol.
std::string INT_SpotQuery(const std::string& extra, const std::string& symbol) {
    std::string payload = "category=spot" + extra;
    if (!INT_Symbol(symbol).empty()) {
        payload += "&symbol=" + INT_Symbol(symbol);
    }
    return payload;
}

}  // namespace

// --- settings and status

void BYBIT_Init() {
    BYBIT_ClearStatus();
    g_Settings.Update([](BybitSettings& s) {
        s.baseUrl = s.productionUrl;
        s.recvWindow = kDefaultRecvWindow;
        if (s.defaultSymbol.empty()) {
            s.defaultSymbol = kDefaultSymbol;
        }
    });
}

void BYBIT_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

std::string BYBIT_GetApiKey() {
    return g_Settings.Get().apiKey;
}

void BYBIT_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

std::string BYBIT_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

void BYBIT_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string BYBIT_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

void BYBIT_SetDefaultSymbol(const std::string& symbol) {
    g_Settings.SetDefaultSymbol(symbol, kDefaultSymbol);
}

std::string BYBIT_GetDefaultSymbol() {
    return g_Settings.Get().defaultSymbol;
}

void BYBIT_SetRecvWindow(int32_t ms) {
    g_Settings.Update([ms](BybitSettings& s) { s.recvWindow = ms <= 0 ? kDefaultRecvWindow : ms; });
}

int32_t BYBIT_GetRecvWindow() {
    return g_Settings.Get().recvWindow;
}

void BYBIT_ClearStatus() {
    CallStatus() = ExchangePlainStatus{};
}

int32_t BYBIT_GetLastErrorCode() {
    return CallStatus().code;
}

std::wstring BYBIT_GetLastMessage() {
    return CallStatus().message;
}

void BYBIT_SetStatus(const std::string& operation, const std::string& text, int32_t code) {
    INT_EXCH_SetPlainStatus(CallStatus(), kTag, operation, text, code);
}

void INT_BYBIT_SetProductionUrl(const std::string& url) {
    g_Settings.SetProductionUrl(url, kProductionUrl);
}

// --- requests

int32_t BYBIT_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    return INT_EXCH_PlainPublicGet(&BYBIT_SetStatus, "BYBIT_PublicRequest", BYBIT_GetBaseUrl(), endpoint, query, body);
}

int32_t BYBIT_PrivateRequest(const std::string& method,
                             const std::string& endpoint,
                             const std::string& payload,
                             std::string& body) {
    const char* op = "BYBIT_PrivateRequest";
    const BybitSettings s = g_Settings.Get();
    const int32_t failed = INT_EXCH_FirstFailure(&BYBIT_SetStatus, op,
                                                 {{plain::Trim(endpoint).empty(), 104, "Endpoint is required"},
                                                  {s.apiKey.empty(), 101, "API Key not set"},
                                                  {s.apiSecret.empty(), 102, "API Secret not set"}});
    if (failed != 0) {
        return failed;
    }
    const std::string timestamp = std::to_string(static_cast<int64_t>(std::llround(EXCH_UnixTimeSeconds() * 1000.0)));
    const std::string recvWindow = std::to_string(s.recvWindow);
    const std::string signature = BYBIT_SignRequest(timestamp, s.apiKey, recvWindow, payload);
    if (signature.empty()) {
        BYBIT_SetStatus(op, "Signature failed", 108);
        return 108;
    }
    const std::string verb = plain::Lower(method);
    std::vector<std::pair<std::string, std::string>> lines = {{"X-BAPI-API-KEY", s.apiKey},
                                                              {"X-BAPI-TIMESTAMP", timestamp},
                                                              {"X-BAPI-RECV-WINDOW", recvWindow},
                                                              {"X-BAPI-SIGN", signature}};
    if (verb == "post" || verb == "put") {
        lines.emplace_back("Content-Type", "application/json");
    }
    const std::string response =
        INT_EXCH_SendByVerb(verb, s.baseUrl + endpoint, payload, INT_EXCH_HeaderBlock(lines), false);
    return INT_EXCH_FinishRequest(&BYBIT_SetStatus, op, response, body);
}

std::string BYBIT_SignRequest(const std::string& timestamp,
                              const std::string& apiKey,
                              const std::string& recvWindow,
                              const std::string& payload) {
    std::string digest;
    if (BYBIT_HmacSha256(BYBIT_GetApiSecret(), timestamp + apiKey + recvWindow + payload, digest) != 0) {
        return std::string();
    }
    return BYBIT_HexLower(digest);
}

int32_t BYBIT_HmacSha256(const std::string& key, const std::string& message, std::string& digest) {
    return INT_EXCH_Hmac(BCRYPT_SHA256_ALGORITHM, key, message, digest);
}

std::string BYBIT_HexLower(const std::string& bytes) {
    return INT_EXCH_Hex(bytes, false);
}

// --- wrappers

std::wstring BYBIT_Ticker(const std::string& symbol) {
    return INT_Public("/v5/market/tickers", "category=spot&symbol=" + INT_Symbol(symbol), "Price request failed");
}

std::wstring BYBIT_OrderBook(const std::string& symbol, int32_t limit) {
    return INT_Public(
        "/v5/market/orderbook",
        "category=spot&symbol=" + INT_Symbol(symbol) + "&limit=" + std::to_string(limit > 0 ? limit : kDefaultLimit),
        "Order book request failed");
}

std::wstring BYBIT_WalletBalance() {
    return INT_Private("get", "/v5/account/wallet-balance", "accountType=UNIFIED", "Balance request failed");
}

std::wstring BYBIT_PlaceOrder(const std::string& symbol,
                              const std::string& side,
                              const std::string& orderType,
                              double qty,
                              double price) {
    ExchJsonMembers members = {{"category", "spot"},
                               {"symbol", INT_Symbol(symbol)},
                               {"side", plain::Upper(plain::Trim(side))},
                               {"orderType", plain::Upper(plain::Trim(orderType))},
                               {"qty", INT_EXCH_FormatMask(qty, 10)}};
    if (plain::Lower(plain::Trim(orderType)) == "limit" && price > 0) {
        members.emplace_back("price", INT_EXCH_FormatMask(price, 10));
    }
    return INT_Private("post", "/v5/order/create", INT_EXCH_JsonObject(members), "Order placement failed");
}

std::wstring BYBIT_CancelOrder(const std::string& symbol, const std::string& orderId) {
    const std::string json =
        INT_EXCH_JsonObject({{"category", "spot"}, {"symbol", INT_Symbol(symbol)}, {"orderId", plain::Trim(orderId)}});
    return INT_Private("post", "/v5/order/cancel", json, "Cancel order failed");
}

std::wstring BYBIT_OpenOrders(const std::string& symbol) {
    return INT_Private("get", "/v5/order/realtime", INT_SpotQuery("", symbol), "Open orders request failed");
}

std::wstring BYBIT_OrderHistory(const std::string& symbol, int32_t limit) {
    return INT_Private("get", "/v5/order/history",
                       INT_SpotQuery("&limit=" + std::to_string(limit > 0 ? limit : kDefaultLimit), symbol),
                       "Order history request failed");
}

std::wstring BYBIT_ServerTime() {
    return INT_Public("/v5/market/time", "", "Server time request failed");
}
