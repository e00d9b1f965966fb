#include "tools/registry/tool_io_source.h"

#include <span>
#include <vector>

#include "config/wildcard.h"
#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "json/json.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "core/plain_text.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"

using plain::Lower;
using plain::Trim;
using plain::Utf8;
using plain::Wide;

namespace {

bool Err(std::string& code, std::wstring& message, const std::string& c, const std::wstring& m) {
    INT_IO_SetError(code, message, c, m);
    return false;
}

// UTF-16 of UTF-8 text: exact when the text is well-formed, otherwise with replacement characters.
std::wstring Utf16Of(const std::string& utf8) {
    std::wstring w;
    if (!INT_IO_DecodeUtf8Strict(utf8, w)) {
        w = W_JSON_Utf8ToWString(utf8);
    }
    return w;
}

std::string Utf8Of(const std::wstring& text) {
    std::string s;
    if (!INT_IO_Utf16ToUtf8(text, s)) {
        s = Utf8(text);
    }
    return s;
}

// The first of `names` the call sends (nullptr when none) and, in `count`, how many of them it sends.
const char* FirstPresent(const ToolArgs& args, std::span<const char* const> names, int32_t& count) {
    const char* first = nullptr;
    count = 0;
    for (const char* name : names) {
        if (args.Has(name)) {
            ++count;
            if (first == nullptr) {
                first = name;
            }
        }
    }
    return first;
}

int32_t EncodingId(const std::string& mode, int32_t bom) {
    if (mode == "ansi") {
        return 1;
    }
    if (mode == "utf8") {
        return bom != 0 ? 2 : 5;
    }
    if (mode == "utf16le") {
        return bom != 0 ? 3 : 4;
    }
    return 6;
}

// --- standard selection

// The argument names of the direct text: the tool's own name first, then the aliases "text" and "value" share.
std::vector<std::string> TextArgNames(const std::string& argName) {
    if (Lower(argName) == "text") {
        return {argName, "input_text", "value"};
    }
    if (Lower(argName) == "value") {
        return {argName, "text", "input_text"};
    }
    return {argName};
}

// Which source arguments a call sends, group by group.
struct SourceArgs {
    const char* file = nullptr;  // the first file argument sent
    const char* memory = nullptr;
    std::string text;  // the first direct-text name sent
    int32_t files = 0;
    int32_t memories = 0;
    int32_t texts = 0;
    bool hasType = false;  // the legacy pair
    bool hasName = false;

