// The DataTools family: registration of its 21 tool definitions, the family dispatcher and one handler per tool.
//
// Every handler takes the request document (arguments under "params.arguments") and returns a new result document
// that the caller owns and frees: a ClientResponse ({"status", "content":[{"type":"text","text"}]}, possibly with an
// "io" member holding "outcome") or an error payload ({"error_code", "error_message"}). Handlers never fail in any
// other way, keep no state between calls except what they store in the memory store or in files, and run on the
// connection thread of their request under the server's request-serialisation lock (they take no lock of their own).
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Appends the family's 21 definitions in their fixed order.
void INT_RegisterTools_Data(ToolFullDefArray& tools, int32_t& count);
// The family's table: one row per tool in registration order.
const ToolTable& INT_DataToolTable();
// Routes a "DataTools::<function>" call by the lower-cased second "::" field of "params.name"; an unknown word
// answers the UNKNOWN_FUNCTION error payload with a closest-name hint.
int32_t FM_Data_Dispatcher(int32_t doc);

// --- handlers
int32_t INT_Data_EchoTemplatePerfectWrap(int32_t doc);  // only calls FM_Data_EchoTemplatePerfect
int32_t FM_Data_EchoTemplatePerfect(int32_t doc);
int32_t FM_Data_GetInfo(int32_t doc);
int32_t FM_Data_GetLines(int32_t doc);
int32_t FM_Data_FindText(int32_t doc);
int32_t FM_Data_SortList(int32_t doc);
int32_t FM_Data_Replace(int32_t doc);
int32_t FM_Data_Split(int32_t doc);
int32_t FM_Data_Join(int32_t doc);
int32_t FM_Data_RegexSearch(int32_t doc);
int32_t FM_Data_RegexReplace(int32_t doc);
int32_t FM_Data_NormalizeWhitespace(int32_t doc);
int32_t FM_Data_NormalizeNewlines(int32_t doc);
int32_t FM_Data_Chunk(int32_t doc);
int32_t FM_Data_JsonSelect(int32_t doc);
int32_t FM_Data_CsvToJson(int32_t doc);
int32_t FM_Data_JsonToCsv(int32_t doc);
int32_t FM_Data_ParseKeyValue(int32_t doc);
int32_t FM_Data_TableToJson(int32_t doc);
int32_t FM_Data_LoopStart(int32_t doc);
int32_t FM_Data_LoopStep(int32_t doc);
