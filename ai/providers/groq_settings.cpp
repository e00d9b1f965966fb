// AIXSettings: the OpenAI-compatible chat client's one set of settings, its checked setters and getters, the
// per-thread call state, the logger and the module's life cycle.
//
// The settings are process-wide and unguarded across a request on purpose: every caller sets what it needs right
// before its own request on its own thread. g_settingsLock only makes each read or write whole, so that a
// concurrent reader never sees a half-written std::string. A caller that must not change what others use takes
// per-call settings instead.
#include "ai/providers/groq_settings.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "ai/providers/groq_stream.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "net/http_request.h"
#include "net/http_state.h"

namespace {

using aitext::NumericWithin;
using aitext::OrDefault;

constexpr char kTag[] = "AIX";
constexpr char kDefaultPath[] = "/openai/v1/chat/completions";
constexpr size_t kMaxStopPieces = 4;
constexpr DWORD kResetWaitMs = 250;

struct AIXSettings {
    std::string apiKey;
    std::string model = kAixDefaultModel;
    std::string endpoint = std::string(kAixDefaultHost) + kDefaultPath;
    uint32_t maxTokens = kAixDefaultMaxTokens;
    std::string temperature;
    std::string topP;
    int32_t stream = 0;
    std::string stop;
    int32_t seed = 0;
    std::string user;
    std::string responseFormat = "text";
    std::string systemPrompt;
    int32_t clipboardCopy = 0;
    std::string presencePenalty;
    std::string frequencyPenalty;
};

// g_settingsLock guards every member of g_settings (held for one read or write, never across a request).
std::mutex g_settingsLock;
AIXSettings g_settings;

// A thread that configures the module for one request of its own works on a copy of the settings, taken by
// AIX_BeginCallSettings and dropped by AIX_EndCallSettings.
ThreadCopy<AIXSettings> g_callSettings;

// The settings this thread reads and writes. The caller holds g_settingsLock.
AIXSettings& Active() {
    return g_callSettings.Active(g_settings);
}

std::atomic<bool> g_initialised{false};
std::once_flag g_lazyOnce;

// Each thread owns its record; no other thread reads it, so it needs no lock.
ThreadSlot<AIModuleCallState> g_states;
AIModuleCallState& CallState() {
    return g_states.Get();
}

template <typename T>
void Put(T AIXSettings::*member, const T& value) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    Active().*member = value;
}

template <typename T>
T Get(T AIXSettings::*member) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return Active().*member;
}

}  // namespace

// --- settings
void AIX_BeginCallSettings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_callSettings.Begin(g_settings);
}
void AIX_EndCallSettings() {
    g_callSettings.End();
}
void AIX_SetAPI_Key(const std::string& key) {
    Put(&AIXSettings::apiKey, plain::Trim(key));
}
std::string AIX_GetAPI_Key() {
    return Get(&AIXSettings::apiKey);
}
void AIX_SetModel(const std::string& model) {
    Put(&AIXSettings::model, OrDefault(model, kAixDefaultModel));
}
std::string AIX_GetModel() {
    return Get(&AIXSettings::model);
}
void AIX_SetEndpoint(const std::string& url) {
    Put(&AIXSettings::endpoint, OrDefault(url, std::string(kAixDefaultHost) + kDefaultPath));
}
std::string AIX_GetEndpoint() {
    return Get(&AIXSettings::endpoint);
}
void AIX_SetMaxTokens(uint32_t tokens) {
    Put(&AIXSettings::maxTokens, tokens >= 1 && tokens <= kAixMaxTokensCap ? tokens : kAixDefaultMaxTokens);
}
uint32_t AIX_GetMaxTokens() {
    return Get(&AIXSettings::maxTokens);
}
void AIX_SetTemperature(const std::string& value) {
    Put(&AIXSettings::temperature, NumericWithin(value, 0.0, 2.0));
}
std::string AIX_GetTemperature() {
    return Get(&AIXSettings::temperature);
}
void AIX_SetTopP(const std::string& value) {
    Put(&AIXSettings::topP, NumericWithin(value, 0.0, 1.0));
}
std::string AIX_GetTopP() {
    return Get(&AIXSettings::topP);
}
void AIX_SetPresencePenalty(const std::string& value) {
    Put(&AIXSettings::presencePenalty, NumericWithin(value, -2.0, 2.0));
}
std::string AIX_GetPresencePenalty() {
    return Get(&AIXSettings::presencePenalty);
}
void AIX_SetFrequencyPenalty(const std::string& value) {
    Put(&AIXSettings::frequencyPenalty, NumericWithin(value, -2.0, 2.0));
}
std::string AIX_GetFrequencyPenalty() {
    return Get(&AIXSettings::frequencyPenalty);
}
void AIX_SetStream(int32_t on) {
    Put(&AIXSettings::stream, on == 0 || on == -1 ? 0 : 1);
}
int32_t AIX_GetStream() {
    return Get(&AIXSettings::stream);
}
void AIX_SetStop(const std::string& list) {
    std::string kept;
    if (!plain::Trim(list).empty()) {
        const std::vector<std::string> pieces = aitext::Split(list, ',');
        // An empty piece still uses up one of the four places.
        for (size_t i = 0; i < pieces.size() && i < kMaxStopPieces; ++i) {
            const std::string p = plain::Trim(pieces[i]);
            if (!p.empty()) {
                kept += (kept.empty() ? "" : ",") + p;
            }
        }
    }
    Put(&AIXSettings::stop, kept);
}
std::string AIX_GetStop() {
    return Get(&AIXSettings::stop);
}
void AIX_SetSeed(int32_t seed) {
    Put(&AIXSettings::seed, seed == -1 ? 0 : seed);
}
int32_t AIX_GetSeed() {
    return Get(&AIXSettings::seed);
}
void AIX_SetUser(const std::string& user) {
    Put(&AIXSettings::user, plain::Trim(user));
}
std::string AIX_GetUser() {
    return Get(&AIXSettings::user);
}
void AIX_SetResponseFormat(const std::string& format) {
    const std::string f = plain::Lower(plain::Trim(format));
    Put(&AIXSettings::responseFormat, f == "json_object" ? f : std::string("text"));
}
std::string AIX_GetResponseFormat() {
    return Get(&AIXSettings::responseFormat);
}
void AIX_SetSystemPrompt(const std::string& prompt) {
    Put(&AIXSettings::systemPrompt, plain::Trim(prompt));
}
std::string AIX_GetSystemPrompt() {
    return Get(&AIXSettings::systemPrompt);
}
void AIX_SetClipboardCopy(int32_t on) {
    Put(&AIXSettings::clipboardCopy, on == 0 || on == -1 ? 0 : 1);
}
int32_t AIX_GetClipboardCopy() {
    return Get(&AIXSettings::clipboardCopy);
}

