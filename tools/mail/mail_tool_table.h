// Registration and method lookup shared by the tool tables of the mail families (GMail, M365, Teams): each
// registers the rows its feature states allow and answers a method it does not know with its own FAILED text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tools/registry/tool_table.h"

// A tool's feature state by its full name: 0 off, 1 on, 2 on with confirmation.
using MailFeatureStateFn = int32_t (*)(const std::string& tool);

// Registers, in table order, each row whose state reaches its gate: 1, or 2 for the rows named in `confirmed`.
// Returns the number of tools added.
int32_t INT_MailTools_RegisterRows(ToolFullDefArray& tools,
                                   int32_t& count,
                                   const ToolTable& table,
                                   MailFeatureStateFn state,
                                   std::initializer_list<const wchar_t*> confirmed);

// What of the rows' names after "::" a dispatcher compares the method with (letter case ignored): the function
// word, or the whole rest of the name.
enum class MailMethodMatch { kFunctionWord, kWholeMethod };

// The handler of the row that `method` names, or the FAILED "UNKNOWN_METHOD" answer of the family.
int32_t INT_MailTools_DispatchMethod(const ToolTable& table,
                                     int32_t doc,
                                     const std::string& method,
                                     MailMethodMatch match);
