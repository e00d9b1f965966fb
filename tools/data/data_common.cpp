#include "tools/data/data_common.h"

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "server/tools_call.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace datatools {

std::wstring Wide(const std::string& utf8) {
    return W_JSON_Utf8ToWString(utf8);
}

std::string Utf8(const std::wstring& text) {
    return W_JSON_WStringToUtf8(text);
}

std::wstring ToLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out.push_back(L'\n');
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string SourceKindWord(int32_t kind) {
    const std::string word = INT_IO_SourceKindName(kind);
    return word == "none" ? "unknown" : word;
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

bool NamesOutput(int32_t doc) {
    return ToolArgs(doc).HasAny(kOutputTargetArgs);
}

std::string UniqueName(const std::string& base, const std::vector<std::string>& taken, bool ignoreCase) {
    auto isTaken = [&](const std::string& name) {
        for (const std::string& t : taken) {
            if (ignoreCase ? Upper(t) == Upper(name) : t == name)
                return true;
        }
        return false;
    };
    if (!isTaken(base))
        return base;
    for (int64_t k = 2;; ++k) {
        const std::string candidate = base + "_" + std::to_string(k);
        if (!isTaken(candidate))
            return candidate;
    }
}

namespace {

bool CheckSize(const Source& src, std::string& code, std::wstring& message) {
    if (src.text.size() <= kMaxDataTextChars)
        return true;
    code = "INPUT_TOO_LARGE";
    message = L"Input text exceeds the limit of " + std::to_wstring(kMaxDataTextChars) + L" characters.";
    return false;
}

}  // namespace

bool ReadSource(Source& src, std::string& code, std::wstring& message, int32_t normalizeEol) {
    code.clear();
    message.clear();
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.directText, src.text, src.pack, src.raw, code, message, "",
                                normalizeEol)) {
        if (code.empty())
            code = "SOURCE_READ_FAILED";
        if (message.empty())
            message = L"Failed to load input source.";
        return false;
    }
    return CheckSize(src, code, message);
}

bool SelectAndRead(int32_t doc,
                   const std::string& textArg,
                   Source& src,
                   std::string& code,
                   std::wstring& message,
                   int32_t normalizeEol) {
    code.clear();
    message.clear();
    if (!MCP_IO_SelectSource(doc, textArg.empty() ? "text" : textArg, src.kind, src.name, src.directText, code,
                             message)) {
        if (code.empty())
            code = "SOURCE_SELECT_FAILED";
        if (message.empty())
            message = L"Failed to select input source.";
        return false;
    }
    return ReadSource(src, code, message, normalizeEol);
}

int32_t CountSourceGroups(int32_t doc, const std::string& textArg) {
    const ToolArgs args(doc);
    const bool direct = args.Has(textArg.empty() ? "text" : textArg) || args.Has("input_text") || args.Has("value");
    return (args.HasAny(kSourceFileArgs) ? 1 : 0) + (args.HasAny(kSourceMemoryArgs) ? 1 : 0) + (direct ? 1 : 0) +
           (args.HasAny(kSourceLegacyArgs) ? 1 : 0);
}

int32_t Respond(const std::string& status, const std::wstring& text) {
    return DEBUG_UTL_BuildClientResponse(status, text);
}

int32_t FormattedError(const std::string& tool,
                       const std::string& code,
                       const std::wstring& message,
                       const std::string& status) {
    return DEBUG_UTL_BuildClientResponse(status, UTL_FormatToolError(tool, code, Utf8(message)));
}

int32_t PayloadError(const std::string& code, const std::wstring& message, const std::string& status) {
    const JsonDoc payload(MCP_BuildErrorPayload(code, Utf8(message)));
    if (!payload)
        return UTL_BuildCodeMessageResponse(status, code, message);
    return DEBUG_UTL_BuildClientResponse(status, W_JSON_ToString(payload.get(), 0, 0));
}

bool RouteOutput(int32_t doc,
                 int32_t response,
                 const Source& src,
                 const std::wstring& output,
                 const std::string& defaultEncoding,
                 const std::string& defaultLineEnding,
                 int32_t changedHint,
                 int32_t& outKind,
                 std::string& code,
                 std::wstring& message) {
    code.clear();
    message.clear();
    outKind = 0;
    const int32_t root = response > 0 ? W_JSON_Node_GetRootNode(response) : 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    if (MCP_IO_SaveResultToResultNode(doc, root, src.kind, src.name, output, src.pack, src.raw, defaultEncoding,
                                      defaultLineEnding, 0, changedHint, outKind, outName, outPack, outcomeNode, code,
                                      message)) {
        return true;
    }
    if (code.empty())
        code = "OUTPUT_SAVE_FAILED";
    if (message.empty())
        message = L"Failed to store output.";
    return false;
}

bool AttachOutcome(int32_t doc,
                   int32_t node,
                   const std::string& srcPack,
                   const std::string& outPack,
                   const std::wstring& resultText) {
    const int32_t parent = node > 0 ? node : W_JSON_Node_GetRootNode(doc);
    if (parent <= 0)
        return false;
    const int32_t io = W_JSON_Node_Create(kJsonTypeObject, parent, L"io", L"");
    if (io <= 0)
        return false;
    W_JSON_Node_AddChild(parent, io, L"io");
    int32_t outcome = 0;
    std::string code;
    std::wstring message;
    return MCP_IO_BuildOutcomeJson(doc, io, L"outcome", srcPack, outPack, resultText, outcome, code, message);
}

void AttachInlineOutcome(int32_t doc, int32_t node, const std::string& srcPack, const std::wstring& resultText) {
    std::string outPack;
    INT_OutcomePack_Set(outPack, "out_kind", "text");
    INT_OutcomePack_Set(outPack, "out_name", "");
    INT_OutcomePack_Set(outPack, "overwrite", "0");
    INT_OutcomePack_Set(outPack, "changed", "unknown");
    INT_OutcomePack_Set(outPack, "written", "0");
    INT_OutcomePack_Set(outPack, "verified", "1");
    INT_OutcomePack_Set(outPack, "restored", "0");
    AttachOutcome(doc, node, srcPack, outPack, resultText);
}

}  // namespace datatools
