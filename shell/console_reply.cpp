// Reply readers of the console tool-call mode (see console_reply.h). Every reading parses its own copy of the text
// and frees it before it returns; only JSON string values count.
#include "config/plain_text.h"
#include "shell/console_reply.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "json/json.h"
#include "tools/registry/dispatch.h"

namespace {

constexpr int32_t kMaxUnwrapSteps = 6;
constexpr int32_t kMaxHeaderStrips = 4;
constexpr DWORD kPumpSliceMs = 25;

// The keys that may hold a reply's answer, in the order they are tried.
constexpr std::array<const char*, 42> kAnswerKeys = {
    "response_raw",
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
    "content[0].text",
};

using plain::Lower;
using plain::Trim;
using plain::Upper;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// A parsed copy of a text, freed when it goes out of scope; 0 when the text is no JSON.
class ParsedText {
  public:
    explicit ParsedText(const std::string& text) : doc_(text.empty() ? 0 : W_JSON_ParseStringUtf8(text)) {}
    ~ParsedText() { W_JSON_FreeHandleIfValid(doc_); }
    ParsedText(const ParsedText&) = delete;
    ParsedText& operator=(const ParsedText&) = delete;
    bool ok() const { return doc_ > 0; }
    // The string at `path`; empty for a missing member or a value of another type.
    std::string At(const std::string& path) const {
        if (doc_ <= 0 || W_JSON_GetTypeByPathUtf8(doc_, path) != kJsonTypeString) {
            return std::string();
        }
        return W_JSON_GetStringByPathUtf8(doc_, path);
    }

  private:
    int32_t doc_;
};

std::string StripChannelHeader(const std::string& input) {
    std::string text = Trim(input);
    const size_t message = Lower(text).find("<|message|>");
    if (message != std::string::npos) {
        text = Trim(text.substr(message + 11));
    }
    while (StartsWith(text, "<|") && text.find("|>") != std::string::npos) {
        size_t next = text.find("|>") + 2;
        while (next < text.size() && text[next] == ' ') {
            ++next;
        }
        text = text.substr(next);
    }
    return Trim(text);
}

std::string StripChannelMarkers(const std::string& input) {
    std::string text = Trim(input);
    for (int32_t pass = 0; pass < kMaxHeaderStrips; ++pass) {
        const std::string stripped = StripChannelHeader(text);
        if (stripped.empty() || stripped == text) {
            break;
        }
        text = stripped;
    }
    return Trim(text);
}

std::string Unescape(std::string text) {
    ReplaceAll(text, "\\\\r\\\\n", "\r\n");
    ReplaceAll(text, "\\r\\n", "\r\n");
    ReplaceAll(text, "\\\\n", "\n");
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "\\\\t", "\t");
    ReplaceAll(text, "\\t", "\t");
    ReplaceAll(text, "\\\"", "\"");
    return text;
}

