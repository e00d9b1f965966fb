// Store internals shared by the MemoryTools handlers that work on the map and the folder directly (Delete, Format).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file name of a key inside the Memory folder (its escaped form, UTF-16); "" when the key cannot name a file.
std::wstring INT_Memory_FileNameOfKey(const std::string& key);
// The key a file of the Memory folder stands for (UTF-8); a file named by an earlier version gives its own name.
std::string INT_Memory_KeyOfFileName(const std::wstring& name);
// Walks the whole map under the store lock and returns the keys (UTF-8) that `match` accepts, in key order.
std::vector<std::string> INT_Memory_CollectMapKeys(const std::function<bool(const std::string&)>& match);
// Removes one key from the map under the store lock. 1 when the map exists, 0 without a map.
int32_t INT_Memory_RemoveMapKey(const std::string& key);
// Plain files (not folders, hidden or system files) of the Memory folder matching the mask, by the file system's
// wildcard rules. An empty mask or an unset folder gives no names.
std::vector<std::wstring> INT_Memory_ListFolderFiles(const std::wstring& mask);
// Deletes one file of the Memory folder by its name. true when it is gone; a failure is logged as a warning.
bool INT_Memory_DeleteFolderFile(const std::wstring& name);

// A file of the Memory folder and the name it is listed under (INT_Memory_KeyOfFileName).
struct MemoryFile {
    std::wstring name;
    std::string listed;
};
// The files of the keys that equal the pattern or that ISLIKE matches with it, and the files named by an earlier
// version whose names match legacyMask by the file system's wildcard rules (such a name does not tell its key).
std::vector<MemoryFile> INT_Memory_MatchKeyFiles(const std::string& pattern, const std::wstring& legacyMask);
// The existing files of exactly this key: under its own name and under the name an earlier version gave it.
std::vector<MemoryFile> INT_Memory_FilesOfKey(const std::string& key);
