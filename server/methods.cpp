#include "server/methods.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cwchar>
#include <exception>
#include <stdexcept>
#include <mutex>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_headers.h"
#include "server/activity.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/progress.h"
#include "server/rpc_state.h"
#include "server/sessions.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tools_list.h"
#include "json/json_doc.h"

namespace {

constexpr const char* kServerName = "Quorvant MCP-Server";
constexpr const char* kServerVersion = "9.1.53";
constexpr double kCancelSummaryIntervalSec = 10.0;
// Every version the server answers with, newest first.
constexpr const char* kSupportedProtocolVersions[] = {kLatestProtocolVersion, "2025-06-18", "2025-03-26", "2024-11-05",
                                                      kDefaultProtocolVersion};

constexpr const char* kCancelRecordPrefix = "DEVU_Request_";
constexpr int32_t kMemoryScopePermanent = 1;
constexpr int32_t kMemoryScopeTemporary = 0;

std::atomic<MemoryListKeysFn> g_keyLister{nullptr};
std::atomic<CancelledTaskFn> g_cancelledTask{nullptr};

// Cancellation counters; changed only under the request lock, read by nothing else.
int32_t g_cancelTotal = 0;
int32_t g_cancelSinceSummary = 0;
double g_lastSummaryTime = 0.0;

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

// "MM-DD-YYYY HH:MM:SS", local time.
std::wstring INT_CancelStamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    wchar_t buf[32];
    swprintf(buf, sizeof(buf) / sizeof(buf[0]), L"%02u-%02u-%04u %02u:%02u:%02u", st.wMonth, st.wDay, st.wYear,
             st.wHour, st.wMinute, st.wSecond);
    return buf;
}

// The request id of a cancellation as the text its records are keyed by: a JSON number rounded to an integer,
// or a string that holds such a number. False for anything else (no records are kept for it).
bool INT_CancelRequestKey(int32_t doc, std::string& key) {
    key.clear();
    const int32_t type = W_JSON_GetTypeByPath(doc, L"params.requestId");
    std::wstring text;
    if (type == kJsonTypeNumber) {
        text = W_JSON_GetNumberByPath(doc, L"params.requestId");
    } else if (type == kJsonTypeString) {
        text = W_JSON_GetStringByPath(doc, L"params.requestId");
    } else {
        return false;
    }
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    const double v = std::wcstod(text.c_str(), &end);
    if (end == text.c_str() || *end != L'\0' || !std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return false;
    key = std::to_string(std::llround(v));
    return true;
}

// Appends one resource item per key of the memory scope.
void INT_AppendMemoryResources(int32_t items, int32_t scope, const char* uriPrefix, const char* description) {
    const MemoryListKeysFn lister = g_keyLister.load();
    if (lister == nullptr)
        return;
    const std::string keys = lister(scope, std::string());
    size_t start = 0;
    while (start < keys.size()) {
        size_t end = keys.find("\r\n", start);
        if (end == std::string::npos)
            end = keys.size();
        const std::string key = plain::TrimWhite(keys.substr(start, end - start));
        if (!key.empty())
            INT_AppendResourceItem(items, uriPrefix + key, key, description);
        start = end + 2;
    }
}

// A session id a client chose is kept only when it may go into a response header; otherwise a new one.
std::string INT_SessionIdOrNew(const std::string& chosen) {
    if (MCP_IsAcceptableSessionId(chosen))
        return chosen;
    return HTP_NewGuidText();
}

}  // namespace

int32_t MCP_IsSupportedProtocolVersion(const std::string& version) {
    for (const char* known : kSupportedProtocolVersions) {
        if (version == known)
            return 1;
    }
    return 0;
}

std::string MCP_SupportedProtocolVersionsText() {
    std::string text;
    for (const char* known : kSupportedProtocolVersions)
        text += (text.empty() ? "" : ", ") + std::string(known);
    return text;
}

