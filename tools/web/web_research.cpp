// The research loop. Each iteration searches, reads the top pages of the results not seen before, keeps an excerpt
// of each as a finding and derives the next query from the words that the iteration's texts stress most. It stops
// after max_depth iterations, when the time budget is spent, or (once min_depth iterations are done) when a search
// brings nothing new. A failed page is recorded as such and its search snippet stands in for it; only a failure of
// the first search fails the research. No state outside a call except the clock seam (set by tests).
#include "tools/web/web_research.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/web/web_search.h"

namespace {

constexpr int64_t kDefaultBudgetSeconds = 600;  // "10m"
constexpr int64_t kMaxBudgetSeconds = 7200;     // a longer budget is cut to this
constexpr int32_t kDefaultMaxDepth = 3;
constexpr int32_t kMaxDepthLimit = 10;
constexpr int32_t kResultsPerSearch = 5;
constexpr size_t kPagesPerIteration = 3;
constexpr int32_t kSearchTimeoutMs = 20000;
constexpr int32_t kFetchTimeoutMs = 15000;
constexpr int32_t kMinStepMs = 1000;  // a search or a fetch is not begun with less of the budget left
constexpr size_t kExcerptBytes = 600;
constexpr size_t kMinTermBytes = 4;

const char* const kStopWords[] = {
    "that", "this",  "with",  "from", "have",   "were",    "will",  "they",   "their",   "there",   "which", "about",
    "what", "when",  "where", "your", "more",   "than",    "been",  "also",   "into",    "only",    "other", "some",
    "such", "these", "those", "them", "then",   "would",   "could", "should", "after",   "before",  "over",  "most",
    "many", "very",  "just",  "like", "each",   "here",    "does",  "while",  "being",   "because", "http",  "https",
    "www",  "html",  "page",  "home", "search", "results", "read",  "cookie", "cookies", "privacy", "policy"};

WebClockFn g_Clock = nullptr;  // written by tests only, before a research runs

uint64_t NowMs() {
    return g_Clock != nullptr ? g_Clock() : GetTickCount64();
}

struct ResearchArgs {
    std::string query;
    int64_t budgetSeconds = kDefaultBudgetSeconds;
    int32_t maxDepth = kDefaultMaxDepth;
    int32_t minDepth = 1;
    bool includeSources = true;
    std::string provider = kWebProviderDdg;
};

struct Source {
    std::string url;
    std::string title;
    int32_t iteration = 0;
    bool fetched = false;
    std::string error;
    std::string excerpt;
};

struct Research {
    ResearchArgs args;
    uint64_t startMs = 0;
    std::vector<std::string> queries;
    std::vector<Source> sources;
    std::set<std::string> seenUrls;
    std::set<std::string> usedTerms;
    int32_t iterations = 0;
    std::string status = "completed";  // "time_budget_exhausted", "partial" (a later search failed) or "failed"
    std::string searchError;
    std::string nextQuery;
};

int32_t ElapsedMs(const Research& r) {
    return static_cast<int32_t>(std::min<uint64_t>(NowMs() - r.startMs, 0x7FFFFFFF));
}

// Milliseconds left of the budget; 0 when it is spent.
int32_t RemainingMs(const Research& r) {
    const int64_t left = r.args.budgetSeconds * 1000 - ElapsedMs(r);
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

// At most maxBytes of UTF-8 text, never ending inside a character.
std::string Utf8Prefix(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

// Words of a text: runs of letters and digits (every byte of a non-ASCII character counts as a letter), lower-cased.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80) {
            word += static_cast<char>(std::tolower(u));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

bool IsStopWord(const std::string& word) {
    return std::find_if(std::begin(kStopWords), std::end(kStopWords), [&](const char* s) { return word == s; }) !=
           std::end(kStopWords);
}

// The sentences of a page that name a word of the query, up to kExcerptBytes; the page's opening when none does.
std::string Excerpt(const std::string& text, const std::string& query) {
    const std::vector<std::string> terms = Words(query);
    std::string picked;
    size_t start = 0;
    while (start < text.size() && picked.size() < kExcerptBytes) {
        size_t end = text.find_first_of(".!?\n", start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string sentence = plain::TrimWhite(text.substr(start, end - start));
        const std::string lower = plain::Lower(sentence);
        const bool relevant = std::any_of(terms.begin(), terms.end(), [&](const std::string& t) {
            return t.size() >= 3 && lower.find(t) != std::string::npos;
        });
        if (relevant && !sentence.empty()) {
            picked += (picked.empty() ? "" : " ") + sentence;
        }
        start = end;
    }
    return Utf8Prefix(plain::TrimWhite(picked.empty() ? plain::ReplaceAll(text, "\n", " ") : picked), kExcerptBytes);
}

// The most frequent word of the texts that is long enough, not a stop word, not part of the query and not used
// before; empty when there is none. Ties go to the word seen first.
std::string NextTerm(const std::vector<std::string>& texts, const Research& r) {
    std::set<std::string> queryWords;
    for (const std::string& w : Words(r.args.query)) {
        queryWords.insert(w);
    }
    std::map<std::string, int32_t> counts;
    std::vector<std::string> order;
    for (const std::string& text : texts) {
        for (const std::string& w : Words(text)) {
            const bool digits =
                std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            if (w.size() < kMinTermBytes || digits || IsStopWord(w) || queryWords.count(w) || r.usedTerms.count(w)) {
                continue;
            }
            if (counts[w]++ == 0) {
                order.push_back(w);
            }
        }
    }
    std::string best;
    for (const std::string& w : order) {
        if (best.empty() || counts[w] > counts[best]) {
            best = w;
        }
    }
    return best;
}

// Reads one result's page into a source; a failed fetch keeps the snippet as the excerpt.
Source ReadSource(const WebHit& hit, int32_t iteration, const Research& r, std::vector<std::string>& texts) {
    Source s;
    s.url = hit.url;
    s.title = hit.title;
    s.iteration = iteration;
    std::string text;
    s.fetched = WEB_FetchPageText(hit.url, std::min(kFetchTimeoutMs, RemainingMs(r)), text, s.error);
    if (!s.fetched) {
        MCP_Log(kLogWarn, "FM_Web_Research: fetch of " + hit.url + " failed: " + s.error);
    }
    const std::string body = s.fetched && !plain::TrimWhite(text).empty() ? text : hit.snippet;
    s.excerpt = Excerpt(body, r.args.query);
    texts.push_back(hit.title + "\n" + hit.snippet + "\n" + body);
    return s;
}

// One iteration: false when the loop ends (budget, a failed search, nothing new after min_depth).
bool RunIteration(Research& r, const std::string& query) {
    std::vector<WebHit> hits;
    std::string error;
    if (!WEB_Search(r.args.provider, query, kResultsPerSearch, std::min(kSearchTimeoutMs, RemainingMs(r)), hits,
                    error)) {
        r.searchError = error;
        r.status = r.iterations == 0 ? "failed" : "partial";
        return false;
    }
    ++r.iterations;
    r.queries.push_back(query);
    std::vector<std::string> texts;
    size_t read = 0;
    for (const WebHit& hit : hits) {
        if (read == kPagesPerIteration || !WEB_IsHttpUrl(hit.url) || r.seenUrls.count(hit.url)) {
            continue;
        }
        if (RemainingMs(r) < kMinStepMs) {
            r.status = "time_budget_exhausted";
            return false;
        }
        r.seenUrls.insert(hit.url);
        r.sources.push_back(ReadSource(hit, r.iterations, r, texts));
        ++read;
    }
    if (read == 0 && r.iterations >= r.args.minDepth) {
        return false;
    }
    const std::string term = NextTerm(texts, r);
    if (!term.empty()) {
        r.usedTerms.insert(term);
    }
    r.nextQuery = term.empty() ? r.args.query : r.args.query + " " + term;
    return true;
}

void Run(Research& r) {
    r.nextQuery = r.args.query;
    for (int32_t depth = 1; depth <= r.args.maxDepth; ++depth) {
        if (RemainingMs(r) < kMinStepMs) {
            r.status = "time_budget_exhausted";
            return;
        }
        if (!RunIteration(r, r.nextQuery)) {
            return;
        }
    }
}

// Appends the object that `fill` builds to the array at `path`.
template <typename Fill>
void AppendObject(int32_t doc, const std::wstring& path, Fill fill) {
    const JsonDoc item(W_JSON_ParseStringUtf8("{}"));
    if (item) {
        fill(item.get());
        W_JSON_ArrayAppendRaw(doc, path, W_JSON_ToString(item.get(), 0, 0));
    }
}

std::string Report(const Research& r, int32_t elapsedSeconds) {
    std::string text = "Research: " + r.args.query + "\nStatus: " + r.status + " after " +
                       std::to_string(r.iterations) + " iteration(s) in " + std::to_string(elapsedSeconds) +
                       " s (provider " + r.args.provider + ").\nQueries:";
    for (size_t i = 0; i < r.queries.size(); ++i) {
        text += "\n" + std::to_string(i + 1) + ". " + r.queries[i];
    }
    if (!r.searchError.empty()) {
        text += "\nThe last search failed: " + r.searchError;
    }
    text += "\n\nFindings:";
    if (r.sources.empty()) {
        text += "\nNo pages were found.";
    }
    for (size_t i = 0; i < r.sources.size(); ++i) {
        const Source& s = r.sources[i];
        text += "\n" + std::to_string(i + 1) + ". " + (s.title.empty() ? s.url : s.title) + ": " + s.excerpt;
        if (r.args.includeSources) {
            text += "\n   Source: " + s.url + (s.fetched ? "" : " (not read: " + s.error + ")");
        }
    }
    return text;
}

void FillResearch(int32_t doc, const Research& r, int32_t elapsedSeconds, const std::string& report) {
    const std::string at = "result.research.";
    W_JSON_SetStringByPathUtf8(doc, at + "query", r.args.query);
    W_JSON_SetStringByPathUtf8(doc, at + "status", r.status);
    W_JSON_SetNumberByPathUtf8(doc, at + "iterations", std::to_string(r.iterations));
    W_JSON_SetNumberByPathUtf8(doc, at + "min_depth", std::to_string(r.args.minDepth));
    W_JSON_SetNumberByPathUtf8(doc, at + "max_depth", std::to_string(r.args.maxDepth));
    W_JSON_SetNumberByPathUtf8(doc, at + "elapsed_seconds", std::to_string(elapsedSeconds));
    W_JSON_SetNumberByPathUtf8(doc, at + "time_budget_seconds", std::to_string(r.args.budgetSeconds));
    W_JSON_SetStringByPathUtf8(doc, at + "provider", r.args.provider);
    W_JSON_SetStringByPathUtf8(doc, at + "report", report);
    W_JSON_GetArrayByPath(doc, L"result.research.queries", 1);
    for (const std::string& q : r.queries) {
        W_JSON_ArrayAppendString(doc, L"result.research.queries", plain::Wide(q));
    }
    W_JSON_GetArrayByPath(doc, L"result.research.findings", 1);
    for (const Source& s : r.sources) {
        AppendObject(doc, L"result.research.findings", [&](int32_t item) {
            W_JSON_SetStringByPathUtf8(item, "title", s.title);
            W_JSON_SetStringByPathUtf8(item, "excerpt", s.excerpt);
            W_JSON_SetNumberByPathUtf8(item, "iteration", std::to_string(s.iteration));
            if (r.args.includeSources) {
                W_JSON_SetStringByPathUtf8(item, "url", s.url);
            }
        });
    }
    if (!r.args.includeSources) {
        return;
    }
    W_JSON_GetArrayByPath(doc, L"result.research.sources", 1);
    for (const Source& s : r.sources) {
        AppendObject(doc, L"result.research.sources", [&](int32_t item) {
            W_JSON_SetStringByPathUtf8(item, "url", s.url);
            W_JSON_SetStringByPathUtf8(item, "title", s.title);
            W_JSON_SetNumberByPathUtf8(item, "iteration", std::to_string(s.iteration));
            W_JSON_SetStringByPathUtf8(item, "status", s.fetched ? "fetched" : "failed");
            if (!s.fetched) {
                W_JSON_SetStringByPathUtf8(item, "error", s.error);
            }
        });
    }
}

// The research document: a ClientResponse whose text is the report, with the outcome under "result.research".
int32_t ResultDocument(const Research& r) {
    const int32_t elapsedSeconds = (ElapsedMs(r) + 500) / 1000;
    const std::string report = Report(r, elapsedSeconds);
    const int32_t doc = W_JSON_ParseStringUtf8("{\"content\":[]}");
    if (doc == 0) {
        return MCP_BuildErrorPayload("INTERNAL_ERROR", "Failed to build the research result.");
    }
    W_JSON_SetStringByPathUtf8(doc, "status", "COMPLETED");
    AppendObject(doc, L"content", [&](int32_t item) {
        W_JSON_SetStringByPathUtf8(item, "type", "text");
        W_JSON_SetStringByPathUtf8(item, "text", report);
    });
    FillResearch(doc, r, elapsedSeconds, report);
    return doc;
}

// Reads and checks the arguments; false with the error document's message.
bool ReadArgs(int32_t doc, ResearchArgs& a, std::string& message) {
    const ToolArgs args(doc);
    a.query = plain::Trim(args.Text("query"));
    if (a.query.empty()) {
        message = "Missing required parameter: query";
        return false;
    }
    const std::string budget = plain::Trim(args.ValueText("time_budget"));
    if (!budget.empty() && !WEB_ParseTimeBudget(budget, a.budgetSeconds)) {
        message = "Invalid time_budget '" + budget + "'. Use seconds ('120') or minutes or hours ('5m', '1h').";
        return false;
    }
    a.budgetSeconds = std::min(a.budgetSeconds, kMaxBudgetSeconds);
    a.maxDepth = args.Int("max_depth", 1, kMaxDepthLimit, kDefaultMaxDepth);
    a.minDepth = args.Int("min_depth", 1, a.maxDepth, 1);
    a.includeSources = args.Flag("include_sources", true);
    const std::string provider = plain::Lower(plain::Trim(args.Text("provider")));
    a.provider = provider.empty() ? kWebProviderDdg : provider;
    if (!WEB_IsKnownProvider(a.provider)) {
        message = "Unknown provider '" + a.provider + "'. Use 'ddg' or 'serper'.";
        return false;
    }
    return true;
}

}  // namespace

// Arguments: query (required), time_budget (default "10m", at most 2 h), max_depth (1..10, default 3), min_depth
// (1..max_depth, default 1), include_sources (default true) and provider ("ddg", the default, or "serper").
int32_t FM_Web_Research(int32_t doc) {
    Research r;
    std::string message;
    if (!ReadArgs(doc, r.args, message)) {
        return MCP_BuildErrorPayload("INVALID_ARGUMENT", message);
    }
    if (!WEB_ProviderReady(r.args.provider, message)) {
        return MCP_BuildErrorPayload("INIT_FAILED", message);
    }
    r.startMs = NowMs();
    Run(r);
    if (r.status == "failed") {
        return MCP_BuildErrorPayload("INTERNAL_ERROR",
                                     "Web search failed (provider '" + r.args.provider + "'): " + r.searchError);
    }
    return ResultDocument(r);
}

bool WEB_ParseTimeBudget(const std::string& text, int64_t& seconds) {
    const std::string t = plain::Lower(plain::Trim(text));
    size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) {
        ++digits;
    }
    const std::string unit = plain::Trim(t.substr(digits));
    const int64_t scale = unit.empty() || unit == "s" ? 1 : unit == "m" ? 60 : unit == "h" ? 3600 : 0;
    if (digits == 0 || digits > 9 || scale == 0) {
        return false;
    }
    const int64_t n = std::stoll(t.substr(0, digits));
    if (n == 0) {
        return false;
    }
    seconds = n * scale;
    return true;
}

void INT_WEB_SetResearchClock(WebClockFn fn) {
    g_Clock = fn;
}