    int32_t Groups() const { return (files > 0 ? 1 : 0) + (memories > 0 ? 1 : 0) + (texts > 0 ? 1 : 0); }
};

SourceArgs FindSourceArgs(const ToolArgs& args, const std::vector<std::string>& textNames) {
    SourceArgs s;
    s.file = FirstPresent(args, kSourceFileArgs, s.files);
    s.memory = FirstPresent(args, kSourceMemoryArgs, s.memories);
    for (const std::string& name : textNames) {
        if (args.Has(name)) {
            if (s.texts++ == 0) {
                s.text = name;
            }
        }
    }
    s.hasType = args.Has("source_type");
    s.hasName = args.Has("source_name");
    if (s.files > 0 && (s.memories > 0 || s.texts > 0) && args.Has("output_kind")) {
        std::string outputKind;
        args.ReadIoPath("output_kind", outputKind);
        if (Lower(Trim(outputKind)) == "same") {
            s.files = 0;  // the file arguments name the output, not the source
            s.file = nullptr;
        }
    }
    return s;
}

// The refusals of a call that sends too many sources or mixes the legacy pair with the preferred arguments.
bool CheckSourceArgs(const SourceArgs& s, const std::wstring& wArg, std::string& code, std::wstring& message) {
    if (s.files > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple file parameters provided. Use only the standard parameter 'file_path'.");
    }
    if (s.memories > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple memory parameters provided. Use only the standard parameter 'source_memory_key'.");
    }
    if (s.texts > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple direct-text parameters provided. Use only the standard parameter '" + wArg + L"'.");
    }
    if (s.Groups() > 0 && (s.hasType || s.hasName)) {
        return Err(
            code, message, "MIXED_SOURCE_STYLES",
            L"Do not mix legacy source_type/source_name with preferred file_path/source_memory_key/" + wArg + L".");
    }
    if (s.Groups() > 1) {
        return Err(code, message, "MULTIPLE_SOURCES",
                   L"Exactly one input source must be provided (file_path OR source_memory_key OR " + wArg + L").");
    }
    return true;
}

bool ReadFileSource(const ToolArgs& args,
                    const char* argName,
                    int32_t& kind,
                    std::wstring& name,
                    std::string& code,
                    std::wstring& message) {
    std::string value;
    switch (args.ReadIoPath(argName, value)) {
        case 1:
            kind = kIoSourceFile;
            name = Utf16Of(Trim(value));
            return true;
        case 2:
            return Err(code, message, "INVALID_PARAMETER", L"Parameter 'file_path' must not be empty.");
        case 0:
            return Err(code, message, "MISSING_PARAMETER", L"Parameter 'file_path' is missing.");
        default:
            return Err(code, message, "INVALID_PARAMETER", L"Parameter 'file_path' must be a string.");
    }
}

bool ReadMemorySource(const ToolArgs& args,
                      const char* argName,
                      int32_t& kind,
                      std::wstring& name,
                      std::string& code,
                      std::wstring& message) {
    std::string value;
    switch (args.ReadIoMemoryKey(argName, value)) {
        case 1:
            kind = kIoSourceMemory;
            name = Utf16Of(Trim(value));
            return true;
        case 2:
            return Err(code, message, "INVALID_PARAMETER", L"Parameter 'source_memory_key' must not be empty.");
        case -1:
            return Err(code, message, "INVALID_PARAMETER",
                       L"Parameter 'source_memory_key' must be a string (or object with {key|name|value}).");
        default:
            return Err(code, message, "MISSING_PARAMETER", L"Parameter 'source_memory_key' is missing.");
    }
}

// Any JSON value is a direct text: strings as sent, null as "", an object's "value" member, others as JSON.
bool ReadDirectText(const ToolArgs& args,
                    const std::string& argName,
                    const std::wstring& wArg,
                    int32_t& kind,
                    std::wstring& text,
                    std::string& code,
                    std::wstring& message) {
    std::string value;
    if (INT_IO_ReadJsonTextAnyByPath(args.doc(), ToolArgs::Path(argName), 1, value) == -1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Parameter '" + wArg + L"' must be a string (or any JSON value).");
    }
    kind = kIoSourceText;
    text = Utf16Of(value);
    return true;
}

// The legacy pair: source_type "memory" or "file" (any case) and a source_name.
bool ReadLegacySource(const ToolArgs& args,
                      const SourceArgs& s,
                      int32_t& kind,
                      std::wstring& name,
                      std::string& code,
                      std::wstring& message) {
    if (!s.hasType || !s.hasName) {
        return Err(code, message, "MISSING_PARAMETER",
                   L"Legacy source style requires both 'source_type' and 'source_name'.");
    }
    std::string type;
    if (args.ReadIoText("source_type", true, type) == -1) {
        return Err(code, message, "INVALID_PARAMETER", L"Parameter 'source_type' must be a string.");
    }
    type = Lower(Trim(type));
    std::string value;
    const int32_t nameStatus =
        type == "file" ? args.ReadIoPath("source_name", value) : args.ReadIoText("source_name", true, value);
    if (nameStatus == -1) {
        return Err(code, message, "INVALID_PARAMETER", L"Parameter 'source_name' must be a string.");
    }
    value = Trim(value);
    if (type.empty()) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Parameter 'source_type' must not be empty. Allowed: 'memory' or 'file'.");
    }
    if (value.empty()) {
        return Err(code, message, "INVALID_PARAMETER", L"Parameter 'source_name' must not be empty.");
    }
    if (type != "memory" && type != "file") {
        return Err(code, message, "INVALID_PARAMETER", L"Unsupported 'source_type'. Allowed: 'memory' or 'file'.");
    }
    kind = type == "memory" ? kIoSourceMemory : kIoSourceFile;
    name = Utf16Of(value);
    return true;
}

// --- strict selection

// The strict selector also takes a bare "key" as a memory key.
constexpr const char* kStrictMemoryArgs[] = {kSourceMemoryArgs[0], kSourceMemoryArgs[1], kSourceMemoryArgs[2], "key"};
constexpr const char* kStrictTextArgs[] = {"text", "input"};

std::wstring StrictNotStringMessage(const char* argName) {
    if (std::string(argName) == "source_memory_key") {
        return L"Parameter 'source_memory_key' must be a string (or object with {key|name|value}).";
    }
    return L"Parameter '" + Wide(argName) + L"' must be a string.";
}

