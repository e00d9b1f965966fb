#include "server/methods.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <mutex>

#include "json/json.h"
#include "net/http_headers.h"
#include "server/lifecycle.h"
#include "server/log.h"
#include "server/rpc_state.h"
#include "server/sessions.h"
#include "tools/registry/tools_list.h"

namespace {

constexpr const char* kServerName = "Quorvant MCP-Server";
constexpr const char* kServerVersion = "9.1.53";
constexpr double kCancelSummaryIntervalSec = 10.0;

// Cancellation counters; changed only under the request lock, read by nothing else.
int32_t g_cancelTotal = 0;
int32_t g_cancelSinceSummary = 0;
double g_lastSummaryTime = 0.0;

std::string INT_Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

std::string INT_Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The string at `path`, UTF-8; empty when missing or not a string.
std::string INT_StringAt(int32_t doc, const wchar_t* path) {
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeString)
        return std::string();
    return W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, path));
}

double INT_SecondsSinceMidnight() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
}

// A session id a client chose is kept only when it may go into a response header; otherwise a new one.
std::string INT_SessionIdOrNew(const std::string& chosen) {
    if (MCP_IsAcceptableSessionId(chosen))
        return chosen;
    return HTP_NewGuidText();
}

}  // namespace

int32_t INT_DetectModernClient(int32_t doc) {
    const std::string protocol = INT_StringAt(doc, L"params.protocolVersion");
    std::string name;
    bool modern = !INT_Trim(protocol).empty();
    if (!modern) {
        name = INT_Upper(INT_StringAt(doc, L"params.clientInfo.name"));
        modern = name.find("LMSTUDIO") != std::string::npos || name == "ROO CODE" || name == "LMSTUDIO-MCP-BRIDGE";
    }
    if (MCP_LogPasses(kLogDebug)) {
        if (modern) {
            MCP_Log(kLogDebug, "Initialize: Detected modern client '" + name + "' (proto=" + protocol +
                                   "). Using structured JSON responses.");
        } else {
            MCP_Log(kLogDebug, "Initialize: Client '" + name + "' (proto=" + protocol +
                                   ") unknown. Defaulting to legacy responses for safety.");
        }
    }
    return modern ? 1 : 0;
}

void INT_AddServerCapabilities(int32_t resultDoc) {
    W_JSON_SetBooleanByPath(resultDoc, L"capabilities.tools.list", 1);
    W_JSON_SetBooleanByPath(resultDoc, L"capabilities.tools.listChanged", 1);
    W_JSON_SetBooleanByPath(resultDoc, L"capabilities.resources.list", 1);
    W_JSON_EnsureObjectByPath(resultDoc, L"capabilities.prompts");
}

void INT_HandleInitialize(int32_t doc, const std::string& rawId, std::string& answer, RpcReply& reply) {
    answer.clear();
    int32_t result = 0;
    try {
        const int32_t compat = INT_DetectModernClient(doc);
        INT_SetThreadCompat(compat);
        std::string protocol = INT_StringAt(doc, L"params.protocolVersion");
        // The version is echoed in the "mcp-protocol-version" response header, so it must be header-safe.
        if (INT_Trim(protocol).empty() || !MCP_IsAcceptableSessionId(protocol))
            protocol = kDefaultProtocolVersion;
        std::string sessionId = INT_Trim(INT_StringAt(doc, L"params.session_id"));
        if (sessionId.empty())
            sessionId = INT_Trim(INT_StringAt(doc, L"meta.session_id"));
        sessionId = INT_SessionIdOrNew(sessionId);
        MCP_Session_Upsert(sessionId, 0, compat);
        reply.sessionId = sessionId;
        INT_SetNegotiatedProtocolVersion(protocol);

        result = W_JSON_NewObjectDoc();
        if (result == 0)
            throw std::runtime_error("result document not created");
        W_JSON_SetStringByPath(result, L"protocolVersion", W_JSON_Utf8ToWString(protocol));
        W_JSON_SetStringByPath(result, L"serverInfo.name", W_JSON_Utf8ToWString(kServerName));
        W_JSON_SetStringByPath(result, L"serverInfo.version", W_JSON_Utf8ToWString(kServerVersion));
        INT_AddServerCapabilities(result);
        answer = INT_BuildJsonRpcResponseRaw(rawId, result);
    } catch (const std::exception& e) {
        answer = INT_BuildErrorText(rawId, -32603, "Internal error in initialize", std::string("code=0 ") + e.what());
    }
    if (result != 0)
        W_JSON_FreeHandle(result);
}

void INT_HandleInitialize(int32_t doc, int64_t id, std::string& answer) {
    RpcReply reply;
    INT_HandleInitialize(doc, std::to_string(id), answer, reply);
}

