// The endpoint profile: one record for the process, read by the built-in chat API's connection threads and the
// provider router, written by the main thread and the configuration code. g_profileLock guards every field;
// each public operation holds it for its whole length and never calls out while holding it, so a reader sees a
// text either before or after a write, never half of one.
#include "ai/local/endpoint_profile.h"

#include <mutex>

#include "ai/local/endpoint_internal.h"
#include "ai/local/lms_state.h"
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

struct EndpointProfileRecord {
    int32_t enabled = 0;
    std::string name;
    std::string provider;
    std::string model;
    std::string baseUrl;
    std::string apiKey;
    int32_t timeoutMs = 0;
    int32_t maxTokens = 0;
    std::string extraHeaders;
    std::string lastError;
};

std::mutex g_profileLock;         // guards g_profile
EndpointProfileRecord g_profile;  // empty and zero until the first reset at start-up

constexpr char kEmptyValue[] = "empty value is not allowed";
constexpr char kNotConfigured[] = "provider/model/base-url is not configured";
constexpr char kUnparsable[] = "unable to parse provider response";

// The first `chars` characters of a UTF-8 text (a character never loses its trailing bytes).
std::string INT_EP_Cut(const std::string& text, size_t chars) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            if (seen == chars) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

void INT_EP_RecordLocked(const std::string& error) {
    g_profile.lastError = INT_EP_Cut("EndpointOption: " + error, kEpLastErrorChars);
}

std::string INT_EP_Get(const std::string EndpointProfileRecord::*field) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return plain::TrimRight(g_profile.*field);
}

// The checked setters: a blank value is refused and recorded, anything else is stored as given (cut).
int32_t INT_EP_SetChecked(std::string EndpointProfileRecord::*field, const std::string& value, size_t width) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    if (plain::Trim(value).empty()) {
        INT_EP_RecordLocked(kEmptyValue);
        return 0;
    }
    g_profile.*field = INT_EP_Cut(value, width);
    return 1;
}

}  // namespace

int32_t EndpointProfile_Reset() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile = EndpointProfileRecord();
    g_profile.enabled = 1;
    g_profile.name = kEpDefaultName;
    g_profile.provider = kEpDefaultProvider;
    g_profile.model = kEpDefaultModel;
    g_profile.baseUrl = kEpDefaultBaseUrl;
    g_profile.timeoutMs = kEpDefaultTimeoutMs;
    g_profile.maxTokens = kEpDefaultMaxTokens;
    return 1;
}

int32_t EndpointProfile_IsEnabled() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile.enabled;
}

int32_t EndpointProfile_SetEnabled(int32_t enabled) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.enabled = enabled != 0 ? 1 : 0;
    return 1;
}

std::string EndpointProfile_GetName() {
    return INT_EP_Get(&EndpointProfileRecord::name);
}
int32_t EndpointProfile_SetName(const std::string& name) {
    return INT_EP_SetChecked(&EndpointProfileRecord::name, name, kEpNameChars);
}
std::string EndpointProfile_GetProvider() {
    return INT_EP_Get(&EndpointProfileRecord::provider);
}
int32_t EndpointProfile_SetProvider(const std::string& provider) {
    return INT_EP_SetChecked(&EndpointProfileRecord::provider, provider, kEpProviderChars);
}
std::string EndpointProfile_GetModel() {
    return INT_EP_Get(&EndpointProfileRecord::model);
}
int32_t EndpointProfile_SetModel(const std::string& model) {
    return INT_EP_SetChecked(&EndpointProfileRecord::model, model, kEpModelChars);
}
std::string EndpointProfile_GetBaseUrl() {
    return INT_EP_Get(&EndpointProfileRecord::baseUrl);
}
int32_t EndpointProfile_SetBaseUrl(const std::string& url) {
    return INT_EP_SetChecked(&EndpointProfileRecord::baseUrl, url, kEpBaseUrlChars);
}

