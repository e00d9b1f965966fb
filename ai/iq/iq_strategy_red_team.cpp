// RedTeam. The handler runs on the
// connection thread; each task runs on its own detached thread (strategy frame) and keeps its answer and findings
// to itself. Every call of a task uses the IQ model layer's current model, which is process-wide.
//
// No prompt here asks for the answer delimiters: the task completion re-prompts once for them and fails the task
// when that does not bring them either.
#include "ai/iq/iq_strategy_red_team.h"

#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_strategy_staged.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Produces an initial answer and then puts it through rounds of two model calls: one lists
// findings against the current answer, the next responds to them, and its reply becomes the
// current answer. The handler normalises the arguments into the task payload, and the task thread
// normalises them again on reading. A RedTeamRun, local to the task thread, carries the answer and
// findings from call to call. The payload has to be read before the model is prepared, because
// that step takes it over. A stopped or failed step ends the thread before the result is
// assembled.
constexpr char kCrLf[] = "\r\n";
constexpr int32_t kDefaultRounds = 2;
constexpr int32_t kMinRounds = 1;
constexpr int32_t kMaxRounds = 5;
constexpr char kNoFindings[] = "No concrete weaknesses returned in this round.";

const char kFullName[] = "IQTools::RedTeam";
const char kTool[] = "RedTeam";

// The initial answer is kept unchanged for the result, while current is replaced round by round.
// The findings hold one round only, as each round overwrites those of the one before.
struct RedTeamRun {
    IQStagedTask task;
    std::string query;
    std::string focus;
    std::string mode;
    int32_t rounds = kDefaultRounds;
    std::string initial;
    std::string current;
    std::string findings;
};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Targets the current answer, so from round 2 on the findings are about the previous defence reply
// and not the initial answer.
std::string AttackPrompt(const RedTeamRun& run) {
    return "Act as an adversarial reviewer. Focus area: " + run.focus + "." + kCrLf + "Original query:" + kCrLf +
           run.query + kCrLf + kCrLf + "Target answer:" + kCrLf + run.current + kCrLf + kCrLf +
           "List weaknesses with severity (critical/major/minor), evidence, and impact.";
}

// Modes "explain" and "acknowledge" send just the answer and the findings. Any other mode, "fix"
// included, asks for a rewrite and adds the original query.
std::string DefencePrompt(const RedTeamRun& run) {
    const std::string criticisms =
        std::string("Answer:") + kCrLf + run.current + kCrLf + kCrLf + "Criticisms:" + kCrLf + run.findings;
    if (run.mode == "explain") {
        return "Respond to each criticism. Defend where criticism is invalid and acknowledge where valid." +
               std::string(kCrLf) + criticisms;
    }
    if (run.mode == "acknowledge") {
        return "Acknowledge valid issues and summarize corrective actions, but do not fully rewrite the answer." +
               std::string(kCrLf) + criticisms;
    }
    return "Rewrite and improve the answer by fixing all valid red-team findings." + std::string(kCrLf) +
           "Original query:" + kCrLf + run.query + kCrLf + kCrLf + "Current answer:" + kCrLf + run.current + kCrLf +
           kCrLf + "Findings:" + kCrLf + run.findings + kCrLf + kCrLf + "Return only the improved answer.";
}

// One attack and one defence; false when the thread must end.
bool RunRound(RedTeamRun& run, int32_t r) {
    const IQStagedTask& task = run.task;
    IQ_StagedProgress(task, "Red-team round " + Num(r) + " of " + Num(run.rounds) + " (" +
                                Num(IQ_StagedRoundPercent(r, run.rounds)) + "%)");
    std::string reply;
    if (!IQ_StagedCall(task, "Cancelled before red-team round.", "Cancelled after red-team findings.",
                       "You are a red-team analyst.", AttackPrompt(run), 0.4f, 1800, reply)) {
        return false;
    }
    // A blank reply does not end the round: the placeholder gives the defence prompt a text to
    // quote and also appears in the result if this is the last round.
    run.findings = plain::Trim(reply).empty() ? std::string(kNoFindings) : reply;
    if (!IQ_StagedCall(task, "Cancelled before red-team defense.", "Cancelled after red-team defense.",
                       "You are a careful defender and editor.", DefencePrompt(run), 0.5f, 2200, reply)) {
        return false;
    }
    // Applies in every mode, so an explanation or acknowledgement also becomes the answer that the
    // next round examines. A blank reply keeps the previous answer.
    if (!plain::Trim(reply).empty()) {
        run.current = reply;
    }
    return true;
}

}  // namespace

