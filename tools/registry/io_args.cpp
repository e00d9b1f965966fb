#include "tools/registry/io_args.h"

#include <vector>

#include "json/json.h"
#include "json/json_doc.h"
#include "core/plain_text.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tools_list.h"

using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

// Members of a catalog bridge call that name the target or carry its arguments, never arguments themselves.
const char* const kBridgeKeys[] = {
    "TOOL_NAME", "NAME",           "TOOL",      "TARGET_TOOL",         "TARGET",     "FUNCTION",
    "ACTION",    "ARGUMENTS",      "ARGS",      "TOOL_ARGUMENTS",      "INPUT",      "PAYLOAD",
    "PARAMS",    "ARGUMENTS_JSON", "ARGS_JSON", "TOOL_ARGUMENTS_JSON", "INPUT_JSON", "PAYLOAD_JSON",
};

bool IsBridgeKey(const std::string& name) {
    const std::string u = Upper(name);
    for (const char* k : kBridgeKeys) {
        if (u == k) {
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t INT_IO_ArgExists(int32_t doc, const std::string& path) {
    return INT_JsonPathExists(doc, path) ? 1 : 0;
}

bool INT_IO_NodeExists(int32_t doc, const std::string& path) {
    return !path.empty() && INT_JsonPathExists(doc, path);
}

std::string MCP_IO_CollectInlineArgs(int32_t doc) {
    if (doc <= 0 || W_JSON_GetTypeByPath(doc, L"params.arguments") != kJsonTypeObject) {
        return std::string();
    }
    const std::string keys = Utf8(W_JSON_ObjectGetKeys(doc, L"params.arguments"));
    if (keys.empty()) {
        return std::string();
    }
    const JsonDoc owned(W_JSON_ParseString(L"{}"));
    const int32_t out = owned.get();
    if (!owned) {
        return std::string();
    }
    std::vector<std::string> names;
    W_JSON_SplitString(keys, ",", names);
    for (const std::string& raw : names) {
        const std::string name = Trim(raw);
        if (name.empty() || name.find_first_of(".[]") != std::string::npos || IsBridgeKey(name)) {
            continue;
        }
        const std::wstring member = ToolArgs::WidePath(name);
        const int32_t node = W_JSON_FindNodeByPath(doc, member);
        if (node <= 0) {
            continue;
        }
        const std::wstring json = W_JSON_Node_ToString(node, 0, 0);
        if (json.empty()) {
            continue;
        }
        if (W_JSON_SetRawJsonByPath(out, Wide(name), json) != 0) {
            const std::wstring text =
                W_JSON_Node_GetType(node) == kJsonTypeString ? W_JSON_GetStringByNode(node) : std::wstring();
            W_JSON_SetStringByPath(out, Wide(name), text);
        }
    }
    const std::string text = Utf8(W_JSON_ToString(out, 0, 0));
    return (text.empty() || text == "{}") ? std::string() : text;
}
