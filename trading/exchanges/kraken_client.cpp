// Kraken REST client.
//
// State (process-wide): the API key and secret, the REST base URL and the last nonce in g_Settings, whose lock only
// keeps each read or change whole; the two response caches, guarded by g_CachedRequestLock, the lock of
// KRAKEN_CachedPublicRequest, which also keeps the budget reservation and the audit lines of public requests to
// one thread at a time (the budget has a lock of its own, so no thread waits for the server's request lock while
// holding this one). Per thread: the request credentials that the trading code installs for its own private
// requests, so that threads never see each other's keys. The cache tables are allocated once and live until the
// process ends.
//
// Private requests: only the endpoints of two short lists are ever signed and sent, account reads and order
// requests; funding, withdrawal and every other endpoint is refused. The client's own private requests stay off
// while the user's live-trading switch is off, and an order request leaves only with the permit of a passed
// live-order gate, whoever builds it.
#include "trading/exchanges/kraken_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "net/base64.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"
#include "trading/exchanges/kraken_budget.h"
#include "trading/hub/controls/live_order_gate.h"

namespace {

constexpr char kProductionUrl[] = "https://api.kraken.com";
constexpr char kPrivateRefusal[] = "{\"error\":[\"KRAKEN_PRIVATE_DISABLED_FOR_PAPER_EXPERIMENT\"]}";
constexpr char kEndpointRefusal[] = "{\"error\":[\"KRAKEN_ENDPOINT_NOT_ALLOWED\"]}";
constexpr char kPermitRefusal[] = "{\"error\":[\"LIVE_ORDER_NOT_PERMITTED\"]}";
constexpr char kPrivatePath[] = "/0/private/";

// Private endpoints that read the account and move nothing.
const char* const kAccountEndpoints[] = {"Balance",       "BalanceEx",   "TradeBalance",  "OpenOrders",
                                         "ClosedOrders",  "QueryOrders", "TradesHistory", "QueryTrades",
                                         "OpenPositions", "Ledgers",     "QueryLedgers",  "TradeVolume"};
// Private endpoints that place, change or cancel orders: each needs the live-order gate's permit.
const char* const kOrderEndpoints[] = {"AddOrder",    "EditOrder", "AmendOrder",           "AddOrderBatch",
                                       "CancelOrder", "CancelAll", "CancelAllOrdersAfter", "CancelOrderBatch"};

struct CacheEntry {
    std::string key;
    std::string response;
    uint64_t storedTick = 0;
};

struct ResponseCache {
    std::vector<CacheEntry> entries;  // element n - 1 is entry n; empty until allocated
    int32_t count = 0;
};

uint64_t INT_RealTick() {
    return GetTickCount64();
}

struct KrakenSettings : ExchClientSettings {
    std::string lastNonce;
};

ExchSettingsStore<KrakenSettings> g_Settings(kProductionUrl, kProductionUrl);

std::once_flag g_PublicCacheOnce;
std::once_flag g_PrivateCacheOnce;
ResponseCache g_PublicCache;   // read and written only under g_CachedRequestLock
ResponseCache g_PrivateCache;  // allocated at start-up; private answers are never cached
std::atomic<int32_t> g_LastCached{0};
std::mutex g_CachedRequestLock;
std::mutex g_PrivateRequestLock;  // one private request of the client at a time, so nonces reach Kraken in order
std::atomic<KrakenTickFn> g_Tick{&INT_RealTick};
ThreadSlot<ExchRequestCredentials> g_CallCredentials;

uint64_t INT_Now() {
    return g_Tick.load()();
}

bool INT_InList(const std::string& name, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (plain::Lower(name) == plain::Lower(list[i])) {
            return true;
        }
    }
    return false;
}

bool INT_LettersOnly(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (unsigned char c : name) {
        if (!std::isalpha(c)) {
            return false;
        }
    }
    return true;
}

std::string INT_CacheKey(const std::string& endpoint, const std::string& query) {
    return plain::Upper(plain::Trim(endpoint)) + "|" + plain::Trim(query);
}

using KrakenRequestFn = int32_t (*)(const std::string& endpoint, const std::string& params, std::string& body);

