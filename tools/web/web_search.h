// Web search over two providers and the page fetch of the research loop: "serper" (a JSON search API that needs
// the configuration's SerperAPIKey) and "ddg" (an HTML search page, no key). The endpoints are process-wide
// settings; texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/web/web_html.h"

constexpr char kWebProviderSerper[] = "serper";
constexpr char kWebProviderDdg[] = "ddg";
constexpr size_t kWebMaxResponseBytes = 2 * 1024 * 1024;  // more of a search answer or a page is not downloaded
constexpr int32_t kWebMaxResults = 10;

// Endpoint of a provider; empty or blank url restores the real service's address. False for an unknown provider.
bool WEB_SetSearchEndpoint(const std::string& provider, const std::string& url);
std::string WEB_GetSearchEndpoint(const std::string& provider);
bool WEB_IsKnownProvider(const std::string& provider);
bool WEB_IsHttpUrl(const std::string& url);  // an absolute http or https address
// True when the provider can be asked now (serper needs a key); else `error` says why.
bool WEB_ProviderReady(const std::string& provider, std::string& error);

bool WEB_Search(const std::string& provider,
                const std::string& query,
                int32_t maxResults,
                int32_t timeoutMs,
                std::vector<WebHit>& hits,
                std::string& error);
// GET of an http or https page; its readable text (HTML converted, plain text as it is). False with `error`.
bool WEB_FetchPageText(const std::string& url, int32_t timeoutMs, std::string& text, std::string& error);
