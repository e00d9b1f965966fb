#include "server/proactive.h"

#include <mutex>

#include "core/plain_text.h"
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
// array or built for another mode. False when a rebuild was needed and failed.
bool INT_CurrentToolsText(std::string& text) {
    const int32_t mode = MCP_IsShortRegistrationMode();
    if (MCP_ToolsListCache_TryGet(mode, text))
        return true;
    if (MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, std::string("ProactiveRegister: Cache is dirty. Rebuilding..."));
    std::lock_guard<std::recursive_mutex> shared(MCP_SharedLock());
    const JsonDoc payload(MCP_BuildToolsListPayload());
    if (!payload) {
        MCP_Log(kLogError, std::string("ProactiveRegister: Failed to rebuild tool cache."));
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
    if (!INT_CurrentToolsText(tools))
        return kProactiveBuildFailed;
    const std::string body = INT_BuildRequestBody(tools);
    if (body.empty())
        return kProactiveBuildFailed;
    const HTP_HeaderArray headers{INT_Header(L"Content-Type", L"application/json; charset=utf-8")};
    std::string answer;
    int32_t status = HTP_RequestWithCache("POST", address, body.data(), body.size(), 0, -1, headers, answer);
    // The client reports only 2xx statuses as its result; any other answer's status is kept on the thread.
    if (status == 0)
        status = HTP_GetLastStatusCode();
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