bool IsMeaningfulBlock(const std::string& block) {
    const std::string text = Lower(Trim(Unescape(block)));
    if (text.size() < 10) {
        return false;
    }
    const bool aboutMarkers = text.find("inside [beg]") != std::string::npos ||
                              text.find("inside [end]") != std::string::npos ||
                              text.find("between [beg]") != std::string::npos;
    if (aboutMarkers && text.size() < 96) {
        return false;
    }
    const auto alnum = std::count_if(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return alnum >= 8;
}

// The longest meaningful "[BEG]" .. "[END]" block, or empty.
std::string ExtractBegEnd(const std::string& input) {
    const std::string text = Unescape(StripChannelMarkers(input));
    const std::string upper = Upper(text);
    std::string best;
    size_t from = 0;
    while ((from = upper.find("[BEG]", from)) != std::string::npos) {
        const size_t start = from + 5;
        const size_t end = upper.find("[END]", start);
        from += 1;
        if (end == std::string::npos) {
            continue;
        }
        const std::string block = Unescape(Trim(text.substr(start, end - start)));
        if (IsMeaningfulBlock(block) && block.size() > best.size()) {
            best = block;
        }
    }
    return Trim(best);
}

bool LooksLikeJson(const std::string& input) {
    const std::string text = Trim(input);
    return text.size() >= 2 &&
           ((text.front() == '{' && text.back() == '}') || (text.front() == '[' && text.back() == ']'));
}

std::string TextFromDoc(const ParsedText& doc) {
    for (const char* key : kAnswerKeys) {
        std::string value = doc.At(key);
        if (!Trim(value).empty()) {
            return value;
        }
    }
    return std::string();
}

// The status of a reply as written: "status", else "result.status", lower-cased and trimmed.
std::string RawStatus(const ParsedText& doc) {
    std::string status = Lower(Trim(doc.At("status")));
    if (status.empty()) {
        status = Lower(Trim(doc.At("result.status")));
    }
    return status;
}

std::string InnerText(const ParsedText& doc) {
    std::string inner = doc.At("content[0].text");
    if (inner.empty()) {
        inner = doc.At("result.content[0].text");
    }
    return StripChannelMarkers(inner);
}

std::string NormalizeStatusWord(const std::string& status) {
    struct Row {
        std::initializer_list<const char*> words;
        const char* normalised;
    };
    const Row rows[] = {
        {{"ok", "completed", "complete", "success", "succeeded"}, "completed"},
        {{"partial", "partially_completed"}, "partial"},
        {{"processing", "pending", "running"}, "processing"},
        {{"action_required", "requires_input", "needs_input", "awaiting_input", "clarification_required"},
         "action_required"},
    };
    for (const Row& row : rows) {
        for (const char* word : row.words) {
            if (status == word) {
                return row.normalised;
            }
        }
    }
    if (INT_ConsoleReply_IsFailureStatus(status) != 0) {
        return status;
    }
    return "unknown";
}

// Dispatches the calling thread's messages for about `ms` milliseconds; a quit request is kept for the caller.
void PumpMessagesFor(int32_t ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (static_cast<int64_t>(elapsed) >= ms) {
            return;
        }
        Sleep(std::min<DWORD>(static_cast<DWORD>(ms) - elapsed, kPumpSliceMs));
    }
}

// One in-process "IQTools::GetResult" call; empty when the dispatcher produced nothing.
std::string PollTask(const std::string& arguments) {
    const int32_t request = W_JSON_ParseString(L"{}");
    if (request <= 0) {
        return std::string();
    }
    std::string reply;
    if (W_JSON_SetStringByPath(request, L"params.name", L"IQTools::GetResult") != 0 ||
        W_JSON_SetRawJsonByPath(request, L"params.arguments", W_JSON_Utf8ToWString(arguments)) != 0) {
        W_JSON_FreeHandle(request);
        return std::string();
    }
    const int32_t result = DispatchToolsCall(request);
    W_JSON_FreeHandle(request);
    if (result > 0) {
        reply = W_JSON_WStringToUtf8(W_JSON_ToString(result, 0, 0));
        W_JSON_FreeHandle(result);
    }
    return reply;
}

}  // namespace

std::string INT_ConsoleReply_Status(const std::string& reply) {
    const std::string text = StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    const ParsedText doc(text);
    if (!doc.ok()) {
        return "unknown";
    }
    std::string status = RawStatus(doc);
    const ParsedText inner(InnerText(doc));
    if (inner.ok()) {
        const std::string innerStatus = RawStatus(inner);
        if (!innerStatus.empty()) {
            status = innerStatus;
        }
    }
    return NormalizeStatusWord(status);
}

