// FileTools::FindText: lines of one file that contain a literal text or match a whole-line wildcard pattern.
#include <windows.h>

#include <vector>

#include "config/text_split.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/wildcard.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_source.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::FindText";
const std::string kRule(38, '=');

struct Query {
    std::wstring pattern;  // as compared (upper-cased unless literal and case-sensitive)
    std::string patternUtf8;
    bool wildcard = false;
    bool caseSensitive = false;
};

bool Matches(const Query& q, const std::string& line) {
    if (q.wildcard) {
        // The shared matcher refuses every empty text; "*" (any run, none included) must still match an empty line.
        if (line.empty())
            return q.patternUtf8.find_first_not_of('*') == std::string::npos;
        return UTL_WildcardMatch(q.patternUtf8, line) != 0;
    }
    const std::wstring w = q.caseSensitive ? Wide(line) : plain::UpperUnicode(Wide(line));
    return w.find(q.pattern) != std::wstring::npos;
}

}  // namespace

int32_t FM_File_FindText(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::FindText: ENTER");
    Debug(kRule);
    std::string pathIn;
    if (!ReadRequired(doc, "path", pathIn) && !ReadRequired(doc, "file_path", pathIn))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'path' (or 'file_path').");
    std::string find;
    if (!ReadRequired(doc, "text_to_find", find))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'text_to_find'.");
    find = Trim(find);
    int32_t occurrence = UTL_JsonGetLongByPath(doc, L"params.arguments.occurrence", 1);
    if (occurrence < 0)
        occurrence = 0;
    int32_t start = UTL_JsonGetLongByPath(doc, L"params.arguments.start_line", 1);
    if (start < 1)
        start = 1;
    const int32_t caseRequested = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.case_sensitive", 0) != 0 ? 1 : 0;
    Query q;
    q.wildcard = find.find_first_of("*?#") != std::string::npos;
    q.caseSensitive = caseRequested != 0 && !q.wildcard;
    q.patternUtf8 = find;
    q.pattern = q.caseSensitive ? Wide(find) : plain::UpperUnicode(Wide(find));

    std::string abs;
    std::string raw;
    if (!Resolve(pathIn, abs, &raw)) {
        return ToolError(kTool, "PATH_RESOLVE_FAILED",
                         raw.empty() ? "Failed to resolve path." : "ResolvePath returned: " + raw);
    }
    Debug("FileTools::FindText: path_in='" + pathIn + "'");
    Debug("FileTools::FindText: path_abs='" + abs + "'");
    Debug("FileTools::FindText: find='" + find + "', occur=" + std::to_string(occurrence) +
          ", start_line=" + std::to_string(start));

    std::wstring text;
    std::string pack;
    std::string bytes;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(3, Wide(abs), L"", text, pack, bytes, code, message, "", 0)) {
        return ToolError(kTool, code.empty() ? "SOURCE_READ_FAILED" : code,
                         message.empty() ? "Failed to read file." : Utf8(message));
    }
    std::vector<std::string> lines;
    const int32_t total = UTL_SplitLines(Utf8(text), lines);
    if (total > 0 && start > total) {
        return ToolError(
            kTool, "START_LINE_OUT_OF_RANGE",
            "Start line " + std::to_string(start) + " is beyond total lines (" + std::to_string(total) + ").");
    }
    const bool all = occurrence == 0;
    int32_t found = 0;
    for (int32_t i = start; i <= total; ++i) {
        if (Matches(q, lines[i - 1]) && ++found == occurrence && !all)
            break;
    }

    const int32_t result = W_JSON_ParseString(L"{}");
    if (result <= 0)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    auto fail = [&](const std::string& msg) {
        W_JSON_FreeHandle(result);
        return ToolError(kTool, "JSON_BUILD_FAILED", msg);
    };
    SetStr(result, "source.kind", "file");
    if (!pack.empty())
        SetStr(result, "source.meta_raw", pack);
    SetStr(result, "source.name", abs);
    SetNum(result, "query.case_sensitive_effective", q.caseSensitive ? 1 : 0);
    SetNum(result, "query.case_sensitive_requested", caseRequested);
    SetStr(result, "query.mode", all ? "all" : "nth");
    SetNum(result, "query.occurrence", occurrence);
    SetStr(result, "query.pattern", find);
    SetNum(result, "query.start_line", start);
    SetNum(result, "query.wildcard", q.wildcard ? 1 : 0);
    SetNum(result, "stats.matches_found", found);
    SetNum(result, "stats.total_lines", total);
    if (W_JSON_EnsureArrayByPath(result, L"matches") != 0)
        return fail("Failed to create matches array.");
    SetStr(result, "message",
           total == 0 ? "Empty input." : (found > 0 ? "Matches found: " + std::to_string(found) : "No matches."));
    if (total > 0 && found > 0) {
        int32_t n = 0;
        for (int32_t i = start; i <= total; ++i) {
            if (!Matches(q, lines[i - 1]))
                continue;
            ++n;
            if (!all && n != occurrence)
                continue;
            const std::string match = "{\"line\":" + std::to_string(i) +
                                      ",\"occurrence\":" + std::to_string(all ? n : occurrence) +
                                      ",\"text\":" + UTL_JsonQuote(lines[i - 1]) + "}";
            if (W_JSON_ArrayAppendRaw(result, L"matches", Wide(match)) != 0)
                return fail("Failed to append match object.");
            if (!all)
                break;
        }
    }
    const std::wstring payload = W_JSON_ToString(result, 0, 0);
    W_JSON_FreeHandle(result);
    const int32_t response = RouteOutput(doc, Completed(payload), kTool, payload);
    Debug("FileTools::FindText: EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}
