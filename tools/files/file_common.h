// Helpers shared by the FileTools handlers (folder-internal): argument reading, path checks, result documents,
// explicit output routing and schema registration. Texts crossing JSON are UTF-8; file paths are UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "core/plain_text.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_args.h"

namespace filetools {

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

// The four output-routing arguments as the read tools describe them, in schema order: kind, name, memory key, file.
inline constexpr ToolParamSpec kOutputParams[] = {
    {L"output_kind", L"string", 0, L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."},
    {L"output_name", L"string", 0, L"Optional output target name (memory key or file path), depending on output_kind."},
    {L"output_memory_key", L"string", 0,
     L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>. Must not "
     L"be combined with output_file_path."},
    {L"output_file_path", L"string", 0,
     L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>. Must not be "
     L"combined with output_memory_key."},
};

void Debug(const std::string& text);  // level 3 line

// The argument read as a required cleaned string (ToolArgs::ReadText); true with a non-empty text.
bool ReadRequired(const ToolArgs& args, const std::string& name, std::string& text);
// The same reader with empty values allowed; false for a missing argument or an array/object.
bool ReadOptional(const ToolArgs& args, const std::string& name, std::string& text);

// UTL_ResolvePath; false (abs empty) for an empty result or an "ERR::" text, which `raw` keeps.
bool Resolve(const std::string& path, std::string& abs, std::string* raw = nullptr);

// ClientResponse with the UTL_FormatToolError text.
int32_t ToolError(const std::string& tool,
                  const std::string& code,
                  const std::string& message,
                  const std::string& status = "ERROR");
int32_t Completed(const std::wstring& text);

// When the request names an output explicitly (INT_File_HasExplicitOutput), stores `payload` through the output
// routing and attaches "io.outcome" to `response`. On failure the response is freed and an ERROR response with
// the routing's code and message (or OUTPUT_SAVE_FAILED, "Failed to store output.") is returned instead. With
// `always` the routing runs even without an explicit request; with `fixedError` its failure always answers
// OUTPUT_SAVE_FAILED.
int32_t RouteOutput(int32_t doc,
                    int32_t response,
                    const std::string& tool,
                    const std::wstring& payload,
                    bool always = false,
                    bool fixedError = false);

// Writes an integer/flag (JSON number) or a text at a dotted path of a payload document.
void SetNum(int32_t doc, const std::string& path, double value);
void SetStr(int32_t doc, const std::string& path, const std::string& utf8);
void SetStrW(int32_t doc, const std::string& path, const std::wstring& text);

}  // namespace filetools
