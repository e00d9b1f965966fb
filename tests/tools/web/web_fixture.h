// The fake search services and pages (tests/tools/web/peers/fake_search.py), started once per test program, with
// both search endpoints pointed at it and the search key loaded; helpers that build its set-up documents.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/config_loader.h"
#include "json/text.h"
#include "support/fake_service.h"
#include "tools/web/web_search.h"

namespace webfix {

constexpr char kKey[] = "search-key";

class FakeSearch : public testenv::FakeService {
  public:
    static FakeSearch& Get() {
        static FakeSearch fake;
        return fake;
    }
    // config: the members of the set-up document after "key" ("\"results\":{...},\"pages\":{...}").
    void Configure(const std::string& config) {
        Control("setup", "{\"key\":\"" + std::string(kKey) + "\"" + (config.empty() ? "" : "," + config) + "}");
    }

  private:
    FakeSearch() : FakeService("tests/tools/web/peers/fake_search.py", kKey) {}
};

// One search result as the fake's set-up takes it.
struct Result {
    std::string title;
    std::string link;
    std::string snippet;
};

// A JSON string literal of UTF-8 text.
inline std::string Quote(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

// "\"results\":{query:[[title,link,snippet],...],...}"
inline std::string Results(const std::vector<std::pair<std::string, std::vector<Result>>>& byQuery) {
    std::string out = "\"results\":{";
    for (size_t i = 0; i < byQuery.size(); ++i) {
        out += (i ? "," : "") + Quote(byQuery[i].first) + ":[";
        for (size_t k = 0; k < byQuery[i].second.size(); ++k) {
            const Result& r = byQuery[i].second[k];
            out += (k ? ",[" : "[") + Quote(r.title) + "," + Quote(r.link) + "," + Quote(r.snippet) + "]";
        }
        out += "]";
    }
    return out + "}";
}

// One page: path, status, body and its type.
struct Page {
    std::string path;
    int status;
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
};

inline std::string Pages(const std::vector<Page>& pages) {
    std::string out = "\"pages\":{";
    for (size_t i = 0; i < pages.size(); ++i) {
        out += (i ? "," : "") + Quote(pages[i].path) + ":{\"status\":" + std::to_string(pages[i].status) +
               ",\"body\":" + Quote(pages[i].body) + ",\"content_type\":" + Quote(pages[i].contentType) + "}";
    }
    return out + "}";
}

// Starts the fake and empties it, points both endpoints at it and loads the key; false when it did not start.
inline bool UseFake() {
    if (!FakeSearch::Get().Start()) {
        return false;
    }
    FakeSearch::Get().Configure("");
    WEB_SetSearchEndpoint(kWebProviderSerper, FakeSearch::Get().Url("/search"));
    WEB_SetSearchEndpoint(kWebProviderDdg, FakeSearch::Get().Url("/html/"));
    MCP_Config_SetWebSearchKey(L"search-key");
    return true;
}

// The real endpoints and no key again.
inline void LeaveFake() {
    WEB_SetSearchEndpoint(kWebProviderSerper, "");
    WEB_SetSearchEndpoint(kWebProviderDdg, "");
    MCP_Config_SetWebSearchKey(L"");
}

class WebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(UseFake()) << "fake search service did not start";
    }
    void TearDown() override { LeaveFake(); }
    static FakeSearch& fake() { return FakeSearch::Get(); }
};

}  // namespace webfix
