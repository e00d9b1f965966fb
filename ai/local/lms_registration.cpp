// LM Studio registration. g_registration is the main window's view of the file: filled when the window is created
// and flipped by the button, both on the main window's thread only, so it needs no lock. The MCP chats read the
// same file on other threads without coordination; the file is replaced atomically, so they see either the old or
// the new text. The seams are set by tests before any of this runs.
#include "ai/local/lms_registration.h"

#include "config/atomic_file.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/log.h"
#include "shell/main_window.h"

namespace {

struct LMStudioRegistrationState {
    bool installed = false;
    std::wstring configPath;
    bool registered = false;
};

LMStudioRegistrationState g_registration;  // main window's thread only
std::wstring g_homeOverride;               // seam; set by tests before use

SYSTEMTIME INT_LMStudio_LocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}
LMStudioClockFn g_clock = INT_LMStudio_LocalTime;

const char* const kLegacyNames[] = {"halvermoor-mcp", "quillon"};

constexpr char kEntryIndent[] = "\r\n    ";
constexpr char kNewFileHead[] = "{\r\n  \"mcpServers\": {";
constexpr char kNewFileTail[] = "\r\n  }\r\n}";

void INT_LMStudio_Window(const std::string& text) {
    INT_LogWindowAppend(plain::Wide(text));
}

void INT_LMStudio_Log(int32_t level, const std::wstring& text) {
    MCP_Log(level, text);
}

std::wstring INT_LMStudio_Env(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    std::wstring value = n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
    const size_t first = value.find_first_not_of(L' ');
    const size_t last = value.find_last_not_of(L' ');
    return first == std::wstring::npos ? std::wstring() : value.substr(first, last - first + 1);
}

bool INT_LMStudio_IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Our member as it is written: the name and an object with the URL of the configured port.
std::string INT_LMStudio_EntryMember() {
    return std::string("\"") + kLMStudioEntryName + "\": {\r\n      \"url\": \"" + INT_LMStudio_ServerUrl() +
           "\"\r\n    }";
}

std::string INT_LMStudio_EntryText() {
    return kEntryIndent + INT_LMStudio_EntryMember();
}

// The opening quote of the first member named `name` (the quoted name followed by a colon) at or after `from`;
// npos when none. The same text inside a string value or an array is not a member.
size_t INT_LMStudio_FindMember(const std::string& text, const std::string& name, size_t from) {
    const std::string quoted = "\"" + name + "\"";
    for (size_t quote = text.find(quoted, from); quote != std::string::npos; quote = text.find(quoted, quote + 1)) {
        size_t after = quote + quoted.size();
        while (after < text.size() && INT_LMStudio_IsBlank(text[after])) {
            ++after;
        }
        if (after < text.size() && text[after] == ':') {
            return quote;
        }
    }
    return std::string::npos;
}

// The position of the brace that closes the object whose contents start at `from` at the given depth (1 inside
// the object, 0 on the name of a member whose value is the object); quotes toggle a string state (escapes are not
// considered), and a brace below the closing depth lowers it. npos when nothing closes.
size_t INT_LMStudio_ScanClose(const std::string& text, size_t from, int depth) {
    bool inString = false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inString = !inString;
        } else if (!inString && c == '{') {
            ++depth;
        } else if (!inString && c == '}') {
            if (depth == 1) {
                return i;
            }
            --depth;
        }
    }
    return std::string::npos;
}

size_t INT_LMStudio_ClosingBrace(const std::string& text, size_t from) {
    return INT_LMStudio_ScanClose(text, from, 1);
}

// The end of the member whose name's opening quote stands at `quote`: the brace closing its object; the quote
// itself when there is none.
size_t INT_LMStudio_MemberEnd(const std::string& text, size_t quote) {
    const size_t end = INT_LMStudio_ScanClose(text, quote, 0);
    return end == std::string::npos ? quote : end;
}

bool INT_LMStudio_HasContentBetween(const std::string& text, size_t open, size_t close) {
    for (size_t i = open + 1; i < close; ++i) {
        if (static_cast<unsigned char>(text[i]) > 32) {
            return true;
        }
    }
    return false;
}

