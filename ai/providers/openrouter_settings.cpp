// AIOSettings: the OpenRouter module's one set of settings, its checked setters, plain getters and defaults.
//
// The settings are process-wide and meant to be configured by one thread right before its own call (see the
// header). g_settingsLock is held only for one whole read or write of a member, so that a thread reading while
// another writes never sees a half-copied std::string; it never spans a request.
#include "ai/providers/openrouter_settings.h"

#include <cstdlib>
#include <mutex>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "json/json.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

using aitext::OrDefault;

const std::string kDefaultImageSize = "1024x1024";
const std::string kImageSizeTall = "1024x1792";
const std::string kImageSizeWide = "1792x1024";
constexpr size_t kMaxStopPieces = 4;

struct AIOSettings {
    std::string apiKey;
    std::string model;
    std::string httpReferer;
    std::string xTitle;
    std::string baseUrl;
    std::string chatEndpoint;
    std::string embeddingsEndpoint;
    std::string imagesEndpoint;
    std::string modelsEndpoint;
    uint32_t maxTokens = 0;
    std::string temperature;
    std::string topP;
    int32_t topK = 0;
    std::string minP;
    std::string topA;
    std::string logitBias;
    std::string seed;
    int32_t topLogprobs = 0;
    int32_t stream = 0;
    std::string stop;
    std::string presencePenalty;
    std::string frequencyPenalty;
    std::string tools;
    std::string toolChoice;
    std::string responseFormat;
    std::string messages;
    std::string user;
    int32_t retries = 0;
    int32_t copyToClipboard = 0;
    std::string imageSize;
    std::string imageQuality;
    std::string imageResponseFormat;
    std::string repetitionPenalty;
    int32_t logprobs = 0;
    int32_t structuredOutputs = 0;
    int32_t parallelToolCalls = 0;
    std::string verbosity;
    uint32_t maxCompletionTokens = 0;
    std::string provider;
    std::string plugins;
    std::string route;
    std::string sessionId;
    std::string trace;
    std::string modelsArray;
    std::string metadata;
    std::string imageConfig;
    std::string modalities;
};

// g_settingsLock guards every member of g_settings.
std::mutex g_settingsLock;
AIOSettings g_settings;

// A thread that configures the module for one request of its own works on a copy of the settings, taken by
// AIO_BeginCallSettings and dropped by AIO_EndCallSettings.
ThreadCopy<AIOSettings> g_callSettings;

// The settings this thread reads and writes. The caller holds g_settingsLock.
AIOSettings& Active() {
    return g_callSettings.Active(g_settings);
}

template <typename T>
void Put(T AIOSettings::*member, const T& value) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    Active().*member = value;
}

template <typename T>
T Get(T AIOSettings::*member) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return Active().*member;
}

std::string DefaultUrl(const char* path) {
    return std::string(kAioDefaultBaseUrl) + path;
}

// Trimmed, every trailing "/" removed; empty gives fallback.
std::string CleanUrl(const std::string& url, const std::string& fallback) {
    std::string t = plain::Trim(url);
    if (t.empty()) {
        return fallback;
    }
    while (!t.empty() && t.back() == '/') {
        t.pop_back();
    }
    return t;
}

int32_t OnlyOne(int32_t v) {
    return v == 1 ? 1 : 0;
}

struct Range {
    double low;
    bool lowOpen;  // the low bound itself is refused
    double high;   // ignored when unbounded
    bool unbounded;
    bool doublePrecision;
    const char* message;
};

// The normalised text of an accepted sampling value, or empty (refusals logged under function with 700). A text
// without any digit ("-", "+.") is no number, although the plain-number test lets a lone sign through.
std::string Sampling(const char* function, const std::string& value, const Range& r) {
    std::string t = plain::Trim(value);
    for (char& c : t) {
        c = c == ',' ? '.' : c;
    }
    if (t.empty()) {
        return std::string();
    }
    if (BAS_IsNumericText(t) == 0 || t.find_first_of("0123456789") == std::string::npos) {
        INT_AIO_Log(function, "Value is not numeric. Using default.", kAioErrInput);
        return std::string();
    }
    const double d = std::strtod(t.c_str(), nullptr);
    bool ok;
    if (r.doublePrecision) {
        ok = (r.lowOpen ? d > r.low : d >= r.low) && (r.unbounded || d <= r.high);
    } else {
        const float f = static_cast<float>(d);
        const float low = static_cast<float>(r.low);
        ok = (r.lowOpen ? f > low : f >= low) && (r.unbounded || f <= static_cast<float>(r.high));
    }
    if (!ok) {
        INT_AIO_Log(function, r.message, kAioErrInput);
        return std::string();
    }
    return t;
}

