#include <string>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "support/fake_service.h"
#include "tools/web/web_fixture.h"
#include "tools/web/web_html.h"
#include "tools/web/web_research.h"
#include "tools/web/web_tools.h"

using testenv::Contains;
using webfix::Page;
using webfix::Result;

namespace {

// Runs a handler on {"params":{"name":tool,"arguments":args}}; the whole answer as JSON text (empty for none).
std::string Call(int32_t (*handler)(int32_t), const std::string& tool, const std::string& args) {
    const int32_t req = W_JSON_ParseStringUtf8("{\"params\":{\"name\":\"" + tool + "\",\"arguments\":" + args + "}}");
    EXPECT_GT(req, 0);
    const int32_t doc = handler(req);
    W_JSON_FreeHandle(req);
    if (doc <= 0) {
        return std::string();
    }
    const std::string text = W_JSON_WStringToUtf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return text;
}

std::string At(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

int32_t TypeAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    W_JSON_FreeHandle(doc);
    return type;
}

std::string Search(const std::string& args) {
    return Call(&FM_Web_Dispatcher, "WebTools::Search", args);
}

std::string Research(const std::string& args) {
    return Call(&FM_Web_Research, "WebTools::Research", args);
}

// The fetches of pages the fake saw, in order.
std::vector<std::string> PagesFetched(const std::vector<testenv::FakeRequest>& log) {
    std::vector<std::string> paths;
    for (const testenv::FakeRequest& r : log) {
        if (r.path.rfind("/page/", 0) == 0) {
            paths.push_back(r.path);
        }
    }
    return paths;
}

std::vector<std::string> Queries(const std::vector<testenv::FakeRequest>& log) {
    std::vector<std::string> queries;
    for (const testenv::FakeRequest& r : log) {
        if (r.path.rfind("/page/", 0) != 0) {
            queries.push_back(r.Member("query"));
        }
    }
    return queries;
}

class WebToolsTest : public webfix::WebTest {};

uint64_t g_ClockReadings = 0;
// Start of the research, then an hour later at every further reading.
uint64_t JumpingClock() {
    return g_ClockReadings++ == 0 ? 1000 : 3601000;
}

}  // namespace

TEST(WebHtml, TextOfAPage) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>One &amp; two</p><p>three&nbsp;&lt;four&gt;</p>", "One & two\nthree <four>"},
        {"<div>gr<b>\xC3\xBC</b>ne<span>r</span></div>tee<td>x</td>", "gr\xC3\xBCner\ntee\nx"},
        {"<html><head><title>T</title><style>p{x:1}</style></head><body><script>var a='<p>';</script>Hi</body>", "Hi"},
        {"a<!-- <p>hidden</p> -->b <b>bold</b><br>next", "ab bold\nnext"},
        {"caf&#233; &#x263A; &#39;q&#39; &bogus; &amp", "caf\xC3\xA9 \xE2\x98\xBA 'q' &bogus; &amp"},
        {"x < y and <SCRIPT>never", "x < y and"},  // a stray "<" is text; an unclosed script hides the rest
        {"<ul><li>a</li>\n\n\n<li>  b   c </li></ul>", "a\nb c"},
        {"<nav>x</nav><foo>y", "x y"},  // an unknown element is a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(WEB_HtmlToText(c.html), c.text);
    }
}

TEST(WebHtml, ResultsOfTheSearchPage) {
    const std::string page =
        "<div class=\"result result--ad\"><a class=\"result__a\" href=\"https://ads.example/y.js?x=1\">Ad</a></div>"
        "<div class='result'><h2><a class='result__a' href='//duckduckgo.com/l/?uddg=https%3A%2F%2Fex.org%2Fa%3Fb%3D1"
        "%26c%3D%C3%A9&amp;rut=9'>Caf&eacute; <b>Title</b></a></h2><a class=\"result__snippet\" href=x>Some "
        "<b>snippet</b> text</a></div>"
        "<div class=\"result\"><a class=\"result__a\" href=\"javascript:alert(1)\">Bad</a></div>"
        "<div class=\"result\"><a class=\"result__a\" href=\"http://plain.example/\">No snippet</a></div>"
        "<div class=\"result\"><a class=\"result__a\" href=\"https://third.example/\">Third</a></div>";
    const std::vector<WebHit> hits = WEB_ParseHtmlResults(page, 2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].url, "https://ex.org/a?b=1&c=\xC3\xA9");
    EXPECT_EQ(hits[0].title, "Caf&eacute; Title");  // an entity outside the common set stays as written
    EXPECT_EQ(hits[0].snippet, "Some snippet text");
    EXPECT_EQ(hits[1].url, "http://plain.example/");
    EXPECT_EQ(hits[1].snippet, "");
}

