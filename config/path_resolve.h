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

// --- locations compared by identity (UTF-16)
// Full path with "." and ".." resolved and the short (8.3) names of its existing part expanded; the path itself
// when the platform cannot make it full. A "\\?\" path is not normalised by the platform and stays as given.
std::wstring UTL_FullLongPathW(const std::wstring& path);
// The drive or share path that names the same place as `path`: the "\\?\", "\\.\" and "\??\" prefixes
// removed (with "UNC\" they give a share path), an administrative share of this computer ("\\localhost\C$\x")
// turned into its drive path ("C:\x"), a relative path resolved as UTL_ResolvePath resolves it, then made full
// and long as UTL_FullLongPathW does. Letter case is kept. Empty when the path names a device or a volume that has
// no drive or share form, or cannot be resolved.
std::wstring UTL_CanonicalPathW(const std::wstring& path);
