#include "tools/registry/tools_list.h"

#include <algorithm>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/lnvec.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "script/assistant.h"
#include "core/log.h"
#include "tools/registry/reg_mode.h"
#include "core/plain_text.h"
#include "config/wildcard.h"
#include "tools/registry/resolve.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

// Guarded by the registration-state lock.
struct ToolsListCache {
    std::string text;  // UTF-8 JSON text of the array; empty when none
    int32_t dirty = 1;
    int32_t mode = -1;  // SHORT flag the text was built for; -1 unknown
};
ToolsListCache g_Cache;

struct RegPayloadStats {
    int32_t bytes = 0;
    int32_t tokens = 0;
    int32_t entries = 0;
};
RegPayloadStats g_Stats;

const wchar_t kBoolOrString[] = L"[\"boolean\",\"string\"]";
const wchar_t kObjectOrString[] = L"[\"object\",\"string\"]";
const char kIncludeSchemaLegacyText[] =
    "Legacy alternate: string token for boolean control. Accepted values: true/false, yes/no, on/off, 1/0.";

const wchar_t* const kSchemas[] = {L"inputSchema", L"parameters"};

// Appends a document's compact text to an array document (the entry document stays the caller's).
void AppendDocText(int32_t arrayDoc, int32_t entryDoc) {
    W_JSON_ArrayAppendRaw(arrayDoc, L"", W_JSON_ToString(entryDoc, 0, 0));
}

void MakeEmptySchema(int32_t doc, const wchar_t* schema, bool withRequired) {
    const std::wstring s = schema;
    W_JSON_EnsureObjectByPath(doc, s);
    W_JSON_SetStringByPath(doc, s + L".type", L"object");
    W_JSON_EnsureObjectByPath(doc, s + L".properties");
    if (withRequired) {
        W_JSON_EnsureArrayByPath(doc, s + L".required");
    }
}

// Sets one property in both schemas; `rawType` is JSON text when `typeIsRaw`, else a plain type word.
void AddProperty(int32_t doc,
                 const std::wstring& name,
                 const std::wstring& type,
                 bool typeIsRaw,
                 const std::wstring& description,
                 bool required) {
    for (const wchar_t* schema : kSchemas) {
        const std::wstring base = std::wstring(schema) + L".properties." + name;
        W_JSON_EnsureObjectByPath(doc, base);
        if (typeIsRaw) {
            W_JSON_SetRawJsonByPath(doc, base + L".type", type);
        } else {
            W_JSON_SetStringByPath(doc, base + L".type", type);
        }
        W_JSON_SetStringByPath(doc, base + L".description", description);
        if (required) {
            W_JSON_ArrayAppendString(doc, std::wstring(schema) + L".required", name);
        }
    }
}

void AddCatalogEntries(int32_t arrayDoc, bool shortMode) {
    if (shortMode) {
        INT_AddCatalogEntry(arrayDoc, "ToolCatalog.ListCategories", "List Categories",
                            "Lists visible categories. In Short mode, use the category helpers to discover eligible "
                            "leaf tools.",
                            1);
        INT_AddCatalogEntry(arrayDoc, "ToolCatalog.ListTools", "List Tools",
                            "Requires category. Lists eligible tools and optionally their schemas. In Short mode, "
                            "call leaf tools through ToolCatalog.CallTool; the direct SystemTools_GetBaseDir "
                            "bootstrap is the fastest way to obtain BaseDir.",
                            2);
        INT_AddCatalogEntry(arrayDoc, "ToolCatalog.GetToolSchema", "Get Tool Schema",
                            "Requires tool_name. Returns the schema for an eligible canonical leaf tool or the "
                            "Short-mode BaseDir bootstrap.",
                            3);
        INT_AddCatalogEntry(arrayDoc, "ToolCatalog.CallTool", "Call Tool",
                            "Requires tool_name. Executes an eligible leaf tool through the catalog bridge. Direct "
                            "canonical calls remain supported for compatibility. arguments_json is optional and "
                            "accepts an object or a string containing a JSON object.",
                            4);
        return;
    }
    INT_AddCatalogEntry(arrayDoc, "ToolCatalog.ListCategories", "List Categories",
                        "Lists categories that contain eligible canonical leaf tools.", 1);
    INT_AddCatalogEntry(arrayDoc, "ToolCatalog.ListTools", "List Tools",
                        "Requires category. Lists eligible canonical leaf tools in a category and can include "
                        "schemas. In Short mode, execute through ToolCatalog.CallTool; SystemTools_GetBaseDir is the "
                        "direct bootstrap for BaseDir.",
                        2);
    INT_AddCatalogEntry(arrayDoc, "ToolCatalog.GetToolSchema", "Get Tool Schema",
                        "Requires tool_name. Returns the full schema for an eligible canonical leaf tool.", 3);
    INT_AddCatalogEntry(arrayDoc, "ToolCatalog.CallTool", "Call Tool",
                        "Requires tool_name. Executes an eligible leaf tool using an arguments object or optional "
                        "arguments_json (an object or a string containing a JSON object). Direct canonical calls "
                        "remain supported; in Short mode, ToolCatalog.CallTool is preferred and "
                        "SystemTools_GetBaseDir is the direct BaseDir bootstrap.",
                        4);
}

