#include "tools/registry/registry.h"

#include <algorithm>

#include "ai/iq/iq_register.h"
#include "core/plain_text.h"
#include "config/string_table.h"
#include "core/lnvec.h"
#include "core/thread_slot.h"
#include "core/wsarr.h"
#include "script/assistant.h"
#include "script/task_tools.h"
#include "core/log.h"
#include "timers/timer_tools.h"
#include "tools/computer_use/cu_register.h"
#include "tools/data/data_tools.h"
#include "tools/files/file_tools.h"
#include "tools/files/text_tools.h"
#include "tools/mail/gmail_tools.h"
#include "tools/mail/m365_tools.h"
#include "tools/mail/smtp_tools.h"
#include "tools/mail/teams_tools.h"
#include "tools/office/office_tools.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tool_table.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_tools.h"
#include "tools/system/system_dispatch.h"
#include "trading/exchanges/cloud_tools.h"
#include "trading/intelligence/trading_tool_tables.h"

using plain::NumB;
using plain::Trim;
using plain::Upper;

ToolFullDefArray g_mcp_AllTools;
std::vector<int32_t> ToolEssentialFlags;

namespace {

// Written only while the registry is built (one thread, before any listener exists); read-only afterwards.
std::vector<McpParamDef> g_ToolParamPool;  // element 0 unused
int32_t g_ToolParamCounter = 0;            // records handed out

// The family registration operations in their fixed order. A family that is not part of the build yet has
// nullptr: it registers nothing and later tools keep their relative order.
struct FamilySlot {
    const char* operation;
    ToolFamilyRegisterFn fn;
};

FamilySlot g_Families[kToolFamilySlots] = {
    {"INT_RegisterTool_Assistant", &INT_RegisterTool_Assistant},
    {"INT_RegisterTools_Clipboard", &INT_RegisterTools_Clipboard},
    {"INT_RegisterTools_Cloud", &INT_RegisterTools_Cloud},
    {"INT_RegisterTools_CU", &INT_RegisterTools_CU},
    {"INT_RegisterTools_Data", &INT_RegisterTools_Data},
    {"INT_RegisterTools_File", &INT_RegisterTools_File},
    {"INT_RegisterTools_FTP", &INT_RegisterTools_FTP},
    {"INT_RegisterTools_Reserved", &INT_RegisterTools_Reserved},
    {"INT_RegisterTools_IQ", &INT_RegisterTools_IQ},
    {"INT_RegisterTools_Math", nullptr},
    {"INT_RegisterTools_Memory", &INT_RegisterTools_Memory},
    {"INT_RegisterTools_Office", &INT_RegisterTools_Office},
    {"INT_RegisterTools_Picture", nullptr},
    {"INT_RegisterTools_SMTP", &INT_RegisterTools_SMTP},
    {"INT_RegisterTools_GMail", &INT_RegisterTools_GMail},
    {"INT_RegisterTools_M365", &INT_RegisterTools_M365},
    {"INT_RegisterTools_Teams", &INT_RegisterTools_Teams},
    {"INT_RegisterTools_System", &INT_RegisterTools_System},
    {"INT_RegisterTools_Task", &INT_RegisterTools_Task},
    {"INT_RegisterTools_Timer", &INT_RegisterTools_Timer},
    {"INT_RegisterTools_Text", &INT_RegisterTools_Text},
    {"INT_RegisterTools_Web", nullptr},
};
constexpr int32_t kOfficeSlot = 12;

}  // namespace

const std::vector<const ToolTable*>& MCP_AllToolTables() {
    static const std::vector<const ToolTable*> tables = {
        &INT_ClipboardToolTable(), &INT_CloudToolTable(),         &INT_CUToolTable(),     &INT_DataToolTable(),
        &INT_FileToolTable(),      &INT_FTPToolTable(),           &INT_IQToolTable(),     &INT_TradingIQToolTable(),
        &INT_TradingAIToolTable(), &INT_TradingKrakenToolTable(), &INT_MemoryToolTable(), &INT_OfficeToolTable(),
        &INT_SMTPToolTable(),      &INT_GMailToolTable(),         &INT_M365ToolTable(),   &INT_TeamsToolTable(),
        &INT_SystemToolTable(),    &INT_TaskToolTable(),          &INT_TimerToolTable(),  &INT_TextToolTable(),
    };
    return tables;
}

