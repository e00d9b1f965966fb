// Binance spot REST client.
//
// State: the settings record g_Settings (one for the process, behind its own lock; every caller sets key and
// secret right before its requests), the per-thread request credentials CallCredentials() (a caller that must
// not disturb other threads, such as a tool call with its own key, signs with these), and the per-thread status
// CallStatus(). Requests block the calling thread; the HTTP client runs one request at a time for the process.
#include "trading/exchanges/binance_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "core/plain_text.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"
#include "trading/hub/controls/live_order_gate.h"
#include "json/json_doc.h"

namespace {

// Sends Binance spot requests and hands the answers back as text. Market data goes through
// BINANCE_PublicRequest with no key; account and order calls go through BINANCE_PrivateRequest,
// which checks credentials, signs the query, checks the verb and asks the live-order gate before
// it sends. The operations above these two normalise their arguments, build a query string and
// either return the answer or pull one field out of it. An empty result stands for failure as well
// as for a missing value, and the reason is kept in the calling thread's status. BINANCE_Init has
// to run first, since it supplies the host and the receive window.
constexpr char kProductionUrl[] = "https://api.binance.com";
constexpr char kTestnetUrl[] = "https://testnet.binance.vision";
constexpr char kTag[] = "BINANCE";
constexpr char kDefaultSymbol[] = "BTCUSDT";
constexpr char kDefaultRecvWindow[] = "5000";
// Passes this client's status setter to the shared request helpers, so what they report lands in
// the calling thread's status.
constexpr ExchRequestCodes kCodes = {&BINANCE_SetStatus, 103, 105};

// recvWindow starts empty and gets a value from BINANCE_Init or BINANCE_SetRecvWindow, so one of
// them must run before a signed request. The flag and the base URL are separate fields: requests
// use baseUrl, while testnet decides which host INT_BINANCE_SetHostUrls puts back.
struct BinanceClientSettings : ExchClientSettings {
    int32_t testnet = 0;
    std::string recvWindow;
    std::string testnetUrl = kTestnetUrl;  // host seam
};

ExchSettingsStore<BinanceClientSettings> g_Settings(kProductionUrl);  // base URL empty until the first BINANCE_Init
ThreadSlot<ExchRequestCredentials> g_credentials;
ExchRequestCredentials& CallCredentials() {
    return g_credentials.Get();
}
ThreadSlot<ExchangeStatus> g_statuses;
ExchangeStatus& CallStatus() {
    return g_statuses.Get();
}

// Key and secret fall back to the settings separately. A thread with its own account has to set
// both, because its own key with an empty secret would be paired with the secret from the
// settings.
std::string INT_EffectiveKey() {
    return CallCredentials().key.empty() ? BINANCE_GetApiKey() : CallCredentials().key;
}

std::string INT_EffectiveSecret() {
    return CallCredentials().secret.empty() ? BINANCE_GetApiSecret() : CallCredentials().secret;
}

// Reads of the spot account go out as they are; a request that places or cancels orders needs the permit of a passed
// live-order gate, and anything else that could move money (transfers, withdrawals) is never sent by this client.
bool INT_RefusedByLiveGate(const std::string& verb, const std::string& endpoint) {
    const char* op = "BINANCE_PrivateRequest";
    const bool spot = plain::StartsWith(endpoint, "/api/v3/");
    if (verb == "GET" && spot) {
        return false;
    }
    // The prefix also covers longer paths such as "/api/v3/order/oco". openOrders is compared as a
    // whole; a DELETE there cancels open orders, so it needs a permit like a single cancel.
    const bool orders = plain::StartsWith(endpoint, "/api/v3/order") || endpoint == "/api/v3/openOrders";
    if (!spot || !orders) {
        BINANCE_SetStatus(op, "Request not allowed: " + verb + " " + endpoint, 100);
        return true;
    }
    // Only DELETE and POST get this far: GET on a spot path has returned above and the caller
    // turns other verbs away. Everything that is not a cancel therefore counts as placing an
    // order.
    if (!KT_LiveGateTakePermit("binance", verb == "DELETE" ? KtLiveOrderKind::Cancel : KtLiveOrderKind::Place)) {
        BINANCE_SetStatus(op, "Order request refused: the live-order gate did not pass it", 100);
        return true;
    }
    return false;
}

// " btcusdt " becomes "BTCUSDT". Characters inside stay, so "btc/usdt" becomes "BTC/USDT" and not
// the exchange's spelling. Asset names in BINANCE_GetFreeBalance go through here too.
std::string INT_Symbol(const std::string& symbol) {
    return plain::Upper(plain::Trim(symbol));
}

// For market data only. The order functions call INT_Symbol and refuse an empty symbol, so an
// order can't land on the default pair by accident.
std::string INT_SymbolOrDefault(const std::string& symbol) {
    const std::string s = INT_Symbol(symbol);
    return s.empty() ? BINANCE_GetDefaultSymbol() : s;
}

std::wstring INT_Public(const std::string& endpoint, const std::string& query) {
    std::string body;
    const int32_t status = BINANCE_PublicRequest(endpoint, query, body);
    return INT_EXCH_AnswerText(status, body);
}

std::wstring INT_Private(const std::string& method, const std::string& endpoint, const std::string& params) {
    std::string body;
    const int32_t status = BINANCE_PrivateRequest(method, endpoint, params, body);
    return INT_EXCH_AnswerText(status, body);
}

int32_t INT_Limit(int32_t limit, int32_t fallback) {
    // Zero and negative limits take the fallback and larger ones stop at 1000: with a fallback of
    // 100, 0 gives 100, 50 stays 50 and 5000 gives 1000.
    return std::min(limit <= 0 ? fallback : limit, 1000);
}

}  // namespace

