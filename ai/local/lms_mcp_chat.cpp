// LM Studio's native MCP chat and the remote MCP chat.
//
// No state of its own; both operations run on the caller's thread and write the client's process-wide error
// fields and last-reply facts (lms_state.cpp). LM Studio's mcp.json is only read here.
#include "ai/local/lms_mcp_chat.h"

#include <windows.h>

#include "ai/local/lms_chat.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_registration.h"
#include "ai/local/lms_routing.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kSettingsHint[] =
    "Check LM Studio settings: 'Require Authentication' and 'Allow calling servers from mcp.json'.";
constexpr size_t kBodyExcerptBytes = 512;

// LM Studio's mcp.json parsed when it has an "mcpServers" object; no document otherwise.
JsonDoc LoadMcpServers() {
    const std::string text = INT_LMStudio_ReadConfigText(INT_LMStudio_ConfigPath());
    JsonDoc doc(plain::Trim(text).empty() ? 0 : W_JSON_ParseStringUtf8(text));
    if (doc && W_JSON_GetTypeByPath(doc.get(), L"mcpServers") != 1) {
        return JsonDoc();
    }
    return doc;
}

// The first bytes of a text, cut back to a whole UTF-8 character.
std::string Excerpt(const std::string& text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string Quote(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::string t = tail;
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Members shared by the native and the responses request: model, temperature, stream and input.
bool SetCommonMembers(int32_t doc, const std::string& model, const std::string& input, float temperature, int32_t raw) {
    const std::string temperatureText = temperature <= 0 ? "0.7" : INT_LMS_FormatTemperature(temperature);
    return W_JSON_SetStringByPathUtf8(doc, "model", model) == 0 &&
           W_JSON_SetValueByPath(doc, L"temperature", INT_LMS_ToWide(temperatureText), 4) == 0 &&
           W_JSON_SetBooleanByPath(doc, L"stream", 0) == 0 &&
           (raw != 0 ? W_JSON_SetRawJsonByPath(doc, L"input", INT_LMS_ToWide(input)) == 0
                     : W_JSON_SetStringByPathUtf8(doc, "input", input) == 0);
}

std::string RequestText(int32_t doc, bool ok) {
    return ok ? INT_LMS_ToUtf8(W_JSON_ToString(doc, 0, 0)) : std::string();
}

}  // namespace

std::string INT_LMS_BuildIntegrationsJson(std::string& names) {
    names.clear();
    const JsonDoc doc = LoadMcpServers();
    if (!doc) {
        return std::string();
    }
    std::string array;
    std::string seen = "\n";
    for (std::wstring key = W_JSON_GetFirstKeyByPath(doc.get(), L"mcpServers"); !key.empty();
         key = W_JSON_GetNextKeyByPath(doc.get(), L"mcpServers", key)) {
        const std::string name = plain::Trim(INT_LMS_ToUtf8(key));
        const std::string mark = "\n" + plain::Upper(name) + "\n";
        if (name.empty() || seen.find(mark) != std::string::npos) {
            continue;
        }
        array += (array.empty() ? "" : ",") + Quote("mcp/" + name);
        names += (names.empty() ? "" : ", ") + name;
        seen += plain::Upper(name) + "\n";
    }
    return array.empty() ? std::string() : "[" + array + "]";
}

std::string INT_LMS_BuildNativeChatRequest(const std::string& model,
                                           const std::string& input,
                                           float temperature,
                                           int32_t /*maxTokens: the native endpoint takes no token limit*/,
                                           const std::string& integrationsJson,
                                           const std::string& previousResponseId,
                                           int32_t store,
                                           int32_t rawInput) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    bool ok = SetCommonMembers(doc.get(), model, input, temperature, rawInput) &&
              W_JSON_SetBooleanByPath(doc.get(), L"store", store != 0 ? 1 : 0) == 0;
    const std::string previous = plain::Trim(previousResponseId);
    if (ok && !previous.empty()) {
        ok = W_JSON_SetStringByPathUtf8(doc.get(), "previous_response_id", previous) == 0;
    }
    if (ok && !plain::Trim(integrationsJson).empty()) {
        ok = W_JSON_SetRawJsonByPath(doc.get(), L"integrations", INT_LMS_ToWide(integrationsJson)) == 0;
    }
    return RequestText(doc.get(), ok);
}

