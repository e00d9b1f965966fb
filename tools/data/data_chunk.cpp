// DataTools::Chunk: one source text cut into overlapping chunks by characters (UTF-16 code units) or by lines,
// returned as a JSON payload; read-only unless the client names an output.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/data/data_tools.h"
#include "tools/registry/tool_args.h"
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

struct ChunkOptions {
    int32_t size = 1200;
    int32_t overlap = 200;
    int32_t maxChunks = 0;
    int32_t offsets = 1;
    std::string unit = "chars";
    std::string newline = "PRESERVE";
    int64_t step = 1;
};

// A word argument upper- or lower-cased; `fallback` unless it reads as one of `allowed`.
std::string ReadWord(const ToolArgs& args,
                     const std::string& name,
                     bool upper,
                     std::initializer_list<const char*> allowed,
                     const std::string& fallback) {
    std::string value;
    if (args.ReadText(name, value) != ArgStatus::kRead)
        return fallback;
    value = upper ? plain::Upper(plain::Trim(value)) : plain::Lower(plain::Trim(value));
    for (const char* word : allowed) {
        if (value == word)
            return value;
    }
    return fallback;
}

ChunkOptions ReadChunkOptions(const ToolArgs& args) {
    ChunkOptions o;
    o.size = std::max(args.Int("chunk_size", 1, 2147483647, 1200), 1);
    o.overlap = std::max(args.Int("overlap", 0, 2147483647, 200), 0);
    o.maxChunks = args.Int("max_chunks", 0, 2147483647, 0);
    o.offsets = args.Flag("include_offsets", true) ? 1 : 0;
    o.unit = ReadWord(args, "unit", false, {"chars", "lines"}, "chars");
    o.newline = ReadWord(args, "newline", true, {"PRESERVE", "LF", "CRLF", "CR"}, "PRESERVE");
    if (o.overlap >= o.size)
        o.overlap = o.size - 1;
    o.step = std::max<int64_t>(static_cast<int64_t>(o.size) - o.overlap, 1);
    return o;
}

// Appends chunk objects to the payload's "chunks" array and keeps the answer within kMaxChunkOutputChars.
struct ChunkWriter {
    int32_t payload = 0;
    const ChunkOptions& o;
    int32_t emitted = 0;
    size_t emittedChars = 0;
    bool tooLarge = false;
    bool appendFailed = false;

    // Appends one chunk object; false stops the walk.
    bool Emit(int32_t i, int64_t start, int64_t end, std::wstring chunk) {
        if (o.newline != "PRESERVE")
            chunk = INT_Chunk_ApplyNewline(chunk, o.newline);
        emittedChars += chunk.size();
        if (emittedChars > kMaxChunkOutputChars) {
            tooLarge = true;
            return false;
        }
        std::string object = "{\"i\":" + std::to_string(i);
        if (o.offsets != 0)
            object += ",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end);
        object += ",\"text\":" + UTL_JsonQuote(HTP_WideToUtf8(chunk)) + "}";
        if (W_JSON_ArrayAppendRaw(payload, L"chunks", HTP_Utf8ToWide(object)) != 0) {
            appendFailed = true;
            return false;
        }
        ++emitted;
        return true;
    }
};

// Chunks of whole lines (LF-joined); trailing blank lines do not count unless every line is blank.
void ChunkLines(ChunkWriter& w, const std::wstring& text) {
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
    W_JSON_ObjectSetNumberByPath(w.payload, L"stats.input_lines", static_cast<double>(n));
    int32_t i = 0;
    for (int64_t start = 1; start <= n; start += w.o.step) {
        ++i;
        if (w.o.maxChunks > 0 && i > w.o.maxChunks)
            break;
        const int64_t end = std::min<int64_t>(start + w.o.size - 1, n);
        std::string joined;
        for (int64_t k = start; k <= end; ++k) {
            if (k > start)
                joined += "\n";
            joined += lines[static_cast<size_t>(k - 1)];
        }
        if (!w.Emit(i, start, end, HTP_Utf8ToWide(joined)))
            break;
    }
}

// Chunks of UTF-16 code units. The size of the whole answer is known before anything is built.
void ChunkChars(ChunkWriter& w, const std::wstring& text) {
    W_JSON_ObjectSetNumberByPath(w.payload, L"stats.input_lines", 0);
    const int64_t length = static_cast<int64_t>(text.size());
    const ChunkOptions& o = w.o;
    int64_t total = 0;
    int32_t planned = 0;
    for (int64_t start = 1; start <= length && (o.maxChunks == 0 || planned < o.maxChunks); start += o.step, ++planned)
        total += std::min<int64_t>(start + o.size - 1, length) - start + 1;
    if (total > static_cast<int64_t>(kMaxChunkOutputChars))
        w.tooLarge = true;
    int32_t i = 0;
    for (int64_t start = 1; start <= length; start += o.step) {
        ++i;
        if (o.maxChunks > 0 && i > o.maxChunks)
            break;
        const int64_t end = std::min<int64_t>(start + o.size - 1, length);
        if (w.tooLarge ||
            !w.Emit(i, start, end, text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start + 1))))
            break;
    }
}

