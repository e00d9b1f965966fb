// Text builders of the execution trace: the request header of a model run, the reasoning and steps of a reply,
// its parameter audit and final text, the per-execution blocks, and the live task lists of the IQ task table.
// Each builder reads any of the JSON shapes the IQ runtime answers with through ordered path lists (the first
// non-empty value wins). Every document made here is freed before the function returns, except those handed out.
// Window thread of the page only; no module state.
#include <initializer_list>
#include <vector>

#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/error.h"
#include "json/json.h"
#include "json/load.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_trace.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int32_t kRequestClipChars = 2000;
constexpr int32_t kLiveTaskPreviewChars = 220;
constexpr int32_t kLiveOutputPreviewChars = 420;
constexpr int32_t kIqResultSnapshotChars = 1200;

using PathList = std::initializer_list<const char*>;

const PathList kPromptPaths = {"prompt", "query"};
const PathList kReasoningPaths = {"reasoning", "result.reasoning", "result.result.reasoning"};
const PathList kFinalPathsBeforeExecutions = {
    "result.result.final_answer",        "result.final_answer",        "final_answer",
    "result.result.final_text",          "result.final_text",          "final_text",
    "result.result.pipeline_final_text", "result.pipeline_final_text", "pipeline_final_text",
    "result.result.final_result",        "result.final_result",        "final_result",
    "result.result.final_response",      "result.final_response",      "final_response"};
const PathList kFinalPathsAfterExecutions = {"result.result.answer", "result.answer", "answer"};
const PathList kNestedReplyPaths = {"response_raw",      "result.response_raw",    "result_raw",
                                    "result.result_raw", "result.content[0].text", "content[0].text"};

struct IqParam {
    const char* name;
    const char* label;
};
const IqParam kIqParams[] = {{"cot_max_steps", "cot="},
                             {"mv_vote_count", "mv_votes="},
                             {"mv_mode", "mv_mode="},
                             {"self_iterations", "self_iters="},
                             {"self_quality_threshold", "self_quality="},
                             {"val_max_attempts", "validate="},
                             {"cross_max_rounds", "cross="},
                             {"ens_aspect_count", "ensemble="},
                             {"deb_rounds", "debate="}};

using Reader = std::string (*)(int32_t doc, const std::string& path);

// The first non-empty value of the paths, in their order, read by `read` (string members by default).
std::string INT_First(int32_t doc, PathList paths, Reader read = &INT_ST_JsonText) {
    for (const char* p : paths) {
        const std::string value = read(doc, p);
        if (!value.empty()) {
            return value;
        }
    }
    return "";
}

// The IQ strategies write most counts and parameters as JSON numbers: a number member reads as its decimal text,
// so that the parameter line and the audit show them as well as the string ones.
std::string INT_ScalarText(int32_t doc, const std::string& path) {
    const std::string text = INT_ST_JsonText(doc, path);
    if (!text.empty() || doc <= 0) {
        return text;
    }
    const std::string number = plain::Trim(W_JSON_GetNumberByPathUtf8(doc, path));
    return W_JSON_GetLastError() == 0 ? number : std::string();
}

// The element count of the array at the path; 0 when it is missing, empty or the library reports an error.
int32_t INT_ArrayLength(int32_t doc, const std::string& path) {
    if (doc <= 0) {
        return 0;
    }
    const int32_t n = W_JSON_ArrayGetLengthEx(doc, HTP_Utf8ToWide(path));
    return n > 0 && W_JSON_GetLastError() == 0 ? n : 0;
}

// The first array of the two paths that has elements; "" when neither has.
std::string INT_NonEmptyArray(int32_t doc, const char* first, const char* second) {
    if (INT_ArrayLength(doc, first) > 0) {
        return first;
    }
    return INT_ArrayLength(doc, second) > 0 ? second : "";
}