std::string INT_LMS_BuildResponsesRequest(const std::string& model,
                                          const std::string& input,
                                          float temperature,
                                          int32_t maxTokens,
                                          const std::string& toolsJson,
                                          int32_t rawInput) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    bool ok = SetCommonMembers(doc.get(), model, input, temperature, rawInput) &&
              W_JSON_SetNumberByPathLong(doc.get(), L"max_tokens", maxTokens > 0 ? maxTokens : 100) == 0;
    if (ok && !plain::Trim(toolsJson).empty()) {
        ok = W_JSON_SetRawJsonByPath(doc.get(), L"tools", INT_LMS_ToWide(toolsJson)) == 0;
    }
    return RequestText(doc.get(), ok);
}

bool INT_LMS_PostNativeChat(const std::string& request, int32_t& status, std::string& response) {
    return INT_LMS_PostChatJson(INT_LMS_NativeChatUrl(), request, status, response);
}

bool INT_LMS_PostResponses(const std::string& request, int32_t& status, std::string& response) {
    return INT_LMS_PostChatJson(INT_LMS_BaseUrl() + "/responses", request, status, response);
}

std::string INT_LMS_ReadNativeChatText(const std::string& response) {
    const JsonDoc doc(plain::Trim(response).empty() ? 0 : W_JSON_ParseStringUtf8(response));
    if (!doc) {
        return std::string();
    }
    auto holds = [](const std::string& value) { return value.find_first_not_of(" \t\r\n") != std::string::npos; };
    std::string result;
    const int32_t n = W_JSON_GetTypeByPath(doc.get(), L"output") == 2 ? W_JSON_ArrayGetLength(doc.get(), L"output") : 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string item = "output[" + std::to_string(i) + "]";
        const std::string type = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), item + ".type")));
        if (!type.empty() && type != "message") {
            continue;
        }
        const std::string text = W_JSON_GetStringByPathUtf8(doc.get(), item + ".text");
        if (holds(text)) {
            result = text;
        }
        const int32_t contentType = W_JSON_GetTypeByPathUtf8(doc.get(), item + ".content");
        if (contentType == 3) {
            const std::string content = W_JSON_GetStringByPathUtf8(doc.get(), item + ".content");
            if (holds(content)) {
                result = content;
            }
        } else if (contentType == 2) {
            const int32_t parts = W_JSON_ArrayGetLength(doc.get(), INT_LMS_ToWide(item + ".content"));
            for (int32_t k = 0; k < parts; ++k) {
                const std::string part = item + ".content[" + std::to_string(k) + "]";
                const std::string partType =
                    plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), part + ".type")));
                const std::string value = W_JSON_GetStringByPathUtf8(doc.get(), part + ".text");
                if ((partType.empty() || partType == "text" || partType == "output_text") && holds(value)) {
                    result = value;
                }
            }
        }
    }
    if (result.empty()) {
        result = W_JSON_GetStringByPathUtf8(doc.get(), "content[0].text");
    }
    if (result.empty()) {
        result = W_JSON_GetStringByPathUtf8(doc.get(), "message.content");
    }
    return result;
}

std::string INT_LMS_ReadResponseId(const std::string& response) {
    const JsonDoc doc(plain::Trim(response).empty() ? 0 : W_JSON_ParseStringUtf8(response));
    if (!doc) {
        return std::string();
    }
    std::string id = W_JSON_GetStringByPathUtf8(doc.get(), "id");
    if (id.empty()) {
        id = W_JSON_GetStringByPathUtf8(doc.get(), "response_id");
    }
    return plain::Trim(id);
}

std::string INT_LMS_RemoteServerLabel(const std::string& label) {
    const std::string trimmed = plain::Trim(label);
    return trimmed.empty() ? kLmsDefaultRemoteLabel : trimmed;
}

// The URL trimmed and otherwise as given: paths and tokens in a URL are case-sensitive. Only our own default, in
// any case, is spelt the one way.
std::string INT_LMS_NormalizeRemoteMcpUrl(const std::string& url) {
    const std::string trimmed = plain::Trim(url);
    if (trimmed.empty() || plain::Lower(trimmed) == "http://localhost:5555/mcp") {
        return kLmsDefaultRemoteUrl;
    }
    return trimmed;
}

// The endpoint is judged by its last path segment in any case ("/MCP" counts as "/mcp").
bool INT_LMS_CheckRemoteMcpUrl(const std::string& url) {
    const std::string lowered = plain::Lower(url);
    if (EndsWith(lowered, "/sse")) {
        INT_LMS_SetError(
            kLmsErrUnsupported,
            "LM Studio remote MCP advanced mode rejects /sse URLs. Use http://127.0.0.1:5555/mcp instead.");
        return false;
    }
    if (!EndsWith(lowered, "/mcp")) {
        INT_LMS_SetError(kLmsErrUnsupported,
                         "LM Studio remote MCP advanced mode requires an /mcp endpoint. Current value: " + url);
        return false;
    }
    return true;
}

