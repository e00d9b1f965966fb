// DataTools::CsvToJson and DataTools::JsonToCsv: delimited text to a JSON document of string cells, and a JSON array
// of objects back to delimited text. Both read one source through the tool I/O layer and answer inline unless the
// client names an output.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

// Turns delimited text into JSON row objects with string cells, and JSON arrays into delimited
// text. Each handler loads its source, reads the options, converts in memory, builds the response,
// and then attaches an inline outcome or routes the output. For CSV input, line endings are
// unified first, then the delimiter is settled, and a record parser driven by a position and an
// end flag feeds the row builder. For JSON input, the column list is fixed before the first cell
// is written, and cells are looked up by node id, so the parsed document has to outlive the
// writing. Failures travel upward as a code and a message, which the handler turns into its
// answer.
constexpr char kCsvTool[] = "DataTools::CsvToJson";
constexpr char kJ2cTool[] = "DataTools::JsonToCsv";
// Largest source text accepted by either tool (UTF-16 code units); the JSON answer of a CSV text escapes every
// non-ASCII character, so it can be several times its source.
constexpr size_t kMaxCsvInputChars = 2 * 1024 * 1024;
// Characters that delimiter detection looks at, and line breaks after which it stops.
constexpr size_t kCsvDetectChars = 8192;
constexpr int32_t kCsvDetectLines = 50;

// A failure is an ordinary response document with status FAILED, so a handler returns it the same
// way as a result.
int32_t Fail(const char* tool, const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", UTL_FormatToolError(tool, code, message));
}

// ---------------------------------------------------------------------------------------------------------------
// CSV to JSON

struct CsvOptions {
    std::string delimiterName;  // lower-cased; "" or "auto" detects
    bool header = true;
    // Applies to header names as well as cells, after the quotes are removed, so blanks inside a
    // quoted cell are trimmed too.
    bool trimFields = false;
    // A record made of delimiters alone, such as ",,", counts as empty here, not just a blank
    // line.
    bool skipEmpty = true;
    std::wstring commentPrefix;  // "" skips no line
    int32_t maxRows = 0;         // 0 unlimited
};

// The converted records: the members of "data" (without brackets), the row count and the widest row.
struct CsvRows {
    // Comma-separated row objects, already JSON text; the handler puts the brackets and "meta"
    // around them.
    std::string data;
    int64_t count = 0;
    // Updated per written row and never below the header's width: a three-column header with
    // two-field rows gives 3, while a header without any rows leaves 0.
    size_t colsMax = 0;
};

// Loads the chosen source of either tool (SOURCE_READ_FAILED, INPUT_TOO_LARGE).
bool INT_Csv_LoadSource(datatools::Source& src, std::string& code, std::string& message) {
    std::wstring ioMessage;
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, ioMessage)) {
        code = "SOURCE_READ_FAILED";
        message = HTP_WideToUtf8(ioMessage);
        return false;
    }
    // The size is tested after loading, on the decoded text. Exactly 2097152 code units still
    // pass; one more is refused.
    if (src.text.size() > kMaxCsvInputChars) {
        code = "INPUT_TOO_LARGE";
        message = "Input text exceeds " + std::to_string(kMaxCsvInputChars) + " characters.";
        return false;
    }
    return true;
}

// The source of the standard selection, or the "csv_text" alias when the selection names nothing.
bool INT_Csv_ReadSource(int32_t doc, datatools::Source& src, std::string& code, std::string& message) {
    const ToolArgs args(doc);
    std::wstring ioMessage;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, ioMessage)) {
        code = "SOURCE_SELECT_FAILED";
        message = HTP_WideToUtf8(ioMessage);
        return false;
    }
    // A memory or file source has a name and direct text has content; with both empty there is
    // nothing to load. The alias is then stored as a direct text source, so loading and the size
    // limit work the same for it.
    if (src.name.empty() && src.directText.empty()) {
        const std::string csv = args.String("csv_text", "");
        if (csv.empty()) {
            code = "NO_INPUT_SOURCE";
            message = "No input source provided (text or csv_text)";
            return false;
        }
        src.kind = kIoSourceText;
        src.directText = HTP_Utf8ToWide(csv);
    }
    return INT_Csv_LoadSource(src, code, message);
}

