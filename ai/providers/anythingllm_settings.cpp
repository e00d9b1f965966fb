// Settings, call state and logger of the AnythingLLM module.
//
// The settings are one process-wide record: one thread configures the module and then calls it, and two threads
// that configure it at once overwrite each other. g_lock is held for a single read or write of the record only,
// never across a request, so that a reader never sees a half-written text. The call state, with the two image
// options, is per thread (a ThreadSlot): each thread sees only what its own calls left.
#include "ai/providers/anythingllm_settings.h"

#include <cstdlib>
#include <mutex>

#include "ai/providers/anythingllm_internal.h"
#include "config/wildcard.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "core/text_encoding.h"

namespace {

constexpr char kTag[] = "AIN";

struct AinSettings {
    std::string apiKey;
    std::string model;
    std::string baseUrl;
    uint32_t maxTokens = 0;
    std::string temperature;
    std::string responseFormat;
    int32_t copyToClipboard = 0;
};

std::mutex g_lock;  // guards g_settings
AinSettings g_settings;

ThreadSlot<AinCallState> g_states;
AinCallState& CallState() {
    return g_states.Get();
}

template <typename T>
void Put(T AinSettings::*member, const T& value) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.*member = value;
}

template <typename T>
T Get(T AinSettings::*member) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.*member;
}

// True when text is a plain decimal number whose single-precision value lies from 0.0 to 2.0; text is left
// normalised by the number test.
bool INT_TemperatureInRange(std::string& text, bool& numeric) {
    numeric = BAS_IsNumericText(text) == 1;
    if (!numeric) {
        return false;
    }
    const float v = std::strtof(text.c_str(), nullptr);
    return v >= 0.0f && v <= 2.0f;
}

}  // namespace

AinCallState& INT_AIN_State() {
    return CallState();
}

void INT_AIN_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogIntoMaxLines(CallState().frame, kTag, kAinLogMaxLines, function, message, code);
}

int32_t AIN_GetLastErrorCode() {
    return CallState().frame.lastErrorCode;
}
std::wstring AIN_GetLastError() {
    return CallState().frame.lastErrorText;
}
std::string AIN_GetLog() {
    return CallState().frame.log;
}
void AIN_ClearCallState(int32_t whole) {
    INT_AI_ResetCallState(CallState().frame, whole == 1 ? 1 : 0);
}

void AIN_Initialize() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_settings = AinSettings{};
        g_settings.baseUrl = kAinDefaultBaseUrl;
        g_settings.maxTokens = kAinDefaultMaxTokens;
        g_settings.temperature = kAinDefaultTemperature;
        g_settings.responseFormat = "text";
    }
    AinCallState fresh{};
    fresh.totalTokens = -1;
    fresh.imageResponseFormat = "url";
    fresh.imageSize = kAinDefaultImageSize;
    CallState() = fresh;
    // The setters normalise the defaults exactly as they would a caller's values; none of them reports here.
    AIN_SetModel("");
    AIN_SetBaseURL(kAinDefaultBaseUrl);
    AIN_SetMaxTokens(kAinDefaultMaxTokens);
    AIN_SetTemperature(kAinDefaultTemperature);
    AIN_SetResponseFormat("text");
}

void AIN_SetAPI_Key(const std::string& key) {
    Put(&AinSettings::apiKey, plain::Trim(key));
}
std::string AIN_GetAPI_Key() {
    return Get(&AinSettings::apiKey);
}

// An empty model is kept: each request body then names its own default model.
void AIN_SetModel(const std::string& model) {
    Put(&AinSettings::model, plain::Trim(model));
}
std::string AIN_GetModel() {
    return Get(&AinSettings::model);
}

// A blank URL selects the default; trailing slashes go, so that request paths can be appended with their own "/".
void AIN_SetBaseURL(const std::string& url) {
    std::string base = plain::Trim(url);
    if (base.empty()) {
        base = kAinDefaultBaseUrl;
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    Put(&AinSettings::baseUrl, base);
}
std::string AIN_GetBaseURL() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_settings.baseUrl.empty()) {
        g_settings.baseUrl = kAinDefaultBaseUrl;
    }
    return g_settings.baseUrl;
}

void AIN_SetMaxTokens(uint32_t count) {
    Put(&AinSettings::maxTokens, count >= 10 ? count : kAinDefaultMaxTokens);
}
uint32_t AIN_GetMaxTokens() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_settings.maxTokens == 0) {
        g_settings.maxTokens = kAinDefaultMaxTokens;
    }
    return g_settings.maxTokens;
}

