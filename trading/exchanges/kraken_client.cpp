// Kraken REST client.
//
// State (process-wide): the API key and secret, the REST base URL and the last nonce in g_Settings, whose lock only
// keeps each read or change whole (the trading code installs its credentials before its requests and restores
// them after); the two response caches and the cache-hit flag, guarded by g_CachedRequestFlag, the exclusion of
// KRAKEN_CachedPublicRequest, which also keeps the budget reservation and the audit lines of public requests to
// one thread at a time. The cache tables are allocated once and live until the process ends.
#include "trading/exchanges/kraken_client.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "config/plain_text.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "server/log.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_settings.h"
#include "trading/exchanges/kraken_budget.h"

namespace {

constexpr char kProductionUrl[] = "https://api.kraken.com";
constexpr char kPrivateRefusal[] = "{\"error\":[\"KRAKEN_PRIVATE_DISABLED_FOR_PAPER_EXPERIMENT\"]}";

struct CacheEntry {
    std::string key;
    std::string response;
    uint32_t storedTick = 0;
};

struct ResponseCache {
    std::vector<CacheEntry> entries;  // element n - 1 is entry n; empty until allocated
    int32_t count = 0;
};

uint32_t INT_RealTick() {
    return GetTickCount();
}

struct KrakenSettings : ExchClientSettings {
    std::string lastNonce;
};

ExchSettingsStore<KrakenSettings> g_Settings(kProductionUrl, kProductionUrl);

std::once_flag g_PublicCacheOnce;
std::once_flag g_PrivateCacheOnce;
ResponseCache g_PublicCache;   // read and written only inside g_CachedRequestFlag's exclusion
ResponseCache g_PrivateCache;  // allocated at start-up; stays empty while private requests are refused
std::atomic<int32_t> g_LastCached{0};
std::atomic<bool> g_CachedRequestFlag{false};
std::atomic<bool> g_PrivateRequestFlag{false};
std::atomic<KrakenTickFn> g_Tick{&INT_RealTick};

uint32_t INT_Now() {
    return g_Tick.load()();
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
    const uint32_t now = INT_Now();
    for (int32_t i = 1; i <= g_PublicCache.count; ++i) {
        const CacheEntry& e = g_PublicCache.entries[i - 1];
        if (e.key != key) {
            continue;
        }
        uint32_t age = now - e.storedTick;
        if (age > 2147483647u) {
            age = 0;  // a store time "in the future" (tick seam or wrap) counts as fresh
        }
        return age < kKrakenCacheFreshMs ? i : -1;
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
    INT_EXCH_Exclusion one(g_CachedRequestFlag);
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

int32_t KRAKEN_PrivateRequest(const std::string& /*endpoint*/, const std::string& /*params*/, std::string& answer) {
    INT_EXCH_Exclusion one(g_PrivateRequestFlag);
    answer = kPrivateRefusal;
    return 0;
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

int32_t KRAKEN_PrivatePost(const std::string& url,
                           const std::string& body,
                           const std::string& key,
                           const std::string& signature,
                           std::string& response) {
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "API-Key", key);
    INT_EXCH_AddHeader(headers, "API-Sign", signature);
    INT_EXCH_AddHeader(headers, "Content-Type", "application/x-www-form-urlencoded");
    response.clear();
    const int32_t status = INT_EXCH_Send("POST", url, &body, headers, response);
    return status >= 200 && status <= 299 ? 1 : 0;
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
    return INT_PublicWrapper("Ticker", "pair=" + pair, "{\"error\":[\"Price request failed\"]}");
}

std::wstring KRAKEN_Depth(const std::string& pair, int32_t count) {
    std::string params = "pair=" + pair;
    if (count > 0) {
        params += "&count=" + std::to_string(count);
    }
    return INT_PublicWrapper("Depth", params, "{\"error\":[\"Order book request failed\"]}");
}

std::wstring KRAKEN_Trades(const std::string& pair) {
    return INT_PublicWrapper("Trades", "pair=" + pair, "{\"error\":[\"Recent trades request failed\"]}");
}

std::wstring KRAKEN_Time() {
    return INT_PublicWrapper("Time", "", "{\"error\":[\"Server time request failed\"]}");
}

std::wstring KRAKEN_AssetPairs(const std::string& pair) {
    const std::string params = plain::Trim(pair).empty() ? std::string() : "pair=" + pair;
    return INT_PublicWrapper("AssetPairs", params, "{\"error\":[\"Asset pairs request failed\"]}");
}

std::string INT_KRAKEN_AddOrderParams(const std::string& pair,
                                      const std::string& ordertype,
                                      const std::string& type,
                                      double volume,
                                      double price) {
    std::string params =
        "pair=" + pair + "&type=" + type + "&ordertype=" + ordertype + "&volume=" + INT_EXCH_FormatMask(volume, 10);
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
    return INT_PrivateWrapper("CancelOrder", "txid=" + txid, "{\"error\":[\"Cancel order failed\"],\"result\":{}}");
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
    return INT_PrivateWrapper("QueryOrders", "txid=" + txid, "{\"error\":[\"Query orders failed\"],\"result\":{}}");
}

std::wstring KRAKEN_TradeBalance(const std::string& asset) {
    const std::string params = plain::Trim(asset).empty() ? std::string() : "asset=" + asset;
    return INT_PrivateWrapper("TradeBalance", params, "{\"error\":[\"Trade balance request failed\"],\"result\":{}}");
}

std::wstring KRAKEN_TradesHistory(const std::string& pair) {
    const std::string params = plain::Trim(pair).empty() ? std::string() : "pair=" + pair;
    return INT_PrivateWrapper("TradesHistory", params,
                              "{\"error\":[\"Trade history request failed\"],\"result\":{\"trades\":{}}}");
}

int32_t KRAKEN_Balance(std::string& answer) {
    return KRAKEN_PrivateRequest("Balance", "", answer);
}
