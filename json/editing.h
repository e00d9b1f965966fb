// Editing of objects and arrays found by path. Results: 0, or an error code of the library.
#pragma once

#include <cstdint>
#include <string>

// Largest array that the counting operations accept.
constexpr int32_t kJsonMaxArrayNodes = 5000;

// Removes the member that `path` names (a.b removes b from a) and frees it.
int32_t W_JSON_ObjectRemoveKey(int32_t doc, const std::wstring& path);
// The object's keys in key order joined by ","; also the thread's last result.
std::wstring W_JSON_ObjectGetKeys(int32_t doc, const std::wstring& path);
// A new document from "key=value;key2=value2" (keys are paths, values strings). 0 on failure.
int32_t W_JSON_ObjectFromPairs(const std::wstring& text);

int32_t W_JSON_ArrayAppendString(int32_t doc, const std::wstring& path, const std::wstring& text);
int32_t W_JSON_ArrayAppendNumber(int32_t doc, const std::wstring& path, double number);
int32_t W_JSON_ArrayAppendBoolean(int32_t doc, const std::wstring& path, int32_t flag);
int32_t W_JSON_ArrayAppendNull(int32_t doc, const std::wstring& path);
// Parses `jsonText` and appends its root; 7 for every failure (the record carries the specific code).
int32_t W_JSON_ArrayAppendRaw(int32_t doc, const std::wstring& path, const std::wstring& jsonText);
// Removes and frees the element at the 0-based `index`.
int32_t W_JSON_ArrayRemoveElement(int32_t doc, const std::wstring& path, int32_t index);
// A new document holding the trimmed chunks of `text` as strings (delimiter ";" when empty). 0 on failure.
int32_t W_JSON_ArrayFromDelimitedText(const std::wstring& text, const std::wstring& delimiter = L"");

// Element at the 1-based `position` of the array at `path`; 0 on failure. Logs through MCP_Log.
int32_t W_JSON_ArrayGetItem(int32_t doc, const std::wstring& path, int32_t position, int32_t ensure = 0);
// Element count of an array node; 0 or -1 on failure. `path` is used in log lines only.
int32_t W_JSON_ArrayCount(int32_t nodeId, const std::wstring& path = L"", int32_t ensure = 0);
// Node id of the array at `path`, created when `ensure` is set; 0 on failure.
int32_t W_JSON_GetArrayByPath(int32_t doc, const std::wstring& path, int32_t ensure = 0);
