// Chat completions of the OpenRouter module: body, POST with retries, answer reader, one-call chat.
#include "ai/providers/openrouter_chat.h"

#include <windows.h>

#include <atomic>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_internal.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "json/json_doc.h"

namespace {

constexpr char kPayload[] = "AIO_CreateJSONPayload";
constexpr char kCall[] = "AIO_CallAPI";
constexpr char kAnalyze[] = "AIO_AnalyzeResponse";
constexpr char kChat[] = "AIO_ChatCompletion";
constexpr size_t kHeaderSlots = 4;
// The wait after the first failed attempt; AIO_CallAPI doubles it from one attempt to the next.
constexpr uint32_t kFirstBackoffMs = 500;
// Counted in wide characters, while the preview limit below counts UTF-8 bytes. The "..." is added
// on top, so a shortened detail is 483 characters long.
constexpr size_t kMaxRawDetailChars = 480;
constexpr size_t kPreviewBytes = 240;
// Twice the content's length in characters may not exceed this for a clipboard copy.
constexpr size_t kClipboardMaxBytes = 1048576;

// Stands in for the system Sleep in the whole process; null means the real one. It is atomic
// because one thread may set it while another is about to wait.
std::atomic<AIOSleepFn> g_sleep{nullptr};

void Wait(uint32_t ms) {
    // The pointer is loaded once, so a change to null between the test and the call cannot lead to
    // a call through null.
    const AIOSleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        Sleep(ms);
    }
}