// A JSON fragment whose root must be an object (kJsonTypeObject) or array (kJsonTypeArray), as compact text; empty
// for an empty text or a refused one (refusals logged under function with 700).
std::string JsonFragment(const char* function, const std::string& text, int32_t rootType) {
    const std::string t = plain::Trim(text);
    if (t.empty()) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(plain::WideReplacing(t)));
    std::string reason;
    std::string stored;
    if (!doc) {
        reason = "Invalid JSON fragment. " + W_JSON_GetLastErrorTextUtf8();
    } else if (W_JSON_GetTypeByPath(doc.get(), L"") != rootType) {
        reason = std::string("Unexpected JSON root type.") +
                 (rootType == kJsonTypeObject ? " Expected object." : " Expected array.");
    } else {
        const std::wstring compact = W_JSON_ToString(doc.get(), 0, 0);
        if (compact.empty() || W_JSON_GetLastError() != 0) {
            reason = "Failed to serialize validated JSON fragment. " + W_JSON_GetLastErrorTextUtf8();
        } else {
            stored = plain::Utf8Replacing(compact);
        }
    }
    if (!reason.empty()) {
        INT_AIO_Log(function, reason, kAioErrInput);
    }
    return stored;
}

// The band of a requested width: up to 1024 square, up to 1407 tall, wider ones wide.
std::string SizeBand(long n) {
    if (n <= 1024) {
        return kDefaultImageSize;
    }
    return n <= 1407 ? kImageSizeTall : kImageSizeWide;
}

}  // namespace

std::string INT_AIO_NormalizeImageSize(const std::string& size) {
    const std::string t = plain::Lower(plain::Trim(size));
    if (t.empty()) {
        return kDefaultImageSize;
    }
    if (t == kDefaultImageSize || t == kImageSizeWide || t == kImageSizeTall) {
        return t;
    }
    if (UTL_IsAllDigits(t)) {
        return SizeBand(t.size() > 9 ? 999999999L : std::strtol(t.c_str(), nullptr, 10));
    }
    const size_t x = t.find('x');
    if (x != std::string::npos) {
        const std::string head = plain::Trim(t.substr(0, x));
        const long n =
            UTL_IsAllDigits(head) ? (head.size() > 9 ? 999999999L : std::strtol(head.c_str(), nullptr, 10)) : 0;
        return n <= 0 ? kDefaultImageSize : SizeBand(n);
    }
    return kDefaultImageSize;
}

std::string AIO_DefaultChatEndpoint() {
    return DefaultUrl("/chat/completions");
}

void AIO_Initialize() {
    HTP_ClearErrors(1);
    AIO_ClearCallState(1);
    AIOSettings d;
    d.model = kAioDefaultModel;
    d.baseUrl = kAioDefaultBaseUrl;
    d.chatEndpoint = AIO_DefaultChatEndpoint();
    d.embeddingsEndpoint = DefaultUrl("/embeddings");
    d.imagesEndpoint = DefaultUrl("/images/generations");
    d.modelsEndpoint = DefaultUrl("/models");
    d.maxTokens = kAioDefaultMaxTokens;
    d.retries = 1;
    d.imageSize = kDefaultImageSize;
    d.imageQuality = "standard";
    d.imageResponseFormat = "url";
    d.parallelToolCalls = 1;
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        Active() = d;
    }
    INT_AIO_ResetResults();
    AIOResults& r = INT_AIO_Results();
    r.responseText.clear();
    r.rawResponse.clear();
}

