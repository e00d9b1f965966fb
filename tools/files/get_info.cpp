// FileTools::GetInfo: existence, kind, attributes, size and time stamps of one path.
#include <windows.h>

#include <cstdio>

#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::GetInfo";
const std::string kRule(38, '=');

struct PathInfo {
    int32_t exists = 0;
    int32_t isDir = 0;
    int32_t isFile = 0;
    uint32_t attributes = 0;
    uint64_t size = 0;
    std::string created, modified, accessed;                 // UTC
    std::string createdLocal, modifiedLocal, accessedLocal;  // local time
};

// YYYY-MM-DDTHH:MM:SS.mmm, with "Z" for UTC.
std::string INT_File_FormatSystemTime(const SYSTEMTIME& st, bool utc) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%s", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds, utc ? "Z" : "");
    return buf;
}

std::string FormatUtc(const FILETIME& ft) {
    SYSTEMTIME st;
    return FileTimeToSystemTime(&ft, &st) ? INT_File_FormatSystemTime(st, true) : std::string();
}

std::string FormatLocal(const FILETIME& ft) {
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st))
        return std::string();
    return INT_File_FormatSystemTime(st, false);
}

// A path whose attributes cannot be read is reported as missing, not as a failure.
void INT_File_QueryInfo(const std::wstring& path, PathInfo& info) {
    info = PathInfo{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return;
    info.exists = 1;
    info.attributes = data.dwFileAttributes;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.isDir = 1;
    } else {
        info.isFile = 1;
        info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    info.created = FormatUtc(data.ftCreationTime);
    info.modified = FormatUtc(data.ftLastWriteTime);
    info.accessed = FormatUtc(data.ftLastAccessTime);
    info.createdLocal = FormatLocal(data.ftCreationTime);
    info.modifiedLocal = FormatLocal(data.ftLastWriteTime);
    info.accessedLocal = FormatLocal(data.ftLastAccessTime);
}

std::string HexUpper(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

}  // namespace

int32_t FM_File_GetInfo(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::GetInfo: ENTER");
    Debug(kRule);
    std::string pathIn;
    if (!ReadRequired(ToolArgs(doc), "path", pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path'.");
    if (pathIn.find('*') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "'path' contains invalid wildcard character '*'.");
    if (pathIn.find('?') != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "'path' contains invalid wildcard character '?'.");
    std::string abs;
    if (!Resolve(pathIn, abs))
        return ToolError(kTool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    Debug("FileTools::GetInfo: path_in='" + pathIn + "'");
    Debug("FileTools::GetInfo: path_abs='" + abs + "'");
    PathInfo info;
    INT_File_QueryInfo(Wide(abs), info);

    const ToolPayload payload;
    if (!payload)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetStr(payload.doc(), "path.input", pathIn);
    SetStr(payload.doc(), "path.abs", abs);
    SetNum(payload.doc(), "exists", info.exists);
    SetNum(payload.doc(), "is_dir", info.isDir);
    SetNum(payload.doc(), "is_file", info.isFile);
    SetStr(payload.doc(), "kind", info.isDir ? "directory" : (info.exists ? "file" : "missing"));
    SetNum(payload.doc(), "attributes.dec", info.attributes);
    SetStr(payload.doc(), "attributes.hex", "&H" + HexUpper(info.attributes));
    SetStr(payload.doc(), "size.bytes", std::to_string(info.size));
    SetStr(payload.doc(), "time.created_utc", info.created);
    SetStr(payload.doc(), "time.modified_utc", info.modified);
    SetStr(payload.doc(), "time.accessed_utc", info.accessed);
    SetStr(payload.doc(), "time.created_local", info.createdLocal);
    SetStr(payload.doc(), "time.modified_local", info.modifiedLocal);
    SetStr(payload.doc(), "time.accessed_local", info.accessedLocal);
    const std::wstring text = payload.Serialize();
    const int32_t response = RouteOutput(doc, Completed(text), kTool, text);
    Debug("FileTools::GetInfo: EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}