std::string U8(const std::wstring& text) {
    return plain::Utf8Replacing(text);
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    // A text shorter than the prefix is compared at its own length and so gives false; no length
    // check is needed first.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A string member, or empty (a missing member or another type leaves no JSON error behind).
std::wstring ReadString(int32_t doc, const std::wstring& path) {
    const std::wstring s =
        W_JSON_GetTypeByPath(doc, path) == kJsonTypeString ? W_JSON_GetStringByPath(doc, path) : std::wstring();
    INT_AIO_ClearJsonError();
    return s;
}

// The order of the paths is their priority. An empty string counts as absent, so the search goes
// on to the next path.
std::wstring FirstString(int32_t doc, std::initializer_list<const wchar_t*> paths) {
    for (const wchar_t* p : paths) {
        const std::wstring s = ReadString(doc, p);
        if (!s.empty()) {
            return s;
        }
    }
    return std::wstring();
}

// Words of the content's UTF-8 bytes: maximal runs of bytes outside the separator set.
int32_t CountWords(const std::wstring& content) {
    // Every separator is ASCII, and the bytes of a multi-byte UTF-8 character all lie above that
    // range, so no character is split in the middle.
    static const std::string kSeparators = " ,.;:!?(){}[]\t\n\r";
    int32_t words = 0;
    bool inWord = false;
    for (char c : U8(content)) {
        const bool sep = kSeparators.find(c) != std::string::npos;
        // A word is counted where it starts. In "Hi, you!" the "H" and the "y" follow a separator
        // or the start of the text, which gives 2; the comma, the blank and the "!" add nothing.
        if (!sep && !inWord) {
            ++words;
        }
        inWord = !sep;
    }
    return words;
}

// The message of an error answer with its raw detail and code folded in, or empty when the answer is no error.
std::wstring ErrorMessage(int32_t doc) {
    // The path "error" matches when the error itself is a plain string; when it is an object, the
    // type check in ReadString turns it into empty text and the search moves on.
    std::wstring message = FirstString(doc, {L"error.message", L"error", L"message"});
    std::wstring raw = FirstString(doc, {L"error.metadata.raw", L"metadata.raw"});
    // The service sends the code as a number; a string code is taken as well.
    std::wstring code = FirstString(doc, {L"error.code", L"code"});
    for (const wchar_t* path : {L"error.code", L"code"}) {
        // The test for an empty code inside the loop lets "error.code" win over a top-level
        // "code".
        if (code.empty() && W_JSON_GetTypeByPath(doc, path) == kJsonTypeNumber) {
            code = W_JSON_GetNumberByPath(doc, path);
        }
    }
    INT_AIO_ClearJsonError();
    // Shortened before it is used, so the limit also holds when the detail becomes the whole
    // message below.
    if (raw.size() > kMaxRawDetailChars) {
        raw = raw.substr(0, kMaxRawDetailChars) + L"...";
    }
    // The raw detail alone is enough to make the answer an error. A code alone is not: the
    // function then returns empty and AIO_AnalyzeResponse goes on to the choices.
    if (message.empty()) {
        message = raw;
    }
    if (message.empty()) {
        return message;
    }
    const std::wstring lower = plain::Lower(message);
    const std::wstring generic = plain::Trim(lower);
    // The detail is added only to phrases that say nothing about the cause. "Provider returned
    // error" with the detail "overloaded" and code 502 becomes "Provider returned error |
    // overloaded (code 502)"; a message that already explains itself gets no detail.
    if (!raw.empty() && lower.find(plain::Lower(raw)) == std::wstring::npos &&
        (generic == L"provider returned error" || generic == L"internal server error" || generic == L"server error" ||
         generic == L"request failed")) {
        message += L" | " + raw;
    }
    // A message that already contains the word "code" in any letter case is left alone, so that
    // the number is not given twice.
    if (!code.empty() && plain::Lower(message).find(L"code") == std::wstring::npos) {
        message += L" (code " + code + L")";
    }
    return message;
}

// The outcome of one reading before it is stored.
struct Reading {
    // Set when the first choice was readable, even if its text is empty; AIO_AnalyzeResponse adds
    // the error marker when it stays false.
    bool success = false;
    std::wstring content;
    std::wstring toolCalls;
    std::wstring finishReason;
    // Stays 0 for tool calls, whose content is a placeholder and not text of the model.
    int32_t words = 0;
    int32_t prompt = 0;
    int32_t completion = 0;
    // Here -1 stands for a total the answer did not give, whereas the two partial counts fall back
    // to 0.
    int32_t total = -1;
};

// Fills the reading from the first choice and the usage block; further choices are not looked at.
// Without a usable "choices" array it logs the reason and returns with success still false and the
// counts at their defaults.
void ReadChoices(int32_t doc, Reading& r) {
    const int32_t length = W_JSON_ArrayGetLength(doc, L"choices");
    if (length <= 0) {
        // Taken before anything else touches the JSON error. An empty array and an absent one
        // share the plain message; another error is reported with the library's own text.
        const int32_t err = W_JSON_GetLastError();
        INT_AIO_Log(kAnalyze,
                    err == 0 || err == kJsonErrNotFound
                        ? std::string("No 'choices' array found or empty.")
                        : "Failed to get 'choices' array length. " + W_JSON_GetLastErrorTextUtf8(),
                    kAioErrFields);
        return;
    }
    const std::wstring toolPath = L"choices[0].message.tool_calls";
    // The node is looked up only when the member is an array, so a null or absent "tool_calls"
    // gives 0 and leads to the content branch.
    const int32_t toolNode =
        W_JSON_GetTypeByPath(doc, toolPath) == kJsonTypeArray ? W_JSON_FindNodeByPath(doc, toolPath) : 0;
    // The look-up of an optional member may have left a not-found error, which must not be
    // mistaken for the outcome of the content read below.
    INT_AIO_ClearJsonError();
    // Tool calls take precedence over message text: the calls are kept as JSON, and the content
    // gets a fixed placeholder so that a caller does not receive an empty answer.
    if (toolNode != 0) {
        r.toolCalls = W_JSON_Node_ToString(toolNode, 0, 0);
        r.content = L"[Tool Call Requested]";
        r.success = true;
    } else {
        const std::wstring contentPath = L"choices[0].message.content";
        const int32_t type = W_JSON_GetTypeByPath(doc, contentPath);
        // Type 0 alone does not say whether the member is absent or the read failed, so the error
        // code is fetched before the next JSON call can change it.
        const int32_t err = W_JSON_GetLastError();
        if (type == kJsonTypeString) {
            r.content = W_JSON_GetStringByPath(doc, contentPath);
            r.success = true;
        } else if (type == kJsonTypeNull || (type == 0 && (err == 0 || err == kJsonErrNotFound))) {
            // Null or absent content is a valid answer with empty text. Marking it as success
            // keeps the analyser from putting an error marker in its place.
            r.success = true;
        } else {
            if (type != 0) {
                W_JSON_GetStringByPath(doc, contentPath);  // records the wrong-type error for the message
            }
            INT_AIO_Log(kAnalyze, "Failed extract content. " + W_JSON_GetLastErrorTextUtf8(), kAioErrFields);
        }
        if (r.success && !r.content.empty()) {
            r.words = CountWords(r.content);
        }
    }
    const std::wstring finish = ReadString(doc, L"choices[0].finish_reason");
    // "unknown" is used when the reason is absent or not a string. A reason that is present but
    // empty stays empty, which is why the type is asked for again.
    r.finishReason = finish.empty() && W_JSON_GetTypeByPath(doc, L"choices[0].finish_reason") != kJsonTypeString
                         ? L"unknown"
                         : finish;
    INT_AIO_ClearJsonError();
    r.prompt = INT_AIO_ReadCount(doc, L"usage.prompt_tokens", 0);
    r.completion = INT_AIO_ReadCount(doc, L"usage.completion_tokens", 0);
    r.total = INT_AIO_ReadCount(doc, L"usage.total_tokens", -1);
}

}  // namespace

