#include "server/tools_call.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <exception>

#include "core/plain_text.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "server/activity.h"
#include "core/log.h"
#include "server/progress.h"
#include "tools/registry/catalog.h"
#include "tools/registry/tool_confirm.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_args.h"

namespace {

constexpr const char* kAssistantTool = "zol_server_assistant";

std::string INT_StringAt(int32_t doc, const wchar_t* path) {
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeString)
        return std::string();
    return W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, path));
}

// A FAILED ClientResponse whose text is the compact JSON of an error payload.
int32_t INT_FailedFromPayload(const std::string& code, const std::string& message) {
    const JsonDoc payload(MCP_BuildErrorPayload(code, message));
    if (!payload)
        return 0;
    const int32_t result = DEBUG_UTL_BuildClientResponse("FAILED", W_JSON_ToString(payload.get(), 0, 0));
    return result;
}

// The name the activity tracker shows: the tool name, and for the catalog's call tool also its target.
std::string INT_DisplayName(int32_t doc, const std::string& name) {
    if (name != "toolcatalog::calltool" && name != "toolcatalog.calltool" && name != "toolcatalog_calltool")
        return name;
    static const char* const kTargetArgs[] = {"tool_name", "tool", "target_tool", "target", "function", "action"};
    for (const char* arg : kTargetArgs) {
        const std::string target = plain::TrimWhite(INT_ReadArgAnyForm(doc, arg));
        if (!target.empty())
            return name + " -> " + plain::Lower(target);
    }
    return name;
}

// The client's progress token: "params._meta.progressToken" (or "params.meta.progressToken" when "_meta" is
// absent) when it is a JSON number that rounds to a value above 0 and fits; else 0.
int32_t INT_ReadProgressToken(int32_t doc) {
    const wchar_t* path =
        W_JSON_GetTypeByPath(doc, L"params._meta") != 0 ? L"params._meta.progressToken" : L"params.meta.progressToken";
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeNumber)
        return 0;
    const std::wstring text = W_JSON_GetNumberByPath(doc, path);
    wchar_t* end = nullptr;
    const double v = std::wcstod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v))
        return 0;
    const double r = std::round(v);
    return r >= 1 && r <= INT32_MAX ? static_cast<int32_t>(r) : 0;
}

// Everything after the tracker and the progress token have been set up.
int32_t INT_CallNamedTool(int32_t doc, const std::string& name) {
    std::string code;
    std::string message;
    if (name == kAssistantTool) {
        if (!INT_CheckToolArguments(kAssistantToolIndex, doc, code, message))
            return INT_FailedFromPayload(code, message);
        const ToolArgs args(doc);
        const auto stringArg = [&args](const char* name) { return W_JSON_WStringToUtf8(args.WideText(name)); };
        if (plain::TrimWhite(stringArg("action")).empty()) {
            std::string topic = stringArg("help_topic");
            if (topic.empty())
                topic = stringArg("helpTopic");
            if (!topic.empty()) {
                W_JSON_SetStringByPath(doc, ToolArgs::WidePath("action"), W_JSON_Utf8ToWString(topic));
            }
        }
        const int32_t answer = INT_DispatchAssistantTool(doc, name);
        if (answer != 0)
            return answer;
        return INT_FailedFromPayload("DISPATCH_FAILED", "Tool '" + name + "' returned no result.");
    }

    const int32_t catalog = INT_HandleToolCatalog(name, doc);
    if (catalog != 0)
        return catalog;

    std::string canonical;
    const int32_t index = INT_ResolveToolAlias(name, canonical, code, message);
    if (index <= 0)
        return INT_FailedFromPayload(code, message);

    if (!INT_IsToolCallEligible(index)) {
        return INT_FailedFromPayload(
            INT_GetToolIneligibleReason(index),
            "Tool '" + name + "' is not eligible in the current build or registration policy.");
    }

    // Arguments the tool's schema refuses never reach its handler, nor the user's confirmation.
    if (!INT_CheckToolArguments(index, doc, code, message))
        return INT_FailedFromPayload(code, message);

    // A tool that needs confirmation runs only after the user agrees; otherwise the refusal is the answer.
    int32_t refusal = 0;
    if (MCP_ConfirmToolCallOrRefuse(canonical, doc, refusal) == 0) {
        if (refusal != 0)
            return refusal;
        return INT_FailedFromPayload("CONFIRMATION_UNAVAILABLE", "Tool '" + canonical + "' was not confirmed.");
    }

    const std::string callName = plain::Lower(canonical);
    const std::wstring wname = W_JSON_Utf8ToWString(callName);
    W_JSON_SetStringByPath(doc, L"params.name", wname);
    W_JSON_SetStringByPath(doc, L"name", wname);
    const int32_t result = INT_DispatchCategorizedTool(callName, doc);
    if (result != 0)
        return result;
    return INT_FailedFromPayload("DISPATCH_FAILED", "Tool '" + canonical +
                                                        "' is registered and eligible, but its dispatcher returned "
                                                        "no result.");
}

