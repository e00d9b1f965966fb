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
#include "tools/registry/io_args.h"
#include "tools/registry/tool_io_args.h"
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

bool ReadFlag(int32_t doc, const char* name, int32_t def, int32_t& value) {
    return INT_IO_ReadJsonBoolStrict(doc, std::string("params.arguments.") + name, def, value);
}

// Reads a direct-text argument; false with the failure message filled. A string is taken exactly as sent: blanks
// and quotes at its ends are content. A number or boolean gives its text, null an empty text; arrays and objects
// are refused.
bool ReadDirectText(int32_t doc,
                    const std::string& name,
                    std::wstring& text,
                    std::string& failCode,
                    std::string& failMessage) {
    const std::string path = "params.arguments." + name;
    const std::wstring wpath = Wide(path);
    const int32_t type = W_JSON_GetTypeByPath(doc, wpath);
    if (type == kJsonTypeString) {
        text = W_JSON_GetStringByPath(doc, wpath);
        return true;
    }
    if (type == kJsonTypeNull) {
        text.clear();
        return true;
    }
    std::string utf8;
    int32_t status = 0;
    if (!INT_IO_ReadStringArg(doc, path, utf8, status)) {
        failCode = "INVALID_PARAMETER";
        failMessage = name + " must be a string.";
        return false;
    }
    text = Wide(utf8);
    return true;
}

