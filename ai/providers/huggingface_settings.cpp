// Settings, call state and logger of the HuggingFace module.
//
// The settings are one process-wide record: one thread configures the module and then calls it; the task kind,
// model and sampling values one thread sets are what every thread's next call uses. g_lock is held for a single
// read or write of the record only, never across a request, so that a reader never sees a half-written text. The
// call state is per thread (a ThreadSlot).
#include "ai/providers/huggingface_settings.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/providers/huggingface_internal.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "net/http_state.h"

namespace {

// Checks and stores the module's request settings and hands out the calling thread's error, log
// and result fields. A setter trims or range-checks its argument first and then stores it through
// Put, and the setting getters read through Get, so locking sits in those two templates; only
// AIH_Initialize writes the record directly under its own lock. Until AIH_Initialize has run, the
// record holds empty texts and zeros, without a model, an endpoint or a valid task kind. It
// belongs before the first setter: run later, it would wipe what they stored.
constexpr char kTag[] = "AIH";

struct AihSettings {
    std::string apiKey;
    std::string model;
    std::string baseEndPoint;
    uint32_t maxTokens = 0;
    uint32_t minLength = 0;
    // Empty means not set, which as a text stays distinct from a real 0.
    std::string temperature;
    std::string topP;
    std::string topK;
    std::string repetitionPenalty;
    int32_t doSample = 0;
    int32_t taskType = 0;
    std::string candidateLabels;
    int32_t copyToClipboard = 0;
};

std::mutex g_lock;  // guards g_settings
AihSettings g_settings;

ThreadSlot<AihCallState> g_states;
AihCallState& CallState() {
    return g_states.Get();
}

template <typename T>
void Put(T AihSettings::*member, const T& value) {
    // g_lock is not recursive, so code that already holds it must not call Put or Get.
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.*member = value;
}

template <typename T>
T Get(T AihSettings::*member) {
    // The copy to return is made while the lock is still held. Two Get calls in a row can still
    // see settings from before and after another thread's Put.
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.*member;
}

// One sampling setter: stores the accepted text, or an empty one with a report under function.
void INT_SetSampling(std::string AihSettings::*member,
                     const char* function,
                     const std::string& argument,
                     bool (*accepts)(double),
                     const char* rangeMessage) {
    // Whatever the outcome, the earlier value is gone: temperature 0.7 followed by 150 leaves the
    // setting empty rather than at 0.7.
    std::string text = plain::Trim(argument);
    if (text.empty()) {
        Put(member, std::string());
        return;
    }
    // strtod returns 0 for text without a number, so without this test a word would pass the
    // temperature range as 0.
    if (BAS_IsNumericText(text) != 1) {
        Put(member, std::string());
        INT_AIH_Log(function, "Value is not numeric. Using default.", kAihErrInput);
        return;
    }
    if (!accepts(std::strtod(text.c_str(), nullptr))) {
        Put(member, std::string());
        INT_AIH_Log(function, rangeMessage, kAihErrInput);
        return;
    }
    Put(member, text);
}

bool INT_TemperatureOk(double v) {
    // The comparison runs in float precision, so 100.000001 rounds to 100 and passes. NaN fails
    // both comparisons.
    const float f = static_cast<float>(v);
    return f >= 0.0f && f <= 100.0f;
}
bool INT_TopPOk(double v) {
    const float f = static_cast<float>(v);
    return f >= 0.0f && f <= 1.0f;
}
// Rounded half away from zero, the value is 0 or more: -0.4 passes, -0.5 does not.
bool INT_TopKOk(double v) {
    // strtod turns 1e999 into infinity, which the lower bound alone would let through.
    return std::isfinite(v) && v > -0.5;
}
bool INT_PenaltyOk(double v) {
    // Zero itself is refused, and so is a value too small for a float: 1e-50 becomes 0.
    return static_cast<float>(v) > 0.0f;
}

}  // namespace

AihCallState& INT_AIH_State() {
    return CallState();
}

void INT_AIH_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogIntoMaxLines(CallState().frame, kTag, kAihLogMaxLines, function, message, code);
}

int32_t AIH_GetLastErrorCode() {
    return CallState().frame.lastErrorCode;
}
std::wstring AIH_GetLastError() {
    return CallState().frame.lastErrorText;
}
std::string AIH_GetLog() {
    return CallState().frame.log;
}
void AIH_ClearCallState(int32_t whole) {
    // Only exactly 1 asks for the whole reset; other values pass on 0.
    INT_AI_ResetCallState(CallState().frame, whole == 1 ? 1 : 0);
}

void AIH_Initialize() {
    HTP_ClearErrors(1);
    AIH_ClearCallState(1);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // A fresh record also drops the API key, the sampling values, the minimum length and the
        // clipboard switch, which have no line of their own below.
        g_settings = AihSettings{};
        g_settings.model = kAihDefaultModel;
        g_settings.baseEndPoint = kAihDefaultBaseEndPoint;
        g_settings.maxTokens = kAihDefaultMaxTokens;
        g_settings.doSample = 1;
        g_settings.taskType = kAihTaskTextGeneration;
        g_settings.candidateLabels = kAihDefaultCandidateLabels;
    }
    // These fields belong to the calling thread, so results held by other threads stay as they
    // are.
    CallState().lastErrorBody.clear();
    CallState().lastRaw.clear();
    CallState().content.clear();
    CallState().rawResultJson.clear();
    CallState().answer.clear();
    CallState().embeddings.clear();
    CallState().finishReason.clear();
    CallState().wordCount = 0;
    CallState().totalTokens = 0;
}

