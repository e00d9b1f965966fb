#include "tools/registry/tool_states.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/base_files.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/reg_mode.h"
#include "core/plain_text.h"
#include "config/wildcard.h"
#include "tools/registry/registry.h"
#include "tools/registry/tools_list.h"

using plain::NumB;
using plain::Trim;
using plain::Upper;

namespace {

// Guarded by MCP_PatternListLock (the server's lock of the pattern lists and the script blacklist).
std::string g_EnabledToolPatterns;
std::string g_ConfirmToolPatterns;
std::string g_DisabledToolPatterns;

const char* const kDefaultEnabled[] = {
    "FileTools::GetInfo",
    "FileTools::GetLines",
    "FileTools::CreateDirectory",
    "MemoryTools::GetInfo",
    "MemoryTools::GetLines",
    "DataTools::GetInfo",
    "DataTools::GetLines",
    "Datatools::SortList",
    "Datatools::Replace",
    "Datatools::Split",
    "Datatools::Join",
    "Datatools::RegexSearch",
    "Datatools::RegexReplace",
    "FTPTools::",
    "MathTools::ResolveFormula",
    "SystemTools::ListProcesses",
    "SystemTools::ListServices",
    "SystemTools::ListRegistrySubKeys",
    "SystemTools::ListRegistryValues",
    "SystemTools::GetEnvironmentVariable",
    "GUITools::ListWindows",
    "GUITools::TakeScreenshot",
    "WebTools::SimpleGet",
    "WebTools::GetWebResult",
    "TradingKraken::GetAccountState",
    "TradingKraken::GetOrders",
    "TradingKraken::GetTicker",
    "TradingKraken::GetOrderBook",
    "TradingKraken::GetAssetPairs",
    "TradingIQ::MultiVote",
    "TradingIQ::Consensus",
    "TradingIQ::Learning",
    "TradingIQ::Scanner",
    "TradingIQ::Settings",
    "TradingAI::DecisionMenu",
    "TradingAI::CalculateIndicator",
    "TradingAI::CalculateIndicator_Live",
};

const char* const kDefaultConfirm[] = {
    "FileTools::WriteFile",
    "FileTools::AppendToFile",
    "FileTools::Delete",
    "FileTools::Move",
    "FTPTools::UploadFile",
    "FTPTools::DownloadFile",
    "FTPTools::CreateDirectory",
    "FTPTools::RemoveDirectory",
    "FTPTools::DeleteFile",
    "FTPTools::Move",
    "FTPTools::DeleteDirectoryRecursive",
    "FTPTools::Sync",
    "FTPTools::EditFile",
    "DataTools::FindText",
    "MemoryTools::FindText",
    "SystemTools::RunBatchFile",
    "SystemTools::ExecuteCommand",
    "SystemTools::CreateRegistryKey",
    "SystemTools::DeleteRegistryValue",
    "SystemTools::DeleteRegistryKey",
    "TradingKraken::PlaceOrder",
    "TradingKraken::CancelOrder",
};

std::string* ListOfState(const std::string& state) {
    std::string s = Upper(state);
    if (s == "ENABLED") {
        return &g_EnabledToolPatterns;
    }
    if (s == "CONFIRM") {
        return &g_ConfirmToolPatterns;
    }
    if (s == "DISABLED") {
        return &g_DisabledToolPatterns;
    }
    return nullptr;
}

std::vector<std::string> SplitEntries(const std::string& list) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t bar = list.find('|', pos);
        if (bar == std::string::npos) {
            bar = list.size();
        }
        if (bar > pos) {
            out.push_back(list.substr(pos, bar - pos));
        }
        pos = bar + 1;
    }
    return out;
}

// Greatest length of an entry matching the name, 0 when none matches.
size_t MaxMatchLength(const std::string& name, const std::vector<std::string>& entries) {
    size_t best = 0;
    for (const std::string& e : entries) {
        if (e.size() > best && ISLIKE(name, e) != 0) {
            best = e.size();
        }
    }
    return best;
}

// A tool's category: the upper-cased text before its first "::", the whole upper-cased name without one.
std::string CategoryOf(const std::string& name) {
    size_t pos = name.find("::");
    return Upper(pos == std::string::npos ? name : name.substr(0, pos));
}

}  // namespace

