// Path helpers shared by the file tools and the system tools.
#pragma once

#include <cstdint>
#include <string>

// Cleans a path that a client may have quoted or escaped: trims, unescapes \" and \', strips matching outer quote
// pairs (also nested), then deletes every remaining double quote and apostrophe.
std::wstring INT_Path_StripQuotes(const std::wstring& path);
// Canonical folder path: forward slashes become backslashes, blanks trimmed, trailing backslashes dropped
// (a drive root "C:\" is kept, a two-character text is never shortened). "" stays "".
std::wstring INT_Path_NormalizeDir(const std::wstring& path);
// The parent folder (text before the last backslash, after slash conversion); "" when there is none.
std::wstring INT_Path_ParentDir(const std::wstring& path);
// True when the path exists and is a folder.
bool INT_Path_IsDirectory(const std::wstring& path);
// Makes sure the folder exists, creating missing levels. errorCode: 0 or a Win32 error number (123 invalid name,
// 53 network path not found, 183 a file stands in the way, else CreateDirectoryW's last error); created: the number
// of levels created. Folders created before a failing level stay.
bool INT_File_EnsureDirTree(const std::wstring& path, int32_t& errorCode, int32_t& created);
// Same arguments, result and effect as INT_File_EnsureDirTree.
bool INT_File_MakeDirs(const std::wstring& path, int32_t& errorCode, int32_t& created);

// True when one of the output-routing arguments (kOutputTargetArgs: "output_kind" ... "output.file_path")
// holds a value that, read as text (numbers and booleans converted) and trimmed of blanks, is not empty.
bool INT_File_HasExplicitOutput(int32_t doc);
