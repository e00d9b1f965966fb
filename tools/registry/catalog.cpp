#include "tools/registry/catalog.h"

#include <cmath>
#include <vector>

#include "config/tool_result.h"
#include "core/base_files.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/io_args.h"
#include "tools/registry/reg_mode.h"
#include "core/plain_text.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tools_list.h"

using plain::Lower;
using plain::StartsWith;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

const char kBridgeHint[] =
    "ToolCatalog lists eligible canonical leaf tools. In Short mode, use ToolCatalog.CallTool for discovery-first "
    "execution; direct canonical calls remain supported for compatibility. The fastest BaseDir bootstrap is "
    "SystemTools_GetBaseDir, or ToolCatalog.CallTool with tool_name SystemTools::GetBaseDir.";

// What a sub-command produced: an error payload, an answer document, or a finished result that is returned
// without the ClientResponse wrapping. At most one is set.
struct CatalogOutcome {
    int32_t error = 0;
    int32_t answer = 0;
    int32_t finished = 0;
};

CatalogOutcome Error(const std::string& code, const std::string& message) {
    CatalogOutcome o;
    o.error = MCP_BuildErrorPayload(code, message);
    return o;
}

CatalogOutcome Answer(int32_t doc) {
    CatalogOutcome o;
    o.answer = doc;
    return o;
}

// A ClientResponse whose single text is the compact JSON of `doc`, which is freed. Failed ones carry isError.
int32_t WrapDoc(const char* status, int32_t doc) {
    const JsonDoc owned(doc);
    const std::wstring text = W_JSON_ToString(owned.get(), 0, 0);
    const int32_t response = DEBUG_UTL_BuildClientResponse(status, text);
    MCP_MarkErrorResult(response);
    return response;
}

int32_t FailedPayloadResponse(const std::string& code, const std::string& message) {
    const int32_t payload = MCP_BuildErrorPayload(code, message);
    return payload > 0 ? WrapDoc("FAILED", payload) : 0;
}

// The category part of a registered name: the text before its first "::" when that starts after the first
// character, else "".
std::string CategoryPart(const std::string& name) {
    const size_t pos = name.find("::");
    return (pos == std::string::npos || pos == 0) ? std::string() : name.substr(0, pos);
}

// The listed tools: registry records from the second on that are eligible by category.
template <typename Fn>
void ForEachListedTool(Fn fn) {
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 2; i <= upper; ++i) {
        if (INT_IsToolEligibleByCategory(i)) {
            fn(i, MCP_ToolNameUtf8(i));
        }
    }
}

std::string StringAt(int32_t doc, const std::string& path) {
    const std::wstring w = Wide(path);
    if (W_JSON_GetTypeByPath(doc, w) != kJsonTypeString) {
        return std::string();
    }
    return Trim(Utf8(W_JSON_GetStringByPath(doc, w)));
}

// The leading decimal number of a text (blanks skipped), 0 when it has none.
double LeadingNumber(const std::string& text) {
    const std::string t = Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    const size_t digitsStart = i;
    while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) {
        ++i;
    }
    if (i == digitsStart) {
        return 0.0;
    }
    try {
        return std::stod(t.substr(0, i));
    } catch (...) {
        return 0.0;
    }
}

CatalogOutcome FullToolList() {
    const JsonDoc payload(MCP_BuildToolsListPayload());
    if (!payload) {
        return CatalogOutcome{};
    }
    const std::wstring text = W_JSON_ToString(payload.get(), 0, 0);
    CatalogOutcome o;
    JsonDoc wrapper(W_JSON_ParseString(L"{}"));
    if (wrapper && W_JSON_SetRawJsonByPath(wrapper.get(), L"tools", text) == 0) {
        o.finished = wrapper.release();
        return o;
    }
    o.finished = DEBUG_UTL_BuildClientResponse("COMPLETED", text);
    return o;
}

