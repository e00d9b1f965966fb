// FileTools::Zip and FileTools::Unzip: every argument checked and resolved here, the archive work left to the
// archive back-end (tools/files/archive.h), and the JSON summary routed like any tool result.
#include "tools/files/zip_tools.h"

#include <windows.h>

#include <algorithm>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/log.h"
#include "core/text_encoding.h"
#include "json/args.h"
#include "json/conveniences.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/path.h"
#include "json/store.h"
#include "tools/files/archive.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tools_list.h"

using filetools::Resolve;
using filetools::Trim;
using filetools::Utf8;
using filetools::Wide;

namespace {

constexpr size_t kMaxPathKeyChars = 32768;
constexpr int32_t kMaxStableMs = 60000;

int32_t INT_Zip_Failed(const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", Wide(message));
}

int32_t INT_Zip_Failed(const std::wstring& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", message);
}

// The path argument: 1 present as a usable string, 0 absent, -1 present but unusable.
int32_t INT_Zip_PathArg(int32_t doc, const std::string& name, std::string& text) {
    if (!INT_JsonPathExists(doc, "params.arguments." + name))
        return 0;
    return INT_Zip_ReadStringArg(doc, "params.arguments." + name, text) ? 1 : -1;
}

// The two path arguments of a call: `first` (required), then `second` or its `alias`, which must resolve to the
// same path when both are given. 0 with both resolved, or the FAILED response that names the argument at fault.
int32_t INT_Zip_ReadPathPair(int32_t doc,
                             const std::string& first,
                             const std::string& second,
                             const std::string& alias,
                             std::string& firstAbs,
                             std::string& secondAbs) {
    std::string firstText, secondText, aliasText;
    if (!INT_Zip_ReadStringArg(doc, "params.arguments." + first, firstText))
        return INT_Zip_Failed("Missing required parameter: " + first);
    const int32_t hasSecond = INT_Zip_PathArg(doc, second, secondText);
    const int32_t hasAlias = INT_Zip_PathArg(doc, alias, aliasText);
    if (hasSecond == 0 && hasAlias == 0)
        return INT_Zip_Failed("Missing required parameter: " + second + " (or " + alias + ")");
    if (hasSecond < 0)
        return INT_Zip_Failed(second + " must be a non-empty string.");
    if (hasAlias < 0)
        return INT_Zip_Failed(alias + " must be a non-empty string.");
    if (hasSecond == 0)
        secondText = aliasText;
    const std::string emptyMessage = first + "/" + second + " must not be empty.";
    if (Trim(firstText).empty() || Trim(secondText).empty())
        return INT_Zip_Failed(emptyMessage);
    std::string raw;
    if (!Resolve(firstText, firstAbs, &raw))
        return INT_Zip_Failed(first + " could not be resolved: " + raw);
    if (!Resolve(secondText, secondAbs, &raw))
        return INT_Zip_Failed(second + " could not be resolved: " + raw);
    if (hasSecond > 0 && hasAlias > 0) {
        std::string aliasAbs;
        if (!Resolve(aliasText, aliasAbs, &raw))
            return INT_Zip_Failed(alias + " could not be resolved: " + raw);
        const std::wstring key = INT_Zip_PathKey(Wide(aliasAbs));
        if (key.empty() || key != INT_Zip_PathKey(Wide(secondAbs)))
            return INT_Zip_Failed(second + " and " + alias + " must resolve to the same path.");
    }
    if (Wide(firstAbs).empty() || Wide(secondAbs).empty())
        return INT_Zip_Failed(emptyMessage);
    return 0;
}

// A strict flag argument; false with the argument's own message when its value is no documented boolean.
bool INT_Zip_Flag(int32_t doc, const std::string& name, int32_t fallback, int32_t& value, std::string& error) {
    if (INT_IO_ReadJsonBoolStrict(doc, "params.arguments." + name, fallback, value))
        return true;
    error = name + " must be a boolean or documented boolean value.";
    return false;
}

// timeout_ms and stable_ms: present values read as integers (negatives reach the check); false when refused.
bool INT_Zip_Millis(int32_t doc, const std::string& name, int32_t& value) {
    int32_t status = 0;
    return JSON_ReadArgNumber(doc, "params.arguments." + name, value, 0, -2147483647, 2147483647, 0, 0, 0, 1, 0,
                              &status) != 0;
}

// Reads timeout_ms and stable_ms with their defaults; false with the message of the first bad one.
bool INT_Zip_Timing(int32_t doc, int32_t& timeout, int32_t& stable, std::string& error) {
    if (INT_JsonPathExists(doc, "params.arguments.timeout_ms") &&
        (!INT_Zip_Millis(doc, "timeout_ms", timeout) || timeout < 0)) {
        error = "timeout_ms must be a non-negative integer.";
        return false;
    }
    if (INT_JsonPathExists(doc, "params.arguments.stable_ms")) {
        if (!INT_Zip_Millis(doc, "stable_ms", stable) || stable < 1) {
            error = "stable_ms must be a positive integer.";
            return false;
        }
        stable = std::min(stable, kMaxStableMs);
    }
    return true;
}

// The output-routing aliases must agree among themselves (kind, name, memory key, file path groups).
bool INT_Zip_AliasesAgree(int32_t doc) {
    struct Group {
        int32_t kind;
        std::initializer_list<const char*> names;
        std::string value;
        bool seen = false;
    };
    Group groups[] = {{1, {"output_kind", "output.kind"}, {}, false},
                      {2, {"output_name", "output.name"}, {}, false},
                      {2, {"output_memory_key", "target_memory_key", "output.memory_key", "output.key"}, {}, false},
                      {3, {"output_file_path", "target_file_path", "output.file_path", "output.path"}, {}, false}};
    for (Group& g : groups) {
        for (const char* name : g.names) {
            if (!INT_Zip_ReadAliasArg(doc, std::string("params.arguments.") + name, g.kind, g.value, g.seen))
                return false;
        }
    }
    const Group& kind = groups[0];
    const Group& name = groups[1];
    const Group& key = groups[2];
    const Group& file = groups[3];
    if (name.seen && key.seen && name.value != key.value)
        return false;
    if (!name.seen || !(file.seen || (kind.seen && kind.value == "file")))
        return true;
    const std::string namePath =
        INT_JsonPathExists(doc, "params.arguments.output_name") ? "output_name" : "output.name";
    std::string raw;
    if (!INT_Zip_ReadStringArg(doc, "params.arguments." + namePath, raw) || raw != Trim(raw))
        return false;
    std::string resolved;
    if (!Resolve(raw, resolved))
        return false;
    return !file.seen || Utf8(INT_Zip_PathKey(Wide(resolved))) == file.value;
}

// Output kind, name and overwrite, checked; 0 with the response to answer on failure.
struct OutputChoice {
    int32_t kind = 0;
    std::wstring name;
    int32_t overwrite = 1;
};

int32_t INT_Zip_ReadOutput(int32_t doc, const std::string& tool, const std::wstring& defaultName, OutputChoice& out) {
    if (!INT_Zip_AliasesAgree(doc))
        return INT_Zip_Failed("Output routing aliases must be non-empty strings and must agree.");
    std::string code;
    std::wstring message;
    if (!INT_IO_ReadOutputArgs(doc, 1, defaultName, out.kind, out.name, out.overwrite, code, message)) {
        return filetools::ToolError(tool, code.empty() ? "OUTPUT_SELECT_FAILED" : code,
                                    message.empty() ? "Failed to select output." : Utf8(message));
    }
    return 0;
}

// output_overwrite and output.overwrite, which must agree; `value` holds the current choice on entry.
bool INT_Zip_OutputOverwrite(int32_t doc, int32_t& value, std::string& error) {
    const bool hasUnderscore = INT_JsonPathExists(doc, "params.arguments.output_overwrite");
    if (hasUnderscore && !INT_Zip_Flag(doc, "output_overwrite", value, value, error))
        return false;
    if (!INT_JsonPathExists(doc, "params.arguments.output.overwrite"))
        return true;
    int32_t dotted = value;
    if (!INT_Zip_Flag(doc, "output.overwrite", value, dotted, error))
        return false;
    if (hasUnderscore && dotted != value) {
        error = "output_overwrite and output.overwrite must agree when both are supplied.";
        return false;
    }
    value = dotted;
    return true;
}

// Builds the "COMPLETED" answer from the summary and routes it; a routing failure adds "output_warning".
int32_t INT_Zip_Answer(int32_t doc, const std::string& tool, const OutputChoice& out, int32_t summary) {
    const std::wstring text = W_JSON_ToString(summary);
    W_JSON_FreeHandle(summary);
    const int32_t response = DEBUG_UTL_BuildClientResponse("COMPLETED", text);
    if (response <= 0)
        return response;
    std::wstring path;
    bool outcome = false;
    std::string code;
    std::wstring message;
    if (!INT_Zip_RouteResult(doc, response, out.kind, out.name, out.overwrite, text, path, outcome, code, message)) {
        W_JSON_SetStringByPath(response, L"output_warning", message);
        MCP_Log(4, Wide(tool) + L": Output routing failed: " + message);
    }
    return response;
}

}  // namespace

