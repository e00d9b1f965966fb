// Readers of IQ tool replies. Stateless.
#include "ai/iq/iq_result_text.h"

#include <cstdint>

#include "config/plain_text.h"
#include "json/json.h"

namespace {

const char* const kTextKeys[] = {"response_raw",
                                 "result_raw",
                                 "result.response_raw",
                                 "result.result_raw",
                                 "response_text",
                                 "result_text",
                                 "result.response_text",
                                 "result.result_text",
                                 "response",
                                 "final_text",
                                 "pipeline_final_text",
                                 "final_response",
                                 "final_result",
                                 "synthesis",
                                 "judgment",
                                 "output",
                                 "result.final_text",
                                 "result.response",
                                 "result.pipeline_final_text",
                                 "result.final_response",
                                 "result.final_result",
                                 "result.synthesis",
                                 "result.judgment",
                                 "result.output",
                                 "ask_back.question",
                                 "result.ask_back.question",
                                 "result.result.ask_back.question",
                                 "clarification_question",
                                 "result.clarification_question",
                                 "question",
                                 "result.question",
                                 "executions[0].response",
                                 "executions[0].response_raw",
                                 "result.executions[0].response",
                                 "result.executions[0].response_raw",
                                 "answer",
                                 "result.answer",
                                 "final_answer",
                                 "result.final_answer",
                                 "result.content[0].text",
                                 "result.result.content[0].text",
                                 "content[0].text"};

std::string StringAt(int32_t doc, const std::string& path) {
    return W_JSON_GetTypeByPathUtf8(doc, path) == 3 ? plain::Trim(W_JSON_GetStringByPathUtf8(doc, path))
                                                    : std::string();
}

// The trimmed, lower-cased status of a reply text ("status", else "result.status"); "" when none or not JSON.
std::string StatusOf(const std::string& text, std::string* inner) {
    const int32_t doc = W_JSON_ParseStringUtf8(text);
    if (doc <= 0) {
        return std::string();
    }
    std::string status = StringAt(doc, "status");
    if (status.empty()) {
        status = StringAt(doc, "result.status");
    }
    if (inner != nullptr) {
        *inner = StringAt(doc, "content[0].text");
        if (inner->empty()) {
            *inner = StringAt(doc, "result.content[0].text");
        }
    }
    W_JSON_FreeHandle(doc);
    return plain::Lower(status);
}

bool LooksLikeJson(const std::string& text) {
    return text.size() >= 2 &&
           ((text.front() == '{' && text.back() == '}') || (text.front() == '[' && text.back() == ']'));
}

}  // namespace

std::string IQResult_NormalizeStatus(const std::string& reply) {
    const std::string text = plain::Trim(reply);
    if (text.empty()) {
        return "unknown";
    }
    std::string inner;
    std::string status = StatusOf(text, &inner);
    if (!inner.empty()) {
        const std::string nested = StatusOf(inner, nullptr);
        if (!nested.empty()) {
            status = nested;
        }
    }
    if (status == "ok" || status == "completed" || status == "complete" || status == "success" ||
        status == "succeeded") {
        return "completed";
    }
    if (status == "partial" || status == "partially_completed") {
        return "partial";
    }
    if (status == "processing" || status == "pending" || status == "running") {
        return "processing";
    }
    if (status == "action_required" || status == "requires_input" || status == "needs_input" ||
        status == "awaiting_input" || status == "clarification_required") {
        return "action_required";
    }
    if (status == "failed" || status == "error" || status == "not_found" || status == "timeout") {
        return status;
    }
    return "unknown";
}

std::string IQResult_ExtractText(const std::string& reply) {
    std::string text = plain::Trim(reply);
    for (int32_t level = 0; level < 6 && LooksLikeJson(text); ++level) {
        const int32_t doc = W_JSON_ParseStringUtf8(text);
        if (doc <= 0) {
            break;
        }
        std::string found;
        for (const char* key : kTextKeys) {
            found = StringAt(doc, key);
            if (!found.empty()) {
                break;
            }
        }
        W_JSON_FreeHandle(doc);
        if (found.empty() || plain::Lower(found) == plain::Lower(text)) {
            break;
        }
        text = found;
    }
    return text;
}
