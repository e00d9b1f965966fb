// Socratic. The handler runs on the connection thread; each task runs on its own detached thread (staged form,
// see the RedTeam file). The question count and the depth word are only quoted in the prompt. The summary is the
// task's answer: the completion finds it under "synthesis" and re-prompts once for the answer delimiters.
#include "ai/iq/iq_strategy_socratic.h"

#include <string>
#include <utility>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_staged.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Produces Socratic teaching material with one model call and condenses it with a second call that
// reads the first one's output. The handler normalises the three options and launches the task;
// the thread reads them back from the payload and normalises them again, so both sides share the
// limits and defaults. The material is mandatory and its absence fails the task, while a missing
// summary is replaced by a fixed sentence. When a staged step reports false, the task is already
// stopped or failed, and the thread returns without touching it again.
constexpr char kCrLf[] = "\r\n";
// Used for a blank argument and, on the thread side, also for a number below the minimum.
constexpr int32_t kDefaultQuestions = 7;
constexpr int32_t kMinQuestions = 3;
constexpr int32_t kMaxQuestions = 15;

const char kFullName[] = "IQTools::Socratic";
const char kTool[] = "Socratic";
const IQStrategyFrame kFrame = {kFullName, kTool, "Starting Socratic questioning...", "1-3 minutes",
                                "Socratic is running in background."};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// The mode selects one of three prompts. Any word other than "self_explore" and "dialogue" gets
// the learner's guide, so an unknown mode does not fail, yet the result still reports the word as
// given.
std::string ContentPrompt(const std::string& mode, const std::string& query, const std::string& depth, int32_t n) {
    const std::string topic = "Topic: " + query + kCrLf + "Depth: " + depth + kCrLf;
    if (mode == "self_explore") {
        // The explicit std::string is needed because a literal and the kCrLf array cannot be
        // joined with +.
        return "Use Socratic self-dialogue to explore this topic deeply." + std::string(kCrLf) + topic +
               "Target question count: " + Num(n) + kCrLf + "Format as: Question -> Reflection -> Revised view.";
    }
    if (mode == "dialogue") {
        return "Create a Socratic dialogue between Teacher and Student." + std::string(kCrLf) + topic + "Use about " +
               Num(n) + " questions." + kCrLf + "Format lines with T: and S:.";
    }
    return "Generate a Socratic questioning guide for a learner." + std::string(kCrLf) + topic + "Create " + Num(n) +
           " strategic questions." + kCrLf + "For each question, include why it matters.";
}

}  // namespace

int32_t FM_IQ_Socratic(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    // Both words are trimmed and lower-cased here, so " Dialogue " matches the comparison in
    // ContentPrompt.
    const std::string mode = IQ_StagedWord(IQ_StrategyArg(requestDoc, "socratic_mode"), "guide_user");
    const std::string depth = IQ_StagedWord(IQ_StrategyArg(requestDoc, "exploration_depth"), "medium");
    // Out-of-range counts are clamped: "2" becomes 3 and "40" becomes 15, while blank text gives
    // 7. The number travels as text because the launch takes text pairs.
    const std::string questions = Num(IQ_StagedBoundedArg(IQ_StrategyArg(requestDoc, "max_questions"),
                                                          kDefaultQuestions, kMinQuestions, kMaxQuestions));
    return IQ_StrategyLaunch(kFrame, requestDoc, query,
                             {{"socratic_mode", mode}, {"exploration_depth", depth}, {"max_questions", questions}}, {},
                             IQPayloadFallback::kCompose, &IQ_Thread_Socratic);
}

int32_t IQ_Thread_Socratic(int32_t slotToken) {
    IQStagedTask task;
    JsonDoc payload = IQ_StagedOpen(slotToken, kTool, "Preparing Socratic exploration (15%)", task);
    // No report is needed here: either no task was attached, or the open step has already dealt
    // with the stop or the failure.
    if (!payload) {
        return 0;
    }
    const std::string query = plain::Trim(W_JSON_GetStringByPathUtf8(payload.get(), "query"));
    const std::string mode = IQ_StagedWord(W_JSON_GetStringByPathUtf8(payload.get(), "socratic_mode"), "guide_user");
    const std::string depth = IQ_StagedWord(W_JSON_GetStringByPathUtf8(payload.get(), "exploration_depth"), "medium");
    // A count clamped by the handler passes unchanged. If the member is missing it reads as 0,
    // which is below the minimum and gives 7, not 3.
    const int32_t n = IQ_StagedRebound(W_JSON_GetStringByPathUtf8(payload.get(), "max_questions"), kDefaultQuestions,
                                       kMinQuestions, kMaxQuestions);
    if (query.empty()) {
        IQ_StagedFail(task, "Query is empty.");
        return 0;
    }
    // The document is given away here, which is why the query and all options were copied into
    // locals first; payload must not be read after this line.
    if (!IQ_StagedPrepareModel(task, std::move(payload))) {
        return 0;
    }
    IQ_StagedProgress(task, "Generating Socratic content (55%)");
    std::string content;
    // An empty reply fails the task here, since the summary would have nothing to work on.
    if (!IQ_StagedCallRequired(task, "Cancelled before Socratic generation.", "Cancelled after Socratic generation.",
                               "You are a Socratic teacher.", ContentPrompt(mode, query, depth, n), 0.7f, 2400,
                               "Socratic generation returned empty result.", content)) {
        return 0;
    }
    IQ_StagedProgress(task, "Summarizing insights (90%)");
    const std::string prompt = "Topic: " + query + kCrLf + "Socratic content:" + kCrLf + content + kCrLf +
                               "Provide: key insight, assumptions challenged, and next questions.";
    std::string synthesis;
    // This call uses the tolerant form: only a stop ends the task, because the material already
    // exists and is worth delivering without a summary.
    if (!IQ_StagedCall(task, "Cancelled before Socratic synthesis.", "Cancelled after Socratic synthesis.",
                       "You summarize learning outcomes.", prompt, 0.4f, 900, synthesis)) {
        return 0;
    }
    if (plain::Trim(synthesis).empty()) {
        synthesis = "No synthesis generated.";
    }
    // The lambda captures by reference, which holds because IQ_StagedFinish calls it before
    // returning. It adds only the members of this tool; status, tool name, task id and query are
    // already set.
    return IQ_StagedFinish(task, kFullName, query, [&](int32_t doc) {
        W_JSON_SetStringByPathUtf8(doc, "socratic_mode", mode);
        W_JSON_SetStringByPathUtf8(doc, "exploration_depth", depth);
        W_JSON_SetNumberByPathUtf8(doc, "max_questions", Num(n));
        W_JSON_SetStringByPathUtf8(doc, "socratic_content", content);
        W_JSON_SetStringByPathUtf8(doc, "synthesis", synthesis);
    });
}
