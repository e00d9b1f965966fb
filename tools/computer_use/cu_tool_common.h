// Argument readings and result building shared by the DADover tool handlers (folder-internal).
//
// Arguments are read through ToolArgs; Int, Text, RawText and Float keep the computer-use readers' own rules (any
// JSON value read as text, a leading number taken from a text), which no ToolArgs method shares. Result objects
// begin with "status" "ok" and "tool"; dotted keys become nested objects; Finish adds "current_topwindow" and
// answers with the object's compact JSON.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "config/tool_result.h"
#include "tools/registry/tool_args.h"

namespace cutool {

int32_t Int(const ToolArgs& args, const std::string& name, int32_t defaultValue);
std::string Text(const ToolArgs& args, const std::string& name, const std::string& defaultText);  // trimmed
std::string RawText(const ToolArgs& args, const std::string& name);  // as sent, "" when absent
float Float(const ToolArgs& args, const std::string& name, float defaultValue);

// Window texts and patterns are compared in the ANSI code page; client texts arrive as UTF-8.
std::wstring AnsiToWide(const std::string& ansi);

// A new result object with "status" "ok" and "tool"; false when no document could be made.
ToolPayload NewResult(const std::string& tool);
void SetNum(int32_t doc, const std::string& path, double value);
void SetText(int32_t doc, const std::string& path, const std::wstring& value);
void SetAnsi(int32_t doc, const std::string& path, const std::string& ansi);
void SetUtf8(int32_t doc, const std::string& path, const std::string& utf8);
void SetRect(int32_t doc, const std::string& prefix, const RECT& r);  // prefix.left/top/right/bottom
// Adds "current_topwindow" and answers COMPLETED with the object's compact JSON.
int32_t Finish(const ToolPayload& result);
// The FAILED response when no result document could be made.
int32_t NoDocument(const std::string& tool);

}  // namespace cutool
