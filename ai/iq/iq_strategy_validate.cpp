// Validate. The handler runs on the connection thread; the body runs on the task's own thread (request-document
// form of the strategy frame) and makes its calls one after another without stop checks: a cancelled task keeps
// its cancelled state because the task runtime ignores what the thread hands in afterwards. The body sets the
// process-wide IQ model for its task.
//
// Delimited answers are required for every request, so the delimiter notes go into the prompts whatever the
// caller's "preserve_delimiters" says; the flag is only carried along.
#include "ai/iq/iq_strategy_validate.h"

#include "ai/iq/iq_answer.h"
#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

// Reviews an answer with the model and corrects it until a review approves it or the attempts run
// out. The handler copies the arguments that were given into the task's payload and launches the
// thread, which has the body run on a request document rebuilt from them. The body readies the
// model first, then takes the caller's answer or generates one, and loops over review and fix. The
// last candidate is cleaned of review wording, wrapped and returned as JSON. The review prompt
// dictates the reply format that the verdict search and the issue extraction depend on.
constexpr char kCrLf[] = "\r\n";
const IQStrategyFrame kFrame = {"IQTools::Validate", "Validate", "Starting Validate...", "1-3 minutes",
                                "Validate is running in background."};

// The order of the keys is their priority. Blank values are skipped, but the value found is
// returned untrimmed, so callers that need it trimmed do that themselves.
std::string FirstArg(int32_t doc, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const std::string value = IQ_GetArgText(doc, key);
        if (!plain::Trim(value).empty()) {
            return value;
        }
    }
    return std::string();
}

std::string DelimiterPair() {
    return IQ_AnswerBeginDelimiter() + "..." + IQ_AnswerEndDelimiter();
}

int32_t Fail(const std::string& code, const std::string& message) {
    return MCP_IO_FailedResponse(kFrame.fullName, code, message);
}

// `error` is filled by the chat call; the caller treats a blank reply as the failure and quotes
// that text.
std::string Generate(const IQValidateArgs& a, std::string& error) {
    const std::string prompt = std::string("Original user request:") + kCrLf + a.origin + kCrLf + kCrLf +
                               "Write the final user-facing answer only." + kCrLf + kCrLf + a.instruction + kCrLf +
                               kCrLf + "Do not output validation labels, critique, XML, or thinking process.";
    return IQ_StrategyChat("You write only the final user-facing answer.", prompt, 0.4f, 1000, error);
}

// A draft that still reads as review or analysis text is rewritten once into a plain answer.
std::string CleanUp(const IQValidateArgs& a, const std::string& candidate) {
    // An answer that does not read as review text is returned as it is, without a model call.
    if (!IQ_IsMetaAnswer(candidate)) {
        return candidate;
    }
    const std::string prompt =
        std::string("Original user request:") + kCrLf + a.origin + kCrLf + kCrLf +
        "Convert the following draft into the final user-facing answer only:" + kCrLf + candidate + kCrLf + kCrLf +
        "Do not output validation labels, critique, or thinking process." + kCrLf + kCrLf + a.instruction;
    std::string error;
    const std::string reply =
        IQ_StrategyChat("You rewrite drafts into the final user-facing answer only.", prompt, 0.3f, 900, error);
    // A blank rewrite must not lose the answer, so the draft is kept.
    return plain::Trim(reply).empty() ? candidate : reply;
}

}  // namespace

int32_t IQ_VAL_AttemptCount(const std::string& text) {
    if (plain::Trim(text).empty()) {
        return 3;
    }
    const int32_t n = IQ_NumericArg(text);
    // The result is at least 1, so the body always runs one review: "0" gives 1 and "9" gives 5.
    return n <= 0 ? 1 : (n > 5 ? 5 : n);
}

IQValidateArgs IQ_VAL_ReadArgs(int32_t requestDoc) {
    IQValidateArgs a;
    a.query = plain::Trim(IQ_GetQueryArg(requestDoc));
    a.origin = IQ_GetArgText(requestDoc, "origin_query");
    // Has to be settled before the delimiter instruction below, which is derived from the origin
    // text.
    if (plain::Trim(a.origin).empty()) {
        a.origin = a.query;
    }
    a.existing = FirstArg(requestDoc, {"existing_answer", "candidate_answer", "answer"});
    a.type = IQ_StrategyArg(requestDoc, "validation_type");
    if (a.type.empty()) {
        // "all" matches none of the special review types and so selects the general checklist.
        a.type = "all";
    }
    a.maxAttempts = IQ_VAL_AttemptCount(IQ_StrategyArg(requestDoc, "max_attempts"));
    a.preserve = true;
    a.instruction = IQ_DelimiterInstruction(a.origin);
    return a;
}

