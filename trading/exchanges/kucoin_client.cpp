// KuCoin spot REST client.
//
// State: g_Settings (process-wide, behind its own lock; callers set their credentials right before their
// requests) and the per-thread status CallStatus(). Requests block the calling thread.
#include "trading/exchanges/kucoin_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"

namespace {

// Turns each KuCoin operation into one blocking HTTP call and hands back the answer text or a
// single string picked from it. An operation builds its endpoint with a query or JSON body and
// goes through INT_Public, INT_PublicString or INT_Private to the request functions, which clear
// the thread's status before they start. KUCOIN_Init fills the base URL and so comes before the
// first request; private requests also need key, secret and passphrase. Error code and message
// must be read on the thread that made the request, before its next request clears them.
constexpr char kProductionUrl[] = "https://api.kucoin.com";
constexpr char kDefaultSymbol[] = "BTC-USDT";
constexpr char kTag[] = "KUCOIN";
// Handed to the shared request helpers together with this client's own setter, so that what they
// record lands in the KuCoin status of the calling thread.
constexpr ExchRequestCodes kCodes = {&KUCOIN_SetStatus, 104, 106};

ExchSettingsStore<ExchClientSettings> g_Settings(kProductionUrl);  // base URL empty until the first KUCOIN_Init
ThreadSlot<ExchangeStatus> g_statuses;
ExchangeStatus& CallStatus() {
    return g_statuses.Get();
}

// Used by the market-data reads only. " ETH-USDT " becomes "ETH-USDT", while an empty or blank
// symbol takes the default from the settings at the moment of the call.
std::string INT_SymbolOrDefault(const std::string& symbol) {
    const std::string s = plain::Trim(symbol);
    return s.empty() ? KUCOIN_GetDefaultSymbol() : s;
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query) {
    std::string body;
    const int32_t status = KUCOIN_PublicRequest(endpoint, query, body);
    return INT_EXCH_AnswerText(status, body);
}

std::wstring INT_Private(const std::string& method, const std::string& endpoint, const std::string& json) {
    std::string body;
    const int32_t status = KUCOIN_PrivateRequest(method, endpoint, json, body);
    return INT_EXCH_AnswerText(status, body);
}

// The string at path of a public answer; with a time operation name an unparsable answer is recorded as 108.
std::string INT_PublicString(const std::string& endpoint,
                             const std::string& query,
                             const std::wstring& path,
                             const char* timeOperation) {
    return INT_EXCH_PublicString(&KUCOIN_PublicRequest, endpoint, query, path, &KUCOIN_SetStatus, timeOperation, 108);
}

}  // namespace

// Keeps the credentials and only trims them again, but overwrites base URL and default symbol, so
// KUCOIN_SetBaseUrl and KUCOIN_SetDefaultSymbol have to come after it to last. A URL set through
// INT_KUCOIN_SetProductionUrl beforehand becomes the base URL here. The status it clears is that
// of the calling thread alone.
void KUCOIN_Init() {
    KUCOIN_ClearStatus(1);
    g_Settings.Update([](ExchClientSettings& s) {
        INT_EXCH_RetrimCredentials(s);
        s.baseUrl = s.productionUrl;
        s.defaultSymbol = kDefaultSymbol;
    });
}

void KUCOIN_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

void KUCOIN_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

void KUCOIN_SetPassphrase(const std::string& passphrase) {
    g_Settings.SetPassphrase(passphrase);
}

std::string KUCOIN_GetApiKey() {
    return g_Settings.Get().apiKey;
}

std::string KUCOIN_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

std::string KUCOIN_GetPassphrase() {
    return g_Settings.Get().passphrase;
}

void KUCOIN_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string KUCOIN_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

void KUCOIN_SetDefaultSymbol(const std::string& symbol) {
    g_Settings.SetDefaultSymbol(symbol, kDefaultSymbol);
}

std::string KUCOIN_GetDefaultSymbol() {
    return g_Settings.Get().defaultSymbol;
}

void KUCOIN_ClearStatus(int32_t clearLog) {
    INT_EXCH_ClearStatus(CallStatus(), clearLog);
}

void KUCOIN_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_EXCH_SetStatus(CallStatus(), kTag, operation, message, code);
}

int32_t KUCOIN_GetLastErrorCode() {
    return CallStatus().code;
}

std::wstring KUCOIN_GetLastMessage() {
    return CallStatus().message;
}

std::string KUCOIN_GetLog() {
    return CallStatus().log;
}

void INT_KUCOIN_SetProductionUrl(const std::string& url) {
    g_Settings.SetProductionUrl(url, kProductionUrl);
}

// --- requests and signing

int32_t KUCOIN_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response) {
    // Emptied before anything can fail, so a reused string never shows the body of an earlier call
    // as the new answer.
    response.clear();
    KUCOIN_ClearStatus(0);
    return INT_EXCH_PublicGet(kCodes, "KUCOIN_PublicRequest", KUCOIN_GetBaseUrl(), endpoint, query, response);
}

