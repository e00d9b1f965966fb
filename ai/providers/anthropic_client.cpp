// The Anthropic messages client: settings (the key per process, the rest per thread), the thread's call state and
// logger, the request body, the call with retries, the answer reader and the one-prompt operations.
#include "ai/providers/anthropic_client.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "ai/providers/openai_internal.h"
#include "core/base_files.h"
#include "core/thread_slot.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kTag[] = "AIK";
constexpr char kPayload[] = "AIK2_CreateAnthropicJSONPayload";
constexpr char kCall[] = "AIK2_CallAnthropicAPI";
constexpr char kAnalyze[] = "AnalyzeAnthropicResponse";
constexpr char kChat[] = "AIK2_ChatCompletion";
constexpr char kComputerUse[] = "AIK2_ComputerUse";
constexpr char kAnswerContentType[] = "application/json; charset=utf-8";
constexpr char kToolUseMarker[] = "[Tool Use Detected - No Text Content]";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// A caller may pass any retry count; the pause stops doubling here (about six days) instead of overflowing.
constexpr int32_t kMaxPauseShift = 20;

// The one process-wide setting. The configuration loader sets it once; g_keyLock only keeps a concurrent read
// from seeing a half-written text.
std::mutex g_keyLock;
std::string g_apiKey;  // guarded by g_keyLock

struct ThreadSettings {
    std::string model;
    std::string endpoint;
    int32_t maxTokens = 0;
    std::string systemPrompt;
    int32_t retries = 0;
    int32_t clipboardCopy = 0;
    std::string saveFile;
};

// Everything per thread: no lock needed. The blank count is the one result the frame's record has no field for.
ThreadSlot<ThreadSettings> g_settings;
ThreadSettings& CallSettings() {
    return g_settings.Get();
}
ThreadSlot<AIModuleCallState> g_states;
AIModuleCallState& CallState() {
    return g_states.Get();
}
ThreadSlot<int32_t> g_blankCounts;

std::atomic<AIK2_SleepFn> g_sleep{nullptr};

void Pause(uint32_t ms) {
    const AIK2_SleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        Sleep(ms);
    }
}

std::wstring W(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

void ClearResults() {
    CallState().content.clear();
    CallState().contentNarrow.clear();
    CallState().finishReason.clear();
    CallState().promptTokens = 0;
    CallState().completionTokens = 0;
    CallState().hasToolCalls = 0;
    g_blankCounts.Get() = 0;
}

// True when the HTTP library failed to get an answer. The library also records a non-2xx status as its error
// code; that is an answer, not a transport failure.
bool TransportFailed() {
    const int32_t err = HTP_GetLastErrorCode();
    const int32_t status = HTP_GetLastStatusCode();
    return err != 0 && !(status != 0 && err == status);
}

bool Retryable(int32_t status) {
    if (status >= 200 && status <= 299) {
        return false;
    }
    return !(status >= 400 && status <= 499 && status != 429);
}

// Number of the node at path, 0 when it is missing or not a number.
int32_t ReadCount(int32_t doc, const std::wstring& path) {
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeNumber) {
        return 0;
    }
    const double v = std::strtod(plain::Utf8Replacing(W_JSON_GetNumberByPath(doc, path)).c_str(), nullptr);
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(v);
}

int32_t CountBlanks(const std::string& text) {
    int32_t n = 0;
    for (char c : text) {
        if (c == ' ') {
            ++n;
        }
    }
    return n;
}

// What one reading found before it is stored.
struct Reading {
    bool success = false;
    bool errorAnswer = false;
    std::wstring content;
    std::wstring stopReason;
    int32_t inputTokens = 0;
    int32_t outputTokens = 0;
    int32_t blanks = 0;
    int32_t toolUse = 0;
};

// The value an error answer reports: its type, or its message when it has no type. Empty when the answer is no
// error answer (it has no "error.message").
std::wstring ErrorValue(int32_t doc) {
    const int32_t node = W_JSON_FindNodeByPath(doc, L"error.message");
    if (node == 0 || W_JSON_GetTypeByPath(doc, L"error.message") != kJsonTypeString) {
        return std::wstring();
    }
    const std::wstring message = W_JSON_GetStringByPath(doc, L"error.message");
    const std::wstring type = W_JSON_GetStringByPath(doc, L"error.type");
    if (W_JSON_GetLastError() == 0 && !type.empty()) {
        return type;
    }
    return message;
}

