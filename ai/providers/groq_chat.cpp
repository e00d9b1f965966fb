// Chat completions of the OpenAI-compatible chat client: request body, the HTTP call with retries, the answer
// reader and the one-prompt chat.
#include "ai/providers/groq_chat.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "ai/providers/ai_frame.h"
#include "ai/providers/groq_internal.h"
#include "ai/providers/groq_settings.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kCreatePayload[] = "AIX_CreateGrokJSONPayload";
constexpr char kCallApi[] = "AIX_CallGrokAPI";
constexpr char kAnalyze[] = "AnalyzeGrokResponse";
constexpr char kChat[] = "AIX_ChatCompletion";
constexpr uint32_t kFirstWaitMs = 500;
constexpr size_t kMaxWaitShift = 20;

void RealSleep(uint32_t ms) {
    Sleep(ms);
}
std::atomic<AIXSleepFn> g_sleep{nullptr};

std::wstring W(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

bool IsStatusOk(int32_t status) {
    return status >= 200 && status <= 299;
}

// Whether another attempt may help: a transport failure, 429, 5xx or any status outside 2xx and 4xx.
bool Retryable(const AIXPostOutcome& o) {
    if (o.transport) {
        return true;
    }
    if (IsStatusOk(o.status)) {
        return false;
    }
    return !(o.status >= 400 && o.status <= 499 && o.status != 429);
}

}  // namespace

void INT_AIX_SetSleepFn(AIXSleepFn fn) {
    g_sleep.store(fn);
}

std::string INT_AIX_JsonError() {
    return plain::Utf8Replacing(W_JSON_GetLastErrorText());
}

void INT_AIX_Headers(const std::string& key, HTP_HeaderArray& headers) {
    HTP_BuildJsonAuthHeaders(headers, key, kAixJsonContentType);
}

std::string INT_AIX_BuildChatBody(const char* function,
                                  const std::wstring& prompt,
                                  const std::string& model,
                                  uint32_t maxTokens,
                                  bool stream) {
    if (model.empty()) {
        INT_AIX_Log(function, "AIX_Model is not set.", kAixErrNoModel);
        return std::string();
    }
    if (maxTokens < 1 || maxTokens > kAixMaxTokensCap) {
        INT_AIX_Log(function, "AIX_MaxToken out of range.", kAixErrInput);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIX_Log(function, "Failed to create base JSON object. " + INT_AIX_JsonError(), kAixErrBuild);
        return std::string();
    }
    AIBodyWriter w(doc.get());
    w.Str(L"model", W(model));
    w.Array(L"messages");
    int32_t index = 0;
    const std::string system = AIX_GetSystemPrompt();
    if (!system.empty()) {
        w.Str(L"messages[0].role", L"system");
        w.Str(L"messages[0].content", W(system));
        index = 1;
    }
    const std::wstring user = L"messages[" + std::to_wstring(index) + L"]";
    w.Str(user + L".role", L"user");
    w.Str(user + L".content", prompt);
    w.Num(L"max_tokens", static_cast<double>(maxTokens));
    const std::string temperature = AIX_GetTemperature();
    if (!temperature.empty()) {
        w.Num(L"temperature", std::strtod(temperature.c_str(), nullptr));
    }
    const std::string topP = AIX_GetTopP();
    if (!topP.empty()) {
        w.Num(L"top_p", std::strtod(topP.c_str(), nullptr));
    }
    if (stream || AIX_GetStream() == 1) {
        w.Bool(L"stream", true);
    }
    const std::string stop = AIX_GetStop();
    if (!stop.empty()) {
        w.Array(L"stop");
        size_t added = 0;
        for (const std::string& piece : aitext::Split(stop, ',')) {
            const std::string p = plain::Trim(piece);
            if (!p.empty() && added < 4) {
                w.Append(L"stop", p);
                ++added;
            }
        }
    }
    if (AIX_GetResponseFormat() == "json_object") {
        w.Str(L"response_format.type", L"json_object");
    }
    if (AIX_GetSeed() != 0) {
        w.Num(L"seed", AIX_GetSeed());
    }
    const std::string userId = AIX_GetUser();
    if (!userId.empty()) {
        w.Str(L"user", W(userId));
    }
    std::string body;
    if (w.ok()) {
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (W_JSON_GetLastError() != 0 || text.empty()) {
            INT_AIX_Log(function, "Failed to serialize final JSON payload. " + INT_AIX_JsonError(), kAixErrBuild);
        } else {
            body = plain::Utf8Replacing(text);  // plain ASCII: the writer escapes every other character
        }
    } else if (AIX_GetLastErrorCode() == 0) {
        INT_AIX_Log(function, "Failed adding JSON element. " + INT_AIX_JsonError(), kAixErrBuild);
    }
    return body;
}

