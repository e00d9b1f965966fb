// DataTools::JsonSelect: one value of a JSON source picked by a lightweight path (dot, "$.", slash or quoted
// bracket keys), answered with its type. Read-only; the answer can be routed like any tool output.
#include <cstdint>
#include <string>
#include <vector>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

constexpr char kTool[] = "DataTools::JsonSelect";
// Largest JSON source text accepted (UTF-16 code units).
constexpr size_t kMaxSelectInputChars = 8 * 1024 * 1024;

int32_t Fail(const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("ERROR", UTL_FormatToolError(kTool, code, message));
}

std::wstring INT_JsonSelect_UnescapeKey(const std::wstring& text) {
    if (text.empty())
        return text;
    std::wstring out = text;
    out = plain::ReplaceAll(std::move(out), L"\\\\", L"\\");
    out = plain::ReplaceAll(std::move(out), L"\\/", L"/");
    out = plain::ReplaceAll(std::move(out), L"\\t", L"\t");
    out = plain::ReplaceAll(std::move(out), L"\\r", L"\r");
    out = plain::ReplaceAll(std::move(out), L"\\n", L"\n");
    out = plain::ReplaceAll(std::move(out), L"\\\"", L"\"");
    return out;
}

std::vector<std::wstring> INT_JsonSelect_BuildCandidates(const std::wstring& path) {
    std::vector<std::wstring> list;
    const std::wstring c1 = datatools::Trim(path);
    if (c1.empty())
        return list;
    list.push_back(c1);
    std::wstring d = c1;
    if (!d.empty() && d[0] == L'$') {
        d.erase(0, 1);
        if (!d.empty() && d[0] == L'.')
            d.erase(0, 1);
        if (!d.empty() && d[0] == L'/')
            d.erase(0, 1);
    }
    if (!d.empty())
        list.push_back(d);
    std::wstring e = d;
    if (!e.empty() && e[0] == L'/')
        e.erase(0, 1);
    if (e.find(L'/') != std::wstring::npos) {
        for (wchar_t& c : e) {
            if (c == L'/')
                c = L'.';
        }
        list.push_back(e);
    }
    if (!d.empty()) {
        std::wstring b;
        size_t i = 0;
        while (i < d.size()) {
            if (d[i] != L'[') {
                b.push_back(d[i]);
                ++i;
                continue;
            }
            const size_t close = d.find(L']', i + 1);
            if (close == std::wstring::npos) {
                b += d.substr(i);
                break;
            }
            std::wstring key = datatools::Trim(d.substr(i + 1, close - i - 1));
            if (key.size() >= 2 && (key[0] == L'"' || key[0] == L'\'') && key.back() == key[0])
                key = INT_JsonSelect_UnescapeKey(key.substr(1, key.size() - 2));
            key = datatools::Trim(key);
            if (!key.empty()) {
                if (!b.empty() && b.back() != L'.')
                    b.push_back(L'.');
                b += key;
            }
            i = close + 1;
            if (i < d.size() && d[i] == L'.')
                ++i;
        }
        b = datatools::Trim(b);
        if (!b.empty() && b[0] == L'.')
            b.erase(0, 1);
        if (!b.empty())
            list.push_back(b);
    }
    return list;
}

std::string INT_JsonSelect_TypeName(int32_t type) {
    switch (type) {
        case 1:
            return "object";
        case 2:
            return "array";
        case 3:
            return "string";
        case 4:
            return "number";
        case 5:
            return "boolean";
        case 6:
            return "null";
        default:
            return "unknown";
    }
}

// The standard selection with the tool's own "path" argument (the selector) kept out of the file aliases: the
// selection runs on a copy of the request without it, so file_path and source_memory_key sources work and the
// selector is never opened as a file.
bool SelectSource(int32_t doc,
                  int32_t& kind,
                  std::wstring& name,
                  std::wstring& text,
                  std::string& code,
                  std::wstring& message) {
    if (!ToolArgs(doc).Has("path"))
        return MCP_IO_SelectSource(doc, "text", kind, name, text, code, message);
    const JsonDoc copy(W_JSON_ParseString(W_JSON_ToString(doc, 0, 0)));
    if (!copy)
        return MCP_IO_SelectSource(doc, "text", kind, name, text, code, message);
    W_JSON_ObjectRemoveKey(copy.get(), ToolArgs::WidePath("path"));
    return MCP_IO_SelectSource(copy.get(), "text", kind, name, text, code, message);
}