// Starts from the defaults in CsvOptions; a delimiter or comment prefix that cannot be read as
// text leaves its default in place.
CsvOptions INT_Csv_ReadOptions(int32_t doc) {
    const ToolArgs args(doc);
    CsvOptions o;
    std::string text;
    if (args.ReadText("delimiter", text) == ArgStatus::kRead)
        o.delimiterName = datatools::Lower(datatools::Trim(text));
    o.header = args.Flag("header", true) != 0;
    o.trimFields = args.Flag("trim_fields", false) != 0;
    o.skipEmpty = args.Flag("skip_empty_lines", true) != 0;
    if (args.ReadText("comment_prefix", text) == ArgStatus::kRead)
        o.commentPrefix = datatools::Trim(HTP_Utf8ToWide(text));
    o.maxRows = args.Int("max_rows", 0, INT32_MAX, 0);
    return o;
}

// Lets the detector and the record parser test for LF alone. It has to run before both, and it
// also changes breaks inside quoted cells: a cell holding CR LF reaches the JSON with LF.
std::wstring INT_Csv_NormalizeNewlines(const std::wstring& text) {
    return datatools::ToLf(text);
}

// Counts the four candidates outside quotes and takes the most frequent. The comparisons below are
// strict and run in the order comma, semicolon, tab, pipe, so a tie goes to the earlier one:
// "a;b;c,d" has two semicolons against one comma and gives the semicolon, while "a;b,c" is one
// against one and stays with the comma. Text without any candidate also gives the comma.
wchar_t INT_Csv_DetectDelimiter(const std::wstring& text) {
    const size_t n = text.size() < kCsvDetectChars ? text.size() : kCsvDetectChars;
    if (n == 0)
        return L',';
    int64_t comma = 0;
    int64_t semicolon = 0;
    int64_t tab = 0;
    int64_t pipe = 0;
    int32_t lines = 0;
    bool quoted = false;
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted cell stand for one literal quote, so the scan
            // steps over both and remains in the quoted state; a single one closes the cell.
            if (c == L'"') {
                if (i + 1 < n && text[i + 1] == L'"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == L'"') {
            quoted = true;
        } else if (c == L',') {
            ++comma;
        } else if (c == L';') {
            ++semicolon;
        } else if (c == L'\t') {
            ++tab;
        } else if (c == L'|') {
            ++pipe;
        } else if (c == L'\n') {
            // Breaks inside quotes do not reach this branch, so a cell spanning several lines does
            // not use up the line budget.
            if (++lines >= kCsvDetectLines)
                break;
        }
    }
    wchar_t winner = L',';
    int64_t best = comma;
    if (semicolon > best) {
        winner = L';';
        best = semicolon;
    }
    if (tab > best) {
        winner = L'\t';
        best = tab;
    }
    if (pipe > best) {
        winner = L'|';
        best = pipe;
    }
    return best == 0 ? L',' : winner;
}

// One record from `pos` (0-based here); sets `end` when the text is used up.
void INT_Csv_ParseRecord(const std::wstring& text,
                         size_t& pos,
                         wchar_t delimiter,
                         std::vector<std::wstring>& fields,
                         bool& end) {
    fields.clear();
    end = false;
    // A position one past the text size is the mark for "finished", set at both places where the
    // text runs out.
    if (pos > text.size()) {
        end = true;
        return;
    }
    std::wstring field;
    bool quoted = false;
    while (pos < text.size()) {
        const wchar_t c = text[pos];
        if (quoted) {
            if (c == L'"') {
                // A quote followed by another quote adds one literal quote and the cell goes on;
                // any other quote ends the quoted part. Thus "a""b" in quotes yields a"b.
                if (pos + 1 >= text.size() || text[pos + 1] != L'"') {
                    quoted = false;
                    ++pos;
                } else {
                    field.push_back(L'"');
                    pos += 2;
                }
            } else {
                field.push_back(c);
                ++pos;
            }
        } else if (c == L'"') {
            // A quote opens a quoted part anywhere in a field, not just at its start, and what
            // follows the closing quote is appended to the same field: ab"c,d"e becomes the single
            // field abc,de.
            quoted = true;
            ++pos;
        } else if (c == delimiter) {
            fields.push_back(field);
            field.clear();
            ++pos;
        } else if (c == L'\n') {
            fields.push_back(field);
            ++pos;
            // A line break at the very end closes the last record rather than opening an empty
            // one, so "a" plus LF is one record, not two.
            if (pos >= text.size()) {
                end = true;
                pos = text.size() + 1;
            }
            return;
        } else {
            field.push_back(c);
            ++pos;
        }
    }
    // Text without a final line break still has its last field pending. "a," yields "a" and an
    // empty field because one field is already stored; a wholly empty text yields no field at all,
    // which the caller takes as nothing left.
    if (!field.empty() || !fields.empty())
        fields.push_back(field);
    end = true;
    pos = text.size() + 1;
}