TEST(WebResearchArgs, TimeBudgetTexts) {
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    const Case cases[] = {{"120", true, 120}, {"5m", true, 300},   {"1h", true, 3600}, {" 30M ", true, 1800},
                          {"90s", true, 90},  {"2 h", true, 7200}, {"", false, 0},     {"0", false, 0},
                          {"5x", false, 0},   {"m", false, 0},     {"-5", false, 0},   {"1.5h", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t seconds = -1;
        EXPECT_EQ(WEB_ParseTimeBudget(c.text, seconds), c.ok);
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

TEST_F(WebToolsTest, SearchAsksTheJsonServiceWithTheKey) {
    fake().Configure(webfix::Results({{"rust async",
                                       {{"Async book", "https://a.example/book", "Futures explained"},
                                        {"Tokio", "https://tokio.example/", "A runtime"}}}}));
    struct Case {
        const char* args;
        const char* num;  // what the service was asked for
    };
    const Case cases[] = {{R"({"query":" rust async "})", "5"},
                          {R"({"query":"rust async","max_results":25,"output_kind":"same"})", "10"},
                          {R"({"query":"rust async","max_results":0})", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string answer = Search(c.args);
        EXPECT_EQ(At(answer, "status"), "COMPLETED") << answer;
        const std::string text = At(answer, "content[0].text");
        EXPECT_EQ(At(text, "provider"), "serper");
        EXPECT_EQ(At(text, "query"), "rust async");
        EXPECT_EQ(At(text, "results[0].title"), "Async book");
        EXPECT_EQ(At(text, "results[0].url"), "https://a.example/book");
        EXPECT_EQ(At(text, "results[0].snippet"), "Futures explained");
        const std::vector<testenv::FakeRequest> log = fake().TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, "POST");
        EXPECT_EQ(log[0].Header("x-api-key"), webfix::kKey);
        EXPECT_EQ(log[0].contentType, "application/json");
        EXPECT_EQ(testenv::Canon(log[0].body),
                  testenv::Canon(std::string("{\"q\":\"rust async\",\"num\":") + c.num + "}"));
    }
}

TEST_F(WebToolsTest, SearchReadsTheHtmlPage) {
    fake().Configure(
        webfix::Results({{"grüne tee",
                          {{"Grüner Tee & Gesundheit", "https://tee.example/a?x=1&y=2", "Alles über grüne Tee Sorten"},
                           {"Zweiter", "https://tee.example/b", "Noch mehr"}}}}));
    const std::string text = At(Search(R"({"query":"grüne tee","provider":"DDG"})"), "content[0].text");
    EXPECT_EQ(At(text, "provider"), "ddg");
    EXPECT_EQ(At(text, "count"), "2") << "the advertising block is left out";
    EXPECT_EQ(At(text, "results[0].title"), "Grüner Tee & Gesundheit");
    EXPECT_EQ(At(text, "results[0].url"), "https://tee.example/a?x=1&y=2");
    EXPECT_EQ(At(text, "results[0].snippet"), "Alles über grüne Tee Sorten");
    EXPECT_EQ(At(text, "results[1].url"), "https://tee.example/b");
    const std::vector<testenv::FakeRequest> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].Member("query"), "grüne tee");
}

TEST_F(WebToolsTest, SearchFailuresAreClear) {
    struct Case {
        const char* args;
        const char* key;  // the loaded search key
        const char* inText;
    };
    const Case cases[] = {
        {R"({"query":"  "})", webfix::kKey, "(Code: MISSING_PARAM)"},
        {R"({"query":"q"})", "", "(Code: NOT_CONFIGURED): Search provider 'serper' needs an API key"},
        {R"({"query":"q"})", "wrong-key", "(Code: SEARCH_FAILED): HTTP status 403"},
        {R"({"query":"q","provider":"bing"})", webfix::kKey, "(Code: INVALID_PARAM): Unknown search provider 'bing'"},
        {R"({"query":"q","output_kind":"file","output_name":"C:\\x.txt"})", webfix::kKey,
         "(Code: INVALID_PARAM): output_kind 'file' is not offered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        MCP_Config_SetWebSearchKey(plain::Wide(c.key));
        const std::string answer = Search(c.args);
        EXPECT_EQ(At(answer, "status"), "FAILED") << answer;
        EXPECT_TRUE(Contains(At(answer, "content[0].text"), c.inText)) << answer;
    }
    const std::string unknown = Call(&FM_Web_Dispatcher, "WebTools::Fetch", "{}");
    EXPECT_EQ(At(unknown, "error_code"), "UNKNOWN_FUNCTION");
    EXPECT_TRUE(Contains(At(unknown, "error_message"), "'fetch' is not a valid function in the 'WebTools' category"));
}

TEST_F(WebToolsTest, ResearchSearchesReadsAndSearchesAgain) {
    const std::string base = fake().BaseUrl();
    fake().Configure(
        webfix::Results({{"solar panels",
                          {{"Panels A", base + "/page/a", "About solar panels"},
                           {"Broken", base + "/page/broken", "A snippet standing in for the page"},
                           {"Local file", "file:///etc/passwd", "never read"}}},
                         {"solar panels inverter",
                          {{"Panels A again", base + "/page/a", "seen before"},
                           {"Inverters", base + "/page/c", "Inverters turn DC into AC"}}}}) +
        "," +
        webfix::Pages({{"/page/a", 200,
                        "<html><head><title>A</title></head><body><h1>Guide</h1><p>Weather is nice. Solar panels "
                        "need an inverter. The inverter converts power; an inverter fails sometimes.</p>"
                        "<script>inverter inverter inverter</script></body></html>"},
                       {"/page/broken", 500, "<p>server error</p>"},
                       {"/page/c", 200, "<p>A string inverter suits small solar panels arrays.</p>"}}));
    const std::string doc =
        Research(R"({"query":"solar panels","max_depth":2,"time_budget":"5m","provider":"serper"})");
    const std::string r = "result.research.";
    ASSERT_EQ(At(doc, r + "status"), "completed") << doc;
    EXPECT_EQ(At(doc, r + "query"), "solar panels");
    EXPECT_EQ(At(doc, r + "iterations"), "2");
    EXPECT_EQ(At(doc, r + "min_depth"), "1");
    EXPECT_EQ(At(doc, r + "time_budget_seconds"), "300");
    EXPECT_EQ(At(doc, r + "queries[1]"), "solar panels inverter") << "the next query adds the word the pages stress";

    EXPECT_EQ(At(doc, r + "sources[0].url"), base + "/page/a");
    EXPECT_EQ(At(doc, r + "sources[0].status"), "fetched");
    EXPECT_EQ(At(doc, r + "sources[1].status"), "failed");
    EXPECT_EQ(At(doc, r + "sources[1].error"), "HTTP status 500");
    EXPECT_EQ(At(doc, r + "sources[2].url"), base + "/page/c");
    EXPECT_EQ(At(doc, r + "sources[2].iteration"), "2");
    EXPECT_EQ(At(doc, r + "sources[3].url"), "") << "a page seen before and a file address are not sources";

    EXPECT_EQ(At(doc, r + "findings[0].excerpt"), "Solar panels need an inverter.");
    EXPECT_EQ(At(doc, r + "findings[1].excerpt"), "A snippet standing in for the page");
    const std::string report = At(doc, "content[0].text");
    EXPECT_EQ(report, At(doc, r + "report"));
    EXPECT_TRUE(Contains(report, "Source: " + base + "/page/broken (not read: HTTP status 500)")) << report;

    const std::vector<testenv::FakeRequest> log = fake().TakeLog();
    EXPECT_EQ(Queries(log), (std::vector<std::string>{"solar panels", "solar panels inverter"}));
    EXPECT_EQ(PagesFetched(log), (std::vector<std::string>{"/page/a", "/page/broken", "/page/c"}));
}

TEST_F(WebToolsTest, ResearchDepthBoundsAndSources) {
    const std::string base = fake().BaseUrl();
    fake().Configure(webfix::Results({{"tides", {{"Tides", base + "/page/t", "Moon and tides"}}}}) + "," +
                     webfix::Pages({{"/page/t", 200, "<p>Tides follow the moon. Gravity of the moon pulls.</p>"}}));
    struct Case {
        const char* args;
        const char* iterations;  // later searches find nothing new; the loop ends once min_depth is reached
        const char* minDepth;
    };
    const Case cases[] = {
        {R"({"query":"tides","max_depth":5})", "2", "1"},
        {R"({"query":"tides","max_depth":5,"min_depth":3})", "3", "3"},
        {R"({"query":"tides","max_depth":4,"min_depth":9})", "4", "4"},
        {R"({"query":"tides","max_depth":99,"min_depth":99})", "10", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string doc = Research(c.args);
        EXPECT_EQ(At(doc, "result.research.iterations"), c.iterations) << doc;
        EXPECT_EQ(At(doc, "result.research.min_depth"), c.minDepth);
        fake().TakeLog();
    }
    const std::string hidden = Research(R"({"query":"tides","max_depth":1,"include_sources":false})");
    EXPECT_EQ(At(hidden, "result.research.findings[0].excerpt"), "Tides follow the moon.");
    EXPECT_EQ(At(hidden, "result.research.findings[0].url"), "");
    EXPECT_EQ(TypeAt(hidden, "result.research.sources"), kJsonTypeFree);
    EXPECT_EQ(TypeAt(hidden, "result.research.findings"), kJsonTypeArray);
    EXPECT_FALSE(Contains(At(hidden, "content[0].text"), base)) << hidden;
}

TEST_F(WebToolsTest, ResearchStopsAtTheTimeBudget) {
    const std::string base = fake().BaseUrl();
    fake().Configure(
        webfix::Results({{"slow", {{"Slow", base + "/page/slow", "s1"}, {"Next", base + "/page/n", "s2"}}}}));
    // The budget bounds the page's wait too: the slow page is given up when the budget runs out.
    fake().QueueWith("/page/slow", 200, "<p>late</p>", "\"delay_ms\":8000");
    const std::string doc = Research(R"({"query":"slow","time_budget":"3"})");
    EXPECT_EQ(At(doc, "result.research.status"), "time_budget_exhausted") << doc;
    EXPECT_EQ(At(doc, "result.research.iterations"), "1");
    EXPECT_EQ(At(doc, "result.research.sources[0].status"), "failed");
    EXPECT_EQ(At(doc, "result.research.sources[1].url"), "");
    EXPECT_LE(std::stoi(At(doc, "result.research.elapsed_seconds")), 5);
    EXPECT_EQ(PagesFetched(fake().TakeLog()), (std::vector<std::string>{"/page/slow"}));

    // A budget spent before the first search: no request at all.
    g_ClockReadings = 0;
    INT_WEB_SetResearchClock(&JumpingClock);
    const std::string spent = Research(R"({"query":"slow","time_budget":"1h"})");
    INT_WEB_SetResearchClock(nullptr);
    EXPECT_EQ(At(spent, "result.research.status"), "time_budget_exhausted") << spent;
    EXPECT_EQ(At(spent, "result.research.iterations"), "0");
    EXPECT_EQ(At(spent, "result.research.elapsed_seconds"), "3600");
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(WebToolsTest, ResearchErrorDocuments) {
    struct Case {
        const char* args;
        const char* key;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {R"({"time_budget":"5m"})", webfix::kKey, "INVALID_ARGUMENT", "Missing required parameter: query"},
        {R"({"query":"q","time_budget":"soon"})", webfix::kKey, "INVALID_ARGUMENT",
         "Invalid time_budget 'soon'. Use seconds ('120') or minutes or hours ('5m', '1h')."},
        {R"({"query":"q","provider":"bing"})", webfix::kKey, "INVALID_ARGUMENT",
         "Unknown provider 'bing'. Use 'ddg' or 'serper'."},
        {R"({"query":"q","provider":"serper"})", "", "INIT_FAILED",
         "Search provider 'serper' needs an API key: set SerperAPIKey in the configuration."},
        {R"({"query":"q","provider":"serper"})", "wrong-key", "INTERNAL_ERROR",
         "Web search failed (provider 'serper'): HTTP status 403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        MCP_Config_SetWebSearchKey(plain::Wide(c.key));
        const std::string doc = Research(c.args);
        EXPECT_EQ(At(doc, "error_code"), c.code) << doc;
        EXPECT_EQ(At(doc, "error_message"), c.message);
    }
    EXPECT_EQ(fake().TakeLog().size(), 1u) << "only the keyed search reached the service";
}

TEST_F(WebToolsTest, PagesAreReadUpToTheSizeLimit) {
    std::string big = "a";
    while (big.size() < kWebMaxResponseBytes + 100000) {
        big += "\xC3\xA9";  // the limit falls inside a two-byte character
    }
    fake().Configure(webfix::Pages(
        {{"/page/big", 200, big, "text/plain; charset=utf-8"}, {"/page/bin", 200, "GIF89a", "image/gif"}}));
    std::string text;
    std::string error;
    ASSERT_TRUE(WEB_FetchPageText(fake().Url("/page/big"), 20000, text, error)) << error;
    EXPECT_EQ(text.size(), kWebMaxResponseBytes - 1) << "the cut character is dropped, the rest decodes";
    EXPECT_EQ(text.compare(0, 5, "a\xC3\xA9\xC3\xA9"), 0);
    EXPECT_FALSE(WEB_FetchPageText(fake().Url("/page/bin"), 20000, text, error));
    EXPECT_EQ(error, "unsupported content type 'image/gif'");
    EXPECT_FALSE(WEB_FetchPageText("ftp://example.org/file", 20000, text, error));
    EXPECT_EQ(error, "not an http or https address");
}