// The categories of the listable tools (index 2 upwards), each once (compared upper-cased), in order of first
// appearance, as written in the first tool seen.
std::vector<std::string> ListedCategories(bool trim) {
    std::vector<std::string> cats;
    std::vector<std::string> keys;
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 2; i <= upper; ++i) {
        if (!INT_IsToolListEligible(i)) {
            continue;
        }
        const std::string name = MCP_ToolNameUtf8(i);
        size_t pos = name.find("::");
        if (pos == std::string::npos || pos == 0) {
            continue;
        }
        std::string cat = name.substr(0, pos);
        if (trim) {
            cat = Trim(cat);
        }
        if (Trim(cat).empty()) {
            continue;
        }
        const std::string key = Upper(cat);
        bool known = false;
        for (const std::string& k : keys) {
            if (k == key) {
                known = true;
                break;
            }
        }
        if (!known) {
            keys.push_back(key);
            cats.push_back(cat);
        }
    }
    return cats;
}

// --- tool entries, built node by node: a payload of hundreds of tools is built without a path lookup or a
// text round trip per member.

// A new node of `type` appended to an object (under `key`) or an array; 0 when it cannot be made.
int32_t AddNode(int32_t parent, int32_t type, const std::wstring& key, const std::wstring& value = std::wstring()) {
    if (parent <= 0) {
        return 0;
    }
    const int32_t id = W_JSON_Node_Create(type, parent, key, value);
    if (id > 0) {
        W_JSON_Node_AddChild(parent, id, key);
    }
    return id;
}

// The "type" of a property from its registered type text. "any" gives no "type" (every JSON value is taken);
// "a|b" gives the list of types; an array always gets "items": "array<word>" items of that type, a plain "array"
// items of any kind.
void AddTypeNodes(int32_t prop, const std::wstring& type) {
    if (type == L"any") {
        return;
    }
    if (type.find(L'|') != std::wstring::npos) {
        const int32_t types = AddNode(prop, kJsonTypeArray, L"type");
        for (size_t start = 0; start <= type.size();) {
            const size_t bar = std::min(type.find(L'|', start), type.size());
            AddNode(types, kJsonTypeString, L"", type.substr(start, bar - start));
            start = bar + 1;
        }
        return;
    }
    const size_t open = type.find(L'<');
    if (open == std::wstring::npos || type.back() != L'>') {
        AddNode(prop, kJsonTypeString, L"type", type);
        if (type == L"array") {
            AddNode(prop, kJsonTypeObject, L"items");
        }
        return;
    }
    AddNode(prop, kJsonTypeString, L"type", type.substr(0, open));
    const int32_t items = AddNode(prop, kJsonTypeObject, L"items");
    AddNode(items, kJsonTypeString, L"type", type.substr(open + 1, type.size() - open - 2));
}

// Both schemas' "properties" objects get one member per parameter, in list order.
void AddPropertyNodes(const int32_t props[2], int32_t params) {
    const int32_t n = LnVecCount(params);
    for (int32_t pos = 1; pos <= n; ++pos) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, pos));
        if (p == nullptr) {
            MCP_Log(kLogWarn, "    -> Found a NULL parameter pointer at index " + plain::NumB(pos) + ". Skipping.");
            continue;
        }
        const std::wstring name = MCP_ToolText(p->nameId);
        if (Trim(Utf8(name)).empty()) {
            continue;  // an object member needs a name
        }
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t prop = AddNode(props[k], kJsonTypeObject, name);
            AddTypeNodes(prop, MCP_ToolText(p->typeId));
            AddNode(prop, kJsonTypeString, L"description", MCP_ToolText(p->descriptionId));
        }
    }
}

