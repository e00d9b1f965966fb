// FileTools::CreateDirectory: makes sure a folder exists (one level, or every missing level with "recursive").
#include <windows.h>

#include "config/error_text.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/files/path_routines.h"
#include "tools/registry/tool_io_args.h"

using namespace filetools;

namespace {
constexpr const char* kTool = "FileTools::CreateDirectory";
const std::string kRule(38, '=');
}  // namespace

int32_t FM_File_CreateDirectory(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::CreateDirectory: ENTER");
    Debug(kRule);
    const ToolArgs args(doc);
    std::string pathIn;
    if (!ReadRequired(args, "path", pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path'.");
    pathIn = Trim(pathIn);
    if (pathIn.find('*') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "'path' contains invalid wildcard character '*'.");
    if (pathIn.find('?') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "'path' contains invalid wildcard character '?'.");
    const int32_t recursive = args.Flag("recursive", false) ? 1 : 0;
    std::string abs;
    if (!Resolve(pathIn, abs))
        return ToolError(kTool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    const std::wstring dir = INT_Path_NormalizeDir(Wide(abs));
    Debug("FileTools::CreateDirectory: path_in='" + pathIn + "'");
    Debug("FileTools::CreateDirectory: path_abs='" + abs + "'");
    Debug("FileTools::CreateDirectory: recursive=" + std::to_string(recursive));

    const DWORD before = GetFileAttributesW(dir.c_str());
    const bool existsBefore = before != INVALID_FILE_ATTRIBUTES;
    const bool isDirBefore = existsBefore && (before & FILE_ATTRIBUTE_DIRECTORY) != 0;
    int32_t created = 0;
    uint32_t err = 0;
    if (isDirBefore) {
        // Nothing to do.
    } else if (existsBefore) {
        err = ERROR_ALREADY_EXISTS;
    } else if (recursive != 0) {
        int32_t code = 0;
        int32_t levels = 0;
        if (INT_File_EnsureDirTree(dir, code, levels))
            created = levels > 0 ? 1 : 0;
        else
            err = static_cast<uint32_t>(code);
    } else if (CreateDirectoryW(dir.c_str(), nullptr)) {
        created = 1;
    } else {
        err = GetLastError();
        if (err == ERROR_ALREADY_EXISTS && INT_Path_IsDirectory(dir))
            err = 0;  // made by someone else in between
    }
    const DWORD after = GetFileAttributesW(dir.c_str());
    const bool existsAfter = after != INVALID_FILE_ATTRIBUTES;
    const bool isDirAfter = existsAfter && (after & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool ok = err == 0 && isDirAfter;

    const ToolPayload outcome;
    if (!outcome)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetNum(outcome.doc(), "created", created);
    SetNum(outcome.doc(), "exists_after", existsAfter ? 1 : 0);
    SetNum(outcome.doc(), "exists_before", existsBefore ? 1 : 0);
    SetNum(outcome.doc(), "is_dir_after", isDirAfter ? 1 : 0);
    SetNum(outcome.doc(), "is_dir_before", isDirBefore ? 1 : 0);
    SetStr(outcome.doc(), "message", ok ? "OK" : "FAILED: " + UTL_Win32ErrorText(err));
    SetStrW(outcome.doc(), "path.abs", dir);
    SetStr(outcome.doc(), "path.input", pathIn);
    SetNum(outcome.doc(), "recursive", recursive);
    SetNum(outcome.doc(), "win32.last_error", err);
    const std::wstring text = outcome.Serialize();
    int32_t response = DEBUG_UTL_BuildClientResponse(ok ? "COMPLETED" : "ERROR", text);
    response = RouteOutput(doc, response, kTool, text, false, true);
    Debug("FileTools::CreateDirectory: EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}
