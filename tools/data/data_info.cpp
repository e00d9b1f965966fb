// Read-only views of one text source: "DataTools::GetInfo" (length, line and line-break statistics, file facts),
// "DataTools::FindText" (line search by literal or wildcard pattern) and "DataTools::GetLines" (a line range).
#include <windows.h>

#include <algorithm>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/wildcard.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/files/path_routines.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_source.h"
#include "tools/registry/tools_list.h"

using datatools::Num;
using datatools::Utf8;
using datatools::Wide;

namespace {

void SetNum(int32_t doc, const wchar_t* path, int64_t value) {
    W_JSON_ObjectSetNumberByPath(doc, path, static_cast<double>(value));
}

// The lines of a text as UTF-8 (CR LF, CR and LF end a line; an empty text has none). The conversion has no
// length limit of its own: the source is already capped, and an over-long text must not read as an empty one.
std::vector<std::string> SplitLines(const std::wstring& text) {
    std::vector<std::string> lines;
    const std::string utf8 = Utf8(text);
    if (!utf8.empty())
        UTL_SplitLines(utf8, lines);
    return lines;
}

// ===================================================================== GetInfo

int32_t GetInfoFailed(const std::string& code, const std::wstring& message) {
    return datatools::Respond("FAILED", Wide(code + ": ") + message);
}

// The "info" object: text statistics, the source, and the facts the file reader recorded.
void FillInfo(int32_t payload, const datatools::Source& src) {
    int32_t crlf = 0;
    int32_t cr = 0;
    int32_t lf = 0;
    if (src.kind == kIoSourceFile)
        UTL_CountLineEndingsInBytes(src.raw, UTL_EncodingCodeFromOutcome(src.pack), crlf, cr, lf);
    else
        UTL_CountLineEndings(src.text, crlf, cr, lf);
    SetNum(payload, L"info.stats.text_len", static_cast<int64_t>(src.text.size()));
    SetNum(payload, L"info.stats.utf8_bytes", static_cast<int64_t>(Utf8(src.text).size()));
    SetNum(payload, L"info.stats.lines", UTL_CountLines(src.text));
    SetNum(payload, L"info.stats.crlf", crlf);
    SetNum(payload, L"info.stats.crlf_count", crlf);
    SetNum(payload, L"info.stats.cr", cr);
    SetNum(payload, L"info.stats.cr_count", cr);
    SetNum(payload, L"info.stats.lf", lf);
    SetNum(payload, L"info.stats.lf_count", lf);
    SetNum(payload, L"info.stats.newlines_total", static_cast<int64_t>(crlf) + cr + lf);
    W_JSON_SetStringByPath(payload, L"info.source.kind", Wide(datatools::SourceKindWord(src.kind)));
    W_JSON_SetStringByPath(payload, L"info.source.name", src.kind == kIoSourceText ? std::wstring() : src.name);
    const std::pair<const char*, const wchar_t*> fileFacts[] = {
        {"path_abs", L"info.file.path_abs"},
        {"file_enc_id", L"info.file.enc_id"},
        {"file_line_ending", L"info.file.line_ending"},
        {"file_bom_flag", L"info.file.bom_flag"},
    };
    for (const auto& [key, path] : fileFacts) {
        std::string value;
        if (INT_OutcomePack_Get(src.pack, key, value))
            W_JSON_SetStringByPath(payload, path, Wide(value));
    }
}

}  // namespace

