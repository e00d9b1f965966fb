// TextTools: "TextTools::ApplyDiff" (tolerant by default, legacy target arguments, clipboard source and output)
// and "TextTools::ApplyUnifiedDiff" (strict by default, validated patch, result returned unless an output is
// named), both on the unified-diff engine (tools/files/diff_engine.h) and the tool I/O layer.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Family registration: ApplyDiff, then ApplyUnifiedDiff.
void INT_RegisterTools_Text(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_TextToolTable();  // one row per tool in registration order

// Routes a "tools/call" request of the family by its lower-cased function name; an unknown name answers the
// error payload UNKNOWN_FUNCTION with a closest-name hint.
int32_t FM_Text_Dispatcher(int32_t doc);

// Handlers: request document in, ClientResponse handle out ("COMPLETED" with the indented payload, or "FAILED"
// with the formatted tool error). A patch that does not apply leaves the target untouched.
int32_t FM_Text_ApplyDiff(int32_t doc);
int32_t FM_Text_ApplyUnifiedDiff(int32_t doc);

// Turns the escapes \r\n, \n, \r and \t into control characters; a doubled backslash stays doubled and protects
// the letter after it.
std::wstring INT_Text_UnescapeControls(const std::wstring& text);