// One member of the strict selector, read as the JSON parser decoded it: a string, number or boolean as its
// text, null as "", trimmed and without one pair of surrounding double quotes. Arrays and objects are refused.
bool ReadStrictMember(const ToolArgs& args,
                      const char* argName,
                      std::string& value,
                      std::string& code,
                      std::wstring& message) {
    if (args.ReadText(argName, value) != ArgStatus::kRead) {
        return Err(code, message, "INVALID_PARAMETER", StrictNotStringMessage(argName));
    }
    return true;
}

// The strict groups: at most one argument per group and one group per call.
bool CheckStrictGroups(int32_t files, int32_t memories, int32_t texts, std::string& code, std::wstring& message) {
    if (files > 1) {
        return Err(code, message, "INVALID_PARAMETER", L"Provide only ONE of: file_path / source_file / path.");
    }
    if (memories > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Provide only ONE of: source_memory_key / memory_key / source_key / key.");
    }
    if (texts > 1) {
        return Err(code, message, "INVALID_PARAMETER", L"Provide only ONE of: text / input.");
    }
    if ((files > 0 ? 1 : 0) + (memories > 0 ? 1 : 0) + (texts > 0 ? 1 : 0) > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Mixed input sources. Provide exactly ONE source group (file OR memory OR text).");
    }
    return true;
}

// The kind and name (file, memory) or the direct text the strict selector picked; `fallbackText` when the call
// names no source.
bool PickStrictSource(const ToolArgs& args,
                      const std::wstring& fallbackText,
                      int32_t& kind,
                      std::wstring& name,
                      std::wstring& direct,
                      std::string& code,
                      std::wstring& message) {
    int32_t files = 0;
    int32_t memories = 0;
    int32_t texts = 0;
    const char* file = FirstPresent(args, kSourceFileArgs, files);
    const char* memory = FirstPresent(args, kStrictMemoryArgs, memories);
    const char* text = FirstPresent(args, kStrictTextArgs, texts);
    if (!CheckStrictGroups(files, memories, texts, code, message)) {
        return false;
    }
    std::string value;
    if (file != nullptr) {
        if (!ReadStrictMember(args, file, value, code, message)) {
            return false;
        }
        if (value.empty()) {
            return Err(code, message, "INVALID_PARAMETER", L"File path must not be empty.");
        }
        kind = kIoSourceFile;
        name = Utf16Of(value);
    } else if (memory != nullptr) {
        if (!ReadStrictMember(args, memory, value, code, message)) {
            return false;
        }
        if (value.empty()) {
            return Err(code, message, "INVALID_PARAMETER", L"Memory key must not be empty.");
        }
        kind = kIoSourceMemory;
        name = Utf16Of(value);
    } else if (text != nullptr) {
        if (!ReadStrictMember(args, text, value, code, message)) {
            return false;
        }
        kind = kIoSourceText;
        direct = Utf16Of(value);
    } else if (!fallbackText.empty()) {
        kind = kIoSourceText;
        direct = fallbackText;
    } else {
        return Err(code, message, "MISSING_PARAMETER",
                   L"No input source specified (file_path/source_memory_key/text).");
    }
    return true;
}

// --- loading

bool LoadMemorySource(const std::wstring& name,
                      std::wstring& text,
                      std::string& pack,
                      std::string& code,
                      std::wstring& message) {
    const std::string key = Trim(Utf8Of(name));
    if (key.empty()) {
        return Err(code, message, "INVALID_PARAMETER", L"Memory key is empty.");
    }
    if (!INT_IO_MemoryAvailable()) {
        return Err(code, message, kMemoryUnavailableCode, kMemoryUnavailableMessage);
    }
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    const std::string value = INT_IO_MemoryRecallEx(key, found, fromMemory, type);
    if (found == 0) {
        return Err(code, message, "MEMORY_KEY_NOT_FOUND", L"Memory key not found: '" + Utf16Of(key) + L"'.");
    }
    text = Utf16Of(value);
    INT_OutcomePack_Set(pack, "mem_is_temp", fromMemory != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "mem_persistence", type);
    return true;
}

