// JSON text to document. Positions are 1-based UTF-16 indexes into the cleaned text.
#pragma once

#include <cstdint>
#include <string>

// Deepest nesting of objects and arrays that a text may have.
constexpr int32_t kJsonMaxDepth = 128;

// Parses `text` into a new document; 0 on failure (code 8 for syntax, with the position). The caller frees
// the document with W_JSON_FreeHandle.
int32_t W_JSON_ParseString(const std::wstring& text);
// Parses the calling thread's last HTTP response body.
int32_t W_JSON_ParseString();

// Steps of the parser; each reads at `position` and leaves it after what it read.
bool W_JSON_CheckForValidStart(const std::wstring& text, int32_t& position);
int32_t W_JSON_ParseValue(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth);
int32_t W_JSON_ParseObject(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth);
int32_t W_JSON_ParseArray(const std::wstring& text, int32_t& position, int32_t parentId, int32_t depth);
int32_t W_JSON_ParseText(const std::wstring& text, int32_t& position, int32_t parentId);
int32_t W_JSON_ParseNumber(const std::wstring& text, int32_t& position, int32_t parentId);
int32_t W_JSON_ParseBoolean(const std::wstring& text, int32_t& position, int32_t parentId);
int32_t W_JSON_ParseNull(const std::wstring& text, int32_t& position, int32_t parentId);
std::wstring W_JSON_ParseStringRaw(const std::wstring& text, int32_t& position);
std::wstring W_JSON_ParseKey(const std::wstring& text, int32_t& position);
