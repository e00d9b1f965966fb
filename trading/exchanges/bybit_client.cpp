// Bybit spot REST client.
//
// State: g_Settings (process-wide, guarded by g_SettingsLock; callers set their credentials before their
// requests) and the per-thread status g_Status, which only the public and the private request set.
#include "trading/exchanges/bybit_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <cmath>
#include <mutex>

#include "config/plain_text.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "trading/exchanges/exch_common.h"

namespace {

constexpr char kProductionUrl[] = "https://api.bybit.com";
constexpr char kDefaultSymbol[] = "BTCUSDT";
constexpr int32_t kDefaultRecvWindow = 5000;
constexpr int32_t kDefaultLimit = 50;

struct BybitSettings {
    std::string apiKey;
    std::string apiSecret;
    std::string baseUrl = kProductionUrl;
    std::string defaultSymbol = kDefaultSymbol;
    int32_t recvWindow = kDefaultRecvWindow;
    std::string productionUrl = kProductionUrl;
};

struct BybitStatus {
    int32_t code = 0;
    std::wstring message;
};

std::mutex g_SettingsLock;  // guards g_Settings
BybitSettings g_Settings;
thread_local BybitStatus g_Status;

BybitSettings INT_Snapshot() {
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
    return plain::Wide(std::string("{\"retCode\":9999,\"retMsg\":\"") + failure + "\"}");
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query, const char* failure) {
    std::string body;
    const int32_t code = BYBIT_PublicRequest(endpoint, query, body);
    return INT_Wrap(code, body, failure);
}

std::wstring INT_Private(const std::string& method,
                         const std::string& endpoint,
                         const std::string& payload,
                         const char* failure) {
    std::string body;
    const int32_t code = BYBIT_PrivateRequest(method, endpoint, payload, body);
    return INT_Wrap(code, body, failure);
}

int32_t INT_Finish(const char* op, const std::string& response, std::string& body) {
    if (response.empty()) {
        BYBIT_SetStatus(op, "HTTP request failed", 105);
        return 105;
    }
    body = response;
    BYBIT_SetStatus(op, "", 0);
    return 0;
}

}  // namespace

// --- settings and status

void BYBIT_Init() {
    BYBIT_ClearStatus();
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.baseUrl = g_Settings.productionUrl;
    g_Settings.recvWindow = kDefaultRecvWindow;
    if (g_Settings.defaultSymbol.empty()) {
        g_Settings.defaultSymbol = kDefaultSymbol;
    }
}

void BYBIT_SetApiKey(const std::string& key) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(key);
}

std::string BYBIT_GetApiKey() {
    return INT_Snapshot().apiKey;
}

void BYBIT_SetApiSecret(const std::string& secret) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiSecret = plain::Trim(secret);
}

std::string BYBIT_GetApiSecret() {
    return INT_Snapshot().apiSecret;
}

void BYBIT_SetBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string t = plain::Trim(url);
    g_Settings.baseUrl = t.empty() ? g_Settings.productionUrl : t;
}

std::string BYBIT_GetBaseUrl() {
    return INT_Snapshot().baseUrl;
}

void BYBIT_SetDefaultSymbol(const std::string& symbol) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string s = INT_Symbol(symbol);
    g_Settings.defaultSymbol = s.empty() ? kDefaultSymbol : s;
}

std::string BYBIT_GetDefaultSymbol() {
    return INT_Snapshot().defaultSymbol;
}

void BYBIT_SetRecvWindow(int32_t ms) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.recvWindow = ms <= 0 ? kDefaultRecvWindow : ms;
}

int32_t BYBIT_GetRecvWindow() {
    return INT_Snapshot().recvWindow;
}

void BYBIT_ClearStatus() {
    g_Status = BybitStatus{};
}

int32_t BYBIT_GetLastErrorCode() {
    return g_Status.code;
}

std::wstring BYBIT_GetLastMessage() {
    return g_Status.message;
}

void BYBIT_SetStatus(const std::string& operation, const std::string& text, int32_t code) {
    g_Status.code = code;
    g_Status.message =
        plain::Wide(code == 0 ? "[BYBIT:" + operation + "]: OK."
                              : "[BYBIT:" + operation + "] Error (" + std::to_string(code) + "): " + text);
}

void INT_BYBIT_SetProductionUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.productionUrl = url.empty() ? kProductionUrl : url;
}

// --- requests

