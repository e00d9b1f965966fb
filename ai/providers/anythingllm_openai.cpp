// Chat completions, embeddings and image generation through the AnythingLLM server's OpenAI-compatible interface.
#include "ai/providers/anythingllm_openai.h"

#include <cmath>
#include <cstdlib>

#include "ai/providers/anythingllm_internal.h"
#include "ai/providers/anythingllm_request.h"
#include "ai/providers/anythingllm_settings.h"
#include "config/wildcard.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr char kErrorPrefix[] = "\"Error: ";

// The decimal number the text begins with (sign, digits, one "."), 0 when it begins with none.
float INT_LeadingNumber(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    return digits == 0 ? 0.0f : std::strtof(text.substr(0, i).c_str(), nullptr);
}

// The temperature text a chat sends: the argument when it holds a usable value, else the module's.
std::string INT_ChatTemperature(const std::string& argument) {
    const std::string trimmed = plain::Trim(argument);
    if (trimmed.empty()) {
        return INT_AIN_ModuleTemperature();
    }
    const float value = INT_LeadingNumber(UTL_ReplaceAll(trimmed, ",", "."));
    if (value >= 0.0f && value <= 2.0f) {
        return INT_AIN_FormatTemperature(value);
    }
    // Logged for the caller's benefit only: the chat goes on with the module temperature.
    INT_AIN_Log("AIN_Chat", "Invalid optional temperature string passed. Using default/global.", kAinErrInput);
    return INT_AIN_ModuleTemperature();
}

// True when the last read failed for another reason than an absent member: the JSON library reports a missing
// key as not found, and an absent member is read as empty or 0.
bool INT_ReadFailed() {
    const int32_t err = W_JSON_GetLastError();
    return err != 0 && err != kJsonErrNotFound;
}

// Rounded number at path (0 when absent); fallback when the member cannot be read as a number.
int32_t INT_ReadRounded(int32_t doc, const std::wstring& path, int32_t fallback) {
    INT_AIN_ClearJsonError();
    const std::wstring text = W_JSON_GetNumberByPath(doc, path);
    if (INT_ReadFailed()) {
        INT_AIN_ClearJsonError();
        return fallback;
    }
    const double v = std::strtod(plain::Utf8Replacing(text).c_str(), nullptr);
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) {
        return fallback;
    }
    return static_cast<int32_t>(std::llround(v));
}

}  // namespace

int32_t AIN_Chat(const std::wstring& prompt,
                 const std::string& key,
                 const std::string& model,
                 uint32_t maxTokens,
                 const std::string& temperature,
                 const std::string& workspaceSlug) {
    static const char kFn[] = "AIN_Chat";
    AIN_ClearCallState(0);
    std::string useModel = plain::Trim(model);
    if (useModel.empty()) {
        useModel = AIN_GetModel();
    }
    uint32_t tokens = maxTokens > 0 ? maxTokens : AIN_GetMaxTokens();
    if (tokens == 0) {
        tokens = kAinDefaultMaxTokens;
    }
    const std::string temperatureText = INT_ChatTemperature(temperature);
    const std::string url = INT_AIN_BuildEndpointURL("", "/v1/chat/completions");
    if (url.empty()) {
        INT_AIN_Log(kFn, "Failed to build endpoint URL.", kAinErrNoUrl);
        return kAinErrNoUrl;
    }
    const std::string body = AIN_BuildChatPayload(prompt, useModel, tokens, temperatureText, workspaceSlug);
    if (AIN_GetLastErrorCode() != 0) {
        return AIN_GetLastErrorCode();
    }
    if (body.empty()) {
        INT_AIN_Log(kFn, "Payload generation resulted in empty string.", kAinErrBuild);
        return kAinErrBuild;
    }
    const int32_t rc = AIN_CallAPI("POST", url, body, key);
    return rc != 0 ? rc : AIN_AnalyzeChatResponse();
}

