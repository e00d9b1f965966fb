#include "tools/registry/resolve.h"

#include <string_view>

#include "config/feature_flags.h"
#include "json/json.h"
#include "tools/registry/reg_mode.h"
#include "core/plain_text.h"
#include "tools/registry/registry.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

bool ValidIndex(int32_t index) {
    return !g_mcp_AllTools.empty() && index >= 1 && index <= MCP_ToolCount();
}

std::string_view TrimView(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) {
        return std::string_view();
    }
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// True when `key` equals the alias of `name` (both upper-cased and trimmed): the name with its first "::",
// found after the first character, replaced by `sep`.
bool AliasEquals(std::string_view name, std::string_view key, char sep) {
    const size_t pos = name.find("::");
    if (pos == std::string_view::npos || pos == 0 || key.size() + 1 != name.size()) {
        return false;
    }
    return key.compare(0, pos, name, 0, pos) == 0 && key[pos] == sep &&
           key.compare(pos + 1, std::string_view::npos, name, pos + 2, std::string_view::npos) == 0;
}

// One alias pass: counts the tools whose alias equals key; the last one found is kept.
int32_t AliasPass(const std::string& key, char sep, int32_t& matches) {
    matches = 0;
    int32_t found = 0;
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 1; i <= upper; ++i) {
        if (AliasEquals(TrimView(INT_ToolNameUpperRef(i)), key, sep)) {
            ++matches;
            found = i;
        }
    }
    return found;
}

}  // namespace

bool INT_IsToolEligibleByCategory(int32_t index) {
    if (!ValidIndex(index) || g_mcp_AllTools[index].enabled == 0) {
        return false;
    }
    const std::string name = Trim(MCP_ToolNameUtf8(index));
    size_t pos = name.find("::");
    if (pos == std::string::npos || pos == 0) {
        return false;
    }
    const std::string category = name.substr(0, pos);
    if (INT_IsCategoryAvailable(category) == 0) {
        return false;
    }
    const int32_t level = MCP_RegCategory_GetLevel(category);
    if (level == 0) {
        return false;
    }
    if (level == 1) {
        return INT_IsToolEssential(index) != 0;
    }
    return true;
}

bool INT_IsToolListEligible(int32_t index) {
    return INT_IsToolEligibleByCategory(index);
}

bool INT_IsToolCallEligible(int32_t index) {
    if (INT_IsToolEligibleByCategory(index)) {
        return true;
    }
    return ValidIndex(index) && INT_IsBaseDirBootstrapTool(MCP_ToolNameUtf8(index)) == 1;
}

int32_t INT_IsBaseDirBootstrapTool(const std::string& name) {
    const std::string n = Upper(Trim(name));
    if (n != "SYSTEMTOOLS::GETBASEDIR" && n != "SYSTEMTOOLS_GETBASEDIR" && n != "SYSTEMTOOLS.GETBASEDIR") {
        return 0;
    }
    return MCP_IsShortRegistrationMode() == 1 ? 1 : 0;
}

std::string INT_GetToolIneligibleReason(int32_t index) {
    if (!ValidIndex(index)) {
        return "TOOL_NOT_FOUND";
    }
    if (g_mcp_AllTools[index].enabled == 0) {
        return "TOOL_DISABLED";
    }
    const std::string name = MCP_ToolNameUtf8(index);
    size_t pos = name.find("::");
    if (pos == std::string::npos || pos == 0) {
        return "TOOL_UNAVAILABLE";
    }
    const std::string category = name.substr(0, pos);
    if (INT_IsCategoryAvailable(category) == 0) {
        return "BUILD_UNAVAILABLE";
    }
    const int32_t level = MCP_RegCategory_GetLevel(category);
    if (level == 0) {
        return "CATEGORY_OFF";
    }
    if (level == 1 && INT_IsToolEssential(index) == 0) {
        return "NONESSENTIAL_TOOL";
    }
    return "TOOL_NOT_FOUND";
}

int32_t INT_ResolveToolAlias(const std::string& requested,
                             std::string& canonical,
                             std::string& code,
                             std::string& message) {
    canonical.clear();
    code.clear();
    message.clear();
    const std::string display = Trim(requested);
    const std::string key = Upper(display);
    if (key.empty()) {
        code = "UNKNOWN_TOOL";
        message = "Tool name is empty.";
        return 0;
    }
    const std::string notFound = "Tool '" + display + "' was not found in the runtime registry.";
    if (g_mcp_AllTools.empty()) {
        code = "UNKNOWN_TOOL";
        message = notFound;
        return 0;
    }
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 1; i <= upper; ++i) {
        if (TrimView(INT_ToolNameUpperRef(i)) == key) {
            canonical = Trim(MCP_ToolNameUtf8(i));
            return i;
        }
    }
    const std::string ambiguous =
        "Tool alias '" + display + "' matches more than one runtime tool. Use its canonical Category::Tool name.";
    for (const char sep : {'.', '_'}) {
        int32_t matches = 0;
        const int32_t found = AliasPass(key, sep, matches);
        if (matches == 1) {
            canonical = MCP_ToolNameUtf8(found);
            return found;
        }
        if (matches > 1) {
            code = "AMBIGUOUS_ALIAS";
            message = ambiguous;
            return 0;
        }
    }
    code = "UNKNOWN_TOOL";
    message = notFound;
    return 0;
}

std::string INT_GetRequestedToolName(int32_t doc) {
    if (doc <= 0) {
        return std::string();
    }
    return Lower(Trim(plain::Utf8(W_JSON_GetStringByPath(doc, L"params.name"))));
}

std::string INT_CanonicalToolName(const std::string& name) {
    return MCP_Config_ResolveLegacyToolAlias(name);
}
