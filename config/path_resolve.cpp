// Resolution of client-supplied tool paths, and the one canonical form of a location that protection rules compare.
// Stateless and re-entrant: the base folder, the special folders and the computer's names are looked up afresh
// on every call. All log lines are debug lines.
#include "config/path_resolve.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <vector>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "core/plain_text.h"
#include "config/string_table.h"
#include "core/base_files.h"
#include "json/text.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

void INT_Debug(const std::string& utf8) {
    MCP_Log(kLogDebug, HTP_Utf8ToWide(utf8));
}

std::string INT_Slashes(std::string p) {
    for (char& c : p) {
        if (c == '/')
            c = '\\';
    }
    return p;
}

bool INT_StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && plain::Lower(text.substr(0, prefix.size())) == prefix;
}

std::string INT_CurrentDirectory() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (n == 0 || n >= std::size(buffer))
        return "";
    return HTP_WideToUtf8(std::wstring(buffer, n));
}

// Shell folder by CSIDL number, UTF-8, with its trailing "\"; empty when the lookup failed.
std::string INT_ShellFolder(int32_t csidl) {
    const std::string folder = X_AC(csidl);
    if (folder.empty() || folder == "\\")
        return "";
    return HTP_WideToUtf8(W_JSON_AcpToWString(folder));
}

std::string INT_ConfigFolder() {
    const size_t cut = MCP_ConfigFilePath.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return "";
    return HTP_WideToUtf8(MCP_ConfigFilePath.substr(0, cut + 1));
}

// Folder named by the "?name\" form; empty when the name is unknown.
std::string INT_NamedFolder(const std::string& name) {
    struct Named {
        const char* name;
        int32_t csidl;
    };
    static const Named kShellFolders[] = {
        {"wi", 36},    {"ws", 37},       {"desktop", 0},     {"cdesktop", 25}, {"auto", 7},
        {"cauto", 24}, {"fonts", 20},    {"startmen", 11},   {"cstarmen", 22}, {"sendto", 9},
        {"progs", 38}, {"startprog", 2}, {"cstartprog", 23}, {"appdata", 26},
    };
    for (const Named& n : kShellFolders) {
        if (name == n.name)
            return INT_ShellFolder(n.csidl);
    }
    if (name == "temp") {
        const std::string local = INT_ShellFolder(28);
        return local.empty() ? "" : local + "Temp";
    }
    if (name == "curdir")
        return INT_CurrentDirectory();
    if (name == "path" || name == "pfad")
        return INT_ConfigFolder();
    if (name == "basepath")
        return UTL_GetBaseDirClean();
    if (name == "exepath" || name == "exepfad")
        return HTP_WideToUtf8(UTL_GetProgramFolder());
    if (name.rfind("sysfolder(", 0) == 0) {
        const size_t open = name.find('(');
        const size_t close = name.find(')', open);
        if (close == std::string::npos)
            return "";
        const int32_t csidl = INT_CfgLeadingNumber(HTP_Utf8ToWide(name.substr(open + 1, close - open - 1)));
        return csidl > 0 ? INT_ShellFolder(csidl) : "";
    }
    return "";
}

std::string INT_BaseDirForJoin() {
    std::string base = INT_Slashes(plain::Trim(HTP_WideToUtf8(UTL_GetBaseDir())));
    return base;
}

}  // namespace

// Never trims silently: a path with blanks around it is refused, since "a.txt " and "a.txt" name different
// things to the client and the same file to Windows.
std::string UTL_ResolvePath(const std::string& path) {
    if (path != plain::Trim(path))
        return "ERR::AMBIGUOUS_PATH_WHITESPACE";
    INT_Debug("UTL_ResolvePath: Input path: '" + path + "' -> Trimmed: '" + path + "'");
    const std::string p = INT_Slashes(path);
    if (p != path)
        INT_Debug("UTL_ResolvePath: Replaced '/' with '\\'. Now: '" + p + "'");

    const bool isUnc = p.rfind("\\\\", 0) == 0;
    const bool isRootRel = p.size() >= 2 && p[0] == '\\' && !isUnc;
    const bool isDrive =
        p.size() >= 3 && p[1] == ':' && p[2] == '\\' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    auto flag = [](bool b) { return std::string(b ? "-1" : "0"); };
    INT_Debug("UTL_ResolvePath: isAbsDrive=" + flag(isDrive) + ", isAbsRootRel=" + flag(isRootRel) +
              ", isAbsUnc=" + flag(isUnc));
    INT_Debug("UTL_ResolvePath:   - LEN(S01)=" + std::to_string(p.size()) + " MID(2,2)='" +
              (p.size() > 1 ? p.substr(1, 2) : std::string()) + "' LEFT1='" + p.substr(0, 1) + "' LEFT2='" +
              p.substr(0, 2) + "'");

    if (isDrive) {
        INT_Debug("UTL_ResolvePath: Identified absolute drive path: '" + p + "'");
        return p;
    }
    if (isRootRel) {
        const std::string result = INT_CurrentDirectory().substr(0, 2) + "\\" + p.substr(1);
        INT_Debug("UTL_ResolvePath: Converted path relative to drive root '" + p + "' to absolute: '" + result + "'");
        return result;
    }
    if (isUnc) {
        INT_Debug("UTL_ResolvePath: Identified UNC path: '" + p + "'");
        return p;
    }
    INT_Debug(
        "UTL_ResolvePath: Path not absolute after initial checks. Calling UTL_ResolvePath_SpecialFolders with: '" + p +
        "'");
    const std::string special = UTL_ResolvePath_SpecialFolders(p);
    INT_Debug("UTL_ResolvePath: UTL_ResolvePath_SpecialFolders returned: '" + special + "'");
    if (special != p) {
        INT_Debug("UTL_ResolvePath: Placeholder resolved. Final path: '" + special + "'");
        return special;
    }
    INT_Debug(
        "UTL_ResolvePath: Path is still not absolute, treating as relative. Calling UTL_ResolvePath_BaseDir with: '" +
        p + "'");
    const std::string result = UTL_ResolvePath_BaseDir(p);
    INT_Debug("UTL_ResolvePath: UTL_ResolvePath_BaseDir returned: '" + result + "'");
    INT_Debug("UTL_ResolvePath: Final resolved path: '" + result + "'");
    return result;
}