std::string IQ_VAL_BuildReviewPrompt(const std::string& type,
                                     const std::string& answer,
                                     const std::string& question,
                                     bool preserve) {
    // Only the exact words "code", "factual" and "logic" have their own checklist; another value
    // gets the general one instead of an error. The logic review is the one that leaves out the
    // question, as it judges the reasoning by itself.
    const std::string t = plain::Trim(type);
    std::string prompt;
    if (t == "code") {
        prompt = std::string("Review this code for correctness:") + kCrLf + "```" + kCrLf + answer + kCrLf + "```" +
                 kCrLf + kCrLf + "Requirements: " + question + kCrLf + kCrLf +
                 "Check for: 1) Syntax errors, 2) Logic bugs, 3) Edge cases, 4) Performance issues";
    } else if (t == "factual") {
        prompt = std::string("Review this answer for factual accuracy:") + kCrLf + kCrLf + answer + kCrLf + kCrLf +
                 "Original question: " + question + kCrLf + kCrLf +
                 "Check for: 1) Incorrect facts, 2) Unsupported claims, 3) Logical inconsistencies";
    } else if (t == "logic") {
        prompt = std::string("Analyze this reasoning for logical consistency:") + kCrLf + kCrLf + answer + kCrLf +
                 kCrLf + "Check for: 1) Logical fallacies, 2) False premises, 3) Unsupported conclusions";
    } else {
        prompt = std::string("Review this answer comprehensively:") + kCrLf + kCrLf + answer + kCrLf + kCrLf +
                 "Original question: " + question + kCrLf + kCrLf +
                 "Check for: 1) Factual accuracy, 2) Logical consistency, 3) Completeness";
    }
    // This wording is a contract with the code that reads the reply: IQ_Validate searches for
    // "VALID: YES" and IQ_VAL_ExtractIssues for "ISSUES:". Change them together, or approved
    // answers will be counted as rejected.
    prompt += std::string(kCrLf) + kCrLf + "Respond exactly:" + kCrLf + "VALID: [YES or NO]" + kCrLf +
              "ISSUES: [List issues or 'None']";
    if (preserve) {
        prompt += std::string(kCrLf) + kCrLf + "Important: Preserve exactly one " + DelimiterPair() +
                  " block in any corrected output. " +
                  "Do not output thinking process, analysis, or commentary outside that block.";
    }
    return prompt;
}

std::string IQ_VAL_BuildFixPrompt(const std::string& origin,
                                  const std::string& answer,
                                  const std::string& issues,
                                  const std::string& review,
                                  bool preserve) {
    std::string prompt = std::string("Original user request:") + kCrLf + origin + kCrLf + kCrLf +
                         "Current answer that needs correction:" + kCrLf + answer + kCrLf + kCrLf +
                         "Issues to fix:" + kCrLf + (plain::Trim(issues).empty() ? review : issues) + kCrLf + kCrLf +
                         "Return only the corrected final answer for the original user request.";
    if (preserve) {
        prompt += std::string(kCrLf) + "Keep exactly one " + DelimiterPair() +
                  " block and place only the final user-facing answer inside it. " +
                  "Do not include thinking process, analysis, or critique outside the delimiter block.";
    }
    return prompt;
}

std::string IQ_VAL_ExtractIssues(const std::string& review) {
    // Searching an upper-cased copy also finds "Issues:". The position is then used on the
    // original text, which relies on both having the same length.
    const std::string upper = plain::Upper(review);
    const size_t at = upper.find("ISSUES:");
    if (at == std::string::npos) {
        return std::string();
    }
    // The list is first taken as the text from the marker up to a blank line, so remarks after
    // that line stay out.
    std::string issues = IQAPI_ExtractBetween(review, "ISSUES:", kCrLf + std::string(kCrLf), 1);
    if (issues.empty()) {
        // Without such a block the rest of the review is taken; 7 is the length of "ISSUES:". In
        // "VALID: NO", a line break and "ISSUES: wrong date", the marker is at 11, so the text
        // from 18 on is kept and trimmed to "wrong date".
        issues = review.substr(at + 7);
    }
    return plain::Trim(issues);
}

int32_t FM_IQ_Validate(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    const std::string origin = plain::Trim(IQ_GetArgText(requestDoc, "origin_query"));
    const std::string existing = plain::Trim(FirstArg(requestDoc, {"existing_answer", "candidate_answer", "answer"}));
    const std::string type = IQ_StrategyArg(requestDoc, "validation_type");
    const std::string attempts = IQ_StrategyArg(requestDoc, "max_attempts");
    const std::string preserve = ToolArgs(requestDoc).Flag("preserve_delimiters", false) ? "1" : "0";

    IQTextPairs payload;
    IQTextPairs fields;
    // Absent arguments are left out rather than sent as blanks, and the body then applies its own
    // defaults: the query as origin, "all" as type, 3 attempts.
    if (!origin.empty()) {
        payload.emplace_back("origin_query", origin);
        fields.emplace_back("origin_query", origin);
    }
    if (!existing.empty()) {
        payload.emplace_back("existing_answer", existing);
        payload.emplace_back("candidate_answer", existing);
        fields.emplace_back("existing_answer", existing);
    }
    // The attempt count travels as the caller's text; it is bounded only in IQ_VAL_ReadArgs.
    for (const auto& [name, value] : IQTextPairs{{"validation_type", type}, {"max_attempts", attempts}}) {
        if (!value.empty()) {
            payload.emplace_back(name, value);
            fields.emplace_back(name, value);
        }
    }
    payload.emplace_back("preserve_delimiters", preserve);
    fields.emplace_back("preserve_delimiters", preserve);
    fields.emplace_back("model", IQ_GetPrimaryModelArg(requestDoc));
    return IQ_StrategyLaunch(kFrame, requestDoc, query, payload, fields, IQPayloadFallback::kCompose,
                             &IQ_Thread_Validate);
}

