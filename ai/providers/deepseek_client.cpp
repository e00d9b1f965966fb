// The DeepSeek chat client: process-wide settings, the thread's call state and logger, the request body, the
// call, the answer reader and the one-prompt chat.
//
// The settings are process-wide and unguarded on purpose: every caller sets what it needs right before its own
// request on its own thread. Texts are only swapped whole under g_settingsLock so that a concurrent read never
// sees a half-written std::string. A caller that must not change what others use takes per-call settings instead.
#include "ai/providers/deepseek_client.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/providers/openai_internal.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kTag[] = "AID";
constexpr char kSetTemperature[] = "AID_SetTemperature";
constexpr char kPayload[] = "AID_CreatePayload";
constexpr char kCall[] = "AID_CallAPI";
constexpr char kAnalyze[] = "AID_AnalyzeResponse";
constexpr char kContentType[] = "application/json; charset=utf-8";
// All separators are single-byte ASCII characters, so a search through UTF-8 text cannot cut a
// longer character in half. A tab is not among them and does not end a word.
constexpr char kWordSeparators[] = " ,.;:!?()\r\n";

// Until AID_Initialize or a setter has run, the texts are empty and maxTokens is 0;
// AID_CreatePayload refuses a record in that state.
struct AIDSettings {
    std::string apiKey;
    std::string model;
    std::string endpoint;
    uint32_t maxTokens = 0;
    std::string temperature;
    std::string responseFormat;
    std::string systemPrompt;
    int32_t clipboardCopy = 0;
};

std::mutex g_settingsLock;
AIDSettings g_settings;  // guarded by g_settingsLock

// A thread that configures the module for one request of its own works on a copy of the settings, taken by
// AID_BeginCallSettings and dropped by AID_EndCallSettings.
ThreadCopy<AIDSettings> g_callSettings;

// The settings this thread reads and writes. The caller holds g_settingsLock.
AIDSettings& Active() {
    return g_callSettings.Active(g_settings);
}

std::once_flag g_ensureInit;

// The thread's record of the last call and the results the module keeps beside the frame's fields.
struct ThreadResults {
    // Stored before decoding, so it is still there after an error status or a failed decode. It
    // stays empty after a transport failure or an oversized answer.
    std::string rawResponse;
    // Also filled for an error status, with the decoded error body or a fixed placeholder.
    // AID_AnalyzeResponse takes its input from here.
    std::wstring responseText;
    // "unknown" when an accepted answer gives no reason as a string; empty when the analysis
    // failed.
    std::string finishReason;
};
ThreadSlot<AIModuleCallState> g_states;
AIModuleCallState& CallState() {
    return g_states.Get();
}
ThreadSlot<ThreadResults> g_results;
ThreadResults& CallResults() {
    return g_results.Get();
}

// Returns by value: the copy is made while the lock is held, so the caller's text stays valid
// whatever another thread writes afterwards.
template <typename T>
T Read(T AIDSettings::*field) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return Active().*field;
}

// T is deduced from both arguments, so they must agree exactly; this is why callers wrap literals
// in std::string.
template <typename T>
void Write(T AIDSettings::*field, T value) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    // The swap moves the old text into the parameter, which outlives the lock guard, so its memory
    // is freed after the lock is released.
    std::swap(Active().*field, value);
}

