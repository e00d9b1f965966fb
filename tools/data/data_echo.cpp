// "DataTools::Echo" and "DataTools::EchoTemplatePerfect": one handler that echoes its one input (text, memory,
// file or Base64 bytes) with optional prefix and timestamp, echoes typed demonstration arguments, and routes the
// output text through the tool I/O layer.
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_echo.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

using datatools::Lower;
using datatools::Trim;
using datatools::Utf8;
using datatools::Wide;

namespace {

constexpr const char* kTool = "DataTools::EchoTemplatePerfect";
constexpr int32_t kLogInfoLevel = 2;

int32_t Failed(const std::string& code, const std::string& message) {
    return MCP_IO_FailedResponse(kTool, code, message);
}

int32_t Error(const std::string& code, const std::string& message) {
    return MCP_IO_ErrorResponse(kTool, code, message);
}

// A string argument read with the JSON library's reader (trimmed, outer quotes removed); false when absent or
// not readable as text.
bool ReadStringArg(int32_t doc, const std::string& name, std::string& text) {
    const ToolArgs args(doc);
    return args.ReadText(name, text) == ArgStatus::kRead;
}

// The narrow flag reader with the preset true: words it does not know leave true.
int32_t ReadPresetTrue(int32_t doc, const std::string& name) {
    return ToolArgs(doc).Boolean(name, true) ? 1 : 0;
}

// "0.###############": at most 15 decimals, trailing zeros and a trailing point dropped.
std::string FormatNumber(double value) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(15);
    out << value;
    std::string s = out.str();
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

std::wstring Timestamp(bool dateTimeKind) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    wchar_t buf[32];
    swprintf(buf, 32, L"%02u-%02u-%04u %02u:%02u:%02u", st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute, st.wSecond);
    return (dateTimeKind ? std::wstring(L"timestamp=") : std::wstring()) + buf;
}

// Bytes written to a file target: resolved like every other tool path (no ".." climbing out) and replaced
// atomically with read-back, never written in place.
bool WriteBytesTarget(const std::string& target,
                      const std::string& bytes,
                      int32_t overwrite,
                      std::string& code,
                      std::string& message,
                      std::string& absPath) {
    if (INT_IO_PathHasTraversal(target)) {
        code = "PATH_TRAVERSAL";
        message = "Path traversal ('..') is not allowed in output_name.";
        return false;
    }
    absPath = UTL_ResolvePath(target);
    if (absPath.empty() || absPath.rfind("ERR::", 0) == 0) {
        code = "BAD_PATH";
        message = "Output file path could not be resolved.";
        return false;
    }
    const std::wstring wide = Wide(absPath);
    if (overwrite == 0 && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        code = "TARGET_EXISTS";
        message = "Output file already exists and overwrite is false: " + absPath;
        return false;
    }
    if (UTL_AtomicReplaceFile(wide, bytes, overwrite) != 1) {
        code = "OUTPUT_BYTES_WRITE_FAILED";
        message = "write failed";
        return false;
    }
    return true;
}

struct EchoInput {
    bool hasBytes = false;
    std::string bytes;
    datatools::Source src;
};

struct EchoOptions {
    std::string returnFormat = "text";
    bool timestamp = false;
    std::string timestampKind = "local";
    std::wstring prefix;
    std::string encoding = "utf8";
    std::string newline = "LF";
    int32_t overwrite = 1;
    int32_t bytesToFile = 1;
};

struct EchoDemo {
    int32_t demoLong = 0;
    int32_t demoBool = 0;
    std::string demoString;
    std::string demoAny;
    bool hasDemoAny = false;
    std::vector<std::string> listAny;
    std::vector<std::string> listStrings;
    std::vector<double> listNumbers;
    bool hasListAny = false;
    bool hasListStrings = false;
    int32_t numbersRead = 0;
};

