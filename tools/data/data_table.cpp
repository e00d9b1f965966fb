// DataTools::TableToJson: a pipe table (Markdown or ASCII) or a fixed-width table turned into a JSON payload of
// string cells, answered inline; only a call that names an output routes it through the tool I/O layer (and only
// output_kind "same" puts it over the table's own file or memory key).
//
// The table is handled as UTF-16 text (fixed-width column positions count UTF-16 code units); names and cells
// become UTF-8 only when they are written into the payload.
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
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

constexpr char kTool[] = "DataTools::TableToJson";
// Largest table text accepted (UTF-16 code units). The payload escapes every non-ASCII character as \uXXXX, so
// this keeps the answer well inside what the response and the output routing convert.
constexpr size_t kMaxTableInputChars = 2 * 1024 * 1024;

int32_t Fail(const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("ERROR", UTL_FormatToolError(kTool, code, message));
}

std::wstring INT_Table_NormalizeNewlines(const std::wstring& text) {
    return datatools::ToLf(text);
}

std::vector<std::wstring> INT_Table_SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find(L'\n', start);
        if (lf == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

bool INT_Table_IsBorderLine(const std::wstring& line) {
    const std::wstring t = datatools::Trim(line);
    if (t.size() < 3)
        return false;
    bool marker = false;
    for (wchar_t c : t) {
        if (c == L'|' || c == L'+' || c == L'-' || c == L'=') {
            marker = true;
        } else if (c != L' ' && c != L':' && c != L'.' && c != L'_') {
            return false;
        }
    }
    return marker;
}

bool INT_Table_FindContentLine(const std::vector<std::wstring>& lines, int32_t n, bool skipBorders, size_t& index) {
    if (n < 1)
        return false;
    int32_t seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (datatools::Trim(lines[i]).empty())
            continue;
        if (skipBorders && INT_Table_IsBorderLine(lines[i]))
            continue;
        if (++seen == n) {
            index = i;
            return true;
        }
    }
    return false;
}

std::vector<std::wstring> INT_Table_SplitPipeRow(const std::wstring& line) {
    std::vector<std::wstring> cells;
    std::wstring t = datatools::Trim(line);
    if (t.empty())
        return cells;
    if (!t.empty() && t.front() == L'|')
        t.erase(0, 1);
    if (!t.empty() && t.back() == L'|')
        t.pop_back();
    if (t.empty()) {
        cells.emplace_back();
        return cells;
    }
    size_t pos = 0;
    while (pos < t.size()) {
        const size_t bar = t.find(L'|', pos);
        if (bar == std::wstring::npos) {
            cells.push_back(t.substr(pos));
            break;
        }
        cells.push_back(t.substr(pos, bar - pos));
        pos = bar + 1;
    }
    return cells;
}

// Column starts are 0-based here (the 1-based positions of the table description minus one).
void INT_Table_DetectFixedColumns(const std::wstring& header,
                                  std::vector<size_t>& starts,
                                  std::vector<size_t>& widths) {
    starts.clear();
    widths.clear();
    std::wstring h = header;
    while (!h.empty() && h.back() == L' ')
        h.pop_back();
    const size_t len = h.size();
    size_t pos = 0;
    while (pos < len) {
        while (pos < len && h[pos] == L' ')
            ++pos;
        if (pos >= len)
            break;
        starts.push_back(pos);
        // The column runs through non-blanks and single blanks; two or more blanks end it.
        while (pos < len) {
            if (h[pos] != L' ') {
                ++pos;
            } else if (pos + 1 < len && h[pos + 1] != L' ') {
                ++pos;
            } else {
                break;
            }
        }
    }
    for (size_t j = 0; j < starts.size(); ++j)
        widths.push_back(j + 1 < starts.size() ? starts[j + 1] - starts[j] : len - starts[j]);
}

std::vector<std::wstring> INT_Table_SplitFixedRow(const std::wstring& line,
                                                  const std::vector<size_t>& starts,
                                                  const std::vector<size_t>& widths) {
    std::vector<std::wstring> cells;
    for (size_t j = 0; j < starts.size(); ++j)
        cells.push_back(starts[j] < line.size() ? line.substr(starts[j], widths[j]) : std::wstring());
    return cells;
}

std::string INT_Table_UniqueColumnName(const std::wstring& cell,
                                       int32_t column,
                                       const std::vector<std::string>& previous) {
    std::string base = HTP_WideToUtf8(datatools::Trim(cell));
    if (base.empty())
        base = "col" + std::to_string(column);
    return datatools::UniqueName(base, previous, true);
}

struct TableOptions {
    std::string mode = "auto";
    int32_t headerRow = 1;
    int32_t firstDataRow = 0;
    int32_t maxRows = 0;
    bool trimCells = true;
    bool dropEmpty = true;
    bool detectBorder = true;
};

TableOptions ReadTableOptions(const ToolArgs& args) {
    TableOptions o;
    if (args.Has("mode")) {
        std::string value;
        args.ReadText("mode", value);
        o.mode = datatools::Lower(HTP_WideToUtf8(datatools::Trim(HTP_Utf8ToWide(value))));
    }
    o.headerRow = std::max(args.Int("header_row", 1, INT32_MAX, 0), 1);
    o.firstDataRow = args.Int("first_data_row", 0, INT32_MAX, 0);
    o.maxRows = args.Int("max_rows", 0, INT32_MAX, 0);
    o.trimCells = args.Flag("trim_cells", true);
    o.dropEmpty = args.Flag("drop_empty_rows", true);
    o.detectBorder = args.Flag("detect_border", true);
    return o;
}