void FillChunkHeader(const ToolPayload& payload,
                     const ChunkOptions& o,
                     int32_t kind,
                     const std::wstring& name,
                     const std::string& pack,
                     size_t textChars) {
    payload.SetText(L"source.kind", HTP_Utf8ToWide(datatools::SourceKindWord(kind)));
    payload.SetText(L"source.name", name);
    if (!pack.empty())
        payload.SetText(L"source.meta_raw", HTP_Utf8ToWide(pack));
    payload.SetText(L"params.unit", HTP_Utf8ToWide(o.unit));
    payload.SetNumber(L"params.chunk_size", o.size);
    payload.SetNumber(L"params.overlap", o.overlap);
    payload.SetNumber(L"params.max_chunks", o.maxChunks);
    payload.SetNumber(L"params.include_offsets", o.offsets);
    payload.SetText(L"params.newline", HTP_Utf8ToWide(o.newline));
    payload.SetNumber(L"stats.input_len_chars", static_cast<double>(textChars));
}

// The payload text of the chunks, or a failure answer in `failure`.
bool BuildChunkPayload(const ChunkOptions& o,
                       int32_t kind,
                       const std::wstring& name,
                       const std::string& pack,
                       const std::wstring& text,
                       std::wstring& payloadText,
                       int32_t& failure) {
    const ToolPayload payload;
    if (!payload) {
        failure = Fail("ERROR", "JSON_BUILD_FAILED", "Failed to create JSON payload.");
        return false;
    }
    FillChunkHeader(payload, o, kind, name, pack, text.size());
    if (W_JSON_EnsureArrayByPath(payload.doc(), L"chunks") != 0) {
        failure = Fail("ERROR", "JSON_BUILD_FAILED", "Failed to create chunks array.");
        return false;
    }
    ChunkWriter w{payload.doc(), o};
    if (o.unit == "lines")
        ChunkLines(w, text);
    else
        ChunkChars(w, text);
    if (w.appendFailed) {
        failure = Fail("ERROR", "JSON_BUILD_FAILED", "Failed to append chunk object.");
        return false;
    }
    if (w.tooLarge) {
        failure = Fail("ERROR", "OUTPUT_TOO_LARGE",
                       "Chunks would exceed " + std::to_string(kMaxChunkOutputChars) +
                           " characters; use a larger step (chunk_size - overlap) or max_chunks.");
        return false;
    }
    payload.SetNumber(L"stats.chunks", w.emitted);
    payload.SetText(L"message", w.emitted == 0 ? std::wstring(L"No chunks (empty input or max_chunks=0).")
                                               : L"Chunks emitted: " + std::to_wstring(w.emitted));
    payloadText = payload.Serialize();
    return true;
}

// Writes the payload text where the request's output arguments say; the answer, or a failure answer.
int32_t RouteChunks(int32_t doc, JsonDoc response, int32_t root, const std::wstring& payloadText) {
    std::string kindWord;
    std::string kindError;
    if (INT_IO_ReadOutputKind(doc, kindWord, kindError) < 0)
        return Fail("FAILED", "INVALID_OUTPUT_KIND", kindError);
    if (kindWord == "same")
        return Fail("FAILED", "OUTPUT_KIND_NOT_ALLOWED", "output_kind=same is not allowed for DataTools::Chunk");
    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcome = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SaveResultToResultNode(doc, root, 1, L"", payloadText, "", "", "utf8", "LF", 0, -1, outKind, outName,
                                       outPack, outcome, code, message)) {
        return Fail("ERROR", code.empty() ? "OUTPUT_SAVE_FAILED" : code,
                    message.empty() ? "Failed to store output." : HTP_WideToUtf8(message));
    }
    return response.release();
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

    const ToolArgs args(doc);
    std::wstring payloadText;
    int32_t failure = 0;
    if (!BuildChunkPayload(ReadChunkOptions(args), kind, name, pack, text, payloadText, failure))
        return failure;

    JsonDoc response(DEBUG_UTL_BuildClientResponse("COMPLETED", payloadText));
    if (!response)
        return response.release();
    const int32_t root = W_JSON_Node_GetRootNode(response.get());
    if (root <= 0)
        return response.release();
    if (!INT_IO_HasExplicitOutput(doc) || !args.HasAny(kOutputTargetArgs)) {
        datatools::AttachInlineOutcome(response.get(), root, pack);
        return response.release();
    }
    return RouteChunks(doc, std::move(response), root, payloadText);
}