std::wstring INT_Zip_PathKey(const std::wstring& path) {
    if (path.empty() || path.size() >= kMaxPathKeyChars)
        return std::wstring();
    std::wstring full(kMaxPathKeyChars, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= kMaxPathKeyChars)
        return std::wstring();
    full.resize(n);
    for (wchar_t& c : full) {
        if (c == L'/')
            c = L'\\';
    }
    return plain::UpperUnicode(full);
}

bool INT_Zip_ReadStringArg(int32_t doc, const std::string& path, std::string& text) {
    text.clear();
    const std::wstring pointer = JSON_PathToPointer(path);
    if (pointer.empty() || W_JSON_GetTypeByPath(doc, pointer) != kJsonTypeString)
        return false;
    const std::wstring value = W_JSON_GetStringByPath(doc, pointer);
    text = Utf8(value);
    return value.empty() || !text.empty();
}

bool INT_Zip_ReadAliasArg(int32_t doc, const std::string& path, int32_t kind, std::string& agreed, bool& seen) {
    if (!INT_JsonPathExists(doc, path))
        return true;
    std::string text;
    if (!INT_Zip_ReadStringArg(doc, path, text) || Trim(text).empty())
        return false;
    if (kind == 1) {
        text = plain::Lower(Trim(text));
    } else if (kind == 2) {
        text = Trim(text);
    } else {
        std::string resolved;
        if (!Resolve(text, resolved))
            return false;
        text = Utf8(INT_Zip_PathKey(Wide(resolved)));
        if (text.empty())
            return false;
    }
    if (!seen) {
        agreed = text;
        seen = true;
        return true;
    }
    return text == agreed;
}

