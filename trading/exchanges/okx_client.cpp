// OKX REST client.
//
// State: g_Settings (process-wide, guarded by g_SettingsLock; callers set their credentials right before their
// requests) and the per-thread status g_Status. Requests block the calling thread.
#include "trading/exchanges/okx_client.h"

#include <windows.h>
#include <bcrypt.h>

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

constexpr char kProductionUrl[] = "https://www.okx.com";
constexpr char kDefaultSymbol[] = "BTC-USDT";
constexpr char kTag[] = "OKX";

struct OkxSettings {
    std::string apiKey;
    std::string apiSecret;
    std::string passphrase;
    std::string baseUrl;  // empty until the first OKX_Init
    std::string defaultSymbol;
    int32_t enabled = 0;  // 1 after OKX_Init
    std::string productionUrl = kProductionUrl;
};

std::mutex g_SettingsLock;  // guards g_Settings
OkxSettings g_Settings;
thread_local ExchangeStatus g_Status;

OkxSettings INT_Snapshot() {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    return g_Settings;
}

std::string INT_InstOrDefault(const std::string& instId) {
    const std::string s = plain::Trim(instId);
    return s.empty() ? OKX_GetDefaultSymbol() : s;
}

std::wstring INT_Answer(int32_t status, const std::string& body) {
    return status != 0 ? HTP_DecodeBody(body, "application/json") : std::wstring();
}

std::string INT_StringAt(const std::string& body, const std::wstring& path, const char* timeOperation) {
    const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(body));
    if (doc <= 0) {
        if (timeOperation != nullptr) {
            OKX_SetStatus(timeOperation, "Failed to parse JSON", 107);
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
    return "\"" + name + "\":\"" + W_JSON_EscapeStringUtf8(value) + "\"";
}

std::string INT_Pad(int32_t v, size_t width) {
    std::string out = std::to_string(v);
    while (out.size() < width) {
        out.insert(0, "0");
    }
    return out;
}

}  // namespace

void OKX_Init() {
    OKX_ClearStatus(1);
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(g_Settings.apiKey);
    g_Settings.apiSecret = plain::Trim(g_Settings.apiSecret);
    g_Settings.passphrase = plain::Trim(g_Settings.passphrase);
    g_Settings.baseUrl = g_Settings.productionUrl;
    g_Settings.defaultSymbol = kDefaultSymbol;
    g_Settings.enabled = 1;
}

void OKX_SetApiKey(const std::string& key) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiKey = plain::Trim(key);
}

void OKX_SetApiSecret(const std::string& secret) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.apiSecret = plain::Trim(secret);
}

void OKX_SetPassphrase(const std::string& passphrase) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.passphrase = plain::Trim(passphrase);
}

std::string OKX_GetApiKey() {
    return INT_Snapshot().apiKey;
}

std::string OKX_GetApiSecret() {
    return INT_Snapshot().apiSecret;
}

std::string OKX_GetPassphrase() {
    return INT_Snapshot().passphrase;
}

void OKX_SetBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string t = plain::Trim(url);
    g_Settings.baseUrl = t.empty() ? g_Settings.productionUrl : t;
}

std::string OKX_GetBaseUrl() {
    return INT_Snapshot().baseUrl;
}

void OKX_SetDefaultSymbol(const std::string& symbol) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    const std::string s = plain::Upper(plain::Trim(symbol));
    g_Settings.defaultSymbol = s.empty() ? kDefaultSymbol : s;
}

std::string OKX_GetDefaultSymbol() {
    return INT_Snapshot().defaultSymbol;
}

void OKX_SetEnabled(int32_t on) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.enabled = on != 0 ? 1 : 0;
}

int32_t OKX_IsEnabled() {
    return INT_Snapshot().enabled;
}

void OKX_ClearStatus(int32_t clearLog) {
    INT_EXCH_ClearStatus(g_Status, clearLog);
}

void OKX_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_EXCH_SetStatus(g_Status, kTag, operation, message, code);
}

int32_t OKX_GetLastErrorCode() {
    return g_Status.code;
}

std::wstring OKX_GetLastMessage() {
    return g_Status.message;
}

std::string OKX_GetLog() {
    return g_Status.log;
}

void INT_OKX_SetProductionUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_Settings.productionUrl = url.empty() ? kProductionUrl : url;
}