// --- key, model, headers, URLs
void AIO_SetAPI_Key(const std::string& key) {
    Put(&AIOSettings::apiKey, plain::Trim(key));
}
std::string AIO_GetAPI_Key() {
    return Get(&AIOSettings::apiKey);
}
void AIO_SetModel(const std::string& model) {
    Put(&AIOSettings::model, OrDefault(model, kAioDefaultModel));
}
std::string AIO_GetModel() {
    return Get(&AIOSettings::model);
}
void AIO_SetHttpReferer(const std::string& value) {
    Put(&AIOSettings::httpReferer, plain::Trim(value));
}
std::string AIO_GetHttpReferer() {
    return Get(&AIOSettings::httpReferer);
}
void AIO_SetXTitle(const std::string& value) {
    Put(&AIOSettings::xTitle, plain::Trim(value));
}
std::string AIO_GetXTitle() {
    return Get(&AIOSettings::xTitle);
}
void AIO_SetBaseURL(const std::string& url) {
    Put(&AIOSettings::baseUrl, CleanUrl(url, kAioDefaultBaseUrl));
}
std::string AIO_GetBaseURL() {
    return Get(&AIOSettings::baseUrl);
}
void AIO_SetChatEndpoint(const std::string& url) {
    Put(&AIOSettings::chatEndpoint, CleanUrl(url, AIO_DefaultChatEndpoint()));
}
std::string AIO_GetChatEndpoint() {
    return Get(&AIOSettings::chatEndpoint);
}
void AIO_SetEmbeddingsEndpoint(const std::string& url) {
    Put(&AIOSettings::embeddingsEndpoint, CleanUrl(url, DefaultUrl("/embeddings")));
}
std::string AIO_GetEmbeddingsEndpoint() {
    return Get(&AIOSettings::embeddingsEndpoint);
}
void AIO_SetImagesEndpoint(const std::string& url) {
    Put(&AIOSettings::imagesEndpoint, CleanUrl(url, DefaultUrl("/images/generations")));
}
std::string AIO_GetImagesEndpoint() {
    return Get(&AIOSettings::imagesEndpoint);
}
void AIO_SetModelsEndpoint(const std::string& url) {
    Put(&AIOSettings::modelsEndpoint, CleanUrl(url, DefaultUrl("/models")));
}
std::string AIO_GetModelsEndpoint() {
    return Get(&AIOSettings::modelsEndpoint);
}

// --- counts
void AIO_SetMaxTokens(int32_t tokens) {
    const uint32_t v = static_cast<uint32_t>(tokens);
    Put(&AIOSettings::maxTokens, v == 0 ? kAioDefaultMaxTokens : v);
}
uint32_t AIO_GetMaxTokens() {
    return Get(&AIOSettings::maxTokens);
}
void AIO_SetMaxCompletionTokens(int32_t tokens) {
    Put(&AIOSettings::maxCompletionTokens, static_cast<uint32_t>(tokens));
}
uint32_t AIO_GetMaxCompletionTokens() {
    return Get(&AIOSettings::maxCompletionTokens);
}
void AIO_SetTopK(int32_t k) {
    Put(&AIOSettings::topK, k < 0 ? 0 : k);
}
int32_t AIO_GetTopK() {
    return Get(&AIOSettings::topK);
}
void AIO_SetTopLogprobs(int32_t n) {
    Put(&AIOSettings::topLogprobs, n < 0 ? 0 : n);
}
int32_t AIO_GetTopLogprobs() {
    return Get(&AIOSettings::topLogprobs);
}
void AIO_SetRetries(int32_t retries) {
    int32_t v = retries;
    if (retries == -1) {
        v = 1;
    } else if (retries < 0) {
        v = 1;
        INT_AIO_Log("AIO_SetRetries", "Invalid retry count. Using default.", kAioErrInput);
    } else if (retries > kAioMaxRetries) {
        v = kAioMaxRetries;
        INT_AIO_Log("AIO_SetRetries", "Retry count > 10 clamped to 10.", kAioErrInput);
    }
    Put(&AIOSettings::retries, v);
}
int32_t AIO_GetRetries() {
    return Get(&AIOSettings::retries);
}

// --- sampling values
void AIO_SetTemperature(const std::string& value) {
    Put(&AIOSettings::temperature,
        Sampling("AIO_SetTemperature", value,
                 {0.0, false, 2.0, false, false, "Value out of range (0.0-2.0). Using default."}));
}
std::string AIO_GetTemperature() {
    return Get(&AIOSettings::temperature);
}
void AIO_SetTopP(const std::string& value) {
    Put(&AIOSettings::topP, Sampling("AIO_SetTopP", value,
                                     {0.0, false, 1.0, false, false, "Value out of range (0.0-1.0). Using default."}));
}
std::string AIO_GetTopP() {
    return Get(&AIOSettings::topP);
}
void AIO_SetMinP(const std::string& value) {
    Put(&AIOSettings::minP, Sampling("AIO_SetMinP", value,
                                     {0.0, true, 1.0, false, false, "Value out of range (>0.0-1.0). Using default."}));
}
std::string AIO_GetMinP() {
    return Get(&AIOSettings::minP);
}
void AIO_SetTopA(const std::string& value) {
    Put(&AIOSettings::topA, Sampling("AIO_SetTopA", value,
                                     {0.0, true, 0.0, true, false, "Value must be greater than 0.0. Using default."}));
}
std::string AIO_GetTopA() {
    return Get(&AIOSettings::topA);
}
void AIO_SetPresencePenalty(const std::string& value) {
    Put(&AIOSettings::presencePenalty,
        Sampling("AIO_SetPresencePenalty", value,
                 {-2.0, false, 2.0, false, false, "Value out of range (-2.0-2.0). Using default."}));
}
std::string AIO_GetPresencePenalty() {
    return Get(&AIOSettings::presencePenalty);
}
void AIO_SetFrequencyPenalty(const std::string& value) {
    Put(&AIOSettings::frequencyPenalty,
        Sampling("AIO_SetFrequencyPenalty", value,
                 {-2.0, false, 2.0, false, false, "Value out of range (-2.0-2.0). Using default."}));
}
std::string AIO_GetFrequencyPenalty() {
    return Get(&AIOSettings::frequencyPenalty);
}
void AIO_SetRepetitionPenalty(const std::string& value) {
    Put(&AIOSettings::repetitionPenalty,
        Sampling("AIO_SetRepetitionPenalty", value,
                 {0.0, false, 2.0, false, true, "Value out of range (0.0-2.0). Using default."}));
}
std::string AIO_GetRepetitionPenalty() {
    return Get(&AIOSettings::repetitionPenalty);
}

