#include "server/proactive.h"

#include <windows.h>

#include <mutex>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"
#include "json/json_doc.h"

namespace {

// The cached tools array text for the current mode, rebuilt (and cached) when it is marked dirty, empty, not an
// array or built for another mode. False when a rebuild was needed and failed; `caller` names the log lines.
bool INT_CurrentToolsText(const char* caller, std::string& text) {
    const int32_t mode = MCP_IsShortRegistrationMode();
    if (MCP_ToolsListCache_TryGet(mode, text))
        return true;
    if (MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, std::string(caller) + ": Cache is dirty. Rebuilding...");
    std::lock_guard<std::recursive_mutex> shared(MCP_SharedLock());
    const JsonDoc payload(MCP_BuildToolsListPayload());
    if (!payload) {
        MCP_Log(kLogError, std::string(caller) + ": Failed to rebuild tool cache.");
        return false;
    }
    text = W_JSON_ToUtf8View(payload.get(), 0, 0);
    MCP_ToolsListCache_Store(text, mode);
    return true;
}

// The request body as UTF-8; empty when the document could not be built.
std::string INT_BuildRequestBody(const std::string& toolsText) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return std::string();
    std::string body;
    if (W_JSON_SetStringByPath(doc.get(), L"jsonrpc", L"2.0") == 0 &&
        W_JSON_SetStringByPath(doc.get(), L"method", L"setToolsProvider") == 0 &&
        W_JSON_ObjectSetNumberByPath(doc.get(), L"id", 1) == 0 &&
        W_JSON_SetRawJsonByPath(doc.get(), L"params.tools", W_JSON_Utf8ToWString(toolsText)) == 0) {
        body = W_JSON_ToUtf8View(doc.get(), 0, 0);
    }
    return body;
}

HTP_HeaderEntry INT_Header(const wchar_t* name, const wchar_t* value) {
    HTP_HeaderEntry h{};
    wcsncpy(h.name, name, kHtpHeaderNameUnits - 1);
    wcsncpy(h.value, value, kHtpHeaderValueUnits - 1);
    return h;
}

// POSTs `body` with one Content-Type header and returns the HTTP status of the answer, 0 when none came.
int32_t INT_PostJson(const std::string& address, const std::string& body, const wchar_t* contentType) {
    const HTP_HeaderArray headers{INT_Header(L"Content-Type", contentType)};
    std::string answer;
    const int32_t status = HTP_RequestWithCache("POST", address, body.data(), body.size(), 0, -1, headers, answer);
    // The client reports only 2xx statuses as its result; any other answer's status is kept on the thread.
    return status != 0 ? status : HTP_GetLastStatusCode();
}

// The value of an environment variable as UTF-8, trimmed; empty when it is not set.
std::string INT_EnvironmentText(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return std::string();
    std::wstring value(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), needed);
    if (got == 0 || got >= needed)
        return std::string();
    value.resize(got);
    return plain::TrimWhite(HTP_WideToUtf8(value));
}

// The number of "name" keys in a tools array text (0 for a text of two characters or fewer).
int32_t INT_CountNameKeys(const std::string& text) {
    if (text.size() <= 2)
        return 0;
    const std::string key = "\"name\"";
    int32_t count = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size()))
        ++count;
    return count;
}

// {"method":"setToolsProvider","params":{"tools":...}} as UTF-8; empty when the document could not be built.
std::string INT_BuildLMStudioBody(const std::string& toolsText) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return std::string();
    std::string body;
    if (W_JSON_SetStringByPath(doc.get(), L"method", L"setToolsProvider") == 0 &&
        W_JSON_SetRawJsonByPath(doc.get(), L"params.tools", W_JSON_Utf8ToWString(toolsText)) == 0) {
        body = W_JSON_ToUtf8View(doc.get(), 0, 0);
    }
    return body;
}

}  // namespace

int32_t ProactiveRegister(const std::string& url) {
    const std::string address = plain::TrimWhite(url);
    if (address.empty()) {
        if (MCP_LogPasses(kLogDebug))
            MCP_Log(kLogDebug, std::string("ProactiveRegister: Empty URL. Skipping."));
        return kProactiveNoAddress;
    }
    MCP_Log(kLogInfo, "Attempting proactive registration with: " + address);
    std::string tools;
    if (!INT_CurrentToolsText("ProactiveRegister", tools))
        return kProactiveBuildFailed;
    const std::string body = INT_BuildRequestBody(tools);
    if (body.empty())
        return kProactiveBuildFailed;
    const int32_t status = INT_PostJson(address, body, L"application/json; charset=utf-8");
    if (status == 200) {
        MCP_Log(kLogInfo, std::string("ProactiveRegister: Success."));
        return kProactiveOk;
    }
    if (status <= 0) {
        MCP_Log(kLogError, "ProactiveRegister: Network Error. " + HTP_GetLastErrorText());
        return kProactiveNetworkError;
    }
    MCP_Log(kLogWarn, "ProactiveRegister: Host Rejected ( " + std::to_string(status) + ").");
    return kProactiveRejected;
}

int32_t INT_RegisterWithLMStudioHost() {
    const std::string host = INT_EnvironmentText(kLMStudioHostVariable);
    if (host.empty()) {
        if (MCP_LogPasses(kLogDebug))
            MCP_Log(kLogDebug, std::string("LMSTUDIO_MCP_HOST env var not found. Skipping proactive registration."));
        return 1;
    }
    MCP_Log(kLogInfo, std::string("LM Studio host detected. Proactively registering as a Tools Provider via "
                                  "MCP.RegisterLMStudio command..."));
    std::string tools;
    // A list that cannot be built is not sent: an empty one would tell the host that the server has no tools.
    if (!INT_CurrentToolsText("INT_RegisterWithLMStudioHost", tools))
        return 0;
    MCP_Log(kLogInfo,
            "Tools-List: Registering  " + std::to_string(INT_CountNameKeys(tools)) + " tools with LM Studio...");
    const std::string body = INT_BuildLMStudioBody(tools);
    if (body.empty()) {
        MCP_Log(kLogError, std::string("Failed to register with LM Studio. The request could not be built."));
        return 0;
    }
    const int32_t status = INT_PostJson(host, body, L"application/json");
    if (status == 200) {
        MCP_Log(kLogInfo, std::string("Successfully registered tools with LM Studio."));
        return 1;
    }
    if (status > 0) {
        MCP_Log(kLogError, "Failed to register with LM Studio. Host returned status:  " + std::to_string(status));
        return 0;
    }
    MCP_Log(kLogError, "Failed to register with LM Studio. HTP_HTTPRequest failed. " + HTP_GetLastErrorText());
    return 0;
}
