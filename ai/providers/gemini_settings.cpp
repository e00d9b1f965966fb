// Settings, call state and logger of the Gemini/Imagen client module.
//
// Process-wide settings live in g_shared; g_sharedLock guards every member of it and is held for one read or write
// only, never across a request, so a concurrent reader never sees a half-written text. The per-thread settings and
// the call state are per thread (ThreadSlots) and need no lock. A thread's settings start at their defaults on its
// first use, so a thread that only sets the key (the configuration loader) and later sends gets a usable model and
// URL.
#include "ai/providers/gemini_settings.h"

#include <cmath>
#include <mutex>

#include "ai/providers/gemini_internal.h"
#include "core/thread_slot.h"
#include "net/http_state.h"

namespace {

// Stores what the request builders read and what the calls report. Setters normalise their input,
// mostly by trimming and by replacing blank or out-of-range values, so the builders can use a
// stored value without checking it again. Key, sampling, stop and safety settings are shared by
// the whole process, while URL, model, method, output settings and results belong to one thread. A
// result must therefore be read on the thread that made the call. Log messages pass through the
// key mask before they reach the frame.
constexpr char kTag[] = "AIG";
constexpr int32_t kNoLineCap = -1;
constexpr char kKeyMask[] = "[key hidden]";

struct SharedSettings {
    std::string apiKey;
    uint32_t maxTokens = kAigDefaultMaxTokens;
    float temperature = 0.0f;
    float topP = 0.0f;
    std::string stop;
    // Calls a function defined further down, which is fine during static initialisation because
    // that function uses nothing but string literals.
    std::string safety = INT_AIG_DefaultSafetySettings();
};

struct ThreadSettings {
    std::string baseUrl = INT_AIG_V1Url();
    std::string model = kAigDefaultModel;
    std::string method = kAigDefaultMethod;
    std::string systemInstruction;
    std::string includeThoughts;
    int32_t thinkingBudget = 0;
    // Any value other than "application/json" keeps the response type out of the request body.
    std::string responseMimeType = "text";
    std::string imageOutputPath;
    int32_t clipboardCopy = 0;
    std::string tools;
    std::string toolChoice = "auto";
    int32_t candidateCount = 0;
    std::string user;
};

std::mutex g_sharedLock;  // guards g_shared
SharedSettings g_shared;

ThreadSlot<ThreadSettings> g_settings;
ThreadSettings& CallSettings() {
    return g_settings.Get();
}
ThreadSlot<AigCallState> g_states;
AigCallState& CallState() {
    return g_states.Get();
}

// Takes a pointer to member so that one function covers each shared setting and the lock cannot be
// forgotten. A lock covers a single member: two settings read one after the other may come from
// before and after another thread's change.
template <typename T>
void Put(T SharedSettings::*member, const T& value) {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    g_shared.*member = value;
}

// Returns a copy made under the lock. A reference would let the caller read the member after the
// lock is released.
template <typename T>
T Get(T SharedSettings::*member) {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return g_shared.*member;
}

float Within(float v, float low, float high) {
    // Temperature 2.5 with the range 0 to 2 gives -1, as do NaN and the infinities. The request
    // builder reads a negative value as "leave the field out", so a bad value is dropped, not
    // clamped.
    return std::isfinite(v) && v >= low && v <= high ? v : -1.0f;
}

// Replaces every occurrence of the key (at least 4 characters, so that a tiny test key cannot eat a message).
std::string MaskKey(std::string text) {
    const std::string key = AIG_GetAPI_Key();
    if (key.size() < 4) {
        return text;
    }
    // The search resumes behind the inserted mask, 12 characters further on. Searching the mask
    // again would never end for a key such as "hidden", which the mask itself contains.
    for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + sizeof(kKeyMask) - 1)) {
        text.replace(p, key.size(), kKeyMask);
    }
    return text;
}

// Clears the answer fields and leaves the frame with its error code, error text and log alone;
// INT_AIG_ResetCallState does the opposite.
void ClearResults(AigCallState& st) {
    st.response.clear();
    st.responseRaw.clear();
    st.content.clear();
    st.contentUtf8.clear();
    st.blankCount = 0;
    st.finishReason.clear();
    st.totalTokens = 0;
    st.hasFunctionCalls = 0;
    st.functionCalls.clear();
}

}  // namespace

std::string INT_AIG_V1Url() {
    return std::string(kAigDefaultHost) + "/v1/models";
}

