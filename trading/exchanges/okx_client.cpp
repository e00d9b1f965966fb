// OKX REST client.
//
// State: g_Settings (process-wide, behind its own lock; callers set their credentials right before their
// requests) and the per-thread status CallStatus(). Requests block the calling thread.
#include "trading/exchanges/okx_client.h"

#include <windows.h>
#include <bcrypt.h>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"

namespace {

// Turns each OKX operation into one blocking HTTP call, public or signed, and returns the answer
// text or one string taken from it. Operations prepare path, query and JSON, and the request
// functions clear the thread's status, check the settings and send. Both kinds of request are
// refused while the enabled switch is off, which is its state until OKX_Init, the call that also
// fills the base URL. Private requests need key, secret and passphrase as well. The status belongs
// to the calling thread and lasts until its next request.
constexpr char kProductionUrl[] = "https://www.okx.com";
constexpr char kDefaultSymbol[] = "BTC-USDT";
constexpr char kTag[] = "OKX";
constexpr ExchRequestCodes kCodes = {&OKX_SetStatus, 103, 105};

// Adds the on/off switch to the shared client settings, so it sits behind the same lock and is
// copied together with the URL and credentials that a request uses.
struct OkxSettings : ExchClientSettings {
    int32_t enabled = 0;  // 1 after OKX_Init
};

ExchSettingsStore<OkxSettings> g_Settings(kProductionUrl);  // base URL empty until the first OKX_Init
ThreadSlot<ExchangeStatus> g_statuses;
ExchangeStatus& CallStatus() {
    return g_statuses.Get();
}

// Market-data reads use this, order operations do not. A blank instrument becomes the configured
// default, and " ETH-USDT " becomes "ETH-USDT".
std::string INT_InstOrDefault(const std::string& instId) {
    const std::string s = plain::Trim(instId);
    return s.empty() ? OKX_GetDefaultSymbol() : s;
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query) {
    std::string body;
    const int32_t status = OKX_PublicRequest(endpoint, query, body);
    return INT_EXCH_AnswerText(status, body);
}

std::wstring INT_Private(const std::string& method,
                         const std::string& path,
                         const std::string& query,
                         const std::string& json) {
    std::string body;
    const int32_t status = OKX_PrivateRequestEx(method, path, query, json, body);
    return INT_EXCH_AnswerText(status, body);
}

// The string at path of a public answer; with a time operation name an unparsable answer is recorded as 107.
std::string INT_PublicString(const std::string& endpoint,
                             const std::string& query,
                             const std::wstring& path,
                             const char* timeOperation) {
    return INT_EXCH_PublicString(&OKX_PublicRequest, endpoint, query, path, &OKX_SetStatus, timeOperation, 107);
}

}  // namespace

// Trims the stored credentials again and keeps them, but resets base URL and default symbol and
// switches the client on. Custom values for those, or OKX_SetEnabled(0), therefore have to follow
// this call. All settings change in one update, so another thread does not see the client enabled
// with the base URL still empty.
void OKX_Init() {
    OKX_ClearStatus(1);
    g_Settings.Update([](OkxSettings& s) {
        INT_EXCH_RetrimCredentials(s);
        s.baseUrl = s.productionUrl;
        s.defaultSymbol = kDefaultSymbol;
        s.enabled = 1;
    });
}

void OKX_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

void OKX_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

void OKX_SetPassphrase(const std::string& passphrase) {
    g_Settings.SetPassphrase(passphrase);
}

std::string OKX_GetApiKey() {
    return g_Settings.Get().apiKey;
}

std::string OKX_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

std::string OKX_GetPassphrase() {
    return g_Settings.Get().passphrase;
}

void OKX_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string OKX_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

void OKX_SetDefaultSymbol(const std::string& symbol) {
    g_Settings.SetDefaultSymbol(symbol, kDefaultSymbol);
}

std::string OKX_GetDefaultSymbol() {
    return g_Settings.Get().defaultSymbol;
}