// The text with the entry inserted, following the three layouts the file may have.
std::string INT_LMStudio_InsertEntry(const std::string& text) {
    const size_t servers = text.find("\"mcpServers\"");
    if (servers != std::string::npos) {
        const size_t open = text.find('{', servers);
        const size_t close = open == std::string::npos ? open : INT_LMStudio_ClosingBrace(text, open + 1);
        if (close != std::string::npos) {
            return text.substr(0, close) + (INT_LMStudio_HasContentBetween(text, open, close) ? "," : "") +
                   INT_LMStudio_EntryText() + text.substr(close);
        }
        return std::string(kNewFileHead) + INT_LMStudio_EntryText() + kNewFileTail;
    }
    const size_t open = text.find('{');
    const size_t close = open == std::string::npos ? open : INT_LMStudio_ClosingBrace(text, open + 1);
    if (close != std::string::npos && close != open + 1) {
        return text.substr(0, close) + (INT_LMStudio_HasContentBetween(text, open, close) ? "," : "") +
               "\r\n  \"mcpServers\": {" + INT_LMStudio_EntryText() + "\r\n  }" + text.substr(close);
    }
    return std::string(kNewFileHead) + INT_LMStudio_EntryText() + kNewFileTail;
}

bool INT_LMStudio_WriteConfig(const std::wstring& path, const std::string& text, LMStudioEncoding encoding) {
    if (UTL_AtomicWriteFileW(path, INT_LMStudio_EncodeConfigText(text, encoding)) == 1) {
        return true;
    }
    INT_LMStudio_Window("[LM Studio] Failed to write config: " + plain::Utf8(path));
    INT_LMStudio_Log(kLogError, L"INT_LMStudio_WriteConfig: could not write " + path);
    return false;
}

std::string INT_Pad2(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The file's text (UTF-8) and how it was stored. False when the file exists but could not be read: nothing may
// then be written over it. A missing file gives true with `exists` false.
bool INT_LMStudio_LoadConfig(const std::wstring& path, std::string& text, LMStudioEncoding& encoding, bool& exists) {
    text.clear();
    encoding = LMStudioEncoding::kBytes;
    exists = UTL_FileExistsW(path) == 1;
    if (!exists) {
        return true;
    }
    std::string bytes;
    if (UTL_ReadFileBytesW(path, bytes) != 1) {
        INT_LMStudio_Window("[LM Studio] Could not read config, left unchanged: " + plain::Utf8(path));
        INT_LMStudio_Log(kLogError, L"INT_LMStudio_LoadConfig: could not read " + path);
        return false;
    }
    text = INT_LMStudio_DecodeConfigText(bytes, &encoding);
    return true;
}

// The text with our member added, or brought up to date where it stands.
std::string INT_LMStudio_PutEntry(const std::string& text) {
    const size_t at = INT_LMStudio_FindMember(text, kLMStudioEntryName, 0);
    const size_t end = at == std::string::npos ? at : INT_LMStudio_MemberEnd(text, at);
    if (end == std::string::npos || end == at) {
        return INT_LMStudio_InsertEntry(text);
    }
    return text.substr(0, at) + INT_LMStudio_EntryMember() + text.substr(end + 1);
}

}  // namespace

void INT_LMStudio_SetHomeOverride(const std::wstring& home) {
    g_homeOverride = home;
}

void INT_LMStudio_SetClock(LMStudioClockFn fn) {
    g_clock = fn != nullptr ? fn : INT_LMStudio_LocalTime;
}

std::wstring INT_LMStudio_UserHome() {
    std::wstring home = g_homeOverride;
    if (home.empty()) {
        home = INT_LMStudio_Env(L"USERPROFILE");
    }
    if (home.empty()) {
        home = INT_LMStudio_Env(L"HOMEDRIVE") + INT_LMStudio_Env(L"HOMEPATH");
    }
    if (home.size() > 1 && home.back() == L'\\') {
        home.pop_back();
    }
    return home;
}

std::wstring INT_LMStudio_ConfigPath() {
    const std::wstring home = INT_LMStudio_UserHome();
    return home.empty() ? std::wstring() : home + L"\\.lmstudio\\mcp.json";
}

std::string INT_LMStudio_ServerUrl() {
    const int32_t port = MCP_ServerPort.load();
    return "http://127.0.0.1:" + std::to_string(port > 0 ? port : 5555) + "/mcp";
}

// LM Studio and some editors write the file as UTF-16LE, with a byte-order mark or without one (then told by the
// zero high bytes of its first ASCII characters). Such a file is taken as UTF-16 and given back as UTF-8; any
// other file is taken byte for byte.
std::string INT_LMStudio_DecodeConfigText(const std::string& bytes, LMStudioEncoding* encoding) {
    LMStudioEncoding found = LMStudioEncoding::kBytes;
    size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        found = LMStudioEncoding::kUtf16Marked;
        start = 2;
    } else if (bytes.size() >= 3 && bytes[1] == '\0' && (bytes.size() < 4 || bytes[3] == '\0')) {
        found = LMStudioEncoding::kUtf16;
    }
    if (encoding != nullptr) {
        *encoding = found;
    }
    if (found == LMStudioEncoding::kBytes) {
        return bytes;
    }
    std::wstring wide;
    wide.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i < bytes.size(); i += 2) {
        const unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;  // a cut file
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (high << 8)));
    }
    return plain::Utf8(wide);
}

