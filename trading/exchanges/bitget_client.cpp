// Bitget spot REST client.
//
// State: g_Settings (process-wide, behind its own lock; callers set their credentials before their requests) and
// the per-thread status CallStatus(), which only the public and the private request set.
#include "trading/exchanges/bitget_client.h"

#include <windows.h>
#include <bcrypt.h>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "net/base64.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"

namespace {

constexpr char kProductionUrl[] = "https://api.bitget.com";
constexpr char kDefaultSymbol[] = "BTCUSDT";
constexpr char kTag[] = "BITGET";
constexpr int32_t kDefaultLimit = 100;

ExchSettingsStore<ExchClientSettings> g_Settings(kProductionUrl, kProductionUrl, kDefaultSymbol);
ThreadSlot<ExchangePlainStatus> g_statuses;
ExchangePlainStatus& CallStatus() {
    return g_statuses.Get();
}

std::string INT_Symbol(const std::string& s) {
    return plain::Upper(plain::Trim(s));
}

std::string INT_FailureJson(const char* failure) {
    return std::string("{\"code\":\"99999\",\"msg\":\"") + failure + "\"}";
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query, const char* failure) {
    std::string body;
    const int32_t code = BITGET_PublicRequest(endpoint, query, body);
    return INT_EXCH_AnswerOr(code, body, INT_FailureJson(failure));
}

std::wstring INT_Private(const std::string& method,
                         const std::string& endpoint,
                         const std::string& payload,
                         const char* failure) {
    std::string body;
    const int32_t code = BITGET_PrivateRequest(method, endpoint, payload, body);
    return INT_EXCH_AnswerOr(code, body, INT_FailureJson(failure));
}

}  // namespace

// --- settings and status

void BITGET_Init() {
    BITGET_ClearStatus();
    g_Settings.Update([](ExchClientSettings& s) {
        s.baseUrl = s.productionUrl;
        if (s.defaultSymbol.empty()) {
            s.defaultSymbol = kDefaultSymbol;
        }
    });
}

void BITGET_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

std::string BITGET_GetApiKey() {
    return g_Settings.Get().apiKey;
}

void BITGET_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

std::string BITGET_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

void BITGET_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string BITGET_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

void BITGET_SetDefaultSymbol(const std::string& symbol) {
    g_Settings.SetDefaultSymbol(symbol, kDefaultSymbol);
}

std::string BITGET_GetDefaultSymbol() {
    return g_Settings.Get().defaultSymbol;
}

void BITGET_SetPassphrase(const std::string& passphrase) {
    g_Settings.SetPassphrase(passphrase);
}

std::string BITGET_GetPassphrase() {
    return g_Settings.Get().passphrase;
}

void BITGET_ClearStatus() {
    CallStatus() = ExchangePlainStatus{};
}

int32_t BITGET_GetLastErrorCode() {
    return CallStatus().code;
}

std::wstring BITGET_GetLastMessage() {
    return CallStatus().message;
}

void BITGET_SetStatus(const std::string& operation, const std::string& text, int32_t code) {
    INT_EXCH_SetPlainStatus(CallStatus(), kTag, operation, text, code);
}

void INT_BITGET_SetProductionUrl(const std::string& url) {
    g_Settings.SetProductionUrl(url, kProductionUrl);
}

// --- requests

int32_t BITGET_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    return INT_EXCH_PlainPublicGet(&BITGET_SetStatus, "BITGET_PublicRequest", BITGET_GetBaseUrl(), endpoint, query,
                                   body);
}

