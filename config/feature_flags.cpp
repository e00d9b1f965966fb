// Feature flags: the per-tool states of the configuration's "featureFlags" object, applied once at start-up to
// the registered-tool table, after which the enabled, confirm and disabled pattern lists are rebuilt.
//
// MCP_Config_ApplyFeatureFlags runs on the initialising thread before any connection thread exists. It writes
// the tools' enabled flags and essential marks under the registration-state lock (the lock the registry's own
// state setters take); the pattern lists are replaced through the registry, under the pattern-list lock.
#include "config/feature_flags.h"

#include <mutex>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "server/lifecycle.h"
#include "server/log.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_states.h"

namespace {

// Position (1-based) of the first of the first `count` entries whose trimmed name equals `name` without regard
// to case; 0 when none does or the name is empty.
int32_t INT_FindFlag(const std::vector<FeatureFlagEntry>& list, int32_t count, const std::wstring& name) {
    const std::wstring wanted = plain::Upper(plain::Trim(name));
    if (wanted.empty())
        return 0;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i) {
        if (plain::Upper(plain::Trim(list[i].name)) == wanted)
            return i + 1;
    }
    return 0;
}

// Only string values are flags; any other member type reads as the empty text (state 0).
std::wstring INT_StringValue(int32_t nodeId) {
    return W_JSON_Node_GetType(nodeId) == kJsonTypeString ? W_JSON_GetStringByNode(nodeId) : std::wstring();
}

int32_t INT_StateOf(int32_t doc, int32_t valueNode, const std::wstring& path) {
    const std::wstring overriding = plain::Trim(W_JSON_GetStringByPath(doc, path));
    return INT_Config_ParseFlagState(overriding.empty() ? INT_StringValue(valueNode) : overriding);
}

void INT_Append(std::vector<FeatureFlagEntry>& list,
                std::vector<int32_t>& canonicalMarks,
                int32_t& count,
                const std::wstring& name,
                int32_t state,
                int32_t canonical) {
    if (count >= static_cast<int32_t>(list.size())) {
        list.resize(list.size() + kFeatureFlagListStep);
        canonicalMarks.resize(list.size());
    }
    list[count].name = name.substr(0, kFeatureFlagNameChars);
    list[count].state = state;
    canonicalMarks[count] = canonical;
    ++count;
}

struct ObjectMember {
    std::wstring key;
    int32_t valueNode;
};

std::vector<ObjectMember> INT_Members(int32_t objectNode) {
    std::vector<ObjectMember> members;
    const int32_t keys = JSON_ObjTree_GetHandle(objectNode);
    if (keys == 0)
        return members;
    for (int32_t e = JSON_ObjTree_First(keys); e != 0; e = JSON_ObjTree_Next(e)) {
        members.push_back({JSON_ObjTree_GetKey(e), JSON_ObjTree_GetValue(e)});
    }
    return members;
}

void INT_ReadRunFlags(int32_t doc,
                      int32_t runNode,
                      std::vector<FeatureFlagEntry>& list,
                      std::vector<int32_t>& canonicalMarks,
                      int32_t& count) {
    for (const ObjectMember& m : INT_Members(runNode)) {
        const std::wstring key = plain::Trim(m.key);
        if (key.empty())
            continue;
        const int32_t state = INT_StateOf(doc, m.valueNode, L"featureFlags.Run." + key);
        const std::wstring name = L"Run::" + key;
        const int32_t at = INT_FindFlag(list, count, name);
        if (at == 0) {
            INT_Append(list, canonicalMarks, count, name, state, 1);
        } else {
            list[at - 1].state = state;
        }
    }
}

std::wstring INT_ToolName(int32_t index) {
    return plain::Trim(HTP_Utf8ToWide(MCP_ToolNameUtf8(index)));
}

// Writes the flags' states into the tool table; returns the number of flags that matched a registered tool.
// The first tool (the always-enabled assistant) is never matched.
int32_t INT_ApplyToTools(const std::vector<FeatureFlagEntry>& list, int32_t count, int32_t toolCount) {
    std::lock_guard<std::recursive_mutex> hold(MCP_RegistrationStateLock());
    int32_t matches = 0;
    for (int32_t f = 0; f < count; ++f) {
        const std::wstring name = plain::Trim(list[f].name);
        const int32_t raw = list[f].state;
        const int32_t state = raw & 3;
        const bool power = plain::Upper(name).find(L"POWER") != std::wstring::npos;
        if (power) {
            MCP_Log(kLogInfo,
                    L"Config: Applying PowerShell flag, raw=" + INT_CfgSigned(raw) + L" state=" + INT_CfgSigned(state));
        }
        const std::wstring wanted = plain::Upper(name);
        for (int32_t i = 2; i <= toolCount; ++i) {
            if (plain::Upper(INT_ToolName(i)) != wanted)
                continue;
            const int32_t old = g_mcp_AllTools[i].enabled;
            ToolEssentialFlags[i] = (raw & 4) ? 1 : 0;
            g_mcp_AllTools[i].enabled = state;
            ++matches;
            if (power) {
                MCP_Log(kLogInfo, L"Config: Matched PowerShell at index=" + INT_CfgSigned(i) + L" oldEnabled=" +
                                      INT_CfgSigned(old) + L" newState=" + INT_CfgSigned(state));
            }
            break;
        }
    }
    return matches;
}