// Stores any nonzero value as 1, so OKX_IsEnabled returns just 0 or 1. Requests look at the switch
// once, at their start; turning it off does not stop one that is already past that check.
void OKX_SetEnabled(int32_t on) {
    g_Settings.Update([on](OkxSettings& s) { s.enabled = on != 0 ? 1 : 0; });
}

int32_t OKX_IsEnabled() {
    return g_Settings.Get().enabled;
}

void OKX_ClearStatus(int32_t clearLog) {
    INT_EXCH_ClearStatus(CallStatus(), clearLog);
}

void OKX_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_EXCH_SetStatus(CallStatus(), kTag, operation, message, code);
}

int32_t OKX_GetLastErrorCode() {
    return CallStatus().code;
}

std::wstring OKX_GetLastMessage() {
    return CallStatus().message;
}

std::string OKX_GetLog() {
    return CallStatus().log;
}

void INT_OKX_SetProductionUrl(const std::string& url) {
    g_Settings.SetProductionUrl(url, kProductionUrl);
}

// --- requests and signing

int32_t OKX_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response) {
    const char* op = "OKX_PublicRequest";
    response.clear();
    OKX_ClearStatus(0);
    // A single copy, so the switch and the base URL come from the same moment even if another
    // thread changes the settings.
    const OkxSettings s = g_Settings.Get();
    if (s.enabled == 0) {
        OKX_SetStatus(op, "Service disabled", 113);
        return 0;
    }
    return INT_EXCH_PublicGet(kCodes, op, s.baseUrl, endpoint, query, response);
}

// Runs in a fixed order: settings, verb, path with query, timestamp, signature, send. A failure
// before the send returns 0 with an empty response and nothing sent. The body is signed and sent
// exactly as given, so callers pass the final JSON text.
int32_t OKX_PrivateRequestEx(const std::string& method,
                             const std::string& path,
                             const std::string& query,
                             const std::string& body,
                             std::string& response) {
    const char* op = "OKX_PrivateRequestEx";
    response.clear();
    OKX_ClearStatus(0);
    const OkxSettings s = g_Settings.Get();
    // A nonzero result means one of these conditions held. Checking here keeps a request with
    // missing credentials or without a host from being signed or sent.
    if (INT_EXCH_FirstFailure(&OKX_SetStatus, op,
                              {{s.enabled == 0, 113, "Service disabled"},
                               {s.apiKey.empty(), 101, "API Key not set"},
                               {s.apiSecret.empty(), 102, "API Secret not set"},
                               {s.passphrase.empty(), 112, "API Passphrase not set"},
                               {s.baseUrl.empty(), 103, "Base URL not set"}}) != 0) {
        return 0;
    }
    // Normalized before the comparison, so " post " is accepted as POST. Any other verb, such as
    // PUT, ends with code 100 and the verb in the message.
    const std::string verb = plain::Upper(plain::Trim(method));
    if (verb != "GET" && verb != "POST" && verb != "DELETE") {
        OKX_SetStatus(op, "Unsupported HTTP method: " + verb, 100);
        return 0;
    }
    const std::string q = plain::Trim(query);
    // OKX signs the path together with its query, so both are joined before signing and the same
    // string is later appended to the base URL. Path "/api/v5/trade/orders-pending" with query
    // "instId=BTC-USDT" becomes "/api/v5/trade/orders-pending?instId=BTC-USDT"; a blank query adds
    // no question mark.
    const std::string requestPath = q.empty() ? path : path + "?" + q;
    // Made once and used for both signature and header; two separate readings of the clock could
    // differ and the signature would not match.
    const std::string timestamp = OKX_IsoTimestamp();
    std::string signature;
    if (OKX_SignRequest(timestamp, verb, requestPath, body, signature) == 0) {
        return 0;
    }
    const HTP_HeaderArray headers =
        INT_EXCH_PassphraseHeaders("OK-ACCESS-", s.apiKey, signature, timestamp, s.passphrase);
    return INT_EXCH_Recorded(kCodes, op, INT_EXCH_SendVerb(verb, s.baseUrl + requestPath, body, headers, response));
}

