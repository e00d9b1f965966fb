// Typed getters by path and node navigation. Right after a path getter the thread's error code is 0 on
// success, 2 for a missing member, 4 for an index outside an array, 5 for a wrong type, 8 or 16 for a bad path.
#pragma once

#include <cstdint>
#include <string>

int32_t W_JSON_GetObjectByPath(int32_t doc, const std::wstring& path);
std::wstring W_JSON_GetStringByPath(int32_t doc, const std::wstring& path);
// Number text as stored; strings pass unchanged, booleans give "1"/"0"; "0" when missing or wrong type.
std::wstring W_JSON_GetNumberByPath(int32_t doc, const std::wstring& path);
// 1 or 0; strings ("true", "1", "yes", "on") and numbers (non-zero) are accepted.
int32_t W_JSON_GetBooleanByPath(int32_t doc, const std::wstring& path);
int32_t W_JSON_IsNullByPath(int32_t doc, const std::wstring& path);
// Text of a scalar ("null" for null); "" with code 5 for objects and arrays.
std::wstring W_JSON_GetValueAsString(int32_t doc, const std::wstring& path);
// Element count of the array at `path` (blanks trimmed; empty path: the root); -1 on failure.
int32_t W_JSON_ArrayGetLength(int32_t doc, const std::wstring& path);

int32_t W_JSON_Node_FindChildByName(int32_t objectId, const std::wstring& key);
// `position` counts from 1.
int32_t W_JSON_Node_GetChildByIndex(int32_t arrayId, int32_t position);
int32_t W_JSON_Node_GetNextSibling(int32_t nodeId);
int32_t W_JSON_Node_GetParentID(int32_t nodeId);