// Wide text of the body of a successful request, else the failure JSON (the body is dropped).
std::wstring INT_Wrapper(KrakenRequestFn request,
                         const std::string& endpoint,
                         const std::string& params,
                         const char* failure) {
    std::string body;
    if (request(endpoint, params, body) == 1) {
        return HTP_Utf8ToWide(body);
    }
    return plain::Wide(failure);
}

std::wstring INT_PublicWrapper(const std::string& endpoint, const std::string& params, const char* failure) {
    return INT_Wrapper(&KRAKEN_CachedPublicRequest, endpoint, params, failure);
}

std::wstring INT_PrivateWrapper(const std::string& endpoint, const std::string& params, const char* failure) {
    return INT_Wrapper(&KRAKEN_PrivateRequest, endpoint, params, failure);
}

void INT_Allocate(ResponseCache& cache) {
    cache.entries.assign(kKrakenCacheEntries, CacheEntry{});
    cache.count = 0;
}

}  // namespace

// --- keys and host

void KRAKEN_SetApiKey(const std::string& key) {
    g_Settings.SetApiKey(key);
}

void KRAKEN_SetApiSecret(const std::string& secret) {
    g_Settings.SetApiSecret(secret);
}

std::string KRAKEN_GetApiKey() {
    return g_Settings.Get().apiKey;
}

std::string KRAKEN_GetApiSecret() {
    return g_Settings.Get().apiSecret;
}

void KRAKEN_SetRequestCredentials(const std::string& key, const std::string& secret) {
    g_CallCredentials.Get() = ExchRequestCredentials{plain::Trim(key), plain::Trim(secret)};
}

void KRAKEN_ClearRequestCredentials() {
    g_CallCredentials.Get() = ExchRequestCredentials{};
}

void KRAKEN_SetBaseUrl(const std::string& url) {
    g_Settings.SetBaseUrl(url);
}

std::string KRAKEN_GetBaseUrl() {
    return g_Settings.Get().baseUrl;
}

// --- caches

void KRAKEN_InitPublicCache() {
    std::call_once(g_PublicCacheOnce, [] { INT_Allocate(g_PublicCache); });
}

void KRAKEN_InitPrivateCache() {
    std::call_once(g_PrivateCacheOnce, [] { INT_Allocate(g_PrivateCache); });
}

void KRAKEN_SetTickSource(KrakenTickFn fn) {
    g_Tick.store(fn != nullptr ? fn : &INT_RealTick);
}

int32_t KRAKEN_PublicCacheFind(const std::string& key) {
    KRAKEN_InitPublicCache();
    const uint64_t now = INT_Now();
    for (int32_t i = 1; i <= g_PublicCache.count; ++i) {
        const CacheEntry& e = g_PublicCache.entries[i - 1];
        if (e.key != key) {
            continue;
        }
        // The 64-bit tick never wraps; a store time after now cannot be trusted and counts as expired.
        return e.storedTick <= now && now - e.storedTick < kKrakenCacheFreshMs ? i : -1;
    }
    return 0;
}

void KRAKEN_PublicCacheStore(const std::string& key, const std::string& response) {
    KRAKEN_InitPublicCache();
    int32_t slot = 0;
    for (int32_t i = 1; i <= g_PublicCache.count && slot == 0; ++i) {
        if (g_PublicCache.entries[i - 1].key == key) {
            slot = i;
        }
    }
    if (slot == 0 && g_PublicCache.count < kKrakenCacheEntries) {
        slot = ++g_PublicCache.count;
    }
    if (slot == 0) {
        slot = 1;
        for (int32_t i = 2; i <= g_PublicCache.count; ++i) {
            if (g_PublicCache.entries[i - 1].storedTick < g_PublicCache.entries[slot - 1].storedTick) {
                slot = i;
            }
        }
    }
    CacheEntry& e = g_PublicCache.entries[slot - 1];
    e.key = key;
    e.response = response;
    e.storedTick = INT_Now();
}

// --- public requests