// Passing null brings back the system Sleep. The setting holds for all threads.
void INT_AIO_SetSleepFn(AIOSleepFn fn) {
    g_sleep.store(fn);
}

// Builds the body from the thread's settings through AioBodyWriter. The state is cleared first, so
// an error code found afterwards comes from this build; AIO_ChatCompletion relies on that.
// Optional settings that are unset are left out of the body.
std::string AIO_CreateJSONPayload(const std::wstring& prompt) {
    AIO_ClearCallState(0);
    if (AIO_GetModel().empty()) {
        INT_AIO_Log(kPayload, "Model not set.", kAioErrNoModel);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIO_Log(kPayload, "Failed create base JSON. " + W_JSON_GetLastErrorTextUtf8(), kAioErrBuild);
        return std::string();
    }
    // The writer remembers the first failure and skips the later writes, so the calls below need
    // no checks of their own; INT_AIO_FinishBody looks at the result once at the end.
    AioBodyWriter w(doc.get(), kPayload);
    w.Utf8(L"model", AIO_GetModel());
    const std::string messages = AIO_GetMessages();
    // A messages setting replaces the whole conversation, and the prompt argument is then not
    // used. Without it the two paths below build one user message from the empty object.
    if (messages.empty()) {
        w.Str(L"messages[0].role", L"user");
        w.Str(L"messages[0].content", prompt);
    } else {
        w.Raw(L"messages", messages, "Failed set raw 'messages'. ");
    }
    // True selects the chat form, which adds the logit bias and the top log probabilities and
    // leaves the "user" member to the code further down.
    w.SamplingOptions(true);
    if (!AIO_GetTools().empty()) {
        w.Raw(L"tools", AIO_GetTools(), "Failed set raw 'tools'. ");
    }
    const std::string choice = AIO_GetToolChoice();
    // These two words have to be written as JSON strings. Another value is inserted as it stands,
    // so the setting must already hold valid JSON.
    if (choice == "auto" || choice == "none") {
        w.Utf8(L"tool_choice", choice);
    } else if (!choice.empty()) {
        w.Raw(L"tool_choice", choice, "Failed set raw 'tool_choice'. ");
    }
    if (!AIO_GetResponseFormat().empty()) {
        w.Raw(L"response_format", AIO_GetResponseFormat(), "Failed set raw 'response_format'. ");
    }
    if (!AIO_GetUser().empty()) {
        w.Utf8(L"user", AIO_GetUser());
    }
    // The setting is kept as text, which lets "0" be sent while an empty setting is left out.
    if (!AIO_GetRepetitionPenalty().empty()) {
        w.Number(L"repetition_penalty", AIO_GetRepetitionPenalty());
    }
    // May repeat what SamplingOptions wrote for the top log probabilities; both write true, so the
    // order does not matter.
    if (AIO_GetLogprobs() == 1) {
        w.True(L"logprobs");
    }
    if (AIO_GetStructuredOutputs() == 1) {
        w.True(L"structured_outputs");
    }
    // Only an explicit 0 is written. With another value the member stays out and the service
    // applies its own default.
    if (AIO_GetParallelToolCalls() == 0) {
        w.False(L"parallel_tool_calls");
    }
    if (!AIO_GetVerbosity().empty()) {
        w.Utf8(L"verbosity", AIO_GetVerbosity());
    }
    if (AIO_GetMaxCompletionTokens() > 0) {
        w.Int(L"max_completion_tokens", AIO_GetMaxCompletionTokens());
    }
    // Settings that already hold JSON. Each row carries its own failure text, so the log names the
    // member whose JSON was refused.
    const struct {
        const wchar_t* key;
        std::string value;
        const char* failMessage;
    } raws[] = {{L"provider", AIO_GetProvider(), "Failed set raw 'provider'. "},
                {L"plugins", AIO_GetPlugins(), "Failed set raw 'plugins'. "}};
    for (const auto& r : raws) {
        if (!r.value.empty()) {
            w.Raw(r.key, r.value, r.failMessage);
        }
    }
    if (!AIO_GetRoute().empty()) {
        w.Utf8(L"route", AIO_GetRoute());
    }
    if (!AIO_GetSessionId().empty()) {
        w.Utf8(L"session_id", AIO_GetSessionId());
    }
    const struct {
        const wchar_t* key;
        std::string value;
        const char* failMessage;
    } lastRaws[] = {{L"trace", AIO_GetTrace(), "Failed set raw 'trace'. "},
                    {L"models", AIO_GetModelsArray(), "Failed set raw 'models'. "},
                    {L"metadata", AIO_GetMetadata(), "Failed set raw 'metadata'. "},
                    {L"image_config", AIO_GetImageConfig(), "Failed set raw 'image_config'. "},
                    {L"modalities", AIO_GetModalities(), "Failed set raw 'modalities'. "}};
    for (const auto& r : lastRaws) {
        if (!r.value.empty()) {
            w.Raw(r.key, r.value, r.failMessage);
        }
    }
    // Gives the serialised text, or empty after logging a write or serialisation failure.
    return INT_AIO_FinishBody(doc.get(), w, kPayload, "Failed serialize JSON payload. ", "Failed adding JSON element");
}