int32_t FM_Data_GetInfo(int32_t doc) {
    // Steps 1-2: the source, line endings as they are.
    datatools::Source src;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message))
        return GetInfoFailed(code.empty() ? "SOURCE_SELECT_FAILED" : code, message);
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, message, "",
                                0)) {
        if (code.empty()) {
            code = "LOAD_FAILED";
            message = L"Failed to load input source.";
        }
        return GetInfoFailed(code, message);
    }
    if (src.text.size() > datatools::kMaxDataTextChars)
        return GetInfoFailed("INPUT_TOO_LARGE", L"Input text exceeds the size limit.");

    // Step 3: the payload.
    const ToolPayload payload;
    if (!payload)
        return GetInfoFailed("JSON_BUILD_FAILED", L"Failed to create payload doc: " + W_JSON_GetLastErrorText());
    const int32_t root = payload.root();
    if (root <= 0)
        return GetInfoFailed("JSON_BUILD_FAILED", L"Failed to get payload root: " + W_JSON_GetLastErrorText());
    if (W_JSON_EnsureObjectByPath(payload.doc(), L"info") != 0)
        return GetInfoFailed("JSON_BUILD_FAILED", L"Failed to create info node: " + W_JSON_GetLastErrorText());
    FillInfo(payload.doc(), src);
    const std::wstring infoText = W_JSON_Node_ToString(W_JSON_FindNodeByPath(payload.doc(), L"info"), 1, 2);

    // Step 4: routing of the "info" object, or an outcome that says it went inline.
    if (INT_File_HasExplicitOutput(doc)) {
        int32_t outKind = 0;
        if (!datatools::RouteOutput(doc, payload.doc(), src, infoText, "utf8", "CRLF", -1, outKind, code, message))
            return GetInfoFailed(code, message);
    } else {
        datatools::AttachInlineOutcome(payload.doc(), root, src.pack, infoText);
    }

    // Step 5.
    return payload.Respond("COMPLETED", true);
}

// ===================================================================== FindText

namespace {

constexpr const char* kFindTool = "DataTools::FindText";

int32_t FindError(const std::string& code, const std::wstring& message) {
    return datatools::FormattedError(kFindTool, code, message, "ERROR");
}

}  // namespace

static int32_t INT_FindText_HexDigitValue(int32_t ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

static std::wstring INT_FindText_JsonUnescape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (c != L'\\' || i + 1 >= n) {
            out += c;  // also a backslash as the last character
            continue;
        }
        const wchar_t e = text[++i];
        switch (e) {
            case L'b':
                out += L'\b';
                break;
            case L'f':
                out += L'\f';
                break;
            case L'n':
                out += L'\n';
                break;
            case L'r':
                out += L'\r';
                break;
            case L't':
                out += L'\t';
                break;
            case L'u': {
                int32_t value = 0;
                bool ok = i + 4 < n;
                for (size_t k = 1; ok && k <= 4; ++k) {
                    const int32_t d = INT_FindText_HexDigitValue(text[i + k]);
                    ok = d >= 0;
                    value = value * 16 + d;
                }
                if (ok) {
                    out += static_cast<wchar_t>(value);
                    i += 4;
                } else {
                    out += L"\\u";
                }
                break;
            }
            default:
                out += e;  // quote, backslash, slash and any other character stand for themselves
                break;
        }
    }
    return out;
}

static bool INT_FindText_GetStringMember(const std::wstring& json, const std::wstring& key, std::wstring& value) {
    value.clear();
    const size_t at = json.find(L"\"" + key + L"\"");
    if (at == std::wstring::npos)
        return false;
    size_t i = json.find(L':', at + key.size() + 2);
    if (i == std::wstring::npos)
        return false;
    ++i;
    while (i < json.size() && (json[i] == L'\t' || json[i] == L'\n' || json[i] == L'\r' || json[i] == L' '))
        ++i;
    if (i >= json.size() || json[i] != L'"')
        return false;
    const size_t start = ++i;
    while (i < json.size() && json[i] != L'"')
        i += json[i] == L'\\' ? 2 : 1;
    if (i >= json.size())
        return false;
    value = INT_FindText_JsonUnescape(json.substr(start, i - start));
    return true;
}

static std::wstring INT_FindText_UnwrapJsonText(const std::wstring& content) {
    const std::wstring t = datatools::Trim(content);
    if (t.empty())
        return content;
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"')
        return INT_FindText_JsonUnescape(t.substr(1, t.size() - 2));
    if (t.front() == L'{' && t.back() == L'}') {
        for (const wchar_t* key : {L"text", L"content", L"value", L"data"}) {
            std::wstring value;
            if (INT_FindText_GetStringMember(t, key, value))
                return value;
        }
    }
    return content;
}