int32_t KrakenPublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    const std::string label = "public/" + endpoint;
    int32_t used = 0;
    int32_t remaining = 0;
    if (KRAKEN_ReservePublicCall(label, used, remaining) == 0) {
        body = "{\"error\":[\"" + KRAKEN_LastBudgetError() + "\"]}";
        return 0;
    }
    std::string url = KRAKEN_GetBaseUrl() + "/0/public/" + endpoint;
    if (!query.empty()) {
        url += "?" + query;
    }
    body.clear();
    const uint32_t started = GetTickCount();
    const int32_t status = INT_EXCH_Send("GET", url, nullptr, HTP_HeaderArray(), body);
    const int32_t latency = static_cast<int32_t>(GetTickCount() - started);
    if (status >= 200 && status <= 299 && !body.empty()) {
        KRAKEN_AppendAudit(label, "http_success", used, latency);
        return 1;
    }
    KRAKEN_AppendAudit(label, "http_failed_" + std::to_string(status), used, latency);
    MCP_Log(kLogWarn, "KrakenPublicRequest failed: endpoint=" + endpoint + ", http_status=" + std::to_string(status));
    return 0;
}

int32_t KRAKEN_CachedPublicRequest(const std::string& endpoint, const std::string& query, std::string& body) {
    std::lock_guard<std::mutex> one(g_CachedRequestLock);
    KRAKEN_InitPublicCache();
    g_LastCached.store(0);
    const std::string key = INT_CacheKey(endpoint, query);
    const int32_t found = KRAKEN_PublicCacheFind(key);
    if (found > 0) {
        g_LastCached.store(1);
        body = g_PublicCache.entries[found - 1].response;
        return 1;
    }
    const int32_t ok = KrakenPublicRequest(endpoint, query, body);
    if (ok == 1 && !body.empty()) {
        KRAKEN_PublicCacheStore(key, body);
    }
    return ok;
}

int32_t KRAKEN_LastRequestCached() {
    return g_LastCached.load();
}

// --- private requests and signing

KrakenPrivateKind KRAKEN_PrivateEndpointKind(const std::string& endpoint) {
    if (!INT_LettersOnly(endpoint)) {
        return KrakenPrivateKind::Refused;
    }
    if (INT_InList(endpoint, kAccountEndpoints, std::size(kAccountEndpoints))) {
        return KrakenPrivateKind::Account;
    }
    if (INT_InList(endpoint, kOrderEndpoints, std::size(kOrderEndpoints))) {
        return KrakenPrivateKind::Order;
    }
    return KrakenPrivateKind::Refused;
}

// Signed with the calling thread's request credentials, else the client's own; sent only while the user's
// live-trading switch is on (the private endpoints stay locked for paper trading otherwise).
int32_t KRAKEN_PrivateRequest(const std::string& endpoint, const std::string& params, std::string& answer) {
    std::lock_guard<std::mutex> one(g_PrivateRequestLock);
    if (KRAKEN_PrivateEndpointKind(endpoint) == KrakenPrivateKind::Refused) {
        answer = kEndpointRefusal;
        return 0;
    }
    if (!KT_LiveTradingSwitchOn()) {
        answer = kPrivateRefusal;
        return 0;
    }
    const ExchRequestCredentials& call = g_CallCredentials.Get();
    const std::string key = call.key.empty() ? KRAKEN_GetApiKey() : call.key;
    const std::string secret = call.secret.empty() ? KRAKEN_GetApiSecret() : call.secret;
    if (key.empty() || secret.empty()) {
        answer = "{\"error\":[\"KRAKEN_CREDENTIALS_MISSING\"]}";
        return 0;
    }
    const std::string path = kPrivatePath + endpoint;
    const std::string nonce = KRAKEN_NextNonce();
    const std::string body = "nonce=" + nonce + (params.empty() ? std::string() : "&" + params);
    std::string signature;
    if (KRAKEN_SignRequest(path, nonce, body, secret, signature) != 0) {
        answer = "{\"error\":[\"KRAKEN_SIGN_FAILED\"]}";
        return 0;
    }
    int32_t status = 0;
    return KRAKEN_PrivatePost(KRAKEN_GetBaseUrl() + path, body, key, signature, answer, status) == 1 ? 1 : 0;
}