// For calls without a separate query. One that is already part of the path is signed and sent as
// it stands.
int32_t OKX_PrivateRequest(const std::string& method,
                           const std::string& path,
                           const std::string& body,
                           std::string& response) {
    return OKX_PrivateRequestEx(method, path, "", body, response);
}

// Returns 1 with the Base64 signature, or 0 with an empty one and the reason in the status. The
// secret comes from g_Settings and not from the caller, so it must not change while a private
// request is being prepared.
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
    // The order timestamp, verb, path with query, body is fixed by the exchange, with nothing
    // between the parts. The verb is normalized again for direct callers; for OKX_PrivateRequestEx
    // this changes nothing.
    if (OKX_HmacSha256(secret, timestamp + plain::Upper(plain::Trim(method)) + requestPath + body, mac) != 1) {
        OKX_SetStatus("OKX_SignRequest", "HMAC-SHA256 computation failed", 108);
        return 0;
    }
    signature = OKX_Base64(mac);
    // Shares code 108 with the HMAC failure above; only the message tells the two apart.
    if (signature.empty()) {
        OKX_SetStatus("OKX_SignRequest", "Base64 encode failed", 108);
        return 0;
    }
    return 1;
}

std::string OKX_IsoTimestamp() {
    return INT_EXCH_IsoUtc(true);
}

// Maps the shared helper's 0 for success to 1, as OKX_HmacSha256 does, so a caller must not read 0
// as success here.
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
    return INT_PublicString("/api/v5/public/time", "", L"data[0].ts", "OKX_Time");
}

std::wstring OKX_Ticker(const std::string& instId) {
    return INT_Public("/api/v5/market/ticker", "instId=" + INT_InstOrDefault(instId));
}

std::string OKX_GetPrice(const std::string& instId) {
    return INT_PublicString("/api/v5/market/ticker", "instId=" + INT_InstOrDefault(instId), L"data[0].last", nullptr);
}

std::wstring OKX_OrderBook(const std::string& instId, int32_t sz) {
    // Zero or a negative depth asks for 20 levels. There is no upper limit on this side: 500 is
    // sent as 500.
    return INT_Public("/api/v5/market/books",
                      "instId=" + INT_InstOrDefault(instId) + "&sz=" + std::to_string(sz <= 0 ? 20 : sz));
}

std::wstring OKX_Balance() {
    return INT_Private("GET", "/api/v5/account/balance", "", "");
}

// Sends a real order when it succeeds. The instrument is trimmed but never defaulted, and tdMode
// is fixed to "cash", which means trading without margin.
std::wstring OKX_PlaceOrder(const std::string& instId,
                            const std::string& side,
                            const std::string& ordType,
                            double sz,
                            double px) {
    const std::string type = plain::Lower(plain::Trim(ordType));
    ExchJsonMembers members = {{"instId", plain::Trim(instId)},
                               {"tdMode", "cash"},
                               {"side", plain::Lower(plain::Trim(side))},
                               {"ordType", type},
                               {"sz", INT_EXCH_FormatMask(sz, 9)}};
    // Only a limit order with a positive price carries px. "LIMIT" at 30000 includes it, because
    // the type was lowered first; "market" at 30000 leaves it out.
    if (px > 0 && type == "limit") {
        members.emplace_back("px", INT_EXCH_FormatMask(px, 9));
    }
    return INT_Private("POST", "/api/v5/trade/order", "", INT_EXCH_JsonObject(members));
}

// The order is named in a JSON body, which the signature covers, and needs both instrument and
// order id. Neither is checked for being empty here.
std::wstring OKX_CancelOrder(const std::string& instId, const std::string& ordId) {
    return INT_Private("POST", "/api/v5/trade/cancel-order", "",
                       INT_EXCH_JsonObject({{"instId", plain::Trim(instId)}, {"ordId", plain::Trim(ordId)}}));
}

std::wstring OKX_PendingOrders(const std::string& instId) {
    const std::string s = plain::Trim(instId);
    // A blank instrument sends no query at all, so the request is not narrowed to the default
    // symbol.
    return INT_Private("GET", "/api/v5/trade/orders-pending", s.empty() ? std::string() : "instId=" + s, "");
}
