// FileTools::WriteFile and FileTools::AppendToFile: text from an argument, a memory key or another file, encoded
// as asked and put in place by atomic replacement with read-back. Appending decodes the existing file in the
// encoding it has, adds the new text and rewrites the whole file in that encoding and BOM state.
#include <windows.h>

#include "config/error_text.h"
#include "config/atomic_file.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/files/path_routines.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_source.h"

using namespace filetools;

namespace {

const std::string kRule(38, '=');

struct Mode {
    const char* tool;
    bool appendTool;  // FileTools::AppendToFile: always append, lock always, routing on explicit request only
};

struct Call {
    std::string pathIn;
    std::string abs;
    std::wstring absW;
    int32_t append = 0;
    int32_t overwrite = 1;
    int32_t createDirs = 0;
    int32_t bom = 0;
    bool encPresent = false;
    bool bomPresent = false;
    std::string encoding = "utf8";
    std::string lineMode = "KEEP";
    int32_t existsBefore = 0;
    int32_t srcKind = 0;
    std::string srcName;
    int32_t dirsCreated = 0;
};

bool ReadFlag(const ToolArgs& args, const char* name, bool def, int32_t& value) {
    return args.ReadStrictFlag(name, def, value);
}

// Reads a direct-text argument; false with the failure message filled. A string is taken exactly as sent: blanks
// and quotes at its ends are content. A number or boolean gives its text, null an empty text; arrays and objects
// are refused.
bool ReadDirectText(const ToolArgs& args,
                    const std::string& name,
                    std::wstring& text,
                    std::string& failCode,
                    std::string& failMessage) {
    if (args.ReadExact(name, text) == 1)
        return true;
    if (args.Type(name) == kJsonTypeNull) {
        text.clear();
        return true;
    }
    std::string utf8;
    if (args.ReadText(name, utf8) != ArgStatus::kRead) {
        failCode = "INVALID_PARAMETER";
        failMessage = name + " must be a string.";
        return false;
    }
    text = Wide(utf8);
    return true;
}

void LogSourceArgs(const ToolArgs& args) {
    Debug(std::string("WriteFile: Has text param = ") + (args.Has("text") ? "1" : "0"));
    Debug(std::string("WriteFile: Has source_memory_key param = ") + (args.Has("source_memory_key") ? "1" : "0"));
    Debug(std::string("WriteFile: Has source_file_path param = ") + (args.Has("source_file_path") ? "1" : "0"));
    if (args.Has("text"))
        Debug("WriteFile: text content is present; value is not logged.");
}

// The append, overwrite, create_dirs and bom flags the tool takes; the error response, or 0.
int32_t ReadFlags(const ToolArgs& args, const Mode& mode, Call& c) {
    if (mode.appendTool) {
        c.append = 1;
        if (!ReadFlag(args, "bom", false, c.bom) || !ReadFlag(args, "create_dirs", false, c.createDirs))
            return ToolError(mode.tool, "INVALID_PARAMETER",
                             "bom and create_dirs must be booleans or documented boolean values.");
    } else if (!ReadFlag(args, "append", false, c.append) || !ReadFlag(args, "overwrite", true, c.overwrite) ||
               !ReadFlag(args, "create_dirs", false, c.createDirs) || !ReadFlag(args, "bom", false, c.bom)) {
        return ToolError(mode.tool, "INVALID_PARAMETER",
                         "append, overwrite, create_dirs, and bom must be booleans or documented boolean values.");
    }
    return 0;
}

// The encoding (utf8bom turns the BOM on) and the line-ending mode; the error response, or 0.
int32_t ReadEncoding(const ToolArgs& args, const Mode& mode, Call& c) {
    c.encPresent = args.Has("encoding");
    c.bomPresent = args.Has("bom");
    if (c.encPresent) {
        std::string value;
        if (!ReadOptional(args, "encoding", value))
            return ToolError(mode.tool, "INVALID_PARAMETER", "encoding must be a string.");
        value = Trim(value);
        if (value.empty())
            return ToolError(mode.tool, "INVALID_PARAMETER", "encoding cannot be empty.");
        c.encoding = Lower(value);
        if (c.encoding == "utf8bom") {
            c.encoding = "utf8";
            c.bom = 1;
        }
        if (c.encoding != "utf8" && c.encoding != "utf16le" && c.encoding != "utf16be" && c.encoding != "ansi")
            return ToolError(mode.tool, "UNSUPPORTED_ENCODING",
                             "encoding must be utf8, utf8bom, utf16le, utf16be, or ansi.");
    }
    if (c.encoding == "ansi" && c.bom != 0)
        return ToolError(mode.tool, "ENCODING_MISMATCH", "ANSI output cannot use a Unicode BOM.");
    if (args.Has("line_endings")) {
        std::string value;
        if (!ReadOptional(args, "line_endings", value))
            return ToolError(mode.tool, "INVALID_PARAMETER", "line_endings must be a string.");
        value = Trim(value);
        if (!value.empty()) {
            c.lineMode = Upper(value);
            if (c.lineMode != "KEEP" && c.lineMode != "LF" && c.lineMode != "CRLF" && c.lineMode != "CR")
                return ToolError(mode.tool, "INVALID_LINE_ENDING", "line_endings must be keep, LF, CRLF, or CR.");
        }
    }
    return 0;
}

// Path, flags and encoding, then the resolved target, which must not be a folder; the error response, or 0.
int32_t ReadCall(const ToolArgs& args, const Mode& mode, Call& c) {
    if (!ReadRequired(args, "path", c.pathIn) && !ReadRequired(args, "file_path", c.pathIn))
        return ToolError(mode.tool, "MISSING_PARAMETER", "Missing 'path'.");
    if (const int32_t failed = ReadFlags(args, mode, c))
        return failed;
    if (const int32_t failed = ReadEncoding(args, mode, c))
        return failed;
    if (!Resolve(c.pathIn, c.abs))
        return ToolError(mode.tool, "PATH_RESOLVE_FAILED", "Failed to resolve path.");
    c.absW = Wide(c.abs);
    if (INT_Path_IsDirectory(c.absW))
        return ToolError(mode.tool, "TARGET_IS_DIRECTORY", "Destination path points to a directory.");
    return 0;
}

void LogCall(const Mode& mode, const Call& c) {
    const std::string tool = mode.tool;
    Debug(tool + ": path_in='" + c.pathIn + "'");
    Debug(tool + ": path_abs='" + c.abs + "'");
    if (mode.appendTool) {
        Debug(tool + ": enc='" + c.encoding + "' bom=" + std::to_string(c.bom) + " le='" + c.lineMode +
              "' create_dirs=" + std::to_string(c.createDirs));
    } else {
        Debug(tool + ": enc='" + c.encoding + "' bom=" + std::to_string(c.bom) + " le='" + c.lineMode +
              "' append=" + std::to_string(c.append) + " overwrite=" + std::to_string(c.overwrite) +
              " create_dirs=" + std::to_string(c.createDirs));
        Debug("WriteFile: Determining content source...");
    }
}

// Content source: the first present spelling wins. The error response, or 0 with the source in `c` (and a direct
// text in `direct`).
int32_t SelectContent(const ToolArgs& args, const Mode& mode, Call& c, std::wstring& direct) {
    const bool hasText = args.Has("text");
    const bool hasInput = args.Has("input_text");
    std::string memKey;
    std::string srcFile;
    if (hasText && hasInput)
        return ToolError(mode.tool, "INVALID_PARAMETER",
                         "Multiple direct-text parameters provided. Use only the standard parameter 'text'.");
    if (hasText || hasInput) {
        std::string failCode;
        std::string failMessage;
        if (!ReadDirectText(args, hasText ? "text" : "input_text", direct, failCode, failMessage))
            return ToolError(mode.tool, failCode, failMessage);
        c.srcKind = 1;
        if (!mode.appendTool) {
            Debug(std::string(hasText ? "WriteFile: Using TEXT source, content length = "
                                      : "WriteFile: Using INPUT_TEXT compatibility source, content length = ") +
                  std::to_string(direct.size()));
        }
    } else if (ReadOptional(args, "source_memory_key", memKey) && !Trim(memKey).empty()) {
        c.srcKind = 2;
        c.srcName = Trim(memKey);
        if (!mode.appendTool)
            Debug("WriteFile: Using MEMORY source, key = " + c.srcName);
    } else if (ReadOptional(args, "source_file_path", srcFile) && !Trim(srcFile).empty()) {
        c.srcKind = 3;
        if (!Resolve(Trim(srcFile), c.srcName))
            return ToolError(mode.tool, "PATH_RESOLVE_FAILED", "Failed to resolve source_file_path.");
        if (!mode.appendTool)
            Debug("WriteFile: Using FILE source, path = " + Trim(srcFile));
    } else {
        if (!mode.appendTool)
            Debug("WriteFile: ERROR - No content source found");
        return ToolError(mode.tool, "MISSING_CONTENT", "Provide 'text' or 'source_memory_key' or 'source_file_path'.");
    }
    return 0;
}

// The new text from the selected source; the error response, or 0.
int32_t LoadContent(const ToolArgs& args, const Mode& mode, Call& c, std::wstring& newText) {
    std::wstring direct;
    if (const int32_t failed = SelectContent(args, mode, c, direct))
        return failed;
    std::string pack;
    std::string raw;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(c.srcKind, Wide(c.srcName), direct, newText, pack, raw, code, message,
                                c.srcKind == 3 ? "auto" : "", 0)) {
        return ToolError(mode.tool, code.empty() ? "LOAD_FAILED" : code,
                         message.empty() ? "Failed to load input content." : Utf8(message));
    }
    return 0;
}

