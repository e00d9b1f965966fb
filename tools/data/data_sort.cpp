// DataTools::SortList: the items of a delimited list sorted (optionally trimmed, de-duplicated, reversed) and
// answered inline, stored in the memory store, written to a file, or written back over the source file.
//
// Unlike most data tools it picks its source by a fixed precedence (file_path, source_memory_key, list) and
// reports in a payload of its own ({"error_code","error_message"} on failure). The list is worked on as UTF-8
// bytes. Escaped line breaks ("\n" written as two characters) are undone only in an inline list, where a model
// may have escaped them once too often; a file or memory value is taken as it stands. Items are kept whole in a vector
// and compared as the fixed-slot string array of the core compares them (byte order, or ASCII letters folded), but over
// their full length, so a rewritten file never loses the tail of a long line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tool_io_source.h"

namespace {

// Largest list text accepted (UTF-16 code units).
constexpr size_t kMaxSortInputChars = 8 * 1024 * 1024;

std::string ToLf(std::string text) {
    text = plain::ReplaceAll(std::move(text), "\r\n", "\n");
    text = plain::ReplaceAll(std::move(text), "\r", "\n");
    return text;
}

struct Delimiter {
    bool newline = true;
    std::string split;
    std::string join;
    std::string name;
};

std::string INT_SortList_ConvertJsonArrayToDelimited(int32_t doc, const std::string& delimiterName) {
    std::string joiner;
    if (delimiterName.empty() || delimiterName == "auto" || delimiterName == "comma" || delimiterName == "comma_space")
        joiner = ",";
    else if (delimiterName == "semicolon")
        joiner = ";";
    else if (delimiterName == "tab")
        joiner = "\t";
    else if (delimiterName == "pipe")
        joiner = "|";
    else if (delimiterName == "space")
        joiner = " ";
    else if (delimiterName == "lf" || delimiterName == "crlf" || delimiterName == "cr" || delimiterName == "newline")
        joiner = "\n";
    else
        joiner = delimiterName;
    // Every element, in order: a string gives its text, any other value an empty item.
    const int32_t array = ToolArgs(doc).Node("list");
    std::vector<int32_t> ids;
    if (array <= 0 || W_JSON_Node_GetChildCount(array) == 0 || W_JSON_Node_GetChildIDs(array, ids) <= 0)
        return std::string();
    std::string joined;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            joined += joiner;
        if (W_JSON_Node_GetType(ids[i]) == kJsonTypeString)
            joined += HTP_WideToUtf8(W_JSON_GetStringByNode(ids[i]));
    }
    return joined;
}

std::string INT_SortList_UnescapeNewlines(std::string text) {
    if (text.find("\\\n") != std::string::npos || text.find("\\\r") != std::string::npos) {
        text = plain::ReplaceAll(std::move(text), "\\\r\n", "\r\n");
        text = plain::ReplaceAll(std::move(text), "\\\n", "\n");
        text = plain::ReplaceAll(std::move(text), "\\\r", "\r");
    }
    if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) {
        if (text.find("\\\\n") != std::string::npos || text.find("\\\\r") != std::string::npos) {
            text = plain::ReplaceAll(std::move(text), "\\\\r\\\\n", "\r\n");
            text = plain::ReplaceAll(std::move(text), "\\\\n", "\n");
            text = plain::ReplaceAll(std::move(text), "\\\\r", "\r");
        }
        if (text.find("\\n") != std::string::npos || text.find("\\r") != std::string::npos) {
            text = plain::ReplaceAll(std::move(text), "\\r\\n", "\r\n");
            text = plain::ReplaceAll(std::move(text), "\\n", "\n");
            text = plain::ReplaceAll(std::move(text), "\\r", "\r");
        }
    }
    return text;
}

