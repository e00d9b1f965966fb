// Process-wide JSON node store and document table.
//
// Every JSON value lives in one store of parallel tables indexed by a 1-based node id; a document is a
// 1-based handle naming one root node and owning everything reachable from it. Freed ids and handles are
// reused, the most recently freed first. The store is guarded by one store-wide lock, so any thread may call
// these functions; a single document must still be changed by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Node types.
constexpr int32_t kJsonTypeFree = 0;
constexpr int32_t kJsonTypeObject = 1;
constexpr int32_t kJsonTypeArray = 2;
constexpr int32_t kJsonTypeString = 3;
constexpr int32_t kJsonTypeNumber = 4;
constexpr int32_t kJsonTypeBoolean = 5;
constexpr int32_t kJsonTypeNull = 6;

// Sets the store to its initial size (5000 node ids, 50 handles) and clears the calling thread's error
// state, last result and path cache. Called once per process before any other JSON operation.
void W_JSON_Init();

// Grows the node tables to at least `nodesNeeded` ids and the document table to at least `handlesNeeded`
// handles; capacities never shrink. False (with code 6 recorded) when a table cannot grow.
bool W_JSON_EnsureCapacity(int32_t nodesNeeded, int32_t handlesNeeded);

// Releases every node and document and re-creates a small empty store. Every handle and id becomes invalid.
void W_JSON_Reset();

// Creates an unattached node; objects get an empty key index and arrays an empty child list.
// Returns the node id, 0 on failure. The caller attaches it or frees it with INT_FreeNodeRecursive.
int32_t W_JSON_Node_Create(int32_t type, int32_t parentId, const std::wstring& key, const std::wstring& value);

// Attaches `childId` to an object under `key` (blanks trimmed; a duplicate key replaces and frees the member
// it named) or at the end of an array. No result: a failure is recorded in the thread's error state.
void W_JSON_Node_AddChild(int32_t parentId, int32_t childId, const std::wstring& key);

// Unlinks `childId` from an array's child list; the child node stays allocated.
void W_JSON_Node_RemoveChild(int32_t arrayId, int32_t childId);

// Members of an object or elements of an array; 0 for anything else. Records nothing.
int32_t W_JSON_Node_GetChildCount(int32_t nodeId);

// Array nodes only: `ids` receives the child ids in order (ids[0] is the first child). Returns the count,
// -1 on failure (with `ids` empty).
int32_t W_JSON_Node_GetChildIDs(int32_t nodeId, std::vector<int32_t>& ids);

// Frees the document and its root's subtree.
void W_JSON_FreeHandle(int32_t handle);

// Frees every document in use.
void W_JSON_FreeAllHandles();

// The document's root node id, 0 (with a record) when the handle or its root is invalid.
int32_t W_JSON_Node_GetRootNode(int32_t handle);

// The handle stays in use but no longer owns its root; the caller now owns the former root's subtree.
void W_JSON_DetachRootNode(int32_t handle);

// The highest node id ever handed out.
int32_t W_JSON_GetNodeCount();