// The path with a leading base-folder placeholder or "?name\" form replaced; the path itself when neither
// applies. A bare "\" gives the root of the program's drive.
std::string UTL_ResolvePath_SpecialFolders(const std::string& path) {
    // The bracketed forms end by themselves; the bare words count only as a whole first segment, so a relative
    // name such as "basedirectory\a.txt" stays a relative name.
    struct Placeholder {
        const char* word;
        bool needsEnd;
    };
    static const Placeholder kPlaceholders[] = {
        {"${basedir}", false}, {"%basedir%", false}, {"$basedir", true}, {"basedir", true}};
    for (const Placeholder& placeholder : kPlaceholders) {
        const std::string word = placeholder.word;
        if (!INT_StartsWithNoCase(path, word))
            continue;
        if (placeholder.needsEnd && path.size() > word.size() && path[word.size()] != '\\')
            continue;
        return UTL_JoinPath(UTL_GetBaseDirClean(), path.substr(word.size()));
    }
    if (path.empty() || path[0] != '?') {
        if (path == "\\")
            return HTP_WideToUtf8(UTL_GetProgramFolder()).substr(0, 3);
        return path;
    }
    const size_t slash = path.find('\\');
    if (slash == std::string::npos)
        return path;
    const std::string folder = INT_NamedFolder(plain::Lower(path.substr(1, slash - 1)));
    if (folder.empty())
        return path;
    return UTL_JoinPath(folder, path.substr(slash + 1));
}

// A relative path never fails: it is joined under the base folder.
std::string UTL_ResolvePath_BaseDir(const std::string& path) {
    const std::string p = INT_Slashes(plain::Trim(path));
    INT_Debug("UTL_ResolvePath_BaseDir: Input path='" + p + "' len=" + std::to_string(p.size()));
    std::string base = INT_BaseDirForJoin();
    if (p.empty()) {
        INT_Debug("UTL_ResolvePath_BaseDir: Empty input -> returning BaseDir.");
        if (base.empty() || base.back() != '\\')
            base.push_back('\\');
        return base;
    }
    if (p.size() >= 2 && p.rfind("\\\\", 0) == 0) {
        INT_Debug("UTL_ResolvePath_BaseDir: Detected UNC absolute path.");
        return p;
    }
    if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') {
        INT_Debug("UTL_ResolvePath_BaseDir: Detected drive absolute path.");
        return p;
    }
    INT_Debug("UTL_ResolvePath_BaseDir: BaseDir='" + base + "' len=" + std::to_string(base.size()));
    if (base.empty() || base.back() != '\\')
        base.push_back('\\');
    const std::string result = UTL_JoinPath(base, p);
    INT_Debug("UTL_ResolvePath_BaseDir: Combined='" + result + "'");
    return result;
}