// --- requests and signing

int32_t OKX_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response) {
    const char* op = "OKX_PublicRequest";
    response.clear();
    OKX_ClearStatus(0);
    const OkxSettings s = INT_Snapshot();
    if (s.enabled == 0) {
        OKX_SetStatus(op, "Service disabled", 113);
        return 0;
    }
    if (s.baseUrl.empty()) {
        OKX_SetStatus(op, "Base URL not set", 103);
        return 0;
    }
    std::string url = s.baseUrl + endpoint;
    if (!query.empty()) {
        url += "?" + query;
    }
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    const int32_t status = HTP_RequestWithCache("GET", url, nullptr, 0, 0, HTP_GetUserAgentPreset(), headers, response);
    if (status == 0) {
        OKX_SetStatus(op, "HTTP request failed: " + HTP_GetLastErrorText(), 105);
    }
    return status;
}

int32_t OKX_PrivateRequestEx(const std::string& method,
                             const std::string& path,
                             const std::string& query,
                             const std::string& body,
                             std::string& response) {
    const char* op = "OKX_PrivateRequestEx";
    response.clear();
    OKX_ClearStatus(0);
    const OkxSettings s = INT_Snapshot();
    if (s.enabled == 0) {
        OKX_SetStatus(op, "Service disabled", 113);
        return 0;
    }
    if (s.apiKey.empty()) {
        OKX_SetStatus(op, "API Key not set", 101);
        return 0;
    }
    if (s.apiSecret.empty()) {
        OKX_SetStatus(op, "API Secret not set", 102);
        return 0;
    }
    if (s.passphrase.empty()) {
        OKX_SetStatus(op, "API Passphrase not set", 112);
        return 0;
    }
    if (s.baseUrl.empty()) {
        OKX_SetStatus(op, "Base URL not set", 103);
        return 0;
    }
    const std::string verb = plain::Upper(plain::Trim(method));
    if (verb != "GET" && verb != "POST" && verb != "DELETE") {
        OKX_SetStatus(op, "Unsupported HTTP method: " + verb, 100);
        return 0;
    }
    const std::string q = plain::Trim(query);
    const std::string requestPath = q.empty() ? path : path + "?" + q;
    const std::string timestamp = OKX_IsoTimestamp();
    std::string signature;
    if (OKX_SignRequest(timestamp, verb, requestPath, body, signature) == 0) {
        return 0;
    }
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    INT_EXCH_AddHeader(headers, "OK-ACCESS-KEY", s.apiKey);
    INT_EXCH_AddHeader(headers, "OK-ACCESS-SIGN", signature);
    INT_EXCH_AddHeader(headers, "OK-ACCESS-TIMESTAMP", timestamp);
    INT_EXCH_AddHeader(headers, "OK-ACCESS-PASSPHRASE", s.passphrase);
    const std::string url = s.baseUrl + requestPath;
    const bool post = verb == "POST";
    const int32_t status = HTP_RequestWithCache(verb, url, post ? body.data() : nullptr, post ? body.size() : 0, 0,
                                                HTP_GetUserAgentPreset(), headers, response);
    if (status == 0) {
        OKX_SetStatus(op, "HTTP request failed: " + HTP_GetLastErrorText(), 105);
    }
    return status;
}

int32_t OKX_PrivateRequest(const std::string& method,
                           const std::string& path,
                           const std::string& body,
                           std::string& response) {
    return OKX_PrivateRequestEx(method, path, "", body, response);
}

int32_t OKX_SignRequest(const std::string& timestamp,
                        const std::string& method,
                        const std::string& requestPath,
                        const std::string& body,
                        std::string& signature) {
    signature.clear();
    const std::string secret = OKX_GetApiSecret();
    if (secret.empty()) {
        OKX_SetStatus("OKX_SignRequest", "API Secret not set", 102);
        return 0;
    }
    std::string mac;
    if (OKX_HmacSha256(secret, timestamp + plain::Upper(plain::Trim(method)) + requestPath + body, mac) != 1) {
        OKX_SetStatus("OKX_SignRequest", "HMAC-SHA256 computation failed", 108);
        return 0;
    }
    signature = OKX_Base64(mac);
    if (signature.empty()) {
        OKX_SetStatus("OKX_SignRequest", "Base64 encode failed", 108);
        return 0;
    }
    return 1;
}

