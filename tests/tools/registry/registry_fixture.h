// Builds a small tool registry through the real start-up driver, with fixture families plugged into family slots,
// and small readers for the JSON documents the registry produces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"

namespace regfix {

struct Param {
    std::wstring name;
    std::wstring type;
    int32_t required;
};

struct Tool {
    std::wstring name;
    std::vector<Param> params;
    std::wstring title = L"";  // empty: "T " + name
};

inline std::vector<Tool>& FixtureTools() {
    static std::vector<Tool> tools;
    return tools;
}

// Registers the fixture tools in the FileTools slot (order 6), after the assistant.
inline void FixtureFamily(ToolFullDefArray& table, int32_t& count) {
    for (const Tool& t : FixtureTools()) {
        const int32_t idx = MCP_Registry_AddTool(table, count, t.name, t.title.empty() ? L"T " + t.name : t.title,
                                                 L"Does " + t.name + L".");
        for (const Param& p : t.params) {
            MCP_Registry_AddParam(table, idx, p.name, L"About " + p.name + L".", p.type, p.required);
        }
    }
}

// A fresh registry holding the assistant and `tools` (in order); every category at its default level, FULL mode,
// no essential marks, default pattern lists.
inline void Build(const std::vector<Tool>& tools) {
    static bool jsonReady = false;
    if (!jsonReady) {
        W_JSON_Init();
        jsonReady = true;
    }
    FixtureTools() = tools;
    // Only the assistant (slot 1) and the fixture family register: the real families' tools would change every
    // index and count these tests expect.
    for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
        MCP_SetToolFamilyRegistration(order, nullptr);
    }
    MCP_SetToolFamilyRegistration(6, &FixtureFamily);
    INT_InitRegCategoryTable();
    MCP_GetDefaultToolPatternList();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
    MCP_ToolsListCache_MarkDirty();
}

inline Tool Plain(const std::wstring& name) {
    return Tool{name, {}};
}

inline int32_t IndexOf(const std::string& name) {
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        if (MCP_ToolNameUtf8(i) == name) {
            return i;
        }
    }
    return 0;
}

inline std::string Str(int32_t doc, const std::wstring& path) {
    return W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, path));
}

inline std::string Raw(int32_t doc, const std::wstring& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    return node > 0 ? W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0)) : std::string();
}

inline int32_t Num(int32_t doc, const std::wstring& path) {
    return static_cast<int32_t>(std::stod(W_JSON_GetNumberByPath(doc, path)));
}

inline bool Has(int32_t doc, const std::wstring& path) {
    return W_JSON_FindNodeByPath(doc, path) > 0;
}

// The names of the entries of a tools/list array document, in order.
inline std::vector<std::string> EntryNames(int32_t arrayDoc) {
    std::vector<std::string> names;
    const int32_t n = W_JSON_ArrayGetLength(arrayDoc, L"");
    for (int32_t i = 0; i < n; ++i) {
        names.push_back(Str(arrayDoc, L"[" + std::to_wstring(i) + L"].name"));
    }
    return names;
}

// A request document from JSON text (freed by the caller).
inline int32_t Request(const std::wstring& json) {
    const int32_t doc = W_JSON_ParseString(json);
    EXPECT_GT(doc, 0) << W_JSON_WStringToUtf8(json);
    return doc;
}

// The error payload inside a FAILED ClientResponse's text item (parsed; freed by the caller), 0 when none.
inline int32_t PayloadOf(int32_t response) {
    return W_JSON_ParseString(W_JSON_GetStringByPath(response, L"content[0].text"));
}

}  // namespace regfix