void MCP_GetDefaultToolPatternList() {
    std::string enabled;
    std::string confirm;
    for (const char* p : kDefaultEnabled) {
        enabled += std::string("*") + p + "*|";
    }
    for (const char* p : kDefaultConfirm) {
        confirm += std::string("*") + p + "*|";
    }
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
        g_EnabledToolPatterns = enabled;
        g_ConfirmToolPatterns = confirm;
        g_DisabledToolPatterns.clear();
    }
    MCP_Log(kLogInfo, "Functional Memory security lists have been reset to defaults.");
}

void INT_ApplyToolPatternRules(int32_t count) {
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
        enabled = SplitEntries(g_EnabledToolPatterns);
        disabled = SplitEntries(g_DisabledToolPatterns);
    }
    MCP_Log(kLogInfo, "--- SECURITY CHECK (Specificity Mode) ---");
    const int32_t upper = std::min(count, MCP_ToolCount());
    for (int32_t index = 1; index <= upper; ++index) {
        ToolFullDef& def = g_mcp_AllTools[index];
        const std::string name = MCP_ToolTextUtf8(def.nameId);
        const bool watched = Upper(name).find("POWER") != std::string::npos;
        if (watched) {
            MCP_Log(kLogInfo,
                    "Security: Checking PowerShell at index=" + NumB(index) + " initialEnabled=" + NumB(def.enabled));
        }
        const size_t maxEn = MaxMatchLength(name, enabled);
        const size_t maxDis = MaxMatchLength(name, disabled);
        if (watched) {
            MCP_Log(kLogInfo, "Security: PowerShell maxEnLen=" + NumB(static_cast<int64_t>(maxEn)) +
                                  " maxDisLen=" + NumB(static_cast<int64_t>(maxDis)));
        }
        std::string outcome;
        if (maxEn < maxDis) {
            def.enabled = 0;
            if (watched) {
                MCP_Log(kLogInfo, "Security: PowerShell DISABLED by rule");
            }
            outcome = " -> DISABLED (Specific Rule Overrides)";
        } else if (maxDis < maxEn) {
            def.enabled = 1;
            if (watched) {
                MCP_Log(kLogInfo, "Security: PowerShell ENABLED by rule");
            }
            outcome = " -> ENABLED (Specific Rule Overrides)";
        } else if (maxEn == 0) {
            if (watched) {
                MCP_Log(kLogInfo, "Security: PowerShell KEPT as " + NumB(def.enabled) + " (no security match)");
            }
            continue;
        } else {
            def.enabled = 1;
            if (watched) {
                MCP_Log(kLogInfo, "Security: PowerShell ENABLED (Standard, tie)");
            }
            outcome = " -> ENABLED (Standard)";
        }
        plain::Log(kLogDebug, "Check [" + std::to_string(index) + "]: " + name + outcome);
    }
}

std::string MCP_GetToolStateText(const std::string& name) {
    const std::string key = "*" + name + "*";
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    if (g_EnabledToolPatterns.find(key) != std::string::npos) {
        return "Enabled";
    }
    if (g_ConfirmToolPatterns.find(key) != std::string::npos) {
        return "Confirm";
    }
    if (g_DisabledToolPatterns.find(key) != std::string::npos) {
        return "Disabled";
    }
    return "Unknown";
}

void MCP_SetToolState(const std::string& name, const std::string& state) {
    const std::string key = "*" + name + "*";
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    for (std::string* list : {&g_EnabledToolPatterns, &g_ConfirmToolPatterns, &g_DisabledToolPatterns}) {
        *list = UTL_ReplaceAll(*list, key, "");
    }
    if (std::string* list = ListOfState(state)) {
        *list += key;
    }
}

std::string MCP_GetToolStateList(const std::string& state) {
    std::string list;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
        const std::string* p = ListOfState(state);
        if (p == nullptr) {
            return std::string();
        }
        list = *p;
    }
    if (list.size() <= 1) {
        return std::string();
    }
    std::string r = list.substr(1, list.size() - 2);
    for (char& c : r) {
        if (c == '*') {
            c = ',';
        }
    }
    return r;
}

int32_t MCP_GetCapability(const std::string& category) {
    const std::string query = Upper(Trim(category));
    int32_t result = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        const int32_t upper = MCP_ToolCount();
        for (int32_t i = 1; i <= upper; ++i) {
            const ToolFullDef& def = g_mcp_AllTools[i];
            if (def.nameId < 1) {
                continue;
            }
            if (CategoryOf(MCP_ToolTextUtf8(def.nameId)) == query && def.enabled == 1) {
                result = 1;
                break;
            }
        }
    }
    plain::Log(kLogInfo, "MCP_GetCapability:" + category + " is " + NumB(result));
    return result;
}