CatalogOutcome ListTools(int32_t doc, const std::string& category) {
    if (category.empty()) {
        return Error("MISSING_CATEGORY", "Parameter 'category' is required.");
    }
    const std::string canonical = INT_ResolveCatalogCategory(category);
    if (canonical.empty()) {
        return Error("INVALID_CATEGORY", "Unknown or disabled category '" + category + "'.");
    }
    const int32_t includeSchema = INT_ReadIncludeSchemaFlag(doc);
    std::string pattern;
    for (const char* key : {"name_pattern", "pattern", "filter", "query"}) {
        pattern = INT_ReadArgAnyForm(doc, key);
        if (!pattern.empty()) {
            break;
        }
    }
    return Answer(INT_BuildCatalogToolsDoc(canonical, includeSchema, pattern));
}

CatalogOutcome GetToolSchema(int32_t doc) {
    const std::string name = INT_ReadArgAnyForm(doc, "tool_name");
    if (name.empty()) {
        return Error("MISSING_TOOL_NAME", "Parameter 'tool_name' is required.");
    }
    const int32_t index = INT_ResolveCallableToolIndex(name);
    if (index == 0) {
        return Error("TOOL_NOT_FOUND", "Tool '" + name + "' not found or not enabled.");
    }
    return Answer(INT_BuildCatalogToolSchemaDoc(index));
}

// The arguments text of a bridge call; false (with the error outcome set) when explicit arguments are unusable.
bool BridgeArgumentsText(int32_t doc, const std::string& target, std::string& text, CatalogOutcome& failure) {
    text.clear();
    for (const char* name : {"arguments", "args", "tool_arguments", "input", "payload"}) {
        text = INT_ReadRawArgAtPath(doc, ToolArgs::Path(name));
        if (text.empty()) {
            text = INT_ReadRawArgAtPath(doc, std::string("arguments.") + name);
        }
        if (!text.empty()) {
            break;
        }
    }
    const char* const jsonNames[] = {"arguments_json", "args_json", "tool_arguments_json", "input_json",
                                     "payload_json"};
    if (text.empty()) {
        for (const char* name : jsonNames) {
            text = INT_ReadRawArgAnyForm(doc, name);
            if (!text.empty()) {
                break;
            }
        }
    }
    if (text.empty()) {
        const ToolArgs args(doc);
        bool explicitJson = false;
        for (const char* name : jsonNames) {
            explicitJson = explicitJson || args.Has(name) || INT_JsonPathExists(doc, std::string("arguments.") + name);
        }
        if (explicitJson) {
            plain::Log(kLogWarn, "ToolCatalog.CallTool: explicit arguments_json for tool '" + target +
                                     "' was empty or unreadable");
            failure = Error("INVALID_ARGUMENTS_JSON", "Provided arguments object/json is not valid JSON.");
            return false;
        }
        text = MCP_IO_CollectInlineArgs(doc);
        if (text.empty()) {
            text = "{}";
            plain::Log(kLogDebug,
                       "ToolCatalog.CallTool: tool '" + target + "' omitted arguments payload; defaulting to {}.");
            return true;
        }
    }
    if (Trim(text) == "{}") {
        plain::Log(kLogDebug,
                   "ToolCatalog.CallTool: tool '" + target + "' provided explicit empty arguments object {}.");
    }
    return true;
}

// Replaces a result without "content" by a ClientResponse; the old result is freed once the replacement exists.
int32_t EnsureClientResponse(int32_t result) {
    if (INT_JsonPathExists(result, "content")) {
        return result;
    }
    JsonDoc old(result);
    const std::string code = StringAt(result, "error_code");
    const std::string message = StringAt(result, "error_message");
    int32_t replacement = 0;
    if (!code.empty() || !message.empty()) {
        std::string text = "Tool call failed.";
        if (!code.empty()) {
            text += " [" + code + "]";
        }
        if (!message.empty()) {
            text += " " + message;
        }
        replacement = DEBUG_UTL_BuildClientResponse("FAILED", Wide(text));
    } else {
        std::wstring text = W_JSON_ToString(result, 0, 0);
        if (text.empty()) {
            text = L"{}";
        }
        replacement = DEBUG_UTL_BuildClientResponse("COMPLETED", text);
    }
    if (replacement <= 0) {
        return old.release();
    }
    return replacement;
}

