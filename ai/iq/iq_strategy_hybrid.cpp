// Hybrid. The handler runs on the connection thread; each task runs on its own detached thread (staged form, see
// the RedTeam file). The web search is a call into the web tools' dispatcher on the task thread, not a request to
// this server; a search that fails or finds nothing leaves the task going with the status "failed_or_unavailable".
// The synthesis is the task's answer: the completion finds it under "final_answer" and re-prompts once for the
// answer delimiters.
#include "ai/iq/iq_strategy_hybrid.h"

#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "tools/web/web_tools.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int32_t kDefaultResults = 3;
constexpr int32_t kMinResults = 1;
constexpr int32_t kMaxResults = 10;

const char kFullName[] = "IQTools::Hybrid";
const char kTool[] = "Hybrid";
const IQStrategyFrame kFrame = {kFullName, kTool, "Starting hybrid analysis...", "1-4 minutes",
                                "Hybrid is running in background."};

std::string AnalysisPrompt(const std::string& query) {
    return IQ_JoinCrLf({"Provide a structured initial analysis for this query.",
                        "Highlight assumptions and what needs verification.", "Query: " + query});
}

std::string SynthesisPrompt(const std::string& query,
                            const std::string& analysis,
                            const std::string& status,
                            const std::string& payload) {
    return "Create a final answer by combining local reasoning and external evidence." + std::string(kCrLf) +
           "Query: " + query + kCrLf + kCrLf + "Local reasoning:" + kCrLf + analysis + kCrLf + kCrLf +
           "Web search status: " + status + kCrLf + "Web search payload JSON:" + kCrLf + payload + kCrLf + kCrLf +
           "Instructions: prioritize verifiable facts, flag uncertainty, and cite source hints from web payload if "
           "available.";
}

}  // namespace

// 1 or 0 for a switch word; an empty or unknown word gives `fallback`.
int32_t IQHybrid_ParseBool(const std::string& text, int32_t fallback) {
    const std::string word = plain::Lower(plain::Trim(text));
    for (const char* on : {"1", "true", "yes", "on", "enabled"}) {
        if (word == on) {
            return 1;
        }
    }
    for (const char* off : {"0", "false", "no", "off", "disabled"}) {
        if (word == off) {
            return 0;
        }
    }
    return fallback;
}

// Runs "WebTools::Search" in process; the response document as JSON text in `reply`. True when that text is not
// blank and the response is not a failure: a FAILED answer (no key, the service down) is no evidence to synthesise
// from, so the task goes on as if the search had given nothing.
bool IQHybrid_WebSearch(const std::string& query, int32_t resultCount, std::string& reply) {
    reply.clear();
    const JsonDoc request(W_JSON_ParseStringUtf8("{}"));
    if (!request) {
        return false;
    }
    W_JSON_SetStringByPathUtf8(request.get(), "params.name", "WebTools::Search");
    W_JSON_SetStringByPathUtf8(request.get(), "params.arguments.query", query);
    W_JSON_SetNumberByPathUtf8(request.get(), "params.arguments.max_results", std::to_string(resultCount));
    W_JSON_SetStringByPathUtf8(request.get(), "params.arguments.output_kind", "same");
    const JsonDoc response(FM_Web_Dispatcher(request.get()));
    bool failed = true;
    if (response) {
        reply = IQ_JsonDocText(response.get());
        const std::string status = plain::Upper(W_JSON_GetStringByPathUtf8(response.get(), "status"));
        failed = status == "FAILED" || status == "ERROR" ||
                 !W_JSON_GetStringByPathUtf8(response.get(), "error_code").empty();
    }
    return !failed && !plain::Trim(reply).empty();
}

int32_t FM_IQ_Hybrid(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    std::string enabled = IQ_StrategyArg(requestDoc, "web_search_enabled");
    enabled = enabled.empty() ? "true" : enabled;
    const int32_t results =
        IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "max_web_results"), kDefaultResults, kMinResults, kMaxResults);
    return IQ_StrategyLaunch(kFrame, requestDoc, query,
                             {{"web_search_enabled", enabled}, {"max_web_results", std::to_string(results)}}, {},
                             IQPayloadFallback::kCompose, &IQ_Thread_Hybrid);
}

int32_t IQ_Thread_Hybrid(int32_t slotToken) {
    IQStagedTask task;
    JsonDoc payload = IQ_StagedOpen(slotToken, kTool, "Analyzing query (10%)", task);
    if (!payload) {
        return 0;
    }
    const std::string query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    const int32_t searchOn = IQHybrid_ParseBool(W_JSON_GetStringByPathUtf8(payload.get(), "web_search_enabled"), 1);
    const int32_t results = IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "max_web_results"),
                                             kDefaultResults, kMinResults, kMaxResults);
    if (query.empty()) {
        IQ_StagedFail(task, "Query is empty.");
        return 0;
    }
    if (!IQ_StagedPrepareModel(task, std::move(payload))) {
        return 0;
    }
    IQ_StagedProgress(task, "Generating local reasoning (25%)");
    std::string analysis;
    if (!IQ_StagedCallRequired(task, "Cancelled before local reasoning.", "Cancelled after local reasoning.",
                               "You are an analyst.", AnalysisPrompt(query), 0.6f, 1800,
                               "Local reasoning returned empty result.", analysis)) {
        return 0;
    }
    std::string status = "disabled";
    std::string webPayload;
    if (searchOn != 0) {
        IQ_StagedProgress(task, "Running web search (55%)");
        if (IQ_StagedMustStop(task, "Cancelled before web search.")) {
            return 0;
        }
        const bool found = IQHybrid_WebSearch(query, results, webPayload);
        status = found ? "ok" : "failed_or_unavailable";
        webPayload = found ? webPayload : "{}";
        if (IQ_StagedMustStop(task, "Cancelled after web search.")) {
            return 0;
        }
    }
    IQ_StagedProgress(task, "Synthesizing final answer (90%)");
    std::string synthesis;
    if (!IQ_StagedCallRequired(task, "Cancelled before hybrid synthesis.", "Cancelled after hybrid synthesis.",
                               "You are a hybrid intelligence synthesizer.",
                               SynthesisPrompt(query, analysis, status, webPayload), 0.5f, 2400,
                               "Final synthesis returned empty result.", synthesis)) {
        return 0;
    }
    return IQ_StagedFinish(task, kFullName, query, [&](int32_t doc) {
        W_JSON_SetNumberByPathUtf8(doc, "web_search_enabled", searchOn != 0 ? "1" : "0");
        W_JSON_SetNumberByPathUtf8(doc, "max_web_results", std::to_string(results));
        W_JSON_SetStringByPathUtf8(doc, "web_search_status", status);
        W_JSON_SetStringByPathUtf8(doc, "local_reasoning", analysis);
        W_JSON_SetStringByPathUtf8(doc, "web_payload", webPayload);
        W_JSON_SetStringByPathUtf8(doc, "final_answer", synthesis);
    });
}
