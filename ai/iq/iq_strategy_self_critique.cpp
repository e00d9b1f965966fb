// SelfCritique. The handler runs on the connection thread; the body runs on the task's own thread (request-document
// form of the strategy frame) and makes its calls one after another without stop checks: a cancelled task keeps
// its cancelled state because the task runtime ignores what the thread hands in afterwards. The body sets the
// process-wide IQ model for its task.
#include "ai/iq/iq_strategy_self_critique.h"

#include <string>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "server/progress.h"
#include "tools/registry/outcome.h"

namespace {

// Improves an answer by alternating a critique call with a rewrite call, starting from the
// caller's text or from a generated first answer. The handler checks the query and gathers the
// options for the task; the thread entry lets the strategy frame run the body on a request
// document. The body keeps its whole state in one Critique record, and RunRounds replaces the
// answer in it after each usable rewrite. The model has to be ready before the first call, and the
// planned call count has to be set before the rounds, because the progress percentage is derived
// from it.
const IQStrategyFrame kFrame = {"IQTools::SelfCritique", "SelfCritique", "Starting SelfCritique...", "1-3 minutes",
                                "SelfCritique is running in background."};
// "candidate_answer" is not listed because the handler folds it into "existing_answer".
const char* const kPassedOn[] = {"iterations", "focus", "quality_threshold", "origin_query", "existing_answer"};

// Working state of one run. It lives on the stack of IQ_SelfCritique, so tasks running at the same
// time do not share it.
struct Critique {
    std::string origin;
    std::string instruction;
    std::string focus;
    int32_t rounds = 2;
    int32_t threshold = 8;
    // Number of model calls the run will make and number already made. Together they give the
    // percentage, and a call that returned nothing still counts as made.
    int32_t planned = 0;
    int32_t calls = 0;
    // Zero means that nobody asked for progress, and then no notification is sent.
    int32_t progressToken = 0;
    // The text under critique. Each round reads it and may replace it, and what remains after the
    // last round is the result.
    std::string answer;
};

// Only blank text gives the fallback; anything else is clamped. For the iterations (1 to 5,
// fallback 2) "9" becomes 5, and "abc" reads as 0 and becomes 1, not 2.
int32_t Bounded(const std::string& text, int32_t low, int32_t high, int32_t fallback) {
    if (plain::Trim(text).empty()) {
        return fallback;
    }
    const int32_t n = IQ_NumericArg(text);
    return n < low ? low : (n > high ? high : n);
}

std::string FocusLine(const std::string& focus) {
    const std::string f = plain::Lower(plain::Trim(focus));
    if (f == "facts") {
        return "Focus areas: factual accuracy, correctness, verifiable claims.";
    }
    if (f == "logic") {
        return "Focus areas: logical structure, reasoning, argument flow, consistency.";
    }
    if (f == "style") {
        return "Focus areas: writing style, clarity, tone, readability, organization.";
    }
    // "all" and every unknown word end here, so an unexpected focus widens the critique instead of
    // failing the task.
    return "Focus areas: facts, logic, style, completeness, and overall quality.";
}

// Quotes the current answer, so from the second round on the model judges its latest rewrite and
// not the first text. The focus steers only this prompt; the rewrite feels it through the
// critique.
std::string CritiquePrompt(const Critique& c) {
    return IQ_JoinCrLf({"=== YOUR TASK: CRITIQUE YOUR OWN PREVIOUS WORK ===",
                        "",
                        "=== ORIGINAL USER REQUEST ===",
                        c.origin,
                        "",
                        "You are the SAME AI that wrote the response below. Now you must switch roles",
                        "and act as a CRITICAL REVIEWER of your own work. Be harsh but fair.",
                        "",
                        "=== THE RESPONSE YOU WROTE (that needs critiquing): ===",
                        c.answer,
                        "",
                        "=== CRITIQUE INSTRUCTIONS ===",
                        FocusLine(c.focus),
                        "",
                        "=== REQUIRED OUTPUT FORMAT ===",
                        "1. STRENGTHS: What did you do well? (Be specific)",
                        "2. WEAKNESSES: What is wrong, missing, or could be better? (Be harsh)",
                        "3. FACTUAL ERRORS: Any incorrect statements? (List them)",
                        "4. LOGICAL FLAWS: Any reasoning errors or gaps? (Explain)",
                        "5. SPECIFIC IMPROVEMENTS: Exactly what should be changed and how?",
                        "6. QUALITY RATING: Rate the work 1-10 (where 10 is perfect)",
                        "",
                        "Remember: You are critiquing YOUR OWN work. Do not be defensive. Find real flaws."});
}

// Carries the request, the current answer and the critique together, so the prompt does not depend
// on any earlier call being remembered. The delimiter instruction stands last, after the request
// for the complete text, and is the same in each round.
std::string ImprovePrompt(const Critique& c, const std::string& critique) {
    return IQ_JoinCrLf({"=== YOUR TASK: REWRITE AND IMPROVE YOUR OWN WORK ===",
                        "",
                        "You are the SAME AI who wrote the ORIGINAL RESPONSE below, and who also",
                        "wrote the CRITIQUE of that response. Now you must fix all the issues you identified.",
                        "",
                        "=== ORIGINAL USER REQUEST ===",
                        c.origin,
                        "",
                        "=== YOUR ORIGINAL RESPONSE (that had problems): ===",
                        c.answer,
                        "",
                        "=== YOUR CRITIQUE (listing the problems you found): ===",
                        critique,
                        "",
                        "=== REWRITE INSTRUCTIONS ===",
                        "1. Rewrite the ENTIRE response from scratch",
                        "2. Address EVERY weakness, error, and flaw from your critique",
                        "3. Keep the good parts (strengths) from the original",
                        "4. Make it significantly better - this is version 2.0",
                        "5. Do NOT mention that this is a rewrite - just provide the final improved text",
                        "",
                        "Provide the complete improved response:",
                        "",
                        c.instruction});
}

// Progress notifications exist only while the current tools/call carries a progress token.
void Notify(const Critique& c, const std::string& phase, const std::string& text, int32_t percent) {
    if (c.progressToken > 0) {
        SSE_API_NotifyProgress(c.progressToken, "SelfCritique", phase, percent, text);
    }
}

// Integer percentage of the calls made. Two rounds without an existing answer plan 5 calls, so the
// rounds report 20, 40, 60 and 80. Even with 11 planned calls the last value is 90, which stays
// below the 95 sent for finalizing.
int32_t Percent(const Critique& c) {
    return c.planned > 0 ? 100 * c.calls / c.planned : 0;
}

// The failing exits of the body all go through here, so a client that follows the progress token
// also gets a closing notification, with 0 where a successful run sends 1.
int32_t Fail(const Critique& c, const std::string& code, const std::string& message) {
    if (c.progressToken > 0) {
        SSE_API_NotifyToolComplete(c.progressToken, "SelfCritique", 0);
    }
    return MCP_IO_FailedResponse(kFrame.fullName, code, message);
}

void RunRounds(Critique& c) {
    // The number of rounds is fixed in advance; no reply ends the loop early.
    for (int32_t k = 1; k <= c.rounds; ++k) {
        const std::string of = std::to_string(k) + "/" + std::to_string(c.rounds);
        Notify(c, "critiquing", "Iteration " + of + ": Critiquing response...", Percent(c));
        std::string error;
        // The critique is passed on as it comes. An empty one does not end the round; the rewrite
        // then works from the request and the answer alone.
        const std::string critique = IQ_StrategyChat("You are a critical reviewer critiquing your own previous work.",
                                                     CritiquePrompt(c), 0.3f, 2048, error);
        ++c.calls;
        Notify(c, "improving", "Iteration " + of + ": Improving based on critique...", Percent(c));
        const std::string improved =
            IQ_StrategyChat("You are an expert editor improving a draft into the final user-facing answer.",
                            ImprovePrompt(c, critique), 0.5f, 2048, error);
        ++c.calls;
        // A blank rewrite is dropped and the previous answer kept. As the loop starts with a
        // non-blank answer, a failed call can cost an improvement but never the answer itself.
        if (!plain::Trim(improved).empty()) {
            c.answer = improved;
        }
    }
}

}  // namespace