// Clears the old results, checks key, address and payload, then posts until an answer is final or
// the attempts run out. The outcome is reported through the call state, so callers test
// AIO_GetLastErrorCode after it; a non-2xx answer sets a code but leaves its body in response.
void AIO_CallAPI(const std::string& payload,
                 const std::string& endpoint,
                 const std::string& key,
                 int32_t flags,
                 int32_t retries,
                 std::string& response) {
    response.clear();
    AIO_ClearCallState(0);
    HTP_ClearErrors(0);
    AIOResults& results = INT_AIO_Results();
    // Emptied before the checks, so a call that is refused for its arguments does not leave the
    // previous answer standing as its own.
    results.rawResponse.clear();
    results.responseText.clear();

    const std::string givenKey = plain::Trim(key);
    const std::string keyInUse = givenKey.empty() ? AIO_GetAPI_Key() : givenKey;
    const std::string url = plain::Trim(endpoint);
    // Zero is a valid choice and means a single attempt; a negative value takes the setting.
    const int32_t extra = retries >= 0 ? retries : AIO_GetRetries();
    if (keyInUse.empty()) {
        INT_AIO_Log(kCall, "API key not set.", kAioErrNoKey);
        return;
    }
    if (url.empty()) {
        INT_AIO_Log(kCall, "API Endpoint is empty.", kAioErrNoModel);
        return;
    }
    if (plain::Trim(payload).empty()) {
        INT_AIO_Log(kCall, "Payload is empty.", kAioErrInput);
        return;
    }
    HTP_HeaderArray headers(kHeaderSlots);
    INT_AIO_BuildHeaders(headers, keyInUse);

    int32_t status = 0;
    int32_t attempts = 0;
    for (int32_t i = 0; i <= extra; ++i) {
        // Body and HTTP error are reset for each attempt, so what remains after the loop belongs
        // to the last one.
        response.clear();
        HTP_ClearErrors(0);
        ++attempts;
        const int32_t result =
            HTP_RequestWithCache("POST", url, payload.data(), payload.size(), flags, 0, headers, response);
        // The front door reports a non-2xx answer as a failure whose error code is the status, body kept.
        const int32_t err = HTP_GetLastErrorCode();
        // A result of 0 with error code 404 gives status 404. With a code outside 100 to 599 there
        // was no answer at all, and the status stays 0.
        status = result > 0 ? result : (err >= 100 && err <= 599 ? err : 0);
        if (status >= 200 && status <= 299) {
            break;
        }
        // Repeating the same request would not help against a status such as 400 or 401, so the
        // loop ends. 429, 500 and above, and status 0 go on to the next attempt.
        if (status > 0 && status < 500 && status != 429) {
            break;
        }
        // No wait follows the last attempt. With two retries there are three attempts, with pauses
        // of 500 and 1000 ms between them.
        if (i < extra) {
            Wait(kFirstBackoffMs << i);
        }
    }
    // Stored before the transport branch below empties response.
    results.rawResponse = response;
    if (status > 0 && (status < 200 || status > 299)) {
        const std::wstring decoded = HTP_DecodeBody(response, kAioJsonUtf8);
        // An empty body also decodes to nothing, but it is logged as a plain status with no text.
        // The marker is kept for a body that had bytes which could not be decoded.
        if (decoded.empty() && !response.empty()) {
            INT_AIO_Log(kCall, "HTTP Status " + aitext::NumB(status) + " received. Failed to decode error body.",
                        kAioErrService);
            results.responseText = L"[Undecodable Error Body]";
        } else {
            INT_AIO_Log(kCall, "HTTP Status " + aitext::NumB(status) + ". Response: " + U8(decoded), kAioErrService);
            results.responseText = decoded;
        }
    } else if (status == 0) {
        // Status 0 after the loop means that the last attempt got no HTTP answer, so the client's
        // own code and text are the only description there is.
        INT_AIO_Log(kCall,
                    "HTTP Request Failed after " + aitext::NumB(attempts) + " attempts. HTP Code: " +
                        aitext::NumB(HTP_GetLastErrorCode()) + ", Msg: " + HTP_GetLastErrorText(),
                    kAioErrHttp);
        response.clear();
    }
}