// Steps 1-3: Base64 bytes (which exclude every other source), else the text source, whose file may be taken as
// bytes. False with the failure answer in `failure`.
bool ReadEchoInput(int32_t doc, const ToolArgs& args, EchoInput& in, int32_t& failure) {
    std::string base64Text;
    if (ReadStringArg(doc, "input_bytes_base64", base64Text)) {
        base64Text = Trim(base64Text);
        in.bytes = INT_Echo_DecodeBase64(base64Text);
        if (!base64Text.empty() && in.bytes.empty()) {
            failure = Failed("INVALID_BASE64", "input_bytes_base64 is invalid");
            return false;
        }
        in.hasBytes = true;
        if (args.Has("text") || args.Has("file_path") || args.Has("source_memory_key")) {
            failure = Failed("MULTIPLE_INPUT_SOURCES", "Specify exactly one input source");
            return false;
        }
        return true;
    }
    std::string code;
    std::wstring message;
    datatools::Source& src = in.src;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message)) {
        failure = Error("SOURCE_SELECT_FAILED", Utf8(message));
        return false;
    }
    if (!datatools::ReadSource(src, code, message)) {
        failure = Error("SOURCE_READ_FAILED", Utf8(message));
        return false;
    }
    if (src.kind == kIoSourceFile && args.Has("treat_file_as_binary") && args.Boolean("treat_file_as_binary", false)) {
        // The same file the text came from: the resolved path, not the name against the current folder.
        std::string abs;
        INT_OutcomePack_Get(src.pack, "path_abs", abs);
        if (abs.empty() || !INT_Echo_ReadFileBytes(abs, in.bytes)) {
            failure = Error("FILE_READ_BYTES_FAILED", "file read failed");
            return false;
        }
        in.hasBytes = true;
    }
    return true;
}

// Steps 4-10. False with the failure answer in `failure`.
bool ReadEchoOptions(int32_t doc, const ToolArgs& args, EchoOptions& o, int32_t& failure) {
    std::string word;
    if (ReadStringArg(doc, "return_format", word)) {
        o.returnFormat = Lower(Trim(word));
        if (o.returnFormat != "json" && o.returnFormat != "text") {
            failure = Failed("INVALID_RETURN_FORMAT", "return_format must be json|text");
            return false;
        }
    }
    o.timestamp = args.Has("include_timestamp") && ReadPresetTrue(doc, "include_timestamp");
    if (ReadStringArg(doc, "timestamp_kind", word)) {
        o.timestampKind = Lower(Trim(word));
        if (o.timestampKind != "local" && o.timestampKind != "date_time") {
            failure = Failed("INVALID_TIMESTAMP_KIND", "timestamp_kind must be local|date_time");
            return false;
        }
    }
    if (args.Has("echo_prefix")) {
        o.prefix = args.WideText("echo_prefix");
        const std::string p8 = Utf8(o.prefix);
        MCP_Log(kLogInfoLevel, "EchoTool: Extracted prefix len=" + std::to_string(p8.size()) + " value='" + p8 + "'");
    }
    if (ReadStringArg(doc, "output_encoding", word) && !INT_Echo_NormalizeEncoding(word, o.encoding)) {
        failure = Failed("INVALID_OUTPUT_ENCODING", "output_encoding must be utf8|ansi|unicode");
        return false;
    }
    if (ReadStringArg(doc, "output_newline", word) && !INT_Echo_NormalizeNewline(word, o.newline)) {
        failure = Failed("INVALID_OUTPUT_NEWLINE", "output_newline must be LF|CRLF|CR");
        return false;
    }
    o.overwrite = args.Has("overwrite") ? ReadPresetTrue(doc, "overwrite") : 1;
    o.bytesToFile = args.Has("output_bytes_to_file") ? ReadPresetTrue(doc, "output_bytes_to_file") : 1;
    return true;
}

