// FileTools::GetDirectoryListing (also reached as FileTools::List): the entries of one folder, one level, with a
// wildcard pattern, kind and hidden/system filters and a safety limit.
#include <windows.h>

#include <cstdio>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/files/path_routines.h"
#include "tools/registry/tool_io_args.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::GetDirectoryListing";
constexpr int32_t kDefaultMaxEntries = 20000;

std::string HexUpper(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// Closes the search handle on every path out.
class FindHandle {
  public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE)
            FindClose(h_);
    }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

}  // namespace

void INT_RegisterTool_File_GetDirectoryListing(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"FileTools::GetDirectoryListing", L"Get Directory Listing (LLM JSON)",
        L"Lists entries in a directory as structured JSON. Supports wildcard pattern and basic filters. "
        L"Relative paths resolve against BaseDir. "
        L"Optional: store JSON via output_kind/output_name (or output_memory_key/output_file_path).",
        {{L"path", L"string", 1,
          L"Directory path. Relative paths are resolved against the 'BaseDir' permanent memory key."},
         {L"pattern", L"string", 0, L"Optional wildcard filter (e.g. \"*.txt\"). Default: \"*\""},
         {L"include_files", L"boolean", 0, L"Optional. Include files. Default: true."},
         {L"include_dirs", L"boolean", 0, L"Optional. Include directories. Default: true."},
         {L"include_hidden", L"boolean", 0, L"Optional. Include hidden/system entries. Default: false."},
         {L"max_entries", L"integer", 0, L"Optional. Safety limit for returned entries. Default: 20000."},
         kOutputParams[0],
         kOutputParams[1],
         kOutputParams[2],
         kOutputParams[3],
         {L"overwrite", L"boolean", 0,
          L"Optional. Boolean overwrite control for file/memory outputs. Default: TRUE."}});
}

void INT_RegisterTool_File_List(ToolFullDefArray& tools, int32_t& count) {
    const wchar_t* kBool = L"Accepts: true/false/1/0/'yes'/'no'. ";
    const std::wstring b = kBool;
    MCP_Registry_AddToolWithParams(
        tools, count, L"FileTools::List", L"List Files/Folders",
        L"Enumerates files and folders under a root directory. Supports recursion, glob include/exclude, and "
        L"metadata.",
        {{L"root_dir", L"string", 1,
          L"Required. Root directory to list. Accepts 'path' as alias for backward compatibility."},
         {L"recursive", L"string", 0, (L"Optional. Recurse into subdirectories. " + b + L"Default=true.").c_str()},
         {L"max_depth", L"integer", 0, L"Optional. Max recursion depth (0=unlimited). Default=0."},
         {L"include_glob", L"string", 0,
          L"Optional. Glob patterns (comma/; separated) matched against relative path. If omitted, include all."},
         {L"exclude_glob", L"string", 0, L"Optional. Exclude glob patterns matched against relative path."},
         {L"include_files", L"string", 0, (L"Optional. Include files. " + b + L"Default=true.").c_str()},
         {L"include_dirs", L"string", 0, (L"Optional. Include directories. " + b + L"Default=true.").c_str()},
         {L"relative_paths", L"string", 0,
          (L"Optional. Return paths relative to root_dir. " + b + L"Default=true.").c_str()},
         {L"case_sensitive", L"string", 0,
          (L"Optional. Case-sensitive glob matching. " + b + L"Default=false.").c_str()},
         {L"with_size", L"string", 0, (L"Optional. Include file size. " + b + L"Default=true.").c_str()},
         {L"with_times", L"string", 0,
          (L"Optional. Include last-write FILETIME as integer. " + b + L"Default=true.").c_str()},
         {L"with_attributes", L"string", 0, (L"Optional. Include dwFileAttributes. " + b + L"Default=false.").c_str()},
         {L"max_entries", L"integer", 0, L"Optional. Max returned entries. Default=20000."}});
}