// --- settings and status

void BINANCE_Init() {
    BINANCE_ClearStatus(1);
    g_Settings.Update([](BinanceClientSettings& s) {
        INT_EXCH_RetrimCredentials(s);
        // A base URL or test network chosen by the user stays chosen; only the first call sets production.
        if (s.baseUrl.empty()) {
            s.baseUrl = s.productionUrl;
            s.testnet = 0;
        }
        // Unlike the base URL, these two are reset by every call, so a receive window or default
        // symbol of the user's has to be set after BINANCE_Init.
        s.recvWindow = kDefaultRecvWindow;
        s.defaultSymbol = kDefaultSymbol;
    });
}

void BINANCE_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

void BINANCE_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

std::string BINANCE_GetApiKey() {
    return g_Settings.Get().apiKey;
}

std::string BINANCE_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

void BINANCE_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string BINANCE_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

void BINANCE_SetTestnet(int32_t on) {
    // Flag and URL change in one update under the store's lock, so no reader sees the one without
    // the other. Either value replaces a base URL set by hand; switching the test network off
    // leads to the production host, not back to that URL.
    g_Settings.Update([on](BinanceClientSettings& s) {
        s.testnet = on != 0 ? 1 : 0;
        s.baseUrl = on != 0 ? s.testnetUrl : s.productionUrl;
    });
}

int32_t BINANCE_IsTestnet() {
    return g_Settings.Get().testnet;
}

void BINANCE_SetDefaultSymbol(const std::string& symbol) {
    g_Settings.SetDefaultSymbol(symbol, kDefaultSymbol);
}

std::string BINANCE_GetDefaultSymbol() {
    return g_Settings.Get().defaultSymbol;
}

void BINANCE_SetRecvWindow(const std::string& text) {
    std::string value = plain::Trim(text);
    // The value goes into the signed query as it is, so only numeric text is kept: " 10000 " is
    // stored as "10000", while "abc" or an empty text becomes "5000".
    if (value.empty() || BAS_IsNumericText(value) != 1) {
        value = kDefaultRecvWindow;
    }
    g_Settings.Update([&value](BinanceClientSettings& s) { s.recvWindow = value; });
}

std::string BINANCE_GetRecvWindow() {
    return g_Settings.Get().recvWindow;
}

void BINANCE_ClearStatus(int32_t clearLog) {
    INT_EXCH_ClearStatus(CallStatus(), clearLog);
}

void BINANCE_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_EXCH_SetStatus(CallStatus(), kTag, operation, message, code);
}