Delimiter INT_SortList_ResolveDelimiter(const std::string& text, const std::string& argument) {
    Delimiter d;
    d.name = datatools::Lower(datatools::Trim(argument));
    if (d.name.empty())
        d.name = "auto";
    const std::string& n = d.name;
    auto set = [&d](const std::string& split, const std::string& join) {
        d.newline = false;
        d.split = split;
        d.join = join;
    };
    if (n == "lf" || n == "crlf" || n == "cr" || n == "newline") {
        d.newline = true;
    } else if (n == "comma") {
        set(",", ",");
    } else if (n == "comma_space") {
        set(",", ", ");
    } else if (n == "semicolon") {
        set(";", ";");
    } else if (n == "tab") {
        set("\t", "\t");
    } else if (n == "pipe") {
        set("|", "|");
    } else if (n == "space") {
        set(" ", " ");
    } else if (n != "auto") {
        set(n, n);
    } else if (text.find('\n') != std::string::npos) {
        d.newline = true;
    } else if (text.find(", ") != std::string::npos) {
        set(",", ", ");
    } else if (text.find(',') != std::string::npos) {
        set(",", ",");
    } else if (text.find("; ") != std::string::npos) {
        set(";", "; ");
    } else if (text.find(';') != std::string::npos) {
        set(";", ";");
    } else if (text.find('\t') != std::string::npos) {
        set("\t", "\t");
    } else if (text.find('|') != std::string::npos) {
        set("|", "|");
    } else if (text.find(' ') != std::string::npos) {
        set(" ", " ");
    }
    return d;
}

bool INT_SortList_EncodeForFile(const std::wstring& text,
                                const std::string& sourceBytes,
                                const std::string& lineEnding,
                                std::string& bytes,
                                std::string& code,
                                std::string& message) {
    const std::string mode = datatools::Upper(datatools::Trim(lineEnding));
    std::string lineBreak;
    if (mode == "CRLF")
        lineBreak = "\r\n";
    else if (mode == "CR")
        lineBreak = "\r";
    else if (mode == "LF" || mode == "PRESERVE" || mode == "NONE")
        lineBreak = "\n";
    else {
        code = "INVALID_LINE_ENDING";
        message = "Unsupported line-ending mode.";
        return false;
    }
    std::string utf8 = ToLf(HTP_WideToUtf8(text));
    if (lineBreak != "\n")
        utf8 = plain::ReplaceAll(std::move(utf8), "\n", lineBreak);
    std::string encoding = "utf8";
    int32_t bom = 0;
    if (!sourceBytes.empty()) {
        encoding = INT_IO_DetectEncoding(sourceBytes);
        const auto starts = [&sourceBytes](const char* mark, size_t n) {
            return sourceBytes.size() >= n && sourceBytes.compare(0, n, mark, n) == 0;
        };
        bom = starts("\xEF\xBB\xBF", 3) || starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2) ? 1 : 0;
    }
    std::wstring ioMessage;
    const std::string lineName = lineBreak == "\r\n" ? "CRLF" : lineBreak == "\r" ? "CR" : "LF";
    if (!INT_IO_EncodeTextBytes(HTP_Utf8ToWide(utf8), encoding, bom, lineName, bytes, code, ioMessage)) {
        message = HTP_WideToUtf8(ioMessage);
        if (code.empty())
            code = "ENCODE_FAILED";
        return false;
    }
    return true;
}

// Orders items as the core's string array does in compare mode 0 (bytes) or 1 (a-z read as A-Z).
bool ItemLess(const std::string& a, const std::string& b, bool foldCase) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (foldCase) {
            if (x >= 'a' && x <= 'z')
                x = static_cast<unsigned char>(x - 32);
            if (y >= 'a' && y <= 'z')
                y = static_cast<unsigned char>(y - 32);
        }
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool SameItem(const std::string& a, const std::string& b, bool caseSensitive) {
    return caseSensitive ? a == b : datatools::Upper(a) == datatools::Upper(b);
}

// Reads the whole file back and compares; 1 equal, 0 different, -1 unreadable.
int32_t VerifyFile(const std::wstring& path, const std::string& bytes) {
    std::string back;
    if (UTL_ReadFileBytesW(path, back) == 0)
        return -1;
    return back == bytes ? 1 : 0;
}

// The two members of a failure payload.
struct SortFailure {
    std::string code;
    std::string message;
};

bool Refuse(SortFailure& f, const std::string& code, const std::string& message) {
    f.code = code;
    f.message = message;
    return false;
}

// The arguments as the handler uses them, after their defaults and checks.
struct SortArgs {
    std::string filePath;   // not trimmed
    std::string sourceKey;  // trimmed
    std::string delimiter;  // trimmed, lower-cased
    std::string listText;
    std::string sortOrder;  // trimmed, lower-cased
    bool caseSensitive = false;
    bool keepEmpty = false;
    bool unique = false;
    int32_t trimItems = -1;  // -1: decided by the delimiter mode
    std::string outputKind;  // text, memory, file or same_file
    std::string outputKey;   // trimmed
    std::string outputPath;  // not trimmed
    int32_t overwrite = 1;
    bool lineEndingGiven = false;
    std::string lineEnding;  // upper-cased: LF, CRLF, CR or PRESERVE
    bool persistent = false;
    bool explicitOutput = false;
};