namespace {

// A plain, visible file (not a folder, hidden or system file).
bool NamesPlainFile(const std::wstring& path) {
    if (path.empty() || path.find_first_of(L"*?") != std::wstring::npos)
        return false;
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return false;
    return (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

std::wstring CurrentFolder() {
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buf)), buf);
    return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

std::wstring ProgramFolder() {
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf))
        return std::wstring();
    std::wstring path(buf, n);
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty())
        return name;
    return (folder.back() == L'\\' ? folder : folder + L"\\") + name;
}

}  // namespace

static std::wstring INT_FindText_ResolveFilePath(const std::wstring& path) {
    std::wstring p = path;
    for (wchar_t& c : p) {
        if (c == L'/')
            c = L'\\';
    }
    const bool relative = p.find(L':') == std::wstring::npos && (p.empty() || p[0] != L'\\');
    if (NamesPlainFile(p)) {
        // A relative name was found in the current folder: keep that folder, or the reader would resolve the
        // name against the base folder and read another file than the one found here.
        return relative ? JoinPath(CurrentFolder(), p) : p;
    }
    if (relative) {
        const std::wstring inCurrent = JoinPath(CurrentFolder(), p);
        if (NamesPlainFile(inCurrent))
            return inCurrent;
        const std::wstring inProgram = JoinPath(ProgramFolder(), p);
        if (NamesPlainFile(inProgram))
            return inProgram;
    }
    return p;
}

namespace {

// Step 1-5: exactly one kind of source, selected, resolved, read and unwrapped into `content`.
bool ReadFindSource(int32_t doc, datatools::Source& src, std::wstring& content, int32_t& failure) {
    const ToolArgs args(doc);
    const bool hasText = args.Has("text");
    const bool hasMemory = args.Has("source_memory_key") || args.Has("memory_key") || args.Has("key");
    const bool hasFile = args.Has("file_path") || args.Has("path");
    const int32_t kinds = (hasText ? 1 : 0) + (hasMemory ? 1 : 0) + (hasFile ? 1 : 0);
    const std::wstring oneSource = L"Provide exactly one source: 'text' OR 'source_memory_key' OR 'file_path'.";
    if (kinds != 1) {
        failure = FindError(kinds == 0 ? "MISSING_SOURCE" : "MULTIPLE_SOURCES", oneSource);
        return false;
    }
    std::string code;
    std::wstring message;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message)) {
        failure = FindError(code.empty() ? "SOURCE_SELECT_FAILED" : code,
                            message.empty() ? L"Failed to select input source." : message);
        return false;
    }
    if (src.kind == kIoSourceFile)
        src.name = INT_FindText_ResolveFilePath(src.name);
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, message, "",
                                0)) {
        failure = FindError(code.empty() ? "SOURCE_READ_FAILED" : code,
                            message.empty() ? L"Failed to read input source." : message);
        return false;
    }
    if (src.text.size() > datatools::kMaxDataTextChars) {
        failure = FindError("INPUT_TOO_LARGE", L"Input text exceeds the size limit.");
        return false;
    }
    content = INT_FindText_UnwrapJsonText(src.text);
    return true;
}

struct FindQuery {
    std::string pattern;
    std::string upperPattern;
    int32_t startLine = 1;
    int32_t endLine = 0;  // as requested, then cut to the number of lines
    int32_t occurrence = 1;
    int32_t caseRequested = 0;
    bool wildcard = false;
    bool caseEffective = false;
    bool nth = false;
    int64_t last = -1;  // index of the last line searched

    bool Matches(const std::string& line) const {
        if (wildcard)
            return UTL_WildcardMatch(pattern, line) == 1;
        if (caseEffective)
            return line.find(pattern) != std::string::npos;
        return datatools::Upper(line).find(upperPattern) != std::string::npos;
    }
};

// Steps 6-8: pattern, numbers, mode.
bool ReadFindQuery(const ToolArgs& args, FindQuery& q, int32_t& failure) {
    if (args.ReadText("text_to_find", q.pattern) != ArgStatus::kRead || q.pattern.empty()) {
        failure = FindError("MISSING_PARAMETER", L"Missing 'text_to_find'.");
        return false;
    }
    q.upperPattern = datatools::Upper(q.pattern);
    q.startLine = args.Int("start_line", 1, INT32_MAX, 1);
    q.endLine = args.Int("end_line", 0, INT32_MAX, 0);
    q.occurrence = std::max(args.Int("occurrence", -INT32_MAX, INT32_MAX, 1), 0);
    q.caseRequested = args.Flag("case_sensitive", false) ? 1 : 0;
    q.wildcard = q.pattern.find_first_of("*?#") != std::string::npos;
    q.caseEffective = !q.wildcard && q.caseRequested != 0;
    q.nth = q.occurrence > 0;
    return true;
}