int32_t EndpointProfile_GetTimeoutMs() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile.timeoutMs;
}
int32_t EndpointProfile_SetTimeoutMs(int32_t ms) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.timeoutMs = ms > 0 ? ms : kEpDefaultTimeoutMs;
    return 1;
}
int32_t EndpointProfile_GetMaxTokens() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile.maxTokens;
}
int32_t EndpointProfile_SetMaxTokens(int32_t tokens) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.maxTokens = tokens > 0 ? tokens : kEpDefaultMaxTokens;
    return 1;
}

std::string EndpointProfile_GetExtraHeaders() {
    return INT_EP_Get(&EndpointProfileRecord::extraHeaders);
}
int32_t EndpointProfile_SetExtraHeaders(const std::string& headers) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.extraHeaders = INT_EP_Cut(headers, kEpExtraHeadersChars);
    return 1;
}
std::string EndpointProfile_GetApiKey() {
    return INT_EP_Get(&EndpointProfileRecord::apiKey);
}
int32_t EndpointProfile_SetApiKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.apiKey = INT_EP_Cut(key, kEpApiKeyChars);
    return 1;
}
int32_t EndpointProfile_HasApiKey() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return plain::Trim(g_profile.apiKey).empty() ? 0 : 1;
}
int32_t EndpointProfile_ClearApiKey() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.apiKey.clear();
    return 1;
}

// 1 when provider, model and base URL all hold more than blanks (and the last error is cleared); otherwise the
// last error names what is missing.
int32_t EndpointProfile_IsConfigured() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    if (plain::Trim(g_profile.provider).empty() || plain::Trim(g_profile.model).empty() ||
        plain::Trim(g_profile.baseUrl).empty()) {
        INT_EP_RecordLocked(kNotConfigured);
        return 0;
    }
    g_profile.lastError.clear();
    return 1;
}

std::string EndpointProfile_GetLastError() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile.lastError;
}

void EndpointProfile_ClearLastError() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile.lastError.clear();
}

void EndpointOption(const std::string& error) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    INT_EP_RecordLocked(error);
}

// The reply carries the profile's model field (the selector as configured, not the resolved backend model).
// When the JSON store cannot give a document the same members are written as text, with the fixed error.
int32_t INT_EP_FailReply(const std::string& error,
                         int32_t status,
                         const std::string& provider,
                         const std::string& hint,
                         const std::string& endpoint,
                         std::string& reply) {
    const std::string model = EndpointProfile_GetModel();
    const std::string errorText = plain::Trim(error).empty() ? std::string(kUnparsable) : error;
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        reply = "{\"status\":\"fail\",\"status_code\":" + std::to_string(status) + ",\"provider\":\"" +
                W_JSON_EscapeStringUtf8(provider) + "\",\"endpoint\":\"" + W_JSON_EscapeStringUtf8(endpoint) +
                "\",\"model\":\"" + W_JSON_EscapeStringUtf8(model) + "\",\"error\":\"" + kUnparsable + "\"}";
        return 0;
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "fail");
    W_JSON_SetNumberByPathLong(doc.get(), L"status_code", status);
    W_JSON_SetStringByPathUtf8(doc.get(), "provider", provider);
    W_JSON_SetStringByPathUtf8(doc.get(), "endpoint", endpoint);
    W_JSON_SetStringByPathUtf8(doc.get(), "model", model);
    W_JSON_SetStringByPathUtf8(doc.get(), "error", errorText);
    if (!plain::Trim(hint).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "error_hint", hint);
    }
    reply = plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
    return 0;
}

namespace {

void INT_ApplyLMStudioSettings(int32_t enabled, const std::string& baseUrl) {
    EndpointProfile_SetEnabled(enabled);
    EndpointProfile_SetProvider("lm_studio");
    EndpointProfile_SetBaseUrl(baseUrl);
    LMS_Init(baseUrl);
}

}  // namespace

void EndpointProfile_InstallConfigHook() {
    MCP_Endpoint_SetLMStudioSink(&INT_ApplyLMStudioSettings);
}
