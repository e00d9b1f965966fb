// Text helpers of the tool registry folder (tool names are ASCII; case folding is ASCII-only on purpose so that
// comparisons do not depend on the user's locale).
#pragma once

#include <cstdint>
#include <string>

namespace regtext {

std::string Trim(const std::string& s);  // blanks (code 32) at both ends only
std::string Upper(const std::string& s);
std::string Lower(const std::string& s);
bool StartsWith(const std::string& s, const std::string& prefix);
// A number as the standard number-to-text conversion writes it: one leading blank when not negative.
std::string NumB(int64_t n);
std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);
// Logs UTF-8 text (converted to UTF-16 so that client-supplied names survive unchanged).
void Log(int32_t level, const std::string& utf8);
// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to);

}  // namespace regtext
