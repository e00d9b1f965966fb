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
bool ReadPathForms(const ToolArgs& args, const std::string& name, std::string& out) {
    if (!args.Has(name))
        return false;
    return ReadRequired(args, name, out) || ReadRequired(args, name + ".abs", out) ||
           ReadRequired(args, name + ".input", out);
}

bool INT_File_GetLines_ReadPath(const ToolArgs& args,
                                std::string& input,
                                std::string& abs,
                                std::string& code,
                                std::string& message) {
    input.clear();
    abs.clear();
    code.clear();
    message.clear();
    for (const char* name : kSourceFileArgs) {
        if (ReadPathForms(args, name, input))
            break;
    }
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

struct LineRange {
    int32_t start = 1;
    int32_t count = 10;
    int32_t endLine = 0;
    bool hasEnd = false;
    bool includeMeta = true;
    int32_t end = 0;  // the last line answered, once fixed against the file
};

LineRange ReadRange(const ToolArgs& args) {
    LineRange r;
    int32_t value = 0;
    if (args.ReadInt("start_line", -2147483647, 2147483647, value) ||
        args.ReadInt("from_line", -2147483647, 2147483647, value)) {
        r.start = value;
    }
    if (args.ReadInt("line_count", 0, kMaxLineCount, value))
        r.count = value;
    r.hasEnd = args.ReadInt("end_line", 1, kMaxLineCount, value);
    if (r.hasEnd)
        r.endLine = value;
    r.includeMeta = args.Boolean("include_meta", true);
    return r;
}

// Fits the range to a file of `total` lines (a negative start counts from the end); false when the end line
// comes before the start line.
bool FixRange(LineRange& r, int32_t total) {
    if (r.start < 0)
        r.start = total > 0 ? total + r.start + 1 : 1;
    if (r.start < 1)
        r.start = 1;
    if (total == 0) {
        r.start = 1;
        r.count = 0;
        r.end = 0;
    } else if (r.start > total) {
        r.start = total + 1;
        r.count = 0;
        r.end = total;
    } else if (r.hasEnd) {
        if (r.endLine < r.start)
            return false;
        r.end = r.endLine;
    } else {
        r.end =
            r.count > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{r.start} + r.count - 1, total)) : r.start - 1;
    }
    if (r.end > total)
        r.end = total;
    return true;
}

// The file facts of the read's pack that are present, and the pack itself.
void FillMeta(int32_t payload, const std::string& pack) {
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

}  // namespace

int32_t FM_File_GetLines(int32_t doc) {
    const ToolArgs args(doc);
    std::string input;
    std::string abs;
    std::string code;
    std::string message;
    if (!INT_File_GetLines_ReadPath(args, input, abs, code, message))
        return Error(!message.empty() ? message : (!code.empty() ? code : "Missing required path parameter."));
    Debug("GetLines: path_in='" + input + "' path_abs='" + abs + "'");
    LineRange r = ReadRange(args);

    std::wstring text;
    std::string pack;
    std::string raw;
    std::wstring ioMessage;
    if (!MCP_IO_ReadSourceTextW(3, Wide(abs), L"", text, pack, raw, code, ioMessage, "", 1))
        return Error(ioMessage.empty() ? "Failed to read file." : Utf8(ioMessage));
    std::vector<std::string> lines;
    const int32_t total = UTL_SplitLines(Utf8(text), lines);
    if (!FixRange(r, total))
        return Error("end_line must be greater than or equal to start_line.");

    const ToolPayload payload;
    if (!payload)
        return Error("Failed to create JSON payload.");
    SetStr(payload.doc(), "file.input", input);
    SetStr(payload.doc(), "file.abs", abs);
    SetNum(payload.doc(), "total_lines", total);
    SetNum(payload.doc(), "start_line", r.start);
    SetNum(payload.doc(), "end_line", r.end);
    if (W_JSON_EnsureArrayByPath(payload.doc(), L"lines") != 0)
        return Error("Failed to create output array.");
    if (total > 0 && (r.hasEnd || r.count > 0)) {
        for (int32_t i = r.start; i <= r.end; ++i) {
            if (W_JSON_ArrayAppendString(payload.doc(), L"lines", Wide(lines[i - 1])) != 0)
                return Error("Failed to append to output array.");
        }
    }
    if (r.includeMeta)
        FillMeta(payload.doc(), pack);
    return Completed(payload.Serialize());
}