// What the file's bytes told about their encoding, for the outcome and for writing a result back alike.
void RecordFileFacts(std::string& pack,
                     const std::string& resolved,
                     size_t byteCount,
                     const std::string& mode,
                     int32_t bom,
                     const std::string& style) {
    INT_OutcomePack_Set(pack, "path_abs", resolved);
    INT_OutcomePack_Set(pack, "file_bytes_len", std::to_string(byteCount));
    INT_OutcomePack_Set(pack, "file_enc_mode", mode == "utf8" && bom != 0 ? "utf8bom" : mode);
    INT_OutcomePack_Set(pack, "file_bom_utf16le", mode == "utf16le" && bom != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "file_bom_utf16be", mode == "utf16be" && bom != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "file_bom_utf8", mode == "utf8" && bom != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "file_analyze_ok", "1");
    INT_OutcomePack_Set(pack, "file_enc_id", std::to_string(EncodingId(mode, bom)));
    INT_OutcomePack_Set(pack, "file_bom_flag", bom != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "file_line_ending", style);
}

bool LoadFileSource(const std::wstring& name,
                    const std::string& decoding,
                    std::wstring& text,
                    std::string& pack,
                    std::string& rawBytes,
                    std::string& code,
                    std::wstring& message) {
    const std::string path = Utf8Of(name);
    if (path.empty()) {
        return Err(code, message, "INVALID_PARAMETER", L"File path is empty.");
    }
    if (INT_IO_PathHasTraversal(path)) {
        return Err(code, message, "PATH_TRAVERSAL", L"Path traversal ('..') is not allowed in file_path.");
    }
    const std::string resolved = UTL_ResolvePath(path);
    if (resolved.empty() || resolved.compare(0, 5, "ERR::") == 0) {
        return Err(code, message, "BAD_PATH", L"file_path could not be resolved.");
    }
    const std::wstring resolved16 = Utf16Of(resolved);
    if (UTL_ReadFileBytesW(resolved16, rawBytes) == 0) {
        return Err(code, message, "FILE_READ_ERROR", L"File not found, locked, or not readable: " + resolved16);
    }
    std::string mode;
    int32_t bom = 0;
    std::string style;
    if (!INT_IO_DecodeTextBytes(rawBytes, decoding, text, mode, bom, style, code, message)) {
        return false;
    }
    RecordFileFacts(pack, resolved, rawBytes.size(), mode, bom, style);
    return true;
}

}  // namespace

void INT_IO_SetError(std::string& code,
                     std::wstring& message,
                     const std::string& newCode,
                     const std::wstring& newMessage) {
    code = newCode;
    message = newMessage;
}

std::string INT_IO_SourceKindName(int32_t kind) {
    switch (kind) {
        case kIoSourceText:
            return "text";
        case kIoSourceMemory:
            return "memory";
        case kIoSourceFile:
            return "file";
        default:
            return "none";
    }
}

bool INT_IO_PathHasTraversal(const std::string& path) {
    const std::string p = UTL_ReplaceAll(Lower(Trim(path)), "/", "\\");
    if (p.empty()) {
        return false;
    }
    return p == ".." || p.compare(0, 3, "..\\") == 0 || p.find("\\..\\") != std::string::npos ||
           (p.size() >= 3 && p.compare(p.size() - 3, 3, "\\..") == 0);
}

bool MCP_IO_SelectSource(int32_t doc,
                         const std::string& textArgName,
                         int32_t& kind,
                         std::wstring& name,
                         std::wstring& text,
                         std::string& code,
                         std::wstring& message) {
    kind = kIoSourceNone;
    name.clear();
    text.clear();
    code.clear();
    message.clear();
    std::string argName = Trim(textArgName);
    if (argName.empty()) {
        argName = "text";
    }
    const std::wstring wArg = Wide(argName);
    const ToolArgs args(doc);
    const SourceArgs s = FindSourceArgs(args, TextArgNames(argName));
    if (!CheckSourceArgs(s, wArg, code, message)) {
        return false;
    }
    if (s.Groups() == 0 && !s.hasType && !s.hasName) {
        kind = kIoSourceText;
        return true;
    }
    if (s.files > 0) {
        return ReadFileSource(args, s.file, kind, name, code, message);
    }
    if (s.memories > 0) {
        return ReadMemorySource(args, s.memory, kind, name, code, message);
    }
    if (s.texts > 0) {
        return ReadDirectText(args, s.text, wArg, kind, text, code, message);
    }
    return ReadLegacySource(args, s, kind, name, code, message);
}

