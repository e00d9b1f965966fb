// File probes and reads used before results are written into files, and file-name helpers (UTF-8 paths
// unless marked UTF-16).
#pragma once

#include <cstdint>
#include <string>

// Encoding codes of UTL_DetectLineEndingStyle.
constexpr int32_t kEncUtf8Bom = 2;
constexpr int32_t kEncUtf16LeBom = 3;
constexpr int32_t kEncNoBom = 5;
constexpr int32_t kEncUtf16BeBom = 6;
constexpr int64_t kLineEndingSampleBytes = 65536;  // bytes searched for the line-ending style

// encoding (0 when the file is missing), style "CRLF"/"LF"/"CR"/"" (first sequence found in the sample),
// bom 1 when a byte-order mark was seen, success 1 when the file could be probed.
void UTL_DetectLineEndingStyle(const std::wstring& path,
                               int32_t& encoding,
                               std::string& style,
                               int32_t& bom,
                               int32_t& success);
int32_t UTL_ReadFileBytes(const std::string& path, std::string& bytes);  // 1 with the whole file
// 1 with the file's text converted from UTF-8 (mark dropped) to the system's ANSI code page.
int32_t UTL_ReadUtf8TextFile(const std::string& path, std::string& text);
int32_t UTL_ReadFirstWideChar(const std::string& path, std::wstring& text);  // 1 with the first code unit

constexpr size_t kSanitizedNameChars = 240;
// Drops \ / : * ? " < > | and control characters, keeps 240 characters, trims blanks and dots at both ends.
std::string UTL_SanitizeFileName(const std::string& name);
// A free "~<seconds since midnight><random>.tmp" name in the path's folder; empty without a folder part.
std::string UTL_MakeUniqueTempName(const std::string& path);
constexpr int32_t kUniqueTempAttempts = 10000;  // names tried before giving up (empty result)
