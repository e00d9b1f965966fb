// The request front door and its GET cache.
// g_cacheLock (a blocking mutex) guards g_cache and nothing else: it is held for a lookup or a store, never across
// a network exchange, so one slow or silent server holds up only the thread that asked it. Everything a call leaves
// behind is on the calling thread's HTP_ThreadState.
#include "net/http_front_door.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "net/charset.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"

namespace {

constexpr uint32_t kHtpMaxFreshAgeMs = 2147483647;  // a larger age means the clock went back

struct CacheEntry {
    std::string key;
    std::string body;         // exactly as received
    std::string contentType;  // as the answer named it
    int32_t status = 0;       // as the server sent it
    uint32_t storedTick = 0;
};

struct GetCache {
    std::vector<CacheEntry> entries;  // entry k is element k - 1; at most kHtpCacheEntries
    bool made = false;
};

std::mutex g_cacheLock;  // guards g_cache
GetCache g_cache;

uint32_t INT_RealTick() {
    return GetTickCount();
}

std::atomic<HTP_TickFn> g_tickFn{&INT_RealTick};  // replaced only by tests

// Lower-case hex SHA-256 of data; empty when CNG refuses.
std::string INT_Sha256Hex(const std::string& data) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return std::string();
    }
    unsigned char digest[32] = {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                              static_cast<ULONG>(data.size()), 0) == 0;
    ok = ok && BCryptFinishHash(hash, digest, sizeof(digest), 0) == 0;
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok) {
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

// Entry number of the entry with this key (fresh or not), 0 when none. Called with g_cacheLock held.
int32_t INT_FindEntry(const std::string& key) {
    for (size_t i = 0; i < g_cache.entries.size(); ++i) {
        if (g_cache.entries[i].key == key) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

// An age beyond kHtpMaxFreshAgeMs cannot be told from a clock that went back: such an entry is stale, so an answer
// stored weeks ago is never served as new.
bool INT_IsFresh(const CacheEntry& entry) {
    const uint32_t age = g_tickFn.load()() - entry.storedTick;
    return age <= kHtpMaxFreshAgeMs && age < kHtpCacheFreshMs;
}

// Called with g_cacheLock held.
void INT_StoreLocked(const std::string& key, const std::string& body, const std::string& contentType, int32_t status) {
    if (!g_cache.made) {
        g_cache.entries.reserve(kHtpCacheEntries);
        g_cache.made = true;
    }
    int32_t target = INT_FindEntry(key);
    if (target == 0) {
        if (g_cache.entries.size() < static_cast<size_t>(kHtpCacheEntries)) {
            g_cache.entries.emplace_back();
            target = static_cast<int32_t>(g_cache.entries.size());
        } else {
            target = 1;
            for (size_t i = 1; i < g_cache.entries.size(); ++i) {
                if (g_cache.entries[i].storedTick < g_cache.entries[target - 1].storedTick) {
                    target = static_cast<int32_t>(i + 1);
                }
            }
        }
    }
    CacheEntry& entry = g_cache.entries[static_cast<size_t>(target - 1)];
    entry.key = key;
    entry.body = body;
    entry.contentType = contentType;
    entry.status = status;
    entry.storedTick = g_tickFn.load()();
}

// Stores what a request left on the calling thread: body bytes, their UTF-16 text and the content type.
void INT_StoreOutcome(const std::string& body, const std::string& contentType) {
    HTP_ThreadState& st = INT_HTP_State();
    // The UTF-16 text is a convenience copy: a body that does not decode must not leave an error behind that the
    // caller would take for the request's own.
    const int32_t code = st.lastErrorCode;
    const std::string text = st.lastErrorText;
    st.lastBodyBytes = body;
    st.lastBodyText = HTP_Utf8ToWide(body);
    st.lastErrorCode = code;
    st.lastErrorText = text;
    st.lastContentType = contentType;
}

}  // namespace

void INT_HTP_SetCacheClock(HTP_TickFn fn) {
    g_tickFn.store(fn != nullptr ? fn : &INT_RealTick);
}

void INT_HTP_InitGetCache() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    if (!g_cache.made) {
        g_cache.entries.reserve(kHtpCacheEntries);
        g_cache.made = true;
    }
}

int32_t INT_HTP_CacheLookup(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    const int32_t found = INT_FindEntry(key);
    if (found == 0) {
        return 0;
    }
    return INT_IsFresh(g_cache.entries[static_cast<size_t>(found - 1)]) ? found : -1;
}

void INT_HTP_CacheStore(const std::string& key, const std::string& body) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    INT_StoreLocked(key, body, std::string(), 200);
}