// Both schemas get a "required" array (at the first required parameter) listing the required names in order.
void AddRequiredNodes(const int32_t schemas[2], int32_t params) {
    int32_t required[2] = {0, 0};
    const int32_t n = LnVecCount(params);
    for (int32_t pos = 1; pos <= n; ++pos) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, pos));
        if (p == nullptr || p->required != 1) {
            continue;
        }
        for (int32_t k = 0; k < 2; ++k) {
            if (required[k] == 0) {
                const int32_t existing = W_JSON_Node_FindChildByName(schemas[k], L"required");
                required[k] = (existing > 0 && W_JSON_Node_GetType(existing) == kJsonTypeArray)
                                  ? existing
                                  : AddNode(schemas[k], kJsonTypeArray, L"required");
            }
            AddNode(required[k], kJsonTypeString, L"", MCP_ToolText(p->nameId));
        }
    }
}

// {"properties": {name: {}, ...}, "required": [names...]} appended to an array. The alternative names its
// properties itself (any value; the tool's own properties say which) because strict validators look for every
// required name in the "properties" beside it.
void AddRequiredAlternative(int32_t anyOf, std::initializer_list<const wchar_t*> names) {
    const int32_t alt = AddNode(anyOf, kJsonTypeObject, L"");
    const int32_t props = AddNode(alt, kJsonTypeObject, L"properties");
    const int32_t req = AddNode(alt, kJsonTypeArray, L"required");
    for (const wchar_t* n : names) {
        AddNode(props, kJsonTypeObject, n);
        AddNode(req, kJsonTypeString, L"", n);
    }
}

// Fills an empty object node with the tool's list entry.
void FillToolEntry(int32_t entry, const ToolFullDef& def) {
    AddNode(entry, kJsonTypeString, L"name", MCP_ToolText(def.nameId));
    AddNode(entry, kJsonTypeString, L"title", MCP_ToolText(def.titleId));
    AddNode(entry, kJsonTypeString, L"description", MCP_ToolText(def.descriptionId));
    int32_t schemas[2] = {0, 0};
    int32_t props[2] = {0, 0};
    for (int32_t k = 0; k < 2; ++k) {
        schemas[k] = AddNode(entry, kJsonTypeObject, kSchemas[k]);
        AddNode(schemas[k], kJsonTypeString, L"type", L"object");
        props[k] = AddNode(schemas[k], kJsonTypeObject, L"properties");
    }
    if (def.params != 0 && LnVecCount(def.params) > 0) {
        AddPropertyNodes(props, def.params);
        AddRequiredNodes(schemas, def.params);
    }
    if (Upper(Trim(MCP_ToolTextUtf8(def.nameId))) == "FTPTOOLS::UPLOADFILE") {
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t anyOf = AddNode(schemas[k], kJsonTypeArray, L"anyOf");
            AddRequiredAlternative(anyOf, {L"local_path", L"remote_path"});
            AddRequiredAlternative(anyOf, {L"batch"});
        }
    }
}

bool AppendAssistantEntry(int32_t arrayDoc) {
    const JsonDoc a(INT_BuildAssistantToolSchema());
    if (!a) {
        return false;
    }
    AppendDocText(arrayDoc, a.get());
    return true;
}

std::string FormatKb(int32_t bytes) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << (static_cast<double>(bytes) / 1024.0);
    return s.str();
}

// Serialises the array and records its statistics; returns the text.
std::string RecordStats(int32_t arrayDoc, int32_t entries) {
    const std::string text(W_JSON_ToUtf8View(arrayDoc, 0, 0));
    const int32_t bytes = static_cast<int32_t>(text.size());
    INT_SetRegPayloadStats(bytes, (bytes + 2) / 3, entries);
    return text;
}

