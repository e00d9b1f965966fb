// Kraken REST client: public market-data requests within the daily budget and behind a 3-second response cache,
// one wrapper per endpoint, the key and secret the trading code installs, and the request signer with its hashing
// and encoding primitives. Private requests go out only for the allowed account and order endpoints, only while
// the user's live-trading switch is on, and an order request only with the permit of a passed live-order gate.
#pragma once

#include <cstdint>
#include <string>

// --- keys and host
void KRAKEN_SetApiKey(const std::string& key);  // stored trimmed
void KRAKEN_SetApiSecret(const std::string& secret);
std::string KRAKEN_GetApiKey();
std::string KRAKEN_GetApiSecret();
// Key and secret for the calling thread's private requests only, in place of the client's own; cleared by
// KRAKEN_ClearRequestCredentials or the end of a KrakenCallCredentials scope.
void KRAKEN_SetRequestCredentials(const std::string& key, const std::string& secret);
void KRAKEN_ClearRequestCredentials();
struct KrakenCallCredentials {
    KrakenCallCredentials(const std::string& key, const std::string& secret) {
        KRAKEN_SetRequestCredentials(key, secret);
    }
    ~KrakenCallCredentials() { KRAKEN_ClearRequestCredentials(); }
    KrakenCallCredentials(const KrakenCallCredentials&) = delete;
    KrakenCallCredentials& operator=(const KrakenCallCredentials&) = delete;
};
// "https://" and the REST host, without a path; an empty text restores the production host.
void KRAKEN_SetBaseUrl(const std::string& url);
std::string KRAKEN_GetBaseUrl();

// --- public requests and the response cache
constexpr int32_t kKrakenCacheEntries = 128;
constexpr uint64_t kKrakenCacheFreshMs = 3000;
void KRAKEN_InitPublicCache();
void KRAKEN_InitPrivateCache();
// 1 when an HTTP 2xx answer with a non-empty body came; spends one budget unit first.
int32_t KrakenPublicRequest(const std::string& endpoint, const std::string& query, std::string& body);
// 1 when the body came from the cache or from a successful KrakenPublicRequest. One caller at a time.
int32_t KRAKEN_CachedPublicRequest(const std::string& endpoint, const std::string& query, std::string& body);
int32_t KRAKEN_LastRequestCached();
// Index of the live entry with this key; -1 when it is 3000 ms old or older; 0 when no entry has the key.
int32_t KRAKEN_PublicCacheFind(const std::string& key);
void KRAKEN_PublicCacheStore(const std::string& key, const std::string& response);
// Seam for the caches' millisecond tick count; nullptr restores GetTickCount64.
using KrakenTickFn = uint64_t (*)();
void KRAKEN_SetTickSource(KrakenTickFn fn);

// --- private requests and signing
// Account reads, order requests (each needs a live-order gate permit), or refused: funding, withdrawal and every
// other endpoint, and any name that is not letters only.
enum class KrakenPrivateKind { Refused, Account, Order };
KrakenPrivateKind KRAKEN_PrivateEndpointKind(const std::string& endpoint);
// 1 when a signed request got a 2xx answer (the body, which may hold Kraken's own "error" list); 0 with an error
// document otherwise: {"error":["KRAKEN_PRIVATE_DISABLED_FOR_PAPER_EXPERIMENT"]} while the live-trading switch is
// off, "KRAKEN_ENDPOINT_NOT_ALLOWED", "LIVE_ORDER_NOT_PERMITTED", "KRAKEN_CREDENTIALS_MISSING". One at a time.
int32_t KRAKEN_PrivateRequest(const std::string& endpoint, const std::string& params, std::string& answer);
// 0 with the Base64 HMAC-SHA512 signature, or -301 empty path, -302 empty secret, -303 empty nonce, -304 secret not
// Base64, -305 SHA-256 failed, -306 HMAC failed, -307 Base64 encoding failed (signature empty).
int32_t KRAKEN_SignRequest(const std::string& urlPath,
                           const std::string& nonce,
                           const std::string& body,
                           const std::string& secret,
                           std::string& signature);
// Sends a signed POST to a private endpoint (taken from the URL's path): 1 for a 2xx status, 0 for another or
// none, -1 when the endpoint is refused or an order request has no gate permit (nothing sent; the response holds
// the refusal document). httpStatus is the HTTP client's status, 0 when nothing was sent.
int32_t KRAKEN_PrivatePost(const std::string& url,
                           const std::string& body,
                           const std::string& key,
                           const std::string& signature,
                           std::string& response,
                           int32_t& httpStatus);
std::string KRAKEN_NextNonce();

// --- primitives
int32_t KRAKEN_Sha256Digest(const void* buffer, size_t length, std::string& digest);                 // 0, or -1..-4
int32_t KRAKEN_Sha256(const std::string& data, std::string& digest);                                 // 0, or -101..-104
int32_t KRAKEN_HmacSha512(const std::string& key, const std::string& message, std::string& digest);  // 0, -201..-206
int32_t KRAKEN_Base64Decode(const std::string& text, std::string& bytes);                            // 0, or -1
int32_t KRAKEN_Base64Encode(const std::string& bytes, std::string& text);                            // 0, or -1
std::string KRAKEN_UrlEncode(const std::string& text);
std::string KRAKEN_IncrementDecimalText(const std::string& digits);

// --- endpoint wrappers: the body as wide text on success, else the wrapper's failure JSON
std::wstring KRAKEN_Ticker(const std::string& pair);
std::wstring KRAKEN_Depth(const std::string& pair, int32_t count);
std::wstring KRAKEN_Trades(const std::string& pair);
std::wstring KRAKEN_Time();
std::wstring KRAKEN_AssetPairs(const std::string& pair);
std::wstring KRAKEN_AddOrder(const std::string& pair,
                             const std::string& ordertype,
                             const std::string& type,
                             double volume,
                             double price);
std::wstring KRAKEN_CancelOrder(const std::string& txid);
std::wstring KRAKEN_OpenOrders();
std::wstring KRAKEN_ClosedOrders();
std::wstring KRAKEN_QueryOrders(const std::string& txid);
std::wstring KRAKEN_TradeBalance(const std::string& asset);
std::wstring KRAKEN_TradesHistory(const std::string& pair);
int32_t KRAKEN_Balance(std::string& answer);
// The form parameters KRAKEN_AddOrder passes to KRAKEN_PrivateRequest.
std::string INT_KRAKEN_AddOrderParams(const std::string& pair,
                                      const std::string& ordertype,
                                      const std::string& type,
                                      double volume,
                                      double price);