int32_t BITGET_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& payload,
                              std::string& body) {
    const char* op = "BITGET_PrivateRequest";
    const ExchClientSettings s = g_Settings.Get();
    const int32_t failed = INT_EXCH_FirstFailure(&BITGET_SetStatus, op,
                                                 {{plain::Trim(endpoint).empty(), 104, "Endpoint is required"},
                                                  {s.apiKey.empty(), 101, "API Key not set"},
                                                  {s.apiSecret.empty(), 102, "API Secret not set"},
                                                  {s.passphrase.empty(), 103, "Passphrase not set"}});
    if (failed != 0) {
        return failed;
    }
    // The exchange checks a millisecond timestamp, and signs a GET's query after a "?" as part of the request path.
    const std::string timestamp = INT_EXCH_UnixMsText();
    const std::string verb = plain::Lower(method);
    const bool hasQuery = verb == "get" && !plain::Trim(payload).empty();
    const std::string signature = BITGET_SignRequest(timestamp, method, endpoint, hasQuery ? "?" + payload : payload);
    if (signature.empty()) {
        BITGET_SetStatus(op, "Signature failed", 108);
        return 108;
    }
    const std::string block = INT_EXCH_HeaderBlock({{"ACCESS-KEY", s.apiKey},
                                                    {"ACCESS-SIGN", signature},
                                                    {"ACCESS-TIMESTAMP", timestamp},
                                                    {"ACCESS-PASSPHRASE", s.passphrase},
                                                    {"Content-Type", "application/json"}});
    const std::string response = INT_EXCH_SendByVerb(verb, s.baseUrl + endpoint, payload, block, true);
    return INT_EXCH_FinishRequest(&BITGET_SetStatus, op, response, body);
}

std::string BITGET_SignRequest(const std::string& timestamp,
                               const std::string& method,
                               const std::string& endpoint,
                               const std::string& payload) {
    std::string digest;
    if (BITGET_HmacSha256(BITGET_GetApiSecret(), timestamp + plain::Upper(method) + endpoint + payload, digest) != 0) {
        return std::string();
    }
    return BITGET_Base64(digest);
}

std::string BITGET_IsoTimestamp() {
    return INT_EXCH_IsoUtc(false);
}

int32_t BITGET_HmacSha256(const std::string& key, const std::string& message, std::string& digest) {
    return INT_EXCH_Hmac(BCRYPT_SHA256_ALGORITHM, key, message, digest);
}

std::string BITGET_Base64(const std::string& bytes) {
    std::string text;
    HTP_Encode_Base64(bytes, 0, text);
    return text;
}

// --- wrappers

std::wstring BITGET_Ticker(const std::string& symbol) {
    return INT_Public("/api/v2/spot/market/tickers?symbol=" + INT_Symbol(symbol), "", "Price request failed");
}

std::wstring BITGET_OrderBook(const std::string& symbol, int32_t limit) {
    return INT_Public("/api/v2/spot/market/orderbook?symbol=" + INT_Symbol(symbol) +
                          "&limit=" + std::to_string(limit > 0 ? limit : kDefaultLimit),
                      "", "Order book request failed");
}

std::wstring BITGET_Assets() {
    return INT_Private("get", "/api/v2/spot/account/assets", "", "Balance request failed");
}

std::wstring BITGET_PlaceOrder(const std::string& symbol,
                               const std::string& side,
                               const std::string& orderType,
                               double size,
                               double price) {
    const std::string type = plain::Lower(plain::Trim(orderType)) == "market" ? "market" : "limit";
    ExchJsonMembers members = {{"symbol", INT_Symbol(symbol)},
                               {"side", plain::Lower(plain::Trim(side))},
                               {"orderType", type},
                               {"size", INT_EXCH_FormatMask(size, 10)}};
    if (type == "limit" && price > 0) {
        members.emplace_back("price", INT_EXCH_FormatMask(price, 10));
    }
    return INT_Private("post", "/api/v2/spot/trade/placeOrder", INT_EXCH_JsonObject(members), "Order placement failed");
}

std::wstring BITGET_CancelOrder(const std::string& symbol, const std::string& orderId) {
    const std::string json = INT_EXCH_JsonObject({{"symbol", INT_Symbol(symbol)}, {"orderId", plain::Trim(orderId)}});
    return INT_Private("post", "/api/v2/spot/trade/cancelOrder", json, "Cancel order failed");
}

std::wstring BITGET_OpenOrders(const std::string& symbol) {
    const std::string s = INT_Symbol(symbol);
    return INT_Private("get", "/api/v2/spot/trade/unfilledOrders", s.empty() ? std::string() : "symbol=" + s,
                       "Open orders request failed");
}

std::wstring BITGET_OrderHistory(const std::string& symbol, int32_t limit) {
    std::string payload = "limit=" + std::to_string(limit > 0 ? limit : kDefaultLimit);
    if (!INT_Symbol(symbol).empty()) {
        payload += "&symbol=" + INT_Symbol(symbol);
    }
    return INT_Private("get", "/api/v2/spot/trade/historyOrders", payload, "Order history request failed");
}

std::wstring BITGET_ServerTime() {
    return INT_Public("/api/v2/public/time", "", "Server time request failed");
}