// On append to an existing file: its text, whose encoding and BOM the write then keeps. The error response, or 0.
int32_t ReadExisting(const Mode& mode, Call& c, std::wstring& existing) {
    if (c.append == 0 || c.existsBefore == 0)
        return 0;
    std::string bytes;
    if (UTL_ReadFileBytesW(c.absW, bytes) == 0)
        return ToolError(mode.tool, "FILE_READ_ERROR", "Existing append target is not readable.");
    std::string found;
    int32_t foundBom = 0;
    std::string foundEol;
    std::string code;
    std::wstring message;
    if (!INT_IO_DecodeTextBytes(bytes, c.encPresent ? c.encoding : "auto", existing, found, foundBom, foundEol, code,
                                message)) {
        return ToolError(mode.tool, code, Utf8(message));
    }
    if (c.bomPresent && (c.bom != 0) != (foundBom != 0))
        return ToolError(mode.tool, "ENCODING_MISMATCH", "Explicit bom does not match the existing append target.");
    c.encoding = found;
    c.bom = foundBom != 0 ? 1 : 0;
    return 0;
}

void ApplyLineMode(const Call& c, std::wstring& text) {
    if (c.lineMode == "KEEP")
        return;
    INT_IO_ConvertLineEndings(text, L"\n");
    if (c.lineMode == "CRLF")
        INT_IO_ConvertLineEndings(text, L"\r\n");
    else if (c.lineMode == "CR")
        INT_IO_ConvertLineEndings(text, L"\r");
}