namespace {

// UTF-8 names of g_mcp_AllTools (element i for tool i), and the same upper-cased, built when the table is final so
// that name lookups on connection threads need no conversion. Valid only while its size equals the table's;
// emptied whenever the table changes during registration.
std::vector<std::string> g_NameCache;
std::vector<std::string> g_UpperNameCache;

void DropNameCache() {
    g_NameCache.clear();
    g_UpperNameCache.clear();
}

void BuildNameCache() {
    DropNameCache();
    g_NameCache.resize(g_mcp_AllTools.size());
    g_UpperNameCache.resize(g_mcp_AllTools.size());
    for (size_t i = 1; i < g_mcp_AllTools.size(); ++i) {
        g_NameCache[i] = MCP_ToolTextUtf8(g_mcp_AllTools[i].nameId);
        g_UpperNameCache[i] = Upper(g_NameCache[i]);
    }
}

bool NameCacheValid() {
    return !g_NameCache.empty() && g_NameCache.size() == g_mcp_AllTools.size();
}

int32_t UBound(const ToolFullDefArray& arr) {
    return arr.empty() ? 0 : static_cast<int32_t>(arr.size()) - 1;
}

std::wstring PoolGet0(int32_t zeroBased) {
    if (UTL_GlobalStringTable == 0 || zeroBased < 0 || zeroBased >= WsArrCount(UTL_GlobalStringTable)) {
        return std::wstring();
    }
    return WsArrGet(UTL_GlobalStringTable, zeroBased);
}

}  // namespace

// --- text pool

int32_t MCP_ToolTextAdd(const std::wstring& text) {
    if (UTL_GlobalStringTable == 0) {
        UTL_GlobalStringTable = WsArrNew();
        if (UTL_GlobalStringTable == 0) {
            return 0;
        }
    }
    WsArrAdd(UTL_GlobalStringTable, text);
    return WsArrCount(UTL_GlobalStringTable);
}

std::wstring MCP_ToolText(int32_t id) {
    return id < 1 ? std::wstring() : PoolGet0(id - 1);
}

std::string MCP_ToolTextUtf8(int32_t id) {
    return plain::Utf8(MCP_ToolText(id));
}

int32_t MCP_ToolTextPool() {
    return UTL_GlobalStringTable;
}

// --- readers

int32_t MCP_ToolCount() {
    return UBound(g_mcp_AllTools);
}

std::string MCP_ToolNameUtf8(int32_t index) {
    if (index < 1 || index > MCP_ToolCount()) {
        return std::string();
    }
    if (NameCacheValid()) {
        return g_NameCache[index];
    }
    return MCP_ToolTextUtf8(g_mcp_AllTools[index].nameId);
}

const std::string& INT_ToolNameUpperRef(int32_t index) {
    static const std::string kEmpty;
    // The name outside the cache, kept per thread until that thread's next call.
    static ThreadSlot<std::string> fallback;
    if (index < 1 || index > MCP_ToolCount()) {
        return kEmpty;
    }
    if (NameCacheValid()) {
        return g_UpperNameCache[index];
    }
    std::string& text = fallback.Get();
    text = Upper(MCP_ToolTextUtf8(g_mcp_AllTools[index].nameId));
    return text;
}

std::string MCP_ToolNameUpper(int32_t index) {
    if (index < 1 || index > MCP_ToolCount()) {
        return std::string();
    }
    if (NameCacheValid()) {
        return g_UpperNameCache[index];
    }
    return Upper(MCP_ToolTextUtf8(g_mcp_AllTools[index].nameId));
}

int32_t INT_IsToolEssential(int32_t index) {
    if (ToolEssentialFlags.empty() || index < 1 || index >= static_cast<int32_t>(ToolEssentialFlags.size())) {
        return 0;
    }
    return ToolEssentialFlags[index] != 0 ? 1 : 0;
}