int32_t KRAKEN_SignRequest(const std::string& urlPath,
                           const std::string& nonce,
                           const std::string& body,
                           const std::string& secret,
                           std::string& signature) {
    signature.clear();
    if (plain::Trim(urlPath).empty()) {
        return -301;
    }
    if (plain::Trim(secret).empty()) {
        return -302;
    }
    if (plain::Trim(nonce).empty()) {
        return -303;
    }
    std::string key;
    if (KRAKEN_Base64Decode(secret, key) != 0 || key.empty()) {
        return -304;
    }
    std::string digest;
    if (KRAKEN_Sha256(nonce + body, digest) != 0) {
        return -305;
    }
    std::string mac;
    if (KRAKEN_HmacSha512(key, urlPath + digest, mac) != 0) {
        return -306;
    }
    std::string text;
    if (KRAKEN_Base64Encode(mac, text) != 0) {
        return -307;
    }
    signature = text;
    return 0;
}

// The one road of a signed private request to the exchange. The endpoint is read from the URL's path, so that no
// caller can send an endpoint other than the one it was checked as.
int32_t KRAKEN_PrivatePost(const std::string& url,
                           const std::string& body,
                           const std::string& key,
                           const std::string& signature,
                           std::string& response,
                           int32_t& httpStatus) {
    httpStatus = 0;
    const size_t at = url.find(kPrivatePath);
    const std::string endpoint = at == std::string::npos ? std::string() : url.substr(at + std::strlen(kPrivatePath));
    const KrakenPrivateKind kind = KRAKEN_PrivateEndpointKind(endpoint);
    if (kind == KrakenPrivateKind::Refused) {
        response = kEndpointRefusal;
        return -1;
    }
    const KtLiveOrderKind orderKind =
        plain::StartsWith(plain::Lower(endpoint), "cancel") ? KtLiveOrderKind::Cancel : KtLiveOrderKind::Place;
    if (kind == KrakenPrivateKind::Order && !KT_LiveGateTakePermit("kraken", orderKind)) {
        response = kPermitRefusal;
        return -1;
    }
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "API-Key", key);
    INT_EXCH_AddHeader(headers, "API-Sign", signature);
    INT_EXCH_AddHeader(headers, "Content-Type", "application/x-www-form-urlencoded");
    response.clear();
    httpStatus = INT_EXCH_Send("POST", url, &body, headers, response);
    return httpStatus >= 200 && httpStatus <= 299 ? 1 : 0;
}

// Strictly increasing within the run: a stamp that is not above the last nonce (same millisecond, or the clock
// set back) gives the last nonce plus one.
std::string KRAKEN_NextNonce() {
    std::string next = INT_EXCH_UtcStampDigits();
    g_Settings.Update([&next](KrakenSettings& s) {
        if (!s.lastNonce.empty() &&
            (next.size() < s.lastNonce.size() || (next.size() == s.lastNonce.size() && next <= s.lastNonce))) {
            next = KRAKEN_IncrementDecimalText(s.lastNonce);
        }
        s.lastNonce = next;
    });
    return next;
}

// --- primitives

int32_t KRAKEN_Sha256Digest(const void* buffer, size_t length, std::string& digest) {
    const std::string data(static_cast<const char*>(buffer), buffer != nullptr ? length : 0);
    return INT_EXCH_Sha256(data, digest);
}

int32_t KRAKEN_Sha256(const std::string& data, std::string& digest) {
    const int32_t r = KRAKEN_Sha256Digest(data.data(), data.size(), digest);
    if (r != 0) {
        digest.assign(32, '\0');
        return r - 100;
    }
    return 0;
}

int32_t KRAKEN_HmacSha512(const std::string& key, const std::string& message, std::string& digest) {
    return INT_EXCH_Hmac(BCRYPT_SHA512_ALGORITHM, key, message, digest);
}

int32_t KRAKEN_Base64Decode(const std::string& text, std::string& bytes) {
    bytes = HTP_Decode_Base64(text);
    return !text.empty() && bytes.empty() ? -1 : 0;
}

int32_t KRAKEN_Base64Encode(const std::string& bytes, std::string& text) {
    text.clear();
    if (bytes.empty()) {
        return 0;
    }
    HTP_Encode_Base64(bytes, 0, text);
    return text.empty() ? -1 : 0;
}

std::string KRAKEN_UrlEncode(const std::string& text) {
    return INT_EXCH_PercentEncode(text, "+");
}

std::string KRAKEN_IncrementDecimalText(const std::string& digits) {
    if (digits.empty()) {
        return "1";
    }
    std::string text = digits;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c >= '0' && c <= '8') {
            ++text[i];
            return text;
        }
        if (c == '9') {
            text[i] = '0';
            continue;
        }
        return text + "1";
    }
    return "1" + text;
}

