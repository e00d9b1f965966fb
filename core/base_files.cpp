#include "core/base_files.h"

#include <shlobj.h>

#include <exception>
#include <new>

#include "core/plain_text.h"
#include "core/base_msg.h"

namespace {

constexpr int64_t kMaxWholeFileBytes = 0x40000000;  // F_EE refuses files of 1 GiB or more
constexpr int32_t kDeleteFailed = -100;

template <class S>
S CutTrailing(S text, const typename S::value_type* chars) {
    const size_t last = text.find_last_not_of(chars);
    text.erase(last == S::npos ? 0 : last + 1);
    return text;
}

// Strips trailing blanks, slashes and NULs, the form in which a path is looked up.
std::string LookupForm(std::string path) {
    while (!path.empty() && (path.back() == ' ' || path.back() == '\\' || path.back() == '/' || path.back() == '\0')) {
        path.pop_back();
    }
    return path;
}

bool FindFirst(const std::string& path, WIN32_FIND_DATAW& data) {
    const std::wstring wide = plain::AnsiToWide(path);
    if (wide.empty()) {
        return false;
    }
    HANDLE h = FindFirstFileW(wide.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(h);
    return true;
}

// Removes one directory entry that is a link (junction or symbolic link): the link goes, its target stays.
bool RemoveLink(const std::wstring& path, DWORD attributes, bool clearReadOnly) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) && clearReadOnly &&
        !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return RemoveDirectoryW(path.c_str()) != 0;
    }
    return DeleteFileW(path.c_str()) != 0;
}

// Deletes the contents of dir (no trailing backslash) and then dir itself. Links found inside are removed as links
// and never entered, so a tree never reaches outside itself.
int32_t DeleteTree(const std::wstring& dir, bool clearReadOnly) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((dir + L"\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return kDeleteFailed;
    }
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring full = dir + L"\\" + name;
        const DWORD attrs = data.dwFileAttributes;
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            ok = RemoveLink(full, attrs, clearReadOnly);
        } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
            ok = DeleteTree(full, clearReadOnly) == 0;
        } else {
            if ((attrs & FILE_ATTRIBUTE_READONLY) && clearReadOnly) {
                ok = SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
            }
            ok = ok && DeleteFileW(full.c_str()) != 0;
        }
    } while (ok && FindNextFileW(find, &data));
    FindClose(find);
    if (!ok) {
        return kDeleteFailed;
    }
    const DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) && clearReadOnly &&
        !SetFileAttributesW(dir.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY)) {
        return kDeleteFailed;
    }
    return RemoveDirectoryW(dir.c_str()) ? 0 : kDeleteFailed;
}

