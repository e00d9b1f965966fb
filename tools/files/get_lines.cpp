// FileTools::GetLines: a range of lines of one text file (line endings normalised), with optional file facts.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "config/text_split.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_source.h"

using namespace filetools;

namespace {

constexpr int32_t kMaxLineCount = 2000000;

int32_t Error(const std::string& text) {
    return DEBUG_UTL_BuildClientResponse("ERROR", Wide(text));
}

// "<name>", else "<name>.abs", else "<name>.input" (a path object from some clients).
bool ReadPathForms(int32_t doc, const std::string& name, std::string& out) {
    if (!ArgExists(doc, name))
        return false;
    return (ReadOptional(doc, name, out) && !out.empty()) || (ReadOptional(doc, name + ".abs", out) && !out.empty()) ||
           (ReadOptional(doc, name + ".input", out) && !out.empty());
}

bool INT_File_GetLines_ReadPath(int32_t doc,
                                std::string& input,
                                std::string& abs,
                                std::string& code,
                                std::string& message) {
    input.clear();
    abs.clear();
    code.clear();
    message.clear();
    if (!ReadPathForms(doc, "file_path", input) && !ReadPathForms(doc, "path", input))
        ReadPathForms(doc, "source_file", input);
    if (input.empty()) {
        code = "MISSING_PARAMETER";
        message = "Missing required parameter: file_path.";
        return false;
    }
    static const struct {
        char c;
        const char* message;
    } kRefused[] = {{'\0', "file_path contains a null byte."},
                    {'*', "file_path contains invalid wildcard character '*'."},
                    {'?', "file_path contains invalid wildcard character '?'."}};
    for (const auto& r : kRefused) {
        if (input.find(r.c) != std::string::npos) {
            code = "INVALID_PARAMETER";
            message = r.message;
            return false;
        }
    }
    std::string raw;
    if (!Resolve(input, abs, &raw)) {
        code = "BAD_PATH";
        message = raw.empty() ? "file_path could not be resolved." : "file_path could not be resolved: " + raw;
        return false;
    }
    return true;
}

}  // namespace

int32_t FM_File_GetLines(int32_t doc) {
    std::string input;
    std::string abs;
    std::string code;
    std::string message;
    if (!INT_File_GetLines_ReadPath(doc, input, abs, code, message))
        return Error(!message.empty() ? message : (!code.empty() ? code : "Missing required path parameter."));
    Debug("GetLines: path_in='" + input + "' path_abs='" + abs + "'");

    int32_t start = 1;
    int32_t count = 10;
    int32_t endLine = 0;
    int32_t includeMeta = 1;
    int32_t value = 0;
    if (JSON_ReadArgNumber(doc, "params.arguments.start_line", value, 0, -2147483647, 2147483647) != 0 ||
        JSON_ReadArgNumber(doc, "params.arguments.from_line", value, 0, -2147483647, 2147483647) != 0) {
        start = value;
    }
    if (JSON_ReadArgNumber(doc, "params.arguments.line_count", value, 0, 0, kMaxLineCount) != 0)
        count = value;
    const bool hasEnd = JSON_ReadArgNumber(doc, "params.arguments.end_line", value, 0, 1, kMaxLineCount) != 0;
    if (hasEnd)
        endLine = value;
    if (JSON_ReadArgBoolean(doc, "params.arguments.include_meta", value) != 0)
        includeMeta = value;

    std::wstring text;
    std::string pack;
    std::string raw;
    std::wstring ioMessage;
    if (!MCP_IO_ReadSourceTextW(3, Wide(abs), L"", text, pack, raw, code, ioMessage, "", 1))
        return Error(ioMessage.empty() ? "Failed to read file." : Utf8(ioMessage));
    std::vector<std::string> lines;
    const int32_t total = UTL_SplitLines(Utf8(text), lines);

    int32_t end = 0;
    if (start < 0)
        start = total > 0 ? total + start + 1 : 1;
    if (start < 1)
        start = 1;
    if (total == 0) {
        start = 1;
        count = 0;
        end = 0;
    } else if (start > total) {
        start = total + 1;
        count = 0;
        end = total;
    } else if (hasEnd) {
        if (endLine < start)
            return Error("end_line must be greater than or equal to start_line.");
        end = endLine;
    } else {
        end = count > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{start} + count - 1, total)) : start - 1;
    }
    if (end > total)
        end = total;

    const int32_t payload = W_JSON_ParseString(L"{}");
    if (payload <= 0)
        return Error("Failed to create JSON payload.");
    SetStr(payload, "file.input", input);
    SetStr(payload, "file.abs", abs);
    SetNum(payload, "total_lines", total);
    SetNum(payload, "start_line", start);
    SetNum(payload, "end_line", end);
    if (W_JSON_EnsureArrayByPath(payload, L"lines") != 0) {
        W_JSON_FreeHandle(payload);
        return Error("Failed to create output array.");
    }
    if (total > 0 && (hasEnd || count > 0)) {
        for (int32_t i = start; i <= end; ++i) {
            if (W_JSON_ArrayAppendString(payload, L"lines", Wide(lines[i - 1])) != 0) {
                W_JSON_FreeHandle(payload);
                return Error("Failed to append to output array.");
            }
        }
    }
    if (includeMeta != 0) {
        static const struct {
            const char* key;
            const char* path;
            bool number;
        } kMeta[] = {
            {"file_enc_mode", "meta.file_enc_mode", false},    {"file_line_ending", "meta.file_line_ending", false},
            {"file_bom_utf8", "meta.bom_utf8", true},          {"file_bom_utf16le", "meta.bom_utf16le", true},
            {"file_bom_utf16be", "meta.bom_utf16be", true},    {"file_bytes_len", "meta.file_bytes_len", true},
            {"text_chars", "meta.text_chars", true},           {"file_enc_id", "meta.file_enc_id", true},
            {"file_analyze_ok", "meta.file_analyze_ok", true},
        };
        for (const auto& m : kMeta) {
            std::string v;
            if (!INT_OutcomePack_Get(pack, m.key, v) || v.empty())
                continue;
            if (m.number)
                SetNum(payload, m.path, std::strtod(v.c_str(), nullptr));
            else
                SetStr(payload, m.path, v);
        }
        SetStr(payload, "meta.meta_pack", pack);
    }
    const std::wstring out = W_JSON_ToString(payload, 0, 0);
    W_JSON_FreeHandle(payload);
    return Completed(out);
}