// Must be read on the thread that made the request, and before that thread's next one, because
// both request functions clear the status when they start.
int32_t BINANCE_GetLastErrorCode() {
    return CallStatus().code;
}

std::wstring BINANCE_GetLastMessage() {
    return CallStatus().message;
}

std::string BINANCE_GetLog() {
    return CallStatus().log;
}

// The pair stays with the thread until BINANCE_ClearRequestCredentials or the next call here. A
// thread that goes on to other work has to clear it, or later requests are signed with the same
// account. Blank values select the settings again.
void BINANCE_SetRequestCredentials(const std::string& key, const std::string& secret) {
    CallCredentials().key = plain::Trim(key);
    CallCredentials().secret = plain::Trim(secret);
}

void BINANCE_ClearRequestCredentials() {
    CallCredentials() = ExchRequestCredentials{};
}

void INT_BINANCE_SetHostUrls(const std::string& production, const std::string& testnet) {
    g_Settings.Update([&](BinanceClientSettings& s) {
        s.productionUrl = production.empty() ? kProductionUrl : production;
        s.testnetUrl = testnet.empty() ? kTestnetUrl : testnet;
        // The new host takes effect at once and replaces a base URL set by hand. An empty argument
        // brings back the built-in address for that network.
        s.baseUrl = s.testnet != 0 ? s.testnetUrl : s.productionUrl;
    });
}

// --- requests and signing

int32_t BINANCE_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response) {
    // Emptied first, so a caller that reuses its string can't mistake an earlier answer for this
    // one after a failure.
    response.clear();
    BINANCE_ClearStatus(0);
    return INT_EXCH_PublicGet(kCodes, "BINANCE_PublicRequest", BINANCE_GetBaseUrl(), endpoint, query, response);
}

// Returns 1 with the signature as upper-case hex, or 0 with the reason in the status and an empty
// signature. The signature covers exactly the bytes of `query`, so the text must be sent
// unchanged, in the same order.
int32_t BINANCE_SignRequest(const std::string& query, std::string& signature) {
    signature.clear();
    const std::string secret = INT_EffectiveSecret();
    if (secret.empty()) {
        BINANCE_SetStatus("BINANCE_SignRequest", "API Secret not set", 102);
        return 0;
    }
    std::string digest;
    // The digest has 32 bytes, so the hex signature is 64 characters long.
    if (BINANCE_HmacSha256(secret, query, digest) != 1) {
        BINANCE_SetStatus("BINANCE_SignRequest", "HMAC-SHA256 computation failed", 108);
        return 0;
    }
    signature = BINANCE_HexUpper(digest);
    return 1;
}

int32_t BINANCE_PrivateRequest(const std::string& method,
                               const std::string& endpoint,
                               const std::string& params,
                               std::string& response) {
    const char* op = "BINANCE_PrivateRequest";
    response.clear();
    BINANCE_ClearStatus(0);
    const std::string key = INT_EffectiveKey();
    // Both conditions are evaluated before the call, with the missing key listed ahead of the
    // missing secret. A result other than 0 ends the request before anything is built or signed.
    if (INT_EXCH_FirstFailure(
            &BINANCE_SetStatus, op,
            {{key.empty(), 101, "API Key not set"}, {INT_EffectiveSecret().empty(), 102, "API Secret not set"}}) != 0) {
        return 0;
    }
    // One copy supplies the receive window and the host, so a switch of the test network on
    // another thread can't change the host halfway through this request.
    const BinanceClientSettings settings = g_Settings.Get();
    // With an order query this gives
    // "timestamp=1700000000000&recvWindow=5000&symbol=BTCUSDT&orderId=42". `params` is appended as
    // given, so it must already be in query form and without a leading "&".
    std::string query = "timestamp=" + BINANCE_TimestampMs() + "&recvWindow=" + settings.recvWindow;
    if (!params.empty()) {
        query += "&" + params;
    }
    std::string signature;
    if (BINANCE_SignRequest(query, signature) == 0) {
        return 0;
    }
    // The signature goes last and outside the signed text, because the exchange recomputes it over
    // the parameters that come before it.
    const std::string url = settings.baseUrl + endpoint + "?" + query + "&signature=" + signature;
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "X-MBX-APIKEY", key);
    INT_EXCH_AddHeader(headers, "Content-Type", "application/x-www-form-urlencoded");
    const std::string verb = plain::Upper(method);
    // Checked before the gate, so a request with an unsupported verb never asks for a permit.
    if (verb != "GET" && verb != "DELETE" && verb != "POST") {
        BINANCE_SetStatus(op, "Unsupported HTTP method: " + method, 100);
        return 0;
    }
    // The last check before sending. A request that fails on credentials, signing or verb has
    // returned by now and takes no permit.
    if (INT_RefusedByLiveGate(verb, endpoint)) {
        return 0;
    }
    // A POST carries its parameters in the URL and an empty body.
    return INT_EXCH_Recorded(kCodes, op, INT_EXCH_SendVerb(verb, url, std::string(), headers, response));
}