// Steps 11-14: the demonstration arguments, through the tool I/O layer's typed readers.
bool ReadEchoDemo(int32_t doc, EchoDemo& d, int32_t& failure) {
    int32_t present = 0;
    std::string readerError;
    if (INT_Echo_ReadIntArg(doc, ToolArgs::Path("demo_long"), 0, 0, INT32_MIN, INT32_MAX, d.demoLong, present,
                            readerError) < 0 ||
        INT_Echo_ReadBoolArg(doc, ToolArgs::Path("demo_bool"), 0, 0, d.demoBool, present, readerError) < 0) {
        failure = Failed("INVALID_ARGUMENTS", readerError);
        return false;
    }
    if (!ReadStringArg(doc, "demo_string", d.demoString))
        d.demoString.clear();
    d.hasDemoAny = INT_Echo_ReadJsonText(doc, ToolArgs::Path("demo_any"), d.demoAny) == 1;
    int32_t n = 0;
    d.hasListAny = INT_Echo_ReadJsonList(doc, ToolArgs::Path("demo_list_any"), d.listAny, n) == 1;
    d.hasListStrings = INT_Echo_ReadTextList(doc, ToolArgs::Path("list_strings"), d.listStrings, n) == 1;
    d.numbersRead = INT_Echo_ReadNumbers(doc, ToolArgs::Path("list_numbers"), d.listNumbers, n);
    if (d.numbersRead < 0) {
        failure = Failed("INVALID_LIST_NUMBERS", "list_numbers must be array of numbers");
        return false;
    }
    return true;
}

void FillEchoDemo(const ToolPayload& payload, const EchoDemo& d) {
    const int32_t doc = payload.doc();
    payload.SetText(L"args.demo_long", std::to_wstring(d.demoLong));
    payload.SetText(L"args.demo_bool", d.demoBool != 0 ? L"1" : L"0");
    payload.SetText(L"args.demo_string", Wide(d.demoString));
    if (d.hasDemoAny)
        payload.SetText(L"args.demo_any", Wide(d.demoAny));
    if (d.hasListAny) {
        W_JSON_EnsureArrayByPath(doc, L"args.demo_list_any");
        for (const std::string& item : d.listAny)
            W_JSON_ArrayAppendRaw(doc, L"args.demo_list_any", Wide(item));
    }
    if (d.hasListStrings) {
        W_JSON_EnsureArrayByPath(doc, L"args.list_strings");
        for (const std::string& item : d.listStrings)
            W_JSON_ArrayAppendString(doc, L"args.list_strings", Wide(item));
    }
    if (d.numbersRead == 1) {
        W_JSON_EnsureArrayByPath(doc, L"args.list_numbers");
        for (double v : d.listNumbers)
            W_JSON_ArrayAppendString(doc, L"args.list_numbers", Wide(FormatNumber(v)));
    }
}

// Step 17: the JSON form of the answer; empty when it cannot be built.
std::wstring BuildEchoJson(const EchoInput& in, const EchoOptions& o, const EchoDemo& d, const std::wstring& output) {
    const ToolPayload payload;
    if (!payload)
        return std::wstring();
    payload.SetText(L"tool.name", Wide(kTool));
    payload.SetText(L"tool.version", L"EchoTemplatePerfect_2026-01-24");
    payload.SetText(L"source.kind", Wide(INT_IO_SourceKindName(in.src.kind)));
    if (!in.src.name.empty())
        payload.SetText(L"source.name", in.src.name);
    payload.SetFlag(L"echo.has_bytes", in.hasBytes);
    if (in.hasBytes) {
        payload.SetNumber(L"echo.bytes_len", static_cast<double>(in.bytes.size()));
        payload.SetText(L"echo.bytes_base64", Wide(INT_Echo_EncodeBase64(in.bytes)));
    } else {
        payload.SetNumber(L"echo.input_len", static_cast<double>(in.src.text.size()));
        payload.SetText(L"echo.input_text", in.src.text);
    }
    payload.SetText(L"echo.output_text", output);
    payload.SetText(L"args.return_format", L"json");
    payload.SetFlag(L"args.include_timestamp", o.timestamp);
    payload.SetText(L"args.timestamp_kind", Wide(o.timestampKind));
    payload.SetText(L"args.echo_prefix", o.prefix);
    FillEchoDemo(payload, d);
    return payload.Serialize();
}

