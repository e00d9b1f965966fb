// FileTools::ReadFile: the whole text of one file, decoded, BOM dropped, line endings kept.
#include <windows.h>

#include "json/json.h"
#include "json/json_doc.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"
#include "config/tool_result.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::ReadFile";
const std::string kRule(38, '=');

int32_t Fail(const std::string& code, const std::string& message) {
    return ToolError(kTool, code, message, "FAILED");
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

// The path and the encoding asked for ("auto" when not given); the error response, or 0.
int32_t ReadFileArgs(const ToolArgs& args, std::string& pathIn, std::string& abs, std::string& encoding) {
    if (!ReadRequired(args, "path", pathIn) && !ReadRequired(args, "file_path", pathIn))
        return Fail("MISSING_PARAMETER", "Missing 'path' (or 'file_path').");
    if (!Resolve(pathIn, abs))
        return Fail("PATH_RESOLVE_FAILED", "Failed to resolve path.");
    encoding = "auto";
    if (args.Has("encoding")) {
        std::string value;
        if (!ReadOptional(args, "encoding", value))
            return Fail("INVALID_PARAMETER", "encoding must be a string.");
        value = Trim(value);
        if (value.empty())
            return Fail("INVALID_PARAMETER", "encoding cannot be empty.");
        encoding = Lower(value);
    }
    Debug("FileTools::ReadFile: path_in='" + pathIn + "'");
    Debug("FileTools::ReadFile: path_abs='" + abs + "'");
    return 0;
}

struct LoadedFile {
    std::wstring text;
    std::string pack;
    std::string raw;
};

// The decoded file; the error response (a missing file names the nearest folder that does exist), or 0.
int32_t LoadFile(const std::string& abs, const std::string& encoding, LoadedFile& f) {
    const std::wstring absW = Wide(abs);
    std::string code;
    std::wstring message;
    if (MCP_IO_ReadSourceTextW(3, absW, L"", f.text, f.pack, f.raw, code, message, encoding, 0))
        return 0;
    std::string msg = message.empty() ? "Failed to load file." : Utf8(message);
    if (code.empty() || code == "FILE_READ_ERROR") {
        const std::wstring nearDir = INT_File_NearestExistingDir(abs);
        if (!nearDir.empty() && GetFileAttributesW(absW.c_str()) == INVALID_FILE_ATTRIBUTES)
            msg += " Did you mean: '" + Utf8(nearDir) + "'?";
    }
    return Fail(code.empty() ? "LOAD_FAILED" : code, msg);
}

// Stores the text where the output arguments say; false with the routing's code and message.
bool SaveRouted(int32_t doc,
                int32_t root,
                const std::string& abs,
                const LoadedFile& f,
                std::string& code,
                std::wstring& message) {
    Debug("FileTools::ReadFile: SaveResultToResultNode()");
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    if (!MCP_IO_SaveResultToResultNode(doc, root, 3, Wide(abs), f.text, f.pack, f.raw, "utf8", "LF", 0, -1, outKind,
                                       outName, outPack, outcomeNode, code, message)) {
        Debug("FileTools::ReadFile: SaveResult FAILED: " + code + ": " + Utf8(message));
        return false;
    }
    Debug("FileTools::ReadFile: SaveResult OK OutKind=" + std::to_string(outKind) + " OutName='" + Utf8(outName) + "'");
    return true;
}

// Without routing the answer still carries "io.outcome", of kind text; a failure to build it is only logged.
void AttachTextOutcome(int32_t doc, int32_t root, const LoadedFile& f) {
    Debug("FileTools::ReadFile: Return-only, attach io.outcome(kind=text)");
    const int32_t io = W_JSON_Node_Create(1, root, L"io", L"");
    if (io <= 0)
        return;
    W_JSON_Node_AddChild(root, io, L"io");
    std::string outPack;
    INT_OutcomePack_Set(outPack, "out_kind", "text");
    INT_OutcomePack_Set(outPack, "out_name", "");
    INT_OutcomePack_Set(outPack, "overwrite", "0");
    INT_OutcomePack_Set(outPack, "changed", "unknown");
    INT_OutcomePack_Set(outPack, "written", "0");
    INT_OutcomePack_Set(outPack, "verified", "1");
    INT_OutcomePack_Set(outPack, "restored", "0");
    int32_t node = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_BuildOutcomeJson(doc, io, L"outcome", f.pack, outPack, f.text, node, code, message))
        Debug("FileTools::ReadFile: BuildOutcomeJson NONFATAL FAILED: " + code + ": " + Utf8(message));
}

}  // namespace

int32_t FM_File_ReadFile(int32_t doc) {
    Debug(kRule);
    Debug("FileTools::ReadFile: ENTER");
    Debug(kRule);
    const ToolArgs args(doc);
    std::string pathIn;
    std::string abs;
    std::string encoding;
    if (const int32_t failed = ReadFileArgs(args, pathIn, abs, encoding))
        return failed;
    LoadedFile f;
    if (const int32_t failed = LoadFile(abs, encoding, f))
        return failed;
    Debug("FileTools::ReadFile: loaded len=" + std::to_string(f.text.size()));
    JsonDoc response(Completed(f.text));
    if (!response)
        return 0;
    const int32_t root = W_JSON_Node_GetRootNode(response.get());
    if (root <= 0)
        return response.release();
    // Any routing argument present counts, whatever its value (an empty text or null too).
    const bool routed = args.HasAny(kOutputTargetArgs);
    Debug(std::string("FileTools::ReadFile: HasExplicitOutput=") + (routed ? "1" : "0"));
    if (routed) {
        std::string code;
        std::wstring message;
        if (!SaveRouted(doc, root, abs, f, code, message))
            return DEBUG_UTL_BuildClientResponse("FAILED", Wide(code + ": ") + message);
    } else {
        AttachTextOutcome(doc, root, f);
    }
    Debug("FileTools::ReadFile: EXIT (respHandle=" + std::to_string(response.get()) + ")");
    return response.release();
}
