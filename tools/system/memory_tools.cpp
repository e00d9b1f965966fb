// MemoryTools frame: schema registration, the family dispatcher, the Format tool and the helpers the handler
// files share.
#include "tools/system/memory_tools.h"

#include <windows.h>

#include <algorithm>

#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_table.h"
#include "tools/registry/tools_list.h"
#include "tools/system/memory_internal.h"
#include "tools/system/memory_store.h"
#include "tools/system/memory_tools_internal.h"

namespace {

constexpr char kDispatcherTool[] = "MemoryTools::(dispatcher)";
constexpr char kFormatTool[] = "MemoryTools::Format";
constexpr size_t kMaxCollectedKeyBytes = 255;  // keys longer than this are not collected by Format

using Param = ToolParamSpec;

const Param kOutName{L"output_name", L"string", 0,
                     L"Optional output target name (memory key or file path depending on output_kind)."};
const Param kOutKind{L"output_kind", L"string", 0,
                     L"Optional output routing. One of: 'text'|'memory'|'file'|'same'. Default: text."};
const Param kOutMemory{L"output_memory_key", L"string", 0,
                       L"Optional output target (synonym). Sets output_kind='memory' and output_name=<this key>."};
const Param kOutFile{L"output_file_path", L"string", 0,
                     L"Optional output target (synonym). Sets output_kind='file' and output_name=<this path>."};

const ToolRow kRows[] = {
    {L"MemoryTools::Store",
     L"Store Memory Value",
     L"Stores a text value under a memory key. Input can be supplied as direct text (text), "
     L"a file (file_path), or an existing memory key (source_memory_key). Exactly ONE input "
     L"source must be supplied. Supports TEMP/PERMANENT persistence, optional TTL, overwrite/append, "
     L"and optional output routing.",
     &FM_Memory_Store,
     {{L"key", L"string", 1, L"Destination memory key to store into."},
      {L"text", L"string", 0,
       L"Input source (optional). Plain text to store. Exactly ONE input source must be supplied."},
      {L"source_memory_key", L"string", 0,
       L"Input source (optional). Memory key to read text from. Exactly ONE input source must be supplied."},
      {L"file_path", L"string", 0,
       L"Input source (optional). File path to read text from (BaseDir-aware). Exactly ONE input source must "
       L"be supplied."},
      {L"persist_mode", L"string", 0, L"Optional. Persistence selector. One of: 'temp'|'persistent'. Default: temp."},
      {L"persistent", L"string", 0,
       L"Optional. Boolean flag for persistence. Accepts: true/false/1/0/'yes'/'no'. TRUE -> persistent, FALSE "
       L"-> temp. Default: temp."},
      {L"persistence", L"string", 0,
       L"Optional (legacy). String selector: 'TEMP' or 'PERMANENT'. If set, it overrides defaults."},
      {L"ttl_seconds", L"integer", 0,
       L"Optional. Time-to-live in seconds for TEMP entries. 0 means no expiry. Default: 0."},
      {L"overwrite", L"boolean", 0, L"Optional. Boolean flag. Overwrite destination key if it exists. Default: TRUE."},
      {L"append", L"boolean", 0,
       L"Optional. Boolean flag. If TRUE, appends to an existing key instead of replacing it. Default: FALSE."},
      {L"append_delimiter", L"string", 0,
       L"Optional. Delimiter inserted between old and new text when append=TRUE. Default: CRLF."},
      kOutKind,
      kOutName,
      kOutMemory,
      kOutFile}},
    {L"MemoryTools::Recall",
     L"Recall Memory Value",
     L"Recalls a text value from the MCP memory bank by key. Supports robust key synonyms, "
     L"optional default_value, optional truncation (max_chars), optional raw return, and optional output "
     L"routing.",
     &FM_Memory_Recall,
     {{L"key", L"string", 0,
       L"Memory key to recall. Common system key: BaseDir. Synonyms accepted: source_key, source_memory_key, "
       L"memory_key."},
      {L"source_key", L"string", 0, L"Legacy synonym for key."},
      {L"source_memory_key", L"string", 0, L"Synonym for key."},
      {L"memory_key", L"string", 0, L"Synonym for key."},
      {L"default_value", L"string", 0, L"Optional. If key not found, this value is returned instead of an error."},
      {L"max_chars", L"integer", 0,
       L"Optional. If >0, truncates the returned value in payload to this number of characters."},
      {L"raw", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, response text is ONLY the value "
       L"(not JSON payload). Default: false."},
      kOutKind,
      kOutName,
      kOutMemory,
      kOutFile}},
    {L"MemoryTools::Delete",
     L"Delete Memory Keys",
     L"Deletes memory entries by key or wildcard pattern (*,?). Supports targeting temp/permanent/both, "
     L"dry-run mode, optional listing of matched keys, and output routing.",
     &FM_Memory_Delete,
     {{L"key", L"string", 0, L"Key or wildcard pattern (*,?) to delete. Example: 'session_*' or 'mykey'."},
      {L"pattern", L"string", 0, L"Optional synonym for 'key'. Prefer 'key'."},
      {L"persistence_filter", L"string", 0,
       L"Optional. Target storage: 'temp'|'temporary'|'permanent'|'persistent'|'both' (default: both)."},
      {L"persistent", L"string", 0,
       L"Legacy boolean selector. TRUE=permanent only, FALSE=temp only. If omitted, target defaults to both."},
      {L"dry_run", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, no deletion is performed; counts "
       L"and optional list are returned."},
      {L"list_max", L"integer", 0,
       L"Optional. If >0, includes up to N matching keys in payload (across both storages)."},
      kOutKind,
      kOutName,
      kOutMemory,
      kOutFile}},
    {L"MemoryTools::ListKeys",
     L"List Memory Keys",
     L"Lists memory keys from TEMP and/or PERMANENT storage. Supports wildcard pattern and persistence "
     L"filters. By default returns a JSON array of strings for maximum compatibility.",
     &FM_Memory_ListKeys,
     {{L"persistence", L"string", 0, L"Legacy filter: 'PERMANENT'|'TEMPORARY'|'ALL'. Default: ALL."},
      {L"persistence_filter", L"string", 0,
       L"Optional. Target: 'temp'|'temporary'|'permanent'|'persistent'|'both'|'all'. Default: both/all."},
      {L"key", L"string", 0, L"Optional. Wildcard pattern (*,?) to filter keys. Empty means all."},
      {L"pattern", L"string", 0, L"Optional synonym for 'key'."},
      {L"raw", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, returns CRLF-separated string "
       L"instead of JSON array. Default: false."},
      {L"with_meta", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If TRUE, returns {keys:[...], "
       L"meta:{...}} instead of plain array. Default: false."},
      kOutKind,
      kOutName,
      kOutMemory,
      kOutFile}},
    {L"MemoryTools::StoreFromFile",
     L"Store Content From File",
     L"Reads a file's entire content and stores it in a temporary memory cell.",
     &FM_Memory_StoreFromFile,
     {{L"source_path", L"string", 0, L"The full path of the file to read."},
      {L"destination_memory_key", L"string", 0, L"The key to store the content under."}}},
    {L"MemoryTools::FromFile",
     L"Read file into memory",
     L"Reads a file and stores its content into a memory key. Supports overwrite, persistence selection, and "
     L"TTL for temporary keys.",
     &FM_Memory_FromFile,
     {{L"source_path", L"string", 0, L"Source file path. Aliases accepted: file_path, path, source_file."},
      {L"destination_memory_key", L"string", 0,
       L"Destination memory key. Aliases accepted: destination_key, target_memory_key, key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite existing destination key. "
       L"Default: true. Aliases: replace, allow_overwrite."},
      {L"persist_mode", L"string", 0,
       L"Persistence mode: auto|temp|permanent. Default: auto. Aliases: persistMode, persistence, persist."},
      {L"ttl_seconds", L"number", 0,
       L"TTL in seconds for TEMP store. Default: 300. Aliases accepted: ttl, ttlSeconds."}}},
    {L"MemoryTools::ToFile",
     L"Write memory to file",
     L"Writes the content of a memory key to a file. Supports overwrite and optional directory creation.",
     &FM_Memory_ToFile,
     {{L"source_memory_key", L"string", 0, L"Source memory key. Aliases accepted: key, memory_key, source_key."},
      {L"destination_path", L"string", 0,
       L"Destination file path. Aliases accepted: file_path, path, target_path, destination_file."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite destination file if exists. "
       L"Default: true. Aliases: replace, allow_overwrite."},
      {L"create_dirs", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Create parent directories if missing. "
       L"Default: true. Aliases: mkdir, createDirs."},
      {L"encoding", L"string", 0,
       L"Optional output file encoding. If omitted, the tool preserves legacy behavior (raw UTF-16LE bytes, no "
       L"BOM). Supported: utf8, utf8bom, utf16le, utf16be, ansi. Use bom=true with utf16be to request its BOM."},
      {L"bom", L"boolean", 0,
       L"Write BOM if supported by chosen encoding (0/1/true/false). An explicit value overrides the BOM "
       L"implied by utf8bom; ANSI with bom=true is rejected."},
      {L"line_endings", L"string", 0,
       L"Line ending conversion mode: KEEP|LF|CR|CRLF. Applied when this option is provided."}}},
    {L"MemoryTools::ToClipboard",
     L"Copy Memory to Clipboard",
     L"Copies a memory value to the Windows clipboard (Unicode). "
     L"Argument: key (string). Implementation accepts aliases: source_key, source_memory_key, memory_key.",
     &FM_Memory_ToClipboard,
     {{L"key", L"string", 0,
       L"Memory key to copy to clipboard. Aliases accepted: source_key, source_memory_key, memory_key."}}},
    {L"MemoryTools::FromClipboard",
     L"Load Clipboard into Memory",
     L"Reads Unicode clipboard text and stores it into a memory key. "
     L"Default store: TEMP (ttl_seconds=0), but if destination key exists keep its state (TEMP/PERM).",
     &FM_Memory_FromClipboard,
     {{L"key", L"string", 0,
       L"Destination memory key. Aliases accepted: destination_memory_key, destination_key, target_memory_key."
       L" Also accepted: output_key, output.key."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Overwrite destination key if exists. "
       L"Default: TRUE. Aliases: replace, allow_overwrite."},
      {L"persist_mode", L"string", 0,
       L"auto|temp|permanent. Default auto (TEMP unless destination exists; then keep its state)."},
      {L"ttl_seconds", L"number", 0, L"TTL in seconds for TEMP stores. Default 0. Aliases: ttl, ttlSeconds."}}},
    {L"MemoryTools::GetLines",
     L"Get lines from memory",
     L"Returns a line range from a memory key. Supports from_line/to_line and normalizes line endings.",
     &FM_Memory_GetLines,
     {{L"key", L"string", 1, L"Memory key to read from."},
      {L"from_line", L"number", 0, L"1-based start line. Accepts number or numeric string. Default 1."},
      {L"to_line", L"number", 0,
       L"1-based end line (inclusive). Accepts number or numeric string. Default -1 (to end)."}}},
    {L"MemoryTools::JSON_Escape",
     L"Escape/Encode (Memory)",
     L"Escapes or encodes a memory value (json/base64/hex) and stores the result into a destination key. "
     L"Default encoding is json. Default destination is <key>_json (unless overwrite=true).",
     &FM_Memory_JSONEscape,
     {{L"source_key", L"string", 0, L"Memory key to read. Legacy alias: 'key'."},
      {L"destination_key", L"string", 0,
       L"Destination key. Aliases: output_key/output_memory_key/target_memory_key/output.key."},
      {L"encoding", L"string", 0, L"Encoding mode: json (default), base64, hex."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Allows in-place overwrite when "
       L"destination equals source. Aliases: in_place, output_overwrite, output.overwrite. Default: false."}}},
    {L"MemoryTools::JSON_Unescape",
     L"JSON Unescape (Memory)",
     L"Decode/unescape a memory value (base64/hex/json) and store the result. Default destination: remove "
     L"'_escaped' suffix or append '_binary'. Use overwrite=true for in-place.",
     &FM_Memory_JSONUnescape,
     {{L"source_key", L"string", 0, L"Memory key to read. Legacy synonym accepted by tool: 'key'."},
      {L"destination_key", L"string", 0,
       L"Where to store the result. Default: remove '_escaped' suffix or append '_binary' (unless "
       L"overwrite=true)."},
      {L"encoding", L"string", 0, L"Decoding/unescape mode: base64|hex|json. Default: base64."},
      {L"overwrite", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. Allows overwriting source key when "
       L"destination equals source. Aliases: in_place, output_overwrite, output.overwrite. Default: FALSE."},
      {L"persist_mode", L"string", 0,
       L"Persistence mode for storing the result: auto|temp|persistent. Default: auto (keep existing "
       L"destination state if any, otherwise TEMP)."}}},
    {L"MemoryTools::Format",
     L"Format Memory Storage",
     L"Clears all memory keys from both temporary and permanent storage. By default preserves the BaseDir "
     L"system key. Use initialize=true to also reset BaseDir to EXE path.",
     &FM_Memory_Format,
     {{L"initialize", L"boolean", 0,
       L"Optional. If TRUE, also deletes the BaseDir key and resets it to the EXE path. Default: false "
       L"(preserves BaseDir)."},
      {L"dry_run", L"boolean", 0, L"Optional. If TRUE, counts keys but does not delete. Default: false."}}},
};

const ToolTable kTable{"MemoryTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

// Older short words clients still send, each with the function word of the row it stands for.
struct Alias {
    const char* word;
    const char* rowWord;
};

const Alias kAliases[] = {
    {"get", "recall"},
    {"read", "recall"},
    {"del", "delete"},
    {"remove", "delete"},
    {"loadfile", "fromfile"},
    {"savefile", "tofile"},
    {"clipcopy", "toclipboard"},
    {"clippaste", "fromclipboard"},
    {"list", "listkeys"},
    {"keys", "listkeys"},
    {"lines", "getlines"},
    {"jsonescape", "json_escape"},
    {"jsonunescape", "json_unescape"},
    {"clearall", "format"},
    {"reset", "format"},
};

// The row a function word names, by the row's own word or by one of its aliases; nullptr when none.
const ToolRow* FindRow(const std::string& word) {
    for (const Alias& alias : kAliases) {
        if (word == alias.word)
            return MCP_FindToolRow(kTable, alias.rowWord);
    }
    return MCP_FindToolRow(kTable, word);
}

std::string FunctionWord(const std::string& name) {
    std::string lower = plain::Lower(plain::TrimWhite(name));
    const size_t sep = lower.find("::");
    std::string word = sep == std::string::npos ? lower : lower.substr(sep + 2);
    word = plain::Lower(plain::TrimWhite(word));
    std::string out;
    for (char c : word) {
        if (c == ' ')
            continue;
        out.push_back(c == '-' || c == '.' || c == ':' ? '_' : c);
    }
    const std::string prefix = "memorytools_";
    for (int i = 0; i < 2 && out.rfind(prefix, 0) == 0; ++i)
        out.erase(0, prefix.size());
    return out;
}

std::wstring ProgramFolderWithSlash() {
    std::wstring folder = UTL_GetProgramFolder();
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

}  // namespace

// --- shared helpers

bool INT_Memory_Present(int32_t doc, const std::string& name) {
    return ToolArgs(doc).Has(name);
}

bool INT_Memory_ReadText(int32_t doc, const std::string& name, std::string& text, int32_t required) {
    return ToolArgs(doc).ReadText(name, text) == ArgStatus::kRead && (required == 0 || !text.empty());
}

std::string INT_Memory_FirstText(int32_t doc, std::initializer_list<const char*> names, std::string* used) {
    for (const char* name : names) {
        std::string text;
        if (INT_Memory_ReadText(doc, name, text, 1)) {
            text = plain::Trim(text);
            if (!text.empty()) {
                if (used != nullptr)
                    *used = name;
                return text;
            }
        }
    }
    return std::string();
}

std::string INT_Memory_FirstPresent(int32_t doc, std::span<const char* const> names) {
    for (const char* name : names) {
        if (INT_Memory_Present(doc, name))
            return name;
    }
    return std::string();
}

int32_t INT_Memory_Error(const std::string& tool, const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("ERROR", UTL_FormatToolError(tool, code, message));
}

int32_t INT_Memory_ErrorW(const std::string& tool, const std::string& code, const std::wstring& message) {
    return INT_Memory_Error(tool, code, HTP_WideToUtf8(message));
}

int32_t INT_Memory_Completed(const std::wstring& text) {
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

bool INT_Memory_HasExplicitOutput(int32_t doc) {
    const ToolArgs args(doc);
    for (const char* name : kOutputTargetArgs) {
        if (!args.Has(name))
            continue;
        std::string text;
        if (args.ReadIoText(name, true, text) < 0)
            return true;
        if (!plain::Trim(text).empty())
            return true;
    }
    return false;
}

bool INT_Memory_HasExplicitOutputReading(int32_t doc) {
    for (const char* name : kOutputTargetArgs) {
        if (!INT_Memory_Present(doc, name))
            continue;
        // Arrays and objects read as their text here, which no ToolArgs reader allows.
        std::string text;
        if (JSON_ReadArgString(doc, ToolArgs::Path(name), text, 0, 0, 1, 1) == 1 && !plain::Trim(text).empty()) {
            return true;
        }
    }
    return false;
}

int32_t INT_Memory_RouteOutput(const std::string& tool,
                               int32_t doc,
                               int32_t response,
                               int32_t srcKind,
                               const std::wstring& srcName,
                               const std::wstring& text,
                               int32_t changed) {
    JsonDoc owned(response);
    const int32_t root = W_JSON_Node_GetRootNode(response);
    if (root == 0)
        return owned.release();
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    std::string code;
    std::wstring message;
    if (MCP_IO_SaveResultToResultNode(doc, root, srcKind, srcName, text, std::string(), std::string(), "utf8", "LF", 0,
                                      changed, outKind, outName, outPack, outcomeNode, code, message)) {
        return owned.release();
    }
    return INT_Memory_ErrorW(tool, code.empty() ? "OUTPUT_SAVE_FAILED" : code,
                             message.empty() ? L"Failed to store output." : message);
}

std::wstring INT_Memory_Wide(const std::string& utf8) {
    return HTP_Utf8ToWide(utf8);
}

std::string INT_Memory_Utf8(const std::wstring& text) {
    return HTP_WideToUtf8(text);
}

bool INT_Memory_EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           plain::Lower(text.substr(text.size() - suffix.size())) == plain::Lower(suffix);
}

int32_t INT_ArgHasText(int32_t doc, const std::string& path) {
    if (!INT_JsonPathExists(doc, path))
        return 0;
    std::string text;
    if (JSON_ReadArgString(doc, path, text, 0, 0) != 1)
        return 0;
    return plain::TrimWhite(text).empty() ? 0 : 1;
}

// --- registration

void INT_RegisterTool_Memory_StoreFromFile(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRow(tools, count, kTable, L"MemoryTools::StoreFromFile");
}

void INT_RegisterTools_Memory(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_MemoryToolTable() {
    return kTable;
}

// --- dispatcher

int32_t FM_Memory_Dispatcher(int32_t doc) {
    std::string name;
    if (JSON_ReadArgString(doc, "params.name", name, 0, 1) != 1 || name.empty())
        return INT_Memory_Error(kDispatcherTool, "MISSING_NAME", "Missing params.name.");
    const std::string word = FunctionWord(name);
    const ToolRow* row = FindRow(word);
    if (row != nullptr)
        return row->handler(doc);
    return INT_Memory_Error(
        kDispatcherTool, "UNKNOWN_FUNCTION",
        "MemoryTools function not found: " + word + INT_FindClosestToolInCategory("MemoryTools", word));
}

// --- Format

int32_t FM_Memory_Format(int32_t doc) {
    const ToolArgs args(doc);
    const int32_t initialize = args.Flag("initialize", false) ? 1 : 0;
    const int32_t dryRun = args.Flag("dry_run", false) ? 1 : 0;

    std::wstring baseDir;
    int32_t preserved = 0;
    if (initialize == 0) {
        int32_t found = 0;
        int32_t isTemp = 0;
        std::string type;
        const std::string old = MCP_MemoryRecallEx("BaseDir", found, isTemp, type);
        if (!old.empty()) {
            baseDir = INT_Memory_Wide(old);
            preserved = 1;
        }
    }

    int32_t permFound = 0;
    int32_t permDeleted = 0;
    int32_t permFailed = 0;
    for (const std::wstring& file : INT_Memory_ListFolderFiles(L"*.*")) {
        ++permFound;
        if (dryRun == 0) {
            if (INT_Memory_DeleteFolderFile(file))
                ++permDeleted;
            else
                ++permFailed;
        }
    }
    const std::vector<std::string> keys =
        INT_Memory_CollectMapKeys([](const std::string& key) { return key.size() <= kMaxCollectedKeyBytes; });
    const int32_t tempFound = static_cast<int32_t>(keys.size());
    int32_t tempDeleted = 0;
    if (dryRun == 0) {
        for (const std::string& key : keys) {
            INT_Memory_RemoveMapKey(key);
            ++tempDeleted;
        }
        if (initialize != 0) {
            baseDir = ProgramFolderWithSlash();
            MCP_MemoryStore("BaseDir", baseDir, 1, 0, 0);
            MCP_Log(kLogInfo, L"MemoryTools::Format: BaseDir initialized to: " + baseDir);
            preserved = 1;
        } else if (baseDir.empty()) {
            baseDir = UTL_GetBaseDir();
            MCP_Log(kLogInfo, std::string("MemoryTools::Format: BaseDir recreated by self-heal mechanism"));
            preserved = 1;
        } else {
            MCP_MemoryStore("BaseDir", baseDir, 1, 0, 0);
            MCP_Log(kLogInfo, L"MemoryTools::Format: BaseDir restored to: " + baseDir);
        }
    }

    const ToolPayload report;
    if (!report) {
        return INT_Memory_Error(kFormatTool, "JSON_BUILD_FAILED",
                                "Failed to create payload doc: " + W_JSON_GetLastErrorTextUtf8());
    }
    report.SetText(L"mode", initialize != 0 ? L"initialized" : L"formatted");
    report.SetNumber(L"dry_run", dryRun != 0 ? 1 : 0);
    report.SetNumber(L"deleted.temp", tempFound);
    report.SetNumber(L"deleted.permanent", permFound);
    report.SetNumber(L"deleted.total", tempFound + permFound);
    report.SetNumber(L"deleted.applied.temp", tempDeleted);
    report.SetNumber(L"deleted.applied.permanent", permDeleted);
    report.SetNumber(L"deleted.applied.total", tempDeleted + permDeleted);
    report.SetNumber(L"deleted.failed.permanent", permFailed);
    report.SetNumber(L"basedir.preserved", preserved);
    report.SetText(L"basedir.value", baseDir);
    return report.Respond("COMPLETED", true);
}