// One decimal number as the error report writes it: one blank ahead when it is not negative.
std::string Padded(int64_t n) {
    return (n >= 0 ? " " : "") + std::to_string(n);
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindWindowOfProcess(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->pid && GetParent(hwnd) == nullptr && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int32_t F_EE(const std::string& path, std::string& content) {
    content.clear();
    if (BAS_FileState(path) != 1) {
        return 0;
    }
    HANDLE h = CreateFileW(plain::AnsiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < kMaxWholeFileBytes;
    try {
        if (ok) {
            content.resize(static_cast<size_t>(size.QuadPart));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    size_t done = 0;
    while (ok && done < content.size()) {
        DWORD got = 0;
        ok = ReadFile(h, content.data() + done, static_cast<DWORD>(content.size() - done), &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(h);
    if (!ok) {
        content.clear();
        return 0;
    }
    return 1;
}

int32_t F_BJ(const std::string& path, const std::string& content) {
    BAS_ClearFileAttributes(path);
    const std::wstring wide = plain::AnsiToWide(path);
    if (wide.empty()) {
        return 0;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size()) {
        const size_t left = content.size() - done;
        const DWORD chunk = static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left);
        DWORD written = 0;
        ok = WriteFile(h, content.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    ok = ok && SetEndOfFile(h);
    CloseHandle(h);
    return ok ? 1 : 0;
}

void BAS_ClearFileAttributes(const std::string& path) {
    if (BAS_PathExists(path)) {
        SetFileAttributesW(plain::AnsiToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

int32_t BAS_PathExists(const std::string& path) {
    const std::string cut = LookupForm(path);
    if (cut.empty()) {
        return 0;
    }
    WIN32_FIND_DATAW data{};
    return FindFirst(cut, data) ? 1 : 0;
}

int32_t BAS_FileState(const std::string& path) {
    const std::wstring wide = plain::AnsiToWide(path);
    if (wide.empty()) {
        return 0;
    }
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        return 2;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    CloseHandle(h);
    return 1;
}

void BAS_MakeDirTree(const std::string& path) {
    BAS_MakeDirTreeW(plain::AnsiToWide(path));
}

void BAS_MakeDirTreeW(const std::wstring& path) {
    std::wstring p = path;
    const size_t first = p.find_first_not_of(L' ');
    p = first == std::wstring::npos ? std::wstring() : p.substr(first);
    p = CutTrailing(CutTrailing(p, L" "), L"\\") + L'\\';
    const bool drive = p.size() >= 3 && p[1] == L':' && p[2] == L'\\';
    const bool unc = p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\';
    if (!drive && !unc) {
        return;
    }
    for (size_t i = 3; i < p.size(); ++i) {
        if (p[i] != L'\\') {
            continue;
        }
        const std::wstring prefix = p.substr(0, i + 1);
        const DWORD attrs = GetFileAttributesW(prefix.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            CreateDirectoryW(prefix.c_str(), nullptr);
        }
    }
}

int32_t BAS_IsPathBelowRoot(const std::string& path) {
    std::string p = plain::UpperAnsi(CutTrailing(path, " \\")) + "\\";
    if (p.size() >= 2 && p[0] >= 'A' && p[0] <= 'Z' && p[1] == ':') {
        return p == p.substr(0, 2) + "\\" ? 0 : -1;
    }
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        // Fields split at "\": "", "", server, share, ...
        const size_t serverEnd = p.find('\\', 2);
        const size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : p.find('\\', serverEnd + 1);
        if (shareEnd == std::string::npos) {
            return 0;
        }
        const std::string server = CutTrailing(p.substr(2, serverEnd - 2), " ");
        const std::string share = CutTrailing(p.substr(serverEnd + 1, shareEnd - serverEnd - 1), " ");
        if (server.size() < 2 || share.empty()) {
            return 0;
        }
        return p == "\\\\" + server + "\\" + share + "\\" ? 0 : -1;
    }
    return 0;
}

int32_t BAS_IsDirectory(const std::string& path) {
    const std::string cut = CutTrailing(path, " \\");
    if (cut.empty()) {
        return 0;
    }
    WIN32_FIND_DATAW data{};
    if (!FindFirst(cut, data)) {
        return 0;
    }
    return ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY))
               ? 1
               : 0;
}

int32_t BAS_DeleteDirTree(const std::string& path, int32_t clearReadOnly) {
    if (path.empty() || BAS_IsPathBelowRoot(path) == 0 || BAS_IsDirectory(path) == 0) {
        return kDeleteFailed;
    }
    const std::wstring dir = plain::AnsiToWide(CutTrailing(path, " \\"));
    const DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return kDeleteFailed;
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        return RemoveLink(dir, attrs, clearReadOnly != 0) ? 0 : kDeleteFailed;
    }
    return DeleteTree(dir, clearReadOnly != 0);
}

int64_t BAS_GetFileSize64(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    WIN32_FIND_DATAW data{};
    if (!FindFirst(path, data)) {
        return 0;
    }
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
}

// Upper-cases both texts, then matches with the last star as the only backtracking point: linear in the pattern
// times the text, where trying every split at every star would be exponential in the number of stars.
int32_t ISLIKE(std::string text, std::string pattern) {
    text = plain::UpperAnsi(std::move(text));
    pattern = plain::UpperAnsi(std::move(pattern));
    size_t t = 0;
    size_t p = 0;
    size_t star = std::string::npos;
    size_t mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
            continue;
        }
        if (p < pattern.size()) {
            const char pc = pattern[p];
            const char tc = text[t];
            const bool one = pc == '#' ? (tc >= '0' && tc <= '9') : (pc == '?' || pc == tc);
            if (one) {
                ++p;
                ++t;
                continue;
            }
        }
        if (star == std::string::npos) {
            return 0;
        }
        p = star + 1;
        t = ++mark;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size() ? 1 : 0;
}

int32_t BAS_InstrNoCase(const std::string& text, const std::string& find, int32_t start) {
    // Built once, before the first use, by the first caller (a function-local static is initialised race-free).
    static const struct UpperTable {
        unsigned char map[256];
        UpperTable() {
            for (int i = 0; i < 256; ++i) {
                char c = static_cast<char>(i);
                CharUpperBuffA(&c, 1);
                map[i] = static_cast<unsigned char>(c);
            }
        }
    } kUpper;
    if (start < 1) {
        start = 1;
    }
    if (text.empty() || find.empty() || static_cast<size_t>(start) > text.size()) {
        return 0;
    }
    const size_t from = static_cast<size_t>(start) - 1;
    if (find.size() > text.size() - from) {
        return 0;
    }
    for (size_t i = from; i + find.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < find.size() &&
               kUpper.map[static_cast<unsigned char>(text[i + j])] == kUpper.map[static_cast<unsigned char>(find[j])]) {
            ++j;
        }
        if (j == find.size()) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

int32_t BAS_ReplaceNoCase(std::string& text, const std::string& find, const std::string& replacement) {
    if (find.empty()) {
        return 0;
    }
    int32_t count = 0;
    int32_t pos = 1;
    for (;;) {
        const int32_t found = BAS_InstrNoCase(text, find, pos);
        if (found == 0) {
            break;
        }
        text.replace(static_cast<size_t>(found) - 1, find.size(), replacement);
        ++count;
        pos = found + static_cast<int32_t>(replacement.size());
    }
    return count;
}

std::string X_AC(int32_t csidl) {
    try {
        std::string path;
        PIDLIST_ABSOLUTE pidl = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl))) {
            char buffer[MAX_PATH + 1] = {};
            if (SHGetPathFromIDListA(pidl, buffer)) {
                path = buffer;
            }
        }
        CoTaskMemFree(pidl);
        const size_t first = path.find_first_not_of(' ');
        path = first == std::string::npos ? std::string() : path.substr(first);
        return LookupForm(path) + "\\";
    } catch (const std::exception& e) {
        BAS_ErrorBox("ERL: " + Padded(0) + " * X_AC:" + e.what() + " * (" + Padded(7) + "). ERAPI=" + Padded(0));
        return std::string();
    }
}

HWND BAS_FindProcessWindow(uint32_t processId) {
    WindowSearch search{processId, nullptr};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int32_t BAS_CloseProcess(uint32_t processId, int32_t timeoutMs) {
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, TRUE, processId);
    if (!h) {
        return 0;
    }
    const int32_t ended = BAS_CloseProcessHandle(h, processId, timeoutMs);
    CloseHandle(h);
    return ended;
}

int32_t BAS_CloseProcessHandle(HANDLE process, uint32_t processId, int32_t timeoutMs) {
    constexpr DWORD kTerminateWaitMs = 5000;  // termination is asynchronous; wait for it to take effect
    const DWORD timeout = timeoutMs == 0 ? 10000 : static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs);
    if (HWND window = BAS_FindProcessWindow(processId)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        WaitForSingleObject(process, timeout);
    }
    // Ends the process if it still runs; after a graceful exit the call fails harmlessly. What counts is whether
    // the process is gone by the time we return.
    TerminateProcess(process, 0);
    return WaitForSingleObject(process, kTerminateWaitMs) == WAIT_OBJECT_0 ? 1 : 0;
}

int32_t BAS_ProcessExists(uint32_t processId) {
    if (processId == 0) {
        return 0;
    }
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, TRUE, processId);
    if (!h) {
        return 0;
    }
    CloseHandle(h);
    return 1;
}