// A named or literal delimiter (its first character), or the detected one for "" and "auto".
wchar_t INT_Csv_ChooseDelimiter(const std::string& name, const std::wstring& text) {
    if (name.empty() || name == "auto")
        return INT_Csv_DetectDelimiter(text);
    if (name == "tab" || name == "\\t" || name == "tsv")
        return L'\t';
    if (name == "," || name == "comma")
        return L',';
    if (name == ";" || name == "semicolon")
        return L';';
    if (name == "|" || name == "pipe")
        return L'|';
    return HTP_Utf8ToWide(name)[0];
}

// True when the record is to be left out: empty (with skip_empty_lines) or a one-field comment line.
bool INT_Csv_SkipRecord(const std::vector<std::wstring>& fields, const CsvOptions& o) {
    bool allEmpty = true;
    for (const std::wstring& f : fields) {
        if (!f.empty())
            allEmpty = false;
    }
    if (o.skipEmpty && allEmpty)
        return true;
    return !o.commentPrefix.empty() && fields.size() == 1 && datatools::Trim(fields[0]).rfind(o.commentPrefix, 0) == 0;
}

// Member names of the row objects: the header's names and, for fields beyond them, "col" and the column number.
// Every name differs from the ones before it (exactly, letter case counts), so no object repeats a member.
void INT_Csv_NameColumns(std::vector<std::string>& names, size_t count) {
    while (names.size() < count)
        names.push_back(datatools::UniqueName("col" + std::to_string(names.size() + 1), names, false));
}