// --- parameter pool

int32_t INT_AllocToolParam() {
    ++g_ToolParamCounter;
    int32_t upper = g_ToolParamPool.empty() ? 0 : static_cast<int32_t>(g_ToolParamPool.size()) - 1;
    if (g_ToolParamCounter > upper) {
        MCP_Log(kLogError,
                "FATAL: The tool parameter memory pool has been exhausted. Increase the pre-allocated size in "
                "INT_MCP_InitGlobalArrays.");
        --g_ToolParamCounter;
        return 0;
    }
    g_ToolParamPool[g_ToolParamCounter] = McpParamDef{};
    return g_ToolParamCounter;
}

McpParamDef* INT_ToolParamAt(int32_t ref) {
    if (ref < 1 || ref > g_ToolParamCounter || ref >= static_cast<int32_t>(g_ToolParamPool.size())) {
        return nullptr;
    }
    return &g_ToolParamPool[ref];
}

int32_t INT_ToolParamCount() {
    return g_ToolParamCounter;
}

// --- registration protocol

int32_t MCP_Registry_AddTool(ToolFullDefArray& tools,
                             int32_t& count,
                             const std::wstring& name,
                             const std::wstring& title,
                             const std::wstring& description) {
    if (count < 0 || count >= UBound(tools)) {
        MCP_Log(kLogError, L"MCP_Registry_AddTool: Tool table full. Cannot register '" + name + L"'.");
        return 0;
    }
    if (&tools == &g_mcp_AllTools) {
        DropNameCache();
    }
    ++count;
    ToolFullDef& def = tools[count];
    def = ToolFullDef{};
    def.enabled = 1;
    def.nameId = MCP_ToolTextAdd(name);
    def.titleId = MCP_ToolTextAdd(title);
    def.descriptionId = MCP_ToolTextAdd(description);
    def.params = LnVecNew();
    return count;
}

int32_t MCP_Registry_AddParam(ToolFullDefArray& tools,
                              int32_t index,
                              const std::wstring& name,
                              const std::wstring& description,
                              const std::wstring& type,
                              int32_t required) {
    if (index < 1 || index > UBound(tools) || tools[index].nameId < 1) {
        return 0;
    }
    int32_t ref = INT_AllocToolParam();
    if (ref == 0) {
        return 0;
    }
    McpParamDef& p = g_ToolParamPool[ref];
    p.nameId = MCP_ToolTextAdd(name);
    p.descriptionId = MCP_ToolTextAdd(description);
    p.typeId = MCP_ToolTextAdd(type);
    p.required = required != 0 ? 1 : 0;
    if (tools[index].params == 0) {
        tools[index].params = LnVecNew();
    }
    LnVecAdd(tools[index].params, ref);
    return 1;
}

int32_t MCP_Registry_AddToolWithParams(ToolFullDefArray& tools,
                                       int32_t& count,
                                       const std::wstring& name,
                                       const std::wstring& title,
                                       const std::wstring& description,
                                       std::initializer_list<ToolParamSpec> params) {
    const int32_t index = MCP_Registry_AddTool(tools, count, name, title, description);
    if (index == 0) {
        return 0;
    }
    for (const ToolParamSpec& p : params) {
        MCP_Registry_AddParam(tools, index, p.name, p.description, p.type, p.required);
    }
    return index;
}

// --- registrations owned by the registry

void INT_RegisterTool_Assistant(ToolFullDefArray& tools, int32_t& count) {
    if (count >= UBound(tools)) {
        MCP_Log(kLogError, "Tool Directory pool exhausted. Cannot register 'zol_server_assistant'.");
        return;
    }
    int32_t idx = MCP_Registry_AddTool(
        tools, count, L"zol_server_assistant", L"ZOL Server Assistant",
        L"Your main entry point for learning about server capabilities and executing tasks. Use the 'action' "
        L"parameter to navigate the help system and discover what the server can do.");
    if (idx == 0) {
        return;
    }
    for (const ToolParamSpec& p : INT_AssistantParams()) {
        MCP_Registry_AddParam(tools, idx, p.name, p.description, p.type, p.required);
    }
}