// The bridge answers with one of four status words. The families answer with more ("ERROR", lower-case
// words, "ok", "success", "done", "pending", or none at all for a plain text result): failures become "FAILED",
// work that goes on "PROCESSING", and every other answer stays a success ("COMPLETED").
void NormaliseBridgeStatus(int32_t result) {
    const std::string status = Upper(StringAt(result, "status"));
    if (status == "COMPLETED" || status == "FAILED" || status == "PROCESSING" || status == "RUNNING") {
        return;
    }
    const bool failed = status == "ERROR" || status == "FAIL" || status == "FAILURE" || status == "TIMEOUT" ||
                        status == "CANCELLED" || status == "CANCELED" ||
                        (W_JSON_GetTypeByPath(result, L"isError") == kJsonTypeBoolean &&
                         W_JSON_GetBooleanByPath(result, L"isError") != 0) ||
                        !StringAt(result, "error_code").empty();
    const bool ongoing = status == "PENDING" || status == "QUEUED" || status == "SCHEDULED" || status == "ACCEPTED";
    W_JSON_SetStringByPath(result, L"status", failed ? L"FAILED" : (ongoing ? L"PROCESSING" : L"COMPLETED"));
}

// The tool a bridge call names: tool_name (as an argument, then in the arguments form), its synonyms in every
// form, then name.
std::string BridgeTarget(int32_t doc) {
    const ToolArgs args(doc);
    std::string target = Trim(args.String("tool_name"));
    if (target.empty()) {
        target = StringAt(doc, "arguments.tool_name");
    }
    for (const char* key : {"tool_name", "tool", "target_tool", "target", "function", "action"}) {
        if (!target.empty()) {
            break;
        }
        target = INT_ReadArgAnyForm(doc, key);
    }
    if (target.empty()) {
        target = Trim(args.String("name"));
    }
    if (target.empty()) {
        target = StringAt(doc, "arguments.name");
    }
    return target;
}

// The bridge's arguments object as text, with the request's id as "request_id" (unless given) and
// "rpc_request_id"; false with the error outcome set when the text is no JSON object.
bool BridgeArgumentsObject(double id, const std::string& target, std::string& argsText, CatalogOutcome& failure) {
    const JsonDoc args(W_JSON_ParseString(Wide(argsText)));
    if (!args) {
        plain::Log(kLogWarn, "ToolCatalog.CallTool: invalid arguments JSON for tool '" + target + "'");
        failure = Error("INVALID_ARGUMENTS_JSON", "Provided arguments object/json is not valid JSON.");
        return false;
    }
    const size_t first = argsText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || argsText[first] != '{') {
        plain::Log(kLogWarn, "ToolCatalog.CallTool: arguments JSON for tool '" + target + "' must be an object.");
        failure = Error("INVALID_ARGUMENTS_JSON", "Provided arguments object/json must be a JSON object.");
        return false;
    }
    if (id != 0.0) {
        const int32_t type = W_JSON_GetTypeByPath(args.get(), L"request_id");
        if (type == 0 || type == kJsonTypeNull ||
            Trim(Utf8(W_JSON_GetValueAsString(args.get(), L"request_id"))).empty()) {
            W_JSON_ObjectSetNumberByPath(args.get(), L"request_id", id);
        }
        W_JSON_ObjectSetNumberByPath(args.get(), L"rpc_request_id", id);
        argsText = Utf8(W_JSON_ToString(args.get(), 0, 0));
    }
    return true;
}