// Column names grow with the widest row so far, but `headerCount` stays fixed, so later short rows
// are padded to the header's width only. With header a,b the row 1,2,3 becomes
// {"a":"1","b":"2","col3":"3"}, and a following row 4 becomes {"a":"4","b":""}. Without a header
// each row has just its own fields, named col1, col2 and so on.
CsvRows INT_Csv_ConvertRecords(const std::wstring& text, wchar_t delimiter, const CsvOptions& o) {
    CsvRows rows;
    std::vector<std::string> names;
    size_t headerCount = 0;
    bool headerTaken = false;
    size_t pos = 0;
    std::vector<std::wstring> fields;
    bool end = false;
    while (!end) {
        INT_Csv_ParseRecord(text, pos, delimiter, fields, end);
        // The last record can arrive with `end` already set and still hold data, so `end` alone
        // must not stop the loop here.
        if (fields.empty() && end)
            break;
        // Trimming comes before the skip test, so with trim_fields a record of blanks counts as
        // empty.
        if (o.trimFields) {
            for (std::wstring& f : fields)
                f = datatools::Trim(f);
        }
        if (INT_Csv_SkipRecord(fields, o))
            continue;
        // The header is the first record that survives skipping, so leading blank or comment lines
        // do not take its place. An empty header cell is named by its position, and a repeated
        // name gets a suffix: a,a becomes a and a_2.
        if (o.header && !headerTaken) {
            headerTaken = true;
            for (size_t i = 0; i < fields.size(); ++i) {
                const std::string base = fields[i].empty() ? "col" + std::to_string(i + 1) : HTP_WideToUtf8(fields[i]);
                names.push_back(datatools::UniqueName(base, names, false));
            }
            INT_Csv_NameColumns(names, 1);
            headerCount = names.size();
            continue;
        }
        // Tested after skipping and after the header, so neither skipped records nor the header
        // use up max_rows.
        if (o.maxRows > 0 && rows.count >= o.maxRows)
            break;
        rows.colsMax = std::max(rows.colsMax, std::max(fields.size(), headerCount));
        ++rows.count;
        const size_t n = std::max(std::max(headerCount, fields.size()), static_cast<size_t>(1));
        INT_Csv_NameColumns(names, n);
        rows.data += rows.count == 1 ? "{" : ",{";
        for (size_t i = 0; i < n; ++i) {
            if (i > 0)
                rows.data += ",";
            rows.data +=
                UTL_JsonQuote(names[i]) + ":" + UTL_JsonQuote(i < fields.size() ? HTP_WideToUtf8(fields[i]) : "");
        }
        rows.data += "}";
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------------------------
// JSON to CSV

wchar_t INT_J2C_DelimiterFromName(const std::string& name) {
    const std::string t = datatools::Lower(datatools::Trim(name));
    if (t.empty() || t == "auto")
        return L',';
    if (t == "tab" || t == "tsv" || t == "\\t")
        return L'\t';
    if (t == ";" || t == "semicolon")
        return L';';
    if (t == "|" || t == "pipe")
        return L'|';
    const std::wstring w = HTP_Utf8ToWide(t);
    return w.empty() ? L',' : w[0];
}

// Any name other than CR and CRLF gives LF, so the caller has to resolve "auto" beforehand.
std::wstring INT_J2C_NewlineFromName(const std::string& name) {
    const std::string t = datatools::Upper(datatools::Trim(name));
    if (t == "CR")
        return L"\r";
    if (t == "CRLF")
        return L"\r\n";
    return L"\n";
}

// The test depends on the delimiter in use: with a semicolon, "a;b" needs quotes and "a,b" does
// not. Leading or trailing blanks do not trigger quoting.
bool INT_J2C_NeedsQuoting(const std::wstring& field, wchar_t delimiter) {
    if (delimiter == 0)
        delimiter = L',';
    for (wchar_t c : field) {
        if (c == delimiter || c == L'\r' || c == L'\n' || c == L'"')
            return true;
    }
    return false;
}

// Doubles inner quotes, which INT_Csv_ParseRecord turns back into single ones: say "hi" is written
// as "say ""hi""".
std::wstring INT_J2C_QuoteField(const std::wstring& field) {
    std::wstring out = L"\"";
    for (wchar_t c : field) {
        if (c == L'"')
            out += L"\"\"";
        else
            out.push_back(c);
    }
    out += L"\"";
    return out;
}

// The first member in member order whose name matches without regard to ASCII case; 0 when none.
int32_t FindMemberNoCase(int32_t node, const std::wstring& name) {
    const int32_t map = JSON_ObjTree_GetHandle(node);
    if (map <= 0)
        return 0;
    std::vector<std::wstring> keys;
    std::vector<int32_t> ids;
    int32_t count = 0;
    JSON_ObjTree_GetAllKeysValues(map, keys, ids, count);
    const std::wstring wanted = datatools::Upper(name);
    for (size_t k = 0; k < keys.size(); ++k) {
        if (datatools::Upper(keys[k]) == wanted)
            return ids[k];
    }
    return 0;
}

// An exact match is tried first, so an object holding both "id" and "ID" returns the one asked
// for. The fallback without regard to case lets rows that spell a member differently fill the same
// column.
int32_t INT_J2C_FindMember(int32_t node, const std::wstring& name) {
    if (node <= 0 || name.empty() || W_JSON_Node_GetType(node) != 1)
        return 0;
    const int32_t exact = W_JSON_Node_FindChildByName(node, name);
    if (exact > 0)
        return exact;
    return FindMemberNoCase(node, name);
}

// Accepts a root array, or a root object whose "data" member (in any letter case) is an array; 0
// means neither. The node belongs to `doc`, so the document must stay alive while it is used.
int32_t INT_J2C_FindDataArray(int32_t doc) {
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    if (root <= 0)
        return 0;
    if (W_JSON_Node_GetType(root) == 2)
        return root;
    const int32_t data = INT_J2C_FindMember(root, L"data");
    return data > 0 && W_JSON_Node_GetType(data) == 2 ? data : 0;
}

// Names differing only in ASCII case share one column, and the first spelling seen becomes the
// heading. With [{"Id":1},{"ID":2}] the heading is Id, and INT_J2C_FindMember finds both values
// for it.
void INT_J2C_AddColumn(std::vector<std::wstring>& columns, const std::wstring& name) {
    if (name.empty())
        return;
    const std::wstring upper = datatools::Upper(name);
    for (const std::wstring& c : columns) {
        if (datatools::Upper(c) == upper)
            return;
    }
    columns.push_back(name);
}

void SkipSpace(const std::string& t, size_t& p) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n' || t[p] == '\r'))
        ++p;
}

// A double-quoted token from t[p] (the opening quote), raw text without the quotes; false when unterminated.
bool ReadQuoted(const std::string& t, size_t& p, std::string& raw) {
    raw.clear();
    ++p;
    while (p < t.size()) {
        const char c = t[p];
        if (c == '"') {
            ++p;
            return true;
        }
        if (c == '\\') {
            const size_t take = (p + 1 < t.size() && (t[p + 1] == 'u' || t[p + 1] == 'U')) ? 6 : 2;
            raw += t.substr(p, take);
            p += take;
            continue;
        }
        raw.push_back(c);
        ++p;
    }
    return false;
}

// The member names of an object's compact JSON text, read back by a small scanner (0 = well formed).
int32_t INT_J2C_ParseObjectText(const std::string& t, std::vector<std::string>& names) {
    names.clear();
    size_t p = 0;
    SkipSpace(t, p);
    if (p >= t.size() || t[p] != '{')
        return 101;
    ++p;
    SkipSpace(t, p);
    if (p < t.size() && t[p] == '}')
        return 0;
    for (;;) {
        SkipSpace(t, p);
        if (p >= t.size())
            return 102;
        // Also reached after a comma, so a trailing comma before the closing brace is tolerated.
        if (t[p] == '}')
            return 0;
        if (t[p] != '"')
            return 103;
        std::string raw;
        if (!ReadQuoted(t, p, raw))
            return 104;
        names.push_back(W_JSON_UnescapeStringUtf8(raw));
        SkipSpace(t, p);
        if (p >= t.size() || t[p] != ':')
            return 105;
        ++p;
        SkipSpace(t, p);
        if (p >= t.size())
            return 106;
        if (t[p] == '"') {
            std::string value;
            if (!ReadQuoted(t, p, value))
                return 106;
        } else if (t[p] == '{' || t[p] == '[') {
            int32_t depth = 0;
            bool inString = false;
            // Walks to the bracket that brings the depth back to 0. Brackets within strings are
            // ignored, and a backslash there skips the next character so that an escaped quote
            // does not end the string.
            for (; p < t.size(); ++p) {
                const char c = t[p];
                if (inString) {
                    if (c == '\\')
                        ++p;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        ++p;
                        break;
                    }
                }
            }
            // The text ran out before the nested value was closed.
            if (depth != 0)
                return 107;
        } else {
            // Numbers, true, false and null are passed over as a run of characters up to a
            // separator, without a check of their spelling; an empty run, as in {"a":,}, is an
            // error.
            const size_t start = p;
            while (p < t.size() && t[p] != ',' && t[p] != '}' && t[p] != ']' && t[p] != '\t' && t[p] != '\n' &&
                   t[p] != '\r' && t[p] != ' ')
                ++p;
            if (p == start)
                return 106;
        }
        SkipSpace(t, p);
        if (p >= t.size())
            return 107;
        if (t[p] == ',') {
            ++p;
            continue;
        }
        if (t[p] == '}')
            return 0;
        return 108;
    }
}

