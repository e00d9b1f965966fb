// DataTools::ParseKeyValue: configuration-style text (INI sections, .env lines, "key=value" and "key: value") read
// from one source into JSON entries, comments and counters.
#include <string>

#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

using namespace datatools;

namespace {

// The source is held whole, with the result document beside it; larger texts are refused.
constexpr size_t kKvMaxSourceChars = 2000000;
// Used when "max_entries" is absent, zero or negative; see ReadKvOptions.
constexpr int32_t kKvDefaultMaxEntries = 50000;

// The mode decides which delimiter splits a line and whether a leading "export " is dropped, both
// in ParseLine. kModeAuto is also what an unrecognised mode word turns into.
enum KvMode { kModeAuto = 0, kModeIni = 1, kModeDotenv = 2, kModeKv = 3 };

// Reverse of the word lookup in ReadKvOptions. It reports the mode in effect, so an unrecognised
// word comes back as "auto".
const char* ModeWord(int32_t mode) {
    switch (mode) {
        case kModeIni:
            return "ini";
        case kModeDotenv:
            return "dotenv";
        case kModeKv:
            return "kv";
        default:
            return "auto";
    }
}

// 1-based position of the "#" or ";" that starts an inline comment (outside quotes, at the start or after a blank
// or tab), or 0.
int32_t INT_KV_FindInlineComment(const std::wstring& value) {
    // Holds the quote character that is open, or 0 outside quotes. Only the same character closes
    // it, so the apostrophe in "it's" inside double quotes is plain text.
    wchar_t quote = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t c = value[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == L'"' || c == L'\'') {
            quote = c;
            continue;
        }
        // The blank or tab before the marker is what keeps "red;blue" and "page#top" whole. With i
        // == 0 the entire value is a comment, as in "key= # note", which leaves an empty value.
        if ((c == L'#' || c == L';') && (i == 0 || value[i - 1] == L' ' || value[i - 1] == L'\t'))
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

// Strips one enclosing pair of equal quotes. Escapes are decoded only between double quotes;
// single-quoted text is taken literally, and text with unequal or missing quotes comes back
// unchanged.
std::wstring INT_KV_UnquoteValue(const std::wstring& raw) {
    // front() and back() need a non-empty string, and a lone quote would otherwise match as both
    // ends of a pair. It is returned as it stands.
    if (raw.size() < 2)
        return raw;
    if (raw.front() == L'"' && raw.back() == L'"') {
        std::wstring v = raw.substr(1, raw.size() - 2);
        // Each step runs over the whole text before the next one, so "\\n" ends as a backslash and a line feed.
        v = plain::ReplaceAll(std::move(v), L"\\n", L"\n");
        v = plain::ReplaceAll(std::move(v), L"\\r", L"\r");
        v = plain::ReplaceAll(std::move(v), L"\\t", L"\t");
        v = plain::ReplaceAll(std::move(v), L"\\\\", L"\\");
        v = plain::ReplaceAll(std::move(v), L"\\\"", L"\"");
        return v;
    }
    if (raw.front() == L'\'' && raw.back() == L'\'')
        return raw.substr(1, raw.size() - 2);
    return raw;
}

// State of one parse. ReadKvOptions fills the options, ParseToPayload sets the document and the
// two array nodes, and ParseText with its helpers moves the section, the counters and the failure
// flag.
struct Parser {
    int32_t doc = 0;
    int32_t entries = 0;   // node of the "entries" array
    int32_t comments = 0;  // node of the "comments" array
    int32_t keepComments = 1;
    int32_t allowSections = 1;
    int32_t mode = kModeAuto;
    int32_t maxEntries = kKvDefaultMaxEntries;
    // Name from the latest section header, copied into each entry and comment that follows; empty
    // until the first header.
    std::wstring section;
    // Counts stored entries only, so it never passes maxEntries.
    int32_t entryCount = 0;
    int32_t commentCount = 0;
    int32_t headerCount = 0;
    // Raised before a line is parsed, so during ParseLine it is the 1-based number of the current
    // line. Blank and ignored lines count too.
    int32_t lineCount = 0;
    // Once set it stays set: ParseText stops before the next line and ParseToPayload discards the
    // partial result.
    bool failed = false;
};

// Reports failure through p.failed instead of a return value, so callers can add several members
// in a row and leave the check to ParseText.
void AddMember(Parser& p, int32_t object, int32_t type, const wchar_t* key, const std::wstring& value) {
    const int32_t node = W_JSON_Node_Create(type, object, key, value);
    if (node <= 0) {
        p.failed = true;
        return;
    }
    W_JSON_Node_AddChild(object, node, key);
}

// Appends an empty object to the array and returns its node for AddMember to fill, or returns 0
// with p.failed set.
int32_t NewElement(Parser& p, int32_t array) {
    const int32_t object = W_JSON_Node_Create(kJsonTypeObject, array, L"", L"");
    if (object <= 0) {
        p.failed = true;
        return 0;
    }
    W_JSON_Node_AddChild(array, object, L"");
    return object;
}

// Serves whole comment lines and inline comments alike. The text keeps its leading "#" or ";".
void AddComment(Parser& p, const std::wstring& text) {
    const int32_t c = NewElement(p, p.comments);
    if (c <= 0)
        return;
    AddMember(p, c, kJsonTypeString, L"section", p.section);
    AddMember(p, c, kJsonTypeString, L"text", text);
    AddMember(p, c, kJsonTypeNumber, L"line", std::to_wstring(p.lineCount));
    ++p.commentCount;
}

// Tests run in a fixed order: blank, comment, section header, "export " prefix, then delimiter. A
// line without a usable delimiter or key is skipped without an error and shows only in the line
// count.
void ParseLine(Parser& p, const std::wstring& rawLine) {
    std::wstring line = Trim(rawLine);
    if (line.empty())
        return;
    // The line ends here even when comments are not kept, so "#a=b" never becomes an entry.
    if (line[0] == L'#' || line[0] == L';') {
        if (p.keepComments != 0)
            AddComment(p, line);
        return;
    }
    // "[]" is accepted and sets the section back to the empty name. With sections disallowed, a
    // bracketed line goes on to the delimiter search, so "[a=b]" yields the key "[a".
    if (p.allowSections != 0 && line.front() == L'[' && line.back() == L']' && line.size() >= 2) {
        p.section = Trim(line.substr(1, line.size() - 2));
        ++p.headerCount;
        return;
    }
    // 7 is the length of "export " with its blank. Only the copy in head is lowercased, so "Export
    // Path=/bin" matches and still gives the key "Path".
    if ((p.mode == kModeDotenv || p.mode == kModeAuto) && line.size() >= 7) {
        std::wstring head = line.substr(0, 7);
        for (wchar_t& c : head) {
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (head == L"export ")
            line = Trim(line.substr(7));
    }
    const size_t eq = line.find(L'=');
    const size_t colon = line.find(L':');
    size_t at = std::wstring::npos;
    // For "url: x=1", ini, dotenv and kv split at "=" and give the key "url: x", while auto splits
    // at the earlier colon and gives "url". In kv mode a colon counts only when the line has no
    // "=".
    switch (p.mode) {
        case kModeIni:
        case kModeDotenv:
            at = eq;
            break;
        case kModeKv:
            at = eq != std::wstring::npos ? eq : colon;
            break;
        default:
            // npos is the largest size_t, so a delimiter that is absent loses the comparison, and
            // at stays npos only when both are absent.
            at = eq < colon ? eq : colon;
            break;
    }
    if (at == std::wstring::npos)
        return;
    const std::wstring key = Trim(line.substr(0, at));
    if (key.empty())
        return;
    // A delimiter at the very end is fine: substr accepts a start equal to the length and gives an
    // empty value.
    std::wstring raw = Trim(line.substr(at + 1));
    std::wstring comment;
    // The search runs on the text with its quotes still on, so a marker inside quotes is not
    // taken. For "a # b" in double quotes followed by " # note", the result is 9: the comment is
    // "# note", and the right trim makes the closing quote the last character again, as
    // INT_KV_UnquoteValue needs.
    if (const int32_t c = INT_KV_FindInlineComment(raw); c > 0) {
        comment = Trim(raw.substr(static_cast<size_t>(c - 1)));
        raw = plain::TrimRight(raw.substr(0, static_cast<size_t>(c - 1)));
    }
    // Reaching the limit is not an error. Later pairs are not stored, but scanning goes on, so
    // comments, headers and lines are still counted.
    if (p.entryCount < p.maxEntries) {
        const int32_t e = NewElement(p, p.entries);
        if (e > 0) {
            AddMember(p, e, kJsonTypeString, L"section", p.section);
            AddMember(p, e, kJsonTypeString, L"key", key);
            AddMember(p, e, kJsonTypeString, L"value", INT_KV_UnquoteValue(raw));
            AddMember(p, e, kJsonTypeString, L"raw_value", raw);
            // line must not change after the delimiter search, because at is an index into it.
            AddMember(p, e, kJsonTypeString, L"delimiter", std::wstring(1, line[at]));
            AddMember(p, e, kJsonTypeString, L"comment", comment);
            AddMember(p, e, kJsonTypeNumber, L"line", std::to_wstring(p.lineCount));
            ++p.entryCount;
        }
    }
    // An inline comment is also listed in the "comments" array, even when its entry was over the
    // limit. Turning keep_comments off empties only that array; the entry keeps its own "comment"
    // member.
    if (p.keepComments != 0 && !comment.empty())
        AddComment(p, comment);
}

// Lines end at each line feed; a final line feed does not open another line.
void ParseText(Parser& p, const std::wstring& text) {
    // Expects line feeds as the only breaks, which FM_Data_ParseKeyValue arranges. For "a\nb\n"
    // begin goes 0, 2, 4 and stops at the length, giving two lines; a last line without a line
    // feed moves begin one past the length.
    size_t begin = 0;
    while (begin < text.size() && !p.failed) {
        size_t end = text.find(L'\n', begin);
        if (end == std::wstring::npos)
            end = text.size();
        ++p.lineCount;
        ParseLine(p, text.substr(begin, end - begin));
        begin = end + 1;
    }
}

int32_t Failed(const std::string& code, const std::wstring& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", Wide(code + ": ") + message);
}

// Absent options keep the defaults of Parser, apart from the two flags, which default to on here
// as well. Unusable values of "max_entries" or "mode" are replaced by defaults, not refused.
void ReadKvOptions(const ToolArgs& args, Parser& p) {
    p.keepComments = args.Flag("keep_comments", true) ? 1 : 0;
    p.allowSections = args.Flag("allow_sections", true) ? 1 : 0;
    if (args.Has("max_entries")) {
        const int32_t v = args.Int("max_entries", -2147483647, 2147483647, 0);
        if (v > 0)
            p.maxEntries = v;
    }
    if (args.Has("mode")) {
        std::string word;
        args.ReadText("mode", word);
        word = Lower(Trim(word));
        p.mode = word == "ini" ? kModeIni : word == "dotenv" ? kModeDotenv : word == "kv" ? kModeKv : kModeAuto;
    }
}

// The result text of parsing `text` (LF line breaks) into `payload`; empty with the failure answer in `failure`.
std::wstring ParseToPayload(Parser& p,
                            const ToolPayload& payload,
                            const Source& src,
                            const std::wstring& text,
                            int32_t& failure) {
    // The options are written as applied, after defaults and fallbacks, and not as the client sent
    // them.
    p.doc = payload.doc();
    payload.SetText(L"source.kind", Wide(datatools::SourceKindWord(src.kind)));
    payload.SetText(L"source.name", src.name);
    if (!src.pack.empty())
        payload.SetText(L"source.meta_raw", HTP_Utf8ToWide(src.pack));
    payload.SetText(L"options.mode", Wide(ModeWord(p.mode)));
    payload.SetNumber(L"options.keep_comments", p.keepComments != 0 ? 1 : 0);
    payload.SetNumber(L"options.allow_sections", p.allowSections != 0 ? 1 : 0);
    payload.SetNumber(L"options.max_entries", p.maxEntries);
    // Both arrays must exist before their nodes are looked up below, since NewElement appends to
    // those nodes.
    if (W_JSON_EnsureArrayByPath(p.doc, L"entries") != 0 || W_JSON_EnsureArrayByPath(p.doc, L"comments") != 0) {
        failure = Failed("JSON_BUILD_FAILED", L"Failed to create result arrays.");
        return std::wstring();
    }
    p.entries = W_JSON_FindNodeByPath(p.doc, L"entries");
    p.comments = W_JSON_FindNodeByPath(p.doc, L"comments");
    ParseText(p, text);
    if (p.failed) {
        failure = Failed("JSON_BUILD_FAILED", L"Failed to build an entry of the result.");
        return std::wstring();
    }
    payload.SetNumber(L"stats.entries", p.entryCount);
    payload.SetNumber(L"stats.comments", p.commentCount);
    payload.SetNumber(L"stats.section_headers", p.headerCount);
    payload.SetNumber(L"stats.lines_scanned", p.lineCount);
    const std::wstring json = payload.Serialize();
    // An empty string is the caller's only sign of failure, so each path that returns one has to
    // set failure first.
    if (json.empty())
        failure = Failed("JSON_BUILD_FAILED", L"Failed to serialize the result.");
    return json;
}

// The result is routed as direct text: a memory or file output must be named by the output arguments.
int32_t RouteKvResult(int32_t doc, const std::wstring& json) {
    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", json));
    if (!response)
        return Failed("JSON_BUILD_FAILED", L"Failed to create the response.");
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(response.get()), kIoSourceText, L"", json, "", "",
                                       "utf8", "LF", 0, -1, outKind, outName, outPack, outcomeNode, code, message)) {
        return Failed(code.empty() ? "OUTPUT_SAVE_FAILED" : code,
                      message.empty() ? L"Failed to store output." : message);
    }
    // Hands the response document over to the caller; the earlier returns leave it to JsonDoc.
    return response.release();
}

}  // namespace