void ReadAnswer(int32_t doc, Reading& r) {
    const std::wstring error = ErrorValue(doc);
    if (!error.empty()) {
        INT_AIK2_Log(kAnalyze, "API error response: " + plain::Utf8Replacing(error), kAik2ErrService);
        r.content = L"\"Error: " + error + L"\"";
        r.errorAnswer = true;
    } else {
        // The parser has already undone the string's escapes; undoing them again would turn a literal backslash
        // sequence of the answer ("C:\new") into a control character.
        const std::wstring text = W_JSON_GetStringByPath(doc, L"content[0].text");
        const int32_t err = W_JSON_GetLastError();
        if (err == 0 && !text.empty()) {
            r.content = text;
            r.blanks = CountBlanks(plain::WideToAnsi(text));
            r.success = true;
        } else if (err == kJsonErrNotFound || err == 0) {
            r.stopReason = W_JSON_GetStringByPath(doc, L"stop_reason");
            if (r.stopReason == L"tool_use") {
                r.content = W(kToolUseMarker);
                r.toolUse = 1;
            }
            r.success = true;
        } else {
            INT_AIK2_Log(kAnalyze, "Error retrieving text content. " + INT_AIU_JsonError(), kAik2ErrFields);
        }
    }
    if (r.stopReason.empty()) {
        r.stopReason = W_JSON_GetStringByPath(doc, L"stop_reason");
        if (W_JSON_GetLastError() != 0) {
            r.stopReason = L"unknown";
        }
    }
    r.inputTokens = ReadCount(doc, L"usage.input_tokens");
    r.outputTokens = ReadCount(doc, L"usage.output_tokens");
    if (!r.success && !r.errorAnswer && CallState().lastErrorCode == 0) {
        INT_AIK2_Log(kAnalyze, "Analysis failed for unknown reason after metadata extraction.", kAik2ErrFields);
    }
}

bool ClipboardWanted(int32_t mode) {
    if (mode == 0 || mode == 1) {
        return mode == 1;
    }
    return CallSettings().clipboardCopy != 0;
}

// Steps after a reading that is stored: the clipboard copy and the save file.
void DeliverContent(int32_t clipboardMode, bool errorAnswer) {
    const std::wstring& content = CallState().content;
    if (ClipboardWanted(clipboardMode) && !content.empty() && !errorAnswer) {
        if (content.size() <= kAiClipboardMaxChars) {
            HTP_SetClipboard(content);
        } else if (CallState().lastErrorCode == 0) {
            INT_AIK2_Log(kAnalyze, "Content too large for clipboard.", kAik2ErrClipboard);
        }
    }
    const std::string& path = CallSettings().saveFile;
    if (!path.empty()) {
        const std::string ansiPath = plain::WideToAnsi(W(path));
        if (F_BJ(ansiPath, kUtf8Bom + plain::Utf8Replacing(content)) == 0 && CallState().lastErrorCode == 0) {
            INT_AIK2_Log(kAnalyze, "F_BJ failed to save file: " + path, kAik2ErrSaveFile);
        }
    }
}

// Decodes and reads the body of a call that succeeded; the content, or empty with the code set.
std::wstring ReadBody(const char* function, const std::string& raw, bool throughInternalReader) {
    if (raw.size() > kAik2MaxAnswerBytes) {
        INT_AIK2_Log(function, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAik2ErrDecode);
        return std::wstring();
    }
    const std::wstring text = HTP_DecodeBody(raw, kAnswerContentType);
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIK2_Log(function, "Failed to decode API response. HTP Error: " + aitext::NumB(HTP_GetLastErrorCode()),
                     kAik2ErrDecode);
        return std::wstring();
    }
    if (plain::TrimWhite(text).empty() && !raw.empty()) {
        INT_AIK2_Log(function, "Decoding API response resulted in empty string.", kAik2ErrDecode);
        return std::wstring();
    }
    if (throughInternalReader) {
        INT_AIK2_AnalyzeResponse(text);
    } else {
        AnalyzeAnthropicResponse(text, -1);
    }
    return CallState().lastErrorCode == 0 ? AIK2_GetContent() : std::wstring();
}

}  // namespace

