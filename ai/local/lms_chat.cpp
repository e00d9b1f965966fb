// Local chat with retries and prompt recovery.
//
// No state of its own beyond the client state (lms_state.cpp): every exchange overwrites the last reasoning, the
// last response kind and the error fields. LMS_SimpleChat admits one thread at a time; LMS_ChatWithRecovery called
// directly, the single exchange and the tool loop have no such guard. No lock is held during an exchange.
#include "ai/local/lms_chat.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "ai/local/lms_instances.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_op_guard.h"
#include "ai/local/lms_routing.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int32_t kMaxReasoningLines = 400;
constexpr int32_t kToolRounds = 6;

lmsguard::OpFlag g_simpleChatGuard;
std::atomic<LMS_SleepFn> g_sleep{nullptr};

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string StringAt(int32_t doc, const std::string& path) {
    return W_JSON_GetStringByPathUtf8(doc, path);
}

std::string FirstNonBlank(int32_t doc, const std::vector<const char*>& paths) {
    for (const char* path : paths) {
        const std::string value = StringAt(doc, path);
        if (!plain::Trim(value).empty()) {
            return value;
        }
    }
    return std::string();
}

// Reasoning lines that are the model talking to itself rather than the answer.
bool IsReasoningChatter(const std::string& line) {
    const std::string up = plain::Upper(line);
    static const char* const kStarts[] = {"THINKING ", "DRAFT ",     "WAIT,",          "WAIT ",
                                          "LOOKS ",    "THIS LOOKS", "FINAL CHARACTER"};
    static const char* const kParts[] = {"ANALYZE THE REQUEST", "FINAL CHECK",    "OUTPUT GENERATION",
                                         "FINAL DECISION TEXT", "FINAL RESPONSE", "FINAL ANSWER",
                                         "REVISED TEXT",        "GOAL:"};
    if (!up.empty() && up.back() == ':') {
        return true;
    }
    for (const char* s : kStarts) {
        if (StartsWith(up, s)) {
            return true;
        }
    }
    for (const char* p : kParts) {
        if (Contains(up, p)) {
            return true;
        }
    }
    return false;
}

std::string SystemContext(const std::string& systemText) {
    const std::string system = plain::Trim(systemText);
    return system.empty() ? std::string() : "System context:" + std::string(kCrLf) + system + kCrLf + kCrLf;
}

// One ask of one instance, with the request marks around it.
std::string AskInstance(const std::string& instance,
                        const std::string& systemText,
                        const std::string& userText,
                        float temperature,
                        int32_t maxTokens,
                        int32_t useTools) {
    const int64_t start = INT_LMS_NowMs();
    INT_LMS_MarkRequestStart(instance);
    const std::string reply =
        useTools != 0 ? LMS_ChatToolLoop(instance, systemText, userText, temperature, maxTokens, kToolRounds)
                      : INT_LMS_ChatSystemUser(instance, systemText, userText, temperature, maxTokens);
    INT_LMS_MarkRequestEnd(instance, static_cast<double>(INT_LMS_ElapsedMs(start)));
    return reply;
}

}  // namespace

// --- pauses

int32_t INT_LMS_PauseUnitMs() {
    const int32_t delay = INT_LMS_RetryDelayMs();
    return delay < 50 ? 350 : (delay > 5000 ? 5000 : delay);
}

void INT_LMS_SetSleep(LMS_SleepFn fn) {
    g_sleep.store(fn);
}

void INT_LMS_Sleep(int32_t ms) {
    const LMS_SleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else if (ms > 0) {
        Sleep(static_cast<DWORD>(ms));
    }
}

// --- request and exchange

std::string INT_LMS_BuildChatRequest(const std::string& model,
                                     const std::string& messagesJson,
                                     float temperature,
                                     int32_t maxTokens,
                                     const std::string& toolsJson) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    const std::string temperatureText = temperature <= 0 ? "0.7" : INT_LMS_FormatTemperature(temperature);
    bool ok = W_JSON_SetStringByPathUtf8(doc.get(), "model", model) == 0 &&
              W_JSON_SetValueByPath(doc.get(), L"temperature", INT_LMS_ToWide(temperatureText), 4) == 0 &&
              W_JSON_SetNumberByPathLong(doc.get(), L"max_tokens", maxTokens > 0 ? maxTokens : 100) == 0 &&
              W_JSON_SetBooleanByPath(doc.get(), L"stream", 0) == 0 &&
              W_JSON_SetRawJsonByPath(doc.get(), L"messages", INT_LMS_ToWide(messagesJson)) == 0;
    if (ok && !plain::Trim(toolsJson).empty() &&
        W_JSON_SetRawJsonByPath(doc.get(), L"tools", INT_LMS_ToWide(toolsJson)) == 0) {
        ok = W_JSON_SetStringByPath(doc.get(), L"tool_choice", L"auto") == 0;
    }
    if (ok && INT_LMS_ModelTTL() > 0) {
        ok = W_JSON_SetNumberByPathLong(doc.get(), L"ttl", INT_LMS_ModelTTL()) == 0;
    }
    const std::string text = ok ? INT_LMS_ToUtf8(W_JSON_ToString(doc.get(), 0, 0)) : std::string();
    return text;
}