std::string BINANCE_TimestampMs() {
    return INT_EXCH_UnixMsText();
}

int32_t BINANCE_HmacSha256(const std::string& key, const std::string& data, std::string& digest) {
    // The shared helper reports success as 0, while this client's functions return 1 for it. The
    // length check turns a digest of any other size into a failure too.
    return INT_EXCH_Hmac(BCRYPT_SHA256_ALGORITHM, key, data, digest) == 0 && digest.size() == 32 ? 1 : 0;
}

int32_t BINANCE_Sha256(const std::string& data, std::string& digest) {
    return INT_EXCH_Sha256(data, digest) == 0 ? 1 : 0;
}

std::string BINANCE_HexUpper(const std::string& bytes) {
    return INT_EXCH_Hex(bytes, true);
}

std::string BINANCE_UrlEncode(const std::string& text) {
    return INT_EXCH_PercentEncode(text, "%20");
}

// --- endpoint operations

std::string BINANCE_Time() {
    BINANCE_ClearStatus(0);
    std::string body;
    if (BINANCE_PublicRequest("/api/v3/time", "", body) == 0) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(body)));
    if (!doc) {
        BINANCE_SetStatus("BINANCE_Time", "Failed to parse JSON: " + plain::Utf8(W_JSON_GetLastErrorText()), 107);
        return std::string();
    }
    std::string result;
    const int32_t type = W_JSON_GetTypeByPath(doc.get(), L"serverTime");
    // The time is accepted as a JSON number or string and leaves as text, since milliseconds since
    // 1970 do not fit into an int32_t.
    if (type == kJsonTypeNumber || type == kJsonTypeString) {
        result = plain::Utf8(W_JSON_GetValueAsString(doc.get(), L"serverTime"));
    } else if (W_JSON_FindNodeByPath(doc.get(), L"serverTime") != 0) {
        BINANCE_SetStatus("BINANCE_Time", "Failed to get serverTime from response", 107);
    }
    return result;
}

std::wstring BINANCE_ExchangeInfo(const std::string& symbol) {
    const std::string s = INT_Symbol(symbol);
    // Without a symbol the parameter is left out altogether, which asks for the rules of all
    // symbols.
    return INT_Public("/api/v3/exchangeInfo", s.empty() ? std::string() : "symbol=" + s);
}

std::wstring BINANCE_Ticker24h(const std::string& symbol) {
    return INT_Public("/api/v3/ticker/24hr", "symbol=" + INT_SymbolOrDefault(symbol));
}

std::string BINANCE_GetPrice(const std::string& symbol) {
    return INT_EXCH_PublicString(&BINANCE_PublicRequest, "/api/v3/ticker/price",
                                 "symbol=" + INT_SymbolOrDefault(symbol), L"price", &BINANCE_SetStatus, nullptr, 0);
}

std::wstring BINANCE_OrderBook(const std::string& symbol, int32_t limit) {
    return INT_Public("/api/v3/depth",
                      "symbol=" + INT_SymbolOrDefault(symbol) + "&limit=" + std::to_string(INT_Limit(limit, 100)));
}