int32_t INT_ConsoleReply_ParseTask(const std::string& reply, std::string& taskId, std::string& status) {
    taskId.clear();
    status.clear();
    if (Trim(reply).empty()) {
        return 0;
    }
    const ParsedText doc(Trim(reply));
    if (!doc.ok()) {
        return 0;
    }
    taskId = Trim(doc.At("task_id"));
    status = Lower(Trim(doc.At("status")));
    if (taskId.empty()) {
        taskId = Trim(doc.At("result.task_id"));
    }
    if (status.empty()) {
        status = Lower(Trim(doc.At("result.status")));
    }
    if (taskId.empty() || status.empty()) {
        const std::string innerText = Trim(doc.At("content[0].text"));
        const ParsedText inner(innerText);
        if (inner.ok()) {
            const std::string innerId = Trim(inner.At("task_id"));
            const std::string innerStatus = Lower(Trim(inner.At("status")));
            taskId = innerId.empty() ? taskId : innerId;
            status = innerStatus.empty() ? status : innerStatus;
        }
    }
    return taskId.empty() ? 0 : 1;
}

std::string INT_ConsoleReply_AnswerText(const std::string& reply) {
    std::string text = StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    for (int32_t step = 0; step < kMaxUnwrapSteps && LooksLikeJson(text); ++step) {
        const ParsedText doc(text);
        if (!doc.ok()) {
            break;
        }
        const std::string next = StripChannelMarkers(TextFromDoc(doc));
        if (next.empty() || Lower(next) == Lower(text)) {
            break;
        }
        text = next;
    }
    const std::string unwrappedBlock = ExtractBegEnd(text);
    const std::string replyBlock = ExtractBegEnd(reply);
    const std::string& block = replyBlock.size() > unwrappedBlock.size() ? replyBlock : unwrappedBlock;
    return block.empty() ? text : block;
}

std::string INT_ConsoleReply_Truncate(const std::string& text, int32_t limit) {
    if (limit <= 0) {
        return std::string();
    }
    if (text.size() <= static_cast<size_t>(limit)) {
        return text;
    }
    const size_t keep = limit - 120 < 64 ? static_cast<size_t>(limit) : static_cast<size_t>(limit - 120);
    return text.substr(0, keep) + "\r\n[...truncated " + std::to_string(text.size() - keep) +
           " chars for transport...]";
}

std::string INT_ConsoleReply_EscapeControlChars(const std::string& input) {
    std::string text = input;
    ReplaceAll(text, "\\", "\\\\");
    ReplaceAll(text, "\"", "\\\"");
    ReplaceAll(text, "\r\n", "\\r\\n");
    ReplaceAll(text, "\r", "\\r");
    ReplaceAll(text, "\n", "\\n");
    return text;
}

int32_t INT_ConsoleReply_IsFailureStatus(const std::string& status) {
    const std::string word = Lower(Trim(status));
    return (word == "failed" || word == "error" || word == "not_found" || word == "timeout") ? 1 : 0;
}

std::string INT_ConsoleReply_WaitForTask(const std::string& taskId, int32_t maxSeconds) {
    const std::string id = Trim(taskId);
    if (id.empty()) {
        return std::string();
    }
    // Each poll is followed by a pause of about two seconds, so the number of polls stands for the wait.
    const int32_t pollLimit = maxSeconds <= 0 ? 0 : std::max(1, maxSeconds / 2);
    const std::string arguments = "{\"task_id\":\"" + W_JSON_EscapeStringUtf8(id) + "\"}";
    std::string last;
    for (int32_t polls = 1;; ++polls) {
        const std::string reply = PollTask(arguments);
        if (!reply.empty()) {
            last = reply;
        }
        std::string foundId;
        std::string status;
        if (INT_ConsoleReply_ParseTask(last, foundId, status) != 0) {
            if (status == "completed") {
                const std::string inner = INT_ConsoleReply_Status(INT_ConsoleReply_AnswerText(last));
                if (inner != "processing") {
                    break;
                }
            } else if (status == "failed" || status == "not_found") {
                break;
            }
        } else {
            const std::string lower = Lower(last);
            if (lower.find("\"status\":\"completed\"") != std::string::npos ||
                lower.find("\"status\":\"failed\"") != std::string::npos ||
                lower.find("\"status\":\"not_found\"") != std::string::npos) {
                break;
            }
        }
        if (pollLimit > 0 && polls >= pollLimit) {
            break;
        }
        PumpMessagesFor(kTaskPollPauseMs);
    }
    return last;
}
