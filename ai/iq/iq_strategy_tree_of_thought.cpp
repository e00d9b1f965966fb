// TreeOfThought. The handler runs on the connection thread; each task runs on its own detached thread (see the
// strategy frame) and keeps its branches and scores to itself. Every call of a task uses the IQ model layer's
// current model, which is process-wide.
#include "ai/iq/iq_strategy_tree_of_thought.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Asks the model for several separate reasoning paths on one problem, has each path rated, then
// requests a final solution with all rated paths in the prompt. The handler bounds the arguments
// and launches the task; the thread bounds them again into a TotRun, which is extended branch by
// branch and finally read to build the result. Branches run one after another, so the summary
// lists them in index order. Depth and beam width only change prompt wording, while the branch
// count sets how many rounds run.
constexpr char kCrLf[] = "\r\n";
// Used when a rating holds no usable number, so the branch still competes: it beats one rated 5
// and loses to one rated 7.
constexpr int32_t kDefaultScore = 6;

const IQStrategyFrame kFrame = {"IQTools::TreeOfThought", "TreeOfThought", "Starting tree exploration...",
                                "2-6 minutes", "TreeOfThought is running in background."};

// One set of limits serves both the handler and the thread, so a change here reaches both.
struct Bounds {
    int32_t fallback;
    int32_t low;
    int32_t high;
};
constexpr Bounds kBranches = {3, 2, 5};
constexpr Bounds kDepth = {4, 2, 8};
constexpr Bounds kBeam = {2, 1, 3};