// --- RedTeam

int32_t FM_IQ_RedTeam(int32_t requestDoc) {
    IQStrategyFrame frame = {kFullName, kTool, "Starting red-team analysis...", "",
                             "RedTeam is running in background."};
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(frame);
    }
    const std::string focus = IQ_StagedWord(IQ_StrategyArg(requestDoc, "red_team_focus"), "all");
    const std::string mode = IQ_StagedWord(IQ_StrategyArg(requestDoc, "defense_mode"), "fix");
    const std::string rounds = Num(
        IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "max_attack_rounds"), kDefaultRounds, kMinRounds, kMaxRounds));
    const std::string estimated = rounds + " attack rounds";
    // The frame holds a bare pointer into the local string, so that string must stay alive and
    // unchanged until IQ_StrategyLaunch returns.
    frame.estimatedTime = estimated.c_str();
    return IQ_StrategyLaunch(frame, requestDoc, query,
                             {{"red_team_focus", focus}, {"defense_mode", mode}, {"max_attack_rounds", rounds}}, {},
                             IQPayloadFallback::kCompose, &IQ_Thread_RedTeam);
}

int32_t IQ_Thread_RedTeam(int32_t slotToken) {
    RedTeamRun run;
    JsonDoc payload = IQ_StagedOpen(slotToken, kTool, "Generating initial answer (15%)", run.task);
    if (!payload) {
        return 0;
    }
    run.query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    run.focus = IQ_StagedWord(W_JSON_GetStringByPathUtf8(payload.get(), "red_team_focus"), "all");
    run.mode = IQ_StagedWord(W_JSON_GetStringByPathUtf8(payload.get(), "defense_mode"), "fix");
    // The same default and limits as in the handler, so a payload value outside 1..5 cannot
    // stretch the loop below.
    run.rounds = IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "max_attack_rounds"), kDefaultRounds,
                                  kMinRounds, kMaxRounds);
    if (run.query.empty()) {
        IQ_StagedFail(run.task, "Query is empty.");
        return 0;
    }
    // The payload is moved away here; everything the task needs from it has been copied into the
    // run above.
    if (!IQ_StagedPrepareModel(run.task, std::move(payload))) {
        return 0;
    }
    // Unlike the calls within a round, this one must bring text, since there is no earlier answer
    // to fall back on.
    if (!IQ_StagedCallRequired(run.task, "Cancelled before initial answer.", "Cancelled after initial answer.",
                               "You are a helpful assistant.", run.query, 0.7f, 1800,
                               "Initial model call returned empty result.", run.initial)) {
        return 0;
    }
    run.current = run.initial;
    // Each round makes two staged calls, so the default of 2 rounds means 5 with the initial
    // answer, and the maximum of 5 rounds means 11.
    for (int32_t r = 1; r <= run.rounds; ++r) {
        if (!RunRound(run, r)) {
            return 0;
        }
    }
    // The lambda refers to the local run, so it may be called only while this function is still
    // active.
    return IQ_StagedFinish(run.task, kFullName, run.query, [&run](int32_t doc) {
        W_JSON_SetStringByPathUtf8(doc, "red_team_focus", run.focus);
        W_JSON_SetStringByPathUtf8(doc, "defense_mode", run.mode);
        // The configured number is also the number performed, because a round that was cut short
        // has already returned above.
        W_JSON_SetNumberByPathUtf8(doc, "rounds_performed", Num(run.rounds));
        W_JSON_SetStringByPathUtf8(doc, "initial_answer", run.initial);
        W_JSON_SetStringByPathUtf8(doc, "attack_findings", run.findings);
        W_JSON_SetStringByPathUtf8(doc, "final_answer", run.current);
    });
}
