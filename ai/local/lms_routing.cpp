// Routed cloud chats. Each routed call re-initialises and configures its provider module in the module's per-call
// settings (AICallSettingsScope), so the module's other users, which do not take the LM Studio client's
// external-call lock, keep their key, endpoints and options during the call and after it; the Agnes route, which
// drives the OpenAI module with another service's key and host, relies on that. The routed calls themselves still
// run one at a time under the external-call lock. The endpoint profile has a lock of its own and is not taken
// here. The route hosts are process-wide settings guarded by g_hostsLock. Keys are never logged, only their length.
#include "ai/local/lms_routing.h"

#include <cstdlib>
#include <mutex>

#include "ai/local/endpoint_chat.h"
#include "ai/local/endpoint_profile.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/providers/deepseek_client.h"
#include "ai/providers/groq_client.h"
#include "ai/providers/openai_client.h"
#include "ai/providers/openrouter_chat.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr char kDefaultAgnesHost[] = "https://api.agnes-ai.com";
// Both paths begin with a slash and are appended directly to a host, so a stored host must not end
// in one; LMS_SetProviderRouteHost strips final slashes for this reason.
constexpr char kChatPath[] = "/v1/chat/completions";
constexpr char kResponsesPath[] = "/v1/responses";
constexpr char kOpenRouterPreference[] = "{\"allow_fallbacks\":true,\"data_collection\":\"allow\"}";
constexpr int32_t kOpenRouterRetries = 4;
// Caps the model name in log lines only; the provider still receives the full name. A shorter name
// is logged whole, since substr stops at the end of the string.
constexpr size_t kLoggedModelChars = 120;
// The trailing space separates the note from the previous error text, which is appended to it.
constexpr char kUseToolsNote[] = "Cloud provider path currently ignores use_tools flag. ";

std::mutex g_hostsLock;  // guards the route hosts below
// The openai and agnes routes build their endpoint as host plus path, so these two start with a
// real host. The other three start empty, which makes INT_LMS_OnHost keep the endpoint the module
// reports.
std::string g_openaiHost = kAiuDefaultHost;
std::string g_agnesHost = kDefaultAgnesHost;
std::string g_deepseekHost;  // empty: the module's own default endpoint
std::string g_grokHost;
std::string g_openrouterHost;

// Returns a pointer into the globals above, so the caller must hold g_hostsLock from this call
// until it has finished with the pointer. The name is matched without regard to case or outer
// blanks; any other name, "endpoint" included, gives nullptr.
std::string* INT_LMS_HostSlot(const std::string& provider) {
    const std::string word = plain::Lower(plain::Trim(provider));
    if (word == "openai") {
        return &g_openaiHost;
    }
    if (word == "agnes") {
        return &g_agnesHost;
    }
    if (word == "deepseek") {
        return &g_deepseekHost;
    }
    if (word == "grok") {
        return &g_grokHost;
    }
    if (word == "openrouter") {
        return &g_openrouterHost;
    }
    return nullptr;
}

// url with its scheme and host replaced by host; url unchanged when host is empty.
std::string INT_LMS_OnHost(const std::string& url, const std::string& host) {
    if (host.empty()) {
        return url;
    }
    const size_t scheme = url.find("://");
    // The search starts behind the "://" so that its own slashes are not taken for the start of
    // the path. With an "https" url the mark stands at 5 and the search begins at 8. A url without
    // a scheme is searched from 0.
    const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // A url without a path yields the host alone. Otherwise everything from the first path slash
    // on is kept, so a module's own path and query survive the change of host.
    return host + (path == std::string::npos ? std::string() : url.substr(path));
}

// Used for the modules' error texts: trimming makes a blank text empty, so that an empty() test is
// enough to tell whether there is anything to report.
std::string INT_LMS_Utf8(const std::wstring& text) {
    return plain::Trim(plain::Utf8(text));
}

void INT_LMS_RouteLog(const std::string& route, const std::string& text) {
    INT_LMS_Log(2, "LMS_CallExternalProvider[" + route + "]: " + text);
}

// What one routed call needs: the single prompt, the model and the sampling values as the modules take them.
struct RouteCall {
    // Wide because the modules' chat functions take wide text; system and user text are already
    // joined in it.
    std::wstring prompt;
    std::string model;  // trimmed
    std::string temperature;
    // A value below 1 means no limit was asked for: the routes then skip the setter and the module
    // keeps the limit it has after initialisation.
    int32_t maxTokens;
};

