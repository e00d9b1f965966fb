#include "core/file_map.h"

#include <cstdio>

#include "core/container_internal.h"

namespace {

constexpr LONGLONG kMaxLogBytes = 8000;  // the error log stops growing at this size

std::wstring ErrorLogPath() {
    wchar_t module[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return std::wstring();
    }
    std::wstring path(module, n);
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        path.erase(dot);
    }
    return path + L"_FileMapC_Err.log";
}

}  // namespace

HRESULT STDMETHODCALLTYPE FileMapC::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, __uuidof(IUnknown))) {
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileMapC::AddRef() {
    return ++refs_;
}

ULONG STDMETHODCALLTYPE FileMapC::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

FileMapC::~FileMapC() {
    FileMapC_Close();
}

void FileMapC::Log(const char* method, const char* detail) {
    FileMapC_LogError(std::string(method) + ", " + detail);
}

void FileMapC::FileMapC_LogError(const std::string& message) {
    const std::wstring path = ErrorLogPath();
    if (path.empty()) {
        return;
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return;  // a failure of the log itself is ignored
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart < kMaxLogBytes) {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        char stamp[40] = {};
        std::snprintf(stamp, sizeof(stamp), "%02u-%02u-%04u, %02u:%02u:%02u, ", t.wMonth, t.wDay, t.wYear, t.wHour,
                      t.wMinute, t.wSecond);
        const std::string line = stamp + message + "\r\n";
        LARGE_INTEGER end{};
        DWORD written = 0;
        if (SetFilePointerEx(h, end, nullptr, FILE_END)) {
            WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
    }
    CloseHandle(h);
}

int32_t FileMapC::FileMapC_Open(const std::string& path) {
    // An object opened twice would otherwise keep the first file open and locked for the life of the process.
    FileMapC_Close();
    file_ = nullptr;
    mapping_ = nullptr;
    view_ = nullptr;
    if (!ct::IsExistingFile(path)) {
        Log("FileMapC_Open", "file not found");
        return 0;
    }
    const std::wstring wide = plain::AnsiToWide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Log("FileMapC_Open", "file open failed");
        return 0;
    }
    file_ = h;
    bool ok = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0) {
        Log("FileMapC_Open", "empty file");
        ok = false;
    }
    ok = ok && FileMapC_OpenMapping() && FileMapC_OpenView();
    if (ok) {
        return 1;
    }
    if (view_) {
        FileMapC_CloseView();
    }
    if (mapping_) {
        FileMapC_CloseMapping();
    }
    CloseFileAndReset("FileMapC_Open");
    Log("FileMapC_Open", "file open failed");
    return 0;
}

int32_t FileMapC::FileMapC_IsViewOpen() {
    return view_ ? 1 : 0;
}

void FileMapC::FileMapC_Close() {
    if (!file_) {
        return;
    }
    FileMapC_CloseView();
    FileMapC_CloseMapping();
    CloseFileAndReset("FileMapC_Close");
}

void FileMapC::CloseFileAndReset(const char* method) {
    if (file_ && !CloseHandle(file_)) {
        Log(method, "file close error");
    }
    file_ = nullptr;
    mapping_ = nullptr;
    view_ = nullptr;
}

int32_t FileMapC::FileMapC_GetSize() {
    if (!file_) {
        Log("FileMapC_GetSize", "file not open");
        return 0;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) {
        return 0;
    }
    return static_cast<int32_t>(size.QuadPart);
}

void FileMapC::FileMapC_Resize(int32_t newLength) {
    if (!file_) {
        Log("FileMapC_Resize", "file not open");
        return;
    }
    if (newLength <= 0) {
        Log("FileMapC_Resize", "invalid file size");
        return;
    }
    FileMapC_CloseView();
    FileMapC_CloseMapping();
    LARGE_INTEGER end{};
    end.QuadPart = newLength;
    if (!SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
        Log("FileMapC_Resize", "invalid file size");  // the file keeps its length and is mapped again below
    }
    if (!FileMapC_OpenMapping()) {
        Log("FileMapC_Resize", "open file mapping failed");
        CloseFileAndReset("FileMapC_Resize");
        return;
    }
    if (!FileMapC_OpenView()) {
        Log("FileMapC_Resize", "open file view failed");
        FileMapC_CloseMapping();
        CloseFileAndReset("FileMapC_Resize");
    }
}

void* FileMapC::FileMapC_GetViewPointer() {
    if (!view_) {
        Log("FileMapC_GetViewPointer", "file view not open");
        return nullptr;
    }
    return view_;
}

int32_t FileMapC::FileMapC_OpenMapping() {
    if (!file_) {
        Log("FileMapC_OpenMapping", "file not open");
        return 0;
    }
    if (mapping_) {
        Log("FileMapC_OpenMapping", "file mapping already open");
        return 0;
    }
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!mapping_) {
        Log("FileMapC_OpenMapping", "open file mapping failed");
        return 0;
    }
    return 1;
}

int32_t FileMapC::FileMapC_OpenView() {
    if (!file_) {
        Log("FileMapC_OpenView", "file not open");
        return 0;
    }
    if (!mapping_) {
        Log("FileMapC_OpenView", "file mapping not open");
        return 0;
    }
    if (view_) {
        Log("FileMapC_OpenView", "file view already open");
        return 0;
    }
    view_ = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view_) {
        Log("FileMapC_OpenView", "open view failed");
        return 0;
    }
    return 1;
}

int32_t FileMapC::FileMapC_FlushView() {
    if (!file_) {
        Log("FileMapC_FlushView", "file not open");
        return 0;
    }
    if (!mapping_) {
        Log("FileMapC_FlushView", "file map not open");
        return 0;
    }
    if (!view_) {
        Log("FileMapC_FlushView", "file view not open");
        return 0;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0) {
        Log("FileMapC_FlushView", "invalid size");
        return 0;
    }
    if (!FlushViewOfFile(view_, static_cast<SIZE_T>(size.QuadPart))) {
        Log("FileMapC_FlushView", "file view flush failed");
        return 0;
    }
    return 1;
}

void FileMapC::FileMapC_CloseView() {
    if (!file_) {
        Log("FileMapC_CloseView", "file not open");
        return;
    }
    if (!mapping_) {
        Log("FileMapC_CloseView", "file mapping not open");
        return;
    }
    if (!view_) {
        Log("FileMapC_CloseView", "file view not open");
        return;
    }
    FileMapC_FlushView();
    UnmapViewOfFile(view_);
    view_ = nullptr;
}

void FileMapC::FileMapC_CloseMapping() {
    if (!file_) {
        Log("FileMapC_CloseMapping", "file not open");
        return;
    }
    if (!mapping_) {
        Log("FileMapC_CloseMapping", "file mapping not open");
        return;
    }
    CloseHandle(mapping_);
    mapping_ = nullptr;
}