int32_t IQ_Thread_Validate(int32_t slotToken) {
    return IQ_RunRequestDocThread(
        slotToken, kFrame,
        {"origin_query", "existing_answer", "validation_type", "max_attempts", "model", "preserve_delimiters"},
        &IQ_Validate);
}

int32_t IQ_Validate(int32_t requestDoc) {
    IQ_ApplyRoutedModel(requestDoc);
    // Initialisation is tried only when the model layer is not ready yet, and the task fails only
    // if that returns 0 as well.
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        return Fail("INIT_FAILED", IQAPI_InitFailureText());
    }
    const IQValidateArgs a = IQ_VAL_ReadArgs(requestDoc);
    // Repeats the handler's check because this function is also declared for direct use.
    if (a.query.empty()) {
        return Fail("MISSING_PARAM", "Required parameter 'query' is missing or empty.");
    }
    std::string candidate;
    // A caller's answer replaces the generation step completely and goes straight to review.
    if (!plain::Trim(a.existing).empty()) {
        candidate = a.existing;
        MCP_Log(kLogInfo, "IQ_Validate: Using existing answer as validation candidate");
    } else {
        MCP_Log(kLogInfo, "IQ_Validate: Generating initial answer");
        std::string error;
        candidate = Generate(a, error);
        if (plain::Trim(candidate).empty()) {
            MCP_Log(kLogError, "IQ_Validate: Failed to generate initial answer. Error: " + error);
            return Fail("GENERATION_FAILED", "Failed to generate initial answer: " + error);
        }
    }

    bool passed = false;
    int32_t attempt = 0;
    const std::string of = "/" + std::to_string(a.maxAttempts);
    // Each round is one review and, except in the last, one fix. With 3 attempts that is at most 3
    // reviews and 2 fixes, so together with generation and clean-up up to 7 chat calls.
    for (int32_t i = 1; i <= a.maxAttempts; ++i) {
        attempt = i;
        MCP_Log(kLogInfo, "IQ_Validate: Validation attempt " + std::to_string(i) + of);
        std::string error;
        const std::string review =
            IQ_StrategyChat("You are a critical validator.",
                            IQ_VAL_BuildReviewPrompt(a.type, candidate, a.origin, a.preserve), 0.3f, 800, error);
        // Upper-casing accepts "Valid: yes" too. A blank review holds no verdict and therefore
        // counts as not passed.
        if (plain::Upper(review).find("VALID: YES") != std::string::npos) {
            passed = true;
            MCP_Log(kLogInfo, "IQ_Validate: Validation passed on attempt " + std::to_string(i));
            break;
        }
        // No fix follows the last review, since nothing would check it. The candidate leaving the
        // loop is thus the one that was reviewed last.
        if (i >= a.maxAttempts) {
            break;
        }
        MCP_Log(kLogInfo, "IQ_Validate: Issues found, attempting fix");
        const std::string fixed = IQ_StrategyChat(
            "You are an expert editor who returns only the final corrected answer.",
            IQ_VAL_BuildFixPrompt(a.origin, candidate, IQ_VAL_ExtractIssues(review), review, a.preserve), 0.4f, 1000,
            error);
        // A blank fix keeps the current candidate, and the next round reviews the same text again.
        if (!plain::Trim(fixed).empty()) {
            candidate = fixed;
        }
    }

    // Clean-up comes before wrapping, so the meta-text test sees the bare candidate. Neither
    // result is reviewed again: `passed` describes the text as it left the loop.
    candidate = IQ_WrapFinalAnswer(a.origin, CleanUp(a, candidate));
    // Parsing "{}" yields an empty object to fill; the JsonDoc owner releases it on each return
    // below.
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return Fail("JSON_ERROR", "Failed to create JSON response object.");
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", candidate);
    // An answer that never passed is still returned as a completed response, so readers must look
    // at this value, not at "status", to learn the verdict.
    W_JSON_SetNumberByPathUtf8(doc.get(), "validation_passed", passed ? "1" : "0");
    // Counts the reviews that were run: 2 when the first fix was approved, and the full maximum
    // when none was.
    W_JSON_SetNumberByPathUtf8(doc.get(), "attempts_required", std::to_string(attempt));
    W_JSON_SetStringByPathUtf8(doc.get(), "validation_type", a.type);
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    W_JSON_SetStringByPathUtf8(doc.get(), "issues_found", "[]");
    W_JSON_SetStringByPathUtf8(doc.get(), "all_versions", "[]");
    const std::string json = IQ_JsonDocText(doc.get());
    MCP_Log(kLogInfo, std::string("IQ_Validate: Completed - Validation ") + (passed ? "PASSED" : "FAILED"));
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(json));
}