AIXPostOutcome INT_AIX_PostWithRetries(const std::string& url,
                                       const std::string& body,
                                       const std::string& key,
                                       int32_t flags,
                                       int32_t retries,
                                       std::string& raw) {
    HTP_HeaderArray headers;
    INT_AIX_Headers(key, headers);
    AIXPostOutcome o;
    for (int32_t i = 0;; ++i) {
        raw.clear();
        HTP_ClearErrors(0);
        const int32_t ok = HTP_RequestWithCache("POST", url, body.data(), body.size(), flags, 0, headers, raw);
        // The HTTP library answers 0 for every status outside 2xx and records that status as its error code;
        // any other recorded code is a failure below HTTP.
        o.status = ok != 0 ? ok : HTP_GetLastStatusCode();
        const int32_t err = HTP_GetLastErrorCode();
        o.transport = o.status == 0 || (err != 0 && err != o.status);
        o.attempts = i + 1;
        if (!Retryable(o) || i >= retries) {
            return o;
        }
        const AIXSleepFn fn = g_sleep.load();
        const uint32_t wait = kFirstWaitMs << (static_cast<size_t>(i) < kMaxWaitShift ? i : kMaxWaitShift);
        (fn != nullptr ? fn : RealSleep)(wait);
    }
}

std::string AIX_CreateGrokJSONPayload(const std::wstring& prompt) {
    INT_AIX_ResetCallState(0);
    return INT_AIX_BuildChatBody(kCreatePayload, prompt, AIX_GetModel(), AIX_GetMaxTokens(), false);
}

