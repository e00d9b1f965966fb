// The endpoint chat. No state of its own beyond the clock seam: each call reads the profile field by field,
// builds its documents and frees them before it returns. The request runs on the caller's thread with that
// thread's HTTP time-outs, which are set for the request and restored afterwards.
#include "ai/local/endpoint_chat.h"

#include <windows.h>

#include <cmath>

#include "ai/local/endpoint_internal.h"
#include "ai/local/endpoint_profile.h"
#include "ai/local/iq_selector.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

namespace {

constexpr char kBadMessages[] = "messages must be a non-empty JSON array";
constexpr char kNotConfigured[] = "provider/model/base-url is not configured";
constexpr char kNoPayload[] = "unable to build request payload";
constexpr char kNoHeaders[] = "unable to build request headers";
constexpr char kUnparsable[] = "unable to parse provider response";
constexpr char kHttpFailed[] = "http request failed";
constexpr size_t kRawResponseChars = 1024;
constexpr double kSecondsPerDay = 86400.0;

double INT_EP_LocalTimeOfDay() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

EP_TimeOfDayFn g_timeOfDay = INT_EP_LocalTimeOfDay;  // set by tests only, before any chat runs

// Records the failure on the profile and hands back 0 with the empty body.
int32_t INT_EP_PayloadFail(const std::string& error, std::string& payload) {
    EndpointOption(error);
    payload = "{}";
    return 0;
}

bool INT_EP_IsIqAwareProvider(const std::string& provider) {
    const std::string word = plain::Lower(plain::Trim(provider));
    return word == "endpoint" || word == "provider" || word == "api-provider" || word == "apiprovider";
}

// Copies the message objects of the parsed array into the request's "messages"; false with the error text.
bool INT_EP_CopyMessages(int32_t messages, int32_t request, std::string& error) {
    const int32_t count = W_JSON_GetTypeByPath(messages, L"") == 2 ? W_JSON_ArrayGetLength(messages, L"") : 0;
    if (count < 1) {
        error = kBadMessages;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring at = L"[" + std::to_wstring(i) + L"]";
        const int32_t type = W_JSON_GetTypeByPath(messages, at);
        const std::wstring element = type == 1 || type == 2 ? W_JSON_GetObjectAsString(messages, at) : L"";
        if (element.empty()) {
            error = kBadMessages;
            return false;
        }
        if (W_JSON_ArrayAppendRaw(request, L"messages", element) != 0) {
            error = kNoPayload;
            return false;
        }
    }
    return true;
}

// The decoded text of a response body: UTF-8, or the system code page when the bytes are not UTF-8.
std::wstring INT_EP_DecodeBody(const std::string& body) {
    std::wstring text = HTP_Utf8ToWide(body);
    if (text.empty() && !body.empty()) {
        text = W_JSON_AcpToWString(body);
    }
    return text;
}

// The first string at the paths whose trimmed value is not empty; empty when none.
std::string INT_EP_FirstString(int32_t doc, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        const std::string value = W_JSON_GetStringByPathUtf8(doc, path);
        if (!plain::Trim(value).empty()) {
            return value;
        }
    }
    return std::string();
}

// The success or failure members of an answer that parsed (doc) with a 2xx status; 1 for success.
int32_t INT_EP_ReadAnswer(int32_t answer, int32_t reply) {
    const std::string text = INT_EP_FirstString(
        answer, {"choices[0].message.content", "choices[0].text", "result", "choices[0].delta.content"});
    const std::string thinking =
        INT_EP_FirstString(answer, {"choices[0].message.thinking", "choices[0].message.reasoning"});
    if (plain::Trim(text).empty() && plain::Trim(thinking).empty()) {
        W_JSON_SetStringByPathUtf8(reply, "status", "fail");
        W_JSON_SetStringByPathUtf8(reply, "error", kUnparsable);
        return 0;
    }
    W_JSON_SetStringByPathUtf8(reply, "status", "ok");
    W_JSON_SetStringByPathUtf8(reply, "text", text);
    if (!plain::Trim(thinking).empty()) {
        W_JSON_SetStringByPathUtf8(reply, "thinking", thinking);
    }
    for (const char* path : {"usage.prompt_tokens", "usage.completion_tokens", "usage.total_tokens"}) {
        if (W_JSON_GetTypeByPathUtf8(answer, path) == 4) {
            W_JSON_SetValueByPath(reply, plain::Wide(path), plain::Wide(W_JSON_GetNumberByPathUtf8(answer, path)), 4);
        }
    }
    return 1;
}

}  // namespace

void INT_EP_SetTimeOfDaySource(EP_TimeOfDayFn fn) {
    g_timeOfDay = fn != nullptr ? fn : INT_EP_LocalTimeOfDay;
}

std::string INT_EP_ChatCompletionsUrl(const std::string& baseUrl) {
    std::string url = plain::Trim(baseUrl);
    if (url.empty()) {
        return url;
    }
    while (url.size() > 1 && url.back() == '/') {
        url.pop_back();
    }
    const std::string lower = plain::Lower(url);
    if (lower.find("/chat/completions") != std::string::npos) {
        return url;
    }
    const bool endsInV1 = lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "/v1") == 0;
    return url + (endsInV1 ? "/chat/completions" : "/v1/chat/completions");
}

