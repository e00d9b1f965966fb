// Short compositions of the library's operations over documents and paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compact text of the object or array at `path`, also the thread's last result; "" otherwise.
std::wstring W_JSON_GetObjectAsString(int32_t doc, const std::wstring& path);
std::wstring W_JSON_GetFirstKeyByPath(int32_t doc, const std::wstring& path);
std::wstring W_JSON_GetNextKeyByPath(int32_t doc, const std::wstring& path, const std::wstring& key);
// W_JSON_EnsurePath when `create` is not 0, else W_JSON_FindNodeByPath.
int32_t W_JSON_FindOrEnsureNodeByPath(int32_t doc, const std::wstring& path, int32_t create = 0);
int32_t W_JSON_FindNodeByPathEx(int32_t doc, const std::wstring& path);
int32_t W_JSON_NewObjectDoc();
int32_t W_JSON_NewArrayFromStrings(const std::vector<std::string>& items);
int32_t W_JSON_MakeRootArray(int32_t doc);
int32_t W_JSON_MakeRootObject(int32_t doc);
void W_JSON_FreeHandleIfValid(int32_t doc);
int32_t W_JSON_SetNumberByPathLong(int32_t doc, const std::wstring& path, int32_t value);