// Steps 9-10: the searched range of `total` lines.
bool FixFindRange(FindQuery& q, int64_t total, int32_t& failure) {
    if (total == 0)
        return true;
    if (q.startLine > total) {
        failure =
            FindError("START_LINE_OUT_OF_RANGE", L"Start line " + std::to_wstring(q.startLine) +
                                                     L" is beyond total lines (" + std::to_wstring(total) + L").");
        return false;
    }
    if (q.endLine > 0 && q.endLine < q.startLine) {
        failure =
            FindError("END_LINE_BEFORE_START", L"End line " + std::to_wstring(q.endLine) + L" must be >= start line " +
                                                   std::to_wstring(q.startLine) + L".");
        return false;
    }
    if (q.endLine > total)
        q.endLine = static_cast<int32_t>(total);
    q.last = q.endLine > 0 ? q.endLine - 1 : total - 1;
    return true;
}

// Step 12: the number of matches reported, and the index of the wanted occurrence (-1 when none).
int64_t CountFindMatches(const FindQuery& q, const std::vector<std::string>& lines, int64_t& nthIndex) {
    int64_t found = 0;
    nthIndex = -1;
    for (int64_t i = q.startLine - 1; i <= q.last; ++i) {
        if (!q.Matches(lines[static_cast<size_t>(i)]))
            continue;
        ++found;
        if (q.nth && found == q.occurrence) {
            nthIndex = i;
            break;
        }
    }
    return q.nth ? (nthIndex >= 0 ? q.occurrence : 0) : found;
}

void FillFindHeader(int32_t payload, const datatools::Source& src, const FindQuery& q, int64_t total, int64_t count) {
    W_JSON_SetStringByPath(payload, L"source.kind", Wide(datatools::SourceKindWord(src.kind)));
    W_JSON_SetStringByPath(payload, L"source.name", src.kind == kIoSourceText ? std::wstring() : src.name);
    if (!src.pack.empty())
        W_JSON_SetStringByPath(payload, L"source.meta_raw", Wide(src.pack));
    W_JSON_SetStringByPath(payload, L"query.pattern", Wide(q.pattern));
    W_JSON_SetStringByPath(payload, L"query.mode", q.nth ? L"nth" : L"all");
    SetNum(payload, L"query.occurrence", q.occurrence);
    SetNum(payload, L"query.start_line", q.startLine);
    SetNum(payload, L"query.end_line_requested", q.endLine);
    SetNum(payload, L"query.end_line_effective", q.last + 1);
    SetNum(payload, L"query.wildcard", q.wildcard ? 1 : 0);
    SetNum(payload, L"query.case_sensitive_requested", q.caseRequested != 0 ? 1 : 0);
    SetNum(payload, L"query.case_sensitive_effective", q.caseEffective ? 1 : 0);
    SetNum(payload, L"stats.total_lines", total);
    SetNum(payload, L"stats.matches_found", count);
}

// Step 14: the match objects; false when one cannot be appended.
bool AppendFindMatches(int32_t payload,
                       const FindQuery& q,
                       const std::vector<std::string>& lines,
                       int64_t count,
                       int64_t nthIndex) {
    auto append = [&](int64_t number, int64_t index) {
        const std::string object = "{\"occurrence\":" + Num(number) + ",\"line\":" + Num(index + 1) +
                                   ",\"text\":" + UTL_JsonQuote(lines[static_cast<size_t>(index)]) + "}";
        return W_JSON_ArrayAppendRaw(payload, L"matches", Wide(object)) == 0;
    };
    if (lines.empty() || count <= 0)
        return true;
    if (q.nth)
        return append(q.occurrence, nthIndex);
    int64_t running = 0;
    for (int64_t i = q.startLine - 1; i <= q.last; ++i) {
        if (q.Matches(lines[static_cast<size_t>(i)]) && !append(++running, i))
            return false;
    }
    return true;
}