int32_t INT_LMS_AddRemoteMcpTool(int32_t toolsDoc,
                                 int32_t nextIndex,
                                 const std::string& label,
                                 const std::string& url,
                                 std::string& seen,
                                 const std::string& allowedToolsJson) {
    const std::string l = plain::Trim(label);
    const std::string u = plain::Trim(url);
    if (l.empty() || u.empty() || !INT_LMS_CheckRemoteMcpUrl(u)) {
        return nextIndex;
    }
    const std::string key = plain::Lower(l) + "|" + plain::Lower(u);
    if (("\r\n" + seen + "\r\n").find("\r\n" + key + "\r\n") != std::string::npos) {
        return nextIndex;
    }
    const std::string at = "[" + std::to_string(nextIndex) + "]";
    bool ok = W_JSON_EnsureObjectByPath(toolsDoc, INT_LMS_ToWide(at)) == 0 &&
              W_JSON_SetStringByPathUtf8(toolsDoc, at + ".type", "mcp") == 0 &&
              W_JSON_SetStringByPathUtf8(toolsDoc, at + ".server_label", l) == 0 &&
              W_JSON_SetStringByPathUtf8(toolsDoc, at + ".server_url", u) == 0;
    if (ok && !plain::Trim(allowedToolsJson).empty()) {
        ok = W_JSON_SetRawJsonByPath(toolsDoc, INT_LMS_ToWide(at + ".allowed_tools"),
                                     INT_LMS_ToWide(allowedToolsJson)) == 0;
    }
    if (!ok) {
        return nextIndex;
    }
    seen += (seen.empty() ? "" : "\r\n") + key;
    return nextIndex + 1;
}

std::string INT_LMS_BuildRemoteMcpToolsJson(const std::string& label,
                                            const std::string& url,
                                            const std::string& allowedToolsJson) {
    const JsonDoc tools(W_JSON_ParseString(L"[]"));
    if (!tools) {
        return std::string();
    }
    std::string seen;
    int32_t next = INT_LMS_AddRemoteMcpTool(tools.get(), 0, INT_LMS_RemoteServerLabel(label),
                                            INT_LMS_NormalizeRemoteMcpUrl(url), seen, allowedToolsJson);
    const JsonDoc config = LoadMcpServers();
    if (config) {
        const int32_t servers = W_JSON_GetObjectByPath(config.get(), L"mcpServers");
        for (std::wstring key = W_JSON_GetFirstKeyByPath(config.get(), L"mcpServers"); !key.empty();
             key = W_JSON_GetNextKeyByPath(config.get(), L"mcpServers", key)) {
            // Through the node, not a path: a server name may hold dots or slashes.
            const int32_t server = W_JSON_Node_FindChildByName(servers, key);
            const int32_t urlNode = server > 0 ? W_JSON_Node_FindChildByName(server, L"url") : 0;
            const std::string serverUrl = urlNode > 0 && W_JSON_Node_GetType(urlNode) == 3
                                              ? plain::Trim(INT_LMS_ToUtf8(W_JSON_GetStringByNode(urlNode)))
                                              : std::string();
            if (!serverUrl.empty()) {
                next = INT_LMS_AddRemoteMcpTool(tools.get(), next, INT_LMS_ToUtf8(key),
                                                INT_LMS_NormalizeRemoteMcpUrl(serverUrl), seen, allowedToolsJson);
            }
        }
    }
    const std::string text = next > 0 ? INT_LMS_ToUtf8(W_JSON_ToString(tools.get(), 0, 0)) : std::string();
    return text;
}

