// SystemTools: registration of the family's 23 tools, the family dispatcher and the two result builders that the
// family's handlers share.
//
// No state of its own: registration runs once on the start-up thread before any listener exists; the dispatcher
// and the builders run on the connection thread of the request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// A 1-based list of byte texts (ANSI code page): element 0 is unused; the upper bound is size() - 1.
using SysItemList = std::vector<std::string>;

// Registers the 23 SystemTools in their fixed order (a ToolFamilyRegisterFn).
void INT_RegisterTools_System(ToolFullDefArray& tools, int32_t& count);
// The family's table: one row per tool in registration order.
const ToolTable& INT_SystemToolTable();

// Routes a tools/call request document whose resolved name has the category "SystemTools" to its handler and
// returns the handler's result unchanged (also 0), or an error payload made here (a ToolDispatcherFn).
int32_t FM_System_Dispatcher(int32_t doc);

// The header (when not empty) and every non-empty item (widened from the ANSI code page), each line ended by
// CR LF; "No items found." for a list without items.
std::wstring MCP_FormatItemList(const SysItemList& items, const std::wstring& header);

// A new document {"content":[{"type":"text","text": <"text" of doc>}]} (caller frees), or 0 for a handle below 1
// or when the document cannot be built. `doc` stays the caller's.
int32_t MCP_WrapToolResultAsContentText(int32_t doc);