bool INT_SortList_ReadLineEnding(int32_t doc, SortArgs& a, SortFailure& f) {
    const ToolArgs args(doc);
    a.lineEndingGiven = args.Has("output_line_ending");
    if (!a.lineEndingGiven) {
        a.lineEnding = "LF";
        return true;
    }
    std::wstring value;
    if (args.ReadExact("output_line_ending", value) != 1)
        return Refuse(f, "INVALID_PARAMETER", "output_line_ending must be a string.");
    a.lineEnding = datatools::Upper(datatools::Trim(HTP_WideToUtf8(value)));
    return true;
}

bool INT_SortList_ReadArgs(int32_t doc, SortArgs& a, SortFailure& f) {
    const ToolArgs args(doc);
    a.filePath = args.String("file_path", "");
    a.sourceKey = datatools::Trim(args.String("source_memory_key", ""));
    a.delimiter = datatools::Lower(datatools::Trim(args.String("delimiter", "auto")));
    if (args.Type("list") == kJsonTypeArray)
        a.listText = INT_SortList_ConvertJsonArrayToDelimited(doc, a.delimiter);
    if (a.listText.empty())
        a.listText = args.String("list", "");
    a.sortOrder = datatools::Lower(datatools::Trim(args.String("sort_order", "ascending")));
    a.caseSensitive = args.Flag("case_sensitive", false) != 0;
    a.keepEmpty = args.Flag("keep_empty", false) != 0;
    a.unique = args.Flag("unique", false) != 0;
    if (args.Has("trim_items"))
        a.trimItems = args.Flag("trim_items", false) != 0 ? 1 : 0;
    a.outputKind = datatools::Lower(datatools::Trim(args.String("output_kind", "text")));
    a.outputKey = datatools::Trim(args.String("output_memory_key", ""));
    a.outputPath = args.String("output_file_path", "");
    if (!args.ReadStrictFlag("overwrite", 1, a.overwrite))
        return Refuse(f, "INVALID_PARAMETER", "overwrite must be boolean or an exact boolish 0/1 value.");
    if (!INT_SortList_ReadLineEnding(doc, a, f))
        return false;
    a.persistent = args.Flag("output_persistent", false) != 0;

    const std::string& le = a.lineEnding;
    if (a.lineEndingGiven && le != "LF" && le != "CRLF" && le != "CR" && le != "PRESERVE")
        return Refuse(f, "INVALID_PARAMETER", "output_line_ending must be LF, CRLF, CR, or PRESERVE.");
    if (a.outputKind.empty())
        a.outputKind = "text";
    if (a.sortOrder.empty())
        a.sortOrder = "ascending";
    if (a.outputKind == "mem")
        a.outputKind = "memory";
    if (a.outputKind == "filesystem")
        a.outputKind = "file";
    const std::string& k = a.outputKind;
    if (k != "text" && k != "memory" && k != "file" && k != "same_file")
        return Refuse(f, "INVALID_PARAMETER", "output_kind must be text, memory, file, or same_file.");
    a.explicitOutput = datatools::NamesOutput(doc);
    return true;
}

// Where the list comes from: kind 1 list, 2 memory (name = the key), 3 file (name = the resolved path).
struct SortSource {
    int32_t kind = 0;
    std::string name;
    std::wstring path;  // the resolved file path (file sources)
};

// The first source that is given wins: file_path, then source_memory_key, then list.
bool INT_SortList_SelectSource(int32_t doc, const SortArgs& a, SortSource& src, SortFailure& f) {
    const ToolArgs args(doc);
    if (!a.filePath.empty()) {
        src.kind = kIoSourceFile;
    } else if (!a.sourceKey.empty()) {
        src.kind = kIoSourceMemory;
        src.name = a.sourceKey;
    } else if (args.Has("list")) {
        src.kind = kIoSourceText;
        src.name = "list";
    } else {
        return Refuse(f, "MISSING_PARAMETER", "Provide one of: list | source_memory_key | file_path.");
    }
    return true;
}