CatalogOutcome CallTool(int32_t doc) {
    std::string target = BridgeTarget(doc);
    if (target.empty()) {
        return Error("MISSING_TOOL_NAME", "Parameter 'tool_name' is required.");
    }
    std::string self = Lower(target);
    if (StartsWith(self, "toolcatalog.")) {
        self = "toolcatalog::" + self.substr(12);
    }
    if (self == "toolcatalog::calltool") {
        return Error("INVALID_TARGET", "ToolCatalog.CallTool cannot call itself.");
    }

    std::string canonical;
    std::string code;
    std::string message;
    const int32_t index = INT_ResolveToolAlias(target, canonical, code, message);
    if (index < 1) {
        return Error(code.empty() ? "UNKNOWN_TOOL" : code, message);
    }
    if (!INT_IsToolCallEligible(index)) {
        return Error(INT_GetToolIneligibleReason(index),
                     "Target tool '" + target + "' is not eligible in the current build or registration policy.");
    }
    target = canonical;

    std::string argsText;
    CatalogOutcome failure;
    if (!BridgeArgumentsText(doc, target, argsText, failure)) {
        return failure;
    }
    const double id = std::nearbyint(LeadingNumber(Utf8(W_JSON_GetValueAsString(doc, L"id"))));
    if (!BridgeArgumentsObject(id, target, argsText, failure)) {
        return failure;
    }
    const JsonDoc bridge(W_JSON_ParseString(L"{}"));
    if (!bridge) {
        return Error("INTERNAL_ERROR", "Failed to allocate bridge request.");
    }
    if (id != 0.0) {
        W_JSON_ObjectSetNumberByPath(bridge.get(), L"id", id);
    }
    W_JSON_SetStringByPath(bridge.get(), L"params.name", Wide(canonical));
    W_JSON_SetRawJsonByPath(bridge.get(), L"params.arguments", Wide(argsText));
    int32_t result = DispatchToolsCall(bridge.get());
    if (result <= 0) {
        return Error("DISPATCH_FAILED", "Bridge dispatch failed for target tool '" + target + "'.");
    }
    result = EnsureClientResponse(result);
    NormaliseBridgeStatus(result);
    MCP_MarkErrorResult(result);
    CatalogOutcome o;
    o.finished = result;
    return o;
}

}  // namespace

int32_t INT_HandleToolCatalog(const std::string& name, int32_t doc) {
    const std::string original = Trim(name);
    std::string n = Lower(original);
    CatalogOutcome o;
    if (n == "list_tools" || n == "list::tools" || n == "list.tools") {
        o = FullToolList();
    } else {
        // The text after the "list." / "list::" prefix as the client wrote it (lower-casing keeps positions).
        std::string listRest;
        if (StartsWith(n, "toolcatalog.")) {
            n = "toolcatalog::" + n.substr(12);
        }
        if (StartsWith(n, "list::")) {
            listRest = original.substr(6);
            n = "list." + n.substr(6);
        } else if (StartsWith(n, "list.")) {
            listRest = original.substr(5);
        }
        if (n == "toolcatalog::listcategories") {
            o = Answer(INT_BuildCatalogCategoriesDoc());
        } else if (n == "toolcatalog::listtools") {
            o = ListTools(doc, INT_ReadArgAnyForm(doc, "category"));
        } else if (n == "toolcatalog::gettoolschema") {
            o = GetToolSchema(doc);
        } else if (n == "toolcatalog::calltool") {
            o = CallTool(doc);
        } else if (StartsWith(n, "list.")) {
            o = ListTools(doc, Trim(listRest));
        } else {
            return 0;
        }
    }
    if (o.finished > 0) {
        return o.finished;
    }
    if (o.error > 0) {
        return WrapDoc("FAILED", o.error);
    }
    if (o.answer > 0) {
        return WrapDoc("COMPLETED", o.answer);
    }
    return FailedPayloadResponse("INTERNAL_ERROR", "Virtual catalog dispatch failed.");
}

