// The FileTools family: registration of its tool definitions, the family dispatcher, and one handler per tool.
//
// Every handler takes the request document (arguments under "params.arguments") and returns a new ClientResponse
// document handle that the caller frees ({"status", "content":[{"type":"text","text"}]}), or 0 when no document
// could be built. Handlers keep no state between calls; they run on the connection thread under the server's
// request-serialisation lock. The writing handlers take the file-transaction lock (config/atomic_file.h).
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Appends the family's definitions in their fixed order.
void INT_RegisterTools_File(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_FileToolTable();  // one row per tool in registration order
// Routes a "FileTools::<function>" call by the lower-cased function name; unknown names answer UNKNOWN_FUNCTION.
int32_t FM_File_Dispatcher(int32_t doc);

// --- handlers
int32_t FM_File_GetInfo(int32_t doc);
int32_t FM_File_GetLines(int32_t doc);
int32_t FM_File_FindText(int32_t doc);
int32_t FM_File_GetDirectoryListing(int32_t doc);
int32_t FM_File_List(int32_t doc);
int32_t FM_File_ReadFile(int32_t doc);
int32_t FM_File_WriteFile(int32_t doc);
int32_t FM_File_AppendToFile(int32_t doc);
int32_t FM_File_Delete(int32_t doc);
int32_t FM_File_Move(int32_t doc);
int32_t FM_File_Copy(int32_t doc);
int32_t FM_File_CreateDirectory(int32_t doc);
int32_t FM_File_Compare(int32_t doc);
int32_t FM_File_FileExists(int32_t doc);
int32_t FM_File_ConfigureProtection(int32_t doc);
int32_t FM_File_Zip(int32_t doc);
int32_t FM_File_Unzip(int32_t doc);
int32_t FM_File_ListZipContents(int32_t doc);

// True when one of output_kind, output_name, output_memory_key, output_file_path, target_memory_key or
// target_file_path reads as text that is not blank (the dotted aliases do not count here).
bool INT_ListZip_HasExplicitOutput(int32_t doc);

// True when the path, in whatever prefix or share spelling, falls under a built-in protected folder or an entry
// of the permanent memory key "Delete_ProtectedPaths", or has no drive or share form to compare.
bool INT_Delete_IsProtected(const std::wstring& path);
// Canonical, lower-cased, backslash-ended form of a location, as the protection rules compare it; empty when the
// path has no drive or share form.
std::wstring INT_Delete_ProtectionKey(const std::wstring& path);