// The FULL or SHORT builder; `text` receives the compact UTF-8 text that the statistics were taken from, so a
// caller that caches the text does not serialise the array a second time.
int32_t BuildFull(std::string& text) {
    text.clear();
    const int32_t arr = W_JSON_ParseString(L"[]");
    if (arr <= 0) {
        INT_SetRegPayloadStats(0, 0, 0);
        MCP_Log(kLogError, " -> CRITICAL: Failed to create root JSON array for tool list.");
        return 0;
    }
    int32_t entries = AppendAssistantEntry(arr) ? 1 : 0;
    const int32_t root = W_JSON_Node_GetRootNode(arr);
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 2; i <= upper; ++i) {
        if (!INT_IsToolListEligible(i)) {
            continue;
        }
        ++entries;
        const int32_t e = AddNode(root, kJsonTypeObject, L"");
        if (e > 0) {
            FillToolEntry(e, g_mcp_AllTools[i]);
        }
    }
    AddCatalogEntries(arr, false);
    entries += 4;
    for (const std::string& c : ListedCategories(true)) {
        INT_AddCatalogEntry(arr, "List." + c, "List " + c, "Returns enabled tools for category '" + c + "'.", 10);
        ++entries;
    }
    text = RecordStats(arr, entries);
    const int32_t bytes = static_cast<int32_t>(text.size());
    MCP_Log(kLogInfo, "Server Startup: Initial Tools List JSON size is " + FormatKb(bytes) + " KB (~" +
                          std::to_string((bytes + 2) / 3) + " tokens).");
    MCP_Log(kLogDebug, "INT_BuildToolListJsonString: Build complete. " + std::to_string(entries) +
                           " tools/virtual entries added to document handle.");
    return arr;
}

int32_t BuildShort(std::string& text) {
    text.clear();
    const int32_t arr = W_JSON_ParseString(L"[]");
    if (arr <= 0) {
        INT_SetRegPayloadStats(0, 0, 0);
        return 0;
    }
    const int32_t assistant = AppendAssistantEntry(arr) ? 1 : 0;
    const int32_t alias = INT_AddDirectAliasByName(arr, "SystemTools::GetBaseDir");
    AddCatalogEntries(arr, true);
    const std::vector<std::string> cats = ListedCategories(false);
    for (const std::string& c : cats) {
        INT_AddCatalogEntry(arr, "List." + c, "List " + c,
                            "Lists eligible tools in category '" + c +
                                "'. Use include_schema=true for full schemas; invoke a leaf through "
                                "ToolCatalog.CallTool in Short mode.",
                            10);
    }
    text = RecordStats(arr, static_cast<int32_t>(cats.size()) + 4 + alias + assistant);
    return arr;
}

int32_t BuildForCurrentMode(std::string& text) {
    return MCP_IsShortRegistrationMode() == 1 ? BuildShort(text) : BuildFull(text);
}

}  // namespace

int32_t MCP_BuildToolsListPayload() {
    std::string text;
    return BuildForCurrentMode(text);
}

int32_t INT_BuildToolListJsonString() {
    std::string text;
    return BuildFull(text);
}

int32_t INT_BuildShortToolsListPayload() {
    std::string text;
    return BuildShort(text);
}

int32_t INT_NormalizeToolSchemaForList(const ToolFullDef& def) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0) {
        return 0;
    }
    FillToolEntry(W_JSON_Node_GetRootNode(doc), def);
    return doc;
}

void INT_AddToolSchemaProperties(int32_t doc, int32_t params) {
    const int32_t props[2] = {W_JSON_FindNodeByPath(doc, L"inputSchema.properties"),
                              W_JSON_FindNodeByPath(doc, L"parameters.properties")};
    AddPropertyNodes(props, params);
}

void INT_AddToolSchemaRequired(int32_t doc, int32_t params) {
    const int32_t schemas[2] = {W_JSON_FindNodeByPath(doc, L"inputSchema"), W_JSON_FindNodeByPath(doc, L"parameters")};
    AddRequiredNodes(schemas, params);
}