std::wstring BINANCE_Klines(const std::string& symbol,
                            const std::string& interval,
                            int32_t limit,
                            const std::string& startTime,
                            const std::string& endTime) {
    // The interval is trimmed but keeps its case, because the exchange tells "1m" (a minute) from
    // "1M" (a month). For BTCUSDT, "1h" and limit 0 the query is
    // "symbol=BTCUSDT&interval=1h&limit=500".
    std::string query = "symbol=" + INT_Symbol(symbol) + "&interval=" + plain::Trim(interval) +
                        "&limit=" + std::to_string(INT_Limit(limit, 500));
    // Blank times are left out rather than sent as empty parameters, so either end of the range
    // can stay open.
    if (!plain::Trim(startTime).empty()) {
        query += "&startTime=" + plain::Trim(startTime);
    }
    if (!plain::Trim(endTime).empty()) {
        query += "&endTime=" + plain::Trim(endTime);
    }
    return INT_Public("/api/v3/klines", query);
}

std::wstring BINANCE_Account() {
    return INT_Private("GET", "/api/v3/account", "");
}

// Fetches the whole account and returns only its "balances" array as JSON text. An answer without
// that node, such as an error object, gives an empty text.
std::wstring BINANCE_Balances() {
    const std::wstring account = BINANCE_Account();
    if (account.empty()) {
        return std::wstring();
    }
    const JsonDoc doc(W_JSON_ParseString(account));
    if (!doc) {
        return std::wstring();
    }
    const int32_t node = W_JSON_FindNodeByPath(doc.get(), L"balances");
    // The node belongs to `doc`, so it is turned into text while the document is still in scope.
    std::wstring result = node != 0 ? W_JSON_Node_ToString(node, 0, 0) : std::wstring();
    return result;
}

// Each call makes a full signed account request. To look up several assets, call BINANCE_Balances
// once and read them from its answer.
std::string BINANCE_GetFreeBalance(const std::string& asset) {
    const std::wstring balances = BINANCE_Balances();
    if (balances.empty()) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(balances));
    if (!doc) {
        return std::string();
    }
    const std::string wanted = INT_Symbol(asset);
    std::string free;
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"");
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring at = L"[" + std::to_wstring(i) + L"]";
        // Both sides are normalised, so "usdt" finds "USDT". The paths run "[0].asset",
        // "[1].asset" and so on, and the first match ends the search.
        if (INT_Symbol(plain::Utf8(W_JSON_GetStringByPath(doc.get(), at + L".asset"))) == wanted) {
            free = plain::Utf8(W_JSON_GetStringByPath(doc.get(), at + L".free"));
            break;
        }
    }
    // Still empty when the asset is not listed, which differs from a listed asset whose free
    // amount is a zero text.
    return free;
}

std::wstring BINANCE_OpenOrders(const std::string& symbol) {
    const std::string s = INT_Symbol(symbol);
    // An empty symbol asks for the open orders of all pairs. As a GET it passes the gate without a
    // permit, although the same path with DELETE would need one.
    return INT_Private("GET", "/api/v3/openOrders", s.empty() ? std::string() : "symbol=" + s);
}

std::wstring BINANCE_AllOrders(const std::string& symbol, int32_t limit) {
    const std::string s = INT_Symbol(symbol);
    if (s.empty()) {
        BINANCE_SetStatus("BINANCE_AllOrders", "Symbol is required", 100);
        return std::wstring();
    }
    return INT_Private("GET", "/api/v3/allOrders", "symbol=" + s + "&limit=" + std::to_string(INT_Limit(limit, 500)));
}

