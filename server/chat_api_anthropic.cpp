// Anthropic-style family of the built-in chat API: the messages route, answered with one assistant message document
// (never streamed, no tool calls), and its answer and error documents. Each request runs on its own connection thread
// and is one activity-tracker operation; nothing here is locked.
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "net/server_response.h"
#include "server/activity.h"
#include "server/chat_api.h"
#include "server/chat_api_internal.h"
#include "server/chat_api_upstream.h"
#include "core/log.h"

namespace {

constexpr const char* kFallbackMessage =
    "{\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"\"}],\"stop_reason\":"
    "\"end_turn\"}";
constexpr const char* kFallbackError =
    "{\"type\":\"error\",\"error\":{\"type\":\"invalid_request_error\",\"message\":\"internal error\"}}";
constexpr const char* kInvalidRequest = "invalid_request_error";
constexpr const char* kDefaultAnswerModel = "iq/custom";

bool INT_SendError(HTP_ConnHandle conn,
                   int32_t status,
                   const std::string& reason,
                   const std::string& message,
                   const std::string& type) {
    return INT_Api_Send(conn, status, reason, BuiltInApi_AnthropicError(message, type));
}

bool INT_FamilyEnabled() {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    return api.enabled != 0 && api.anthropicEnabled != 0;
}

// A string "system", else the text of its first block.
std::string INT_SystemText(int32_t doc) {
    if (W_JSON_GetTypeByPathUtf8(doc, "system") == kJsonTypeString)
        return W_JSON_GetStringByPathUtf8(doc, "system");
    return INT_Api_StringAt(doc, "system[0].text");
}

// The text of the last user message that has one.
std::string INT_Prompt(int32_t doc, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) {
        const std::string at = "messages[" + std::to_string(i) + "]";
        if (plain::Lower(plain::TrimWhite(INT_Api_StringAt(doc, at + ".role"))) != "user")
            continue;
        std::string text = BuiltInApi_MessageText(doc, at);
        if (!text.empty())
            return text;
    }
    return std::string();
}

// Everything after a successful parse; true when the answer went out.
bool INT_AnswerMessages(HTP_ConnHandle conn, int32_t doc, const std::string& requestModel) {
    const float temperature = INT_Api_ReadTemperature(doc);
    const int32_t maxTokens = INT_Api_ReadMaxTokens(doc);
    const std::string systemText = INT_SystemText(doc);
    const int32_t count =
        W_JSON_GetTypeByPathUtf8(doc, "messages") == kJsonTypeArray ? W_JSON_ArrayGetLength(doc, L"messages") : 0;
    if (count <= 0) {
        INT_SendError(conn, 400, "Bad Request", "messages must be a non-empty array", kInvalidRequest);
        return false;
    }
    const std::string prompt = INT_Prompt(doc, count);
    if (prompt.empty()) {
        INT_SendError(conn, 400, "Bad Request", "no user prompt found in messages", kInvalidRequest);
        return false;
    }
    const ApiModelSelector selector = INT_Api_ParseSelector(requestModel);
    const std::string model = selector.parsed && !selector.backendModel.empty() ? selector.backendModel : requestModel;
    INT_Api_PointClientAtUpstream();
    MCP_Log(kLogInfo, "BuiltInApi(Anthropic): POST " + MCP_Endpoint_GetSettings().builtinApi.anthropicMessagesPath +
                          " -> upstream " + INT_Api_UpstreamUrl(true));
    std::string answer = INT_Api_TryIQRoute("Anthropic", selector, model, prompt);
    if (answer.empty())
        answer = INT_Api_DirectChat(model, systemText, prompt, temperature, maxTokens);
    if (answer.empty()) {
        INT_SendError(conn, 500, "Internal Server Error", INT_Api_UpstreamErrorText(), "api_error");
        return false;
    }
    return INT_Api_Send(conn, 200, "OK", BuiltInApi_AnthropicMessageJson(model, answer, 0, 0));
}

}  // namespace

std::string BuiltInApi_MessageText(int32_t doc, const std::string& path) {
    for (const char* member : {".content", ".content[0].text", ".text"}) {
        std::string text = INT_Api_StringAt(doc, path + member);
        if (!text.empty())
            return text;
    }
    return std::string();
}

int32_t BuiltInApi_Messages(HTP_ConnHandle conn, const std::string& body) {
    if (!INT_FamilyEnabled()) {
        INT_SendError(conn, 404, "Not Found", "anthropic-compatible endpoint is disabled", kInvalidRequest);
        return 0;
    }
    if (!INT_Api_UpstreamEnabled()) {
        INT_SendError(conn, 503, "Service Unavailable", "lm studio upstream is disabled", kInvalidRequest);
        return 0;
    }
    const std::string text = INT_Api_BodyUtf8(body);
    if (plain::TrimWhite(text).empty()) {
        INT_SendError(conn, 400, "Bad Request", "request body is empty", kInvalidRequest);
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        INT_SendError(conn, 400, "Bad Request", "invalid JSON body", kInvalidRequest);
        return 0;
    }
    const std::string model = plain::TrimWhite(INT_Api_StringAt(doc.get(), "model"));
    const int32_t op = Halvermoor_StartOperation("API::AnthropicMessages (" + model + ")", "",
                                                 INT_HTP_GetPeerAddress(conn), kActivityKindApiChat);
    const bool sent = INT_AnswerMessages(conn, doc.get(), model);
    Halvermoor_EndOperation(op, sent ? 0 : 1);
    return sent ? 1 : 0;
}

std::string BuiltInApi_AnthropicMessageJson(const std::string& model,
                                            const std::string& text,
                                            int32_t inputTokens,
                                            int32_t outputTokens) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return kFallbackMessage;
    const int32_t d = doc.get();
    const bool ok = W_JSON_SetStringByPathUtf8(d, "id", "msg-" + std::to_string(INT_Api_MillisSinceMidnight())) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "type", "message") == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "role", "assistant") == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "model", model.empty() ? kDefaultAnswerModel : model) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "content[0].type", "text") == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "content[0].text", text) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "stop_reason", "end_turn") == 0 &&
                    W_JSON_SetNumberByPathUtf8(d, "usage.input_tokens", std::to_string(inputTokens)) == 0 &&
                    W_JSON_SetNumberByPathUtf8(d, "usage.output_tokens", std::to_string(outputTokens)) == 0;
    return ok ? std::string(W_JSON_ToUtf8View(d)) : std::string(kFallbackMessage);
}

std::string BuiltInApi_AnthropicError(const std::string& message, const std::string& type) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return kFallbackError;
    const int32_t d = doc.get();
    const bool ok = W_JSON_SetStringByPathUtf8(d, "type", "error") == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "error.type", type.empty() ? kInvalidRequest : type) == 0 &&
                    W_JSON_SetStringByPathUtf8(d, "error.message", message.empty() ? "internal error" : message) == 0;
    return ok ? std::string(W_JSON_ToUtf8View(d)) : std::string(kFallbackError);
}