// The bytes to write, once the target may be replaced and its parent folders exist; the error response, or 0.
int32_t PrepareWrite(const Mode& mode, Call& c, const std::wstring& whole, std::string& bytes) {
    std::string code;
    std::wstring message;
    if (!INT_IO_EncodeTextBytes(whole, c.encoding, c.bom, c.lineMode, bytes, code, message))
        return ToolError(mode.tool, code, Utf8(message));
    if (c.append == 0 && c.existsBefore != 0 && c.overwrite == 0)
        return ToolError(mode.tool, "TARGET_EXISTS", "Target exists and overwrite=false.");
    if (c.createDirs == 0)
        return 0;
    const std::wstring parent = INT_Path_ParentDir(c.absW);
    if (parent.empty())
        return 0;
    int32_t err = 0;
    const bool ok = mode.appendTool ? INT_File_MakeDirs(parent, err, c.dirsCreated)
                                    : INT_File_EnsureDirTree(parent, err, c.dirsCreated);
    if (!ok)
        return ToolError(mode.tool, "CREATE_DIR_FAILED", "Failed to create parent directories.");
    return 0;
}

struct WriteResult {
    bool written = false;
    int64_t bytesWritten = 0;
    int64_t sizeAfter = 0;
    uint32_t lastError = 0;
    int32_t existsAfter = 0;
};

