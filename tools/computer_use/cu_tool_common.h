// Argument readings and result building shared by the DADover tool handlers (folder-internal).
//
// Arguments are read from "params.arguments.<name>" of the request document. Result objects begin with
// "status" "ok" and "tool"; dotted keys become nested objects; CuFinish adds "current_topwindow" and hands the
// object to CU_CompleteWithDoc.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace cutool {

std::string ArgPath(const std::string& name);
int32_t Int(int32_t doc, const std::string& name, int32_t defaultValue);
std::string Text(int32_t doc, const std::string& name, const std::string& defaultText);  // trimmed
std::string RawText(int32_t doc, const std::string& name);                               // as sent, "" when absent
int32_t Bool(int32_t doc, const std::string& name, int32_t defaultValue);
bool Present(int32_t doc, const std::string& name);

// Client texts arrive as UTF-8; window texts and patterns are compared in the ANSI code page.
std::string ToAnsi(const std::string& utf8);
std::wstring AnsiToWide(const std::string& ansi);

// A new result object with "status" "ok" and "tool"; 0 when no document could be made.
int32_t NewResult(const std::string& tool);
void SetNum(int32_t doc, const std::string& path, double value);
void SetText(int32_t doc, const std::string& path, const std::wstring& value);
void SetAnsi(int32_t doc, const std::string& path, const std::string& ansi);
void SetUtf8(int32_t doc, const std::string& path, const std::string& utf8);
void SetRect(int32_t doc, const std::string& prefix, const RECT& r);  // prefix.left/top/right/bottom
// Adds "current_topwindow" and completes the response (the object is consumed).
int32_t Finish(int32_t doc);
// The FAILED response when no result document could be made.
int32_t NoDocument(const std::string& tool);

}  // namespace cutool