bool MCP_IO_SelectSourceStrict(int32_t doc,
                               const std::wstring& fallbackText,
                               int32_t flags,
                               int32_t& kind,
                               std::wstring& name,
                               std::wstring& text,
                               std::string& pack,
                               std::string& rawBytes,
                               std::string& code,
                               std::wstring& message) {
    kind = kIoSourceNone;
    name.clear();
    text.clear();
    pack.clear();
    rawBytes.clear();
    code.clear();
    message.clear();
    std::wstring direct;
    if (!PickStrictSource(ToolArgs(doc), fallbackText, kind, name, direct, code, message)) {
        return false;
    }
    if (!MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, rawBytes, code, message, std::string(), 0)) {
        if (code.empty()) {
            code = "LOAD_FAILED";
        }
        if (message.empty()) {
            message = L"Failed to load input source.";
        }
        return false;
    }
    if (flags != 0) {
        INT_IO_ApplyTextNormalization(flags, text, pack, code, message);
    }
    return true;
}

bool INT_IO_ApplyTextNormalization(int32_t flags,
                                   std::wstring& text,
                                   std::string& pack,
                                   std::string& code,
                                   std::wstring& message) {
    code.clear();
    message.clear();
    if (flags == 0) {
        INT_OutcomePack_Set(pack, "norm_flags", "0");
        return true;
    }
    bool nulRemoved = false;
    bool eolChanged = false;
    bool lfAdded = false;
    if ((flags & kIoNormRemoveNul) != 0 && text.find(L'\0') != std::wstring::npos) {
        std::wstring kept;
        kept.reserve(text.size());
        for (wchar_t c : text) {
            if (c != L'\0') {
                kept.push_back(c);
            }
        }
        text.swap(kept);
        nulRemoved = true;
    }
    if ((flags & kIoNormEolToLf) != 0 && text.find(L'\r') != std::wstring::npos) {
        INT_IO_ConvertLineEndings(text, L"\n");
        eolChanged = true;
    }
    if ((flags & kIoNormFinalLf) != 0 && !text.empty() && text.back() != L'\n') {
        text.push_back(L'\n');
        lfAdded = true;
    }
    INT_OutcomePack_Set(pack, "norm_flags", std::to_string(flags));
    if (eolChanged) {
        INT_OutcomePack_Set(pack, "norm_eol", "LF");
    }
    if (nulRemoved) {
        INT_OutcomePack_Set(pack, "norm_nul_removed", "1");
    }
    if (lfAdded) {
        INT_OutcomePack_Set(pack, "norm_trailing_lf", "1");
    }
    return true;
}

bool MCP_IO_ReadSourceTextW(int32_t kind,
                            const std::wstring& name,
                            const std::wstring& directText,
                            std::wstring& text,
                            std::string& pack,
                            std::string& rawBytes,
                            std::string& code,
                            std::wstring& message,
                            const std::string& decoding,
                            int32_t normalizeEol) {
    text.clear();
    pack.clear();
    rawBytes.clear();
    code.clear();
    message.clear();
    if (kind != kIoSourceText && kind != kIoSourceMemory && kind != kIoSourceFile) {
        return Err(code, message, "INTERNAL_ERROR", L"MCP_IO_ReadSourceTextW: Unsupported SrcKind.");
    }
    INT_OutcomePack_Set(pack, "src_kind", INT_IO_SourceKindName(kind));
    INT_OutcomePack_Set(pack, "src_kind_id", std::to_string(kind));
    INT_OutcomePack_Set(pack, "src_name", Utf8Of(name));
    bool loaded = true;
    if (kind == kIoSourceText) {
        text = directText;
        INT_OutcomePack_Set(pack, "src_direct", "1");
    } else if (kind == kIoSourceMemory) {
        loaded = LoadMemorySource(name, text, pack, code, message);
    } else {
        loaded = LoadFileSource(name, decoding, text, pack, rawBytes, code, message);
    }
    if (loaded && text.find(L'\0') != std::wstring::npos) {
        loaded = Err(code, message, "BINARY_INPUT", L"Text input contains an embedded NUL character.");
    }
    if (!loaded) {
        text.clear();
        rawBytes.clear();
        return false;
    }
    if (normalizeEol != 0) {
        INT_IO_ConvertLineEndings(text, L"\n");
        INT_OutcomePack_Set(pack, "norm_eol", "LF");
    } else {
        INT_OutcomePack_Set(pack, "norm_eol", "KEEP");
    }
    INT_OutcomePack_Set(pack, "text_chars", std::to_string(text.size()));
    return true;
}
