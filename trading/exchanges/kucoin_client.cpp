// KuCoin spot REST client.
//
// State: g_Settings (process-wide, guarded by g_SettingsLock; callers set their credentials right before their
// requests) and the per-thread status g_Status. Requests block the calling thread.
#include "trading/exchanges/kucoin_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <mutex>

#include "config/hmac_base64.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "net/text_encoding.h"
#include "trading/exchanges/exch_common.h"

namespace {

constexpr char kProductionUrl[] = "https://api.kucoin.com";
constexpr char kDefaultSymbol[] = "BTC-USDT";
constexpr char kTag[] = "KUCOIN";

struct KucoinSettings {
    std::string apiKey;
    std::string apiSecret;
    std::string passphrase;
    std::string baseUrl;  // empty until the first KUCOIN_Init
    std::string defaultSymbol;
    std::string productionUrl = kProductionUrl;
};

std::mutex g_SettingsLock;  // guards g_Settings
KucoinSettings g_Settings;
thread_local ExchangeStatus g_Status;

KucoinSettings INT_Snapshot() {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    return g_Settings;
}

std::string INT_SymbolOrDefault(const std::string& symbol) {
    const std::string s = plain::Trim(symbol);
    return s.empty() ? KUCOIN_GetDefaultSymbol() : s;
}

std::wstring INT_Answer(int32_t status, const std::string& body) {
    return status != 0 ? HTP_DecodeBody(body, "application/json") : std::wstring();
}

// The string at path of a JSON answer; empty when it is not JSON or holds no string there. With a time operation
// name an unparsable answer is recorded as 108.
std::string INT_StringAt(const std::string& body, const std::wstring& path, const char* timeOperation) {
    const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(body));
    if (doc <= 0) {
        if (timeOperation != nullptr) {
            KUCOIN_SetStatus(timeOperation, "Failed to parse JSON", 108);
        }
        return std::string();
    }
    std::string value;
    if (W_JSON_GetTypeByPath(doc, path) == kJsonTypeString) {
        value = plain::Utf8(W_JSON_GetStringByPath(doc, path));
    }
    W_JSON_FreeHandle(doc);
    return value;
}

std::string INT_JsonMember(const std::string& name, const std::string& value) {
    return "\"" + name + "\":\"" + plain::Utf8(W_JSON_EscapeString(plain::Wide(value), 0)) + "\"";
}

}  // namespace

void KUCOIN_Init() {
    KUCOIN_ClearStatus(1);
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(g_Settings.apiKey);
    g_Settings.apiSecret = plain::Trim(g_Settings.apiSecret);
    g_Settings.passphrase = plain::Trim(g_Settings.passphrase);
    g_Settings.baseUrl = g_Settings.productionUrl;
    g_Settings.defaultSymbol = kDefaultSymbol;
}

void KUCOIN_SetApiKey(const std::string& key) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(key);
}

void KUCOIN_SetApiSecret(const std::string& secret) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiSecret = plain::Trim(secret);
}

void KUCOIN_SetPassphrase(const std::string& passphrase) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.passphrase = plain::Trim(passphrase);
}

std::string KUCOIN_GetApiKey() {
    return INT_Snapshot().apiKey;
}

std::string KUCOIN_GetApiSecret() {
    return INT_Snapshot().apiSecret;
}

std::string KUCOIN_GetPassphrase() {
    return INT_Snapshot().passphrase;
}

void KUCOIN_SetBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string t = plain::Trim(url);
    g_Settings.baseUrl = t.empty() ? g_Settings.productionUrl : t;
}

std::string KUCOIN_GetBaseUrl() {
    return INT_Snapshot().baseUrl;
}

void KUCOIN_SetDefaultSymbol(const std::string& symbol) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string s = plain::Upper(plain::Trim(symbol));
    g_Settings.defaultSymbol = s.empty() ? kDefaultSymbol : s;
}

std::string KUCOIN_GetDefaultSymbol() {
    return INT_Snapshot().defaultSymbol;
}

