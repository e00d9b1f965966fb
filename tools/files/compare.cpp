// FileTools::Compare: whether two files hold the same bytes, and the 1-based offset of the first difference.
#include <windows.h>

#include <cstring>

#include "config/atomic_file.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::Compare";
constexpr size_t kCompareChunk = 8192;

// "<name>", "<name>.abs", "<name>.input" (path objects), trimmed; only when the argument exists.
std::string ReadPathForms(const ToolArgs& args, const std::string& name) {
    if (!args.Has(name))
        return std::string();
    std::string out;
    if (ReadOptional(args, name, out) || ReadOptional(args, name + ".abs", out) ||
        ReadOptional(args, name + ".input", out)) {
        return Trim(out);
    }
    return std::string();
}

std::string ReadComparePath(const ToolArgs& args, const char* path, const char* file, const char* source) {
    std::string p = ReadPathForms(args, path);
    if (p.empty())
        p = ReadPathForms(args, file);
    if (p.empty() && args.Has(source)) {
        ReadOptional(args, source, p);
        p = Trim(p);
    }
    return p;
}

// 0 when equal, else the 1-based offset of the first differing byte (one past the shorter file on a length gap).
int64_t FirstDifference(const std::string& a, const std::string& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t off = 0; off < common; off += kCompareChunk) {
        const size_t n = common - off < kCompareChunk ? common - off : kCompareChunk;
        if (std::memcmp(a.data() + off, b.data() + off, n) == 0)
            continue;
        for (size_t i = 0; i < n; ++i) {
            if (a[off + i] != b[off + i])
                return static_cast<int64_t>(off + i + 1);
        }
    }
    return a.size() == b.size() ? 0 : static_cast<int64_t>(common + 1);
}

}  // namespace

int32_t FM_File_Compare(int32_t doc) {
    const ToolArgs args(doc);
    const std::string in1 = ReadComparePath(args, "path1", "file1", "source_file1");
    const std::string in2 = ReadComparePath(args, "path2", "file2", "source_file2");
    if (in1.empty() || in2.empty())
        return ToolError(kTool, "MISSING_PARAMETER", "Missing required parameters 'path1' and 'path2'.");
    if (in1.find_first_of("*?") != std::string::npos || in2.find_first_of("*?") != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "Wildcards are not allowed in file paths.");
    std::string abs1;
    std::string abs2;
    if (!Resolve(in1, abs1))
        return ToolError(kTool, "BAD_PATH", "path1 could not be resolved.");
    if (!Resolve(in2, abs2))
        return ToolError(kTool, "BAD_PATH", "path2 could not be resolved.");
    const std::wstring w1 = Wide(abs1);
    const std::wstring w2 = Wide(abs2);
    const DWORD a1 = GetFileAttributesW(w1.c_str());
    const DWORD a2 = GetFileAttributesW(w2.c_str());
    if (a1 == INVALID_FILE_ATTRIBUTES)
        return ToolError(kTool, "FILE_NOT_FOUND", "path1 not found.");
    if (a2 == INVALID_FILE_ATTRIBUTES)
        return ToolError(kTool, "FILE_NOT_FOUND", "path2 not found.");
    if (a1 & FILE_ATTRIBUTE_DIRECTORY)
        return ToolError(kTool, "INVALID_PATH_TYPE", "path1 is not a file.");
    if (a2 & FILE_ATTRIBUTE_DIRECTORY)
        return ToolError(kTool, "INVALID_PATH_TYPE", "path2 is not a file.");
    std::string bytes1;
    std::string bytes2;
    try {
        if (UTL_ReadFileBytesW(w1, bytes1) == 0)
            return ToolError(kTool, "FILE_ACCESS_ERROR", "Could not read path1.");
        if (UTL_ReadFileBytesW(w2, bytes2) == 0)
            return ToolError(kTool, "FILE_ACCESS_ERROR", "Could not read path2.");
    } catch (const std::bad_alloc&) {
        return ToolError(kTool, "FILE_ACCESS_ERROR",
                         "Failed to open one or both files: " + std::to_string(ERROR_NOT_ENOUGH_MEMORY));
    }
    const int64_t diff = FirstDifference(bytes1, bytes2);
    const bool equal = diff == 0;
    const ToolPayload payload;
    if (!payload)
        return Completed(L"{}");
    SetStr(payload.doc(), "path1.input", in1);
    SetStr(payload.doc(), "path2.input", in2);
    SetStr(payload.doc(), "path1.abs", abs1);
    SetStr(payload.doc(), "path2.abs", abs2);
    SetStr(payload.doc(), "result", equal ? "equal" : "different");
    W_JSON_SetRawJsonByPath(payload.doc(), L"equal", equal ? L"true" : L"false");
    W_JSON_SetRawJsonByPath(payload.doc(), L"same_size", bytes1.size() == bytes2.size() ? L"true" : L"false");
    SetNum(payload.doc(), "bytes1", static_cast<double>(bytes1.size()));
    SetNum(payload.doc(), "bytes2", static_cast<double>(bytes2.size()));
    SetNum(payload.doc(), "first_diff_offset", static_cast<double>(diff));
    return Completed(payload.Serialize());
}
