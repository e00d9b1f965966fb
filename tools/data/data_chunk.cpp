// DataTools::Chunk: one source text cut into overlapping chunks by characters (UTF-16 code units) or by lines,
// returned as a JSON payload; read-only unless the client names an output.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/data/data_tools.h"
#include "tools/registry/io_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

constexpr char kTool[] = "DataTools::Chunk";
// Largest source text accepted (UTF-16 code units).
constexpr size_t kMaxChunkInputChars = 4 * 1024 * 1024;
// Largest sum of chunk texts in one answer (UTF-16 code units). A small step repeats every unit up to chunk_size
// times, so without this a short request could build an answer of gigabytes.
constexpr size_t kMaxChunkOutputChars = 16 * 1024 * 1024;

int32_t Fail(const std::string& status, const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse(status, UTL_FormatToolError(kTool, code, message));
}

std::string TrimLower(const std::string& text, bool upper) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    std::string out = text.substr(first, last - first);
    for (char& c : out) {
        if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

// Every line break of a non-empty text rewritten as the mode's break; any mode but LF, CRLF, CR keeps the text.
std::wstring INT_Chunk_ApplyNewline(const std::wstring& text, const std::string& mode) {
    if (text.empty())
        return text;
    if (mode != "LF" && mode != "CRLF" && mode != "CR")
        return text;
    const std::wstring lf = datatools::ToLf(text);
    if (mode == "LF")
        return lf;
    std::wstring out;
    out.reserve(lf.size() + lf.size() / 8);
    for (wchar_t c : lf) {
        if (c == L'\n') {
            out += mode == "CRLF" ? L"\r\n" : L"\r";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

int32_t FM_Data_Chunk(int32_t doc) {
    int32_t kind = 0;
    std::wstring name;
    std::wstring inlineText;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SelectSource(doc, "text", kind, name, inlineText, code, message)) {
        return Fail("ERROR", code.empty() ? "SOURCE_SELECT_FAILED" : code,
                    message.empty() ? "Failed to select input source." : HTP_WideToUtf8(message));
    }
    std::wstring text;
    std::string pack;
    std::string raw;
    code.clear();
    message.clear();
    if (!MCP_IO_ReadSourceTextW(kind, name, inlineText, text, pack, raw, code, message)) {
        return Fail("ERROR", code.empty() ? "SOURCE_READ_FAILED" : code,
                    message.empty() ? "Failed to read input source." : HTP_WideToUtf8(message));
    }
    if (text.size() > kMaxChunkInputChars)
        return Fail("ERROR", "INPUT_TOO_LARGE",
                    "Input text exceeds " + std::to_string(kMaxChunkInputChars) + " characters.");

    int32_t size = 0;
    JSON_ReadArgNumber(doc, "params.arguments.chunk_size", size, 0, 1, 2147483647, 0, 0, 0, 1, 1200);
    int32_t overlap = 0;
    JSON_ReadArgNumber(doc, "params.arguments.overlap", overlap, 0, 0, 2147483647, 0, 0, 0, 1, 200);
    int32_t maxChunks = 0;
    JSON_ReadArgNumber(doc, "params.arguments.max_chunks", maxChunks, 0, 0, 2147483647, 0, 0, 0, 1, 0);
    const int32_t offsets = INT_IO_ReadJsonBoolByPath(doc, "params.arguments.include_offsets", 1) != 0 ? 1 : 0;
    std::string unit = "chars";
    if (INT_IO_NodeExists(doc, "params.arguments.unit")) {
        std::string value;
        if (JSON_ReadArgString(doc, "params.arguments.unit", value, 0, 0, 0, 0, 0, 1) != 0) {
            value = TrimLower(value, false);
            if (value == "chars" || value == "lines")
                unit = value;
        }
    }
    std::string newline = "PRESERVE";
    if (INT_IO_NodeExists(doc, "params.arguments.newline")) {
        std::string value;
        if (JSON_ReadArgString(doc, "params.arguments.newline", value, 0, 0, 0, 0, 0, 1) != 0) {
            value = TrimLower(value, true);
            if (value == "PRESERVE" || value == "LF" || value == "CRLF" || value == "CR")
                newline = value;
        }
    }
    if (size < 1)
        size = 1;
    if (overlap < 0)
        overlap = 0;
    if (overlap >= size)
        overlap = size - 1;
    int64_t step = static_cast<int64_t>(size) - overlap;
    if (step < 1)
        step = 1;

    const int32_t payload = W_JSON_ParseString(L"{}");
    if (payload <= 0)
        return Fail("ERROR", "JSON_BUILD_FAILED", "Failed to create JSON payload.");
    W_JSON_SetStringByPath(payload, L"source.kind", HTP_Utf8ToWide(datatools::SourceKindWord(kind)));
    W_JSON_SetStringByPath(payload, L"source.name", name);
    if (!pack.empty())
        W_JSON_SetStringByPath(payload, L"source.meta_raw", HTP_Utf8ToWide(pack));
    W_JSON_SetStringByPath(payload, L"params.unit", HTP_Utf8ToWide(unit));
    W_JSON_ObjectSetNumberByPath(payload, L"params.chunk_size", size);
    W_JSON_ObjectSetNumberByPath(payload, L"params.overlap", overlap);
    W_JSON_ObjectSetNumberByPath(payload, L"params.max_chunks", maxChunks);
    W_JSON_ObjectSetNumberByPath(payload, L"params.include_offsets", offsets);
    W_JSON_SetStringByPath(payload, L"params.newline", HTP_Utf8ToWide(newline));
    W_JSON_ObjectSetNumberByPath(payload, L"stats.input_len_chars", static_cast<double>(text.size()));
    if (W_JSON_EnsureArrayByPath(payload, L"chunks") != 0) {
        W_JSON_FreeHandle(payload);
        return Fail("ERROR", "JSON_BUILD_FAILED", "Failed to create chunks array.");
    }

    int32_t emitted = 0;
    size_t emittedChars = 0;
    bool tooLarge = false;
    bool appendFailed = false;
    // Appends one chunk object; false stops the walk.
    auto emit = [&](int32_t i, int64_t start, int64_t end, std::wstring chunk) {
        if (newline != "PRESERVE")
            chunk = INT_Chunk_ApplyNewline(chunk, newline);
        emittedChars += chunk.size();
        if (emittedChars > kMaxChunkOutputChars) {
            tooLarge = true;
            return false;
        }
        std::string object = "{\"i\":" + std::to_string(i);
        if (offsets != 0)
            object += ",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end);
        object += ",\"text\":" + UTL_JsonQuote(HTP_WideToUtf8(chunk)) + "}";
        if (W_JSON_ArrayAppendRaw(payload, L"chunks", HTP_Utf8ToWide(object)) != 0) {
            appendFailed = true;
            return false;
        }
        ++emitted;
        return true;
    };

    if (unit == "lines") {
        std::vector<std::string> lines;
        const std::string utf8 = HTP_WideToUtf8(datatools::ToLf(text));
        int64_t n = 0;
        if (!utf8.empty()) {
            UTL_SplitString(utf8, "\n", lines);
            n = static_cast<int64_t>(lines.size());
            while (n > 0 && IsBlankLine(lines[static_cast<size_t>(n - 1)]))
                --n;
            if (n == 0)
                n = static_cast<int64_t>(lines.size());
        }
        W_JSON_ObjectSetNumberByPath(payload, L"stats.input_lines", static_cast<double>(n));
        int32_t i = 0;
        for (int64_t start = 1; start <= n; start += step) {
            ++i;
            if (maxChunks > 0 && i > maxChunks)
                break;
            const int64_t end = std::min<int64_t>(start + size - 1, n);
            std::string joined;
            for (int64_t k = start; k <= end; ++k) {
                if (k > start)
                    joined += "\n";
                joined += lines[static_cast<size_t>(k - 1)];
            }
            if (!emit(i, start, end, HTP_Utf8ToWide(joined)))
                break;
        }
    } else {
        W_JSON_ObjectSetNumberByPath(payload, L"stats.input_lines", 0);
        const int64_t length = static_cast<int64_t>(text.size());
        // The size of the whole answer is known before anything is built.
        int64_t total = 0;
        int32_t planned = 0;
        for (int64_t start = 1; start <= length && (maxChunks == 0 || planned < maxChunks); start += step, ++planned)
            total += std::min<int64_t>(start + size - 1, length) - start + 1;
        if (total > static_cast<int64_t>(kMaxChunkOutputChars))
            tooLarge = true;
        int32_t i = 0;
        for (int64_t start = 1; start <= length; start += step) {
            ++i;
            if (maxChunks > 0 && i > maxChunks)
                break;
            const int64_t end = std::min<int64_t>(start + size - 1, length);
            if (tooLarge ||
                !emit(i, start, end, text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start + 1))))
                break;
        }
    }
    if (appendFailed) {
        W_JSON_FreeHandle(payload);
        return Fail("ERROR", "JSON_BUILD_FAILED", "Failed to append chunk object.");
    }
    if (tooLarge) {
        W_JSON_FreeHandle(payload);
        return Fail("ERROR", "OUTPUT_TOO_LARGE",
                    "Chunks would exceed " + std::to_string(kMaxChunkOutputChars) +
                        " characters; use a larger step (chunk_size - overlap) or max_chunks.");
    }
    W_JSON_ObjectSetNumberByPath(payload, L"stats.chunks", emitted);
    W_JSON_SetStringByPath(payload, L"message",
                           emitted == 0 ? std::wstring(L"No chunks (empty input or max_chunks=0).")
                                        : L"Chunks emitted: " + std::to_wstring(emitted));
    const std::wstring payloadText = W_JSON_ToString(payload, 0, 0);
    W_JSON_FreeHandle(payload);

    const int32_t response = DEBUG_UTL_BuildClientResponse("COMPLETED", payloadText);
    if (response <= 0)
        return response;
    const int32_t root = W_JSON_Node_GetRootNode(response);
    if (root <= 0)
        return response;

    static const char* const kRequestPaths[] = {
        "params.arguments.output_kind",       "params.arguments.output.kind",       "params.arguments.output_name",
        "params.arguments.output.name",       "params.arguments.output_memory_key", "params.arguments.output_file_path",
        "params.arguments.target_memory_key", "params.arguments.target_file_path",
    };
    bool explicitOutput = false;
    if (INT_IO_HasExplicitOutput(doc)) {
        for (const char* path : kRequestPaths) {
            if (INT_IO_NodeExists(doc, path)) {
                explicitOutput = true;
                break;
            }
        }
    }
    if (!explicitOutput) {
        datatools::AttachInlineOutcome(response, root, pack);
        return response;
    }

    std::string kindWord;
    std::string kindError;
    if (INT_IO_ReadOutputKind(doc, kindWord, kindError) < 0) {
        W_JSON_FreeHandle(response);
        return Fail("FAILED", "INVALID_OUTPUT_KIND", kindError);
    }
    if (kindWord == "same") {
        W_JSON_FreeHandle(response);
        return Fail("FAILED", "OUTPUT_KIND_NOT_ALLOWED", "output_kind=same is not allowed for DataTools::Chunk");
    }
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    code.clear();
    message.clear();
    if (!MCP_IO_SaveResultToResultNode(doc, root, 1, L"", payloadText, "", "", "utf8", "LF", 0, -1, outKind, outName,
                                       outPack, outcome, code, message)) {
        W_JSON_FreeHandle(response);
        return Fail("ERROR", code.empty() ? "OUTPUT_SAVE_FAILED" : code,
                    message.empty() ? "Failed to store output." : HTP_WideToUtf8(message));
    }
    return response;
}
