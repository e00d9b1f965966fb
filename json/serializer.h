// Document and node to JSON text, and saving to a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Compact (pretty 0) or indented with CR LF and `indentWidth` blanks (0 means 2, below 1 means 1).
// Members come in key order. Empty text on failure.
std::wstring W_JSON_ToString(int32_t doc, int32_t pretty = 0, int32_t indentWidth = 0);
// Serialises one node's subtree; the text (also "" on failure) becomes the thread's last result.
std::wstring W_JSON_Node_ToString(int32_t nodeId, int32_t pretty = 0, int32_t indentWidth = 0);
// W_JSON_ToString's text in UTF-8, written into the calling thread's own buffer and valid until its next call there.
std::string_view W_JSON_ToUtf8View(int32_t doc, int32_t pretty = 0, int32_t indentWidth = 0);
// Writes the document as UTF-16LE after FF FE, replacing the file atomically. 0 or an error code.
int32_t W_JSON_SaveToFile(int32_t doc, const std::wstring& filePath, int32_t pretty = 0, int32_t indentWidth = 0);
