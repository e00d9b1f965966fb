// DataTools::Split and DataTools::Join: one text cut into parts at a delimiter, and a list of parts joined into one
// text, each answered as a compact JSON payload. Both take their input through the strict source selection and
// route an output only when the client names "output_kind" or "output_name".
#include <string>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/io_args.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

using namespace datatools;

namespace {

const char kSplitTool[] = "DataTools::Split";
const char kJoinTool[] = "DataTools::Join";

// The source is held in UTF-16 and UTF-8 at once, beside its parts.
constexpr size_t kSplitMaxSourceChars = 2000000;
constexpr size_t kJoinMaxSourceChars = 2000000;
// Parts and separator both come from the client, so the joined text could be their product: bounded.
constexpr size_t kJoinMaxOutputChars = 8000000;

struct Loaded {
    int32_t kind = 0;
    std::wstring name;
    std::wstring text;
    std::string pack;
    std::string raw;
};

bool SelectStrict(int32_t doc, Loaded& in, std::string& code, std::wstring& message) {
    return MCP_IO_SelectSourceStrict(doc, L"", 0, in.kind, in.name, in.text, in.pack, in.raw, code, message);
}

// Output routing is asked for only by these two arguments; the other output names of the I/O layer alone do not.
bool WantsRouting(int32_t doc) {
    return ToolArgs(doc).Has("output_kind") || ToolArgs(doc).Has("output_name");
}

bool Route(int32_t doc,
           int32_t payload,
           const Loaded& in,
           const std::wstring& content,
           std::string& code,
           std::wstring& message) {
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    return MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(payload), in.kind, in.name, content, in.pack,
                                         in.raw, "utf8", "CRLF", 0, -1, outKind, outName, outPack, outcomeNode, code,
                                         message);
}

bool AppendString(int32_t array, const std::wstring& text) {
    const int32_t node = W_JSON_Node_Create(kJsonTypeString, array, L"", text);
    if (node <= 0)
        return false;
    W_JSON_Node_AddChild(array, node, L"");
    return W_JSON_GetLastError() == 0;
}

int32_t Fail(const char* tool, const std::string& code, const std::wstring& message) {
    return MCP_IO_FailedResponse(tool, code, Utf8(message));
}

// ---------------------------------------------------------------------------------------------------------------
// Join

bool INT_Join_ReadPartsArray(int32_t node, std::vector<std::string>& parts) {
    parts.clear();
    std::vector<int32_t> ids;
    if (W_JSON_Node_GetChildIDs(node, ids) < 0)
        return false;
    parts.reserve(ids.size());
    for (const int32_t id : ids)
        parts.push_back(W_JSON_Node_GetType(id) == kJsonTypeString ? HTP_WideToUtf8(W_JSON_GetStringByNode(id))
                                                                   : std::string());
    return true;
}

bool INT_Join_GetParts(int32_t doc,
                       Loaded& in,
                       std::vector<std::string>& parts,
                       std::string& code,
                       std::wstring& message) {
    parts.clear();
    int32_t node = ToolArgs(doc).Node("parts");
    if (node <= 0)
        node = ToolArgs(doc).Node("PARTS");
    if (node > 0) {
        if (W_JSON_Node_GetType(node) != kJsonTypeArray) {
            code = "INVALID_PARAMETER";
            message = L"Parameter 'parts' must be a JSON array.";
            return false;
        }
        in.kind = kIoSourceText;
        in.name.clear();
        return INT_Join_ReadPartsArray(node, parts);
    }
    if (!SelectStrict(doc, in, code, message)) {
        if (code.empty())
            code = "INPUT_LOAD_FAILED";
        if (message.empty())
            message = L"Failed to load input source (checked: text, file_path, source_memory_key).";
        return false;
    }
    if (in.text.size() > kJoinMaxSourceChars) {
        code = "INPUT_TOO_LARGE";
        message = L"Source text too large (>" + std::to_wstring(kJoinMaxSourceChars) + L" characters).";
        return false;
    }
    if (in.text.empty())
        return true;
    const JsonDoc list(W_JSON_ParseString(in.text));
    if (!list) {
        code = "INVALID_PARAMETER";
        message = L"Input source must contain valid JSON.";
        return false;
    }
    const int32_t root = W_JSON_Node_GetRootNode(list.get());
    const bool isArray = root > 0 && W_JSON_Node_GetType(root) == kJsonTypeArray;
    if (isArray)
        INT_Join_ReadPartsArray(root, parts);
    if (!isArray) {
        code = "INVALID_PARAMETER";
        message = L"Root element must be a JSON array.";
        return false;
    }
    return true;
}

// A quoting character argument: trimmed, one pair of enclosing quotes removed, escapes undone.
std::wstring ReadQuoteChar(int32_t doc, const std::string& name, const std::wstring& defaultValue) {
    const ToolArgs args(doc);
    if (!args.Has(name))
        return defaultValue;
    std::string text;
    if (args.ReadText(name, text) != ArgStatus::kRead)
        text.clear();
    return W_JSON_UnescapeString(HTP_Utf8ToWide(text));
}

}  // namespace

