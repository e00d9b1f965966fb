// Typed reads from JSON documents with defaults, closest-name suggestions, the tool error text and small text
// routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Number at the path rounded (halves to even); a text that is no number gives 0; the default when missing.
int32_t UTL_JsonGetLongByPath(int32_t doc, const std::wstring& path, int32_t defaultValue);
// Boolean at the path (texts "true"/"1"/"yes"/"on" are true); the default when missing, null or complex.
int32_t UTL_JsonGetBoolByPath(int32_t doc, const std::wstring& path, int32_t defaultValue);
// String at the path; the default for a missing path or a node that is not a string.
std::wstring UTL_JsonGetStringOrDefault(int32_t doc, const std::wstring& path, const std::wstring& defaultValue);

// --- quoting, suggestions and the tool error text (byte strings are UTF-8)
// The text as a quoted JSON string literal (non-ASCII as \uXXXX, so the result is plain ASCII).
std::string UTL_JsonQuote(const std::string& text);
// Edit distance (insert, delete, substitute: cost 1), byte by byte, case-sensitive.
int32_t UTL_LevenshteinDistance(const std::string& a, const std::string& b);
// The candidate closest to word (case-insensitive), within (length / 2) + 1 and below 8; empty when none.
std::string UTL_FindClosestMatch(const std::string& word, const std::vector<std::string>& candidates);
// "" or " Did you mean 'a', 'b' or 'c'?": up to three candidates within round(1 + length / 2) and below 8.
std::string UTL_BuildDidYouMeanHint(const std::string& word, const std::vector<std::string>& candidates);
// "Error executing tool '<tool>' (Code: <code>): <message>", each part converted from UTF-8.
std::wstring UTL_FormatToolError(const std::string& tool, const std::string& code, const std::string& message);

// --- small text routines
int32_t UTL_LastIndexOf(const std::string& text, const std::string& part);  // 1-based; 0 when absent
std::wstring UTL_BytesToWide(const std::string& bytes);  // bytes as little-endian code units (odd byte dropped)
std::string UTL_WideToBytes(const std::wstring& text);   // code units as little-endian byte pairs
// Replaces every case-insensitive occurrence of word that stands alone (neighbours not A-Z a-z 0-9 _ #).
int32_t UTL_ReplaceWholeWord(std::string& text, const std::string& word, const std::string& replacement);
bool UTL_IsAllLetters(const std::string& text);
bool UTL_IsAllDigits(const std::string& text);
int64_t UTL_NowFileTime();  // local date and time as a 64-bit file time
// Every text between "<tag>" and the next "</tag>" (exact case), trimmed of blanks, CR and LF; the count.
int32_t UTL_ExtractAllTagContents(const std::string& text, const std::string& tag, std::vector<std::string>& blocks);
// "a, b, rest, with, commas" -> "a", "b", "rest, with, commas"; false unless two commas and a, b not empty.
bool UTL_SplitThreeCommaFields(const std::string& text, std::string& first, std::string& second, std::string& rest);