int32_t INT_EP_BuildHeaders(const std::string& apiKey, const std::string& extraHeaders, HTP_HeaderArray& out) {
    out.clear();
    HTP_HeaderArray base;
    HTP_BuildJsonAuthHeaders(base, apiKey, "application/json; charset=utf-8");
    HTP_HeaderArray extra;
    if (!plain::Trim(extraHeaders).empty() && !INT_ParseKeyValuePairs(extraHeaders, extra)) {
        EndpointOption(kNoHeaders);
        return 0;
    }
    HTP_HeaderArray joined;
    HTP_MergeHeaderArrays(base, &extra, joined);
    bool usable = !joined.empty();
    for (const HTP_HeaderEntry& entry : joined) {
        usable = usable && !plain::Trim(plain::Utf8(entry.name)).empty();
    }
    if (!usable) {
        EndpointOption(kNoHeaders);
        return 0;
    }
    out = joined;
    return 1;
}

// The request model is the selector's backend model when the profile's model is a selector that names one,
// else the profile's model as it stands; IQ members go only to providers that understand them.
int32_t EndpointProfile_BuildChatPayload(const std::string& messagesJson,
                                         int32_t maxTokens,
                                         double temperature,
                                         const std::string& systemPrompt,
                                         std::string& payload) {
    payload = "{}";
    if (plain::Trim(messagesJson).empty()) {
        return INT_EP_PayloadFail(kBadMessages, payload);
    }
    const std::string profileModel = plain::Trim(EndpointProfile_GetModel());
    if (profileModel.empty()) {
        return INT_EP_PayloadFail(kNotConfigured, payload);
    }
    std::string backend, profiles, options, warning;
    int32_t tools = kIqToolsUnspecified;
    const bool isSelector =
        EndpointProfile_ParseModelSelector(profileModel, backend, profiles, options, warning, tools) == 1;
    const std::string requestModel = isSelector && !plain::Trim(backend).empty() ? plain::Trim(backend) : profileModel;
    const JsonDoc messages(W_JSON_ParseStringUtf8(messagesJson));
    if (!messages) {
        return INT_EP_PayloadFail(kBadMessages, payload);
    }
    const JsonDoc request(W_JSON_NewObjectDoc());
    std::string error;
    const bool copied = request && W_JSON_EnsureArrayByPath(request.get(), L"messages") == 0
                            ? INT_EP_CopyMessages(messages.get(), request.get(), error)
                            : (error = kNoPayload, false);
    if (!copied) {
        return INT_EP_PayloadFail(error, payload);
    }
    W_JSON_SetStringByPathUtf8(request.get(), "model", requestModel);
    W_JSON_SetNumberByPathLong(request.get(), L"max_tokens",
                               maxTokens >= 1 ? maxTokens : EndpointProfile_GetMaxTokens());
    W_JSON_ObjectSetNumberByPath(request.get(), L"temperature", temperature);
    W_JSON_SetBooleanByPath(request.get(), L"stream", 0);
    if (isSelector && INT_EP_IsIqAwareProvider(EndpointProfile_GetProvider())) {
        W_JSON_SetStringByPathUtf8(request.get(), "iq_profile", profiles);
        W_JSON_SetStringByPathUtf8(request.get(), "iq_options", options);
        if (!plain::Trim(warning).empty()) {
            W_JSON_SetStringByPathUtf8(request.get(), "iq_options_warning", warning);
        }
    }
    if (!plain::Trim(systemPrompt).empty()) {
        W_JSON_SetStringByPathUtf8(request.get(), "system_prompt", systemPrompt);
    }
    payload = plain::Utf8(W_JSON_ToString(request.get(), 0, 0));
    return 1;
}