std::wstring W(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

// Total tokens become -1, not 0, because 0 would read as a reported count. The error code and the
// log are left alone.
void ClearResults() {
    CallState().content.clear();
    CallState().totalTokens = -1;
    CallState().wordCount = 0;
    CallResults() = ThreadResults{};
}

bool TransportFailed() {
    // The HTTP library also records a non-2xx status as its error code; that is an answer, not a failure to get one.
    const int32_t err = HTP_GetLastErrorCode();
    const int32_t status = HTP_GetLastStatusCode();
    // Error 404 beside status 404 counts as an answer and gives false. A nonzero error with status
    // 0, or one that differs from the status, gives true.
    return err != 0 && !(status != 0 && err == status);
}

// Cuts the text at separators and counts the pieces that are not blank. "Hi, there!" gives "Hi",
// an empty piece, "there" and an empty tail, so 2. A lone dash between spaces counts as a word.
int32_t CountWords(const std::wstring& content) {
    const std::string text = plain::Utf8Replacing(content);
    int32_t n = 0;
    size_t start = 0;
    // start may equal the size after a trailing separator; substr accepts that position and yields
    // an empty piece, and the search then ends the loop.
    while (start <= text.size()) {
        const size_t p = text.find_first_of(kWordSeparators, start);
        const size_t end = p == std::string::npos ? text.size() : p;
        if (!plain::Trim(text.substr(start, end - start)).empty()) {
            ++n;
        }
        if (p == std::string::npos) {
            break;
        }
        start = p + 1;
    }
    return n;
}

// usage.total_tokens rounded half to even; -1 when it is missing or not a number that fits.
int32_t ReadTotalTokens(int32_t doc) {
    const std::wstring path = L"usage.total_tokens";
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeNumber) {
        // A missing count is not an error of the analysis, so the JSON error left by the lookup is
        // reset.
        INT_JSON_SetError(kAnalyze, "", 0);
        return -1;
    }
    const double v = std::strtod(plain::Utf8Replacing(W_JSON_GetNumberByPath(doc, path)).c_str(), nullptr);
    // 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(v);  // the default rounding mode takes a half to the even neighbour
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // It must precede the cast, since converting a double outside the int32_t range is undefined
    // behaviour.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        return -1;
    }
    return static_cast<int32_t>(rounded);
}

// Decodes an answer body; empty for a body that cannot be decoded.
std::wstring Decode(const std::string& raw) {
    // The fixed JSON content type with UTF-8 is passed here, not the type the server sent.
    return HTP_DecodeBody(raw, kContentType);
}

}  // namespace

// --- settings

void AID_BeginCallSettings() {
    // The copy is taken under the lock, so it is one consistent snapshot of the shared record.
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_callSettings.Begin(g_settings);
}

// Must run on the thread that called AID_BeginCallSettings, on every path out of the caller;
// otherwise later setters on that thread keep changing its private copy instead of the shared
// settings.
void AID_EndCallSettings() {
    g_callSettings.End();
}

void AID_SetAPI_Key(const std::string& key) {
    // An empty key is accepted here and refused only by AID_CallAPI, with 801.
    Write(&AIDSettings::apiKey, plain::Trim(key));
}

std::string AID_GetAPI_Key() {
    return Read(&AIDSettings::apiKey);
}

void AID_SetModel(const std::string& model) {
    const std::string m = plain::Trim(model);
    Write(&AIDSettings::model, m.empty() ? std::string(kAidDefaultModel) : m);
}

std::string AID_GetModel() {
    return Read(&AIDSettings::model);
}

// "host/chat//" is stored as "host/chat". A text made only of slashes ends up empty and so selects
// the default.
void AID_SetEndpoint(const std::string& url) {
    std::string u = plain::Trim(url);
    while (!u.empty() && u.back() == '/') {
        u.pop_back();
    }
    Write(&AIDSettings::endpoint, plain::Trim(u).empty() ? std::string(kAidDefaultEndpoint) : u);
}

std::string AID_GetEndpoint() {
    return Read(&AIDSettings::endpoint);
}

void AID_SetMaxTokens(uint32_t tokens) {
    Write(&AIDSettings::maxTokens, tokens == 0 ? kAidDefaultMaxTokens : tokens);
}

uint32_t AID_GetMaxTokens() {
    return Read(&AIDSettings::maxTokens);
}