void INT_RegisterTools_Reserved(ToolFullDefArray& /*tools*/, int32_t& /*count*/) {}

ToolFamilyRegisterFn MCP_SetToolFamilyRegistration(int32_t order, ToolFamilyRegisterFn fn) {
    if (order < 1 || order > kToolFamilySlots) {
        return nullptr;
    }
    ToolFamilyRegisterFn old = g_Families[order - 1].fn;
    g_Families[order - 1].fn = fn;
    return old;
}

// --- start-up driver

void INT_InitToolRegistrationState(int32_t& count) {
    if (UTL_GlobalStringTable != 0) {
        WsArrFree(UTL_GlobalStringTable);
        UTL_GlobalStringTable = 0;
    }
    UTL_GlobalStringTable = WsArrNew();
    for (size_t i = 1; i < g_mcp_AllTools.size(); ++i) {
        if (g_mcp_AllTools[i].params != 0) {
            LnVecFree(g_mcp_AllTools[i].params);
        }
    }
    DropNameCache();
    g_mcp_AllTools.assign(kMaxTools + 1, ToolFullDef{});
    g_ToolParamPool.assign(kMaxToolParams + 1, McpParamDef{});
    ToolEssentialFlags.assign(kMaxTools + 1, 0);
    g_ToolParamCounter = 0;
    count = 0;
    MCP_Log(kLogDebug, "INT_InitToolRegistrationState: Global pools initialized. UBOUND(g_mcp_AllTools) is " +
                           std::to_string(MCP_ToolCount()) + ".");
}

void INT_RegisterAllToolFamilies(int32_t& count) {
    MCP_Log(kLogInfo, "--- DIAGNOSTIC: START TOOL REGISTRATION with: " + NumB(count));
    for (int32_t order = 1; order <= kToolFamilySlots; ++order) {
        if (order == kOfficeSlot) {
            MCP_Log(kLogInfo, "PRE-OfficeTools: Count=" + NumB(count));
        }
        if (g_Families[order - 1].fn != nullptr) {
            g_Families[order - 1].fn(g_mcp_AllTools, count);
        }
        if (order == kOfficeSlot) {
            MCP_Log(kLogInfo, "POST-OfficeTools: Count=" + NumB(count));
        }
    }
    MCP_Log(kLogInfo, "--- DIAGNOSTIC: END TOOL REGISTRATION with: " + NumB(count));
}

void INT_CheckToolRegistryIntegrity() {
    if (g_mcp_AllTools.empty() || UTL_GlobalStringTable == 0) {
        return;
    }
    int32_t mismatches = 0;
    int32_t malformed = 0;
    const int32_t upper = MCP_ToolCount();
    for (int32_t index = 1; index <= upper; ++index) {
        const ToolFullDef& def = g_mcp_AllTools[index];
        if (def.nameId < 1) {
            continue;
        }
        std::string name = MCP_ToolTextUtf8(def.nameId);
        std::string title = MCP_ToolTextUtf8(def.titleId);
        // What a 0-based reader gets for the same id: the text registered right after the name.
        std::string raw = plain::Utf8(PoolGet0(def.nameId));
        if (!Trim(raw).empty() && Upper(Trim(raw)) != Upper(Trim(name))) {
            ++mismatches;
            if (mismatches <= 5) {
                plain::Log(kLogWarn, "Tool registry compatibility guard: tool index=" + std::to_string(index) +
                                         ", stored_idx=" + std::to_string(def.nameId) + ", compat_name='" + name +
                                         "', raw_name='" + raw + "', title='" + title + "'.");
            }
        }
        if (index >= 2 && (name.empty() || name.find("::") == std::string::npos)) {
            ++malformed;
            if (malformed <= 5) {
                plain::Log(kLogError, "Tool registry integrity guard: malformed canonical name at tool index=" +
                                          std::to_string(index) + " name='" + name + "' title='" + title + "'.");
            }
        }
    }
    if (mismatches == 0) {
        MCP_Log(kLogInfo, "Tool registry compatibility guard: no raw-index drift detected.");
    } else {
        MCP_Log(kLogWarn, "Tool registry compatibility guard: detected " + std::to_string(mismatches) +
                              " VANTREL4 raw-index mismatches. MCP legacy 1-based compatibility translation is "
                              "active.");
    }
    if (malformed == 0) {
        MCP_Log(kLogInfo, "Tool registry integrity guard: canonical tool names verified.");
    } else {
        MCP_Log(kLogError, "Tool registry integrity guard: detected " + std::to_string(malformed) +
                               " malformed canonical tool names after registration.");
    }
}

