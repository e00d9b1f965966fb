// Texts of errors for answers: Windows error codes in words, and library log-line heads taken out.
#pragma once

#include <cstdint>
#include <string>

// The system's message for a Windows error code, on one line ("Access is denied."); empty when it has none. UTF-8.
std::string UTL_Win32Message(uint32_t code);
// The code in words: the system's message followed by the number in parentheses ("Access is denied. (5)"), or
// "Windows error 1234" when the system has no message for it. UTF-8.
std::string UTL_Win32ErrorText(uint32_t code);
// `text` without the log-line heads that library error lines carry ("[12-17-2026 21:23:56] [JSON:W_JSON_Parse]
// Error (8): " and the same without the time stamp): an answer keeps the reason, not the log's time stamp, the
// internal function name and the library's code.
std::wstring UTL_StripLogLineHeads(const std::wstring& text);
