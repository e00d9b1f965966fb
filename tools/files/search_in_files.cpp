// FileTools::SearchInFiles: recursive grep below a root folder.
//
// The walk keeps its own stack of folders (no recursion), does not enter reparse points, and stops at the file,
// size and match limits of the call; everything it creates lives for the call only.
#include "core/plain_text.h"
#include "tools/files/search_in_files.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/regex_dialect.h"
#include "tools/files/file_common.h"
#include "tools/files/path_routines.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::SearchInFiles";

// Limits of one call: default and hard bounds.
constexpr int32_t kDefaultMaxMatches = 200;
constexpr int32_t kMaxMatchesCap = 50000;
constexpr int32_t kDefaultMaxFiles = 5000;
constexpr int32_t kMaxFilesCap = 200000;
constexpr int32_t kDefaultMaxFileBytes = 4000000;
constexpr int32_t kMaxFileBytesCap = 50000000;
constexpr int32_t kMaxContextLines = 50;
// Matching steps of the regular-expression engine for a whole call (a few seconds of work): a mask that
// backtracks heavily on every line cannot hold the request thread across thousands of files. Running out ends
// the walk as truncated with the reason "regex_steps".
constexpr int64_t kMaxRegexStepsPerCall = 400000000;

struct Settings {
    std::wstring root;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::string pattern;  // UTF-8
    int32_t regex = 1;
    int32_t caseSensitive = 0;
    int32_t contextLines = 0;
    int32_t maxMatches = kDefaultMaxMatches;
    int32_t maxFiles = kDefaultMaxFiles;
    int32_t maxFileBytes = kDefaultMaxFileBytes;
};

struct Counters {
    int32_t filesScanned = 0;
    int32_t filesMatched = 0;
    int32_t matches = 0;
    int32_t skippedGlob = 0;
    int32_t skippedLarge = 0;
    int32_t skippedReadError = 0;
    int32_t skippedBinary = 0;
    int32_t truncated = 0;
    std::string reason = "none";
    int64_t regexBudget = kMaxRegexStepsPerCall;
};

using plain::Trim;
using plain::Upper;

std::string SlashesToBackslashes(std::string s) {
    for (char& c : s) {
        if (c == '/')
            c = '\\';
    }
    return s;
}

// The number at the start of the text (0 when none), rounded half to even; outside the 32-bit range
// INT32_MIN, so that the clamp takes it to the lower bound.
int32_t LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                ++j;
            i = j;
        }
    }
    const std::string number = text.substr(begin, i - begin);
    const double value = std::nearbyint(std::strtod(number.c_str(), nullptr));
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Glob list: separators ";", ",", tab, CR, LF and blank; entries ASCII upper-cased with "/" read as "\".
std::vector<std::string> INT_Search_ParseGlobList(const std::string& text) {
    std::vector<std::string> list;
    std::string piece;
    auto flush = [&]() {
        const std::string t = Trim(piece);
        if (!t.empty())
            list.push_back(Upper(SlashesToBackslashes(t)));
        piece.clear();
    };
    for (char c : Trim(text)) {
        if (c == ';' || c == ',' || c == '\t' || c == '\n' || c == '\r' || c == ' ')
            flush();
        else
            piece.push_back(c);
    }
    flush();
    return list;
}

