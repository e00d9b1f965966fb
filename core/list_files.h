// Files, text lines and folder listings over the byte-string lists (and the packed files of ExLst and QdLst).
// Paths are ANSI byte strings. File errors are not reported: a failed store or restore leaves the list as it was,
// a failed line load or folder listing leaves it empty. A damaged packed file raises 163 through the strict restore.
#pragma once

#include <cstdint>
#include <string>

// The file's whole content becomes the list's packed form / the list is restored from the file's whole content.
// Restore needs an existing file (no wildcard, not a folder); otherwise the list keeps its items.
void SsLstFileStore(int32_t list, const std::string& path);
void SsLstFileRestore(int32_t list, const std::string& path);
void ExLstFileStore(int32_t list, const std::string& path);
void ExLstFileRestore(int32_t list, const std::string& path);
void QdLstFileStore(int32_t list, const std::string& path);
void QdLstFileRestore(int32_t list, const std::string& path);

// Lines of a text file: a line ends at CR (an LF right behind it belongs to the line end), byte 1A ends the text.
void SsLstLoadLines(int32_t list, const std::string& path);
// Writes every item followed by CR LF (an empty list gives an empty file).
void SsLstSaveLines(int32_t list, const std::string& path);
// The names (or folder\name paths) of the visible ordinary files of a folder that match mask ("" = every file).
void SsLstFolderNames(int32_t list, const std::string& folder, const std::string& mask);
void SsLstFolderPaths(int32_t list, const std::string& folder, const std::string& mask);
// Items joined with CR LF between neighbours / with nothing between them; "" for a bad handle.
std::string SsLstJoinLines(int32_t list);
std::string SsLstConcat(int32_t list);
// Replaces the items by the parts of text between CR LF pairs (a final CR LF adds no empty item); bad handle: 155.
void SsLstSplitLines(int32_t list, const std::string& text);
