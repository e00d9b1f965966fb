// OpenAI-style family of the built-in chat API: the models list and chat completions (one document or an event stream
// of three chunks and "[DONE]"), with their answer, chunk and error documents. Each request runs on its own connection
// thread and is one activity-tracker operation; the upstream clients guard themselves, so nothing here is locked.
#include <windows.h>

#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "net/server_response.h"
#include "core/text_encoding.h"
#include "server/activity.h"
#include "server/chat_api.h"
#include "server/chat_api_internal.h"
#include "server/chat_api_upstream.h"
#include "core/log.h"

namespace {

constexpr const char* kFallbackAnswer =
    "{\"object\":\"chat.completion\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"\"},"
    "\"finish_reason\":\"stop\"}]}";
constexpr const char* kFallbackError =
    "{\"error\":{\"message\":\"internal error\",\"type\":\"server_error\",\"code\":\"internal_error\"}}";
constexpr const char* kEmptyModelList = "{\"object\":\"list\",\"data\":[]}";
constexpr const char* kDefaultAnswerModel = "iq/custom";
constexpr const char* kNativeMcpModelPrefix = "dovizuro_tools";
constexpr DWORD kToolsRetryPauseMs = 500;

// What one chat request asks for, read from its body.
struct OpenAIChat {
    std::string model;  // trimmed
    float temperature = kApiDefaultTemperature;
    int32_t maxTokens = kApiDefaultMaxTokens;
    std::string systemText;
    std::string prompt;
    std::string messagesJson;
    std::string toolsJson;
    bool toolsRequested = false;
    bool stream = false;
};

// The answer of the upstream (or the IQ route) to one chat request.
struct OpenAIAnswer {
    std::string content;
    std::string toolCallsJson;  // the upstream's array as it came, or ""
};

std::string INT_DocText(int32_t doc) {
    return std::string(W_JSON_ToUtf8View(doc));
}

std::string INT_NodeText(int32_t doc, const std::string& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, HTP_Utf8ToWide(path));
    return node == 0 ? std::string() : W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0));
}

bool INT_SetRaw(int32_t doc, const std::string& path, const std::string& json) {
    return W_JSON_SetRawJsonByPath(doc, HTP_Utf8ToWide(path), HTP_Utf8ToWide(json)) == 0;
}

bool INT_SendError(HTP_ConnHandle conn,
                   int32_t status,
                   const std::string& reason,
                   const std::string& message,
                   const std::string& type,
                   const std::string& code) {
    return INT_Api_Send(conn, status, reason, BuiltInApi_OpenAIError(message, type, code));
}

bool INT_FamilyEnabled() {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    return api.enabled != 0 && api.openAIEnabled != 0;
}

// System text: the first non-empty system content. Prompt: the last non-empty user content, else the first
// non-empty content of any message.
void INT_ReadMessages(int32_t doc, int32_t count, OpenAIChat& chat) {
    std::string firstAny;
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = "messages[" + std::to_string(i) + "]";
        const std::string role = plain::Lower(plain::TrimWhite(INT_Api_StringAt(doc, at + ".role")));
        const std::string content = INT_Api_StringAt(doc, at + ".content");
        if (content.empty())
            continue;
        if (firstAny.empty())
            firstAny = content;
        if (role == "system" && chat.systemText.empty())
            chat.systemText = content;
        if (role == "user")
            chat.prompt = content;
    }
    if (chat.prompt.empty())
        chat.prompt = firstAny;
}

// The model the upstream is asked for: the selector's backend model, else a loaded instance, else the request's model.
// The selector's tools flag, when it has one, decides whether tools are requested.
std::string INT_BackendModel(const ApiModelSelector& selector, OpenAIChat& chat) {
    if (!selector.parsed)
        return chat.model;
    if (selector.tools != -1)
        chat.toolsRequested = selector.tools != 0;
    if (!selector.backendModel.empty())
        return selector.backendModel;
    const std::string instance = INT_Api_LoadedInstance();
    return instance.empty() ? chat.model : instance;
}

