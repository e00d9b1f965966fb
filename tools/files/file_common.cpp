#include "tools/files/file_common.h"

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "server/log.h"
#include "tools/files/path_routines.h"
#include "tools/registry/io_args.h"
#include "tools/registry/tool_io_output.h"

namespace filetools {

void Debug(const std::string& text) {
    MCP_Log(3, HTP_Utf8ToWide(text));
}

bool ReadRequired(int32_t doc, const std::string& name, std::string& text) {
    text.clear();
    int32_t status = 0;
    const int32_t ok = JSON_ReadArgString(doc, "params.arguments." + name, text, 3, 1, 0, 0, 0, 1, ",", &status);
    if (ok == 0 || text.empty()) {
        text.clear();
        return false;
    }
    return true;
}

bool ReadOptional(int32_t doc, const std::string& name, std::string& text) {
    text.clear();
    int32_t status = 0;
    return JSON_ReadArgString(doc, "params.arguments." + name, text, 3, 0, 0, 0, 0, 1, ",", &status) != 0;
}

bool ArgExists(int32_t doc, const std::string& name) {
    return INT_IO_ArgExists(doc, "params.arguments." + name) != 0;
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
    const int32_t root = W_JSON_Node_GetRootNode(response);
    if (root <= 0)
        return response;
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    std::string code;
    std::wstring message;
    if (MCP_IO_SaveResultToResultNode(doc, root, 1, L"", payload, "", "", "utf8", "LF", 0, -1, outKind, outName,
                                      outPack, outcomeNode, code, message)) {
        return response;
    }
    W_JSON_FreeHandle(response);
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
