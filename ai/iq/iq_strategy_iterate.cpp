// Iterate. The handler runs on the connection thread; each task runs on its own detached thread in the staged
// form and keeps its answers and ratings to itself. Every call of a task uses the IQ model layer's current model,
// which is process-wide. The ratings never steer the rounds; an empty or unchanged refinement ends them.
#include "ai/iq/iq_strategy_iterate.h"

#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Answers the query with one model call, then has the model rework that answer round by round
// until the round count is used up, a refinement comes back empty, or it repeats the previous
// text. The handler only normalises the arguments and launches the task; the thread reads them
// back from the payload into one IterateRun, which every round reads and updates. The settings
// have to be read before the payload is handed over to the model preparation. A stop check that
// fires makes the thread return without building a result.
constexpr char kCrLf[] = "\r\n";
constexpr char kFullName[] = "IQTools::Iterate";
constexpr char kTool[] = "Iterate";
constexpr int32_t kDefaultRounds = 3;
constexpr int32_t kMinRounds = 1;
constexpr int32_t kMaxRounds = 10;
// Recorded when a rating reply holds no usable number. That includes the empty reply of a failed
// rating call, so a missing rating never fails the task.
constexpr int32_t kUnreadRating = 7;

// `initial` stays as first written for the result document, while `current` is the text the next
// round edits. `performed` starts at 1 because the initial answer counts as the first iteration.
// `progression` gets one rating per non-empty refinement and none for the initial answer, so three
// performed iterations go with two ratings, such as "8,9".
struct IterateRun {
    IQStagedTask task;
    std::string query;
    std::string focus;
    int32_t rounds = kDefaultRounds;
    std::string initial;
    std::string current;
    std::string stoppingReason = "max_reached";
    int32_t performed = 1;
    std::string progression;
};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Lower-cased and trimmed because FocusInstruction compares exactly: " Clarity " becomes
// "clarity". Applying it again in the thread to an already normalised word changes nothing.
std::string FocusWord(const std::string& text) {
    const std::string word = plain::Lower(plain::Trim(text));
    return word.empty() ? std::string("all") : word;
}

std::string FocusInstruction(const std::string& focus) {
    if (focus == "clarity") {
        return "Improve clarity without losing information.";
    }
    if (focus == "detail") {
        return "Improve depth and detail while staying accurate.";
    }
    if (focus == "structure") {
        return "Improve structure and organization.";
    }
    if (focus == "style") {
        return "Improve style and readability while preserving meaning.";
    }
    // Reached by "all" and by any unknown word; an unknown word is still reported unchanged in the
    // result.
    return "Improve this answer with better clarity, detail, structure, and style.";
}

std::string RefinePrompt(const IterateRun& run) {
    return FocusInstruction(run.focus) + kCrLf + "Original task:" + kCrLf + run.query + kCrLf + kCrLf +
           "Current answer:" + kCrLf + run.current + kCrLf + kCrLf + "Return only the improved answer.";
}

// Round i: a refinement and its rating. False when the thread must end; `more` false when the rounds end here.
bool RunRound(IterateRun& run, int32_t i, bool& more) {
    // Cleared first so that every early return ends the rounds; only a non-empty, changed
    // refinement sets it again.
    more = false;
    const IQStagedTask& task = run.task;
    // Integer percent: with 3 rounds, i = 2 gives 20 + 120 / 3 = 60 and i = 3 gives 80. As i never
    // exceeds the round count, it stays at or below 80, under the 95 of the closing step.
    IQ_StagedProgress(task, "Refinement iteration " + Num(i) + " (" + Num(20 + (60 * i) / run.rounds) + "%)");
    std::string refined;
    if (!IQ_StagedCall(task, "Cancelled before refinement iteration.", "Cancelled after refinement iteration.",
                       "You are a rigorous editor.", RefinePrompt(run), 0.6f, 2200, refined)) {
        return false;
    }
    // An empty refinement is not a failure here: the previous answer stays current, and neither
    // `performed` nor the ratings move.
    if (plain::Trim(refined).empty()) {
        run.stoppingReason = "empty_iteration_result";
        return true;
    }
    std::string rating;
    std::string error;
    // Called directly, so the stop check has to follow by hand. The error text is not used, since
    // an empty rating falls back to kUnreadRating.
    rating = IQ_StrategyChat("Rate answer quality 1-10. Return one number only.", refined, 0.1f, 20, error);
    if (IQ_StagedMustStop(task, "Cancelled after quality scoring.")) {
        return false;
    }
    run.progression += (run.progression.empty() ? "" : ",") + Num(IQ_IT_ParseScore(rating, kUnreadRating));
    run.performed = i;
    // Compared before `current` is overwritten, ignoring case and outer blanks. The converged text
    // still replaces the old one, and its round is counted and rated.
    const bool converged = plain::Upper(plain::Trim(refined)) == plain::Upper(plain::Trim(run.current));
    run.current = refined;
    if (converged) {
        run.stoppingReason = "convergence";
        return true;
    }
    more = true;
    return true;
}

}  // namespace

