// Tool tables: one row per tool of a family, in registration order, holding everything the server knows of the
// tool (name, title, description, parameters and handler). A family's registration, its word lookup and the
// required-argument check are all read from its table, so a tool is added or changed in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/registry/registry.h"

// A tool handler: the request document in, the result document out (0 when it built none).
using ToolHandlerFn = int32_t (*)(int32_t doc);

struct ToolRow {
    const wchar_t* name;  // "SystemTools::ExecuteCommand"
    const wchar_t* title;
    const wchar_t* description;
    ToolHandlerFn handler;
    std::vector<ToolParamSpec> params;
};

// A family's rows. `family` is the name prefix of every row ("SystemTools").
struct ToolTable {
    const char* family;
    const ToolRow* rows;
    size_t count;
};

// Registers every row of the table in order, with its parameters.
void MCP_RegisterToolRows(ToolFullDefArray& tools, int32_t& count, const ToolTable& table);
// Registers the one row named `name` (exact), for families that register some rows only under a condition.
// 0 when the table has no such row, else the new index (0 also when the tool table is full).
int32_t MCP_RegisterToolRow(ToolFullDefArray& tools, int32_t& count, const ToolTable& table, const wchar_t* name);

// The function word of a called tool name: the part after the first "::" up to a second "::", lower-cased
// ("SystemTools::ExecuteCommand" -> "executecommand"); empty without "::".
std::string MCP_ToolFunctionWord(const std::string& name);
// The row whose function word equals `word` (lower-case), nullptr when none.
const ToolRow* MCP_FindToolRow(const ToolTable& table, const std::string& word);
// A family dispatcher's work: the handler of the row that the request's "params.name" names, or an UNKNOWN_FUNCTION
// error payload with the closest names of the family as a hint.
int32_t MCP_DispatchToolRow(const ToolTable& table, int32_t doc);

// Every family table, in registration order of the families.
const std::vector<const ToolTable*>& MCP_AllToolTables();