void AIX_CallGrokAPI(const std::wstring& prompt,
                     const std::string& endpointOverride,
                     const std::string& modelOverride,
                     int32_t maxTokensOverride,
                     const std::string& apiKeyOverride,
                     int32_t requestFlags,
                     int32_t retries,
                     std::string& response) {
    INT_AIX_EnsureInitialized();
    response.clear();
    INT_AIX_ResetCallState(0);
    HTP_ClearErrors(0);
    const std::string keyOverride = plain::Trim(apiKeyOverride);
    const std::string key = keyOverride.empty() ? AIX_GetAPI_Key() : keyOverride;
    const std::string endpointTrimmed = plain::Trim(endpointOverride);
    const std::string endpoint = endpointTrimmed.empty() ? AIX_GetEndpoint() : endpointTrimmed;
    const std::string modelTrimmed = plain::Trim(modelOverride);
    const std::string model = modelTrimmed.empty() ? AIX_GetModel() : modelTrimmed;
    const uint32_t maxTokens = maxTokensOverride > 0 ? static_cast<uint32_t>(maxTokensOverride) : AIX_GetMaxTokens();
    const int32_t tries = retries >= 0 ? retries : kAixDefaultRetries;
    if (key.empty()) {
        INT_AIX_Log(kCallApi, "API key not set.", kAixErrNoKey);
        return;
    }
    if (endpoint.empty()) {
        INT_AIX_Log(kCallApi, "Endpoint not set.", kAixErrNoModel);
        return;
    }
    if (model.empty()) {
        INT_AIX_Log(kCallApi, "Model not set.", kAixErrNoModel);
        return;
    }
    const std::string body = INT_AIX_BuildChatBody(kCreatePayload, prompt, model, maxTokens, false);
    if (AIX_GetLastErrorCode() != 0) {
        return;
    }
    const AIXPostOutcome o = INT_AIX_PostWithRetries(endpoint, body, key, requestFlags, tries, response);
    if (o.transport) {
        INT_AIX_Log(kCallApi,
                    "HTTP Request Failed after " + aitext::NumB(o.attempts) + " attempts. HTP Code: " +
                        aitext::NumB(HTP_GetLastErrorCode()) + ", Msg: " + HTP_GetLastErrorText(),
                    kAixErrHttp);
        response.clear();
    } else if (!IsStatusOk(o.status)) {
        const std::wstring text = HTP_DecodeBody(response, kAixJsonContentType);
        if (text.empty() && !response.empty()) {
            INT_AIX_Log(kCallApi, "HTTP Status " + aitext::NumB(o.status) + " received. Failed to decode error body.",
                        kAixErrService);
        } else {
            INT_AIX_Log(kCallApi, "HTTP Status " + aitext::NumB(o.status) + ". Response: " + plain::Utf8Replacing(text),
                        kAixErrService);
        }
    } else {
        INT_AIX_ResetCallState(0);
    }
}