void AID_SetTemperature(const std::string& value) {
    std::string t = plain::Trim(value);
    // Starts as the default, so each refused or blank input falls through to the single write at
    // the end with a valid value.
    std::string stored = kAidDefaultTemperature;
    if (!t.empty()) {
        for (char& c : t) {
            // "0,5" becomes "0.5" before the number test.
            c = c == ',' ? '.' : c;
        }
        // The test may rewrite t in normalised form, and it is that form which is stored below.
        if (BAS_IsNumericText(t) == 0) {
            INT_AID_Log(kSetTemperature, "Value is not numeric. Using default.", kAidErrInput);
        } else {
            const float v = std::strtof(t.c_str(), nullptr);
            if (v < 0.0f || v > 2.0f) {
                INT_AID_Log(kSetTemperature, "Value out of range (0.0-2.0). Using default.", kAidErrInput);
            } else {
                stored = t;
            }
        }
    }
    Write(&AIDSettings::temperature, stored);
}

std::string AID_GetTemperature() {
    return Read(&AIDSettings::temperature);
}

void AID_SetResponseFormat(const std::string& format) {
    // " JSON " gives "json"; an unknown word such as "xml" gives "text".
    const bool json = plain::Lower(plain::Trim(format)) == "json";
    Write(&AIDSettings::responseFormat, std::string(json ? "json" : "text"));
}

std::string AID_GetResponseFormat() {
    return Read(&AIDSettings::responseFormat);
}

// With an empty prompt AID_CreatePayload writes no system message at all.
void AID_SetSystemPrompt(const std::string& prompt) {
    Write(&AIDSettings::systemPrompt, plain::Trim(prompt));
}

std::string AID_GetSystemPrompt() {
    return Read(&AIDSettings::systemPrompt);
}

void AID_SetClipboardCopy(int32_t on) {
    Write(&AIDSettings::clipboardCopy, on == 0 ? 0 : 1);
}

int32_t AID_GetClipboardCopy() {
    return Read(&AIDSettings::clipboardCopy);
}

// --- call state

int32_t AID_GetLastErrorCode() {
    return CallState().lastErrorCode;
}

std::wstring AID_GetLastError() {
    return CallState().lastErrorText;
}

std::string AID_GetLog() {
    return CallState().log;
}

std::string AID_GetLastRawResponse() {
    return CallResults().rawResponse;
}

std::wstring AID_GetLastResponseText() {
    return CallResults().responseText;
}

std::wstring AID_GetLastContent() {
    return CallState().content;
}

std::string AID_GetLastFinishReason() {
    return CallResults().finishReason;
}

int32_t AID_GetLastTotalTokens() {
    return CallState().totalTokens;
}

int32_t AID_GetLastWordCount() {
    return CallState().wordCount;
}

void INT_AID_ResetCallState(uint8_t clearLog) {
    INT_AI_ResetCallState(CallState(), clearLog);
}

void INT_AID_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogIntoMaxLines(CallState(), kTag, kAidLogMaxLines, function, message, code);
}

// --- requests

void AID_Initialize() {
    // The log is cleared first so that the line written at the end survives.
    INT_AID_ResetCallState(1);
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        // The fields are assigned directly because the setters would lock g_settingsLock again,
        // and a std::mutex must not be locked twice by one thread. If the thread has per-call
        // settings, only that copy is reset.
        AIDSettings& s = Active();
        s = AIDSettings{};
        s.model = kAidDefaultModel;
        s.endpoint = kAidDefaultEndpoint;
        s.maxTokens = kAidDefaultMaxTokens;
        s.temperature = kAidDefaultTemperature;
        s.responseFormat = "text";
    }
    ClearResults();
    INT_AID_Log("AID_Initialize", "AID Library Initialized.", 0);
}

// Call it before the module is configured: the first run resets the settings, so a key or model
// set earlier would be lost.
void INT_AID_EnsureInit() {
    std::call_once(g_ensureInit, [] {
        AID_Initialize();
        AID_SetTemperature(kAidDefaultTemperature);
        HTP_SetTimeouts(5000, 10000, 10000, 360000);
    });
}