void INT_HandleInitializedNotification(int32_t doc, RpcReply& reply) {
    try {
        std::string sessionId = INT_Trim(INT_StringAt(doc, L"params.session_id"));
        if (sessionId.empty())
            sessionId = INT_Trim(INT_StringAt(doc, L"meta.session_id"));
        std::string protocol = INT_StringAt(doc, L"params.protocolVersion");
        const int32_t compat = INT_DetectModernClient(doc);
        if (sessionId.empty())
            sessionId = INT_Trim(reply.sessionId);
        if (INT_Trim(protocol).empty())
            protocol = INT_Trim(MCP_GetNegotiatedProtocolVersion());
        if (!sessionId.empty()) {
            sessionId = INT_SessionIdOrNew(sessionId);
            MCP_Session_Upsert(sessionId, 0, compat);
            reply.sessionId = sessionId;
        }
        if (!INT_Trim(protocol).empty() && MCP_IsAcceptableSessionId(protocol)) {
            INT_SetNegotiatedProtocolVersion(protocol);
        }
        INT_SetThreadCompat(compat);
        MCP_MarkToolCacheDirty();
        if (MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, "Received 'notifications/initialized' for session=" +
                                   (sessionId.empty() ? std::string("<none>") : sessionId) +
                                   ", compat=" + std::to_string(compat) + ", protocol=" + protocol);
        }
    } catch (const std::exception& e) {
        MCP_Log(kLogWarn, std::string("notifications/initialized handler error (code=0 ") + e.what() + ")");
    }
}

void INT_HandleCancelledNotification(int32_t doc) {
    try {
        int32_t hasId = 0;
        std::string requestId;
        if (W_JSON_GetTypeByPath(doc, L"params.requestId") != 0) {
            hasId = 1;
            requestId = W_JSON_WStringToUtf8(W_JSON_GetValueAsString(doc, L"params.requestId"));
        }
        const std::string reason = INT_StringAt(doc, L"params.reason");
        ++g_cancelTotal;
        ++g_cancelSinceSummary;
        if (!reason.empty() && INT_Upper(reason).find("ABORTERROR") != std::string::npos) {
            const double now = INT_SecondsSinceMidnight();
            double elapsed = now - g_lastSummaryTime;
            if (elapsed < 0)
                elapsed += 86400.0;
            if (g_lastSummaryTime == 0.0 || elapsed >= kCancelSummaryIntervalSec) {
                MCP_Log(kLogDebug, "notifications/cancelled: +" + std::to_string(g_cancelSinceSummary) +
                                       " (total=" + std::to_string(g_cancelTotal) + ", reason~=AbortError)");
                g_cancelSinceSummary = 0;
                g_lastSummaryTime = now;
            }
        } else if (MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, "notifications/cancelled received" +
                                   (hasId ? " (requestId=" + requestId + ")" : std::string()) + " reason=\"" + reason +
                                   "\"");
        }
        // The cancellation records of the memory store and the hand-over to the asynchronous task runtime
        // belong to subsystems that this build does not contain; the cancellation is counted and logged only.
        if (hasId && MCP_LogPasses(kLogDebug)) {
            MCP_Log(kLogDebug, "notifications/cancelled marked scanner requestId=" + requestId);
        }
    } catch (const std::exception& e) {
        MCP_Log(kLogWarn, std::string("notifications/cancelled handler error (code=0 ") + e.what() + ")");
    }
}

void INT_AppendResourceItem(int32_t arrayDoc,
                            const std::string& uri,
                            const std::string& name,
                            const std::string& description) {
    const int32_t item = W_JSON_NewObjectDoc();
    if (item == 0)
        return;
    W_JSON_SetStringByPath(item, L"uri", W_JSON_Utf8ToWString(uri));
    W_JSON_SetStringByPath(item, L"name", W_JSON_Utf8ToWString(name));
    W_JSON_SetStringByPath(item, L"description", W_JSON_Utf8ToWString(description));
    W_JSON_ArrayAppendRaw(arrayDoc, L"", W_JSON_ToString(item, 0, 0));
    W_JSON_FreeHandle(item);
}

int32_t INT_BuildResourcesListPayload() {
    // Resources are the memory store's keys; this build has no memory store, so the list is empty.
    const int32_t result = W_JSON_NewObjectDoc();
    if (result == 0)
        return 0;
    W_JSON_EnsureArrayByPath(result, L"resources");
    return result;
}

int32_t INT_BuildResourceTemplatesPayload() {
    const int32_t result = W_JSON_NewObjectDoc();
    if (result == 0)
        return 0;
    W_JSON_EnsureArrayByPath(result, L"resourceTemplates");
    return result;
}

int32_t INT_BuildResourcesReadPayload() {
    const int32_t result = W_JSON_NewObjectDoc();
    if (result == 0)
        return 0;
    W_JSON_EnsureArrayByPath(result, L"contents");
    return result;
}

int32_t INT_BuildPromptsListPayload() {
    const int32_t result = W_JSON_NewObjectDoc();
    if (result == 0)
        return 0;
    W_JSON_EnsureArrayByPath(result, L"prompts");
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, std::string("INT_BuildPromptsListPayload: Returning neutral empty prompts list."));
    }
    return result;
}

int32_t INT_HandleToolsList(int32_t /*doc*/) {
    const int32_t payload = MCP_BuildToolsListPayload();
    int32_t result = W_JSON_NewObjectDoc();
    if (payload != 0 && result != 0 && W_JSON_SetRawJsonByPath(result, L"tools", W_JSON_ToString(payload, 0, 0)) == 0) {
        W_JSON_FreeHandle(payload);
        return result;
    }
    MCP_Log(kLogError, std::string("INT_HandleToolsList: Critical failure building tool list."));
    if (payload != 0)
        W_JSON_FreeHandle(payload);
    if (result == 0)
        result = W_JSON_NewObjectDoc();
    if (result != 0)
        W_JSON_EnsureArrayByPath(result, L"tools");
    return result;
}