namespace {

// The "delimiter" argument unescaped; a blank one is a space. False for an array or object.
bool ReadSplitDelimiter(const ToolArgs& args, std::string& delimiter) {
    if (args.Has("delimiter")) {
        if (args.ReadText("delimiter", delimiter) == ArgStatus::kWrongType)
            return false;
        if (!delimiter.empty())
            delimiter = HTP_WideToUtf8(W_JSON_UnescapeString(HTP_Utf8ToWide(delimiter)));
    }
    if (delimiter.empty())
        delimiter = " ";
    return true;
}

std::vector<std::string> SplitParts(const std::string& text, const std::string& delimiter, const ToolArgs& args) {
    const bool trimItems = args.Flag("trim_items", false);
    const bool skipEmpty = args.Flag("skip_empty", false);
    std::vector<std::string> fields;
    if (!text.empty())
        UTL_SplitString(text, delimiter, fields);  // every field is kept, trailing blank ones included
    std::vector<std::string> parts;
    parts.reserve(fields.size());
    for (std::string& f : fields) {
        if (trimItems)
            f = plain::TrimWhite(f);
        if (skipEmpty && f.empty())
            continue;
        parts.push_back(std::move(f));
    }
    return parts;
}

// The answer holds the payload with its inline outcome; a routed copy goes where the request names.
int32_t AnswerSplit(int32_t doc,
                    const Loaded& in,
                    const std::vector<std::string>& parts,
                    const std::string& delimiter) {
    const ToolPayload payload;
    if (!payload)
        return Fail(kSplitTool, "JSON_BUILD_FAILED", L"Internal Error.");
    payload.SetNumber(L"count", static_cast<double>(parts.size()));
    payload.SetText(L"delimiter", HTP_Utf8ToWide(delimiter));
    payload.SetText(L"source.kind", in.kind == kIoSourceFile     ? L"file"
                                    : in.kind == kIoSourceMemory ? L"memory"
                                                                 : L"text");
    payload.SetText(L"source.name", in.name);
    if (W_JSON_EnsureArrayByPath(payload.doc(), L"parts") != 0)
        return Fail(kSplitTool, "JSON_BUILD_FAILED", L"Parts array error: " + W_JSON_GetLastErrorText());
    const int32_t array = W_JSON_FindNodeByPath(payload.doc(), L"parts");
    for (const std::string& part : parts) {
        if (!AppendString(array, HTP_Utf8ToWide(part)))
            return Fail(kSplitTool, "JSON_BUILD_FAILED", L"Parts array error: " + W_JSON_GetLastErrorText());
    }
    const std::wstring first = payload.Serialize();
    payload.SetText(L"io.outcome.output.kind", L"text");
    payload.SetText(L"io.outcome.output.name", L"");
    payload.SetNumber(L"io.outcome.status.written", 0);
    payload.SetNumber(L"io.outcome.status.verified", 1);
    std::wstring second = payload.Serialize();
    std::string code;
    std::wstring message;
    if (WantsRouting(doc) && !Route(doc, payload.doc(), in, second, code, message))
        return Fail(kSplitTool, code.empty() ? "STORE_FAILED" : code,
                    message.empty() ? L"Failed to store output." : message);
    if (second.empty()) {
        MCP_Log(1, "Split: W05 is empty, using W04");
        second = first;
    }
    return DEBUG_UTL_BuildClientResponse("COMPLETED", second);
}

}  // namespace

int32_t FM_Data_Split(int32_t doc) {
    const ToolArgs args(doc);
    // "TEXT" stands in for "text" so that the source selection sees it.
    if (args.Has("TEXT") && !args.Has("text"))
        W_JSON_SetStringByPath(doc, ToolArgs::WidePath("text"), args.WideText("TEXT"));

    Loaded in;
    std::string code;
    std::wstring message;
    if (!SelectStrict(doc, in, code, message))
        return Fail(kSplitTool, code.empty() ? "INPUT_LOAD_FAILED" : code,
                    message.empty() ? L"Failed to load input text." : message);
    if (in.text.size() > kSplitMaxSourceChars)
        return Fail(kSplitTool, "INPUT_TOO_LARGE",
                    L"Source text too large (>" + std::to_wstring(kSplitMaxSourceChars) + L" characters).");
    std::string delimiter;
    if (!ReadSplitDelimiter(args, delimiter))
        return Fail(kSplitTool, "INVALID_PARAMETER", L"Invalid delimiter.");
    return AnswerSplit(doc, in, SplitParts(HTP_WideToUtf8(in.text), delimiter, args), delimiter);
}

