// Multi-persona analysis over the trading multi-expert vote. The settings are written by the console's commands
// and the last result by the analysing thread (the engine's multi-persona worker, or the console's own thread when
// the worker cannot be had); g_stateLock guards both, and every reader takes a whole copy, so a summary shows the
// previous or the new result, never a mixture. The lock is never held across the tool call. The tool call itself
// is bounded: the bridge gives up waiting after the time-out passed in the arguments, and an unfinished task has
// no recommendation, so the analysis then answers 0 instead of blocking on.
#include "trading/hub/persona/multi_persona.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "ai/iq/iq_bridge.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/store.h"
#include "trading/hub/persona/trade_log.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kToolName[] = "TradingIQ::MultiVote";
constexpr char kToolWaitSeconds[] = "240";
constexpr size_t kContextChars = 1600;
constexpr int32_t kMaxPanel = 7;

std::mutex g_stateLock;
IQ_MP_Settings g_settings;   // guarded by g_stateLock
IQ_MP_LastResultRec g_last;  // guarded by g_stateLock

std::atomic<IQ_MP_ToolFn> g_tool{nullptr};

// How Judge and Democracy differ; the steps are shared.
struct ModeSpec {
    const char* banner;
    const char* promptWord;
    const char* toolMode;
    bool democracy;
};
const ModeSpec kJudge = {"=== JUDGE MODE ===", "judge", "synthesize", false};
const ModeSpec kDemocracy = {"=== DEMOCRACY MODE ===", "democracy", "vote", true};

void Log(int32_t level, const std::string& text) {
    KT_TradeLog(level, kKtLogAiComm, text);
}

size_t CharCount(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `width` characters of the text, blank-padded to exactly `width` characters.
std::string FixedWidth(const std::string& text, size_t width) {
    std::string out = TIQ_Head(text, width);
    out.append(width - CharCount(out), ' ');
    return out;
}

// A JSON number, or a string holding one, rounded to the nearest whole number with halves to even; 0 when missing.
int32_t WholeNumber(int32_t doc, const std::string& path) {
    const double value = std::nearbyint(TIQ_Num(doc, path));
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The member as text: a string's value, or the JSON text of an object; "" for anything else. The bridge's final
// answer holds the task's result as an embedded object, older answers as a string.
std::string MemberText(int32_t doc, const std::string& path) {
    const int32_t type = TIQ_Type(doc, path);
    if (type == kJsonTypeString) {
        return TIQ_Str(doc, path);
    }
    if (type != kJsonTypeObject) {
        return std::string();
    }
    return plain::Utf8(W_JSON_Node_ToString(W_JSON_FindNodeByPath(doc, plain::Wide(path))));
}

bool HasRecommendation(const std::string& candidate) {
    const JsonDoc doc = TIQ_ParseDoc(candidate);
    return doc && !plain::TrimWhite(TIQ_Str(doc.get(), "recommendation")).empty();
}

void ResetRecord(IQ_MP_Result& record) {
    record.decision = FixedWidth("HOLD", kIqmpDecisionChars);
    record.confidence = 0;
    record.reason = FixedWidth("", kIqmpAnalysisChars);
    record.valid = 0;
}

std::string AnalysisText(int32_t doc) {
    for (const char* path : {"experts[0].analysis", "query"}) {
        const std::string text = TIQ_Head(TIQ_Str(doc, path), kIqmpAnalysisChars);
        if (!plain::TrimWhite(text).empty()) {
            return text;
        }
    }
    return "TradingIQ::MultiVote consensus.";
}

// Tallies the experts' own recommendations, for a vote whose counts are missing or all 0.
void CountExperts(int32_t doc, int32_t& buy, int32_t& sell, int32_t& hold) {
    const int32_t n = W_JSON_ArrayGetLengthEx(doc, L"experts");
    for (int32_t i = 0; i < n; ++i) {
        const std::string word =
            IQ_MP_NormalizeDecision(TIQ_Str(doc, "experts[" + std::to_string(i) + "].recommendation"));
        int32_t& count = word == "BUY" ? buy : word == "SELL" ? sell : hold;
        ++count;
    }
}

void StoreLast(const IQ_MP_Result& record, int32_t agreement) {
    IQ_MP_LastResultRec last;
    last.valid = 1;
    last.decision = record.decision;
    last.confidence = record.confidence;
    last.agreement = agreement;
    std::lock_guard<std::mutex> hold(g_stateLock);
    g_last = last;
}

std::string VerdictLine(const ModeSpec& spec, const IQ_MP_Result& record, int32_t agreement) {
    if (!spec.democracy) {
        return "Judge decision: " + plain::Trim(record.decision) + " @ " + plain::NumB(record.confidence) + "%";
    }
    return "Democracy result: " + record.decision + " @ " + plain::NumB(record.confidence) +
           "% (Agreement: " + plain::NumB(agreement) + "%)";
}

int32_t RunMode(const ModeSpec& spec,
                const std::string& pair,
                const std::string& timeframe,
                const std::string& context,
                IQ_MP_Result& record) {
    Log(kKtLogInfo, spec.banner);
    const std::string prompt = IQ_MP_BuildPrompt(pair, timeframe, context, spec.promptWord);
    std::string voteJson;
    if (IQ_MP_CallMultiVote(prompt, pair, spec.toolMode, voteJson) == 0) {
        return 0;
    }
    int32_t buy = 0, sell = 0, hold = 0;
    if (IQ_MP_ParseVoteResult(voteJson, record, buy, sell, hold) == 0) {
        return 0;
    }
    const int32_t panel = IQ_MP_PanelSize(voteJson, IQ_MP_GetSettings().personaCount);
    int32_t total = buy + sell + hold;
    if (total <= 0) {
        total = panel;
    }
    const int32_t top = std::max({buy, sell, hold});
    const int32_t agreement = total > 0 ? top * 100 / total : 0;
    StoreLast(record, agreement);
    if (spec.democracy) {
        record.reason = FixedWidth(
            "Democracy Mode: " + plain::NumB(top) + " of " + plain::NumB(total) + " experts voted " + record.decision,
            kIqmpAnalysisChars);
    }
    Log(kKtLogInfo, VerdictLine(spec, record, agreement));
    return 1;
}

}  // namespace

IQ_MP_Settings IQ_MP_GetSettings() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_settings;
}

