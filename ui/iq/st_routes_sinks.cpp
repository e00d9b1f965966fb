// The sinks of the result routes. The file and command sinks act outside the program, so they work only while
// mcp_config.json allows them; a file sink keeps out of protected paths, the program's own folder, the
// configuration file and the Startup folders, all compared in canonical form; a command sink starts its program
// directly (no command interpreter, script host or batch file) with every template argument as one argument of its
// own, and waits for it: a program that fails, or does not end in time, is an error.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/file_utils.h"
#include "config/path_resolve.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/load.h"
#include "json/store.h"
#include "tools/files/file_tools.h"
#include "tools/system/memory_store.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_run.h"

namespace {

constexpr int32_t kSinkDisabled = -3;
constexpr const char* kSinksOff =
    "File and command sinks are off (result_routes_allow_command_and_file_sinks in mcp_config.json).";
constexpr size_t kMaxCommandLineChars = 32000;  // CreateProcess takes at most 32767 characters

bool INT_SinksAllowed(std::string& detail) {
    if (MCP_ResultRoutesAllowCommandFileSinks.load() != 0) {
        return true;
    }
    detail = kSinksOff;
    return false;
}

// The place a file sink writes: the path made full against the current directory, then canonical (prefixes, "..",
// short names and slash kinds resolved) so that the checks below and the write see one spelling. "" when invalid.
std::wstring INT_FileSinkTarget(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return L"";
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return L"";
    }
    full.resize(written);
    return UTL_CanonicalPathW(full);
}

// Whether the protection key `key` lies in `folder` (compared as protection keys: canonical, case-insensitive).
bool INT_KeyIsUnder(const std::wstring& key, const std::wstring& folder) {
    const std::wstring base = folder.empty() ? std::wstring() : INT_Delete_ProtectionKey(folder);
    return !base.empty() && key.compare(0, base.size(), base) == 0;
}

// The per-user and the common Startup folder: a file put there is started at the next logon. False when the
// system cannot name one of them, so that the caller refuses rather than guesses.
bool INT_StartupFolders(std::vector<std::wstring>& folders) {
    for (const KNOWNFOLDERID* id : {&FOLDERID_Startup, &FOLDERID_CommonStartup}) {
        PWSTR path = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path);
        const std::wstring folder = SUCCEEDED(hr) && path != nullptr ? std::wstring(path) : std::wstring();
        CoTaskMemFree(path);
        if (folder.empty()) {
            return false;
        }
        folders.push_back(folder);
    }
    return true;
}

// "" when the canonical target may be written; else why not.
std::string INT_FileRefusal(const std::wstring& target) {
    const std::wstring key = target.empty() ? std::wstring() : INT_Delete_ProtectionKey(target);
    if (key.empty()) {
        return "Invalid file_path.";
    }
    const std::string shown = HTP_WideToUtf8(target);
    if (INT_Delete_IsProtected(target)) {
        return "File path is protected: " + shown;
    }
    if (INT_KeyIsUnder(key, UTL_GetProgramFolder()) || INT_KeyIsUnder(key, UTL_GetBaseDir())) {
        return "File path is inside the program's folder: " + shown;
    }
    if (!MCP_ConfigFilePath.empty() && key == INT_Delete_ProtectionKey(MCP_ConfigFilePath)) {
        return "File path is the configuration file: " + shown;
    }
    std::vector<std::wstring> startup;
    if (!INT_StartupFolders(startup)) {
        return "The Startup folders could not be determined; no file is written.";
    }
    for (const std::wstring& folder : startup) {
        if (INT_KeyIsUnder(key, folder)) {
            return "File path is inside a Startup folder: " + shown;
        }
    }
    return "";
}

bool INT_AppendFile(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok != FALSE && written == bytes.size();
}

std::string INT_SafeIdPart(const std::string& resultId) {
    std::string id = plain::Trim(resultId);
    for (char& c : id) {
        if (std::string(":\\/*?\"<>| ").find(c) != std::string::npos) {
            c = '_';
        }
    }
    return id.empty() ? "result" : id;
}

// Programs that would read their arguments as commands or script: batch files, the command interpreter and the
// script hosts always, PowerShell unless it is told to run a script file ("-File" first). The name is taken from
// the canonical path, so a short (8.3) spelling does not hide it.
bool INT_RunsArgumentsAsCommands(const std::wstring& program, const std::vector<std::string>& arguments) {
    const std::wstring canonical = UTL_CanonicalPathW(program);
    const std::string path = plain::Lower(HTP_WideToUtf8(canonical.empty() ? program : canonical));
    const std::string extension = plain::LowerExtension(path);
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static const char* const kInterpreters[] = {"cmd.exe",   "command.com",  "wscript.exe", "cscript.exe",
                                                "mshta.exe", "rundll32.exe", "regsvr32.exe"};
    if (extension == ".bat" || extension == ".cmd") {
        return true;
    }
    for (const char* interpreter : kInterpreters) {
        if (name == interpreter) {
            return true;
        }
    }
    if (name == "powershell.exe" || name == "pwsh.exe") {
        return arguments.size() < 2 || plain::Lower(plain::Trim(arguments[1])) != "-file";
    }
    return false;
}

