#include "tools/registry/tool_io_args.h"

#include "json/json.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "tools/registry/tool_args.h"

using plain::NumB;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr size_t kDebugValueChars = 50;  // characters of a read value shown in the debug line

// The synonyms of "query" under "params.arguments", in the order the query aliases try them.
const char* const kQueryAliasKeys[] = {"prompt",      "text",        "message",    "input",   "request",
                                       "instruction", "user_prompt", "userPrompt", "question"};

int32_t NodeAt(int32_t doc, const std::string& path) {
    if (doc <= 0 || path.empty()) {
        return 0;
    }
    return W_JSON_FindNodeByPath(doc, Wide(path));
}

std::string NodeJson(int32_t node) {
    return Utf8(W_JSON_Node_ToString(node, 0, 0));
}

// The numeric value of a number node; false when its stored text is no number.
bool NodeNumber(int32_t node, double& value) {
    try {
        value = std::stod(Utf8(JSON_Node_GetValue(node)));
        return true;
    } catch (...) {
        return false;
    }
}

bool BlankText(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A text from a JSON value: empty values not allowed and a blank text give 2 (out empty), an empty text -1.
int32_t JsonTextStatus(const std::string& json, int32_t allowEmpty, std::string& text) {
    if (allowEmpty == 0 && !json.empty() && BlankText(json)) {
        return 2;
    }
    if (json.empty()) {
        return -1;
    }
    text = json;
    return 1;
}

}  // namespace

int32_t INT_IO_BoolWord(const std::string& word) {
    const std::string w = Upper(Trim(word));
    if (w == "TRUE" || w == "1" || w == "YES" || w == "ON" || w == "ENABLED") {
        return 1;
    }
    if (w == "FALSE" || w == "0" || w == "NO" || w == "OFF" || w == "DISABLED") {
        return 0;
    }
    return -1;
}

bool INT_IO_ReadStringArg(int32_t doc, const std::string& path, std::string& text, int32_t& status) {
    text.clear();
    status = 0;
    return JSON_ReadArgString(doc, path, text, 0, 0, 0, 0, 0, 1, ",", &status) != 0;
}

int32_t INT_IO_ReadJsonStringByPath(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text) {
    text.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return 0;
    }
    const int32_t type = W_JSON_Node_GetType(node);
    plain::Log(kLogDebug,
               "INT_IO_ReadJsonStringByPath: NodeID=" + NumB(node) + " Type=" + NumB(type) + " Path=" + path);
    if (type != kJsonTypeString) {
        plain::Log(kLogDebug, "INT_IO_ReadJsonStringByPath: No content for Type=" + NumB(type) + " Path=" + path);
        return -1;
    }
    const std::wstring value = W_JSON_GetStringByNode(node);
    plain::Log(kLogDebug, "INT_IO_ReadJsonStringByPath: Extracted='" + Utf8(value.substr(0, kDebugValueChars)) +
                              "' len=" + NumB(static_cast<int64_t>(value.size())) + " Return=" + NumB(0));
    std::string v = Utf8(value);
    if (allowEmpty != 0 || !Trim(v).empty()) {
        text.swap(v);
        return 1;
    }
    return 2;
}

int32_t INT_IO_ReadPathArg(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text) {
    text.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return 0;
    }
    const int32_t type = W_JSON_Node_GetType(node);
    if (type == kJsonTypeString) {
        return INT_IO_ReadJsonStringByPath(doc, path, allowEmpty, text);
    }
    if (type != kJsonTypeObject) {
        return -1;
    }
    for (const char* member : {".abs", ".input", ".path", ".value"}) {
        const int32_t r = INT_IO_ReadJsonStringByPath(doc, path + member, allowEmpty, text);
        if (r == 1 || r == 2 || r == -1) {
            return r;
        }
    }
    return -1;
}

int32_t INT_IO_ReadMemoryKeyArg(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text) {
    text.clear();
    const int32_t r = INT_IO_ReadJsonStringByPath(doc, path, allowEmpty, text);
    if (r != -1) {
        return r;
    }
    const int32_t node = NodeAt(doc, path);
    if (W_JSON_Node_GetType(node) == kJsonTypeObject) {
        for (const char* member :
             {".memory_key", ".source_memory_key", ".source_key", ".key", ".name", ".id", ".value", ".text"}) {
            const int32_t m = INT_IO_ReadJsonStringByPath(doc, path + member, allowEmpty, text);
            if (m == 1 || m == 2) {
                return m;
            }
        }
        text.clear();
        return -1;
    }
    return JsonTextStatus(NodeJson(node), allowEmpty, text);
}

int32_t INT_IO_ReadJsonTextAnyByPath(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text) {
    text.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return -2;
    }
    const int32_t type = W_JSON_Node_GetType(node);
    if (type == kJsonTypeString) {
        return INT_IO_ReadJsonStringByPath(doc, path, allowEmpty, text);
    }
    if (type == kJsonTypeNull) {
        return 2;
    }
    if (type == kJsonTypeObject) {
        const int32_t value = W_JSON_Node_FindChildByName(node, L"value");
        if (value > 0) {
            const int32_t vtype = W_JSON_Node_GetType(value);
            if (vtype == kJsonTypeString) {
                return INT_IO_ReadJsonStringByPath(doc, path + ".value", allowEmpty, text);
            }
            if (vtype == kJsonTypeNull) {
                return 2;
            }
            return JsonTextStatus(NodeJson(value), allowEmpty, text);
        }
    }
    return JsonTextStatus(NodeJson(node), allowEmpty, text);
}

