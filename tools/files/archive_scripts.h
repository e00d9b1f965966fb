// The PowerShell scripts of the archive back-end (folder-internal). Every caller value enters a script only as
// INT_Archive_PsTextLiteral (Base64 of its UTF-16 form) and flags only as $true or $false, so no value can change
// a script's code. A refusal ends the script with a code word on the error output and exit code 1.
#pragma once

#include <string>

// Checks every entry of the archive, then extracts it into `stage` (which starts as a copy of `dest` when that
// exists); the caller commits the stage.
std::wstring INT_Archive_ExtractScript(const std::wstring& zipPath,
                                       const std::wstring& dest,
                                       const std::wstring& stage,
                                       bool overwrite);
// Writes the archive of a file or folder tree into `stage`; the caller publishes it. `level` is OPTIMAL, FASTEST
// or NOCOMPRESSION.
std::wstring INT_Archive_CreateScript(const std::wstring& source,
                                      const std::wstring& zipPath,
                                      const std::wstring& stage,
                                      bool overwrite,
                                      bool includeTopFolder,
                                      const std::wstring& level);
// Lists the archive's entries as one line of compact JSON in UTF-8 (see FileTools::ListZipContents).
std::wstring INT_Archive_ListScript(const std::wstring& zipPath,
                                    const std::wstring& includeGlob,
                                    const std::wstring& excludeGlob,
                                    bool includeFiles,
                                    bool includeDirs,
                                    int32_t maxEntries);