std::string LMS_NativeMcpChatCompletion(const std::string& selection,
                                        const std::string& input,
                                        float temperature,
                                        int32_t maxTokens,
                                        const std::string& previousResponseId,
                                        int32_t rawInput) {
    INT_LMS_EnsureInit();
    INT_LMS_SetLastResponseId("");
    INT_LMS_SetLastIntegrations("");
    INT_LMS_SetLastResponseKind(0);
    std::string model;
    std::string unused;
    LMS_ResolveModelSelection(selection, 0, model, unused);
    if (model.empty()) {
        INT_LMS_SetError(kLmsErrNoModel, "No currently loaded model available.");
        return std::string();
    }
    std::string names;
    const std::string integrations = INT_LMS_BuildIntegrationsJson(names);
    INT_LMS_SetLastIntegrations(names);
    if (integrations.empty()) {
        INT_LMS_SetError(kLmsErrUnsupported,
                         std::string("LM Studio tools unavailable: no MCP integrations were found in mcp.json. ") +
                             "Check LM Studio Server settings for 'Allow calling servers from mcp.json' and "
                             "'Require Authentication'.");
        return std::string();
    }
    const std::string request = INT_LMS_BuildNativeChatRequest(model, input, temperature, maxTokens, integrations,
                                                               previousResponseId, 1, rawInput);
    if (request.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to create LM Studio native /api/v1/chat payload.");
        return std::string();
    }
    const std::string url = INT_LMS_NativeChatUrl();
    INT_LMS_Log(2, "LMS_NativeMcpChatCompletion: model=" + model + ", endpoint=" + url + ", integrations=" + names +
                       ", previous_response_id=" + plain::Trim(previousResponseId));
    int32_t status = 0;
    std::string response;
    if (!INT_LMS_PostNativeChat(request, status, response)) {
        const std::string body = Excerpt(response, kBodyExcerptBytes);
        INT_LMS_Log(1, "LMS_NativeMcpChatCompletion: HTTP FAILED status=" + plain::NumB(status) + " body=" + body);
        INT_LMS_SetError(kLmsErrRequest, "HTTP Error " + plain::NumB(status) + " from " + url + ": " +
                                             HTP_GetLastErrorText() + " | Body: " + body + " | " + kSettingsHint);
        return std::string();
    }
    INT_LMS_Log(2, "LMS_NativeMcpChatCompletion: HTTP OK status=" + plain::NumB(status));
    const std::string text = INT_LMS_ReadNativeChatText(response);
    if (plain::Trim(text).empty()) {
        INT_LMS_SetError(kLmsErrEmpty,
                         std::string("LM Studio /api/v1/chat returned no assistant text. ") + kSettingsHint);
        return std::string();
    }
    INT_LMS_SetLastResponseId(INT_LMS_ReadResponseId(response));
    INT_LMS_SetLastResponseKind(2);
    INT_LMS_ClearError();
    return text;
}

std::string LMS_RemoteMcpChatCompletion(const std::string& selection,
                                        const std::string& inputJson,
                                        float temperature,
                                        int32_t maxTokens,
                                        const std::string& serverLabel,
                                        const std::string& serverUrl,
                                        const std::string& allowedToolsJson) {
    INT_LMS_EnsureInit();
    INT_LMS_SetLastResponseId("");
    INT_LMS_SetLastResponseKind(0);
    const std::string label = INT_LMS_RemoteServerLabel(serverLabel);
    const std::string url = INT_LMS_NormalizeRemoteMcpUrl(serverUrl);
    if (!INT_LMS_CheckRemoteMcpUrl(url)) {
        return std::string();
    }
    std::string model;
    std::string unused;
    LMS_ResolveModelSelection(selection, 0, model, unused);
    if (model.empty()) {
        INT_LMS_SetError(kLmsErrNoModel, "No currently loaded model available.");
        return std::string();
    }
    const std::string tools = INT_LMS_BuildRemoteMcpToolsJson(label, url, allowedToolsJson);
    if (tools.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to build LM Studio remote MCP tools JSON.");
        return std::string();
    }
    const std::string request = INT_LMS_BuildResponsesRequest(model, inputJson, temperature, maxTokens, tools, 1);
    if (request.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to create LM Studio /v1/responses payload.");
        return std::string();
    }
    const std::string endpoint = INT_LMS_BaseUrl() + "/responses";
    INT_LMS_Log(
        2, "LMS_RemoteMcpChatCompletion: endpoint=" + endpoint + ", server_label=" + label + ", server_url=" + url);
    int32_t status = 0;
    std::string response;
    if (!INT_LMS_PostResponses(request, status, response)) {
        INT_LMS_SetError(kLmsErrRequest, "HTTP Error " + plain::NumB(status) + " from " + endpoint + ": " +
                                             HTP_GetLastErrorText() +
                                             " | Body: " + Excerpt(response, kBodyExcerptBytes));
        return std::string();
    }
    const std::string text = INT_LMS_ReadResponsesOutputText(response);
    if (plain::Trim(text).empty()) {
        INT_LMS_SetError(kLmsErrEmpty, "LM Studio /v1/responses returned no output_text content for remote MCP call.");
        return std::string();
    }
    INT_LMS_ClearError();
    INT_LMS_SetLastResponseKind(3);
    return text;
}