// Each route: an empty reply with the LM Studio error set on failure.
std::string INT_LMS_RouteOpenAI(const RouteCall& call, const std::string& key) {
    // Declared before the first AIU call and alive until the return, so it covers the
    // initialisation, both chat attempts and the reading of their error texts.
    AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings> scope;
    AIU_Initialize();
    AIU_SetAPI_Key(key);
    // An empty model is not passed on; the module then uses the model it has after AIU_Initialize,
    // which is why initialisation must come before the setters.
    if (!call.model.empty()) {
        AIU_SetModel(call.model);
    }
    if (call.maxTokens >= 1) {
        AIU_SetMaxTokens(call.maxTokens);
    }
    AIU_SetTemperature(call.temperature);
    // Read once for both endpoints, so that a host changed by another thread in the meantime
    // cannot send the chat and the Responses attempt of one call to different hosts.
    const std::string host = LMS_GetProviderRouteHost("openai");
    AIU_SetChatEndpoint(host + kChatPath);
    AIU_SetResponsesEndpoint(host + kResponsesPath);
    std::string reply = plain::Utf8(AIU_ChatCompletion(call.prompt, "", ""));
    if (!reply.empty()) {
        return reply;
    }
    // Kept before the second attempt because the same getter is read again afterwards for the
    // Responses error; the failure text needs both.
    const std::string chatError = INT_LMS_Utf8(AIU_GetLastError());
    std::wstring answer;
    // The return value is not used. Success is judged by whether INT_LMS_ReadResponsesOutputText
    // finds text in the answer, so an answer without readable text counts as a failure.
    AIU_CallOpenAIResponses(call.prompt, 0, answer, "");
    reply = INT_LMS_ReadResponsesOutputText(plain::Utf8(answer));
    if (reply.empty()) {
        const std::string responsesError = INT_LMS_Utf8(AIU_GetLastError());
        // With chat error "A" and Responses error "B" the text becomes "A | responses: B"; with no
        // chat error it is just "B".
        const std::string combined = chatError.empty() ? responsesError : chatError + " | responses: " + responsesError;
        INT_LMS_SetError(kLmsErrRequest, "OpenAI call failed (chat+responses): " + combined);
    }
    return reply;
}

// The DeepSeek and Groq/xAI modules take the same settings and the same one-prompt chat.
struct PromptModule {
    // Also the name handed to LMS_GetProviderRouteHost, so it must be one that INT_LMS_HostSlot
    // knows; an unknown word would give an empty host and the override would silently have no
    // effect.
    const char* word;   // route host slot
    const char* label;  // failure text lead
    void (*beginCallSettings)();
    void (*endCallSettings)();
    void (*initialize)();
    void (*setKey)(const std::string&);
    void (*setModel)(const std::string&);
    void (*setMaxTokens)(uint32_t);
    void (*setTemperature)(const std::string&);
    std::string (*getEndpoint)();
    void (*setEndpoint)(const std::string&);
    std::wstring (*chat)(const std::wstring&);
    std::wstring (*lastError)();
};

// The members are filled by position. The setters for key, model, temperature and endpoint share
// one signature, as do begin, end and initialize, so two swapped entries would still compile;
// compare the order with the struct when changing either table.
const PromptModule kDeepSeekModule = {"deepseek",          "DeepSeek call failed: ", AID_BeginCallSettings,
                                      AID_EndCallSettings, AID_Initialize,           AID_SetAPI_Key,
                                      AID_SetModel,        AID_SetMaxTokens,         AID_SetTemperature,
                                      AID_GetEndpoint,     AID_SetEndpoint,          AID_ChatCompletion,
                                      AID_GetLastError};
const PromptModule kGrokModule = {
    "grok",          "Grok call failed: ", AIX_BeginCallSettings, AIX_EndCallSettings, AIX_Initialize,
    AIX_SetAPI_Key,  AIX_SetModel,         AIX_SetMaxTokens,      AIX_SetTemperature,  AIX_GetEndpoint,
    AIX_SetEndpoint, AIX_ChatCompletion,   AIX_GetLastError};