// Text before the first digit is skipped, so "Rating: 9" gives 9. A minus sign is skipped the same
// way, and a number out of range, such as 42, gives the fallback instead of being clamped.
int32_t IQ_IT_ParseScore(const std::string& reply, int32_t fallback) {
    const size_t digit = reply.find_first_of("0123456789");
    if (digit == std::string::npos) {
        return fallback;
    }
    const int32_t score = IQ_NumericArg(reply.substr(digit));
    return score >= 1 && score <= 10 ? score : fallback;
}

int32_t FM_IQ_Iterate(int32_t requestDoc) {
    IQStrategyFrame frame = {kFullName, kTool, "Starting iterative refinement...", "",
                             "Iterate is running in background."};
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(frame);
    }
    const std::string rounds =
        Num(IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "max_iterations"), kDefaultRounds, kMinRounds, kMaxRounds));
    const std::string focus = FocusWord(IQ_StrategyArg(requestDoc, "improvement_focus"));
    // The frame holds only a pointer to this text, so the string must outlive the launch call. A
    // count of 3 reads "3 refinement rounds".
    const std::string estimated = rounds + " refinement rounds";
    frame.estimatedTime = estimated.c_str();
    // The same pairs serve as payload arguments and as task fields, so both carry the normalised
    // values.
    const IQTextPairs args = {{"max_iterations", rounds}, {"improvement_focus", focus}};
    return IQ_StrategyLaunch(frame, requestDoc, query, args, args, IQPayloadFallback::kCompose, &IQ_Thread_Iterate);
}

int32_t IQ_Thread_Iterate(int32_t slotToken) {
    IterateRun run;
    JsonDoc payload = IQ_StagedOpen(slotToken, kTool, "Preparing iterative refinement (10%)", run.task);
    if (!payload) {
        return 0;
    }
    run.query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    run.focus = FocusWord(W_JSON_GetStringByPathUtf8(payload.get(), "improvement_focus"));
    run.rounds = IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "max_iterations"), kDefaultRounds,
                                  kMinRounds, kMaxRounds);
    if (run.query.empty()) {
        IQ_StagedFail(run.task, "Query is empty.");
        return 0;
    }
    if (!IQ_StagedPrepareModel(run.task, std::move(payload))) {
        return 0;
    }
    IQ_StagedProgress(run.task, "Generating initial answer (20%)");
    if (!IQ_StagedCall(run.task, "Cancelled before initial answer.", "Cancelled after initial answer.",
                       "You are a precise writing assistant.", run.query, 0.7f, 2200, run.initial)) {
        return 0;
    }
    // Without a first answer there is nothing to refine, so this fails the task, unlike an empty
    // refinement later on.
    if (plain::Trim(run.initial).empty()) {
        IQ_StagedFail(run.task, "Initial model call returned empty result.");
        return 0;
    }
    run.current = run.initial;
    bool more = true;
    // Starts at 2 because the initial answer was iteration 1; a round count of 1 skips the loop
    // and finishes with "max_reached" and no ratings. When RunRound returns false the thread
    // leaves without a result, whereas `more` turning false still leads to the finish below.
    for (int32_t i = 2; i <= run.rounds && more; ++i) {
        if (!RunRound(run, i, more)) {
            return 0;
        }
    }
    IQ_StagedProgress(run.task, "Building final result (95%)");
    return IQ_StagedFinish(run.task, kFullName, run.query, [&run](int32_t doc) {
        W_JSON_SetStringByPathUtf8(doc, "improvement_focus", run.focus);
        W_JSON_SetStringByPathUtf8(doc, "initial_answer", run.initial);
        W_JSON_SetStringByPathUtf8(doc, "final_answer", run.current);
        W_JSON_SetNumberByPathUtf8(doc, "iterations_requested", Num(run.rounds));
        W_JSON_SetNumberByPathUtf8(doc, "iterations_performed", Num(run.performed));
        W_JSON_SetStringByPathUtf8(doc, "stopping_reason", run.stoppingReason);
        W_JSON_SetStringByPathUtf8(doc, "quality_progression", run.progression);
    });
}
