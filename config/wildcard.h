// Case-insensitive wildcard matching ("*" any run, "?" one character, "#" one digit, "\" escapes) and a
// plain replace-all. The pattern is always the first argument.
#pragma once

#include <cstdint>
#include <string>

int32_t UTL_WildcardMatch(const std::string& pattern, const std::string& text);  // 1 on a match
int32_t INT_WildcardMatchW(const std::wstring& pattern, const std::wstring& text);
int32_t INT_WildcardMatchCaseW(const std::wstring& pattern, const std::wstring& text);  // case-sensitive core
// Every occurrence of search, left to right without overlap, replaced; an empty search changes nothing.
std::string UTL_ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
