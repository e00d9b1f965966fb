// Unified-diff engine of the text tools: applies a patch to a text held in memory, hunk by hunk at the lines their
// headers give (nearest match first, shifted by the offset of the previous hunk), strict or tolerant, and checks
// that a patch looks like a unified diff. It knows nothing of requests, files or memory keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kDiffDefaultWindow = 400;  // tolerant forward search, lines
constexpr int32_t kDiffMaxWindow = 200000;

// Applies `patch` to `source`, splitting the source at the newline of `token` ("LF", "CR", else CR LF). `strict`
// nonzero: a hunk's context and deletion lines must stand in a row in the source; tolerant: they may lie apart by
// up to `window` lines (below 1 means 400), but each must be found. Success: `error` empty, the patched text
// returned. Failure: `error` names the hunk that did not apply and why, and the source comes back unchanged (no
// hunk is applied).
std::wstring INT_Diff_ApplyUnifiedW(const std::wstring& source,
                                    const std::wstring& patch,
                                    const std::string& token,
                                    int32_t strict,
                                    std::wstring& error,
                                    int32_t window);
// True when the patch has a "@@" marker and at least one "+"/"-" line and no malformed line; else code
// "INVALID_PATCH" and the reason.
bool INT_Diff_ValidatePatch(const std::wstring& patch, std::wstring& code, std::wstring& message);
bool INT_Diff_IsHeaderLineW(const std::wstring& line);
// 1-based index of the first line in [max(start,1), min(last, that + window)] equal to `text`; 0 when none. A
// negative window searches to the end.
int32_t INT_Diff_FindLineW(const std::vector<std::wstring>& lines,
                           int32_t start,
                           const std::wstring& text,
                           int32_t window);
std::wstring INT_Diff_NewlineForTokenW(const std::string& token);
void INT_Diff_NormalizePatchNewlinesW(std::wstring& patch);
std::wstring INT_Diff_JoinLines(const std::vector<std::wstring>& lines, const std::wstring& separator);

// 8-bit forms (no caller in the server): a leading UTF-8 mark is dropped, the newline is detected when the token
// gives CR LF but the source has none, and the result never keeps a final newline unless its last line is empty.
std::string INT_Diff_ApplyUnifiedA(const std::string& source,
                                   const std::string& patch,
                                   const std::string& token,
                                   int32_t strict,
                                   std::string& error,
                                   int32_t window);
std::string INT_Diff_ApplyTolerantA(const std::string& source, const std::string& patch, const std::string& token);
std::string INT_Diff_ApplyDefaultA(const std::string& source, const std::string& patch);
std::wstring INT_Diff_ApplyTolerantW(const std::wstring& source, const std::wstring& patch, const std::string& token);

// Reads a text file and classifies it: encodingClass 2 UTF-8 with mark, 3 UTF-16LE with mark, 4 UTF-16LE without
// mark, 5 other bytes; lineEnding "CRLF" or "LF". `ok` 1 on success (0 when the file is missing or unreadable).
void INT_Diff_LoadTextFile(const std::string& path,
                           std::string& content,
                           std::wstring& contentW,
                           int32_t& encodingClass,
                           std::string& lineEnding,
                           int32_t& bomFlag,
                           int32_t& ok);
