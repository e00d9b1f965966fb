// DADover: the family's tool table (13 tools), its registration and the family dispatcher.
//
// Registration runs once on the start-up thread before any listener exists; the dispatcher runs on the connection
// thread of the request and keeps no state.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Registers the 13 DADover tools in their fixed order (a ToolFamilyRegisterFn).
void INT_RegisterTools_CU(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_CUToolTable();  // one row per tool, in registration order

// Routes a request whose resolved name has the category "DADover" by the lower-cased word after "::" (a
// ToolDispatcherFn); "mousesim" and "keysim" answer as MouseClick and SimKeyPress. Returns the handler's result: a
// FAILED response for LMStudioText (TEMP_DISABLED) and, for an unknown word, a FAILED response (UNKNOWN_FUNCTION with
// a closest-match hint) named after that word.
int32_t FM_CU_Dispatcher(int32_t doc);