void AIN_SetTemperature(const std::string& text) {
    std::string value = UTL_ReplaceAll(plain::Trim(text), ",", ".");
    if (value.empty()) {
        Put(&AinSettings::temperature, std::string(kAinDefaultTemperature));
        return;
    }
    bool numeric = false;
    if (INT_TemperatureInRange(value, numeric)) {
        Put(&AinSettings::temperature, value);
        return;
    }
    Put(&AinSettings::temperature, std::string(kAinDefaultTemperature));
    INT_AIN_Log("AIN_SetTemperature",
                numeric ? "Value out of range (0.0-2.0). Using default." : "Value not numeric. Using default.",
                kAinErrInput);
}
std::string AIN_GetTemperature() {
    return Get(&AinSettings::temperature);
}

std::string INT_AIN_ModuleTemperature() {
    std::string value = AIN_GetTemperature();
    bool numeric = false;
    return !value.empty() && INT_TemperatureInRange(value, numeric) ? value : std::string(kAinDefaultTemperature);
}

void AIN_SetResponseFormat(const std::string& format) {
    Put(&AinSettings::responseFormat, std::string(plain::Lower(plain::Trim(format)) == "json" ? "json" : "text"));
}
std::string AIN_GetResponseFormat() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_settings.responseFormat.empty()) {
        g_settings.responseFormat = "text";
    }
    return g_settings.responseFormat;
}

void AIN_SetCopyToClipboard(int32_t on) {
    Put(&AinSettings::copyToClipboard, on != 0 ? 1 : 0);
}
int32_t AIN_GetCopyToClipboard() {
    return Get(&AinSettings::copyToClipboard);
}

void AIN_SetImageSize(const std::string& size) {
    const std::string trimmed = plain::Trim(size);
    CallState().imageSize = trimmed.empty() ? std::string(kAinDefaultImageSize) : trimmed;
}
std::string AIN_GetImageSize() {
    if (CallState().imageSize.empty()) {
        CallState().imageSize = kAinDefaultImageSize;
    }
    return CallState().imageSize;
}
void AIN_SetImageResponseFormat(const std::string& format) {
    CallState().imageResponseFormat = plain::Lower(plain::Trim(format)) == "b64_json" ? "b64_json" : "url";
}
std::string AIN_GetImageResponseFormat() {
    if (CallState().imageResponseFormat.empty()) {
        CallState().imageResponseFormat = "url";
    }
    return CallState().imageResponseFormat;
}

std::wstring AIN_GetLastResponse() {
    return CallState().lastResponse;
}
std::wstring AIN_GetLastResponseText() {
    return CallState().lastResponse;
}
std::string AIN_GetLastResponseUtf8() {
    return HTP_WideToUtf8(CallState().lastResponse);
}
std::wstring AIN_GetContent() {
    return CallState().content;
}
int32_t AIN_GetWordCount() {
    return CallState().wordCount;
}
int32_t AIN_GetTotalTokens() {
    return CallState().totalTokens;
}
std::string AIN_GetFinishReason() {
    return CallState().finishReason;
}
int32_t AIN_GetAuthenticated() {
    return CallState().authenticated;
}
std::string AIN_GetChatId() {
    return CallState().chatId;
}
std::string AIN_GetWorkspaceSlug() {
    return CallState().workspaceSlug;
}
std::string AIN_GetThreadId() {
    return CallState().threadId;
}
std::string AIN_GetDocumentLocation() {
    return CallState().docLocation;
}
std::string AIN_GetDocumentName() {
    return CallState().docName;
}
std::string AIN_GetDocumentTitle() {
    return CallState().docTitle;
}
std::string AIN_GetDocumentAuthor() {
    return CallState().docAuthor;
}
std::string AIN_GetDocumentSource() {
    return CallState().docSource;
}
std::string AIN_GetDocumentChunkSource() {
    return CallState().docChunkSource;
}
int32_t AIN_GetDocumentWordCount() {
    return CallState().docWordCount;
}
int32_t AIN_GetDocumentTokenCount() {
    return CallState().docTokenCount;
}
std::wstring AIN_GetEmbedding() {
    return CallState().embedding;
}
std::wstring AIN_GetImageResult() {
    return CallState().imageResult;
}