bool INT_AskWithTools(const std::string& backend, const OpenAIChat& chat, OpenAIAnswer& answer) {
    std::string reply =
        INT_Api_ChatWithTools(backend, chat.messagesJson, chat.temperature, chat.maxTokens, chat.toolsJson);
    if (reply.empty()) {
        Sleep(kToolsRetryPauseMs);
        reply = INT_Api_ChatWithTools(backend, chat.messagesJson, chat.temperature, chat.maxTokens, chat.toolsJson);
    }
    if (reply.empty())
        return false;
    const JsonDoc doc(W_JSON_ParseStringUtf8(reply));
    if (doc) {
        answer.content = INT_Api_StringAt(doc.get(), "choices[0].message.content");
        answer.toolCallsJson = INT_NodeText(doc.get(), "choices[0].message.tool_calls");
    }
    return true;
}

bool INT_AskNativeMcp(const std::string& backend, const OpenAIChat& chat, OpenAIAnswer& answer) {
    const std::string input = chat.systemText.empty() ? chat.prompt : chat.systemText + "\r\n\r\n" + chat.prompt;
    answer.content = INT_Api_NativeMcpChat(backend, input, chat.temperature, chat.maxTokens);
    if (!answer.content.empty()) {
        MCP_Log(kLogInfo, "BuiltInApi(OpenAI): LMS native MCP succeeded for model=" + chat.model);
        return true;
    }
    MCP_Log(kLogWarn, "BuiltInApi(OpenAI): LMS native MCP failed for model=" + chat.model +
                          ", error=" + INT_Api_UpstreamLastError() + ", falling back to direct chat");
    return false;
}

// The answer: the IQ route when the selector asks for one, else the native MCP chat, the chat with the caller's
// tools or the direct chat. True with an answer.
bool INT_Ask(const ApiModelSelector& selector,
             const std::string& backend,
             const OpenAIChat& chat,
             OpenAIAnswer& answer) {
    INT_Api_PointClientAtUpstream();
    MCP_Log(kLogInfo, "BuiltInApi(OpenAI): POST " + MCP_Endpoint_GetSettings().builtinApi.openAIChatPath +
                          " -> upstream " + INT_Api_UpstreamUrl(true));
    answer.content = INT_Api_TryIQRoute("OpenAI", selector, backend, chat.prompt);
    if (!answer.content.empty())
        return true;
    if (plain::Lower(chat.model).rfind(kNativeMcpModelPrefix, 0) == 0 && INT_AskNativeMcp(backend, chat, answer))
        return true;
    if (chat.toolsRequested)
        return INT_AskWithTools(backend, chat, answer);
    answer.content = INT_Api_DirectChat(backend, chat.systemText, chat.prompt, chat.temperature, chat.maxTokens);
    return !answer.content.empty();
}

// The three chunks and "[DONE]", each only after the previous one went out. True when all four were sent.
bool INT_SendStream(HTP_ConnHandle conn, const std::string& model, const OpenAIAnswer& answer) {
    const int64_t ms = INT_Api_MillisSinceMidnight();
    const std::string id = "chatcmpl-" + std::to_string(ms);
    const int32_t created = static_cast<int32_t>(ms / 1000);
    if (!BuiltInApi_SendStreamHead(conn)) {
        MCP_Log(kLogError, std::string("BuiltInApi(OpenAI): failed to send SSE headers"));
        return false;
    }
    return BuiltInApi_SendStreamData(conn, BuiltInApi_ChatChunkJson(id, created, model, "assistant", "", "", "")) &&
           BuiltInApi_SendStreamData(
               conn, BuiltInApi_ChatChunkJson(id, created, model, "", answer.content, answer.toolCallsJson, "")) &&
           BuiltInApi_SendStreamData(conn, BuiltInApi_ChatChunkJson(id, created, model, "", "", "", "stop")) &&
           BuiltInApi_SendStreamData(conn, "[DONE]");
}