// --- call state
AIModuleCallState& INT_AIX_State() {
    return CallState();
}
void INT_AIX_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogInto(CallState(), kTag, kAixLogLineCap, function, message, code);
}
void INT_AIX_ResetCallState(uint8_t clearLog) {
    INT_AI_ResetCallState(CallState(), clearLog);
}
void INT_AIX_ClearResults() {
    CallState().content.clear();
    CallState().contentNarrow.clear();
    CallState().finishReason.clear();
    CallState().totalTokens = 0;
    CallState().promptTokens = 0;
    CallState().completionTokens = 0;
    CallState().wordCount = 0;
}
int32_t AIX_GetLastErrorCode() {
    return CallState().lastErrorCode;
}
std::wstring AIX_GetLastError() {
    return CallState().lastErrorText;
}
std::string AIX_GetLog() {
    return CallState().log;
}
std::wstring AIX_GetLastContent() {
    return CallState().content;
}
std::string AIX_GetLastContentAnsi() {
    return CallState().contentNarrow;
}
std::wstring AIX_GetFinishReason() {
    return CallState().finishReason;
}
int32_t AIX_GetTotalTokens() {
    return CallState().totalTokens;
}
int32_t AIX_GetPromptTokens() {
    return CallState().promptTokens;
}
int32_t AIX_GetCompletionTokens() {
    return CallState().completionTokens;
}
int32_t AIX_GetWordCount() {
    return CallState().wordCount;
}

// --- life cycle
void AIX_Initialize() {
    HTP_ClearErrors(1);
    INT_AIX_ResetCallState(1);
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        Active() = AIXSettings{};
    }
    INT_AIX_ClearResults();
    INT_AIX_ResetStreamState();
    g_initialised.store(true);
}

void AIX_Reset() {
    if (INT_AIX_CancelActiveStream()) {
        Sleep(kResetWaitMs);
    }
    AIX_Initialize();
}

void INT_AIX_EnsureInitialized() {
    if (!g_initialised.load()) {
        AIX_Initialize();
    }
}

void INT_AIX_LazyDefaults() {
    std::call_once(g_lazyOnce, [] {
        AIX_SetAPI_Key("");
        AIX_SetModel("");
        AIX_SetEndpoint("");
        AIX_SetMaxTokens(kAixDefaultMaxTokens);
        AIX_SetTemperature("");
        AIX_SetTopP("");
        AIX_SetStream(0);
        AIX_SetStop("");
        AIX_SetSeed(0);
        AIX_SetUser("");
        AIX_SetResponseFormat("text");
        AIX_SetSystemPrompt("");
        AIX_SetClipboardCopy(0);
        AIX_SetPresencePenalty("");
        AIX_SetFrequencyPenalty("");
        INT_AIX_ClearResults();
        HTP_SetTimeouts(5000, 10000, 15000, 360000);
        HTP_SetDefaultFlags(0);
        HTP_SetUserAgentPreset(0);
    });
}