int32_t FM_IQ_SelfCritique(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    // An empty query is refused before a task is launched, so the caller learns of it in the
    // direct reply.
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    IQTextPairs passed;
    for (const char* name : kPassedOn) {
        std::string value = IQ_StrategyArg(requestDoc, name);
        // The alias is consulted only when "existing_answer" is empty, so the main name wins if
        // both are given.
        if (value.empty() && std::string(name) == "existing_answer") {
            value = IQ_StrategyArg(requestDoc, "candidate_answer");
        }
        if (!value.empty()) {
            passed.emplace_back(name, value);
        }
    }
    IQTextPairs fields;
    // Rebuilds the collected pairs in a second order, with the original query and the existing
    // answer ahead of the options. The outer loop sets the order, and arguments that were not
    // given do not appear.
    for (const char* name : {"origin_query", "existing_answer", "iterations", "focus", "quality_threshold"}) {
        for (const auto& [key, value] : passed) {
            if (key == name) {
                fields.emplace_back(key, value);
            }
        }
    }
    // Added even when empty, and resolved from any of the primary model names, so the thread side
    // only has to look for "model".
    fields.emplace_back("model", IQ_GetPrimaryModelArg(requestDoc));
    return IQ_StrategyLaunch(kFrame, requestDoc, query, passed, fields, IQPayloadFallback::kNone,
                             &IQ_Thread_SelfCritique);
}

