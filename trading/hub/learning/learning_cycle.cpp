// The learning cycle.
//
// Nothing is written before the last cancellation point: a cycle that is stopped, or that finds no sample, leaves
// the previous appendix, policy, journal and KPIs as they were. The files are then written one by one, each in one
// atomic swap; the journal is rewritten whole with the new entry after its old text, and never when its old text
// cannot be read. Shared state is touched only through the run control and, for the last-cycle record, the
// learning records' own accessors, so the learning lock is never held across a model request or a file access.
#include "trading/hub/learning/learning_cycle.h"

#include <algorithm>
#include <vector>

#include "core/plain_text.h"
#include "timers/timer_tools.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/learning/learning_evidence.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_policy.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Turns a sample of recent paper trades into a saved trading policy. KT_Learning_RunCycle fills
// one Cycle object and passes it through Review, BuildPolicy and SaveFiles in that order. Review
// gathers the figures and, when a model is ready, keeps the model's last answer; BuildPolicy cuts
// that answer into JSON, summary and appendix and hands them to the policy builder beside the
// measured figures. Review, RunAdvisor and RunRound return false to end the cycle, and a caller
// must then stop without saving. The request and section functions at the end hold no cycle state
// and depend on g_hooks alone.
constexpr char kCrLf[] = "\r\n";
constexpr int32_t kPrimaryModelId = 5203;
constexpr int32_t kSecondaryModelId = 5204;
constexpr int32_t kMaxRounds = 5;
// Both the step count of the quick path and the floor for Cycle::steps, which Step divides by.
constexpr int32_t kMinSteps = 5;
constexpr size_t kSummaryChars = 1600;
// Tighter than the cap for a marked appendix, because without the marker the text may be the whole
// loose answer.
constexpr size_t kBareAppendixChars = 700;
constexpr char kDefaultIqChain[] = "betterprompt,multivote";
constexpr char kNotesHeader[] = "# Kraken Learning Notes\r\n\r\n";
// Sent with the advisor, proposer, critic and judge requests alike.
constexpr char kSystemPrompt[] =
    "You are a quantitative trading research assistant. Use only evidence from the supplied paper-trading data.";
// The extractors search for these section names, so a renamed marker here must be renamed there
// too. The JSON comes last, which lets KT_Learning_ExtractSummary end the summary at whichever
// marker follows it.
constexpr char kPolicyTemplate[] =
    "POLICY_JSON: {\"policy_rules\":[], \"risk_limits\":{\"risk_multiplier\":0.70,\"max_position_pct\":6.0,"
    "\"min_confidence\":72,\"block_after_loss_streak\":3,\"pause_new_entries_on_negative_expectancy\":1},"
    "\"confidence\":0,\"next_experiment\":\"\"}";

// Written by start-up or a test before any cycle runs.
KT_LearningCycleHooks g_hooks;

// Puts CR LF between lines but none after the last, so a caller that needs a closing line end adds
// it itself.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += (i == 0 ? "" : kCrLf) + lines[i];
    }
    return out;
}

bool IsBlank(const std::string& text) {
    return plain::TrimWhite(text).empty();
}

// Decides whether a model selector holds a usable model. Without the hook, any text that is not
// empty after trimming passes as a model.
bool IsPlaceholder(const std::string& model) {
    if (g_hooks.isPlaceholder == nullptr) {
        plain::Log(3, "KT_Learning_RunCycle: no placeholder test; only an empty model selector counts as missing");
        return plain::Trim(model).empty();
    }
    return g_hooks.isPlaceholder(model) != 0;
}

// The result starts with a full stop because it is glued to the round label, as in "Round 1/2.
// Proposer step: ...". Only the first request of a round varies with the strategy; an unknown or
// empty strategy gets the AAR wording.
std::string StageInstruction(const std::string& strategy) {
    const std::string key = plain::Lower(plain::Trim(strategy));
    if (key == "walk_forward") {
        return ". Walk-forward step 1 (train): derive candidate trading policy from sample.";
    }
    if (key == "proposer_critic_judge") {
        return ". Proposer step: propose a policy for paper trading with explicit risk gates.";
    }
    return ". AAR step: analyze wins/losses and extract root causes.";
}