namespace {

struct JoinOptions {
    std::wstring separator;
    bool trimItems = false;
    bool skipEmpty = false;
    bool quoteItems = false;
    std::wstring quote = L"\"";
    std::wstring escape = L"\\";
};

// False with the failure answer in `failure` when the quoting characters cannot be used.
bool ReadJoinOptions(int32_t doc, JoinOptions& o, int32_t& failure) {
    const ToolArgs args(doc);
    o.separator = W_JSON_UnescapeString(args.WideText("delimiter"));
    o.trimItems = args.Has("trim_items") && args.Boolean("trim_items", false);
    o.skipEmpty = args.Has("skip_empty") && args.Boolean("skip_empty", false);
    if (args.Has("quote_items")) {
        o.quoteItems = args.Boolean("quote_items", false);
        o.quote = ReadQuoteChar(doc, "quote_char", o.quote);
        o.escape = ReadQuoteChar(doc, "escape_char", o.escape);
    }
    if (!o.quoteItems)
        return true;
    if (o.quote.size() != 1)
        failure = Fail(kJoinTool, "INVALID_PARAMETER", L"quote_char must be exactly one character");
    else if (o.escape.size() != 1)
        failure = Fail(kJoinTool, "INVALID_PARAMETER", L"escape_char must be exactly one character");
    else if (o.quote == o.escape)
        failure = Fail(kJoinTool, "INVALID_PARAMETER", L"quote_char and escape_char must be different characters");
    return failure == 0;
}

// The joined text within kJoinMaxOutputChars; false with the failure answer in `failure`.
bool JoinParts(const std::vector<std::string>& parts,
               const JoinOptions& o,
               std::wstring& joined,
               int32_t& countOut,
               int32_t& failure) {
    for (const std::string& part : parts) {
        std::wstring item = HTP_Utf8ToWide(part);
        if (o.trimItems)
            item = Trim(item);
        if (o.skipEmpty && item.empty())
            continue;
        if (o.quoteItems) {
            item = plain::ReplaceAll(std::move(item), o.escape, o.escape + o.escape);
            item = plain::ReplaceAll(std::move(item), o.quote, o.escape + o.quote);
            item = o.quote + item + o.quote;
        }
        if (countOut > 0)
            joined += o.separator;
        joined += item;
        ++countOut;
        if (joined.size() > kJoinMaxOutputChars) {
            failure =
                Fail(kJoinTool, "OUTPUT_TOO_LARGE",
                     L"Joined text exceeds the limit of " + std::to_wstring(kJoinMaxOutputChars) + L" characters.");
            return false;
        }
    }
    return true;
}

// The joined text itself, not the payload, is what an output target receives.
int32_t AnswerJoin(int32_t doc,
                   const Loaded& in,
                   size_t countIn,
                   const std::wstring& joined,
                   int32_t countOut,
                   const std::wstring& separator) {
    const ToolPayload payload;
    if (!payload)
        return Fail(kJoinTool, "JSON_BUILD_FAILED", L"Internal JSON allocation error.");
    payload.SetText(L"text", joined);
    payload.SetNumber(L"count_in", static_cast<double>(countIn));
    payload.SetNumber(L"count_out", countOut);
    payload.SetText(L"delimiter", separator);
    if (payload.Serialize().empty()) {
        MCP_Log(1, "Join: Failed to serialize payload");
        return Fail(kJoinTool, "SERIALIZE_FAILED", L"Failed to serialize payload document.");
    }
    payload.SetText(L"io.outcome.output.kind", L"text");
    payload.SetText(L"io.outcome.output.name", L"");
    payload.SetNumber(L"io.outcome.status.written", 0);
    payload.SetNumber(L"io.outcome.status.verified", 1);
    payload.SetNumber(L"io.outcome.status.changed", 1);
    payload.SetNumber(L"io.outcome.status.restored", 0);
    const std::wstring text = payload.Serialize();
    if (text.empty()) {
        MCP_Log(1, "Join: Failed to serialize payload after adding io.outcome");
        return Fail(kJoinTool, "SERIALIZE_FAILED", L"Failed to serialize payload document (post io.outcome).");
    }
    std::string code;
    std::wstring message;
    if (WantsRouting(doc) && !Route(doc, payload.doc(), in, joined, code, message))
        return Fail(kJoinTool, code.empty() ? "STORE_FAILED" : code,
                    message.empty() ? L"Failed to store result to specified output destination." : message);
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

}  // namespace

int32_t FM_Data_Join(int32_t doc) {
    Loaded in;
    std::vector<std::string> parts;
    std::string code;
    std::wstring message;
    if (!INT_Join_GetParts(doc, in, parts, code, message))
        return Fail(kJoinTool, code.empty() ? "INVALID_PARAMETER" : code,
                    message.empty() ? L"Failed to retrieve parts array." : message);
    JoinOptions o;
    std::wstring joined;
    int32_t countOut = 0;
    int32_t failure = 0;
    if (!ReadJoinOptions(doc, o, failure) || !JoinParts(parts, o, joined, countOut, failure))
        return failure;
    return AnswerJoin(doc, in, parts.size(), joined, countOut, o.separator);
}
