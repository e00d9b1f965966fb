#include "tools/registry/reg_mode.h"

#include <array>

#include "config/config_file.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "tools/registry/tools_list.h"

using plain::Trim;
using plain::Upper;

namespace {

// Guarded by the registration-state lock.
int32_t g_ShortRegistrationFlag = 0;

const char* const kCategoryNames[kRegCategoryCount] = {
    "ClipboardTools", "CloudTools", "DADover",     "DataTools",     "FileTools",   "FTPTools",
    "GMail",          "IQTools",    "M365",        "MathTools",     "MemoryTools", "Office",
    "Picturetools",   "SMTPTools",  "SystemTools", "TaskTools",     "Teams",       "TextTools",
    "TimerTools",     "TradingAI",  "TradingIQ",   "TradingKraken", "UserTools",   "WebTools",
};

// The category levels, element n for category number n (element 0 unused). Read and written without a lock:
// written at start-up and afterwards only from the Registration Filters dialog; a fixed array never moves, so a
// reader on another thread sees either the old or the new level.
bool g_CategoryTableExists = false;
std::array<int32_t, kRegCategoryCount + 1> g_CategoryLevels{};

int32_t ClampLevel(const std::string& name, int32_t level) {
    if (INT_IsCategoryUnavailable(name) != 0 || level < 0) {
        return 0;
    }
    return level > 2 ? 2 : level;
}

// Saves the loaded configuration document when it has a file path, the previous file kept as ".bak"; true when
// saved.
bool SaveLoadedConfig() {
    if (Trim(plain::Utf8(MCP_ConfigFilePath)).empty()) {
        return true;
    }
    return MCP_ConfigIO_SaveToFile(MCP_ConfigDoc, MCP_ConfigFilePath, L"mcp_config.json", 1, 2, 1) == 0;
}

}  // namespace

std::recursive_mutex& MCP_RegistrationStateLock() {
    static std::recursive_mutex lock;
    return lock;
}

int32_t MCP_IsShortRegistrationMode() {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    return g_ShortRegistrationFlag == 1 ? 1 : 0;
}

void INT_SetShortRegistrationFlag(int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
    g_ShortRegistrationFlag = value != 0 ? 1 : 0;
}

void MCP_SetRegistrationMode(int32_t mode, int32_t persist) {
    const int32_t isShort = (mode == 1 || mode == 2) ? 1 : 0;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_RegistrationStateLock());
        g_ShortRegistrationFlag = isShort;
        MCP_ToolsListCache_MarkDirty();
    }
    if (persist != 0 && MCP_ConfigDoc > 0) {
        W_JSON_ObjectSetNumberByPath(MCP_ConfigDoc, L"tool_registration_mode", isShort);
        if (!SaveLoadedConfig()) {
            MCP_Log(kLogWarn, "MCP_SetRegistrationMode: Failed to persist config value tool_registration_mode.");
        }
    }
    MCP_Log(kLogInfo, std::string("Tools registration mode set to ") +
                          (isShort == 1 ? "SHORT (discovery catalog + BaseDir bootstrap)"
                                        : "FULL (all eligible canonical tools)") +
                          ".");
}

void INT_InitRegCategoryTable() {
    g_CategoryLevels.fill(0);
    for (int32_t n = 1; n <= kRegCategoryCount; ++n) {
        const std::string name = INT_RegCategoryNameByNumber(n);
        g_CategoryLevels[n] = INT_DefaultCategoryLevel(name);
        if (INT_IsCategoryUnavailable(name) != 0) {
            g_CategoryLevels[n] = 0;
        }
    }
    g_CategoryTableExists = true;
}

std::string INT_RegCategoryNameByNumber(int32_t number) {
    if (number < 1 || number > kRegCategoryCount) {
        return std::string();
    }
    return kCategoryNames[number - 1];
}

int32_t INT_IsBuildUnavailableCategory(const std::string& name) {
    const std::string n = Upper(Trim(name));
    return (n == "TASKTOOLS" || n == "USERTOOLS") ? 1 : 0;
}