std::string INT_LMS_RoutePromptModule(const PromptModule& module, const RouteCall& call, const std::string& key) {
    module.beginCallSettings();
    module.initialize();
    module.setKey(key);
    if (!call.model.empty()) {
        module.setModel(call.model);
    }
    if (call.maxTokens >= 1) {
        module.setMaxTokens(static_cast<uint32_t>(call.maxTokens));
    }
    module.setTemperature(call.temperature);
    // The endpoint is read back after initialisation and only its host is exchanged, so the
    // module's own path is kept. Without an override the same endpoint is simply set again.
    module.setEndpoint(INT_LMS_OnHost(module.getEndpoint(), LMS_GetProviderRouteHost(module.word)));
    const std::string reply = plain::Utf8(module.chat(call.prompt));
    module.endCallSettings();
    if (reply.empty()) {
        INT_LMS_SetError(kLmsErrRequest, module.label + INT_LMS_Utf8(module.lastError()));
    }
    return reply;
}

std::string INT_LMS_RouteDeepSeek(const RouteCall& call, const std::string& key) {
    return INT_LMS_RoutePromptModule(kDeepSeekModule, call, key);
}

std::string INT_LMS_RouteGrok(const RouteCall& call, const std::string& key) {
    return INT_LMS_RoutePromptModule(kGrokModule, call, key);
}

std::string INT_LMS_RouteOpenRouter(const RouteCall& call, const std::string& key) {
    AICallSettingsScope<&AIO_BeginCallSettings, &AIO_EndCallSettings> scope;
    AIO_Initialize();
    INT_LMS_RouteLog("openrouter", "AIO_Initialize done");
    AIO_SetAPI_Key(key);
    INT_LMS_RouteLog("openrouter", "AIO_SetAPI_Key done");
    AIO_SetProvider(kOpenRouterPreference);
    INT_LMS_RouteLog("openrouter", "AIO_SetProvider done");
    AIO_SetRetries(kOpenRouterRetries);
    // The count is read back from the module, so the log shows the value in force and not merely
    // the one requested.
    INT_LMS_RouteLog("openrouter", "AIO_SetRetries done, retries=" + std::to_string(AIO_GetRetries()));
    if (!call.model.empty()) {
        AIO_SetModel(call.model);
    }
    // Asks the module for its model because call.model may be empty; the line then names the model
    // that was left in place.
    INT_LMS_RouteLog("openrouter", "AIO_SetModel done, active_model=" + AIO_GetModel().substr(0, kLoggedModelChars));
    if (call.maxTokens >= 1) {
        AIO_SetMaxTokens(call.maxTokens);
    }
    AIO_SetTemperature(call.temperature);
    AIO_SetChatEndpoint(INT_LMS_OnHost(AIO_GetChatEndpoint(), LMS_GetProviderRouteHost("openrouter")));
    // This length counts wide characters, while result_len below counts UTF-8 bytes, so the two
    // cannot be compared directly: an "é" counts 1 here and 2 there.
    INT_LMS_RouteLog("openrouter", "before AIO_ChatCompletion, prompt_len=" + std::to_string(call.prompt.size()));
    const std::string reply = plain::Utf8(AIO_ChatCompletion(call.prompt));
    INT_LMS_RouteLog("openrouter", "after AIO_ChatCompletion, result_len=" + std::to_string(reply.size()) +
                                       ", aio_err=" + std::to_string(AIO_GetLastErrorCode()));
    if (reply.empty()) {
        INT_LMS_SetError(kLmsErrRequest, "OpenRouter call failed: " + INT_LMS_Utf8(AIO_GetLastError()));
    }
    return reply;
}