// Steps 13-14: the payload text, or a failure answer in `failure`.
bool BuildFindPayload(const datatools::Source& src,
                      const FindQuery& q,
                      const std::vector<std::string>& lines,
                      std::wstring& text,
                      int32_t& failure) {
    int64_t nthIndex = -1;
    const int64_t count = CountFindMatches(q, lines, nthIndex);
    const int64_t total = static_cast<int64_t>(lines.size());
    const ToolPayload payload;
    if (!payload) {
        failure = FindError("JSON_BUILD_FAILED", L"Failed to create JSON payload.");
        return false;
    }
    FillFindHeader(payload.doc(), src, q, total, count);
    if (W_JSON_EnsureArrayByPath(payload.doc(), L"matches") != 0) {
        failure = FindError("JSON_BUILD_FAILED", L"Failed to create matches array.");
        return false;
    }
    if (total == 0)
        payload.SetText(L"message", L"Empty input. No matches.");
    else if (count > 0)
        payload.SetText(L"message", L"Matches found: " + std::to_wstring(count));
    else
        payload.SetText(L"message", L"No matches.");
    if (!AppendFindMatches(payload.doc(), q, lines, count, nthIndex)) {
        failure = FindError("JSON_BUILD_FAILED", L"Failed to append match object.");
        return false;
    }
    text = payload.Serialize();
    return true;
}

}  // namespace

int32_t FM_Data_FindText(int32_t doc) {
    datatools::Source src;
    std::wstring content;
    FindQuery q;
    int32_t failure = 0;
    if (!ReadFindSource(doc, src, content, failure) || !ReadFindQuery(ToolArgs(doc), q, failure))
        return failure;
    const std::vector<std::string> lines = SplitLines(content);
    std::wstring text;
    if (!FixFindRange(q, static_cast<int64_t>(lines.size()), failure) ||
        !BuildFindPayload(src, q, lines, text, failure))
        return failure;

    // 15-16: the answer, routed inline unless the request names another target.
    JsonDoc response(datatools::Respond("COMPLETED", text));
    if (!response)
        return response.release();
    datatools::Source inline_;
    inline_.kind = kIoSourceText;
    int32_t outKind = 0;
    std::string code;
    std::wstring message;
    if (!datatools::RouteOutput(doc, response.get(), inline_, text, "utf8", "LF", -1, outKind, code, message))
        return FindError(code, message);
    return response.release();
}

// ===================================================================== GetLines

namespace {

constexpr size_t kMaxGetLinesHints = 12;

void AddHint(std::vector<std::wstring>& hints, const wchar_t* hint) {
    if (hints.size() < kMaxGetLinesHints)
        hints.emplace_back(hint);
}

// The argument as text: a string as it is, any other value as its compact JSON; 0 when missing.
int32_t ReadAnyAsText(const ToolArgs& args, const std::string& name, std::string& text) {
    text.clear();
    const int32_t node = args.Node(name);
    if (node <= 0)
        return 0;
    const std::wstring value =
        W_JSON_Node_GetType(node) == kJsonTypeString ? W_JSON_GetStringByNode(node) : W_JSON_Node_ToString(node, 0, 0);
    text = Utf8(value);
    return 1;
}

int32_t GetLinesError(const std::wstring& message) {
    return datatools::Respond("ERROR", message);
}

}  // namespace