// Checks the credentials, signs, then sends. Every early return leaves the response empty and
// sends nothing. The endpoint must already hold its query, because the same text is signed and
// appended to the base URL.
int32_t KUCOIN_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& body,
                              std::string& response) {
    const char* op = "KUCOIN_PrivateRequest";
    response.clear();
    KUCOIN_ClearStatus(0);
    // One copy supplies key, passphrase and base URL for the whole call. KUCOIN_SignRequest reads
    // the secret from g_Settings itself, so the credentials have to stay unchanged until the
    // signature is made.
    const ExchClientSettings s = g_Settings.Get();
    if (INT_EXCH_FirstFailure(&KUCOIN_SetStatus, op,
                              {{s.apiKey.empty(), 101, "API Key not set"},
                               {s.apiSecret.empty(), 102, "API Secret not set"},
                               {s.passphrase.empty(), 103, "API Passphrase not set"}}) != 0) {
        return 0;
    }
    // Taken once, because the signed text and the timestamp header must carry the same value for
    // the exchange to reproduce the signature.
    const std::string timestamp = KUCOIN_TimestampMs();
    std::string signature;
    if (KUCOIN_SignRequest(timestamp, method, endpoint, body, signature) == 0) {
        return 0;
    }
    const HTP_HeaderArray headers = INT_EXCH_PassphraseHeaders("KC-API-", s.apiKey, signature, timestamp, s.passphrase);
    return INT_EXCH_Recorded(kCodes, op,
                             INT_EXCH_SendVerb(plain::Upper(method), s.baseUrl + endpoint, body, headers, response));
}

// Returns 1 with the signature or 0 with it empty. It checks the secret itself because it can also
// be called directly, without the checks of KUCOIN_PrivateRequest.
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
    // The parts are joined without separators and in this fixed order: timestamp 1700000000000
    // with GET, /api/v1/accounts and no body gives "1700000000000GET/api/v1/accounts". The result
    // is the raw 32-byte MAC, which becomes 44 Base64 characters below.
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

// The shared hash helpers report success as 0; this wrapper and the HMAC one turn that into 1,
// which is why KUCOIN_SignRequest compares with 1.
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
    return INT_PublicString("/api/v1/time", "", L"data.serverTime", "KUCOIN_Time");
}

std::wstring KUCOIN_Ticker(const std::string& symbol) {
    return INT_Public("/api/v1/market/orderbook/level1", "type=" + INT_SymbolOrDefault(symbol));
}

// The null operation name leaves an unparsable answer without code 108, so callers have to test
// the returned text for being empty.
std::string KUCOIN_GetPrice(const std::string& symbol) {
    return INT_PublicString("/api/v1/market/orderbook/level1", "type=" + INT_SymbolOrDefault(symbol), L"data.price",
                            nullptr);
}

std::wstring KUCOIN_OrderBook(const std::string& symbol, int32_t size) {
    // Zero or a negative size means 20 and larger values stop at 100: 0 gives 20, 50 stays 50, 500
    // gives 100.
    const int32_t n = std::min(size <= 0 ? 20 : size, 100);
    return INT_Public("/api/v1/market/orderbook/level1",
                      "type=" + INT_SymbolOrDefault(symbol) + "&size=" + std::to_string(n));
}

std::wstring KUCOIN_Accounts() {
    return INT_Private("GET", "/api/v1/accounts", "");
}

// Sends a real order when it succeeds. The symbol is only trimmed and never replaced by the
// default, so an order cannot end up on a market the caller did not name. The JSON text is built
// once, and that same text is signed and sent.
std::wstring KUCOIN_PlaceOrder(const std::string& symbol,
                               const std::string& side,
                               const std::string& type,
                               double size,
                               double price) {
    const std::string t = plain::Lower(plain::Trim(type));
    ExchJsonMembers members = {{"symbol", plain::Trim(symbol)},
                               {"type", t},
                               {"side", plain::Lower(plain::Trim(side))},
                               {"size", INT_EXCH_FormatMask(size, 9)}};
    // The type was lowered above, so "LIMIT" matches too. A price passed with a market order is
    // dropped, and a price of 0 or less is left out for a limit order as well.
    if (price > 0 && t == "limit") {
        members.emplace_back("price", INT_EXCH_FormatMask(price, 9));
    }
    return INT_Private("POST", "/api/v1/orders", INT_EXCH_JsonObject(members));
}

std::wstring KUCOIN_CancelOrder(const std::string& orderId) {
    return INT_Private("DELETE", "/api/v1/orders/" + plain::Trim(orderId), "");
}

std::wstring KUCOIN_OpenOrders(const std::string& symbol) {
    std::string endpoint = "/api/v1/orders";
    // The filter goes into the endpoint itself, giving for example
    // "/api/v1/orders?symbol=BTC-USDT", so that the signature covers it. A blank symbol sends no
    // filter and does not fall back to the default.
    if (!plain::Trim(symbol).empty()) {
        endpoint += "?symbol=" + plain::Trim(symbol);
    }
    return INT_Private("GET", endpoint, "");
}
