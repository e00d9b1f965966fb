// FileTools::ReadFile: the whole text of one file, decoded, BOM dropped, line endings kept.
#include <windows.h>

#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"
#include "tools/registry/tools_list.h"
#include "config/tool_result.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::ReadFile";
const std::string kRule(38, '=');

int32_t Fail(const std::string& code, const std::string& message) {
    return ToolError(kTool, code, message, "FAILED");
}

// Any of the routing argument paths present, whatever its value (an empty text or null counts).
bool INT_File_HasOutputArg(int32_t doc) {
    static const char* const kPaths[] = {
        "output_kind", "output_name", "output_memory_key", "output_file_path",  "target_memory_key", "target_file_path",
        "output.kind", "output.name", "output.key",        "output.memory_key", "output.path",       "output.file_path",
    };
    for (const char* p : kPaths) {
        if (INT_JsonPathExists(doc, std::string("params.arguments.") + p))
            return true;
    }
    return false;
}

// The nearest existing folder at or above `path`; "" when none longer than a drive name exists.
std::wstring INT_File_NearestExistingDir(const std::string& path) {
    std::wstring p = Wide(Trim(path));
    for (wchar_t& c : p) {
        if (c == L'/')
            c = L'\\';
    }
    while (p.size() > 2) {
        const DWORD attrs = GetFileAttributesW(p.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return p;
        const size_t cut = p.find_last_of(L'\\');
        if (cut == std::wstring::npos)
            return L"";
        p.resize(cut);
    }
    return L"";
}

}  // namespace

int32_t FM_File_ReadFile(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::ReadFile: ENTER");
    Debug(kRule);
    std::string pathIn;
    if (!ReadRequired(doc, "path", pathIn) && !ReadRequired(doc, "file_path", pathIn))
        return Fail("MISSING_PARAMETER", "Missing 'path' (or 'file_path').");
    std::string abs;
    if (!Resolve(pathIn, abs))
        return Fail("PATH_RESOLVE_FAILED", "Failed to resolve path.");
    const std::wstring absW = Wide(abs);

    std::string encoding = "auto";
    if (ArgExists(doc, "encoding")) {
        std::string value;
        if (!ReadOptional(doc, "encoding", value))
            return Fail("INVALID_PARAMETER", "encoding must be a string.");
        value = Trim(value);
        if (value.empty())
            return Fail("INVALID_PARAMETER", "encoding cannot be empty.");
        encoding = Lower(value);
    }
    Debug("FileTools::ReadFile: path_in='" + pathIn + "'");
    Debug("FileTools::ReadFile: path_abs='" + abs + "'");

    std::wstring text;
    std::string pack;
    std::string raw;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(3, absW, L"", text, pack, raw, code, message, encoding, 0)) {
        // A missing file gets a pointer to the nearest folder that does exist.
        std::string msg = message.empty() ? "Failed to load file." : Utf8(message);
        if (code.empty() || code == "FILE_READ_ERROR") {
            const std::wstring nearDir = INT_File_NearestExistingDir(abs);
            if (!nearDir.empty() && GetFileAttributesW(absW.c_str()) == INVALID_FILE_ATTRIBUTES)
                msg += " Did you mean: '" + Utf8(nearDir) + "'?";
        }
        return Fail(code.empty() ? "LOAD_FAILED" : code, msg);
    }
    Debug("FileTools::ReadFile: loaded len=" + std::to_string(text.size()));
    const int32_t response = Completed(text);
    if (response == 0)
        return 0;
    const int32_t root = W_JSON_Node_GetRootNode(response);
    if (root <= 0)
        return response;
    const bool routed = INT_File_HasOutputArg(doc);
    Debug(std::string("FileTools::ReadFile: HasExplicitOutput=") + (routed ? "1" : "0"));
    if (routed) {
        Debug("FileTools::ReadFile: SaveResultToResultNode()");
        int32_t outKind = 0;
        std::wstring outName;
        std::string outPack;
        int32_t outcomeNode = 0;
        if (!MCP_IO_SaveResultToResultNode(doc, root, 3, absW, text, pack, raw, "utf8", "LF", 0, -1, outKind, outName,
                                           outPack, outcomeNode, code, message)) {
            Debug("FileTools::ReadFile: SaveResult FAILED: " + code + ": " + Utf8(message));
            W_JSON_FreeHandle(response);
            return DEBUG_UTL_BuildClientResponse("FAILED", Wide(code + ": ") + message);
        }
        Debug("FileTools::ReadFile: SaveResult OK OutKind=" + std::to_string(outKind) + " OutName='" + Utf8(outName) +
              "'");
    } else {
        Debug("FileTools::ReadFile: Return-only, attach io.outcome(kind=text)");
        const int32_t io = W_JSON_Node_Create(1, root, L"io", L"");
        if (io > 0)
            W_JSON_Node_AddChild(root, io, L"io");
        if (io > 0) {
            std::string outPack;
            INT_OutcomePack_Set(outPack, "out_kind", "text");
            INT_OutcomePack_Set(outPack, "out_name", "");
            INT_OutcomePack_Set(outPack, "overwrite", "0");
            INT_OutcomePack_Set(outPack, "changed", "unknown");
            INT_OutcomePack_Set(outPack, "written", "0");
            INT_OutcomePack_Set(outPack, "verified", "1");
            INT_OutcomePack_Set(outPack, "restored", "0");
            int32_t node = 0;
            if (!MCP_IO_BuildOutcomeJson(doc, io, L"outcome", pack, outPack, text, node, code, message))
                Debug("FileTools::ReadFile: BuildOutcomeJson NONFATAL FAILED: " + code + ": " + Utf8(message));
        }
    }
    Debug("FileTools::ReadFile: EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}