std::string AID_CreatePayload(const std::wstring& prompt) {
    // The state is reset so that a nonzero error code afterwards belongs to this body; AID_CallAPI
    // relies on that.
    INT_AID_ResetCallState(0);
    AIDSettings s;
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        // Copied whole, so the body comes from one consistent set of values and the lock is not
        // held during the JSON work.
        s = Active();
    }
    if (s.model.empty()) {
        INT_AID_Log(kPayload, "Model not set.", kAidErrNoModel);
        return std::string();
    }
    // AID_SetMaxTokens turns 0 into the default, so 0 here means that the settings were never
    // initialised.
    if (s.maxTokens == 0) {
        INT_AID_Log(kPayload, "MaxToken invalid.", kAidErrInput);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AID_Log(kPayload, "Failed create base JSON. " + INT_AIU_JsonError(), kAidErrBuild);
        return std::string();
    }
    // Each step runs only while the ones before it succeeded (the setters answer 0 on success).
    bool ok = W_JSON_SetStringByPath(doc.get(), L"model", W(s.model)) == 0 &&
              W_JSON_SetValueByPath(doc.get(), L"messages", L"", kJsonTypeArray) == 0;
    // Index of the user message: 0 when it stands alone, 1 when a system message comes first.
    int32_t user = 0;
    if (ok && !s.systemPrompt.empty()) {
        // A message is made in steps: append an empty string as a placeholder, turn that element
        // into an object, then set role and content. The paths need the element to exist, so the
        // order matters.
        ok = W_JSON_ArrayAppendString(doc.get(), L"messages", L"") == 0 &&
             W_JSON_SetValueByPath(doc.get(), L"messages[0]", L"", kJsonTypeObject) == 0 &&
             W_JSON_SetStringByPath(doc.get(), L"messages[0].role", L"system") == 0 &&
             W_JSON_SetStringByPath(doc.get(), L"messages[0].content", W(s.systemPrompt)) == 0;
        user = 1;
    }
    const std::wstring at = L"messages[" + std::to_wstring(user) + L"]";
    ok = ok && W_JSON_ArrayAppendString(doc.get(), L"messages", L"") == 0 &&
         W_JSON_SetValueByPath(doc.get(), at, L"", kJsonTypeObject) == 0 &&
         W_JSON_SetStringByPath(doc.get(), at + L".role", L"user") == 0 &&
         W_JSON_SetStringByPath(doc.get(), at + L".content", prompt) == 0;
    // The default is left out of the body: 1024 writes no max_tokens and leaves the limit to the
    // service, while 2048 is written.
    if (ok && s.maxTokens != kAidDefaultMaxTokens) {
        ok = W_JSON_ObjectSetNumberByPath(doc.get(), L"max_tokens", static_cast<double>(s.maxTokens)) == 0;
    }
    if (ok && !s.temperature.empty()) {
        ok = W_JSON_ObjectSetNumberByPath(doc.get(), L"temperature", std::strtod(s.temperature.c_str(), nullptr)) == 0;
    }
    // For "text" the field is simply absent.
    if (ok && plain::Lower(s.responseFormat) == "json") {
        ok = W_JSON_SetValueByPath(doc.get(), L"response_format", L"", kJsonTypeObject) == 0 &&
             W_JSON_SetStringByPath(doc.get(), L"response_format.type", L"json_object") == 0;
    }
    // Streaming is off because AID_AnalyzeResponse parses the answer as one whole JSON object.
    ok = ok && W_JSON_SetBooleanByPath(doc.get(), L"stream", 0) == 0;

    std::string body;
    if (!ok) {
        if (CallState().lastErrorCode == 0) {
            INT_AID_Log(kPayload,
                        W_JSON_GetLastError() != 0 ? "Failed add JSON element. JSW: " + INT_AIU_JsonError()
                                                   : std::string("Failed add JSON element (Unknown JSW Error)."),
                        kAidErrBuild);
        }
    } else {
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (text.empty() || W_JSON_GetLastError() != 0) {
            INT_AID_Log(kPayload, "Failed serialize JSON payload. " + INT_AIU_JsonError(), kAidErrBuild);
        } else {
            body = plain::Utf8Replacing(text);
        }
    }
    return body;
}

