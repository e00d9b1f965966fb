// ExpertPanel. The handler runs on the connection thread; each task runs on its own detached thread (see the
// strategy frame) and keeps its domains and opinions to itself. Every call of a task uses the IQ model layer's
// current model, which is process-wide. The panel format is only quoted to the model: every format runs the same
// steps.
#include "ai/iq/iq_strategy_expert_panel.h"

#include <string>
#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Turns one question into a multi-step model conversation: the handler checks and normalises the
// arguments, launches a background task and returns. The task thread reads the same values back
// from the payload, settles the domains, gathers one opinion per expert and has a moderator merge
// them. One PanelRun local carries everything between the steps, each step reading what the
// earlier ones stored. A step that returns false ends the thread at once, so the order of the
// calls is the control flow.
constexpr char kCrLf[] = "\r\n";
constexpr char kFallbackDomains[] = "Technology,Strategy,Risk,Ethics";
constexpr char kDefaultFormat[] = "roundtable";
constexpr int32_t kDefaultExperts = 4;
constexpr int32_t kMinExperts = 2;
constexpr int32_t kMaxExperts = 8;

const IQStrategyFrame kFrame = {"IQTools::ExpertPanel", "ExpertPanel", "Starting expert panel...", "2-6 minutes",
                                "ExpertPanel is running in background."};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Trims and lowercases, so " Debate " becomes "debate", and blank text becomes "roundtable".
// Applying it twice changes nothing, which lets both the handler and the task thread call it.
std::string FormatWord(const std::string& text) {
    const std::string word = plain::Lower(plain::Trim(text));
    return word.empty() ? kDefaultFormat : word;
}

// State of one task, living on the stack of its thread. `domains` starts as the requested text and
// may be replaced by the model's choice; `opinions` grows expert by expert.
struct PanelRun {
    IQStagedTask task;
    std::string query;
    std::string domains;
    std::string format;
    int32_t experts = 0;
    std::string opinions;
    std::string synthesis;
};

std::string DomainPrompt(const PanelRun& run) {
    return IQ_JoinCrLf({"Select " + Num(run.experts) + " relevant expert domains for this query.",
                        "Return a comma-separated list only.", "Query: " + run.query});
}

// `i` counts from 1. The prompt holds the expert's number and the full domain text but no earlier
// opinion, so the contributions don't build on each other.
std::string ExpertPrompt(const PanelRun& run, int32_t i) {
    return IQ_JoinCrLf({"Panel format: " + run.format, "Expert domains: " + run.domains,
                        "Write the #" + Num(i) + " expert contribution for this query:", run.query,
                        "Include key concerns, recommendations, and tradeoffs."});
}

std::string ModeratorPrompt(const PanelRun& run) {
    return IQ_JoinCrLf({"Synthesize these expert opinions into one integrated answer.", "Query: " + run.query,
                        "Panel format: " + run.format, "", "Expert domains: " + run.domains, "", run.opinions, "",
                        "Return: executive summary, key agreements, key tensions, and final recommendation."});
}

// Settles the domains: the given text, or the model's choice when it is blank or "auto". False when the thread
// must end.
bool SettleDomains(PanelRun& run) {
    // The caller has already trimmed the text, so only case needs folding here: "AUTO" asks the
    // model, while any other non-blank text is taken as written.
    if (!run.domains.empty() && plain::Lower(run.domains) != "auto") {
        return true;
    }
    IQ_StagedProgress(run.task, "Selecting expert domains (20%)");
    std::string reply;
    if (!IQ_StagedCall(run.task, "Cancelled before domain selection.", "Cancelled after domain selection.",
                       "You select relevant expert domains.", DomainPrompt(run), 0.3f, 200, reply)) {
        return false;
    }
    // A blank reply falls back to four fixed domains whatever the expert count. Any other reply is
    // kept verbatim, without a check that it is a comma-separated list.
    run.domains = plain::Trim(reply).empty() ? std::string(kFallbackDomains) : reply;
    return true;
}