std::vector<std::string> SectionRequest() {
    return {"Return exactly these sections:", "POLICY_SUMMARY:", "PROMPT_APPENDIX:", kPolicyTemplate};
}

// One cycle's working state: its run, the counter of its progress steps and what it has learned so far.
struct Cycle {
    int32_t runId = 0;
    HWND notify = nullptr;
    int32_t steps = kMinSteps;  // G
    // Milestones reached so far; raised by Step alone, while plain Progress messages leave it as
    // it is.
    int32_t done = 0;
    // Points at the caller's message string and is not owned. It must be set before the first call
    // to Cancelled, which dereferences it.
    std::string* message = nullptr;

    KT_LearningEvidence evidence;
    int32_t sampleSize = 0;
    // previousAppendix starts as the saved file's text and is replaced after each judge answer.
    // lastAnswer holds the advisor's or the latest judge's text and stays empty when no model was
    // asked.
    std::string primary, secondary, chain, previousAppendix, lastAnswer, mode;
    // Stays empty through Review unless a model answer yields an appendix; BuildPolicy and the
    // fallbacks in KT_Learning_RunCycle work on it afterwards.
    std::string appendix, summary, nextExperiment, policy;
};

void Progress(Cycle& c, const std::string& text) {
    KT_Learning_SetProgress(c.runId, c.notify, text);
}

// Counts a milestone and shows the text followed by the percentage, e.g. "Sample ready (20%)".
void Step(Cycle& c, const std::string& text) {
    ++c.done;
    // Callers pass text that ends in an open bracket, which is closed here. With two IQ rounds
    // there are 10 steps, so the sample milestone shows 10%.
    Progress(c, text + std::to_string(INT_TI_RoundToInt(100.0 * c.done / c.steps)) + "%)");
}

bool Cancelled(Cycle& c) {
    return KT_Learning_CheckCancel(c.runId, c.notify, *c.message);
}

std::string WithPrevious(const Cycle& c) {
    return c.previousAppendix.empty() ? std::string() : "Previous policy appendix: " + c.previousAppendix;
}

