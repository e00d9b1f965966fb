// Tolerant argument readers of the tool I/O layer: one argument of a request document as a text, a status or a
// flag, whatever JSON type a careless client sent. Paths are UTF-8 dot/bracket paths; texts come back as UTF-8.
//
// Status of the text readers: 1 read; 2 present but blank while empty values are not allowed (out text empty);
// 0 the path does not resolve; -1 present but not usable as text; -2 (INT_IO_ReadJsonTextAnyByPath only) the
// path does not resolve. Nothing here logs an error (only debug lines) or changes the document, except the two
// query aliases.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/io_args.h"

// The JSON library's string argument reader (no default, not required, separator ","); true when read.
bool INT_IO_ReadStringArg(int32_t doc, const std::string& path, std::string& text, int32_t& status);
int32_t INT_IO_ReadJsonStringByPath(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text);
// A string, or an object whose "abs", "input", "path" or "value" member (first present) is a string.
int32_t INT_IO_ReadPathArg(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text);
// A string, an object with a key-like member, or any other value as its compact JSON text.
int32_t INT_IO_ReadMemoryKeyArg(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text);
// Strings as they are, null as "" (status 2), an object's "value" member, any other value as its JSON text.
int32_t INT_IO_ReadJsonTextAnyByPath(int32_t doc, const std::string& path, int32_t allowEmpty, std::string& text);
bool INT_IO_ReadJsonAsText(int32_t doc, const std::string& path, std::string& text, int32_t allowEmpty);
// Every existing node reads with success (numbers, booleans and null as ""); NOT_FOUND otherwise.
bool INT_IO_ReadJsonValueTolerant(int32_t doc,
                                  const std::string& path,
                                  std::string& text,
                                  std::string& code,
                                  std::wstring& message);
int32_t INT_IO_ReadJsonBoolByPath(int32_t doc, const std::string& path, int32_t defaultValue);
// true when the value is absent (value = default) or a documented boolean; false for anything else.
bool INT_IO_ReadJsonBoolStrict(int32_t doc, const std::string& path, int32_t defaultValue, int32_t& value);
// Fills an empty "params.arguments.query" from its usual synonyms; true when it wrote it.
bool INT_IO_PromoteQueryAlias(int32_t doc);
// When "params.arguments.query" read as a string is blank, copies the first non-empty of prompt, text, message,
// input, request, instruction, user_prompt, userPrompt, question (under "params.arguments.") there, unchanged.
// 1 when it wrote; a handle of 0 or less does nothing.
int32_t INT_IO_FillQueryAlias(int32_t doc);
// 1 for "TRUE", "1", "YES", "ON", "ENABLED"; 0 for "FALSE", "0", "NO", "OFF", "DISABLED" (trimmed, any case);
// -1 for any other word.
int32_t INT_IO_BoolWord(const std::string& word);