int32_t INT_BuildCatalogCategoriesDoc() {
    std::vector<std::string> names;
    std::vector<std::string> keys;
    std::vector<int32_t> counts;
    ForEachListedTool([&](int32_t, const std::string& toolName) {
        const std::string cat = CategoryPart(toolName);
        if (Trim(cat).empty()) {
            return;
        }
        const std::string key = Upper(cat);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == key) {
                ++counts[k];
                return;
            }
        }
        keys.push_back(key);
        names.push_back(cat);
        counts.push_back(1);
    });
    const int32_t doc = W_JSON_ParseString(L"{\"categories\":[]}");
    if (doc <= 0) {
        return 0;
    }
    for (size_t k = 0; k < names.size(); ++k) {
        const int32_t level = MCP_RegCategory_GetLevel(names[k]);
        const std::wstring item = L"categories[" + std::to_wstring(k) + L"]";
        W_JSON_SetStringByPath(doc, item + L".name", Wide(names[k]));
        W_JSON_ObjectSetNumberByPath(doc, item + L".enabled_tools", counts[k]);
        W_JSON_ObjectSetNumberByPath(doc, item + L".registration_level", level);
        W_JSON_SetStringByPath(doc, item + L".registration_mode",
                               level == 0 ? L"OFF" : (level == 1 ? L"ESSENTIAL" : L"ON"));
    }
    W_JSON_ObjectSetNumberByPath(doc, L"count", static_cast<double>(names.size()));
    return doc;
}

int32_t INT_BuildCatalogToolsDoc(const std::string& category, int32_t includeSchema, const std::string& pattern) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0) {
        return 0;
    }
    W_JSON_SetStringByPath(doc, L"category", Wide(category));
    W_JSON_ObjectSetNumberByPath(doc, L"include_schema", includeSchema == 1 ? 1 : 0);
    W_JSON_SetStringByPath(doc, L"mode", includeSchema == 1 ? L"schema" : L"summary");
    W_JSON_SetStringByPath(doc, L"usage_hint",
                           L"Default is summary mode. Set include_schema=true for full tool schemas.");
    W_JSON_SetStringByPath(doc, L"call_hint",
                           L"Pass tool arguments as JSON key/value pairs, e.g. {\"formula\":\"4+66\"}.");
    W_JSON_SetStringByPath(doc, L"short_mode_note", Wide(kBridgeHint));
    W_JSON_SetStringByPath(doc, L"bridge_hint", Wide(kBridgeHint));
    W_JSON_ObjectSetNumberByPath(doc, L"direct_call_supported", 1);
    W_JSON_EnsureArrayByPath(doc, L"tools");
    W_JSON_EnsureArrayByPath(doc, L"tool_names");
    W_JSON_EnsureArrayByPath(doc, L"tool_names_canonical");
    if (MCP_RegCategory_GetLevel(category) == 0) {
        W_JSON_ObjectSetNumberByPath(doc, L"count", 0);
        return doc;
    }
    W_JSON_SetStringByPath(doc, L"name_pattern", Wide(Trim(pattern)));
    const std::string categoryKey = Upper(Trim(category));
    const std::string upperPattern = Upper(Trim(pattern));
    std::string stripped;
    for (char c : upperPattern) {
        if (c != '*' && c != '%' && c != '?') {
            stripped += c;
        }
    }
    int32_t count = 0;
    ForEachListedTool([&](int32_t index, const std::string& toolName) {
        if (Upper(Trim(CategoryPart(toolName))) != categoryKey) {
            return;
        }
        const std::string upperName = Upper(toolName);
        if (!upperPattern.empty() && ISLIKE(upperName, upperPattern) == 0 && !stripped.empty() &&
            upperName.find(stripped) == std::string::npos) {
            return;
        }
        const ToolFullDef& def = g_mcp_AllTools[index];
        int32_t entry = 0;
        if (includeSchema == 1) {
            entry = INT_NormalizeToolSchemaForList(def);
            if (entry <= 0) {
                return;
            }
        } else {
            entry = W_JSON_ParseString(L"{}");
            if (entry <= 0) {
                return;
            }
            W_JSON_SetStringByPath(entry, L"name", MCP_ToolText(def.nameId));
            W_JSON_SetStringByPath(entry, L"title", MCP_ToolText(def.titleId));
            W_JSON_SetStringByPath(entry, L"description", MCP_ToolText(def.descriptionId));
        }
        const JsonDoc owned(entry);
        W_JSON_ObjectSetNumberByPath(entry, L"essential", INT_IsToolEssential(index));
        W_JSON_ArrayAppendRaw(doc, L"tools", W_JSON_ToString(entry, 0, 0));
        W_JSON_ArrayAppendString(doc, L"tool_names", MCP_ToolText(def.nameId));
        W_JSON_ArrayAppendString(doc, L"tool_names_canonical", MCP_ToolText(def.nameId));
        ++count;
    });
    W_JSON_ObjectSetNumberByPath(doc, L"count", count);
    if (count == 0) {
        W_JSON_SetStringByPath(
            doc, L"next_step",
            L"No tools matched. Try removing name_pattern/filter or use ToolCatalog.ListCategories.");
    } else if (includeSchema != 1) {
        W_JSON_SetStringByPath(doc, L"next_step",
                               L"Pick one tool from tool_names, then call it directly or inspect its schema via "
                               L"ToolCatalog.GetToolSchema.");
    }
    return doc;
}

