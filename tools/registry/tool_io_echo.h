// Readers and converters used by the data tools' reference echo tool: typed arguments with required flags,
// lists, the normalisation of its encoding and newline options, Base64 and raw file access.
//
// Reader results: 1 read, 0 absent (not required), -1 present but invalid, -2 absent but required; the error
// out names the argument path. Lists hold `count` elements (element i of the JSON array at list[i]).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t INT_Echo_ReadJsonText(int32_t doc, const std::string& path, std::string& text);
int32_t INT_Echo_ReadJsonList(int32_t doc, const std::string& path, std::vector<std::string>& list, int32_t& count);
int32_t INT_Echo_ReadTextList(int32_t doc, const std::string& path, std::vector<std::string>& list, int32_t& count);
int32_t INT_Echo_ReadNumbers(int32_t doc, const std::string& path, std::vector<double>& list, int32_t& count);
int32_t INT_Echo_ReadIntArg(int32_t doc,
                            const std::string& path,
                            int32_t defaultValue,
                            int32_t required,
                            int32_t minimum,
                            int32_t maximum,
                            int32_t& value,
                            int32_t& present,
                            std::string& error);
int32_t INT_Echo_ReadBoolArg(int32_t doc,
                             const std::string& path,
                             int32_t defaultValue,
                             int32_t required,
                             int32_t& value,
                             int32_t& present,
                             std::string& error);
int32_t INT_Echo_ReadOutputTarget(int32_t doc, std::string& target);
bool INT_Echo_NormalizeEncoding(const std::string& name, std::string& out);  // "utf8", "ansi" or "utf16le"
bool INT_Echo_NormalizeNewline(const std::string& name, std::string& out);   // "LF", "CRLF" or "CR"
std::string INT_Echo_DecodeBase64(const std::string& text);
std::string INT_Echo_EncodeBase64(const std::string& bytes);
std::string INT_Echo_StripWhitespace(const std::string& text);
bool INT_Echo_ReadFileBytes(const std::string& path, std::string& bytes);
bool INT_Echo_WriteFileBytes(const std::string& path, const std::string& bytes);