// --- settings

void AIK2_Initialize() {
    HTP_ClearErrors(1);
    INT_AIK2_ResetCallState(1);
    {
        std::lock_guard<std::mutex> lock(g_keyLock);
        g_apiKey.clear();
    }
    CallSettings() = ThreadSettings{};
    CallSettings().model = kAik2DefaultModel;
    CallSettings().endpoint = kAik2DefaultEndpoint;
    CallSettings().maxTokens = kAik2DefaultMaxTokens;
    CallSettings().systemPrompt = kAik2DefaultSystemPrompt;
    CallSettings().retries = kAik2DefaultRetries;
    ClearResults();
}

void AIK2_SetAPI_Key(const std::string& key) {
    std::string trimmed = plain::Trim(key);
    std::lock_guard<std::mutex> lock(g_keyLock);
    g_apiKey.swap(trimmed);
}

std::string AIK2_GetAPI_Key() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    return g_apiKey;
}

void AIK2_SetModel(const std::string& model) {
    const std::string m = plain::Trim(model);
    CallSettings().model = m.empty() ? kAik2DefaultModel : m;
}

std::string AIK2_GetModel() {
    return CallSettings().model;
}

void AIK2_SetEndpoint(const std::string& url) {
    const std::string u = plain::Trim(url);
    CallSettings().endpoint = u.empty() ? kAik2DefaultEndpoint : u;
}

std::string AIK2_GetEndpoint() {
    return CallSettings().endpoint;
}

void AIK2_SetMaxTokens(int32_t tokens) {
    CallSettings().maxTokens = tokens <= 0 || tokens > kAik2MaxMaxTokens ? kAik2DefaultMaxTokens : tokens;
}

int32_t AIK2_GetMaxTokens() {
    return CallSettings().maxTokens;
}

void AIK2_SetSystemPrompt(const std::string& prompt) {
    const std::string p = plain::Trim(prompt);
    CallSettings().systemPrompt = p.empty() ? kAik2DefaultSystemPrompt : p;
}

std::string AIK2_GetSystemPrompt() {
    return CallSettings().systemPrompt;
}

void AIK2_SetMaxRetries(int32_t retries) {
    CallSettings().retries = retries < 0 || retries > kAik2MaxRetries ? kAik2DefaultRetries : retries;
}

int32_t AIK2_GetMaxRetries() {
    return CallSettings().retries;
}

void AIK2_SetClipboardCopy(int32_t on) {
    CallSettings().clipboardCopy = on == 0 || on == -1 ? 0 : 1;
}

int32_t AIK2_GetClipboardCopy() {
    return CallSettings().clipboardCopy;
}

void AIK2_SetSaveFile(const std::string& path) {
    CallSettings().saveFile = plain::Trim(path);
}

std::string AIK2_GetSaveFile() {
    return CallSettings().saveFile;
}

void INT_AIK2_SetSleepFn(AIK2_SleepFn fn) {
    g_sleep.store(fn);
}

// --- call state

int32_t AIK2_GetLastErrorCode() {
    return CallState().lastErrorCode;
}

std::wstring AIK2_GetLastError() {
    return CallState().lastErrorText;
}

std::string AIK2_GetLog() {
    return CallState().log;
}

std::wstring AIK2_GetContent() {
    return CallState().content;
}

std::string AIK2_GetContentAnsi() {
    return CallState().contentNarrow;
}

std::wstring AIK2_GetStopReason() {
    return CallState().finishReason;
}

int32_t AIK2_GetInputTokens() {
    return CallState().promptTokens;
}

int32_t AIK2_GetOutputTokens() {
    return CallState().completionTokens;
}

int32_t AIK2_GetBlankCount() {
    return g_blankCounts.Get();
}

int32_t AIK2_GetToolUseFlag() {
    return CallState().hasToolCalls;
}

void INT_AIK2_ResetCallState(uint8_t clearLog) {
    INT_AI_ResetCallState(CallState(), clearLog);
}

void INT_AIK2_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogInto(CallState(), kTag, kAik2LogLineCap, function, message, code);
}

