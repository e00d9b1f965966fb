// DataTools::SortList: the items of a delimited list sorted (optionally trimmed, de-duplicated, reversed) and
// answered inline, stored in the memory store, written to a file, or written back over the source file.
//
// Unlike most data tools it picks its source by a fixed precedence (file_path, source_memory_key, list) and
// reports in a payload of its own ({"error_code","error_message"} on failure). The list is worked on as UTF-8
// bytes. Items are kept whole in a vector and compared as the fixed-slot string array of the core compares them
// (byte order, or ASCII letters folded), but over their full length, so a rewritten file never loses the tail of
// a long line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tool_io_source.h"

namespace {

// Largest list text accepted (UTF-16 code units).
constexpr size_t kMaxSortInputChars = 8 * 1024 * 1024;
// Elements of a JSON array `list` that are taken; later ones are ignored.
constexpr int32_t kMaxSortArrayItems = 1000;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string ToLf(std::string text) {
    ReplaceAll(text, "\r\n", "\n");
    ReplaceAll(text, "\r", "\n");
    return text;
}

std::string Arg(int32_t doc, const char* name, const std::string& fallback) {
    return HTP_WideToUtf8(
        UTL_JsonGetStringOrDefault(doc, L"params.arguments." + HTP_Utf8ToWide(name), HTP_Utf8ToWide(fallback)));
}

bool ArgNodeExists(int32_t doc, const char* name) {
    return W_JSON_FindNodeByPath(doc, L"params.arguments." + HTP_Utf8ToWide(name)) > 0;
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
    std::string joined;
    for (int32_t i = 0; i < kMaxSortArrayItems; ++i) {
        const std::wstring path = L"params.arguments.list[" + std::to_wstring(i) + L"]";
        const std::string item = HTP_WideToUtf8(W_JSON_GetStringByPath(doc, path));
        if (item.empty() && W_JSON_FindNodeByPath(doc, path) <= 0)
            break;
        if (i > 0)
            joined += joiner;
        joined += item;
    }
    return joined;
}

std::string INT_SortList_UnescapeNewlines(std::string text) {
    if (text.find("\\\n") != std::string::npos || text.find("\\\r") != std::string::npos) {
        ReplaceAll(text, "\\\r\n", "\r\n");
        ReplaceAll(text, "\\\n", "\n");
        ReplaceAll(text, "\\\r", "\r");
    }
    if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) {
        if (text.find("\\\\n") != std::string::npos || text.find("\\\\r") != std::string::npos) {
            ReplaceAll(text, "\\\\r\\\\n", "\r\n");
            ReplaceAll(text, "\\\\n", "\n");
            ReplaceAll(text, "\\\\r", "\r");
        }
        if (text.find("\\n") != std::string::npos || text.find("\\r") != std::string::npos) {
            ReplaceAll(text, "\\r\\n", "\r\n");
            ReplaceAll(text, "\\n", "\n");
            ReplaceAll(text, "\\r", "\r");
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
        ReplaceAll(utf8, "\n", lineBreak);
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

}  // namespace

void INT_RegisterTool_Data_SortList(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"DataTools::SortList", L"Sort List of Strings",
        L"Sorts items from one of: 'list', 'source_memory_key', or 'file_path'. "
        L"Delimiter can be 'auto' or explicit ('lf','crlf','comma','semicolon','tab','pipe','space' or a literal "
        L"delimiter). "
        L"Supports optional unescape of '\\n' style sequences for LLM inputs. "
        L"Output is controlled via 'output_kind' (text|memory|file|same_file) and 'output_line_ending' "
        L"(LF|CRLF|CR|preserve). "
        L"Files are only rewritten if output_kind='same_file'.",
        {
            {L"list", L"string", 0,
             L"Optional. Direct input text. Empty string is valid (0 items). Use OR source_memory_key OR file_path."},
            {L"source_memory_key", L"string", 0, L"Optional. Memory key of text to sort. Overrides list."},
            {L"file_path", L"string", 0, L"Optional. Path to a text file. Only rewritten if output_kind='same_file'."},
            {L"delimiter", L"string", 0,
             L"Optional. 'auto' or 'lf','crlf','cr','comma','semicolon','tab','pipe','space' or a literal "
             L"delimiter."},
            {L"sort_order", L"string", 0, L"Optional. 'ascending' (default) or 'descending'."},
            {L"case_sensitive", L"boolean", 0, L"Optional. Default=false."},
            {L"trim_items", L"boolean", 0,
             L"Optional. Default: true for non-newline delimiters, false for newline mode."},
            {L"keep_empty", L"boolean", 0, L"Optional. If true, keeps empty items. Default=false."},
            {L"unique", L"boolean", 0, L"Optional. If true, removes duplicates after sorting. Default=false."},
            {L"output_kind", L"string", 0, L"Optional. 'text'(default), 'memory', 'file', or 'same_file'."},
            {L"output_memory_key", L"string", 0, L"Optional. Required if output_kind='memory'."},
            {L"output_file_path", L"string", 0, L"Optional. Required if output_kind='file'."},
            {L"overwrite", L"boolean", 0, L"Optional. If true, allows overwriting output_file_path. Default=true."},
            {L"output_line_ending", L"string", 0,
             L"Optional. 'LF'(default), 'CRLF', 'CR', or 'preserve' (only meaningful for file outputs)."},
        });
}

int32_t FM_Data_SortList(int32_t doc) {
    const int32_t payload = W_JSON_ParseString(L"{}");
    if (payload <= 0)
        return DEBUG_UTL_BuildClientResponse("FAILED", L"INTERNAL_ERROR: cannot allocate payload");
    std::string status = "FAILED";
    // Sets the failure members; every caller returns right after.
    auto fail = [payload](const std::string& code, const std::string& message) {
        W_JSON_SetStringByPath(payload, L"error_code", HTP_Utf8ToWide(code));
        W_JSON_SetStringByPath(payload, L"error_message", HTP_Utf8ToWide(message));
    };
    auto finish = [payload, &status]() {
        std::wstring text = W_JSON_ToString(payload, 0, 0);
        W_JSON_FreeHandle(payload);
        if (text.empty())
            text = L"{}";
        return DEBUG_UTL_BuildClientResponse(status, text);
    };

    const std::string filePath = Arg(doc, "file_path", "");
    const std::string sourceKey = datatools::Trim(Arg(doc, "source_memory_key", ""));
    const std::string delimiterArg = datatools::Lower(datatools::Trim(Arg(doc, "delimiter", "auto")));
    std::string listText;
    if (W_JSON_GetTypeByPath(doc, L"params.arguments.list") == 2)
        listText = INT_SortList_ConvertJsonArrayToDelimited(doc, delimiterArg);
    if (listText.empty())
        listText = Arg(doc, "list", "");
    std::string sortOrder = datatools::Lower(datatools::Trim(Arg(doc, "sort_order", "ascending")));
    const bool caseSensitive = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.case_sensitive", 0) != 0;
    const bool keepEmpty = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.keep_empty", 0) != 0;
    const bool unique = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.unique", 0) != 0;
    int32_t trimItems = -1;
    if (ArgNodeExists(doc, "trim_items"))
        trimItems = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.trim_items", 0) != 0 ? 1 : 0;
    std::string outputKind = datatools::Lower(datatools::Trim(Arg(doc, "output_kind", "text")));
    const std::string outputKey = datatools::Trim(Arg(doc, "output_memory_key", ""));
    const std::string outputPath = Arg(doc, "output_file_path", "");
    int32_t overwrite = 1;
    if (!INT_IO_ReadJsonBoolStrict(doc, "params.arguments.overwrite", 1, overwrite)) {
        fail("INVALID_PARAMETER", "overwrite must be boolean or an exact boolish 0/1 value.");
        return finish();
    }
    bool lineEndingGiven = false;
    std::string lineEnding;
    if (ArgNodeExists(doc, "output_line_ending")) {
        lineEndingGiven = true;
        const std::wstring value = W_JSON_GetStringByPath(doc, L"params.arguments.output_line_ending");
        if (W_JSON_GetLastError() != 0) {
            fail("INVALID_PARAMETER", "output_line_ending must be a string.");
            return finish();
        }
        lineEnding = datatools::Upper(datatools::Trim(HTP_WideToUtf8(value)));
    }
    const bool persistent = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.output_persistent", 0) != 0;

    if (lineEndingGiven && lineEnding != "LF" && lineEnding != "CRLF" && lineEnding != "CR" &&
        lineEnding != "PRESERVE") {
        fail("INVALID_PARAMETER", "output_line_ending must be LF, CRLF, CR, or PRESERVE.");
        return finish();
    }
    if (outputKind.empty())
        outputKind = "text";
    if (sortOrder.empty())
        sortOrder = "ascending";
    if (!lineEndingGiven)
        lineEnding = "LF";
    if (outputKind == "mem")
        outputKind = "memory";
    if (outputKind == "filesystem")
        outputKind = "file";
    if (outputKind != "text" && outputKind != "memory" && outputKind != "file" && outputKind != "same_file") {
        fail("INVALID_PARAMETER", "output_kind must be text, memory, file, or same_file.");
        return finish();
    }
    static const wchar_t* const kOutputPaths[] = {
        L"output_kind",       L"output_name",       L"output_memory_key", L"output_file_path",
        L"target_memory_key", L"target_file_path",  L"output.kind",       L"output.name",
        L"output.key",        L"output.memory_key", L"output.path",       L"output.file_path",
    };
    bool explicitOutput = false;
    for (const wchar_t* p : kOutputPaths) {
        if (W_JSON_FindNodeByPath(doc, std::wstring(L"params.arguments.") + p) > 0)
            explicitOutput = true;
    }

    int32_t kind = 0;
    std::string sourceName;
    if (!filePath.empty()) {
        kind = 3;
    } else if (!sourceKey.empty()) {
        kind = 2;
        sourceName = sourceKey;
    } else if (ArgNodeExists(doc, "list")) {
        kind = 1;
        sourceName = "list";
    } else {
        fail("MISSING_PARAMETER", "Provide one of: list | source_memory_key | file_path.");
        return finish();
    }
    if (kind == 3 && !explicitOutput)
        outputKind = "same_file";
    if (outputKind == "same_file" && kind != 3) {
        fail("INVALID_PARAMETER", "output_kind='same_file' requires file_path as input.");
        return finish();
    }
    if (outputKind == "file" && outputPath.empty() && kind == 3)
        outputKind = "same_file";
    if (outputKind == "same_file" && !lineEndingGiven)
        lineEnding = "PRESERVE";

    std::wstring sourcePathW;
    if (kind == 3) {
        const std::string resolved = UTL_ResolvePath(filePath);
        if (resolved.empty() || resolved.rfind("ERR::", 0) == 0) {
            fail("BAD_PATH", "file_path could not be resolved.");
            return finish();
        }
        sourcePathW = HTP_Utf8ToWide(resolved);
        if (sourcePathW.empty() || UTL_FileExistsW(sourcePathW) == 0) {
            fail("FILE_ACCESS_ERROR", "Source file does not exist or is not a regular file.");
            return finish();
        }
        sourceName = resolved;
    }

    std::wstring text;
    std::string pack;
    std::string raw;
    std::string code;
    std::wstring ioMessage;
    if (!MCP_IO_ReadSourceTextW(kind, kind == 3 ? sourcePathW : HTP_Utf8ToWide(sourceName), HTP_Utf8ToWide(listText),
                                text, pack, raw, code, ioMessage)) {
        fail(code, HTP_WideToUtf8(ioMessage));
        return finish();
    }
    if (text.size() > kMaxSortInputChars) {
        fail("INPUT_TOO_LARGE", "List text exceeds " + std::to_string(kMaxSortInputChars) + " characters.");
        return finish();
    }
    std::string recordedEnding;
    if (kind == 3)
        INT_OutcomePack_Get(pack, "file_line_ending", recordedEnding);

    std::string work = ToLf(HTP_WideToUtf8(text));
    const bool trailingBreak = kind == 3 && !work.empty() && work.back() == '\n';
    work = INT_SortList_UnescapeNewlines(work);
    const Delimiter delim = INT_SortList_ResolveDelimiter(work, delimiterArg);
    if (trimItems < 0)
        trimItems = delim.newline ? 0 : 1;

    std::vector<std::string> items;
    if (!work.empty()) {
        const std::string separator = delim.newline ? "\n" : delim.split;
        size_t pos = 0;
        for (;;) {
            const size_t hit = work.find(separator, pos);
            std::string item = work.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
            if (trimItems != 0)
                item = datatools::Trim(item);
            if (!item.empty() || keepEmpty)
                items.push_back(item);
            if (hit == std::string::npos)
                break;
            pos = hit + separator.size();
        }
    }
    const size_t itemsIn = items.size();
    std::sort(items.begin(), items.end(),
              [caseSensitive](const std::string& a, const std::string& b) { return ItemLess(a, b, !caseSensitive); });
    if (sortOrder.find("desc") != std::string::npos)
        std::reverse(items.begin(), items.end());

    const std::string joiner = delim.newline ? "\n" : delim.join;
    std::string output;
    size_t itemsOut = 0;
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
    if (trailingBreak && delim.newline && !output.empty() && output.back() != '\n')
        output += "\n";
    const std::wstring sorted = HTP_Utf8ToWide(output);

    std::wstring writtenPath;
    int64_t bytesWritten = 0;
    if (outputKind == "memory") {
        if (outputKey.empty()) {
            fail("INVALID_PARAMETER", "output_memory_key is required when output_kind='memory'.");
            return finish();
        }
        if (INT_IO_MemoryStore(outputKey, sorted, persistent ? 1 : 0) == 0) {
            fail("MEMORY_STORE_FAILED", "Could not store sorted_list into memory.");
            return finish();
        }
        int32_t found = 0;
        int32_t fromMemory = 0;
        std::string type;
        if (INT_IO_MemoryRecallEx(outputKey, found, fromMemory, type) != output || found == 0) {
            fail("MEMORY_VERIFY_FAILED", "Stored value could not be verified in key: '" + outputKey + "'.");
            return finish();
        }
    } else if (outputKind == "file" || outputKind == "same_file") {
        const bool same = outputKind == "same_file";
        std::string chosen = "LF";
        if (lineEnding == "PRESERVE" && kind == 3 && !recordedEnding.empty())
            chosen = recordedEnding;
        else if (lineEnding == "CRLF" || lineEnding == "CR")
            chosen = lineEnding;
        if (!same) {
            if (outputPath.empty()) {
                fail("INVALID_PARAMETER", "output_file_path is required when output_kind='file'.");
                return finish();
            }
            if (INT_IO_PathHasTraversal(outputPath)) {
                fail("PATH_TRAVERSAL", "Path traversal ('..') is not allowed in output_file_path.");
                return finish();
            }
            const std::string resolved = UTL_ResolvePath(outputPath);
            if (resolved.empty() || resolved.rfind("ERR::", 0) == 0) {
                fail("BAD_PATH", "output_file_path could not be resolved.");
                return finish();
            }
            writtenPath = HTP_Utf8ToWide(resolved);
            if (writtenPath.empty()) {
                fail("BAD_PATH", "output_file_path could not be converted to a Windows path.");
                return finish();
            }
            if (UTL_FileExistsW(writtenPath) != 0 && overwrite == 0) {
                fail("FILE_EXISTS", "Output file exists and overwrite=false.");
                return finish();
            }
        } else {
            if (overwrite == 0) {
                fail("FILE_EXISTS", "Source file exists and overwrite=false.");
                return finish();
            }
            writtenPath = sourcePathW;
        }
        std::string bytes;
        std::string encodeCode;
        std::string encodeMessage;
        if (!INT_SortList_EncodeForFile(sorted, kind == 3 ? raw : std::string(), chosen, bytes, encodeCode,
                                        encodeMessage)) {
            fail(encodeCode, encodeMessage);
            return finish();
        }
        if (UTL_AtomicReplaceFile(writtenPath, bytes, overwrite) == 0) {
            fail("FILE_WRITE_FAILED",
                 same ? "Atomic rewrite failed or could not be verified." : "Could not write output file.");
            return finish();
        }
        const int32_t verified = VerifyFile(writtenPath, bytes);
        if (verified < 0) {
            fail("FILE_VERIFY_FAILED",
                 same ? "Could not re-read file after rewrite." : "Could not re-read output file for verification.");
            return finish();
        }
        if (verified == 0) {
            fail("FILE_VERIFY_FAILED", "Verification failed (bytes differ).");
            return finish();
        }
        bytesWritten = static_cast<int64_t>(bytes.size());
        W_JSON_SetStringByPath(payload, L"file.path", writtenPath);
        W_JSON_ObjectSetNumberByPath(payload, L"file.bytes_written", static_cast<double>(bytesWritten));
        if (same)
            W_JSON_SetBooleanByPath(payload, L"file.rewritten", 1);
        W_JSON_SetBooleanByPath(payload, L"file.verified", 1);
    }

    W_JSON_SetStringByPath(payload, L"sorted_list", sorted);
    W_JSON_ObjectSetNumberByPath(payload, L"source.kind_id", kind);
    W_JSON_SetStringByPath(payload, L"source.name", HTP_Utf8ToWide(sourceName));
    W_JSON_SetStringByPath(payload, L"source.meta_pack", HTP_Utf8ToWide(pack));
    W_JSON_ObjectSetNumberByPath(payload, L"stats.items_in", static_cast<double>(itemsIn));
    W_JSON_ObjectSetNumberByPath(payload, L"stats.items_out", static_cast<double>(itemsOut));
    W_JSON_SetBooleanByPath(payload, L"stats.case_sensitive", caseSensitive ? 1 : 0);
    W_JSON_SetStringByPath(payload, L"stats.sort_order", HTP_Utf8ToWide(sortOrder));
    W_JSON_SetBooleanByPath(payload, L"stats.unique", unique ? 1 : 0);
    W_JSON_SetBooleanByPath(payload, L"stats.keep_empty", keepEmpty ? 1 : 0);
    W_JSON_SetStringByPath(payload, L"stats.delimiter_used", HTP_Utf8ToWide(delim.name));
    W_JSON_SetStringByPath(payload, L"output.kind", HTP_Utf8ToWide(outputKind));
    if (!outputKey.empty())
        W_JSON_SetStringByPath(payload, L"output.memory_key", HTP_Utf8ToWide(outputKey));
    if (!writtenPath.empty())
        W_JSON_SetStringByPath(payload, L"output.file_path", writtenPath);
    W_JSON_SetStringByPath(payload, L"output.output_line_ending", HTP_Utf8ToWide(lineEnding));
    status = "COMPLETED";
    return finish();
}