std::string INT_NegotiateProtocolVersion(const std::string& requested) {
    if (plain::TrimWhite(requested).empty())
        return kDefaultProtocolVersion;
    return MCP_IsSupportedProtocolVersion(requested) != 0 ? requested : std::string(kLatestProtocolVersion);
}

int32_t INT_DetectModernClient(int32_t doc) {
    const std::string protocol = INT_StringAt(doc, L"params.protocolVersion");
    std::string name;
    bool modern = !plain::TrimWhite(protocol).empty();
    if (!modern) {
        name = plain::Upper(INT_StringAt(doc, L"params.clientInfo.name"));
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
    JsonDoc result;
    try {
        const int32_t compat = INT_DetectModernClient(doc);
        INT_SetThreadCompat(compat);
        // A version the server does not speak is never echoed: the client gets the server's latest and decides
        // whether it can go on with that one.
        const std::string protocol = INT_NegotiateProtocolVersion(INT_StringAt(doc, L"params.protocolVersion"));
        std::string sessionId = plain::TrimWhite(INT_StringAt(doc, L"params.session_id"));
        if (sessionId.empty())
            sessionId = plain::TrimWhite(INT_StringAt(doc, L"meta.session_id"));
        sessionId = INT_SessionIdOrNew(sessionId);
        MCP_Session_Upsert(sessionId, 0, compat);
        MCP_Session_SetProtocolVersion(sessionId, protocol);
        reply.sessionId = sessionId;

        result.reset(W_JSON_NewObjectDoc());
        if (!result)
            throw std::runtime_error("result document not created");
        W_JSON_SetStringByPath(result.get(), L"protocolVersion", W_JSON_Utf8ToWString(protocol));
        W_JSON_SetStringByPath(result.get(), L"serverInfo.name", W_JSON_Utf8ToWString(kServerName));
        W_JSON_SetStringByPath(result.get(), L"serverInfo.version", W_JSON_Utf8ToWString(kServerVersion));
        INT_AddServerCapabilities(result.get());
        answer = INT_BuildJsonRpcResponseRaw(rawId, result.get());
    } catch (const std::exception& e) {
        answer = INT_BuildErrorText(rawId, -32603, "Internal error in initialize", std::string("code=0 ") + e.what());
    }
}

void INT_HandleInitialize(int32_t doc, int64_t id, std::string& answer) {
    RpcReply reply;
    INT_HandleInitialize(doc, std::to_string(id), answer, reply);
}

void INT_HandleInitializedNotification(int32_t doc, RpcReply& reply) {
    try {
        std::string sessionId = plain::TrimWhite(INT_StringAt(doc, L"params.session_id"));
        if (sessionId.empty())
            sessionId = plain::TrimWhite(INT_StringAt(doc, L"meta.session_id"));
        std::string protocol = INT_StringAt(doc, L"params.protocolVersion");
        const int32_t compat = INT_DetectModernClient(doc);
        if (sessionId.empty())
            sessionId = plain::TrimWhite(reply.sessionId);
        if (!sessionId.empty()) {
            sessionId = INT_SessionIdOrNew(sessionId);
            if (plain::TrimWhite(protocol).empty())
                protocol = plain::TrimWhite(MCP_Session_GetProtocolVersion(sessionId));
            MCP_Session_Upsert(sessionId, 0, compat);
            reply.sessionId = sessionId;
            SSE_SetCurrentSession(sessionId);
            // Only a version the server speaks replaces the one the session's initialize settled on.
            if (MCP_IsSupportedProtocolVersion(protocol) != 0)
                MCP_Session_SetProtocolVersion(sessionId, protocol);
        }
        INT_SetThreadCompat(compat);
        MCP_MarkToolCacheDirty();
        INT_NotifyRunningPanel();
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
        std::string requestId;
        const bool hasId = INT_CancelRequestKey(doc, requestId);
        const std::string reason = INT_StringAt(doc, L"params.reason");
        ++g_cancelTotal;
        ++g_cancelSinceSummary;
        if (!reason.empty() && plain::Upper(reason).find("ABORTERROR") != std::string::npos) {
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
        if (!hasId)
            return;
        const std::string recordReason = plain::TrimWhite(reason).empty() ? std::string("Cancelled by user.") : reason;
        const std::string base = kCancelRecordPrefix + requestId;
        // Memory store failures are ignored: the cancellation has been counted and logged either way.
        INT_IO_MemoryStore(base + "_Cancel", W_JSON_Utf8ToWString(recordReason), 0);
        INT_IO_MemoryStore(base + "_Stamp", INT_CancelStamp(), 0);
        // The scanner records the asynchronous IQ task it started for the request; that task is cancelled too, so
        // that its worker ends at its next stop check instead of running on for a client that has gone.
        int32_t found = 0, fromMemory = 0;
        std::string type;
        const std::string taskId = plain::TrimWhite(INT_IO_MemoryRecallEx(base + "_TaskID", found, fromMemory, type));
        const CancelledTaskFn cancelTask = g_cancelledTask.load();
        if (!taskId.empty() && cancelTask != nullptr) {
            cancelTask(taskId, recordReason);
            if (MCP_LogPasses(kLogDebug))
                MCP_Log(kLogDebug, "notifications/cancelled marked async task_id=" + taskId);
        }
        if (MCP_LogPasses(kLogDebug))
            MCP_Log(kLogDebug, "notifications/cancelled marked scanner requestId=" + requestId);
    } catch (const std::exception& e) {
        MCP_Log(kLogWarn, std::string("notifications/cancelled handler error (code=0 ") + e.what() + ")");
    }
}

void INT_AppendResourceItem(int32_t arrayDoc,
                            const std::string& uri,
                            const std::string& name,
                            const std::string& description) {
    const JsonDoc item(W_JSON_NewObjectDoc());
    if (!item)
        return;
    W_JSON_SetStringByPath(item.get(), L"uri", W_JSON_Utf8ToWString(uri));
    W_JSON_SetStringByPath(item.get(), L"name", W_JSON_Utf8ToWString(name));
    W_JSON_SetStringByPath(item.get(), L"description", W_JSON_Utf8ToWString(description));
    W_JSON_ArrayAppendRaw(arrayDoc, L"", W_JSON_ToString(item.get(), 0, 0));
}

int32_t INT_BuildResourcesListPayload() {
    const JsonDoc items(W_JSON_ParseString(std::wstring(L"[]")));
    if (!items)
        return 0;
    INT_AppendMemoryResources(items.get(), kMemoryScopePermanent, "zol-memory:/permanent/",
                              "A permanently stored resource.");
    INT_AppendMemoryResources(items.get(), kMemoryScopeTemporary, "zol-memory:/temporary/",
                              "A temporary, in-memory resource.");
    JsonDoc result(W_JSON_NewObjectDoc());
    if (result && W_JSON_SetRawJsonByPath(result.get(), L"resources", W_JSON_ToString(items.get(), 0, 0)) != 0)
        return 0;
    return result.release();
}

void MCP_SetMemoryKeyLister(MemoryListKeysFn fn) {
    g_keyLister.store(fn);
}

void MCP_SetCancelledTaskHandler(CancelledTaskFn fn) {
    g_cancelledTask.store(fn);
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
    const JsonDoc payload(MCP_BuildToolsListPayload());
    JsonDoc result(W_JSON_NewObjectDoc());
    if (payload && result &&
        W_JSON_SetRawJsonByPath(result.get(), L"tools", W_JSON_ToString(payload.get(), 0, 0)) == 0) {
        return result.release();
    }
    MCP_Log(kLogError, std::string("INT_HandleToolsList: Critical failure building tool list."));
    if (!result)
        result.reset(W_JSON_NewObjectDoc());
    if (result)
        W_JSON_EnsureArrayByPath(result.get(), L"tools");
    return result.release();
}
