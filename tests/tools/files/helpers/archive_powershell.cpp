// A stand-in for the system folder's powershell.exe in the archive tests (the platform's own is a stub that runs
// nothing). It accepts only the command line the archive back-end builds (the trusted executable, then
// -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand and one Base64 text), decodes the script,
// checks that it is one of the back-end's three scripts with every caller value inside a Base64 literal, and has
// the archive worker peer (tests/tools/files/peers/archive_worker.py, Python's zipfile) do what the script says.
// Output, error output and exit code are the worker's.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/hmac_base64.h"
#include "support/peer_process.h"

namespace {

constexpr int kBadCommand = 64;
constexpr int kWorkerLost = 70;
constexpr int kWorkerWaitMs = 600000;

std::string Utf8(const std::wstring& w) {
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

int Refuse(const std::string& why) {
    std::fprintf(stderr, "archive stand-in: %s\n", why.c_str());
    return kBadCommand;
}

std::wstring Lower(std::wstring s) {
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

std::wstring TrustedPath() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

// The script of the command line, or "" (with `why`) when the line is not the back-end's form.
std::wstring ScriptOfCommandLine(const std::wstring& line, std::string& why) {
    const std::wstring head =
        L"\"" + TrustedPath() + L"\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ";
    if (line.size() <= head.size() || Lower(line.substr(0, head.size())) != Lower(head)) {
        why = "unexpected command line: " + Utf8(line.substr(0, 200));
        return L"";
    }
    const std::wstring encoded = line.substr(head.size());
    for (wchar_t c : encoded) {
        if (!iswalnum(c) && c != L'+' && c != L'/' && c != L'=') {
            why = "the encoded command is not one Base64 text";
            return L"";
        }
    }
    const std::string bytes = UTL_Base64Decode(Utf8(encoded));
    if (bytes.empty() || bytes.size() % 2 != 0) {
        why = "the encoded command does not decode to UTF-16";
        return L"";
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

// Values assigned at the top level of the script: "$name = <literal>" lines. Text literals are decoded; other
// values are kept as written. False when a line assigns a text in any other way than a Base64 literal.
bool ReadAssignments(const std::wstring& script, std::map<std::string, std::wstring>& values, std::string& why) {
    const std::wstring open = L"[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('";
    const std::wstring close = L"'))";
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(L'\n', pos);
        if (end == std::wstring::npos)
            end = script.size();
        const std::wstring line = script.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find(L" = ");
        if (line.empty() || line[0] != L'$' || eq == std::wstring::npos)
            continue;
        const std::string name = Utf8(line.substr(1, eq - 1));
        const std::wstring value = line.substr(eq + 3);
        if (value.rfind(open, 0) == 0 && value.size() >= open.size() + close.size() &&
            value.compare(value.size() - close.size(), close.size(), close) == 0) {
            const std::string b64 = Utf8(value.substr(open.size(), value.size() - open.size() - close.size()));
            const std::string bytes = UTL_Base64Decode(b64);
            if (bytes.size() % 2 != 0 || (bytes.empty() && !b64.empty())) {
                why = "a literal of $" + name + " does not decode";
                return false;
            }
            values[name] = std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        } else if (value.find(L'\'') != std::wstring::npos && value.rfind(L"'", 0) == 0 &&
                   value.find(L"'", 1) == value.size() - 1) {
            values[name] = value.substr(1, value.size() - 2);  // a fixed name such as the compression level
        } else if (value == L"$true" || value == L"$false" || (!value.empty() && iswdigit(value[0]))) {
            values[name] = value;
        }
    }
    return true;
}

// The host path behind a Windows path; a path whose last folders do not exist yet is named through its deepest
// existing ancestor.
std::string UnixPath(const std::wstring& windowsPath) {
    using ToUnix = char*(__cdecl*)(LPCWSTR);
    // The platform's own export that names the host file behind a path.
    static ToUnix toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(windowsPath.c_str(), 32768, full, nullptr);
    if (toUnix == nullptr || n == 0 || n >= 32768)
        return std::string();
    std::wstring path(full, n);
    std::string missing;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t sep = path.find_last_of(L'\\');
        if (sep == std::wstring::npos || sep < 3)
            return std::string();
        missing = "/" + Utf8(path.substr(sep + 1)) + missing;
        path.resize(sep);
    }
    char* unix = toUnix(path.c_str());
    if (unix == nullptr)
        return std::string();
    std::string out = std::string(unix) + missing;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::string JsonText(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct ScriptForm {
    const char* op;
    const char* marker;                    // a statement only this script has
    std::vector<const char*> words;        // code words and calls the script must hold
    std::vector<const char*> pathValues;   // values that name files or folders
    std::vector<const char*> otherValues;  // every other value the script must assign
};

const ScriptForm kForms[] = {
    {"extract",
     "McpArchiveCrc32",
     {"ZIP_NOT_FOUND",
      "DESTINATION_IS_FILE",
      "BAD_DESTINATION",
      "STAGE_EXISTS",
      "EOCD_NOT_FOUND",
      "TRUNCATED_ZIP",
      "MULTIDISK_ZIP",
      "ZIP64_OR_LIMIT",
      "BAD_CENTRAL_DIRECTORY",
      "UNSUPPORTED_ZIP_ENTRY",
      "ZIP64_UNSUPPORTED",
      "CENTRAL_DIRECTORY_SIZE_MISMATCH",
      "ENTRY_COUNT_MISMATCH",
      "CENTRAL_ENTRY_MISMATCH",
      "UNSAFE_ENTRY_PATH",
      "RESERVED_ENTRY_NAME",
      "NONREGULAR_ENTRY",
      "ENTRY_PREFIX_COLLISION",
      "DUPLICATE_ENTRY",
      "ENTRY_SIZE_LIMIT",
      "TOTAL_SIZE_LIMIT",
      "COMPRESSION_RATIO_LIMIT",
      "DEST_REPARSE",
      "PATH_TYPE_COLLISION",
      "DEST_COLLISION",
      "ENTRY_ESCAPE",
      "CRC_MISMATCH",
      "0xEDB88320",
      "81920"},
     {"zipPath", "dest", "stage"},
     {"overwrite"}},
    {"create",
     "CreateEntryFromFile",
     {"SOURCE_NOT_FOUND", "SOURCE_EQUALS_DESTINATION", "DESTINATION_IS_DIRECTORY", "DESTINATION_PARENT_NOT_FOUND",
      "DESTINATION_PARENT_REPARSE", "SOURCE_REPARSE", "DESTINATION_INSIDE_SOURCE", "DEST_EXISTS", "STAGE_EXISTS",
      "EMPTY_ARCHIVE"},
     {"source", "zipPath", "stage"},
     {"overwrite", "includeTop", "level"}},
    {"list",
     "ConvertTo-Json",
     {"OpenRead", "-like", "max_entries", "-Depth 3"},
     {"zipPath"},
     {"include", "exclude", "includeFiles", "includeDirs", "maxEntries"}},
};

// The worker's request: the operation and its values, paths given both as written and as the worker sees them.
bool BuildRequest(const std::wstring& script, std::string& request, std::string& why) {
    for (wchar_t c : script) {
        if (c > 0x7E || (c < 0x20 && c != L'\n' && c != L'\r' && c != L'\t')) {
            why = "the script holds text outside its Base64 literals";
            return false;
        }
    }
    std::map<std::string, std::wstring> values;
    if (!ReadAssignments(script, values, why))
        return false;
    const std::string text = Utf8(script);
    for (const ScriptForm& form : kForms) {
        if (text.find(form.marker) == std::string::npos)
            continue;
        for (const char* word : form.words) {
            if (text.find(word) == std::string::npos) {
                why = std::string("the ") + form.op + " script lacks " + word;
                return false;
            }
        }
        request = std::string("{\"op\":\"") + form.op + "\"";
        for (const char* name : form.pathValues) {
            if (values.count(name) == 0) {
                why = std::string("the script assigns no $") + name;
                return false;
            }
            if (values[name].size() >= 4 && script.find(values[name]) != std::wstring::npos) {
                why = std::string("the value of $") + name + " is written into the script as text";
                return false;
            }
            request += std::string(",\"") + name + "\":" + JsonText(Utf8(values[name])) + ",\"" + name +
                       "_unix\":" + JsonText(UnixPath(values[name]));
        }
        for (const char* name : form.otherValues) {
            if (values.count(name) == 0) {
                why = std::string("the script assigns no $") + name;
                return false;
            }
            request += std::string(",\"") + name + "\":" + JsonText(Utf8(values[name]));
        }
        request += "}";
        return true;
    }
    why = "the script is none of the archive scripts";
    return false;
}

std::string WorkerPath() {
    wchar_t source[4096];
    const DWORD n = GetEnvironmentVariableW(L"VARNHOLT_SOURCE", source, 4096);
    if (n == 0 || n >= 4096)
        return std::string();
    std::string path = Utf8(std::wstring(source, n));
    if (path.size() >= 2 && path[1] == ':')
        path = path.substr(2);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path + "/tests/tools/files/peers/archive_worker.py";
}

void WriteAll(HANDLE out, const std::string& bytes) {
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain() {
    std::string why;
    const std::wstring script = ScriptOfCommandLine(GetCommandLineW(), why);
    std::string request;
    if (script.empty() || !BuildRequest(script, request, why))
        return Refuse(why);
    const std::string worker = WorkerPath();
    if (worker.empty())
        return Refuse("VARNHOLT_SOURCE is not set, so the archive worker cannot be found");
    testenv::PythonPeer peer;
    // The request travels as Base64: the command line that starts the peer would not carry its quotes whole.
    const std::string run = "import base64\nREQUEST = base64.b64decode('" + UTL_Base64Encode(request) +
                            "').decode()\nexec(compile(open('" + worker + "').read(), '" + worker + "', 'exec'))\n";
    if (!peer.Start(run))
        return Refuse("the archive worker did not start");
    for (;;) {
        const std::string line = peer.ReadLine(kWorkerWaitMs);
        if (line.rfind("OUT ", 0) == 0) {
            WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), UTL_Base64Decode(line.substr(4)));
        } else if (line.rfind("ERR ", 0) == 0) {
            WriteAll(GetStdHandle(STD_ERROR_HANDLE), UTL_Base64Decode(line.substr(4)));
        } else if (line.rfind("EXIT ", 0) == 0) {
            return static_cast<int>(std::strtol(line.c_str() + 5, nullptr, 10));
        } else {
            Refuse("the archive worker ended without an exit code");
            return kWorkerLost;
        }
    }
}