std::string OKX_IsoTimestamp() {
    const SYSTEMTIME t = INT_EXCH_NowUtc();
    return INT_Pad(t.wYear, 4) + "-" + INT_Pad(t.wMonth, 2) + "-" + INT_Pad(t.wDay, 2) + "T" + INT_Pad(t.wHour, 2) +
           ":" + INT_Pad(t.wMinute, 2) + ":" + INT_Pad(t.wSecond, 2) + "." + INT_Pad(t.wMilliseconds, 3) + "Z";
}

int32_t OKX_Sha256(const std::string& data, std::string& digest) {
    return INT_EXCH_Sha256(data, digest) == 0 ? 1 : 0;
}

int32_t OKX_HmacSha256(const std::string& key, const std::string& data, std::string& digest) {
    return INT_EXCH_Hmac(BCRYPT_SHA256_ALGORITHM, key, data, digest) == 0 ? 1 : 0;
}

std::string OKX_Base64(const std::string& bytes) {
    return UTL_Base64Encode(bytes);
}

// --- endpoint operations

std::string OKX_Time() {
    OKX_ClearStatus(0);
    std::string body;
    if (OKX_PublicRequest("/api/v5/public/time", "", body) == 0) {
        return std::string();
    }
    return INT_StringAt(body, L"data[0].ts", "OKX_Time");
}

std::wstring OKX_Ticker(const std::string& instId) {
    std::string body;
    const int32_t status = OKX_PublicRequest("/api/v5/market/ticker", "instId=" + INT_InstOrDefault(instId), body);
    return INT_Answer(status, body);
}

std::string OKX_GetPrice(const std::string& instId) {
    std::string body;
    if (OKX_PublicRequest("/api/v5/market/ticker", "instId=" + INT_InstOrDefault(instId), body) == 0) {
        return std::string();
    }
    return INT_StringAt(body, L"data[0].last", nullptr);
}

std::wstring OKX_OrderBook(const std::string& instId, int32_t sz) {
    std::string body;
    const int32_t status =
        OKX_PublicRequest("/api/v5/market/books",
                          "instId=" + INT_InstOrDefault(instId) + "&sz=" + std::to_string(sz <= 0 ? 20 : sz), body);
    return INT_Answer(status, body);
}

std::wstring OKX_Balance() {
    std::string body;
    const int32_t status = OKX_PrivateRequestEx("GET", "/api/v5/account/balance", "", "", body);
    return INT_Answer(status, body);
}

std::wstring OKX_PlaceOrder(const std::string& instId,
                            const std::string& side,
                            const std::string& ordType,
                            double sz,
                            double px) {
    const std::string type = plain::Lower(plain::Trim(ordType));
    std::string json = "{" + INT_JsonMember("instId", plain::Trim(instId)) + "," + INT_JsonMember("tdMode", "cash") +
                       "," + INT_JsonMember("side", plain::Lower(plain::Trim(side))) + "," +
                       INT_JsonMember("ordType", type) + "," + INT_JsonMember("sz", INT_EXCH_FormatMask(sz, 9));
    if (px > 0 && type == "limit") {
        json += "," + INT_JsonMember("px", INT_EXCH_FormatMask(px, 9));
    }
    json += "}";
    std::string body;
    const int32_t status = OKX_PrivateRequestEx("POST", "/api/v5/trade/order", "", json, body);
    return INT_Answer(status, body);
}

std::wstring OKX_CancelOrder(const std::string& instId, const std::string& ordId) {
    const std::string json =
        "{" + INT_JsonMember("instId", plain::Trim(instId)) + "," + INT_JsonMember("ordId", plain::Trim(ordId)) + "}";
    std::string body;
    const int32_t status = OKX_PrivateRequestEx("POST", "/api/v5/trade/cancel-order", "", json, body);
    return INT_Answer(status, body);
}

std::wstring OKX_PendingOrders(const std::string& instId) {
    const std::string s = plain::Trim(instId);
    std::string body;
    const int32_t status = OKX_PrivateRequestEx("GET", "/api/v5/trade/orders-pending",
                                                s.empty() ? std::string() : "instId=" + s, "", body);
    return INT_Answer(status, body);
}