// Cleans and parses the text, looks for an error, then reads the choices. The outcome is gathered
// in one Reading and stored at a single place below, so a failure on the way also replaces the
// content, counts and tool calls of the previous answer.
void AIO_AnalyzeResponse(const std::wstring& jsonText, int32_t clipboardMode) {
    INT_AIO_ResetResults();
    AIModuleCallState& st = INT_AIO_State();
    AIOResults& results = INT_AIO_Results();
    // Opens each error marker written below, and is also what tells such a marker from real
    // content before a clipboard copy.
    const std::wstring prefix = plain::WideReplacing(kAioErrorPrefix);
    const std::wstring cleaned = INT_AIO_CleanResponseText(jsonText);
    results.responseText = cleaned;
    const std::wstring trimmed = plain::TrimWhite(cleaned);
    Reading r;
    if (trimmed.empty()) {
        // This and the two other input failures leave the content empty; they are visible through
        // the error code alone, without a marker.
        INT_AIO_Log(kAnalyze, "Input JSON string is empty.", kAioErrInput);
    } else if (trimmed[0] != L'{') {
        INT_AIO_Log(kAnalyze, "Input does not start with '{'. Preview: " + U8(trimmed).substr(0, kPreviewBytes),
                    kAioErrJson);
    } else {
        const JsonDoc doc(W_JSON_ParseString(cleaned));
        if (!doc) {
            INT_AIO_Log(kAnalyze, "Failed to parse JSON. " + W_JSON_GetLastErrorTextUtf8(), kAioErrJson);
        } else {
            // Errors are looked for before the choices, because an error answer usually has none
            // and would otherwise be reported as lacking them, with the service's message lost.
            const std::wstring message = ErrorMessage(doc.get());
            if (!message.empty()) {
                INT_AIO_WriteResponseDiag("api-error", results.rawResponse, cleaned);
                INT_AIO_Log(kAnalyze, "API returned error: " + U8(message), kAioErrService);
                r.content = prefix + message + L"\"";
            } else {
                ReadChoices(doc.get(), r);
                if (!r.success) {
                    // ReadChoices normally logs the exact reason itself; the general message fills
                    // in only when no code is set, so it does not displace a better one.
                    if (AIO_GetLastErrorCode() == 0) {
                        INT_AIO_Log(kAnalyze, "Analysis failed: Could not extract content or tool calls.",
                                    kAioErrFields);
                    }
                    if (!StartsWith(r.content, prefix)) {
                        r.content = prefix + L"Analysis failed.\"";
                    }
                }
            }
        }
    }
    st.content = r.content;
    st.contentNarrow = plain::WideToAnsi(r.content);
    st.toolCallsJson = r.toolCalls;
    st.wordCount = r.words;
    st.finishReason = r.finishReason;
    st.promptTokens = r.prompt;
    st.completionTokens = r.completion;
    st.totalTokens = r.total;
    st.hasToolCalls = r.toolCalls.empty() ? 0 : 1;
    INT_AIO_SetResultText(r.content);

    const bool wanted = clipboardMode == 1 || (clipboardMode != 0 && AIO_GetCopyToClipboard() == 1);
    const int32_t code = AIO_GetLastErrorCode();
    // A marker that starts with the error prefix is kept off the clipboard. A service code alone
    // does not stop the copy, as long as the content is real text.
    if (wanted && (code == 0 || code == kAioErrService) && !r.content.empty() && !StartsWith(r.content, prefix)) {
        // A wide character takes two bytes on Windows, so the limit allows 524288 characters.
        if (r.content.size() * 2 > kClipboardMaxBytes) {
            if (code == 0) {
                INT_AIO_Log(kAnalyze, "Content too large for clipboard.", kAioErrOther);
            }
        } else {
            HTP_SetClipboard(r.content);
        }
    }
    // Callers take a non-zero code as failure, so once the answer has been read a code other than
    // the service one is cleared.
    if (r.success && AIO_GetLastErrorCode() != 0 && AIO_GetLastErrorCode() != kAioErrService) {
        AIO_ClearCallState(0);
    }
}

