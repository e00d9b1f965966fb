// "WebTools::Search" and the family's dispatcher. Stateless; runs on its caller's thread (an IQ task thread or a
// connection thread). The answer's one text item is a JSON object {"query", "provider", "count", "results":
// [{"title", "url", "snippet"}]}; failures are FAILED responses naming the tool.
#include "tools/web/web_tools.h"

#include <iterator>
#include <vector>

#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_table.h"
#include "tools/web/web_search.h"

namespace {

constexpr char kSearchTool[] = "WebTools::Search";
constexpr int32_t kDefaultResults = 5;
constexpr int32_t kSearchTimeoutMs = 30000;

const ToolRow kRows[] = {
    {L"WebTools::Search",
     L"Web Search",
     L"Searches the web and returns titles, addresses and snippets.",
     &FM_Web_Search,
     {}},
};
const ToolTable kTable{"WebTools", kRows, std::size(kRows)};

std::string HitsJson(const std::string& query, const std::string& provider, const std::vector<WebHit>& hits) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{\"results\":[]}"));
    if (!doc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "query", query);
    W_JSON_SetStringByPathUtf8(doc.get(), "provider", provider);
    W_JSON_SetNumberByPathUtf8(doc.get(), "count", std::to_string(hits.size()));
    for (const WebHit& hit : hits) {
        const JsonDoc item(W_JSON_ParseStringUtf8("{}"));
        W_JSON_SetStringByPathUtf8(item.get(), "title", hit.title);
        W_JSON_SetStringByPathUtf8(item.get(), "url", hit.url);
        W_JSON_SetStringByPathUtf8(item.get(), "snippet", hit.snippet);
        W_JSON_ArrayAppendRaw(doc.get(), L"results", W_JSON_ToString(item.get(), 0, 0));
    }
    return W_JSON_WStringToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

}  // namespace

int32_t FM_Web_Dispatcher(int32_t doc) {
    return MCP_DispatchToolRow(kTable, doc);
}

// Arguments: "query" (required), "max_results" (1..10, default 5), "provider" ("serper", the default, or "ddg") and
// the output kind, of which only the answer itself ("same" or "text") is offered.
int32_t FM_Web_Search(int32_t doc) {
    const ToolArgs args(doc);
    const std::string query = plain::Trim(args.Text("query"));
    if (query.empty()) {
        return MCP_IO_FailedResponse(kSearchTool, "MISSING_PARAM", "Required parameter 'query' is missing or empty.");
    }
    std::string kind;
    std::string kindError;
    const int32_t kindRead = INT_IO_ReadOutputKind(doc, kind, kindError);
    if (kindRead < 0) {
        return MCP_IO_FailedResponse(kSearchTool, "INVALID_PARAM", kindError);
    }
    if (kindRead > 0 && kind != "same" && kind != "text") {
        return MCP_IO_FailedResponse(kSearchTool, "INVALID_PARAM",
                                     "output_kind '" + kind + "' is not offered: the results come back in the answer.");
    }
    std::string provider = plain::Lower(plain::Trim(args.Text("provider")));
    provider = provider.empty() ? kWebProviderSerper : provider;
    std::string error;
    if (!WEB_ProviderReady(provider, error)) {
        return MCP_IO_FailedResponse(kSearchTool, WEB_IsKnownProvider(provider) ? "NOT_CONFIGURED" : "INVALID_PARAM",
                                     error);
    }
    std::vector<WebHit> hits;
    if (!WEB_Search(provider, query, args.Int("max_results", 1, kWebMaxResults, kDefaultResults), kSearchTimeoutMs,
                    hits, error)) {
        return MCP_IO_FailedResponse(kSearchTool, "SEARCH_FAILED", error);
    }
    return UTL_BuildClientResponseUtf8("COMPLETED", HitsJson(query, provider, hits));
}