// The Agnes service speaks the OpenAI wire format and is driven through the OpenAI module, in the module's
// per-call settings: the Agnes key and host never reach the module's shared settings, where another caller would
// send the OpenAI key to the Agnes host, or the Agnes key to OpenAI.
std::string INT_LMS_RouteAgnes(const RouteCall& call, const std::string& key) {
    AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings> scope;
    AIU_Initialize();
    AIU_SetAPI_Key(key);
    if (!call.model.empty()) {
        AIU_SetModel(call.model);
    }
    if (call.maxTokens >= 1) {
        AIU_SetMaxTokens(call.maxTokens);
    }
    AIU_SetTemperature(call.temperature);
    // Only the chat endpoint is set, as this route has no Responses fallback. The host cannot be
    // empty here, because clearing the agnes override restores the default.
    AIU_SetChatEndpoint(LMS_GetProviderRouteHost("agnes") + kChatPath);
    const std::string reply = plain::Utf8(AIU_ChatCompletion(call.prompt, "", ""));
    INT_LMS_RouteLog("agnes", "chat result_len=" + std::to_string(reply.size()) +
                                  ", aiu_error=" + std::to_string(AIU_GetLastErrorCode()));
    if (reply.empty()) {
        INT_LMS_SetError(kLmsErrRequest, "Agnes-AI call failed: " + INT_LMS_Utf8(AIU_GetLastError()));
    }
    return reply;
}

// The endpoint profile's chat; the reply document says "ok" with "text", or "fail" with "error"/"error_hint".
std::string INT_LMS_RouteEndpoint(const std::string& model,
                                  const std::string& systemText,
                                  const std::string& userText,
                                  int32_t maxTokens,
                                  const std::string& temperature) {
    // The profile has no per-call scope here: a model given with the call is set on the profile,
    // and this function does not put the former one back.
    if (!model.empty()) {
        EndpointProfile_SetModel(model);
    }
    // A provider that is already set is kept; the default word goes in only when the profile has
    // none.
    if (plain::Trim(EndpointProfile_GetProvider()).empty()) {
        EndpointProfile_SetProvider("api-provider");
    }
    std::string messages;
    // System and user text go in as separate messages here, unlike the module routes with their
    // single joined prompt.
    if (!INT_LMS_BuildMessagesJson(systemText, userText, messages)) {
        INT_LMS_SetError(kLmsErrEmpty, "API-Provider call failed: could not build chat messages.");
        return std::string();
    }
    std::string replyDoc;
    // The result is only remembered at this point, because the reply document is read even after a
    // failed call: it may hold the better error text. The temperature is parsed back from its
    // formatted text, so this route works from the same rounded value as the modules.
    const bool called =
        EndpointProfile_Chat(messages, maxTokens, std::strtod(temperature.c_str(), nullptr), replyDoc) == 1;
    std::string answer, error;
    // A reply that is not JSON leaves both answer and error empty, and so ends in the failure
    // branch below.
    const JsonDoc doc(W_JSON_ParseStringUtf8(replyDoc));
    if (doc) {
        if (plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "status"))) == "ok") {
            answer = W_JSON_GetStringByPathUtf8(doc.get(), "text");
        } else {
            error = W_JSON_GetStringByPathUtf8(doc.get(), "error");
            error = error.empty() ? W_JSON_GetStringByPathUtf8(doc.get(), "error_hint") : error;
        }
    }
    // Both conditions count: a call that reports success but brings a status other than "ok", or
    // "ok" without text, is still a failure.
    if (!called || answer.empty()) {
        // The first non-empty text wins: the document's "error", its "error_hint", the profile's
        // last error, then the fixed wording. The message therefore always names some cause.
        error = error.empty() ? EndpointProfile_GetLastError() : error;
        error = error.empty() ? "unknown endpoint provider error" : error;
        INT_LMS_SetError(kLmsErrRequest, "API-Provider call failed: " + error);
        return std::string();
    }
    return answer;
}

struct ModuleRoute {
    // Serves both as the word compared with the lower-cased provider argument and as the name for
    // the key lookup, so it has to be written in lower case.
    const char* provider;
    const char* keyMessage;
    std::string (*route)(const RouteCall&, const std::string&);
};

// A provider added here also needs a slot in INT_LMS_HostSlot if its host is to be replaceable.
// "endpoint" is not in the table because it takes neither the key lookup nor the external-call
// lock; LMS_CallExternalProvider handles it separately.
const ModuleRoute kModuleRoutes[] = {
    {"openai", "OpenAI API key missing. Set OPENAI_API_KEY or call AIU_SetAPI_Key.", INT_LMS_RouteOpenAI},
    {"deepseek", "DeepSeek API key missing. Set DEEPSEEK_API_KEY or call AID_SetAPI_Key.", INT_LMS_RouteDeepSeek},
    {"openrouter", "OpenRouter API key missing. Set OPENROUTER_API_KEY or call AIO_SetAPI_Key.",
     INT_LMS_RouteOpenRouter},
    {"grok", "Grok/Groq API key missing. Set GROK_API_KEY, GROQ_API_KEY, or call AIX_SetAPI_Key.", INT_LMS_RouteGrok},
    {"agnes", "Agnes-AI API key missing. Set AGNES_API_KEY or configure AgnesAPIKey.", INT_LMS_RouteAgnes},
};