// A file source without an explicit output is rewritten in place; "same_file" needs a file source.
bool INT_SortList_SettleOutput(SortArgs& a, const SortSource& src, SortFailure& f) {
    if (src.kind == kIoSourceFile && !a.explicitOutput)
        a.outputKind = "same_file";
    if (a.outputKind == "same_file" && src.kind != kIoSourceFile)
        return Refuse(f, "INVALID_PARAMETER", "output_kind='same_file' requires file_path as input.");
    if (a.outputKind == "file" && a.outputPath.empty() && src.kind == kIoSourceFile)
        a.outputKind = "same_file";
    if (a.outputKind == "same_file" && !a.lineEndingGiven)
        a.lineEnding = "PRESERVE";
    return true;
}

bool INT_SortList_ResolveSourceFile(const SortArgs& a, SortSource& src, SortFailure& f) {
    const std::string resolved = UTL_ResolvePath(a.filePath);
    if (resolved.empty() || resolved.rfind("ERR::", 0) == 0)
        return Refuse(f, "BAD_PATH", "file_path could not be resolved.");
    src.path = HTP_Utf8ToWide(resolved);
    if (src.path.empty() || UTL_FileExistsW(src.path) == 0)
        return Refuse(f, "FILE_ACCESS_ERROR", "Source file does not exist or is not a regular file.");
    src.name = resolved;
    return true;
}

// The loaded list as UTF-8 with LF line breaks, and what the output needs to know of its source.
struct SortText {
    std::string work;
    bool trailingBreak = false;  // a file source that ended with a line break
    std::string pack;            // the source's meta pack
    std::string raw;             // a file source's bytes
    std::string recordedEnding;  // a file source's line ending as the read recorded it
};

bool INT_SortList_LoadText(const SortArgs& a, const SortSource& src, SortText& t, SortFailure& f) {
    std::wstring text;
    std::wstring ioMessage;
    const std::wstring name = src.kind == kIoSourceFile ? src.path : HTP_Utf8ToWide(src.name);
    if (!MCP_IO_ReadSourceTextW(src.kind, name, HTP_Utf8ToWide(a.listText), text, t.pack, t.raw, f.code, ioMessage)) {
        f.message = HTP_WideToUtf8(ioMessage);
        return false;
    }
    if (text.size() > kMaxSortInputChars)
        return Refuse(f, "INPUT_TOO_LARGE", "List text exceeds " + std::to_string(kMaxSortInputChars) + " characters.");
    if (src.kind == kIoSourceFile)
        INT_OutcomePack_Get(t.pack, "file_line_ending", t.recordedEnding);
    t.work = ToLf(HTP_WideToUtf8(text));
    t.trailingBreak = src.kind == kIoSourceFile && !t.work.empty() && t.work.back() == '\n';
    if (src.kind == kIoSourceText)
        t.work = INT_SortList_UnescapeNewlines(t.work);
    return true;
}

std::vector<std::string> INT_SortList_Split(const std::string& work,
                                            const std::string& separator,
                                            bool trim,
                                            bool keepEmpty) {
    std::vector<std::string> items;
    if (work.empty())
        return items;
    size_t pos = 0;
    for (;;) {
        const size_t hit = work.find(separator, pos);
        std::string item = work.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
        if (trim)
            item = datatools::Trim(item);
        if (!item.empty() || keepEmpty)
            items.push_back(item);
        if (hit == std::string::npos)
            break;
        pos = hit + separator.size();
    }
    return items;
}

// The sorted items joined again; with `unique`, an item equal to the one kept before it is left out.
std::string INT_SortList_Join(const std::vector<std::string>& items,
                              const std::string& joiner,
                              bool unique,
                              bool caseSensitive,
                              size_t& itemsOut) {
    std::string output;
    itemsOut = 0;
    const std::string* lastKept = nullptr;
    for (const std::string& item : items) {
        if (unique && lastKept != nullptr && SameItem(item, *lastKept, caseSensitive))
            continue;
        if (itemsOut > 0)
            output += joiner;
        output += item;
        lastKept = &item;
        ++itemsOut;
    }
    return output;
}

