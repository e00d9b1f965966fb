// FileTools::ListZipContents: the entries of an archive, filtered by type and wildcard patterns, listed by a short
// script in the trusted PowerShell that prints one line of JSON (UTF-8), which becomes the tool's text.
#include <windows.h>

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/args.h"
#include "json/json.h"
#include "tools/files/archive.h"
#include "tools/files/archive_scripts.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tools_list.h"

using filetools::Trim;
using filetools::Wide;

namespace {

constexpr uint32_t kListTimeoutMs = 30000;
constexpr int32_t kDefaultMaxEntries = 20000;
const char kTool[] = "FileTools::ListZipContents";

int32_t INT_ListZip_Failed(const std::wstring& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", message);
}

// An optional pattern text, trimmed; `fallback` when absent.
std::string INT_ListZip_Pattern(int32_t doc, const std::string& name, const std::string& fallback) {
    const std::string path = "params.arguments." + name;
    if (!INT_JsonPathExists(doc, path))
        return fallback;
    std::string text;
    JSON_ReadArgString(doc, path, text, 0, 0);
    return Trim(text);
}

// Drive and network paths are taken as written; anything else is resolved against BaseDir.
bool INT_ListZip_ResolvePath(const std::string& text, std::string& resolved) {
    if ((text.size() >= 2 && text[1] == ':') || text.rfind("\\\\", 0) == 0) {
        resolved = text;
        return true;
    }
    resolved = UTL_ResolvePath(text);
    return !resolved.empty() && plain::Upper(resolved.substr(0, 5)) != "ERR::";
}

int32_t INT_ListZip_MaxEntries(int32_t doc) {
    const std::string path = "params.arguments.max_entries";
    if (!INT_JsonPathExists(doc, path))
        return kDefaultMaxEntries;
    int32_t value = 0;
    int32_t status = 0;
    if (JSON_ReadArgNumber(doc, path, value, 0, 0, 2147483647, 0, 0, 0, 1, 0, &status) == 0)
        return 1;
    return value < 1 ? 1 : value;
}

// Routes the listing when the request names an output; the response, or an ERROR response in its place.
int32_t INT_ListZip_Route(int32_t doc, int32_t response, const std::wstring& listing, const std::wstring& zipPath) {
    int32_t outKind = 0;
    std::wstring outName;
    int32_t overwrite = 1;
    std::string code;
    std::wstring message;
    if (!INT_IO_ReadOutputArgs(doc, 1, zipPath, outKind, outName, overwrite, code, message)) {
        W_JSON_FreeHandle(response);
        return filetools::ToolError(kTool, code.empty() ? "OUTPUT_SELECT_FAILED" : code,
                                    message.empty() ? "Failed to select output." : plain::Utf8(message));
    }
    std::string outPack;
    int32_t outcomeNode = 0;
    if (MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(response), 1, zipPath, listing, "", "", "utf8", "LF",
                                      0, -1, outKind, outName, outPack, outcomeNode, code, message))
        return response;
    W_JSON_FreeHandle(response);
    return filetools::ToolError(kTool, code.empty() ? "OUTPUT_SAVE_FAILED" : code,
                                message.empty() ? "Failed to store output." : plain::Utf8(message));
}

}  // namespace

bool INT_ListZip_HasExplicitOutput(int32_t doc) {
    static const char* const kNames[] = {"output_kind",      "output_name",       "output_memory_key",
                                         "output_file_path", "target_memory_key", "target_file_path"};
    for (const char* name : kNames) {
        std::string text;
        if (JSON_ReadArgString(doc, std::string("params.arguments.") + name, text) != 0 && !Trim(text).empty())
            return true;
    }
    return false;
}

int32_t FM_File_ListZipContents(int32_t doc) {
    std::string zipText;
    int32_t status = 0;
    if (JSON_ReadArgString(doc, "params.arguments.zip_path", zipText, 0, 1, 0, 0, 0, 1, ",", &status) == 0 ||
        zipText.empty())
        return DEBUG_UTL_BuildClientResponse("ERROR", L"Missing required parameter: zip_path");
    std::string resolved;
    if (!INT_ListZip_ResolvePath(zipText, resolved))
        return INT_ListZip_Failed(L"zip_path could not be resolved: " + Wide(resolved));
    const std::string includeText = INT_ListZip_Pattern(doc, "include_glob", "*");
    const std::string include = includeText.empty() ? std::string("*") : includeText;
    const std::string exclude = INT_ListZip_Pattern(doc, "exclude_glob", "");
    const bool files = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_files", 1) != 0;
    const bool dirs = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_dirs", 1) != 0;
    const int32_t maxEntries = INT_ListZip_MaxEntries(doc);
    const std::wstring zipPath = Wide(resolved);
    if (zipPath.empty())
        return INT_ListZip_Failed(L"zip_path could not be converted.");
    const DWORD attrs = GetFileAttributesW(zipPath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return INT_ListZip_Failed(L"Zip file not found: " + zipPath);
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        return INT_ListZip_Failed(L"zip_path is a directory, not a zip file.");

    uint32_t exitCode = 0;
    std::string output, errorText;
    const std::wstring script = INT_Archive_ListScript(zipPath, Wide(include), Wide(exclude), files, dirs, maxEntries);
    if (!INT_Archive_RunPowerShell(script, kListTimeoutMs, exitCode, output, errorText))
        return INT_ListZip_Failed(L"Failed to execute zip-list command.");
    if (exitCode != 0) {
        const std::wstring error = Trim(plain::WideReplacing(errorText));
        return INT_ListZip_Failed(error.empty() ? L"Zip listing failed." : error);
    }
    // The script writes UTF-8, so entry names outside the ANSI code page arrive whole.
    const std::wstring listing = Trim(plain::WideReplacing(output));
    if (listing.empty())
        return INT_ListZip_Failed(L"Zip listing returned empty output.");
    const int32_t response = DEBUG_UTL_BuildClientResponse("COMPLETED", listing);
    if (response <= 0 || !INT_ListZip_HasExplicitOutput(doc))
        return response;
    return INT_ListZip_Route(doc, response, listing, zipPath);
}