// The column layout read from the header line: pipe-separated, or fixed columns at the header's word starts.
struct TableLayout {
    bool pipe = false;
    std::vector<size_t> starts;
    std::vector<size_t> widths;
    std::vector<std::string> names;

    std::vector<std::wstring> Split(const std::wstring& line) const {
        return pipe ? INT_Table_SplitPipeRow(line) : INT_Table_SplitFixedRow(line, starts, widths);
    }
};

TableLayout ReadTableLayout(const std::wstring& header, const TableOptions& o) {
    TableLayout t;
    if (o.mode.empty() || o.mode == "auto")
        t.pipe = header.find(L'|') != std::wstring::npos;
    else
        t.pipe = o.mode == "pipe" || o.mode == "|" || o.mode == "markdown";
    if (!t.pipe)
        INT_Table_DetectFixedColumns(header, t.starts, t.widths);
    const std::vector<std::wstring> headerCells = t.Split(header);
    for (size_t j = 0; j < headerCells.size(); ++j) {
        const std::wstring cell = o.trimCells ? datatools::Trim(headerCells[j]) : headerCells[j];
        t.names.push_back(INT_Table_UniqueColumnName(cell, static_cast<int32_t>(j + 1), t.names));
    }
    return t;
}

// The data rows from `dataStart` as comma-separated JSON objects; `rows` receives their number.
std::string TableRowsJson(const std::vector<std::wstring>& lines,
                          size_t dataStart,
                          const TableLayout& t,
                          const TableOptions& o,
                          int32_t& rows) {
    const size_t columns = t.names.size();
    std::string data;
    rows = 0;
    for (size_t i = dataStart; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        if (datatools::Trim(line).empty() || (o.detectBorder && INT_Table_IsBorderLine(line)))
            continue;
        std::vector<std::wstring> cells = t.Split(line);
        cells.resize(columns);
        bool allEmpty = true;
        for (std::wstring& cell : cells) {
            if (o.trimCells)
                cell = datatools::Trim(cell);
            if (!cell.empty())
                allEmpty = false;
        }
        if (o.dropEmpty && allEmpty)
            continue;
        data += rows == 0 ? "{" : ",{";
        for (size_t j = 0; j < columns; ++j) {
            if (j > 0)
                data += ",";
            data += UTL_JsonQuote(t.names[j]) + ":" + UTL_JsonQuote(HTP_WideToUtf8(cells[j]));
        }
        data += "}";
        ++rows;
        if (o.maxRows > 0 && rows >= o.maxRows)
            break;
    }
    return data;
}

std::string TablePayload(const TableLayout& t, const TableOptions& o, int32_t rows, const std::string& data) {
    std::string payload = "{\"meta\":{\"mode\":";
    payload += t.pipe ? "\"pipe\"" : "\"fixed\"";
    payload += ",\"rows\":" + std::to_string(rows) + ",\"cols\":" + std::to_string(t.names.size()) +
               ",\"header_row\":" + std::to_string(o.headerRow) +
               ",\"first_data_row\":" + std::to_string(o.firstDataRow) + "},\"headers\":[";
    for (size_t j = 0; j < t.names.size(); ++j) {
        if (j > 0)
            payload += ",";
        payload += UTL_JsonQuote(t.names[j]);
    }
    payload += "],\"data\":[" + data + "]}";
    return payload;
}

// The table's own file or key is replaced by the JSON only when the call names an output.
int32_t RouteTable(int32_t doc, const datatools::Source& src, const std::wstring& payloadW) {
    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", payloadW));
    if (!response)
        return response.release();
    const int32_t root = W_JSON_Node_GetRootNode(response.get());
    if (!datatools::NamesOutput(doc)) {
        datatools::AttachInlineOutcome(response.get(), root, src.pack);
        return response.release();
    }
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SaveResultToResultNode(doc, root, src.kind, src.name, payloadW, src.pack, src.raw, "utf8", "LF", 0, -1,
                                       outKind, outName, outPack, outcome, code, message))
        return Fail("OUTPUT_SAVE_FAILED", HTP_WideToUtf8(message));
    return response.release();
}

}  // namespace

int32_t FM_Data_TableToJson(int32_t doc) {
    datatools::Source src;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message))
        return Fail("SOURCE_SELECT_FAILED", HTP_WideToUtf8(message));
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, message))
        return Fail("SOURCE_READ_FAILED", HTP_WideToUtf8(message));
    if (src.text.size() > kMaxTableInputChars) {
        return Fail("INPUT_TOO_LARGE", "Table text exceeds " + std::to_string(kMaxTableInputChars) + " characters.");
    }

    TableOptions o = ReadTableOptions(ToolArgs(doc));
    const std::vector<std::wstring> lines = INT_Table_SplitLines(INT_Table_NormalizeNewlines(src.text));
    if (lines.empty())
        return Fail("EMPTY_INPUT", "Input text is empty.");
    size_t headerIndex = 0;
    if (!INT_Table_FindContentLine(lines, o.headerRow, o.detectBorder, headerIndex))
        return Fail("HEADER_NOT_FOUND", "Header row not found.");
    if (o.firstDataRow == 0)
        o.firstDataRow = o.headerRow == 2147483647 ? o.headerRow : o.headerRow + 1;
    size_t dataStart = lines.size();
    INT_Table_FindContentLine(lines, o.firstDataRow, o.detectBorder, dataStart);

    const TableLayout layout = ReadTableLayout(lines[headerIndex], o);
    int32_t rows = 0;
    const std::string data = TableRowsJson(lines, dataStart, layout, o, rows);
    return RouteTable(doc, src, HTP_Utf8ToWide(TablePayload(layout, o, rows, data)));
}
