// Operations on node ids, replacement of the node at a path, and document validation.
#pragma once

#include <cstdint>
#include <string>

// Type code, 0 (code 14) for an invalid or freed id.
int32_t W_JSON_Node_GetType(int32_t nodeId);
// The member key; empty for array nodes, array elements and on failure.
std::wstring W_JSON_Node_GetName(int32_t nodeId);
int32_t W_JSON_ArrayGetLengthByNode(int32_t nodeId);
std::wstring W_JSON_GetStringByNode(int32_t nodeId);
// Stored value text of any node.
std::wstring JSON_Node_GetValue(int32_t nodeId);

// Puts `newNodeId` (unattached, not inside the replaced subtree) at `path` and frees the node it replaces.
// 0 on success; the root cannot be replaced.
int32_t W_JSON_ReplaceNode(int32_t doc, const std::wstring& path, int32_t newNodeId);

// 1 when the document's root is an object or an array.
int32_t W_JSON_Validate(int32_t doc);
// Repairs nothing; clears the thread's error state. Returns 0.
int32_t W_JSON_Repair(int32_t flag = 0, int32_t value = 0);
