// Routines that FileTools::Zip and FileTools::Unzip share (folder-internal). Paths compared through their keys.
#pragma once

#include <cstdint>
#include <string>

// The full path with "/" turned into "\" and upper-cased; two spellings of one path share a key. Empty when the
// path cannot be compared (empty, too long, or not resolvable), which always counts as a mismatch.
std::wstring INT_Zip_PathKey(const std::wstring& path);
// A string argument at a dot path as UTF-8; false for a missing argument or any other JSON type.
bool INT_Zip_ReadStringArg(int32_t doc, const std::string& path, std::string& text);
// One alias of an output group: absent is fine; present it must be a non-empty string, normalised by kind (1 kind
// word, 2 name or key, 3 file path as its path key) and equal to what the group agreed so far.
bool INT_Zip_ReadAliasArg(int32_t doc, const std::string& path, int32_t kind, std::string& agreed, bool& seen);
// Writes the result text to its output and attaches "io.outcome" to the response document; false with the
// writer's code and message when the output could not be written.
bool INT_Zip_RouteResult(int32_t doc,
                         int32_t response,
                         int32_t outKind,
                         const std::wstring& outName,
                         int32_t outOverwrite,
                         const std::wstring& resultText,
                         std::wstring& writtenPath,
                         bool& outcome,
                         std::string& code,
                         std::wstring& message);
// True when an output file would be the archive, the destination, or lie inside the extracted tree.
bool INT_Unzip_OutputConflicts(const std::wstring& output, const std::wstring& zipPath, const std::wstring& dest);