void IQ_MP_SetSettings(const IQ_MP_Settings& settings) {
    std::lock_guard<std::mutex> hold(g_stateLock);
    g_settings = settings;
}

IQ_MP_LastResultRec IQ_MP_LastResult() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_last;
}

void IQ_MP_SetToolInvoker(IQ_MP_ToolFn fn) {
    g_tool.store(fn);
}

void INT_IQ_MP_ResetForTests() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    g_last = IQ_MP_LastResultRec{};
}

std::string IQ_MP_NormalizeDecision(const std::string& text) {
    const std::string word = plain::Upper(plain::TrimWhite(text));
    if (word == "BUY" || word == "LONG") {
        return "BUY";
    }
    if (word == "SELL" || word == "SHORT") {
        return "SELL";
    }
    return "HOLD";
}

// Answers 1 with the record filled and the last result replaced when the panel gave a verdict; 0 when the analysis
// is off, the mode is unknown or the panel gave none (the record is then as the failing step left it).
int32_t IQ_MP_RunAnalysis(const std::string& pair,
                          const std::string& timeframe,
                          const std::string& context,
                          IQ_MP_Result& record) {
    const IQ_MP_Settings settings = IQ_MP_GetSettings();
    if (settings.enabled == 0) {
        return 0;
    }
    Log(kKtLogInfo, "IQ Tools Multi-Persona Analysis starting...");
    Log(kKtLogInfo, std::string("Mode: ") + (settings.mode == kIqmpModeJudge ? "Judge" : "Democracy"));
    Log(kKtLogInfo, "Personas: " + plain::NumB(settings.personaCount));
    if (settings.mode == kIqmpModeJudge) {
        return IQ_MP_RunJudge(pair, timeframe, context, record);
    }
    if (settings.mode == kIqmpModeDemocracy) {
        return IQ_MP_RunDemocracy(pair, timeframe, context, record);
    }
    return 0;
}

int32_t IQ_MP_RunJudge(const std::string& pair,
                       const std::string& timeframe,
                       const std::string& context,
                       IQ_MP_Result& record) {
    return RunMode(kJudge, pair, timeframe, context, record);
}

int32_t IQ_MP_RunDemocracy(const std::string& pair,
                           const std::string& timeframe,
                           const std::string& context,
                           IQ_MP_Result& record) {
    return RunMode(kDemocracy, pair, timeframe, context, record);
}

std::string IQ_MP_BuildPrompt(const std::string& pair,
                              const std::string& timeframe,
                              const std::string& context,
                              const std::string& mode) {
    std::string prompt = "Trading pair: " + plain::Trim(pair) + "\r\nTimeframe: " + plain::Trim(timeframe) + "\r\n";
    const std::string market = plain::Trim(context);
    if (!market.empty()) {
        prompt += "Market context:\r\n" + TIQ_Head(market, kContextChars) + "\r\n";
    }
    return prompt + "Consensus mode: " + plain::Trim(mode) +
           ".\r\nReturn BUY, SELL, or HOLD with confidence and short reasoning.";
}

