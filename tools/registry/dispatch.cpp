#include "tools/registry/dispatch.h"

#include <array>
#include <vector>

#include "ai/iq/iq_dispatch.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/lnvec.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "script/assistant.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "timers/timer_tools.h"
#include "tools/computer_use/cu_register.h"
#include "tools/data/data_tools.h"
#include "tools/files/file_tools.h"
#include "tools/files/text_tools.h"
#include "tools/mail/gmail_tools.h"
#include "tools/mail/m365_tools.h"
#include "tools/mail/smtp_tools.h"
#include "tools/mail/teams_tools.h"
#include "tools/office/office_tools.h"
#include "tools/registry/catalog.h"
#include "tools/registry/outcome.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_confirm.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_tools.h"
#include "tools/system/system_dispatch.h"
#include "trading/exchanges/cloud_tools.h"

using plain::Lower;
using plain::StartsWith;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr size_t kResultLogBytes = 256;  // the final log line keeps at most this much of the result's text

// A route of the router: the category word(s) a lower-cased tool name starts with (compared upper-cased) and the
// family dispatcher it goes to. A family that is not part of the build has no dispatcher: its tools reach the router
// but produce no result, which the internal dispatcher reports as DISPATCH_FAILED. A route with a credential
// refusal runs its check first (supplied by its family; a missing check refuses as not configured).
struct Route {
    const char* word;
    const char* word2;  // a second word that selects the same route, or nullptr
    const char* label;  // "Routing to <label> Dispatcher", unless `logText` is given
    const char* logText;
    const char* target;  // the family dispatcher's name, for the log when the family is not built
    ToolDispatcherFn dispatcher;
    const char* refusalFamily = nullptr;  // routes that need credentials: the family named in the refusal
    const char* refusalText = nullptr;
    ToolCredentialCheckFn credentialCheck = nullptr;
};

// In their order of comparison. Written only by the seam setters (at start-up and by tests).
Route g_Routes[] = {
    {"TEXTTOOLS", nullptr, "Text", nullptr, "FM_Text_Dispatcher", &FM_Text_Dispatcher},
    {"DATATOOLS", nullptr, "Data", nullptr, "FM_Data_Dispatcher", &FM_Data_Dispatcher},
    {"MATHTOOLS", nullptr, "Math", nullptr, "FM_Math_Dispatcher", nullptr},
    {"FILETOOLS", nullptr, "File", nullptr, "FM_File_Dispatcher", &FM_File_Dispatcher},
    {"FTPTOOLS", nullptr, "FTP", nullptr, "FM_FTP_Dispatcher", &FM_FTP_Dispatcher},
    {"TIMERTOOLS", nullptr, "Timer", nullptr, "FM_Timer_Dispatcher", &FM_Timer_Dispatcher},
    {"CLOUDTOOLS", nullptr, "Cloud", nullptr, "FM_CloudTools_Dispatcher", &FM_CloudTools_Dispatcher},
    {"SMTPTOOLS", nullptr, "SMTP", nullptr, "FM_SMTP_Dispatcher", &FM_SMTP_Dispatcher},
    {"GMAIL::", "GMAILTOOL", "GMail", nullptr, "FM_GMail_Dispatcher", &FM_GMail_Dispatcher},
    {"M365", nullptr, "M365", nullptr, "FM_M365_Dispatcher", &FM_M365_Dispatcher, "M365",
     "Microsoft 365 credentials are not configured."},
    {"OFFICE", nullptr, "Office", nullptr, "FM_Office_Dispatcher", &FM_Office_Dispatcher},
    {"TEAMS", nullptr, "Teams", nullptr, "FM_Teams_Dispatcher", &FM_Teams_Dispatcher, "Teams",
     "Microsoft Teams credentials are not configured."},
    {"WEBTOOLS", nullptr, "Web", nullptr, "FM_Web_Dispatcher", nullptr},
    {"SYSTEMTOOLS", nullptr, "System", nullptr, "FM_System_Dispatcher", &FM_System_Dispatcher},
    {"MEMORYTOOLS", nullptr, "Memory", nullptr, "FM_Memory_Dispatcher", &FM_Memory_Dispatcher},
    {"PICTURETOOLS", nullptr, "Picture", nullptr, "FM_Picture_Dispatcher", nullptr},
    {"CLIPBOARDTOOLS", nullptr, "Clipboard", nullptr, "FM_Clipboard_Dispatcher", &FM_Clipboard_Dispatcher},
    {"DADOVER", nullptr, "CU", nullptr, "FM_CU_Dispatcher", &FM_CU_Dispatcher},
    {"IQTOOLS", nullptr, "IQ", nullptr, "FM_IQ_Dispatcher", &FM_IQ_Dispatcher},
    {"TRADINGIQ", "TRADINGAI", nullptr, "INT_DispatchCategorizedTool: Routing TradingIQ/TradingAI to IQ Dispatcher",
     "FM_IQ_Dispatcher", &FM_IQ_Dispatcher},
    {"TRADINGKRAKEN", nullptr, nullptr, "INT_DispatchCategorizedTool: Routing TradingKraken to IQ Dispatcher",
     "FM_IQ_Dispatcher", &FM_IQ_Dispatcher},
};

