// JSON that arrives as bytes (files, byte strings with a byte order mark, UTF-8) and UTF-8 fronts of the
// path getters and setters.
#pragma once

#include <cstdint>
#include <string>

// Reads a whole file (UTF-16LE with FF FE, UTF-8 with or without EF BB BF) and parses it. 0 on failure.
int32_t W_JSON_LoadFromFile(const std::wstring& fileName);
int32_t W_JSON_LoadFromFileUtf8(const std::string& fileName);
// Decodes by byte order mark (FF FE, FE FF, EF BB BF, else UTF-8) and parses.
int32_t JSON_ParseStringAuto(const std::string& bytes);
int32_t W_JSON_ParseStringUtf8(const std::string& text);

// Parses `jsonText`, reads the value at `path` as text and frees the document.
std::string W_JSON_GetValueFromTextUtf8(const std::string& jsonText, const std::string& path);
std::string W_JSON_GetStringByPathUtf8(int32_t doc, const std::string& path);
std::string W_JSON_GetNumberByPathUtf8(int32_t doc, const std::string& path);
int32_t W_JSON_GetBooleanByPathUtf8(int32_t doc, const std::string& path);
int32_t W_JSON_GetTypeByPathUtf8(int32_t doc, const std::string& path);
int32_t W_JSON_SetStringByPathUtf8(int32_t doc, const std::string& path, const std::string& value);
int32_t W_JSON_SetNumberByPathUtf8(int32_t doc, const std::string& path, const std::string& numberText);
int32_t W_JSON_SetBooleanByPathUtf8(int32_t doc, const std::string& path, int32_t flag);
