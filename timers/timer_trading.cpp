// A structured trading timer through the trading cycle. The cycle's execution routing decides what happens to a
// decision (analysis only, a paper record, or a live order through the live-order gate); this file only decides
// whether the cycle may execute at all. A timer never trades unless its record asks for it: "execute" must be
// true, and the decision mode "advisor" forbids it whatever "execute" says.
#include "timers/timer_trading.h"

#include <mutex>

#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "timers/timer_internal.h"
#include "tools/registry/tool_io_args.h"

using plain::Lower;
using plain::Trim;

namespace {

std::mutex g_hooksLock;     // guards g_hooks
TimerTradingHooks g_hooks;  // installed by the server's start-up; empty until then

TimerTradingHooks INT_Hooks() {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_hooks;
}

}  // namespace

void TT_SetTradingHooks(const TimerTradingHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks = hooks;
}

std::string TT_ExtractTradeResult(const std::string& text) {
    const TimerTradingHooks hooks = INT_Hooks();
    return hooks.extractTradeResult != nullptr ? hooks.extractTradeResult(text) : std::string();
}

void TT_MergeTradeContractFields(int32_t doc, const std::string& jsonText) {
    const TimerTradingHooks hooks = INT_Hooks();
    if (hooks.mergeContractFields != nullptr)
        hooks.mergeContractFields(doc, jsonText);
}

int32_t TT_ExecuteTradeResult(const std::string& source,
                              const std::string& tradeResultJson,
                              const std::string& mode,
                              const std::string& exchange,
                              const std::string& analysis,
                              const std::string& expectedId,
                              std::string& resultJson) {
    resultJson.clear();
    const TimerTradingHooks hooks = INT_Hooks();
    if (hooks.executeTradeResult == nullptr)
        return 0;
    return hooks.executeTradeResult(source, tradeResultJson, mode, exchange, analysis, expectedId, resultJson);
}

std::string TT_WrapTradingResult(const std::string& text) {
    const JsonDoc doc(UTL_BuildClientResponseUtf8("completed", text));
    return doc ? INT_Timer_DocText(doc.get()) : std::string();
}

int32_t TT_RunStructuredTradingTimer(int32_t record, std::string& result, std::string& modelUsed, std::string& error) {
    result.clear();
    modelUsed.clear();
    error.clear();
    if (record <= 0)
        return 0;
    auto field = [record](const char* name) { return Trim(INT_Timer_TextAt(record, name)); };
    std::string question = field("query");
    if (question.empty())
        question = field("prompt");
    const std::string decisionMode = Lower(field("decision_mode"));
    // Advice is the default: a record that does not say "execute" explicitly never places an order.
    int32_t execute = INT_IO_ReadJsonBoolByPath(record, "execute", 0);
    if (decisionMode == "advisor")
        execute = 0;
    const int32_t minConfidence = INT_Timer_LeadingInt(field("min_confidence"));
    if (question.empty()) {
        error = "Structured trading timer requires query or prompt.";
        return 0;
    }
    MCP_Log(kLogInfo, "TT_RunStructuredTradingTimer: begin pair='" + field("pair") + "', mode='" + field("mode") +
                          "', exchange='" + field("exchange") + "', decision_mode='" + decisionMode +
                          "', execute=" + std::to_string(execute));
    const TimerTradingHooks hooks = INT_Hooks();
    if (hooks.runCycle == nullptr) {
        error = "Trading services are not available.";
        MCP_Log(kLogWarn, "TT_RunStructuredTradingTimer: " + error);
        return 0;
    }
    std::string cycleJson;
    if (hooks.runCycle("timer_structured_trading", question, field("pair"), field("mode"), field("model"), execute,
                       minConfidence, field("exchange"), cycleJson, error) == 0) {
        if (Trim(error).empty())
            error = "Structured trading cycle failed.";
        MCP_Log(kLogWarn, "TT_RunStructuredTradingTimer: TIQC_RunTradingCycle failed. err='" + error + "'");
        return 0;
    }
    MCP_Log(kLogInfo, "TT_RunStructuredTradingTimer: TIQC_RunTradingCycle returned result_len=" +
                          std::to_string(cycleJson.size()));
    result = TT_WrapTradingResult(cycleJson);
    modelUsed = field("model");
    return Trim(result).empty() ? 0 : 1;
}