void SetFeature(const std::string& category, int32_t sw) {
    const std::string name = Upper(Trim(category));
    if (name == "SECURITY" && sw == -1) {
        MCP_GetDefaultToolPatternList();
        MCP_MarkToolCacheDirty();
        return;
    }
    const int32_t value = sw != 0 ? 1 : 0;
    int32_t changed = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        const int32_t upper = MCP_ToolCount();
        for (int32_t i = 1; i <= upper; ++i) {
            ToolFullDef& def = g_mcp_AllTools[i];
            if (def.nameId < 1) {
                continue;
            }
            const std::string cat = CategoryOf(MCP_ToolTextUtf8(def.nameId));
            if (cat == "ZOL_SERVER_ASSISTANT" || (name != "ALL" && cat != name)) {
                continue;
            }
            if (def.enabled != value) {
                def.enabled = value;
                ++changed;
            }
        }
    }
    if (changed == 0) {
        plain::Log(kLogWarn, "SetFeature: No tools found for category '" + name +
                                 "' or their state was already set. No changes made.");
        return;
    }
    plain::Log(kLogInfo, "SetFeature: Set " + NumB(changed) + " tool(s) in category '" + name + "' to " +
                             (value == 1 ? "ENABLED" : "DISABLED") + ".");
    MCP_MarkToolCacheDirty();
}

int32_t MCP_Tool_SetState(const std::string& pattern, int32_t sw) {
    if (MCP_ToolCount() < 1) {
        return 0;
    }
    const std::string upperPattern = Upper(pattern);
    const int32_t value = sw != 0 ? 1 : 0;
    bool matched = false;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        const int32_t upper = MCP_ToolCount();
        for (int32_t i = 1; i <= upper; ++i) {
            ToolFullDef& def = g_mcp_AllTools[i];
            if (def.nameId < 1) {
                continue;
            }
            const std::string name = MCP_ToolTextUtf8(def.nameId);
            const std::string upperName = Upper(name);
            if (upperName == "ZOL_SERVER_ASSISTANT" || ISLIKE(upperName, upperPattern) == 0) {
                continue;
            }
            def.enabled = value;
            matched = true;
            lines.push_back("MCP.Tool.SetState: Matched '" + name + "' to pattern '" + pattern + "'. Set state to " +
                            (value == 1 ? "ENABLED" : "DISABLED"));
        }
    }
    for (const std::string& line : lines) {
        plain::Log(kLogDebug, line);
    }
    if (!matched) {
        return 0;
    }
    MCP_ToolsListCache_MarkDirtyOnly();
    plain::Log(kLogInfo, "Tool state changed for pattern '" + pattern + "'. Cache marked as dirty.");
    return 1;
}

int32_t MCP_Tool_GetState(const std::string& name) {
    const std::string query = Upper(name);
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 1; i <= upper; ++i) {
        const ToolFullDef& def = g_mcp_AllTools[i];
        if (def.nameId >= 1 && Upper(MCP_ToolTextUtf8(def.nameId)) == query) {
            return def.enabled;
        }
    }
    return -1;
}

std::string MCP_Tool_ListStates(const std::string& pattern) {
    const std::string upperPattern = Upper(pattern);
    std::string out;
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    const int32_t upper = MCP_ToolCount();
    for (int32_t i = 1; i <= upper; ++i) {
        const ToolFullDef& def = g_mcp_AllTools[i];
        if (def.nameId < 1) {
            continue;
        }
        const std::string name = MCP_ToolTextUtf8(def.nameId);
        if (ISLIKE(Upper(name), upperPattern) == 0) {
            continue;
        }
        if (!out.empty()) {
            out += "\r\n";
        }
        out += name + "=" + NumB(def.enabled);
    }
    return out;
}

std::string MCP_GetToolPatternList(int32_t kind) {
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    switch (kind) {
        case 0:
            return g_EnabledToolPatterns;
        case 1:
            return g_ConfirmToolPatterns;
        case 2:
            return g_DisabledToolPatterns;
        default:
            return std::string();
    }
}

void MCP_SetToolPatternLists(const std::string& enabled, const std::string& confirm, const std::string& disabled) {
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    g_EnabledToolPatterns = enabled;
    g_ConfirmToolPatterns = confirm;
    g_DisabledToolPatterns = disabled;
}