int32_t AID_CallAPI(const std::wstring& prompt) {
    INT_AID_ResetCallState(0);
    // Stale HTTP errors must go before the request, since TransportFailed judges it by the
    // recorded error code.
    HTP_ClearErrors(0);
    // Cleared before the first check, so that a call that fails early does not leave the previous
    // answer for AID_AnalyzeResponse to read.
    CallResults().rawResponse.clear();
    CallResults().responseText.clear();
    const int32_t flags = HTP_GetDebugTrace() != 0 ? kAidDebugRequestFlag : 0;
    const std::string key = AID_GetAPI_Key();
    const std::string url = AID_GetEndpoint();
    if (key.empty()) {
        INT_AID_Log(kCall, "API key not set.", kAidErrNoKey);
        return kAidErrNoKey;
    }
    if (url.empty()) {
        INT_AID_Log(kCall, "Endpoint not set.", kAidErrNoModel);
        return kAidErrNoModel;
    }
    // This resets the call state again, so an error logged earlier in this method would not last;
    // the checks above return at once for that reason.
    const std::string body = AID_CreatePayload(prompt);
    if (CallState().lastErrorCode != 0) {
        return CallState().lastErrorCode;
    }
    // Catches an empty body for which no error code was recorded.
    if (body.empty()) {
        return kAidErrBuild;
    }
    HTP_HeaderArray headers;
    HTP_BuildJsonAuthHeaders(headers, key, kContentType);
    std::string raw;
    HTP_RequestWithCache("POST", url, body.data(), body.size(), flags, HTP_GetUserAgentPreset(), headers, raw);
    const int32_t status = HTP_GetLastStatusCode();
    // Tested before the status, so that a request without an answer is reported as 804 and not as
    // a service error.
    if (TransportFailed()) {
        INT_AID_Log(kCall,
                    "HTTP Request Failed. HTP Code: " + aitext::NumB(HTP_GetLastErrorCode()) +
                        ", Msg: " + HTP_GetLastErrorText(),
                    kAidErrHttp);
        return kAidErrHttp;
    }
    // The limit is 33554432 bytes: an answer of exactly that size passes, one byte more is
    // refused.
    if (raw.size() > kAidMaxAnswerBytes) {
        // Refused before decoding; the body is not kept either.
        INT_AID_Log(kCall, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAidErrDecode);
        return kAidErrDecode;
    }
    CallResults().rawResponse = raw;
    if (status < 200 || status > 299) {
        const std::wstring text = Decode(raw);
        // Only a body that had bytes but decoded to nothing is undecodable; an empty error body
        // takes the other branch and is logged with an empty response.
        if (text.empty() && !raw.empty()) {
            INT_AID_Log(kCall, "HTTP Status " + aitext::NumB(status) + ". Failed to decode error body.",
                        kAidErrService);
            CallResults().responseText = L"[Undecodable Error Body]";
        } else {
            INT_AID_Log(kCall, "HTTP Status " + aitext::NumB(status) + ". Response: " + plain::Utf8Replacing(text),
                        kAidErrService);
            CallResults().responseText = text;
        }
        return kAidErrService;
    }
    // An empty answer with a success status counts as a successful call. The response text stays
    // empty, so AID_AnalyzeResponse then reports 800.
    if (raw.empty()) {
        return 0;
    }
    CallResults().responseText = Decode(raw);
    if (CallResults().responseText.empty()) {
        INT_AID_Log(kCall, "Decoding API response resulted in empty string.", kAidErrDecode);
        return kAidErrDecode;
    }
    return 0;
}

