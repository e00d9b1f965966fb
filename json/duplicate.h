// Deep copies, merging, searching, and one-call extractors over JSON texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A deep copy of the subtree, not attached anywhere; 0 on failure.
int32_t W_JSON_Node_DuplicateSubtree(int32_t sourceId, int32_t parentId);
// A new document holding a deep copy; 0 on failure.
int32_t W_JSON_DuplicateHandle(int32_t doc);
// Shallow copy kept for old callers; always records code 7.
int32_t W_JSON_CloneNode(int32_t sourceId, int32_t parentId);
// Objects: source members replace or join the destination's; arrays: source elements are appended.
int32_t W_JSON_MergeDocuments(int32_t destDoc, int32_t sourceDoc);
// Paths of the nodes matching the filters, joined by ","; also the thread's last result.
std::wstring W_JSON_Search(int32_t doc, const std::wstring& keyFilter, const std::wstring& valueFilter);

std::wstring W_JSON_TextGetString(const std::wstring& jsonText, const std::wstring& path);
std::wstring W_JSON_TextGetNumber(const std::wstring& jsonText, const std::wstring& path);
int32_t W_JSON_TextGetBoolean(const std::wstring& jsonText, const std::wstring& path);
int32_t W_JSON_TextArrayLength(const std::wstring& jsonText, const std::wstring& path);
// `out[i]` receives element i's string (or its `field`); the count, -1 on failure.
int32_t W_JSON_ExtractArrayAllStrings(const std::wstring& jsonText,
                                      const std::wstring& arrayPath,
                                      const std::wstring& field,
                                      std::vector<std::wstring>& out);
std::wstring W_JSON_ExtractArrayObject(const std::wstring& jsonText, const std::wstring& arrayPath, int32_t index);
std::wstring W_JSON_TextArrayItemField(const std::wstring& jsonText,
                                       const std::wstring& arrayPath,
                                       int32_t index,
                                       const std::wstring& field);