std::string INT_AIG_DefaultSafetySettings() {
    static const char* const kCategories[] = {"HARM_CATEGORY_HARASSMENT", "HARM_CATEGORY_HATE_SPEECH",
                                              "HARM_CATEGORY_SEXUALLY_EXPLICIT", "HARM_CATEGORY_DANGEROUS_CONTENT"};
    std::string out;
    // Gives the objects joined by commas without the surrounding brackets, the same form
    // AIG_SetSafetySettings takes. AIG_CreateGoogleJSONPayload adds the brackets.
    for (const char* c : kCategories) {
        if (!out.empty()) {
            out += ",";
        }
        out += std::string("{\"threshold\":\"BLOCK_NONE\",\"category\":\"") + c + "\"}";
    }
    return out;
}

AigCallState& INT_AIG_State() {
    return CallState();
}

std::wstring INT_AIG_W(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

std::string INT_AIG_U8(const std::wstring& text) {
    return plain::Utf8Replacing(text);
}

void INT_AIG_Log(const std::string& function, const std::string& message, int32_t code) {
    // The message is masked before it is handed on, so callers may pass service or transport texts
    // as they come. The code given here is what the entry points later check through
    // AIG_GetLastErrorCode.
    INT_AI_LogInto(CallState().frame, kTag, kNoLineCap, function, MaskKey(message), code);
}

void INT_AIG_ResetCallState(uint8_t clearLog) {
    // Reaches the frame only. Content, response and token count of an earlier call stay readable
    // until a later call replaces them or AIG_Initialize clears them.
    INT_AI_ResetCallState(CallState().frame, clearLog);
}

int32_t AIG_GetLastErrorCode() {
    return CallState().frame.lastErrorCode;
}
std::wstring AIG_GetLastError() {
    return CallState().frame.lastErrorText;
}
std::string AIG_GetLog() {
    return CallState().frame.log;
}
std::wstring AIG_GetLastResponse() {
    return CallState().response;
}
std::wstring AIG_GetLastContent() {
    return CallState().content;
}
std::string AIG_GetLastContentUtf8() {
    return CallState().contentUtf8;
}
int32_t AIG_GetBlankCount() {
    return CallState().blankCount;
}
std::wstring AIG_GetFinishReason() {
    return CallState().finishReason;
}
int32_t AIG_GetTotalTokens() {
    return CallState().totalTokens;
}
int32_t AIG_HasFunctionCalls() {
    return CallState().hasFunctionCalls;
}
std::wstring AIG_GetFunctionCallsJSON() {
    return CallState().functionCalls;
}

// The shared part, API key included, is reset for the whole process, so other threads lose their
// key as well. Settings and results are reset for the calling thread alone; other threads keep
// their own model and URL.
void AIG_Initialize() {
    HTP_ClearErrors(1);
    INT_AIG_ResetCallState(1);
    {
        // The inner block releases the lock before the per-thread work, which does not need it.
        std::lock_guard<std::mutex> lock(g_sharedLock);
        g_shared = SharedSettings{};
    }
    CallSettings() = ThreadSettings{};
    ClearResults(CallState());
}

// --- process-wide settings
void AIG_SetAPI_Key(const std::string& key) {
    // Trimming removes a line break or blank picked up when the key was read from a file or
    // pasted; it would otherwise end up in the request header.
    Put(&SharedSettings::apiKey, plain::Trim(key));
}
std::string AIG_GetAPI_Key() {
    return Get(&SharedSettings::apiKey);
}
void AIG_SetMaxTokens(uint32_t maxTokens) {
    // Zero selects the default limit instead of switching the limit off.
    Put(&SharedSettings::maxTokens, maxTokens > 0 ? maxTokens : kAigDefaultMaxTokens);
}
uint32_t AIG_GetMaxTokens() {
    return Get(&SharedSettings::maxTokens);
}
void AIG_SetTemperature(float temperature) {
    Put(&SharedSettings::temperature, Within(temperature, 0.0f, 2.0f));
}
float AIG_GetTemperature() {
    return Get(&SharedSettings::temperature);
}
void AIG_SetTopP(float topP) {
    Put(&SharedSettings::topP, Within(topP, 0.0f, 1.0f));
}
float AIG_GetTopP() {
    return Get(&SharedSettings::topP);
}
void AIG_SetStopSequences(const std::string& commaList) {
    Put(&SharedSettings::stop, plain::Trim(commaList));
}
std::string AIG_GetStopSequences() {
    return Get(&SharedSettings::stop);
}
void AIG_SetSafetySettings(const std::string& objectsWithoutBrackets) {
    const std::string t = plain::Trim(objectsWithoutBrackets);
    // A blank text brings back the default list, so this setter cannot be used to send no safety
    // settings.
    Put(&SharedSettings::safety, t.empty() ? INT_AIG_DefaultSafetySettings() : t);
}
std::string AIG_GetSafetySettings() {
    return Get(&SharedSettings::safety);
}

// --- per-thread settings
void AIG_SetBaseURL(const std::string& url) {
    CallSettings().baseUrl = plain::Trim(url);
}
std::string AIG_GetBaseURL() {
    // A blank URL is stored as empty and read as the v1 URL, so callers get a usable address
    // either way.
    return CallSettings().baseUrl.empty() ? INT_AIG_V1Url() : CallSettings().baseUrl;
}
void AIG_SetAPIVersion(const std::string& version) {
    // Case and surrounding blanks do not matter, so " V1Beta" selects v1beta. A text starting with
    // "http" is taken as a complete base URL, and another name such as "v2" is placed between host
    // and "/models".
    const std::string v = plain::Lower(plain::Trim(version));
    if (v == "v1") {
        CallSettings().baseUrl = INT_AIG_V1Url();
    } else if (v == "v1beta" || v == "beta") {
        CallSettings().baseUrl = std::string(kAigDefaultHost) + "/v1beta/models";
    } else if (v.rfind("http", 0) == 0) {
        CallSettings().baseUrl = v;
    } else {
        CallSettings().baseUrl = std::string(kAigDefaultHost) + "/" + v + "/models";
    }
}
void AIG_SetModel(const std::string& model) {
    const std::string t = plain::Trim(model);
    CallSettings().model = t.empty() ? kAigDefaultModel : t;
}
std::string AIG_GetModel() {
    return CallSettings().model;
}
void AIG_SetMethod(const std::string& method) {
    const std::string t = plain::Trim(method);
    if (t.empty()) {
        CallSettings().method = kAigDefaultMethod;
    } else {
        // The colon is optional for callers: "predict" and ":predict" are both stored as
        // ":predict", which INT_AIG_BuildModelURL can append directly to the model.
        CallSettings().method = t[0] == ':' ? t : ":" + t;
    }
}
std::string AIG_GetMethod() {
    return CallSettings().method.empty() ? kAigDefaultMethod : CallSettings().method;
}
void AIG_SetSystemInstruction(const std::string& instruction) {
    CallSettings().systemInstruction = plain::Trim(instruction);
}
std::string AIG_GetSystemInstruction() {
    return CallSettings().systemInstruction;
}
void AIG_SetThinking(int32_t includeThoughts, int32_t budget) {
    // The flag is kept as a text, either "include_thoughts" or empty, and GenerationConfig
    // compares against exactly that word. A negative budget is stored as 0, which means no budget
    // is sent.
    CallSettings().includeThoughts = includeThoughts != 0 ? "include_thoughts" : "";
    CallSettings().thinkingBudget = budget > 0 ? budget : 0;
}
int32_t AIG_GetThinkingBudget() {
    return CallSettings().thinkingBudget;
}
std::string INT_AIG_GetThinkingInclude() {
    return CallSettings().includeThoughts;
}
void AIG_SetResponseFormat(const std::string& format) {
    const std::string f = plain::Lower(plain::Trim(format));
    // "json" and "json_object" in any case switch JSON mode on. Every other text, a blank one
    // included, switches it off again.
    CallSettings().responseMimeType = f == "json_object" || f == "json" ? "application/json" : "text/plain";
}
std::string AIG_GetResponseMimeType() {
    return CallSettings().responseMimeType;
}
void AIG_SetImageOutputPath(const std::string& path) {
    // An empty path is allowed and makes AIG_AnalyzeImagenResponse choose a name from the local
    // time. A fixed path stays set, so later images on this thread are written to the same name.
    CallSettings().imageOutputPath = plain::Trim(path);
}
std::string AIG_GetImageOutputPath() {
    return CallSettings().imageOutputPath;
}
void AIG_SetClipboardCopy(int32_t on) {
    // Stored as 0 or 1, so a caller passing -1 here switches copying on; -1 has its special
    // meaning only as the analyzer's clipboardMode.
    CallSettings().clipboardCopy = on != 0 ? 1 : 0;
}
int32_t AIG_GetClipboardCopy() {
    return CallSettings().clipboardCopy;
}
void AIG_SetTools(const std::string& tools) {
    CallSettings().tools = plain::Trim(tools);
}
std::string AIG_GetTools() {
    return CallSettings().tools;
}
void AIG_SetToolChoice(const std::string& choice) {
    const std::string t = plain::Trim(choice);
    CallSettings().toolChoice = t.empty() ? "auto" : t;
}
std::string AIG_GetToolChoice() {
    return CallSettings().toolChoice;
}
void AIG_SetCandidateCount(int32_t count) {
    // -1 is stored as 0, the value a thread starts with; other counts are kept as given.
    CallSettings().candidateCount = count == -1 ? 0 : count;
}
int32_t AIG_GetCandidateCount() {
    return CallSettings().candidateCount;
}
void AIG_SetUser(const std::string& user) {
    CallSettings().user = plain::Trim(user);
}
std::string AIG_GetUser() {
    return CallSettings().user;
}