void AttachEchoOutcome(int32_t response, const std::string& srcPack, const std::string& kind, const std::string& name) {
    const bool written = kind == "file";
    std::string pack;
    INT_OutcomePack_Set(pack, "out_kind", kind);
    INT_OutcomePack_Set(pack, "out_name", name);
    INT_OutcomePack_Set(pack, "changed", written ? "1" : "0");
    INT_OutcomePack_Set(pack, "written", written ? "1" : "0");
    // The atomic replacement compared the target with the bytes, so the write is verified.
    if (written)
        INT_OutcomePack_Set(pack, "verified", "1");
    datatools::AttachOutcome(response, 0, srcPack, pack, L"");
}

// Step 19: bytes to a file target as they are; anything else through the tool I/O layer.
int32_t RouteEcho(int32_t doc,
                  JsonDoc response,
                  const EchoInput& in,
                  const EchoOptions& o,
                  const std::wstring& output,
                  const std::string& outKindWord,
                  const std::string& target) {
    if (in.hasBytes && outKindWord == "file" && o.bytesToFile != 0) {
        std::string code;
        std::string message;
        std::string absPath;
        if (!WriteBytesTarget(target, in.bytes, o.overwrite, code, message, absPath))
            return Error(code, message);
        AttachEchoOutcome(response.get(), in.src.pack, "file", target);
        return response.release();
    }
    int32_t outKind = 0;
    std::string code;
    std::wstring message;
    if (!datatools::RouteOutput(doc, response.get(), in.src, output, o.encoding, o.newline, -1, outKind, code, message))
        return Error("OUTPUT_SAVE_FAILED", Utf8(message));
    return response.release();
}

}  // namespace

int32_t INT_Data_EchoTemplatePerfectWrap(int32_t doc) {
    return FM_Data_EchoTemplatePerfect(doc);
}

int32_t FM_Data_EchoTemplatePerfect(int32_t doc) {
    const ToolArgs args(doc);
    MCP_Log(kLogInfoLevel, "EchoTool: FM_Data_EchoTemplatePerfect ENTERED");
    EchoInput in;
    EchoOptions o;
    EchoDemo d;
    int32_t failure = 0;
    if (!ReadEchoInput(doc, args, in, failure) || !ReadEchoOptions(doc, args, o, failure) ||
        !ReadEchoDemo(doc, d, failure))
        return failure;

    // 15: the output text.
    std::wstring output = o.prefix;
    output += in.hasBytes ? Wide(INT_Echo_EncodeBase64(in.bytes)) : in.src.text;
    if (o.timestamp) {
        if (!output.empty())
            output += L"\r\n";
        output += Timestamp(o.timestampKind == "date_time");
    }
    if (output.size() > datatools::kMaxDataTextChars)
        return Failed("INPUT_TOO_LARGE", "Output text exceeds the size limit.");

    // 16: output checks.
    const bool explicitOutput = INT_IO_HasExplicitOutput(doc);
    std::string outKindWord;
    std::string target;
    if (explicitOutput) {
        std::string kindError;
        if (INT_IO_ReadOutputKind(doc, outKindWord, kindError) < 0)
            return Failed("INVALID_OUTPUT_KIND", kindError);
        INT_Echo_ReadOutputTarget(doc, target);
        target = Trim(target);
        if ((outKindWord == "file" || outKindWord == "memory") && target.empty())
            return Failed("MISSING_OUTPUT_NAME", "output_name missing");
    }

    // 17-18: the answer.
    const std::wstring answerText = o.returnFormat == "json" ? BuildEchoJson(in, o, d, output) : output;
    if (o.returnFormat == "json" && answerText.empty())
        return Error("JSON_BUILD_FAILED", "cannot create payload");
    JsonDoc response(MCP_IO_CompletedResponseW(answerText));
    if (!response)
        return Error("JSON_BUILD_FAILED", "cannot create payload");
    if (explicitOutput)
        return RouteEcho(doc, std::move(response), in, o, output, outKindWord, target);
    AttachEchoOutcome(response.get(), in.src.pack, "same", "");
    return response.release();
}