// The program named by the template's first argument, found as CreateProcess would find it.
std::wstring INT_FindProgram(const std::wstring& name) {
    wchar_t found[MAX_PATH] = {};
    const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(found, length) : std::wstring();
}

int32_t INT_RunProgram(const std::vector<std::string>& arguments, const std::string& workingDir, std::string& detail) {
    const std::wstring name = HTP_Utf8ToWide(arguments[0]);
    const std::wstring program = INT_FindProgram(name);
    if (program.empty()) {
        detail = "Command program not found: " + arguments[0];
        return 0;
    }
    if (INT_RunsArgumentsAsCommands(program, arguments)) {
        detail =
            "A command interpreter, script host or batch file cannot be a route command; name a program "
            "(PowerShell only with -File).";
        return 0;
    }
    std::wstring line = INT_ST_QuoteArgument(program);
    for (size_t i = 1; i < arguments.size(); ++i) {
        line += L" " + INT_ST_QuoteArgument(HTP_Utf8ToWide(arguments[i]));
    }
    if (line.size() > kMaxCommandLineChars) {
        detail = "Expanded command is too long; pass the text through {{temp_file}}.";
        return 0;
    }
    const std::wstring dir = HTP_Utf8ToWide(workingDir);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        detail = "Could not start the command (error " + std::to_string(GetLastError()) + ").";
        return 0;
    }
    // A window program waiting for its user has started; a console program is waited for and its exit code read.
    const bool windowed = WaitForInputIdle(pi.hProcess, kStCommandWaitMs) == 0;
    const DWORD waited = WaitForSingleObject(pi.hProcess, windowed ? 0 : kStCommandWaitMs);
    DWORD code = 0;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code) != FALSE;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!ended && windowed) {
        MCP_Log(2, "INT_ST_SinkCommand: " + arguments[0] + " started and is waiting for its user.");
        return 1;
    }
    if (!ended) {
        detail = "Command did not finish within " + std::to_string(kStCommandWaitMs / 1000) + " s.";
        return 0;
    }
    if (code != 0) {
        detail = "Command exited with code " + std::to_string(code) + ".";
        return 0;
    }
    return 1;
}

}  // namespace

std::string INT_ST_DispatchTempPath(const std::string& resultId, const std::string& extension) {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    std::string folder =
        length > 0 && length < MAX_PATH ? HTP_WideToUtf8(std::wstring(temp, length)) : HTP_WideToUtf8(UTL_GetBaseDir());
    if (folder.empty() || folder.back() != '\\') {
        folder += '\\';
    }
    std::string ext = plain::Lower(plain::Trim(extension));
    if (ext.empty()) {
        ext = ".txt";
    } else if (ext[0] != '.') {
        ext = "." + ext;
    }
    return folder + "iqtools_dispatch_" + INT_SafeIdPart(resultId) + "_" + std::to_string(GetTickCount()) + ext;
}

bool INT_ST_WriteTextFile(const std::string& path, const std::string& text, bool append) {
    const std::wstring wide = HTP_Utf8ToWide(path);
    const bool ok = append ? INT_AppendFile(wide, text + "\r\n") : UTL_AtomicWriteFileW(wide, text) == 1;
    if (!ok) {
        MCP_Log(1, "INT_ST_WriteTextFile: could not write " + path);
    }
    return ok;
}

std::vector<std::string> INT_ST_SplitCommandTemplate(const std::string& templ) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '\\') {
            size_t slashes = 0;
            while (i < templ.size() && templ[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < templ.size() && templ[i] == '"') {
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    current += '"';
                } else {
                    quoted = !quoted;
                }
            } else {
                current.append(slashes, '\\');
                --i;
            }
            inArgument = true;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

std::wstring INT_ST_QuoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(slashes * 2 + 1, L'\\');
        } else {
            quoted.append(slashes, L'\\');
        }
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, L'\\');
    return quoted + L"\"";
}