int32_t FM_File_GetDirectoryListing(int32_t doc) {
    std::string pathIn;
    if (!ReadRequired(doc, "path", pathIn) && !ReadRequired(doc, "root_dir", pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path' or 'root_dir'.");
    std::string pattern =
        Utf8(INT_Path_StripQuotes(Wide(Trim(UTL_JsonGetStringOrDefaultUtf8(doc, L"params.arguments.pattern", "*")))));
    if (pattern.empty())
        pattern = "*";
    // The pattern names entries of this one folder; a separator would let it list another folder.
    if (pattern.find_first_of("\\/") != std::string::npos)
        return ToolError(kTool, "INVALID_PARAMETER", "pattern must not contain a path separator.");
    const bool includeFiles = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_files", 1) != 0;
    const bool includeDirs = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_dirs", 1) != 0;
    const bool includeHidden = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_hidden", 0) != 0;
    int32_t maxEntries = UTL_JsonGetLongByPath(doc, L"params.arguments.max_entries", kDefaultMaxEntries);
    if (maxEntries < 1)
        maxEntries = kDefaultMaxEntries;

    std::string abs;
    if (!Resolve(pathIn, abs))
        return ToolError(kTool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    std::wstring dir = Wide(abs);
    for (wchar_t& c : dir) {
        if (c == L'/')
            c = L'\\';
    }
    if (dir.empty() || dir.back() != L'\\')
        dir += L'\\';
    const DWORD dirAttrs = GetFileAttributesW(dir.c_str());
    if (dirAttrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        const std::string tail = std::to_string(err) + " path='" + abs + "'";
        if (err == ERROR_ACCESS_DENIED)
            return ToolError(kTool, "ACCESS_DENIED", "Directory is not accessible. Win32=" + tail);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return ToolError(kTool, "DIR_NOT_FOUND", "Directory not found. Win32=" + tail);
        return ToolError(kTool, "DIR_ATTR_FAILED", "GetFileAttributesW failed. Win32=" + tail);
    }
    if ((dirAttrs & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ToolError(kTool, "NOT_A_DIRECTORY", "Path is not a directory. path='" + abs + "'");

    const int32_t result = W_JSON_ParseString(L"{}");
    if (result <= 0)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    auto fail = [&](const std::string& code, const std::string& message) {
        W_JSON_FreeHandle(result);
        return ToolError(kTool, code, message);
    };
    SetStr(result, "path.input", pathIn);
    SetStr(result, "path.abs", abs);
    SetStr(result, "filter.pattern", pattern);
    SetNum(result, "filter.include_files", includeFiles ? 1 : 0);
    SetNum(result, "filter.include_dirs", includeDirs ? 1 : 0);
    SetNum(result, "filter.include_hidden", includeHidden ? 1 : 0);
    SetNum(result, "filter.max_entries", maxEntries);
    if (W_JSON_EnsureArrayByPath(result, L"entries") != 0)
        return fail("JSON_BUILD_FAILED", "Failed to create entries array.");

    int32_t total = 0;
    int32_t returned = 0;
    int32_t truncated = 0;
    WIN32_FIND_DATAW fd;
    FindHandle search(FindFirstFileW((dir + Wide(pattern)).c_str(), &fd));
    if (search.get() == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_NO_MORE_FILES) {
            return fail("DIR_ENUM_FAILED", "FindFirstFileW failed. Win32=" + std::to_string(err) + " dir='" +
                                               Utf8(dir) + "' pattern='" + pattern + "'");
        }
    } else {
        do {
            const std::wstring name(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
            if (name == L"." || name == L"..")
                continue;
            ++total;
            DWORD attrs = GetFileAttributesW((dir + name).c_str());
            if (attrs == INVALID_FILE_ATTRIBUTES)
                attrs = fd.dwFileAttributes;
            if ((attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 && !includeHidden)
                continue;
            const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if ((isDir && !includeDirs) || (!isDir && !includeFiles))
                continue;
            if (returned >= maxEntries) {
                truncated = 1;
                break;
            }
            const uint64_t size = isDir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            const std::string entry = "{\"attributes_dec\":" + std::to_string(attrs) + ",\"attributes_hex\":\"&H" +
                                      HexUpper(attrs) + "\",\"kind\":\"" + (isDir ? "directory" : "file") +
                                      "\",\"name\":" + UTL_JsonQuote(Utf8(name)) + ",\"size_bytes\":\"" +
                                      std::to_string(size) + "\"}";
            if (W_JSON_ArrayAppendRaw(result, L"entries", Wide(entry)) != 0)
                return fail("JSON_BUILD_FAILED", "Failed to append entry object.");
            ++returned;
        } while (FindNextFileW(search.get(), &fd));
    }
    SetNum(result, "stats.total_entries", total);
    SetNum(result, "stats.returned_entries", returned);
    SetNum(result, "stats.truncated", truncated);
    const std::wstring text = W_JSON_ToString(result, 0, 0);
    W_JSON_FreeHandle(result);
    return RouteOutput(doc, Completed(text), kTool, text, true, false);
}