// Fallback for INT_J2C_Columns: serialises each scanned object and reads the names from that text.
// Rows that are no objects or do not scan cleanly add nothing.
void INT_J2C_CollectColumnsByParse(const std::vector<int32_t>& rows, size_t scan, std::vector<std::wstring>& columns) {
    for (size_t r = 0; r < scan && r < rows.size(); ++r) {
        if (W_JSON_Node_GetType(rows[r]) != 1)
            continue;
        std::vector<std::string> names;
        if (INT_J2C_ParseObjectText(HTP_WideToUtf8(W_JSON_Node_ToString(rows[r], 0, 0)), names) != 0)
            continue;
        for (const std::string& n : names)
            INT_J2C_AddColumn(columns, HTP_Utf8ToWide(n));
    }
}

struct J2cOptions {
    wchar_t delimiter = L',';
    int32_t header = 1;     // include_header wins over header
    int32_t scanRows = 50;  // rows whose members become columns
    int32_t maxRows = 0;    // 0 unlimited
    std::wstring nullAs = L"null";
    std::string newlineText = "auto";  // output_newline wins over newline
    // 0 writes fields as they are, even those holding the delimiter or a line break.
    int32_t quote = 1;
};

// The standard selection; a "text" given as a JSON value (the registered type is an array) is taken as its JSON
// text when the selection refuses the request.
bool INT_J2C_ReadSource(int32_t doc, datatools::Source& src, std::string& code, std::string& message) {
    std::wstring ioMessage;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, ioMessage)) {
        std::string tolerant;
        std::string tolerantCode;
        std::wstring tolerantMessage;
        if (!ToolArgs(doc).ReadIoTolerant("text", tolerant, tolerantCode, tolerantMessage)) {
            code = "SOURCE_SELECT_FAILED";
            message = HTP_WideToUtf8(tolerantMessage);
            return false;
        }
        // The kind and name are overwritten because the refused selection may have left other
        // values in them; loading then treats the JSON text as direct text.
        src.kind = kIoSourceText;
        src.name.clear();
        src.directText = HTP_Utf8ToWide(tolerant);
    }
    if (src.name.empty() && src.directText.empty()) {
        code = "NO_INPUT_SOURCE";
        message = "Missing required text parameter. Must be stringified JSON.";
        return false;
    }
    return INT_Csv_LoadSource(src, code, message);
}