void AnalyzeGrokResponse(const std::wstring& answer, int32_t clipboardMode) {
    INT_AIX_ClearResults();
    const std::wstring trimmed = plain::Trim(answer);
    const size_t first = answer.find_first_not_of(L" \t\r\n");
    if (trimmed.empty() || first == std::wstring::npos) {
        INT_AIX_Log(kAnalyze, "Input JSON string for analysis is empty.", kAixErrInput);
        return;
    }
    if (answer[first] != L'{') {
        INT_AIX_Log(kAnalyze, "Input does not appear to be JSON object.", kAixErrJson);
        return;
    }
    const JsonDoc doc(W_JSON_ParseString(answer));
    if (!doc) {
        INT_AIX_Log(kAnalyze, "JSON Parse fail. " + INT_AIX_JsonError(), kAixErrJson);
        return;
    }
    const bool copy = clipboardMode == 0 ? false : clipboardMode == 1 ? true : AIX_GetClipboardCopy() != 0;

    bool success = false;
    bool serviceError = false;
    std::wstring content;
    std::wstring finish;
    int32_t total = 0;
    int32_t prompt = 0;
    int32_t completion = 0;
    int32_t words = 0;

    std::wstring errorText;
    if (W_JSON_GetTypeByPath(doc.get(), L"error.message") == kJsonTypeString) {
        errorText = W_JSON_GetStringByPath(doc.get(), L"error.message");
    } else if (W_JSON_GetTypeByPath(doc.get(), L"error") == kJsonTypeString) {
        errorText = W_JSON_GetStringByPath(doc.get(), L"error");
    }
    if (!errorText.empty()) {
        INT_AIX_Log(kAnalyze, "API error response: " + plain::Utf8Replacing(errorText), kAixErrService);
        content = L"\"Error: " + errorText + L"\"";
        serviceError = true;
    } else if (W_JSON_GetTypeByPath(doc.get(), L"choices") != kJsonTypeArray ||
               W_JSON_ArrayGetLength(doc.get(), L"choices") < 1) {
        INT_AIX_Log(kAnalyze, "No 'choices' array found or empty.", kAixErrFields);
    } else {
        finish = W_JSON_GetTypeByPath(doc.get(), L"choices[0].finish_reason") == kJsonTypeString
                     ? W_JSON_GetStringByPath(doc.get(), L"choices[0].finish_reason")
                     : L"unknown";
        const std::wstring path = L"choices[0].message.content";
        const int32_t node = W_JSON_FindNodeByPath(doc.get(), path);
        const int32_t err = W_JSON_GetLastError();
        if (node == 0 && err != 0 && err != kJsonErrNotFound) {
            INT_AIX_Log(kAnalyze, "Error retrieving text content. " + INT_AIX_JsonError(), kAixErrFields);
        } else if (node == 0) {
            success = true;  // no content member: an empty answer
        } else {
            const int32_t type = W_JSON_GetTypeByPath(doc.get(), path);
            if (type == kJsonTypeNull) {
                success = true;
            } else if (type == kJsonTypeString) {
                // The parser has already undone the string's escapes; undoing them a second time would turn a
                // backslash sequence the model wrote ("C:\new") into a control character.
                content = W_JSON_GetStringByPath(doc.get(), path);
                success = true;
            } else {
                INT_AIX_Log(kAnalyze, "'content' field unexpected type (" + aitext::NumB(type) + ").", kAixErrFields);
            }
        }
        const auto count = [&doc](const wchar_t* p) {
            if (W_JSON_GetTypeByPath(doc.get(), p) != kJsonTypeNumber) {
                return 0;
            }
            const double v = std::strtod(plain::Utf8Replacing(W_JSON_GetNumberByPath(doc.get(), p)).c_str(), nullptr);
            return v >= 0 && v <= 2147483647.0 ? static_cast<int32_t>(v) : 0;
        };
        total = count(L"usage.total_tokens");
        prompt = count(L"usage.prompt_tokens");
        completion = count(L"usage.completion_tokens");
        words = aitext::WordCount(content);
        if (!success && AIX_GetLastErrorCode() == 0) {
            INT_AIX_Log(kAnalyze, "Analysis failed for unknown reason after metadata extraction.", kAixErrFields);
        }
    }

    AIModuleCallState& st = INT_AIX_State();
    if (success || AIX_GetLastErrorCode() == kAixErrService) {
        st.content = content;
        st.contentNarrow = plain::WideToAnsi(content);
        st.finishReason = finish;
        st.totalTokens = total;
        st.promptTokens = prompt;
        st.completionTokens = completion;
        st.wordCount = words;
    }
    if (copy && !st.content.empty() && AIX_GetLastErrorCode() != kAixErrService) {
        if (st.content.size() * 2 <= kAixClipboardMaxBytes) {
            HTP_SetClipboard(st.content);
        } else if (AIX_GetLastErrorCode() == 0) {
            INT_AIX_Log(kAnalyze, "Content too large for clipboard.", kAixErrClipboard);
        }
    }
    if (success && !serviceError && AIX_GetLastErrorCode() != 0 && AIX_GetLastErrorCode() != kAixErrService) {
        INT_AIX_ResetCallState(0);  // the clipboard failure stays in the log; the reading counts as a success
    }
}

std::wstring AIX_ChatCompletion(const std::wstring& prompt) {
    INT_AIX_ResetCallState(0);
    std::string raw;
    AIX_CallGrokAPI(prompt, "", "", 0, "", 0, -1, raw);
    if (AIX_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    if (raw.size() > kAixMaxAnswerBytes) {
        INT_AIX_Log(kChat, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAixErrDecode);
        return std::wstring();
    }
    const std::wstring text = HTP_DecodeBody(raw, kAixJsonContentType);
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIX_Log(kChat, "Failed to decode API response. HTP Error: " + aitext::NumB(HTP_GetLastErrorCode()),
                    kAixErrDecode);
        return std::wstring();
    }
    if (plain::Trim(text).empty() && !raw.empty()) {
        INT_AIX_Log(kChat, "Decoding API response resulted in empty string.", kAixErrDecode);
        return std::wstring();
    }
    AnalyzeGrokResponse(text, -1);
    return AIX_GetLastErrorCode() == 0 ? AIX_GetLastContent() : std::wstring();
}
