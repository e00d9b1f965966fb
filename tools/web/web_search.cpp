// Web search and page fetch. The endpoint settings are the module's one piece of state, guarded by g_EndpointLock;
// searches and fetches run on their caller's thread (a connection thread or an IQ task thread) through the HTTP
// client's front door, with the caller's time-outs narrowed for the call and put back afterwards.
#include "tools/web/web_search.h"

#include <algorithm>
#include <mutex>

#include "config/config_loader.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "net/url.h"
#include "core/log.h"

namespace {

constexpr char kSerperDefaultUrl[] = "https://google.serper.dev/search";
constexpr char kDdgDefaultUrl[] = "https://html.duckduckgo.com/html/";

std::mutex g_EndpointLock;  // guards the two endpoints
std::string g_SerperUrl = kSerperDefaultUrl;
std::string g_DdgUrl = kDdgDefaultUrl;

HTP_HeaderEntry Header(const std::wstring& name, const std::wstring& value) {
    HTP_HeaderEntry entry;
    INT_HTP_FillHeaderEntry(entry, name, value);
    return entry;
}

// A body cut at the size limit may end inside a UTF-8 character, which would make the whole body undecodable: the
// incomplete character is dropped.
void DropCutCharacter(std::string& body) {
    size_t lead = body.size();
    while (lead > 0 && (static_cast<unsigned char>(body[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) {
        return;
    }
    const unsigned char first = static_cast<unsigned char>(body[lead - 1]);
    const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (body.size() - (lead - 1) < length) {
        body.resize(lead - 1);
    }
}

// One request; the decoded body (at most kWebMaxResponseBytes of it) when the status is 2xx, else false and `error`
// names the status or the transport failure.
bool Send(const std::string& method,
          const std::string& url,
          const std::string& body,
          const HTP_HeaderArray& headers,
          int32_t timeoutMs,
          std::string& text,
          std::string& error) {
    std::string response;
    int32_t status = 0;
    {
        const HTP_TimeoutScope timeouts(std::max(timeoutMs, 1));  // 0 would keep the thread's own time-outs
        const size_t cut = HTP_GetResponseCut();
        HTP_SetResponseCut(kWebMaxResponseBytes);
        status = HTP_RequestWithDefaults(method, url, body.empty() ? nullptr : body.data(), body.size(), 0, -1, headers,
                                         response);
        HTP_SetResponseCut(cut);
    }
    if (status == 0) {
        const int32_t got = HTP_GetLastStatusCode();
        error = got > 0 ? "HTTP status " + std::to_string(got) : "request failed: " + HTP_GetLastErrorText();
        return false;
    }
    if (response.size() == kWebMaxResponseBytes) {
        DropCutCharacter(response);
    }
    text = plain::Utf8(HTP_DecodeBody(response, HTP_GetLastContentType()));
    return true;
}

// The "organic" results of the JSON search API's answer.
bool ReadSerperHits(const std::string& json, int32_t maxResults, std::vector<WebHit>& hits, std::string& error) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(json));
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), "organic") != kJsonTypeArray) {
        error = "the search answer holds no result list";
        return false;
    }
    for (int32_t i = 0; static_cast<int32_t>(hits.size()) < maxResults; ++i) {
        const std::string item = "organic[" + std::to_string(i) + "]";
        const int32_t type = W_JSON_GetTypeByPathUtf8(doc.get(), item);
        if (type == kJsonTypeFree) {
            break;  // past the last element
        }
        const std::string at = item + ".";
        WebHit hit{W_JSON_GetStringByPathUtf8(doc.get(), at + "title"),
                   W_JSON_GetStringByPathUtf8(doc.get(), at + "link"),
                   W_JSON_GetStringByPathUtf8(doc.get(), at + "snippet")};
        if (!plain::Trim(hit.url).empty()) {
            hits.push_back(hit);
        }
    }
    return true;
}