// The replacement verifies by reading back; the write tool checks once more on its own.
WriteResult WriteBytes(const Mode& mode, const Call& c, const std::string& bytes) {
    WriteResult w;
    if (mode.appendTool) {
        w.written = UTL_AtomicWriteFileW(c.absW, bytes) != 0;
        if (!w.written)
            w.lastError = GetLastError();
        w.bytesWritten = w.written ? static_cast<int64_t>(bytes.size()) : 0;
        w.sizeAfter = w.bytesWritten;
    } else {
        w.written = UTL_AtomicReplaceFile(c.absW, bytes, c.append != 0 ? 1 : c.overwrite) != 0;
        if (!w.written)
            w.lastError = GetLastError();
        if (w.written) {
            w.bytesWritten = static_cast<int64_t>(bytes.size());
            std::string back;
            if (UTL_ReadFileBytesW(c.absW, back) == 0 || back != bytes) {
                w.written = false;
                w.lastError = GetLastError();
            } else {
                w.sizeAfter = static_cast<int64_t>(back.size());
            }
        }
    }
    w.existsAfter = mode.appendTool ? (UTL_FileExistsW(c.absW) != 0 ? 1 : 0)
                                    : (GetFileAttributesW(c.absW.c_str()) != INVALID_FILE_ATTRIBUTES);
    return w;
}

void FillReport(int32_t report, const Mode& mode, const Call& c, const WriteResult& w) {
    SetStr(report, "path.input", c.pathIn);
    SetStr(report, "path.abs", c.abs);
    SetStr(report, "content.source_kind", INT_IO_SourceKindName(c.srcKind));
    SetStr(report, "content.source_name", c.srcName);
    SetStr(report, "options.encoding", c.encoding);
    SetNum(report, "options.bom", c.bom);
    SetStr(report, "options.line_endings", c.lineMode);
    if (!mode.appendTool) {
        SetNum(report, "options.append", c.append);
        SetNum(report, "options.overwrite", c.overwrite);
    }
    SetNum(report, "options.create_dirs", c.createDirs);
    if (mode.appendTool)
        SetNum(report, "dir.created_count", c.dirsCreated);
    SetNum(report, "file.exists_before", c.existsBefore);
    SetNum(report, "file.exists_after", w.existsAfter);
    SetNum(report, "io.bytes_written", static_cast<double>(w.bytesWritten));
    SetNum(report, "file.size_after", static_cast<double>(w.sizeAfter));
    SetNum(report, "qv.err", w.lastError);
    SetStr(report, "message", w.written ? "OK" : "FAILED: " + UTL_Win32ErrorText(w.lastError));
}

int32_t Run(int32_t doc, const Mode& mode) {
    const std::string tool = mode.tool;
    const ToolArgs args(doc);
    Debug(kRule);
    Debug(tool + ": ENTER");
    Debug(kRule);
    if (!mode.appendTool)
        LogSourceArgs(args);
    Call c;
    if (const int32_t failed = ReadCall(args, mode, c))
        return failed;

    // In append mode the read of the existing file, the merge and the replacement form one transaction.
    UTL_FileTxnHold lock;
    if (c.append != 0 && !lock.Take())
        return ToolError(tool, "FILE_BUSY", "Could not reserve the append transaction.");
    c.existsBefore = UTL_FileExistsW(c.absW) != 0 ? 1 : 0;
    LogCall(mode, c);

    std::wstring newText;
    if (const int32_t failed = LoadContent(args, mode, c, newText))
        return failed;
    std::wstring existing;
    if (const int32_t failed = ReadExisting(mode, c, existing))
        return failed;
    ApplyLineMode(c, newText);
    std::string bytes;
    if (const int32_t failed = PrepareWrite(mode, c, existing + newText, bytes))
        return failed;
    const WriteResult w = WriteBytes(mode, c, bytes);

    const ToolPayload report;
    if (!report)
        return ToolError(tool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
    FillReport(report.doc(), mode, c, w);
    const std::wstring reportText = report.Serialize();
    int32_t response = DEBUG_UTL_BuildClientResponse(w.written ? "COMPLETED" : "ERROR", reportText);
    response = RouteOutput(doc, response, tool, reportText, !mode.appendTool, true);
    Debug(tool + ": EXIT (respHandle=" + std::to_string(response) + ")");
    return response;
}

}  // namespace

int32_t FM_File_WriteFile(int32_t doc) {
    return Run(doc, Mode{"FileTools::WriteFile", false});
}

int32_t FM_File_AppendToFile(int32_t doc) {
    return Run(doc, Mode{"FileTools::AppendToFile", true});
}