int32_t BYBIT_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    const char* op = "BYBIT_PublicRequest";
    if (plain::Trim(endpoint).empty()) {
        BYBIT_SetStatus(op, "Endpoint is required", 104);
        return 104;
    }
    std::string url = BYBIT_GetBaseUrl() + endpoint;
    if (!plain::Trim(query).empty()) {
        url += "?" + query;
    }
    return INT_Finish(op, EXCH_HttpGet(url, ""), body);
}

int32_t BYBIT_PrivateRequest(const std::string& method,
                             const std::string& endpoint,
                             const std::string& payload,
                             std::string& body) {
    const char* op = "BYBIT_PrivateRequest";
    const BybitSettings s = INT_Snapshot();
    if (plain::Trim(endpoint).empty()) {
        BYBIT_SetStatus(op, "Endpoint is required", 104);
        return 104;
    }
    if (s.apiKey.empty()) {
        BYBIT_SetStatus(op, "API Key not set", 101);
        return 101;
    }
    if (s.apiSecret.empty()) {
        BYBIT_SetStatus(op, "API Secret not set", 102);
        return 102;
    }
    const std::string timestamp = std::to_string(static_cast<int64_t>(std::llround(EXCH_UnixTimeSeconds() * 1000.0)));
    const std::string recvWindow = std::to_string(s.recvWindow);
    const std::string signature = BYBIT_SignRequest(timestamp, s.apiKey, recvWindow, payload);
    if (signature.empty()) {
        BYBIT_SetStatus(op, "Signature failed", 108);
        return 108;
    }
    std::string url = s.baseUrl + endpoint;
    const std::string verb = plain::Lower(method);
    std::string block = "X-BAPI-API-KEY: " + s.apiKey + "\r\nX-BAPI-TIMESTAMP: " + timestamp +
                        "\r\nX-BAPI-RECV-WINDOW: " + recvWindow + "\r\nX-BAPI-SIGN: " + signature + "\r\n";
    if (verb == "post" || verb == "put") {
        block += "Content-Type: application/json\r\n";
    }
    std::string response;
    if (verb == "get") {
        if (!plain::Trim(payload).empty()) {
            url += "?" + payload;
        }
        response = EXCH_HttpGet(url, block);
    } else if (verb == "post") {
        response = EXCH_HttpPost(url, payload, block);
    } else {
        response = EXCH_HttpGet(s.baseUrl + endpoint, "");
    }
    return INT_Finish(op, response, body);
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
    std::string json = "{" + INT_JsonMember("category", "spot") + "," + INT_JsonMember("symbol", INT_Symbol(symbol)) +
                       "," + INT_JsonMember("side", plain::Upper(plain::Trim(side))) + "," +
                       INT_JsonMember("orderType", plain::Upper(plain::Trim(orderType))) + "," +
                       INT_JsonMember("qty", INT_EXCH_FormatMask(qty, 10));
    if (plain::Lower(plain::Trim(orderType)) == "limit" && price > 0) {
        json += "," + INT_JsonMember("price", INT_EXCH_FormatMask(price, 10));
    }
    json += "}";
    return INT_Private("post", "/v5/order/create", json, "Order placement failed");
}

std::wstring BYBIT_CancelOrder(const std::string& symbol, const std::string& orderId) {
    const std::string json = "{" + INT_JsonMember("category", "spot") + "," +
                             INT_JsonMember("symbol", INT_Symbol(symbol)) + "," +
                             INT_JsonMember("orderId", plain::Trim(orderId)) + "}";
    return INT_Private("post", "/v5/order/cancel", json, "Cancel order failed");
}

std::wstring BYBIT_OpenOrders(const std::string& symbol) {
    std::string payload = "category=spot";
    if (!INT_Symbol(symbol).empty()) {
        payload += "&symbol=" + INT_Symbol(symbol);
    }
    return INT_Private("get", "/v5/order/realtime", payload, "Open orders request failed");
}

std::wstring BYBIT_OrderHistory(const std::string& symbol, int32_t limit) {
    std::string payload = "category=spot&limit=" + std::to_string(limit > 0 ? limit : kDefaultLimit);
    if (!INT_Symbol(symbol).empty()) {
        payload += "&symbol=" + INT_Symbol(symbol);
    }
    return INT_Private("get", "/v5/order/history", payload, "Order history request failed");
}

std::wstring BYBIT_ServerTime() {
    return INT_Public("/v5/market/time", "", "Server time request failed");
}
