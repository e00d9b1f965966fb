// The configuration's feature flags as the registry sees them: each tool's state in the default and the loaded
// document, the essential marks, and the start-up application of the flags to the registered-tool table.
//
// MCP_Config_ApplyFeatureFlags runs on the initialising thread before any connection thread exists. It writes
// the tools' enabled flags and essential marks under the registration-state lock (the lock the registry's own
// state setters take); the pattern lists are replaced through MCP_SetToolPatternLists, under the pattern-list lock.
#include "tools/registry/tool_flags.h"

#include <cmath>
#include <mutex>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/default_config.h"
#include "config/text_utils.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_states.h"

using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

// The built-in default configuration, created on first use and kept (read-only afterwards) for the whole run.
std::once_flag g_defaultOnce;
int32_t g_defaultDoc = 0;

int32_t DefaultDocument() {
    std::call_once(g_defaultOnce, [] { g_defaultDoc = MCP_Config_BuildDefaultDocument(); });
    return g_defaultDoc;
}

// The flag text at "featureFlags.<canonical>" ("" when the document has none).
std::wstring FlagText(int32_t doc, const std::string& canonical) {
    if (doc <= 0 || canonical.empty()) {
        return std::wstring();
    }
    const std::wstring path = L"featureFlags." + Wide(canonical);
    if (W_JSON_FindNodeByPath(doc, path) <= 0) {
        return std::wstring();
    }
    return Trim(W_JSON_GetValueAsString(doc, path));
}

int32_t StateOf(int32_t value) {
    const int32_t s = value & 3;
    return s == 3 ? 2 : s;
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

int32_t INT_ParseFeatureFlagValue(const std::wstring& text) {
    const std::string t = Upper(Trim(Utf8(text)));
    if (t == "TRUE") {
        return 1;
    }
    if (t == "FALSE") {
        return 0;
    }
    // The leading decimal number (sign, digits, one fraction), rounded to nearest.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
    }
    if (i == digits || (i == digits + 1 && t[digits] == '.')) {
        return 0;
    }
    double v = 0.0;
    try {
        v = std::stod(t.substr(0, i));
    } catch (...) {
        return 0;
    }
    v = std::nearbyint(v);
    if (v < 0.0) {
        return 0;
    }
    if (v > 6.0) {
        return 6;
    }
    return static_cast<int32_t>(v);
}

int32_t INT_GetDefaultToolFeatureState(const std::string& name) {
    const std::string canonical = INT_CanonicalToolName(Trim(name));
    if (canonical.empty()) {
        return 1;
    }
    const std::wstring text = FlagText(DefaultDocument(), canonical);
    if (text.empty()) {
        return 1;
    }
    return StateOf(INT_ParseFeatureFlagValue(text));
}

int32_t MCP_GetToolFeatureState(const std::string& name) {
    int32_t state = INT_GetDefaultToolFeatureState(name);
    if (MCP_ConfigDoc > 0) {
        const std::wstring text = FlagText(MCP_ConfigDoc, INT_CanonicalToolName(Trim(name)));
        if (!text.empty()) {
            state = StateOf(INT_ParseFeatureFlagValue(text));
        }
    }
    return state;
}

void INT_SetFeatureFlagEssentialBit(int32_t doc, const std::string& name, int32_t on) {
    if (doc <= 0) {
        return;
    }
    const std::wstring key = L"featureFlags." + Wide(name);
    int32_t value = 0;
    if (W_JSON_FindNodeByPath(doc, key) > 0 && !Trim(W_JSON_GetValueAsString(doc, key)).empty()) {
        value = INT_ParseFeatureFlagValue(W_JSON_GetValueAsString(doc, key));
    } else {
        // A missing flag is the tool's default state: marking a tool essential must not switch it off.
        value = INT_GetDefaultToolFeatureState(name);
    }
    const int32_t updated = on != 0 ? (value | kFlagEssentialBit) : (value & 3);
    W_JSON_SetStringByPath(doc, key, std::to_wstring(updated));
}

void INT_MarkEssentialTools(int32_t doc) {
    if (doc <= 0) {
        return;
    }
    for (const wchar_t* tool : kEssentialTools) {
        INT_SetFeatureFlagEssentialBit(doc, Utf8(tool), 1);
    }
}

bool INT_ConfigHasEssentialMarks(int32_t doc) {
    if (doc <= 0) {
        return false;
    }
    const int32_t v = UTL_JsonGetLongByPath(doc, L"featureFlags.MemoryTools::Recall", -1);
    return v >= 0 && (v & kFlagEssentialBit) != 0;
}

int32_t MCP_Config_ApplyUserToolFlags(int32_t doc, std::vector<FeatureFlagEntry>& list) {
    return MCP_Config_ReadFeatureFlagList(doc, list);
}

int32_t INT_Config_FindNameInList(const std::vector<FeatureFlagEntry>& list, int32_t count, const std::wstring& name) {
    const std::string wanted = Upper(Trim(Utf8(name)));
    if (wanted.empty()) {
        return 0;
    }
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i) {
        if (Upper(Trim(Utf8(list[i].name))) == wanted) {
            return i + 1;
        }
    }
    return 0;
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