std::string INT_HTP_CacheKey(const std::string& method,
                             const std::string& url,
                             int32_t flags,
                             int32_t userAgentPreset,
                             const HTP_HeaderArray& headers) {
    std::string headerText;
    for (const HTP_HeaderEntry& entry : headers) {
        headerText += HTP_WideToUtf8(plain::Trim(std::wstring(entry.name)));
        headerText += ':';
        headerText += HTP_WideToUtf8(plain::Trim(std::wstring(entry.value)));
        headerText += '\n';
    }
    std::string key = plain::Upper(plain::Trim(method)) + "|" + plain::Trim(url) + "|" +
                      std::to_string(static_cast<uint32_t>(flags)) + "|" + std::to_string(userAgentPreset) + "|";
    if (!headerText.empty()) {
        const std::string digest = INT_Sha256Hex(headerText);
        if (digest.empty()) {
            return std::string();  // no digest, no key: the request is not cached
        }
        key += digest;
    }
    return key;
}

int32_t HTP_RequestWithCache(const std::string& method,
                             const std::string& url,
                             const void* body,
                             size_t bodyLength,
                             int32_t flags,
                             int32_t userAgentPreset,
                             const HTP_HeaderArray& headers,
                             std::string& responseBody) {
    INT_HTP_InitGetCache();
    const bool cacheable = plain::Upper(plain::Trim(method)) == "GET" && bodyLength == 0;
    std::string key;
    if (cacheable) {
        key = INT_HTP_CacheKey(method, url, flags, userAgentPreset, headers);
    }
    if (!key.empty()) {
        std::unique_lock<std::mutex> lock(g_cacheLock);
        const int32_t found = INT_FindEntry(key);
        if (found > 0 && INT_IsFresh(g_cache.entries[static_cast<size_t>(found - 1)])) {
            const CacheEntry entry = g_cache.entries[static_cast<size_t>(found - 1)];
            lock.unlock();
            // A hit answers as the stored request did, so the caller never reads a previous request's outcome.
            HTP_ClearErrors(0);
            INT_HTP_State().lastHttpStatus = entry.status;
            responseBody = entry.body;
            INT_StoreOutcome(entry.body, entry.contentType);
            return 200;
        }
    }
    const int32_t status =
        HTP_RequestWithDefaults(method, url, body, bodyLength, flags, userAgentPreset, headers, responseBody);
    if (!key.empty() && status >= 200 && status <= 299 && !responseBody.empty()) {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        INT_StoreLocked(key, responseBody, INT_HTP_State().lastContentType, INT_HTP_State().lastHttpStatus);
    }
    return status;
}

int32_t HTP_RequestWithDefaults(const std::string& method,
                                const std::string& url,
                                const void* body,
                                size_t bodyLength,
                                int32_t flags,
                                int32_t userAgentPreset,
                                const HTP_HeaderArray& headers,
                                std::string& responseBody) {
    // With or without the debug trace the request takes the same road: the defaults, then the outcome stored.
    return HTP_RequestKeepContentType(method, url, body, bodyLength, flags, userAgentPreset, headers, responseBody);
}

int32_t HTP_RequestKeepContentType(const std::string& method,
                                   const std::string& url,
                                   const void* body,
                                   size_t bodyLength,
                                   int32_t flags,
                                   int32_t userAgentPreset,
                                   const HTP_HeaderArray& headers,
                                   std::string& responseBody) {
    const HTP_ThreadState& st = INT_HTP_State();
    if (flags == 0) {
        flags = st.defaultRequestFlags;
    }
    if (userAgentPreset == -1) {
        userAgentPreset = st.defaultUserAgentPreset;
    }
    HTP_HeaderArray copy;
    INT_HTP_CopyHeaderArray(headers, copy);
    std::string contentType;
    const int32_t result =
        HTP_Request(method, url, body, bodyLength, flags, userAgentPreset, copy, responseBody, contentType);
    INT_StoreOutcome(responseBody, contentType);
    return result;
}

void HTP_Simple(const std::string& method,
                const std::string& url,
                int32_t& status,
                std::wstring& text,
                const std::string& body,
                const std::string& key) {
    status = 0;
    text.clear();
    HTP_ClearErrors(0);
    const std::string bearer = !key.empty() ? key : HTP_GetApiKey();
    HTP_HeaderArray headers(bearer.empty() ? 1 : 2, HTP_HeaderEntry{});
    INT_HTP_FillHeaderEntry(headers[0], L"Content-Type", L"application/json; charset=utf-8");
    if (!bearer.empty()) {
        INT_HTP_FillHeaderEntry(headers[1], L"Authorization", L"Bearer " + plain::AnsiToWide(bearer));
    }
    std::string response;
    status =
        HTP_RequestWithCache(method, url, body.empty() ? nullptr : body.data(), body.size(), 0, -1, headers, response);
    if (response.empty()) {
        return;
    }
    text = HTP_DecodeBody(response, HTP_GetLastContentType());
    if (text.empty()) {  // a non-empty body decodes to something unless decoding failed (and was recorded)
        text = L"[HTP_Simple] Decode Error: " + plain::AnsiToWide(HTP_GetLastErrorText());
    }
}