// Rebuilds the three lists from the tools' states; an "ask" tool (2) is listed as enabled and confirm, and its
// state becomes 1.
void INT_RebuildPatternLists(int32_t toolCount) {
    std::string enabled;
    std::string confirm;
    std::string disabled;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_RegistrationStateLock());
        for (int32_t i = 2; i <= toolCount; ++i) {
            const std::string name = MCP_ToolNameUtf8(i);
            const std::string entry = "*" + name + "*|";
            switch (g_mcp_AllTools[i].enabled) {
                case 0:
                    disabled += entry;
                    break;
                case 1:
                    enabled += entry;
                    MCP_Log(kLogDebug, L"  Tool Enabled: " + HTP_Utf8ToWide(name));
                    break;
                case 2:
                    enabled += entry;
                    confirm += entry;
                    g_mcp_AllTools[i].enabled = 1;
                    MCP_Log(kLogDebug, L"  Tool Enabled (ASK): " + HTP_Utf8ToWide(name));
                    break;
                default:
                    break;
            }
        }
    }
    MCP_SetToolPatternLists(enabled, confirm, disabled);
}

}  // namespace

int32_t INT_Config_NormalizeFlagState(int32_t value) {
    if (value < 0 || value > 7)
        return 0;
    const int32_t low = (value & 3) == 3 ? 0 : (value & 3);
    return low | (value & 4);
}

int32_t INT_Config_ParseFlagState(const std::wstring& value) {
    std::wstring text = plain::Trim(value);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    text = plain::Upper(plain::Trim(text));
    if (text == L"TRUE")
        return 1;
    if (text == L"FALSE")
        return 0;
    return INT_Config_NormalizeFlagState(INT_CfgLeadingNumber(text));
}

// A canonical member always wins over a legacy alias of the same tool, whatever their order; among aliases the
// last one wins. Members of the nested "Run" object give "Run::" entries.
int32_t MCP_Config_ReadFeatureFlagList(int32_t doc, std::vector<FeatureFlagEntry>& list) {
    list.assign(kFeatureFlagListStep, FeatureFlagEntry{});
    std::vector<int32_t> canonicalMarks(kFeatureFlagListStep, 0);
    int32_t count = 0;
    const int32_t flagsNode = doc > 0 ? W_JSON_FindNodeByPath(doc, L"featureFlags") : 0;
    int32_t runNode = 0;
    for (const ObjectMember& m : INT_Members(flagsNode)) {
        const std::wstring key = plain::Trim(m.key);
        if (plain::Upper(key) == L"RUN") {
            if (W_JSON_Node_GetType(m.valueNode) == kJsonTypeObject)
                runNode = m.valueNode;
            continue;
        }
        if (key.empty())
            continue;
        std::wstring name = HTP_Utf8ToWide(MCP_Config_ResolveLegacyToolAlias(HTP_WideToUtf8(key)));
        if (name.empty())
            name = key;
        const int32_t canonical = plain::Upper(plain::Trim(name)) == plain::Upper(key) ? 1 : 0;
        const int32_t state = INT_StateOf(doc, m.valueNode, L"featureFlags." + key);
        const int32_t at = INT_FindFlag(list, count, name);
        if (at == 0) {
            INT_Append(list, canonicalMarks, count, name, state, canonical);
        } else if (canonical || !canonicalMarks[at - 1]) {
            list[at - 1].state = state;
            if (canonical)
                canonicalMarks[at - 1] = 1;
        }
    }
    if (runNode != 0)
        INT_ReadRunFlags(doc, runNode, list, canonicalMarks, count);
    if (count == 0)
        list.assign(1, FeatureFlagEntry{});
    return count;
}

void MCP_Config_ApplyFeatureFlags() {
    const int32_t doc = MCP_ConfigDoc;
    const int32_t toolCount = MCP_ToolCount();
    if (toolCount <= 0 || doc <= 0)
        return;
    if (W_JSON_FindNodeByPath(doc, L"featureFlags") == 0) {
        MCP_Log(kLogWarn, L"Config: 'featureFlags' section missing. Using defaults.");
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_RegistrationStateLock());
        if (static_cast<int32_t>(ToolEssentialFlags.size()) < toolCount + 1)
            ToolEssentialFlags.resize(toolCount + 1);
        for (int32_t i = 1; i <= toolCount; ++i)
            ToolEssentialFlags[i] = 0;
    }
    MCP_Log(kLogInfo, L"Config: Applying Feature Flags (Normalization Mode)...");
    std::vector<FeatureFlagEntry> list;
    const int32_t count = MCP_Config_ReadFeatureFlagList(doc, list);
    if (count == 0) {
        MCP_Log(kLogWarn, L"Config: No feature flags loaded from config.");
    } else {
        MCP_Log(kLogInfo, L"Config: Loaded " + std::to_wstring(count) + L" feature flags from config.");
        const int32_t matches = INT_ApplyToTools(list, count, toolCount);
        MCP_Log(kLogInfo, L"Config: Matched " + std::to_wstring(matches) + L" feature flags to registered tools.");
    }
    INT_RebuildPatternLists(toolCount);
    MCP_MarkToolCacheDirty();
    MCP_Log(kLogInfo, L"Config: Applied. 'Ask' tools (2) normalized to Enabled (1) + Confirm List.");
}

int32_t MCP_Config_IsToolInEnabledList(const std::wstring& name) {
    const std::string enabled = MCP_GetToolPatternList(0);
    return enabled.find("*" + HTP_WideToUtf8(name) + "*") != std::string::npos ? 1 : 0;
}