void INT_AddCatalogEntry(int32_t arrayDoc,
                         const std::string& name,
                         const std::string& title,
                         const std::string& description,
                         int32_t kind) {
    if (arrayDoc <= 0) {
        return;
    }
    const JsonDoc owned(W_JSON_ParseString(L"{}"));
    const int32_t doc = owned.get();
    if (!owned) {
        return;
    }
    W_JSON_SetStringByPath(doc, L"name", Wide(name));
    W_JSON_SetStringByPath(doc, L"title", Wide(title));
    W_JSON_SetStringByPath(doc, L"description", Wide(description));
    MakeEmptySchema(doc, L"inputSchema", true);
    MakeEmptySchema(doc, L"parameters", true);
    const std::wstring legacy = Wide(kIncludeSchemaLegacyText);
    switch (kind) {
        case 2:
            AddProperty(doc, L"category", L"string", false, L"Tool category name (e.g. FileTools).", true);
            AddProperty(doc, L"include_schema", kBoolOrString, true,
                        L"If true, includes full schemas for each tool. Accepted values can be boolean or legacy "
                        L"string tokens (1/0, true/false, yes/no, on/off).",
                        false);
            AddProperty(doc, L"schema", kBoolOrString, true, L"Alias for include_schema.", false);
            AddProperty(doc, L"with_schema", kBoolOrString, true, L"Alias for include_schema.", false);
            AddProperty(doc, L"include_schema_text", L"string", false, legacy, false);
            AddProperty(doc, L"name_pattern", L"string", false, L"Optional wildcard pattern for tool names.", false);
            break;
        case 3:
            AddProperty(doc, L"tool_name", L"string", false, L"Exact tool name, e.g. FileTools::ReadFile.", true);
            break;
        case 4:
            AddProperty(doc, L"tool_name", L"string", false, L"Exact target tool name, e.g. MathTools::ResolveFormula.",
                        true);
            AddProperty(doc, L"arguments", L"object", false,
                        L"Arguments object for the target tool, e.g. {\"formula\":\"4+66\"}. Must be a JSON object.",
                        false);
            AddProperty(doc, L"arguments_json", kObjectOrString, true,
                        L"Optional fallback payload for target arguments. Accepted as JSON object or JSON-string "
                        L"text containing a JSON object (e.g. '{\"formula\":\"4+66\"}'); arrays and scalars are "
                        L"rejected.",
                        false);
            break;
        case 10:
            AddProperty(doc, L"include_schema", kBoolOrString, true,
                        L"Optional. Default=false (summary mode). Set true to include full tool schemas. Accepted "
                        L"values can be boolean or legacy string tokens (1/0, true/false, yes/no, on/off).",
                        false);
            AddProperty(doc, L"schema", kBoolOrString, true, L"Alias for include_schema.", false);
            AddProperty(doc, L"with_schema", kBoolOrString, true, L"Alias for include_schema.", false);
            AddProperty(doc, L"include_schema_text", L"string", false, legacy, false);
            AddProperty(doc, L"name_pattern", L"string", false, L"Optional wildcard filter for tool names.", false);
            break;
        default:
            break;
    }
    AppendDocText(arrayDoc, doc);
}

int32_t INT_AddDirectAliasByName(int32_t arrayDoc, const std::string& name) {
    const std::string key = Upper(Trim(name));
    if (arrayDoc <= 0 || key.empty() || g_mcp_AllTools.empty()) {
        return 0;
    }
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 2; i <= upper; ++i) {
        const std::string toolName = MCP_ToolNameUtf8(i);
        if (!INT_IsToolListEligible(i) && INT_IsBaseDirBootstrapTool(toolName) != 1) {
            continue;
        }
        if (Upper(Trim(toolName)) == key) {
            return INT_AddDirectAliasEntry(arrayDoc, i);
        }
    }
    return 0;
}

int32_t INT_AddDirectAliasEntry(int32_t arrayDoc, int32_t index) {
    if (arrayDoc <= 0 || g_mcp_AllTools.empty() || index < 1 || index > MCP_ToolCount()) {
        return 0;
    }
    const ToolFullDef& def = g_mcp_AllTools[index];
    const std::string name = Trim(MCP_ToolTextUtf8(def.nameId));
    if (name.empty()) {
        return 0;
    }
    if (!INT_IsToolListEligible(index) && INT_IsBaseDirBootstrapTool(name) != 1) {
        return 0;
    }
    const std::string lower = Lower(name);
    if (lower == "zol_server_assistant" || plain::StartsWith(lower, "toolcatalog.")) {
        return 0;
    }
    const std::string alias = UTL_ReplaceAll(name, "::", "_");
    std::string title = MCP_ToolTextUtf8(def.titleId);
    if (Trim(title).empty()) {
        title = alias;
    }
    const JsonDoc owned(INT_NormalizeToolSchemaForList(def));
    const int32_t entry = owned.get();
    if (!owned) {
        return 0;
    }
    std::string description = Utf8(W_JSON_GetStringByPath(entry, L"description"));
    if (Upper(name) != "SYSTEMTOOLS::GETBASEDIR") {
        if (!Trim(description).empty()) {
            description += " (Direct-call alias. Canonical: " + name + ".)";
        } else {
            description = "Direct-call alias. Use ToolCatalog.GetToolSchema for the full parameter schema.";
        }
    } else {
        description =
            "Returns the active BaseDir. BaseDir is the persistent server root used by BaseDir-aware tools to "
            "resolve relative file paths. For example, reports\\result.txt resolves below BaseDir; absolute paths "
            "are used unchanged. Call with no arguments to retrieve the current path.";
        W_JSON_EnsureArrayByPath(entry, L"inputSchema.required");
        W_JSON_EnsureArrayByPath(entry, L"parameters.required");
    }
    W_JSON_SetStringByPath(entry, L"name", Wide(alias));
    W_JSON_SetStringByPath(entry, L"title", Wide(title));
    W_JSON_SetStringByPath(entry, L"description", Wide(description));
    W_JSON_ObjectSetNumberByPath(entry, L"direct_call_alias", 1);
    if (Upper(alias) != Upper(name)) {
        W_JSON_SetStringByPath(entry, L"canonical_name", Wide(name));
    }
    AppendDocText(arrayDoc, entry);
    return 1;
}

