// Answer extraction and answer-delimiter enforcement. Stateless; runs on the worker thread of the task that
// finishes (the enforcement may block it for one model call).
#include "ai/iq/iq_answer.h"

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

const char* const kFinalAnswerPaths[] = {"final_answer",
                                         "final_result",
                                         "final_response",
                                         "synthesis",
                                         "judgment",
                                         "answer",
                                         "response",
                                         "output",
                                         "text",
                                         "result",
                                         "result.final_answer",
                                         "result.final_result",
                                         "result.final_response",
                                         "result.synthesis",
                                         "result.judgment",
                                         "result.answer",
                                         "result.response",
                                         "result.output",
                                         "result.text",
                                         "result.result",
                                         "result.content[0].text",
                                         "content[0].text"};

const char* const kInnerFinalKeys[] = {"final_answer", "final_result", "final_response", "synthesis", "judgment",
                                       "answer",       "response",     "output",         "text",      "result"};

std::string FirstString(int32_t doc, const char* const* paths, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (W_JSON_GetTypeByPathUtf8(doc, paths[i]) != 3) {
            continue;
        }
        const std::string value = plain::Trim(W_JSON_GetStringByPathUtf8(doc, paths[i]));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// A parsed document whose root is an object; empty otherwise.
JsonDoc ParseObject(const std::string& text) {
    JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (doc && W_JSON_GetTypeByPath(doc.get(), L"") != 1) {
        doc.reset();
    }
    return doc;
}

void SetDelimiterMembers(int32_t doc) {
    W_JSON_SetStringByPathUtf8(doc, "answer_begin_delimiter", IQ_AnswerBeginDelimiter());
    W_JSON_SetStringByPathUtf8(doc, "answer_end_delimiter", IQ_AnswerEndDelimiter());
}

}  // namespace

// --- extraction

std::wstring IQ_TextBetween(const std::wstring& text,
                            const std::wstring& opening,
                            const std::wstring& closing,
                            int32_t occurrence) {
    if (text.empty() || opening.empty() || closing.empty()) {
        return std::wstring();
    }
    if (occurrence <= 0) {
        occurrence = 1;
    }
    size_t from = 0;
    for (int32_t seen = 1;; ++seen) {
        const size_t at = text.find(opening, from);
        if (at == std::wstring::npos) {
            return std::wstring();
        }
        const size_t content = at + opening.size();
        if (seen == occurrence) {
            const size_t end = text.find(closing, content);
            return plain::Trim(end == std::wstring::npos ? text.substr(content) : text.substr(content, end - content));
        }
        from = content;
    }
}

std::wstring IQ_ExtractCodeFence(const std::wstring& text, const std::wstring& language, int32_t occurrence) {
    std::wstring out = IQ_TextBetween(text, L"```" + plain::Trim(language), L"```", occurrence);
    if (out.compare(0, 2, L"\r\n") == 0) {
        out.erase(0, 2);
    } else if (!out.empty() && out[0] == L'\n') {
        out.erase(0, 1);
    }
    return out;
}

std::wstring IQ_ExtractTag(const std::wstring& text, const std::wstring& tag, int32_t occurrence) {
    const std::wstring name = plain::Trim(tag);
    return IQ_TextBetween(text, L"<" + name + L">", L"</" + name + L">", occurrence);
}

std::wstring IQ_ExtractByFormat(const std::wstring& text, const std::wstring& format) {
    const std::wstring word = plain::Trim(format);
    std::wstring found;
    if (word.empty() || word == L"auto") {
        found = IQ_ExtractCodeFence(text, L"json", 1);
        if (found.empty()) {
            found = IQ_ExtractCodeFence(text, L"", 1);
        }
        for (const wchar_t* tag : {L"answer", L"response", L"result"}) {
            if (found.empty()) {
                found = IQ_ExtractTag(text, tag, 1);
            }
        }
    } else if (word == L"code") {
        found = IQ_ExtractCodeFence(text, L"", 1);
    } else if (word == L"xml") {
        found = IQ_ExtractTag(text, L"answer", 1);
        if (found.empty()) {
            found = IQ_ExtractTag(text, L"response", 1);
        }
    }
    return found.empty() ? plain::Trim(text) : found;
}

std::string IQAPI_ExtractBetween(const std::string& text,
                                 const std::string& opening,
                                 const std::string& closing,
                                 int32_t occurrence) {
    return HTP_WideToUtf8(
        IQ_TextBetween(HTP_Utf8ToWide(text), HTP_Utf8ToWide(opening), HTP_Utf8ToWide(closing), occurrence));
}

std::string IQAPI_ExtractTag(const std::string& text, const std::string& tag, int32_t occurrence) {
    return HTP_WideToUtf8(IQ_ExtractTag(HTP_Utf8ToWide(text), HTP_Utf8ToWide(tag), occurrence));
}

std::string IQAPI_ExtractAnswer(const std::string& text, const std::string& format) {
    return HTP_WideToUtf8(IQ_ExtractByFormat(HTP_Utf8ToWide(text), HTP_Utf8ToWide(format)));
}

// --- final answers

std::string IQ_ExtractFinalAnswer(int32_t doc) {
    if (doc <= 0) {
        return std::string();
    }
    std::string answer = FirstString(doc, kFinalAnswerPaths, sizeof(kFinalAnswerPaths) / sizeof(kFinalAnswerPaths[0]));
    if (answer.size() > 1 && (answer[0] == '{' || answer[0] == '[')) {
        const JsonDoc inner(W_JSON_ParseStringUtf8(answer));
        if (inner) {
            const std::string nested =
                FirstString(inner.get(), kInnerFinalKeys, sizeof(kInnerFinalKeys) / sizeof(kInnerFinalKeys[0]));
            if (!nested.empty()) {
                answer = nested;
            }
        }
    }
    return answer;
}