void KUCOIN_ClearStatus(int32_t clearLog) {
    INT_EXCH_ClearStatus(g_Status, clearLog);
}

void KUCOIN_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_EXCH_SetStatus(g_Status, kTag, operation, message, code);
}

int32_t KUCOIN_GetLastErrorCode() {
    return g_Status.code;
}

std::wstring KUCOIN_GetLastMessage() {
    return g_Status.message;
}

std::string KUCOIN_GetLog() {
    return g_Status.log;
}

void INT_KUCOIN_SetProductionUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.productionUrl = url.empty() ? kProductionUrl : url;
}

// --- requests and signing

int32_t KUCOIN_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response) {
    response.clear();
    KUCOIN_ClearStatus(0);
    const std::string base = KUCOIN_GetBaseUrl();
    if (base.empty()) {
        KUCOIN_SetStatus("KUCOIN_PublicRequest", "Base URL not set", 104);
        return 0;
    }
    std::string url = base + endpoint;
    if (!query.empty()) {
        url += "?" + query;
    }
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    const int32_t status = HTP_RequestWithCache("GET", url, nullptr, 0, 0, HTP_GetUserAgentPreset(), headers, response);
    if (status == 0) {
        KUCOIN_SetStatus("KUCOIN_PublicRequest", "HTTP request failed: " + HTP_GetLastErrorText(), 106);
    }
    return status;
}

int32_t KUCOIN_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& body,
                              std::string& response) {
    const char* op = "KUCOIN_PrivateRequest";
    response.clear();
    KUCOIN_ClearStatus(0);
    const KucoinSettings s = INT_Snapshot();
    if (s.apiKey.empty()) {
        KUCOIN_SetStatus(op, "API Key not set", 101);
        return 0;
    }
    if (s.apiSecret.empty()) {
        KUCOIN_SetStatus(op, "API Secret not set", 102);
        return 0;
    }
    if (s.passphrase.empty()) {
        KUCOIN_SetStatus(op, "API Passphrase not set", 103);
        return 0;
    }
    const std::string timestamp = KUCOIN_TimestampMs();
    std::string signature;
    if (KUCOIN_SignRequest(timestamp, method, endpoint, body, signature) == 0) {
        return 0;
    }
    const std::string url = s.baseUrl + endpoint;
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    INT_EXCH_AddHeader(headers, "KC-API-KEY", s.apiKey);
    INT_EXCH_AddHeader(headers, "KC-API-SIGN", signature);
    INT_EXCH_AddHeader(headers, "KC-API-TIMESTAMP", timestamp);
    INT_EXCH_AddHeader(headers, "KC-API-PASSPHRASE", s.passphrase);
    const std::string verb = plain::Upper(method);
    int32_t status = 0;
    if (verb == "GET" || verb == "DELETE") {
        status = HTP_RequestWithCache(verb, url, nullptr, 0, 0, HTP_GetUserAgentPreset(), headers, response);
    } else if (verb == "POST") {
        status =
            HTP_RequestWithCache(verb, url, body.data(), body.size(), 0, HTP_GetUserAgentPreset(), headers, response);
    }
    if (status == 0) {
        KUCOIN_SetStatus(op, "HTTP request failed: " + HTP_GetLastErrorText(), 106);
    }
    return status;
}

int32_t KUCOIN_SignRequest(const std::string& timestamp,
                           const std::string& method,
                           const std::string& endpoint,
                           const std::string& body,
                           std::string& signature) {
    signature.clear();
    const std::string secret = KUCOIN_GetApiSecret();
    if (secret.empty()) {
        KUCOIN_SetStatus("KUCOIN_SignRequest", "API Secret not set", 102);
        return 0;
    }
    // The exchange verifies the Base64 text of the HMAC over the prehash itself.
    std::string mac;
    if (KUCOIN_HmacSha256(secret, timestamp + method + endpoint + body, mac) != 1) {
        KUCOIN_SetStatus("KUCOIN_SignRequest", "HMAC-SHA256 computation failed", 109);
        return 0;
    }
    signature = UTL_Base64Encode(mac);
    return !signature.empty() ? 1 : 0;
}