bool INT_IO_ReadJsonAsText(int32_t doc, const std::string& path, std::string& text, int32_t allowEmpty) {
    text.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return false;
    }
    switch (W_JSON_Node_GetType(node)) {
        case kJsonTypeString: {
            std::string v = Utf8(W_JSON_GetStringByNode(node));
            if (allowEmpty == 0 && v.empty()) {
                return false;
            }
            text.swap(v);
            return true;
        }
        case kJsonTypeNumber:
            text = Trim(Utf8(JSON_Node_GetValue(node)));
            return true;
        case kJsonTypeBoolean:
            text = Upper(Trim(Utf8(JSON_Node_GetValue(node)))) == "TRUE" ? "true" : "false";
            return true;
        case kJsonTypeNull:
            return allowEmpty != 0;
        case kJsonTypeObject:
        case kJsonTypeArray:
            text = NodeJson(node);
            return !text.empty();
        default:
            return false;
    }
}

bool INT_IO_ReadJsonValueTolerant(int32_t doc,
                                  const std::string& path,
                                  std::string& text,
                                  std::string& code,
                                  std::wstring& message) {
    text.clear();
    code.clear();
    message.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        code = "NOT_FOUND";
        message = L"Path not found: " + Wide(path);
        return false;
    }
    const int32_t type = W_JSON_Node_GetType(node);
    if (type == kJsonTypeObject || type == kJsonTypeArray) {
        text = NodeJson(node);
    } else if (type == kJsonTypeString) {
        text = Utf8(W_JSON_GetStringByNode(node));
    }
    return true;
}

int32_t INT_IO_ReadJsonBoolByPath(int32_t doc, const std::string& path, int32_t defaultValue) {
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return defaultValue;
    }
    switch (W_JSON_Node_GetType(node)) {
        case kJsonTypeBoolean:
            return Upper(Trim(Utf8(JSON_Node_GetValue(node)))) == "TRUE" ? 1 : 0;
        case kJsonTypeNumber: {
            double v = 0.0;
            return NodeNumber(node, v) ? (v != 0.0 ? 1 : 0) : defaultValue;
        }
        case kJsonTypeString: {
            const int32_t w = INT_IO_BoolWord(Utf8(W_JSON_GetStringByNode(node)));
            return w < 0 ? defaultValue : w;
        }
        default:
            return defaultValue;
    }
}

bool INT_IO_ReadJsonBoolStrict(int32_t doc, const std::string& path, int32_t defaultValue, int32_t& value) {
    value = defaultValue != 0 ? 1 : 0;
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return true;
    }
    switch (W_JSON_Node_GetType(node)) {
        case kJsonTypeBoolean:
            value = Upper(Trim(Utf8(JSON_Node_GetValue(node)))) == "TRUE" ? 1 : 0;
            return true;
        case kJsonTypeNumber: {
            double v = -1.0;
            if (!NodeNumber(node, v) || (v != 0.0 && v != 1.0)) {
                return false;
            }
            value = v == 1.0 ? 1 : 0;
            return true;
        }
        case kJsonTypeString: {
            const int32_t w = INT_IO_BoolWord(Utf8(W_JSON_GetStringByNode(node)));
            if (w < 0) {
                return false;
            }
            value = w;
            return true;
        }
        default:
            return false;
    }
}

bool INT_IO_PromoteQueryAlias(int32_t doc) {
    if (doc <= 0 || W_JSON_Node_GetRootNode(doc) <= 0) {
        return false;
    }
    const int32_t query = NodeAt(doc, ToolArgs::Path("query"));
    if (query > 0) {
        const int32_t type = W_JSON_Node_GetType(query);
        if (type != kJsonTypeNull && (type != kJsonTypeString || !Trim(Utf8(W_JSON_GetStringByNode(query))).empty())) {
            return false;
        }
    }
    for (const char* name : kQueryAliasKeys) {
        const int32_t node = NodeAt(doc, ToolArgs::Path(name));
        if (node <= 0 || W_JSON_Node_GetType(node) != kJsonTypeString) {
            continue;
        }
        const std::wstring value = W_JSON_GetStringByNode(node);
        if (Trim(Utf8(value)).empty()) {
            continue;
        }
        return W_JSON_SetStringByPath(doc, ToolArgs::WidePath("query"), value) == 0;
    }
    return false;
}

// Unlike INT_IO_PromoteQueryAlias, a query of another JSON type counts as empty, and an alias made only of white
// space is copied as it stands.
int32_t INT_IO_FillQueryAlias(int32_t doc) {
    if (doc <= 0) {
        return 0;
    }
    const auto stringAt = [doc](const std::string& path) {
        return W_JSON_GetTypeByPathUtf8(doc, path) == kJsonTypeString ? W_JSON_GetStringByPathUtf8(doc, path)
                                                                      : std::string();
    };
    if (!Trim(stringAt(ToolArgs::Path("query"))).empty()) {
        return 0;
    }
    for (const char* key : kQueryAliasKeys) {
        const std::string value = stringAt(ToolArgs::Path(key));
        if (!value.empty()) {
            return W_JSON_SetStringByPathUtf8(doc, ToolArgs::Path("query"), value) == 0 ? 1 : 0;
        }
    }
    return 0;
}