bool INT_LMS_PostChatJson(const std::string& url, const std::string& request, int32_t& status, std::string& response) {
    int32_t resolveMs = 0, connectMs = 0, sendMs = 0, receiveMs = 0;
    INT_LMS_SaveAndSetChatTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    INT_LMS_BearerRequest("POST", url, request, status, response);
    INT_LMS_RestoreTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    return status >= 200 && status <= 299;
}

bool INT_LMS_PostChatCompletion(const std::string& request, int32_t& status, std::string& response) {
    return INT_LMS_PostChatJson(INT_LMS_BaseUrl() + "/chat/completions", request, status, response);
}

std::string INT_LMS_ChatOnce(const std::string& selection,
                             const std::string& messagesJson,
                             float temperature,
                             int32_t maxTokens) {
    INT_LMS_SetLastReasoning("");
    INT_LMS_SetLastResponseId("");
    INT_LMS_SetLastIntegrations("");
    INT_LMS_EnsureInit();
    std::string primary;
    std::string fallback;
    LMS_ResolveModelSelection(selection, 0, primary, fallback);
    if (primary.empty()) {
        INT_LMS_SetError(kLmsErrNoModel, "No currently loaded model available.");
        INT_LMS_SetLastResponseKind(0);
        return std::string();
    }
    const std::string request = INT_LMS_BuildChatRequest(primary, messagesJson, temperature, maxTokens, "");
    if (request.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to create request JSON.");
        INT_LMS_SetLastResponseKind(0);
        return std::string();
    }
    int32_t status = 0;
    std::string answer;
    if (!INT_LMS_PostChatCompletion(request, status, answer)) {
        INT_LMS_SetError(kLmsErrRequest, "HTTP Error " + plain::NumB(status) + ": " + HTP_GetLastErrorText());
        INT_LMS_SetLastReasoning("");
        INT_LMS_SetLastResponseKind(0);
        return std::string();
    }
    const std::string reasoning = INT_LMS_ExtractReasoning(answer);
    INT_LMS_SetLastReasoning(reasoning);
    std::string text = INT_LMS_ExtractAssistantText(answer);
    if (plain::Trim(text).empty()) {
        text = INT_LMS_AnswerFromReasoning(reasoning);
    }
    if (plain::Trim(text).empty()) {
        INT_LMS_SetLastReasoning("");
        INT_LMS_SetLastResponseKind(0);
        const bool parsed = static_cast<bool>(JsonDoc(W_JSON_ParseStringUtf8(answer)));
        if (parsed) {
            INT_LMS_SetError(kLmsErrEmpty, "Empty assistant content in LM response.");
        } else {
            INT_LMS_SetError(kLmsErrBuildParse, "Failed to parse response JSON");
        }
        return std::string();
    }
    INT_LMS_ClearError();
    INT_LMS_SetLastResponseKind(1);
    return text;
}

std::string INT_LMS_SystemUserMessages(const std::string& systemText, const std::string& userText) {
    const std::string user = "{\"role\":\"user\",\"content\":\"" + W_JSON_EscapeStringUtf8(userText) + "\"}";
    if (plain::Trim(systemText).empty()) {
        return "[" + user + "]";
    }
    return "[{\"role\":\"system\",\"content\":\"" + W_JSON_EscapeStringUtf8(systemText) + "\"}," + user + "]";
}

std::string INT_LMS_ChatSystemUser(const std::string& model,
                                   const std::string& systemText,
                                   const std::string& userText,
                                   float temperature,
                                   int32_t maxTokens) {
    return INT_LMS_ChatOnce(model, INT_LMS_SystemUserMessages(systemText, userText), temperature, maxTokens);
}

// --- answer readers

