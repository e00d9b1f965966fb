#include "tools/files/file_common.h"

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/files/path_routines.h"
#include "tools/registry/tool_io_output.h"

namespace filetools {

void Debug(const std::string& text) {
    MCP_Log(3, HTP_Utf8ToWide(text));
}

bool ReadRequired(const ToolArgs& args, const std::string& name, std::string& text) {
    return args.ReadText(name, text) == ArgStatus::kRead && !text.empty();
}

bool ReadOptional(const ToolArgs& args, const std::string& name, std::string& text) {
    return args.ReadText(name, text) == ArgStatus::kRead;
}

bool Resolve(const std::string& path, std::string& abs, std::string* raw) {
    const std::string r = UTL_ResolvePath(path);
    if (raw != nullptr)
        *raw = r;
    if (r.empty() || Upper(r.substr(0, 5)) == "ERR::") {
        abs.clear();
        return false;
    }
    abs = r;
    return true;
}

int32_t ToolError(const std::string& tool,
                  const std::string& code,
                  const std::string& message,
                  const std::string& status) {
    return DEBUG_UTL_BuildClientResponse(status, UTL_FormatToolError(tool, code, message));
}

int32_t Completed(const std::wstring& text) {
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

int32_t RouteOutput(int32_t doc,
                    int32_t response,
                    const std::string& tool,
                    const std::wstring& payload,
                    bool always,
                    bool fixedError) {
    if (response <= 0)
        return response;
    if (!always && !INT_File_HasExplicitOutput(doc))
        return response;
    JsonDoc owned(response);
    const int32_t root = W_JSON_Node_GetRootNode(response);
    if (root <= 0)
        return owned.release();
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    std::string code;
    std::wstring message;
    if (MCP_IO_SaveResultToResultNode(doc, root, 1, L"", payload, "", "", "utf8", "LF", 0, -1, outKind, outName,
                                      outPack, outcomeNode, code, message)) {
        return owned.release();
    }
    owned.reset();
    if (fixedError || code.empty() || message.empty())
        return ToolError(tool, "OUTPUT_SAVE_FAILED", "Failed to store output.");
    return ToolError(tool, code, Utf8(message));
}

void SetNum(int32_t doc, const std::string& path, double value) {
    W_JSON_ObjectSetNumberByPath(doc, Wide(path), value);
}

void SetStr(int32_t doc, const std::string& path, const std::string& utf8) {
    W_JSON_SetStringByPath(doc, Wide(path), Wide(utf8));
}

void SetStrW(int32_t doc, const std::string& path, const std::wstring& text) {
    W_JSON_SetStringByPath(doc, Wide(path), text);
}

}  // namespace filetools
