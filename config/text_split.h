// Splitting texts into fields and lines, counting line endings, and texts made safe for log lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fields between whole occurrences of delimiter ("," when empty); field k (1-based) is fields[k - 1]. The
// result counts up to the last field that is not blank (all fields are kept); 0 for an empty text.
int32_t UTL_SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& fields);
// Lines split at CR LF, CR or LF (0-based); a text ending in a break has an empty last line.
int32_t UTL_SplitLines(const std::string& text, std::vector<std::string>& lines);
// CR LF -> "<CRLF>", CR -> "<CR>", LF -> "<LF>", other control bytes (not tab) and DEL -> ".".
void UTL_MakeLogSafe(std::string& text);
// The text log-safe; longer than head + tail + 40 bytes: head + "...<omitted N of L>..." + tail.
std::string UTL_TruncateForLog(const std::string& text, int32_t headLength, int32_t tailLength);
// Hex dump, 16 bytes a line ("00000000  61 62 ... |ab...|"), at most maxBytes when above 0; CRLF between lines.
std::string UTL_HexDump(const std::string& data, const std::string& title, int32_t maxBytes);

void UTL_CountLineEndings(const std::wstring& text, int32_t& crlf, int32_t& cr, int32_t& lf);
int32_t UTL_CountLines(const std::wstring& text);
// encoding 2: UTF-16LE units, 3: UTF-16BE units, else bytes. False for empty bytes.
bool UTL_CountLineEndingsInBytes(const std::string& bytes, int32_t encoding, int32_t& crlf, int32_t& cr, int32_t& lf);
std::string UTL_JsonGetStringOrDefaultUtf8(int32_t doc, const std::wstring& path, const std::string& defaultValue);
