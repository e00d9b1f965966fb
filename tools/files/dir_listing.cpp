// FileTools::GetDirectoryListing: the entries of one folder, one level, with a wildcard pattern, kind and
// hidden/system filters and a safety limit. FileTools::List: the same listing document below a root folder, with
// recursion and depth, include/exclude globs over the relative path, and a choice of fields.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/wildcard.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/files/path_routines.h"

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

// The folder text of a resolved path (backslashes, one trailing backslash) when it names a folder; 0 then, else
// the tool's error response.
int32_t OpenFolder(const char* tool, const std::string& abs, std::wstring& dir) {
    dir = Wide(abs);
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
            return ToolError(tool, "ACCESS_DENIED", "Directory is not accessible. Win32=" + tail);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return ToolError(tool, "DIR_NOT_FOUND", "Directory not found. Win32=" + tail);
        return ToolError(tool, "DIR_ATTR_FAILED", "GetFileAttributesW failed. Win32=" + tail);
    }
    if ((dirAttrs & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ToolError(tool, "NOT_A_DIRECTORY", "Path is not a directory. path='" + abs + "'");
    return 0;
}

// The name pattern ("*" when absent or empty), cleaned of quotes; 0 when usable, else the tool's error response.
int32_t ReadPattern(const ToolArgs& args, const char* tool, std::string& pattern) {
    pattern = Utf8(INT_Path_StripQuotes(Wide(Trim(args.String("pattern", "*")))));
    if (pattern.empty())
        pattern = "*";
    // The pattern names entries inside a folder; a separator would let it list another folder.
    if (pattern.find_first_of("\\/") != std::string::npos)
        return ToolError(tool, "INVALID_PARAMETER", "pattern must not contain a path separator.");
    return 0;
}

struct FolderQuery {
    std::string pathIn;
    std::string abs;
    std::wstring dir;  // the folder with its trailing backslash
    std::string pattern;
    bool includeFiles = true;
    bool includeDirs = true;
    bool includeHidden = false;
    int32_t maxEntries = kDefaultMaxEntries;
};

// The folder, the pattern and the filters, in the order the tool checks them; the error response, or 0.
int32_t ReadFolderQuery(int32_t doc, FolderQuery& q) {
    const ToolArgs args(doc);
    if (!ReadRequired(args, "path", q.pathIn) && !ReadRequired(args, "root_dir", q.pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path' or 'root_dir'.");
    if (const int32_t refused = ReadPattern(args, kTool, q.pattern))
        return refused;
    q.includeFiles = args.Flag("include_files", true);
    q.includeDirs = args.Flag("include_dirs", true);
    q.includeHidden = args.Flag("include_hidden", false);
    q.maxEntries = args.LeadingInt("max_entries", kDefaultMaxEntries);
    if (q.maxEntries < 1)
        q.maxEntries = kDefaultMaxEntries;
    if (!Resolve(q.pathIn, q.abs))
        return ToolError(kTool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    return OpenFolder(kTool, q.abs, q.dir);
}

void SetFolderFilter(int32_t result, const FolderQuery& q) {
    SetStr(result, "path.input", q.pathIn);
    SetStr(result, "path.abs", q.abs);
    SetStr(result, "filter.pattern", q.pattern);
    SetNum(result, "filter.include_files", q.includeFiles ? 1 : 0);
    SetNum(result, "filter.include_dirs", q.includeDirs ? 1 : 0);
    SetNum(result, "filter.include_hidden", q.includeHidden ? 1 : 0);
    SetNum(result, "filter.max_entries", q.maxEntries);
}

// One entry of the one-level listing, with the attributes read for it.
std::string FolderEntryJson(const WIN32_FIND_DATAW& fd, const std::wstring& name, DWORD attrs) {
    const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const uint64_t size = isDir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    return "{\"attributes_dec\":" + std::to_string(attrs) + ",\"attributes_hex\":\"&H" + HexUpper(attrs) +
           "\",\"kind\":\"" + (isDir ? "directory" : "file") + "\",\"name\":" + UTL_JsonQuote(Utf8(name)) +
           ",\"size_bytes\":\"" + std::to_string(size) + "\"}";
}

// Appends the folder's entries that pass the filters to "entries" and counts them; the error response, or 0.
int32_t ListFolder(int32_t result, const FolderQuery& q, int32_t& total, int32_t& returned, int32_t& truncated) {
    WIN32_FIND_DATAW fd;
    FindHandle search(FindFirstFileW((q.dir + Wide(q.pattern)).c_str(), &fd));
    if (search.get() == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES)
            return 0;
        return ToolError(kTool, "DIR_ENUM_FAILED",
                         "FindFirstFileW failed. Win32=" + std::to_string(err) + " dir='" + Utf8(q.dir) +
                             "' pattern='" + q.pattern + "'");
    }
    do {
        const std::wstring name(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
        if (name == L"." || name == L"..")
            continue;
        ++total;
        DWORD attrs = GetFileAttributesW((q.dir + name).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES)
            attrs = fd.dwFileAttributes;
        if ((attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 && !q.includeHidden)
            continue;
        const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((isDir && !q.includeDirs) || (!isDir && !q.includeFiles))
            continue;
        if (returned >= q.maxEntries) {
            truncated = 1;
            break;
        }
        if (W_JSON_ArrayAppendRaw(result, L"entries", Wide(FolderEntryJson(fd, name, attrs))) != 0)
            return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to append entry object.");
        ++returned;
    } while (FindNextFileW(search.get(), &fd));
    return 0;
}

}  // namespace

int32_t FM_File_GetDirectoryListing(int32_t doc) {
    FolderQuery q;
    if (const int32_t refused = ReadFolderQuery(doc, q))
        return refused;
    const ToolPayload result;
    if (!result)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetFolderFilter(result.doc(), q);
    if (W_JSON_EnsureArrayByPath(result.doc(), L"entries") != 0)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create entries array.");
    int32_t total = 0;
    int32_t returned = 0;
    int32_t truncated = 0;
    if (const int32_t failed = ListFolder(result.doc(), q, total, returned, truncated))
        return failed;
    SetNum(result.doc(), "stats.total_entries", total);
    SetNum(result.doc(), "stats.returned_entries", returned);
    SetNum(result.doc(), "stats.truncated", truncated);
    const std::wstring text = result.Serialize();
    return RouteOutput(doc, Completed(text), kTool, text, true, false);
}

namespace {

constexpr const char* kListTool = "FileTools::List";

struct ListOptions {
    bool recursive = true;
    int32_t maxDepth = 0;  // 0: no limit
    std::vector<std::wstring> include;
    std::vector<std::wstring> exclude;
    std::string includeText;
    std::string excludeText;
    std::string pattern;
    bool includeFiles = true;
    bool includeDirs = true;
    bool includeHidden = false;
    bool relativePaths = true;
    bool caseSensitive = false;
    bool withSize = true;
    bool withTimes = true;
    bool withAttributes = false;
    int32_t maxEntries = kDefaultMaxEntries;
};

// A glob list separated by "," or ";", each glob trimmed and written with "/" as the folder separator (the
// wildcard matcher reads a backslash as an escape).
std::vector<std::wstring> GlobList(const std::string& text) {
    std::string commas = text;
    std::replace(commas.begin(), commas.end(), ';', ',');
    std::vector<std::string> fields;
    UTL_SplitString(commas, ",", fields);
    std::vector<std::wstring> globs;
    for (std::string glob : fields) {
        glob = Trim(glob);
        std::replace(glob.begin(), glob.end(), '\\', '/');
        if (!glob.empty())
            globs.push_back(Wide(glob));
    }
    return globs;
}

bool MatchesAnyGlob(const std::vector<std::wstring>& globs, const std::wstring& relative, bool caseSensitive) {
    std::wstring path = relative;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    for (const std::wstring& glob : globs) {
        if ((caseSensitive ? INT_WildcardMatchCaseW(glob, path) : INT_WildcardMatchW(glob, path)) == 1)
            return true;
    }
    return false;
}

void ReadListOptions(const ToolArgs& args, ListOptions& o) {
    auto flag = [&args](const char* name, bool defaultValue) { return args.Flag(name, defaultValue); };
    o.recursive = flag("recursive", true);
    o.maxDepth = std::max<int32_t>(0, args.LeadingInt("max_depth", 0));
    ReadOptional(args, "include_glob", o.includeText);
    ReadOptional(args, "exclude_glob", o.excludeText);
    o.include = GlobList(o.includeText);
    o.exclude = GlobList(o.excludeText);
    o.includeFiles = flag("include_files", true);
    o.includeDirs = flag("include_dirs", true);
    o.includeHidden = flag("include_hidden", false);
    o.relativePaths = flag("relative_paths", true);
    o.caseSensitive = flag("case_sensitive", false);
    o.withSize = flag("with_size", true);
    o.withTimes = flag("with_times", true);
    o.withAttributes = flag("with_attributes", false);
    o.maxEntries = args.LeadingInt("max_entries", kDefaultMaxEntries);
    if (o.maxEntries < 1)
        o.maxEntries = kDefaultMaxEntries;
}

// The names of one folder that the name pattern matches, by the file system's own wildcard rules.
std::set<std::wstring> PatternMatches(const std::wstring& dir, const std::string& pattern) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    FindHandle search(FindFirstFileW((dir + Wide(pattern)).c_str(), &fd));
    if (search.get() == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.emplace(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
    } while (FindNextFileW(search.get(), &fd));
    return names;
}

std::string EntryJson(const ListOptions& o,
                      const WIN32_FIND_DATAW& fd,
                      const std::wstring& name,
                      const std::wstring& relative,
                      const std::wstring& full,
                      int32_t depth) {
    const DWORD attrs = fd.dwFileAttributes;
    const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::string entry = "{";
    if (o.withAttributes)
        entry += "\"attributes_dec\":" + std::to_string(attrs) + ",\"attributes_hex\":\"&H" + HexUpper(attrs) + "\",";
    entry += "\"depth\":" + std::to_string(depth) + ",\"kind\":\"" + (isDir ? "directory" : "file") + "\"";
    if (o.withTimes) {
        const uint64_t written =
            (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
        entry += ",\"last_write_filetime\":" + std::to_string(written);
    }
    entry += ",\"name\":" + UTL_JsonQuote(Utf8(name)) +
             ",\"path\":" + UTL_JsonQuote(Utf8(o.relativePaths ? relative : full));
    if (o.withSize) {
        const uint64_t size = isDir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        entry += ",\"size_bytes\":\"" + std::to_string(size) + "\"";
    }
    return entry + "}";
}

struct ListCounts {
    int32_t total = 0;
    int32_t returned = 0;
    int32_t truncated = 0;
};

struct PendingFolder {
    std::wstring dir;       // with its trailing backslash
    std::wstring relative;  // below the root, with a trailing backslash ("" for the root)
    int32_t depth;          // of the entries inside it; the root's own entries have depth 1
};

// Walks the folders breadth first from the root, appending the entries that pass the filters to "entries". An
// excluded or (without include_hidden) hidden folder is neither listed nor entered; a reparse point is listed but
// not entered, so a link cannot lead the walk in circles. false when an entry cannot be appended.
bool WalkFolders(int32_t result, const ListOptions& o, const std::wstring& root, ListCounts& c) {
    std::deque<PendingFolder> pending{{root, L"", 1}};
    while (!pending.empty() && c.truncated == 0) {
        const PendingFolder folder = pending.front();
        pending.pop_front();
        const bool anyName = o.pattern == "*";
        const std::set<std::wstring> named = anyName ? std::set<std::wstring>() : PatternMatches(folder.dir, o.pattern);
        WIN32_FIND_DATAW fd;
        FindHandle search(FindFirstFileW((folder.dir + L"*").c_str(), &fd));
        if (search.get() == INVALID_HANDLE_VALUE)
            continue;  // a folder that cannot be read adds nothing
        do {
            const std::wstring name(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
            if (name == L"." || name == L"..")
                continue;
            ++c.total;
            const DWORD attrs = fd.dwFileAttributes;
            const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const std::wstring relative = folder.relative + name;
            if ((attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 && !o.includeHidden)
                continue;
            if (!o.exclude.empty() && MatchesAnyGlob(o.exclude, relative, o.caseSensitive))
                continue;
            if (isDir && o.recursive && (o.maxDepth == 0 || folder.depth < o.maxDepth) &&
                (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                pending.push_back({folder.dir + name + L"\\", relative + L"\\", folder.depth + 1});
            if ((isDir && !o.includeDirs) || (!isDir && !o.includeFiles))
                continue;
            if ((!anyName && named.count(name) == 0) ||
                (!o.include.empty() && !MatchesAnyGlob(o.include, relative, o.caseSensitive)))
                continue;
            if (c.returned >= o.maxEntries) {
                c.truncated = 1;
                break;
            }
            const std::string entry = EntryJson(o, fd, name, relative, folder.dir + name, folder.depth);
            if (W_JSON_ArrayAppendRaw(result, L"entries", Wide(entry)) != 0)
                return false;
            ++c.returned;
        } while (FindNextFileW(search.get(), &fd));
    }
    return true;
}

void SetListFilter(int32_t result, const ListOptions& o) {
    SetStr(result, "filter.pattern", o.pattern);
    SetNum(result, "filter.include_files", o.includeFiles ? 1 : 0);
    SetNum(result, "filter.include_dirs", o.includeDirs ? 1 : 0);
    SetNum(result, "filter.include_hidden", o.includeHidden ? 1 : 0);
    SetNum(result, "filter.max_entries", o.maxEntries);
    SetStr(result, "filter.include_glob", o.includeText);
    SetStr(result, "filter.exclude_glob", o.excludeText);
    SetNum(result, "filter.case_sensitive", o.caseSensitive ? 1 : 0);
    SetNum(result, "options.recursive", o.recursive ? 1 : 0);
    SetNum(result, "options.max_depth", o.maxDepth);
    SetNum(result, "options.relative_paths", o.relativePaths ? 1 : 0);
    SetNum(result, "options.with_size", o.withSize ? 1 : 0);
    SetNum(result, "options.with_times", o.withTimes ? 1 : 0);
    SetNum(result, "options.with_attributes", o.withAttributes ? 1 : 0);
}

}  // namespace

// The listing document of FileTools::GetDirectoryListing with, for each entry, its depth (1 inside the root) and
// its path (relative to the root, or full); size, last-write time and attributes as the with_ arguments ask.
// "pattern" and "include_hidden" (arguments of the one-level listing that this tool answered before) still apply.
int32_t FM_File_List(int32_t doc) {
    const ToolArgs args(doc);
    std::string pathIn;
    if (!ReadRequired(args, "root_dir", pathIn) && !ReadRequired(args, "path", pathIn))
        return ToolError(kListTool, "MISSING_PARAMETER", "Missing 'root_dir' (or its alias 'path').");
    ListOptions o;
    if (const int32_t refused = ReadPattern(args, kListTool, o.pattern))
        return refused;
    ReadListOptions(args, o);
    std::string abs;
    if (!Resolve(pathIn, abs))
        return ToolError(kListTool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    std::wstring dir;
    if (const int32_t refused = OpenFolder(kListTool, abs, dir))
        return refused;

    const ToolPayload result;
    if (!result)
        return ToolError(kListTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    SetStr(result.doc(), "path.input", pathIn);
    SetStr(result.doc(), "path.abs", abs);
    SetListFilter(result.doc(), o);
    ListCounts counts;
    if (W_JSON_EnsureArrayByPath(result.doc(), L"entries") != 0 || !WalkFolders(result.doc(), o, dir, counts))
        return ToolError(kListTool, "JSON_BUILD_FAILED", "Failed to append entry object.");
    SetNum(result.doc(), "stats.total_entries", counts.total);
    SetNum(result.doc(), "stats.returned_entries", counts.returned);
    SetNum(result.doc(), "stats.truncated", counts.truncated);
    const std::wstring text = result.Serialize();
    return RouteOutput(doc, Completed(text), kListTool, text, true, false);
}
