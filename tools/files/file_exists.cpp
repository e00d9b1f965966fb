// FileTools::FileExists: whether a file or folder exists at a path (resolved like every FileTools path).
#include <windows.h>

#include "json/json.h"
#include "config/tool_result.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"

using namespace filetools;

namespace {
constexpr const char* kTool = "FileTools::FileExists";
}  // namespace

int32_t FM_File_FileExists(int32_t doc) {
    const ToolArgs args(doc);
    std::string path;
    if (!ReadRequired(args, "path", path))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing required parameter: path");
    if (path.find('*') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "path contains invalid wildcard character '*'.");
    if (path.find('?') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "path contains invalid wildcard character '?'.");
    std::string abs;
    if (!Resolve(path, abs))
        return ToolError(kTool, "BAD_PATH", "path could not be resolved.");
    const int32_t exists = GetFileAttributesW(Wide(abs).c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    const ToolPayload result;
    if (!result)
        return Completed(L"");
    SetStr(result.doc(), "path", path);
    SetStr(result.doc(), "resolved_path", abs);
    SetNum(result.doc(), "exists", exists);
    return Completed(result.Serialize(true));
}