// --- endpoint wrappers

std::wstring KRAKEN_Ticker(const std::string& pair) {
    return INT_PublicWrapper("Ticker", "pair=" + KRAKEN_UrlEncode(pair), "{\"error\":[\"Price request failed\"]}");
}

std::wstring KRAKEN_Depth(const std::string& pair, int32_t count) {
    std::string params = "pair=" + KRAKEN_UrlEncode(pair);
    if (count > 0) {
        params += "&count=" + std::to_string(count);
    }
    return INT_PublicWrapper("Depth", params, "{\"error\":[\"Order book request failed\"]}");
}

std::wstring KRAKEN_Trades(const std::string& pair) {
    return INT_PublicWrapper("Trades", "pair=" + KRAKEN_UrlEncode(pair),
                             "{\"error\":[\"Recent trades request failed\"]}");
}

std::wstring KRAKEN_Time() {
    return INT_PublicWrapper("Time", "", "{\"error\":[\"Server time request failed\"]}");
}

std::wstring KRAKEN_AssetPairs(const std::string& pair) {
    const std::string params = plain::Trim(pair).empty() ? std::string() : "pair=" + KRAKEN_UrlEncode(pair);
    return INT_PublicWrapper("AssetPairs", params, "{\"error\":[\"Asset pairs request failed\"]}");
}

std::string INT_KRAKEN_AddOrderParams(const std::string& pair,
                                      const std::string& ordertype,
                                      const std::string& type,
                                      double volume,
                                      double price) {
    std::string params = "pair=" + KRAKEN_UrlEncode(pair) + "&type=" + KRAKEN_UrlEncode(type) +
                         "&ordertype=" + KRAKEN_UrlEncode(ordertype) + "&volume=" + INT_EXCH_FormatMask(volume, 10);
    if (price > 0 && plain::Lower(ordertype) != "market") {
        params += "&price=" + INT_EXCH_FormatMask(price, 10);
    }
    return params;
}

std::wstring KRAKEN_AddOrder(const std::string& pair,
                             const std::string& ordertype,
                             const std::string& type,
                             double volume,
                             double price) {
    return INT_PrivateWrapper("AddOrder", INT_KRAKEN_AddOrderParams(pair, ordertype, type, volume, price),
                              "{\"error\":[\"Order placement failed\"],\"result\":{}}");
}

std::wstring KRAKEN_CancelOrder(const std::string& txid) {
    return INT_PrivateWrapper("CancelOrder", "txid=" + KRAKEN_UrlEncode(txid),
                              "{\"error\":[\"Cancel order failed\"],\"result\":{}}");
}

std::wstring KRAKEN_OpenOrders() {
    return INT_PrivateWrapper("OpenOrders", "",
                              "{\"error\":[\"Open orders request failed\"],\"result\":{\"open\":{}}}");
}

std::wstring KRAKEN_ClosedOrders() {
    return INT_PrivateWrapper("ClosedOrders", "",
                              "{\"error\":[\"Closed orders request failed\"],\"result\":{\"closed\":{}}}");
}

std::wstring KRAKEN_QueryOrders(const std::string& txid) {
    return INT_PrivateWrapper("QueryOrders", "txid=" + KRAKEN_UrlEncode(txid),
                              "{\"error\":[\"Query orders failed\"],\"result\":{}}");
}

std::wstring KRAKEN_TradeBalance(const std::string& asset) {
    const std::string params = plain::Trim(asset).empty() ? std::string() : "asset=" + KRAKEN_UrlEncode(asset);
    return INT_PrivateWrapper("TradeBalance", params, "{\"error\":[\"Trade balance request failed\"],\"result\":{}}");
}

std::wstring KRAKEN_TradesHistory(const std::string& pair) {
    const std::string params = plain::Trim(pair).empty() ? std::string() : "pair=" + KRAKEN_UrlEncode(pair);
    return INT_PrivateWrapper("TradesHistory", params,
                              "{\"error\":[\"Trade history request failed\"],\"result\":{\"trades\":{}}}");
}

int32_t KRAKEN_Balance(std::string& answer) {
    return KRAKEN_PrivateRequest("Balance", "", answer);
}