bool SearchSerper(const std::string& query,
                  int32_t maxResults,
                  int32_t timeoutMs,
                  std::vector<WebHit>& hits,
                  std::string& error) {
    const JsonDoc body(W_JSON_ParseStringUtf8("{}"));
    W_JSON_SetStringByPathUtf8(body.get(), "q", query);
    W_JSON_SetNumberByPathUtf8(body.get(), "num", std::to_string(maxResults));
    const HTP_HeaderArray headers = {Header(L"X-API-KEY", MCP_Config_GetWebSearchKey()),
                                     Header(L"Content-Type", L"application/json")};
    std::string text;
    return Send("POST", WEB_GetSearchEndpoint(kWebProviderSerper),
                W_JSON_WStringToUtf8(W_JSON_ToString(body.get(), 0, 0)), headers, timeoutMs, text, error) &&
           ReadSerperHits(text, maxResults, hits, error);
}

bool SearchDdg(const std::string& query,
               int32_t maxResults,
               int32_t timeoutMs,
               std::vector<WebHit>& hits,
               std::string& error) {
    const std::string url = WEB_GetSearchEndpoint(kWebProviderDdg) + "?q=" + HTP_UrlEncode(plain::Wide(query));
    std::string html;
    if (!Send("GET", url, "", {}, timeoutMs, html, error)) {
        return false;
    }
    hits = WEB_ParseHtmlResults(html, static_cast<size_t>(maxResults));
    return true;
}

}  // namespace

bool WEB_IsHttpUrl(const std::string& url) {
    const std::string lower = plain::Lower(plain::Trim(url));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool WEB_IsKnownProvider(const std::string& provider) {
    return provider == kWebProviderSerper || provider == kWebProviderDdg;
}

bool WEB_SetSearchEndpoint(const std::string& provider, const std::string& url) {
    if (!WEB_IsKnownProvider(provider)) {
        return false;
    }
    const std::string u = plain::Trim(url);
    const std::lock_guard<std::mutex> lock(g_EndpointLock);
    if (provider == kWebProviderSerper) {
        g_SerperUrl = u.empty() ? kSerperDefaultUrl : u;
    } else {
        g_DdgUrl = u.empty() ? kDdgDefaultUrl : u;
    }
    return true;
}

std::string WEB_GetSearchEndpoint(const std::string& provider) {
    const std::lock_guard<std::mutex> lock(g_EndpointLock);
    return provider == kWebProviderSerper ? g_SerperUrl : provider == kWebProviderDdg ? g_DdgUrl : std::string();
}

bool WEB_ProviderReady(const std::string& provider, std::string& error) {
    if (!WEB_IsKnownProvider(provider)) {
        error = "Unknown search provider '" + provider + "'. Use 'ddg' or 'serper'.";
        return false;
    }
    if (provider == kWebProviderSerper && plain::Trim(plain::Utf8(MCP_Config_GetWebSearchKey())).empty()) {
        error = "Search provider 'serper' needs an API key: set SerperAPIKey in the configuration.";
        return false;
    }
    return true;
}

// The first maxResults results (1..kWebMaxResults) of the provider for the query. False with `error` when the
// provider cannot be asked, the request fails or the answer cannot be read; a search without results is true.
bool WEB_Search(const std::string& provider,
                const std::string& query,
                int32_t maxResults,
                int32_t timeoutMs,
                std::vector<WebHit>& hits,
                std::string& error) {
    hits.clear();
    if (!WEB_ProviderReady(provider, error)) {
        return false;
    }
    const int32_t n = maxResults < 1 ? 1 : (maxResults > kWebMaxResults ? kWebMaxResults : maxResults);
    const bool ok = provider == kWebProviderSerper ? SearchSerper(query, n, timeoutMs, hits, error)
                                                   : SearchDdg(query, n, timeoutMs, hits, error);
    if (!ok) {
        MCP_Log(kLogWarn, "WEB_Search: " + provider + " search failed: " + error);
    }
    return ok;
}

bool WEB_FetchPageText(const std::string& url, int32_t timeoutMs, std::string& text, std::string& error) {
    text.clear();
    if (!WEB_IsHttpUrl(url)) {
        error = "not an http or https address";
        return false;
    }
    std::string body;
    if (!Send("GET", plain::Trim(url), "", {}, timeoutMs, body, error)) {
        return false;
    }
    const std::string type = plain::Lower(HTP_GetLastContentType());
    if (type.find("html") != std::string::npos || (type.empty() && body.find('<') != std::string::npos)) {
        text = WEB_HtmlToText(body);
    } else if (type.rfind("text/", 0) == 0 || type.find("json") != std::string::npos) {
        text = body;
    } else {
        error = "unsupported content type '" + type + "'";
        return false;
    }
    return true;
}