int32_t Run(int32_t doc, const Mode& mode) {
    const std::string tool = mode.tool;
    auto error = [&](const std::string& code, const std::string& message) { return ToolError(tool, code, message); };
    Debug(kRule);
    Debug(tool + ": ENTER");
    Debug(kRule);
    if (!mode.appendTool) {
        Debug(std::string("WriteFile: Has text param = ") +
              (INT_IO_NodeExists(doc, "params.arguments.text") ? "1" : "0"));
        Debug(std::string("WriteFile: Has source_memory_key param = ") +
              (INT_IO_NodeExists(doc, "params.arguments.source_memory_key") ? "1" : "0"));
        Debug(std::string("WriteFile: Has source_file_path param = ") +
              (INT_IO_NodeExists(doc, "params.arguments.source_file_path") ? "1" : "0"));
        if (INT_IO_NodeExists(doc, "params.arguments.text"))
            Debug("WriteFile: text content is present; value is not logged.");
    }
    Call c;
    if (!ReadRequired(doc, "path", c.pathIn) && !ReadRequired(doc, "file_path", c.pathIn))
        return error("MISSING_PARAMETER", "Missing 'path'.");

    if (mode.appendTool) {
        c.append = 1;
        if (!ReadFlag(doc, "bom", 0, c.bom) || !ReadFlag(doc, "create_dirs", 0, c.createDirs))
            return error("INVALID_PARAMETER", "bom and create_dirs must be booleans or documented boolean values.");
    } else if (!ReadFlag(doc, "append", 0, c.append) || !ReadFlag(doc, "overwrite", 1, c.overwrite) ||
               !ReadFlag(doc, "create_dirs", 0, c.createDirs) || !ReadFlag(doc, "bom", 0, c.bom)) {
        return error("INVALID_PARAMETER",
                     "append, overwrite, create_dirs, and bom must be booleans or documented boolean values.");
    }
    c.encPresent = ArgExists(doc, "encoding");
    c.bomPresent = ArgExists(doc, "bom");
    if (c.encPresent) {
        std::string value;
        if (!ReadOptional(doc, "encoding", value))
            return error("INVALID_PARAMETER", "encoding must be a string.");
        value = Trim(value);
        if (value.empty())
            return error("INVALID_PARAMETER", "encoding cannot be empty.");
        c.encoding = Lower(value);
        if (c.encoding == "utf8bom") {
            c.encoding = "utf8";
            c.bom = 1;
        }
        if (c.encoding != "utf8" && c.encoding != "utf16le" && c.encoding != "utf16be" && c.encoding != "ansi")
            return error("UNSUPPORTED_ENCODING", "encoding must be utf8, utf8bom, utf16le, utf16be, or ansi.");
    }
    if (c.encoding == "ansi" && c.bom != 0)
        return error("ENCODING_MISMATCH", "ANSI output cannot use a Unicode BOM.");
    if (ArgExists(doc, "line_endings")) {
        std::string value;
        if (!ReadOptional(doc, "line_endings", value))
            return error("INVALID_PARAMETER", "line_endings must be a string.");
        value = Trim(value);
        if (!value.empty()) {
            c.lineMode = Upper(value);
            if (c.lineMode != "KEEP" && c.lineMode != "LF" && c.lineMode != "CRLF" && c.lineMode != "CR")
                return error("INVALID_LINE_ENDING", "line_endings must be keep, LF, CRLF, or CR.");
        }
    }
    if (!Resolve(c.pathIn, c.abs))
        return error("PATH_RESOLVE_FAILED", "Failed to resolve path.");
    c.absW = Wide(c.abs);
    if (INT_Path_IsDirectory(c.absW))
        return error("TARGET_IS_DIRECTORY", "Destination path points to a directory.");

    // In append mode the read of the existing file, the merge and the replacement form one transaction.
    UTL_FileTxnHold lock;
    if (c.append != 0 && !lock.Take())
        return error("FILE_BUSY", "Could not reserve the append transaction.");
    c.existsBefore = UTL_FileExistsW(c.absW) != 0 ? 1 : 0;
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

    // Content source: the first present spelling wins.
    std::wstring direct;
    std::string failCode;
    std::string failMessage;
    const bool hasText = ArgExists(doc, "text");
    const bool hasInput = ArgExists(doc, "input_text");
    std::string memKey;
    std::string srcFile;
    if (hasText && hasInput)
        return error("INVALID_PARAMETER",
                     "Multiple direct-text parameters provided. Use only the standard parameter 'text'.");
    if (hasText || hasInput) {
        if (!ReadDirectText(doc, hasText ? "text" : "input_text", direct, failCode, failMessage))
            return error(failCode, failMessage);
        c.srcKind = 1;
        if (!mode.appendTool) {
            Debug(std::string(hasText ? "WriteFile: Using TEXT source, content length = "
                                      : "WriteFile: Using INPUT_TEXT compatibility source, content length = ") +
                  std::to_string(direct.size()));
        }
    } else if (ReadOptional(doc, "source_memory_key", memKey) && !Trim(memKey).empty()) {
        c.srcKind = 2;
        c.srcName = Trim(memKey);
        if (!mode.appendTool)
            Debug("WriteFile: Using MEMORY source, key = " + c.srcName);
    } else if (ReadOptional(doc, "source_file_path", srcFile) && !Trim(srcFile).empty()) {
        c.srcKind = 3;
        if (!Resolve(Trim(srcFile), c.srcName))
            return error("PATH_RESOLVE_FAILED", "Failed to resolve source_file_path.");
        if (!mode.appendTool)
            Debug("WriteFile: Using FILE source, path = " + Trim(srcFile));
    } else {
        if (!mode.appendTool)
            Debug("WriteFile: ERROR - No content source found");
        return error("MISSING_CONTENT", "Provide 'text' or 'source_memory_key' or 'source_file_path'.");
    }

    std::wstring newText;
    std::string pack;
    std::string raw;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(c.srcKind, Wide(c.srcName), direct, newText, pack, raw, code, message,
                                c.srcKind == 3 ? "auto" : "", 0)) {
        return error(code.empty() ? "LOAD_FAILED" : code,
                     message.empty() ? "Failed to load input content." : Utf8(message));
    }

    std::wstring existing;
    if (c.append != 0 && c.existsBefore != 0) {
        std::string bytes;
        if (UTL_ReadFileBytesW(c.absW, bytes) == 0)
            return error("FILE_READ_ERROR", "Existing append target is not readable.");
        std::string found;
        int32_t foundBom = 0;
        std::string foundEol;
        if (!INT_IO_DecodeTextBytes(bytes, c.encPresent ? c.encoding : "auto", existing, found, foundBom, foundEol,
                                    code, message)) {
            return error(code, Utf8(message));
        }
        if (c.bomPresent && (c.bom != 0) != (foundBom != 0))
            return error("ENCODING_MISMATCH", "Explicit bom does not match the existing append target.");
        c.encoding = found;
        c.bom = foundBom != 0 ? 1 : 0;
    }
    if (c.lineMode != "KEEP") {
        INT_IO_ConvertLineEndings(newText, L"\n");
        if (c.lineMode == "CRLF")
            INT_IO_ConvertLineEndings(newText, L"\r\n");
        else if (c.lineMode == "CR")
            INT_IO_ConvertLineEndings(newText, L"\r");
    }
    const std::wstring whole = existing + newText;
    std::string bytes;
    if (!INT_IO_EncodeTextBytes(whole, c.encoding, c.bom, c.lineMode, bytes, code, message))
        return error(code, Utf8(message));
    if (c.append == 0 && c.existsBefore != 0 && c.overwrite == 0)
        return error("TARGET_EXISTS", "Target exists and overwrite=false.");
    if (c.createDirs != 0) {
        const std::wstring parent = INT_Path_ParentDir(c.absW);
        if (!parent.empty()) {
            int32_t err = 0;
            const bool ok = mode.appendTool ? INT_File_MakeDirs(parent, err, c.dirsCreated)
                                            : INT_File_EnsureDirTree(parent, err, c.dirsCreated);
            if (!ok)
                return error("CREATE_DIR_FAILED", "Failed to create parent directories.");
        }
    }

    // The replacement verifies by reading back; the write tool checks once more on its own.
    bool written = false;
    int64_t bytesWritten = 0;
    int64_t sizeAfter = 0;
    uint32_t lastError = 0;
    if (mode.appendTool) {
        written = UTL_AtomicWriteFileW(c.absW, bytes) != 0;
        if (!written)
            lastError = GetLastError();
        bytesWritten = written ? static_cast<int64_t>(bytes.size()) : 0;
        sizeAfter = bytesWritten;
    } else {
        written = UTL_AtomicReplaceFile(c.absW, bytes, c.append != 0 ? 1 : c.overwrite) != 0;
        if (!written)
            lastError = GetLastError();
        if (written) {
            bytesWritten = static_cast<int64_t>(bytes.size());
            std::string back;
            if (UTL_ReadFileBytesW(c.absW, back) == 0 || back != bytes) {
                written = false;
                lastError = GetLastError();
            } else {
                sizeAfter = static_cast<int64_t>(back.size());
            }
        }
    }
    const int32_t existsAfter = mode.appendTool ? (UTL_FileExistsW(c.absW) != 0 ? 1 : 0)
                                                : (GetFileAttributesW(c.absW.c_str()) != INVALID_FILE_ATTRIBUTES);

    const int32_t report = W_JSON_ParseString(L"{}");
    if (report <= 0)
        return error("JSON_BUILD_FAILED", "Failed to create payload doc.");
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
    SetNum(report, "file.exists_after", existsAfter);
    SetNum(report, "io.bytes_written", static_cast<double>(bytesWritten));
    SetNum(report, "file.size_after", static_cast<double>(sizeAfter));
    SetNum(report, "qv.err", lastError);
    SetStr(report, "message", written ? "OK" : "FAILED: " + UTL_Win32ErrorText(lastError));
    const std::wstring reportText = W_JSON_ToString(report, 0, 0);
    W_JSON_FreeHandle(report);

    int32_t response = DEBUG_UTL_BuildClientResponse(written ? "COMPLETED" : "ERROR", reportText);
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