J2cOptions INT_J2C_ReadOptions(int32_t doc) {
    const ToolArgs args(doc);
    J2cOptions o;
    std::string text;
    std::string delimiterName = ",";
    // A "delimiter" that is present but cannot be read as text becomes "auto", which ends as a
    // comma just like an absent one.
    if (args.Has("delimiter"))
        delimiterName =
            args.ReadText("delimiter", text) == ArgStatus::kRead ? datatools::Lower(datatools::Trim(text)) : "auto";
    o.delimiter = INT_J2C_DelimiterFromName(delimiterName);
    // The presence of "include_header" decides, not its value: include_header false beside header
    // true writes no heading.
    o.header = args.Boolean(args.Has("include_header") ? "include_header" : "header", true);
    if (args.Has("scan_rows"))
        o.scanRows = args.Int("scan_rows", 1, 10000, 0);
    o.maxRows = args.Int("max_rows", 0, INT32_MAX, 0);
    if (args.ReadText("null_as", text) == ArgStatus::kRead)
        o.nullAs = HTP_Utf8ToWide(text);
    // When "output_newline" is present, "newline" is not consulted, even if the former cannot be
    // read; "auto" then stays in force.
    if (args.ReadText(args.Has("output_newline") ? "output_newline" : "newline", text) == ArgStatus::kRead)
        o.newlineText = text;
    o.quote = args.Boolean("quote", true);
    return o;
}