// The node of the first candidate spelling of the selector that resolves; `used` receives that spelling.
int32_t FindSelected(int32_t parsed, const std::wstring& selector, std::wstring& used) {
    for (const std::wstring& candidate : INT_JsonSelect_BuildCandidates(selector)) {
        const int32_t node = W_JSON_FindNodeByPath(parsed, candidate);
        if (node > 0) {
            used = candidate;
            return node;
        }
    }
    return 0;
}

std::string FoundPayload(int32_t node, const std::wstring& used, int32_t pretty, int32_t indent) {
    const int32_t type = W_JSON_Node_GetType(node);
    std::wstring valueText;
    if (type == 3)
        valueText = W_JSON_GetStringByNode(node);
    else if (type == 4 || type == 5 || type == 6)
        valueText = W_JSON_Node_ToString(node, 0, 0);
    std::string payload = "{\"found\":true,\"path_used\":" + UTL_JsonQuote(HTP_WideToUtf8(used)) +
                          ",\"type\":" + UTL_JsonQuote(INT_JsonSelect_TypeName(type)) +
                          ",\"value\":" + HTP_WideToUtf8(W_JSON_Node_ToString(node, pretty, indent));
    if (!valueText.empty())
        payload += ",\"value_text\":" + UTL_JsonQuote(HTP_WideToUtf8(valueText));
    return payload + "}";
}

// The answer, with the payload also routed where the request names an output.
int32_t AnswerSelected(int32_t doc, const std::wstring& payloadW) {
    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", payloadW));
    if (!response)
        return 0;
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(response.get()), 1, L"", payloadW, "", "", "utf8",
                                       "LF", 0, -1, outKind, outName, outPack, outcome, code, message))
        return Fail("OUTPUT_SAVE_FAILED", HTP_WideToUtf8(message));
    return response.release();
}

}  // namespace

int32_t FM_Data_JsonSelect(int32_t doc) {
    int32_t kind = 0;
    std::wstring name;
    std::wstring direct;
    std::string code;
    std::wstring message;
    if (!SelectSource(doc, kind, name, direct, code, message)) {
        std::string tolerant;
        std::string tolerantCode;
        std::wstring tolerantMessage;
        if (!ToolArgs(doc).ReadIoTolerant("text", tolerant, tolerantCode, tolerantMessage))
            return Fail("SOURCE_SELECT_FAILED", HTP_WideToUtf8(tolerantMessage));
        kind = 1;
        name.clear();
        direct = HTP_Utf8ToWide(tolerant);
    }
    std::wstring text;
    std::string pack;
    std::string raw;
    if (!MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, raw, code, message))
        return Fail("SOURCE_READ_FAILED", HTP_WideToUtf8(message));
    if (text.size() > kMaxSelectInputChars) {
        return Fail("INPUT_TOO_LARGE", "JSON text exceeds " + std::to_string(kMaxSelectInputChars) + " characters.");
    }

    const ToolArgs args(doc);
    std::string selectorUtf8;
    const bool read = args.ReadText("path", selectorUtf8) == ArgStatus::kRead;
    const std::wstring selector = HTP_Utf8ToWide(selectorUtf8);
    if (!read || datatools::Trim(selector).empty())
        return Fail("MISSING_PATH", ToolArgs::Path("path") + " is required.");
    const int32_t pretty = args.Flag("pretty", false) ? 1 : 0;
    const int32_t indent = args.Int("indent", 0, 16, 0);
    const bool allowMissing = args.Flag("allow_missing", false);

    const JsonDoc parsed(W_JSON_ParseString(text));
    if (!parsed)
        return Fail("JSON_PARSE_FAILED", HTP_WideToUtf8(W_JSON_GetLastErrorText()));
    std::wstring used = selector;
    const int32_t node = FindSelected(parsed.get(), selector, used);
    if (node <= 0 && !allowMissing)
        return Fail("PATH_NOT_FOUND", "Path not found: " + HTP_WideToUtf8(selector));
    const std::string payload = node > 0 ? FoundPayload(node, used, pretty, indent)
                                         : "{\"found\":false,\"path_used\":" + UTL_JsonQuote(HTP_WideToUtf8(selector)) +
                                               ",\"type\":\"null\",\"value\":null}";
    return AnswerSelected(doc, HTP_Utf8ToWide(payload));
}