// `operation` receives the tracker's id (0 when none was started).
int32_t INT_RunToolsCall(int32_t doc, std::string& name, int32_t& operation) {
    name = plain::Lower(INT_StringAt(doc, L"params.name"));
    if (name.empty()) {
        return DEBUG_UTL_BuildClientResponse("FAILED", L"Missing 'name' in tools/call params.");
    }
    name = plain::Lower(plain::TrimWhite(name));
    MCP_Log(kLogInfo, "Handling tool call: '" + name + "'");
    operation = Halvermoor_StartOperation(INT_DisplayName(doc, name), std::string(), "127.0.0.1", kActivityKindExec);
    MCP_Progress_Begin(doc);
    MCP_Progress_SetToken(INT_ReadProgressToken(doc));
    return INT_CallNamedTool(doc, name);
}

}  // namespace

int32_t INT_HandleToolsCall(int32_t doc, int64_t /*id*/) {
    int32_t result = 0;
    int32_t operation = 0;
    std::string name;
    try {
        result = INT_RunToolsCall(doc, name, operation);
    } catch (const std::exception& e) {
        MCP_Log(kLogError,
                "An unexpected error occurred in INT_HandleToolsCall for tool: '" + name + "' - Error: " + e.what());
        result = DEBUG_UTL_BuildClientResponse("FAILED", L"An unexpected error occurred in INT_HandleToolsCall.");
    }
    // A tool's own FAILED result is still a result: only a missing document marks the operation failed.
    if (operation != 0)
        Halvermoor_EndOperation(operation, result != 0 ? 0 : 1);
    MCP_Progress_End();
    MCP_MarkErrorResult(result);
    return result;
}

int32_t MCP_MarkErrorResult(int32_t doc) {
    if (doc <= 0)
        return 0;
    const std::string status = plain::Upper(plain::TrimWhite(INT_StringAt(doc, L"status")));
    bool failed = status == "FAILED" || status == "ERROR";
    if (status.empty() && !plain::TrimWhite(INT_StringAt(doc, L"error_code")).empty())
        failed = true;
    if (!failed)
        return 0;
    return W_JSON_SetBooleanByPath(doc, L"isError", 1) == 0 ? 1 : 0;
}

int32_t MCP_BuildErrorPayload(const std::string& code, const std::string& message) {
    const int32_t doc = W_JSON_NewObjectDoc();
    if (doc == 0)
        return 0;
    W_JSON_SetStringByPath(doc, L"error_code", W_JSON_Utf8ToWString(code));
    W_JSON_SetStringByPath(doc, L"error_message", W_JSON_Utf8ToWString(message));
    return doc;
}

int32_t MCP_BuildTextResult(const std::wstring& text) {
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, L"MCP_BuildTextResult: Function entered with text: " + text.substr(0, 100) +
                               (text.size() > 100 ? L"..." : L""));
    }
    JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc)
        return 0;
    W_JSON_EnsureArrayByPath(doc.get(), L"content");
    const std::wstring item = L"{\"type\":\"text\",\"text\":\"" + W_JSON_EscapeString(text) + L"\"}";
    if (W_JSON_ArrayAppendRaw(doc.get(), L"content", item) != 0) {
        MCP_Log(kLogError, std::string("MCP_BuildTextResult: Failed to append raw content item."));
        return 0;
    }
    return doc.release();
}

int32_t MCP_BuildTextResultUtf8(const std::string& text) {
    return MCP_BuildTextResult(W_JSON_Utf8ToWString(text));
}

int32_t MCP_BuildTextListResult(const std::vector<std::wstring>& texts) {
    std::wstring array = L"[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            array += L",";
        array += L"\"" + W_JSON_EscapeString(texts[i]) + L"\"";
    }
    array += L"]";
    return MCP_BuildTextResult(array);
}

int32_t MCP_BuildTextListResultUtf8(const std::vector<std::string>& texts) {
    std::vector<std::wstring> wide;
    wide.reserve(texts.size());
    for (const std::string& t : texts)
        wide.push_back(W_JSON_Utf8ToWString(t));
    return MCP_BuildTextListResult(wide);
}