bool CollectOpinions(PanelRun& run) {
    for (int32_t i = 1; i <= run.experts; ++i) {
        // Multiplying before dividing keeps the integer steps even: four experts give 33, 47, 61
        // and 75. The last expert always lands on 75, below the 90 of the synthesis. The loop body
        // needs at least one expert, so the divisor is never zero here.
        IQ_StagedProgress(run.task, "Collecting expert opinion " + Num(i) + " of " + Num(run.experts) + " (" +
                                        Num(20 + (55 * i) / run.experts) + "%)");
        std::string reply;
        if (!IQ_StagedCall(run.task, "Cancelled before expert opinion.", "Cancelled after expert opinion.",
                           "You are a domain expert.", ExpertPrompt(run, i), 0.7f, 1200, reply)) {
            return false;
        }
        // A blank opinion is skipped without failing the task, and the numbering keeps the gap: if
        // expert 2 says nothing, the text runs "Expert 1:", "Expert 3:".
        if (plain::Trim(reply).empty()) {
            continue;
        }
        if (!run.opinions.empty()) {
            run.opinions += std::string(kCrLf) + kCrLf;
        }
        run.opinions += "Expert " + Num(i) + ":" + kCrLf + reply;
    }
    return true;
}

}  // namespace

int32_t FM_IQ_ExpertPanel(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    std::string domains = IQ_StrategyArg(requestDoc, "expert_domains");
    // The payload then carries the explicit word "auto", which the task thread treats the same as
    // a blank value.
    if (domains.empty()) {
        domains = "auto";
    }
    // The count travels as text like the other payload arguments, so the thread has to parse and
    // bound it again with the same limits.
    const std::string experts =
        Num(IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "max_experts"), kDefaultExperts, kMinExperts, kMaxExperts));
    const std::string format = FormatWord(IQ_StrategyArg(requestDoc, "panel_format"));
    return IQ_StrategyLaunch(kFrame, requestDoc, query,
                             {{"expert_domains", domains}, {"max_experts", experts}, {"panel_format", format}}, {},
                             IQPayloadFallback::kCompose, &IQ_Thread_ExpertPanel);
}

int32_t IQ_Thread_ExpertPanel(int32_t slotToken) {
    PanelRun run;
    JsonDoc payload = IQ_StagedOpen(slotToken, kFrame.toolWord, "Preparing expert panel (10%)", run.task);
    if (!payload) {
        return 0;
    }
    // All values are copied out here because the payload document is moved away before the first
    // model call and must not be read afterwards.
    run.query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    run.domains = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "expert_domains"));
    run.format = FormatWord(W_JSON_GetStringByPathUtf8(payload.get(), "panel_format"));
    run.experts = IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "max_experts"), kDefaultExperts,
                                   kMinExperts, kMaxExperts);
    if (run.query.empty()) {
        IQ_StagedFail(run.task, "Query is empty.");
        return 0;
    }
    // Evaluated left to right, stopping at the first false: no domain is chosen before the model
    // is prepared, and no expert is asked before the domains are settled.
    if (!IQ_StagedPrepareModel(run.task, std::move(payload)) || !SettleDomains(run) || !CollectOpinions(run)) {
        return 0;
    }
    // One usable opinion is enough to go on; the task fails only when every expert came back
    // blank.
    if (plain::Trim(run.opinions).empty()) {
        IQ_StagedFail(run.task, "No expert opinions generated.");
        return 0;
    }
    IQ_StagedProgress(run.task, "Synthesizing panel output (90%)");
    if (!IQ_StagedCall(run.task, "Cancelled before panel synthesis.", "Cancelled after panel synthesis.",
                       "You are a panel moderator.", ModeratorPrompt(run), 0.5f, 2200, run.synthesis)) {
        return 0;
    }
    if (plain::Trim(run.synthesis).empty()) {
        IQ_StagedFail(run.task, "Synthesis returned empty result.");
        return 0;
    }
    // The lambda holds `run` by reference, so it must be called before this function returns. The
    // reported "max_experts" is the number asked, which can exceed the number of opinions
    // collected.
    return IQ_StagedFinish(run.task, kFrame.fullName, run.query, [&run](int32_t doc) {
        W_JSON_SetStringByPathUtf8(doc, "expert_domains", run.domains);
        W_JSON_SetNumberByPathUtf8(doc, "max_experts", Num(run.experts));
        W_JSON_SetStringByPathUtf8(doc, "panel_format", run.format);
        W_JSON_SetStringByPathUtf8(doc, "expert_opinions", run.opinions);
        W_JSON_SetStringByPathUtf8(doc, "synthesis", run.synthesis);
    });
}
