// MemoryTools: the tool family through which clients use the memory store (tools/system/memory_store.h).
//
// Handlers take the "tools/call" request document and return a new ClientResponse document that the caller frees
// ("COMPLETED", or "ERROR" with "Error executing tool '<tool>' (Code: <code>): <message>"). They keep no state;
// they run on the connection thread of the request and reach the store only through its own locked operations.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Registers the thirteen MemoryTools schemas in their fixed order.
void INT_RegisterTools_Memory(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_Memory_StoreFromFile(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_MemoryToolTable();  // one row per tool in registration order
// Routes by the function word of "params.name" (with its aliases).
int32_t FM_Memory_Dispatcher(int32_t doc);

int32_t FM_Memory_Store(int32_t doc);
int32_t FM_Memory_Recall(int32_t doc);
int32_t FM_Memory_Delete(int32_t doc);
int32_t FM_Memory_ListKeys(int32_t doc);
int32_t FM_Memory_FromFile(int32_t doc);
int32_t FM_Memory_StoreFromFile(int32_t doc);  // FromFile, its errors named after StoreFromFile
int32_t FM_Memory_ToFile(int32_t doc);
int32_t FM_Memory_ToClipboard(int32_t doc);
int32_t FM_Memory_FromClipboard(int32_t doc);
int32_t FM_Memory_GetLines(int32_t doc);
int32_t FM_Memory_JSONEscape(int32_t doc);
int32_t FM_Memory_JSONUnescape(int32_t doc);
int32_t FM_Memory_Format(int32_t doc);

// Non-zero when the path exists and its value, read as text (null as ""), is not blank; 0 for objects and arrays.
int32_t INT_ArgHasText(int32_t doc, const std::string& path);

// Hexadecimal text of bytes: two upper-case digits per byte. Always 1.
int32_t INT_HexEncodeBytes(const std::string& bytes, std::string& text);
// 0-15 for 0-9, A-F, a-f; -1 otherwise.
int32_t INT_HexDigitValue(int32_t code);
// Blanks and line breaks ignored, an optional "0x" prefix; 1 with the bytes, 0 (bytes "") for odd or bad text.
int32_t INT_HexDecodeText(const std::string& text, std::string& bytes);