// A module route under the external-call lock; the key is looked up first and a missing key ends the route
// before the module is touched.
std::string INT_LMS_RunModuleRoute(const ModuleRoute& route, const RouteCall& call) {
    // Everything up to the unlock runs through one exit. A return added in between would skip the
    // unlock and leave the lock held.
    INT_LMS_ExternalCallLock();
    const std::string key = plain::Trim(LMS_GetProviderAPIKey(route.provider));
    const std::string word = route.provider;
    if (word == "openrouter") {
        INT_LMS_RouteLog(word, "enter, model=" + call.model.substr(0, kLoggedModelChars) +
                                   ", key_len=" + std::to_string(key.size()));
    } else if (word == "agnes") {
        INT_LMS_RouteLog(word, "enter, model=" + call.model.substr(0, kLoggedModelChars) +
                                   ", key_len=" + std::to_string(key.size()));
    }
    std::string reply;
    if (key.empty()) {
        INT_LMS_SetError(kLmsErrRequest, route.keyMessage);
    } else {
        // The route sets its own error when it returns an empty reply, so nothing is added here.
        reply = route.route(call, key);
    }
    INT_LMS_ExternalCallUnlock();
    return reply;
}

}  // namespace

void LMS_SetProviderRouteHost(const std::string& provider, const std::string& host) {
    // Held over the lookup and the assignment, since the slot pointer is valid for use only under
    // it. The mutex is not recursive: calling LMS_GetProviderRouteHost from here would lock it
    // twice.
    std::lock_guard<std::mutex> lock(g_hostsLock);
    std::string* slot = INT_LMS_HostSlot(provider);
    if (slot == nullptr) {
        return;
    }
    std::string value = plain::Trim(host);
    // Blanks go first, then every final slash, so "host//" is stored as "host". A value of only
    // slashes becomes empty and is treated as a reset below.
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    const std::string word = plain::Lower(plain::Trim(provider));
    // An empty value resets the override: openai and agnes get their default host back, while the
    // other three become empty and so return to the module's own endpoint.
    if (value.empty()) {
        value = word == "openai" ? kAiuDefaultHost : word == "agnes" ? kDefaultAgnesHost : "";
    }
    *slot = value;
}

std::string LMS_GetProviderRouteHost(const std::string& provider) {
    std::lock_guard<std::mutex> lock(g_hostsLock);
    const std::string* slot = INT_LMS_HostSlot(provider);
    // The copy is made while the lock is held, so callers can use it freely afterwards. Empty
    // means either an unknown name or no override.
    return slot != nullptr ? *slot : std::string();
}

// Builds the single prompt of the module routes. The headings appear only when both texts have
// content: "Be brief" and "Hi" give a System and a User block with a blank line between them,
// while one text alone is returned trimmed and without a heading. Two blank texts give an empty
// prompt.
std::string INT_LMS_JoinSystemUser(const std::string& systemText, const std::string& userText) {
    const std::string system = plain::Trim(systemText);
    const std::string user = plain::Trim(userText);
    if (system.empty()) {
        return user;
    }
    if (user.empty()) {
        return system;
    }
    return "System:\r\n" + system + "\r\n\r\nUser:\r\n" + user;
}

bool INT_LMS_BuildMessagesJson(const std::string& systemText, const std::string& userText, std::string& messages) {
    messages.clear();
    const JsonDoc doc(W_JSON_ParseString(L"[]"));
    if (!doc) {
        return false;
    }
    int32_t count = 0;
    // Trimming serves only the test; the content is stored as it was given, with its outer blanks.
    if (!plain::Trim(systemText).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "[0].role", "system");
        W_JSON_SetStringByPathUtf8(doc.get(), "[0].content", systemText);
        ++count;
    }
    // A blank user text is left out only when a system message is present. With both blank an
    // empty user message is still written, so the array is never without an entry.
    if (!plain::Trim(userText).empty() || count == 0) {
        // The index is the number of messages already written: 1 after a system message, otherwise
        // 0.
        const std::string at = "[" + std::to_string(count) + "].";
        W_JSON_SetStringByPathUtf8(doc.get(), at + "role", "user");
        W_JSON_SetStringByPathUtf8(doc.get(), at + "content", userText);
    }
    messages = plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
    return !messages.empty();
}

