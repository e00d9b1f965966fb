// MetaReason. The handler runs on the connection thread; each task runs on its own detached thread (staged form,
// see the RedTeam file) and keeps its reasoning and audit texts to itself. Every call of a task uses the IQ model
// layer's current model, which is process-wide. No prompt asks for the answer delimiters: the task completion
// re-prompts once for them.
#include "ai/iq/iq_strategy_meta_reason.h"

#include <string>
#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Has the model reason about the query, then repeatedly audits that reasoning for bias and
// rewrites it to address the issues found. The handler puts the depth and focus into the payload,
// and the thread reads them into one MetaRun before the payload is handed over to the model
// preparation. Each level audits the text left by the level before, so the levels must run in
// order. The audits are collected for the result, and the last rewrite becomes the final answer.
constexpr char kCrLf[] = "\r\n";
constexpr int32_t kDefaultDepth = 2;
constexpr int32_t kMinDepth = 1;
constexpr int32_t kMaxDepth = 3;
// Applied in the thread, not in the handler, so a payload may carry a blank focus.
constexpr char kDefaultFocus[] = "confirmation,anchoring,availability,framing,overconfidence,missing perspectives";
// Stands in for an empty audit reply, both in the correction prompt and in the collected analysis.
constexpr char kNoIssues[] = "No concrete issues reported at this level.";

const char kFullName[] = "IQTools::MetaReason";
const char kTool[] = "MetaReason";
const IQStrategyFrame kFrame = {kFullName, kTool, "Starting metacognitive analysis...", "1-4 minutes",
                                "MetaReason is running in background."};

// `initial` is kept unchanged for the result document; `current` is what each level audits and may
// replace; `analysis` grows by one section per completed level.
struct MetaRun {
    IQStagedTask task;
    std::string query;
    int32_t depth = kDefaultDepth;
    std::string focus;
    std::string initial;
    std::string current;
    std::string analysis;
};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Built from `current`, not `initial`: from the second level on, the audit looks at the corrected
// reasoning.
std::string AuditPrompt(const MetaRun& run) {
    return "Analyze this reasoning for issues in: " + run.focus + "." + kCrLf + "Query: " + run.query + kCrLf +
           "Reasoning:" + kCrLf + run.current + kCrLf + "Return issue list with severity and corrections.";
}

std::string CorrectionPrompt(const MetaRun& run, const std::string& issues) {
    return "Original query: " + run.query + kCrLf + kCrLf + "Current reasoning:" + kCrLf + run.current + kCrLf + kCrLf +
           "Issues identified:" + kCrLf + issues + kCrLf + kCrLf +
           "Rewrite the reasoning and final answer to address the issues.";
}

// One audit and one correction; false when the thread must end.
bool RunLevel(MetaRun& run, int32_t level) {
    const IQStagedTask& task = run.task;
    IQ_StagedProgress(task, "Meta-analysis level " + Num(level) + " of " + Num(run.depth) + " (" +
                                Num(IQ_StagedRoundPercent(level, run.depth)) + "%)");
    std::string reply;
    // An empty audit does not end the task; the level goes on with kNoIssues. A false return means
    // the thread must end, so the caller leaves without finishing.
    if (!IQ_StagedCall(task, "Cancelled before meta-analysis level.", "Cancelled after meta-analysis.",
                       "You audit reasoning for bias and blind spots.", AuditPrompt(run), 0.3f, 1800, reply)) {
        return false;
    }
    // Copied out of `reply` because the correction overwrites that variable, while the audit text
    // is needed again for the analysis below.
    const std::string issues = plain::Trim(reply).empty() ? std::string(kNoIssues) : reply;
    // The correction has no stop check of its own before it: the audit's closing check stands for it.
    std::string error;
    // A failed call comes back as an empty reply, which is handled below, so the error text is not
    // used.
    reply = IQ_StrategyChat("You improve reasoning with explicit bias mitigation.", CorrectionPrompt(run, issues), 0.5f,
                            2400, error);
    if (IQ_StagedMustStop(task, "Cancelled after reasoning correction.")) {
        return false;
    }
    // An empty correction keeps the previous reasoning, and the next level then audits that same
    // text again. The issues are recorded either way, so the analysis may list points the final
    // answer was never rewritten for.
    if (!plain::Trim(reply).empty()) {
        run.current = reply;
    }
    // The blank line goes only between sections, so the analysis neither starts nor ends with one.
    if (!run.analysis.empty()) {
        run.analysis += std::string(kCrLf) + kCrLf;
    }
    run.analysis += "Meta level " + Num(level) + ":" + kCrLf + issues;
    return true;
}

}  // namespace

int32_t FM_IQ_MetaReason(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    const std::string depth =
        Num(IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "meta_depth"), kDefaultDepth, kMinDepth, kMaxDepth));
    const std::string focus = IQ_StrategyArg(requestDoc, "focus_areas");
    // Depth and focus travel in the payload only; the empty list adds no task fields for them.
    return IQ_StrategyLaunch(kFrame, requestDoc, query, {{"meta_depth", depth}, {"focus_areas", focus}}, {},
                             IQPayloadFallback::kCompose, &IQ_Thread_MetaReason);
}

int32_t IQ_Thread_MetaReason(int32_t slotToken) {
    MetaRun run;
    JsonDoc payload = IQ_StagedOpen(slotToken, kTool, "Generating initial reasoning (15%)", run.task);
    if (!payload) {
        return 0;
    }
    // All settings are copied out here because the payload is moved away below and cannot be read
    // afterwards.
    run.query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    run.depth =
        IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "meta_depth"), kDefaultDepth, kMinDepth, kMaxDepth);
    run.focus = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "focus_areas"));
    if (run.focus.empty()) {
        run.focus = kDefaultFocus;
    }
    if (run.query.empty()) {
        IQ_StagedFail(run.task, "Query is empty.");
        return 0;
    }
    if (!IQ_StagedPrepareModel(run.task, std::move(payload))) {
        return 0;
    }
    const std::string prompt =
        "Answer the query with explicit reasoning steps and assumptions." + std::string(kCrLf) + "Query: " + run.query;
    // An empty reply is fatal only for this call, since every level needs some reasoning to audit.
    if (!IQ_StagedCallRequired(run.task, "Cancelled before initial reasoning.", "Cancelled after initial reasoning.",
                               "You are a careful reasoner.", prompt, 0.6f, 2200,
                               "Initial reasoning call returned empty result.", run.initial)) {
        return 0;
    }
    run.current = run.initial;
    // Two model calls per level: a depth of 2 makes four here, after the initial one. No level is
    // skipped when an audit finds nothing.
    for (int32_t level = 1; level <= run.depth; ++level) {
        if (!RunLevel(run, level)) {
            return 0;
        }
    }
    return IQ_StagedFinish(run.task, kFullName, run.query, [&run](int32_t doc) {
        W_JSON_SetNumberByPathUtf8(doc, "meta_depth", Num(run.depth));
        W_JSON_SetStringByPathUtf8(doc, "focus_areas", run.focus);
        W_JSON_SetStringByPathUtf8(doc, "initial_reasoning", run.initial);
        W_JSON_SetStringByPathUtf8(doc, "meta_analysis", run.analysis);
        // The last non-empty correction, or the initial reasoning when every correction came back
        // empty.
        W_JSON_SetStringByPathUtf8(doc, "final_answer", run.current);
    });
}
