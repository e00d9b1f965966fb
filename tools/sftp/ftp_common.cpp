// Result document, argument readers and path routines shared by every FTPTools handler. Stateless; safe on any
// request thread (the JSON store guards itself).
#include "tools/sftp/ftp_common.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/path_resolve.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tools_list.h"

using plain::Trim;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr int32_t kJsonString = 3;

std::vector<std::string> SplitAlternatives(const std::string& alternatives) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= alternatives.size()) {
        const size_t bar = alternatives.find('|', start);
        const size_t end = bar == std::string::npos ? alternatives.size() : bar;
        if (end > start) {
            out.push_back(alternatives.substr(start, end - start));
        }
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    return out;
}

std::wstring Backslashes(std::wstring path) {
    for (wchar_t& ch : path) {
        if (ch == L'/') {
            ch = L'\\';
        }
    }
    return path;
}

}  // namespace

int32_t INT_FTP_NewResultDoc(const std::string& fullToolName) {
    JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return 0;
    }
    const int32_t handle = doc.get();
    const bool ok = INT_FTP_SetText(handle, "tool", fullToolName) && INT_FTP_SetText(handle, "category", "FTPTools") &&
                    INT_FTP_SetText(handle, "status", "ok") && INT_FTP_SetNumber(handle, "ok", 1) &&
                    INT_FTP_SetText(handle, "error_code", "") && INT_FTP_SetText(handle, "error_message", "");
    return ok ? doc.release() : 0;
}

// The response owns a copy of the text; the result document is freed here in every case.
int32_t INT_FTP_CompleteDoc(int32_t resultDoc) {
    const JsonDoc owned(resultDoc);
    return MCP_IO_CompletedResponseW(W_JSON_ToString(owned.get(), 0, 0));
}

bool INT_FTP_SetText(int32_t doc, const std::string& path, const std::string& utf8) {
    return W_JSON_SetStringByPath(doc, Wide(path), Wide(utf8)) == 0;
}

bool INT_FTP_SetNumber(int32_t doc, const std::string& path, double value) {
    return W_JSON_ObjectSetNumberByPath(doc, Wide(path), value) == 0;
}

int32_t INT_FTP_Fail(const std::string& fullToolName, const std::string& code, const std::string& message) {
    return MCP_IO_FailedResponse(fullToolName, code, message);
}

std::string INT_FTP_ArgPaths(std::initializer_list<const char*> names, const std::string& elsewhere) {
    std::string paths;
    for (const char* name : names) {
        paths += ToolArgs::Path(name) + "|";
    }
    return paths + elsewhere;
}

// The first alternative that resolves gives the text, trimmed of blanks, even when that leaves it empty.
std::string INT_FTP_ArgText(int32_t doc, const std::string& alternatives, const std::string& defaultText) {
    for (const std::string& path : SplitAlternatives(alternatives)) {
        std::string text;
        if (INT_IO_ReadJsonAsText(doc, path, text, 1)) {
            return Trim(text);
        }
    }
    return defaultText;
}

// The first alternative that exists decides, even when its value is no boolean word (the default then).
int32_t INT_FTP_ArgBool(int32_t doc, const std::string& alternatives, int32_t defaultValue) {
    for (const std::string& path : SplitAlternatives(alternatives)) {
        if (INT_JsonPathExists(doc, path)) {
            return INT_IO_ReadJsonBoolByPath(doc, path, defaultValue) != 0 ? 1 : 0;
        }
    }
    return defaultValue != 0 ? 1 : 0;
}

// Unlike the text reader, an empty or blank value does not stop the search.
int32_t INT_FTP_ArgInt(int32_t doc, const std::string& alternatives, int32_t defaultValue) {
    for (const std::string& path : SplitAlternatives(alternatives)) {
        std::string text;
        if (!INT_IO_ReadJsonAsText(doc, path, text, 1)) {
            continue;
        }
        text = Trim(text);
        if (text.empty()) {
            continue;
        }
        const double value = std::round(INT_FTP_LeadingNumber(text));
        if (value > 2147483647.0 || value < -2147483648.0) {
            return defaultValue;
        }
        return static_cast<int32_t>(value);
    }
    return defaultValue;
}