bool INT_Zip_RouteResult(int32_t doc,
                         int32_t response,
                         int32_t outKind,
                         const std::wstring& outName,
                         int32_t outOverwrite,
                         const std::wstring& resultText,
                         std::wstring& writtenPath,
                         bool& outcome,
                         std::string& code,
                         std::wstring& message) {
    outcome = false;
    int32_t persist = 1;
    INT_IO_ReadPersistFlag(doc, persist);
    std::string pack;
    if (outKind == 3)
        INT_IO_NormalizeFileEncodingPack("utf8", "LF", 0, pack);
    std::string outPack;
    std::wstring outcomeText;
    if (!MCP_IO_WriteResult(outKind, outName, outOverwrite, resultText, pack, "", persist, -1, outPack, outcomeText,
                            code, message))
        return false;
    writtenPath = outName;
    const int32_t root = W_JSON_Node_GetRootNode(response);
    const int32_t io = W_JSON_Node_Create(kJsonTypeObject, root, L"io", L"");
    if (io > 0) {
        W_JSON_Node_AddChild(root, io, L"io");
        int32_t node = 0;
        outcome = MCP_IO_BuildOutcomeJson(response, io, L"outcome", pack, outPack, resultText, node, code, message);
        if (!outcome) {
            code.clear();
            message.clear();
        }
    }
    return true;
}