std::string INT_LMS_ReadAssistantContent(int32_t doc) {
    if (doc <= 0) {
        return std::string();
    }
    const std::string content = StringAt(doc, "choices[0].message.content");
    if (!plain::Trim(content).empty()) {
        return content;
    }
    if (W_JSON_GetTypeByPath(doc, L"choices[0].message.content") == 2) {
        std::string joined;
        const int32_t n = W_JSON_ArrayGetLength(doc, L"choices[0].message.content");
        for (int32_t i = 0; i < n; ++i) {
            const std::string part = "choices[0].message.content[" + std::to_string(i) + "]";
            std::string piece = StringAt(doc, part + ".text");
            if (piece.empty()) {
                piece =
                    W_JSON_GetTypeByPathUtf8(doc, part) == 3 ? StringAt(doc, part) : StringAt(doc, part + ".content");
            }
            joined += piece;
        }
        if (!plain::Trim(joined).empty()) {
            return joined;
        }
    }
    return FirstNonBlank(doc, {"choices[0].text", "choices[0].message.text", "output_text", "response", "text"});
}

std::string INT_LMS_ExtractAssistantText(const std::string& answer) {
    const JsonDoc doc(plain::Trim(answer).empty() ? 0 : W_JSON_ParseStringUtf8(answer));
    const std::string text = INT_LMS_ReadAssistantContent(doc.get());
    return text;
}

std::string INT_LMS_ExtractReasoning(const std::string& answer) {
    const JsonDoc doc(plain::Trim(answer).empty() ? 0 : W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return std::string();
    }
    const std::string text =
        FirstNonBlank(doc.get(), {"choices[0].message.reasoning", "choices[0].message.reasoning_content",
                                  "choices[0].reasoning", "reasoning", "reasoning_content"});
    return text;
}

// Reasoning models sometimes put the whole answer into their reasoning and leave the content empty. This picks
// the most answer-like line: a quoted sentence, or the longest plain line, skipping the model's self-talk, and
// stops at the first blank line after a candidate was found.
std::string INT_LMS_AnswerFromReasoning(const std::string& reasoning) {
    std::string text = plain::Trim(reasoning);
    if (text.empty()) {
        return std::string();
    }
    std::string normalised;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normalised += text[i];
        }
    }
    std::string candidate;
    size_t start = 0;
    for (int32_t i = 1; i <= kMaxReasoningLines && start <= normalised.size(); ++i) {
        size_t end = normalised.find('\n', start);
        if (end == std::string::npos) {
            end = normalised.size();
        }
        const std::string line = plain::Trim(normalised.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            if (i > 1 && !candidate.empty()) {
                break;
            }
            continue;
        }
        if (IsReasoningChatter(line)) {
            continue;
        }
        const size_t close = line.size() > 1 ? line.find('"', 1) : std::string::npos;
        if (line[0] == '"' && close != std::string::npos && close >= 2 &&
            !plain::Trim(line.substr(1, close - 1)).empty()) {
            candidate = plain::Trim(line.substr(1, close - 1));
            continue;
        }
        const size_t open = line.find('"');
        const size_t next = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        if (next != std::string::npos && next > open + 1) {
            const std::string quoted = plain::Trim(line.substr(open + 1, next - open - 1));
            if (quoted.size() > plain::Trim(candidate).size()) {
                candidate = quoted;
            }
        }
        if (line.size() >= 40) {
            candidate = line;
        }
    }
    return plain::Trim(candidate);
}

// --- recovery

std::string INT_LMS_FallbackRecoveryPrompt(const std::string& systemText, const std::string& userText) {
    return SystemContext(systemText) + "Task:" + kCrLf + plain::Trim(userText) + kCrLf + kCrLf +
           "Return a direct final answer. Do not leave the reply empty. " +
           "If the request has multiple parts, answer all parts clearly.";
}

std::string INT_LMS_RewritePrompt(const std::string& model,
                                  const std::string& systemText,
                                  const std::string& userText) {
    const std::string request =
        std::string("Rewrite the following task prompt so it is clearer, easier to answer, ") +
        "and less likely to produce an empty response. Preserve intent, constraints, " +
        "names, and output requirements. Do not answer the task. Return only the rewritten prompt." + kCrLf + kCrLf +
        SystemContext(systemText) + "Original prompt:" + kCrLf + plain::Trim(userText);
    const std::string rewritten = plain::Trim(INT_LMS_ChatSystemUser(
        model, "You rewrite prompts for clarity and reliability. Return only the rewritten prompt text.", request, 0.2f,
        1024));
    return rewritten.empty() ? plain::Trim(INT_LMS_FallbackRecoveryPrompt(systemText, userText)) : rewritten;
}

// --- one-shot chats