int32_t INT_FTP_ReadStrictStringArg(int32_t doc, const std::string& alternatives, std::wstring& text, int32_t& found) {
    text.clear();
    found = 0;
    for (const std::string& path : SplitAlternatives(alternatives)) {
        if (!INT_JsonPathExists(doc, path)) {
            continue;
        }
        found = 1;
        const std::wstring wpath = Wide(path);
        const int32_t node = W_JSON_FindNodeByPath(doc, wpath);
        if (node == 0 || W_JSON_Node_GetType(node) != kJsonString) {
            return 0;
        }
        text = W_JSON_GetStringByPath(doc, wpath);
        if (W_JSON_GetLastError() != 0) {
            text.clear();
            return 0;
        }
        return 1;
    }
    return 1;
}

int32_t INT_FTP_TextToUtf8(const std::wstring& text, std::string& utf8) {
    std::string code;
    std::wstring message;
    utf8.clear();
    return INT_IO_EncodeTextBytes(text, "utf8", 0, "KEEP", utf8, code, message) ? 1 : 0;
}

double INT_FTP_LeadingNumber(const std::string& text) {
    const std::string t = Trim(text);
    size_t i = 0;
    std::string number;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        number += t[i++];
    }
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        number += t[i++];
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        std::string fraction = ".";
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            fraction += t[i++];
            digits = true;
        }
        number += fraction;
    }
    if (!digits) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    return std::isfinite(value) ? value : 0.0;
}

// A wildcard would let FindFirstFileW report some other file, so such a path never counts as found.
bool INT_FTP_LocalFileExists(const std::string& path) {
    if (path.empty() || path.find_first_of("*?") != std::string::npos) {
        return false;
    }
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(Wide(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    const DWORD excluded = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (data.dwFileAttributes & excluded) == 0;
}

bool INT_FTP_LocalDirExists(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Wide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates every missing level; short prefixes ("C:\", "a\") are never created, the last level always is.
// Failures are left for the caller to meet when it uses the path.
void INT_FTP_EnsureLocalDir(const std::string& path) {
    std::wstring p = Backslashes(Wide(Trim(path)));
    if (p.empty()) {
        return;
    }
    if (p.size() > 3 && p.back() == L'\\') {
        p.pop_back();
    }
    size_t pos = 0;
    std::wstring prefix;
    if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') {
        prefix = p.substr(0, 3);
        pos = 3;
    }
    while (pos < p.size()) {
        const size_t slash = p.find(L'\\', pos);
        if (slash == std::wstring::npos) {
            prefix += p.substr(pos);
            if (!INT_FTP_LocalDirExists(Utf8(prefix))) {
                CreateDirectoryW(prefix.c_str(), nullptr);
            }
            return;
        }
        prefix += p.substr(pos, slash - pos + 1);
        pos = slash + 1;
        if (prefix.size() > 3) {
            const std::wstring dir = prefix.substr(0, prefix.size() - 1);
            if (!INT_FTP_LocalDirExists(Utf8(dir))) {
                CreateDirectoryW(dir.c_str(), nullptr);
            }
        }
    }
}

std::string INT_FTP_LocalParentDir(const std::string& path) {
    const std::wstring p = Backslashes(Wide(path));
    const size_t last = p.rfind(L'\\');
    if (last == std::wstring::npos || last == 0) {
        return std::string();
    }
    return Utf8(p.substr(0, last));
}

std::string INT_FTP_RemoteParentDir(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos) {
        return std::string();
    }
    if (last == 0) {
        return "/";
    }
    return path.substr(0, last);
}

bool INT_FTP_ResolveLocalPath(const std::string& path, std::string& abs) {
    abs.clear();
    const std::string resolved = UTL_ResolvePath(path);
    if (resolved.empty() || plain::Upper(resolved.substr(0, 5)) == "ERR::") {
        return false;
    }
    abs = resolved;
    return true;
}

bool INT_FTP_ToAnsiPath(const std::string& utf8, std::string& ansi) {
    ansi = HTP_ConvertCodePage(utf8, 65001, 0);
    if (HTP_ConvertCodePage(ansi, 0, 65001) != utf8) {
        ansi.clear();
        return false;
    }
    return true;
}