// --- requests

std::string AIK2_CreateAnthropicJSONPayload(const std::wstring& prompt,
                                            const std::string& systemPrompt,
                                            const std::string& model,
                                            int32_t maxTokens) {
    INT_AIK2_ResetCallState(0);
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIK2_Log(kPayload, "Failed to create base JSON object. " + INT_AIU_JsonError(), kAik2ErrBuild);
        return std::string();
    }
    // Each step runs only while the ones before it succeeded (the setters answer 0 on success).
    bool ok = W_JSON_SetStringByPath(doc.get(), L"model", W(model)) == 0 &&
              W_JSON_ObjectSetNumberByPath(doc.get(), L"max_tokens", static_cast<double>(maxTokens)) == 0;
    if (ok && !plain::Trim(systemPrompt).empty()) {
        ok = W_JSON_SetStringByPath(doc.get(), L"system", W(systemPrompt)) == 0;
    }
    ok = ok && W_JSON_SetValueByPath(doc.get(), L"messages", L"", kJsonTypeArray) == 0 &&
         W_JSON_ArrayAppendString(doc.get(), L"messages", L"") == 0 &&
         W_JSON_SetValueByPath(doc.get(), L"messages[0]", L"", kJsonTypeObject) == 0 &&
         W_JSON_SetStringByPath(doc.get(), L"messages[0].role", L"user") == 0 &&
         W_JSON_SetValueByPath(doc.get(), L"messages[0].content", L"", kJsonTypeArray) == 0 &&
         W_JSON_ArrayAppendString(doc.get(), L"messages[0].content", L"") == 0 &&
         W_JSON_SetValueByPath(doc.get(), L"messages[0].content[0]", L"", kJsonTypeObject) == 0 &&
         W_JSON_SetStringByPath(doc.get(), L"messages[0].content[0].type", L"text") == 0 &&
         W_JSON_SetStringByPath(doc.get(), L"messages[0].content[0].text", prompt) == 0;
    std::string body;
    if (!ok) {
        if (CallState().lastErrorCode == 0) {
            INT_AIK2_Log(kPayload, "Failed adding JSON element. " + INT_AIU_JsonError(), kAik2ErrBuild);
        }
    } else {
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (text.empty() || W_JSON_GetLastError() != 0) {
            INT_AIK2_Log(kPayload, "Failed to serialize final JSON payload. " + INT_AIU_JsonError(), kAik2ErrBuild);
        } else {
            body = plain::Utf8Replacing(text);
        }
    }
    return body;
}

void AIK2_CallAnthropicAPI(const std::wstring& prompt,
                           const std::string& endpoint,
                           const std::string& model,
                           int32_t maxTokens,
                           const std::string& apiKey,
                           int32_t flags,
                           int32_t retries,
                           std::string& answer) {
    answer.clear();
    INT_AIK2_ResetCallState(0);
    HTP_ClearErrors(0);
    const std::string argKey = plain::Trim(apiKey);
    const std::string argEndpoint = plain::Trim(endpoint);
    const std::string argModel = plain::Trim(model);
    const std::string key = argKey.empty() ? AIK2_GetAPI_Key() : argKey;
    const std::string url = argEndpoint.empty() ? CallSettings().endpoint : argEndpoint;
    const std::string useModel = argModel.empty() ? CallSettings().model : argModel;
    const int32_t tokens = maxTokens > 0 ? maxTokens : CallSettings().maxTokens;
    const int32_t tries = retries >= 0 ? retries : CallSettings().retries;
    if (key.empty()) {
        INT_AIK2_Log(kCall, "API key not set.", kAik2ErrNoKey);
        return;
    }
    if (url.empty()) {
        INT_AIK2_Log(kCall, "Endpoint not set.", kAik2ErrNoModel);
        return;
    }
    if (useModel.empty()) {
        INT_AIK2_Log(kCall, "Model not set.", kAik2ErrNoModel);
        return;
    }
    const std::string body = AIK2_CreateAnthropicJSONPayload(prompt, CallSettings().systemPrompt, useModel,
                                                             tokens > 0 ? tokens : kAik2DefaultMaxTokens);
    if (CallState().lastErrorCode != 0) {
        return;
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "x-api-key", key);
    INT_AI_AddHeader(headers, "anthropic-version", kAik2ApiVersion);
    INT_AI_AddHeader(headers, "content-type", "application/json");
    INT_AI_AddHeader(headers, "Accept", "application/json");

    int32_t attempts = 0;
    int32_t status = 0;
    bool transportFailed = false;
    for (int32_t k = 0;; ++k) {
        answer.clear();
        HTP_ClearErrors(0);
        HTP_RequestWithCache("POST", url, body.data(), body.size(), flags, 0, headers, answer);
        status = HTP_GetLastStatusCode();
        transportFailed = TransportFailed();
        ++attempts;
        if (!transportFailed && !Retryable(status)) {
            break;
        }
        if (k >= tries) {
            break;
        }
        Pause(kAik2FirstPauseMs << (k < kMaxPauseShift ? k : kMaxPauseShift));
    }
    if (transportFailed) {
        INT_AIK2_Log(kCall,
                     "HTTP Request Failed after " + aitext::NumB(attempts) + " attempts. HTP Code: " +
                         aitext::NumB(HTP_GetLastErrorCode()) + ", Msg: " + HTP_GetLastErrorText(),
                     kAik2ErrHttp);
        answer.clear();
    } else if (status < 200 || status > 299) {
        INT_AIK2_Log(kCall,
                     "HTTP Status " + aitext::NumB(status) + " received after " + aitext::NumB(attempts) +
                         " attempts. See response body.",
                     kAik2ErrService);
    }
}