int32_t INT_IsCategoryUnavailable(const std::string& name) {
    return INT_IsBuildUnavailableCategory(Upper(name));
}

int32_t INT_DefaultCategoryLevel(const std::string& name) {
    return INT_IsCategoryUnavailable(name) != 0 ? 0 : 2;
}

int32_t INT_FindRegCategory(const std::string& name) {
    const std::string query = Upper(Trim(name));
    if (query.empty() || !g_CategoryTableExists) {
        return 0;
    }
    for (int32_t n = 1; n <= kRegCategoryCount; ++n) {
        if (Upper(kCategoryNames[n - 1]) == query) {
            return n;
        }
    }
    return 0;
}

int32_t MCP_RegCategory_Count() {
    return g_CategoryTableExists ? kRegCategoryCount : 0;
}

std::string MCP_RegCategory_NameAt(int32_t number) {
    if (number < 1 || number > MCP_RegCategory_Count()) {
        return std::string();
    }
    return kCategoryNames[number - 1];
}

int32_t MCP_RegCategory_GetLevel(const std::string& name) {
    const int32_t number = INT_FindRegCategory(name);
    if (number == 0) {
        return 2;
    }
    int32_t level = g_CategoryLevels[number];
    if (level < 0) {
        level = 0;
    }
    if (INT_IsCategoryUnavailable(name) != 0) {
        return 0;
    }
    return level > 2 ? 2 : level;
}

int32_t INT_IsCategoryAvailable(const std::string& name) {
    return (INT_FindRegCategory(name) != 0 && INT_IsCategoryUnavailable(name) == 0) ? 1 : 0;
}

void MCP_RegCategory_SetLevel(const std::string& name, int32_t level, int32_t persist) {
    const int32_t number = INT_FindRegCategory(name);
    if (number == 0) {
        return;
    }
    g_CategoryLevels[number] = ClampLevel(name, level);
    MCP_MarkToolCacheDirty();
    if (persist != 0) {
        MCP_RegCategory_SaveToConfig();
    }
}

void MCP_RegCategory_SetAllLevels(int32_t level, int32_t persist) {
    if (level < 0) {
        level = 0;
    }
    if (g_CategoryTableExists) {
        for (int32_t n = 1; n <= kRegCategoryCount; ++n) {
            g_CategoryLevels[n] = ClampLevel(kCategoryNames[n - 1], level);
        }
    }
    MCP_MarkToolCacheDirty();
    if (persist != 0) {
        MCP_RegCategory_SaveToConfig();
    }
}

void MCP_RegCategory_LoadFromConfig(int32_t doc) {
    if (doc <= 0) {
        return;
    }
    if (!g_CategoryTableExists) {
        INT_InitRegCategoryTable();
    }
    if (!INT_JsonPathExists(doc, "tool_registration_categories")) {
        return;
    }
    for (int32_t n = 1; n <= kRegCategoryCount; ++n) {
        const std::string name = kCategoryNames[n - 1];
        const int32_t v =
            UTL_JsonGetLongByPath(doc, L"tool_registration_categories." + plain::Wide(name), g_CategoryLevels[n]);
        g_CategoryLevels[n] = ClampLevel(name, v);
    }
}

void MCP_RegCategory_SaveToConfig() {
    const int32_t doc = MCP_ConfigDoc;
    if (doc <= 0) {
        return;
    }
    W_JSON_EnsureObjectByPath(doc, L"tool_registration_categories");
    if (g_CategoryTableExists) {
        for (int32_t n = 1; n <= kRegCategoryCount; ++n) {
            const std::string name = kCategoryNames[n - 1];
            if (INT_IsCategoryUnavailable(name) != 0) {
                g_CategoryLevels[n] = 0;
            }
            W_JSON_ObjectSetNumberByPath(doc, L"tool_registration_categories." + plain::Wide(name),
                                         g_CategoryLevels[n]);
        }
    }
    if (!SaveLoadedConfig()) {
        MCP_Log(kLogWarn, "MCP_RegCategory_SaveToConfig: Failed to persist category levels.");
    }
}