// --- JSON fragments
void AIO_SetLogitBias(const std::string& json) {
    Put(&AIOSettings::logitBias, JsonFragment("AIO_SetLogitBias", json, kJsonTypeObject));
}
std::string AIO_GetLogitBias() {
    return Get(&AIOSettings::logitBias);
}
void AIO_SetTools(const std::string& json) {
    Put(&AIOSettings::tools, JsonFragment("AIO_SetTools", json, kJsonTypeArray));
}
std::string AIO_GetTools() {
    return Get(&AIOSettings::tools);
}
void AIO_SetToolChoice(const std::string& choice) {
    const std::string word = plain::Lower(plain::Trim(choice));
    if (word.empty() || word == "auto" || word == "none") {
        Put(&AIOSettings::toolChoice, word);
        return;
    }
    Put(&AIOSettings::toolChoice, JsonFragment("AIO_SetToolChoice", choice, kJsonTypeObject));
}
std::string AIO_GetToolChoice() {
    return Get(&AIOSettings::toolChoice);
}
void AIO_SetResponseFormat(const std::string& json) {
    Put(&AIOSettings::responseFormat, JsonFragment("AIO_SetResponseFormat", json, kJsonTypeObject));
}
std::string AIO_GetResponseFormat() {
    return Get(&AIOSettings::responseFormat);
}
void AIO_SetMessages(const std::string& json) {
    Put(&AIOSettings::messages, JsonFragment("AIO_SetMessages", json, kJsonTypeArray));
}
std::string AIO_GetMessages() {
    return Get(&AIOSettings::messages);
}
void AIO_SetProvider(const std::string& json) {
    Put(&AIOSettings::provider, JsonFragment("AIO_SetProvider", json, kJsonTypeObject));
}
std::string AIO_GetProvider() {
    return Get(&AIOSettings::provider);
}
void AIO_SetPlugins(const std::string& json) {
    Put(&AIOSettings::plugins, JsonFragment("AIO_SetPlugins", json, kJsonTypeArray));
}
std::string AIO_GetPlugins() {
    return Get(&AIOSettings::plugins);
}
void AIO_SetTrace(const std::string& json) {
    Put(&AIOSettings::trace, JsonFragment("AIO_SetTrace", json, kJsonTypeObject));
}
std::string AIO_GetTrace() {
    return Get(&AIOSettings::trace);
}
void AIO_SetModelsArray(const std::string& json) {
    Put(&AIOSettings::modelsArray, JsonFragment("AIO_SetModelsArray", json, kJsonTypeArray));
}
std::string AIO_GetModelsArray() {
    return Get(&AIOSettings::modelsArray);
}
void AIO_SetMetadata(const std::string& json) {
    Put(&AIOSettings::metadata, JsonFragment("AIO_SetMetadata", json, kJsonTypeObject));
}
std::string AIO_GetMetadata() {
    return Get(&AIOSettings::metadata);
}
void AIO_SetImageConfig(const std::string& json) {
    Put(&AIOSettings::imageConfig, JsonFragment("AIO_SetImageConfig", json, kJsonTypeObject));
}
std::string AIO_GetImageConfig() {
    return Get(&AIOSettings::imageConfig);
}
void AIO_SetModalities(const std::string& json) {
    Put(&AIOSettings::modalities, JsonFragment("AIO_SetModalities", json, kJsonTypeArray));
}
std::string AIO_GetModalities() {
    return Get(&AIOSettings::modalities);
}