// Runs the vote synchronously through the tool bridge; `voteJson` gets the vote found in the answer ("" on
// failure). 1 when that vote holds a recommendation.
int32_t IQ_MP_CallMultiVote(const std::string& query,
                            const std::string& pair,
                            const std::string& mode,
                            std::string& voteJson) {
    voteJson.clear();
    if (plain::TrimWhite(query).empty()) {
        MCP_Log(kLogWarn, "IQ_MP_CallMultiVote: empty query, no vote requested");
        return 0;
    }
    std::string toolMode = plain::Lower(plain::Trim(mode));
    if (toolMode != "vote" && toolMode != "synthesize") {
        toolMode = "synthesize";
    }
    const JsonDoc args = TIQ_NewObjectDoc();
    if (!args) {
        MCP_Log(kLogError, "IQ_MP_CallMultiVote: failed to create the arguments document");
        return 0;
    }
    TIQ_SetStr(args.get(), "query", query);
    if (!plain::Trim(pair).empty()) {
        TIQ_SetStr(args.get(), "pair", pair);
    }
    TIQ_SetStr(args.get(), "mode", toolMode);
    W_JSON_SetNumberByPathUtf8(args.get(), "include_context", "1");
    W_JSON_SetNumberByPathUtf8(args.get(), "wait_sync", "1");
    W_JSON_SetNumberByPathUtf8(args.get(), "wait_timeout_seconds", kToolWaitSeconds);
    W_JSON_SetNumberByPathUtf8(args.get(), "soft_timeout_seconds", kToolWaitSeconds);
    const IQ_MP_ToolFn tool = g_tool.load();
    const std::string answer = (tool != nullptr ? tool : &MCP_IQ_InvokeToolJson)(kToolName, TIQ_DocText(args.get()));
    voteJson = IQ_MP_ExtractVoteJson(answer);
    if (voteJson.empty()) {
        Log(kKtLogWarn, "IQ_MP: TradingIQ::MultiVote returned no parseable result.");
        return 0;
    }
    return 1;
}

// The vote inside a tool answer: the answer itself, its "result", its "content[0].text", or the "result" of that
// content text, whichever first parses and holds a recommendation; "" when none does.
std::string IQ_MP_ExtractVoteJson(const std::string& answer) {
    const std::string whole = plain::TrimWhite(answer);
    if (HasRecommendation(whole)) {
        return whole;
    }
    const JsonDoc doc = TIQ_ParseDoc(whole);
    if (!doc) {
        return std::string();
    }
    const std::string result = MemberText(doc.get(), "result");
    if (HasRecommendation(result)) {
        return result;
    }
    const std::string content = MemberText(doc.get(), "content[0].text");
    if (HasRecommendation(content)) {
        return content;
    }
    const JsonDoc inner = TIQ_ParseDoc(content);
    const std::string innerResult = inner ? MemberText(inner.get(), "result") : std::string();
    return HasRecommendation(innerResult) ? innerResult : std::string();
}

// Resets the record and the counts, then fills them from the vote; 0 (record reset) when the text is not JSON.
int32_t IQ_MP_ParseVoteResult(const std::string& voteJson,
                              IQ_MP_Result& record,
                              int32_t& buy,
                              int32_t& sell,
                              int32_t& hold) {
    buy = sell = hold = 0;
    ResetRecord(record);
    const JsonDoc doc = TIQ_ParseDoc(voteJson);
    if (!doc) {
        return 0;
    }
    const int32_t d = doc.get();
    record.decision = FixedWidth(IQ_MP_NormalizeDecision(TIQ_Str(d, "recommendation")), kIqmpDecisionChars);
    record.confidence = std::clamp(WholeNumber(d, "confidence"), 0, 100);
    buy = WholeNumber(d, "votes.buy");
    sell = WholeNumber(d, "votes.sell");
    hold = WholeNumber(d, "votes.hold");
    record.reason = FixedWidth(AnalysisText(d), kIqmpAnalysisChars);
    if (buy + sell + hold < 1 && W_JSON_ArrayGetLengthEx(d, L"experts") >= 1) {
        CountExperts(d, buy, sell, hold);
    }
    record.valid = 1;
    return 1;
}

int32_t IQ_MP_PanelSize(const std::string& voteJson, int32_t personaCount) {
    const int32_t limit = std::clamp(personaCount, 1, kMaxPanel);
    const JsonDoc doc = TIQ_ParseDoc(voteJson);
    const int32_t experts = doc ? std::max(0, W_JSON_ArrayGetLengthEx(doc.get(), L"experts")) : 0;
    const int32_t n = std::min(experts, limit);
    return n == 0 ? 1 : n;
}

std::string IQ_MP_LastSummary() {
    const IQ_MP_LastResultRec last = IQ_MP_LastResult();
    if (last.valid == 0) {
        return "No multi-persona analysis yet";
    }
    const std::string head = plain::Trim(last.decision) + " @ " + plain::NumB(last.confidence) + "%";
    if (IQ_MP_GetSettings().mode == kIqmpModeJudge) {
        return head + " (Judge Mode)";
    }
    return head + " (Democracy: " + plain::NumB(last.agreement) + "%)";
}