std::string KUCOIN_TimestampMs() {
    return INT_EXCH_UnixMsText();
}

int32_t KUCOIN_Sha256(const std::string& data, std::string& digest) {
    return INT_EXCH_Sha256(data, digest) == 0 ? 1 : 0;
}

int32_t KUCOIN_HmacSha256(const std::string& key, const std::string& data, std::string& digest) {
    return INT_EXCH_Hmac(BCRYPT_SHA256_ALGORITHM, key, data, digest) == 0 ? 1 : 0;
}

std::string KUCOIN_HexLower(const std::string& bytes) {
    return INT_EXCH_Hex(bytes, false);
}

// --- endpoint operations

std::string KUCOIN_Time() {
    KUCOIN_ClearStatus(0);
    std::string body;
    if (KUCOIN_PublicRequest("/api/v1/time", "", body) == 0) {
        return std::string();
    }
    return INT_StringAt(body, L"data.serverTime", "KUCOIN_Time");
}

std::wstring KUCOIN_Ticker(const std::string& symbol) {
    std::string body;
    const int32_t status =
        KUCOIN_PublicRequest("/api/v1/market/orderbook/level1", "type=" + INT_SymbolOrDefault(symbol), body);
    return INT_Answer(status, body);
}

std::string KUCOIN_GetPrice(const std::string& symbol) {
    std::string body;
    if (KUCOIN_PublicRequest("/api/v1/market/orderbook/level1", "type=" + INT_SymbolOrDefault(symbol), body) == 0) {
        return std::string();
    }
    return INT_StringAt(body, L"data.price", nullptr);
}

std::wstring KUCOIN_OrderBook(const std::string& symbol, int32_t size) {
    const int32_t n = std::min(size <= 0 ? 20 : size, 100);
    std::string body;
    const int32_t status = KUCOIN_PublicRequest(
        "/api/v1/market/orderbook/level1", "type=" + INT_SymbolOrDefault(symbol) + "&size=" + std::to_string(n), body);
    return INT_Answer(status, body);
}

std::wstring KUCOIN_Accounts() {
    std::string body;
    const int32_t status = KUCOIN_PrivateRequest("GET", "/api/v1/accounts", "", body);
    return INT_Answer(status, body);
}

std::wstring KUCOIN_PlaceOrder(const std::string& symbol,
                               const std::string& side,
                               const std::string& type,
                               double size,
                               double price) {
    const std::string t = plain::Lower(plain::Trim(type));
    std::string json = "{" + INT_JsonMember("symbol", plain::Trim(symbol)) + "," + INT_JsonMember("type", t) + "," +
                       INT_JsonMember("side", plain::Lower(plain::Trim(side))) + "," +
                       INT_JsonMember("size", INT_EXCH_FormatMask(size, 9));
    if (price > 0 && t == "limit") {
        json += "," + INT_JsonMember("price", INT_EXCH_FormatMask(price, 9));
    }
    json += "}";
    std::string body;
    const int32_t status = KUCOIN_PrivateRequest("POST", "/api/v1/orders", json, body);
    return INT_Answer(status, body);
}

std::wstring KUCOIN_CancelOrder(const std::string& orderId) {
    std::string body;
    const int32_t status = KUCOIN_PrivateRequest("DELETE", "/api/v1/orders/" + plain::Trim(orderId), "", body);
    return INT_Answer(status, body);
}

std::wstring KUCOIN_OpenOrders(const std::string& symbol) {
    std::string endpoint = "/api/v1/orders";
    if (!plain::Trim(symbol).empty()) {
        endpoint += "?symbol=" + plain::Trim(symbol);
    }
    std::string body;
    const int32_t status = KUCOIN_PrivateRequest("GET", endpoint, "", body);
    return INT_Answer(status, body);
}