int32_t INT_BuildCatalogToolSchemaDoc(int32_t index) {
    if (index < 1 || index > MCP_ToolCount()) {
        return 0;
    }
    const ToolFullDef& def = g_mcp_AllTools[index];
    const JsonDoc entry(INT_NormalizeToolSchemaForList(def));
    if (!entry) {
        return W_JSON_ParseString(L"{\"found\":0}");
    }
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0) {
        return 0;
    }
    W_JSON_SetRawJsonByPath(doc, L"tool", W_JSON_ToString(entry.get(), 0, 0));
    W_JSON_ObjectSetNumberByPath(doc, L"found", 1);
    W_JSON_ObjectSetNumberByPath(doc, L"essential", INT_IsToolEssential(index));
    W_JSON_SetStringByPath(doc, L"call_bridge", L"ToolCatalog.CallTool");
    W_JSON_SetStringByPath(
        doc, L"call_bridge_example",
        L"{\"tool_name\":\"" + W_JSON_EscapeString(MCP_ToolText(def.nameId)) + L"\",\"arguments\":{}}");
    W_JSON_ObjectSetNumberByPath(doc, L"direct_call_supported", 1);
    W_JSON_SetStringByPath(doc, L"execution_note",
                           L"Canonical direct tool calls are supported; ToolCatalog.CallTool remains available as a "
                           L"compatibility bridge.");
    return doc;
}

std::string INT_ResolveCatalogCategory(const std::string& category) {
    const std::string key = Upper(Trim(category));
    if (key.empty()) {
        return std::string();
    }
    std::string found;
    ForEachListedTool([&](int32_t, const std::string& toolName) {
        const std::string cat = Trim(CategoryPart(toolName));
        if (found.empty() && !cat.empty() && Upper(cat) == key) {
            found = cat;
        }
    });
    return found;
}

int32_t INT_ResolveCallableToolIndex(const std::string& name) {
    std::string canonical;
    std::string code;
    std::string message;
    const int32_t index = INT_ResolveToolAlias(name, canonical, code, message);
    return (index > 0 && INT_IsToolCallEligible(index)) ? index : 0;
}

int32_t INT_ReadIncludeSchemaFlag(int32_t doc) {
    for (const char* key : {"include_schema", "schema", "with_schema", "include_schema_text", "details"}) {
        int32_t found = 0;
        const int32_t v = INT_ReadBoolArgAnyForm(doc, key, 0, found);
        if (found != 0) {
            return v;
        }
    }
    return 0;
}