// Arguments are checked in turn, and the first bad one sets code 100 and returns an empty text
// before anything is signed or sent. An order that passes still needs a permit from the live-order
// gate inside BINANCE_PrivateRequest.
std::wstring BINANCE_PlaceOrder(const std::string& symbol,
                                const std::string& side,
                                const std::string& type,
                                double quantity,
                                double price,
                                double stopPrice,
                                const std::string& timeInForce) {
    const char* op = "BINANCE_PlaceOrder";
    const std::string s = INT_Symbol(symbol);
    const std::string sd = plain::Upper(plain::Trim(side));
    const std::string t = plain::Upper(plain::Trim(type));
    if (s.empty()) {
        BINANCE_SetStatus(op, "Symbol is required", 100);
        return std::wstring();
    }
    if (sd.empty()) {
        BINANCE_SetStatus(op, "Side is required", 100);
        return std::wstring();
    }
    if (t.empty()) {
        BINANCE_SetStatus(op, "Order type is required", 100);
        return std::wstring();
    }
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // amounts; `quantity <= 0` would let NaN through.
    if (!(quantity > 0)) {
        BINANCE_SetStatus(op, "Quantity must be positive", 100);
        return std::wstring();
    }
    std::string params = "symbol=" + s + "&side=" + sd + "&type=" + t + "&quantity=" + INT_EXCH_FormatMask(quantity, 9);
    // A MARKET order takes neither branch, so the zero prices from BINANCE_MarketBuy and
    // BINANCE_MarketSell are neither checked nor sent.
    if (t == "LIMIT") {
        if (!(price > 0)) {
            BINANCE_SetStatus(op, "Price is required for LIMIT orders", 100);
            return std::wstring();
        }
        const std::string tif = plain::Upper(plain::Trim(timeInForce));
        // A blank time in force becomes "GTC", which keeps the order open until it is filled or
        // cancelled.
        params += "&price=" + INT_EXCH_FormatMask(price, 9) + "&timeInForce=" + (tif.empty() ? "GTC" : tif);
    } else if (t == "STOP_LOSS" || t == "STOP_LOSS_LIMIT" || t == "TAKE_PROFIT" || t == "TAKE_PROFIT_LIMIT") {
        if (!(stopPrice > 0)) {
            BINANCE_SetStatus(op, "Stop price is required for STOP_LOSS/TAKE_PROFIT orders", 100);
            return std::wstring();
        }
        params += "&stopPrice=" + INT_EXCH_FormatMask(stopPrice, 9);
    }
    return INT_Private("POST", "/api/v3/order", params);
}

namespace {

// Cancel and status use the same path and parameters and differ only in the verb: DELETE needs a
// cancel permit at the gate, GET passes as a read. `op` names the public function in the status,
// so an error points to the call the user made.
std::wstring INT_OrderQuery(const char* op,
                            const std::string& method,
                            const std::string& symbol,
                            const std::string& id) {
    const std::string s = INT_Symbol(symbol);
    const std::string orderId = plain::Trim(id);
    if (s.empty()) {
        BINANCE_SetStatus(op, "Symbol is required", 100);
        return std::wstring();
    }
    if (orderId.empty()) {
        BINANCE_SetStatus(op, "Order ID is required", 100);
        return std::wstring();
    }
    return INT_Private(method, "/api/v3/order", "symbol=" + s + "&orderId=" + orderId);
}

}  // namespace

std::wstring BINANCE_CancelOrder(const std::string& symbol, const std::string& orderId) {
    return INT_OrderQuery("BINANCE_CancelOrder", "DELETE", symbol, orderId);
}

std::wstring BINANCE_OrderStatus(const std::string& symbol, const std::string& orderId) {
    return INT_OrderQuery("BINANCE_OrderStatus", "GET", symbol, orderId);
}

// The quantity is in the base asset: 0.01 on BTCUSDT buys 0.01 BTC, not BTC for 0.01 USDT.
std::wstring BINANCE_MarketBuy(const std::string& symbol, double quantity) {
    return BINANCE_PlaceOrder(symbol, "BUY", "MARKET", quantity, 0, 0, "");
}

std::wstring BINANCE_MarketSell(const std::string& symbol, double quantity) {
    return BINANCE_PlaceOrder(symbol, "SELL", "MARKET", quantity, 0, 0, "");
}

// The price must be above 0 here, since the LIMIT branch of BINANCE_PlaceOrder refuses the order
// otherwise.
std::wstring BINANCE_LimitBuy(const std::string& symbol,
                              double quantity,
                              double price,
                              const std::string& timeInForce) {
    return BINANCE_PlaceOrder(symbol, "BUY", "LIMIT", quantity, price, 0, timeInForce);
}

std::wstring BINANCE_LimitSell(const std::string& symbol,
                               double quantity,
                               double price,
                               const std::string& timeInForce) {
    return BINANCE_PlaceOrder(symbol, "SELL", "LIMIT", quantity, price, 0, timeInForce);
}
