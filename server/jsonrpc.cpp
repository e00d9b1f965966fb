#include "server/jsonrpc.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <exception>
#include <mutex>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/sock_http.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/methods.h"
#include "server/rpc_state.h"
#include "server/sessions.h"
#include "server/tools_call.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"
#include "json/json_doc.h"

namespace {

constexpr const char* kBusyMessage = "Server busy - too many concurrent requests. Try again later.";
constexpr size_t kRecvLogChars = 200;
constexpr size_t kSendLogChars = 1000;

std::atomic<int32_t> g_lockWaitMs{kRequestLockWaitMs};

bool INT_IsJsonWs(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t INT_SkipWs(const std::string& s, size_t i) {
    while (i < s.size() && INT_IsJsonWs(s[i]))
        ++i;
    return i;
}

// s[i] is the opening quote; returns the index after the closing quote, npos when unterminated.
size_t INT_SkipString(const std::string& s, size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return std::string::npos;
}

// Skips one JSON value starting at s[i] (no leading blanks); the index after it, npos when malformed.
size_t INT_SkipValue(const std::string& s, size_t i) {
    if (i >= s.size())
        return std::string::npos;
    const char c = s[i];
    if (c == '"')
        return INT_SkipString(s, i);
    if (c == '{' || c == '[') {
        int32_t depth = 0;
        while (i < s.size()) {
            const char d = s[i];
            if (d == '"') {
                i = INT_SkipString(s, i);
                if (i == std::string::npos)
                    return i;
                continue;
            }
            if (d == '{' || d == '[')
                ++depth;
            if (d == '}' || d == ']') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return std::string::npos;
    }
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !INT_IsJsonWs(s[i]))
        ++i;
    return i;
}

std::string INT_IdOrNull(const std::string& rawId) {
    return INT_RawIdKind(rawId) != 0 ? rawId : std::string("null");
}

std::string INT_ErrorEnvelope(const std::string& rawId, int32_t code, const char* message) {
    return "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":\"" + message +
           "\"},\"id\":" + INT_IdOrNull(rawId) + "}";
}

std::string INT_JsonStringUtf8(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

int64_t INT_NumberTextToId(const std::wstring& text) {
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    const double v = std::wcstod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v))
        return 0;
    if (v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return std::llround(v);
}

// The tools array text for "tools/list": the cached text when it fits the current mode, else a rebuild under
// the shared lock (so two requests never build at once).
std::string INT_ToolsListArrayText() {
    std::string text;
    if (MCP_ToolsListCache_TryGet(MCP_IsShortRegistrationMode(), text))
        return text;
    std::lock_guard<std::recursive_mutex> shared(MCP_SharedLock());
    text = MCP_GetToolsListText();
    if (plain::TrimWhite(text).empty())
        text = "[]";
    return text;
}

// The payload's text is written in UTF-8 into the thread's serialiser output and copied once, into the answer.
std::string INT_PayloadEnvelope(const std::string& idText, int32_t payload) {
    std::string_view result = "null";
    if (payload < 1) {
        MCP_Log(kLogError,
                "INT_BuildJsonRpcResponse: Invalid payload handle " + std::to_string(payload) + "; result stays null.");
    } else {
        const std::string_view text = W_JSON_ToUtf8View(payload, 0, 0);
        if (text.empty()) {
            MCP_Log(kLogError, "INT_BuildJsonRpcResponse: Empty payload JSON from handle " + std::to_string(payload) +
                                   "; result stays null.");
        } else {
            result = text;
        }
    }
    const std::string_view head = "{\"jsonrpc\":\"2.0\",\"id\":";
    const std::string_view member = ",\"result\":";
    std::string answer;
    answer.reserve(head.size() + idText.size() + member.size() + result.size() + 1);
    answer.append(head).append(idText).append(member).append(result).push_back('}');
    return answer;
}

void INT_LogSend(const std::string& answer) {
    if (!MCP_LogPasses(kLogDebug))
        return;
    if (answer.empty()) {
        MCP_Log(kLogDebug, std::string("[SEND] (No Content - Notification)"));
    } else {
        MCP_Log(kLogDebug, "[SEND] " + answer.substr(0, kSendLogChars));
    }
}

}  // namespace

void INT_SetRequestLockWaitMs(int32_t ms) {
    g_lockWaitMs.store(ms < 0 ? kRequestLockWaitMs : ms);
}

int32_t INT_RawIdKind(const std::string& rawId) {
    if (rawId.empty())
        return 0;
    const char c = rawId[0];
    if (c == '-' || (c >= '0' && c <= '9'))
        return 1;
    if (c == '"')
        return 2;
    if (rawId == "null")
        return 3;
    return 0;
}

int32_t INT_ExtractRawRequestId(const std::string& body, std::string& rawId) {
    rawId = "null";
    size_t i = INT_SkipWs(body, 0);
    if (i >= body.size() || body[i] != '{')
        return 0;
    i = INT_SkipWs(body, i + 1);
    while (i < body.size() && body[i] == '"') {
        const size_t keyEnd = INT_SkipString(body, i);
        if (keyEnd == std::string::npos)
            return 0;
        std::string key = body.substr(i + 1, keyEnd - i - 2);
        if (key.find('\\') != std::string::npos)
            key = W_JSON_UnescapeStringUtf8(key);
        i = INT_SkipWs(body, keyEnd);
        if (i >= body.size() || body[i] != ':')
            return 0;
        i = INT_SkipWs(body, i + 1);
        const size_t valueEnd = INT_SkipValue(body, i);
        if (valueEnd == std::string::npos || valueEnd == i)
            return 0;
        if (key == "id") {
            rawId = body.substr(i, valueEnd - i);
            return 1;
        }
        i = INT_SkipWs(body, valueEnd);
        if (i >= body.size() || body[i] != ',')
            return 0;
        i = INT_SkipWs(body, i + 1);
    }
    return 0;
}

std::string INT_BuildEmptyResultText(const std::string& rawId) {
    const std::string id = plain::TrimWhite(rawId);
    if (id.empty())
        return std::string();
    return "{\"jsonrpc\":\"2.0\",\"result\":{},\"id\":" + id + "}";
}

std::string INT_BuildResultText(int64_t id, const std::string& resultText) {
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"result\":" + resultText + "}";
}

std::string INT_BuildErrorText(const std::string& rawId,
                               int32_t code,
                               const std::string& message,
                               const std::string& data) {
    std::string text = "{\"jsonrpc\":\"2.0\",\"id\":" + INT_IdOrNull(rawId) +
                       ",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":" + INT_JsonStringUtf8(message);
    if (!data.empty())
        text += ",\"data\":" + INT_JsonStringUtf8(data);
    return text + "}}";
}

std::string INT_BuildJsonRpcResponse(int64_t id, int32_t payload, int32_t utf8) {
    std::string text = INT_PayloadEnvelope(std::to_string(id), payload);
    if (utf8 == 1)
        return text;
    // Raw bytes of the UTF-16 text: kept for callers that asked for them.
    const std::wstring wide = W_JSON_Utf8ToWString(text);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string INT_BuildJsonRpcResponseRaw(const std::string& rawId, int32_t payload) {
    return INT_PayloadEnvelope(INT_IdOrNull(rawId), payload);
}

int32_t ParseAndValidate(const std::string& body,
                         JsonDoc& doc,
                         std::string& method,
                         int64_t& numericId,
                         int32_t& hasId,
                         int32_t& errorCode) {
    doc.reset();
    method.clear();
    numericId = 0;
    hasId = 0;
    errorCode = -32700;
    doc.reset(W_JSON_ParseString(W_JSON_Utf8ToWString(body)));
    if (!doc) {
        MCP_Log(kLogError, std::string("ParseAndValidate: Failed to parse request body into a valid JSON document."));
        return 0;
    }
    const int32_t root = W_JSON_Node_GetRootNode(doc.get());
    if (W_JSON_Node_GetType(root) == kJsonTypeObject && W_JSON_Node_FindChildByName(root, L"id") != 0) {
        hasId = 1;
        if (W_JSON_GetTypeByPath(doc.get(), L"id") == kJsonTypeNumber) {
            numericId = INT_NumberTextToId(W_JSON_GetNumberByPath(doc.get(), L"id"));
        }
    }
    std::wstring wmethod;
    if (W_JSON_Node_GetType(root) == kJsonTypeObject && W_JSON_GetTypeByPath(doc.get(), L"method") == kJsonTypeString) {
        wmethod = W_JSON_GetStringByPath(doc.get(), L"method");
    }
    if (wmethod.empty()) {
        MCP_Log(kLogError, std::string("ParseAndValidate: Request is missing required 'method' field."));
        doc.reset();
        errorCode = -32600;
        return 0;
    }
    method = W_JSON_WStringToUtf8(wmethod);
    errorCode = 0;
    return 1;
}

std::string INT_ProcessCommandEx(const std::string& body, const std::string& sessionId, RpcReply& reply) {
    reply = RpcReply();
    std::string answer;
    std::string rawId;
    INT_ExtractRawRequestId(body, rawId);

    std::unique_lock<std::recursive_timed_mutex> requestLock(MCP_RequestLock(), std::defer_lock);
    if (!requestLock.try_lock_for(std::chrono::milliseconds(g_lockWaitMs.load()))) {
        MCP_Log(kLogWarn,
                std::string("INT_ProcessCommandEx: Server busy - request timed out waiting for serialization lock "
                            "(>20s)"));
        answer = INT_ErrorEnvelope(rawId, -32000, kBusyMessage);
        INT_LogSend(answer);
        return answer;
    }

    JsonDoc doc;
    JsonDoc payload;
    std::string method;
    try {
        if (MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, "[RECV] " + body);
            MCP_Log(kLogDebug, "INT_ProcessCommand: Received request: " + body.substr(0, kRecvLogChars) +
                                   (body.size() > kRecvLogChars ? "..." : ""));
        }
        int64_t numericId = 0;
        int32_t hasId = 0;
        int32_t errorCode = 0;
        if (!ParseAndValidate(body, doc, method, numericId, hasId, errorCode)) {
            if (errorCode == -32600) {
                answer = INT_ErrorEnvelope(hasId ? rawId : std::string("null"), -32600, "Invalid Request");
            } else {
                answer = INT_ErrorEnvelope("null", -32700, "Parse error");
            }
        } else {
            const std::string sid = plain::TrimWhite(sessionId);
            if (!sid.empty()) {
                const std::wstring wsid = W_JSON_Utf8ToWString(sid);
                W_JSON_SetStringByPath(doc.get(), L"meta.session_id", wsid);
                W_JSON_SetStringByPath(doc.get(), L"params.session_id", wsid);
            }
            const std::string lower = plain::Lower(method);
            if (!hasId) {
                if (MCP_LogPasses(kLogDebug)) {
                    MCP_Log(kLogDebug, "INT_ProcessCommand: Handling as a NOTIFICATION for method: " + method);
                }
                if (lower == "notifications/cancelled") {
                    INT_HandleCancelledNotification(doc.get());
                } else if (lower == "notifications/initialized") {
                    INT_HandleInitializedNotification(doc.get(), reply);
                }
            } else if (INT_RawIdKind(rawId) == 0) {
                // JSON-RPC ids are numbers, strings or null; anything else cannot be echoed.
                answer = INT_ErrorEnvelope("null", -32600, "Invalid Request");
            } else {
                if (MCP_LogPasses(kLogDebug)) {
                    MCP_Log(kLogDebug,
                            "INT_ProcessCommand: Handling as a REQUEST for method: " + method + ", ID: " + rawId);
                }
                if (lower == "ping") {
                    answer = INT_BuildEmptyResultText(rawId);
                } else if (lower == "initialize") {
                    INT_HandleInitialize(doc.get(), rawId, answer, reply);
                    if (answer.empty())
                        answer = INT_ErrorEnvelope(rawId, -32603, "Internal error");
                } else if (lower == "tools/list") {
                    answer = "{\"jsonrpc\":\"2.0\",\"id\":" + rawId +
                             ",\"result\":{\"tools\":" + INT_ToolsListArrayText() + "}}";
                } else if (lower == "tools/call") {
                    payload.reset(INT_HandleToolsCall(doc.get(), numericId));
                    answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                } else if (lower == "resources/list") {
                    payload.reset(INT_BuildResourcesListPayload());
                    answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                } else if (lower == "resources/templates/list") {
                    payload.reset(INT_BuildResourceTemplatesPayload());
                    answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                } else if (lower == "prompts/list") {
                    payload.reset(INT_BuildPromptsListPayload());
                    answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                } else if (lower == "resources/read") {
                    payload.reset(INT_BuildResourcesReadPayload());
                    answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                } else {
                    answer = INT_BuildErrorText(rawId, -32601, "Method not found", method);
                }
            }
        }
    } catch (const std::exception& e) {
        MCP_Log(kLogError, std::string("INT_ProcessCommandEx internal error 0 (") + e.what() + ") method=" + method);
        answer = INT_ErrorEnvelope(rawId, -32603, "Internal error");
    } catch (...) {
        MCP_Log(kLogError, "INT_ProcessCommandEx internal error 0 (unknown failure) method=" + method);
        answer = INT_ErrorEnvelope(rawId, -32603, "Internal error");
    }
    // Freed here, while the request lock is still held, as every other step of the message runs.
    doc.reset();
    payload.reset();
    // The version of the client this answer goes to: the session the message named, or the one it just set up.
    reply.protocolVersion =
        MCP_Session_GetProtocolVersion(reply.sessionId.empty() ? plain::TrimWhite(sessionId) : reply.sessionId);
    requestLock.unlock();
    INT_LogSend(answer);
    return answer;
}

std::string INT_ProcessCommandEx(const std::string& body, const std::string& sessionId) {
    RpcReply reply;
    return INT_ProcessCommandEx(body, sessionId, reply);
}

std::string INT_ProcessCommand(const std::string& body) {
    return INT_ProcessCommandEx(body, std::string());
}

// The /mcp POST endpoint of the socket library: checks the HTTP method, path and body, then answers initialize
// and tools/list under the request lock, as every JSON-RPC request runs. The answer's "id" is the request's id as it
// was written.
std::string INT_AnswerMcpPost(const std::string& method,
                              const std::string& path,
                              const std::string& body,
                              int32_t& status) {
    status = 200;
    std::string rawId = "0";  // until the request's own id is known
    std::string answer;
    auto fail = [&](int32_t httpStatus, int32_t code, const std::string& message, const std::string& data) {
        status = httpStatus;
        answer = INT_BuildErrorText(rawId, code, message, data);
    };
    try {
        if (plain::Lower(method) != "post") {
            fail(405, -32600, "Method must be POST", "Received: " + method);
        } else if (plain::Lower(path) != "/mcp") {
            fail(404, -32600, "Path must be /mcp", "Received: " + path);
        } else if (body.empty()) {
            fail(400, -32700, "Empty request body", "");
        } else {
            const std::string rpcMethod = NW_Internal_ExtractJsonValue(body, "method");
            if (rpcMethod.empty()) {
                fail(400, -32600, "Missing or invalid method", W_JSON_GetLastErrorTextUtf8());
            } else if (NW_Internal_ExtractJsonValue(body, "id").empty()) {
                fail(400, -32600, "Missing or invalid ID", W_JSON_GetLastErrorTextUtf8());
            } else {
                INT_ExtractRawRequestId(body, rawId);
                std::unique_lock<std::recursive_timed_mutex> lock(MCP_RequestLock(), std::defer_lock);
                const std::string lower = plain::Lower(rpcMethod);
                if (!lock.try_lock_for(std::chrono::milliseconds(kRequestLockWaitMs))) {
                    fail(500, -32000, "Server busy", "");
                } else if (lower == "initialize") {
                    RpcReply reply;
                    INT_HandleInitialize(JsonDoc(W_JSON_ParseStringUtf8(body)).get(), rawId, answer, reply);
                    if (answer.empty()) {
                        fail(500, -32603, "Failed to process INITIALIZE", W_JSON_GetLastErrorTextUtf8());
                    }
                } else if (lower == "tools/list") {
                    JsonDoc payload(INT_HandleToolsList(0));
                    if (!payload) {
                        fail(500, -32603, "Failed to process TOOLS/LIST", W_JSON_GetLastErrorTextUtf8());
                    } else {
                        answer = INT_BuildJsonRpcResponseRaw(rawId, payload.get());
                        payload.reset();  // freed before the check below reads the JSON error state
                        if (answer.empty()) {
                            fail(500, -32603, "Failed to build TOOLS/LIST response", W_JSON_GetLastErrorTextUtf8());
                        }
                    }
                } else {
                    fail(404, -32601, "Method not found", "Received: " + rpcMethod);
                }
            }
        }
    } catch (...) {
        fail(500, -32603, "Internal server error",
             "Error code:  " + std::to_string(static_cast<int64_t>(ERROR_INTERNAL_ERROR)));
    }
    return answer;
}