// Reads the source, normalises its line breaks, parses into a payload and routes the serialized
// JSON. Each stage that fails returns its own failure answer at once.
int32_t FM_Data_ParseKeyValue(int32_t doc) {
    Source src;
    std::string code;
    std::wstring message;
    if (!SelectAndRead(doc, "text", src, code, message))
        return Failed(code, message);
    if (src.text.size() > kKvMaxSourceChars)
        return Failed("INPUT_TOO_LARGE",
                      L"Source text too large (>" + std::to_wstring(kKvMaxSourceChars) + L" characters).");

    Parser p;
    ReadKvOptions(ToolArgs(doc), p);
    std::wstring text = src.text;
    // CR LF pairs must go before lone CRs. In the other order "a\r\nb" would become "a\n\nb", and
    // the line numbers after it would be one too high.
    text = plain::ReplaceAll(std::move(text), L"\r\n", L"\n");
    for (wchar_t& c : text) {
        if (c == L'\r')
            c = L'\n';
    }
    const ToolPayload payload;
    if (!payload)
        return Failed("JSON_BUILD_FAILED", L"Failed to create result document.");
    int32_t failure = 0;
    const std::wstring json = ParseToPayload(p, payload, src, text, failure);
    if (json.empty())
        return failure;
    return RouteKvResult(doc, json);
}