std::string LMS_ChatWithRecovery(const std::string& selection,
                                 const std::string& systemText,
                                 const std::string& userText,
                                 float temperature,
                                 int32_t maxTokens,
                                 int32_t attempts,
                                 int32_t fallbackSwitch,
                                 int32_t useTools) {
    int32_t tries = attempts > 0 ? attempts : (INT_LMS_RetryCount() > 0 ? INT_LMS_RetryCount() : 3);
    tries = tries < 1 ? 1 : (tries > 10 ? 10 : tries);
    const int32_t pause = INT_LMS_PauseUnitMs();
    INT_LMS_ClearError();
    INT_LMS_SetLastReasoning("");

    std::string model = plain::Trim(selection);
    std::string provider;
    std::string part;
    if (LMS_ParseProviderModel(model, provider, part)) {
        if (provider != "local") {
            return LMS_CallExternalProvider(provider, part, systemText, userText, temperature, maxTokens, useTools);
        }
        model = part;
    }
    tries = tries < 3 ? 3 : tries;  // a local model gets at least three chances to answer
    INT_LMS_BeginChat();
    std::string primary;
    std::string fallback;
    LMS_ResolveModelSelection(model, fallbackSwitch, primary, fallback);
    if (primary.empty()) {
        INT_LMS_SetErrorCode(kLmsErrNoModel);
        if (LMS_GetLastError().empty()) {
            INT_LMS_SetErrorText("No currently loaded model available.");
        }
        INT_LMS_EndChat();
        return std::string();
    }
    std::string workingUser = userText;
    int32_t workingLimit = maxTokens;
    int32_t emptyAttempts = 0;
    bool rewritten = false;
    std::string reply;
    for (int32_t i = 1; i <= tries; ++i) {
        if (emptyAttempts >= 2 && !rewritten) {
            const std::string better = INT_LMS_RewritePrompt(primary, systemText, userText);
            if (!better.empty()) {
                workingUser = better;
            }
            const int64_t doubled = static_cast<int64_t>(maxTokens) * 2;
            workingLimit = doubled > maxTokens ? static_cast<int32_t>(doubled > INT32_MAX ? INT32_MAX : doubled)
                                               : maxTokens + 1024;
            rewritten = true;
            INT_LMS_Log(4, "LM Studio retry recovery: using rewritten prompt and doubled max_tokens=" +
                               std::to_string(workingLimit));
        }
        reply = AskInstance(primary, systemText, workingUser, temperature, workingLimit, useTools);
        if (!plain::Trim(reply).empty()) {
            break;
        }
        std::string lastError = plain::Trim(LMS_GetLastError());
        if (!fallback.empty()) {
            reply = AskInstance(fallback, systemText, workingUser, temperature, workingLimit, useTools);
            if (!plain::Trim(reply).empty()) {
                break;
            }
            lastError = plain::Trim(LMS_GetLastError());
        }
        reply.clear();
        ++emptyAttempts;
        if (LMS_DetectModels() == 0 || !LMS_IsModelLoaded(primary)) {
            INT_LMS_Log(4, "LM Studio empty response: loaded model list is empty or reloading.");
            INT_LMS_SetErrorText("LM Studio returned an empty response while the model appears to be reloading.");
        } else {
            INT_LMS_SetErrorText(!lastError.empty() ? lastError
                                                    : "LM Studio returned empty assistant content after attempt " +
                                                          std::to_string(i) + " of " + std::to_string(tries) + ".");
        }
        INT_LMS_Log(4, "LM Studio empty response: attempt=" + std::to_string(i) + "/" + std::to_string(tries) +
                           ", primary='" + primary + "', fallback='" + fallback + "', last_error='" +
                           LMS_GetLastError().substr(0, 220) + "'");
        INT_LMS_Sleep(i * pause);
    }
    if (plain::Trim(reply).empty()) {
        INT_LMS_SetErrorCode(kLmsErrEmpty);
        if (LMS_GetLastError().empty()) {
            INT_LMS_SetErrorText(rewritten ? "LM Studio returned empty assistant content after retries and prompt "
                                             "recovery."
                                           : "LM Studio returned empty assistant content after " +
                                                 std::to_string(tries) + " attempts.");
        }
    }
    INT_LMS_EndChat();
    return reply;
}

std::string LMS_SimpleChat(const std::string& selection,
                           const std::string& systemText,
                           const std::string& userText,
                           float temperature,
                           int32_t maxTokens) {
    lmsguard::OpGuard guard(g_simpleChatGuard);
    const int32_t retries = INT_LMS_RetryCount() > 0 ? INT_LMS_RetryCount() : 3;
    return LMS_ChatWithRecovery(selection, systemText, userText, temperature, maxTokens, retries,
                                INT_LMS_FallbackSwitch(), 0);
}
