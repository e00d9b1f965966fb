// FileTools::FindText: lines of one file that contain a literal text or match a whole-line wildcard pattern.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "config/text_split.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "config/wildcard.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/tool_io_source.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::FindText";
const std::string kRule(38, '=');

struct Query {
    std::string find;      // the text asked for, trimmed
    std::wstring pattern;  // as compared (upper-cased unless literal and case-sensitive)
    bool wildcard = false;
    bool caseSensitive = false;
    int32_t caseRequested = 0;
    int32_t occurrence = 1;  // 0: every match
    int32_t start = 1;
};

bool Matches(const Query& q, const std::string& line) {
    if (q.wildcard) {
        // The shared matcher refuses every empty text; "*" (any run, none included) must still match an empty line.
        if (line.empty())
            return q.find.find_first_not_of('*') == std::string::npos;
        return UTL_WildcardMatch(q.find, line) != 0;
    }
    const std::wstring w = q.caseSensitive ? Wide(line) : plain::UpperUnicode(Wide(line));
    return w.find(q.pattern) != std::wstring::npos;
}

// The path and the query; the error response, or 0.
int32_t ReadFindArgs(int32_t doc, std::string& pathIn, Query& q) {
    const ToolArgs args(doc);
    if (!ReadRequired(args, "path", pathIn) && !ReadRequired(args, "file_path", pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path' (or 'file_path').");
    if (!ReadRequired(args, "text_to_find", q.find))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'text_to_find'.");
    q.find = Trim(q.find);
    q.occurrence = std::max(args.LeadingInt("occurrence", 1), 0);
    q.start = std::max(args.LeadingInt("start_line", 1), 1);
    q.caseRequested = args.Flag("case_sensitive", false) ? 1 : 0;
    q.wildcard = q.find.find_first_of("*?#") != std::string::npos;
    q.caseSensitive = q.caseRequested != 0 && !q.wildcard;
    q.pattern = q.caseSensitive ? Wide(q.find) : plain::UpperUnicode(Wide(q.find));
    return 0;
}

struct FileLines {
    std::string abs;
    std::string pack;
    std::vector<std::string> lines;
    int32_t total = 0;
};

// Resolves and reads the file into lines; the error response, or 0.
int32_t ReadFindFile(const std::string& pathIn, const Query& q, FileLines& f) {
    std::string raw;
    if (!Resolve(pathIn, f.abs, &raw)) {
        return ToolError(kTool, "PATH_RESOLVE_FAILED",
                         raw.empty() ? "Failed to resolve path." : "ResolvePath returned: " + raw);
    }
    Debug("FileTools::FindText: path_in='" + pathIn + "'");
    Debug("FileTools::FindText: path_abs='" + f.abs + "'");
    Debug("FileTools::FindText: find='" + q.find + "', occur=" + std::to_string(q.occurrence) +
          ", start_line=" + std::to_string(q.start));
    std::wstring text;
    std::string bytes;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(3, Wide(f.abs), L"", text, f.pack, bytes, code, message, "", 0)) {
        return ToolError(kTool, code.empty() ? "SOURCE_READ_FAILED" : code,
                         message.empty() ? "Failed to read file." : Utf8(message));
    }
    f.total = UTL_SplitLines(Utf8(text), f.lines);
    if (f.total > 0 && q.start > f.total) {
        return ToolError(
            kTool, "START_LINE_OUT_OF_RANGE",
            "Start line " + std::to_string(q.start) + " is beyond total lines (" + std::to_string(f.total) + ").");
    }
    return 0;
}

// The number of matches from the start line on (stopping at the wanted occurrence).
int32_t CountMatches(const Query& q, const FileLines& f) {
    const bool all = q.occurrence == 0;
    int32_t found = 0;
    for (int32_t i = q.start; i <= f.total; ++i) {
        if (Matches(q, f.lines[i - 1]) && ++found == q.occurrence && !all)
            break;
    }
    return found;
}

void FillHeader(const ToolPayload& result, const Query& q, const FileLines& f, int32_t found) {
    const int32_t d = result.doc();
    SetStr(d, "source.kind", "file");
    if (!f.pack.empty())
        SetStr(d, "source.meta_raw", f.pack);
    SetStr(d, "source.name", f.abs);
    SetNum(d, "query.case_sensitive_effective", q.caseSensitive ? 1 : 0);
    SetNum(d, "query.case_sensitive_requested", q.caseRequested);
    SetStr(d, "query.mode", q.occurrence == 0 ? "all" : "nth");
    SetNum(d, "query.occurrence", q.occurrence);
    SetStr(d, "query.pattern", q.find);
    SetNum(d, "query.start_line", q.start);
    SetNum(d, "query.wildcard", q.wildcard ? 1 : 0);
    SetNum(d, "stats.matches_found", found);
    SetNum(d, "stats.total_lines", f.total);
}

// The match objects; false when one cannot be appended.
bool AppendMatches(const ToolPayload& result, const Query& q, const FileLines& f) {
    const bool all = q.occurrence == 0;
    int32_t n = 0;
    for (int32_t i = q.start; i <= f.total; ++i) {
        if (!Matches(q, f.lines[i - 1]))
            continue;
        ++n;
        if (!all && n != q.occurrence)
            continue;
        const std::string match = "{\"line\":" + std::to_string(i) +
                                  ",\"occurrence\":" + std::to_string(all ? n : q.occurrence) +
                                  ",\"text\":" + UTL_JsonQuote(f.lines[i - 1]) + "}";
        if (W_JSON_ArrayAppendRaw(result.doc(), L"matches", Wide(match)) != 0)
            return false;
        if (!all)
            break;
    }
    return true;
}

}  // namespace

int32_t FM_File_FindText(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::FindText: ENTER");
    Debug(kRule);
    std::string pathIn;
    Query q;
    if (const int32_t failed = ReadFindArgs(doc, pathIn, q))
        return failed;
    FileLines f;
    if (const int32_t failed = ReadFindFile(pathIn, q, f))
        return failed;
    const int32_t found = CountMatches(q, f);

    const ToolPayload result;
    if (!result)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    FillHeader(result, q, f, found);
    if (W_JSON_EnsureArrayByPath(result.doc(), L"matches") != 0)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create matches array.");
    SetStr(result.doc(), "message",
           f.total == 0 ? "Empty input." : (found > 0 ? "Matches found: " + std::to_string(found) : "No matches."));
    if (f.total > 0 && found > 0 && !AppendMatches(result, q, f))
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to append match object.");
    const std::wstring payload = result.Serialize();
    const int32_t response = RouteOutput(doc, Completed(payload), kTool, payload);
    Debug("FileTools::FindText: EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}