void AddLines(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// The quick advisor: one request without IQ tools. False when the cycle was cancelled.
bool RunAdvisor(Cycle& c) {
    // Cancellation is tested before the request, to avoid starting a long wait, and again after
    // it, so that an answer arriving after a stop is dropped.
    if (Cancelled(c)) {
        return false;
    }
    Progress(c, "Direct advisor review in progress...");
    std::vector<std::string> lines = {
        "Review the supplied paper-trading evidence and return a practical operational policy for the next paper "
        "trades.",
        "Base all decisions on the realized paper-trade evidence; indicators are only context.",
        "Data metrics: " + c.evidence.metrics_text, "Recent sample lines:", c.evidence.sample_lines};
    if (!c.previousAppendix.empty()) {
        lines.push_back(WithPrevious(c));
    }
    AddLines(lines, SectionRequest());
    // An empty chain with tools off selects the shorter wait and the smaller token limit in
    // KT_Learning_AskModel.
    c.lastAnswer = KT_Learning_AskModel(JoinLines(lines), kSystemPrompt, c.primary, c.secondary, "", false);
    if (Cancelled(c)) {
        return false;
    }
    // No text does not fail the cycle: the policy is still built from the measured figures.
    // KT_Learning_AskModel falls back to the raw result, so a blank here means that the result
    // itself was blank or the request could not be built.
    if (IsBlank(c.lastAnswer)) {
        c.mode = "Mode: deterministic overlay only (advisor returned no text).";
        Step(c, "Advisor returned no text. Saving deterministic policy... (");
        return true;
    }
    Step(c, "Advisor review complete (");
    const std::string extracted = KT_Learning_ExtractAppendix(c.lastAnswer);
    if (!extracted.empty()) {
        c.appendix = extracted;
    }
    return true;
}

// Sends one IQ request with the cycle's chain. primaryFirst false swaps the two models, which lets
// the critic lead with a different model from the proposer; when ChooseModels copied the primary
// into the secondary, both roles use the same one.
std::string Ask(const Cycle& c, const std::vector<std::string>& lines, bool primaryFirst) {
    return KT_Learning_AskModel(JoinLines(lines), kSystemPrompt, primaryFirst ? c.primary : c.secondary,
                                primaryFirst ? c.secondary : c.primary, c.chain, true);
}

// One proposer, critic and judge round through IQ tools. False when the cycle was cancelled.
bool RunRound(Cycle& c, const std::string& strategy, int32_t round, int32_t rounds) {
    const std::string label = "Round " + std::to_string(round) + "/" + std::to_string(rounds);
    if (Cancelled(c)) {
        return false;
    }
    Progress(c, label + ": proposer...");
    std::vector<std::string> lines = {label + StageInstruction(strategy), "Data metrics: " + c.evidence.metrics_text,
                                      "Use indicator snapshot as context only; paper-trade outcomes are primary "
                                      "evidence.",
                                      "Recent sample lines:", c.evidence.sample_lines};
    if (!c.previousAppendix.empty()) {
        lines.push_back(WithPrevious(c));
    }
    lines.push_back("Return concise analysis only.");
    // The proposal lives only for this round: it is quoted to the critic and the judge and then
    // dropped.
    const std::string proposal = Ask(c, lines, true);
    if (Cancelled(c)) {
        return false;
    }
    Step(c, label + ": critique... (");
    const std::string critique = Ask(c,
                                     {label + ". Critic step: challenge the proposal below with counterexamples and "
                                              "overfitting checks.",
                                      "Proposal text:", proposal, "Output only critique and concrete fixes."},
                                     false);
    if (Cancelled(c)) {
        return false;
    }
    Step(c, label + ": judge... (");
    lines = {label + ". Judge step: synthesize proposal+critique into an operational policy.", "Proposal:", proposal,
             "Critique:", critique};
    AddLines(lines, SectionRequest());
    // Only the judge's answer is kept, so BuildPolicy later reads the judge of the last round and
    // not the proposal or critique.
    c.lastAnswer = Ask(c, lines, true);
    if (Cancelled(c)) {
        return false;
    }
    Step(c, label + " complete (");
    // Feeds the next round's proposer. An empty extract clears it, so the next prompt carries no
    // previous appendix, while c.appendix below keeps the last one that had text.
    c.previousAppendix = KT_Learning_ExtractAppendix(c.lastAnswer);
    if (!c.previousAppendix.empty()) {
        c.appendix = c.previousAppendix;
    }
    return true;
}

// The models of the owner window; false (both emptied) when the primary one is not ready.
bool ChooseModels(Cycle& c, HWND owner) {
    c.primary = INT_KT_ModelWithProviderPrefix(owner, kPrimaryModelId);
    c.secondary = INT_KT_ModelWithProviderPrefix(owner, kSecondaryModelId);
    // A missing primary switches the model review off even if a secondary is selected, so both
    // names are cleared.
    if (IsPlaceholder(c.primary)) {
        c.primary.clear();
        c.secondary.clear();
        Progress(c, "Model not ready. Using deterministic paper-trade policy only.");
        return false;
    }
    // Keeps the secondary name filled, because the critic uses it as its leading model.
    if (IsPlaceholder(c.secondary)) {
        c.secondary = c.primary;
    }
    return true;
}

// Joins the measured figures with whatever the model said. With no model answer the three extracts
// are empty strings and the figures alone feed the builder. c.summary and c.nextExperiment get no
// value before this call.
void BuildPolicy(Cycle& c) {
    const KT_LearningEvidence& e = c.evidence;
    c.policy = KT_Learning_BuildPolicy(
        c.sampleSize, e.win_rate_pct, e.expectancy_usd, e.drawdown_pct, e.profit_factor, e.avg_win_usd, e.avg_loss_usd,
        e.equity_delta_usd, KT_Learning_ExtractJsonObject(c.lastAnswer), KT_Learning_ExtractSummary(c.lastAnswer),
        KT_Learning_ExtractAppendix(c.lastAnswer), c.appendix, c.summary, c.nextExperiment);
    // A blank policy leaves the appendix as it stood after the builder call.
    if (!IsBlank(c.policy)) {
        c.appendix = KT_Learning_BuildAppendixFromPolicy(c.policy, c.appendix);
    }
}

// The journal with the cycle's entry appended; its header first when it is missing or blank. A journal that exists
// but cannot be read is left alone.
void AppendJournal(const Cycle& c, const std::string& strategy, const std::string& stamp) {
    const std::string path = KT_Learning_NotesPath();
    std::string text;
    // Unreadable is told apart from missing because the write below replaces the whole file; going
    // on with empty text would wipe the earlier entries.
    if (INT_KT_LearningReadFile(path, text) == KT_LearningFileState::kUnreadable) {
        plain::Log(1, "KT_Learning_RunCycle: cannot read " + path + "; the journal entry is not written");
        return;
    }
    if (IsBlank(text)) {
        text = kNotesHeader;
    }
    std::vector<std::string> lines = {"## " + stamp, "- Strategy: " + KT_Learning_StrategyTitle(strategy),
                                      "- Metrics: " + c.evidence.metrics_text, "- Prompt appendix:", c.appendix};
    if (!c.nextExperiment.empty()) {
        lines.push_back("- Next experiment: " + c.nextExperiment);
    }
    // The empty last line plus the final CR LF leaves a blank line between this entry and the next
    // heading.
    lines.push_back("");
    KT_Learning_WriteTextFile(path, text + JoinLines(lines) + kCrLf);
}

void SaveFiles(Cycle& c, const std::string& strategy) {
    KT_Learning_WriteTextFile(KT_Learning_AppendixPath(), c.appendix);
    // A blank policy is not written, so the earlier policy file stays in place.
    if (!IsBlank(c.policy)) {
        KT_Learning_WriteTextFile(KT_Learning_PolicyPath(), c.policy);
    }
    Step(c, "Saving notes and policy... (");
    // Taken once so that the journal heading and the last-cycle record carry the same time.
    const std::string stamp = INT_KT_NowText();
    AppendJournal(c, strategy, stamp);
    const KT_LearningEvidence& e = c.evidence;
    // Set even when AppendJournal returned early over an unreadable journal. The strategy is
    // stored trimmed and in lower case, the form StageInstruction compares against.
    KT_Learning_SetLastCycle(KT_LearningLastCycle{c.sampleSize, e.win_rate_pct, e.expectancy_usd, e.drawdown_pct,
                                                  plain::Lower(plain::Trim(strategy)), stamp,
                                                  TIQ_Head(plain::TrimWhite(c.summary), kLearningSummaryMaxChars)});
    KT_Learning_SaveSettings();
}

// Evidence, models and the model review. False when the cycle ends here (no sample, or cancelled).
bool Review(Cycle& c,
            HWND owner,
            const std::string& strategy,
            int32_t lookback,
            int32_t rounds,
            bool useIq,
            const std::string& iqChain) {
    Progress(c, "Preparing paper-trade sample... (0%)");
    c.sampleSize = KT_Learning_CollectEvidence(lookback, c.evidence);
    // Ends the cycle before any model is looked up or asked; the message is what the caller gets
    // back with the 0.
    if (c.sampleSize <= 0) {
        *c.message = "[Learning] No paper-trade ledger entries found. Run paper trades first.";
        Progress(c, "No paper-trade sample found.");
        return false;
    }
    Step(c, "Sample ready (");
    if (Cancelled(c)) {
        return false;
    }
    const bool ready = ChooseModels(c, owner);
    // Chosen before the review runs; RunAdvisor replaces it when the advisor returns no text.
    c.mode = !ready ? "Mode: deterministic overlay only."
                    : (useIq ? "Mode: IQ-augmented multi-stage learning."
                             : "Mode: quick direct-model advisor + deterministic overlay.");
    if (useIq) {
        c.chain = INT_KT_NormalizeCsvList(iqChain);
        // Tested after normalising, so a list that normalises to nothing also gets the default
        // chain.
        if (c.chain.empty()) {
            c.chain = kDefaultIqChain;
        }
    }
    c.previousAppendix = plain::TrimWhite(KT_Learning_ReadTextFile(KT_Learning_AppendixPath()));
    // True although no model was asked: the cycle goes on to the policy built from the figures.
    if (!ready) {
        return true;
    }
    if (!useIq) {
        return RunAdvisor(c);
    }
    // Rounds run strictly one after another, since each proposer is shown the appendix of the
    // judge before it.
    for (int32_t round = 1; round <= rounds; ++round) {
        if (!RunRound(c, strategy, round, rounds)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Drives the whole cycle. Both output strings are cleared first; appendix is filled only on
// success, while message may also explain an early end. A return of 0 comes only from points ahead
// of SaveFiles.
int32_t KT_Learning_RunCycle(int32_t runId,
                             HWND owner,
                             std::string& appendix,
                             std::string& message,
                             HWND notify,
                             const std::string& strategy,
                             int32_t lookback,
                             int32_t rounds,
                             int32_t useIq,
                             const std::string& iqChain) {
    appendix.clear();
    message.clear();
    KT_Learning_NormalizeSettings();
    // Limits the model requests: 5 rounds of three requests make at most 15.
    rounds = KT_Learning_ClampInt(rounds, 1, kMaxRounds);
    Cycle c;
    c.runId = runId;
    c.notify = notify;
    c.message = &message;
    // Three milestones per round plus four: 2 rounds give 3 * 2 + 4 = 10. The quick path uses 5.
    // The closing message writes its own 100% and does not go through Step.
    c.steps = std::max(useIq != 0 ? 3 * rounds + 4 : kMinSteps, kMinSteps);
    if (!Review(c, owner, strategy, lookback, rounds, useIq != 0, iqChain)) {
        return 0;
    }
    BuildPolicy(c);
    if (Cancelled(c)) {
        return 0;
    }
    // The fallback text makes sure that a blank appendix never replaces the saved one.
    if (IsBlank(c.appendix)) {
        c.appendix = "No concise appendix extracted.";
    }
    // Cut before the summary fallback, so a summary copied from the appendix is already within the
    // limit.
    c.appendix = TIQ_Head(c.appendix, kLearningAppendixMaxChars);
    if (IsBlank(c.summary)) {
        c.summary = c.appendix;
    }
    // The last chance to stop. Once SaveFiles starts it runs to its end, so a cancel cannot leave
    // half of the files updated.
    if (Cancelled(c)) {
        return 0;
    }
    SaveFiles(c, strategy);
    Progress(c, "Learning cycle completed (100%).");
    message = JoinLines({"[Learning] " + KT_Learning_StrategyTitle(strategy) + " complete. " + c.evidence.metrics_text,
                         c.mode, "Next experiment: " + c.nextExperiment, "Saved: " + KT_Learning_AppendixPath()});
    appendix = c.appendix;
    return 1;
}

// --- the model request

std::string KT_Learning_AskModel(const std::string& prompt,
                                 const std::string& systemPrompt,
                                 const std::string& model,
                                 const std::string& secondaryModel,
                                 const std::string& iqChain,
                                 bool useTools) {
    const JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        plain::Log(1, "KT_Learning_AskModel: the request document could not be made");
        return std::string();
    }
    // Tools or a chain that is not empty allow 180 seconds and 900 tokens. The advisor's call,
    // with neither, gets 75 seconds and 650 tokens.
    const bool longWait = useTools || !plain::Trim(iqChain).empty();
    const int32_t waitSeconds = longWait ? 180 : 75;
    const KT_ConsoleSettings& iq = KT_Settings();
    const int32_t d = doc.get();
    TIQ_SetStr(d, "prompt", prompt);
    TIQ_SetStr(d, "model", model);
    TIQ_SetStr(d, "model_secondary", secondaryModel);
    TIQ_SetNum(d, "use_direct_lm", 1);
    TIQ_SetNum(d, "use_tools", useTools ? 1 : 0);
    TIQ_SetStr(d, "iq_tools", iqChain);
    TIQ_SetStr(d, "iq_exec_mode", "auto");
    // Asks for a synchronous run, because the answer is read from the return value below; both
    // time-outs are given the same limit.
    TIQ_SetNum(d, "wait_sync", 1);
    TIQ_SetNum(d, "wait_timeout_seconds", waitSeconds);
    TIQ_SetNum(d, "soft_timeout_seconds", waitSeconds);
    TIQ_SetNum(d, "temperature", 0.15);
    TIQ_SetNum(d, "max_tokens", longWait ? 900 : 650);
    TIQ_SetNum(d, "cot_max_steps", iq.cot_max_steps);
    TIQ_SetNum(d, "self_iterations", iq.self_iterations);
    TIQ_SetNum(d, "mv_vote_count", iq.mv_vote_count);
    TIQ_SetNum(d, "val_max_attempts", iq.val_max_attempts);
    TIQ_SetNum(d, "cross_max_rounds", iq.cross_max_rounds);
    TIQ_SetNum(d, "ens_aspect_count", iq.ens_aspect_count);
    TIQ_SetNum(d, "deb_rounds", iq.deb_rounds);
    TIQ_SetNum(d, "self_quality_threshold", 8);
    TIQ_SetStr(d, "system_prompt", systemPrompt);
    const std::string result = MCP_Timer_TestPrompt(TIQ_DocText(d));
    if (g_hooks.extractResponseText == nullptr) {
        plain::Log(3, "KT_Learning_AskModel: no response reader; the whole result is the answer");
        return result;
    }
    const std::string answer = g_hooks.extractResponseText(result);
    // When the reader finds no text the raw result is returned, so the section functions must cope
    // with text that has no markers.
    return IsBlank(answer) ? result : answer;
}

// --- sections of an answer

std::string KT_Learning_ExtractSummary(const std::string& answer) {
    if (IsBlank(answer)) {
        return std::string();
    }
    // Only the search uses the upper-case copy. Its offsets are applied to the original answer,
    // which requires plain::Upper to keep the length unchanged.
    const std::string upper = plain::Upper(answer);
    std::string section = answer;
    const size_t marker = upper.find("POLICY_SUMMARY:");
    if (marker != std::string::npos) {
        // 15 is the length of the marker with its colon.
        const size_t from = marker + 15;
        // npos is the largest size_t, so min picks the nearer marker and gives npos only when
        // neither follows. For "POLICY_SUMMARY: Trade less.", CR LF, "PROMPT_APPENDIX:" from is 15
        // and end is 29; the 14 characters between them trim to "Trade less.".
        const size_t end = std::min(upper.find("PROMPT_APPENDIX:", from), upper.find("POLICY_JSON:", from));
        section = answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return TIQ_Head(plain::TrimWhite(section), kSummaryChars);
}

// With its marker: everything after it, the policy JSON section included, up to 1200 characters. Without: the whole
// answer, up to 700.
std::string KT_Learning_ExtractAppendix(const std::string& answer) {
    const size_t marker = plain::Upper(answer).find("PROMPT_APPENDIX:");
    if (marker == std::string::npos) {
        return TIQ_Head(plain::TrimWhite(answer), kBareAppendixChars);
    }
    // 16 is the length of the marker with its colon. A marker with nothing after it gives an empty
    // string, which callers take as no new appendix.
    return TIQ_Head(plain::TrimWhite(answer.substr(marker + 16)), kLearningAppendixMaxChars);
}

// Takes everything from the first opening brace to the last closing one, which keeps nested
// objects whole but does not check the JSON. Two separate objects come back as one piece with the
// text between them: "a {x} b {y}" gives "{x} b {y}".
std::string KT_Learning_ExtractJsonObject(const std::string& answer) {
    const size_t first = answer.find('{');
    const size_t last = answer.rfind('}');
    if (first == std::string::npos || last == std::string::npos || first > last) {
        return std::string();
    }
    return answer.substr(first, last - first + 1);
}

void KT_Learning_SetCycleHooks(const KT_LearningCycleHooks& hooks) {
    // Replaces both hooks at once without a lock; a member left null in the argument clears the
    // one set before.
    g_hooks = hooks;
}
