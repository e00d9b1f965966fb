// The "tools/list" payload (FULL or SHORT form), its cached text and its size statistics.
//
// Builders read the registry without a lock. The cache (text, dirty flag, mode) and the statistics are read and
// written only under the registration-state lock, which is never held while a payload is built.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"

// A new JSON array document for the current mode (caller frees it), 0 on failure.
int32_t MCP_BuildToolsListPayload();
int32_t INT_BuildToolListJsonString();     // FULL
int32_t INT_BuildShortToolsListPayload();  // SHORT

// A new document holding one tool's list entry, 0 when it cannot be created.
int32_t INT_NormalizeToolSchemaForList(const ToolFullDef& def);
void INT_AddToolSchemaProperties(int32_t doc, int32_t params);
void INT_AddToolSchemaRequired(int32_t doc, int32_t params);
// Appends one ToolCatalog entry of kind 1, 2, 3, 4 or 10 to the array document.
void INT_AddCatalogEntry(int32_t arrayDoc,
                         const std::string& name,
                         const std::string& title,
                         const std::string& description,
                         int32_t kind);
int32_t INT_AddDirectAliasEntry(int32_t arrayDoc, int32_t index);
int32_t INT_AddDirectAliasByName(int32_t arrayDoc, const std::string& name);

// --- cached text of the last built array
// Rebuilds the cache now and logs the statistics.
void MCP_RebuildRegistrationPayload();
// The cached text when it is usable for `mode` (not dirty, not empty, begins with "[" after blanks, same mode).
bool MCP_ToolsListCache_TryGet(int32_t mode, std::string& text);
void MCP_ToolsListCache_Store(const std::string& text, int32_t mode);  // dirty cleared
void MCP_ToolsListCache_MarkDirty();                                   // dirty 1, mode -1
void MCP_ToolsListCache_MarkDirtyOnly();                               // dirty 1, mode kept
void MCP_ToolsListCache_Peek(std::string& text, int32_t& dirty, int32_t& mode);
// The tools array text for a "tools/list" answer: the cached text when usable, otherwise a fresh build that is
// stored in the cache; "[]" when nothing could be built. The caller holds whatever lock must serialise builds.
std::string MCP_GetToolsListText();

// --- statistics of the last built array
void INT_SetRegPayloadStats(int32_t bytes, int32_t tokens, int32_t entries);
int32_t INT_GetRegPayloadBytes();
int32_t INT_GetRegPayloadTokens();
int32_t INT_GetRegPayloadToolCount();
std::string INT_FormatRegPayloadStats();

// True when the path (UTF-8) resolves to a node of any type in the document.
bool INT_JsonPathExists(int32_t doc, const std::string& path);
