// "DataTools::Echo" and "DataTools::EchoTemplatePerfect": one handler that echoes its one input (text, memory,
// file or Base64 bytes) with optional prefix and timestamp, echoes typed demonstration arguments, and routes the
// output text through the tool I/O layer.
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "json/json.h"
#include "server/log.h"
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

}  // namespace

int32_t INT_Data_EchoTemplatePerfectWrap(int32_t doc) {
    return FM_Data_EchoTemplatePerfect(doc);
}

int32_t FM_Data_EchoTemplatePerfect(int32_t doc) {
    const ToolArgs args(doc);
    MCP_Log(kLogInfoLevel, "EchoTool: FM_Data_EchoTemplatePerfect ENTERED");

    // 1-2: bytes input excludes every other source.
    bool hasBytes = false;
    std::string bytes;
    std::string base64Text;
    if (ReadStringArg(doc, "input_bytes_base64", base64Text)) {
        base64Text = Trim(base64Text);
        bytes = INT_Echo_DecodeBase64(base64Text);
        if (!base64Text.empty() && bytes.empty())
            return Failed("INVALID_BASE64", "input_bytes_base64 is invalid");
        hasBytes = true;
        if (args.Has("text") || args.Has("file_path") || args.Has("source_memory_key")) {
            return Failed("MULTIPLE_INPUT_SOURCES", "Specify exactly one input source");
        }
    }

    // 3: the text source.
    datatools::Source src;
    if (!hasBytes) {
        std::string code;
        std::wstring message;
        if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message))
            return Error("SOURCE_SELECT_FAILED", Utf8(message));
        if (!datatools::ReadSource(src, code, message))
            return Error("SOURCE_READ_FAILED", Utf8(message));
        if (src.kind == kIoSourceFile && args.Has("treat_file_as_binary") &&
            args.Boolean("treat_file_as_binary", 0) != 0) {
            // The same file the text came from: the resolved path, not the name against the current folder.
            std::string abs;
            INT_OutcomePack_Get(src.pack, "path_abs", abs);
            if (abs.empty() || !INT_Echo_ReadFileBytes(abs, bytes))
                return Error("FILE_READ_BYTES_FAILED", "file read failed");
            hasBytes = true;
        }
    }

    // 4-10: options.
    std::string returnFormat = "text";
    std::string word;
    if (ReadStringArg(doc, "return_format", word)) {
        returnFormat = Lower(Trim(word));
        if (returnFormat != "json" && returnFormat != "text")
            return Failed("INVALID_RETURN_FORMAT", "return_format must be json|text");
    }
    const bool timestamp = args.Has("include_timestamp") && ReadPresetTrue(doc, "include_timestamp");
    std::string timestampKind = "local";
    if (ReadStringArg(doc, "timestamp_kind", word)) {
        timestampKind = Lower(Trim(word));
        if (timestampKind != "local" && timestampKind != "date_time")
            return Failed("INVALID_TIMESTAMP_KIND", "timestamp_kind must be local|date_time");
    }
    std::wstring prefix;
    if (args.Has("echo_prefix")) {
        prefix = W_JSON_GetStringByPath(doc, Wide(ToolArgs::Path("echo_prefix")));
        const std::string p8 = Utf8(prefix);
        MCP_Log(kLogInfoLevel, "EchoTool: Extracted prefix len=" + std::to_string(p8.size()) + " value='" + p8 + "'");
    }
    std::string encoding = "utf8";
    if (ReadStringArg(doc, "output_encoding", word) && !INT_Echo_NormalizeEncoding(word, encoding))
        return Failed("INVALID_OUTPUT_ENCODING", "output_encoding must be utf8|ansi|unicode");
    std::string newline = "LF";
    if (ReadStringArg(doc, "output_newline", word) && !INT_Echo_NormalizeNewline(word, newline))
        return Failed("INVALID_OUTPUT_NEWLINE", "output_newline must be LF|CRLF|CR");
    const int32_t overwrite = args.Has("overwrite") ? ReadPresetTrue(doc, "overwrite") : 1;
    const int32_t bytesToFile = args.Has("output_bytes_to_file") ? ReadPresetTrue(doc, "output_bytes_to_file") : 1;

    // 11-14: demonstration arguments.
    int32_t demoLong = 0;
    int32_t demoBool = 0;
    int32_t present = 0;
    std::string readerError;
    if (INT_Echo_ReadIntArg(doc, ToolArgs::Path("demo_long"), 0, 0, INT32_MIN, INT32_MAX, demoLong, present,
                            readerError) < 0) {
        return Failed("INVALID_ARGUMENTS", readerError);
    }
    if (INT_Echo_ReadBoolArg(doc, ToolArgs::Path("demo_bool"), 0, 0, demoBool, present, readerError) < 0)
        return Failed("INVALID_ARGUMENTS", readerError);
    std::string demoString;
    if (!ReadStringArg(doc, "demo_string", demoString))
        demoString.clear();
    std::string demoAny;
    const bool hasDemoAny = INT_Echo_ReadJsonText(doc, ToolArgs::Path("demo_any"), demoAny) == 1;
    std::vector<std::string> listAny;
    std::vector<std::string> listStrings;
    std::vector<double> listNumbers;
    int32_t n = 0;
    const bool hasListAny = INT_Echo_ReadJsonList(doc, ToolArgs::Path("demo_list_any"), listAny, n) == 1;
    const bool hasListStrings = INT_Echo_ReadTextList(doc, ToolArgs::Path("list_strings"), listStrings, n) == 1;
    const int32_t numbersRead = INT_Echo_ReadNumbers(doc, ToolArgs::Path("list_numbers"), listNumbers, n);
    if (numbersRead < 0)
        return Failed("INVALID_LIST_NUMBERS", "list_numbers must be array of numbers");

    // 15: the output text.
    std::wstring output = prefix;
    output += hasBytes ? Wide(INT_Echo_EncodeBase64(bytes)) : src.text;
    if (timestamp) {
        if (!output.empty())
            output += L"\r\n";
        output += Timestamp(timestampKind == "date_time");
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
    std::wstring answerText = output;
    if (returnFormat == "json") {
        const int32_t payload = W_JSON_NewObjectDoc();
        if (payload <= 0)
            return Error("JSON_BUILD_FAILED", "cannot create payload");
        auto setStr = [&](const wchar_t* path, const std::wstring& v) { W_JSON_SetStringByPath(payload, path, v); };
        setStr(L"tool.name", Wide(kTool));
        setStr(L"tool.version", L"EchoTemplatePerfect_2026-01-24");
        setStr(L"source.kind", Wide(INT_IO_SourceKindName(src.kind)));
        if (!src.name.empty())
            setStr(L"source.name", src.name);
        W_JSON_SetBooleanByPath(payload, L"echo.has_bytes", hasBytes ? 1 : 0);
        if (hasBytes) {
            W_JSON_ObjectSetNumberByPath(payload, L"echo.bytes_len", static_cast<double>(bytes.size()));
            setStr(L"echo.bytes_base64", Wide(INT_Echo_EncodeBase64(bytes)));
        } else {
            W_JSON_ObjectSetNumberByPath(payload, L"echo.input_len", static_cast<double>(src.text.size()));
            setStr(L"echo.input_text", src.text);
        }
        setStr(L"echo.output_text", output);
        setStr(L"args.return_format", L"json");
        W_JSON_SetBooleanByPath(payload, L"args.include_timestamp", timestamp ? 1 : 0);
        setStr(L"args.timestamp_kind", Wide(timestampKind));
        setStr(L"args.echo_prefix", prefix);
        setStr(L"args.demo_long", std::to_wstring(demoLong));
        setStr(L"args.demo_bool", demoBool != 0 ? L"1" : L"0");
        setStr(L"args.demo_string", Wide(demoString));
        if (hasDemoAny)
            setStr(L"args.demo_any", Wide(demoAny));
        if (hasListAny) {
            W_JSON_EnsureArrayByPath(payload, L"args.demo_list_any");
            for (const std::string& item : listAny)
                W_JSON_ArrayAppendRaw(payload, L"args.demo_list_any", Wide(item));
        }
        if (hasListStrings) {
            W_JSON_EnsureArrayByPath(payload, L"args.list_strings");
            for (const std::string& item : listStrings)
                W_JSON_ArrayAppendString(payload, L"args.list_strings", Wide(item));
        }
        if (numbersRead == 1) {
            W_JSON_EnsureArrayByPath(payload, L"args.list_numbers");
            for (double v : listNumbers)
                W_JSON_ArrayAppendString(payload, L"args.list_numbers", Wide(FormatNumber(v)));
        }
        answerText = W_JSON_ToString(payload, 0, 0);
        W_JSON_FreeHandle(payload);
        if (answerText.empty())
            return Error("JSON_BUILD_FAILED", "cannot create payload");
    }
    int32_t response = MCP_IO_CompletedResponseW(answerText);
    if (response <= 0)
        return Error("JSON_BUILD_FAILED", "cannot create payload");

    // 19: output routing.
    if (!explicitOutput) {
        std::string pack;
        INT_OutcomePack_Set(pack, "out_kind", "same");
        INT_OutcomePack_Set(pack, "out_name", "");
        INT_OutcomePack_Set(pack, "changed", "0");
        INT_OutcomePack_Set(pack, "written", "0");
        datatools::AttachOutcome(response, 0, src.pack, pack, L"");
        return response;
    }
    if (hasBytes && outKindWord == "file" && bytesToFile != 0) {
        std::string code;
        std::string message;
        std::string absPath;
        if (!WriteBytesTarget(target, bytes, overwrite, code, message, absPath)) {
            W_JSON_FreeHandle(response);
            return Error(code, message);
        }
        std::string pack;
        INT_OutcomePack_Set(pack, "out_kind", "file");
        INT_OutcomePack_Set(pack, "out_name", target);
        INT_OutcomePack_Set(pack, "changed", "1");
        INT_OutcomePack_Set(pack, "written", "1");
        // The atomic replacement compared the target with the bytes, so the write is verified.
        INT_OutcomePack_Set(pack, "verified", "1");
        datatools::AttachOutcome(response, 0, src.pack, pack, L"");
        return response;
    }
    int32_t outKind = 0;
    std::string code;
    std::wstring message;
    if (!datatools::RouteOutput(doc, response, src, output, encoding, newline, -1, outKind, code, message)) {
        W_JSON_FreeHandle(response);
        return Error("OUTPUT_SAVE_FAILED", Utf8(message));
    }
    return response;
}