namespace {

// The direct text: `primary` as a string, else as JSON text, else the same from `fallback`.
void ReadGetLinesText(const ToolArgs& args,
                      const std::string& primary,
                      const std::string& fallback,
                      std::wstring& text,
                      std::vector<std::wstring>& hints) {
    text.clear();
    std::string value;
    if (args.ReadIoText(primary, true, value) == 1) {
        text = Wide(value);
        return;
    }
    if (args.Has(primary)) {
        ReadAnyAsText(args, primary, value);
        text = Wide(value);
        AddHint(hints, L"text was non-string JSON -> stringified");
        return;
    }
    if (args.ReadIoText(fallback, true, value) == 1) {
        text = Wide(value);
        AddHint(hints, L"text missing -> used fallback path");
    } else if (args.Has(fallback)) {
        ReadAnyAsText(args, fallback, value);
        text = Wide(value);
        AddHint(hints, L"fallback was non-string JSON -> stringified");
    }
}

// A memory key or file path source named by the first present of its spellings.
void ReadGetLinesNamedSource(const ToolArgs& args,
                             bool memory,
                             datatools::Source& src,
                             std::vector<std::wstring>& hints) {
    const char* const memoryNames[] = {"source_memory_key", "memory_key", "key"};
    const char* const fileNames[] = {"file_path", "path"};
    std::string value;
    int32_t st = 0;
    if (memory) {
        for (const char* n : memoryNames) {
            st = args.ReadIoMemoryKey(n, value);
            if (st != 0)
                break;
        }
    } else {
        for (const char* n : fileNames) {
            st = args.ReadIoPath(n, value);
            if (st != 0)
                break;
        }
    }
    value = datatools::Trim(value);
    if (st == 1 && !value.empty()) {
        src.kind = memory ? kIoSourceMemory : kIoSourceFile;
        src.name = Wide(value);
    } else {
        AddHint(hints, memory ? L"memory key missing/invalid -> default empty text"
                              : L"file_path missing/invalid -> default empty text");
    }
}

// The legacy pair source_type/source_name; a name without a type is a path when it looks like one.
void ReadGetLinesLegacySource(const ToolArgs& args, datatools::Source& src, std::vector<std::wstring>& hints) {
    std::string type;
    std::string name;
    args.ReadIoText("source_type", true, type);
    args.ReadIoText("source_name", true, name);
    type = datatools::Lower(datatools::Trim(type));
    name = datatools::Trim(name);
    const bool nameIsPath = name.find(":\\") != std::string::npos || name.rfind("\\\\", 0) == 0;
    if (type.empty() && name.empty()) {
        AddHint(hints, L"legacy source_type/source_name empty -> default empty text");
    } else if (type.find("key") != std::string::npos || type.find("mem") != std::string::npos) {
        if (name.empty()) {
            AddHint(hints, L"legacy memory source_name missing -> default empty text");
        } else {
            src.kind = kIoSourceMemory;
            src.name = Wide(name);
        }
    } else if (type.find("path") != std::string::npos || type.find("file") != std::string::npos) {
        if (name.empty()) {
            AddHint(hints, L"legacy file source_name missing -> default empty text");
        } else {
            src.kind = kIoSourceFile;
            src.name = Wide(name);
        }
    } else if (type.find("text") != std::string::npos) {
        src.directText = Wide(name);
    } else if (!type.empty()) {
        AddHint(hints, L"legacy source_type unsupported -> default empty text");
    } else {
        src.kind = nameIsPath ? kIoSourceFile : kIoSourceMemory;
        src.name = Wide(name);
    }
}

// Steps 1-5: the one source the request names; false when it names several.
bool SelectGetLinesSource(const ToolArgs& args, datatools::Source& src, std::vector<std::wstring>& hints) {
    const bool hasText = args.Has("text") || args.Has("value");
    const bool hasMemory = args.Has("source_memory_key") || args.Has("memory_key") || args.Has("key");
    const bool hasFile = args.Has("file_path") || args.Has("path");
    const bool hasLegacy = args.HasAny(kSourceLegacyArgs);
    const int32_t kinds = (hasText ? 1 : 0) + (hasMemory ? 1 : 0) + (hasFile ? 1 : 0);
    if (kinds > 1)
        return false;
    src.kind = kIoSourceText;
    if (kinds == 1) {
        if (hasLegacy)
            AddHint(hints, L"legacy source_type/source_name ignored (preferred source present)");
        if (hasText)
            ReadGetLinesText(args, "text", "value", src.directText, hints);
        else
            ReadGetLinesNamedSource(args, hasMemory, src, hints);
    } else if (hasLegacy) {
        ReadGetLinesLegacySource(args, src, hints);
    } else {
        AddHint(hints, L"no source specified -> default empty text");
    }
    return true;
}

// A memory value that is a JSON string literal is read as its content, with LF line breaks.
void UnwrapMemoryStringLiteral(datatools::Source& src) {
    if (src.kind != kIoSourceMemory)
        return;
    const std::wstring t = datatools::Trim(src.text);
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"')
        src.text = datatools::ToLf(Wide(W_JSON_UnescapeStringUtf8(Utf8(t.substr(1, t.size() - 2)))));
}

struct LineRange {
    int32_t start = 1;
    int32_t endLine = 0;
    bool endGiven = false;
    int32_t lineCount = 1;
};

// Steps 8-11: start_line, end_line, line_count; an error text when the range cannot be read.
std::wstring ReadLineRange(const ToolArgs& args, LineRange& r, std::vector<std::wstring>& hints) {
    if (!args.Has("start_line"))
        return L"Missing required start_line.";
    if (!args.ReadInt("start_line", 1, INT32_MAX, r.start)) {
        r.start = 1;
        AddHint(hints, L"start_line missing/invalid -> defaulted to 1");
    }
    r.endGiven = args.ReadInt("end_line", 1, INT32_MAX, r.endLine);
    if (!args.ReadInt("line_count", 1, INT32_MAX, r.lineCount)) {
        r.lineCount = 1;
        AddHint(hints, L"line_count missing/invalid -> defaulted to 1");
    }
    if (r.endGiven) {
        if (args.Has("line_count"))
            AddHint(hints, L"end_line overrides line_count");
        if (r.endLine < r.start)
            return L"Invalid end_line: end_line < start_line.";
    }
    return std::wstring();
}

// Steps 12-15: the payload of the selected lines.
int32_t AnswerLines(const datatools::Source& src, const LineRange& r, const std::vector<std::wstring>& hints) {
    const std::vector<std::string> lines = SplitLines(src.text);
    const int64_t total = static_cast<int64_t>(lines.size());
    int64_t end = 0;
    if (total > 0 && r.start <= total) {
        end = r.endGiven ? r.endLine : static_cast<int64_t>(r.start) + r.lineCount - 1;
        if (end > total)
            end = total;
    }
    const ToolPayload payload;
    if (!payload)
        return GetLinesError(L"Error: Failed to create JSON payload.");
    payload.SetText(L"source.kind", Wide(datatools::SourceKindWord(src.kind)));
    payload.SetText(L"source.name", src.name);
    payload.SetNumber(L"total_lines", static_cast<double>(total));
    payload.SetNumber(L"start_line", r.start);
    payload.SetNumber(L"end_line", static_cast<double>(end));
    if (W_JSON_EnsureArrayByPath(payload.doc(), L"lines") != 0)
        return GetLinesError(L"Error: Failed to create output array.");
    for (int64_t i = r.start - 1; end > 0 && i < end; ++i) {
        if (W_JSON_ArrayAppendString(payload.doc(), L"lines", Wide(lines[static_cast<size_t>(i)])) != 0)
            return GetLinesError(L"Error: Failed to append to output array.");
    }
    if (!hints.empty() && W_JSON_EnsureArrayByPath(payload.doc(), L"hints") == 0) {
        for (const std::wstring& hint : hints)
            W_JSON_ArrayAppendString(payload.doc(), L"hints", hint);
    }
    return payload.Respond();
}

}  // namespace

int32_t FM_Data_GetLines(int32_t doc) {
    const ToolArgs args(doc);
    std::vector<std::wstring> hints;
    datatools::Source src;
    if (!SelectGetLinesSource(args, src, hints))
        return GetLinesError(L"Multiple sources provided. Provide only one of text, source_memory_key, file_path.");

    // 6-7: reading.
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, message, "",
                                0)) {
        return GetLinesError(message.empty() ? L"Error: Failed to load input source." : message);
    }
    if (src.text.size() > datatools::kMaxDataTextChars)
        return GetLinesError(L"Input text exceeds the size limit.");
    UnwrapMemoryStringLiteral(src);

    LineRange range;
    const std::wstring rangeError = ReadLineRange(args, range, hints);
    if (!rangeError.empty())
        return GetLinesError(rangeError);
    return AnswerLines(src, range, hints);
}