int32_t EndpointProfile_SendChatPayload(const std::string& payload, std::string& reply) {
    reply = "{}";
    const std::string provider = EndpointProfile_GetProvider();
    const std::string baseUrl = EndpointProfile_GetBaseUrl();
    if (EndpointProfile_IsEnabled() == 0) {
        return INT_EP_FailReply(kNotConfigured, 0, provider, "endpoint option is disabled", baseUrl, reply);
    }
    if (EndpointProfile_IsConfigured() == 0) {
        return INT_EP_FailReply(kNotConfigured, 0, provider, EndpointProfile_GetLastError(), baseUrl, reply);
    }
    if (plain::Trim(payload).empty()) {
        EndpointOption(kNoPayload);
        return INT_EP_FailReply(kNoPayload, 0, provider, EndpointProfile_GetLastError(), baseUrl, reply);
    }
    const std::string url = INT_EP_ChatCompletionsUrl(baseUrl);
    if (url.empty()) {
        EndpointOption("invalid endpoint url");
        return INT_EP_FailReply("invalid endpoint url", 0, provider, "", baseUrl, reply);
    }
    HTP_HeaderArray headers;
    if (INT_EP_BuildHeaders(EndpointProfile_GetApiKey(), EndpointProfile_GetExtraHeaders(), headers) == 0) {
        return INT_EP_FailReply(kNoHeaders, 0, provider, EndpointProfile_GetLastError(), url, reply);
    }

    const int32_t profileTimeout = EndpointProfile_GetTimeoutMs();
    const int32_t timeoutMs = profileTimeout > 0 ? profileTimeout : kEpDefaultTimeoutMs;
    const int32_t saved[4] = {HTP_GetResolveTimeout(), HTP_GetConnectTimeout(), HTP_GetSendTimeout(),
                              HTP_GetReceiveTimeout()};
    HTP_SetTimeouts(timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    HTP_ClearErrors(0);
    // The payload is already UTF-8; it is sent as it stands.
    std::string body;
    const double started = g_timeOfDay();
    int32_t status = HTP_RequestWithCache("POST", url, payload.data(), payload.size(), 0, -1, headers, body);
    if (status == 0) {
        const int32_t code = HTP_GetLastErrorCode();
        status = code >= 100 && code <= 599 ? code : 0;
    }
    double finished = g_timeOfDay();
    if (finished < started) {
        finished += kSecondsPerDay;  // midnight passed during the request
    }
    const int64_t elapsedMs = std::llround((finished - started) * 1000.0);
    int32_t result = 0;
    if (status != 0 && elapsedMs >= timeoutMs) {
        result = INT_EP_FailReply(kHttpFailed, 0, provider,
                                  "request exceeded timeout (" + std::to_string(elapsedMs) + "ms)", url, reply);
    } else if (status == 0) {
        result = INT_EP_FailReply(kHttpFailed, 0, provider, HTP_GetLastErrorText(), url, reply);
    } else {
        result = INT_EP_ReadProviderResponse(body, status, url, HTP_GetLastErrorText(), reply);
    }
    HTP_SetTimeouts(saved[0], saved[1], saved[2], saved[3]);
    return result;
}

int32_t EndpointProfile_Chat(const std::string& messagesJson,
                             int32_t maxTokens,
                             double temperature,
                             std::string& reply) {
    EndpointProfile_ClearLastError();
    std::string payload;
    int32_t result = 0;
    if (EndpointProfile_BuildChatPayload(messagesJson, maxTokens, temperature, std::string(), payload) == 1) {
        result = EndpointProfile_SendChatPayload(payload, reply);
    } else {
        result = INT_EP_FailReply(kNoPayload, 0, EndpointProfile_GetProvider(), EndpointProfile_GetLastError(),
                                  EndpointProfile_GetBaseUrl(), reply);
    }
    if (plain::Trim(reply).empty()) {
        result = INT_EP_FailReply(kUnparsable, 0, EndpointProfile_GetProvider(), kUnparsable,
                                  EndpointProfile_GetBaseUrl(), reply);
    }
    return result;
}

int32_t INT_EP_ReadProviderResponse(const std::string& body,
                                    int32_t status,
                                    const std::string& endpoint,
                                    const std::string& hint,
                                    std::string& reply) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        reply = "{\"status\":\"fail\",\"status_code\":" + std::to_string(status) + "}";
        return 0;
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "provider", EndpointProfile_GetProvider());
    W_JSON_SetStringByPathUtf8(doc.get(), "endpoint", endpoint);
    W_JSON_SetStringByPathUtf8(doc.get(), "model", EndpointProfile_GetModel());
    W_JSON_SetNumberByPathLong(doc.get(), L"status_code", status);
    const std::wstring text = INT_EP_DecodeBody(body);
    const std::string raw = plain::Utf8(text.substr(0, kRawResponseChars));
    int32_t result = 0;
    const JsonDoc answer(plain::Trim(plain::Utf8(text)).empty() ? 0 : W_JSON_ParseString(text));
    if (plain::Trim(plain::Utf8(text)).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "status", "fail");
        W_JSON_SetStringByPathUtf8(doc.get(), "error", kUnparsable);
    } else if (status < 200 || status > 299) {
        std::string error = answer ? INT_EP_FirstString(answer.get(), {"error.message", "message", "error"}) : "";
        if (error.empty()) {
            error = !plain::Trim(hint).empty() ? hint : std::string(kHttpFailed);
        }
        W_JSON_SetStringByPathUtf8(doc.get(), "status", "fail");
        W_JSON_SetStringByPathUtf8(doc.get(), "error", error);
        W_JSON_SetStringByPathUtf8(doc.get(), "raw_response", raw);
    } else if (!answer) {
        W_JSON_SetStringByPathUtf8(doc.get(), "status", "fail");
        W_JSON_SetStringByPathUtf8(doc.get(), "error", kUnparsable);
        W_JSON_SetStringByPathUtf8(doc.get(), "raw_response", raw);
    } else {
        result = INT_EP_ReadAnswer(answer.get(), doc.get());
    }
    reply = plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
    return result;
}