// The route whose first word is `word` exactly, nullptr when none.
Route* RouteNamed(const char* word) {
    for (Route& r : g_Routes) {
        if (std::string(r.word) == word) {
            return &r;
        }
    }
    return nullptr;
}

bool RouteMatches(const Route& r, const std::string& upperName) {
    return StartsWith(upperName, r.word) || (r.word2 != nullptr && StartsWith(upperName, r.word2));
}

// The refusal of a route whose credentials are unavailable, or 0 when the call may go on.
int32_t CredentialRefusal(const Route& r) {
    if (r.refusalFamily == nullptr || (r.credentialCheck != nullptr && r.credentialCheck() != 0)) {
        return 0;
    }
    MCP_Log(kLogWarn, "INT_DispatchCategorizedTool: " + std::string(r.refusalFamily) +
                          " dispatch blocked (credentials unavailable).");
    return MCP_IO_FailedResponse(r.refusalFamily, "NOT_CONFIGURED", r.refusalText);
}

// The internal dispatcher's error result: a FAILED ClientResponse whose text is the error payload's JSON.
int32_t ErrorResult(const std::string& code, const std::string& message) {
    const JsonDoc payload(MCP_BuildErrorPayload(code, message));
    if (!payload) {
        return 0;
    }
    const int32_t result = DEBUG_UTL_BuildClientResponse("FAILED", W_JSON_ToString(payload.get(), 0, 0));
    MCP_MarkErrorResult(result);
    return result;
}

std::string StringAt(int32_t doc, const wchar_t* path) {
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeString) {
        return std::string();
    }
    return Utf8(W_JSON_GetStringByPath(doc, path));
}

void LogFinal(const std::string& name, int32_t result) {
    if (result <= 0) {
        plain::Log(kLogError, " [RESULT] Tool '" + name + "' returned ZERO HANDLE (Internal Error).");
        return;
    }
    std::string status = StringAt(result, L"status");
    if (status.empty()) {
        status = StringAt(result, L"error_code").empty() ? "COMPLETED" : "FAILED";
    }
    std::string text = Utf8(W_JSON_ToString(result, 0, 0));
    if (text.size() > kResultLogBytes) {
        text = text.substr(0, kResultLogBytes) + "... [Truncated]";
    }
    if (Upper(status) == "FAILED") {
        plain::Log(kLogWarn, " [RESULT] Tool '" + name + "' FAILED. Response: " + text);
    } else {
        plain::Log(kLogInfo, " [RESULT] Tool '" + name + "' COMPLETED. Output: " + text);
    }
}

// The places a handler reads an argument from, in order: the tool argument, then the forms of clients that send
// the arguments elsewhere in the request.
std::array<std::string, 4> ArgPlaces(const std::string& name) {
    return {ToolArgs::Path(name), "arguments." + name, "params." + name, name};
}