std::string INT_LMStudio_EncodeConfigText(const std::string& text, LMStudioEncoding encoding) {
    if (encoding == LMStudioEncoding::kBytes) {
        return text;
    }
    std::string bytes = encoding == LMStudioEncoding::kUtf16Marked ? std::string("\xFF\xFE") : std::string();
    for (const wchar_t unit : plain::Wide(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

std::string INT_LMStudio_ReadConfigText(const std::wstring& path) {
    std::string text;
    LMStudioEncoding encoding;
    bool exists = false;
    if (path.empty() || !INT_LMStudio_LoadConfig(path, text, encoding, exists)) {
        return std::string();
    }
    return text;
}

bool INT_LMStudio_IsInstalled() {
    const std::wstring folder = INT_LMStudio_UserHome() + L"\\.lmstudio";
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Checking for directory: " + folder);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    INT_LMStudio_Log(kLogDebug,
                     L"[LM Studio] GetFileAttributes returned: " + std::to_wstring(static_cast<int32_t>(attributes)));
    g_registration.installed = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (g_registration.installed) {
        INT_LMStudio_Log(kLogInfo, L"[LM Studio] Installation found at: " + folder);
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
        INT_LMStudio_Log(kLogDebug, L"[LM Studio] Path exists but is not a directory");
    } else {
        INT_LMStudio_Log(kLogDebug, L"[LM Studio] Directory not found (attributes = -1)");
    }
    return g_registration.installed;
}

// True when the file has a member of our name or an older one; the name mentioned elsewhere (another server's
// arguments) does not count.
bool INT_LMStudio_IsRegistered(const std::wstring& path) {
    const std::string trimmed = plain::Trim(plain::Utf8(path));
    if (trimmed.empty()) {
        return false;
    }
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Checking registration in: " + path);
    if (UTL_FileExistsW(path) != 1) {
        INT_LMStudio_Log(kLogDebug, L"[LM Studio] Config file not found");
        return false;
    }
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Config file exists");
    const std::string text = INT_LMStudio_ReadConfigText(path);
    if (text.empty()) {
        return false;
    }
    const char* const names[] = {kLMStudioEntryName, kLegacyNames[0], kLegacyNames[1]};
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = INT_LMStudio_FindMember(text, names[i], 0);
        const int64_t position = at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
        INT_LMStudio_Log(kLogDebug, plain::Wide(std::string(i == 0 ? "[LM Studio] Search for '"
                                                                   : "[LM Studio] Search for legacy '") +
                                                names[i] + "': pos=" + plain::NumB(position)));
        if (at != std::string::npos) {
            INT_LMStudio_Log(kLogInfo, L"[LM Studio] Server found in config (legacy or current)");
            return true;
        }
    }
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Server not found in config");
    return false;
}

bool INT_LMStudio_BackupConfig(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    if (UTL_FileExistsW(path) != 1) {
        return true;
    }
    const SYSTEMTIME t = g_clock();
    const std::string stamp = INT_Pad2(t.wMonth) + INT_Pad2(t.wDay) + std::to_string(t.wYear) + "_" +
                              INT_Pad2(t.wHour) + INT_Pad2(t.wMinute) + INT_Pad2(t.wSecond);
    const std::wstring backup = path + L".backup." + plain::Wide(stamp);
    if (CopyFileW(path.c_str(), backup.c_str(), FALSE)) {
        INT_LMStudio_Window("[LM Studio] Config backed up to: " + plain::Utf8(backup));
    } else {
        const DWORD err = GetLastError();
        INT_LMStudio_Log(kLogError, L"INT_LMStudio_BackupConfig: CopyFileW failed, code " + std::to_wstring(err));
    }
    return true;
}

// Takes out the member together with one neighbouring comma (the one after it, else the one before it), so that
// the rest of the file keeps parsing; the white space in front of the member stays.
std::string INT_LMStudio_RemoveEntry(std::string text, const std::string& name, bool& removed) {
    for (size_t quote = INT_LMStudio_FindMember(text, name, 0); quote != std::string::npos;
         quote = INT_LMStudio_FindMember(text, name, 0)) {
        const size_t end = INT_LMStudio_MemberEnd(text, quote);
        size_t after = end + 1;
        while (after < text.size() && INT_LMStudio_IsBlank(text[after])) {
            ++after;
        }
        size_t start = quote;
        size_t last = end;
        if (after < text.size() && text[after] == ',') {
            last = after;
        } else {
            size_t before = quote;
            while (before > 0 && INT_LMStudio_IsBlank(text[before - 1])) {
                --before;
            }
            if (before > 0 && text[before - 1] == ',') {
                start = before - 1;
            }
        }
        text.erase(start, last - start + 1);
        removed = true;
    }
    return text;
}

bool INT_LMStudio_InstallServer(const std::wstring& path) {
    const std::wstring home = INT_LMStudio_UserHome();
    if (path.empty() || home.empty()) {
        return false;
    }
    const std::wstring folder = home + L"\\.lmstudio";
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    INT_LMStudio_BackupConfig(path);
    std::string old;
    LMStudioEncoding encoding;
    bool exists = false;
    if (!INT_LMStudio_LoadConfig(path, old, encoding, exists)) {
        return false;
    }
    std::string text = exists ? old : std::string("{}");
    bool removed = false;
    for (const char* legacy : kLegacyNames) {
        text = INT_LMStudio_RemoveEntry(text, legacy, removed);
    }
    if (removed) {
        INT_LMStudio_Window("[LM Studio] Removed legacy MCP server entry names before install.");
    }
    text = INT_LMStudio_PutEntry(text);
    if (exists && text == old) {
        INT_LMStudio_Window("[LM Studio] Server entry already exists, no changes needed");
        return true;
    }
    if (!INT_LMStudio_WriteConfig(path, text, encoding)) {
        return false;
    }
    INT_LMStudio_Window("[LM Studio] Server installed to: " + plain::Utf8(path));
    return true;
}

bool INT_LMStudio_UninstallServer(const std::wstring& path) {
    if (path.empty() || UTL_FileExistsW(path) != 1) {
        return true;
    }
    INT_LMStudio_BackupConfig(path);
    std::string text;
    LMStudioEncoding encoding;
    bool exists = false;
    if (!INT_LMStudio_LoadConfig(path, text, encoding, exists)) {
        return false;
    }
    bool removed = false;
    text = INT_LMStudio_RemoveEntry(text, kLMStudioEntryName, removed);
    for (const char* legacy : kLegacyNames) {
        text = INT_LMStudio_RemoveEntry(text, legacy, removed);
    }
    if (!removed) {
        INT_LMStudio_Window("[LM Studio] Server entry not found, nothing to uninstall");
        return true;
    }
    if (!INT_LMStudio_WriteConfig(path, text, encoding)) {
        return false;
    }
    INT_LMStudio_Window("[LM Studio] Server uninstalled from: " + plain::Utf8(path));
    return true;
}

void INT_LMStudio_UpdateButtonText(HWND window) {
    HWND button = GetDlgItem(window, kLMStudioButtonId);
    if (button != nullptr) {
        SetWindowTextW(button, g_registration.registered ? L"Uninstall from LM Studio" : L"Install to LM Studio");
    }
}

void INT_LMStudio_InitButtonState(HWND window) {
    INT_LMStudio_Log(kLogInfo, L"[LM Studio] Initializing button state...");
    if (!INT_LMStudio_IsInstalled()) {
        HWND button = GetDlgItem(window, kLMStudioButtonId);
        if (button != nullptr) {
            ShowWindow(button, SW_HIDE);
        }
        INT_LMStudio_Log(kLogInfo, L"[LM Studio] Installation not found - button hidden");
        return;
    }
    g_registration.configPath = INT_LMStudio_ConfigPath();
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Config path: " + g_registration.configPath);
    g_registration.registered = INT_LMStudio_IsRegistered(g_registration.configPath);
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Is registered: " + plain::Wide(plain::NumB(g_registration.registered)));
    INT_LMStudio_Log(kLogDebug, L"[LM Studio] Updating button text...");
    INT_LMStudio_UpdateButtonText(window);
    INT_LMStudio_Log(kLogInfo, g_registration.registered ? L"[LM Studio] Server is registered in config"
                                                         : L"[LM Studio] Server not registered (click Install button)");
}

void INT_LMStudio_ToggleRegistration(HWND window) {
    if (g_registration.registered) {
        if (!INT_LMStudio_UninstallServer(g_registration.configPath)) {
            INT_ShellMessageBox(window, L"Failed to uninstall from LM Studio.", L"Kestrane MCP Server",
                                MB_OK | MB_ICONERROR);
            return;
        }
        g_registration.registered = false;
        INT_LMStudio_UpdateButtonText(window);
        INT_LMStudio_Window("[LM Studio] Server uninstalled. Restart LM Studio to apply changes.");
        return;
    }
    if (INT_LMStudio_InstallServer(g_registration.configPath)) {
        g_registration.registered = true;
        INT_LMStudio_UpdateButtonText(window);
        INT_LMStudio_Window("[LM Studio] Server installed. Restart LM Studio to activate.");
        return;
    }
    INT_ShellMessageBox(window, L"Failed to install to LM Studio.", L"Kestrane MCP Server", MB_OK | MB_ICONERROR);
}