// Everything after a successful parse; true when the whole answer went out.
bool INT_AnswerChat(HTP_ConnHandle conn, int32_t doc, OpenAIChat& chat) {
    chat.temperature = INT_Api_ReadTemperature(doc);
    chat.maxTokens = INT_Api_ReadMaxTokens(doc);
    const int32_t count =
        W_JSON_GetTypeByPathUtf8(doc, "messages") == kJsonTypeArray ? W_JSON_ArrayGetLength(doc, L"messages") : 0;
    if (count <= 0) {
        INT_SendError(conn, 400, "Bad Request", "messages must be a non-empty array", "invalid_request_error",
                      "invalid_messages");
        return false;
    }
    INT_ReadMessages(doc, count, chat);
    if (chat.prompt.empty()) {
        INT_SendError(conn, 400, "Bad Request", "no user prompt found in messages", "invalid_request_error",
                      "missing_user_message");
        return false;
    }
    chat.messagesJson = INT_NodeText(doc, "messages");
    chat.toolsRequested =
        W_JSON_GetTypeByPathUtf8(doc, "tools") == kJsonTypeArray && W_JSON_ArrayGetLength(doc, L"tools") > 0;
    chat.toolsJson = chat.toolsRequested ? INT_NodeText(doc, "tools") : std::string();
    chat.stream =
        W_JSON_GetTypeByPathUtf8(doc, "stream") == kJsonTypeBoolean && W_JSON_GetBooleanByPathUtf8(doc, "stream") != 0;
    const ApiModelSelector selector = INT_Api_ParseSelector(chat.model);
    const std::string backend = INT_BackendModel(selector, chat);
    OpenAIAnswer answer;
    if (!INT_Ask(selector, backend, chat, answer)) {
        INT_SendError(conn, 500, "Internal Server Error", INT_Api_UpstreamErrorText(), "server_error",
                      "upstream_failed");
        return false;
    }
    const std::string model = chat.model.empty() ? std::string(kDefaultAnswerModel) : chat.model;
    if (chat.stream)
        return INT_SendStream(conn, model, answer);
    const int64_t ms = INT_Api_MillisSinceMidnight();
    return INT_Api_Send(
        conn, 200, "OK",
        BuiltInApi_ChatCompletionJson("chatcmpl-" + std::to_string(ms), static_cast<int32_t>(ms / 1000), model,
                                      answer.content, answer.toolCallsJson, selector.profile, selector.warning));
}

}  // namespace

int32_t BuiltInApi_Models(HTP_ConnHandle conn) {
    if (!INT_FamilyEnabled()) {
        INT_SendError(conn, 404, "Not Found", "openai-compatible endpoint is disabled", "access_error",
                      "endpoint_disabled");
        return 0;
    }
    if (!INT_Api_UpstreamEnabled()) {
        MCP_Log(kLogWarn, std::string("BuiltInApi(OpenAI): models requested but LM Studio upstream is disabled."));
        INT_SendError(conn, 503, "Service Unavailable", "api-provider endpoint is disabled", "access_error",
                      "endpoint_disabled");
        return 0;
    }
    const int32_t op =
        Halvermoor_StartOperation("API::ModelsList", "", INT_HTP_GetPeerAddress(conn), kActivityKindApiChat);
    std::string list = INT_Api_PseudoModelList();
    if (plain::TrimWhite(list).empty() || plain::TrimWhite(list) == "{}")
        list = kEmptyModelList;
    MCP_Log(kLogInfo, "BuiltInApi(OpenAI): GET " + MCP_Endpoint_GetSettings().builtinApi.openAIModelsPath +
                          " -> upstream " + INT_Api_UpstreamUrl(false));
    const bool sent = INT_Api_Send(conn, 200, "OK", list);
    Halvermoor_EndOperation(op, sent ? 0 : 1);
    return sent ? 1 : 0;
}

int32_t BuiltInApi_ChatCompletions(HTP_ConnHandle conn, const std::string& body) {
    if (!INT_FamilyEnabled()) {
        INT_SendError(conn, 404, "Not Found", "openai-compatible endpoint is disabled", "access_error",
                      "endpoint_disabled");
        return 0;
    }
    if (!INT_Api_UpstreamEnabled()) {
        INT_SendError(conn, 503, "Service Unavailable", "api-provider endpoint is disabled", "access_error",
                      "endpoint_disabled");
        return 0;
    }
    const std::string text = INT_Api_BodyUtf8(body);
    if (plain::TrimWhite(text).empty()) {
        INT_SendError(conn, 400, "Bad Request", "request body is empty", "invalid_request_error", "empty_body");
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        INT_SendError(conn, 400, "Bad Request", "invalid JSON body", "invalid_request_error", "invalid_json");
        return 0;
    }
    OpenAIChat chat;
    chat.model = plain::TrimWhite(INT_Api_StringAt(doc.get(), "model"));
    const int32_t op = Halvermoor_StartOperation("API::ChatCompletion (" + chat.model + ")", "",
                                                 INT_HTP_GetPeerAddress(conn), kActivityKindApiChat);
    const bool sent = INT_AnswerChat(conn, doc.get(), chat);
    Halvermoor_EndOperation(op, sent ? 0 : 1);
    return sent ? 1 : 0;
}