std::string INT_LMS_ReadResponsesOutputText(const std::string& answer) {
    // A blank answer is not parsed at all; the zero handle makes the document test below fail and
    // the result is empty.
    const JsonDoc doc(plain::Trim(answer).empty() ? 0 : W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return std::string();
    }
    std::string text;
    // The length is asked for only when the type test passes; otherwise the count is 0 and the
    // loop does not run.
    const int32_t outputs =
        W_JSON_GetTypeByPath(doc.get(), L"output") == 2 ? W_JSON_ArrayGetLength(doc.get(), L"output") : 0;
    for (int32_t i = 0; i < outputs; ++i) {
        const std::string at = "output[" + std::to_string(i) + "]";
        // Items of another type are passed over without ending the search: with a "reasoning" item
        // first and a "message" second, the second is read.
        if (plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), at + ".type"))) != "message") {
            continue;
        }
        const std::string content = at + ".content";
        const int32_t parts = W_JSON_GetTypeByPathUtf8(doc.get(), content) == 2
                                  ? W_JSON_ArrayGetLength(doc.get(), plain::Wide(content))
                                  : 0;
        // Stops at the first part with usable text. Parts "", "Hi" and "more" give "Hi"; the text
        // is returned untrimmed and later parts are not joined to it.
        for (int32_t j = 0; j < parts && text.empty(); ++j) {
            const std::string part = content + "[" + std::to_string(j) + "]";
            const std::string type = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), part + ".type")));
            const std::string value = W_JSON_GetStringByPathUtf8(doc.get(), part + ".text");
            if ((type == "output_text" || type == "text") && !plain::Trim(value).empty()) {
                text = value;
            }
        }
        break;  // only the first message output counts
    }
    return text;
}

// One attempt, no retries. The error text is not cleared first: callers that need a clean state clear it.
std::string LMS_CallExternalProvider(const std::string& provider,
                                     const std::string& model,
                                     const std::string& systemText,
                                     const std::string& userText,
                                     float temperature,
                                     int32_t maxTokens,
                                     int32_t useTools) {
    RouteCall call;
    call.prompt = plain::Wide(INT_LMS_JoinSystemUser(systemText, userText));
    call.model = plain::Trim(model);
    call.temperature = INT_LMS_FormatTemperature(temperature);
    call.maxTokens = maxTokens;
    const std::string word = plain::Lower(plain::Trim(provider));
    std::string reply;
    const ModuleRoute* route = nullptr;
    for (const ModuleRoute& r : kModuleRoutes) {
        // The loop has no early exit, so the conditional keeps a route found earlier while the
        // remaining rows are compared.
        route = word == r.provider ? &r : route;
    }
    if (route != nullptr) {
        reply = INT_LMS_RunModuleRoute(*route, call);
    } else if (word == "endpoint") {
        reply = INT_LMS_RouteEndpoint(call.model, systemText, userText, maxTokens, call.temperature);
    } else {
        INT_LMS_SetError(kLmsErrUnsupported, "Unsupported external provider: " + word);
        return std::string();
    }
    // The route has already set the error, so code and text are left as they are, and the
    // use_tools note is not added to a failure.
    if (reply.empty()) {
        return reply;
    }
    if (useTools != 0) {
        // The note is put in front of whatever error text is there, so a successful call with
        // useTools set ends with a non-empty text. Callers have to tell success by the reply or
        // the code, not by an empty text.
        INT_LMS_SetErrorText(kUseToolsNote + LMS_GetLastError());
    }
    INT_LMS_SetErrorCode(0);
    // Reduces a text of blanks to an empty one; any other text, including the note just added,
    // stays.
    if (plain::Trim(LMS_GetLastError()).empty()) {
        INT_LMS_SetErrorText("");
    }
    return reply;
}