// --- other texts
void AIO_SetSeed(const std::string& seed) {
    Put(&AIOSettings::seed, plain::Trim(seed));
}
std::string AIO_GetSeed() {
    return Get(&AIOSettings::seed);
}
void AIO_SetStream(int32_t on) {
    Put(&AIOSettings::stream, on != 0 ? 1 : 0);
    if (on != 0) {
        INT_AIO_Log("AIO_SetStream", "Streaming is currently unsupported in this AIO library.", kAioErrUnsupported);
    }
}
int32_t AIO_GetStream() {
    return Get(&AIOSettings::stream);
}
void AIO_SetStop(const std::string& list) {
    const std::vector<std::string> pieces = aitext::Split(plain::Trim(list), ',');
    std::string joined;
    for (size_t i = 0; i < pieces.size() && i < kMaxStopPieces; ++i) {
        const std::string p = plain::Trim(pieces[i]);
        if (!p.empty()) {
            joined += joined.empty() ? p : "," + p;
        }
    }
    Put(&AIOSettings::stop, joined);
}
std::string AIO_GetStop() {
    return Get(&AIOSettings::stop);
}
void AIO_SetUser(const std::string& user) {
    Put(&AIOSettings::user, plain::Trim(user));
}
std::string AIO_GetUser() {
    return Get(&AIOSettings::user);
}
void AIO_SetVerbosity(const std::string& value) {
    const std::string t = plain::Lower(plain::Trim(value));
    if (t.empty() || t == "low" || t == "medium" || t == "high" || t == "max") {
        Put(&AIOSettings::verbosity, t);
        return;
    }
    Put(&AIOSettings::verbosity, std::string());
    INT_AIO_Log("AIO_SetVerbosity", "Invalid value. Use: low, medium, high, max.", kAioErrInput);
}
std::string AIO_GetVerbosity() {
    return Get(&AIOSettings::verbosity);
}
void AIO_SetRoute(const std::string& route) {
    Put(&AIOSettings::route, plain::Trim(route));
}
std::string AIO_GetRoute() {
    return Get(&AIOSettings::route);
}
void AIO_SetSessionId(const std::string& id) {
    // Counted in characters, not bytes, so that a cut never splits a UTF-8 sequence.
    std::wstring w = plain::WideReplacing(plain::Trim(id));
    if (w.size() > kAioMaxSessionIdChars) {
        w.resize(kAioMaxSessionIdChars);
        INT_AIO_Log("AIO_SetSessionId", "Session ID truncated to 128 chars.", kAioErrInput);
    }
    Put(&AIOSettings::sessionId, plain::Utf8Replacing(w));
}
std::string AIO_GetSessionId() {
    return Get(&AIOSettings::sessionId);
}

// --- flags
void AIO_SetCopyToClipboard(int32_t on) {
    Put(&AIOSettings::copyToClipboard, OnlyOne(on));
}
int32_t AIO_GetCopyToClipboard() {
    return Get(&AIOSettings::copyToClipboard);
}
void AIO_SetLogprobs(int32_t on) {
    Put(&AIOSettings::logprobs, OnlyOne(on));
}
int32_t AIO_GetLogprobs() {
    return Get(&AIOSettings::logprobs);
}
void AIO_SetStructuredOutputs(int32_t on) {
    Put(&AIOSettings::structuredOutputs, OnlyOne(on));
}
int32_t AIO_GetStructuredOutputs() {
    return Get(&AIOSettings::structuredOutputs);
}
void AIO_SetParallelToolCalls(int32_t on) {
    Put(&AIOSettings::parallelToolCalls, OnlyOne(on));
}
int32_t AIO_GetParallelToolCalls() {
    return Get(&AIOSettings::parallelToolCalls);
}

// --- images
void AIO_SetImageSize(const std::string& size) {
    Put(&AIOSettings::imageSize, INT_AIO_NormalizeImageSize(size));
}
std::string AIO_GetImageSize() {
    return Get(&AIOSettings::imageSize);
}
void AIO_SetImageQuality(const std::string& quality) {
    const std::string t = plain::Lower(plain::Trim(quality));
    Put(&AIOSettings::imageQuality, t == "hd" ? t : std::string("standard"));
}
std::string AIO_GetImageQuality() {
    return Get(&AIOSettings::imageQuality);
}
void AIO_SetImageResponseFormat(const std::string& format) {
    const std::string t = plain::Lower(plain::Trim(format));
    Put(&AIOSettings::imageResponseFormat, t == "b64_json" ? t : std::string("url"));
}
std::string AIO_GetImageResponseFormat() {
    return Get(&AIOSettings::imageResponseFormat);
}

void AIO_BeginCallSettings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_callSettings.Begin(g_settings);
}

void AIO_EndCallSettings() {
    g_callSettings.End();
}
