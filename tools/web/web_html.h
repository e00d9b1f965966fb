// Reading HTML pages as text: the readable text of a page, character references, and the result list of the HTML
// search page. UTF-8 in and out; stateless.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One search result as the search tools report it.
struct WebHit {
    std::string title;
    std::string url;
    std::string snippet;
};

std::string WEB_DecodeEntities(const std::string& text);
std::string WEB_HtmlToText(const std::string& html);
std::vector<WebHit> WEB_ParseHtmlResults(const std::string& html, size_t maxResults);