// The union of the member names of the first `scanRows` rows, in first-seen order.
std::vector<std::wstring> INT_J2C_Columns(const std::vector<int32_t>& rows, int32_t scanRows) {
    std::vector<std::wstring> columns;
    const size_t scan = scanRows > 0 ? static_cast<size_t>(scanRows) : 0;
    for (size_t r = 0; r < scan && r < rows.size(); ++r) {
        const int32_t map = W_JSON_Node_GetType(rows[r]) == 1 ? JSON_ObjTree_GetHandle(rows[r]) : 0;
        if (map <= 0)
            continue;
        std::vector<std::wstring> keys;
        std::vector<int32_t> ids;
        int32_t count = 0;
        JSON_ObjTree_GetAllKeysValues(map, keys, ids, count);
        for (const std::wstring& key : keys)
            INT_J2C_AddColumn(columns, datatools::Trim(key));
    }
    // Listing the members through their handles gave no name at all, so the same rows are tried
    // once more through their JSON text.
    if (columns.empty())
        INT_J2C_CollectColumnsByParse(rows, scan, columns);
    return columns;
}

// The text of one cell: a string member as it is, a missing or null member as null_as, any other value as JSON;
// a row that is no object fills only its first column, with its JSON text.
std::wstring INT_J2C_CellText(int32_t row, const std::wstring& column, size_t c, const std::wstring& nullAs) {
    if (W_JSON_Node_GetType(row) != 1)
        return c == 0 ? W_JSON_Node_ToString(row, 0, 0) : std::wstring();
    const int32_t member = INT_J2C_FindMember(row, column);
    const int32_t type = member > 0 ? W_JSON_Node_GetType(member) : 0;
    if (member <= 0 || type == 6)
        return nullAs;
    return type == 3 ? W_JSON_GetStringByNode(member) : W_JSON_Node_ToString(member, 0, 0);
}

std::wstring INT_J2C_WriteRows(const std::vector<int32_t>& rows,
                               const std::vector<std::wstring>& columns,
                               const J2cOptions& o,
                               const std::wstring& lineBreak) {
    // Headings and cells go through the same rule, so a member name containing the delimiter is
    // quoted as well.
    auto field = [&](const std::wstring& value) {
        return o.quote != 0 && INT_J2C_NeedsQuoting(value, o.delimiter) ? INT_J2C_QuoteField(value) : value;
    };
    std::wstring out;
    if (o.header != 0 && !columns.empty()) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                out.push_back(o.delimiter);
            out += field(columns[c]);
        }
        out += lineBreak;
    }
    // max_rows limits the rows written, not those scanned for columns, so a column may come from a
    // row that is not output. A limit of 2 on five rows writes 2; 0 writes all five.
    const size_t written =
        o.maxRows >= 1 && static_cast<size_t>(o.maxRows) < rows.size() ? static_cast<size_t>(o.maxRows) : rows.size();
    for (size_t r = 0; r < written; ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                out.push_back(o.delimiter);
            out += field(INT_J2C_CellText(rows[r], columns[c], c, o.nullAs));
        }
        // Breaks stand between rows and after the heading, but not after the last row.
        if (r + 1 < written)
            out += lineBreak;
    }
    return out;
}

}  // namespace

int32_t FM_Data_CsvToJson(int32_t doc) {
    datatools::Source src;
    std::string code;
    std::string message;
    if (!INT_Csv_ReadSource(doc, src, code, message))
        return Fail(kCsvTool, code, message);
    const CsvOptions options = INT_Csv_ReadOptions(doc);
    const std::wstring text = INT_Csv_NormalizeNewlines(src.text);
    const wchar_t delimiter = INT_Csv_ChooseDelimiter(options.delimiterName, text);
    const CsvRows rows = INT_Csv_ConvertRecords(text, delimiter, options);

    // A tab is reported in "meta" by the word TAB; any other delimiter appears as its own
    // character.
    const std::string delimiterDisplay = delimiter == L'\t' ? "TAB" : HTP_WideToUtf8(std::wstring(1, delimiter));
    const std::string result = "{\"meta\":{\"rows\":" + std::to_string(rows.count) +
                               ",\"cols_max\":" + std::to_string(rows.colsMax) +
                               ",\"delimiter\":" + UTL_JsonQuote(delimiterDisplay) +
                               ",\"header\":" + (options.header ? "true" : "false") + "},\"data\":[" + rows.data + "]}";
    const std::wstring resultW = HTP_Utf8ToWide(result);
    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", resultW));
    const int32_t root = response ? W_JSON_Node_GetRootNode(response.get()) : 0;
    // Without a usable root there is nothing to attach an outcome to, so the builder's result is
    // returned as it is.
    if (root <= 0)
        return response.release();
    // This check keeps a plain conversion from writing over its input: the save call below sends
    // its output to the source's own channel when the request names no other.
    if (!INT_IO_HasExplicitOutput(doc)) {
        datatools::AttachInlineOutcome(response.get(), root, src.pack);
        return response.release();
    }
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    std::wstring routeMessage;
    // The routed text is the whole JSON document including "meta", the same text the response
    // carries. If saving fails, the client gets the failure instead of the converted data.
    if (!MCP_IO_SaveResultToResultNode(doc, root, src.kind, src.name, resultW, src.pack, src.raw, "utf8", "LF", 0, -1,
                                       outKind, outName, outPack, outcome, code, routeMessage))
        return Fail(kCsvTool, "OUTPUT_SAVE_FAILED", HTP_WideToUtf8(routeMessage));
    return response.release();
}