bool INT_SortList_WriteMemory(const SortArgs& a, const std::wstring& sorted, SortFailure& f) {
    if (a.outputKey.empty())
        return Refuse(f, "INVALID_PARAMETER", "output_memory_key is required when output_kind='memory'.");
    if (INT_IO_MemoryStore(a.outputKey, sorted, a.persistent ? 1 : 0) == 0)
        return Refuse(f, "MEMORY_STORE_FAILED", "Could not store sorted_list into memory.");
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    if (INT_IO_MemoryRecallEx(a.outputKey, found, fromMemory, type) != HTP_WideToUtf8(sorted) || found == 0)
        return Refuse(f, "MEMORY_VERIFY_FAILED", "Stored value could not be verified in key: '" + a.outputKey + "'.");
    return true;
}

// The target of a "file" output, checked before anything is written.
bool INT_SortList_ResolveOutputFile(const SortArgs& a, std::wstring& path, SortFailure& f) {
    if (a.outputPath.empty())
        return Refuse(f, "INVALID_PARAMETER", "output_file_path is required when output_kind='file'.");
    if (INT_IO_PathHasTraversal(a.outputPath))
        return Refuse(f, "PATH_TRAVERSAL", "Path traversal ('..') is not allowed in output_file_path.");
    const std::string resolved = UTL_ResolvePath(a.outputPath);
    if (resolved.empty() || resolved.rfind("ERR::", 0) == 0)
        return Refuse(f, "BAD_PATH", "output_file_path could not be resolved.");
    path = HTP_Utf8ToWide(resolved);
    if (path.empty())
        return Refuse(f, "BAD_PATH", "output_file_path could not be converted to a Windows path.");
    if (UTL_FileExistsW(path) != 0 && a.overwrite == 0)
        return Refuse(f, "FILE_EXISTS", "Output file exists and overwrite=false.");
    return true;
}

// Writes a "file" or "same_file" output, reads it back, and records "file" in the payload. `path` receives the
// file written.
bool INT_SortList_WriteFile(const SortArgs& a,
                            const SortSource& src,
                            const SortText& t,
                            const std::wstring& sorted,
                            int32_t payload,
                            std::wstring& path,
                            SortFailure& f) {
    const bool same = a.outputKind == "same_file";
    std::string chosen = "LF";
    if (a.lineEnding == "PRESERVE" && src.kind == kIoSourceFile && !t.recordedEnding.empty())
        chosen = t.recordedEnding;
    else if (a.lineEnding == "CRLF" || a.lineEnding == "CR")
        chosen = a.lineEnding;
    if (same) {
        if (a.overwrite == 0)
            return Refuse(f, "FILE_EXISTS", "Source file exists and overwrite=false.");
        path = src.path;
    } else if (!INT_SortList_ResolveOutputFile(a, path, f)) {
        return false;
    }
    std::string bytes;
    if (!INT_SortList_EncodeForFile(sorted, src.kind == kIoSourceFile ? t.raw : std::string(), chosen, bytes, f.code,
                                    f.message)) {
        return false;
    }
    if (UTL_AtomicReplaceFile(path, bytes, a.overwrite) == 0) {
        return Refuse(f, "FILE_WRITE_FAILED",
                      same ? "Atomic rewrite failed or could not be verified." : "Could not write output file.");
    }
    const int32_t verified = VerifyFile(path, bytes);
    if (verified < 0) {
        return Refuse(
            f, "FILE_VERIFY_FAILED",
            same ? "Could not re-read file after rewrite." : "Could not re-read output file for verification.");
    }
    if (verified == 0)
        return Refuse(f, "FILE_VERIFY_FAILED", "Verification failed (bytes differ).");
    W_JSON_SetStringByPath(payload, L"file.path", path);
    W_JSON_ObjectSetNumberByPath(payload, L"file.bytes_written", static_cast<double>(bytes.size()));
    if (same)
        W_JSON_SetBooleanByPath(payload, L"file.rewritten", 1);
    W_JSON_SetBooleanByPath(payload, L"file.verified", 1);
    return true;
}