const char* JsonTypeWord(int32_t type) {
    switch (type) {
        case kJsonTypeArray:
            return "an array";
        case kJsonTypeString:
            return "a string";
        case kJsonTypeNumber:
            return "a number";
        case kJsonTypeBoolean:
            return "a boolean";
        default:
            return "not an object";
    }
}

// True when the argument has a value other than null in one of the places a handler reads it from.
bool ArgGiven(int32_t doc, const std::string& name) {
    for (const std::string& path : ArgPlaces(name)) {
        const int32_t type = W_JSON_GetTypeByPath(doc, Wide(path));
        if (type != 0 && type != kJsonTypeNull) {
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t INT_CheckToolArguments(int32_t index, int32_t doc, std::string& code, std::string& message) {
    code.clear();
    message.clear();
    if (index < 1 || index > MCP_ToolCount()) {
        return 1;
    }
    const ToolFullDef& def = g_mcp_AllTools[index];
    const std::string tool = MCP_ToolTextUtf8(def.nameId);
    const int32_t argsType = W_JSON_GetTypeByPath(doc, L"params.arguments");
    if (argsType != 0 && argsType != kJsonTypeObject && argsType != kJsonTypeNull) {
        code = "INVALID_ARGUMENTS";
        message = "Tool '" + tool + "': 'arguments' must be a JSON object, but it is " + JsonTypeWord(argsType) + ".";
        return 0;
    }
    const int32_t n = def.params != 0 ? LnVecCount(def.params) : 0;
    for (int32_t pos = 1; pos <= n; ++pos) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(def.params, pos));
        if (p == nullptr || p->required != 1) {
            continue;
        }
        const std::string name = MCP_ToolTextUtf8(p->nameId);
        if (!Trim(name).empty() && !ArgGiven(doc, name)) {
            code = "MISSING_PARAMETER";
            message = "Tool '" + tool + "' requires the argument '" + name + "', which is missing.";
            return 0;
        }
    }
    return 1;
}

ToolDispatcherFn MCP_SetRouteDispatcher(const char* word, ToolDispatcherFn fn) {
    Route* r = RouteNamed(word);
    if (r == nullptr) {
        return nullptr;
    }
    const ToolDispatcherFn old = r->dispatcher;
    r->dispatcher = fn;
    return old;
}

ToolCredentialCheckFn MCP_SetRouteCredentialCheck(const char* word, ToolCredentialCheckFn fn) {
    Route* r = RouteNamed(word);
    if (r == nullptr || r->refusalFamily == nullptr) {
        return nullptr;
    }
    const ToolCredentialCheckFn old = r->credentialCheck;
    r->credentialCheck = fn;
    return old;
}

int32_t INT_DispatchCategorizedTool(const std::string& name, int32_t doc) {
    plain::Log(kLogDebug, "INT_DispatchCategorizedTool: Dispatching tool: '" + name + "'");
    const std::string upper = Upper(name);
    for (const Route& r : g_Routes) {
        if (!RouteMatches(r, upper)) {
            continue;
        }
        const std::string routing =
            r.logText != nullptr ? std::string(r.logText)
                                 : "INT_DispatchCategorizedTool: Routing to " + std::string(r.label) + " Dispatcher";
        if (r.dispatcher == nullptr) {
            MCP_Log(kLogDebug, routing);
            plain::Log(kLogDebug, "INT_DispatchCategorizedTool: " + std::string(r.target) +
                                      " is not part of this build; no result for tool: '" + name + "'");
            return 0;
        }
        if (const int32_t refusal = CredentialRefusal(r)) {
            return refusal;
        }
        MCP_Log(kLogDebug, routing);
        return r.dispatcher(doc);
    }
    if (StartsWith(upper, "FUNCTIONALMEMORYTOOLS")) {
        MCP_Log(kLogWarn, "INT_DispatchCategorizedTool: FunctionalMemoryTools category is deprecated");
        return MCP_BuildErrorPayload("DEPRECATED_CATEGORY",
                                     "FunctionalMemoryTools have been removed. Use SystemTools::ExecuteCommand, "
                                     "MemoryTools::Recall, or SystemTools::ConfirmOperation instead.");
    }
    plain::Log(kLogDebug, "INT_DispatchCategorizedTool: Unknown category prefix for tool: '" + name + "'");
    return 0;
}

int32_t INT_DispatchAssistantTool(int32_t doc, const std::string& name) {
    if (name != "zol_server_assistant") {
        return 0;
    }
    return INT_HandleAssistantCall(doc, name);
}

namespace {

// "functions.", "func." or "tool." before a name is a client's habit, not part of the name; lower case, trimmed.
std::string CallableName(const std::string& requested) {
    std::string working = requested;
    if (StartsWith(working, "functions.")) {
        working = working.substr(10);
    } else if (StartsWith(working, "func.") || StartsWith(working, "tool.")) {
        working = working.substr(5);
    }
    return Lower(Trim(working));
}

// Without an action, the assistant answers the help topic the call names (help_topic, else helpTopic).
void PromoteHelpTopic(int32_t doc) {
    const ToolArgs args(doc);
    if (!Trim(args.String("action")).empty()) {
        return;
    }
    std::wstring topic = args.WideText("help_topic");
    if (Trim(Utf8(topic)).empty()) {
        topic = args.WideText("helpTopic");
    }
    if (!Trim(Utf8(topic)).empty()) {
        W_JSON_SetStringByPath(doc, ToolArgs::WidePath("action"), topic);
    }
}

int32_t CallAssistant(int32_t doc) {
    std::string code;
    std::string message;
    if (!INT_CheckToolArguments(kAssistantToolIndex, doc, code, message)) {
        return ErrorResult(code, message);
    }
    PromoteHelpTopic(doc);
    return INT_DispatchAssistantTool(doc, "zol_server_assistant");
}

// A registered tool: its name resolved, its eligibility, its arguments and the user's confirmation checked, then
// its family's dispatcher. `logName` becomes the canonical name once it is known.
int32_t CallRegisteredTool(const std::string& working, int32_t doc, std::string& logName) {
    std::string code;
    std::string message;
    std::string canonical;
    const int32_t index = INT_ResolveToolAlias(working, canonical, code, message);
    if (index < 1) {
        return ErrorResult(code, message);
    }
    if (!INT_IsToolCallEligible(index)) {
        return ErrorResult(INT_GetToolIneligibleReason(index),
                           "Tool '" + working + "' is not eligible in the current build or registration policy.");
    }
    if (!INT_CheckToolArguments(index, doc, code, message)) {
        return ErrorResult(code, message);
    }
    // An "ask" tool runs only after the user said Yes; the question is asked outside any lock of ours.
    int32_t refusal = 0;
    if (MCP_ConfirmToolCallOrRefuse(canonical, doc, refusal) == 0) {
        return refusal;
    }
    const std::string lowered = Lower(canonical);
    logName = lowered;
    W_JSON_SetStringByPath(doc, L"params.name", Wide(lowered));
    W_JSON_SetStringByPath(doc, L"name", Wide(lowered));
    const int32_t result = INT_DispatchCategorizedTool(lowered, doc);
    if (result > 0) {
        return result;
    }
    return ErrorResult("DISPATCH_FAILED",
                       "Tool '" + canonical + "' is registered and eligible, but its dispatcher returned no result.");
}

int32_t CallTool(const std::string& requested, int32_t doc, std::string& logName) {
    if (requested.empty()) {
        return ErrorResult("TOOL_NOT_FOUND",
                           "Missing tool name. Tip: call tools/list or use zol_server_assistant with "
                           "help_topic= list_direct_access_tools.");
    }
    const std::string working = CallableName(requested);
    logName = working;
    plain::Log(kLogInfo, "Handling tool call: '" + working + "' (orig='" + requested + "')");
    if (working == "zol_server_assistant") {
        return CallAssistant(doc);
    }
    const int32_t catalog = INT_HandleToolCatalog(working, doc);
    if (catalog > 0) {
        return catalog;
    }
    return CallRegisteredTool(working, doc, logName);
}

}  // namespace

int32_t DispatchToolsCall(int32_t doc) {
    const std::string requested = INT_GetRequestedToolName(doc);
    std::string logName = requested;
    const int32_t result = CallTool(requested, doc, logName);
    // Whatever built a failed result, MCP clients recognise it by "isError".
    MCP_MarkErrorResult(result);
    LogFinal(logName, result);
    return result;
}

std::string INT_FindClosestToolInCategory(const std::string& category, const std::string& function) {
    const std::string prefix = Upper(category) + "::";
    std::vector<std::string> candidates;
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 1; i <= upper; ++i) {
        const ToolFullDef& def = g_mcp_AllTools[i];
        if (def.nameId < 1 || def.enabled == 0) {
            continue;
        }
        const std::string name = MCP_ToolTextUtf8(def.nameId);
        if (!StartsWith(Upper(name), prefix)) {
            continue;
        }
        const size_t start = prefix.size();
        const size_t end = name.find("::", start);
        const std::string fn = Lower(name.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!fn.empty()) {
            candidates.push_back(fn);
        }
    }
    if (candidates.empty()) {
        return std::string();
    }
    return UTL_BuildDidYouMeanHint(function, candidates);
}

