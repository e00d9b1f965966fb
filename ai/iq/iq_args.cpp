// Argument readers, processing reply and result formatting shared by every IQ tool. Stateless; safe on any thread
// (the JSON library's error state and serialised text are per thread).
#include "ai/iq/iq_args.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

// Where a key is looked for, in order: the tool's arguments, arguments nested once more under "arguments", then
// the bare request shapes ("arguments.", "params.", the top level) that bridged callers send.
std::vector<std::string> ArgPaths(const std::string& key) {
    return {ToolArgs::Path(key), ToolArgs::Path("arguments." + key),
            "arguments." + key,  "arguments.arguments." + key,
            "params." + key,     key};
}

const char* const kQueryKeys[] = {"query",       "prompt",      "text",       "message",  "input", "request",
                                  "instruction", "user_prompt", "userPrompt", "question", "topic"};

const char* const kAnswerPaths[] = {"final_answer",
                                    "final_result",
                                    "answer",
                                    "final_response",
                                    "synthesis",
                                    "judgment",
                                    "response",
                                    "output",
                                    "text",
                                    "result",
                                    "result.final_answer",
                                    "result.final_result",
                                    "result.final_response",
                                    "result.answer",
                                    "result.synthesis",
                                    "result.judgment",
                                    "result.result",
                                    "result.content[0].text",
                                    "content[0].text"};

const char* const kInnerAnswerKeys[] = {"final_answer", "final_result", "answer", "final_response", "synthesis",
                                        "judgment",     "response",     "output", "text",           "result"};

std::string StripOuterQuotes(std::string text) {
    text = plain::Trim(text);
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
        text = plain::Trim(text.substr(1, text.size() - 2));
    }
    return text;
}

std::string FirstStringAt(int32_t doc, const char* const* paths, size_t n, const std::string& prefix) {
    for (size_t i = 0; i < n; ++i) {
        const std::string path = prefix + paths[i];
        if (W_JSON_GetTypeByPathUtf8(doc, path) != 3) {
            continue;
        }
        const std::string value = plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// A leading decimal number of the text ("12abc" gives 12); 0 when it starts with no number.
double LeadingNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

// --- JSON text helpers

std::string IQ_JsonDocText(int32_t doc) {
    if (doc <= 0) {
        return std::string();
    }
    return W_JSON_WStringToUtf8(W_JSON_ToString(doc, 0, 0));
}

std::string IQ_JsonEscape(const std::string& text) {
    return HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text), false));
}

std::string IQ_JsonQuote(const std::string& text) {
    return UTL_JsonQuote(text);
}

std::string IQ_ReadValueText(int32_t doc, const std::string& path, bool& found) {
    found = false;
    switch (W_JSON_GetTypeByPathUtf8(doc, path)) {
        case 3:
            found = true;
            return W_JSON_GetStringByPathUtf8(doc, path);
        case 4:
            found = true;
            return W_JSON_GetNumberByPathUtf8(doc, path);
        case 5:
            found = true;
            return W_JSON_GetBooleanByPathUtf8(doc, path) != 0 ? "true" : "false";
        default:
            return std::string();
    }
}

// --- argument readers

std::string IQ_GetArgText(int32_t doc, const std::string& key) {
    if (doc <= 0 || key.empty()) {
        return std::string();
    }
    for (const std::string& path : ArgPaths(key)) {
        bool found = false;
        const std::string value = plain::Trim(IQ_ReadValueText(doc, path, found));
        if (!value.empty()) {
            return StripOuterQuotes(value);
        }
    }
    return std::string();
}