std::string BuiltInApi_ChatCompletionJson(const std::string& id,
                                          int32_t created,
                                          const std::string& model,
                                          const std::string& content,
                                          const std::string& toolCallsJson,
                                          const std::string& iqProfile,
                                          const std::string& iqWarning) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return kFallbackAnswer;
    const int32_t d = doc.get();
    bool ok = W_JSON_SetStringByPathUtf8(d, "id", id) == 0 &&
              W_JSON_SetStringByPathUtf8(d, "object", "chat.completion") == 0 &&
              W_JSON_SetNumberByPathUtf8(d, "created", std::to_string(created)) == 0 &&
              W_JSON_SetStringByPathUtf8(d, "model", model.empty() ? kDefaultAnswerModel : model) == 0 &&
              W_JSON_SetNumberByPathUtf8(d, "choices[0].index", "0") == 0 &&
              W_JSON_SetStringByPathUtf8(d, "choices[0].message.role", "assistant") == 0 &&
              W_JSON_SetStringByPathUtf8(d, "choices[0].message.content", content) == 0;
    if (ok && !toolCallsJson.empty())
        ok = INT_SetRaw(d, "choices[0].message.tool_calls", toolCallsJson);
    ok = ok && W_JSON_SetStringByPathUtf8(d, "choices[0].finish_reason", "stop") == 0;
    for (const char* usage : {"usage.prompt_tokens", "usage.completion_tokens", "usage.total_tokens"})
        ok = ok && W_JSON_SetNumberByPathUtf8(d, usage, "0") == 0;
    if (ok && !iqProfile.empty())
        ok = W_JSON_SetStringByPathUtf8(d, "iq_profile", iqProfile) == 0;
    if (ok && !iqWarning.empty())
        ok = W_JSON_SetStringByPathUtf8(d, "iq_options_warning", iqWarning) == 0;
    return ok ? INT_DocText(d) : std::string(kFallbackAnswer);
}

std::string BuiltInApi_ChatChunkJson(const std::string& id,
                                     int32_t created,
                                     const std::string& model,
                                     const std::string& role,
                                     const std::string& content,
                                     const std::string& toolCallsJson,
                                     const std::string& finishReason) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return "{}";
    const int32_t d = doc.get();
    bool ok = W_JSON_SetStringByPathUtf8(d, "id", id) == 0 &&
              W_JSON_SetStringByPathUtf8(d, "object", "chat.completion.chunk") == 0 &&
              W_JSON_SetNumberByPathUtf8(d, "created", std::to_string(created)) == 0 &&
              W_JSON_SetStringByPathUtf8(d, "model", model) == 0 &&
              W_JSON_SetNumberByPathUtf8(d, "choices[0].index", "0") == 0;
    if (ok && (role.empty() && content.empty() && toolCallsJson.empty()))
        ok = W_JSON_EnsureObjectByPath(d, L"choices[0].delta") == 0;
    if (ok && !role.empty())
        ok = W_JSON_SetStringByPathUtf8(d, "choices[0].delta.role", role) == 0;
    if (ok && !content.empty())
        ok = W_JSON_SetStringByPathUtf8(d, "choices[0].delta.content", content) == 0;
    if (ok && !toolCallsJson.empty())
        ok = INT_SetRaw(d, "choices[0].delta.tool_calls", toolCallsJson);
    if (ok && (finishReason.empty() || finishReason == "null"))
        ok = W_JSON_SetNullByPath(d, L"choices[0].finish_reason") == 0;
    else if (ok)
        ok = W_JSON_SetStringByPathUtf8(d, "choices[0].finish_reason", finishReason) == 0;
    return ok ? INT_DocText(d) : std::string("{}");
}

std::string BuiltInApi_OpenAIError(const std::string& message, const std::string& type, const std::string& code) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return kFallbackError;
    const int32_t d = doc.get();
    const bool ok = W_JSON_SetStringByPathUtf8(d, "error.message", message.empty() ? "internal error" : message) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "error.type", type.empty() ? "server_error" : type) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "error.code", code.empty() ? "internal_error" : code) == 0;
    return ok ? INT_DocText(d) : std::string(kFallbackError);
}