int32_t FM_Data_JsonToCsv(int32_t doc) {
    if (doc <= 0)
        return Fail(kJ2cTool, "INVALID_DOC_HANDLE", "Invalid request document handle.");
    datatools::Source src;
    std::string code;
    std::string message;
    if (!INT_J2C_ReadSource(doc, src, code, message))
        return Fail(kJ2cTool, code, message);
    const J2cOptions options = INT_J2C_ReadOptions(doc);
    std::string newlineName = datatools::Upper(datatools::Trim(options.newlineText));
    // "auto" follows the line ending recorded for the source: a CRLF file gives CRLF output, and
    // anything else, including a source with no recorded ending, gives LF.
    if (newlineName == "AUTO" || newlineName.empty()) {
        std::string ending;
        INT_OutcomePack_Get(src.pack, "file_line_ending", ending);
        newlineName = ending == "CRLF" ? "CRLF" : "LF";
    }

    JsonDoc parsed(W_JSON_ParseString(src.text));
    if (!parsed)
        return Fail(kJ2cTool, "JSON_PARSE_FAILED", HTP_WideToUtf8(W_JSON_GetLastErrorText()));
    const int32_t array = INT_J2C_FindDataArray(parsed.get());
    if (array <= 0)
        return Fail(kJ2cTool, "EXPECTED_ARRAY", "Input JSON must be an array or an object with data:[].");
    std::vector<int32_t> rows;
    // An empty array is valid and produces empty output. If listing the children fails, the list
    // is cleared so that no partial set of ids is used.
    if (W_JSON_Node_GetChildCount(array) > 0 && W_JSON_Node_GetChildIDs(array, rows) < 0)
        rows.clear();
    const std::vector<std::wstring> columns = INT_J2C_Columns(rows, options.scanRows);
    const std::wstring out = INT_J2C_WriteRows(rows, columns, options, INT_J2C_NewlineFromName(newlineName));
    // `rows` holds node ids of this document, so it may be released only now that every cell has
    // been copied into `out`.
    parsed.reset();

    JsonDoc response(MCP_IO_CompletedResponseW(out));
    if (!response)
        return response.release();
    const int32_t root = W_JSON_Node_GetRootNode(response.get());
    // The outcome goes beside the converted text in "result" when the response has that member,
    // and on the root otherwise.
    int32_t target = INT_J2C_FindMember(root, L"result");
    if (target <= 0)
        target = root;
    if (!INT_IO_HasExplicitOutput(doc)) {
        datatools::AttachInlineOutcome(response.get(), target, src.pack);
        return response.release();
    }
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    std::wstring routeMessage;
    // `newlineName` is handed on as the default line ending, so a stored file follows the same
    // choice as the rows built above.
    if (!MCP_IO_SaveResultToResultNode(doc, target, src.kind, src.name, out, src.pack, src.raw, "utf8", newlineName, 0,
                                       -1, outKind, outName, outPack, outcome, code, routeMessage))
        return Fail(kJ2cTool, "OUTPUT_SAVE_FAILED", HTP_WideToUtf8(routeMessage));
    return response.release();
}