// Runs payload, call and reading in that order. The steps report failure through the call state,
// so the code is tested between them and the first failure ends the chain with an empty result.
std::wstring AIO_ChatCompletion(const std::wstring& prompt) {
    AIO_ClearCallState(0);
    const std::string model = AIO_GetModel();
    // The prompt goes into the log as a length only, and the model name is cut at 120 bytes.
    MCP_Log(kLogInfo, "AIO_ChatCompletion: enter, model=" + model.substr(0, 120) +
                          ", prompt_len=" + std::to_string(prompt.size()));
    const std::string endpoint = AIO_GetChatEndpoint();
    if (endpoint.empty()) {
        INT_AIO_Log(kChat, "Chat Endpoint not set.", kAioErrNoModel);
        return std::wstring();
    }
    MCP_Log(kLogInfo, "AIO_ChatCompletion: endpoint=" + endpoint);
    const std::string payload = AIO_CreateJSONPayload(prompt);
    MCP_Log(kLogInfo, "AIO_ChatCompletion: payload_len=" + std::to_string(payload.size()) +
                          ", aio_err=" + std::to_string(AIO_GetLastErrorCode()));
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    std::string raw;
    // The empty key selects the module's key and -1 its retries setting.
    AIO_CallAPI(payload, endpoint, "", 0, -1, raw);
    MCP_Log(kLogInfo, "AIO_ChatCompletion: after call, raw_len=" + std::to_string(raw.size()) +
                          ", aio_err=" + std::to_string(AIO_GetLastErrorCode()) +
                          ", htp_err=" + std::to_string(HTP_GetLastErrorCode()));
    // A non-2xx status also ends here, since AIO_CallAPI logs it with a code; its decoded body
    // stays in the results.
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    return INT_AIO_ReadChatAnswer(kChat, raw, true);
}

