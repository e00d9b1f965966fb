// Resolution of client-supplied tool paths into absolute Windows paths (UTF-8 texts).
#pragma once

#include <string>

#include "config/file_utils.h"  // base folder of the tools

// Absolute path, or a text beginning "ERR::" ("ERR::AMBIGUOUS_PATH_WHITESPACE" for leading/trailing blanks).
std::string UTL_ResolvePath(const std::string& path);
std::string UTL_ResolvePath_SpecialFolders(const std::string& path);
std::string UTL_ResolvePath_BaseDir(const std::string& path);
// Adds the "\\?\" (or "\\?\UNC\") prefix where a Windows file call needs it.
std::wstring UTL_ToLongPathW(const std::wstring& path);
