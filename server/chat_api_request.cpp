// The request reading, upstream state and IQ route that the OpenAI and Anthropic families of the built-in chat API
// share. No state of its own; the settings are read as a copy on every call.
#include <windows.h>

#include <cmath>
#include <cstdlib>

#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/load.h"
#include "core/text_encoding.h"
#include "server/chat_api_internal.h"
#include "server/chat_api_strategy.h"
#include "core/log.h"

namespace {

// The member as a finite number; false when it is missing or not a number.
bool INT_NumberAt(int32_t doc, const std::string& key, double& value) {
    if (W_JSON_GetTypeByPathUtf8(doc, key) != kJsonTypeNumber)
        return false;
    const std::string text = W_JSON_GetNumberByPathUtf8(doc, key);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value);
}

}  // namespace

std::string INT_Api_BodyUtf8(const std::string& body) {
    int32_t err = 0;
    HTP_ConvertUtf8ToWString(body, err);
    return err == 0 ? body : HTP_AnsiToUtf8(body);
}

std::string INT_Api_StringAt(int32_t doc, const std::string& path) {
    if (W_JSON_GetTypeByPathUtf8(doc, path) != kJsonTypeString)
        return std::string();
    return W_JSON_GetStringByPathUtf8(doc, path);
}

float INT_Api_ReadTemperature(int32_t doc) {
    double value = 0.0;
    if (!INT_NumberAt(doc, "temperature", value) || value <= 0.0)
        return kApiDefaultTemperature;
    return value > kApiMaxTemperature ? kApiMaxTemperature : static_cast<float>(value);
}

int32_t INT_Api_ReadMaxTokens(int32_t doc) {
    double value = 0.0;
    if (!INT_NumberAt(doc, "max_tokens", value))
        return kApiDefaultMaxTokens;
    value = std::round(value);
    if (value <= 0.0)
        return kApiDefaultMaxTokens;
    return value >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(value);
}

std::string INT_Api_UpstreamUrl(bool chat) {
    const EndpointSettingsState::LMStudio lms = MCP_Endpoint_GetSettings().lmStudio;
    return INT_Endpoint_JoinUrl(MCP_Endpoint_GetLMStudioBaseUrl(), chat ? lms.chatPath : lms.modelsPath);
}

int64_t INT_Api_MillisSinceMidnight() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return ((static_cast<int64_t>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

std::string INT_Api_TryIQRoute(const std::string& family,
                               const ApiModelSelector& selector,
                               const std::string& backendModel,
                               const std::string& prompt) {
    const std::string profile = plain::TrimWhite(selector.profile);
    if (!selector.parsed || profile.empty() || plain::Lower(profile) == "off")
        return std::string();
    BuiltInApiIQRequest request;
    if (BuiltInApi_MapIQOptions(profile, selector.options, request) == 0)
        return std::string();
    std::string finalText;
    std::string report;
    if (BuiltInApi_RunIQExecutors(prompt, backendModel, std::string(), request, finalText, report) != 0 &&
        !finalText.empty()) {
        MCP_Log(kLogInfo, "BuiltInApi(" + family + "): IQ pipeline succeeded for profile=" + profile);
        return finalText;
    }
    MCP_Log(kLogWarn, "BuiltInApi(" + family + "): IQ pipeline failed, falling back to direct chat");
    return std::string();
}