void AIH_SetAPI_Key(const std::string& key) {
    Put(&AihSettings::apiKey, plain::Trim(key));
}
std::string AIH_GetAPI_Key() {
    return Get(&AihSettings::apiKey);
}

void AIH_SetModel(const std::string& model) {
    const std::string trimmed = plain::Trim(model);
    Put(&AihSettings::model, trimmed.empty() ? std::string(kAihDefaultModel) : trimmed);
}
std::string AIH_GetModel() {
    return Get(&AihSettings::model);
}

// The model name is appended to the base endpoint, so the base always ends in "/".
void AIH_SetBaseEndPoint(const std::string& url) {
    std::string trimmed = plain::Trim(url);
    // The empty case has to come first, since back() on an empty string is undefined.
    if (trimmed.empty()) {
        trimmed = kAihDefaultBaseEndPoint;
    } else if (trimmed.back() != '/') {
        trimmed += '/';
    }
    Put(&AihSettings::baseEndPoint, trimmed);
}
std::string AIH_GetBaseEndPoint() {
    return Get(&AihSettings::baseEndPoint);
}

void AIH_SetMaxTokens(uint32_t count) {
    // Out of range means the default, not the nearest bound: 5000 is stored as 50, not 4096.
    Put(&AihSettings::maxTokens, count >= 1 && count <= 4096 ? count : kAihDefaultMaxTokens);
}
uint32_t AIH_GetMaxTokens() {
    return Get(&AihSettings::maxTokens);
}

void AIH_SetMinLength(uint32_t count) {
    // 0 up to 1024 is kept; a larger count falls back to 0, so 2000 does not become 1024.
    Put(&AihSettings::minLength, count <= 1024 ? count : 0u);
}
uint32_t AIH_GetMinLength() {
    return Get(&AihSettings::minLength);
}

void AIH_SetTemperature(const std::string& text) {
    INT_SetSampling(&AihSettings::temperature, "AIH_SetTemperature", text, &INT_TemperatureOk,
                    "Value out of range (0.0-100.0). Using default.");
}
std::string AIH_GetTemperature() {
    return Get(&AihSettings::temperature);
}

void AIH_SetTopP(const std::string& text) {
    INT_SetSampling(&AihSettings::topP, "AIH_SetTopP", text, &INT_TopPOk,
                    "Value out of range (0.0-1.0). Using default.");
}
std::string AIH_GetTopP() {
    return Get(&AihSettings::topP);
}

void AIH_SetTopK(const std::string& text) {
    INT_SetSampling(&AihSettings::topK, "AIH_SetTopK", text, &INT_TopKOk, "Value must be non-negative. Using default.");
}
std::string AIH_GetTopK() {
    return Get(&AihSettings::topK);
}

void AIH_SetRepetitionPenalty(const std::string& text) {
    INT_SetSampling(&AihSettings::repetitionPenalty, "AIH_SetRepetitionPenalty", text, &INT_PenaltyOk,
                    "Value must be greater than 0.0. Using default.");
}
std::string AIH_GetRepetitionPenalty() {
    return Get(&AihSettings::repetitionPenalty);
}

void AIH_SetDoSample(int32_t on) {
    Put(&AihSettings::doSample, on == 0 ? 0 : 1);
}
int32_t AIH_GetDoSample() {
    return Get(&AihSettings::doSample);
}

void AIH_SetTaskType(int32_t kind) {
    // The range test relies on the task kinds being numbered without gaps from 1 to 8; a kind
    // added at the end needs the upper bound moved, or it is stored as text generation.
    Put(&AihSettings::taskType,
        kind >= kAihTaskTextGeneration && kind <= kAihTaskObjectDetection ? kind : kAihTaskTextGeneration);
}
int32_t AIH_GetTaskType() {
    return Get(&AihSettings::taskType);
}

void AIH_SetCandidateLabels(const std::string& labels) {
    const std::string trimmed = plain::Trim(labels);
    Put(&AihSettings::candidateLabels, trimmed.empty() ? std::string(kAihDefaultCandidateLabels) : trimmed);
}
std::string AIH_GetCandidateLabels() {
    return Get(&AihSettings::candidateLabels);
}

void AIH_SetCopyToClipboard(int32_t on) {
    // -1 counts as off just like 0; other numbers are stored as 1.
    Put(&AihSettings::copyToClipboard, on == 0 || on == -1 ? 0 : 1);
}
int32_t AIH_GetCopyToClipboard() {
    return Get(&AihSettings::copyToClipboard);
}

std::wstring AIH_GetLastErrorBody() {
    return CallState().lastErrorBody;
}
std::string AIH_GetLastRawResponse() {
    return CallState().lastRaw;
}
std::wstring AIH_GetContent() {
    return CallState().content;
}
std::wstring AIH_GetResultText() {
    return CallState().content;
}
std::string AIH_GetContentBytes() {
    // Converted from the wide content on each call, so the bytes cannot drift from what
    // AIH_GetContent returns.
    return plain::Utf8Replacing(CallState().content);
}
std::wstring AIH_GetRawResultJSON() {
    return CallState().rawResultJson;
}
std::wstring AIH_GetAnswer() {
    return CallState().answer;
}
std::wstring AIH_GetEmbeddings() {
    return CallState().embeddings;
}
int32_t AIH_GetWordCount() {
    return CallState().wordCount;
}
std::wstring AIH_GetFinishReason() {
    return CallState().finishReason;
}
int32_t AIH_GetTotalTokens() {
    return CallState().totalTokens;
}
int32_t AIH_GetAuxValue() {
    return CallState().auxValue;
}