std::string AIN_BuildChatPayload(const std::wstring& prompt,
                                 const std::string& model,
                                 uint32_t maxTokens,
                                 const std::string& temperature,
                                 const std::string& workspaceSlug) {
    AIN_ClearCallState(0);
    AinBody body("AIN_BuildChatPayload");
    body.Str(L"model", plain::WideReplacing(plain::Trim(model).empty() ? std::string("default") : model));
    body.Str(L"messages[0].role", L"user");
    body.Str(L"messages[0].content", prompt);
    if (maxTokens > 0 && maxTokens != kAinDefaultMaxTokens) {
        body.Int(L"max_tokens", maxTokens);
    }
    // The module's default temperature is the server's own and is not sent.
    if (!temperature.empty() && temperature != kAinDefaultTemperature) {
        body.Num(L"temperature", temperature);
    }
    body.Bool(L"stream", false);
    if (!plain::Trim(workspaceSlug).empty()) {
        body.Str(L"workspace_slug", plain::WideReplacing(workspaceSlug));
    }
    return body.Finish();
}

int32_t AIN_AnalyzeChatResponse() {
    static const char kFn[] = "AIN_AnalyzeChatResponse";
    AinCallState& st = INT_AIN_State();
    st.content.clear();
    st.finishReason.clear();
    st.wordCount = 0;
    st.totalTokens = -1;
    AIN_ClearCallState(0);

    static const AinAnswerTexts kTexts = {"Input JSON empty.", "Input not an object.",
                                          "Parse failed: ", "API error: ", false};
    std::string serviceError;
    const JsonDoc doc(INT_AIN_OpenAnswer(kFn, kTexts, serviceError));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    std::wstring content;
    std::string finish;
    int32_t total = -1;
    int32_t rc = 0;
    if (!serviceError.empty()) {
        INT_AIN_Log(kFn, kTexts.apiError + serviceError, kAinErrService);
        rc = kAinErrService;
        content = plain::WideReplacing(kErrorPrefix + serviceError + "\"");
    } else {
        INT_AIN_ClearJsonError();
        content = W_JSON_GetStringByPath(doc.get(), L"choices[0].message.content");
        const int32_t err = W_JSON_GetLastError();
        if (err == 0 || err == kJsonErrNotFound) {
            INT_AIN_ClearJsonError();
        } else {
            content.clear();
            INT_AIN_Log(kFn, "Content extraction failed: " + INT_AIN_JsonError(), kAinErrFields);
            rc = kAinErrFields;
        }
        finish = plain::Utf8Replacing(W_JSON_GetStringByPath(doc.get(), L"choices[0].finish_reason"));
        if (INT_ReadFailed()) {
            finish = "unknown";
        }
        INT_AIN_ClearJsonError();
        total = INT_ReadRounded(doc.get(), L"usage.total_tokens", -1);
    }
    if (rc == 0 && !content.empty()) {
        st.wordCount = INT_AIN_CountWords(content);
    }
    st.content = content;
    st.finishReason = finish;
    st.totalTokens = total;
    if (rc == 0 && !content.empty()) {
        INT_AIN_CopyContent(kFn, content);
    }
    return rc;
}

int32_t AIN_Embeddings(const std::vector<std::string>& inputs,
                       const std::string& key,
                       const std::string& baseOverride) {
    static const char kFn[] = "AIN_Embeddings";
    AIN_ClearCallState(0);
    INT_AIN_State().embedding.clear();
    if (inputs.empty()) {
        INT_AIN_Log(kFn, "Inputs array (U01) cannot be empty.", kAinErrInput);
        return kAinErrInput;
    }
    const std::string url = INT_AIN_BuildEndpointURL(baseOverride, "/v1/embeddings");
    if (url.empty()) {
        INT_AIN_Log(kFn, "Failed to build final endpoint URL.", kAinErrNoUrl);
        return kAinErrNoUrl;
    }
    const std::string body = AIN_BuildEmbeddingsPayload(inputs);
    if (AIN_GetLastErrorCode() != 0) {
        return AIN_GetLastErrorCode();
    }
    if (body.empty()) {
        INT_AIN_Log(kFn, "Payload builder returned empty string unexpectedly.", kAinErrBuild);
        return kAinErrBuild;
    }
    const int32_t rc = AIN_CallAPI("POST", url, body, key);
    return rc != 0 ? rc : AIN_AnalyzeEmbeddingsResponse();
}