int32_t INT_ST_SinkMemory(int32_t config,
                          int32_t index,
                          const std::string& payload,
                          const std::string& envelopeText,
                          const std::string& canonicalText,
                          std::string& detail) {
    const std::string key = INT_ST_RouteText(config, index, "memory_key");
    if (key.empty()) {
        detail = "Missing memory_key.";
        return 0;
    }
    if (plain::StartsWith(key, "IQTools::Dispatch")) {
        detail = "memory_key may not name the router's own keys.";
        return 0;
    }
    std::string resultId;
    int32_t handle = 0;
    if (INT_ST_TryParseJsonText(envelopeText, handle) != 0) {
        resultId = INT_ST_JsonText(handle, "result_id");
        W_JSON_FreeHandle(handle);
    }
    const struct {
        std::string key, value;
    } entries[] = {{key, payload},
                   {key + "::Envelope", envelopeText},
                   {key + "::Canonical", canonicalText},
                   {key + "::ResultID", resultId}};
    for (const auto& entry : entries) {
        if (MCP_MemoryStore(entry.key, HTP_Utf8ToWide(entry.value), 1, 0, 0) != 1) {
            detail = "Could not store memory key: " + entry.key;
            MCP_Log(1, "INT_ST_SinkMemory: " + detail);
            return 0;
        }
    }
    return 1;
}

int32_t INT_ST_SinkFile(int32_t config, int32_t index, const std::string& payload, std::string& detail) {
    if (!INT_SinksAllowed(detail)) {
        return kSinkDisabled;
    }
    const std::string path = INT_ST_RouteText(config, index, "file_path");
    if (path.empty()) {
        detail = "Missing file_path.";
        return 0;
    }
    const std::wstring target = INT_FileSinkTarget(HTP_Utf8ToWide(path));
    detail = INT_FileRefusal(target);
    if (!detail.empty()) {
        MCP_Log(4, "INT_ST_SinkFile: " + detail);
        return 0;
    }
    const bool append = plain::Lower(INT_ST_RouteText(config, index, "file_mode")) == "append";
    if (!INT_ST_WriteTextFile(HTP_WideToUtf8(target), payload, append)) {
        detail = "Could not write file: " + path;
        return 0;
    }
    return 1;
}

int32_t INT_ST_SinkCommand(int32_t config,
                           int32_t index,
                           int32_t envelope,
                           const std::string& payload,
                           const std::string& envelopeText,
                           const std::string& canonicalText,
                           std::string& detail) {
    if (!INT_SinksAllowed(detail)) {
        return kSinkDisabled;
    }
    const std::string templ = INT_ST_RouteText(config, index, "command_line_template");
    if (templ.empty()) {
        detail = "Missing command_line_template.";
        return 0;
    }
    const std::vector<std::string> parts = INT_ST_SplitCommandTemplate(templ);
    if (parts.empty() || parts[0].find("{{") != std::string::npos) {
        detail = "The program of command_line_template must be named as it stands, without placeholders.";
        return 0;
    }
    const std::string contentType = plain::Lower(INT_ST_JsonText(envelope, "forward_content_type"));
    const std::string tempFile = INT_ST_DispatchTempPath(INT_ST_JsonText(envelope, "result_id"),
                                                         contentType == "application/json" ? ".json" : ".txt");
    if (!INT_ST_WriteTextFile(tempFile, payload, false)) {
        detail = "Could not write command temp file.";
        return 0;
    }
    std::vector<std::string> arguments;
    for (const std::string& part : parts) {
        arguments.push_back(
            INT_ST_ExpandDispatchTemplate(part, envelope, canonicalText, envelopeText, payload, tempFile));
    }
    const int32_t ran = INT_RunProgram(arguments, INT_ST_RouteText(config, index, "working_dir"), detail);
    if (ran == 0) {
        MCP_Log(1, "INT_ST_SinkCommand: " + detail);
    }
    return ran;
}

int32_t INT_ST_SinkIQPrompt(HWND page,
                            int32_t config,
                            int32_t index,
                            const std::string& resultId,
                            int32_t depth,
                            int32_t envelope,
                            const std::string& payload,
                            const std::string& envelopeText,
                            const std::string& canonicalText,
                            std::string& detail) {
    if (page == nullptr || !IsWindow(page)) {
        return -2;
    }
    if (INT_ST_BusyModelRun != 0) {
        return -1;
    }
    const std::string templ = INT_ST_RouteText(config, index, "prompt_template");
    std::string label = INT_ST_RouteText(config, index, "source_label");
    if (label.empty()) {
        label = "Auto dispatch";
    }
    const std::string prompt =
        templ.empty() ? payload
                      : INT_ST_ExpandDispatchTemplate(templ, envelope, canonicalText, envelopeText, payload, "");
    if (plain::Trim(prompt).empty()) {
        detail = "Prompt template expanded to empty text.";
        return 0;
    }
    if (INT_ST_StartModelRun(page, prompt, label, resultId, depth + 1) == 0) {
        detail = "Could not start IQ prompt run.";
        return 0;
    }
    return 1;
}
