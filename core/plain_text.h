// Small text helpers every tool family needs. Where two behaviours differ on purpose (which characters a trim
// removes, ASCII or Unicode case mapping, UTF-8 or the ANSI code page) each has its own name, so that a call site
// says which rule it keeps. The plain names fold ASCII letters only and trim blanks (code 32) only, so that tool
// names, words and keys compare the same whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plain {

std::string Trim(const std::string& s);  // blanks at both ends
std::wstring Trim(const std::wstring& s);
std::string TrimWhite(const std::string& s);  // blanks, tabs, CR and LF at both ends
std::wstring TrimWhite(const std::wstring& s);
std::wstring TrimHorizontal(const std::wstring& s);  // blanks and tabs at both ends
std::string TrimBlanksCrLf(const std::string& s);    // blanks, CR and LF at both ends (tabs stay)
std::string TrimRight(const std::string& s);         // blanks at the end only
std::wstring TrimRight(const std::wstring& s);
std::string TrimControls(const std::string& s);  // every code unit up to 32 at both ends
std::wstring TrimControls(const std::wstring& s);
std::string Upper(std::string s);  // ASCII letters only
std::string Lower(std::string s);
std::wstring Upper(std::wstring s);
std::wstring Lower(std::wstring s);
std::wstring UpperUnicode(std::wstring s);  // every letter, by the system's case tables
std::wstring LowerUnicode(std::wstring s);
std::string UpperAnsi(std::string s);  // every letter of the ANSI code page, by the system's case tables
std::string LowerAnsi(std::string s);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to);
// Each pair's `from` replaced by its `to` in one pass over the text (left to right, without overlaps; where two start
// at one place the earlier pair wins). An inserted text is never searched again; an empty `from` never matches.
std::string ReplaceEach(std::string_view text, const std::vector<std::pair<std::string_view, std::string_view>>& pairs);
// The extension of the path's last part with its dot, ASCII letters lower-cased; empty when that part has no dot.
std::string LowerExtension(const std::string& path);
bool StartsWith(const std::string& s, const std::string& prefix);
int64_t LeadingInt(std::string_view text);
// A number in the sign-column form of messages and log lines: one blank before a number that is not negative.
std::string NumB(int64_t n);
std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);
// Any Windows code page by the system's converter (CP_UTF8 too: invalid bytes then become U+FFFD); empty on failure.
std::wstring CodePageToWide(const std::string& bytes, uint32_t codePage);
std::string WideToCodePage(const std::wstring& w, uint32_t codePage);
std::wstring CodePageToWideStrict(const std::string& bytes, uint32_t codePage);  // empty when any byte is invalid
// UTF-8 by the system's converter, which never fails on content: invalid bytes or lone surrogates become U+FFFD.
std::wstring WideReplacing(const std::string& utf8);
std::string Utf8Replacing(const std::wstring& w);
std::wstring AnsiToWide(const std::string& ansi);
std::string WideToAnsi(const std::wstring& w);
std::wstring WidenBytes(const std::string& bytes);  // each byte the UTF-16 unit of the same value (ASCII, Latin-1)
// Logs UTF-8 text, converted to UTF-16 so that names a client sent survive unchanged in the log.
void Log(int32_t level, const std::string& utf8);

}  // namespace plain