void INT_FinalizeToolListArray(int32_t count) {
    if (count > 0 && count < MCP_ToolCount()) {
        UTL_ReDim_ToolFullDefArray(g_mcp_AllTools, count);
        if (!ToolEssentialFlags.empty() && static_cast<int32_t>(ToolEssentialFlags.size()) - 1 > count) {
            ToolEssentialFlags.resize(static_cast<size_t>(count) + 1);
        }
        MCP_Log(kLogDebug, "INT_FinalizeToolListArray: Resized g_mcp_AllTools to " + std::to_string(count));
    } else {
        MCP_Log(kLogDebug, "INT_FinalizeToolListArray: No resize needed. U01=" + std::to_string(count) +
                               ", UBOUND=" + std::to_string(MCP_ToolCount()));
    }
    BuildNameCache();
    MCP_Log(kLogDebug,
            "INT_FinalizeToolListArray: Final UBOUND(g_mcp_AllTools) is " + std::to_string(MCP_ToolCount()) + ".");
}

void INT_FreeToolRegistrationState() {
    for (size_t i = 1; i < g_mcp_AllTools.size(); ++i) {
        if (g_mcp_AllTools[i].params != 0) {
            LnVecFree(g_mcp_AllTools[i].params);
        }
    }
    DropNameCache();
    g_mcp_AllTools.clear();
    g_ToolParamPool.clear();
    ToolEssentialFlags.clear();
    g_ToolParamCounter = 0;
}

void MCP_InitToolRegistry() {
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    INT_RegisterAllToolFamilies(count);
    INT_CheckToolRegistryIntegrity();
    INT_ApplyToolPatternRules(count);
    INT_FinalizeToolListArray(count);
}

// --- resize helpers

void UTL_ReDim_ToolFullDefArray(ToolFullDefArray& arr, int32_t newUpper) {
    const int32_t oldUpper = UBound(arr);
    if (newUpper == oldUpper) {
        return;
    }
    if (&arr == &g_mcp_AllTools) {
        DropNameCache();
    }
    MCP_Log(kLogDebug, "UTL_ReDim_ToolFullDefArray: Resizing from " + NumB(oldUpper) + " to " + NumB(newUpper) + ".");
    if (newUpper < 1) {
        for (size_t i = 1; i < arr.size(); ++i) {
            if (arr[i].params != 0) {
                LnVecFree(arr[i].params);
            }
        }
        arr.clear();
        return;
    }
    // Slots cut off lose their parameter lists with them.
    for (int32_t i = newUpper + 1; i <= oldUpper; ++i) {
        if (arr[i].params != 0) {
            LnVecFree(arr[i].params);
        }
    }
    arr.resize(static_cast<size_t>(newUpper) + 1);
}

void UTL_RedimPreserve_McpParamDef(std::vector<McpParamDef>& arr, int32_t newUpper) {
    const int32_t oldUpper = arr.empty() ? 0 : static_cast<int32_t>(arr.size()) - 1;
    const int32_t kept = std::max(0, std::min(oldUpper, newUpper));
    MCP_Log(kLogDebug, "UTL_RedimPreserve_McpParamDef: Resizing from " + NumB(oldUpper) + " to " + NumB(newUpper) +
                           ". Will preserve " + NumB(kept) + " elements.");
    if (newUpper < 1) {
        arr.clear();
        return;
    }
    arr.resize(static_cast<size_t>(newUpper) + 1);
}
