// Bitget spot REST client.
//
// State: g_Settings (process-wide, guarded by g_SettingsLock; callers set their credentials before their
// requests) and the per-thread status g_Status, which only the public and the private request set.
#include "trading/exchanges/bitget_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <mutex>

#include "config/plain_text.h"
#include "json/json.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "trading/exchanges/exch_common.h"

namespace {

constexpr char kProductionUrl[] = "https://api.bitget.com";
constexpr char kDefaultSymbol[] = "BTCUSDT";
constexpr int32_t kDefaultLimit = 100;

struct BitgetSettings {
    std::string apiKey;
    std::string apiSecret;
    std::string passphrase;
    std::string baseUrl = kProductionUrl;
    std::string defaultSymbol = kDefaultSymbol;
    std::string productionUrl = kProductionUrl;
};

struct BitgetStatus {
    int32_t code = 0;
    std::wstring message;
};

std::mutex g_SettingsLock;  // guards g_Settings
BitgetSettings g_Settings;
thread_local BitgetStatus g_Status;

BitgetSettings INT_Snapshot() {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    return g_Settings;
}

std::string INT_Symbol(const std::string& s) {
    return plain::Upper(plain::Trim(s));
}

std::string INT_JsonMember(const std::string& name, const std::string& value) {
    return "\"" + name + "\":\"" + W_JSON_EscapeStringUtf8(value) + "\"";
}

std::wstring INT_Wrap(int32_t code, const std::string& body, const char* failure) {
    if (code == 0) {
        return HTP_Utf8ToWide(body);
    }
    return plain::Wide(std::string("{\"code\":\"99999\",\"msg\":\"") + failure + "\"}");
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query, const char* failure) {
    std::string body;
    const int32_t code = BITGET_PublicRequest(endpoint, query, body);
    return INT_Wrap(code, body, failure);
}

std::wstring INT_Private(const std::string& method,
                         const std::string& endpoint,
                         const std::string& payload,
                         const char* failure) {
    std::string body;
    const int32_t code = BITGET_PrivateRequest(method, endpoint, payload, body);
    return INT_Wrap(code, body, failure);
}

int32_t INT_Finish(const char* op, const std::string& response, std::string& body) {
    if (response.empty()) {
        BITGET_SetStatus(op, "HTTP request failed", 105);
        return 105;
    }
    body = response;
    BITGET_SetStatus(op, "", 0);
    return 0;
}

}  // namespace

// --- settings and status

void BITGET_Init() {
    BITGET_ClearStatus();
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.baseUrl = g_Settings.productionUrl;
    if (g_Settings.defaultSymbol.empty()) {
        g_Settings.defaultSymbol = kDefaultSymbol;
    }
}

void BITGET_SetApiKey(const std::string& key) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(key);
}

std::string BITGET_GetApiKey() {
    return INT_Snapshot().apiKey;
}

void BITGET_SetApiSecret(const std::string& secret) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiSecret = plain::Trim(secret);
}

std::string BITGET_GetApiSecret() {
    return INT_Snapshot().apiSecret;
}

void BITGET_SetBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string t = plain::Trim(url);
    g_Settings.baseUrl = t.empty() ? g_Settings.productionUrl : t;
}

std::string BITGET_GetBaseUrl() {
    return INT_Snapshot().baseUrl;
}

void BITGET_SetDefaultSymbol(const std::string& symbol) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string s = INT_Symbol(symbol);
    g_Settings.defaultSymbol = s.empty() ? kDefaultSymbol : s;
}

std::string BITGET_GetDefaultSymbol() {
    return INT_Snapshot().defaultSymbol;
}

void BITGET_SetPassphrase(const std::string& passphrase) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.passphrase = plain::Trim(passphrase);
}

std::string BITGET_GetPassphrase() {
    return INT_Snapshot().passphrase;
}

void BITGET_ClearStatus() {
    g_Status = BitgetStatus{};
}

int32_t BITGET_GetLastErrorCode() {
    return g_Status.code;
}

std::wstring BITGET_GetLastMessage() {
    return g_Status.message;
}

void BITGET_SetStatus(const std::string& operation, const std::string& text, int32_t code) {
    g_Status.code = code;
    g_Status.message =
        plain::Wide(code == 0 ? "[BITGET:" + operation + "]: OK."
                              : "[BITGET:" + operation + "] Error (" + std::to_string(code) + "): " + text);
}

void INT_BITGET_SetProductionUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.productionUrl = url.empty() ? kProductionUrl : url;
}

// --- requests

int32_t BITGET_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    const char* op = "BITGET_PublicRequest";
    if (plain::Trim(endpoint).empty()) {
        BITGET_SetStatus(op, "Endpoint is required", 104);
        return 104;
    }
    std::string url = BITGET_GetBaseUrl() + endpoint;
    if (!plain::Trim(query).empty()) {
        url += "?" + query;
    }
    return INT_Finish(op, EXCH_HttpGet(url, ""), body);
}

int32_t BITGET_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& payload,
                              std::string& body) {
    const char* op = "BITGET_PrivateRequest";
    const BitgetSettings s = INT_Snapshot();
    if (plain::Trim(endpoint).empty()) {
        BITGET_SetStatus(op, "Endpoint is required", 104);
        return 104;
    }
    if (s.apiKey.empty()) {
        BITGET_SetStatus(op, "API Key not set", 101);
        return 101;
    }
    if (s.apiSecret.empty()) {
        BITGET_SetStatus(op, "API Secret not set", 102);
        return 102;
    }
    if (s.passphrase.empty()) {
        BITGET_SetStatus(op, "Passphrase not set", 103);
        return 103;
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
    std::string url = s.baseUrl + endpoint;
    const std::string block = "ACCESS-KEY: " + s.apiKey + "\r\nACCESS-SIGN: " + signature +
                              "\r\nACCESS-TIMESTAMP: " + timestamp + "\r\nACCESS-PASSPHRASE: " + s.passphrase +
                              "\r\nContent-Type: application/json\r\n";
    std::string response;
    if (verb == "get") {
        if (hasQuery) {
            url += "?" + payload;
        }
        response = EXCH_HttpGet(url, block);
    } else if (verb == "post") {
        response = EXCH_HttpPost(url, payload, block);
    } else if (verb == "delete") {
        response = EXCH_HttpDelete(url, block);
    } else {
        response = EXCH_HttpGet(url, "");
    }
    return INT_Finish(op, response, body);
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
    const std::string d = INT_EXCH_UtcStampDigits();
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) + ":" + d.substr(10, 2) +
           ":" + d.substr(12, 2) + "Z";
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
    std::string json = "{" + INT_JsonMember("symbol", INT_Symbol(symbol)) + "," +
                       INT_JsonMember("side", plain::Lower(plain::Trim(side))) + "," +
                       INT_JsonMember("orderType", type) + "," + INT_JsonMember("size", INT_EXCH_FormatMask(size, 10));
    if (type == "limit" && price > 0) {
        json += "," + INT_JsonMember("price", INT_EXCH_FormatMask(price, 10));
    }
    json += "}";
    return INT_Private("post", "/api/v2/spot/trade/placeOrder", json, "Order placement failed");
}

std::wstring BITGET_CancelOrder(const std::string& symbol, const std::string& orderId) {
    const std::string json = "{" + INT_JsonMember("symbol", INT_Symbol(symbol)) + "," +
                             INT_JsonMember("orderId", plain::Trim(orderId)) + "}";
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