bool INT_Unzip_OutputConflicts(const std::wstring& output, const std::wstring& zipPath, const std::wstring& dest) {
    const std::wstring outKey = INT_Zip_PathKey(output);
    const std::wstring zipKey = INT_Zip_PathKey(zipPath);
    std::wstring destKey = INT_Zip_PathKey(dest);
    if (outKey.empty() || zipKey.empty() || destKey.empty())
        return true;
    if (outKey == zipKey || outKey == destKey)
        return true;
    if (destKey.back() != L'\\')
        destKey += L'\\';
    return outKey.compare(0, destKey.size(), destKey) == 0;
}

int32_t FM_File_Zip(int32_t doc) {
    const std::string tool = "FileTools::Zip";
    std::string sourceAbs, zipAbs, raw;
    if (const int32_t failed =
            INT_Zip_ReadPathPair(doc, "source_path", "zip_path", "destination_zip", sourceAbs, zipAbs))
        return failed;
    const std::wstring sourceW = Wide(sourceAbs), zipW = Wide(zipAbs);

    std::string error;
    int32_t overwrite = 0, overwriteAlias = 0, includeTop = 0;
    if (!INT_Zip_Flag(doc, "overwrite_zip", 0, overwrite, error))
        return INT_Zip_Failed(error);
    if (INT_JsonPathExists(doc, "params.arguments.overwrite")) {
        if (!INT_Zip_Flag(doc, "overwrite", 0, overwriteAlias, error))
            return INT_Zip_Failed(error);
        if (INT_JsonPathExists(doc, "params.arguments.overwrite_zip") && overwriteAlias != overwrite)
            return INT_Zip_Failed("overwrite_zip and overwrite must agree when both are supplied.");
        overwrite = overwriteAlias;
    }
    if (!INT_Zip_Flag(doc, "include_top_folder", 0, includeTop, error))
        return INT_Zip_Failed(error);
    int32_t timeout = 25000, stable = 700;
    if (!INT_Zip_Timing(doc, timeout, stable, error))
        return INT_Zip_Failed(error);
    std::string level = "OPTIMAL";
    if (INT_JsonPathExists(doc, "params.arguments.compression_level")) {
        std::string text;
        int32_t status = 0;
        const bool read =
            JSON_ReadArgString(doc, "params.arguments.compression_level", text, 0, 1, 0, 0, 0, 1, ",", &status) != 0;
        level = plain::Upper(Trim(text));
        if (!read || (level != "OPTIMAL" && level != "FASTEST" && level != "NOCOMPRESSION"))
            return filetools::ToolError(tool, "INVALID_COMPRESSION",
                                        "compression_level must be Optimal|Fastest|NoCompression");
    }
    OutputChoice out;
    if (const int32_t failed = INT_Zip_ReadOutput(doc, tool, sourceW, out))
        return failed;
    if (!INT_Zip_OutputOverwrite(doc, out.overwrite, error))
        return INT_Zip_Failed(error);
    if (out.kind == 3) {
        std::string outAbs;
        if (!Resolve(Utf8(out.name), outAbs, &raw))
            return INT_Zip_Failed("output_file_path could not be resolved: " + raw);
        out.name = Wide(outAbs);
        const std::wstring key = INT_Zip_PathKey(out.name);
        if (key.empty() || key == INT_Zip_PathKey(sourceW) || key == INT_Zip_PathKey(zipW))
            return INT_Zip_Failed("output_file_path must not alias source_path or zip_path.");
    }
    const DWORD attrs = GetFileAttributesW(sourceW.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return filetools::ToolError(tool, "SOURCE_NOT_FOUND", "Source path not found: " + sourceAbs);

    std::wstring message;
    const bool ok =
        (attrs & FILE_ATTRIBUTE_DIRECTORY)
            ? INT_Archive_ZipFolder(sourceW, zipW, overwrite != 0, includeTop != 0, static_cast<uint32_t>(timeout),
                                    static_cast<uint32_t>(stable), Wide(level), message)
            : INT_Archive_ZipFile(sourceW, zipW, overwrite != 0, static_cast<uint32_t>(timeout),
                                  static_cast<uint32_t>(stable), Wide(level), message);
    if (!ok)
        return INT_Zip_Failed(message);
    const int32_t summary = W_JSON_NewObjectDoc();
    filetools::SetStr(summary, "status", "ok");
    filetools::SetStr(summary, "source_path", sourceAbs);
    filetools::SetStr(summary, "zip_path", zipAbs);
    filetools::SetNum(summary, "overwrite_zip", overwrite);
    filetools::SetNum(summary, "include_top_folder", includeTop);
    filetools::SetNum(summary, "timeout_ms", timeout);
    filetools::SetNum(summary, "stable_ms", stable);
    filetools::SetStr(summary, "compression_level", level);
    return INT_Zip_Answer(doc, tool, out, summary);
}

int32_t FM_File_Unzip(int32_t doc) {
    const std::string tool = "FileTools::Unzip";
    std::string zipAbs, destAbs, raw;
    if (const int32_t failed =
            INT_Zip_ReadPathPair(doc, "zip_path", "dest_folder", "destination_path", zipAbs, destAbs))
        return failed;
    const std::wstring zipW = Wide(zipAbs), destW = Wide(destAbs);
    const DWORD attrs = GetFileAttributesW(zipW.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return INT_Zip_Failed("Zip file not found: " + zipAbs);

    std::string error;
    // Files already in the destination are replaced only when the call asks for it; by default a collision is
    // refused before anything is written.
    int32_t overwrite = 0;
    if (!INT_Zip_Flag(doc, "overwrite", 0, overwrite, error))
        return INT_Zip_Failed(error);
    int32_t outOverwrite = overwrite;
    const bool explicitOverwrite = INT_JsonPathExists(doc, "params.arguments.output_overwrite") ||
                                   INT_JsonPathExists(doc, "params.arguments.output.overwrite");
    if (!INT_Zip_OutputOverwrite(doc, outOverwrite, error))
        return INT_Zip_Failed(error);
    int32_t timeout = 30000, stable = 900;
    if (!INT_Zip_Timing(doc, timeout, stable, error))
        return INT_Zip_Failed(error);
    OutputChoice out;
    if (const int32_t failed = INT_Zip_ReadOutput(doc, tool, destW, out))
        return failed;
    if (explicitOverwrite)
        out.overwrite = outOverwrite;
    if (out.kind == 3) {
        std::string outAbs;
        if (!Resolve(Utf8(out.name), outAbs, &raw))
            return INT_Zip_Failed("output_file_path could not be resolved: " + raw);
        out.name = Wide(outAbs);
        if (INT_Unzip_OutputConflicts(out.name, zipW, destW))
            return INT_Zip_Failed("output_file_path must not alias zip_path or the extraction destination.");
    }
    std::wstring message;
    if (!INT_Archive_Unzip(zipW, destW, overwrite != 0, static_cast<uint32_t>(timeout), static_cast<uint32_t>(stable),
                           message))
        return INT_Zip_Failed(message);
    const int32_t summary = W_JSON_NewObjectDoc();
    filetools::SetStr(summary, "status", "ok");
    filetools::SetStr(summary, "zip_path", zipAbs);
    filetools::SetStr(summary, "dest_folder", destAbs);
    filetools::SetNum(summary, "overwrite", overwrite);
    filetools::SetNum(summary, "timeout_ms", timeout);
    filetools::SetNum(summary, "stable_ms", stable);
    if (!message.empty())
        filetools::SetStrW(summary, "warning", message);
    return INT_Zip_Answer(doc, tool, out, summary);
}
