// MemoryTools::FromFile, ToFile, FromClipboard, ToClipboard and GetLines.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "core/plain_text.h"
#include "core/base_hash.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "tools/files/path_routines.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_source.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_store.h"
#include "tools/system/memory_tools.h"
#include "tools/system/memory_tools_internal.h"

namespace {

constexpr char kFromFileTool[] = "MemoryTools::FromFile";
constexpr char kStoreFromFileTool[] = "MemoryTools::StoreFromFile";
constexpr char kToFileTool[] = "MemoryTools::ToFile";
constexpr char kFromClipTool[] = "MemoryTools::FromClipboard";
constexpr char kToClipTool[] = "MemoryTools::ToClipboard";
constexpr char kGetLinesTool[] = "MemoryTools::GetLines";
constexpr int32_t kDefaultFileTtl = 300;
constexpr int32_t kModeAuto = 0;
constexpr int32_t kModePermanent = 1;
constexpr int32_t kModeTemporary = 2;

int32_t TypeOf(int32_t doc, const std::string& name) {
    return ToolArgs(doc).Type(name);
}

// Strict boolean: JSON booleans and the documented words; default 0 when absent.
bool ReadBoolArg(int32_t doc, const std::string& name, int32_t& value) {
    return ToolArgs(doc).ReadStrictFlag(name, false, value);
}

int32_t ClampToInt(double v) {
    if (v > 2147483647.0)
        return 2147483647;
    if (v < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// A number (clamped at 0), or a string holding a plain decimal number (rounded half to even); else false.
bool ReadIntArg(int32_t doc, const std::string& name, int32_t& value, std::string* readText = nullptr) {
    value = 0;
    const int32_t type = TypeOf(doc, name);
    if (type == kJsonTypeNumber) {
        if (!ToolArgs(doc).ReadInt(name, 0, 0, value))
            return false;
        if (readText != nullptr)
            *readText = std::to_string(value);
        return true;
    }
    if (type != kJsonTypeString)
        return false;
    std::string text;
    if (!INT_Memory_ReadText(doc, name, text, 1))
        return false;
    if (readText != nullptr)
        *readText = text;
    if (BAS_IsNumericText(text) == 0)
        return false;
    value = ClampToInt(std::nearbyint(std::strtod(text.c_str(), nullptr)));
    return true;
}

// auto/default/keep 0, perm/permanent/persistent/persist 1, temp/tmp/temporary 2; -1 otherwise.
int32_t ReadFileTtlMode(int32_t doc, const std::string& name) {
    std::string text;
    if (!INT_Memory_ReadText(doc, name, text, 1))
        return -1;
    const std::string w = plain::Lower(plain::Trim(text));
    if (w == "auto" || w == "default" || w == "keep")
        return kModeAuto;
    if (w == "perm" || w == "permanent" || w == "persistent" || w == "persist")
        return kModePermanent;
    if (w == "temp" || w == "tmp" || w == "temporary")
        return kModeTemporary;
    return -1;
}

// The persistence flag of auto mode: 1 when the key holds a permanent value.
int32_t AutoPersist(const std::string& key, int32_t* found = nullptr) {
    int32_t f = 0;
    int32_t isTemp = 0;
    std::string type;
    MCP_MemoryRecallEx(key, f, isTemp, type);
    if (found != nullptr)
        *found = f;
    return f && plain::Upper(type) == "PERMANENT" ? 1 : 0;
}

// The flexible boolean of FromClipboard: JSON boolean, null 0, number non-zero, or a yes/no word; -1 otherwise.
int32_t ReadFlexBool(int32_t doc, const std::string& name) {
    const int32_t type = TypeOf(doc, name);
    const std::wstring path = ToolArgs::WidePath(name);
    if (type == kJsonTypeBoolean)
        return W_JSON_GetBooleanByPath(doc, path) != 0 ? 1 : 0;
    if (type == kJsonTypeNull)
        return 0;
    if (type == kJsonTypeNumber)
        return std::strtod(INT_Memory_Utf8(W_JSON_GetNumberByPath(doc, path)).c_str(), nullptr) != 0.0 ? 1 : 0;
    if (type != kJsonTypeString)
        return -1;
    std::string text;
    INT_Memory_ReadText(doc, name, text, 0);
    const std::string w = plain::Lower(plain::Trim(text));
    if (w == "1" || w == "true" || w == "yes" || w == "y" || w == "on")
        return 1;
    if (w == "0" || w == "false" || w == "no" || w == "n" || w == "off")
        return 0;
    return -1;
}

// The file encoding ToFile was asked for: "encoding" (default utf16le), "line_endings" (default KEEP) and "bom",
// folded into one encoding name. 0 when they are valid, else an ERROR response.
int32_t ReadFileEncoding(int32_t doc, std::string& encoding, std::string& eol, int32_t& bom) {
    const ToolArgs args(doc);
    encoding = "utf16le";
    if (args.Has("encoding")) {
        const int32_t st = args.ReadIoText("encoding", true, encoding);
        if (st != 1 && st != 2)
            return INT_Memory_Error(kToFileTool, "ERR_BAD_ENCODING", "'encoding' must be a string.");
        encoding = plain::Trim(encoding);
        if (encoding.empty())
            return INT_Memory_Error(kToFileTool, "ERR_BAD_ENCODING", "'encoding' must not be empty.");
    }
    eol = "KEEP";
    if (args.Has("line_endings")) {
        const int32_t st = args.ReadIoText("line_endings", true, eol);
        if (st != 1 && st != 2) {
            return INT_Memory_Error(kToFileTool, "ERR_BAD_LINE_ENDINGS",
                                    "'line_endings' must be a string (KEEP|LF|CR|CRLF).");
        }
        eol = plain::Trim(eol);
        if (eol.empty())
            eol = "KEEP";
    }
    bom = 0;
    if (!args.ReadStrictFlag("bom", false, bom))
        return INT_Memory_Error(kToFileTool, "ERR_BAD_BOM", "'bom' must be boolean/0/1/true/false.");
    if (encoding == "utf8" && bom == 1)
        encoding = "utf8bom";
    else if (encoding == "utf8bom" && args.Has("bom") && bom == 0)
        encoding = "utf8";
    else if (encoding == "ansi" && bom == 1)
        return INT_Memory_Error(kToFileTool, "ENCODING_MISMATCH", "ANSI output cannot carry a Unicode BOM.");
    return 0;
}

// ToFile's bytes: UTF-16LE without a BOM unless an encoding, line ending or BOM choice is given. 0 when encoded,
// else an ERROR response.
int32_t EncodeForFile(int32_t doc, const std::wstring& value, std::string& bytes) {
    static const char* const kEncodingArgs[] = {"encoding", "line_endings", "bom"};
    if (!ToolArgs(doc).HasAny(kEncodingArgs)) {
        bytes.reserve(value.size() * 2);
        for (wchar_t c : value) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
        return 0;
    }
    std::string encoding;
    std::string eol;
    int32_t bom = 0;
    if (const int32_t refused = ReadFileEncoding(doc, encoding, eol, bom))
        return refused;
    std::string pack;
    INT_OutcomePack_Set(pack, "file_enc_mode", encoding);
    INT_OutcomePack_Set(pack, "file_line_ending", eol);
    INT_OutcomePack_Set(pack, "file_bom_utf16le", bom ? "1" : "0");
    INT_OutcomePack_Set(pack, "file_bom_utf16be", bom ? "1" : "0");
    std::string code;
    std::wstring message;
    if (!INT_IO_ApplyFileEncoding(value, pack, bytes, code, message)) {
        return INT_Memory_ErrorW(kToFileTool, code.empty() ? "ENCODE_FAILED" : code,
                                 message.empty() ? L"Failed to encode text for output file." : message);
    }
    return 0;
}

// Writes ToFile's bytes, creating the parent folders first when asked; 0 when written, else an ERROR response.
int32_t WriteMemoryFile(const std::wstring& path,
                        const std::string& resolved,
                        const std::string& bytes,
                        int32_t overwrite,
                        int32_t createDirs) {
    if (createDirs) {
        const std::wstring parent = INT_Path_ParentDir(path);
        int32_t error = 0;
        int32_t created = 0;
        if (!parent.empty() && !INT_File_EnsureDirTree(parent, error, created))
            return INT_Memory_Error(kToFileTool, "ERR_MKDIR_FAILED", "Failed to create parent directory.");
    }
    if (UTL_AtomicReplaceFile(path, bytes, overwrite) == 0) {
        return INT_Memory_Error(kToFileTool, "ERR_SAVE_FAILED",
                                "Failed to write destination file: '" + resolved + "'.");
    }
    return 0;
}

// FromFile under the name the client called (StoreFromFile is the same tool with a schema of its own), so that
// its errors name that tool.
int32_t FromFileAs(const char* tool, int32_t doc) {
    const std::string rawPath = INT_Memory_FirstText(doc, {"source_path", "file_path", "path", "source_file"});
    if (rawPath.empty()) {
        return INT_Memory_Error(tool, "ERR_MISSING_SOURCE",
                                "Missing required argument 'source_path' (aliases: file_path, path, source_file).");
    }
    const std::string resolved = UTL_ResolvePath(rawPath);
    if (resolved.empty())
        return INT_Memory_Error(tool, "ERR_BAD_SOURCE_PATH", "Could not resolve source path.");
    if (resolved.rfind("ERR::", 0) == 0)
        return INT_Memory_Error(tool, "ERR_BAD_SOURCE_PATH", resolved);
    const std::string key =
        INT_Memory_FirstText(doc, {"destination_memory_key", "destination_key", "target_memory_key", "key"});
    if (key.empty()) {
        return INT_Memory_Error(
            tool, "ERR_MISSING_KEY",
            "Missing required argument 'destination_memory_key' (aliases: destination_key, target_memory_key, key).");
    }
    int32_t overwrite = 1;
    const std::string overName = INT_Memory_FirstPresent(doc, {"overwrite", "replace", "allow_overwrite"});
    if (!overName.empty() && !ReadBoolArg(doc, overName, overwrite))
        return INT_Memory_Error(tool, "ERR_BAD_OVERWRITE", "'" + overName + "' must be boolean/0/1/true/false.");
    int32_t mode = kModeAuto;
    const std::string modeName =
        INT_Memory_FirstPresent(doc, {"persist_mode", "persistMode", "persistence", "persist"});
    if (!modeName.empty()) {
        mode = ReadFileTtlMode(doc, modeName);
        if (mode < 0) {
            return INT_Memory_Error(tool, "ERR_BAD_PERSISTMODE",
                                    "'" + modeName + "' must be one of: auto|temp|permanent.");
        }
    }
    int32_t ttl = kDefaultFileTtl;
    const std::string ttlName = INT_Memory_FirstPresent(doc, {"ttl_seconds", "ttl", "ttlSeconds"});
    if (!ttlName.empty() && !ReadIntArg(doc, ttlName, ttl))
        return INT_Memory_Error(tool, "ERR_BAD_TTL", "'" + ttlName + "' must be a number.");
    if (ttl < 0)
        ttl = 0;

    const std::wstring path = INT_Memory_Wide(resolved);
    if (path.empty() || !UTL_FileExistsW(path))
        return INT_Memory_Error(tool, "ERR_MISSING_SOURCE", "Source file does not exist: " + resolved);
    std::wstring text;
    std::string pack;
    std::string bytes;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(kIoSourceFile, path, std::wstring(), text, pack, bytes, code, message)) {
        return INT_Memory_ErrorW(tool, "ERR_MISSING_SOURCE", message.empty() ? L"ERR_READ_SOURCE" : message);
    }
    const int32_t persist = mode == kModePermanent ? 1 : mode == kModeTemporary ? 0 : AutoPersist(key);
    if (MCP_MemoryKeyExists(key) && overwrite == 0) {
        return INT_Memory_Error(tool, "ERR_TARGET_EXISTS", "Destination key '" + key + "' exists and overwrite=false.");
    }
    if (MCP_MemoryStore(key, text, persist, ttl, 0) == 0)
        return INT_Memory_Error(tool, "STORE_FAILED", "Failed to store source file into key '" + key + "'.");

    const ToolPayload payload;
    if (!payload)
        return INT_Memory_Error(tool, "JSON_BUILD_FAILED", "Failed to build payload document.");
    payload.SetText(L"status", L"stored");
    payload.SetText(L"source_path", path);
    payload.SetText(L"source_path_raw", INT_Memory_Wide(rawPath));
    payload.SetText(L"key", INT_Memory_Wide(key));
    payload.SetText(L"persistence", persist ? L"PERMANENT" : L"TEMP");
    payload.SetNumber(L"ttl_seconds", ttl);
    payload.SetNumber(L"overwrite", overwrite ? 1 : 0);
    payload.SetNumber(L"bytes_written", static_cast<double>(bytes.size()));
    payload.SetNumber(L"bytes_read", static_cast<double>(bytes.size()));
    payload.SetNumber(L"meta_pack_len", static_cast<double>(pack.size()));
    payload.SetNumber(L"text_chars", static_cast<double>(text.size()));
    return payload.Respond("COMPLETED", true);
}

}  // namespace

int32_t FM_Memory_FromFile(int32_t doc) {
    return FromFileAs(kFromFileTool, doc);
}

int32_t FM_Memory_StoreFromFile(int32_t doc) {
    return FromFileAs(kStoreFromFileTool, doc);
}

int32_t FM_Memory_ToFile(int32_t doc) {
    const std::string key = INT_Memory_FirstText(doc, {"source_memory_key", "key", "memory_key", "source_key"});
    if (key.empty()) {
        return INT_Memory_Error(
            kToFileTool, "ERR_MISSING_KEY",
            "Missing required argument \"source_memory_key\" (aliases: key, memory_key, source_key).");
    }
    const std::string dest =
        INT_Memory_FirstText(doc, {"destination_path", "file_path", "path", "target_path", "destination_file"});
    if (dest.empty()) {
        return INT_Memory_Error(kToFileTool, "ERR_MISSING_PATH",
                                "Missing required argument \"destination_path\" (aliases: file_path, path, "
                                "target_path, destination_file).");
    }
    int32_t overwrite = 1;
    const std::string overName = INT_Memory_FirstPresent(doc, {"overwrite", "replace", "allow_overwrite"});
    if (!overName.empty() && !ReadBoolArg(doc, overName, overwrite))
        return INT_Memory_Error(kToFileTool, "ERR_BAD_OVERWRITE", "'" + overName + "' must be boolean/0/1/true/false.");
    int32_t createDirs = 1;
    const std::string dirName = INT_Memory_FirstPresent(doc, {"create_dirs", "mkdir", "createDirs"});
    if (!dirName.empty() && !ReadBoolArg(doc, dirName, createDirs))
        return INT_Memory_Error(kToFileTool, "ERR_BAD_CREATEDIRS", "'" + dirName + "' must be boolean/0/1/true/false.");
    const std::string resolved = UTL_ResolvePath(dest);
    if (resolved.empty())
        return INT_Memory_Error(kToFileTool, "ERR_BAD_PATH",
                                "UTL_ResolvePath returned empty result for destination_path.");
    if (resolved.rfind("ERR::", 0) == 0)
        return INT_Memory_Error(kToFileTool, "ERR_BAD_PATH", "Path resolve error: " + resolved);
    const std::wstring path = INT_Memory_Wide(resolved);
    if (path.empty())
        return INT_Memory_Error(kToFileTool, "ERR_BAD_PATH",
                                "destination_path could not be converted to a Windows path.");
    if (!MCP_MemoryKeyExists(key))
        return INT_Memory_Error(kToFileTool, "ERR_KEY_NOT_FOUND", "Memory key not found: '" + key + "'.");
    const std::wstring value = MCP_MemoryRecall(key);
    if (UTL_FileExistsW(path) && overwrite == 0) {
        return INT_Memory_Error(kToFileTool, "ERR_FILE_EXISTS",
                                "Destination file exists. Set overwrite=true to replace it.");
    }

    std::string bytes;
    if (const int32_t refused = EncodeForFile(doc, value, bytes))
        return refused;
    if (const int32_t refused = WriteMemoryFile(path, resolved, bytes, overwrite, createDirs))
        return refused;
    return INT_Memory_Completed(INT_Memory_Wide("Wrote memory key '" + key + "' to file '" + resolved +
                                                "'. LenW=" + std::to_string(value.size()) + "."));
}

int32_t FM_Memory_FromClipboard(int32_t doc) {
    const std::string key = INT_Memory_FirstText(
        doc, {"key", "destination_memory_key", "destination_key", "target_memory_key", "output_key", "output.key"});
    if (key.empty()) {
        return INT_Memory_Error(
            kFromClipTool, "ERR_MISSING_KEY",
            "Missing required argument 'key' (aliases: destination_memory_key, destination_key, target_memory_key).");
    }
    int32_t overwrite = 1;
    const std::string overName = INT_Memory_FirstPresent(doc, {"overwrite", "replace", "allow_overwrite"});
    if (!overName.empty()) {
        overwrite = ReadFlexBool(doc, overName);
        if (overwrite < 0) {
            return INT_Memory_Error(kFromClipTool, "ERR_BAD_OVERWRITE",
                                    "'" + overName + "' must be boolean/0/1/true/false.");
        }
    }
    int32_t mode = kModeAuto;
    if (INT_Memory_Present(doc, "persist_mode")) {
        std::string text;
        const bool read = INT_Memory_ReadText(doc, "persist_mode", text, 0);
        const std::string w = plain::Lower(plain::Trim(text));
        if (read && (w.empty() || w == "auto" || w == "default" || w == "keep"))
            mode = kModeAuto;
        else if (read && (w == "perm" || w == "permanent" || w == "persist" || w == "persistent"))
            mode = kModePermanent;
        else if (read && (w == "temp" || w == "temporary"))
            mode = kModeTemporary;
        else
            return INT_Memory_Error(kFromClipTool, "ERR_BAD_PERSIST", "'persist_mode' must be auto|temp|permanent.");
    }
    int32_t ttl = 0;
    const std::string ttlName = INT_Memory_FirstPresent(doc, {"ttl_seconds", "ttl", "ttlSeconds"});
    if (!ttlName.empty() && !ToolArgs(doc).ReadInt(ttlName, -2147483647, 0, ttl))
        ttl = 0;
    if (ttl < 0)
        ttl = 0;
    const std::wstring text = INT_ClipboardGetText();
    if (text.empty()) {
        return INT_Memory_Error(kFromClipTool, "ERR_CLIPBOARD_EMPTY",
                                "Clipboard is empty or does not contain text content.");
    }
    int32_t found = 0;
    const int32_t existingPermanent = AutoPersist(key, &found);
    if (found && overwrite == 0) {
        return INT_Memory_Error(kFromClipTool, "ERR_TARGET_EXISTS",
                                "Destination key exists. Set overwrite=true to replace it.");
    }
    const int32_t persist = mode == kModePermanent ? 1 : mode == kModeTemporary ? 0 : existingPermanent;
    if (persist)
        ttl = 0;
    if (MCP_MemoryStore(key, text, persist, ttl, 0) == 0)
        return INT_Memory_Error(kFromClipTool, "ERR_STORE_FAILED",
                                "Failed to store clipboard content into memory key.");
    return INT_Memory_Completed(
        INT_Memory_Wide("Stored clipboard text into memory key '" + key + "'. LenW=" + std::to_string(text.size()) +
                        ", Persist=" + (persist ? "PERMANENT" : "TEMPORARY") + ", TTL=" + std::to_string(ttl) + "."));
}

int32_t FM_Memory_ToClipboard(int32_t doc) {
    const std::string key = INT_Memory_FirstText(doc, {"key", "source_key", "source_memory_key", "memory_key"});
    if (key.empty()) {
        return INT_Memory_Error(
            kToClipTool, "ERR_MISSING_KEY",
            "Missing required argument 'key' (aliases: source_key, source_memory_key, memory_key).");
    }
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    MCP_MemoryRecallEx(key, found, isTemp, type);
    if (!found)
        return INT_Memory_Error(kToClipTool, "ERR_KEY_NOT_FOUND", "Memory key not found: " + key);
    const std::wstring value = MCP_MemoryRecall(key);
    if (!HTP_SetClipboard(value))
        return INT_Memory_Error(kToClipTool, "ERR_CLIPBOARD_FAILED", "The clipboard could not be written.");
    return INT_Memory_Completed(INT_Memory_Wide("Copied memory key '" + key + "' (" + type + ") to clipboard. " +
                                                "LenW=" + std::to_string(value.size()) + "."));
}

int32_t FM_Memory_GetLines(int32_t doc) {
    std::string key;
    INT_Memory_ReadText(doc, "key", key, 1);
    key = plain::Trim(key);
    if (key.empty())
        return INT_Memory_Error(kGetLinesTool, "ERR_MISSING_KEY", "The 'key' parameter is required.");
    int32_t from = 1;
    int32_t to = -1;
    if (INT_Memory_Present(doc, "from_line")) {
        if (!ReadIntArg(doc, "from_line", from)) {
            return INT_Memory_Error(kGetLinesTool, "ERR_BAD_FROM_LINE",
                                    "'from_line' must be a number or numeric string.");
        }
        if (from <= 0)
            return INT_Memory_Error(kGetLinesTool, "ERR_BAD_FROM_LINE", "'from_line' must be a positive integer.");
    }
    if (INT_Memory_Present(doc, "to_line")) {
        if (!ReadIntArg(doc, "to_line", to))
            return INT_Memory_Error(kGetLinesTool, "ERR_BAD_TO_LINE", "'to_line' must be a number or numeric string.");
        if (to <= 0)
            return INT_Memory_Error(kGetLinesTool, "ERR_BAD_TO_LINE", "'to_line' must be a positive integer.");
    }
    if (to > 0 && to < from) {
        return INT_Memory_Error(kGetLinesTool, "ERR_BAD_RANGE",
                                "'to_line' must be greater than or equal to 'from_line'.");
    }
    std::wstring value = MCP_MemoryRecall(key);
    if (value.empty() && !MCP_MemoryKeyExists(key))
        return INT_Memory_Error(kGetLinesTool, "ERR_KEY_NOT_FOUND", "Key '" + key + "' not found in memory store.");
    value = plain::ReplaceAll(value, L"\\r\\n", L"\n");
    value = plain::ReplaceAll(value, L"\\n", L"\n");
    value = plain::ReplaceAll(value, L"\\r", L"\n");
    value = plain::ReplaceAll(value, L"\r\n", L"\n");
    value = plain::ReplaceAll(value, L"\r", L"\n");
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (true) {
        const size_t lf = value.find(L'\n', start);
        if (lf == std::wstring::npos) {
            lines.push_back(value.substr(start));
            break;
        }
        lines.push_back(value.substr(start, lf - start));
        start = lf + 1;
    }
    const int32_t count = static_cast<int32_t>(lines.size());
    if (to == -1 || to > count)
        to = count;
    std::wstring out;
    for (int32_t i = from; i <= to; ++i) {
        if (i > from)
            out += L"\r\n";
        out += lines[static_cast<size_t>(i - 1)];
    }
    return INT_Memory_Completed(out);
}