std::string IQ_NormalizeCompletedReply(const std::string& reply) {
    const std::string trimmed = plain::Trim(reply);
    if (trimmed.empty()) {
        return "{}";
    }
    // Only an object keeps its members; any other reply (plain text, a bare JSON value) is the answer itself.
    const JsonDoc doc = ParseObject(trimmed);
    if (!doc) {
        return "{\"final_answer\":" + IQ_JsonQuote(trimmed) + ",\"status\":\"completed\"}";
    }
    const std::string answer = IQ_ExtractFinalAnswer(doc.get());
    if (!plain::Trim(answer).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", answer);
    }
    if (W_JSON_GetTypeByPathUtf8(doc.get(), "status") != 3 ||
        plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "status")).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    }
    const std::string out = IQ_JsonDocText(doc.get());
    return out.empty() ? trimmed : out;
}

std::string IQAsync_GetOriginQuery(int32_t slot, const std::string& taskId) {
    for (const char* field : {"origin_query", "query"}) {
        const std::string value = plain::Trim(IQAsync_GetTaskField(taskId, field));
        if (!value.empty()) {
            return value;
        }
    }
    const std::string payload = plain::Trim(IQAsync_GetPayload(slot));
    std::string found = IQ_FirstArgOfList(
        payload, "origin_query,query,prompt,text,message,input,user_prompt,userPrompt,question,request,instruction");
    if (found.empty() && !payload.empty() && payload[0] != '{' && payload[0] != '[') {
        found = payload;
    }
    return plain::Trim(found);
}

std::string IQAsync_GetTaskModel(int32_t slot, const std::string& taskId) {
    std::string model = plain::Trim(IQAsync_GetTaskField(taskId, "model"));
    if (model.empty()) {
        model = IQ_FirstArgOfList(IQAsync_GetPayload(slot), "model,model_primary,model1,model_a");
    }
    if (plain::Trim(model).empty()) {
        model = IQAPI_GetModel();
    }
    if (plain::Trim(model).empty()) {
        model = LMS_GetLoadedModel(1);
    }
    return plain::Trim(model);
}

int32_t IQAsync_RetryDelimiterFormat(const std::string& model,
                                     const std::string& request,
                                     const std::string& draft,
                                     std::string& answer) {
    answer.clear();
    std::string chosen = plain::Trim(model);
    if (chosen.empty()) {
        chosen = plain::Trim(IQAPI_GetModel());
    }
    if (chosen.empty()) {
        chosen = plain::Trim(LMS_GetLoadedModel(1));
    }
    if (chosen.empty()) {
        return 0;
    }
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        return 0;
    }
    const std::string prompt = IQ_BuildDelimiterRetryPrompt(request, draft);
    answer = plain::Trim(
        LMS_SimpleChat(chosen, "You return only the final user-facing answer in the exact required delimiter format.",
                       prompt, 0.2f, IQAPI_ResolveMaxTokens(3000)));
    return !answer.empty() && IQ_HasDelimitedAnswer(answer) != 0 ? 1 : 0;
}

int32_t IQAsync_CompleteTask(int32_t slot,
                             const std::string& tool,
                             const std::string& taskId,
                             std::string& result,
                             std::string& error) {
    error.clear();
    const std::string request = IQAsync_GetOriginQuery(slot, taskId);
    const JsonDoc doc(W_JSON_ParseStringUtf8(result));
    if (!doc) {
        error = "Failed to parse completed IQ result while enforcing answer delimiters.";
        result = "{\"status\":\"failed\",\"error\":" + IQ_JsonQuote(error) + "}";
        return 0;
    }
    const std::string answer = IQ_ExtractFinalAnswer(doc.get());
    if (IQ_HasDelimitedAnswer(answer) != 0) {
        W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", IQ_WrapFinalAnswer(request, answer));
        W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_required", "1");
        SetDelimiterMembers(doc.get());
        result = IQ_JsonDocText(doc.get());
        return 1;
    }
    const std::string model = IQAsync_GetTaskModel(slot, taskId);
    MCP_Log(kLogWarn, "IQAsync_CompleteTask[" + taskId + "]: missing required delimiters for tool=" + tool +
                          ", retrying formatter.");
    std::string retried;
    const int32_t ok = IQAsync_RetryDelimiterFormat(model, request, answer, retried);
    if (ok != 0) {
        W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", IQ_WrapFinalAnswer(request, retried));
        W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_required", "1");
        W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_retry_attempted", "1");
        W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_retry_succeeded", "1");
        SetDelimiterMembers(doc.get());
        result = IQ_JsonDocText(doc.get());
        return 1;
    }
    error = "IQTools final answer did not include required " + IQ_AnswerBeginDelimiter() + "..." +
            IQ_AnswerEndDelimiter() + " delimiters after retry.";
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "failed");
    W_JSON_SetStringByPathUtf8(doc.get(), "error", error);
    W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_required", "1");
    W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_retry_attempted", "1");
    W_JSON_SetNumberByPathUtf8(doc.get(), "delimiter_retry_succeeded", "0");
    SetDelimiterMembers(doc.get());
    result = IQ_JsonDocText(doc.get());
    return 0;
}
