#include "tools/registry/tool_io_source.h"

#include <initializer_list>
#include <vector>

#include "config/wildcard.h"
#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "json/json.h"
#include "tools/registry/outcome.h"
#include "core/plain_text.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tools_list.h"

using plain::Lower;
using plain::Trim;
using plain::Utf8;
using plain::Wide;

namespace {

const std::string kArgs = "params.arguments.";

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

int32_t CountPresent(int32_t doc, std::initializer_list<std::string> paths) {
    int32_t n = 0;
    for (const std::string& p : paths) {
        n += INT_IO_ArgExists(doc, p);
    }
    return n;
}

std::string FirstPresent(int32_t doc, std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) {
        if (INT_IO_ArgExists(doc, p) != 0) {
            return p;
        }
    }
    return std::string();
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

// One member of the strict selector, read as the JSON parser decoded it: a string, number or boolean as its
// text, null as "", trimmed and without one pair of surrounding double quotes. False for arrays and objects.
bool ReadStrictMember(int32_t doc, const std::string& path, std::string& text) {
    int32_t status = 0;
    return INT_IO_ReadStringArg(doc, path, text, status);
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
    const std::string textPath = kArgs + argName;
    std::vector<std::string> aliases;
    if (Lower(argName) == "text") {
        aliases = {kArgs + "input_text", kArgs + "value"};
    } else if (Lower(argName) == "value") {
        aliases = {kArgs + "text", kArgs + "input_text"};
    }
    const std::wstring wArg = Wide(argName);

    int32_t files = CountPresent(doc, {kArgs + "path", kArgs + "file_path", kArgs + "source_file"});
    const int32_t memories =
        CountPresent(doc, {kArgs + "memory_key", kArgs + "source_memory_key", kArgs + "source_key"});
    int32_t texts = INT_IO_ArgExists(doc, textPath);
    for (const std::string& a : aliases) {
        texts += INT_IO_ArgExists(doc, a);
    }
    const bool hasType = INT_IO_ArgExists(doc, kArgs + "source_type") != 0;
    const bool hasName = INT_IO_ArgExists(doc, kArgs + "source_name") != 0;

    if (files > 0 && (memories > 0 || texts > 0) && INT_IO_ArgExists(doc, kArgs + "output_kind") != 0) {
        std::string outputKind;
        INT_IO_ReadPathArg(doc, kArgs + "output_kind", 1, outputKind);
        if (Lower(Trim(outputKind)) == "same") {
            files = 0;  // the file arguments name the output, not the source
        }
    }
    if (files > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple file parameters provided. Use only the standard parameter 'file_path'.");
    }
    if (memories > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple memory parameters provided. Use only the standard parameter 'source_memory_key'.");
    }
    if (texts > 1) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Multiple direct-text parameters provided. Use only the standard parameter '" + wArg + L"'.");
    }
    const int32_t groups = (files > 0 ? 1 : 0) + (memories > 0 ? 1 : 0) + (texts > 0 ? 1 : 0);
    if (groups > 0 && (hasType || hasName)) {
        return Err(
            code, message, "MIXED_SOURCE_STYLES",
            L"Do not mix legacy source_type/source_name with preferred file_path/source_memory_key/" + wArg + L".");
    }
    if (groups == 0 && !hasType && !hasName) {
        kind = kIoSourceText;
        return true;
    }
    if (groups > 1) {
        return Err(code, message, "MULTIPLE_SOURCES",
                   L"Exactly one input source must be provided (file_path OR source_memory_key OR " + wArg + L").");
    }
    std::string value;
    if (files > 0) {
        const std::string path = FirstPresent(doc, {kArgs + "file_path", kArgs + "path", kArgs + "source_file"});
        switch (INT_IO_ReadPathArg(doc, path, 0, value)) {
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
    if (memories > 0) {
        const std::string path =
            FirstPresent(doc, {kArgs + "source_memory_key", kArgs + "memory_key", kArgs + "source_key"});
        switch (INT_IO_ReadMemoryKeyArg(doc, path, 0, value)) {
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
    if (texts > 0) {
        std::string path = textPath;
        if (INT_IO_ArgExists(doc, textPath) == 0) {
            for (const std::string& a : aliases) {
                if (INT_IO_ArgExists(doc, a) != 0) {
                    path = a;
                    break;
                }
            }
        }
        if (INT_IO_ReadJsonTextAnyByPath(doc, path, 1, value) == -1) {
            return Err(code, message, "INVALID_PARAMETER",
                       L"Parameter '" + wArg + L"' must be a string (or any JSON value).");
        }
        kind = kIoSourceText;
        text = Utf16Of(value);
        return true;
    }
    // Legacy pair.
    if (!hasType || !hasName) {
        return Err(code, message, "MISSING_PARAMETER",
                   L"Legacy source style requires both 'source_type' and 'source_name'.");
    }
    std::string type;
    if (INT_IO_ReadJsonStringByPath(doc, kArgs + "source_type", 1, type) == -1) {
        return Err(code, message, "INVALID_PARAMETER", L"Parameter 'source_type' must be a string.");
    }
    type = Lower(Trim(type));
    const int32_t nameStatus = type == "file" ? INT_IO_ReadPathArg(doc, kArgs + "source_name", 1, value)
                                              : INT_IO_ReadJsonStringByPath(doc, kArgs + "source_name", 1, value);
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
    struct Member {
        const char* arg;
        const wchar_t* notString;
    };
    static const Member kFile[] = {{"file_path", L"Parameter 'file_path' must be a string."},
                                   {"source_file", L"Parameter 'source_file' must be a string."},
                                   {"path", L"Parameter 'path' must be a string."}};
    static const Member kMemory[] = {
        {"source_memory_key", L"Parameter 'source_memory_key' must be a string (or object with {key|name|value})."},
        {"memory_key", L"Parameter 'memory_key' must be a string."},
        {"source_key", L"Parameter 'source_key' must be a string."},
        {"key", L"Parameter 'key' must be a string."}};
    static const Member kText[] = {{"text", L"Parameter 'text' must be a string."},
                                   {"input", L"Parameter 'input' must be a string."}};
    auto firstOf = [&](const Member* group, size_t n, int32_t& count) -> const Member* {
        const Member* first = nullptr;
        count = 0;
        for (size_t i = 0; i < n; ++i) {
            if (INT_JsonPathExists(doc, kArgs + group[i].arg)) {
                ++count;
                if (first == nullptr) {
                    first = &group[i];
                }
            }
        }
        return first;
    };
    int32_t files = 0;
    int32_t memories = 0;
    int32_t texts = 0;
    const Member* file = firstOf(kFile, 3, files);
    const Member* memory = firstOf(kMemory, 4, memories);
    const Member* direct = firstOf(kText, 2, texts);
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
    std::string value;
    std::wstring direct16;
    if (file != nullptr) {
        if (!ReadStrictMember(doc, kArgs + file->arg, value)) {
            return Err(code, message, "INVALID_PARAMETER", file->notString);
        }
        if (value.empty()) {
            return Err(code, message, "INVALID_PARAMETER", L"File path must not be empty.");
        }
        kind = kIoSourceFile;
        name = Utf16Of(value);
    } else if (memory != nullptr) {
        if (!ReadStrictMember(doc, kArgs + memory->arg, value)) {
            return Err(code, message, "INVALID_PARAMETER", memory->notString);
        }
        if (value.empty()) {
            return Err(code, message, "INVALID_PARAMETER", L"Memory key must not be empty.");
        }
        kind = kIoSourceMemory;
        name = Utf16Of(value);
    } else if (direct != nullptr) {
        if (!ReadStrictMember(doc, kArgs + direct->arg, value)) {
            return Err(code, message, "INVALID_PARAMETER", direct->notString);
        }
        kind = kIoSourceText;
        direct16 = Utf16Of(value);
    } else if (!fallbackText.empty()) {
        kind = kIoSourceText;
        direct16 = fallbackText;
    } else {
        return Err(code, message, "MISSING_PARAMETER",
                   L"No input source specified (file_path/source_memory_key/text).");
    }
    if (!MCP_IO_ReadSourceTextW(kind, name, direct16, text, pack, rawBytes, code, message, std::string(), 0)) {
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
    auto fail = [&](const std::string& c, const std::wstring& m) {
        text.clear();
        rawBytes.clear();
        return Err(code, message, c, m);
    };
    if (kind != kIoSourceText && kind != kIoSourceMemory && kind != kIoSourceFile) {
        return fail("INTERNAL_ERROR", L"MCP_IO_ReadSourceTextW: Unsupported SrcKind.");
    }
    INT_OutcomePack_Set(pack, "src_kind", INT_IO_SourceKindName(kind));
    INT_OutcomePack_Set(pack, "src_kind_id", std::to_string(kind));
    INT_OutcomePack_Set(pack, "src_name", Utf8Of(name));

    if (kind == kIoSourceText) {
        text = directText;
        INT_OutcomePack_Set(pack, "src_direct", "1");
    } else if (kind == kIoSourceMemory) {
        const std::string key = Trim(Utf8Of(name));
        if (key.empty()) {
            return fail("INVALID_PARAMETER", L"Memory key is empty.");
        }
        if (!INT_IO_MemoryAvailable()) {
            return fail(kMemoryUnavailableCode, kMemoryUnavailableMessage);
        }
        int32_t found = 0;
        int32_t fromMemory = 0;
        std::string type;
        const std::string value = INT_IO_MemoryRecallEx(key, found, fromMemory, type);
        if (found == 0) {
            return fail("MEMORY_KEY_NOT_FOUND", L"Memory key not found: '" + Utf16Of(key) + L"'.");
        }
        text = Utf16Of(value);
        INT_OutcomePack_Set(pack, "mem_is_temp", fromMemory != 0 ? "1" : "0");
        INT_OutcomePack_Set(pack, "mem_persistence", type);
    } else {
        const std::string path = Utf8Of(name);
        if (path.empty()) {
            return fail("INVALID_PARAMETER", L"File path is empty.");
        }
        if (INT_IO_PathHasTraversal(path)) {
            return fail("PATH_TRAVERSAL", L"Path traversal ('..') is not allowed in file_path.");
        }
        const std::string resolved = UTL_ResolvePath(path);
        if (resolved.empty() || resolved.compare(0, 5, "ERR::") == 0) {
            return fail("BAD_PATH", L"file_path could not be resolved.");
        }
        const std::wstring resolved16 = Utf16Of(resolved);
        if (UTL_ReadFileBytesW(resolved16, rawBytes) == 0) {
            return fail("FILE_READ_ERROR", L"File not found, locked, or not readable: " + resolved16);
        }
        std::string mode;
        int32_t bom = 0;
        std::string style;
        if (!INT_IO_DecodeTextBytes(rawBytes, decoding, text, mode, bom, style, code, message)) {
            const std::string c = code;
            const std::wstring m = message;
            return fail(c, m);
        }
        INT_OutcomePack_Set(pack, "path_abs", resolved);
        INT_OutcomePack_Set(pack, "file_bytes_len", std::to_string(rawBytes.size()));
        INT_OutcomePack_Set(pack, "file_enc_mode", mode == "utf8" && bom != 0 ? "utf8bom" : mode);
        INT_OutcomePack_Set(pack, "file_bom_utf16le", mode == "utf16le" && bom != 0 ? "1" : "0");
        INT_OutcomePack_Set(pack, "file_bom_utf16be", mode == "utf16be" && bom != 0 ? "1" : "0");
        INT_OutcomePack_Set(pack, "file_bom_utf8", mode == "utf8" && bom != 0 ? "1" : "0");
        INT_OutcomePack_Set(pack, "file_analyze_ok", "1");
        INT_OutcomePack_Set(pack, "file_enc_id", std::to_string(EncodingId(mode, bom)));
        INT_OutcomePack_Set(pack, "file_bom_flag", bom != 0 ? "1" : "0");
        INT_OutcomePack_Set(pack, "file_line_ending", style);
    }
    if (text.find(L'\0') != std::wstring::npos) {
        return fail("BINARY_INPUT", L"Text input contains an embedded NUL character.");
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
