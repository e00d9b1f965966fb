// FileTools::Copy (one file to a file path) and FileTools::Move (a file or folder, also across volumes): one system
// call each, answered with a small JSON outcome document.
#include <windows.h>

#include "config/error_text.h"
#include "config/file_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/files/path_routines.h"

using namespace filetools;

namespace {

const std::string kRule(38, '=');

struct Args {
    std::string srcIn, dstIn, srcAbs, dstAbs, srcRaw, dstRaw;
    std::wstring src, dst;
    int32_t overwrite = 0;
    int32_t createDirs = 0;
};

// Reads and resolves both paths; 0 on success, else the error response.
int32_t ReadArgs(int32_t doc, const std::string& tool, bool move, Args& a) {
    const ToolArgs args(doc);
    if (!ReadRequired(args, "source_path", a.srcIn))
        return ToolError(tool, "MISSING_PARAMETER", "Missing 'source_path'.");
    if (!ReadRequired(args, "destination_path", a.dstIn))
        return ToolError(tool, "MISSING_PARAMETER", "Missing 'destination_path'.");
    a.srcIn = Trim(a.srcIn);
    a.dstIn = Trim(a.dstIn);
    // Replacing an existing destination is opt-in, as the schema tells the client.
    a.overwrite = args.Flag("overwrite", false) ? 1 : 0;
    a.createDirs = args.Flag("create_dirs", false) ? 1 : 0;
    const bool srcOk = Resolve(a.srcIn, a.srcAbs, &a.srcRaw);
    const bool dstOk = Resolve(a.dstIn, a.dstAbs, &a.dstRaw);
    if (!srcOk || !dstOk) {
        if (!move)
            return ToolError(tool, "PATH_RESOLVE_FAILED", "Failed to resolve paths.");
        if (a.srcRaw.empty() || a.dstRaw.empty())
            return ToolError(tool, "PATH_RESOLVE_FAILED", "Failed to resolve source/destination path.");
        return ToolError(tool, "PATH_RESOLVE_FAILED",
                         "ResolvePath returned error: src='" + a.srcRaw + "' dst='" + a.dstRaw + "'");
    }
    a.src = Wide(a.srcAbs);
    a.dst = Wide(a.dstAbs);
    return 0;
}

// Creates the destination's parent when asked; false with `err` set when that fails.
bool EnsureParent(const std::wstring& parent, const Args& a, uint32_t& err) {
    if (a.createDirs == 0 || parent.empty())
        return true;
    int32_t code = 0;
    int32_t created = 0;
    if (INT_File_MakeDirs(parent, code, created))
        return true;
    err = static_cast<uint32_t>(code);
    return false;
}

int32_t Answer(int32_t doc, const std::string& tool, const ToolPayload& outcome, bool ok, uint32_t err) {
    SetNum(outcome.doc(), "win32.last_error", ok ? 0 : err);
    SetStr(outcome.doc(), "message", ok ? "OK" : "FAILED: " + UTL_Win32ErrorText(err));
    const std::wstring text = outcome.Serialize();
    int32_t response = DEBUG_UTL_BuildClientResponse(ok ? "COMPLETED" : "ERROR", text);
    response = RouteOutput(doc, response, tool, text, false, true);
    Debug(tool + ": EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}

// The members both tools report; false when the payload has no document.
bool FillOutcome(const ToolPayload& outcome, const Args& a) {
    if (!outcome)
        return false;
    SetNum(outcome.doc(), "create_dirs", a.createDirs);
    SetStr(outcome.doc(), "destination.abs", a.dstAbs);
    SetStr(outcome.doc(), "destination.input", a.dstIn);
    SetNum(outcome.doc(), "overwrite", a.overwrite);
    SetStr(outcome.doc(), "source.abs", a.srcAbs);
    SetStr(outcome.doc(), "source.input", a.srcIn);
    return true;
}

}  // namespace

int32_t FM_File_Copy(int32_t doc) {
    const std::string tool = "FileTools::Copy";
    Debug(kRule);
    Debug(tool + ": ENTER");
    Debug(kRule);
    Args a;
    if (const int32_t fail = ReadArgs(doc, tool, false, a))
        return fail;
    const DWORD srcAttrs = GetFileAttributesW(a.src.c_str());
    if (srcAttrs == INVALID_FILE_ATTRIBUTES)
        return ToolError(tool, "SOURCE_NOT_FOUND", "Source not found: " + UTL_Win32ErrorText(GetLastError()));
    if (srcAttrs & FILE_ATTRIBUTE_DIRECTORY)
        return ToolError(tool, "SOURCE_IS_DIRECTORY", "Source is a directory (file copy only).");
    const DWORD dstAttrs = GetFileAttributesW(a.dst.c_str());
    if (dstAttrs != INVALID_FILE_ATTRIBUTES && (dstAttrs & FILE_ATTRIBUTE_DIRECTORY))
        return ToolError(tool, "DEST_IS_DIRECTORY", "Destination is a directory.");
    const int32_t existsBefore = dstAttrs != INVALID_FILE_ATTRIBUTES ? 1 : 0;

    uint32_t err = 0;
    bool ok = EnsureParent(INT_Path_ParentDir(a.dst), a, err);
    if (ok) {
        ok = CopyFileW(a.src.c_str(), a.dst.c_str(), a.overwrite == 0) != 0;
        if (!ok)
            err = GetLastError();
    }
    const ToolPayload outcome;
    if (!FillOutcome(outcome, a))
        return ToolError(tool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetNum(outcome.doc(), "copied", ok ? 1 : 0);
    SetNum(outcome.doc(), "destination.exists_before", existsBefore);
    SetNum(outcome.doc(), "source.exists", 1);
    SetNum(outcome.doc(), "source.is_dir", 0);
    return Answer(doc, tool, outcome, ok, err);
}

int32_t FM_File_Move(int32_t doc) {
    const std::string tool = "FileTools::Move";
    Debug(kRule);
    Debug(tool + ": ENTER");
    Debug(kRule);
    Args a;
    if (const int32_t fail = ReadArgs(doc, tool, true, a))
        return fail;
    WIN32_FILE_ATTRIBUTE_DATA srcData;
    if (!GetFileAttributesExW(a.src.c_str(), GetFileExInfoStandard, &srcData))
        return ToolError(tool, "SOURCE_NOT_FOUND", "Source not found: " + UTL_Win32ErrorText(GetLastError()));
    const bool srcIsDir = (srcData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD dstAttrs = GetFileAttributesW(a.dst.c_str());
    const bool dstExists = dstAttrs != INVALID_FILE_ATTRIBUTES;
    const bool dstIsDir = dstExists && (dstAttrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (dstExists && a.overwrite == 0)
        return ToolError(tool, "DEST_EXISTS", "Destination exists; overwrite disabled.");
    if (!srcIsDir && dstIsDir)
        return ToolError(tool, "DEST_IS_DIRECTORY", "Cannot move a file onto a directory path.");
    if (srcIsDir && dstExists && !dstIsDir)
        return ToolError(tool, "DEST_IS_FILE", "Cannot move a directory onto a file path.");

    uint32_t err = 0;
    bool ok = EnsureParent(UTL_NormalizePathW(a.dst), a, err);
    if (ok) {
        DWORD flags = MOVEFILE_COPY_ALLOWED;
        if (a.overwrite != 0)
            flags |= MOVEFILE_REPLACE_EXISTING;
        ok = MoveFileExW(a.src.c_str(), a.dst.c_str(), flags) != 0;
        if (!ok)
            err = GetLastError();
    }
    const ToolPayload outcome;
    if (!FillOutcome(outcome, a))
        return ToolError(tool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetNum(outcome.doc(), "moved", ok ? 1 : 0);
    SetNum(outcome.doc(), "destination.exists_before", dstExists ? 1 : 0);
    SetNum(outcome.doc(), "destination.is_dir_before", dstIsDir ? 1 : 0);
    SetNum(outcome.doc(), "source.is_dir", srcIsDir ? 1 : 0);
    return Answer(doc, tool, outcome, ok, err);
}
