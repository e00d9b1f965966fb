// Small text helpers every tool family needs. Case folding touches ASCII letters only and trimming removes blanks
// (code 32) only, so that tool names, words and keys compare the same whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>

namespace plain {

std::string Trim(const std::string& s);  // blanks at both ends
std::string Upper(std::string s);
std::string Lower(std::string s);
bool StartsWith(const std::string& s, const std::string& prefix);
// A number in the sign-column form of messages and log lines: one blank before a number that is not negative.
std::string NumB(int64_t n);
std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);
// Logs UTF-8 text, converted to UTF-16 so that names a client sent survive unchanged in the log.
void Log(int32_t level, const std::string& utf8);

}  // namespace plain
