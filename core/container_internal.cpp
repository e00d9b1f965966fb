#include "core/container_internal.h"

#include <windows.h>

#include <new>

namespace ct {

namespace {

// Attributes of a path that may name an existing entry; INVALID_FILE_ATTRIBUTES for wildcards, drive-only forms
// ("C:") and anything missing.
DWORD PlainAttributes(const std::string& path) {
    if (path.empty() || path.find_first_of("*?") != std::string::npos || path.back() == ':') {
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::wstring wide = plain::AnsiToWide(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

HANDLE OpenContainerFile(const std::string& fileName) {
    const std::wstring wide = plain::AnsiToWide(fileName);
    if (wide.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return h;
}

}  // namespace

bool IsExistingFile(const std::string& path) {
    const DWORD attributes = PlainAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFolder(const std::string& path) {
    const DWORD attributes = PlainAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadExistingFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::wstring wide = plain::AnsiToWide(path);
    if (wide.empty()) {
        return false;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFF;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD got = 0;
        ok = ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(h);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

bool ListVisibleFiles(const std::wstring& pattern, std::vector<std::wstring>& names) {
    names.clear();
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    constexpr DWORD kSkipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        const std::wstring name = data.cFileName;
        if (!(data.dwFileAttributes & kSkipped) && name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

bool StoreFileBytes(const std::string& fileName, const std::string& bytes) {
    HANDLE h = OpenContainerFile(fileName);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(h);
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
        DWORD written = 0;
        ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    CloseHandle(h);
    return ok;
}

bool LoadFileBytes(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    HANDLE h = OpenContainerFile(fileName);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFF;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD got = 0;
        ok = ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(h);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

}  // namespace ct
