// Text routines of the JSON library: JSON string escaping, the JSON number check, conversions between
// UTF-16, UTF-8 and the ANSI code page, and string splitters. Used well beyond the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// JSON string body for `text` (no surrounding quotes): controls and every unit from U+0080 up as escapes
// with upper-case hex digits; "/" escaped only when `escapeSlash` is set.
std::wstring W_JSON_EscapeString(const std::wstring& text, bool escapeSlash = false);
// Undoes JSON escapes; unknown escapes keep their backslash, a short or bad \u gives the letter u.
std::wstring W_JSON_UnescapeString(const std::wstring& text);
// UTF-8 in, pure-ASCII UTF-8 out.
std::string W_JSON_EscapeStringUtf8(const std::string& text);
std::string W_JSON_UnescapeStringUtf8(const std::string& text);
std::wstring W_JSON_EscQuote();
std::wstring W_JSON_Backslash();

// True when `text`, blanks trimmed, is a JSON number.
bool W_JSON_IsValidNumber(const std::wstring& text);

int32_t W_JSON_CharCodeSum(const std::wstring& text);
// Each code unit as four hex digits followed by a blank, trimmed.
std::wstring W_JSON_HexDump(const std::wstring& text);

// Conversions; empty on empty input or failure. Invalid UTF-8 becomes U+FFFD.
std::string W_JSON_WStringToUtf8(const std::wstring& text);
std::wstring W_JSON_Utf8ToWString(const std::string& text);
void W_JSON_WStringToUtf8Out(const std::wstring& text, std::string& out);
void W_JSON_Utf8ToWStringOut(const std::string& text, std::wstring& out);
std::wstring W_JSON_AnsiToWString(const std::string& text);
std::wstring W_JSON_AcpToWString(const std::string& text);
std::string W_JSON_WStringToAnsi(const std::wstring& text);
std::string W_JSON_WStringToAcp(const std::wstring& text);
// Bytes taken unchanged as UTF-16LE code units; an odd length records code 1 and gives "".
std::wstring W_JSON_StringToWString(const std::string& bytes);

// Splits at every occurrence of `delimiter`; empty items stay, also at both ends. Empty text: no items;
// empty delimiter: the whole text.
void W_JSON_SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& items);
void W_JSON_SplitStringEx(const std::string& text, const std::string& delimiter, std::vector<std::string>& items);
// As above, but a delimiter at the very end adds no empty item.
void W_JSON_SplitWString(const std::wstring& text, const std::wstring& delimiter, std::vector<std::wstring>& items);
