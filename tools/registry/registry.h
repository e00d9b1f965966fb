// Tool registry: every tool the server offers, filled once at start-up in a fixed family order.
//
// A tool's index (its position in g_mcp_AllTools, from 1) is its registration order and never changes during a
// run; index 1 is always the assistant tool "zol_server_assistant". All registry texts (names, titles,
// descriptions, parameter names, descriptions and types) live in one append-only text pool and the records hold
// 1-based text ids into it (0 = no text). Parameter records come from a fixed pool, so a parameter reference (its
// 1-based pool position) stays valid until the registry is freed.
//
// Threads: registration runs once on the thread that initialises the server, before any listener exists; no lock
// is taken. Afterwards the records are read without a lock; only the enabled flags and the essential marks
// change, written under the registration-state lock (tools/registry/reg_mode.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

constexpr int32_t kMaxTools = 2100;         // positions of the tool table and of the essential marks
constexpr int32_t kMaxToolParams = 8500;    // parameter records of the whole registry
constexpr int32_t kAssistantToolIndex = 1;  // "zol_server_assistant" is always registered first

// One tool parameter. Texts are ids into the tool text pool; types used by the families: "string", "integer",
// "boolean", "number", "object", "array" (items of any kind), "array<word>" (items of the type word), "word|word" (any
// of those types) and "any" (every JSON value; the schema names no type).
struct McpParamDef {
    int32_t nameId = 0;
    int32_t descriptionId = 0;
    int32_t typeId = 0;
    int32_t required = 0;  // 1 required, 0 optional
};

// One tool definition. `params` is an LnVec handle of parameter references (ToolParamPool positions) in the order
// the family added them: present (possibly empty) for every registered tool, 0 in an unused slot.
struct ToolFullDef {
    int32_t nameId = 0;  // "Category::Tool" for every tool but the assistant; 0 in an unused slot
    int32_t titleId = 0;
    int32_t descriptionId = 0;
    int32_t params = 0;
    int32_t enabled = 0;  // 1 enabled, 0 disabled
};

// A 1-based table: element 0 is never used; the upper bound is size() - 1 (0 for an empty vector).
using ToolFullDefArray = std::vector<ToolFullDef>;

// The tool table. Readers take its upper bound (MCP_ToolCount) as the number of tools.
extern ToolFullDefArray g_mcp_AllTools;
// One essential mark (0 or 1) per tool index, parallel to the tool table (element 0 unused). Filled from the
// configuration's feature flags (bit 4) at start-up.
extern std::vector<int32_t> ToolEssentialFlags;

// A family's registration operation: appends its tools to `tools` by the registration protocol and advances
// `count` (the running number of registered tools).
using ToolFamilyRegisterFn = void (*)(ToolFullDefArray& tools, int32_t& count);

// --- start-up driver and its steps
// Builds the registry: fresh pools, every family in the fixed order, integrity guards, pattern rules, final size.
void MCP_InitToolRegistry();
void INT_InitToolRegistrationState(int32_t& count);
void INT_RegisterAllToolFamilies(int32_t& count);
void INT_CheckToolRegistryIntegrity();
void INT_FinalizeToolListArray(int32_t count);
// Frees every parameter list and empties the tool table, the parameter pool and the essential marks; the text
// pool is kept.
void INT_FreeToolRegistrationState();

// Number of the family slot in the fixed registration order (1..22) and its operation. A slot whose family is not
// part of the build yet holds nullptr and registers nothing. Returns the previous operation (nullptr for an order
// outside 1..22). The default table is the real families'; tests plug fixture families in through this.
constexpr int32_t kToolFamilySlots = 22;
ToolFamilyRegisterFn MCP_SetToolFamilyRegistration(int32_t order, ToolFamilyRegisterFn fn);

// --- the registration protocol, for family operations
// Appends one tool: count + 1 becomes its index, enabled flag 1, name/title/description added to the text pool,
// an empty parameter list. Returns the new index, or 0 (nothing changed) when the table is full.
int32_t MCP_Registry_AddTool(ToolFullDefArray& tools,
                             int32_t& count,
                             const std::wstring& name,
                             const std::wstring& title,
                             const std::wstring& description);
// Appends one parameter to the tool at `index`. 1 when added; 0 when the parameter pool is exhausted (the tool
// stays registered without it) or the index names no registered tool.
int32_t MCP_Registry_AddParam(ToolFullDefArray& tools,
                              int32_t index,
                              const std::wstring& name,
                              const std::wstring& description,
                              const std::wstring& type,
                              int32_t required);
// One parameter of a schema as a family's registration writes it.
struct ToolParamSpec {
    const wchar_t* name;
    const wchar_t* type;
    int32_t required;
    const wchar_t* description;
};
// MCP_Registry_AddTool, then MCP_Registry_AddParam for each parameter in order (one that finds no pool record is left
// out). Returns the new index, or 0 when the table is full.
int32_t MCP_Registry_AddToolWithParams(ToolFullDefArray& tools,
                                       int32_t& count,
                                       const std::wstring& name,
                                       const std::wstring& title,
                                       const std::wstring& description,
                                       std::initializer_list<ToolParamSpec> params);
// The next free parameter record's reference (all fields 0), or 0 when the pool is full (logs the FATAL line).
int32_t INT_AllocToolParam();
// The parameter record of a reference, nullptr for 0 or a reference outside the records handed out.
McpParamDef* INT_ToolParamAt(int32_t ref);
int32_t INT_ToolParamCount();  // records handed out so far

// --- registrations owned by the registry
void INT_RegisterTool_Assistant(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTools_Reserved(ToolFullDefArray& tools, int32_t& count);

// --- text pool
int32_t MCP_ToolTextAdd(const std::wstring& text);  // the new text's id (the pool's count after the append)
std::wstring MCP_ToolText(int32_t id);              // empty for an id below 1, past the end, or without a pool
std::string MCP_ToolTextUtf8(int32_t id);
int32_t MCP_ToolTextPool();  // the pool's WsArr handle (UTL_GlobalStringTable), 0 when none exists

// --- readers
int32_t MCP_ToolCount();                       // upper bound of the tool table
std::string MCP_ToolNameUtf8(int32_t index);   // as stored (not trimmed); empty outside the table
std::string MCP_ToolNameUpper(int32_t index);  // the same, upper-cased (ASCII)
// The upper-cased name without a copy, for lookups that walk every tool. Valid until the table changes, or (while
// the registry is still being built) until the calling thread's next call.
const std::string& INT_ToolNameUpperRef(int32_t index);
int32_t INT_IsToolEssential(int32_t index);  // 1 when the marks exist, the index lies within them and it is set

// --- resize helpers (keep the elements that fit; new elements are zero)
void UTL_ReDim_ToolFullDefArray(ToolFullDefArray& arr, int32_t newUpper);
void UTL_RedimPreserve_McpParamDef(std::vector<McpParamDef>& arr, int32_t newUpper);