// Whole-text glob match over bytes: "*" any run ("\" included), "?" one byte, "#" one digit; "\" is the folder
// separator and stands for itself. Both sides are already upper-cased.
bool GlobMatch(const std::string& glob, const std::string& text) {
    size_t g = 0, t = 0;
    size_t starG = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (g < glob.size()) {
            const char gc = glob[g];
            if (gc == '*') {
                starG = g++;
                starT = t;
                continue;
            }
            if (gc == '?' || (gc == '#' && text[t] >= '0' && text[t] <= '9') || (gc != '#' && gc == text[t])) {
                ++g;
                ++t;
                continue;
            }
        }
        if (starG == std::string::npos)
            return false;
        g = starG + 1;
        t = ++starT;
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

bool INT_Search_MatchesAnyGlob(const std::string& relativePath, const std::vector<std::string>& globs) {
    const std::string path = Upper(SlashesToBackslashes(relativePath));
    for (const std::string& g : globs) {
        if (GlobMatch(g, path))
            return true;
    }
    return false;
}

std::wstring INT_Path_AddTrailingBackslash(const std::wstring& path) {
    if (!path.empty() && path.back() == L'\\')
        return path;
    return path + L"\\";
}

// The full path without the leading root (compared without regard to case), UTF-8; the whole path when the root
// is not its start.
std::string INT_Path_RelativeTo(const std::wstring& root, const std::wstring& fullPath) {
    const std::wstring prefix = INT_Path_AddTrailingBackslash(root);
    if (fullPath.size() >= prefix.size() &&
        CompareStringOrdinal(fullPath.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL)
        return HTP_WideToUtf8(fullPath.substr(prefix.size()));
    return HTP_WideToUtf8(fullPath);
}

// Lines at every LF; CRs stay; a last piece counts only when not empty.
std::vector<std::wstring> INT_Search_SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t lf = text.find(L'\n', from);
        if (lf == std::wstring::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
    return lines;
}

// Lines first..last (1-based, inclusive) as a JSON array of UTF-8 strings; "" for an empty range.
std::string INT_Search_LinesToJsonArray(const std::vector<std::wstring>& lines, int32_t first, int32_t last) {
    if (first < 1 || last < first || last > static_cast<int32_t>(lines.size()))
        return std::string();
    std::string out = "[";
    for (int32_t i = first; i <= last; ++i) {
        if (i > first)
            out += ",";
        out += UTL_JsonQuote(HTP_WideToUtf8(lines[i - 1]));
    }
    return out + "]";
}

struct MatchRecord {
    std::string file;
    std::string path;
    int32_t line = 0;
    int32_t matchIndex = 0;
    int32_t pos = 0;
    int32_t len = 0;
    bool regex = true;
    int32_t caseSensitive = 0;
    std::string text;
    std::string match;
    std::string before;  // JSON array text or ""
    std::string after;
};

bool INT_Search_AppendMatchRecord(int32_t doc, const MatchRecord& r) {
    std::string json = "{\"file\":" + UTL_JsonQuote(r.file) + ",\"path\":" + UTL_JsonQuote(r.path) +
                       ",\"line\":" + std::to_string(r.line) + ",\"match_index\":" + std::to_string(r.matchIndex) +
                       ",\"pos\":" + std::to_string(r.pos) + ",\"len\":" + std::to_string(r.len) +
                       ",\"pos_kind\":" + (r.regex ? "\"byte_utf8\"" : "\"char\"") +
                       ",\"regex\":" + (r.regex ? "1" : "0") +
                       ",\"case_sensitive\":" + std::to_string(r.caseSensitive) + ",\"text\":" + UTL_JsonQuote(r.text);
    if (!r.match.empty())
        json += ",\"match\":" + UTL_JsonQuote(r.match);
    if (!r.before.empty())
        json += ",\"before\":" + r.before;
    if (!r.after.empty())
        json += ",\"after\":" + r.after;
    json += "}";
    return W_JSON_ArrayAppendRaw(doc, L"matches", HTP_Utf8ToWide(json)) == 0;
}

struct ScanResult {
    int32_t count = 0;
    int32_t matched = 0;
    int32_t status = 0;  // 0 scanned, 1 grew past the size limit, 2 read error, 3 binary
};

// Scans one file into the result document; false only when a record cannot be added.
bool INT_Search_ScanFile(int32_t doc,
                         const std::wstring& root,
                         const std::wstring& fullPath,
                         const Settings& s,
                         int32_t budget,
                         int64_t& regexBudget,
                         ScanResult& out) {
    out = ScanResult{};
    std::wstring text;
    std::string pack, raw, code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(3, fullPath, L"", text, pack, raw, code, message, "auto", 0)) {
        out.status = code == "BINARY_INPUT" ? 3 : 2;
        return true;
    }
    raw.clear();
    if (text.size() > static_cast<size_t>(s.maxFileBytes)) {
        out.status = 1;
        return true;
    }
    MatchRecord rec;
    rec.file = INT_Path_RelativeTo(root, fullPath);
    rec.path = HTP_WideToUtf8(fullPath);
    rec.regex = s.regex != 0;
    rec.caseSensitive = s.caseSensitive;
    std::wstring needle;
    if (!s.regex) {
        needle = HTP_Utf8ToWide(s.pattern);
        if (!s.caseSensitive)
            needle = plain::UpperUnicode(needle);
        if (needle.empty())
            return true;
    }
    const std::vector<std::wstring> lines = INT_Search_SplitLines(text);
    const int32_t lineCount = static_cast<int32_t>(lines.size());
    for (int32_t ln = 1; ln <= lineCount && out.count < budget && (!s.regex || regexBudget > 0); ++ln) {
        const std::wstring& line = lines[ln - 1];
        const std::string lineUtf8 = HTP_WideToUtf8(line);
        bool contextReady = false;
        auto prepare = [&]() {
            if (contextReady)
                return;
            contextReady = true;
            rec.line = ln;
            rec.text = lineUtf8;
            rec.before.clear();
            rec.after.clear();
            if (s.contextLines > 0) {
                rec.before = INT_Search_LinesToJsonArray(lines, std::max(1, ln - s.contextLines), ln - 1);
                rec.after = INT_Search_LinesToJsonArray(lines, ln + 1, std::min(lineCount, ln + s.contextLines));
            }
        };
        int32_t matchNo = 0;
        if (s.regex) {
            const int32_t n = static_cast<int32_t>(lineUtf8.size());
            int32_t start = 1;
            while (out.count < budget && start <= n + 1) {
                int32_t pos = 0, len = 0;
                PATSCAN_WithBudget(s.pattern, lineUtf8, start, pos, len, regexBudget);
                if (pos == 0)
                    break;
                prepare();
                rec.matchIndex = ++matchNo;
                rec.pos = pos;
                rec.len = len;
                rec.match = (len > 0 && pos - 1 + len <= n) ? lineUtf8.substr(pos - 1, len) : std::string();
                out.matched = 1;
                if (!INT_Search_AppendMatchRecord(doc, rec))
                    return false;
                ++out.count;
                start = pos + 1;
            }
        } else {
            const std::wstring hay = s.caseSensitive ? line : plain::UpperUnicode(line);
            size_t start = 0;
            while (out.count < budget && start < hay.size()) {
                const size_t at = hay.find(needle, start);
                if (at == std::wstring::npos)
                    break;
                prepare();
                rec.matchIndex = ++matchNo;
                rec.pos = static_cast<int32_t>(at) + 1;
                rec.len = static_cast<int32_t>(needle.size());
                rec.match = HTP_WideToUtf8(line.substr(at, needle.size()));
                out.matched = 1;
                if (!INT_Search_AppendMatchRecord(doc, rec))
                    return false;
                ++out.count;
                start = at + 1;
            }
        }
    }
    return true;
}

// Walks the tree below the root; false only when a record cannot be added.
bool Walk(int32_t doc, const Settings& s, Counters& c) {
    std::vector<std::wstring> stack{s.root};
    while (!stack.empty()) {
        const std::wstring folder = stack.back();
        stack.pop_back();
        const std::wstring base = INT_Path_AddTrailingBackslash(folder);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((base + L"*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        bool stop = false;
        bool ok = true;
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring full = base + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    stack.push_back(full);
                continue;
            }
            if (c.filesScanned >= s.maxFiles) {
                c.truncated = 1;
                c.reason = "max_files";
                stop = true;
                break;
            }
            const std::string rel = INT_Path_RelativeTo(s.root, full);
            if (!s.include.empty() && !INT_Search_MatchesAnyGlob(rel, s.include)) {
                ++c.skippedGlob;
                continue;
            }
            if (!s.exclude.empty() && INT_Search_MatchesAnyGlob(rel, s.exclude)) {
                ++c.skippedGlob;
                continue;
            }
            const uint64_t size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            if (size > static_cast<uint64_t>(s.maxFileBytes)) {
                ++c.skippedLarge;
                continue;
            }
            ++c.filesScanned;
            ScanResult r;
            if (!INT_Search_ScanFile(doc, s.root, full, s, s.maxMatches - c.matches, c.regexBudget, r)) {
                ok = false;
                break;
            }
            c.matches += r.count;
            c.filesMatched += r.matched;
            if (r.status == 2)
                ++c.skippedReadError;
            else if (r.status == 3)
                ++c.skippedBinary;
            if (c.matches >= s.maxMatches) {
                c.truncated = 1;
                c.reason = "max_matches";
                stop = true;
                break;
            }
            if (c.regexBudget <= 0) {
                c.truncated = 1;
                c.reason = "regex_steps";
                stop = true;
                break;
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        if (!ok)
            return false;
        if (stop)
            break;
    }
    return true;
}

bool SetMembers(int32_t doc,
                const Settings& s,
                const Counters& c,
                const std::string& includeText,
                const std::string& excludeText) {
    auto str = [&](const wchar_t* path, const std::wstring& v) { return W_JSON_SetStringByPath(doc, path, v) == 0; };
    auto num = [&](const wchar_t* path, int32_t v) { return W_JSON_ObjectSetNumberByPath(doc, path, v) == 0; };
    return str(L"root_dir", s.root) && str(L"include_glob", HTP_Utf8ToWide(includeText)) &&
           str(L"exclude_glob", HTP_Utf8ToWide(excludeText)) && str(L"pattern", HTP_Utf8ToWide(s.pattern)) &&
           num(L"regex", s.regex) && num(L"case_sensitive", s.caseSensitive) && num(L"context_lines", s.contextLines) &&
           num(L"truncated", c.truncated) && str(L"reason", HTP_Utf8ToWide(c.reason)) &&
           W_JSON_EnsurePath(doc, L"stats") != 0 && num(L"stats.files_scanned", c.filesScanned) &&
           num(L"stats.files_matched", c.filesMatched) && num(L"stats.matches", c.matches) &&
           num(L"stats.skipped_glob", c.skippedGlob) && num(L"stats.skipped_large", c.skippedLarge) &&
           num(L"stats.skipped_read_error", c.skippedReadError) && num(L"stats.skipped_binary", c.skippedBinary);
}

// Reads an optional number argument; the default when absent or refused.
int32_t ReadLimit(const ToolArgs& args, const char* name, int32_t def) {
    std::string text;
    if (args.ReadText(name, text) != ArgStatus::kRead)
        return def;
    return LeadingNumber(text);
}

// The root folder, resolved; the error response, or 0.
int32_t ReadSearchRoot(const ToolArgs& args, Settings& s) {
    std::string rootText;
    if (args.Has("root_dir")) {
        if (!ReadRequired(args, "root_dir", rootText))
            return ToolError(kTool, "MISSING_PARAMETER", "Missing 'root_dir'.");
    } else if (args.Has("path")) {
        if (!ReadRequired(args, "path", rootText))
            return ToolError(kTool, "INVALID_PARAMETER", "path must be a string.");
    } else {
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'root_dir' (or 'path').");
    }
    const std::string resolved = UTL_ResolvePath(Trim(rootText));
    if (resolved.empty())
        return ToolError(kTool, "BAD_PATH", "root_dir could not be resolved.");
    if (Upper(resolved.substr(0, 5)) == "ERR::")
        return ToolError(kTool, "BAD_PATH", "root_dir could not be resolved: " + resolved);
    s.root = HTP_Utf8ToWide(resolved);
    return 0;
}

// A trimmed glob text; "" when absent or not a text.
std::string ReadGlobText(const ToolArgs& args, const char* name) {
    std::string text;
    return ReadOptional(args, name, text) ? Trim(text) : std::string();
}

// The globs, flags, limits (clamped) and the pattern; the error response, or 0.
int32_t ReadSearchSettings(const ToolArgs& args, Settings& s, std::string& includeText, std::string& excludeText) {
    includeText = ReadGlobText(args, "include_glob");
    if (includeText.empty())
        includeText = "*";
    excludeText = ReadGlobText(args, "exclude_glob");
    s.regex = args.Flag("regex", true) ? 1 : 0;
    s.caseSensitive = args.Flag("case_sensitive", false) ? 1 : 0;
    s.contextLines = Clamp(ReadLimit(args, "context_lines", 0), 0, kMaxContextLines);
    s.maxMatches = Clamp(ReadLimit(args, "max_matches", kDefaultMaxMatches), 1, kMaxMatchesCap);
    s.maxFiles = Clamp(ReadLimit(args, "max_files", kDefaultMaxFiles), 1, kMaxFilesCap);
    s.maxFileBytes = Clamp(ReadLimit(args, "max_file_bytes", kDefaultMaxFileBytes), 1, kMaxFileBytesCap);
    if (!ReadRequired(args, "pattern", s.pattern))
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'pattern'.");
    s.pattern = Trim(s.pattern);
    if (s.pattern.empty())
        return ToolError(kTool, "MISSING_PARAMETER", "Missing 'pattern'.");
    s.include = INT_Search_ParseGlobList(includeText);
    s.exclude = INT_Search_ParseGlobList(excludeText);
    return 0;
}

bool RootIsReadable(const std::wstring& root) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((INT_Path_AddTrailingBackslash(root) + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// Stores the answer where the request's output arguments say and attaches the outcome; the response, or the
// error response in its place.
int32_t RouteSearchOutput(int32_t doc, const Settings& s, const std::wstring& json, JsonDoc response) {
    int32_t outKind = 0, overwrite = 1;
    std::wstring outName, message;
    std::string code;
    if (!INT_IO_ReadOutputArgs(doc, 1, s.root, outKind, outName, overwrite, code, message)) {
        if (code.empty())
            return ToolError(kTool, "OUTPUT_SELECT_FAILED", "Failed to select output.");
        return ToolError(kTool, code, HTP_WideToUtf8(message));
    }
    std::string outPack;
    int32_t outcomeNode = 0;
    code.clear();
    message.clear();
    if (!MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(response.get()), 1, L"", json, "", "", "utf8", "LF",
                                       0, -1, outKind, outName, outPack, outcomeNode, code, message)) {
        if (code.empty())
            return ToolError(kTool, "OUTPUT_SAVE_FAILED", "Failed to store output.");
        return ToolError(kTool, code, HTP_WideToUtf8(message));
    }
    return response.release();
}

}  // namespace

int32_t FM_File_SearchInFiles(int32_t doc) {
    if (doc == 0)
        return ToolError(kTool, "INVALID_REQUEST", "Invalid request handle.");
    const ToolArgs args(doc);
    Settings s;
    if (const int32_t failed = ReadSearchRoot(args, s))
        return failed;
    std::string includeText, excludeText;
    if (const int32_t failed = ReadSearchSettings(args, s, includeText, excludeText))
        return failed;

    const JsonDoc result(W_JSON_ParseString(L"{\"matches\":[]}"));
    if (!result)
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to create payload.");
    if (!RootIsReadable(s.root))
        return ToolError(kTool, "INVALID_PARAMETER", "root_dir not found or not accessible.");
    Counters c;
    if (!Walk(result.get(), s, c))
        return ToolError(kTool, "RUNTIME_ERROR", "Processing failed.");
    if (!SetMembers(result.get(), s, c, includeText, excludeText))
        return ToolError(kTool, "JSON_BUILD_FAILED", "Failed to build payload.");
    const std::wstring json = W_JSON_ToString(result.get(), 0, 0);
    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", json));
    if (!response || !INT_File_HasExplicitOutput(doc))
        return response.release();
    return RouteSearchOutput(doc, s, json, std::move(response));
}