std::string AIN_BuildEmbeddingsPayload(const std::vector<std::string>& inputs) {
    static const char kFn[] = "AIN_BuildEmbeddingsPayload";
    AIN_ClearCallState(0);
    if (inputs.empty()) {
        INT_AIN_Log(kFn, "Inputs array empty.", kAinErrInput);
        return std::string();
    }
    const std::string model = AIN_GetModel();
    AinBody body(kFn);
    body.Str(L"model", plain::WideReplacing(model.empty() ? std::string("anythingllm-embed-default") : model));
    body.Array(L"input");
    for (const std::string& input : inputs) {
        body.Append(L"input", plain::WideReplacing(input));
    }
    return body.Finish();
}

int32_t AIN_AnalyzeEmbeddingsResponse() {
    static const char kFn[] = "AIN_AnalyzeEmbeddingsResponse";
    AinCallState& st = INT_AIN_State();
    st.embedding.clear();
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    INT_AIN_ClearJsonError();
    const int32_t node = W_JSON_FindNodeByPath(doc.get(), L"data[0].embedding");
    if (node <= 0 || W_JSON_Node_GetType(node) != kJsonTypeArray) {
        INT_AIN_Log(kFn, "Path 'data[0].embedding' not found or not array.", kAinErrFields);
    } else {
        const std::wstring text = W_JSON_Node_ToString(node, 0, 0);
        if (W_JSON_GetLastError() != 0) {
            INT_AIN_Log(kFn, "Failed to stringify embedding: " + INT_AIN_JsonError(), kAinErrFields);
        } else {
            st.embedding = text;
        }
    }
    return AIN_GetLastErrorCode();
}

std::wstring AIN_GenerateImage(const std::wstring& prompt,
                               const std::string& key,
                               const std::string& baseOverride,
                               int32_t count,
                               const std::string& size) {
    static const char kFn[] = "AIN_GenerateImage";
    AIN_ClearCallState(0);
    AinCallState& st = INT_AIN_State();
    st.imageResult.clear();
    if (plain::Trim(prompt).empty()) {
        INT_AIN_Log(kFn, "Prompt cannot be empty.", kAinErrInput);
        return std::wstring();
    }
    const std::string url = INT_AIN_BuildEndpointURL(baseOverride, "/v1/images/generations");
    if (url.empty()) {
        INT_AIN_Log(kFn, "Failed build endpoint", kAinErrNoUrl);
        return std::wstring();
    }
    const std::string useSize = plain::Trim(size).empty() ? AIN_GetImageSize() : size;
    const std::string body = AIN_BuildImageGenPayload(prompt, count, useSize);
    if (AIN_GetLastErrorCode() == 0 && AIN_CallAPI("POST", url, body, key) == 0) {
        AIN_AnalyzeImageResponse();
    }
    return AIN_GetLastErrorCode() == 0 ? st.imageResult : std::wstring();
}

std::string AIN_BuildImageGenPayload(const std::wstring& prompt, int32_t count, const std::string& size) {
    static const char kFn[] = "AIN_BuildImageGenPayload";
    AIN_ClearCallState(0);
    const std::wstring trimmed = plain::Trim(prompt);
    if (trimmed.empty()) {
        INT_AIN_Log(kFn, "Prompt (U01) cannot be empty.", kAinErrInput);
        return std::string();
    }
    const std::string model = AIN_GetModel();
    const std::string useSize = plain::Trim(size).empty() ? AIN_GetImageSize() : plain::Trim(size);
    AinBody body(kFn);
    body.Str(L"model", plain::WideReplacing(model.empty() ? std::string("anythingllm-image-default") : model));
    body.Str(L"prompt", trimmed);
    if (count > 1) {
        body.Int(L"n", count);
    }
    body.Str(L"size", plain::WideReplacing(useSize));
    body.Str(L"response_format", plain::WideReplacing(AIN_GetImageResponseFormat()));
    return body.Finish();
}

int32_t AIN_AnalyzeImageResponse() {
    static const char kFn[] = "AIN_AnalyzeImageResponse";
    AinCallState& st = INT_AIN_State();
    st.imageResult.clear();
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    std::wstring image = W_JSON_GetStringByPath(doc.get(), L"data[0].url");
    if (image.empty()) {
        image = W_JSON_GetStringByPath(doc.get(), L"data[0].b64_json");
    }
    INT_AIN_ClearJsonError();
    if (image.empty()) {
        INT_AIN_Log(kFn, "Could not find 'url' or 'b64_json'.", kAinErrFields);
    } else {
        st.imageResult = image;
    }
    return AIN_GetLastErrorCode();
}