std::wstring UTL_ToLongPathW(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    if (path.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    if (path.size() >= 248 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    return path;
}

// --- locations compared by identity

namespace {

constexpr DWORD kMaxFullPathChars = 32768;

bool INT_StartsWithNoCaseW(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (towlower(text[i]) != towlower(prefix[i]))
            return false;
    }
    return true;
}

bool INT_IsAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Takes off a "\\?\", "\\.\" or "\??\" prefix. False for a device or volume path (no drive letter behind the
// prefix), which no drive or share path names.
bool INT_StripNamespacePrefix(std::wstring& p) {
    for (const wchar_t* unc : {L"\\\\?\\UNC\\", L"\\\\.\\UNC\\", L"\\??\\UNC\\"}) {
        if (INT_StartsWithNoCaseW(p, unc)) {
            p = L"\\\\" + p.substr(8);
            return true;
        }
    }
    for (const wchar_t* space : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"}) {
        if (!INT_StartsWithNoCaseW(p, space))
            continue;
        p.erase(0, 4);
        if (p.size() < 2 || !INT_IsAsciiLetter(p[0]) || p[1] != L':' || (p.size() > 2 && p[2] != L'\\'))
            return false;
        if (p.size() == 2)
            p += L'\\';
        return true;
    }
    return true;
}

std::wstring INT_ComputerName(COMPUTER_NAME_FORMAT format) {
    wchar_t buffer[256];
    DWORD size = static_cast<DWORD>(std::size(buffer));
    return GetComputerNameExW(format, buffer, &size) ? std::wstring(buffer, size) : std::wstring();
}

// Loopback names and this computer's own names, as a share path's host.
bool INT_IsThisComputer(const std::wstring& host) {
    if (host.empty())
        return false;
    for (const wchar_t* loopback : {L"localhost", L"0--1.ipv6-literal.net"}) {
        if (host.size() == wcslen(loopback) && INT_StartsWithNoCaseW(host, loopback))
            return true;
    }
    if (host.rfind(L"127.", 0) == 0 && host.find_first_not_of(L"0123456789.") == std::wstring::npos)
        return true;
    for (COMPUTER_NAME_FORMAT format : {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        const std::wstring name = INT_ComputerName(format);
        if (!name.empty() && name.size() == host.size() && INT_StartsWithNoCaseW(host, name))
            return true;
    }
    return false;
}

// "\\host\X$\rest" on this computer as "X:\rest"; every other path unchanged.
std::wstring INT_LocalAdminShareToDrive(const std::wstring& p) {
    if (p.rfind(L"\\\\", 0) != 0)
        return p;
    const size_t hostEnd = p.find(L'\\', 2);
    if (hostEnd == std::wstring::npos)
        return p;
    const size_t shareEnd = p.find(L'\\', hostEnd + 1);
    const std::wstring share =
        p.substr(hostEnd + 1, shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - hostEnd - 1);
    if (share.size() != 2 || !INT_IsAsciiLetter(share[0]) || share[1] != L'$' ||
        !INT_IsThisComputer(p.substr(2, hostEnd - 2))) {
        return p;
    }
    return std::wstring(1, share[0]) + L":\\" + (shareEnd == std::wstring::npos ? L"" : p.substr(shareEnd + 1));
}

// Length of the part of a full path that no parent folder can be taken from: "X:\" or "\\server\share\".
size_t INT_RootLength(const std::wstring& full) {
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return 3;
    if (full.rfind(L"\\\\", 0) == 0) {
        const size_t share = full.find(L'\\', 2);
        const size_t end = share == std::wstring::npos ? std::wstring::npos : full.find(L'\\', share + 1);
        return end == std::wstring::npos ? full.size() : end + 1;
    }
    return 0;
}

}  // namespace

std::wstring UTL_FullLongPathW(const std::wstring& path) {
    std::vector<wchar_t> buffer(kMaxFullPathChars);
    const DWORD n = GetFullPathNameW(path.c_str(), kMaxFullPathChars, buffer.data(), nullptr);
    if (n == 0 || n >= kMaxFullPathChars)
        return path;
    const std::wstring full(buffer.data(), n);
    // The long form of the longest part that exists; a name not there yet (or a wildcard) is kept as written.
    const size_t root = INT_RootLength(full);
    std::wstring head = full;
    std::wstring tail;
    while (true) {
        const DWORD m = GetLongPathNameW(head.c_str(), buffer.data(), kMaxFullPathChars);
        if (m > 0 && m < kMaxFullPathChars)
            return std::wstring(buffer.data(), m) + tail;
        const size_t cut = head.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < root)
            return full;
        tail = head.substr(cut) + tail;
        head.erase(cut);
    }
}

// Protection rules compare locations: every spelling of one place must come out the same here, or a rule written
// for "C:\Data" would not stop "\\?\C:\Data", "\\.\C:\Data" or "\\localhost\C$\Data".
std::wstring UTL_CanonicalPathW(const std::wstring& path) {
    std::wstring p = path;
    for (wchar_t& c : p) {
        if (c == L'/')
            c = L'\\';
    }
    if (!INT_StripNamespacePrefix(p))
        return std::wstring();
    p = INT_LocalAdminShareToDrive(p);
    const bool absolute =
        (p.size() >= 3 && INT_IsAsciiLetter(p[0]) && p[1] == L':' && p[2] == L'\\') || p.rfind(L"\\\\", 0) == 0;
    if (!absolute) {
        const std::string resolved = UTL_ResolvePath(HTP_WideToUtf8(p));
        if (resolved.empty() || resolved.rfind("ERR::", 0) == 0)
            return std::wstring();
        p = HTP_Utf8ToWide(resolved);
        if (!INT_StripNamespacePrefix(p))
            return std::wstring();
    }
    return UTL_FullLongPathW(p);
}
