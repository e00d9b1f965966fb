// Setters by path. Each level of the path is forced to the kind the next segment needs (objects for keys,
// arrays for indexes; a node of another kind is converted and loses its content); missing members are
// created, missing array elements are filled with nulls. Results: 0, or the error code of the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Type 4 requires a valid JSON number and type 5 "true" or "false" (code 1 otherwise); types 1 and 2 make
// an empty object or array.
int32_t W_JSON_SetValueByPath(int32_t doc, const std::wstring& path, const std::wstring& value, int32_t type);
int32_t W_JSON_SetStringByPath(int32_t doc, const std::wstring& path, const std::wstring& text);
int32_t W_JSON_ObjectSetNumberByPath(int32_t doc, const std::wstring& path, double number);
// "true" when `flag` is not 0.
int32_t W_JSON_SetBooleanByPath(int32_t doc, const std::wstring& path, int32_t flag);
int32_t W_JSON_SetNullByPath(int32_t doc, const std::wstring& path);
// Parses `jsonText` and puts its root at `path`.
int32_t W_JSON_SetRawJsonByPath(int32_t doc, const std::wstring& path, const std::wstring& jsonText);
int32_t W_JSON_EnsureArrayByPath(int32_t doc, const std::wstring& path);
int32_t W_JSON_EnsureObjectByPath(int32_t doc, const std::wstring& path);

// Finds or creates the node at `path`; 0 on failure.
int32_t W_JSON_EnsurePath(int32_t doc, const std::wstring& path);
int32_t W_JSON_ValidateInput(int32_t doc, const std::wstring& path);
int32_t W_JSON_GetStartingNode(int32_t doc);
int32_t W_JSON_TraverseAndEnsurePath(int32_t startNode,
                                     const std::vector<int32_t>& kinds,
                                     const std::vector<std::wstring>& names,
                                     const std::vector<int32_t>& indexes,
                                     int32_t count);
// Changes a node's type in place, freeing its children. 1 or 0.
int32_t W_JSON_ConvertNodeToType(int32_t nodeId, int32_t type, const std::wstring& pathText);
// The element at the 0-based `index`, filling the array with nulls up to it.
int32_t W_JSON_EnsureArrayIndex(int32_t arrayId, int32_t index);
// The member of `key`, created as null when missing.
int32_t W_JSON_EnsureObjectKey(int32_t objectId, const std::wstring& key);
