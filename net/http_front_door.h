// The front door of the outgoing HTTP client: fills in the calling thread's defaults, answers a repeated GET from a
// short-lived process-wide cache, and leaves the outcome (status, body, content type, errors) on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "net/http_headers.h"

constexpr int32_t kHtpCacheEntries = 128;
constexpr uint32_t kHtpCacheFreshMs = 3000;

// The status when it lies in 200..299 (200 for an answer from the cache), else 0, as HTP_Request.
int32_t HTP_RequestWithCache(const std::string& method,
                             const std::string& url,
                             const void* body,
                             size_t bodyLength,
                             int32_t flags,
                             int32_t userAgentPreset,
                             const HTP_HeaderArray& headers,
                             std::string& responseBody);
// Flags 0 take the thread's default flags, preset -1 its default preset; the body, its UTF-16 text and the content
// type are stored on the thread whatever the result.
int32_t HTP_RequestWithDefaults(const std::string& method,
                                const std::string& url,
                                const void* body,
                                size_t bodyLength,
                                int32_t flags,
                                int32_t userAgentPreset,
                                const HTP_HeaderArray& headers,
                                std::string& responseBody);
int32_t HTP_RequestKeepContentType(const std::string& method,
                                   const std::string& url,
                                   const void* body,
                                   size_t bodyLength,
                                   int32_t flags,
                                   int32_t userAgentPreset,
                                   const HTP_HeaderArray& headers,
                                   std::string& responseBody);
// A JSON request with an optional Bearer key (the thread's default key when key is empty). text is the decoded
// body, or "[HTP_Simple] Decode Error: " and the error when it cannot be decoded.
void HTP_Simple(const std::string& method,
                const std::string& url,
                int32_t& status,
                std::wstring& text,
                const std::string& body,
                const std::string& key);

// --- the GET cache
void INT_HTP_InitGetCache();
// Entry number (1..128) of a fresh entry with this key, -1 when the entry with this key is stale, 0 when none.
int32_t INT_HTP_CacheLookup(const std::string& key);
void INT_HTP_CacheStore(const std::string& key, const std::string& body);
// The cache key of a request: method, URL, flags and preset as passed, and a digest of the headers, so that
// answers fetched with one credential are never served to a request that carries another.
std::string INT_HTP_CacheKey(const std::string& method,
                             const std::string& url,
                             int32_t flags,
                             int32_t userAgentPreset,
                             const HTP_HeaderArray& headers);
// Seam for the cache's clock (a millisecond tick count); nullptr restores GetTickCount.
using HTP_TickFn = uint32_t (*)();
void INT_HTP_SetCacheClock(HTP_TickFn fn);