void AnalyzeAnthropicResponse(const std::wstring& answer, int32_t clipboardMode) {
    ClearResults();
    const std::wstring trimmed = plain::TrimWhite(answer);
    if (trimmed.empty()) {
        INT_AIK2_Log(kAnalyze, "Input JSON string for analysis is empty.", kAik2ErrInput);
        return;
    }
    if (trimmed[0] != L'{') {
        INT_AIK2_Log(kAnalyze, "Input does not appear to be JSON object.", kAik2ErrJson);
        return;
    }
    const JsonDoc doc(W_JSON_ParseString(answer));
    if (!doc) {
        INT_AIK2_Log(kAnalyze, "JSON Parse fail. " + INT_AIU_JsonError(), kAik2ErrJson);
        return;
    }
    Reading r;
    ReadAnswer(doc.get(), r);
    if (!r.success && !r.errorAnswer) {
        return;
    }
    CallState().content = r.content;
    CallState().contentNarrow = plain::WideToAnsi(r.content);
    CallState().finishReason = r.stopReason;
    CallState().promptTokens = r.inputTokens;
    CallState().completionTokens = r.outputTokens;
    CallState().hasToolCalls = r.toolUse;
    g_blankCounts.Get() = r.blanks;
    DeliverContent(clipboardMode, r.errorAnswer);
    if (r.success && CallState().lastErrorCode != 0) {
        // A clipboard or save failure stays in the log; the answer itself was read.
        INT_AIK2_ResetCallState(0);
    }
}

void INT_AIK2_AnalyzeResponse(const std::wstring& answer) {
    AnalyzeAnthropicResponse(answer, -1);
}

std::wstring AIK2_ChatCompletion(const std::wstring& prompt) {
    INT_AIK2_ResetCallState(0);
    std::string raw;
    AIK2_CallAnthropicAPI(prompt, "", "", 0, "", 0, -1, raw);
    if (CallState().lastErrorCode != 0) {
        return std::wstring();  // an error answer's body is not read
    }
    return ReadBody(kChat, raw, false);
}

std::wstring AIK2_ComputerUse(const std::string& systemPrompt, const std::wstring& prompt) {
    INT_AIK2_ResetCallState(0);
    const std::string saved = CallSettings().systemPrompt;
    AIK2_SetSystemPrompt(systemPrompt);
    std::string raw;
    // The call alone runs under the given system prompt; the setting is back before the answer is read.
    AIK2_CallAnthropicAPI(prompt, "", "", 0, "", 0, -1, raw);
    CallSettings().systemPrompt = saved;
    if (CallState().lastErrorCode != 0) {
        return std::wstring();
    }
    return ReadBody(kComputerUse, raw, true);
}