// --- cache

void MCP_RebuildRegistrationPayload() {
    std::string text;
    const JsonDoc doc(BuildForCurrentMode(text));
    if (!doc) {
        text.clear();
        INT_SetRegPayloadStats(0, 0, 0);
    }
    const int32_t mode = MCP_IsShortRegistrationMode();
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        g_Cache.text = text;
        g_Cache.dirty = 0;
        g_Cache.mode = mode;
    }
    MCP_Log(kLogInfo, "Registration payload rebuilt. " + INT_FormatRegPayloadStats());
}

bool MCP_ToolsListCache_TryGet(int32_t mode, std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    if (g_Cache.dirty != 0 || g_Cache.mode != mode) {
        return false;
    }
    const size_t first = g_Cache.text.find_first_not_of(' ');
    if (first == std::string::npos || g_Cache.text[first] != '[') {
        return false;
    }
    text = g_Cache.text;
    return true;
}

void MCP_ToolsListCache_Store(const std::string& text, int32_t mode) {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    g_Cache.text = text;
    g_Cache.dirty = 0;
    g_Cache.mode = mode;
}

void MCP_ToolsListCache_MarkDirty() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    g_Cache.dirty = 1;
    g_Cache.mode = -1;
}

void MCP_ToolsListCache_MarkDirtyOnly() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    g_Cache.dirty = 1;
}

void MCP_ToolsListCache_Peek(std::string& text, int32_t& dirty, int32_t& mode) {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    text = g_Cache.text;
    dirty = g_Cache.dirty;
    mode = g_Cache.mode;
}

std::string MCP_GetToolsListText() {
    const int32_t mode = MCP_IsShortRegistrationMode();
    std::string text;
    if (MCP_ToolsListCache_TryGet(mode, text)) {
        return text;
    }
    const JsonDoc doc(mode == 1 ? BuildShort(text) : BuildFull(text));
    if (!doc) {
        // A failed build is answered as an empty list this time but not cached: the next request tries again.
        return "[]";
    }
    if (text.empty()) {
        return "[]";
    }
    MCP_ToolsListCache_Store(text, mode);
    return text;
}

// --- statistics

void INT_SetRegPayloadStats(int32_t bytes, int32_t tokens, int32_t entries) {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    g_Stats.bytes = bytes < 0 ? 0 : bytes;
    g_Stats.tokens = tokens < 0 ? 0 : tokens;
    g_Stats.entries = entries < 0 ? 0 : entries;
}

int32_t INT_GetRegPayloadBytes() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    return g_Stats.bytes;
}

int32_t INT_GetRegPayloadTokens() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    return g_Stats.tokens;
}

int32_t INT_GetRegPayloadToolCount() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    return g_Stats.entries;
}

std::string INT_FormatRegPayloadStats() {
    RegPayloadStats s;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        s = g_Stats;
    }
    std::string text = "Reg payload: " + FormatKb(s.bytes) + " KB  ~" + std::to_string(s.tokens) + " tok";
    if (s.entries > 0) {
        text += "  (" + std::to_string(s.entries) + " tools)";
    }
    return text;
}

bool INT_JsonPathExists(int32_t doc, const std::string& path) {
    return doc > 0 && W_JSON_FindNodeByPath(doc, Wide(path)) > 0;
}