// Second half of a chat: reads the text AID_CallAPI left on this same thread. The results are
// emptied first, so a failure cannot show values of an earlier answer.
int32_t AID_AnalyzeResponse() {
    CallState().content.clear();
    CallResults().finishReason.clear();
    CallState().wordCount = 0;
    CallState().totalTokens = -1;
    const std::wstring& r = CallResults().responseText;
    const std::wstring trimmed = plain::TrimWhite(r);
    if (trimmed.empty()) {
        INT_AID_Log(kAnalyze, "Input JSON string is empty.", kAidErrInput);
        return kAidErrInput;
    }
    // Turns away an HTML page, or the placeholder for an undecodable error body, before the parser
    // sees it.
    if (trimmed[0] != L'{') {
        INT_AID_Log(kAnalyze, "Input does not appear to be JSON.", kAidErrJson);
        return kAidErrJson;
    }
    const JsonDoc doc(W_JSON_ParseString(r));
    if (!doc) {
        INT_AID_Log(kAnalyze, "Failed parse JSON. " + INT_AIU_JsonError(), kAidErrJson);
        return kAidErrJson;
    }
    // Checked before the choices, because an error object can arrive with a success status as
    // well.
    const std::wstring message = W_JSON_GetStringByPath(doc.get(), L"error.message");
    if (W_JSON_GetLastError() == 0 && !message.empty()) {
        INT_AID_Log(kAnalyze, "API returned error: " + plain::Utf8Replacing(message), kAidErrService);
        // The quoted message is available through AID_GetLastContent, although AID_ChatCompletion
        // returns an empty text for this case.
        CallState().content = L"\"Error: " + message + L"\"";
        return kAidErrService;
    }
    // An ordinary answer has no error.message, so the failed lookup is expected and its JSON error
    // must not linger into the checks below.
    INT_JSON_SetError(kAnalyze, "", 0);
    int32_t result = 0;
    std::wstring content;
    const std::wstring contentPath = L"choices[0].message.content";
    // Null or missing content is a valid, empty answer; another read error, such as a wrong type,
    // gives 807.
    if (W_JSON_GetTypeByPath(doc.get(), contentPath) == kJsonTypeNull) {
        INT_JSON_SetError(kAnalyze, "", 0);
    } else {
        content = W_JSON_GetStringByPath(doc.get(), contentPath);
        const int32_t err = W_JSON_GetLastError();
        if (err == kJsonErrNotFound) {
            content.clear();
            INT_JSON_SetError(kAnalyze, "", 0);
        } else if (err != 0) {
            INT_AID_Log(kAnalyze, "Failed get content. " + INT_AIU_JsonError(), kAidErrFields);
            content.clear();
            result = kAidErrFields;
        }
    }
    const std::wstring finishPath = L"choices[0].finish_reason";
    std::string finish = "unknown";
    if (W_JSON_GetTypeByPath(doc.get(), finishPath) == kJsonTypeString) {
        finish = plain::WideToAnsi(W_JSON_GetStringByPath(doc.get(), finishPath));
    }
    INT_JSON_SetError(kAnalyze, "", 0);
    const int32_t total = ReadTotalTokens(doc.get());
    const int32_t words = result == 0 && !content.empty() ? CountWords(content) : 0;
    // Results are published together and only on success; after 807 they keep the emptied values,
    // with total tokens at -1.
    if (result == 0) {
        CallState().content = content;
        CallResults().finishReason = finish;
        CallState().totalTokens = total;
        CallState().wordCount = words;
    }
    // An empty answer does not replace what the user has on the clipboard.
    if (result == 0 && AID_GetClipboardCopy() == 1 && !content.empty()) {
        HTP_SetClipboard(content);
    }
    return result;
}

// An empty return can mean a failure or an answer without content; AID_GetLastErrorCode tells them
// apart.
std::wstring AID_ChatCompletion(const std::wstring& prompt) {
    if (AID_CallAPI(prompt) != 0) {
        return std::wstring();
    }
    if (AID_AnalyzeResponse() != 0) {
        return std::wstring();
    }
    return AID_GetLastContent();
}