// --- argument readers

std::string INT_ReadArgAnyForm(int32_t doc, const std::string& name) {
    for (const std::string& place : ArgPlaces(name)) {
        const std::wstring path = Wide(place);
        if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeString) {
            continue;
        }
        const std::string value = Trim(Utf8(W_JSON_GetStringByPath(doc, path)));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

std::string INT_ReadRawArgAtPath(int32_t doc, const std::string& path) {
    if (doc <= 0) {
        return std::string();
    }
    const int32_t node = W_JSON_FindNodeByPath(doc, Wide(path));
    if (node <= 0) {
        return std::string();
    }
    if (W_JSON_Node_GetType(node) == kJsonTypeString) {
        return Trim(Utf8(W_JSON_GetStringByNode(node)));
    }
    return Trim(Utf8(W_JSON_Node_ToString(node, 0, 0)));
}

std::string INT_ReadRawArgAnyForm(int32_t doc, const std::string& name) {
    for (const std::string& path : ArgPlaces(name)) {
        std::string value = INT_ReadRawArgAtPath(doc, path);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

int32_t INT_ReadBoolAtPath(int32_t doc, const std::string& path, int32_t& found, int32_t defaultValue) {
    found = 0;
    if (doc <= 0) {
        return defaultValue;
    }
    const std::wstring wpath = Wide(path);
    const int32_t type = W_JSON_GetTypeByPath(doc, wpath);
    if (type == 0 || type == kJsonTypeObject || type == kJsonTypeArray || type == kJsonTypeNull) {
        return defaultValue;
    }
    found = 1;
    return W_JSON_GetBooleanByPath(doc, wpath) != 0 ? 1 : 0;
}

int32_t INT_ReadBoolArgAnyForm(int32_t doc, const std::string& name, int32_t defaultValue, int32_t& found) {
    for (const std::string& path : ArgPlaces(name)) {
        const int32_t v = INT_ReadBoolAtPath(doc, path, found, defaultValue);
        if (found != 0) {
            return v;
        }
    }
    found = 0;
    return defaultValue;
}

int32_t INT_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    const std::string t = Upper(Trim(text));
    if (t.empty()) {
        return defaultValue;
    }
    for (const char* w : {"TRUE", "1", "-1", "YES", "ON", "ENABLED", "Y", "T"}) {
        if (t == w) {
            return 1;
        }
    }
    for (const char* w : {"FALSE", "0", "NO", "OFF", "DISABLED", "N", "F"}) {
        if (t == w) {
            return 0;
        }
    }
    // Any other text: its leading decimal number decides when it is not 0.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    bool nonZero = false;
    bool digits = false;
    for (bool fraction = false; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    if (digits && nonZero) {
        return 1;
    }
    return defaultValue;
}