int32_t INT_CharCount(const std::string& text) {
    int32_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Parses a reply through the result reader (JSON unwrapped from the text included), else directly when the text
// is JSON-enclosed. 0 when there is no document; the caller frees one.
int32_t INT_ParseReply(const std::string& text) {
    int32_t doc = 0;
    if (INT_ST_ParseResultJson(text, doc) == 1 && doc > 0) {
        return doc;
    }
    if (INT_ST_LooksLikeJson(text)) {
        doc = W_JSON_ParseStringUtf8(plain::Trim(text));
        return doc > 0 ? doc : 0;
    }
    return 0;
}

void INT_AppendBlock(std::string& text, const std::string& separator, const std::string& block) {
    if (!text.empty()) {
        text += separator;
    }
    text += block;
}

struct LiveTasks {
    std::vector<std::string> ids, tools, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    int32_t count = 0;
};

LiveTasks INT_TakeSnapshot() {
    LiveTasks t;
    IQAsync_Snapshot(t.ids, t.tools, t.statuses, t.elapsed, t.progress, t.previews, t.count);
    return t;
}

std::string INT_Index(int32_t n) {
    return "[" + std::to_string(n) + "] ";
}

}  // namespace

std::string INT_ST_HeadText(const std::string& text, int32_t n) {
    size_t end = 0;
    for (int32_t kept = 0; end < text.size() && kept < n; ++kept) {
        do {
            ++end;
        } while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return text.substr(0, end);
}

std::string INT_ST_ClipText(const std::string& text, int32_t limit) {
    if (limit <= 0) {
        return "";
    }
    if (INT_CharCount(text) <= limit) {
        return text;
    }
    return INT_ST_HeadText(text, limit) + kCrLf + "[...trimmed...]";
}

std::string INT_ST_TaskStatusName(int32_t status) {
    switch (status) {
        case kIQQueued:
            return "PENDING";
        case kIQRunning:
            return "RUNNING";
        case kIQCompleted:
            return "COMPLETED";
        case kIQFailed:
            return "FAILED";
        default:
            return "UNKNOWN";
    }
}

std::string INT_ST_TraceRequestHeader(const std::string& request) {
    const std::string trimmed = plain::Trim(request);
    if (trimmed.empty()) {
        return "";
    }
    const int32_t doc = W_JSON_ParseStringUtf8(trimmed);
    if (doc <= 0) {
        return INT_ST_ClipText(trimmed, kRequestClipChars);
    }
    const std::string prompt = INT_First(doc, kPromptPaths);
    const struct {
        const char* label;
        std::string value;
    } lines[] = {{"Model: ", INT_ST_JsonText(doc, "model")},
                 {"Model #2: ", INT_ST_JsonText(doc, "model_secondary")},
                 {"IQ tools: ", INT_ST_JsonText(doc, "iq_tools")},
                 {"IQ flow: ", INT_ST_JsonText(doc, "iq_exec_mode")}};
    W_JSON_FreeHandle(doc);
    std::string text;
    for (const auto& line : lines) {
        if (!line.value.empty()) {
            text += line.label + line.value + kCrLf;
        }
    }
    if (!text.empty()) {
        text += kCrLf;
    }
    if (!prompt.empty()) {
        text += std::string("Prompt:") + kCrLf + prompt;
    }
    return plain::Trim(text);
}

std::string INT_ST_TraceStepsText(int32_t doc) {
    std::string text;
    const std::string reasoning = INT_First(doc, kReasoningPaths);
    if (!reasoning.empty()) {
        text = reasoning + kCrLf + kCrLf;
    }
    const std::string steps = INT_NonEmptyArray(doc, "steps_detail", "result.steps_detail");
    const int32_t n = steps.empty() ? 0 : INT_ArrayLength(doc, steps);
    for (int32_t i = 0; i < n; ++i) {
        const std::string element = steps + "[" + std::to_string(i) + "]";
        const std::string description = INT_ST_JsonText(doc, element + ".description");
        const std::string stepReasoning = INT_ST_JsonText(doc, element + ".reasoning");
        const std::string result = INT_ST_JsonText(doc, element + ".result");
        if (description.empty() && stepReasoning.empty() && result.empty()) {
            continue;  // the numbering keeps the gap, so a step reads as the strategy counted it
        }
        text += "Step " + std::to_string(i + 1) + ": " + description + kCrLf;
        if (!stepReasoning.empty()) {
            text += "Reasoning: " + stepReasoning + kCrLf;
        }
        if (!result.empty()) {
            text += "Result: " + result + kCrLf;
        }
        text += kCrLf;
    }
    return plain::Trim(text);
}

std::string INT_ST_TraceStepsFromReply(const std::string& reply) {
    if (plain::Trim(reply).empty()) {
        return "";
    }
    const int32_t doc = INT_ParseReply(reply);
    if (doc == 0) {
        return "";
    }
    const std::string text = INT_ST_TraceStepsText(doc);
    W_JSON_FreeHandle(doc);
    return text;
}

std::string INT_ST_TraceParamAudit(const std::string& reply) {
    if (plain::Trim(reply).empty()) {
        return "";
    }
    const int32_t doc = INT_ParseReply(reply);
    if (doc == 0) {
        return "";
    }
    const std::string steps = INT_First(doc, {"requested_max_steps", "max_steps_requested"}, &INT_ScalarText);
    const std::string votes = INT_First(doc, {"requested_vote_count", "vote_count_requested"}, &INT_ScalarText);
    const std::string effective = INT_ScalarText(doc, "effective_vote_count");
    const std::string successful = INT_ScalarText(doc, "successful_responses");
    W_JSON_FreeHandle(doc);
    std::string line;
    if (!steps.empty()) {
        line = "CoT requested_steps=" + steps;
    }
    if (!votes.empty() || !effective.empty() || !successful.empty()) {
        const auto shown = [](const std::string& v) { return v.empty() ? std::string("?") : v; };
        INT_AppendBlock(line, " | ",
                        "MultiVote requested=" + shown(votes) + ", effective=" + shown(effective) +
                            ", successful=" + shown(successful));
    }
    return plain::Trim(line);
}

std::string INT_ST_TraceFinalText(int32_t doc) {
    std::string text = INT_First(doc, kFinalPathsBeforeExecutions);
    if (text.empty()) {
        text = INT_ST_LastExecutionOutput(doc, "executions");
    }
    if (text.empty()) {
        text = INT_ST_LastExecutionOutput(doc, "result.executions");
    }
    if (text.empty()) {
        text = INT_First(doc, kFinalPathsAfterExecutions);
    }
    return plain::Trim(text);
}

bool INT_ST_TraceNestedReply(int32_t doc, int32_t& nested) {
    nested = 0;
    const std::string raw = INT_First(doc, kNestedReplyPaths);
    if (!raw.empty()) {
        nested = INT_ParseReply(raw);
    }
    return nested > 0;
}

void INT_ST_TraceExecutions(int32_t doc,
                            std::string& prompt,
                            std::string& thinking,
                            std::string& output,
                            int32_t& count) {
    const std::string array = INT_ArrayLength(doc, "executions") > 0 ? "executions" : "result.executions";
    const int32_t n = INT_ArrayLength(doc, array);
    for (int32_t i = 0; i < n; ++i) {
        const std::string element = array + "[" + std::to_string(i) + "]";
        const std::string number = std::to_string(i + 1);
        ++count;
        std::string executor = INT_ST_JsonText(doc, element + ".executor");
        if (executor.empty()) {
            executor = "Exec " + number;
        }
        const std::string flow = INT_ST_JsonText(doc, element + ".flow_mode");
        const std::string transport = INT_ST_JsonText(doc, element + ".transport");
        const std::string status = INT_ST_JsonText(doc, element + ".status");
        const std::string input = INT_ST_JsonText(doc, element + ".input_prompt");
        const std::string response = INT_ST_JsonText(doc, element + ".response");
        std::string raw = INT_ST_JsonText(doc, element + ".response_raw");
        if (raw.empty()) {
            raw = response;
        }
        const std::string tag = INT_Index(i + 1) + executor + " [" + status + "]" + kCrLf;
        if (!input.empty()) {
            prompt += std::string(kCrLf) + kCrLf + INT_Index(i + 1) + executor;
            if (!flow.empty() || !transport.empty()) {
                prompt += " (" + flow + (transport.empty() ? "" : "/" + transport) + ")";
            }
            prompt += kCrLf + input;
        }
        std::string e = raw.empty() ? std::string() : INT_ST_ResultDisplayTextOf(raw);
        if (e.empty()) {
            e = response;
        }
        if (!e.empty()) {
            INT_AppendBlock(output, std::string(kCrLf) + kCrLf, tag + e);
        }
        const std::string steps = raw.empty() ? std::string() : INT_ST_TraceStepsFromReply(raw);
        if (!steps.empty()) {
            INT_AppendBlock(thinking, std::string(kCrLf) + kCrLf, tag + steps);
        }
        const std::string audit = raw.empty() ? std::string() : INT_ST_TraceParamAudit(raw);
        if (!audit.empty()) {
            INT_AppendBlock(thinking, kCrLf, INT_Index(i + 1) + "Param audit: " + audit);
        }
    }
}

namespace {

std::string INT_IqParamsLine(int32_t doc) {
    std::string joined;
    for (const IqParam& p : kIqParams) {
        const std::string name = p.name;
        std::string value = INT_ScalarText(doc, "iq_params." + name);
        if (value.empty()) {
            value = INT_ScalarText(doc, "result.iq_params." + name);
        }
        if (!value.empty()) {
            INT_AppendBlock(joined, ", ", p.label + value);
        }
    }
    return joined;
}

struct CanonicalTexts {
    std::string status, kind, display, machineJson, machineText;
};

CanonicalTexts INT_CanonicalTexts(const std::string& source, const std::string& reply) {
    CanonicalTexts c;
    int32_t record = 0;
    if (INT_ST_CanonicalizeResult(source, reply, "", record) == 0 || record <= 0) {
        return c;
    }
    c.status = INT_ST_JsonText(record, "status");
    c.kind = INT_ST_JsonText(record, "kind");
    c.display = INT_ST_JsonText(record, "display_text");
    c.machineJson = INT_ST_JsonText(record, "machine_json");
    c.machineText = INT_ST_JsonText(record, "machine_text");
    W_JSON_FreeHandle(record);
    return c;
}

std::string INT_FirstNonEmpty(std::initializer_list<const std::string*> texts) {
    for (const std::string* t : texts) {
        if (!t->empty()) {
            return *t;
        }
    }
    return "";
}

}  // namespace

void INT_ST_BuildTraceTexts(const std::string& source,
                            const std::string& reply,
                            std::string& prompt,
                            std::string& thinking,
                            std::string& output) {
    if (plain::Trim(reply).empty()) {
        return;
    }
    const CanonicalTexts c = INT_CanonicalTexts(source, reply);
    const int32_t doc = INT_ParseReply(reply);
    if (doc == 0) {
        output = INT_FirstNonEmpty({&c.display, &c.machineJson, &c.machineText});
        return;
    }
    std::string status = INT_First(doc, {"status", "result.status"});
    if (!c.status.empty()) {
        status = c.status;
    }
    const std::string replyPrompt = INT_First(doc, kPromptPaths);
    if (!replyPrompt.empty()) {
        INT_AppendBlock(prompt, std::string(kCrLf) + kCrLf, std::string("Prompt:") + kCrLf + replyPrompt);
    }
    const std::string params = INT_IqParamsLine(doc);
    if (!params.empty()) {
        INT_AppendBlock(prompt, std::string(kCrLf) + kCrLf, "IQ Params: " + params);
    }
    std::string final = INT_FirstNonEmpty({&c.machineJson, &c.machineText, &c.display});
    if (final.empty()) {
        final = INT_ST_TraceFinalText(doc);
    }
    int32_t count = 0;
    INT_ST_TraceExecutions(doc, prompt, thinking, output, count);
    int32_t nested = 0;
    if (INT_ST_TraceNestedReply(doc, nested)) {
        if (final.empty()) {
            final = INT_ST_TraceFinalText(nested);
        }
        if (count == 0) {
            INT_ST_TraceExecutions(nested, prompt, thinking, output, count);
        }
        const std::string steps = INT_ST_TraceStepsText(nested);
        if (plain::Trim(thinking).empty() && !plain::Trim(steps).empty()) {
            thinking = steps;
        }
        W_JSON_FreeHandle(nested);
    }
    W_JSON_FreeHandle(doc);
    if (final.empty()) {
        final = INT_ST_ResultDisplayTextOf(reply);
    }
    if (!final.empty()) {
        output =
            "Final output:" + std::string(kCrLf) + final + (output.empty() ? "" : kCrLf + std::string(kCrLf) + output);
    }
    if (!status.empty()) {
        output = "Status: " + status + (output.empty() ? "" : kCrLf + std::string(kCrLf) + output);
    }
    if (!c.kind.empty()) {
        output = "Kind: " + c.kind + (output.empty() ? "" : kCrLf + output);
    }
}

void INT_ST_AppendLiveTasks(std::string& thinking) {
    const LiveTasks t = INT_TakeSnapshot();
    if (t.count < 1) {
        return;
    }
    std::string text = std::string("Live async tasks:") + kCrLf;
    for (int32_t k = 1; k <= t.count; ++k) {
        text += INT_Index(k) + t.tools[k] + " | " + INT_ST_TaskStatusName(t.statuses[k]);
        const std::string progress = plain::Trim(t.progress[k]);
        const std::string preview = plain::Trim(t.previews[k]);
        if (!progress.empty()) {
            text += " | " + progress;
        }
        if (!preview.empty()) {
            text += " | " + INT_ST_HeadText(preview, kLiveTaskPreviewChars);
        }
        text += kCrLf;
    }
    if (!plain::Trim(thinking).empty()) {
        thinking += std::string(kCrLf) + kCrLf;
    }
    thinking += plain::Trim(text);
}

void INT_ST_AppendLiveOutput(std::string& output) {
    const std::string separator = std::string(kCrLf) + kCrLf;
    const LiveTasks t = INT_TakeSnapshot();
    if (t.count >= 1) {
        std::string text = std::string("Intermediate output (live):") + kCrLf;
        for (int32_t k = 1; k <= t.count; ++k) {
            const std::string progress = plain::Trim(t.progress[k]);
            const std::string preview = plain::Trim(t.previews[k]);
            if (progress.empty() && preview.empty()) {
                continue;
            }
            text += INT_Index(k) + t.tools[k] + " [" + INT_ST_TaskStatusName(t.statuses[k]) + "]";
            if (!progress.empty()) {
                text += " | " + progress;
            }
            if (!preview.empty()) {
                text += kCrLf + INT_ST_HeadText(preview, kLiveOutputPreviewChars);
            }
            text += kCrLf;
        }
        INT_AppendBlock(output, separator, plain::Trim(text));
    }
    const std::string progress = plain::Trim(INT_ST_RecallUtf8("IQ_Progress"));
    if (!progress.empty()) {
        INT_AppendBlock(output, separator, "IQ_Progress: " + progress);
    }
    const std::string result = plain::Trim(INT_ST_RecallUtf8("IQ_Result"));
    if (!result.empty()) {
        std::string shown = plain::Trim(INT_ST_ResultDisplayTextOf(result));
        if (shown.empty()) {
            shown = INT_ST_HeadText(result, kIqResultSnapshotChars);
        }
        if (!shown.empty()) {
            INT_AppendBlock(output, separator, std::string("IQ_Result snapshot:") + kCrLf + shown);
        }
    }
}