std::string IQ_GetQueryArg(int32_t doc) {
    for (const char* key : kQueryKeys) {
        const std::string value = IQ_GetArgText(doc, key);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

std::string IQ_GetTaskIdArg(int32_t doc) {
    for (const char* key : {"task_id", "taskId", "taskid"}) {
        const std::string value = IQ_GetArgText(doc, key);
        if (!value.empty()) {
            return value;
        }
    }
    for (const std::string& path : {ToolArgs::Path("id"), std::string("arguments.id"), std::string("params.id")}) {
        bool found = false;
        const std::string value = plain::Trim(IQ_ReadValueText(doc, path, found));
        if (!value.empty()) {
            return value;
        }
    }
    for (const char* key : {"result_id", "resultId", "token", "key"}) {
        const std::string value = IQ_GetArgText(doc, key);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

std::string IQ_FirstArgOfList(const std::string& jsonText, const std::string& keys) {
    const std::string text = plain::Trim(jsonText);
    if (text.empty() || (text[0] != '{' && text[0] != '[')) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return std::string();
    }
    std::string result;
    size_t start = 0;
    while (start <= keys.size() && result.empty()) {
        size_t comma = keys.find(',', start);
        if (comma == std::string::npos) {
            comma = keys.size();
        }
        const std::string key = plain::Trim(keys.substr(start, comma - start));
        if (!key.empty()) {
            result = plain::Trim(IQ_GetArgText(doc.get(), key));
        }
        start = comma + 1;
    }
    return result;
}

int32_t IQ_ParseBool(const std::string& text, int32_t defaultValue) {
    const std::string word = plain::Upper(plain::Trim(text));
    if (word.empty()) {
        return defaultValue;
    }
    for (const char* yes : {"TRUE", "1", "-1", "YES", "ON", "ENABLED", "Y", "T"}) {
        if (word == yes) {
            return 1;
        }
    }
    for (const char* no : {"FALSE", "0", "NO", "OFF", "DISABLED", "N", "F"}) {
        if (word == no) {
            return 0;
        }
    }
    return LeadingNumber(word) != 0.0 ? 1 : defaultValue;
}

int32_t IQ_WantsContentOnly(int32_t doc) {
    std::string mode;
    for (const char* key : {"response_mode", "format", "mode"}) {
        mode = IQ_GetArgText(doc, key);
        if (!mode.empty()) {
            break;
        }
    }
    mode = plain::Lower(mode);
    for (const char* full : {"json", "full", "object", "raw"}) {
        if (mode == full) {
            return 0;
        }
    }
    for (const char* textOnly : {"text", "content", "plain", "answer", "final_answer"}) {
        if (mode == textOnly) {
            return 1;
        }
    }
    for (const char* key : {"content_only", "text_only", "answer_only"}) {
        const std::string flag = IQ_GetArgText(doc, key);
        if (!flag.empty()) {
            return IQ_ParseBool(flag, 1);
        }
    }
    return 1;
}

// --- replies

std::string IQAsync_BuildProcessingReply(const std::string& taskId,
                                         const std::string& message,
                                         const std::string& estimatedTime,
                                         const std::string& pollingHint) {
    (void)pollingHint;  // every reply advises the same 40-second rhythm
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return "{\"status\":\"processing\"}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "processing");
    W_JSON_SetStringByPathUtf8(doc.get(), "task_id", taskId);
    W_JSON_SetStringByPathUtf8(doc.get(), "message", message);
    W_JSON_SetStringByPathUtf8(doc.get(), "estimated_time", estimatedTime);
    W_JSON_SetStringByPathUtf8(doc.get(), "polling_interval", "Check after 40 seconds");
    W_JSON_SetNumberByPathUtf8(doc.get(), "first_poll_after_sec", "40");
    W_JSON_SetStringByPathUtf8(doc.get(), "how_to_check", "Call IQTools::GetResult with task_id after ~40 seconds.");
    W_JSON_SetStringByPathUtf8(doc.get(), "how_to_check_short_mode",
                               "Use ToolCatalog.CallTool with tool_name='IQTools::GetResult' and arguments.task_id "
                               "after ~40 seconds. Alias IQTools_GetResult is also accepted in short mode.");
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

int32_t IQ_ExtractResultAnswer(const std::string& resultJson, std::string& answer) {
    answer.clear();
    if (plain::Trim(resultJson).empty()) {
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(resultJson));
    if (!doc) {
        return 0;
    }
    answer = FirstStringAt(doc.get(), kAnswerPaths, sizeof(kAnswerPaths) / sizeof(kAnswerPaths[0]), "");
    if (answer.size() > 1 && (answer[0] == '{' || answer[0] == '[')) {
        const JsonDoc inner(W_JSON_ParseStringUtf8(answer));
        if (inner) {
            const std::string nested = FirstStringAt(inner.get(), kInnerAnswerKeys,
                                                     sizeof(kInnerAnswerKeys) / sizeof(kInnerAnswerKeys[0]), "");
            if (!nested.empty()) {
                answer = nested;
            }
        }
    }
    return answer.empty() ? 0 : 1;
}

int32_t IQ_BuildTextResultResponse(const std::string& taskId, const std::string& resultJson) {
    std::string answer;
    if (IQ_ExtractResultAnswer(resultJson, answer) == 0 || plain::Trim(answer).empty()) {
        return 0;
    }
    const int32_t response = MCP_IO_CompletedResponseW(HTP_Utf8ToWide(answer));
    if (response <= 0) {
        return 0;
    }
    W_JSON_SetStringByPathUtf8(response, "task_id", taskId);
    W_JSON_SetStringByPathUtf8(response, "task_status", "completed");
    W_JSON_SetStringByPathUtf8(response, "result_format", "text");
    return response;
}

int32_t IQ_IsTaskResultExpired(const std::string& taskId) {
    if (plain::Trim(taskId).empty()) {
        return 0;
    }
    const double done = std::round(LeadingNumber(plain::Trim(IQAsync_GetTaskField(taskId, "done_tick_ms"))));
    if (done <= 0) {
        return 0;
    }
    double ttl = std::round(LeadingNumber(plain::Trim(IQAsync_GetTaskField(taskId, "ttl_sec"))));
    if (ttl <= 0) {
        ttl = 900;
    }
    const double elapsed = IQ_MsOfDayElapsed(static_cast<int32_t>(done));
    return elapsed >= ttl * 1000.0 ? 1 : 0;
}

int32_t IQ_IsTaskFinalizing(const std::string& taskId) {
    if (plain::Trim(taskId).empty()) {
        return 0;
    }
    return plain::Trim(IQAsync_GetTaskField(taskId, "finalizing")) == "1" ? 1 : 0;
}