// Turns a raw answer into the content text, or empty with an error logged under the given function
// name. traced adds the log line and the diagnostics entries; the reading itself is the same
// without it.
std::wstring INT_AIO_ReadChatAnswer(const char* function, const std::string& raw, bool traced) {
    // The body is decoded as UTF-8 JSON, then as plain JSON, then as raw UTF-8, and cleaned of any prefix.
    std::wstring decoded = HTP_DecodeBody(raw, kAioJsonUtf8);
    // Each further decoding is tried only while the text is still empty, so a later one cannot
    // replace a result already found.
    if (decoded.empty()) {
        decoded = HTP_DecodeBody(raw, "application/json");
    }
    if (decoded.empty() && !raw.empty()) {
        decoded = HTP_Utf8ToWide(raw);
    }
    decoded = INT_AIO_CleanResponseText(decoded);
    const std::wstring trimmed = plain::TrimWhite(decoded);
    if (traced) {
        MCP_Log(kLogInfo, "AIO_ChatCompletion: decoded_len=" + std::to_string(decoded.size()) +
                              ", first_char=" + U8(trimmed.substr(0, 1)));
    }
    // Tested before the text is used: an HTTP client error that is still set counts as a decode
    // failure even when there is some text.
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIO_Log(function, "Failed to decode API response. HTP Error: " + aitext::NumB(HTP_GetLastErrorCode()),
                    kAioErrDecode);
        return std::wstring();
    }
    // An empty body is passed on as well, and the analyser then logs it as empty input. The last
    // error below is left for a body that had bytes but gave no visible text.
    if (!trimmed.empty() || raw.empty()) {
        // An answer that does not start with an object will fail in the analyser, so its raw form
        // is recorded first.
        if (traced && (trimmed.empty() || trimmed[0] != L'{')) {
            INT_AIO_WriteResponseDiag("pre-analyze", raw, decoded);
        }
        // -1 leaves the clipboard copy to the setting.
        AIO_AnalyzeResponse(decoded, -1);
        return AIO_GetLastContent();
    }
    if (traced) {
        INT_AIO_WriteResponseDiag("decode-empty", raw, decoded);
    }
    INT_AIO_Log(function, "Decoding API response resulted in empty string.", kAioErrDecode);
    return std::wstring();
}