int32_t IQ_Thread_SelfCritique(int32_t slotToken) {
    // These are the same six members that the handler puts into its fields; keep both lists in
    // step when an option is added or renamed.
    return IQ_RunRequestDocThread(
        slotToken, kFrame, {"origin_query", "existing_answer", "model", "iterations", "focus", "quality_threshold"},
        &IQ_SelfCritique);
}

int32_t IQ_SelfCritique(int32_t requestDoc) {
    Critique c;
    c.progressToken = MCP_Progress_IsActive();
    // Routing comes before the first model call, so the whole run uses the requested model.
    IQ_ApplyRoutedModel(requestDoc);
    // Initialization is tried only if the layer is not ready yet, and the task fails only when
    // both calls return 0.
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        return Fail(c, "INIT_FAILED", IQAPI_InitFailureText());
    }
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return Fail(c, "MISSING_PARAM", "Required parameter 'query' is missing or empty.");
    }
    // The prompts and the final wrapping work with this text. The query only stands in for it when
    // it is blank, and otherwise serves just the start notification.
    c.origin = IQ_GetArgText(requestDoc, "origin_query");
    if (plain::Trim(c.origin).empty()) {
        c.origin = query;
    }
    std::string existing = IQ_GetArgText(requestDoc, "existing_answer");
    if (plain::Trim(existing).empty()) {
        existing = IQ_GetArgText(requestDoc, "candidate_answer");
    }
    // Decides both whether the first generation is skipped and how many calls are planned. The
    // existing text itself is used untrimmed.
    const bool hasExisting = !plain::Trim(existing).empty();
    c.instruction = IQ_DelimiterInstruction(c.origin);
    c.rounds = Bounded(IQ_StrategyArg(requestDoc, "iterations"), 1, 5, 2);
    c.focus = IQ_StrategyArg(requestDoc, "focus");
    if (c.focus.empty()) {
        c.focus = "all";
    }
    c.threshold = Bounded(IQ_StrategyArg(requestDoc, "quality_threshold"), 1, 10, 8);
    // Each round makes two calls, and a missing first answer costs one more: the default of 2
    // rounds gives 5 calls, or 4 with an existing answer.
    c.planned = 2 * c.rounds + (hasExisting ? 0 : 1);
    MCP_Log(kLogInfo, "IQ_SelfCritique: Processing query with " + std::to_string(c.rounds) + " iterations, " +
                          std::to_string(c.planned) + " LLM calls total");
    if (c.progressToken > 0) {
        MCP_Log(kLogInfo, "IQ_SelfCritique: Using progress token: " + std::to_string(c.progressToken));
        SSE_API_NotifyToolStart(c.progressToken, "SelfCritique", query);
    }
    if (hasExisting) {
        c.answer = existing;
        MCP_Log(kLogInfo, "IQ_SelfCritique: Using existing answer as critique target");
    } else {
        Notify(c, "generating", "Generating initial response...", 0);
        std::string error;
        c.answer = IQ_StrategyChat("You write only the final user-facing answer.",
                                   IQ_JoinCrLf({"Original user request:", c.origin, "",
                                                "Return only the final user-facing answer.", "", c.instruction}),
                                   0.5f, 1500, error);
        ++c.calls;
        // This is the one reply that must not be blank, because without it there is nothing to
        // critique. Later blank replies are tolerated by RunRounds.
        if (plain::Trim(c.answer).empty()) {
            MCP_Log(kLogError, "IQ_SelfCritique: Failed to generate initial response. Error: " + error);
            return Fail(c, "LM_ERROR", "Failed to generate initial response: " + error);
        }
    }
    RunRounds(c);
    Notify(c, "finalizing", "Finalizing response...", 95);
    // Wrapped once after the last round, so the critique and rewrite prompts see the plain answer.
    // The same text is stored under both response members below.
    const std::string final = IQ_WrapFinalAnswer(c.origin, c.answer);
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return Fail(c, "JSON_ERROR", "Failed to create JSON response object.");
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "final_response", final);
    // The planned number of rounds is also the number performed, since RunRounds has no early
    // exit.
    W_JSON_SetNumberByPathUtf8(doc.get(), "iterations_performed", std::to_string(c.rounds));
    W_JSON_SetStringByPathUtf8(doc.get(), "focus_area", c.focus);
    W_JSON_SetNumberByPathUtf8(doc.get(), "quality_threshold", std::to_string(c.threshold));
    W_JSON_SetStringByPathUtf8(doc.get(), "raw_response", final);
    const std::string json = IQ_JsonDocText(doc.get());
    MCP_Log(kLogInfo, "IQ_SelfCritique: Completed successfully");
    if (c.progressToken > 0) {
        SSE_API_NotifyToolComplete(c.progressToken, "SelfCritique", 1);
    }
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(json));
}
