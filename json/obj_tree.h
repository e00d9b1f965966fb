// Object key index: each object node owns an ordered map from member key to member node id, walked in
// ordinal (UTF-16 code unit, case-sensitive) key order. These wrappers report failures in the JSON error
// state (code 17 for map failures, 2 for a missing key). Entries are map node references; none may be held
// across an insertion or removal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The object node's key index handle, 0 on failure.
int32_t JSON_ObjTree_GetHandle(int32_t nodeId);
// Maps `key` to `memberId` (replacing an existing mapping) and verifies it. 0 or 17.
int32_t JSON_ObjTree_AddOrUpdate(int32_t keyIndex, const std::wstring& key, int32_t memberId);
// Removes `key`; `memberId` (when given) receives the id it named. 0, 2 (missing) or 17.
int32_t JSON_ObjTree_Remove(int32_t keyIndex, const std::wstring& key, int32_t* memberId = nullptr);
// The member id of `key`, 0 when missing (code 2) or on failure.
int32_t JSON_ObjTree_FindNodeID(int32_t keyIndex, const std::wstring& key);
// Number of keys; 0 for index 0; -1 for a handle that is not a key index.
int32_t JSON_ObjTree_GetCount(int32_t keyIndex);

int32_t JSON_ObjTree_First(int32_t keyIndex);
int32_t JSON_ObjTree_Last(int32_t keyIndex);
int32_t JSON_ObjTree_Next(int32_t entry);
int32_t JSON_ObjTree_Prev(int32_t entry);
std::wstring JSON_ObjTree_GetKey(int32_t entry);
int32_t JSON_ObjTree_GetValue(int32_t entry);

// Every key and member id in key order; `count` is the number of entries (keys[0] is the first).
void JSON_ObjTree_GetAllKeysValues(int32_t keyIndex,
                                   std::vector<std::wstring>& keys,
                                   std::vector<int32_t>& ids,
                                   int32_t& count);