std::string Num(int64_t n) {
    return std::to_string(n);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns `at` unchanged when no digit stands there, so the result can be used directly as an end
// position.
size_t SkipDigits(const std::string& text, size_t at) {
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at;
}

// An exact half goes to the even neighbour: 6.5 gives 6 and 7.5 gives 8. Infinity stays infinite,
// because its difference is NaN and fails the comparison with 0.5; the caller's finiteness check
// then rejects it.
double RoundHalfEven(double v) {
    const double below = std::floor(v);
    const double diff = v - below;
    if (diff != 0.5) {
        return diff < 0.5 ? below : below + 1;
    }
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

struct TotRun {
    IQStagedTask task;
    std::string query;
    int32_t branches = 0;
    int32_t depth = 0;
    int32_t beam = 0;
    // The starting score 0 is below the lowest possible rating of 1, so the first rated branch
    // replaces both values.
    int32_t selected = 1;
    int32_t selectedScore = 0;
    std::string summary;
    std::string answer;
};

// The prompt holds the problem and the branch's own number but no earlier branch text, which keeps
// the paths independent.
std::string BranchPrompt(const TotRun& run, int32_t i) {
    return "Problem: " + run.query + kCrLf + kCrLf + "Develop branch " + Num(i) + " of " + Num(run.branches) +
           " as a " + Num(run.depth) + "-step reasoning path. Keep steps concrete.";
}

std::string ScorePrompt(const TotRun& run, const std::string& branch) {
    return IQ_JoinCrLf(
        {"Rate this branch for viability and quality (1-10).", "Problem: " + run.query, "Branch:", branch});
}

// The scores reach the model through the summary; the branch recorded as selected is not singled
// out here.
std::string FinalPrompt(const TotRun& run) {
    return IQ_JoinCrLf({"Solve this problem using the strongest branch from the explored tree.",
                        "Problem: " + run.query, "", "Explored branches:", run.summary, "",
                        "Use a beam-width mindset of " + Num(run.beam) + " and deliver the best final solution."});
}

// Branch i: explored, then scored and listed unless its reply is empty. False when the thread must end.
bool ExploreBranch(TotRun& run, int32_t i) {
    // Integer division spreads the rounds over 10 to 80 percent: with 3 branches they report 33,
    // 56 and 80, leaving room for the 90 of the synthesis.
    IQ_StagedProgress(run.task, "Exploring branch " + Num(i) + " of " + Num(run.branches) + " (" +
                                    Num(10 + (70 * i) / run.branches) + "%)");
    std::string branch;
    if (!IQ_StagedCall(run.task, "Cancelled before branch exploration.", "Cancelled after branch exploration.",
                       "You are a strategic planner.", BranchPrompt(run, i), 0.7f, 1800, branch)) {
        return false;
    }
    // A blank reply only drops this branch. Returning true lets the loop go on, and the task fails
    // later only if no branch gave text.
    if (plain::Trim(branch).empty()) {
        return true;
    }
    // Scoring has no stop check of its own before the call: it follows the branch call's check directly.
    std::string error;
    const std::string rating =
        IQ_StrategyChat("Return only one integer score from 1 to 10.", ScorePrompt(run, branch), 0.1f, 20, error);
    if (IQ_StagedMustStop(run.task, "Cancelled after branch scoring.")) {
        return false;
    }
    const int32_t score = IQ_ParseBranchScore(rating, kDefaultScore);
    if (!run.summary.empty()) {
        run.summary += std::string(kCrLf) + kCrLf;
    }
    run.summary += "Branch " + Num(i) + " (score " + Num(score) + "/10):" + kCrLf + branch;
    // Strictly greater, so on equal scores the earlier branch stays selected: ratings 7, 9, 9
    // select branch 2.
    if (score > run.selectedScore) {
        run.selected = i;
        run.selectedScore = score;
    }
    return true;
}

}  // namespace

int32_t IQ_ParseBranchScore(const std::string& reply, int32_t defaultScore) {
    size_t start = 0;
    // In "Score: 8.5/10" this stops at the 8, the number read is 8.5, and rounding gives 8. The
    // "/10" is never looked at.
    while (start < reply.size() && !IsDigit(reply[start])) {
        ++start;
    }
    if (start == reply.size()) {
        return defaultScore;
    }
    size_t end = SkipDigits(reply, start);
    if (end < reply.size() && reply[end] == '.') {
        end = SkipDigits(reply, end + 1);
    }
    std::string number = reply.substr(start, end - start);
    // D is accepted as an exponent letter too, but strtod does not read it, so the exponent is
    // appended with a plain "e". Without a digit after the letter and optional sign, the number
    // stays as it was: "7 e" and "7e" both give 7.
    if (end < reply.size() && std::string("eEdD").find(reply[end]) != std::string::npos) {
        size_t exponent = end + 1;
        if (exponent < reply.size() && (reply[exponent] == '+' || reply[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < reply.size() && IsDigit(reply[exponent])) {
            number += "e" + reply.substr(end + 1, SkipDigits(reply, exponent) - end - 1);
        }
    }
    const double value = RoundHalfEven(std::strtod(number.c_str(), nullptr));
    // Tested after rounding, so 10.5 becomes 10 and counts, while 0.5 becomes 0 and gives the
    // default. The test must also come before the cast, since converting a double that int32_t
    // cannot hold is undefined.
    if (!std::isfinite(value) || value < 1 || value > 10) {
        return defaultScore;
    }
    return static_cast<int32_t>(value);
}

int32_t FM_IQ_TreeOfThought(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    IQTextPairs args;
    // The names must match those the thread reads back from the payload.
    for (const auto& [name, bounds] :
         {std::pair{"max_branches", kBranches}, std::pair{"max_depth", kDepth}, std::pair{"beam_width", kBeam}}) {
        const std::string text = IQ_StrategyArg(requestDoc, name);
        args.emplace_back(name, Num(IQ_StagedBoundedArg(text, bounds.fallback, bounds.low, bounds.high)));
    }
    return IQ_StrategyLaunch(kFrame, requestDoc, query, args, {}, IQPayloadFallback::kCompose,
                             &IQ_Thread_TreeOfThought);
}

int32_t IQ_Thread_TreeOfThought(int32_t slotToken) {
    TotRun run;
    JsonDoc payload = IQ_StagedOpen(slotToken, kFrame.toolWord, "Preparing tree search (10%)", run.task);
    if (!payload) {
        return 0;
    }
    run.query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    // Out-of-range values are treated differently here than in the handler: a max_branches of 1 is
    // raised to 2 there, but would fall back to 3 here.
    const auto read = [&payload](const char* name, const Bounds& b) {
        return IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), name), b.fallback, b.low, b.high);
    };
    run.branches = read("max_branches", kBranches);
    run.depth = read("max_depth", kDepth);
    run.beam = read("beam_width", kBeam);
    if (run.query.empty()) {
        IQ_StagedFail(run.task, "Query is empty.");
        return 0;
    }
    // Ownership of the payload moves away with this call, so every argument has to be read before
    // it.
    if (!IQ_StagedPrepareModel(run.task, std::move(payload))) {
        return 0;
    }
    for (int32_t i = 1; i <= run.branches; ++i) {
        if (!ExploreBranch(run, i)) {
            return 0;
        }
    }
    // Each rated branch adds a heading, so the summary is blank only when every branch reply was
    // blank.
    if (plain::Trim(run.summary).empty()) {
        IQ_StagedFail(run.task, "No valid branches generated.");
        return 0;
    }
    IQ_StagedProgress(run.task, "Synthesizing best branch (90%)");
    if (!IQ_StagedCall(run.task, "Cancelled before final synthesis.", "Cancelled after final synthesis.",
                       "You are an expert reasoner.", FinalPrompt(run), 0.6f, 2500, run.answer)) {
        return 0;
    }
    if (plain::Trim(run.answer).empty()) {
        IQ_StagedFail(run.task, "Final synthesis returned empty result.");
        return 0;
    }
    // The lambda holds `run` by reference, so it may only be used while this call lasts.
    return IQ_StagedFinish(run.task, kFrame.fullName, run.query, [&run](int32_t doc) {
        W_JSON_SetNumberByPathUtf8(doc, "max_branches", Num(run.branches));
        W_JSON_SetNumberByPathUtf8(doc, "max_depth", Num(run.depth));
        W_JSON_SetNumberByPathUtf8(doc, "beam_width", Num(run.beam));
        W_JSON_SetNumberByPathUtf8(doc, "selected_branch", Num(run.selected));
        W_JSON_SetNumberByPathUtf8(doc, "selected_branch_score", Num(run.selectedScore));
        W_JSON_SetStringByPathUtf8(doc, "branch_summary", run.summary);
        W_JSON_SetStringByPathUtf8(doc, "final_answer", run.answer);
    });
}
