#include "tools/registry/tool_flags.h"

#include <cmath>
#include <mutex>

#include "config/config_file.h"
#include "config/default_config.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/plain_text.h"
#include "tools/registry/resolve.h"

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
