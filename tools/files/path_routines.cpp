#include "tools/files/path_routines.h"

#include <windows.h>

#include "core/plain_text.h"
#include "tools/registry/tool_args.h"

namespace {

constexpr int32_t kErrInvalidName = 123;  // ERROR_INVALID_NAME
constexpr int32_t kErrBadNetPath = 53;    // ERROR_BAD_NETPATH
constexpr int32_t kErrAlreadyExists = 183;

std::wstring Slashes(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
    }
    return text;
}

// Walks `rest` (backslash-separated levels) below `root`, creating each missing level.
bool INT_CreateLevels(std::wstring path, const std::wstring& rest, int32_t& errorCode, int32_t& created) {
    size_t start = 0;
    bool first = true;
    while (start <= rest.size()) {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos)
            end = rest.size();
        const std::wstring segment = rest.substr(start, end - start);
        start = end + 1;
        if (segment.empty())
            continue;
        if (!first && !path.empty() && path.back() != L'\\')
            path += L'\\';
        first = false;
        path += segment;
        const DWORD attrs = GetFileAttributesW(path.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES) {
            if (attrs & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            errorCode = kErrAlreadyExists;
            return false;
        }
        if (!CreateDirectoryW(path.c_str(), nullptr)) {
            errorCode = static_cast<int32_t>(GetLastError());
            return false;
        }
        ++created;
    }
    errorCode = 0;
    return true;
}

}  // namespace

std::wstring INT_Path_StripQuotes(const std::wstring& path) {
    std::wstring text = plain::TrimHorizontal(path);
    text = plain::ReplaceAll(text, L"\\\"", L"\"");
    text = plain::ReplaceAll(text, L"\\'", L"'");
    while (text.size() > 1 &&
           ((text.front() == L'"' && text.back() == L'"') || (text.front() == L'\'' && text.back() == L'\''))) {
        text = plain::TrimHorizontal(text.substr(1, text.size() - 2));
    }
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c != L'"' && c != L'\'')
            out.push_back(c);
    }
    return out;
}

std::wstring INT_Path_NormalizeDir(const std::wstring& path) {
    if (path.empty())
        return std::wstring();
    std::wstring text = plain::TrimHorizontal(Slashes(path));
    if (text.size() == 3 && text[1] == L':' && text[2] == L'\\')
        return text;
    while (text.size() > 2 && text.back() == L'\\')
        text.pop_back();
    return text;
}

std::wstring INT_Path_ParentDir(const std::wstring& path) {
    const std::wstring text = Slashes(plain::TrimHorizontal(path));
    const size_t slash = text.rfind(L'\\');
    if (slash == std::wstring::npos)
        return std::wstring();
    return text.substr(0, slash);
}

bool INT_Path_IsDirectory(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool INT_File_EnsureDirTree(const std::wstring& path, int32_t& errorCode, int32_t& created) {
    errorCode = 0;
    created = 0;
    const std::wstring dir = INT_Path_NormalizeDir(path);
    if (dir.empty()) {
        errorCode = kErrInvalidName;
        return false;
    }
    if (INT_Path_IsDirectory(dir))
        return true;
    if (dir.rfind(L"\\\\", 0) != 0) {
        if (dir.size() <= 2) {
            errorCode = kErrInvalidName;
            return false;
        }
        if (dir[1] != L':') {
            if (!CreateDirectoryW(dir.c_str(), nullptr)) {
                errorCode = static_cast<int32_t>(GetLastError());
                return false;
            }
            created = 1;
            return true;
        }
        const std::wstring root = dir.substr(0, 3);
        if (dir.size() == 3)
            return true;
        return INT_CreateLevels(root, dir.substr(3), errorCode, created);
    }
    // UNC: \\server\share must already be reachable; levels below it are created.
    const std::wstring body = dir.substr(2);
    const size_t s1 = body.find(L'\\');
    const std::wstring server = body.substr(0, s1);
    std::wstring share;
    std::wstring rest;
    if (s1 != std::wstring::npos) {
        const size_t s2 = body.find(L'\\', s1 + 1);
        share = body.substr(s1 + 1, s2 == std::wstring::npos ? std::wstring::npos : s2 - s1 - 1);
        if (s2 != std::wstring::npos)
            rest = body.substr(s2 + 1);
    }
    const std::wstring shareRoot = L"\\\\" + server + L"\\" + share;
    if (server.empty() || share.empty() || !INT_Path_IsDirectory(shareRoot)) {
        errorCode = kErrBadNetPath;
        return false;
    }
    return INT_CreateLevels(shareRoot + L"\\", rest, errorCode, created);
}

bool INT_File_MakeDirs(const std::wstring& path, int32_t& errorCode, int32_t& created) {
    return INT_File_EnsureDirTree(path, errorCode, created);
}

bool INT_File_HasExplicitOutput(int32_t doc) {
    const ToolArgs args(doc);
    for (const char* name : kOutputTargetArgs) {
        std::string text;
        if (args.ReadText(name, text) == ArgStatus::kRead && text.find_first_not_of(' ') != std::string::npos)
            return true;
    }
    return false;
}