void INT_SortList_FillPayload(int32_t payload,
                              const SortArgs& a,
                              const SortSource& src,
                              const SortText& t,
                              const std::wstring& sorted,
                              const std::string& delimiterName,
                              size_t itemsIn,
                              size_t itemsOut,
                              const std::wstring& writtenPath) {
    W_JSON_SetStringByPath(payload, L"sorted_list", sorted);
    W_JSON_ObjectSetNumberByPath(payload, L"source.kind_id", src.kind);
    W_JSON_SetStringByPath(payload, L"source.name", HTP_Utf8ToWide(src.name));
    W_JSON_SetStringByPath(payload, L"source.meta_pack", HTP_Utf8ToWide(t.pack));
    W_JSON_ObjectSetNumberByPath(payload, L"stats.items_in", static_cast<double>(itemsIn));
    W_JSON_ObjectSetNumberByPath(payload, L"stats.items_out", static_cast<double>(itemsOut));
    W_JSON_SetBooleanByPath(payload, L"stats.case_sensitive", a.caseSensitive ? 1 : 0);
    W_JSON_SetStringByPath(payload, L"stats.sort_order", HTP_Utf8ToWide(a.sortOrder));
    W_JSON_SetBooleanByPath(payload, L"stats.unique", a.unique ? 1 : 0);
    W_JSON_SetBooleanByPath(payload, L"stats.keep_empty", a.keepEmpty ? 1 : 0);
    W_JSON_SetStringByPath(payload, L"stats.delimiter_used", HTP_Utf8ToWide(delimiterName));
    W_JSON_SetStringByPath(payload, L"output.kind", HTP_Utf8ToWide(a.outputKind));
    if (!a.outputKey.empty())
        W_JSON_SetStringByPath(payload, L"output.memory_key", HTP_Utf8ToWide(a.outputKey));
    if (!writtenPath.empty())
        W_JSON_SetStringByPath(payload, L"output.file_path", writtenPath);
    W_JSON_SetStringByPath(payload, L"output.output_line_ending", HTP_Utf8ToWide(a.lineEnding));
}

// Steps from the arguments to the routed output; the payload gets "file" on a file output and everything else
// when the run succeeds.
bool INT_SortList_Run(int32_t doc, int32_t payload, SortFailure& f) {
    SortArgs a;
    SortSource src;
    if (!INT_SortList_ReadArgs(doc, a, f) || !INT_SortList_SelectSource(doc, a, src, f) ||
        !INT_SortList_SettleOutput(a, src, f)) {
        return false;
    }
    if (src.kind == kIoSourceFile && !INT_SortList_ResolveSourceFile(a, src, f))
        return false;
    SortText t;
    if (!INT_SortList_LoadText(a, src, t, f))
        return false;

    const Delimiter delim = INT_SortList_ResolveDelimiter(t.work, a.delimiter);
    const bool trim = a.trimItems < 0 ? !delim.newline : a.trimItems != 0;
    std::vector<std::string> items = INT_SortList_Split(t.work, delim.newline ? "\n" : delim.split, trim, a.keepEmpty);
    const size_t itemsIn = items.size();
    const bool foldCase = !a.caseSensitive;
    std::sort(items.begin(), items.end(),
              [foldCase](const std::string& x, const std::string& y) { return ItemLess(x, y, foldCase); });
    if (a.sortOrder.find("desc") != std::string::npos)
        std::reverse(items.begin(), items.end());
    size_t itemsOut = 0;
    std::string output =
        INT_SortList_Join(items, delim.newline ? "\n" : delim.join, a.unique, a.caseSensitive, itemsOut);
    if (t.trailingBreak && delim.newline && !output.empty() && output.back() != '\n')
        output += "\n";
    const std::wstring sorted = HTP_Utf8ToWide(output);

    std::wstring writtenPath;
    if (a.outputKind == "memory" && !INT_SortList_WriteMemory(a, sorted, f))
        return false;
    if ((a.outputKind == "file" || a.outputKind == "same_file") &&
        !INT_SortList_WriteFile(a, src, t, sorted, payload, writtenPath, f)) {
        return false;
    }
    INT_SortList_FillPayload(payload, a, src, t, sorted, delim.name, itemsIn, itemsOut, writtenPath);
    return true;
}

}  // namespace

int32_t FM_Data_SortList(int32_t doc) {
    const ToolPayload payload;
    if (!payload)
        return DEBUG_UTL_BuildClientResponse("FAILED", L"INTERNAL_ERROR: cannot allocate payload");
    SortFailure f;
    // Every failure comes before the payload gets anything else, so it holds only the error members.
    const bool done = INT_SortList_Run(doc, payload.doc(), f);
    if (!done) {
        payload.SetText(L"error_code", HTP_Utf8ToWide(f.code));
        payload.SetText(L"error_message", HTP_Utf8ToWide(f.message));
    }
    std::wstring text = payload.Serialize();
    if (text.empty())
        text = L"{}";
    return DEBUG_UTL_BuildClientResponse(done ? "COMPLETED" : "FAILED", text);
}
